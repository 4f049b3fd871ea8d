#include "main_window/MainMenus.h"

#include <algorithm>
#include <string>

#include "app_options/OptionsDialog.h"
#include "math/IRenderSystem.h"
#include "export/ExportDriver.h"
#include "layers/LayersPanel.h"
#include "main_window/MainWindowShared.h"
#include "model/ModelDescriptions.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/RenderCell.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PictMenu.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/UnicodeFonts.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/PenState.h"
#include "tools/PickTool.h"
#include "main_window/FileCommands.h"
#include "main_window/ImagePlane.h"
#include "main_window/MainLayout.h"
#include "main_window/MainUI.h"
#include "main_window/Navigator.h"
#include "main_window/PaintAppFrame.h"

namespace {

constexpr int kCtrl = 0x100, kAlt = 0x200, kShift = 0x400;
constexpr int kHeaderHeight = 24;
// The layers panel and the tool pictures open this far below the top of the bar: the bar and 15 more.
constexpr float kPopupTop = kTopBarHeight + 15;
// The sub-object list scrolls when it would be taller than this.
constexpr int kSubObjectListHeight = 180;

// The check box of the polygon-display item: shows whether the mode is not 0.
bool LowPolyChecked = false;

PenInterface* Target() { return GetPenInterface(); }

bool Live(BaseWidget* w) { return w && !w->Destroyed; }

// The item's click runs f (args); with a hot key the column's key-down runs it too, as a record of its own.
template <class F, class... V>
void BindCommand(TextWidget* item, BaseWidget* column, int code, F f, V... args) {
  item->AddCallback(514, Callback(Target(), f, args...));
  if (code == 0 || !column) return;
  WBaseCallback* key = Callback(Target(), f, args...);
  key->HotKey = uint32_t(code);
  column->AddCallback(256, key);
}

// A shortcut without a menu item.
template <class F, class... V>
void BindShortcut(BaseWidget* column, int code, F f, V... args) {
  WBaseCallback* key = Callback(Target(), f, args...);
  key->HotKey = uint32_t(code);
  column->AddCallback(256, key);
}

void SetDisplayHotKey(BaseWidget* w, int key, bool shift, bool alt, bool ctrl) {
  w->HotKey = key;
  w->HotKeyShift = shift;
  w->HotKeyAlt = alt;
  w->HotKeyCtrl = ctrl;
}

// The commands of every tool of group g, in list order.
void AddToolCommands(TextMenu* menu, BaseWidget* column, int group) {
  const int32_t tools = CountToolsInGroup(group);
  for (int32_t i = 0; i < tools; ++i) {
    BasicTool* tool = GetToolInGroup(group, i);
    if (!tool) continue;
    for (int j = 0; j < tool->GetCommandCount(); ++j) {
      const char* hint = tool->GetCommandHintKey(j);
      if (!hint) hint = "";
      if (*hint == '*') ++hint;
      TextWidget* item = menu->AddItem(tool->GetCommandNameKey(j), hint, nullptr);
      int key = 0;
      bool shift = false, ctrl = false, alt = false;
      int code = 0;
      if (tool->GetCommandHotKey(j, key, shift, ctrl, alt)) {
        SetDisplayHotKey(item, key, shift, alt, ctrl);
        code = (key & 0xFF) + (ctrl ? kCtrl : 0) + (alt ? kAlt : 0) + (shift ? kShift : 0);
      }
      BindCommand(item, column, code, &PenInterface::RunToolCommand, i, j, group);
    }
  }
}

void BuildFileMenu(FrameWidget* bar, BaseWidget* column, bool model) {
  TextMenu* menu = AddDropList(AddMenuHeader(bar, "FILE", nullptr));
  using P = PenInterface;
  auto item = [&](const char* text, const char* hint, int code, bool (P::*command)()) {
    BindCommand(AddMenuItem(menu, text, hint, code), column, code, command);
  };
  item("OPEN_FILE", "OPEN_FILE_HINT", kCtrl + 'O', &P::OpenFileCommand);
  if (model) {
    item("SAVE_FILEFAST", "SAVE_FILEFAST_HINT", kCtrl + 'S', &P::SaveFileFastCommand);
    item("SAVE_FILE", "SAVE_FILE_HINT", kCtrl + kAlt + 'S', &P::SaveFileCommand);
  }
  item("OPENOBJ", "OPENOBJ_HINT", kCtrl + kShift + 'O', &P::OpenObjCommand);
  item("IMPORT_PLANE", "IMPORTPLANE_HINT", kCtrl + kShift + 'M', &P::ImportImagePlaneCommand);
  // The start's offer of recovered work arrives as this key (see PostRecoveryOffer).
  BindShortcut(column, kRecoveryOfferKey, &P::OfferRecoveryCommand);
  if (model) {
    item("EXPORTOBJECT", "EXPORTOBJECT_HINT", 0, &P::ExportObjectCommand);
    menu->AddSeparator();
    AddToolCommands(menu, column, 2);
    if (CountToolsInGroup(2) > 0) menu->AddSeparator();
    AddMenuItem(menu, "UV_SOURCE", "UV_SOURCE_HINT")->CheckTarget = &UseSourceUV;
    item("SAVETEX", "SAVETEX_HINT", 0, &P::SaveTextureCommand);
    item("SAVESPECL", "SAVESPECL_HINT", 0, &P::SaveSpecularCommand);
    item("SAVENM", "SAVENM_HINT", 0, &P::SaveNormalMapCommand);
    item("LOADTEX", "LOADTEX_HINT", 0, &P::LoadTextureCommand);
    menu->AddSeparator();
    item("SAVE_LAYER_DISP", "SAVE_LAYER_DISP_HINT", 0, &P::SaveLayerDispCommand);
    item("SAVE_LAYERS_DISP", "SAVE_LAYERS_DISP_HINT", 0, &P::SaveLayersDispCommand);
    item("LOAD_LAYER_DISP", "LOAD_LAYER_DISP_HINT", 0, &P::LoadLayerDispCommand);
    menu->AddSeparator();
    // The low-poly source exists only while the model keeps the imported positions.
    if (GetPolyMesh().OrigPositions.NValues > 0)
      item("SAVELOPOLYSRC", "SAVELOPOLYSRC_HINT", 0, &P::SaveLowPolySourceCommand);
    item("SAVELOPOLYTANG", "SAVELOPOLYTANG_HINT", 0, &P::SaveLowPolyTangentCommand);
    menu->AddSeparator();
    item("SAVEMIDPOLYTANG", "SAVEMIDPOLYTANG_HINT", 0, &P::SaveMidPolyTangentCommand);
    menu->AddSeparator();
    // The subdivided meshes name their face counts in their texts.
    static const struct {
      const char* text;
      const char* hint;
      bool (P::*command)();
    } kHiPoly[3] = {{"SAVEHIPOLYX4", "SAVEHIPOLYX4_HINT", &P::SaveHiPolyX4Command},
                    {"SAVEHIPOLYX16", "SAVEHIPOLYX16_HINT", &P::SaveHiPolyX16Command},
                    {"SAVEHIPOLYX64", "SAVEHIPOLYX64_HINT", &P::SaveHiPolyX64Command}};
    for (int k = 0; k < 3; ++k) {
      TextWidget* hi = AddMenuItem(menu, kHiPoly[k].text, kHiPoly[k].hint);
      BindCommand(hi, column, 0, kHiPoly[k].command);
      hi->AddCallback(kWidgetDraw, Callback(Target(), &P::HiPolyItemLabel, k));
    }
  }
  menu->AddSeparator();
  // The exit goes through the window's close request: the exit question, then the ordinary quit path.
  TextWidget* exit = AddMenuItem(menu, "EXIT", "EXIT_HINT");
  exit->AddCallback(514, Callback(&TheLayersPanel(), &LayersPanel::ExitCommand));
}

void BuildSubObjectPanel(TextMenu* menu) {
  BaseWidget* panel = menu->AddPanel();
  panel->tMargin = 1;
  panel->bMargin = 4;
  PolyMesh& model = GetPolyMesh();
  TextWidget* last = nullptr;
  for (int32_t k = 0; k < model.SubObjects.GetAmount(); ++k) {
    OneSubObject* sub = model.SubObjects[k];
    if (!sub) continue;
    const std::string text = std::string("#") + sub->Name.c_str();
    TextWidget* item = menu->AddItem(text.c_str(), "SHOW_HIDE_OBJ_HINT", panel);
    item->Rect.w = 1000;
    item->CheckTarget = &sub->Visible;
    item->AddCallback(kWidgetChanged, Callback(Target(), &PenInterface::SubObjectVisibilityChanged, k));
    last = item;
  }
  const int bottom = last ? int(last->Rect.y + last->Rect.h) : 0;
  if (bottom < kSubObjectListHeight) {
    panel->Rect.h = float(bottom);
  } else {
    panel->Rect.h = float(kSubObjectListHeight);
    panel->AddVScroller();
  }
}

void BuildViewMenu(FrameWidget* bar, BaseWidget* column) {
  TextMenu* menu = AddDropList(AddMenuHeader(bar, "VIEW", nullptr));
  // The preview windows and the shading modes are the view commands 0 .. 8, the side windows have their window
  // commands.
  BindCommand(AddMenuItem(menu, "VIEW_COLOR", "VIEW_COLOR"), column, 0, &PenInterface::RunViewCommand, 0);
  BindCommand(AddMenuItem(menu, "VIEW_NORMALMAP", "VIEW_NORMALMAP"), column, 0, &PenInterface::RunViewCommand, 1);
  BindCommand(AddMenuItem(menu, "VIEW_SPECULAR", "VIEW_SPECULAR"), column, 0, &PenInterface::RunViewCommand, 2);
  menu->AddSeparator();
  TextWidget* ortho = AddMenuItem(menu, "VIEW_ORTHO", "VIEW_ORTHO_HINT", VK_NUMPAD5);
  ortho->CheckTarget = &OrthoViewEnabled;
  BindShortcut(column, VK_NUMPAD5, &PenInterface::ToggleOrthoView);
  TextWidget* lowPoly = AddMenuItem(menu, "VIEW_LOWPOLY", "VIEW_LOPOLY_HINT", '6');
  LowPolyChecked = GetModelView().PolyDisplayMode != 0;
  lowPoly->CheckTarget = &LowPolyChecked;
  lowPoly->InsertCallback(kWidgetDraw, Callback(Target(), &PenInterface::ShowLowPolyCheck));
  lowPoly->AddCallback(kWidgetChanged, Callback(Target(), &PenInterface::LowPolyCheckChanged));
  BindShortcut(column, '6', &PenInterface::CycleLowPolyDisplayCommand);
  TextWidget* wire = AddMenuItem(menu, "VIEW_WIREFRAME", "VIEW_WIREFRAME", '4');
  wire->CheckTarget = &GetModelView().ShowPolyEdges;
  BindShortcut(column, '4', &PenInterface::ToggleWireframeCommand);
  BindCommand(AddMenuItem(menu, "VIEW_SHADED", "VIEW_SHADED", '5'), column, '5', &PenInterface::RunViewCommand, 3);
  BindCommand(AddMenuItem(menu, "VIEW_SKY_SHADED", "VIEW_SKY_SHADED"), column, 0, &PenInterface::RunViewCommand, 4);
  BindCommand(AddMenuItem(menu, "VIEW_LOW_SHADED", "VIEW_LOW_SHADED", '7'), column, '7',
              &PenInterface::RunViewCommand, 5);
  menu->AddSeparator();
  BindCommand(AddMenuItem(menu, "VIEW_RELIEF_ONLY", "VIEW_RELIEF_ONLY", '1'), column, '1',
              &PenInterface::RunViewCommand, 8);
  BindCommand(AddMenuItem(menu, "VIEW_NON_SHADED", "VIEW_NON_SHADED", '2'), column, '2',
              &PenInterface::RunViewCommand, 6);
  BindCommand(AddMenuItem(menu, "VIEW_SPECULAR_ONLY", "VIEW_SPECULAR_ONLY", '3'), column, '3',
              &PenInterface::RunViewCommand, 7);
  menu->AddSeparator();
  BindCommand(AddMenuItem(menu, "PICKER", "PICKER_HINT"), column, 0, &PenInterface::ShowColorPicker);
  BindCommand(AddMenuItem(menu, "SHOW_PALETTE", "SHOW_PALETTE_HINT"), column, 0, &PenInterface::ShowPaletteWindow);
  BindCommand(AddMenuItem(menu, "SHOW_NAVY", "SHOW_NAVY_HINT"), column, 0, &PenInterface::ShowSideWindow, 0);
  BindCommand(AddMenuItem(menu, "SHOW_PRESETS", "SHOW_PRESETS_HINT"), column, 0, &PenInterface::ShowSideWindow, 1);
  BindCommand(AddMenuItem(menu, "OPTIONS", "OPTIONS_HINT"), column, 0, &PenInterface::OptionsCommand);
  menu->AddSeparator();
  BuildSubObjectPanel(menu);
}

void BuildSymmetryMenu(FrameWidget* bar, BaseWidget* column) {
  TextWidget* header = AddMenuHeader(bar, "SYMMETRY", "PEN_SYMMETRY_HINT");
  TextMenu* menu = AddDropList(header);
  menu->DropList->SetHotKey(header, 'S', false, false, false);
  static const char* const kItems[][2] = {{"SYMMETRY_NONE", "PEN_SYMM_NONE"},
                                          {"SYMMETRY_X", "PEN_SYMM_X"},
                                          {"SYMMETRY_Y", "PEN_SYMM_Y"},
                                          {"SYMMETRY_Z", "PEN_SYMM_Z"},
                                          {"SYMMETRY_RESET", "PEN_SYMM_RESET"}};
  for (int k = 0; k < 5; ++k) {
    if (k == 4) menu->AddSeparator();
    BindCommand(AddMenuItem(menu, kItems[k][0], kItems[k][1]), column, 0, &PenInterface::SymmetryCommand, k);
  }
  AddMenuItem(menu, "SHOW_SYMM_PLANE", "SHOW_SYMM_PLANE")->CheckTarget = &ShowSymmetryPlanes;
}

// The layers panel, made once by the layers code, hangs under the LAYERS header and opens below it.
void BuildLayersMenu(FrameWidget* bar) {
  TextWidget* header = AddMenuHeader(bar, "LAYERS", "SHOW_LAYERS");
  FrameWidget* panel = CreateLayersFrame();
  if (const int32_t at = ActiveWidgets.find(panel); at >= 0) {
    // Taken over from the widget loop's top level: the header owns it from now on.
    ActiveWidgets.Del(at, 1);
    WidgetTreeChanged = true;
  }
  if (panel->GetParentWidget() != header) {
    // Closed under its new title, unless it was open and pinned as the interface was built anew.
    panel->Visible = TheLayersPanel().ReopensAfterRebuild();
    header->AddSubWidget(panel);
  }
  panel->Rect.x = 0;
  panel->Rect.y = kPopupTop;
  header->AddCallback(kWidgetDraw, Callback(Target(), &PenInterface::DrawHoverFrame));
  header->AddCallback(256, Callback(Target(), &PenInterface::OpenPopupOnKey, panel, 'L', 0, 0, 0));
  header->AddCallback(513, Callback(Target(), &PenInterface::DelayedOpenPopup, panel, 0, kPopupTop));
  panel->AddCallback(kWidgetDraw, Callback(Target(), &PenInterface::PopupAutoCloseFor, header));
  panel->AddCallback(256, Callback<BaseWidget>(panel, &BaseWidget::CloseCurrentPopupOnEscape));
}

// The tool selector: a 24-pixel button showing the current tool's picture, labelled TOOLS, whose list holds
// the available tools of group 0.
void BuildToolsMenu(FrameWidget* bar) {
  const float x = NextMenuHeaderX(bar);
  auto* tools = new PictMenu;
  tools->Name = "TOOLS";
  tools->Color = PanelColor;
  const ToolIcon sheet;
  const int texture = IRS ? IRS->GetTextureID(sheet.Atlas) : -1;
  tools->Init(x, 0, kHeaderHeight, kHeaderHeight, texture, sheet.Columns, sheet.Rows, &SelectedToolIndex, 3);
  tools->SetHint("PEN_OPERATION");
  tools->Selected = SelectedToolIndex;
  bar->AddSubWidget(tools);
  const int32_t count = CountToolsInGroup(0);
  for (int32_t i = 0; i < count; ++i)
    if (BasicTool* tool = GetToolInGroup(0, i); tool && tool->IsAvailable())
      tools->AddItem(tool->GetIcon().Index, tool->GetHintKey());
  auto* label = new TextWidget;
  label->Font = 12;
  label->Align = 0;
  label->Text = GetLocalText("TOOLS");
  label->SetHint("PEN_OPERATION");
  label->Rect = Rct(20, 0, float(label->GetTextWidth() + 8), kHeaderHeight);
  tools->AddSubWidget(label);
  label->AddCallback(kWidgetDraw, Callback(Target(), &PenInterface::DrawHoverFrame));
  label->AddCallback(513, Callback(Target(), &PenInterface::DelayedOpenPopup, tools->Popup, 0, 0));
  SetHotKeyThroughOwner(tools, ' ', false, false, false);
  // Escape closes the open pictures and goes no further, as with the layers panel.
  tools->Popup->AddCallback(256, Callback<BaseWidget>(tools->Popup, &BaseWidget::CloseCurrentPopupOnEscape));
}

void BuildLanguageMenu(FrameWidget* bar, BaseWidget* column) {
  const int languages = GetNumLanguages();
  if (languages <= 0) return;
  TextMenu* menu = AddDropList(AddMenuHeader(bar, "LANGUAGE", nullptr));
  // A language's name is shown as it stands ('#'): it is no key of the text table.
  for (int i = 0; i < languages; ++i)
    BindCommand(AddMenuItem(menu, ("#" + std::string(GetLanguageName(i))).c_str(), ""), column, 0,
                &PenInterface::SelectLanguageCommand, i);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The pieces of the bar.

float NextMenuHeaderX(FrameWidget* bar) {
  float x = 0;
  for (int32_t i = 0; i < bar->SubWidgets.NValues; ++i) {
    BaseWidget* w = bar->SubWidgets.Values[i];
    if (!Live(w)) continue;
    float right = w->Rect.x + w->Rect.w + 4;
    if (auto* pictures = dynamic_cast<PictMenu*>(w)) {
      // The tool button's label hangs out to its right: the next header leaves the label's width and 28.
      for (int32_t j = 0; j < pictures->SubWidgets.NValues; ++j)
        if (auto* label = dynamic_cast<TextWidget*>(pictures->SubWidgets.Values[j]);
            label && Live(label) && label->Rect.x == 20)
          right = w->Rect.x + label->Rect.w + 28;
    }
    x = std::max(x, right);
  }
  return x;
}

TextWidget* AddMenuHeader(FrameWidget* bar, const char* textKey, const char* hintKey) {
  auto* header = new TextWidget;
  header->Align = 0;
  header->Font = 12;
  header->Text = GetLocalText(textKey);
  if (hintKey) header->SetHint(hintKey);
  header->Rect = Rct(NextMenuHeaderX(bar), 0, float(header->GetTextWidth() + 8), kHeaderHeight);
  bar->AddSubWidget(header);
  return header;
}

TextMenu* AddDropList(TextWidget* header) {
  auto* menu = new TextMenu(3, 1);
  menu->Color = PanelColor;
  menu->DropList->Color = PanelColor;
  header->AddSubWidget(menu);
  return menu;
}

TextWidget* AddMenuItem(TextMenu* menu, const char* textKey, const char* hintKey, int code) {
  TextWidget* item = menu->AddItem(textKey, hintKey, nullptr);
  if (code != 0) SetDisplayHotKey(item, code & 0xFF, (code & kShift) != 0, (code & kAlt) != 0, (code & kCtrl) != 0);
  return item;
}

void BuildMainMenus(FrameWidget* menuBar, BaseWidget* column, bool modelLoaded) {
  if (!menuBar) return;
  BuildFileMenu(menuBar, column, modelLoaded);
  if (modelLoaded) {
    TextMenu* commands = AddDropList(AddMenuHeader(menuBar, "COMMANDS", nullptr));
    AddToolCommands(commands, column, 0);
    BuildViewMenu(menuBar, column);
    BuildSymmetryMenu(menuBar, column);
    BuildLayersMenu(menuBar);
    BuildToolsMenu(menuBar);
  }
  BuildLanguageMenu(menuBar, column);
  if (!column) return;
  // The keypad turns the camera along the axes.
  static const int kAxisKeys[][4] = {{VK_NUMPAD4, -1, 0, 0}, {VK_NUMPAD6, 1, 0, 0}, {VK_NUMPAD8, 0, -1, 0},
                                     {VK_NUMPAD2, 0, 1, 0},  {VK_NUMPAD7, 0, 0, -1}, {VK_NUMPAD1, 0, 0, 1}};
  for (const auto& k : kAxisKeys) BindShortcut(column, k[0], &PenInterface::AxisViewCommand, k[1], k[2], k[3]);
}

// ---------------------------------------------------------------------------------------------------------
// Command handlers.

bool PenInterface::SelectLanguageCommand(CallbackArg index) {
  SelectLanguage(int(index));
  RebuildUIRequest = true;
  return true;
}

bool PenInterface::OptionsCommand() {
  ShowOptionsDialog();
  return true;
}

bool PenInterface::ToggleWireframeCommand() {
  bool& shown = GetModelView().ShowPolyEdges;
  shown = !shown;
  return true;
}

bool PenInterface::CycleLowPolyDisplayCommand() {
  int32_t& mode = GetModelView().PolyDisplayMode;
  ++mode;
  if (mode > 2 || mode < 0) mode = 0;
  LowPolyChecked = mode != 0;
  static const char* const kNames[3] = {"HI_POLY_MODE", "LO_POLY_DISP", "LO_POLY_NO_DISP"};
  if (ShowHudMessageHook) ShowHudMessageHook(GetLocalText(kNames[mode]), 300);
  return true;
}

bool PenInterface::ShowLowPolyCheck() {
  LowPolyChecked = GetModelView().PolyDisplayMode != 0;
  return false;
}

bool PenInterface::LowPolyCheckChanged() {
  // The item flips the mode as a switch: any display mode becomes 0, mode 0 becomes 1.
  int32_t& mode = GetModelView().PolyDisplayMode;
  mode = mode == 0 ? 1 : 0;
  LowPolyChecked = mode != 0;
  return true;
}

bool PenInterface::RunToolCommand(CallbackArg index, CallbackArg command, CallbackArg group) {
  if (BasicTool* tool = GetToolInGroup(int(group), int32_t(index))) tool->RunCommand(int(command));
  return true;
}

bool PenInterface::SymmetryCommand(CallbackArg choice) {
  if (choice >= 0 && choice <= 3)
    SymmetryKind = int32_t(choice);
  else if (choice == 5)
    SymmetryKind = -1;
  else
    SymmetryCentre = Vector3D();
  return false;
}

bool PenInterface::SubObjectVisibilityChanged(CallbackArg subObject) {
  PolyMesh& model = GetPolyMesh();
  const int32_t k = int32_t(subObject);
  if (k < 0 || k >= model.SubObjects.GetAmount() || !model.SubObjects[k]) return true;
  const bool visible = model.SubObjects[k]->Visible;
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f)
    if ((model.FaceRecords[f].SubObject & 0xFFFF) == k) model.FaceRecords[f].SetVisible(visible);
  decltype(model.RenderCells)::Cursor c;
  model.RenderCells.FindAll(c);
  while (RenderCell** cell = model.RenderCells.Next(c)) (*cell)->Valid = false;
  model.RefreshCells();
  return true;
}

bool PenInterface::AxisViewCommand(CallbackArg a, CallbackArg b, CallbackArg c) {
  SetAxisView(int(a), int(b), int(c));
  return true;
}

bool PenInterface::ImportImagePlaneCommand() { return MayReplaceWork("IMPORT_PLANE") && ImportImagePlane(); }
