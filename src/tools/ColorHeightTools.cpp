// The colour-change and height-change tools (see ColorHeightTools.h).
//
// Both callbacks share their first steps with the drawing pen texel (tool_framework/PenTexels.cpp): the pen disc, the
// back-face test, the painting material's picture coordinates, the pen's and the strip's values k (colour
// and opacity) and e (depth, specular, erase mask) and the stroke weight F / R times the colour dependence.
// Colours are Vector4D on the 0..255 scale, x blue, y green, z red, w specular.
#include "tools/ColorHeightTools.h"

#include <cmath>

#include "app_services/TexImage.h"
#include "layers/ColorOperations.h"
#include "math/Rct.h"
#include "model/ModelDescriptions.h"
#include "model/ModelRecords.h"
#include "model/PolyMesh.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "simple_widgets/TextMenu.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"
#include "tools/StandardPenStroke.h"

int32_t HeightOperation = 0;
float ModDegree = 0.5f;

ChangeHeightTool ChangeHeightTool::Instance;

void ResetHeightToolSettings() {
  HeightOperation = 0;
  ModDegree = 0.5f;
}

namespace {

float Abs3(float a, float b, float c) { return std::fabs(a) + std::fabs(b) + std::fabs(c); }

// What both callbacks know of a texel after their common steps.
struct TexelStart {
  Vector4D k{1, 1, 1, 1};  // the pen's colour factors and opacity
  Vector4D e{1, 1, 0, 0};  // the pen's depth, specular and erase-mask values
  float result = 0;        // the texel's weight in the stroke
};

// Steps 1 to 6 of both callbacks; false for a texel outside the pen disc or skipped as back-facing.
//
// The texel's freeze value scales e and the pen's opacity k.w, with or without a pen shape: a frozen texel
// keeps its colour as well as its relief.
bool StartTexel(const StrokeContext& stroke, StrokeTarget& t, float radius, float falloff, TexelStart& out) {
  if (!(std::sqrt(t.PenU * t.PenU + t.PenV * t.PenV) < 1.0f)) return false;
  SurfaceSample& S = *t.Sample;
  if (stroke.SkipBackfaces && TargetBaseNormal(t).dot(stroke.ViewDir) > 0.0f) return false;
  t.Normal = TargetBaseNormal(t);

  if (stroke.Pen) stroke.Pen->GetTexel(t.PenU, t.PenV, out.k, out.e);
  const float thaw = 1.0f - TargetFreeze(t);
  out.e = Vector4D(out.e.x * thaw, out.e.y * thaw, out.e.z * thaw, out.e.w * thaw);
  out.k.w *= thaw;
  if (stroke.StripIndex > 0 && stroke.Strip) {
    Vector4D ks(1, 1, 1, 1), es(1, 1, 0, 0);
    stroke.Strip->GetTexel(t.StripV, t.StripU, ks, es);
    out.k = Vector4D(out.k.x * ks.x, out.k.y * ks.y, out.k.z * ks.z, out.k.w * ks.w);
    out.e.x *= es.x;
    out.e.y *= es.y;
    out.e.z *= es.z;
  }
  out.result = falloff / radius;
  if (stroke.Dependence.Mode != 0)
    out.result *= ColorDependenceFactor(stroke.Dependence, S.Color, t.BaseTexel->Weight);
  return true;
}

// The other height operation while Ctrl is held, for the length of one tool operation.
class HeightOperationScope {
 public:
  HeightOperationScope() : saved_(HeightOperation) {
    if (CtrlHeld) HeightOperation = 1 - HeightOperation;
  }
  ~HeightOperationScope() { HeightOperation = saved_; }

