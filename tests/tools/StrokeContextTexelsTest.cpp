// The tools' texel callbacks read the stroke's context handed with the texel, not the pen state: a texel
// painted with a context taken from one pen state, while the pen state says something else, comes out as
// the same texel painted by hand from that first pen state.
#include <gtest/gtest.h>

#include <cstring>

#include "model/ModelDescriptions.h"
#include "model/ModelRecords.h"
#include "tool_framework/PenState.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/StrokeContext.h"
#include "tools/ColorHeightTools.h"
#include "tools/EraserTool.h"
#include "tools/PlaneTool.h"
#include "tools/masks/RectTransformTool.h"

namespace {

// Two pen states far apart: `painting` true paints every channel strongly, false paints nothing and weighs
// the stroke by the colour.
void SetContextPenState(bool painting) {
  ResetPenState();
  ResetPenTexelSettings();
  const float on = painting ? 1.0f : 0.0f;
  PenChannels[0] = PenChannels[1] = PenChannels[3] = painting;
  PenDepth = 0.6f * on;
  PenOpacity = 0.8f * on;
  PenSpecular = 0.7f * on;
  PenSpecOpacity = on;
  PenPressure = on;
  StrokeColor = Vector4D(0.2f * on, 0.5f * on, 0.9f * on, 1.0f);
  // Mode 11 weighs the stroke by 1 - the saved texel's weight (0.4 here).
  ColorDependence = painting ? 0 : 11;
  PenViewDir = Vector3D(0, 0, 1);
  CurrentPen = nullptr;
}

struct ContextCase {
  const char* Name;
  PenTexelCallback Callback;
};

class StrokeContextTexels : public ::testing::TestWithParam<ContextCase> {
 protected:
  void SetUp() override {
    sample.Pos = Vector3D(0.1f, 0.2f, 0.0f);
    sample.Normal = Vector3D(0, 0, -1);  // and so the base normal
    sample.Color = 0xFF808080u;
    layer.LayerID = 1;
    savedPlane_ = CurrentPlane;
    CurrentPlane.Normal = Vector3D(0, 0, 1);
    CurrentPlane.Offset = 1.0f;
  }
  void TearDown() override {
    CurrentPlane = savedPlane_;
    ResetPenTexelSettings();
    ResetPenState();
  }
  // One texel of an upper layer painted by the case's callback, the target carrying `stroke` (or none).
  LayerTexel Paint(const StrokeContext* stroke, float& result) {
    LayerTexel texel, base;
    base.Color = 0x80402010u;
    base.Weight = 0.6f;
    base.Displacement = Vector3D(0, 0, -2);
    texel = base;
    texel.Displacement = Vector3D(0, 0, -1);
    StrokeTarget target;
    target.Sample = &sample;
    target.Texel = &texel;
    target.BaseTexel = &base;
    target.Layer = &layer;
    target.PenU = 0.3f;
    target.PenV = 0.2f;
    target.Stroke = stroke;
    result = GetParam().Callback(1.0f, &target, 1.0f, 0.8f);
    return texel;
  }

  SurfaceSample sample;
  OneLayerInfo layer;
  FittedPlane savedPlane_;
};

TEST_P(StrokeContextTexels, TheTexelFollowsTheContextNotThePenState) {
  SetContextPenState(true);
  float byHand = 0;
  const LayerTexel expected = Paint(nullptr, byHand);
  const StrokeContext stroke = StrokeContext::FromPenState();
  SetContextPenState(false);
  float withContext = 0;
  const LayerTexel got = Paint(&stroke, withContext);
  EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
  EXPECT_EQ(withContext, byHand);
  // And the pen state that paints nothing leaves the texel as it was: the case tells the two apart.
  float nothing = 0;
  const LayerTexel untouched = Paint(nullptr, nothing);
  EXPECT_NE(std::memcmp(&untouched, &expected, sizeof untouched), 0);
}

INSTANTIATE_TEST_SUITE_P(Callbacks, StrokeContextTexels,
                         ::testing::Values(ContextCase{"DrawingPen", &DrawingPenTexel},
                                           ContextCase{"AdditivePen", &AdditivePenTexel},
                                           ContextCase{"ChangeHeight", &ChangeHeightPenTexel},
                                           ContextCase{"Eraser", &EraserTexel},
                                           ContextCase{"Plane", &PlaneApply},
                                           ContextCase{"RectangleErase", &EraseTexel}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
