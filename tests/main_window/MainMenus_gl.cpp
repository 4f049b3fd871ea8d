// The menu bar in the real 800 x 600 render window: menus built into a bar under a stand-in main column,
// opened and clicked and their shortcuts pressed through the desktop queue, as the user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "app_options/OptionsShell.h"
#include "engine_base/kLog.h"
#include "layers/LayersPanel.h"
#include "main_window/MainWindowShared.h"
#include "model/ModelDescriptions.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "math/IRenderSystem.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "export/ExportDriver.h"
#include "platform/win/Process.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/PictMenu.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/UnicodeFonts.h"
#include "simple_widgets/VScroller.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/PenState.h"
#include "tools/PickTool.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/HelpMenu.h"
#include "main_window/MainMenus.h"
#include "main_window/MainUI.h"
#include "main_window/PaintAppFrame.h"
#include "widgets/FileDialog.h"
#include "support/SdlMouse.h"

namespace {

// A tool with a settable group, availability and command list; it records the commands it ran.
class ProbeTool : public BasicTool {
 public:
  // One scripted command, found by its position in the list. A key of 0 means that it has no hot
  // key.
  struct Command {
    const char* text;
    const char* hint;
    int key = 0;
    bool shift = false, ctrl = false, alt = false;
  };
  // The group decides where the commands appear: those of group 0 go to the COMMANDS menu, those
  // of group 2 into the FILE menu.
  int group = 0;
  bool available = true;
  int icon = 0;
  std::vector<Command> commands;
  // Indices in the order they were run, so a test can check both which command ran and how often.
  std::vector<int> ran;

  int GetGroup() override { return group; }
  bool IsAvailable() override { return available; }
  const char* GetHintKey() override { return "PROBE_TOOL_HINT"; }
  ToolIcon GetIcon() override {
    ToolIcon i;
    i.Index = icon;
    return i;
  }
  int GetCommandCount() override { return int(commands.size()); }
  void RunCommand(int index) override { ran.push_back(index); }
  const char* GetCommandNameKey(int index) override { return commands[size_t(index)].text; }
  const char* GetCommandHintKey(int index) override { return commands[size_t(index)].hint; }
  bool GetCommandHotKey(int index, int& key, bool& shift, bool& ctrl, bool& alt) override {
    const Command& c = commands[size_t(index)];
    // Without a key the output arguments stay unwritten, so the caller may read them only after a
    // true result.
    if (!c.key) return false;
    key = c.key, shift = c.shift, ctrl = c.ctrl, alt = c.alt;
    return true;
  }
};

// The hooks are plain function pointers without a context argument, so what they record has to
// live in globals. SetUp clears the opened commands, the messages and the HUD texts; the two
// dialog lists are cleared by the tests that use them.
std::vector<std::vector<std::string>> g_opened;
// Returned as the result of the opener; a test sets it to nonzero to play an opener that fails.
int g_openStatus = 0;
int RecordOpen(const std::vector<std::string>& argv) {
  g_opened.push_back(argv);
  return g_openStatus;
}
std::vector<std::string> g_messages;
void RecordMessage(const char* key) { g_messages.emplace_back(key); }
std::vector<std::string> g_dialogs;
int RecordDialog(const char* text, const char*, const std::vector<std::string>&, int, BaseClass*) {
  g_dialogs.emplace_back(text);
  return 2;  // Cancel
}
// The file dialogs asked for: true for a save dialog. Every one is cancelled.
std::vector<bool> g_fileDialogs;
// The path argument is left untouched, since a cancelled dialog has no file to give.
bool RecordFileDialog(const FileDialogRequest& request, std::string*) {
  g_fileDialogs.push_back(request.save);
  return false;
}
std::vector<std::string> g_hud;
void RecordHud(const char* text, int32_t) { g_hud.emplace_back(text); }

// Gives each test its own main column and tool list over the shared globals, and puts the saved
// state back afterwards. A test registers its tools or writes its files first, calls Build, then
// works the bar through queued events and frames.
class MenuBarWindow : public DialogWindowTest {
 protected:
  BaseWidget* column = nullptr;
  FrameWidget* bar = nullptr;
  std::vector<BasicTool*> savedTools;
  // The tool list refers to these members by pointer, so TearDown has to empty it before the
  // fixture is destroyed.
  ProbeTool file, first, second;
  // gtest makes a new fixture object for each test, so these initialisers capture the globals
  // before SetUp or the test body can change them.
  ModelView savedView = GetModelView();
  bool savedOrtho = OrthoViewEnabled, savedUV = UseSourceUV, savedPlanes = ShowSymmetryPlanes;

  void SetUp() override {
    DialogWindowTest::SetUp();
    // A skip inside the base SetUp returns from that function only, so this one has to stop by
    // itself.
    if (IsSkipped()) return;
    ClearLocalTexts();
    ResetUnicodeFonts();
    ResetPenState();
    RebuildUIRequest = false;
    savedTools.assign(ToolList.Values, ToolList.Values + ToolList.NValues);
    // Setting the count drops the entries without destroying the tools; the pointers copied above
    // bring them back in TearDown.
    ToolList.NValues = 0;
    ShowHudMessageHook = &RecordHud;
    HelpMessageHook = &RecordMessage;
    platform::DesktopOpenHook = &RecordOpen;
    g_opened.clear(), g_messages.clear(), g_hud.clear();
    g_openStatus = 0;
    column = new BaseWidget;
    // With the column at the origin and as large as the window, positions inside it equal window
    // positions.
    column->Rect = Rct(0, 0, 800, 600);
    AddActiveWidget(column);
    MainColumn = column;
  }
  void TearDown() override {
    DialogWindowTest::TearDown();
    ToolList.NValues = 0;
    for (BasicTool* t : savedTools) ToolList.Add(t);
    ShowHudMessageHook = nullptr;
    HelpMessageHook = nullptr;
    platform::DesktopOpenHook = nullptr;
    MainColumn = nullptr;
    GetModelView() = savedView;
    OrthoViewEnabled = savedOrtho, UseSourceUV = savedUV, ShowSymmetryPlanes = savedPlanes;
    GetPolyMesh().SubObjects.DeleteElements();
    GetPolyMesh().FaceRecords.Free();
    ResetPenState();
    // The scratch folder serves every case of the process: the languages, texts and manual go with the case.
    std::error_code ignored;
    // The overloads taking an error code don't throw, so a file that this test never made is no
    // problem.
    std::filesystem::remove_all("Languages", ignored);
    std::filesystem::remove("text.xml", ignored);
    std::filesystem::remove("UserData/language.txt", ignored);
    std::filesystem::remove(kManualFile, ignored);
    // Cached texts are dropped after their files are gone; otherwise the next test could still see
    // this one's words.
    ClearLocalTexts();
    ResetUnicodeFonts();
  }

