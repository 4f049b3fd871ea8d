// The presets window and its callbacks (see PresetsPanel.h).
#include "main_window/PresetsPanel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app_options/AppOptions.h"
#include "app_options/Presets.h"
#include "app_options/RememberedState.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "main_window/MainWindowShared.h"
#include "main_window/SidePanels.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/SkinRect.h"
#include "simple_widgets/TextWidget.h"
#include "simple_widgets/VScroller.h"
#include "simple_widgets/WidgetsFolder.h"
#include "ui/FileDialogHelper.h"
#include "ui/ModalDialog.h"
#include "ui/PropertyPanel.h"
#include "main_window/MainLayout.h"
#include "widgets/FileDialog.h"

// Null until BuildPresetsWindow has run. The widget tree owns the window, so this pointer must not
// be used to delete it.
FrameWidget* PresetsWindow = nullptr;
// The constant exists only so that the pointer is registered during static initialisation, before
// any window is built.
const bool kPresetsWindowTracked = TrackWidgetPointer(PresetsWindow);
// The number of presets the rows were last built for, plus one: four presets give 5. The values -1
// and -2 can match no count, so storing either forces BuildPresetsList to build the rows again.
int32_t PresetsListKey = -1;

namespace {

constexpr const char* kPresetsFile = "Presets.xml";
constexpr uint32_t kButtonColor = 0xFFA0A0A0;
// MatchHeightCallback's code for "bottom edge d - 32768 below the current widget's bottom".
constexpr CallbackArg kBottomInset = 32768 - 8;

// Both point into the widget tree and own nothing. BuildPresetsList replaces the children of
// ListContent and leaves ListContent itself, with its scroller and menu, in place.
FrameWidget* ListArea = nullptr;
BaseWidget* ListContent = nullptr;
char PresetsFolder[kRememberedFolderSize] = "UserData\\";

template <class... A>
void Bind(BaseWidget* w, int message, bool (PenInterface::*f)(A...), auto... args) {
  w->AddCallback(message, Callback(GetPenInterface(), f, args...));
}

int PresetCount() { return ThePresetsManager().Presets.GetAmount(); }
// Rows and menu items carry positions fixed when they were built, so the callbacks test them
// against the list as it is now.
bool ValidIndex(CallbackArg i) { return i >= 0 && i < PresetCount(); }

// Shared by the list's own menu and the menu of each row, so these commands can be reached with no
// presets in the list.
void AddListMenuItems(FrameWidget* menu) {
  Bind(FrameWidget::AddMenuItem(menu, GetLocalText("CLEAR_PRESETS"), nullptr), 514, &PenInterface::ClearPresets);
  Bind(FrameWidget::AddMenuItem(menu, GetLocalText("STORE_PRESETS"), nullptr), 514,
       &PenInterface::StorePresetsDialog);
  Bind(FrameWidget::AddMenuItem(menu, GetLocalText("RESTORE_PRESETS"), nullptr), 514,
       &PenInterface::RestorePresetsDialog);
}

// Writes the whole manager. The callbacks that rename, move, delete or clear call it after their
// change; a failure is logged and the change stays in memory.
bool SavePresets() {
  if (SaveToXmlFile(&ThePresetsManager(), kPresetsFile)) return true;
  Logger::Error("the presets could not be written to %s", kPresetsFile);
  return false;
}

// Runs the preset file dialog in the folder remembered under "PRESETS_FOLDER"; true with the chosen path in
// the dialog.
bool RunPresetDialog(FileDialog& dialog) {
  dialog.AddFilter("preset-files", "*.preset");
  dialog.SetDefaultExt("preset");
  // The default is put back before each lookup, so the buffer does not start out with the folder
  // of the previous dialog.
  std::snprintf(PresetsFolder, sizeof PresetsFolder, "%s", "UserData\\");
  GetRememberedFolder("PRESETS_FOLDER", PresetsFolder, int(sizeof PresetsFolder));
  // A cancelled dialog returns here and leaves the remembered folder as it was.
  if (!ShowFileDialogIn(&dialog, PresetsFolder)) return false;
  SetRememberedFolder("PRESETS_FOLDER", PresetsFolder);
  return true;
}

void DrawIcon(int texture, int x, int y, int h, uint32_t tint) {
  // A preview that does not exist has a negative texture; its square is then simply left empty.
  if (texture < 0) return;
  rsSetTexture(texture, 0);
  rsRect(Rct(float(x), float(y), float(h), float(h)), Rct(0, 0, 1, 1), 0, tint);
  rsFlush(true);
}

}  // namespace

// The fraction is cut off, not rounded, so 7.9 reads "7". A value the presets do not store shows
// as "?".
std::string PresetRadiusText(float radius, bool stored) {
  if (!stored) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%d", int(radius));
  return text;
}

