#include "pens/PenLists.h"

#include "app/options/Presets.h"
#include "layers/ColorOperations.h"
#include "pens/ItemFolders.h"
#include "pens/PenTexels.h"
#include "tools/PaintingServices.h"
#include "tools/PenState.h"
#include "ui/ColorPickerHook.h"

Vector4D PrimaryColor(1, 1, 1, 1);
Vector4D SecondaryColor(0, 0, 0, 1);
Vector4D* PenColorSlots[2] = {&PrimaryColor, &SecondaryColor};

void SetPenColor(int slot, float c0, float c1, float c2, float c3) {
  // A slot number beyond the two would write past the slot table.
  if (slot < 0 || slot > 1) return;
  if (MainPickerState) MainPickerState->SetSwatch(slot, c0, c1, c2);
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