 private:
  int32_t saved_;
};

// The pen controls both tools start with: the pressure-dependence combo, the radius sliders and the label of
// their operation combo.
void AddOperationLabel(const char* labelKey, const char* hintKey) {
  const ToolPanelHooks& hooks = ToolPanelServices;
  if (hooks.AddPressureDependsCombo) hooks.AddPressureDependsCombo();
  if (hooks.AddRadiusSliders) hooks.AddRadiusSliders();
  if (hooks.AddPanelLabel) hooks.AddPanelLabel(labelKey, hintKey);
  if (hooks.AddPanelSpacer) hooks.AddPanelSpacer(5);
}

// The 200-pixel operation combo bound to `value`; null without the main window's panel rows.
ComboBox* AddOperationCombo(const char* hintKey, int32_t* value) {
  ComboBox* combo = ToolPanelServices.AddPanelCombo ? ToolPanelServices.AddPanelCombo(hintKey, 200) : nullptr;
  if (combo) combo->SelectionVar = value;
  return combo;
}

// A slider group of one 250-pixel slider.
void AddSliderGroup(const char* key, const char* hintKey, float* value, float minimum, float maximum) {
  const ToolPanelHooks& hooks = ToolPanelServices;
  if (hooks.AddSliderHeader) hooks.AddSliderHeader(key);
  if (hooks.AddPanelSlider) hooks.AddPanelSlider(key, hintKey, 250, value, minimum, maximum);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The per-texel callbacks.

namespace {

float ChangeColorWith(const StrokeContext& stroke, float scale, StrokeTarget& t, float radius, float falloff) {
  TexelStart start;
  if (!StartTexel(stroke, t, radius, falloff, start)) return 0.0f;
  // An operation number that names no operation (the list not filled yet) changes nothing.
  const int32_t operation = ActiveColorOperation;
  if (operation < 0 || operation >= ColorShaderList.GetAmount() || !ColorShaderList[operation]) return 0.0f;
  LayerTexel& T = *t.Texel;
  const LayerTexel& B = *t.BaseTexel;
  const float result = start.result;

  Vector4D b = ColorToVector4D(B.Color);
  const Vector4D c = ColorToVector4D(T.Color);
  Vector4D p = b;
  ColorShader& shader = *ColorShaderList[operation];
  TexelLocator locator;
  locator.u = t.GridX;
  locator.v = t.GridY;
  locator.face = t.Face;
  shader.Locator = &locator;
  // The colour operations read and may set the pen's opacity itself: the hue turns reset PenOpacity to 1
  // after turning by it, and the blend then takes the whole turn.
  const float savedOpacity = PenOpacity;
  shader.Apply(p, CtrlHeld);
  float a = result * start.k.w * PenOpacity;
  if (a > 1.0f) a = 1.0f;
  PenOpacity = savedOpacity;
  shader.Locator = nullptr;

  MaterialSamples material(stroke, scale, t);
  float materialOpacity = 1.0f;
  TintByMaterial(material, p, a, materialOpacity);

  // The erase mask lowers the coverage of an upper layer; the base layer is always whole.
  if ((t.Layer ? t.Layer->LayerID : stroke.ModelLayerId) > 0) T.Weight *= 1.0f - start.e.z;
  const float q = (1.0f - a) * T.Weight, total = q + a;
  if (total > 0.0f) {
    Vector4D x((q * b.x + a * p.x) / total, (q * b.y + a * p.y) / total, (q * b.z + a * p.z) / total, 0);
    // The texel keeps its present colour when that is already nearer the target.
    if (Abs3(x.x - p.x, x.y - p.y, x.z - p.z) > Abs3(c.x - p.x, c.y - p.y, c.z - p.z)) x = c;
    b.x = x.x;
    b.y = x.y;
    b.z = x.z;
  }
  // b.w is still the saved texel's specular byte.
  T.Color = PackClampedColor(b);
  return result;
}

float ChangeHeightWith(const StrokeContext& stroke, float scale, StrokeTarget& t, float radius, float falloff) {
  TexelStart start;
  if (!StartTexel(stroke, t, radius, falloff, start)) return 0.0f;
  Vector3D& D = TargetDisplacement(t);
  const float result = start.result;

  float d = result * start.e.x * ModDegree;
  MaterialSamples material(stroke, scale, t);
  if (const TexImage* m0 = material.Image(0)) d *= (material.Sample(0).y - m0->AverageColor.y) / 256.0f;
  const Vector3D& n = TargetBaseNormal(t);
  const float l = std::fabs(D.dot(n));
  const Vector3D& v = SavedDisplacement(t);
  if (HeightOperation == 0) {
    const Vector3D grown = v * (1.0f + d);
    if (l < std::fabs(grown.dot(n))) D = grown;
  } else if (1.0f + d > 0.0f) {
    // A negative colour dependence can bring 1 + d to 0 or below: no division then, the texel stays.
    const Vector3D shrunk = v * (1.0f / (1.0f + d));
    if (std::fabs(shrunk.dot(n)) < l) D = shrunk;
  }
  return result;
}

}  // namespace

float ChangeColorPenTexel(float scale, StrokeTarget* target, float radius, float falloff) {
  return StrokeContext::With(target->Stroke, [&](const StrokeContext& stroke) {
    return ChangeColorWith(stroke, scale, *target, radius, falloff);
  });
}

float ChangeHeightPenTexel(float scale, StrokeTarget* target, float radius, float falloff) {
  return StrokeContext::With(target->Stroke, [&](const StrokeContext& stroke) {
    return ChangeHeightWith(stroke, scale, *target, radius, falloff);
  });
}

// ---------------------------------------------------------------------------------------------------------
// The colour-change tool.

ChangeColorTool::ChangeColorTool() {
  ColorActive = false;
  IsAdditive = false;
  RegisterTool(&Instance, "ChangeColor");
}

ToolIcon ChangeColorTool::GetIcon() {
  ToolIcon icon;
  icon.Index = 30;
  return icon;
}

void ChangeColorTool::AddPenControls() {
  AddOperationLabel("COLOROPERATION", "COLOROP_HINT");
  if (ComboBox* combo = AddOperationCombo("COLOROP_HINT", &ColorOperation)) {
    // Entry 0 of the list paints with the pen colour; the combo starts at the first real operation.
    InitColorShaderList();
    for (int32_t i = 1; i < ColorShaderList.GetAmount(); ++i)
      combo->AddItem(ColorShaderList[i]->GetNameKey(), ColorShaderList[i]->GetHintKey());
    combo->Selected = ColorOperation;
  }
  AddSliderGroup("PEN_MASK", "PEN_MASK_HINT", &PenOpacity, 0.0f, 2.0f);
}

void ChangeColorTool::OnFrame() {
  ResetStrokeStarted();
  ActiveColorOperation = ColorOperation + 1;
  if (CursorOnModel && PenPressed && !AltHeld) {
    PenMode6Step();
    ApplyToPenRegionSymmetric(&ChangeColorPenTexel, true);
  }
  ActiveColorOperation = 0;
}

void ChangeColorTool::ApplyToArea(float x, float y, float w, float h) {
  ActiveColorOperation = ColorOperation + 1;
  const Rct rect(x, y, w, h);
  CollectRectRegion(rect);
  ApplyToRectRegionSymmetric(&ChangeColorPenTexel, rect, 0.0f, true);
  ActiveColorOperation = 0;
}

// ---------------------------------------------------------------------------------------------------------
// The height-change tool.

ChangeHeightTool::ChangeHeightTool() {
  HeightActive = false;
  RegisterTool(&Instance, "ChangeHeight");
}

ToolIcon ChangeHeightTool::GetIcon() {
  ToolIcon icon;
  icon.Index = 63;
  return icon;
}

void ChangeHeightTool::AddPenControls() {
  AddOperationLabel("HEIGHTOPERATION", "HEIGHTOP_HINT");
  if (ComboBox* combo = AddOperationCombo("HEIGHTOP_HINT", &HeightOperation)) {
    combo->AddItem("MAGNIFY", "MAGNIFY_HINT");
    combo->AddItem("MINIFY", "MINIFY_HINT");
    combo->Selected = HeightOperation;
  }
  AddSliderGroup("MOD_DEGREE", "MOD_DEGREE_HINT", &ModDegree, 0.0f, 1.0f);
}

void ChangeHeightTool::OnFrame() {
  ResetStrokeStarted();
  HeightOperationScope ctrl;
  if (CursorOnModel && PenPressed && !AltHeld) {
    PenMode6Step();
    ApplyToPenRegionSymmetric(&ChangeHeightPenTexel, true);
  }
}

void ChangeHeightTool::ApplyToArea(float x, float y, float w, float h) {
  HeightOperationScope ctrl;
  const Rct rect(x, y, w, h);
  CollectRectRegion(rect);
  ApplyToRectRegionSymmetric(&ChangeHeightPenTexel, rect, 0.0f, true);
}
