// The materials panel: the popup of the material selector in which the user sees, picks, adds, deletes and
// files the painting materials of MaterialList (tool_framework/ItemFolders.h), under a row of two drop-down lists for
// the sub-folders of the materials folder. Its commands are PenInterface callbacks (ui/MainWindowShared.h):
// BuildMaterialsPanel (the popup's draw), DrawMaterialCell, DeleteMaterial, DeleteCurrentMaterial,
// AddNewMaterial and, for the pen and strip lists, DeleteCurrentPen and DeleteCurrentStrip.
//
// The grid has four columns of 56-pixel cells (pitch 64 less the 8-pixel spacing) under the 18-pixel folder
// row; the rows fill from the top, each from the right: the materials, then the add cell. It is rebuilt in
// the popup's draw only when the number of materials differs from the one it was built for
// (ItemPanelSignature[2], main_window/ItemFolderCommands.h; -1 forces a rebuild).
//
// Every change to the materials is written back at once (SaveAllPatterns, main_window/PatternFiles.h).
//
// User-interface thread only.
#pragma once
#include "math/Rct.h"

constexpr int kMaterialKind = 2;
constexpr int kMaterialColumns = 4;
constexpr int kMaterialCell = 56;
constexpr int kMaterialFolderRow = 18;

struct MaterialsPanelGeometry {
  int rows = 0, width = 0, height = 0;
};

// The popup's size for `cells` cells (the materials and the add cell): 232 wide, rows x 56 + 26 high.
MaterialsPanelGeometry GetMaterialsPanelGeometry(int cells);
// Cell k's rectangle in the popup.
Rct MaterialCellRect(int k);

// A yes/no question in the system's message box (question icon) with the localised text and caption;
// true for Yes.
bool AskYesNoSystem(const char* textKey, const char* captionKey);

// The pattern hooks of the pen-channel controls (ui/PenChannels.h) over the current material: its slot
// textures and flags. Installed once by InstallMainWindowServices.
void InstallPatternHooks();
// The preview shaders ("obj_preview_hmap" for slot 0, "hud_smooth" for the others) and the common texture
// ("white") of the slot previews, looked up again (they need the render system, which starts after the
// hooks are installed). Nothing without a render system.
void RefreshPatternPreviewIds();
