/*
 * Reads paint back from the model by running per-texel callbacks over the pen or rectangle region.
 * The callbacks return 0 and leave their results in the shared globals below, so each pick resets
 * those globals, runs one pass and only then reads them. Colour picks take a weighted mean of the
 * texels, while the layer pick keeps the single strongest texel. A pass that finds nothing leaves
 * the pen colour and the current layer as they were.
 */
#include "layers/LayerOperations.h"
#include "tools/PickTool.h"

#include <cmath>
#include <string>

#include "app_services/TexImage.h"
#include "math/Rct.h"
#include "model/ModelDescriptions.h"
#include "model/ModelRecords.h"
#include "model/PolyMesh.h"
#include "pens/PenLists.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/KeyState.h"
#include "simple_widgets/LocalText.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"

Vector4D PickColorSum(0, 0, 0, 0);
float PickWeightSum = 0;
float PickBestLayerWeight = 0;
// -1 means that no painted layer was found; 0 cannot serve, being a usable layer ID.
int32_t PickedLayerID = -1;
void (*ShowHudMessageHook)(const char* text, int32_t milliseconds) = nullptr;

PickTool PickTool::Instance;

namespace {

constexpr int kPickIcon = 12;
constexpr int VK_KEY_H = 'H';
constexpr int VK_KEY_V = 'V';
// A layer's texel counts as painted above this colour opacity.
constexpr float kPaintedOpacity = 0.01f;

// A negative state means the key is down now; the toggle bit alone does not make the value
// negative.
bool KeyHeld(int vk) { return platform::GetKeyState(vk) < 0; }

// The footprint weight of the stroke's pen at (u, v); 0 outside the unit disc.
float FootprintWeight(const StrokeTarget& t) {
  if (std::sqrt(t.PenU * t.PenU + t.PenV * t.PenV) >= 1.0f) return 0.0f;
  // The stroke's own pen goes before the current one; with neither, the whole disc weighs 1.
  BasicPenShape* const pen = t.Stroke ? t.Stroke->Pen : CurrentPen;
  return pen ? pen->GetHeight(t.PenU, t.PenV) : 1.0f;
}

// The mean colour of the sums (0..1 per component); false when nothing was weighed.
bool MeanPickedColor(Vector4D& c) {
  // Guards the division below, and the negated test also turns away a NaN weight.
  if (!(PickWeightSum > 0.0f)) return false;
  // Removes the weights and the 0..255 scale together: reds 200 and 100 with weights 1 and 0.5 sum
  // to 250, and 250 / 382.5 gives about 0.65.
  const float d = PickWeightSum * 255.0f;
  c = Vector4D(PickColorSum.x / d, PickColorSum.y / d, PickColorSum.z / d, PickColorSum.w / d);
  return true;
}

void ClearColorSums() {
  PickColorSum = Vector4D(0, 0, 0, 0);
  PickWeightSum = 0;
}

// The pressure-from-colour modes compare one channel with the reference level: modes 1, 2 red (the third
// component), 3, 4 green, 5, 6 blue, 7, 8 the grey mean; other modes leave the reference alone.
void SetDependenceReference(const Vector4D& c) {
  switch (ColorDependence) {
    case 1: case 2: AverageColor = c.z * 255.0f; break;
    case 3: case 4: AverageColor = c.y * 255.0f; break;
    case 5: case 6: AverageColor = c.x * 255.0f; break;
    case 7: case 8: AverageColor = (c.x + c.y + c.z) / 3.0f * 255.0f; break;
    default: break;
  }
}

}  // namespace

PickTool::PickTool() {
  Active = false;
  RegisterTool(&Instance, "PickTool");
}

ToolIcon PickTool::GetIcon() {
  ToolIcon icon;
  icon.Index = kPickIcon;
  return icon;
}

void PickTool::OnFrame() {
  const bool left = PenPressed;
  const bool right = KeyHeld(VK_RBUTTON);
  if (!CursorOnModel || !(left || right) || AltHeld) return;
  ClearColorSums();
  ApplyToPenRegion(&PickColorTexel, false);
  Vector4D c;
  if (!MeanPickedColor(c)) return;
  // The right button decides the slot, even when the left one is held too.
  SetPenColor(right ? 1 : 0, c.x, c.y, c.z, c.w);
  if (left) PenSpecular = c.w;
}

void PickTool::ApplyToArea(float x, float y, float w, float h) {
  const Rct area(x, y, w, h);
  // The region has to be collected for this rectangle before the texel pass can walk it.
  CollectRectRegion(area);
  ClearColorSums();
  ApplyToRectRegion(&PickColorTexel, area, 0.0f, false);
  Vector4D c;
  if (!MeanPickedColor(c)) return;
  // The primary colour is written directly: the area pick leaves the colour picker's swatch alone.
  PrimaryColor = Vector4D(c.x, c.y, c.z, 255.0f);
  PenSpecular = c.w;
  SetDependenceReference(c);
}