  // The builder's part of a build: the column's previous widgets and callbacks gone, a new bar, the menus.
  void Build(bool model) {
    column->DestroySubWidgets();
    // Message 256 is WM_KEYDOWN, the kind the shortcuts are bound to. They hang on the column and
    // not on the bar, so destroying the child widgets alone would leave the previous build's
    // shortcuts in place.
    column->RemoveCallbacks(256);
    bar = new FrameWidget;
    bar->Rect = Rct(0, 0, 800, 24);
    column->AddSubWidget(bar);
    BuildMainMenus(bar, column, model);
    BuildHelpMenus(bar);
    Frame();
  }
  // A widget marked as destroyed may still be found in its parent's list, so the lookups after a
  // rebuild must pass over it. Null is accepted because the argument is often a failed cast.
  static bool Live(BaseWidget* w) { return w && !w->Destroyed; }
  // Collects the headers in the order of the bar's child list, which is what the order checks rely
  // on. A picture menu is no TextWidget itself, so its label is picked out of its children by the
  // x offset of 20.
  std::vector<TextWidget*> Headers() {
    std::vector<TextWidget*> out;
    for (int32_t i = 0; i < bar->SubWidgets.NValues; ++i) {
      BaseWidget* w = bar->SubWidgets.Values[i];
      if (auto* t = dynamic_cast<TextWidget*>(w); Live(t)) out.push_back(t);
      // The tool button's label stands for it.
      if (auto* p = dynamic_cast<PictMenu*>(w); Live(p))
        for (int32_t j = 0; j < p->SubWidgets.NValues; ++j)
          if (auto* t = dynamic_cast<TextWidget*>(p->SubWidgets.Values[j]); Live(t) && t->Rect.x == 20)
            out.push_back(t);
    }
    return out;
  }
  std::vector<std::string> HeaderTexts() {
    std::vector<std::string> out;
    for (TextWidget* t : Headers()) out.emplace_back(t->Text.c_str());
    return out;
  }
  // Compares the displayed text. A key without an entry in the text table is displayed as the key
  // itself, which is why most tests can look for names such as FILE, while a translated header has
  // to be looked up by its translation.
  TextWidget* Header(const std::string& text) {
    for (TextWidget* t : Headers())
      if (text == t->Text.c_str()) return t;
    return nullptr;
  }
  // A null header gives a null list, so the result of Header can be passed straight in and only
  // the list needs a check.
  static TextMenu* ListOf(BaseWidget* header) {
    for (int32_t i = 0; header && i < header->SubWidgets.NValues; ++i)
      if (auto* m = dynamic_cast<TextMenu*>(header->SubWidgets.Values[i])) return m;
    return nullptr;
  }
  // The entries of a drop list: item texts, "-" for a separator, "[panel]" for a panel.
  static std::vector<std::string> Entries(TextMenu* menu) {
    // The menu must not be null, as its drop list is read at once. Widgets of other kinds are left
    // out of the result.
    std::vector<std::string> out;
    ClassArray<BaseWidget>& list = menu->DropList->SubWidgets;
    for (int32_t i = 0; i < list.NValues; ++i) {
      BaseWidget* w = list.Values[i];
      if (dynamic_cast<PanelWidget*>(w)) {
        out.emplace_back("-");
        // A separator takes three places in the list. Two are skipped here and the third by the
        // loop's own increment; without this the second line would be reported as another
        // separator.
        i += 2;  // the second line and the spacer
      } else if (auto* t = dynamic_cast<TextWidget*>(w)) {
        out.emplace_back(t->Text.c_str());
      } else if (std::string(w->Name.c_str()) == "Panel") {
        out.emplace_back("[panel]");
      }
    }
    return out;
  }
  // Finds the first item with this text, or null. Texts are compared as displayed, without the hot
  // key, which HotkeyText returns separately.
  static TextWidget* Item(TextMenu* menu, const std::string& text) {
    ClassArray<BaseWidget>& list = menu->DropList->SubWidgets;
    for (int32_t i = 0; i < list.NValues; ++i)
      if (auto* t = dynamic_cast<TextWidget*>(list.Values[i]); t && text == t->Text.c_str()) return t;
    return nullptr;
  }
  // Rect.x and Rect.y are relative to the parent, so a click needs the absolute position combined
  // with the widget's own size.
  static Rct OnScreen(BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); }
  // Items are as wide as their list or wider (clipped by it): clicked near their left end.
  void ClickLeftEnd(BaseWidget* w) { Click(Rct(w->AbsX, w->AbsY, 30, w->Rect.h)); }
  // Opens a header's list with a click and clicks its item.
  void Choose(const std::string& header, const std::string& item) {
    // A failed ASSERT here returns from this helper only. The calling test goes on, and its later
    // checks may then fail as a consequence.
    TextWidget* h = Header(header);
    ASSERT_NE(h, nullptr) << header;
    TextMenu* menu = ListOf(h);
    ASSERT_NE(menu, nullptr) << header;
    // A list stays open after a check item or a command that reports the click handled, until the cursor
    // leaves it.
    if (!menu->DropList->Visible) {
      // The cursor comes to rest on the header before the click, as the user's does.
      const Rct r = OnScreen(h);
      Push(SDL_MOUSEMOTION, int(r.x + r.w / 2), int(r.y + r.h / 2));
      Frame();
      Click(r);
      Frame();
    }
    ASSERT_TRUE(menu->DropList->Visible) << header;
    Frame();
    TextWidget* it = Item(menu, item);
    ASSERT_NE(it, nullptr) << item;
    ClickLeftEnd(it);
    Frame();
  }
  // Only queues the event for the test window. Nothing reacts to it until the next Frame, so
  // several events can be made to arrive together.
  void KeyEvent(SDL_Scancode code, SDL_Keycode sym, bool down) {
    ASSERT_TRUE(test_support::PushKeyEvent(SDL_GetWindowID(window), code, sym, down));
  }
  // Separate bits, so that Press can take combinations such as kCtrl | kShift.
  enum { kCtrl = 1, kShift = 2, kAlt = 4 };
  // A key pressed and released with the modifiers held around it; each step taken in a frame of its own.
  void Press(SDL_Scancode code, SDL_Keycode sym, int modifiers = 0) {
    const struct {
      int bit;
      SDL_Scancode code;
      SDL_Keycode sym;
    } kMods[] = {{kCtrl, SDL_SCANCODE_LCTRL, SDLK_LCTRL}, {kShift, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT},
                 {kAlt, SDL_SCANCODE_LALT, SDLK_LALT}};
    for (const auto& m : kMods)
      if (modifiers & m.bit) KeyEvent(m.code, m.sym, true);
    // The modifiers get a frame to register before the key arrives, because shortcuts are matched
    // against the modifiers held.
    Frame();
    KeyEvent(code, sym, true);
    KeyEvent(code, sym, false);
    Frame();
    // Released only after the frame that delivered the key; let go earlier, they could be up when
    // the shortcut is matched.
    for (const auto& m : kMods)
      if (modifiers & m.bit) KeyEvent(m.code, m.sym, false);
    Frame();
  }
  // Counts the key-down bindings with this code. The code is the key with modifier bits added:
  // 0x100 for Ctrl and 0x400 for Shift, so Ctrl+Shift+K is 0x500 + 0x4B = 0x54B.
  int ShortcutsWithCode(uint32_t code) {
    int n = 0;
    for (int32_t i = 0; i < column->Callbacks.NValues; ++i)
      if (column->Callbacks.Values[i]->Message == 256 && column->Callbacks.Values[i]->HotKey == code) ++n;
    return n;
  }
  // Registers one tool for each case the menus tell apart: commands for the FILE menu, an
  // available tool of group 0, and an unavailable one that gets no picture but keeps its commands
  // and shortcut. Call it before Build, which is when the menus are made from the tools.
  void AddTools() {
    file.group = 2;
    // The flags follow the order of the struct, shift before ctrl before alt, so BAKE_MORE has
    // Ctrl+Shift+K.
    file.commands = {{"BAKE_IT", "*BAKE_IT_HINT"}, {"BAKE_MORE", "BAKE_MORE_HINT", 'K', true, true, false}};
    RegisterTool(&file, "ProbeFile");
    first.commands = {{"FIRST_CMD", "FIRST_CMD_HINT"}};
    first.icon = 7;
    RegisterTool(&first, "ProbeFirst");
    second.available = false;
    second.commands = {{"SECOND_CMD", "", 'J'}};
    second.icon = 9;
    RegisterTool(&second, "ProbeSecond");
  }
};