// The factor is slightly above 100 so that a product falling just short of a whole number is not
// cut to the one below. A depth of 0.5 gives 50.005 and reads "50%".
std::string PresetDepthText(float depth, bool stored) {
  if (!stored) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%d%%", int(depth * 100.01f));
  return text;
}

// `s` is the left edge of the last square in use. With x = 0 and three random pens the squares
// start at 0, h and 2h, a strip follows at 3h, and the text begins at 4h + 3. Without a stored pen
// the first square stays empty and the strip still starts at x + h.
PresetRowLayout GetPresetRowLayout(int x, int w, bool storePen, int randomPens, bool strip, bool material) {
  constexpr int h = kPresetRowHeight;
  PresetRowLayout out;
  int s = x;
  if (storePen) {
    if (randomPens > 0) {
      for (int k = 0; k < randomPens; ++k, s += h) out.pens.push_back(s);
      s -= h;  // the last pen's square
    } else {
      out.pens.push_back(s);
    }
  }
  if (strip) out.strip = s += h;
  if (material) out.material = s += h;
  // In a row of 90 or less there is no room beside the icons, so the text is written over them
  // from the left edge.
  out.textsRight = w > 90;
  out.textX = out.textsRight ? s + h + 3 : x + 3;
  return out;
}

void BuildPresetsWindow() {
  // Made once; again only when the widget loop dropped it (it owns and deletes its widgets).
  if (PresetsWindow && SeekW(PresetsWindow) && !PresetsWindow->Destroyed) return;
  FrameWidget* window =
      CreateSidePanel("PRESETS", "Presets", PresetsPanelX(), TopBarsHeight + 16, PresetsPanelWidth(), kPresetsPanelHeight, true, 80, 240, 80,
                      2500);
  PresetsWindow = window;
  window->FrameTexture = -3;

  auto* add = new FrameWidget;
  add->Rect = Rct(3, 1, 100, 18);
  add->Color = kButtonColor;
  add->Text = GetLocalText("ADD_PRESET");
  add->Align = 1;
  add->SetHint("ADD_PRESET_HINT");
  window->AddSubWidget(add);
  Bind(add, 514, &PenInterface::AddCurrentPreset);
  // Bound to the window's draw, so the button follows the window's width; the 100 given above is
  // only a starting value.
  Bind(window, kWidgetDraw, &PenInterface::MatchWidthCallback, add, -6);

  auto* options = new WidgetsFolder;
  options->Rect = Rct(4, 1 + 18, 100, 18);
  options->Text = GetLocalText("PRESET_OPTIONS");
  options->rMargin = 6;
  options->ClipSubWidgets = true;
  window->AddSubWidget(options);
  // The group is filled first and then given its closed size again, so that the list below it can
  // rely on a height of 18. The controls edit AppOptions::PresSets directly.
  Rct area(8, 0, 500, 20);
  BuildPropertyPanel(options, &area, "", &AppOptions::PresSets, nullptr, 0);
  options->Rect = Rct(4, 1 + 18, 100, 18);
  options->SetOpen(false);
  Bind(window, kWidgetDraw, &PenInterface::MatchWidthCallback, options, -8);

  auto* list = new FrameWidget;
  ListArea = list;
  // Any earlier content belonged to a window that is gone. Without this reset and the one of
  // PresetsListKey below, BuildPresetsList could take the old rows for current ones.
  ListContent = nullptr;
  // The button ends at 19 and the closed group takes 18 more; with a gap of 2 the list starts at
  // 39.
  list->Rect = Rct(4, 19 + 18 + 2, 500, 500);
  window->AddSubWidget(list);
  Bind(window, kWidgetDraw, &PenInterface::MatchWidthCallback, list, -8);
  Bind(window, kWidgetDraw, &PenInterface::MatchHeightCallback, list, kBottomInset);
  Bind(list, kWidgetDraw, &PenInterface::BuildPresetsList);
  PresetsListKey = -1;
}

// --- The presets window's callbacks ---

