// The palette window and its callbacks (see PalettePanel.h).
#include "main_window/PalettePanel.h"

#include <cmath>
#include <string>
#include <vector>

#include "app_options/RememberedState.h"
#include "engine_base/kLog.h"
#include "main_window/MainWindowShared.h"
#include "main_window/SidePanels.h"
#include "pens/PenLists.h"
#include "platform/win/File.h"
#include "platform/win/KeyState.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "simple_widgets/WidgetsFolder.h"
#include "ui/AcoPalette.h"
#include "ui/FileDialogHelper.h"
#include "main_window/MainLayout.h"
#include "widgets/ColorDialog.h"
#include "widgets/FileDialog.h"

// Shows the palette as a window of load and save buttons, a list of palette files and a grid with
// one swatch per entry of PaletteColors, and edits that array. BuildPaletteWindow binds the
// widgets to PenInterface callbacks, which change the array and do not touch the swatches. The
// grid compares a key with PaletteGridKey when it is drawn and rebuilds its cells if the two
// differ. Swatches carry an index rather than a colour, so callbacks check the index against the
// current array. Successful loads and edits are also written to the default palette file, while
// saving through the dialog leaves that file alone.
FrameWidget* PaletteWindow = nullptr;
// The constant exists so that the registration call runs during static initialisation.
const bool kPaletteWindowTracked = TrackWidgetPointer(PaletteWindow);
// Key of the grid as last built; -1 asks for a rebuild at the next draw.
int32_t PaletteGridKey = -1;
const char* const kDefaultPaletteFile = "default.aco";

namespace {

// Rows start at 2, 22 and 42 and are 18 high, which leaves a gap of 2; the grid follows at 64.
constexpr int kRowPitch = 20;
constexpr uint32_t kButtonColor = 0xFFA0A0A0;
constexpr int kAddCellIcon = 58;

// The files of "Palette\" offered by the list, as listed when the window was built.
std::vector<std::string> PaletteFiles;
// Fallback for LoadListedPalette when the current widget is not the combo box.
ComboBox* PaletteFileList = nullptr;
// The folder the palette dialogs start in ("ACODIR").
char PaletteFolder[kRememberedFolderSize] = "Palette\\";

// The bound arguments are deduced apart from the method's parameter types, so a plain int such as
// -1 can be bound to a method taking a CallbackArg.
template <class... A>
void Bind(BaseWidget* w, int message, bool (PenInterface::*f)(A...), auto... args) {
  w->AddCallback(message, Callback(GetPenInterface(), f, args...));
}

FrameWidget* AddButton(FrameWidget* window, float y, const char* key) {
  auto* button = new FrameWidget;
  button->Rect = Rct(4, y, kPaletteWindowWidth - 16, kRowPitch - 2);
  button->Color = kButtonColor;
  button->Text = GetLocalText(key);
  button->Align = 1;
  window->AddSubWidget(button);
  Bind(window, kWidgetDraw, &PenInterface::MatchWidthCallback, button, -8);
  return button;
}

// The order found here is the order of the list's items: LoadListedPalette uses the selected item
// number as an index into PaletteFiles, so neither may be sorted or filtered alone. With no match
// the list stays empty.
void ListPaletteFiles() {
  PaletteFiles.clear();
  WIN32_FIND_DATAA found;
  HANDLE h = platform::FindFirstFile("Palette\\*.aco", &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name.empty() || name[0] == '%' || name[0] == '.') continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    PaletteFiles.push_back("Palette\\" + name);
  } while (platform::FindNextFile(h, &found));
  platform::FindClose(h);
}

// The palette's name as the list shows it: the file name without its folder and extension (the file
// "Palette\Greys.aco" shows as "Greys"); the list keeps the path to read.
std::string PaletteNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A dot in first place is kept, so ".aco" does not become an empty name; "Greys.v2.aco" loses
  // its last extension and gives "Greys.v2".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

void ReportUnreadable(const char* path, const std::string& why) {
  Logger::Warning("palette %s not read: %s", path, why.c_str());
  const std::string text = std::string(GetLocalText("PALETTE_NOT_READ")) + "\n" + path + ": " + why;
  platform::MessageBox(text.c_str(), GetLocalText("PALETTE"), MB_OK | MB_ICONWARNING);
}

