// The per-texel callbacks on one texel described by hand: a sample facing +z on a layer texel, with a
// stand-in pen whose height, colour and erase mask the test sets.
#include <gtest/gtest.h>

#include "app_services/TexImage.h"
#include "model/ModelDescriptions.h"
#include "model/ModelRecords.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/StrokeContext.h"

namespace {

class StandInPen : public BasicPenShape {
 public:
  float Height = 1.0f;
  float Erase = 0.0f;
  float GetHeight(float, float) override { return Height; }
  void GetTexel(float, float, Vector4D& colour, Vector4D& extra) override {
    colour = Vector4D(1, 1, 1, Height);
    extra = Vector4D(Height, 1, Erase, 0);
  }
};

class PenTexelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPenState();
    ResetPenTexelSettings();
    CurrentPen = &pen;
    sample.Pos = Vector3D(0, 0, 0);
    sample.Normal = Vector3D(0, 0, 1);  // and so the base normal (the sample has no face)
    sample.Color = 0x00808080;
    texel.Color = 0x00000000;
    texel.Weight = 0;
    base = texel;
    layer.LayerID = 1;
    target.Sample = &sample;
    target.Freeze = &freeze;
    target.Texel = &texel;
    target.BaseTexel = &base;
    target.Layer = &layer;
    target.PenU = 0.2f;
    target.PenV = 0.1f;
    StrokeColor = Vector4D(0, 0, 1, 1);  // red
  }
  void TearDown() override {
    ResetPenState();
    ResetPenTexelSettings();
  }
  float Draw(float R = 2.0f, float F = 2.0f) { return DrawingPenTexel(1.0f, &target, R, F); }
  float Add(float R = 2.0f, float F = 2.0f) { return AdditivePenTexel(1.0f, &target, R, F); }

  StandInPen pen;
  SurfaceSample sample;
  float freeze = 0.0f;  // the sample's freeze value
  LayerTexel texel, base;
  OneLayerInfo layer;
  StrokeTarget target;
};

TEST_F(PenTexelsTest, OutsideTheDiscOrBackFacingChangesNothing) {
  PenChannels[3] = true;
  for (auto callback : {&DrawingPenTexel, &AdditivePenTexel}) {
    target.PenU = 1.0f;
    target.PenV = 0.0f;
    EXPECT_EQ(callback(1.0f, &target, 2.0f, 2.0f), 0.0f);
    target.PenU = 0.0f;
    SkipBackfaces = true;
    PenViewDir = Vector3D(0, 0, 1);  // the sample faces away from the viewer
    EXPECT_EQ(callback(1.0f, &target, 2.0f, 2.0f), 0.0f);
    SkipBackfaces = false;
    EXPECT_EQ(texel.Color, 0u);
    EXPECT_EQ(texel.Weight, 0.0f);
    EXPECT_EQ(texel.Displacement.z, 0.0f);
  }
}

TEST_F(PenTexelsTest, DrawingPaintsDepthColourAndWeight) {
  EXPECT_FLOAT_EQ(Draw(2.0f, 1.0f), 0.5f);
  // d = 0.5 (F/R) x 1 x 0.5 (PenDepth) x 2 (R)
  EXPECT_FLOAT_EQ(texel.Displacement.z, 0.5f);
  // opacity 0.5 over an empty texel: the paint itself
  EXPECT_EQ(texel.Color & 0xFFFFFF, 0xFF0000u);
  EXPECT_FLOAT_EQ(texel.Weight, 0.5f);
}

TEST_F(PenTexelsTest, FrozenTexelGetsNoDepthAndKeepsItsWeight) {
  freeze = 1.0f;
  texel.Weight = base.Weight = 0.25f;
  Draw();
  EXPECT_EQ(texel.Displacement.z, 0.0f);
  EXPECT_FLOAT_EQ(texel.Weight, 0.25f);
  Add();
  EXPECT_EQ(texel.Displacement.z, 0.0f);
}

TEST_F(PenTexelsTest, LockTransparencyKeepsWeightButEraseStillLowersIt) {
  layer.LockTransparency = true;
  texel.Weight = base.Weight = 0.5f;
  Draw();
  EXPECT_FLOAT_EQ(texel.Weight, 0.5f);
  EXPECT_NE(texel.Color & 0xFFFFFF, 0u);
  pen.Erase = 1.0f;
  Draw();
  EXPECT_FLOAT_EQ(texel.Weight, 0.0f);
}

TEST_F(PenTexelsTest, BaseLayerIgnoresTheEraseMask) {
  pen.Erase = 1.0f;
  PenChannels[1] = false;
  texel.Displacement = base.Displacement = Vector3D(0, 0, 3);
  texel.Weight = base.Weight = 0.75f;
  layer.LayerID = 0;
  Draw();
  // nothing removed: the pen's depth laid over the saved relief
  EXPECT_FLOAT_EQ(texel.Displacement.z, 4.0f);
  layer.LayerID = 2;
  Draw();
  // relief erased; the pen's depth (1) is no farther from the saved 3 than the erased 0 is
  EXPECT_FLOAT_EQ(texel.Displacement.z, 0.0f);
}

