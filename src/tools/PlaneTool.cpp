/*
 * Flattens the surface in up to three passes over a collected region: one sums weighted normals, a
 * second finds the offset along the resulting unit normal, and a third adds displacement toward
 * the plane. The passes meet only in CurrentPlane and the process-wide variables, so PlaneAreaFit
 * must be set before a fit and PlaneOneSided before the applying pass. Symmetry copies run the
 * same passes by lending their entry of MirrorPlanes to CurrentPlane and putting the pen's own
 * plane back afterwards.
 */
#include "tools/PlaneTool.h"

#include <algorithm>
#include <cmath>

#include "math/Rct.h"
#include "model/ModelRecords.h"
#include "tool_framework/PenMirror.h"
#include "tool_framework/PenShapes.h"
#include "platform/win/KeyState.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/StandardPenSettings.h"
#include "tool_framework/StrokeContext.h"
#include "tool_framework/SurfaceModifiers.h"

int32_t NORM_SOURCE = 0;
int32_t PLANE_MODE = 0;
float PLANE_DEGREE_SL = 1.0f;
FittedPlane CurrentPlane;
float PlaneWeightSum = 0;
bool PlaneOneSided = false;
bool PlaneAreaFit = false;
FittedPlane MirrorPlanes[8];

PlaneTool PlaneTool::Instance;

namespace {

constexpr int kPlaneIcon = 27;
constexpr int32_t kCurrPos = 1;
constexpr int32_t kMoveTo = 2;
// The start of the area fit's maximum: below any model height.
constexpr float kLowestOffset = -1000000.0f;

bool KeyHeld(int vk) { return platform::GetKeyState(vk) < 0; }

// The footprint weight at the target (pen height times the free part of the mask); false outside the
// unit disc.
bool FootprintWeight(const StrokeContext& stroke, const StrokeTarget& t, float& g) {
  // On false g stays as it was, so callers start it at 0. Without a pen shape the height counts as
  // 1 and the weight is just the unfrozen part: a mask value of 0.25 gives 0.75.
  if (std::sqrt(t.PenU * t.PenU + t.PenV * t.PenV) >= 1.0f) return false;
  g = (stroke.Pen ? stroke.Pen->GetHeight(t.PenU, t.PenV) : 1.0f) * (1.0f - TargetFreeze(t));
  return true;
}

// The three texel steps of the plane with the stroke's context.
float NormalSumWith(const StrokeContext& stroke, StrokeTarget& t) {
  float g = 0;
  if (!FootprintWeight(stroke, t, g)) return 0.0f;
  Vector3D n = t.Sample->Normal;
  n *= g;
  CurrentPlane.Normal += n;
  return g;
}

float OffsetSumWith(const StrokeContext& stroke, StrokeTarget& t) {
  float g = 0;
  if (!FootprintWeight(stroke, t, g)) return 0.0f;
  const float h = t.Sample->Pos.dot(CurrentPlane.Normal);
  // The highest point is taken whatever the weight g; FitPlane judges an area fit by the offset
  // reached, not by PlaneWeightSum.
  if (PlaneAreaFit) {
    CurrentPlane.Offset = std::max(CurrentPlane.Offset, h);
    PlaneWeightSum = 0;
  } else {
    CurrentPlane.Offset += h * g;
    PlaneWeightSum += g;
  }
  return g;
}

float ApplyWith(const StrokeContext& stroke, StrokeTarget& t) {
  float g = 0;
  if (!FootprintWeight(stroke, t, g)) return 0.0f;
  const Vector3D& N = CurrentPlane.Normal;
  // Positive when the sample lies below the plane. With offset 5, height 3 and g 0.5 it is 1, so a
  // full-strength application closes half the gap of 2.
  const float toPlane = (CurrentPlane.Offset - t.Sample->Pos.dot(N)) * g;  // Δ . N
  if (PlaneOneSided) {
    // MOVE_TO leaves samples above the plane alone; the other one-sided cases leave those below
    // it, so Ctrl makes MAKE_PLANAR act like CUT_OFF.
    if (PLANE_MODE == kMoveTo ? toPlane < 0.0f : toPlane > 0.0f) return g;
  }
  const float k = std::min(1.0f, PLANE_DEGREE_SL * stroke.Pressure);
  TargetDisplacement(t) += N * (toPlane * k);
  return g;
}

// The normal and offset fit of CurrentPlane through one application function (pen or rectangle region).
template <class Apply>
void FitPlane(Apply apply) {
  // The reset clears Valid as well, so a fit that finds nothing leaves no older plane behind.
  CurrentPlane = FittedPlane();
  apply(&PlaneNormalSum);
  // Written as a negation so that a NaN length fails too. The sum can also be zero because
  // opposing normals cancel out.
  if (!(CurrentPlane.Normal.norm() > 0.0f)) {
    CurrentPlane.Normal = Vector3D(0, 0, 0);
    return;
  }
  // Must precede the second pass, which measures heights along this normal.
  CurrentPlane.Normal.normalize();
  CurrentPlane.Offset = PlaneAreaFit ? kLowestOffset : 0.0f;
  PlaneWeightSum = 0;
  apply(&PlaneOffsetSum);
  if (PlaneAreaFit) {
    CurrentPlane.Valid = CurrentPlane.Offset > kLowestOffset;
  } else if (PlaneWeightSum > 0.0f) {
    // Heights 2 and 4 with weights 1 and 3 give (2 + 12) / 4 = 3.5.
    CurrentPlane.Offset /= PlaneWeightSum;
    CurrentPlane.Valid = true;
  }
}

// Smooths only the depth of the pen region and of each mirror copy's, the channel toggles kept.
void SmoothDepthOnly() {
  const bool depth = PenChannels[0], colour = PenChannels[1], specular = PenChannels[3];
  PenChannels[0] = true;
  PenChannels[1] = PenChannels[3] = false;
  SmoothModifier.Apply();
  // The pen's own region is already collected here, while each copy collects its own. The toggles
  // are put back only after the last copy has been smoothed.
  ForEachSymmetryCopy([&] {
    Vector3D unused;
    CollectPenRegion(unused);
    SmoothModifier.Apply();
  });
  PenChannels[0] = depth;
  PenChannels[1] = colour;
  PenChannels[3] = specular;
}

}  // namespace

