// The materials panel (see MaterialsPanel.h).
#include "main_window/MaterialsPanel.h"

#include <cstdio>

#include "app_services/TexImage.h"
#include "app_options/AppOptions.h"
#include "app_shell/ShellServices.h"
#include "math/IRenderSystem.h"
#include "main_window/MainWindowShared.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenShapes.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/TextWidget.h"
#include "tool_framework/PenState.h"
#include "ui/PenChannels.h"
#include "main_window/ItemFolderCommands.h"
#include "main_window/PatternFiles.h"
#include "main_window/PenImport.h"
#include "main_window/StripPanel.h"

namespace {

// Colours are ARGB with alpha in the top byte, so kDimmed is white at 0x60 of 255, a bit over a
// third opaque.
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr uint32_t kDimmed = 0x60FFFFFF;
constexpr int kEmptyEntryIcon = 4;
constexpr int kAddIcon = 2;

// The arguments are stored in the callback when it is bound, so a cell or menu item keeps the
// index it was built with. Such widgets must be rebuilt when the list behind the index changes.
// Message 514 (0x202), used throughout this panel, is the release of the left button.
template <class... A>
void Bind(BaseWidget* w, int message, bool (PenInterface::*f)(A...), auto... args) {
  w->AddCallback(message, Callback(GetPenInterface(), f, args...));
}

// The application's Yes/No question (the main window's dialog), or the system's while there is none.
bool AskYesNo(const char* textKey, const char* captionKey) {
  if (ShellServices.MsgBoxYesNo) return ShellServices.MsgBoxYesNo(textKey, captionKey);
  return AskYesNoSystem(textKey, captionKey);
}

// The range is tested on the full CallbackArg before it is narrowed to int32_t, so a large value
// cannot wrap into a valid index. Callers get null for anything outside the list.
MtlImages* MaterialAt(CallbackArg index) {
  return index >= 0 && index < MaterialList.GetAmount() ? MaterialList[int32_t(index)] : nullptr;
}

// Makes entry `index` current; the images of the material that was current are freed unless it stays so.
void MakeCurrent(int index, MtlImages* previous) {
  // The index must be valid and its entry non-null, since the entry is used without a check.
  // `previous` must be null or still alive, because its images are freed here.
  CurrentMaterialIndex = index;
  CurrentMaterial = MaterialList[index];
  if (previous && previous != CurrentMaterial) previous->FreeImages();
  CurrentMaterial->LoadImages();
}

// Removes entry `index` (1 .. count - 1) after the user agreed; `pastEnd` becomes the current index when
// the current one is left past the end. The folder is written back.
void DeleteMaterialEntry(int index, int pastEnd) {
  // Entry 0 stands for "no material" and can't be deleted; the user is not even asked.
  if (index < 1 || index >= MaterialList.GetAmount()) return;
  if (!AskYesNo("ARE_YOU_SURE_DELETE_MTL", "DELETING_MTL")) return;
  MtlImages* previous = CurrentMaterial;
  MtlImages* gone = MaterialList[index];
  // When the current material is the one going, `previous` is cleared; otherwise MakeCurrent would
  // call FreeImages on an object already deleted.
  if (previous == gone) previous = nullptr;
  gone->FreeImages();
  delete gone;
  MaterialList.Del(index, 1);
  int current = CurrentMaterialIndex;
  // Deleting the last of 5 materials while it is current leaves index 4 with a count of 4, so
  // `pastEnd` is taken. The next line falls back to entry 0 should that value be outside the list
  // too.
  if (current >= MaterialList.GetAmount()) current = pastEnd;
  if (current < 0 || current >= MaterialList.GetAmount()) current = 0;
  MakeCurrent(current, previous);
  SaveAllPatterns();
}

// The right-button menu of material cell k: delete and move to each other sub-folder; none for material 0.
void AddMaterialMenu(DrawTexRect* cell, int k) {
  FrameWidget* menu = cell->CreatePopupMenu();
  if (k == 0) return;
  Bind(FrameWidget::AddMenuItem(menu, GetLocalText("DELETE_MTL"), "DELETE_MTL_HINT"), 514,
       &PenInterface::DeleteMaterial, k);
  for (int f = 0; f < MaterialsFolder.FolderCount(); ++f) {
    // The sub-folder already open is left out, but `f` remains the folder's own index, which is
    // what the move command receives.
    if (f == MaterialsFolder.current) continue;
    char text[160];
    std::snprintf(text, sizeof text, "--> %s", MaterialsFolder.FolderName(f).c_str());
    Bind(FrameWidget::AddMenuItem(menu, text, "COPY_PEN"), 514, &PenInterface::MoveItemToSubfolder, kMaterialKind, k,
         f);
  }
}

int32_t Shader(const char* name) { return IRS ? IRS->GetShaderID(name) : -1; }

}  // namespace

