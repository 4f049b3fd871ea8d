// The strip panel: the popup of the strip selector in which the user picks the current strip, manages the
// strip sub-folders, imports strips and deletes, exports or moves them.
//
// The panel frame is the current widget of RebuildStripPanel (its draw callback). Its cells are rebuilt
// only when the strip count or the current strip changes, or a folder command stored -1 in the strips'
// signature: signature = current strip index x 183456 + cell count. The grid has 260 / CellSize columns of
// pitch CellSize - 8 and fills each row from right to left: the no-strip cell first, the strips, then the
// add cell. The two folder combos take the 18-pixel row above the cells, and the frame is that much taller
// than the grid so the last row is not cut off.
#include <cstdio>
#include <string>

#include "app_options/AppOptions.h"
#include "math/IRenderSystem.h"
#include "main_window/MainWindowShared.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImage.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "tool_framework/PenState.h"
#include "main_window/ItemFolderCommands.h"
#include "main_window/MainLayout.h"
#include "main_window/PenImport.h"
#include "main_window/StripPanel.h"

namespace {

constexpr int kStripKind = 1;

template <class... A>
void Bind(BaseWidget* w, int message, bool (PenInterface::*f)(A...), auto... args) {
  w->AddCallback(message, Callback(GetPenInterface(), f, args...));
}

}  // namespace

// The need to load is settled before the image is touched, so only an image loaded here is freed
// again. An existing preview (ID other than -1) or texels already in memory skip both steps.
int GreyPreview(BasicPenShape* pen) {
  auto* pattern = dynamic_cast<PatternPen*>(pen);
  const bool load = pattern && pen->ReliefPreviewID == -1 && !pattern->Image.Texels;
  if (load) pen->LoadImage();
  const int id = pen->GetReliefPreview();
  if (load) pen->FreeImage();
  return id;
}

void AddFolderCombos(BaseWidget* panel, int kind, int width, const char* folderHint) {
  ItemsFolder* folder = ItemsFolderOfKind(kind);
  auto* folders = new ComboBox;
  // The two combos split the width between margins of 4: for a width of 236 each is 114 wide, the
  // first at 4 to 118 and the second at 118 to 232.
  folders->Rect = Rct(4, 0, float((width - 8) / 2), 18);
  folders->ComboFont = 12;
  if (folderHint) folders->SetHint(folderHint);
  panel->AddSubWidget(folders);
  for (int i = 0; i < folder->FolderCount(); ++i) {
    TextWidget* item = folders->AddItem(("#" + folder->FolderName(i)).c_str(), nullptr);
    // The folder index is bound when the item is made, so the items match the folder list only
    // until that list changes; the panel must then be rebuilt.
    Bind(item, 514, &PenInterface::SelectItemsSubfolder, kind, i);
  }
  folders->Selected = folder->current;

  auto* commands = new ComboBox;
  commands->Rect = Rct(float(width / 2), 0, float((width - 8) / 2), 18);
  commands->ComboFont = 12;
  commands->SetHint("FOLDER_COMMAND_HINT");
  panel->AddSubWidget(commands);
  commands->AddItem("FOLDER_COMMAND", nullptr);
  Bind(commands->AddItem("ADD_FOLDER", "ADD_FOLDER_HINT"), 514, &PenInterface::AddItemsSubfolder, kind,
       commands);
  if (folder->current != 0) {
    Bind(commands->AddItem("RENAME_FOLDER", "RENAME_FOLDER_HINT"), 514, &PenInterface::RenameItemsSubfolder, kind,
         commands, folder->current);
    Bind(commands->AddItem("DELETE_FOLDER", "DELETE_FOLDER_HINT"), 514, &PenInterface::DeleteItemsSubfolder, kind,
         folder->current);
  }
  // Item 0 is the "FOLDER_COMMAND" text, which has no callback, so it serves as the closed combo's
  // label.
  commands->Selected = 0;
}