TEST_F(MenuBarWindow, WithoutAModelTheBarHoldsFileAndHelpWithTheFiveFileEntries) {
  Build(false);
  // There is no LANGUAGE header because the folder holds no language files in this test.
  EXPECT_EQ(HeaderTexts(), (std::vector<std::string>{"FILE", "HELP"}));
  EXPECT_EQ(Entries(ListOf(Header("FILE"))),
            (std::vector<std::string>{"OPEN_FILE", "OPENOBJ", "IMPORT_PLANE", "-", "EXIT"}));
  EXPECT_EQ(Entries(ListOf(Header("HELP"))),
            (std::vector<std::string>{"READ_MANUAL", "COMMUNITY", "CHECK_UPDATES", "ABOUT"}));
  // Ctrl+S is no shortcut without a model: nothing is bound to it.
  EXPECT_EQ(ShortcutsWithCode(0x153), 0);
  // Headers from x 0, each 4 pixels right of the one before, all 24 high at y 0.
  float x = 0;
  // The expected x is carried from header to header. A text 30 pixels wide gives a header of 38,
  // and the one after it starts 42 pixels further right.
  for (TextWidget* h : Headers()) {
    EXPECT_EQ(h->Rect.x, x) << h->Text.c_str();
    EXPECT_EQ(h->Rect.y, 0);
    EXPECT_EQ(h->Rect.h, 24);
    EXPECT_EQ(h->Rect.w, float(h->GetTextWidth() + 8));
    x = h->Rect.x + h->Rect.w + 4;
  }
}

TEST_F(MenuBarWindow, WithAModelTheMenusFollowInTheirOrderAndTheToolButtonSitsBeforeTheLanguages) {
  std::filesystem::create_directories("Languages");
  // An empty table is enough for the language to be listed. The temporary stream closes at the end
  // of the statement, so the file is complete before Build looks for it.
  std::ofstream("Languages/FIRST.xml") << "<ClassArray.TextItem>\n</ClassArray.TextItem>\n";
  AddTools();
  Build(true);
  EXPECT_EQ(HeaderTexts(), (std::vector<std::string>{"FILE", "COMMANDS", "VIEW", "SYMMETRY", "LAYERS", "TOOLS",
                                                     "LANGUAGE", "HELP"}));
  // The tool button: 24 x 24 right of LAYERS, its TOOLS label at (20, 0); the language header leaves the
  // label's width and 28 after the button.
  PictMenu* tools = nullptr;
  for (int32_t i = 0; i < bar->SubWidgets.NValues; ++i)
    if (auto* p = dynamic_cast<PictMenu*>(bar->SubWidgets.Values[i])) tools = p;
  ASSERT_NE(tools, nullptr);
  TextWidget* layers = Header("LAYERS");
  EXPECT_EQ(tools->Rect.x, layers->Rect.x + layers->Rect.w + 4);
  EXPECT_EQ(tools->Rect.w, 24);
  TextWidget* label = Header("TOOLS");
  // The label is a child of the button, so its x of 20 counts from the button's left edge.
  EXPECT_EQ(label->GetParentWidget(), tools);
  EXPECT_EQ(label->Rect.x, 20);
  // With the button at 354 and a label 44 wide, the label ends at 354 + 20 + 44 = 418 and LANGUAGE
  // starts at 354 + 44 + 28 = 426, leaving 8 pixels between them.
  EXPECT_EQ(Header("LANGUAGE")->Rect.x, tools->Rect.x + label->Rect.w + 28);
  // Only the available tools of group 0 are pictured: the first probe, with its icon and hint.
  EXPECT_EQ(tools->Pictures, (std::vector<int32_t>{7}));
  // An ASSERT, because the next line indexes the first element.
  ASSERT_EQ(tools->HintKeys.size(), 1u);
  EXPECT_STREQ(tools->HintKeys[0].c_str(), "PROBE_TOOL_HINT");
  // COMMANDS lists group 0's commands, the unavailable tool's too; no separators.
  EXPECT_EQ(Entries(ListOf(Header("COMMANDS"))), (std::vector<std::string>{"FIRST_CMD", "SECOND_CMD"}));
}

TEST_F(MenuBarWindow, FileMenuPlacesGroupTwoCommandsBetweenTwoSeparatorsAndOneSeparatorWithoutThem) {
  Build(true);
  const std::vector<std::string> plain = Entries(ListOf(Header("FILE")));
  // Only the first nine entries and the last are compared, so entries between SAVETEX and EXIT may
  // change without touching this test.
  const std::vector<std::string> head(plain.begin(), plain.begin() + 9);
  EXPECT_EQ(head, (std::vector<std::string>{"OPEN_FILE", "SAVE_FILEFAST", "SAVE_FILE", "OPENOBJ", "IMPORT_PLANE",
                                            "EXPORTOBJECT", "-", "UV_SOURCE", "SAVETEX"}));
  EXPECT_EQ(plain.back(), "EXIT");
  AddTools();
  Build(true);
  // Looked up again, since the second Build destroyed the widgets of the first.
  TextMenu* menu = ListOf(Header("FILE"));
  const std::vector<std::string> withTools = Entries(menu);
  // Entries 5 to 10. Without tools UV_SOURCE stands at 7; two commands and one more separator move
  // it to 10.
  const std::vector<std::string> middle(withTools.begin() + 5, withTools.begin() + 11);
  EXPECT_EQ(middle, (std::vector<std::string>{"EXPORTOBJECT", "-", "BAKE_IT", "BAKE_MORE", "-", "UV_SOURCE"}));
  // A hint key's leading '*' is dropped; a command's hot key is displayed.
  EXPECT_STREQ(Item(menu, "BAKE_IT")->Hint.c_str(), GetLocalText("BAKE_IT_HINT"));
  EXPECT_STREQ(HotkeyText(Item(menu, "BAKE_MORE")), "[CTRL+SHIFT+K]");
  // Clicking a command runs it on its own tool.
  Choose("FILE", "BAKE_MORE");
  // 1 is the position of BAKE_MORE in its own tool's list. An index counted across all tools, or
  // handed to another tool, would show up here or in the next check.
  EXPECT_EQ(file.ran, (std::vector<int>{1}));
  EXPECT_TRUE(first.ran.empty());
}

