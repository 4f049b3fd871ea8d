// The base tool's own operations: its icon, its pen controls and its drawing of the model.
#include "tool_framework/BasicTool.h"

#include "math/IRenderSystem.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"

namespace {

constexpr const char* kIconSheet = "icons\\baseicons.dds";
constexpr int kIconCell = 64;

}  // namespace

ToolIcon::ToolIcon() : Atlas(kIconSheet), Columns(4), Rows(16), Index(0) {
  if (!IRS) return;
  const int id = IRS->GetTextureID(kIconSheet);
  const int w = IRS->GetTextureWidth(id), h = IRS->GetTextureHeight(id);
  if (w >= kIconCell && h >= kIconCell) {
    Columns = w / kIconCell;
    Rows = h / kIconCell;
  }
}

void BasicTool::AddPenControls() {
  const ToolPanelHooks& hooks = ToolPanelServices;
  if (hooks.AddPressureDependsCombo) hooks.AddPressureDependsCombo();
  if (hooks.AddRadiusSliders) hooks.AddRadiusSliders();
  if (hooks.AddDepthSliders) hooks.AddDepthSliders();
  if (hooks.AddMaskSlider) hooks.AddMaskSlider();
  if (hooks.AddSpecSlider) hooks.AddSpecSlider();
}

void BasicTool::DrawModel() {
  // The view's polygon display mode is the "VIEW_LOWPOLY" mode: 0 the painted cells, 1 the low-poly
  // display at the current shape, 2 at the imported places.
  const int32_t mode = GetModelView().PolyDisplayMode;
  if (mode != 0)
    GetPolyMesh().DrawOverlay(mode == 1);
  else
    GetPolyMesh().DrawCells();
}