PlaneTool::PlaneTool() {
  Active = false;
  RegisterTool(&Instance, "PlaneTool");
}

void PlaneTool::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterGlobalIndex(this, &NORM_SOURCE, "NORM_SOURCE", "NORM_SOURCE_ENUM");
  RegisterGlobalIndex(this, &PLANE_MODE, "PLANE_MODE", "PLANE_MODE_ENUM");
}

ToolIcon PlaneTool::GetIcon() {
  ToolIcon icon;
  icon.Index = kPlaneIcon;
  return icon;
}

void PlaneTool::BuildParamsPanel(BaseWidget* /*panel*/) {
  // List positions are the stored values: CURR_POS at 1 matches kCurrPos and MOVE_TO at 2 matches
  // kMoveTo, so the order must not change.
  FillToolEnumerator("NORM_SOURCE_ENUM", {"START_POS", "CURR_POS"});
  FillToolEnumerator("PLANE_MODE_ENUM", {"MAKE_PLANAR", "CUT_OFF", "MOVE_TO"});
  if (CreateToolPanel) CreateToolPanel("PLANE_TOOL", this);
}

void PlaneTool::AddPenControls() {
  const ToolPanelHooks& hooks = ToolPanelServices;
  if (hooks.AddRadiusSliders) hooks.AddRadiusSliders();
  if (hooks.AddSliderHeader) hooks.AddSliderHeader("PLANE_DEGREE_SL");
  if (hooks.AddPanelSlider)
    hooks.AddPanelSlider("PLANE_DEGREE_SL", "PLANE_DEGREE_SL_HINT", 180, &PLANE_DEGREE_SL, 0.0f, 1.0f);
}

void FitPenPlane() {
  FitPlane([](PenTexelCallback f) { ApplyToPenRegion(f, false); });
}