void PickTool::AddPenControls() {
  const ToolPanelHooks& hooks = ToolPanelServices;
  if (hooks.AddRadiusSliders) hooks.AddRadiusSliders();
  if (hooks.AddMaskSlider) hooks.AddMaskSlider();
  if (hooks.AddSpecSlider) hooks.AddSpecSlider();
}

void PickTool::PickColor() {
  const bool left = KeyHeld(VK_LBUTTON);
  const bool right = KeyHeld(VK_RBUTTON);
  if (!left && !right) return;
  ClearColorSums();
  ApplyToPenRegion(&PickColorTexel, false);
  Vector4D c;
  if (!MeanPickedColor(c)) return;
  SetPenColor(right ? 1 : 0, c.x, c.y, c.z, 255.0f);
  // A right-button pick changes only the second colour; specular and the dependence reference stay
  // with the first.
  if (!right) {
    PenSpecular = c.w;
    SetDependenceReference(c);
  }
}

void PickTool::PickLayer() {
  PickedLayerID = -1;
  PickBestLayerWeight = 0;
  ApplyToPenRegion(&PickLayerTexel, false);
  PolyMesh& m = RegionModel();
  // While the key stays down over the same layer this returns early, so the message appears only
  // when the layer changes.
  if (PickedLayerID == -1 || PickedLayerID == m.CurrentLayerID) return;
  m.CurrentLayerID = PickedLayerID;
  std::string text = GetLocalText("LAYER_PICKED");
  text += ' ';
  if (const OneLayerInfo* L = m.FindOrAddLayer(PickedLayerID)) text += L->Name.c_str();
  if (ShowHudMessageHook) ShowHudMessageHook(text.c_str(), 1000);
}

void ServiceQuickPickKeys() {
  if (!CursorOnModel) return;
  if (KeyHeld(VK_KEY_V)) {
    PickTool::PickColor();
    // Clears the press so that code reading it later does not act on it; PickColor still works on
    // the next call because it asks for the button state itself.
    PenPressed = false;
  }
  if (KeyHeld(VK_KEY_H)) {
    PickTool::PickLayer();
    PenPressed = false;
  }
}

float PickColorTexel(float /*scale*/, StrokeTarget* target, float /*radius*/, float /*falloff*/) {
  const StrokeTarget& t = *target;
  if (std::sqrt(t.PenU * t.PenU + t.PenV * t.PenV) >= 1.0f) return 0.0f;
  const float g = FootprintWeight(t);
  Vector4D c = ColorToVector4D(t.BaseTexel->Color);
  c *= g;
  PickColorSum += c;
  PickWeightSum += g;
  return 0.0f;
}

float PickLayerTexel(float /*scale*/, StrokeTarget* target, float /*radius*/, float /*falloff*/) {
  const StrokeTarget& t = *target;
  if (std::sqrt(t.PenU * t.PenU + t.PenV * t.PenV) >= 1.0f) return 0.0f;
  const float g = FootprintWeight(t);
  // Opacity is taken to be at most 1, so a footprint weight no greater than the best product
  // cannot win and the layer search is skipped.
  if (!(g > PickBestLayerWeight)) return 0.0f;
  PolyMesh& m = RegionModel();
  if (t.Face < 0 || t.Face >= m.FaceRecords.GetAmount()) return 0.0f;
  FaceRecord& fr = m.FaceRecords[t.Face];
  // Texels are stored row by row: with GridW 8, GridX 3 and GridY 2 the index is 19.
  const int32_t j = t.GridY * fr.GridW + t.GridX;
  float o = 0;
  int32_t L = -1;
  // Searches from the last entry back and stops at the first visible painted layer, so later
  // entries hide earlier ones.
  for (int32_t i = fr.Layers.GetAmount() - 1; i >= 0; --i) {
    const FaceLayerRef& r = fr.Layers[i];
    if (!r.Texels) continue;
    const OneLayerInfo* layer = m.LayerOfId(r.LayerID);
    if (layer ? !layer->Visible : !IsLayerVisible(m, r.LayerID)) continue;
    const float opacity = r.Texels[j].Weight;
    if (opacity > kPaintedOpacity) {
      o = opacity;
      L = r.LayerID;
      break;
    }
  }
  // Weight 0.9 with opacity 0.5 gives 0.45 and beats 1.0 with 0.4. Ties keep the earlier texel,
  // and an unpainted texel gives 0, so it never stores -1 over a found layer.
  if (g * o > PickBestLayerWeight) {
    PickBestLayerWeight = g * o;
    PickedLayerID = L;
  }
  return 0.0f;
}