TEST_F(MenuBarWindow, ItemsWithHotKeysDisplayThemAfterTheirText) {
  Build(true);
  // An empty string in the last column means that the item shows no hot key; HotkeyText must then
  // return an empty string and not null.
  const struct {
    const char* menu;
    const char* item;
    const char* shown;
  } kCases[] = {
      {"FILE", "OPEN_FILE", "[CTRL+O]"},      {"FILE", "SAVE_FILEFAST", "[CTRL+S]"},
      {"FILE", "SAVE_FILE", "[CTRL+ALT+S]"},  {"FILE", "OPENOBJ", "[CTRL+SHIFT+O]"},
      {"FILE", "IMPORT_PLANE", "[CTRL+SHIFT+M]"}, {"FILE", "EXPORTOBJECT", ""},
      {"VIEW", "VIEW_SHADED", "[5]"},         {"VIEW", "VIEW_LOW_SHADED", "[7]"},
      {"VIEW", "VIEW_WIREFRAME", "[4]"},      {"VIEW", "VIEW_LOWPOLY", "[6]"},
      {"VIEW", "VIEW_RELIEF_ONLY", "[1]"},    {"VIEW", "VIEW_SKY_SHADED", ""},
  };
  for (const auto& c : kCases) {
    TextWidget* item = Item(ListOf(Header(c.menu)), c.item);
    ASSERT_NE(item, nullptr) << c.item;
    EXPECT_STREQ(HotkeyText(item), c.shown) << c.item;
  }
  // The keypad 5 of the orthographic view has a name of its own.
  EXPECT_NE(std::string(HotkeyText(Item(ListOf(Header("VIEW")), "VIEW_ORTHO"))), "");
}

TEST_F(MenuBarWindow, ClickingItemsSwitchesTheirFlags) {
  ModelView& view = GetModelView();
  // Each row first forces a state that differs from the expected one, so an item that does nothing
  // can't pass. The VIEW_LOWPOLY rows show that the item switches between 0 and 1 and turns mode 2
  // off as well, unlike the 6 key, which steps through all three modes.
  const struct {
    const char* menu;
    const char* item;
    std::function<void()> before;
    std::function<bool()> after;
  } kCases[] = {
      {"VIEW", "VIEW_WIREFRAME", [&] { view.ShowPolyEdges = false; }, [&] { return view.ShowPolyEdges; }},
      {"VIEW", "VIEW_WIREFRAME", [&] { view.ShowPolyEdges = true; }, [&] { return !view.ShowPolyEdges; }},
      {"VIEW", "VIEW_ORTHO", [&] { OrthoViewEnabled = false; }, [&] { return OrthoViewEnabled; }},
      {"VIEW", "VIEW_LOWPOLY", [&] { view.PolyDisplayMode = 0; }, [&] { return view.PolyDisplayMode == 1; }},
      {"VIEW", "VIEW_LOWPOLY", [&] { view.PolyDisplayMode = 2; }, [&] { return view.PolyDisplayMode == 0; }},
      {"VIEW", "VIEW_LOWPOLY", [&] { view.PolyDisplayMode = 1; }, [&] { return view.PolyDisplayMode == 0; }},
      // The shading items are view commands 3 .. 8: the view mode with its shading on.
      {"VIEW", "VIEW_NON_SHADED",
       [&] {
         view.ViewMode = 0;
         view.ViewModeShading = false;
       },
       [&] { return view.ViewMode == 3 && view.ViewModeShading; }},
      {"VIEW", "VIEW_SKY_SHADED", [&] { view.ViewMode = 5; }, [&] { return view.ViewMode == 1; }},
      {"FILE", "UV_SOURCE", [&] { UseSourceUV = true; }, [&] { return !UseSourceUV; }},
      {"SYMMETRY", "SHOW_SYMM_PLANE", [&] { ShowSymmetryPlanes = true; }, [&] { return !ShowSymmetryPlanes; }},
      {"SYMMETRY", "SYMMETRY_X", [&] { SymmetryKind = 0; }, [&] { return SymmetryKind == 1; }},
      {"SYMMETRY", "SYMMETRY_Z", [&] { SymmetryKind = -1; }, [&] { return SymmetryKind == 3; }},
      {"SYMMETRY", "SYMMETRY_NONE", [&] { SymmetryKind = 2; }, [&] { return SymmetryKind == 0; }},
      // The reset moves the planes' centre only: the axis stays.
      {"SYMMETRY", "SYMMETRY_RESET",
       [&] {
         SymmetryKind = 2;
         SymmetryCentre = Vector3D(1, 2, 3);
       },
       [&] { return SymmetryKind == 2 && SymmetryCentre.x == 0 && SymmetryCentre.y == 0 && SymmetryCentre.z == 0; }},
  };
  for (const auto& c : kCases) {
    // Runs before Build, so the menu is made over the prepared state and the click is the only
    // thing left to change it.
    c.before();
    Build(true);  // each case from a closed bar
    Choose(c.menu, c.item);
    EXPECT_TRUE(c.after()) << c.menu << " > " << c.item;
  }
}

TEST_F(MenuBarWindow, CheckItemsShowTheStateTheShortcutsLeft) {
  Build(true);
  TextMenu* view = ListOf(Header("VIEW"));
  TextWidget* lowPoly = Item(view, "VIEW_LOWPOLY");
  TextWidget* wire = Item(view, "VIEW_WIREFRAME");
  // The pointer to the displayed flag is checked first because it is dereferenced at the end.
  ASSERT_NE(lowPoly->CheckTarget, nullptr);
  ASSERT_NE(wire->CheckTarget, nullptr);
  GetModelView().PolyDisplayMode = 0;
  GetModelView().ShowPolyEdges = false;
  // Two presses take the mode from 0 through 1 to 2, and the 4 key turns the edges on. The bar
  // isn't rebuilt in between, so the check marks have to follow changes that were made outside the
  // menu.
  Press(SDL_SCANCODE_6, '6');
  Press(SDL_SCANCODE_6, '6');
  Press(SDL_SCANCODE_4, '4');
  Click(OnScreen(Header("VIEW")));
  Frame();
  Frame();
  EXPECT_EQ(GetModelView().PolyDisplayMode, 2);
  // The mode is 2 by now and not the 1 a click would set, and the item must still show as checked.
  EXPECT_TRUE(*lowPoly->CheckTarget);
  EXPECT_TRUE(*wire->CheckTarget);
}