void PlaneTool::OnFrame() {
  if (!CursorOnModel || !PenPressed || AltHeld) {
    if (!PenPressed) CurrentPlane = FittedPlane();  // the next stroke takes a new plane
    return;
  }
  PlaneOneSided = PLANE_MODE != 0 || KeyHeld(VK_CONTROL);
  if (KeyHeld(VK_SHIFT)) {
    SmoothDepthOnly();
    return;
  }
  PlaneAreaFit = false;
  // Dropping the plane makes the Valid test below fail, which is how CURR_POS refits in each
  // frame.
  if (NORM_SOURCE == kCurrPos) CurrentPlane = FittedPlane();
  bool fits = false;
  if (!CurrentPlane.Valid) {
    FitPenPlane();
    // Copies refit in the same frames as the pen, even when the pen's own fit failed. MirrorPlanes
    // is not cleared on release, so this is what replaces the planes of the previous stroke.
    fits = true;
  }
  if (CurrentPlane.Valid) ApplyToPenRegion(&PlaneApply, true);

  int32_t copies[7];
  const int32_t n = SymmetryCopies(copies);
  for (int32_t q = 0; q < n; ++q) {
    const int32_t index = copies[q];
    MirrorPenState(index);
    Vector3D unused;
    CollectPenRegion(unused);
    const FittedPlane own = CurrentPlane;
    CurrentPlane = MirrorPlanes[index];
    if (fits) FitPenPlane();
    if (CurrentPlane.Valid) ApplyToPenRegion(&PlaneApply, true);
    MirrorPlanes[index] = CurrentPlane;
    CurrentPlane = own;
    RestorePenState(index);
  }
}

void PlaneTool::ApplyToArea(float x, float y, float w, float h) {
  const bool savedVisibleOnly = IgnoreBackfaces;
  IgnoreBackfaces = true;
  PlaneAreaFit = true;
  PlaneOneSided = PLANE_MODE != 0 || KeyHeld(VK_CONTROL);
  if (NORM_SOURCE == kCurrPos) CurrentPlane = FittedPlane();

  const Rct area(x, y, w, h);
  auto fitArea = [&area]() {
    FitPlane([&area](PenTexelCallback f) { ApplyToRectRegion(f, area, 0.0f, true); });
  };
  CollectRectRegion(area);
  bool fits = false;
  if (!CurrentPlane.Valid) {
    fits = true;
    fitArea();
  }
  if (CurrentPlane.Valid) ApplyToRectRegion(&PlaneApply, area, 1.0f, true);

  int32_t copies[7];
  const int32_t n = SymmetryCopies(copies);
  for (int32_t q = 0; q < n; ++q) {
    const int32_t index = copies[q];
    MirrorPenState(index);
    CollectRectRegion(area);
    const FittedPlane own = CurrentPlane;
    CurrentPlane = MirrorPlanes[index];
    if (fits) fitArea();
    if (CurrentPlane.Valid) ApplyToRectRegion(&PlaneApply, area, 1.0f, true);
    MirrorPlanes[index] = CurrentPlane;
    CurrentPlane = own;
    RestorePenState(index);
  }
  PlaneAreaFit = false;
  IgnoreBackfaces = savedVisibleOnly;
}

// The callback signature has no room for the stroke, so this and the two functions below obtain it
// through the target and pass on the weight their worker returns.
float PlaneNormalSum(float /*scale*/, StrokeTarget* target, float /*radius*/, float /*falloff*/) {
  return StrokeContext::With(target->Stroke,
                             [&](const StrokeContext& stroke) { return NormalSumWith(stroke, *target); });
}

float PlaneOffsetSum(float /*scale*/, StrokeTarget* target, float /*radius*/, float /*falloff*/) {
  return StrokeContext::With(target->Stroke,
                             [&](const StrokeContext& stroke) { return OffsetSumWith(stroke, *target); });
}

float PlaneApply(float /*scale*/, StrokeTarget* target, float /*radius*/, float /*falloff*/) {
  return StrokeContext::With(target->Stroke,
                             [&](const StrokeContext& stroke) { return ApplyWith(stroke, *target); });
}
