// The pen-shape panel: the popup in which the user picks the current pen, sets radius, rotation and focal
// shift, chooses how pressure follows the colour under the pen, edits the current pen's parameters and
// manages, imports and deletes pens.
//
// The panel frame is the current widget of RebuildPenShapePanel (its draw callback); it holds no pen state.
// Its widgets are rebuilt only when the signature ColorDependence x 12345 + current pen x 183456 + cell
// count changes (or a folder command stored -1). Layout, top down: the two folder combos (18), three
// slider rows of 24 from y 22, the pressure combo at 96, the threshold slider at 116 for modes 1..10, the
// closed parameter group (16), then the grid of 6 columns of 40-pixel cells filled from the right: the pens,
// then the add cell.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app_options/AppOptions.h"
#include "math/IRenderSystem.h"
#include "main_window/MainWindowShared.h"
#include "math/rsDraw.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImage.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/KeyState.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "simple_widgets/WidgetsFolder.h"
#include "tool_framework/PenState.h"
#include "ui/PropertyPanel.h"
#include "main_window/ItemFolderCommands.h"
#include "main_window/PenImport.h"
#include "main_window/PenShapePanel.h"
#include "main_window/StripPanel.h"

namespace {

// Serves both as the index into ItemPanelSignature and as the kind given to the import and delete
// functions, so it must agree with their 0 for the pen list.
constexpr int kPenKind = 0;
constexpr float kPi = 3.14159265358979f;

// The arguments are stored with the callback when the widget is built, so a cell keeps the list
// position it was made with.
template <class... A>
void Bind(BaseWidget* w, int message, bool (PenInterface::*f)(A...), auto... args) {
  w->AddCallback(message, Callback(GetPenInterface(), f, args...));
}

// The order matters: the combo writes the selected position into ColorDependence, so moving an
// entry would change which mode its text selects.
const char* const kDependenceKeys[12] = {
    "NO_DEPENDENCE",           "DEPENDENCE_ON_R_DIRECT",    "DEPENDENCE_ON_R_INVERSE",  "DEPENDENCE_ON_G_DIRECT",
    "DEPENDENCE_ON_G_INVERSE", "DEPENDENCE_ON_B_DIRECT",    "DEPENDENCE_ON_B_INVERSE",  "DEPENDENCE_ON_RGB_DIRECT",
    "DEPENDENCE_ON_RGB_INVERSE", "DEPENDENCE_ON_CURR_DIRECT", "DEPENDENCE_ON_CURR_INVERSE", "DEPENDENCE_ON_COLOR_MASK"};

// The slider is given the address of `variable`, which must therefore outlive the panel. The
// returned pointer is for further set-up, such as the Scale of the angle slider.
SimpleSlider* AddSlider(BaseWidget* panel, const Rct& rect, float* variable, float min, float max, const char* caption,
                        const char* hint) {
  auto* s = new SimpleSlider(AppOptions::InterfaceColor, variable, min, max);
  s->Caption = GetLocalText(caption);
  s->CaptionFont = 12;
  s->Color = AppOptions::InterfaceColor;
  s->Rect = rect;
  s->SetHint(hint);
  panel->AddSubWidget(s);
  return s;
}

// The cast tells image pens from built-in ones. Delete and move commands get the list position
// `k`, while the PSD commands get the pen's pointer.
void AddPenMenu(DrawTexRect* cell, int k) {
  auto* pen = dynamic_cast<PatternPen*>(PenList[k]);
  if (!pen) {
    // A built-in pen has no commands: the right button only ends the click.
    Bind(cell, 517, &PenInterface::ClearLeftButtonState);
    return;
  }
  FrameWidget* menu = cell->CreatePopupMenu();
  auto* shape = static_cast<BasicPenShape*>(pen);
  Bind(FrameWidget::AddMenuItem(menu, GetLocalText("DELETE_PEN"), "DELETE_PEN_HINT"), 514,
       &PenInterface::DeletePenCallback, k);
  Bind(FrameWidget::AddMenuItem(menu, GetLocalText("SAVE_TO_PSD"), "SAVE_TO_PSD_HINT"), 514,
       &PenInterface::ExportPenPsd, shape);
  Bind(FrameWidget::AddMenuItem(menu, GetLocalText("READ_FROM_PSD"), "READ_FROM_PSD_HINT"), 514,
       &PenInterface::ImportPenPsd, shape);
  Bind(FrameWidget::AddMenuItem(menu, GetLocalText("CONNECT_TO_PS"), "CONNECT_TO_PS_HINT"), 514,
       &PenInterface::EditPenInPsdEditor, shape);
  for (int f = 0; f < PenFolder.FolderCount(); ++f) {
    // The folder on view already holds the pen, so it is not offered as a target.
    if (f == PenFolder.current) continue;
    char text[160];
    std::snprintf(text, sizeof text, "--> %s", PenFolder.FolderName(f).c_str());
    Bind(FrameWidget::AddMenuItem(menu, text, "COPY_PEN"), 514, &PenInterface::MoveItemToSubfolder, kPenKind, k, f);
  }
}

}  // namespace

