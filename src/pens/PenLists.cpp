#include "pens/PenLists.h"

#include "app_options/Presets.h"
#include "layers/ColorOperations.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenTexels.h"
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