TEST_F(MenuBarWindow, ShortcutsRunOnlyWithExactlyTheirModifiers) {
  AddTools();
  Build(true);
  ModelView& view = GetModelView();
  view.ShowPolyEdges = false;
  OrthoViewEnabled = false;
  // The rows build on each other: each gives the complete state expected after its press. The
  // edges go on in the third row, stay on through the presses that don't concern them, and go off
  // with the last. K runs the command only with both Ctrl and Shift held.
  const struct {
    SDL_Scancode code;
    SDL_Keycode sym;
    int modifiers;
    bool wire, ortho;
    size_t fileRuns;
  } kCases[] = {
      {SDL_SCANCODE_4, '4', kCtrl, false, false, 0},
      {SDL_SCANCODE_4, '4', kShift, false, false, 0},
      {SDL_SCANCODE_4, '4', 0, true, false, 0},
      {SDL_SCANCODE_KP_5, SDLK_KP_5, 0, true, true, 0},
      {SDL_SCANCODE_K, 'k', 0, true, true, 0},
      {SDL_SCANCODE_K, 'k', kCtrl, true, true, 0},
      {SDL_SCANCODE_K, 'k', kShift, true, true, 0},
      {SDL_SCANCODE_K, 'k', kCtrl | kShift, true, true, 1},
      {SDL_SCANCODE_4, '4', 0, false, true, 1},
  };
  int step = 0;
  for (const auto& c : kCases) {
    Press(c.code, c.sym, c.modifiers);
    EXPECT_EQ(view.ShowPolyEdges, c.wire) << "step " << step;
    EXPECT_EQ(OrthoViewEnabled, c.ortho) << "step " << step;
    EXPECT_EQ(file.ran.size(), c.fileRuns) << "step " << step;
    ++step;
  }
  // The unavailable tool's command still has its shortcut.
  Press(SDL_SCANCODE_J, 'j');
  EXPECT_EQ(second.ran, (std::vector<int>{0}));
}

TEST_F(MenuBarWindow, TheImagePlaneImportRunsFromItsItemAndFromCtrlShiftMOnly) {
  auto saved = OptionsModalDialog;
  // The recorder answers with Cancel, so the import stops at its first dialog and the recorded
  // text is the evidence that it started.
  OptionsModalDialog = &RecordDialog;
  g_dialogs.clear();
  Build(false);
  // Three near misses: no modifier, then each of the two alone.
  Press(SDL_SCANCODE_M, 'm');
  Press(SDL_SCANCODE_M, 'm', kCtrl);
  Press(SDL_SCANCODE_M, 'm', kShift);
  EXPECT_TRUE(g_dialogs.empty());
  Press(SDL_SCANCODE_M, 'm', kCtrl | kShift);
  EXPECT_EQ(g_dialogs, (std::vector<std::string>{"IMAGE_PLANE_DESC"}));
  Choose("FILE", "IMPORT_PLANE");
  EXPECT_EQ(g_dialogs.size(), 2u);
  OptionsModalDialog = saved;
}

TEST_F(MenuBarWindow, FileShortcutsReachTheirCommandsAndCtrlSWaitsForAModel) {
  SetFileDialogBackend(&RecordFileDialog);
  const bool sourceUV = UseSourceUV;
  UseSourceUV = false;
  // The dialogs column tells the commands apart: {false} is one open dialog, {true} one save
  // dialog, and {} means that no command ran. Ctrl+S gives {} without a model and {true} with one,
  // while Ctrl+Shift+S is bound to nothing in either state.
  const struct {
    bool model;
    SDL_Scancode code;
    SDL_Keycode sym;
    int modifiers;
    std::vector<bool> dialogs;  // save flags of the dialogs shown
  } kCases[] = {
      {false, SDL_SCANCODE_O, 'o', kCtrl, {false}},
      {false, SDL_SCANCODE_O, 'o', kCtrl | kShift, {false}},
      {false, SDL_SCANCODE_O, 'o', 0, {}},
      {false, SDL_SCANCODE_S, 's', kCtrl, {}},
      {true, SDL_SCANCODE_S, 's', kCtrl, {true}},
      {true, SDL_SCANCODE_S, 's', kCtrl | kAlt, {true}},
      {true, SDL_SCANCODE_S, 's', kCtrl | kShift, {}},
  };
  int step = 0;
  for (const auto& c : kCases) {
    Build(c.model);
    // Cleared after Build, so only dialogs caused by the key press are compared.
    g_fileDialogs.clear();
    Press(c.code, c.sym, c.modifiers);
    EXPECT_EQ(g_fileDialogs, c.dialogs) << "step " << step++;
  }
  // Items run the same commands.
  Build(true);
  g_fileDialogs.clear();
  Choose("FILE", "LOADTEX");
  EXPECT_EQ(g_fileDialogs, (std::vector<bool>{false}));
  SetFileDialogBackend(nullptr);
  UseSourceUV = sourceUV;
}

TEST_F(MenuBarWindow, DigitKeysChooseTheShadingModes) {
  Build(true);
  const struct {
    SDL_Scancode code;
    SDL_Keycode sym;
    int mode;
  } kKeys[] = {{SDL_SCANCODE_1, '1', 5}, {SDL_SCANCODE_2, '2', 3}, {SDL_SCANCODE_3, '3', 4},
               {SDL_SCANCODE_7, '7', 2}, {SDL_SCANCODE_5, '5', 0}};
  for (const auto& k : kKeys) {
    // No key chooses -1, so a mode left over from the previous key can't be taken for a result.
    GetModelView().ViewMode = -1;
    Press(k.code, k.sym);
    EXPECT_EQ(GetModelView().ViewMode, k.mode) << char(k.sym);
  }
}

TEST_F(MenuBarWindow, SixCyclesThePolygonDisplayAndNamesEachMode) {
  Build(true);
  GetModelView().PolyDisplayMode = 0;
  // Starting at 0, the four presses give 1, 2, 0 and 1 again, which wraps the cycle once and puts
  // the first name at both ends of the list.
  for (int i = 0; i < 4; ++i) Press(SDL_SCANCODE_6, '6');
  EXPECT_EQ(g_hud, (std::vector<std::string>{"LO_POLY_DISP", "LO_POLY_NO_DISP", "HI_POLY_MODE", "LO_POLY_DISP"}));
  EXPECT_EQ(GetModelView().PolyDisplayMode, 1);
}

