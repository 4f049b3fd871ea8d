#include "pens/PenLists.h"

#include "app_options/Presets.h"
#include "layers/ColorOperations.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenTexels.h"
#include "tools/PaintingServices.h"
#include "tool_framework/PenState.h"

void SetPenColor(int slot, float c0, float c1, float c2, float c3) {
  // A slot number beyond the two would write past the slot table.
  if (slot < 0 || slot > 1) return;
  // The pickers' swatches 0 and 1 read these slots themselves: writing the slot is all it takes.
  *PenColorSlots[slot] = Vector4D(c0, c1, c2, c3);
}

void InitPenLists() {
  if (PenList.GetAmount() > 0) return;
  ItemsFolder* const folders[3] = {&PenFolder, &StripFolder, &MaterialsFolder};
  for (ItemsFolder* folder : folders) {
    folder->ScanFolders();
    folder->ScanFiles(0);
  }
  InitColorShaderList();
  ThePresetsManager().LoadFile("Presets.xml", false);
}

int32_t StripListSize() { return StripList.GetAmount(); }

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
