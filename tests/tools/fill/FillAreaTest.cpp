// The fill tool applied to a screen area: the freeze mode's mask and what the area fill leaves behind.
#include <gtest/gtest.h>

#include "../PenFixtures.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/KeyState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/RegionCollection.h"
#include "tools/fill/FillModulator.h"
#include "tools/fill/FillPatternList.h"
#include "tools/fill/FillSettings.h"
#include "tools/fill/FillTool.h"

namespace {

// The drawing-area mask: 1 left of this pixel column, 0 right of it.
float g_split = 50.0f;

class ValueDistortion : public BasicDistortion {
 public:
  explicit ValueDistortion(float v) : value(v) {}
  Vector4D& EvaluateColor(Vector4D& out, const Vector3D&, const Vector3D&) override {
    out = Vector4D(1, 1, 1, value);
    return out;
  }
  float value;
};

class FillAreaTest : public pen_test::PenStateTest {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    ResetFillSettings();
    model_test::BuildPaintedSheet(model, 2, 2, 256);
    model.ViewScale = 1000.0f;
    model.RebuildCells();
    PenModel = &model;
    CurrentPen = nullptr;
    PenViewDir = Vector3D(0, 0, 1);
    // World (0..2000) onto the 100 x 100 viewport: pixel x = X / 20, pixel y = 100 - Y / 20.
    ProjectWorldSquare(2000.0f);
    AreaMaskValueAt = [](float x, float) { return x < g_split ? 1.0f : 0.0f; };
  }
  void TearDown() override {
    DetachCurrentDistortion();
    TheFillModificator.Bind(nullptr);
    ResetFillSettings();
    ActiveGlobalModificator = nullptr;
    VertexSnapshots.Reset();
    model.ClearBackups();
    AreaMaskValueAt = nullptr;
    PenStateTest::TearDown();
  }
  // Mask values of the samples left of model x 0.9 and right of 1.1.
  void Masks(float& leftMin, float& leftMax, float& rightMax) {
    leftMin = 10.0f;
    leftMax = -1.0f;
    rightMax = -1.0f;
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = model.FaceRecords[f];
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
        const SurfaceSample& s = r.Samples[i];
        const float freeze = SampleFreeze(model, f, i);
        if (s.Pos.x < 0.9f) leftMin = std::min(leftMin, freeze), leftMax = std::max(leftMax, freeze);
        if (s.Pos.x > 1.1f) rightMax = std::max(rightMax, freeze);
      }
    }
  }
};

TEST_F(FillAreaTest, FreezeAreaWritesTheDegreeOrTheLargerPatternValue) {
  FillWithFreeze = true;
  FreezeDegree = 0.7f;
  const float depth = PenDepth;
  g_split = 50.0f;  // world x 0..1000
  FillTool::Instance.ApplyToArea(0, 0, 100, 100);
  float leftMin, leftMax, rightMax;
  Masks(leftMin, leftMax, rightMax);
  EXPECT_FLOAT_EQ(leftMax, 0.7f);
  EXPECT_EQ(rightMax, 0.0f) << "outside the area";
  EXPECT_EQ(PenDepth, depth);
  EXPECT_TRUE(SkipBackfaces);
  EXPECT_EQ(ActiveGlobalModificator, nullptr);

  // With a distortion: the larger of the old value and v x degree, and the modulator stays only with
  // UseInOtherTools.
  DistortionType = 1;
  DistortionPtr.Set(new ValueDistortion(0.5f));
  UseInOtherTools = true;
  g_split = 1000.0f;
  FillTool::Instance.ApplyToArea(0, 0, 100, 100);
  Masks(leftMin, leftMax, rightMax);
  EXPECT_FLOAT_EQ(leftMax, 0.7f) << "never lowered";
  EXPECT_FLOAT_EQ(rightMax, 0.35f);
  EXPECT_EQ(ActiveGlobalModificator, &TheFillModificator);
}

}  // namespace