TEST_F(MenuBarWindow, RebuildingLeavesOneCopyOfEveryMenuAndOneCallbackPerShortcut) {
  AddTools();
  Build(true);
  Build(true);
  Build(true);
  EXPECT_EQ(HeaderTexts(), (std::vector<std::string>{"FILE", "COMMANDS", "VIEW", "SYMMETRY", "LAYERS", "TOOLS",
                                                     "HELP"}));
  // The last code is Ctrl+Shift+K, 0x54B, which comes from a tool; the others belong to the
  // built-in menus.
  for (uint32_t code : {uint32_t('6'), uint32_t('4'), uint32_t(VK_NUMPAD5), uint32_t(VK_NUMPAD4), 0x400u + 0x100u + 'K'})
    EXPECT_EQ(ShortcutsWithCode(code), 1) << code;
  GetModelView().PolyDisplayMode = 0;
  Press(SDL_SCANCODE_6, '6');
  // The binding count has a visible effect here: a second callback left from an earlier build
  // would carry the mode on to 2.
  EXPECT_EQ(GetModelView().PolyDisplayMode, 1);
  // The layers panel hangs under the one live LAYERS header, hidden until asked for.
  FrameWidget* panel = TheLayersPanel().Frame();
  ASSERT_NE(panel, nullptr);
  // The panel is reached through one global object while the headers are replaced by each build,
  // so it has to be attached to the newest header.
  EXPECT_EQ(panel->GetParentWidget(), Header("LAYERS"));
  EXPECT_FALSE(panel->Visible);
  EXPECT_EQ(panel->Rect.y, 39);
}

TEST_F(MenuBarWindow, KeysPopTheSymmetryListTheLayersPanelAndTheToolsAtTheCursor) {
  Build(true);
  Push(SDL_MOUSEMOTION, 400, 300);
  Frame();
  TextMenu* symmetry = ListOf(Header("SYMMETRY"));
  EXPECT_FALSE(symmetry->DropList->Visible);
  // The list opens on plain S only; with Ctrl the same key belongs to quick saving.
  Press(SDL_SCANCODE_S, 's', kCtrl);
  EXPECT_FALSE(symmetry->DropList->Visible);
  // Sent by hand and not through Press, which would run three frames before the mouse motion below
  // could arrive. A popup may close when the cursor isn't on it, so both have to reach the same
  // frame.
  KeyEvent(SDL_SCANCODE_S, 's', true);
  KeyEvent(SDL_SCANCODE_S, 's', false);
  Push(SDL_MOUSEMOTION, 400, 300);  // the cursor rests on what opened
  Frame();
  EXPECT_TRUE(symmetry->DropList->Visible);
  // The list is centred on the cursor; the tolerance of one pixel covers rounding of half the
  // width.
  EXPECT_NEAR(symmetry->DropList->AbsX + symmetry->DropList->Rect.w / 2, 400, 1);
  FrameWidget* layers = TheLayersPanel().Frame();
  ASSERT_NE(layers, nullptr);
  KeyEvent(SDL_SCANCODE_L, 'l', true);
  KeyEvent(SDL_SCANCODE_L, 'l', false);
  Push(SDL_MOUSEMOTION, 400, 300);  // the cursor rests on what opened
  Frame();
  EXPECT_TRUE(layers->Visible);
  PictMenu* tools = nullptr;
  for (int32_t i = 0; i < bar->SubWidgets.NValues; ++i)
    if (auto* p = dynamic_cast<PictMenu*>(bar->SubWidgets.Values[i]); Live(p)) tools = p;
  ASSERT_NE(tools, nullptr);
  KeyEvent(SDL_SCANCODE_SPACE, ' ', true);
  KeyEvent(SDL_SCANCODE_SPACE, ' ', false);
  Push(SDL_MOUSEMOTION, 400, 300);  // the cursor rests on what opened
  Frame();
  EXPECT_TRUE(tools->Popup->Visible);
}

// A press on the LAYERS header opens the layers panel under it, and one on the TOOLS label the tools'
// pictures, however long the cursor rested there first (the press itself is a mouse message over them).
TEST_F(MenuBarWindow, APressOnTheLayersHeaderOrTheToolsLabelOpensItsPanel) {
  AddTools();
  Build(true);
  FrameWidget* layers = TheLayersPanel().Frame();
  ASSERT_NE(layers, nullptr);
  ASSERT_FALSE(layers->Visible);
  TextWidget* header = Header("LAYERS");
  const Rct r = OnScreen(header);
  Push(SDL_MOUSEMOTION, int(r.x + r.w / 2), int(r.y + r.h / 2));
  Frame();
  Click(r);
  Frame();
  EXPECT_TRUE(layers->Visible) << "the layers panel opens";
  // Relative to the header the panel hangs under, so an x of 0 means flush with the header's left
  // edge.
  EXPECT_EQ(layers->Rect.x, 0);
  EXPECT_EQ(layers->Rect.y, 39);

  TextWidget* label = Header("TOOLS");
  // Header returns the label; the button that owns the pictures is its parent.
  auto* tools = dynamic_cast<PictMenu*>(label->GetParentWidget());
  ASSERT_NE(tools, nullptr);
  ASSERT_FALSE(tools->Popup->Visible);
  const Rct t = OnScreen(label);
  Push(SDL_MOUSEMOTION, int(t.x + t.w / 2), int(t.y + t.h / 2));
  Frame();
  Click(t);
  Frame();
  EXPECT_TRUE(tools->Popup->Visible) << "the tools' pictures open";
}

// Escape with the layers panel open, opened by a press on its header or by its key, closes the panel and
// is spent there: the editor shell behind the widgets does not open its menu on the same press.
TEST_F(MenuBarWindow, EscapeClosesTheOpenLayersPanelAndGoesNoFurther) {
  Build(true);
  FrameWidget* layers = TheLayersPanel().Frame();
  ASSERT_NE(layers, nullptr);
  const Rct r = OnScreen(Header("LAYERS"));
  // Built by hand and passed to the handler directly, because its return value tells whether the
  // widgets took the key, and a queued event would not report that.
  MSG escape{};
  escape.hwnd = IRS->GetHWND();
  escape.message = WM_KEYDOWN;
  escape.wParam = VK_ESCAPE;
  // Both rounds use the same bar. The second relies on the Escape of the first having closed the
  // panel again.
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "opened by its key" : "opened by a press on its header");
    if (byKey) {
      Push(SDL_MOUSEMOTION, 400, 300);
      Frame();
      KeyEvent(SDL_SCANCODE_L, 'l', true);
      KeyEvent(SDL_SCANCODE_L, 'l', false);
      Push(SDL_MOUSEMOTION, 400, 300);
    } else {
      Push(SDL_MOUSEMOTION, int(r.x + r.w / 2), int(r.y + r.h / 2));
      Frame();
      Click(r);
    }
    Frame();
    ASSERT_TRUE(layers->Visible);
    EXPECT_TRUE(HandleWidgetMessage(escape)) << "taken by the closing panel";
    EXPECT_FALSE(layers->Visible);
    // The frame in between lets the closing finish, so the second Escape meets a bar with nothing
    // open.
    Frame();
    EXPECT_FALSE(HandleWidgetMessage(escape)) << "with the panel closed it goes on to the window";
  }
}