// Five entries give int(sqrt(6)) = 2 rows, and the columns grow to 3 so that 6 cells cover them.
// Eight give 3 rows and 3 columns with one cell free. Zero or fewer entries return the empty 0 by
// 0 grid.
PenPreviewGrid GetPenPreviewGrid(int entries) {
  PenPreviewGrid g;
  if (entries <= 0) return g;
  g.rows = int(std::sqrt(float(entries + 1)));
  if (g.rows < 1) g.rows = 1;
  g.columns = 1;
  while (g.columns * g.rows < entries) ++g.columns;
  return g;
}

bool PenInterface::RebuildPenShapePanel() {
  BaseWidget* panel = CurrentWidget;
  if (!panel) return false;
  // Counts the add cell as well, so the grid has one cell even when the pen list is empty.
  const int n = PenList.GetAmount() + 1;
  // 1 when the mode has a threshold slider. Everything below that slider moves down by 24 * s, and
  // the panel grows by the same amount.
  const int s = ColorDependence >= 1 && ColorDependence <= 10 ? 1 : 0;
  const int32_t signature =
      int32_t(uint32_t(ColorDependence) * 12345u + uint32_t(CurrentPenIndex) * 183456u + uint32_t(n));
  if (signature == ItemPanelSignature[kPenKind]) return false;
  ItemPanelSignature[kPenKind] = signature;
  panel->DestroySubWidgets();

  // Rounds up: seven pens and the add cell make n = 8, and 13 / 6 gives 2 rows.
  const int rows = (n + 5) / 6;
  const int W = 6 * 40 + 8;
  const int G = rows * 40 + 8;
  // 136 + 24 * s is where the grid starts (y1 + 4 below), and G adds its rows with a margin of 8.
  // For n = 8 and s = 0 the height is 88 + 136 = 224. The y is kept, so a rebuild does not move
  // the panel vertically.
  panel->Rect = Rct(float(-W), panel->Rect.y, float(W), float(G + 136 + 24 * s));

  auto* header = new FrameWidget;
  header->Rect = Rct(0, -16, float(W), 16);
  header->Color = AppOptions::HeadersColor;
  header->Text = GetLocalText("PEN_SHAPE");
  header->Name = "PEN_SHAPE";
  panel->AddSubWidget(header);
  header->MakeDragHandle(panel);
  panel->Name = "PEN_SHAPE2";
  if (auto* frame = dynamic_cast<FrameWidget*>(panel)) FrameWidget::AddPinButton(frame, 0, -16);

  AddFolderCombos(panel, kPenKind, W, nullptr);

  // PenAngle is kept in radians; the Scale set on its slider below converts 2 * pi to 360 for
  // display.
  AddSlider(panel, Rct(8, 22, float(W - 12), 24), &PenRadius, 0, 100, "PEN_RADIUS", "PEN_RADIUS_HINT");
  AddSlider(panel, Rct(8, 46, float(W - 12), 24), &PenAngle, 0, 2 * kPi, "PEN_ROTSN", "PEN_ROTSN_HINT")->Scale =
      180.0f / kPi;
  AddSlider(panel, Rct(8, 70, float(W - 12), 24), &FocalShift, -1, 1, "FOCAL_SHIFT", "FOCAL_SHIFT_HINT");

  auto* pressure = new ComboBox;
  pressure->Rect = Rct(4, 96, float(W - 8), 18);
  pressure->ComboFont = 12;
  pressure->SetHint("PRESSURE_DEPENDS_ON_COLOR_HINT");
  panel->AddSubWidget(pressure);
  for (const char* key : kDependenceKeys) pressure->AddItem(key, (std::string(key) + "_HINT").c_str());
  pressure->SelectionVar = &ColorDependence;
  pressure->Selected = ColorDependence;

  if (s) {
    // Modes 9 and 10 compare by ColorDistance, modes 1 to 8 by AverageColor, so the one slider row
    // is bound to a different variable depending on the mode.
    const bool distance = ColorDependence == 9 || ColorDependence == 10;
    AddSlider(panel, Rct(8, 116, float(W - 16), 24), distance ? &ColorDistance : &AverageColor, 0, 255,
              distance ? "COLOR_DISTANCE" : "AVERAGE_COLOR", distance ? "COLOR_DISTANCE_HINT" : "AVERAGE_COLOR_HINT");
  }

  // Gives 116 without the threshold slider and 140 with it, which is exactly where that slider
  // ends.
  const int y0 = 24 * (3 + s) + 44;
  auto* group = new WidgetsFolder;
  group->Rect = Rct(4, float(y0), panel->Rect.w - 8, 16);
  group->Text = GetLocalText("PEN_PARAMETERS");
  panel->AddSubWidget(group);
  if (CurrentPen) {
    Rct area(6, 0, group->Rect.w - 12, 20);
    BuildPropertyPanel(group, &area, "", CurrentPen, nullptr, 0);
  }
  // Set again after the group has been filled, so that it has its closed height of 16 and the grid
  // can start right below it at y1.
  group->Rect = Rct(4, float(y0), panel->Rect.w - 8, 16);
  group->SetOpen(false);
  const int y1 = y0 + 16;

  for (int k = 0; k < n; ++k) {
    const int r = k / 6, c = k % 6;
    auto* cell = new DrawTexRect;
    // Column 0 lies at x 204 and column 5 at x 4, so a row fills from right to left.
    cell->Rect = Rct(float(204 - 40 * c), float(y1 + 4 + 40 * r), 40, 40);
    cell->Color = 0xFFFFFFFF;
    panel->AddSubWidget(cell);
    // The last position has no pen behind it, so it must leave the loop before the callbacks that
    // index PenList are bound.
    if (k == n - 1) {
      cell->SetIcon(0, 2, 4, 16);
      cell->SetHint("ADD_NEW_PEN_HINT");
      Bind(cell, 514, &PenInterface::ImportPenFiles);
      continue;
    }
    cell->SetHint("SELECT_PEN_HINT");
    Bind(cell, kWidgetDraw, &PenInterface::PenPreviewDraw, k);
    Bind(cell, 514, &PenInterface::SelectPenCallback, k);
    AddPenMenu(cell, k);
  }
  panel->UpdateLayout();
  return false;
}