namespace {

// The right-button menu of an image strip's cell.
void AddStripMenu(DrawTexRect* cell, int k) {
  // The items below need an image strip. For any other entry the menu is made but stays without
  // them.
  auto* strip = dynamic_cast<PatternPen*>(StripList[k]);
  FrameWidget* menu = cell->CreatePopupMenu();
  if (!strip) return;
  Bind(FrameWidget::AddMenuItem(menu, GetLocalText("DELETE_STRIP"), "DELETE_STRIP_HINT"), 514,
       &PenInterface::DeleteStripCallback, k);
  Bind(FrameWidget::AddMenuItem(menu, GetLocalText("SAVE_TO_PSD"), "SAVE_TO_PSD_HINT"), 514,
       &PenInterface::ExportPenPsd, static_cast<BasicPenShape*>(strip));
  Bind(FrameWidget::AddMenuItem(menu, GetLocalText("READ_FROM_PSD"), "READ_FROM_PSD_HINT"), 514,
       &PenInterface::ImportPenPsd, static_cast<BasicPenShape*>(strip));
  Bind(FrameWidget::AddMenuItem(menu, GetLocalText("CONNECT_TO_PS"), "CONNECT_TO_PS_HINT"), 514,
       &PenInterface::EditPenInPsdEditor, static_cast<BasicPenShape*>(strip));
  // Offers a move to each folder except the one on view. The buffer cuts a long folder name in the
  // menu text only, since the callback gets the folder's index.
  for (int f = 0; f < StripFolder.FolderCount(); ++f) {
    if (f == StripFolder.current) continue;
    char text[160];
    std::snprintf(text, sizeof text, "--> %s", StripFolder.FolderName(f).c_str());
    Bind(FrameWidget::AddMenuItem(menu, text, "COPY_PEN"), 514, &PenInterface::MoveItemToSubfolder, kStripKind, k, f);
  }
}

}  // namespace

// Example: a cell size of 64 with 10 cells gives 260 / 64 = 4 columns, (10 + 3) / 4 = 3 rows, a
// pitch of 56, a width of 4 x 56 + 8 = 232 and a grid height of 176. Cell sizes of zero or less,
// or above 260, fall back to one column, so the division by the column count stays valid.
StripPanelGeometry GetStripPanelGeometry(int cellSize, int cells) {
  StripPanelGeometry g;
  g.columns = cellSize > 0 ? 260 / cellSize : 1;
  if (g.columns < 1) g.columns = 1;
  g.rows = (cells + g.columns - 1) / g.columns;
  g.pitch = cellSize - 8;
  g.width = g.columns * g.pitch + 8;
  g.gridHeight = g.rows * g.pitch + 8;
  return g;
}

// With that 4-column grid, cell 0 lands at x = 56 x 3 + 4 = 172, y = 22, and cell 5 (row 1, second
// from the right) at x = 116, y = 78.
Rct StripCellRect(const StripPanelGeometry& g, int k) {
  const int r = k / g.columns, c = k % g.columns;
  return Rct(float(g.pitch * (g.columns - 1 - c) + 4), float(g.pitch * r + 4 + kStripComboRow), float(g.pitch),
             float(g.pitch));
}