bool PenInterface::BuildPresetsList() {
  BaseWidget* list = CurrentWidget;
  if (!list) return false;
  const int n = PresetCount();
  // Runs at each draw of the list, so adding or deleting a preset needs no notice: the changed
  // count alone brings a rebuild.
  if (n + 1 == PresetsListKey) return false;
  // The content, scroller and menu are made once per list widget. Later rebuilds only exchange the
  // rows, or the scrollers and draw callbacks would pile up.
  if (!ListContent || list != ListArea) {
    ListArea = dynamic_cast<FrameWidget*>(list);
    ListContent = new BaseWidget;
    list->AddSubWidget(ListContent);
    VScroller* scroller = list->AddVScroller();
    list->AddCallback(kWidgetDraw, Callback(GetPenInterface(), &PenInterface::MatchHeightCallback, scroller, -1));
    AddListMenuItems(list->CreatePopupMenu());
  }
  PresetsListKey = n + 1;
  ListContent->DestroySubWidgets();
  list->ClipSubWidgets = true;
  // The old y is carried over so that a rebuild keeps the vertical position of the content.
  ListContent->Rect = Rct(0, ListContent->Rect.y, 500, float(kPresetRowHeight * n));
  for (int i = 0; i < n; ++i) {
    auto* row = new BaseWidget;
    row->Rect = Rct(0, float(kPresetRowHeight * i), 400, kPresetRowHeight);
    ListContent->AddSubWidget(row);
    Bind(row, kWidgetDraw, &PenInterface::CopyWidthCallback, list, -16);
    // The row knows its preset only by position and reads it anew at each draw, so a new name
    // shows without a rebuild.
    Bind(row, kWidgetDraw, &PenInterface::DrawPresetRow, i);
    Bind(row, 514, &PenInterface::ApplyPresetRow, i);
    FrameWidget* menu = row->CreatePopupMenu();
    Bind(FrameWidget::AddMenuItem(menu, GetLocalText("RENAME_PRESET"), nullptr), 514, &PenInterface::RenamePreset, i);
    Bind(FrameWidget::AddMenuItem(menu, GetLocalText("MOVE_TO_TOP"), nullptr), 514, &PenInterface::MovePresetToTop,
         i);
    Bind(FrameWidget::AddMenuItem(menu, GetLocalText("DEL_PRESET"), nullptr), 514, &PenInterface::DeletePreset, i);
    AddListMenuItems(menu);
  }
  return false;
}

bool PenInterface::DrawPresetRow(CallbackArg i) {
  BaseWidget* row = CurrentWidget;
  if (!row || !ValidIndex(i) || !IRS) return false;
  OnePreset* p = ThePresetsManager().Presets[int32_t(i)];
  const int x = int(row->AbsX), y = int(row->AbsY), w = int(row->Rect.w), h = kPresetRowHeight;
  // Kept for the early exit, for the clipping, and to restore the viewport at the end.
  const Rct viewport = IRS->GetViewport();
  if (float(x + h) <= viewport.x || float(x) >= viewport.x + viewport.w || float(y + h) <= viewport.y ||
      float(y) >= viewport.y + viewport.h)
    return false;

  Rct frame = Rct(float(x), float(y), float(w), float(h));
  DrawSkinRect(frame, -2, Rct(0, 0, 1, 1), WidgetShell().InterfaceColor, -1, 1, 1);
  rsFlush(true);
  // The row is cut to what the list shows of it: a row from 90 to 130 in a viewport from 100 to
  // 300 draws only 100 to 130. The max with 0 stops the width or height from going negative when
  // the two do not overlap.
  const float cx0 = std::max(viewport.x, float(x)), cy0 = std::max(viewport.y, float(y));
  const float cx1 = std::min(viewport.x + viewport.w, float(x + w));
  const float cy1 = std::min(viewport.y + viewport.h, float(y + h));
  const Rct clip(cx0, cy0, std::max(0.0f, cx1 - cx0), std::max(0.0f, cy1 - cy0));
  IRS->SetViewport(&clip, 0, 1, false);
  // Static, so the shader is looked up by name only when the first visible row is drawn. IRS has
  // been tested for null above.
  static const int smooth = IRS->GetShaderID("hud_smooth");
  rsSetShader(smooth);

  const PresetsSettings& sets = p->Sets;
  // White leaves the pen preview in its own colours. The preset's colour is used only if colours
  // are stored and this preset does not ignore its own.
  const uint32_t tint = !sets.StoreColors || p->IgnoreColor ? 0xFFFFFFFFu : uint32_t(p->Color);
  // These flags go into the layout and also guard the drawing below. Both uses must agree, as an
  // absent icon has no position of its own.
  const bool strip = p->StripPreview != -1 && sets.StoreStrip;
  const bool material = p->MaterialPreview != -1 && sets.StoreMaterial;
  const int pens = p->RPens.GetAmount();
  const PresetRowLayout layout = GetPresetRowLayout(x, w, sets.StorePenShape, pens, strip, material);
  // Without random pens the layout holds at most one square, which shows the shape preview
  // instead.
  for (size_t k = 0; k < layout.pens.size(); ++k)
    DrawIcon(pens > 0 ? p->RPens[int32_t(k)]->PenPreview : p->ShapePreview, layout.pens[k], y, h, tint);
  if (strip) DrawIcon(p->StripPreview, layout.strip, y, h, 0xFFFFFFFF);
  if (material) DrawIcon(p->MaterialPreview, layout.material, y, h, 0xFFFFFFFF);
  rsRestoreShader();

  const std::string r = PresetRadiusText(p->Radius, sets.StoreRadius);
  const std::string d = PresetDepthText(p->Depth, sets.StoreDepth);
  SetCurrentFont(12);
  const int th = GetTextHeight();
  if (layout.textsRight) {
    DrawTextA(layout.textX, y + 1, 0xFFD0D0D0, "%s", p->Name.c_str());
    DrawTextA(layout.textX, y + h - th - 1, 0xFFD0D0D0, "r=%s d=%s", r.c_str(), d.c_str());
  } else {
    DrawTextA(layout.textX, y + h - th - 1, 0xFFF0F0F0, "%s", p->Name.c_str());
    DrawTextA(layout.textX, y, 0xFFF0F0F0, "r=%s d=%s", r.c_str(), d.c_str());
  }
  // The text has to be flushed while the row's viewport is still set, or it would not be clipped
  // to the visible part of the row.
  FlushText();
  SetCurrentFont(8);
  if (row->MouseOver) {
    rsRect(frame, 0, 0x30FFFFFF);
    rsFlush(true);
  }
  IRS->SetViewport(&viewport, 0, 1, false);
  return false;
}

