// The surface modifiers on the 2 x 2-quad sheet (16 faces of 4 x 4 samples): which one a stroke picks, the
// back-face setting around them, drawing and additive strokes, and smoothing of a single raised texel.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app_services/TexImage.h"
#include "model/LayerDisplacements.h"
#include "model/ModelRecords.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/AreaSelection.h"
#include "tools/PenFixtures.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/SurfaceModifiers.h"

using pen_test::PenStateTest;

namespace {

class SurfaceModifiersTest : public PenStateTest {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    ResetPenTexelSettings();
    // The smoothing falls off by the pen distance only while no area is drawn.
    AreaMode = 0;
    model_test::BuildPaintedSheet(model, 2, 2, 256);
    model.ViewScale = 1000.0f;
    model.RebuildCells();
    PenModel = &model;
    CurrentPen = &pen;
    InvisibleLayerWarning = [] {};
    PenViewDir = Vector3D(0, 0, 1);
    PenNormal = Vector3D(0, 0, -1);
    PenAt(1000, 1000, 250);
    PenAt(1000, 1000, 250);
    PenRadius = 250;
    Vector3D n;
    CollectPenRegion(n);
  }
  void TearDown() override {
    VertexSnapshots.Reset();
    model.ClearBackups();
    InvisibleLayerWarning = nullptr;
    ResetPenTexelSettings();
    PenStateTest::TearDown();
  }
  void PenAt(float x, float y, float r) {
    CursorAt(x, y);
    UpdatePenHit(&model, r);
  }
  // The current layer's texel whose sample lies nearest the pen, among the region's faces.
  LayerTexel& CentreTexel(int32_t* faceOut = nullptr, int32_t* indexOut = nullptr) {
    int32_t bestFace = -1, bestIndex = 0;
    float best = 1e30f;
    for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
      const int32_t f = RegionFaces.Values[i];
      const FaceRecord& fr = model.FaceRecords[f];
      for (int32_t j = 0; j < fr.GridW * fr.GridH; ++j) {
        const float d = (fr.Samples[j].Pos * model.ViewScale).distance(Vector3D(1000, 1000, 0));
        if (d < best) best = d, bestFace = f, bestIndex = j;
      }
    }
    if (faceOut) *faceOut = bestFace;
    if (indexOut) *indexOut = bestIndex;
    return model.GetFaceCurrentLayerData(bestFace, true)->Texels[bestIndex];
  }
  // That texel's displacement.
  Vector3D& CentreDisplacement() {
    int32_t f = 0, i = 0;
    CentreTexel(&f, &i);
    return DisplacementToWrite(model.FaceRecords[f], *model.GetFaceCurrentLayerData(f, true), i);
  }

  BasicPenShape pen;
};

TEST_F(SurfaceModifiersTest, ChoiceAndAccumulation) {
  EXPECT_EQ(&ChooseSurfaceModifier(true, true), static_cast<SurfaceModificator*>(&SmoothModifier));
  EXPECT_EQ(&ChooseSurfaceModifier(false, true), static_cast<SurfaceModificator*>(&AdditiveModifier));
  EXPECT_EQ(&ChooseSurfaceModifier(false, false), static_cast<SurfaceModificator*>(&DrawingModifier));
  EXPECT_FALSE(DrawingModifier.IsAccumulating());
  EXPECT_TRUE(AdditiveModifier.IsAccumulating());
  EXPECT_TRUE(SmoothModifier.IsAccumulating());
}

TEST_F(SurfaceModifiersTest, EveryModifierRestoresSkipBackfaces) {
  for (SurfaceModificator* m : {static_cast<SurfaceModificator*>(&DrawingModifier),
                                static_cast<SurfaceModificator*>(&AdditiveModifier),
                                static_cast<SurfaceModificator*>(&SmoothModifier)}) {
    for (bool before : {true, false}) {
      SkipBackfaces = before;
      IgnoreBackfaces = !before;
      m->Apply();
      EXPECT_EQ(SkipBackfaces, before);
    }
  }
}

TEST_F(SurfaceModifiersTest, DrawingHoldsAdditiveGrows) {
  DrawingModifier.Apply();
  const float once = CentreDisplacement().z;
  EXPECT_NE(once, 0.0f);
  DrawingModifier.Apply();
  EXPECT_FLOAT_EQ(CentreDisplacement().z, once);
  EXPECT_EQ(CentreTexel().Color & 0xFFFFFF, 0xFFFFFFu);  // white paint at full opacity
  const float before = CentreDisplacement().z;
  AdditiveModifier.Apply();
  AdditiveModifier.Apply();
  EXPECT_GT(std::fabs(CentreDisplacement().z), std::fabs(before));
}

