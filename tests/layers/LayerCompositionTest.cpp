// Composing a face from its layers: the lowest visible layer, hidden layers, colour adjustments, the seven
// blend operations, coverage, displacement and relief.
#include <gtest/gtest.h>

#include <cmath>

#include "layers/LayerFixtures.h"

using namespace layers_test;

namespace {

struct LayerSetup {
  uint32_t colour;
  float weight;
  bool visible = true;
  int32_t op = 0;
  float contrast = 0, brightness = 0, specContrast = 0, specBrightness = 0;
  float colorTransparency = 1.0f;
};

struct ComposeCase {
  const char* name;
  LayerSetup base;  // layer 0
  LayerSetup top;   // layer 1
  uint32_t colour;  // every composed sample
  float coverage;
};

void Apply(PolyMesh& m, int32_t id, const LayerSetup& s) {
  FillLayer(m, 0, id, s.colour, s.weight);
  OneLayerInfo& L = Layer(m, id);
  L.Visible = s.visible;
  L.ColorOp = s.op;
  L.Contrast = s.contrast;
  L.Brightness = s.brightness;
  L.SpecContrast = s.specContrast;
  L.SpecBrightness = s.specBrightness;
  L.ColorTransparency = s.colorTransparency;
}

const ComposeCase kCases[] = {
    // The lowest visible layer sets the colour outright, whatever its weight; brightness still applies.
    {"FirstVisibleLayerAtWeightZero", {0x00FFFFFF, 1, false}, {0x20102030, 0, true, 0, 0, 10}, 0x201A2A3A, 0.0f},
    {"AllLayersHidden", {0x80FFFFFF, 1, false}, {0x80FFFFFF, 1, false}, 0x00000000, 0.0f},
    // Contrast -1 flattens every channel to 128 + Brightness; SpecContrast -1 leaves SpecBrightness.
    {"ContrastMinusOne", {0, 0, false}, {0x80FF0011, 1, true, 0, -1, 20, -1, 7}, 0x07949494, 1.0f},
    // Subtract takes the layer from what lies below (clamped at 0) and adds the specular values.
    {"SubtractWhiteOverBlack", {0x10000000, 1}, {0x20FFFFFF, 1, true, 4}, 0x30000000, 1.0f},
    {"SubtractTakesLayerFromBelow", {0x00808080, 1}, {0x00102030, 1, true, 4}, 0x00706050, 1.0f},
    // A white Modulate layer at full weight keeps the colour and the specular value below.
    {"WhiteModulateKeepsColour", {0x40123456, 1}, {0x99FFFFFF, 1, true, 1}, 0x40123456, 1.0f},
    {"Modulate2xDoublesTheProduct", {0x00408080, 1}, {0x00808080, 1, true, 2}, 0x00408181, 1.0f},
    {"AddAddsColourAndSpecular", {0x30102030, 1}, {0x20010203, 1, true, 3}, 0x50112233, 1.0f},
    {"AddClampsAt255", {0x00F0F0F0, 1}, {0x00202020, 1, true, 3}, 0x00FFFFFF, 1.0f},
    {"MaxPerChannelKeepsSpecularBelow", {0x11104080, 1}, {0x22802010, 1, true, 5}, 0x11804080, 1.0f},
    {"MinPerChannelKeepsSpecularBelow", {0x11104080, 1}, {0x22802010, 1, true, 6}, 0x11102010, 1.0f},
    // Weight x ColorTransparency blends over the colour below; coverage accumulates the same weight.
    {"PartialWeightOverBlack", {0x00000000, 0}, {0x00C8C8C8, 0.5f, true, 0, 0, 0, 0, 0, 0.5f}, 0x00323232, 0.25f},
    // A hidden top layer is skipped entirely, its blend operation included.
    {"HiddenTopLayerSkipped", {0x40123456, 1}, {0x00FFFFFF, 1, false, 4}, 0x40123456, 1.0f},
    // An operation index outside the table blends as the standard one.
    {"UnknownOperationBlendsStandard", {0x00000000, 1}, {0x00646464, 1, true, 9}, 0x00646464, 1.0f},
};

class Composition : public ::testing::Test {
 protected:
  void SetUp() override { BuildLayerSheet(m); }
  PolyMesh m;
};

TEST_F(Composition, SheetHasFourFacesOfFourByFourSamples) {
  ASSERT_EQ(m.FaceRecords.GetAmount(), 4);
  for (int32_t f = 0; f < 4; ++f) {
    EXPECT_EQ(m.FaceRecords[f].GridW, 4);
    EXPECT_EQ(m.FaceRecords[f].GridH, 4);
    ASSERT_GE(m.FaceRecords[f].Layers.GetAmount(), 1);
    EXPECT_EQ(m.FaceRecords[f].Layers[0].LayerID, 0) << "the base record comes with the face";
  }
}

TEST(CompositionTable, ColourAndCoverageOfEverySample) {
  for (const ComposeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    PolyMesh m;
    BuildLayerSheet(m);
    Apply(m, 0, c.base);
    Apply(m, 1, c.top);
    m.ComposeFaceLayers(0);
    const FaceRecord& r = m.FaceRecords[0];
    for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
      ASSERT_EQ(r.Samples[i].Color, c.colour) << std::hex << "sample " << i;
      ASSERT_FLOAT_EQ(r.Samples[i].Alpha, c.coverage) << "sample " << i;
    }
  }
}