TEST_F(PenTexelsTest, SpecularOnlyKeepsTheSavedColourBytes) {
  PenChannels[1] = false;
  PenChannels[3] = true;
  base.Color = 0x00123456;
  texel.Color = 0x00ABCDEF;  // changed earlier in the stroke
  texel.Weight = 0.2f;
  Draw(2.0f, 1.0f);
  EXPECT_EQ(texel.Color & 0xFFFFFF, 0x123456u);
  // as = 0.5: half of 255 over a specular of 0 (the present 0 is no nearer)
  EXPECT_EQ(texel.Color >> 24, 128u);
  EXPECT_FLOAT_EQ(texel.Weight, 0.5f);
}

TEST_F(PenTexelsTest, DrawingHeldStillEqualsOneFrameAdditiveGrows) {
  Draw();
  const LayerTexel once = texel;
  for (int i = 0; i < 10; ++i) Draw();
  EXPECT_FLOAT_EQ(texel.Displacement.z, once.Displacement.z);
  EXPECT_EQ(texel.Color, once.Color);
  texel = base;
  float previous = 0;
  for (int i = 0; i < 4; ++i) {
    Add();
    EXPECT_GT(texel.Displacement.z, previous);
    previous = texel.Displacement.z;
  }
  // each pass adds a tenth of h x PenDepth x F = 0.1
  EXPECT_NEAR(previous, 0.4f, 1e-5f);
  EXPECT_NEAR(texel.Weight, 0.8f, 1e-5f);  // a fifth of the opacity per pass
}

TEST_F(PenTexelsTest, MaximizeKeepsDeeperReliefAndReplacesShallower) {
  AdditivePenUsage = false;
  texel.Displacement = Vector3D(0.5f, 0, 5);
  Draw();  // depth 1 < 5
  EXPECT_FLOAT_EQ(texel.Displacement.z, 5.0f);
  EXPECT_FLOAT_EQ(texel.Displacement.x, 0.5f);
  texel.Displacement = Vector3D(0.5f, 0, 0.25f);
  Draw();
  EXPECT_FLOAT_EQ(texel.Displacement.z, 1.0f);
  EXPECT_FLOAT_EQ(texel.Displacement.x, 0.0f);  // the whole vector replaced
}

TEST_F(PenTexelsTest, RedDependenceBelowTheCentreTurnsDepthNegative) {
  ColorDependence = 1;
  sample.Color = 0x00400000;  // red 64 < 128
  PenChannels[1] = false;
  EXPECT_FLOAT_EQ(Draw(), -0.5f);
  EXPECT_FLOAT_EQ(texel.Displacement.z, -0.5f);
}

// A target handed a stroke context is painted from the context alone: the pen state changed after the context
// was taken (another pen, colour, opacity, depth, channels, dependence, view) does not reach the texel.
TEST_F(PenTexelsTest, ATargetWithAStrokeContextIgnoresThePenStateOfTheMoment) {
  StandInPen other;
  other.Height = 0.25f;
  for (auto callback : {&DrawingPenTexel, &AdditivePenTexel}) {
    ResetPenState();
    ResetPenTexelSettings();
    CurrentPen = &pen;
    StrokeColor = Vector4D(0, 0, 1, 1);
    PenChannels[3] = true;
    PenOpacity = 0.75f;
    ColorDependence = 7;
    sample.Color = 0x00C0C0C0;  // grey 192: the dependence weighs the stroke by (192 - 128) / 128
    auto paint = [&] {
      texel = LayerTexel();
      base = texel;
      return callback(1.0f, &target, 2.0f, 1.5f);
    };
    target.Stroke = nullptr;
    const float expectedResult = paint();
    const LayerTexel expected = texel;
    const StrokeContext stroke = StrokeContext::FromPenState();

    CurrentPen = &other;
    StrokeColor = Vector4D(1, 0, 0, 1);
    PenOpacity = 0.1f;
    PenDepth = 3.0f;
    PenSpecular = 0.2f;
    PenChannels[0] = false;
    ColorDependence = 0;
    SkipBackfaces = true;
    PenViewDir = Vector3D(0, 0, 1);  // would skip the texel as facing away
    target.Stroke = &stroke;
    EXPECT_EQ(paint(), expectedResult);
    EXPECT_EQ(texel.Color, expected.Color);
    EXPECT_EQ(texel.Weight, expected.Weight);
    EXPECT_EQ(texel.Displacement.z, expected.Displacement.z);
    EXPECT_NE(texel.Color, 0u) << "the texel was painted";
  }
  target.Stroke = nullptr;
}

TEST(ColorDependenceFactor, Modes) {
  ResetPenTexelSettings();
  const uint32_t c = 0x00C04020;  // red 192, green 64, blue 32
  EXPECT_FLOAT_EQ(ColorDependenceFactor(0, c, 0.3f), 1.0f);
  EXPECT_FLOAT_EQ(ColorDependenceFactor(1, c, 0), 0.5f);
  EXPECT_FLOAT_EQ(ColorDependenceFactor(4, c, 0), 0.5f);
  EXPECT_FLOAT_EQ(ColorDependenceFactor(5, c, 0), -0.75f);
  EXPECT_FLOAT_EQ(ColorDependenceFactor(7, c, 0), (96.0f - 128.0f) / 128.0f);
  PrimaryColor = Vector4D(32 / 255.0f, 64 / 255.0f, 192 / 255.0f, 1);
  EXPECT_NEAR(ColorDependenceFactor(9, c, 0), 1.0f, 1e-4f);
  EXPECT_NEAR(ColorDependenceFactor(10, c, 0), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(ColorDependenceFactor(11, c, 0.25f), 0.75f);
}

}  // namespace