class SmoothingTest : public SurfaceModifiersTest {
 protected:
  void SetUp() override {
    SurfaceModifiersTest::SetUp();
    PenChannels[3] = true;
    LayerTexel& t = CentreTexel(&face_, &index_);
    RaisedDisplacement() = Vector3D(0, 0, 1);
    t.Color = 0x80FFFFFF;
    t.Weight = 1.0f;
  }
  LayerTexel& Raised() { return model.GetFaceCurrentLayerData(face_, true)->Texels[index_]; }
  Vector3D& RaisedDisplacement() {
    return DisplacementToWrite(model.FaceRecords[face_], *model.GetFaceCurrentLayerData(face_, true), index_);
  }
  int32_t face_ = 0, index_ = 0;
};

TEST_F(SmoothingTest, NoSmoothingLeavesTheLayerButRecomposes) {
  PenSmooth = 0;
  SmoothModifier.Apply();
  EXPECT_FLOAT_EQ(RaisedDisplacement().z, 1.0f);
  EXPECT_EQ(Raised().Color, 0x80FFFFFFu);
  EXPECT_FLOAT_EQ(Raised().Weight, 1.0f);
  // the raise shows in the recomposed sample
  EXPECT_GT(model.FaceRecords[face_].Samples[index_].Pos.z, 0.5f);
}

TEST_F(SmoothingTest, SpikeIsSpreadAndFrozenTexelKept) {
  SmoothModifier.Apply();
  EXPECT_LT(RaisedDisplacement().z, 0.9f);
  // weights average weighted by themselves: a lone covered texel stays covered
  EXPECT_FLOAT_EQ(Raised().Weight, 1.0f);
  EXPECT_EQ(Raised().Color & 0xFFFFFF, 0xFFFFFFu) << "only weighted colours enter the average";
  EXPECT_LT(Raised().Color >> 24, 0x80u + 1);

  RaisedDisplacement() = Vector3D(0, 0, 1);
  SetSampleFreeze(model, face_, index_, 1.0f);
  SmoothModifier.Apply();
  // the recomposition keeps the freeze value; the texel keeps its relief
  EXPECT_FLOAT_EQ(RaisedDisplacement().z, 1.0f);
}

TEST_F(SmoothingTest, TheWorkingCopyLeavesTheBaseNormalsAsTheyWere) {
  // Smoothing works in the samples (a sample's normal holds its texel's weight meanwhile): the normals the
  // relief rises along are the ones before, bit for bit.
  std::vector<std::vector<Vector3D>> before(size_t(model.FaceRecords.GetAmount()));
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f)
    for (int32_t j = 0; j < model.FaceRecords[f].GridW * model.FaceRecords[f].GridH; ++j)
      before[size_t(f)].push_back(BaseNormalAt(model.FaceRecords[f], j));
  ASSERT_GT(RegionFaces.GetAmount(), 0);
  SmoothModifier.Apply();
  EXPECT_LT(RaisedDisplacement().z, 0.9f);
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f)
    for (int32_t j = 0; j < model.FaceRecords[f].GridW * model.FaceRecords[f].GridH; ++j)
      EXPECT_EQ(std::memcmp(&BaseNormalAt(model.FaceRecords[f], j), &before[size_t(f)][size_t(j)], 12), 0)
          << "face " << f << " sample " << j;
}

TEST_F(SmoothingTest, ChannelsOffKeepTheirValues) {
  PenChannels[0] = false;
  PenChannels[1] = false;
  Raised().Color = 0x00102030;
  SmoothModifier.Apply();
  EXPECT_FLOAT_EQ(RaisedDisplacement().z, 1.0f);
  EXPECT_EQ(Raised().Color & 0xFFFFFF, 0x102030u);
}

}  // namespace

namespace {

// With a drawn area (Shift over an area mode) the smoothing weighs each texel by the area mask, not by the
// pen distance: outside the area nothing is smoothed, inside it the spike is spread.
TEST_F(SmoothingTest, InADrawnAreaTheMaskWeighsTheSmoothing) {
  struct Case {
    float mask;
    bool spread;
  };
  float (*const savedMask)(float, float) = AreaMaskValueAt;
  AreaMode = 1;
  for (const Case c : {Case{0.0f, false}, Case{1.0f, true}}) {
    SCOPED_TRACE(c.mask);
    static float mask;
    mask = c.mask;
    AreaMaskValueAt = [](float, float) { return mask; };
    RaisedDisplacement() = Vector3D(0, 0, 1);
    SmoothModifier.Apply();
    if (c.spread)
      EXPECT_LT(RaisedDisplacement().z, 0.9f);
    else
      EXPECT_FLOAT_EQ(RaisedDisplacement().z, 1.0f);
  }
  AreaMode = 0;
  AreaMaskValueAt = savedMask;
}

}  // namespace