TEST_F(Composition, AllHiddenGivesPositionZero) {
  FillLayer(m, 0, 0, 0xFFFFFFFF, 1, Vector3D(3, 4, 5));
  Layer(m, 0).Visible = false;
  Layer(m, 1).Visible = false;
  m.ComposeFaceLayers(0);
  const SurfaceSample& s = m.FaceRecords[0].Samples[5];
  EXPECT_EQ(s.Pos.x, 0.0f);
  EXPECT_EQ(s.Pos.y, 0.0f);
  EXPECT_EQ(s.Pos.z, 0.0f);
  EXPECT_EQ(s.Color, 0u);
  EXPECT_EQ(s.Alpha, 0.0f);
}

TEST_F(Composition, DisplacementsAddScaledByDepthTransparency) {
  FillLayer(m, 0, 0, 0, 1, Vector3D(1, 2, 3));
  FillLayer(m, 0, 1, 0, 1, Vector3D(0, 0, 0.5f));
  Layer(m, 0).DepthTransparency = 0.5f;
  Layer(m, 1).DepthTransparency = 2.0f;
  m.ComposeFaceLayers(0);
  const SurfaceSample& s = m.FaceRecords[0].Samples[0];
  EXPECT_FLOAT_EQ(s.Pos.x, 0.5f);
  EXPECT_FLOAT_EQ(s.Pos.y, 1.0f);
  EXPECT_FLOAT_EQ(s.Pos.z, 2.5f);
}

// Relief: EmbossPower x weight x 2 / unit scale along the sample's base normal (ReliefOf). The composed
// surface normal (which the relief itself changes) is not the direction.
TEST_F(Composition, EmbossRaisesAlongTheBaseNormal) {
  struct Case {
    float power, weight;
  } cases[] = {{0, 1}, {3, 0.5f}, {-2, 1}};
  m.ViewScale = 4.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.power);
    FillLayer(m, 0, 0, 0, 1, Vector3D(0, 0, 0));
    FillLayer(m, 0, 1, 0, c.weight, Vector3D(0, 0, 0));
    Layer(m, 1).EmbossPower = c.power;
    FaceRecord& r = m.FaceRecords[0];
    for (int32_t i = 0; i < 16; ++i) {
      SplitBaseNormals(r)[i] = Vector3D(0, 0, 1);
      r.Samples[i].Normal = Vector3D(1, 0, 0);
    }
    m.ComposeFaceLayers(0);
    const float emboss = c.power * c.weight * 2.0f / 4.0f;
    EXPECT_EQ(ReliefOf(c.power, m.GetFaceLayerData(0, 1, false)->Texels[3].Weight, m.ViewScale), emboss);
    EXPECT_FLOAT_EQ(r.Samples[3].Pos.z, emboss);
    EXPECT_EQ(r.Samples[3].Pos.x, 0.0f);
  }
}

TEST_F(Composition, FaceWithoutSamplesIsLeftAlone) {
  FaceRecord& r = m.FaceRecords[1];
  SurfaceSample* kept = r.Samples;
  r.Samples = nullptr;
  m.ComposeFaceLayers(1);
  m.ComposeFaceLayers(-1);
  m.ComposeFaceLayers(99);
  r.Samples = kept;
}

TEST(LayerBlendOps, TableOrderIsThePanelOrder) {
  EXPECT_EQ(LayerBlendOps[0], nullptr);
  EXPECT_EQ(LayerBlendOps[1], &LayerBlendModulate);
  EXPECT_EQ(LayerBlendOps[2], &LayerBlendModulate2x);
  EXPECT_EQ(LayerBlendOps[3], &LayerBlendAdd);
  EXPECT_EQ(LayerBlendOps[4], &LayerBlendSubtract);
  EXPECT_EQ(LayerBlendOps[5], &LayerBlendMax);
  EXPECT_EQ(LayerBlendOps[6], &LayerBlendMin);
}

// The operations themselves do not clamp: the composition and the merge do.
TEST(LayerBlendOps, ResultsAreUnclamped) {
  Vector4D p(200, 10, 0, 200);
  LayerBlendAdd(p, Vector4D(100, 20, 0, 100));
  EXPECT_EQ(p.x, 300.0f);
  EXPECT_EQ(p.w, 300.0f);
  Vector4D q(255, 0, 0, 5);
  LayerBlendSubtract(q, Vector4D(0, 0, 0, 5));
  EXPECT_EQ(q.x, -255.0f);
  EXPECT_EQ(q.w, 10.0f);
}

}  // namespace
