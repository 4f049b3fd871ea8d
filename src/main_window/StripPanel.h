// The strip panel's grid (the panel itself is a set of PenInterface callbacks, ui/MainWindowShared.h):
// columns = 260 / cell size, pitch = cell size - 8, cells right to left in each row under the combo row.
#pragma once
#include "math/Rct.h"

class BaseWidget;
class BasicPenShape;

constexpr int kStripComboRow = 18;

struct StripPanelGeometry {
  int columns = 1, rows = 0, pitch = 0, width = 0, gridHeight = 0;
};

// The grid of `cells` cells (strips + the add cell) at the cell size.
StripPanelGeometry GetStripPanelGeometry(int cellSize, int cells);
// Cell k's rectangle in the panel.
Rct StripCellRect(const StripPanelGeometry& g, int k);

// Shared by the pen and strip panels.
// The pen's grey relief preview; an image pen's image is loaded to make it and freed again unless it was
// loaded already (listed pens keep their images freed).
int GreyPreview(BasicPenShape* pen);
// The folder combo (one "#name" item per sub-folder of the kind's folder) and the folder-command combo
// (add; rename and delete unless the root is on view) on the first 18 pixels of a panel `width` wide.
void AddFolderCombos(BaseWidget* panel, int kind, int width, const char* folderHint);
