// The picture samples an application takes for many texels at once: a texel callback that asks for a
// material image's sample gets, for the texels gathered, exactly the bytes of the texel's own projection,
// and for the others (beyond the pen's reach) is told to project alone; with no painting material chosen
// there is nothing to ask.
#include <cstring>

#include "app_services/PictureProjection.h"
#include "app_services/TexImage.h"
#include "math/Rct.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"
#include "tools/PenFixtures.h"

namespace {

// What the checking callback found over one application.
struct PictureAsks {
  int32_t Gathered = 0;   // answered from the application's samples
  int32_t Alone = 0;      // left to the texel's own projection
  int32_t Differing = 0;  // an answer whose bytes differ from the texel's own projection
  int32_t WithoutPictures = 0;  // calls without the application's samples
};
PictureAsks& Asks() {
  static PictureAsks asks;
  return asks;
}

bool SameBytes(const Vector4D& a, const Vector4D& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Compares, for every image of the stroke's material, the application's sample and MaterialSamples' with
// the sample at the texel's own projection.
float CheckPictureTexel(float scale, StrokeTarget* t, float, float) {
  PictureAsks& asks = Asks();
  if (!t->Pictures) {
    ++asks.WithoutPictures;
    return 0.0f;
  }
  const StrokeContext& stroke = *t->Stroke;
  Vector4D a, b;
  SamplePictureAt(t->Sample->Pos * scale, TargetBaseNormal(*t), a, b);
  MaterialSamples material(stroke, scale, *t);
  for (int32_t slot = 0; slot < 4; ++slot) {
    const TexImage* image = stroke.MaterialImages[slot];
    if (!image) continue;
    const Vector4D own = image->SampleBlend(a, b);
    Vector4D gathered;
    if (t->Pictures->Find(slot, gathered)) {
      ++asks.Gathered;
      if (!SameBytes(gathered, own)) ++asks.Differing;
    } else {
      ++asks.Alone;
    }
    if (!SameBytes(material.Sample(slot), own)) ++asks.Differing;
  }
  return 0.0f;
}

// A sheet of 16 faces of 256 samples seen from above, a pen of radius 300 in its middle, and a material of
// a grey depth image and a colour image laid over it.
class RegionPicturesTest : public pen_test::PenStateTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    PaintOnSheet(4096);  // 16 faces of 16 x 16 samples
    PenViewUp = Vector3D(0, 1, 0);
    PenViewRight = Vector3D(1, 0, 0);
    PenCurRadius = 300;
    material_.images[0] = pen_test::PatternPicture(40, 24, true, 0);
    material_.images[1] = pen_test::PatternPicture(64, 48, false, 0);
    material_.enabled[0] = material_.enabled[1] = true;
    CurrentMaterial = &material_;
    CurrentMaterialIndex = 1;
    PictureMappingType = GetParam();
    // The screen mapping's pixels: the world square over a viewport of 100 x 100.
    HalfViewportWidth = HalfViewportHeight = 50.0f;
    ResetPictureMatrix(*material_.images[1]);
    RotatePictureMatrix(10, 20, 0.3f);
    Asks() = PictureAsks();
  }
  void TearDown() override {
    VertexSnapshots.Reset();
    model.ClearBackups();
    InvisibleLayerWarning = nullptr;
    RebuildAreaBuffers = nullptr;
    AreaMaskValueAt = nullptr;
    CurrentMaterial = savedMaterial_;
    CurrentMaterialIndex = savedMaterialIndex_;
    PictureMappingType = savedMapping_;
    PictureMatrix = savedMatrix_;
    HalfViewportWidth = savedHalf_[0];
    HalfViewportHeight = savedHalf_[1];
    PenStateTest::TearDown();
  }
  void PenRegion() {
    CursorAt(1000, 1000);
    UpdatePenHit(&model, 300);
    Vector3D n;
    PenNormal = CollectPenRegion(n);
  }

  MtlImages material_;
  MtlImages* savedMaterial_ = CurrentMaterial;
  int32_t savedMaterialIndex_ = CurrentMaterialIndex;
  int savedMapping_ = PictureMappingType;
  Matrix4D savedMatrix_ = PictureMatrix;
  float savedHalf_[2] = {HalfViewportWidth, HalfViewportHeight};
};

TEST_P(RegionPicturesTest, PenRegionTexelsGetTheBytesOfTheirOwnProjection) {
  PenRegion();
  ASSERT_GT(RegionFaces.GetAmount(), 0);
  ApplyToPenRegion(&CheckPictureTexel, true);
  const PictureAsks& asks = Asks();
  EXPECT_EQ(asks.WithoutPictures, 0);
  EXPECT_EQ(asks.Differing, 0);
  // The texels under the pen come from the application's samples; the region's far corners, beyond the
  // pen's reach, are projected alone.
  EXPECT_GT(asks.Gathered, 2 * 300);
  EXPECT_GT(asks.Alone, 0);
}

TEST_P(RegionPicturesTest, RectangleRegionTexelsGetTheBytesOfTheirOwnProjection) {
  CollectRectRegion(Rct(20, 20, 40, 40));
  ASSERT_GT(RegionFaces.GetAmount(), 0);
  ApplyToRectRegion(&CheckPictureTexel, Rct(20, 20, 40, 40), 0, true);
  const PictureAsks& asks = Asks();
  EXPECT_EQ(asks.WithoutPictures, 0);
  EXPECT_EQ(asks.Differing, 0);
  EXPECT_GT(asks.Gathered, 2 * 500);
}

TEST_P(RegionPicturesTest, WithoutAMaterialTheTexelsHaveNoPictures) {
  CurrentMaterialIndex = 0;
  PenRegion();
  ApplyToPenRegion(&CheckPictureTexel, true);
  EXPECT_GT(Asks().WithoutPictures, 0);
  EXPECT_EQ(Asks().Gathered, 0);
}

// 0: the picture fixed on the screen; 1: laid from the axis planes.
INSTANTIATE_TEST_SUITE_P(Mappings, RegionPicturesTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Screen" : "Cube"; });

}  // namespace