bool PenInterface::PenPreviewDraw(CallbackArg index) {
  auto* cell = dynamic_cast<DrawTexRect*>(CurrentWidget);
  // The texture is fetched at each draw, so a changed preview shows without a rebuild of the
  // panel.
  if (cell && index >= 0 && index < PenList.GetAmount()) cell->Textures[0] = GreyPreview(PenList[int32_t(index)]);
  return false;
}

bool PenInterface::SelectPenCallback(CallbackArg index) {
  if (index < 0 || index >= PenList.GetAmount()) return false;
  const int k = int(index);
  // GetKeyState is negative while the key is held down.
  if (platform::GetKeyState(VK_CONTROL) < 0 || platform::GetKeyState(VK_SHIFT) < 0) {
    // One more pen of the random set; the current pen stays.
    EnsurePenImageLoaded(k, true);
    return false;
  }
  // The old images go before the new pen is loaded; the other way round, the new pen's image would
  // be freed with them.
  FreeAllPenImages();
  // Swapping with an empty vector also gives back the storage, which clear() need not do.
  std::vector<int32_t>().swap(RandomPenSet);
  EnsurePenImageLoaded(k, true);
  CurrentPenIndex = k;
  CurrentPen = PenList[k];
  CurrentPen->LoadImage();
  return false;
}

bool PenInterface::CurrentPenPreviewDraw() {
  auto* preview = dynamic_cast<DrawTexRect*>(CurrentWidget);
  if (!preview) return false;
  // An empty random set shows the current pen as the widget's own texture. Otherwise that texture
  // is switched off with -1 and the pens are drawn here, one cell each.
  const int m = int(RandomPenSet.size());
  if (m == 0) {
    if (CurrentPen) {
      preview->Textures[0] = GreyPreview(CurrentPen);
      preview->Color = 0xFFFFFFFF;
    }
    return false;
  }
  preview->Textures[0] = -1;
  const PenPreviewGrid g = GetPenPreviewGrid(m);
  // The longer side of the grid sets the cell size, so cells stay square and all columns fit the
  // width.
  const int side = std::max(g.columns, g.rows);
  const float cell = preview->Rect.w / float(side);
  rsSetShader(preview->Shader);
  for (int i = 0; i < g.rows; ++i)
    for (int j = 0; j < g.columns; ++j) {
      const int e = i * g.columns + j;
      // The last row may be shorter than the others.
      if (e >= m) break;
      const int pen = RandomPenSet[size_t(e)];
      if (pen < 0 || pen >= PenList.GetAmount()) continue;
      rsSetTexture(GreyPreview(PenList[pen]), 0);
      // The grid centred on the preview: half the columns (rows) to the left (above) of its middle, a half
      // column (row) included where their number is odd.
      const float x = preview->AbsX + preview->Rect.w / 2 + (float(j) - float(g.columns) / 2) * cell;
      // With a height and cell of 90 and 30, two rows start at 45 - 30 = 15, and three rows start
      // at 45 - 45 = 0.
      const float y = preview->AbsY + preview->Rect.h / 2 + (float(i) - float(g.rows) / 2) * cell;
      rsRect(Rct(x, y, cell, cell), Rct(0, 0, 1, 1), 0, 0xFFFFFFFF);
      // Drawn at once, because the next cell sets another texture.
      rsFlush(true);
    }
  rsRestoreShader();
  return false;
}

bool PenInterface::ImportPenFiles() {
  ImportItemFiles(kPenKind);
  return false;
}

bool PenInterface::DeletePenCallback(CallbackArg index) {
  if (PenList.GetAmount() == 0) return true;
  // A negative index deletes without a question: -3 removes pen 3. Zero has no negative form, so
  // pen 0 is removed only after asking.
  const bool ask = index >= 0;
  DeleteListItem(kPenKind, int(ask ? index : -index), ask);
  return true;
}

bool PenInterface::DeletePenGroupCallback(CallbackArg index) {
  DeleteListItemGroup(kPenKind, int(index));
  return true;
}