// The same for the tools' pictures opened by a press on the TOOLS label.
TEST_F(MenuBarWindow, EscapeClosesTheOpenToolPicturesAndGoesNoFurther) {
  AddTools();
  Build(true);
  TextWidget* label = Header("TOOLS");
  auto* tools = dynamic_cast<PictMenu*>(label->GetParentWidget());
  ASSERT_NE(tools, nullptr);
  const Rct t = OnScreen(label);
  MSG escape{};
  escape.hwnd = IRS->GetHWND();
  escape.message = WM_KEYDOWN;
  escape.wParam = VK_ESCAPE;
  // The cursor rests on the label for a frame before the press, so the pictures must open even
  // when the label was already hovered.
  Push(SDL_MOUSEMOTION, int(t.x + t.w / 2), int(t.y + t.h / 2));
  Frame();
  Click(t);
  Frame();
  ASSERT_TRUE(tools->Popup->Visible);
  EXPECT_TRUE(HandleWidgetMessage(escape)) << "taken by the closing pictures";
  EXPECT_FALSE(tools->Popup->Visible);
  Frame();
  EXPECT_FALSE(HandleWidgetMessage(escape)) << "with the pictures closed it goes on to the window";
}

TEST_F(MenuBarWindow, TheSubObjectPanelListsEachPartAndScrollsPastItsHeight) {
  PolyMesh& model = GetPolyMesh();
  for (const char* name : {"head", "body", "legs"}) {
    auto* sub = new OneSubObject;
    // Handed to the model's list as a raw pointer; the fixture's TearDown deletes the elements.
    sub->Name = name;
    model.SubObjects.Add(sub);
  }
  // Face 0 belongs to head, faces 1 and 2 to body and face 3 to legs, so the faces to be hidden
  // have visible ones on both sides.
  for (uint16_t s : {0, 1, 1, 2}) {
    FaceRecord r{};
    r.SubObject = s;
    // Set explicitly, so a face found hidden later can only have been hidden by the click.
    r.SetVisible(true);
    model.FaceRecords.Add(r);
  }
  Build(true);
  TextMenu* view = ListOf(Header("VIEW"));
  EXPECT_EQ(Entries(view).back(), "[panel]");
  // The panel is the last widget of the list, matching the last entry checked above.
  BaseWidget* panel = view->DropList->SubWidgets.Values[view->DropList->SubWidgets.NValues - 1];
  ASSERT_EQ(panel->SubWidgets.NValues, 3);
  auto* last = dynamic_cast<TextWidget*>(panel->SubWidgets.Values[2]);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->Text.c_str(), "legs");  // shown as it stands
  // A short panel ends where its last line ends, cut to a whole pixel.
  EXPECT_EQ(panel->Rect.h, float(int(last->Rect.y + last->Rect.h)));
  // Hiding "body" hides its two faces only.
  Click(OnScreen(Header("VIEW")));
  Frame();
  Frame();
  auto* body = dynamic_cast<TextWidget*>(panel->SubWidgets.Values[1]);
  ClickLeftEnd(body);
  Frame();
  EXPECT_FALSE(model.SubObjects[1]->Visible);
  EXPECT_TRUE(model.FaceRecords[0].IsVisible());
  EXPECT_FALSE(model.FaceRecords[1].IsVisible());
  EXPECT_FALSE(model.FaceRecords[2].IsVisible());
  EXPECT_TRUE(model.FaceRecords[3].IsVisible());

  // With the three from before this makes 33 parts, more than fit, so the panel stops growing at
  // 180 and a scroller takes over. The repeated name is deliberate: each part gets its line
  // whether or not names differ.
  for (int i = 0; i < 30; ++i) {
    auto* sub = new OneSubObject;
    sub->Name = "part";
    model.SubObjects.Add(sub);
  }
  Build(true);
  view = ListOf(Header("VIEW"));
  // The old pointers died with the previous bar, so both the list and the panel are looked up
  // again.
  panel = view->DropList->SubWidgets.Values[view->DropList->SubWidgets.NValues - 1];
  EXPECT_EQ(panel->Rect.h, 180);
  bool scroller = false;
  for (int32_t i = 0; i < panel->SubWidgets.NValues; ++i)
    scroller |= dynamic_cast<VScroller*>(panel->SubWidgets.Values[i]) != nullptr;
  EXPECT_TRUE(scroller);
}

TEST_F(MenuBarWindow, TheLanguageMenuListsTheLanguagesAndAChoiceAsksForARebuild) {
  std::filesystem::create_directories("Languages");
  std::ofstream("Languages/ENGLISH.xml")
      << "<ClassArray.TextItem>\n <TextItem>\n  <ID>HELP</ID>\n  <Text>Help</Text>\n </TextItem>\n"
         "</ClassArray.TextItem>\n";
  std::ofstream("Languages/SECOND.xml")
      << "<ClassArray.TextItem>\n <TextItem>\n  <ID>HELP</ID>\n  <Text>Hilfe</Text>\n </TextItem>\n"
         "</ClassArray.TextItem>\n";
  Build(false);
  TextMenu* languages = ListOf(Header("LANGUAGE"));
  ASSERT_NE(languages, nullptr);
  std::vector<std::string> names = Entries(languages);
  ASSERT_EQ(names.size(), 2u);
  // The order in which a directory is listed is unspecified, so the names are sorted before they
  // are compared.
  std::sort(names.begin(), names.end());
  // The entries are language names, not file names.
  EXPECT_EQ(names, (std::vector<std::string>{"English", "Second"}));
  Choose("LANGUAGE", "Second");
  // The text table changes at once, but headers already built keep their old words. The request
  // tells the owner of the bar to build it again, which the test then does itself.
  EXPECT_TRUE(RebuildUIRequest);
  EXPECT_STREQ(GetLocalText("HELP"), "Hilfe");
  Build(false);
  EXPECT_NE(Header("Hilfe"), nullptr);
}

TEST_F(MenuBarWindow, AboutShowsAModalBoxThatEnterClosesAndTheLoopGoesOn) {
  Build(false);
  TextWidget* help = Header("HELP");
  Click(OnScreen(help));
  Frame();
  Frame();
  TextWidget* about = Item(ListOf(help), "ABOUT");
  ASSERT_NE(about, nullptr);
  // Choose can't be used here, as it ends with a frame: the box would open inside that frame and
  // wait in its own loop for a key not yet queued. The click and Enter are therefore queued
  // together before the frame runs.
  ClickLeftEnd(about);
  PressEnter();  // taken by the box's own loop
  Frame();
  EXPECT_EQ(FindModalWidget(), nullptr);
  // About is the one HELP entry that must not start the desktop opener.
  EXPECT_TRUE(g_opened.empty());
  Frame();
}