// The row count is rounded up: 9 cells give (9 + 3) / 4 = 3 rows, hence a height of 3 * 56 + 8 +
// 18 = 194.
MaterialsPanelGeometry GetMaterialsPanelGeometry(int cells) {
  MaterialsPanelGeometry g;
  g.rows = (cells + kMaterialColumns - 1) / kMaterialColumns;
  g.width = kMaterialColumns * kMaterialCell + 8;
  g.height = g.rows * kMaterialCell + 8 + kMaterialFolderRow;
  return g;
}

// Columns are mirrored so that each row starts at the right. Cell 0 lies at x = 4 + 56 * 3 = 172,
// y = 22; cell 5 is in row 1, second from the right, at x = 116, y = 78.
Rct MaterialCellRect(int k) {
  const int row = k / kMaterialColumns, j = k % kMaterialColumns;
  return Rct(float(4 + kMaterialCell * (kMaterialColumns - 1 - j)), float(4 + kMaterialFolderRow + kMaterialCell * row),
             float(kMaterialCell), float(kMaterialCell));
}

bool AskYesNoSystem(const char* textKey, const char* captionKey) {
  return platform::MessageBox(GetLocalText(textKey), GetLocalText(captionKey), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void InstallPatternHooks() {
  // The hooks read CurrentMaterial at each call instead of capturing it, so they follow a change
  // of material without being installed again. Without a material or with a slot outside 0..3,
  // textures read as -1, flags as false, and writes are dropped.
  PenPatterns.SlotTexture = [](int slot) -> int32_t {
    if (!CurrentMaterial || slot < 0 || slot >= 4 || !CurrentMaterial->images[slot]) return -1;
    return CurrentMaterial->images[slot]->GetTextureID();
  };
  PenPatterns.SlotFlag = [](int slot) { return CurrentMaterial && slot >= 0 && slot < 4 && CurrentMaterial->enabled[slot]; };
  PenPatterns.SetSlotFlag = [](int slot, bool on) {
    if (CurrentMaterial && slot >= 0 && slot < 4) CurrentMaterial->enabled[slot] = on;
  };
  RefreshPatternPreviewIds();
}

void RefreshPatternPreviewIds() {
  if (!IRS) return;
  PenPatterns.PreviewShaders[0] = Shader("obj_preview_hmap");
  PenPatterns.PreviewShaders[1] = Shader("hud_smooth");
  PenPatterns.PreviewTexture = IRS->GetTextureID("white");
}

bool PenInterface::BuildMaterialsPanel() {
  BaseWidget* panel = CurrentWidget;
  if (!panel) return false;
  const int count = MaterialList.GetAmount();
  // This runs at every draw of the popup, so an unchanged count must return before any widget is
  // touched. Past this point the old cells are destroyed, since their callbacks hold indices of
  // the former list.
  if (count == ItemPanelSignature[kMaterialKind]) return false;
  ItemPanelSignature[kMaterialKind] = count;
  panel->DestroySubWidgets();

  const MaterialsPanelGeometry g = GetMaterialsPanelGeometry(count + 1);
  panel->Rect = Rct(float(-g.width), 0, float(g.width), float(g.height));
  panel->Name = "SELECT_MTL2";

  auto* title = new FrameWidget;
  title->Rect = Rct(0, -16, float(g.width), 16);
  title->Color = AppOptions::HeadersColor;
  title->Text = GetLocalText("SELECT_MTL");
  title->Name = "SELECT_MTL";
  panel->AddSubWidget(title);
  title->MakeDragHandle(panel);
  if (auto* frame = dynamic_cast<FrameWidget*>(panel)) FrameWidget::AddPinButton(frame, 0, -16);

  AddFolderCombos(panel, kMaterialKind, g.width, "SELECT_MTL_FOLDER_HINT");

  // The loop runs one step past the materials: k == count is the add cell, which gets no
  // DrawMaterialCell callback and so keeps the icon set here.
  for (int k = 0; k <= count; ++k) {
    auto* cell = new DrawTexRect;
    cell->Rect = MaterialCellRect(k);
    cell->Color = kOpaqueWhite;
    panel->AddSubWidget(cell);
    if (k == count) {
      cell->SetIcon(0, kAddIcon, 4, 16);
      cell->SetHint("ADD_NEW_MTL_HINT");
      Bind(cell, 514, &PenInterface::AddNewMaterial);
      break;
    }
    // Ahead of the cell's own drawing, so the picture of this frame is the one drawn.
    cell->InsertCallback(kWidgetDraw, Callback(GetPenInterface(), &PenInterface::DrawMaterialCell, k, cell));
    cell->SetHint(k == 0 ? "SELECT_NO_MTL" : "SELECT_MTL_HINT");
    Bind(cell, 514, &PenInterface::SelectMaterial, k);
    AddMaterialMenu(cell, k);
  }
  panel->UpdateLayout();
  return false;
}

// Grid cells pass their own index and widget. An index of -1 means the current material, and a
// zero widget means the one being processed. Returning false lets the cell's own drawing follow
// with the values set here.
bool PenInterface::DrawMaterialCell(CallbackArg index, CallbackArg widget) {
  // The cast is unchecked, so a caller must bind exactly a DrawTexRect pointer; CurrentWidget,
  // whose type is not known, goes through dynamic_cast.
  auto* cell = widget ? reinterpret_cast<DrawTexRect*>(widget) : dynamic_cast<DrawTexRect*>(CurrentWidget);
  if (!cell) return false;
  if (index == -1) index = CurrentMaterialIndex;
  static int32_t smooth = -1;
  // The id is looked up until it is found and then kept, so a draw before the render system exists
  // does not fix it at -1.
  if (smooth < 0) smooth = Shader("hud_smooth");
  cell->Shader = smooth;
  cell->Textures[1] = cell->Textures[2] = -1;
  const MtlImages* material = MaterialAt(index);
  if (!material) {
    // Set directly as a cell of a 4 x 16 grid: SetIcon reads the ids 0 and -1 as "the standard sheets".
    static int32_t sheet = -1;
    if (sheet < 0 && IRS) sheet = IRS->GetTextureID("icons\\baseicons.dds");
    cell->Textures[0] = sheet;
    // Icon 4 in a sheet 4 cells wide is column 0, row 1, giving an origin of (0, 1/16) and a size
    // of 1/4 by 1/16.
    cell->uv = Rct(float(kEmptyEntryIcon % 4) / 4, float(kEmptyEntryIcon / 4) / 16, 1.0f / 4, 1.0f / 16);
    cell->Color = kOpaqueWhite;
  } else if (index == 0) {
    cell->SetIcon(0, 0, 4, 16);
    cell->Color = kDimmed;
  } else {
    cell->Textures[0] = material->preview;
    cell->uv = Rct(0, 0, 1, 1);
    // A material without a preview gets colour 0, whose alpha is zero, so the cell shows nothing
    // instead of an untextured square.
    cell->Color = material->preview == -1 ? 0 : kOpaqueWhite;
  }
  return false;
}

bool PenInterface::DeleteMaterial(CallbackArg index) {
  // The second argument is computed before the deletion: count - 2 is the last valid index
  // afterwards, so the selection moves to the new last material. DeleteCurrentMaterial passes 0
  // and falls back to "no material" instead.
  if (index >= 1 && index < MaterialList.GetAmount())
    DeleteMaterialEntry(int(index), MaterialList.GetAmount() - 2);
  return true;
}

bool PenInterface::DeleteCurrentMaterial() {
  DeleteMaterialEntry(CurrentMaterialIndex, 0);
  return true;
}

bool PenInterface::AddNewMaterial() {
  MtlImages* previous = CurrentMaterial;
  // The list owns the new entry, which DeleteMaterialEntry later deletes. It stays in the list
  // even if all three questions are answered No.
  MaterialList.Add(new MtlImages);
  MakeCurrent(MaterialList.GetAmount() - 1, previous);
  static const struct {
    const char* text;
    const char* caption;
    int channel;
  } kQuestions[3] = {{"QUEST_SELECT_BUMP_TEXTURE", "CREATING_MTL_DEPTH", 0},
                     {"QUEST_SELECT_DIFFUSE_TEXTURE", "CREATING_MTL_DIFFUSE", 1},
                     {"QUEST_SELECT_SPECULAR_TEXTURE", "CREATING_MTL_SPECULAR", 3}};
  for (const auto& q : kQuestions)
    if (AskYesNo(q.text, q.caption)) LoadChannelTexture(q.channel);
  CurrentMaterial->MakePreview();
  // MakeCurrent loaded the images while the entry was still empty, so they are loaded again now
  // that pictures may have been chosen.
  CurrentMaterial->LoadImages();
  SaveAllPatterns();
  return false;
}

bool PenInterface::DeleteCurrentPen() {
  const int index = CurrentPenIndex;
  // Taken before the deletion, which changes the count. With 6 pens and pen 5 current, deleting it
  // selects pen 0; for any other pen the selection is left as DeleteListItem leaves it.
  const bool last = index == PenList.GetAmount() - 1;
  // The count is tested twice: first so that nothing is deleted from an empty list, then because
  // the only pen may just have gone and PenList[0] would not exist. The body relies on
  // DeleteListItem leaving CurrentPen null or pointing to a live pen.
  if (PenList.GetAmount() > 0 && DeleteListItem(0, index, true) && last && PenList.GetAmount() > 0) {
    if (CurrentPen) CurrentPen->FreeImage();
    CurrentPenIndex = 0;
    CurrentPen = PenList[0];
    CurrentPen->LoadImage();
  }
  return true;
}

bool PenInterface::DeleteCurrentStrip() {
  const int index = CurrentStripIndex;
  const bool last = index == StripList.GetAmount() - 1;
  // Works as DeleteCurrentPen does, except that strip 0 is never deleted from here.
  if (index != 0 && DeleteListItem(1, index, true) && last && StripList.GetAmount() > 0) {
    if (CurrentStrip) CurrentStrip->FreeImage();
    CurrentStripIndex = 0;
    CurrentStrip = StripList[0];
    CurrentStrip->LoadImage();
  }
  return true;
}