// Besides running on each draw, this is called once directly while the strip row is built, with
// the popup made current, because the row then reads the popup's final width for its opening
// position.
bool PenInterface::RebuildStripPanel() {
  BaseWidget* panel = CurrentWidget;
  if (!panel) return false;
  const int n = StripList.GetAmount() + 1;
  // Unsigned arithmetic keeps a large index from overflowing a signed value. Strip 2 of 10 gives 2
  // x 183456 + 11 = 366923; selecting another strip or adding one changes the number.
  const int32_t signature = int32_t(uint32_t(CurrentStripIndex) * 183456u + uint32_t(n));
  if (signature == ItemPanelSignature[kStripKind]) return false;
  // Stored before the cells are built, so later draws return early until the index, the count or
  // the stored value changes.
  ItemPanelSignature[kStripKind] = signature;
  panel->DestroySubWidgets();

  const StripPanelGeometry g = GetStripPanelGeometry(CellSize, n);
  // The negative x puts the panel's right edge at its parent's left edge, whatever the width; y
  // stays as the creator set it.
  panel->Rect = Rct(float(-g.width), panel->Rect.y, float(g.width), float(g.gridHeight + kStripComboRow));

  auto* header = new FrameWidget;
  header->Rect = Rct(0, -16, float(g.width), 16);
  header->Color = AppOptions::HeadersColor;
  header->Text = GetLocalText("STRIP_SHAPE");
  header->Name = "STRIP_SHAPE";
  panel->AddSubWidget(header);
  header->MakeDragHandle(panel);
  panel->Name = "STRIP_SHAPE2";
  if (auto* frame = dynamic_cast<FrameWidget*>(panel)) FrameWidget::AddPinButton(frame, 0, -16);

  AddFolderCombos(panel, kStripKind, g.width, "STRIP_SHAPE_FOLDER_HINT");

  for (int k = 0; k < n; ++k) {
    auto* cell = new DrawTexRect;
    cell->Rect = StripCellRect(g, k);
    panel->AddSubWidget(cell);
    // This test comes before the one for cell 0: with an empty strip list the only cell is the add
    // cell, and it must not get the selection callback or the strip menu.
    if (k == n - 1) {
      cell->SetIcon(0, 2, 4, 16);
      cell->Color = 0xFFFFFFFF;
      cell->SetHint("ADD_NEW_PEN_STRIP_HINT");
      Bind(cell, 514, &PenInterface::ImportStripFiles);
      continue;
    }
    if (k == 0) {
      cell->SetHint("SELECT_NO_STRIP_HINT");
      cell->SetIcon(0, 0, 4, 16);
      cell->Color = 0x60FFFFFF;
    } else {
      cell->SetHint("SELECT_STRIP_HINT");
      cell->Color = 0xFFFFFFFF;
      // Only the index is bound here; the preview is fetched when the cell is drawn.
      Bind(cell, kWidgetDraw, &PenInterface::StripPreviewDraw, k);
    }
    Bind(cell, 514, &PenInterface::SelectStripCallback, k);
    AddStripMenu(cell, k);
  }
  panel->UpdateLayout();
  return false;
}

bool PenInterface::StripPreviewDraw(CallbackArg index) {
  auto* cell = dynamic_cast<DrawTexRect*>(CurrentWidget);
  // The index dates from when the cells were built, so it is checked against the list as it is
  // now.
  if (cell && index >= 0 && index < StripList.GetAmount()) cell->Textures[0] = GreyPreview(StripList[int32_t(index)]);
  return false;
}

bool PenInterface::SelectStripCallback(CallbackArg index) {
  if (index < 0 || index >= StripList.GetAmount()) return false;
  // The old strip is freed before the new one is loaded. This order also suits picking the current
  // strip again: its image is freed and then loaded, not left freed.
  if (CurrentStrip) CurrentStrip->FreeImage();
  // The new index changes the panel's signature, so the next draw rebuilds the cells.
  CurrentStripIndex = int32_t(index);
  CurrentStrip = StripList[CurrentStripIndex];
  CurrentStrip->LoadImage();
  return false;
}

bool PenInterface::CurrentStripPreviewDraw() {
  auto* preview = dynamic_cast<DrawTexRect*>(CurrentWidget);
  if (!preview || !CurrentStrip) return false;
  // Index 0 is the no-strip entry, shown as a faint icon. A real strip uses its whole preview
  // image, hence the full uv rectangle.
  if (CurrentStripIndex != 0) {
    preview->Textures[0] = GreyPreview(CurrentStrip);
    preview->Color = 0xFFFFFFFF;
    preview->uv = Rct(0, 0, 1, 1);
  } else {
    static int32_t smooth = IRS ? IRS->GetShaderID("hud_smooth") : -1;
    preview->SetIcon(0, 0, 4, 16);
    preview->Shader = smooth;
    preview->Color = 0x60FFFFFF;
  }
  return false;
}

bool PenInterface::ImportStripFiles() {
  ImportItemFiles(kStripKind);
  return false;
}

// The sign of the index tells whether to ask first: 3 asks before deleting strip 3, while -3
// deletes it without asking. Index 0 has no negative form and so takes the asking path. The cells'
// menu binds indices from 0 up.
bool PenInterface::DeleteStripCallback(CallbackArg index) {
  if (StripList.GetAmount() == 0) return true;
  const bool ask = index >= 0;
  DeleteListItem(kStripKind, int(ask ? index : -index), ask);
  return true;
}

bool PenInterface::DeleteStripGroupCallback(CallbackArg index) {
  DeleteListItemGroup(kStripKind, int(index));
  return true;
}