// Tests the argument before callers cast it to int32_t; the -1 that stands for the whole palette
// is rejected too.
bool ValidIndex(CallbackArg i) { return i >= 0 && i < PaletteColors.GetAmount(); }

}  // namespace

// Packs x into the lowest byte and w into the highest, rounding to nearest: (1, 0.5, 0, 1) gives
// 255, 128, 0, 255 and so 0xFF0080FF.
uint32_t PackPaletteColor(const Vector4D& color) {
  const float c[4] = {color.x, color.y, color.z, color.w};
  uint32_t packed = 0;
  for (int k = 0; k < 4; ++k) {
    // Kept within its byte: a component beyond 0..1 must not spill into its neighbour.
    const long v = std::lround(c[k] * 255.0f);
    packed |= uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << (8 * k);
  }
  return packed;
}

// Inverse of PackPaletteColor; a packed colour survives unpacking and packing again unchanged,
// because rounding restores the same bytes.
Vector4D UnpackPaletteColor(uint32_t color) {
  return Vector4D(float(color & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                  float((color >> 16) & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
}

bool SaveDefaultPalette() {
  if (WriteAcoPalette(kDefaultPaletteFile)) return true;
  Logger::Error("the palette could not be written to %s", kDefaultPaletteFile);
  return false;
}

// Callers save the default palette only when this returns true, so a file that cannot be read does
// not lead to default.aco being rewritten.
bool LoadPaletteFile(const char* path) {
  std::string why;
  if (ReadAcoPalette(path, &why)) return true;
  ReportUnreadable(path, why);
  return false;
}

void BuildPaletteWindow() {
  // Made once; again only when the widget loop dropped it (it owns and deletes its widgets).
  if (PaletteWindow && SeekW(PaletteWindow) && !PaletteWindow->Destroyed) return;
  FrameWidget* window = CreateSidePanel("PALETTE_WINDOW", "PALETTE", kPalettePanelX, TopBarsHeight + 17,
                                        kPaletteWindowWidth, 16, true, 72, 1600, 50, 600);
  PaletteWindow = window;
  window->AutoSetHeight = true;
  window->SetHint("PALETTE_HINT");
  // The grid key does not contain the width, yet the cell positions depend on it, so a resize has
  // to invalidate the key.
  Bind(window, kWidgetResized, &PenInterface::InvalidatePaletteGrid);
  window->SetHotKey(MainColumn ? MainColumn : window, 0x46, false, false, false);

  Bind(AddButton(window, 2, "LOAD_PALETTE"), 514, &PenInterface::LoadPaletteDialog);
  Bind(AddButton(window, kRowPitch + 2, "SAVE_PALETTE"), 514, &PenInterface::SavePaletteDialog);

  auto* list = new ComboBox;
  PaletteFileList = list;
  list->Rect = Rct(4, 2 * kRowPitch + 2, kPaletteWindowWidth - 16, kRowPitch - 2);
  list->ComboFont = 12;
  window->AddSubWidget(list);
  ListPaletteFiles();
  for (const std::string& file : PaletteFiles) list->AddItem(("#" + PaletteNameOf(file)).c_str(), nullptr);
  Bind(list, kWidgetChanged, &PenInterface::LoadListedPalette);
  Bind(window, kWidgetDraw, &PenInterface::MatchWidthCallback, list, -8);

  auto* grid = new BaseWidget;
  grid->Rect = Rct(4, 3 * kRowPitch + 4, kPaletteWindowWidth - 8, 0);
  grid->ClipSubWidgets = true;
  grid->SetHint("SELECT_PALCOLOR_HINT");
  window->AddSubWidget(grid);
  Bind(window, kWidgetDraw, &PenInterface::MatchWidthCallback, grid, -8);
  Bind(grid, kWidgetDraw, &PenInterface::BuildPaletteGrid);
  // The new grid has no cells. A key left from an earlier window could equal the current one and
  // make BuildPaletteGrid return at once.
  PaletteGridKey = -1;
  // BuildPaletteGrid works on CurrentWidget, which is the grid during its draw callback but has to
  // be set by hand for this first build.
  SetCurrentWidget(grid);
  GetPenInterface()->BuildPaletteGrid();
  RestoreCurrentWidget();
}

// --- The palette window's callbacks ---

bool PenInterface::BuildPaletteGrid() {
  BaseWidget* grid = CurrentWidget;
  if (!grid) return false;
  // With 12 colours and ResizeEdges at 0 the key is 13, and adding a colour makes it 14. Replacing
  // a colour leaves it at 13, which is enough because DrawPaletteCell reads the array anew.
  const int32_t key = PaletteColors.GetAmount() + ResizeEdges + 1;
  if (key == PaletteGridKey) return false;
  PaletteGridKey = key;
  grid->DestroySubWidgets();

  const bool resizing = ResizeEdges != 0;
  const int W = int(grid->Rect.w);
  int columns = W / kPaletteCellHeight;
  if (columns < 1) columns = 1;
  int column = 0, y = 0;
  const int n = PaletteColors.GetAmount();
  for (int i = 0; i < n; ++i) {
    // Cell edges are scaled from the full width, so the rounding remainder is spread and the last
    // column ends exactly at W. With W = 100 and 7 columns the edges are 0, 14, 28, 42, 57, 71, 85
    // and 100.
    const int x0 = column * W / columns, x1 = (column + 1) * W / columns;
    auto* cell = new PanelWidget;
    cell->Rect = Rct(float(x0), float(y), float(x1 - x0), kPaletteCellHeight);
    cell->Cursor = 9;
    // One batch for the whole grid: only the last swatch flushes it.
    cell->NoFlush = i != n - 1;
    grid->AddSubWidget(cell);
    // Before the panel's own draw, so a swatch shows its colour in the frame it was changed.
    cell->InsertCallback(kWidgetDraw, Callback(GetPenInterface(), &PenInterface::DrawPaletteCell, i));
    // Cells built during a resize get no pick bindings or menus. When ResizeEdges returns to 0 the
    // key changes for the same number of colours, and the rebuild adds them.
    if (!resizing) {
      for (int message : {513, 514, 512}) Bind(cell, message, &PenInterface::PickPaletteColor, i);
      FrameWidget* menu = cell->CreatePopupMenu();
      Bind(FrameWidget::AddMenuItem(menu, GetLocalText("DELALL_PELM"), "DELALL_PELM_HINT"), 514,
           &PenInterface::DeletePaletteElement, -1);
      Bind(FrameWidget::AddMenuItem(menu, GetLocalText("DEL_PELM"), "DEL_PELM_HINT"), 514,
           &PenInterface::DeletePaletteElement, i);
      Bind(FrameWidget::AddMenuItem(menu, GetLocalText("INS_PELM"), "INS_PELM_HINT"), 514,
           &PenInterface::InsertPaletteElement, i);
      Bind(FrameWidget::AddMenuItem(menu, GetLocalText("CHANGE_PELM"), "CHANGE_PELM_HINT"), 514,
           &PenInterface::ChangePaletteElement, i);
    }
    ++column;
    // Wraps as soon as a row is full, so after the loop column and y already name the free place
    // for the add cell, on a new row if need be.
    if (x1 >= W) column = 0, y += kPaletteCellHeight;
  }
  auto* add = new DrawTexRect;
  add->SetIcon(0, kAddCellIcon, 4, 16);
  add->Rect = Rct(float(column * W / columns), float(y), kPaletteCellHeight, kPaletteCellHeight);
  add->Color = 0xFFFFFFFF;
  add->Cursor = 0;
  add->SetHint("INS_PELM_HINT");
  grid->AddSubWidget(add);
  Bind(add, 514, &PenInterface::AddMainColorToPalette);
  // Counts the add cell's row, so an empty palette still gets a grid one row high.
  y += kPaletteCellHeight;
  grid->Rect.h = float(y + 4);
  return false;
}

bool PenInterface::DrawPaletteCell(CallbackArg i) {
  // An index past the end, as after a deletion, leaves the swatch's colour as it was.
  if (CurrentWidget && ValidIndex(i)) CurrentWidget->Color = PaletteColors[int32_t(i)];
  return true;
}

bool PenInterface::PickPaletteColor(CallbackArg i) {
  if (platform::GetKeyState(VK_MENU) < 0) return true;
  if (!LeftButtonDown && !RightButtonDown) return true;
  // The right button wins when both flags are set and fills slot 1; the left fills slot 0.
  const int slot = RightButtonDown ? 1 : 0;
  // One press picks once: the move messages that follow find both flags clear.
  LeftButtonDown = RightButtonDown = false;
  if (!ValidIndex(i)) return true;
  const Vector4D c = UnpackPaletteColor(PaletteColors[int32_t(i)]);
  SetPenColor(slot, c.x, c.y, c.z, c.w);
  // Climbs from the clicked swatch to the nearest floating widget, ends its floating state and
  // closes it if it is a WidgetsFolder; floating widgets further up are left alone.
  for (BaseWidget* w = CurrentWidget; w; w = w->GetParentWidget()) {
    if (!w->Floating) continue;
    w->Floating = false;
    if (auto* folder = dynamic_cast<WidgetsFolder*>(w)) folder->SetOpen(false);
    break;
  }
  return true;
}

bool PenInterface::AddMainColorToPalette() {
  // The changed count alters the grid key, so the new swatch appears without an explicit
  // invalidation.
  PaletteColors.Add(PackPaletteColor(*PenColorSlots[0]));
  SaveDefaultPalette();
  return true;
}

// Changes the array but not the cells: the menu that called this hangs on a swatch, and the
// swatches are destroyed later, in the grid's own draw.
bool PenInterface::DeletePaletteElement(CallbackArg i) {
  if (i == -1) {
    PaletteColors.Free();
  } else {
    if (!ValidIndex(i)) return false;
    PaletteColors.Del(int32_t(i), 1);
  }
  SaveDefaultPalette();
  return false;
}

bool PenInterface::InsertPaletteElement(CallbackArg i) {
  // An index equal to the count is accepted and means inserting at the end, which is why
  // ValidIndex is not used here.
  if (i < 0 || i > PaletteColors.GetAmount()) return false;
  PaletteColors.Insert(int32_t(i), PackPaletteColor(*PenColorSlots[0]));
  SaveDefaultPalette();
  return false;
}

bool PenInterface::ChangePaletteElement(CallbackArg i) {
  if (!ValidIndex(i)) return false;
  ColorDialog dialog(PaletteColors[int32_t(i)]);
  if (!dialog.Show()) return false;
  // The chooser may have run a loop of its own: the entry is looked up again.
  if (!ValidIndex(i)) return false;
  // Forces the top byte to 255, so the entry is opaque whatever the dialog returns there.
  PaletteColors[int32_t(i)] = 0xFF000000u | dialog.Result();
  SaveDefaultPalette();
  return false;
}

bool PenInterface::LoadListedPalette() {
  auto* list = dynamic_cast<ComboBox*>(CurrentWidget);
  if (!list) list = PaletteFileList;
  if (!list || list->Selected < 0 || size_t(list->Selected) >= PaletteFiles.size()) return true;
  // A listed palette that was read becomes the default palette as well.
  if (LoadPaletteFile(PaletteFiles[size_t(list->Selected)].c_str())) SaveDefaultPalette();
  return true;
}

bool PenInterface::LoadPaletteDialog() {
  OpenFileDialog dialog;
  dialog.AddFilter("aco files", "*.aco");
  dialog.SetDefaultExt("aco");
  GetRememberedFolder("ACODIR", PaletteFolder, int(sizeof PaletteFolder));
  // When the dialog answers false, neither the remembered folder nor the palette is changed.
  if (!ShowFileDialogIn(&dialog, PaletteFolder)) return true;
  SetRememberedFolder("ACODIR", PaletteFolder);
  if (LoadPaletteFile(dialog.FileName)) SaveDefaultPalette();
  return true;
}

bool PenInterface::SavePaletteDialog() {
  SaveFileDialog dialog;
  dialog.AddFilter("aco files", "*.aco");
  dialog.SetDefaultExt("aco");
  GetRememberedFolder("ACODIR", PaletteFolder, int(sizeof PaletteFolder));
  if (!ShowFileDialogIn(&dialog, PaletteFolder)) return true;
  SetRememberedFolder("ACODIR", PaletteFolder);
  // Failure is shown to the user as well as logged, whereas SaveDefaultPalette only logs, as it
  // runs after each edit.
  if (!WriteAcoPalette(dialog.FileName)) {
    Logger::Error("the palette could not be written to %s", dialog.FileName);
    platform::MessageBox(GetLocalText("PALETTE_NOT_WRITTEN"), GetLocalText("PALETTE"), MB_OK | MB_ICONWARNING);
  }
  return true;
}

bool PenInterface::InvalidatePaletteGrid() {
  // Only marks the grid; a series of resize messages between two draws costs one rebuild.
  PaletteGridKey = -1;
  return false;
}
