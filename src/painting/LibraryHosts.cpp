// The answers of the pens, the layers and the tools to the painted model and the options (the host classes
// of painting/PaintingServices.h): defined here, in the library that declares the host classes, over the
// operations of the libraries below, which know nothing of the hosts.
#include "painting/PaintingServices.h"

#include "layers/ColorPicker.h"
#include "layers/LayersPanel.h"
#include "pens/PenLists.h"
#include "tool_framework/PenTexels.h"
#include "tools/fill/FillTool.h"

// ---- the pen colour slots ----

void PaintingOptionsShell::SetColorSlot(int slot, float c0, float c1, float c2, float c3) {
  SetPenColor(slot, c0, c1, c2, c3);
}

// The options' and presets' live colours are the pen colour slots themselves: there is no other store.
void PaintingOptionsShell::GetLiveColor(int slot, float out[4]) {
  const Vector4D& c = *PenColorSlots[slot & 1];
  out[0] = c.x, out[1] = c.y, out[2] = c.z, out[3] = c.w;
}

void PaintingOptionsShell::SetLiveColor(int slot, const float color[4]) {
  SetPenColor(slot & 1, color[0], color[1], color[2], color[3]);
}

// ---- the colour picker's remembered choice ----

int PaintingOptionsShell::GetPickerType() { return PickerState.Mode; }

void PaintingOptionsShell::SetPickerType(int type) {
  PickerModeMemory = type;
  PickerState.Mode = type;
}

int PaintingOptionsShell::GetPickerMode() { return PickerState.SliderKind; }

void PaintingOptionsShell::SetPickerMode(int mode) { PickerState.SliderKind = mode; }

// ---- the layers panel ----

void PaintingModelHost::HideLayersPanel() { TheLayersPanel().Hide(); }
void PaintingModelHost::SelectLayer(int32_t layerId) { TheLayersPanel().SelectLayer(layerId); }

// ---- the fill tool's settings ----

// The presets store the fill tool's reflected members as its settings and load them back.
BaseClass* PaintingOptionsShell::FillToolSettings() { return &FillTool::Instance; }