bool PenInterface::ApplyPresetRow(CallbackArg i) {
  if (ValidIndex(i)) ThePresetsManager().Apply(int(i));
  return true;
}

bool PenInterface::AddCurrentPreset() {
  ThePresetsManager().AddCurrent();
  return true;
}

bool PenInterface::RenamePreset(CallbackArg i) {
  if (!ValidIndex(i)) return true;
  OnePreset* p = ThePresetsManager().Presets[int32_t(i)];
  char buffer[kPresetNameBuffer];
  // Names longer than the buffer are cut, and the cut name is what the user then edits.
  std::snprintf(buffer, sizeof buffer, "%s", p->Name.c_str());
  // The mouse position serves when the row that owns the menu cannot be found.
  int x = MouseX, y = MouseY;
  if (BaseWidget* row = CurrentWidget) {
    // The menu item runs this: centre the edit box on the row that owns the menu, when it can be found.
    BaseWidget* owner = row->GetParentWidget() ? row->GetParentWidget()->GetParentWidget() : nullptr;
    if (owner) x = int(owner->AbsX + owner->Rect.w / 2), y = int(owner->AbsY + owner->Rect.h / 2);
  }
  // With no dialog installed, or when it is cancelled, the preset keeps its name and nothing is
  // saved.
  if (!WidgetShell().InputTextDialog || !WidgetShell().InputTextDialog(x, y, buffer, int(sizeof buffer))) return true;
  buffer[sizeof buffer - 1] = '\0';
  p->Name = buffer;
  SavePresets();
  return true;
}

bool PenInterface::MovePresetToTop(CallbackArg i) {
  // Moving leaves the count as it was, so the rebuild has to be forced.
  PresetsListKey = -2;
  if (!ValidIndex(i) || i == 0) return false;
  ClonesArray<OnePreset>& list = ThePresetsManager().Presets;
  OnePreset* p = list[int32_t(i)];
  list.Del(int32_t(i), 1);  // taken out, not destroyed
  list.Insert(0, p);
  SavePresets();
  return false;
}

bool PenInterface::DeletePreset(CallbackArg i) {
  if (!ValidIndex(i)) return false;
  if (!MsgBoxYesNo("SURE_DELETE_PRESET", "")) return false;
  // Tested again because the list may have changed while the question was open.
  if (!ValidIndex(i)) return false;
  // DelElement destroys the preset as well, unlike the Del with which MovePresetToTop only takes
  // it out.
  ThePresetsManager().Presets.DelElement(int(i));
  SavePresets();
  return false;
}

bool PenInterface::ClearPresets() {
  if (!MsgBoxYesNo("SURE_CLEAR_PRESET", "")) return false;
  ThePresetsManager().Presets.DeleteElements();
  SavePresets();
  return false;
}

bool PenInterface::StorePresetsDialog() {
  SaveFileDialog dialog;
  if (!RunPresetDialog(dialog)) return false;
  // Writes a copy to the chosen file; kPresetsFile is not touched.
  if (!SaveToXmlFile(&ThePresetsManager(), dialog.FileName))
    Logger::Error("the presets could not be written to %s", dialog.FileName);
  return false;
}

bool PenInterface::RestorePresetsDialog() {
  OpenFileDialog dialog;
  if (!RunPresetDialog(dialog)) return false;
  // Rows read their presets by position, so the loaded ones show even if their number equals the
  // old count and no rebuild takes place.
  ThePresetsManager().LoadFile(dialog.FileName, true);
  return false;
}