// ---------------------------------------------------------------------------------------------------------
// Help and links.

void WriteTexts(const std::vector<std::pair<const char*, const char*>>& texts) {
  std::ofstream out("text.xml");
  out << "<ClassArray.TextItem>\n";
  for (const auto& [id, text] : texts) out << " <TextItem>\n  <ID>" << id << "</ID>\n  <Text>" << text << "</Text>\n </TextItem>\n";
  out << "</ClassArray.TextItem>\n";
  ClearLocalTexts();
}

TEST_F(MenuBarWindow, TheLinksMenuHoldsTheConfiguredItemsAndOpensTheirAddressesByArgumentVector) {
  // The title takes two lookups: @ADV_MENU1 gives LINKS_TITLE, which gives More. Item texts begin
  // with a # that isn't displayed, and each item is paired with the address of the same number.
  WriteTexts({{"@ADV_MENU1", "LINKS_TITLE"}, {"LINKS_TITLE", "More"}, {"@ADG_ITEM0", "#Gallery"},
              {"@ADG_ITEM1", "#Tutorials"}, {"@ADV_URL0", "https://example.org/gallery"},
              {"@ADV_URL1", "http://example.org/a b"}, {"FORUM_URL", "https://forum.example.org/"},
              {"UPDATE_URL", "file:///etc/passwd"}});
  Build(false);
  EXPECT_EQ(HeaderTexts(), (std::vector<std::string>{"FILE", "HELP", "More"}));
  EXPECT_EQ(Entries(ListOf(Header("More"))), (std::vector<std::string>{"Gallery", "Tutorials"}));
  // A row has either an argument vector or a message, never both. The address with a space and the
  // one with a file scheme must be refused before the opener is called.
  const struct {
    const char* menu;
    const char* item;
    std::vector<std::string> argv;  // empty: nothing opened
    const char* message;
  } kCases[] = {
      {"More", "Gallery", {"xdg-open", "https://example.org/gallery"}, nullptr},
      {"More", "Tutorials", {}, "HELP_BAD_ADDRESS"},
      {"HELP", "COMMUNITY", {"xdg-open", "https://forum.example.org/"}, nullptr},
      {"HELP", "CHECK_UPDATES", {}, "HELP_BAD_ADDRESS"},
      {"HELP", "READ_MANUAL", {}, "HELP_NO_MANUAL"},
  };
  for (const auto& c : kCases) {
    g_opened.clear(), g_messages.clear();
    Choose(c.menu, c.item);
    if (c.argv.empty())
      EXPECT_TRUE(g_opened.empty()) << c.item;
    else
      EXPECT_EQ(g_opened, (std::vector<std::vector<std::string>>{c.argv})) << c.item;
    EXPECT_EQ(g_messages, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.item;
  }
  // With the manual beside the program, its absolute path is opened.
  std::ofstream(kManualFile) << "%PDF-1.4\n";
  g_opened.clear(), g_messages.clear();
  Choose("HELP", "READ_MANUAL");
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0][0], "xdg-open");
  EXPECT_EQ(g_opened[0][1], std::filesystem::absolute(kManualFile).string());
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(MenuBarWindow, AnUnconfiguredTitleGivesNoLinksMenu) {
  // An item without a title isn't enough for a menu.
  WriteTexts({{"@ADG_ITEM0", "#Gallery"}});
  Build(false);
  EXPECT_EQ(HeaderTexts(), (std::vector<std::string>{"FILE", "HELP"}));
  // A text equal to its own key is what a missing entry looks like, so it has to count as
  // unconfigured too.
  WriteTexts({{"@ADV_MENU1", "@ADV_MENU1"}, {"@ADG_ITEM0", "#Gallery"}});
  Build(false);
  EXPECT_EQ(HeaderTexts(), (std::vector<std::string>{"FILE", "HELP"}));
}

// The lines written to the log since it was `from` bytes long.
std::string LogSince(std::uintmax_t from) {
  std::string path = Logger::GetPath();
  std::replace(path.begin(), path.end(), '\\', '/');
  std::ifstream in(path, std::ios::binary);
  in.seekg(std::streamoff(from));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uintmax_t LogSize() {
  std::string path = Logger::GetPath();
  std::replace(path.begin(), path.end(), '\\', '/');
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // A log that doesn't exist yet counts as empty, so LogSince then reads from its start.
  return error ? 0 : size;
}

// The user is told in the table's words, and the log keeps the same words, not the text's key.
TEST_F(MenuBarWindow, AFailingOrMissingOpenerIsTold) {
  WriteTexts({{"FORUM_URL", "https://forum.example.org/"}, {"HELP_NO_OPENER", "No opener was found."}});
  Build(false);
  // The opener starts but reports failure, which must lead to a different message than not finding
  // one at all.
  g_openStatus = 3;
  Choose("HELP", "COMMUNITY");
  ASSERT_EQ(g_opened.size(), 1u);
  Frame();
  EXPECT_EQ(g_messages, (std::vector<std::string>{"HELP_OPEN_FAILED"}));
  // A further frame shows that the failure is reported once and not again for as long as the
  // program runs.
  Frame();
  EXPECT_EQ(g_messages.size(), 1u) << "told once";

  // No opener on the path: nothing starts, the user is told.
  platform::DesktopOpenHook = nullptr;
  // Copied into a string, because the pointer from getenv may become invalid when setenv changes
  // the variable.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "/nonexistent-folder", 1);
  g_messages.clear();
  // Taken just before the click, so words logged by earlier tests can't satisfy or spoil the
  // search below.
  const std::uintmax_t logged = LogSize();
  Choose("HELP", "COMMUNITY");
  // Restored right after the click and before any check, since the variable belongs to the whole
  // process.
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"HELP_NO_OPENER"}));
  const std::string log = LogSince(logged);
  EXPECT_NE(log.find("No opener was found."), std::string::npos) << log;
  EXPECT_EQ(log.find("HELP_NO_OPENER"), std::string::npos) << log;
}

TEST(WebAddress, OnlyHttpAndHttpsAddressesWithAHostPass) {
  // Upper case in the scheme is accepted. Refused are a missing host, other schemes, plain words
  // such as an untranslated key, text starting with a dash, spaces or control characters anywhere
  // including the front, and empty or null text.
  const struct {
    const char* text;
    bool web;
  } kCases[] = {
      {"https://example.org/", true}, {"HTTP://example.org", true}, {"http://example.org/a?b=c", true},
      {"https://", false},            {"https:///etc", false},      {"file:///etc/passwd", false},
      {"FORUM_URL", false},           {"-help", false},             {"https://a.org/x y", false},
      {"https://a.org/\x01", false},  {"", false},                  {nullptr, false},
      {"javascript:alert(1)", false}, {" https://a.org", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsWebAddress(c.text), c.web) << (c.text ? c.text : "(null)");
}

}  // namespace
