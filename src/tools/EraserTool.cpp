/*
 * Erases paint one texel at a time, over the pen's region or over a rectangle. OnFrame and
 * ApplyToArea hand EraserTexel to the region code, and it fetches the stroke's context and calls
 * EraseWith. Each reduction is measured from the texel's base copy and can only lower the current
 * value, so repeated passes over an unchanged base do not add up.
 */
#include "tools/EraserTool.h"

#include <algorithm>
#include <cmath>

#include "app_services/TexImage.h"
#include "model/ModelDescriptions.h"
#include "model/ModelRecords.h"
#include "model/PolyMesh.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenMirror.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"
#include "math/Rct.h"

// Overall strength of the eraser; the panel slider writes it through its address and EraseWith
// reads it for each texel.
float ERASE_DEGREE = 1.0f;

EraserTool EraserTool::Instance;

namespace {

constexpr int kEraserIcon = 45;

// The factor of the painting material's depth image at the sample: (d - base level) / 128 + 1, or 1
// without such an image.
float DepthImageFactor(MaterialSamples& material) {
  const TexImage* depth = material.Image(0);
  if (!depth) return 1.0f;
  // A sample 64 above the average gives 1.5, one 128 below gives 0.
  return (material.Sample(0).y - depth->AverageColor.y) / 128.0f + 1.0f;
}

float EraseWith(const StrokeContext& stroke, float scale, StrokeTarget& t, float radius, float falloff) {
  if (std::sqrt(t.PenU * t.PenU + t.PenV * t.PenV) >= 1.0f) return 0.0f;
  LayerTexel& T = *t.Texel;
  const LayerTexel& B = *t.BaseTexel;

  // The footprint weight: the pen's height (an image pen samples its picture there), the freeze mask,
  // the strip laid over the stroke, and the point's weight in the application.
  float g = (stroke.Pen ? stroke.Pen->GetHeight(t.PenU, t.PenV) : 1.0f) * (1.0f - TargetFreeze(t));
  if (stroke.StripIndex > 0 && stroke.Strip) {
    const float aspect = stroke.Strip->GetAspect();
    g *= stroke.Strip->GetHeight(aspect != 0.0f ? t.StripV / aspect : t.StripV, t.StripU);
  }
  // A radius of 0 means no falloff and must not reach the division.
  if (radius != 0.0f) g *= falloff / radius;

  MaterialSamples material(stroke, scale, t);
  const float k = g * ERASE_DEGREE * DepthImageFactor(material);
  // The depth image can push k above 1, so the remainder is clamped at 0.
  const float keep = std::max(0.0f, 1.0f - k);

  // Taken from the base: with a base weight of 0.75 and k = 0.25 the result is 0.5, however often
  // the texel is visited.
  if (stroke.Channels[1]) T.Weight = std::min(T.Weight, std::max(0.0f, B.Weight - k));
  // Scales the top byte of the colour and keeps the lower 24 bits: a base of 200 with keep 0.5
  // gives at most 100. It also runs when Channels[1] is off.
  if (stroke.Channels[3] || !stroke.Channels[1]) {
    const uint32_t spec = T.Color >> 24, backupSpec = B.Color >> 24;
    const uint32_t erased = uint32_t(std::trunc(float(backupSpec) * keep));
    T.Color = (T.Color & 0x00FFFFFF) | (std::min(spec, erased) << 24);
  }
  const int32_t layerId = t.Layer ? t.Layer->LayerID : stroke.ModelLayerId;
  if (stroke.Channels[0] && layerId > 0) {
    const Vector3D kept = SavedDisplacement(t) * keep;
    Vector3D& D = TargetDisplacement(t);
    // Replaced only by a shorter vector, so a weaker pass cannot bring back displacement already
    // erased.
    if (kept.norm() < D.norm()) D = kept;
  }
  // The footprint weight alone, without ERASE_DEGREE and the depth image.
  return g;
}

}  // namespace

EraserTool::EraserTool() {
  Active = false;
  RegisterTool(&Instance, "EraserTool");
}

ToolIcon EraserTool::GetIcon() {
  ToolIcon icon;
  icon.Index = kEraserIcon;
  return icon;
}

void EraserTool::OnFrame() {
  if (!CursorOnModel || !PenPressed || AltHeld) return;
  // The cursor's own region is used as it stands, while each symmetry copy collects its region
  // before applying it.
  ApplyToPenRegion(&EraserTexel, true);
  ForEachSymmetryCopy([&] {
    Vector3D unused;
    CollectPenRegion(unused);
    ApplyToPenRegion(&EraserTexel, true);
  });
}

void EraserTool::ApplyToArea(float x, float y, float w, float h) {
  const Rct area(x, y, w, h);
  CollectRectRegion(area);
  ApplyToRectRegionSymmetric(&EraserTexel, area, 0.0f, true);
}

void EraserTool::AddPenControls() {
  // Every hook is optional, so each is tested before its call.
  const ToolPanelHooks& hooks = ToolPanelServices;
  if (hooks.AddRadiusSliders) hooks.AddRadiusSliders();
  if (hooks.AddPenToggleButton)
    for (int channel = 0; channel < 3; ++channel) hooks.AddPenToggleButton(channel);
  if (hooks.AddSliderHeader) hooks.AddSliderHeader("ERASE_DEGREE");
  if (hooks.AddPanelSlider) hooks.AddPanelSlider("ERASE_DEGREE", "ERASE_DEGREE_HINT", 200, &ERASE_DEGREE, 0.0f, 1.0f);
}

float EraserTexel(float scale, StrokeTarget* target, float radius, float falloff) {
  return StrokeContext::With(target->Stroke, [&](const StrokeContext& stroke) {
    return EraseWith(stroke, scale, *target, radius, falloff);
  });
}
