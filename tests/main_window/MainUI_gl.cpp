// The main user interface built in the real 800 x 600 render window: the layout values and places it sets,
// rebuilds that leave one copy of everything, the quick panel popped up by its keys and closed by leaving
// it, its channel switches clicked through the desktop queue, the hidden-layer notice and the autosave
// countdown label.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <map>
#include <string>
#include <vector>

#include "app_options/AppOptions.h"
#include "simple_widgets/WidgetShell.h"
#include "main_window/MainWindowShared.h"
#include "math/IRenderSystem.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "platform/win/Time.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "support/SdlMouse.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/PenState.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/MainLayout.h"
#include "main_window/MainUI.h"
#include "main_window/MainWindowServices.h"
#include "main_window/MaterialOptions.h"

namespace {

class MainUIWindow : public DialogWindowTest {
 protected:
  bool savedSmall = AppOptions::SmallInterface;
  uint32_t savedInterface = AppOptions::InterfaceColor;
  uint32_t savedHeaders = AppOptions::HeadersColor;
  int32_t savedAutosaveTime = AppOptions::AutosaveTime;
  uint8_t savedChannels[4] = {};

  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    std::copy(AppOptions::EnableChannels, AppOptions::EnableChannels + 4, savedChannels);
    AppOptions::InterfaceColor = 0xFF808080;
    AppOptions::HeadersColor = 0xFF808080;
    AppOptions::SmallInterface = false;
    platform::ResetTestClock();
  }
  void TearDown() override {
    AppOptions::SmallInterface = savedSmall;
    AppOptions::InterfaceColor = savedInterface;
    AppOptions::HeadersColor = savedHeaders;
    AppOptions::AutosaveTime = savedAutosaveTime;
    std::copy(savedChannels, savedChannels + 4, AppOptions::EnableChannels);
    platform::ResetTestClock();
    DialogWindowTest::TearDown();
    ToolParamsPanel = PenControlsPanel = nullptr;
  }

  // The widgets of the tree that are not flagged for deletion.
  static void Live(BaseWidget* root, std::vector<BaseWidget*>& out) {
    for (int32_t i = 0; i < root->SubWidgets.NValues; ++i) {
      BaseWidget* w = root->SubWidgets.Values[i];
      if (!w || w->Destroyed) continue;
      out.push_back(w);
      Live(w, out);
    }
  }
  static std::vector<BaseWidget*> Live(BaseWidget* root) {
    std::vector<BaseWidget*> out;
    Live(root, out);
    return out;
  }
  // The column's section headers (its own frames a column wide and 16 high) that show the text of a key.
  static int CountHeaders(const char* key) {
    const std::string text = GetLocalText(key);
    int n = 0;
    for (int32_t i = 0; i < MainColumn->SubWidgets.NValues; ++i)
      if (auto* t = dynamic_cast<FrameWidget*>(MainColumn->SubWidgets.Values[i]);
          t && !t->Destroyed && t->Rect.h == 16 && t->Rect.w == float(ColumnWidth) && t->Text.c_str() == text)
        ++n;
    return n;
  }
  // The swap button over the swatches: the frame that shows the X key.
  static FrameWidget* SwapButton() {
    for (BaseWidget* w : Live(MainColumn))
      if (auto* f = dynamic_cast<FrameWidget*>(w); f && f->HotKey == 88) return f;
    return nullptr;
  }
  // The quick panel's channel switch of row i (rows 2, 3 and 4 have one): the icon in front of the slider.
  static DrawTexRect* QuickToggle(int row) {
    for (int32_t i = 0; i < QuickPanel->SubWidgets.NValues; ++i)
      if (auto* d = dynamic_cast<DrawTexRect*>(QuickPanel->SubWidgets.Values[i]);
          d && d->Rect.x == 4 && d->Rect.y == float(18 * row + 4))
        return d;
    return nullptr;
  }
  static Rct OnScreen(BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); }
  void Key(SDL_Scancode code, SDL_Keycode sym) {
    for (bool down : {true, false}) ASSERT_TRUE(test_support::PushKeyEvent(SDL_GetWindowID(window), code, sym, down));
  }
  void MoveTo(int x, int y) { Push(SDL_MOUSEMOTION, x, y); }
};

// While it lives, a build finds each panel's kept place in the options' list of places (AppOptions::WPos),
// pinned, as a session started with those options does.
class PlacesFromOptions {
 public:
  PlacesFromOptions() : saved_(WidgetShell().FindWindowPos) {
    WidgetShell().FindWindowPos = [](const char* name, SavedWindowPos* out) {
      WindowPos* p = FindWindowPos(name);
      if (!p) return false;
      *out = SavedWindowPos{};
      out->x = float(p->x), out->y = float(p->y), out->pinned = true;
      return true;
    };
  }
  ~PlacesFromOptions() { WidgetShell().FindWindowPos = saved_; }
  PlacesFromOptions(const PlacesFromOptions&) = delete;
  PlacesFromOptions& operator=(const PlacesFromOptions&) = delete;

 private:
  decltype(WidgetShell().FindWindowPos) saved_;
};

struct LayoutCase {
  bool small;
  int cell, columnWidth, swatchStep;
  bool headers;
};

TEST_F(MainUIWindow, LayoutFollowsTheViewportAndTheSmallInterface) {
  // 600 high: nine cells of 64 and 164 pixels of headers do not fit, so cells are (600 - 164) / 9.
  for (const LayoutCase& c : {LayoutCase{false, 48, 104, 16, true}, LayoutCase{true, 40, 40, 12, false}}) {
    SCOPED_TRACE(c.small ? "small interface" : "normal interface");
    AppOptions::SmallInterface = c.small;
    BuildMainUI();
    Frame();
    EXPECT_EQ(CellSize, c.cell);
    EXPECT_EQ(ColumnWidth, c.columnWidth);
    EXPECT_EQ(MainColumn->Rect.x, float(800 - c.columnWidth));
    EXPECT_EQ(MainColumn->Rect.w, float(c.columnWidth));
    EXPECT_EQ(MainColumn->Rect.h, float(9 * c.cell));
    EXPECT_EQ(ViewportWidget->Rect.w, 800);
    EXPECT_EQ(ViewportWidget->Rect.h, 600);
    for (const char* header : {"PEN_SHAPE", "SELECT_MTL", "ID_BUMP", "ID_COLOR", "ID_SPECULAR", "SEL_COLOR"})
      EXPECT_EQ(CountHeaders(header), c.headers ? 1 : 0) << header;
    FrameWidget* swap = SwapButton();
    ASSERT_NE(swap, nullptr);
    EXPECT_EQ(swap->Rect.w, float(c.swatchStep));
    EXPECT_EQ(swap->Rect.x, float(c.columnWidth - c.swatchStep));

    // The two bars span the window from its left edge; the options bar is the interface colour x 180/256.
    ASSERT_NE(MenuBar, nullptr);
    ASSERT_NE(PenControlsPanel, nullptr);
    EXPECT_EQ(OnScreen(MenuBar).x, 0);
    EXPECT_EQ(OnScreen(MenuBar).y, 0);
    EXPECT_EQ(MenuBar->Rect.w, 800);
    EXPECT_EQ(OnScreen(PenControlsPanel).x, 0);
    EXPECT_EQ(OnScreen(PenControlsPanel).y, 24);
    EXPECT_EQ(PenControlsPanel->Color, 0xFF5A5A5Au);
    // The work area lies right of the tool buttons and below the bars; the column's area ends 15 pixels
    // below its last row, the swatches.
    EXPECT_EQ(WidgetScreenRect.y, 48);
    EXPECT_EQ(WidgetScreenRect.h, 600 - 48 - kStatusLineHeight - kHintLineHeight) << "above the foot's two lines";
    EXPECT_EQ(WidgetScreenRect.x + WidgetScreenRect.w, 800);
    EXPECT_EQ(KeepOutRect.x, float(800 - c.columnWidth));
    EXPECT_EQ(KeepOutRect.h, swap->Rect.y + float(c.cell) + 15);
  }
}

TEST_F(MainUIWindow, AnOptionsBarOfMoreRowsMovesTheInterfaceBelowItDown) {
  // With the tools' own controls the options bar needs more than the 608 pixels an 800-wide window leaves
  // beside the navigation bar.
  const ToolPanelHooks savedHooks = ToolPanelServices;
  InstallMainWindowServices();
  BuildMainUI();
  Frame();
  ToolPanelServices = savedHooks;
  ASSERT_NE(PenControlsPanel, nullptr);
  const int bar = int(PenControlsPanel->Rect.h);
  EXPECT_GE(bar, 2 * kTopBarHeight);
  EXPECT_EQ(bar % kTopBarHeight, 0);
  EXPECT_EQ(TopBarsHeight, kTopBarHeight + bar);
  EXPECT_EQ(OnScreen(MenuBar).y, 0);
  EXPECT_EQ(OnScreen(PenControlsPanel).y, 24);
  // Everything else starts below the bar: the work area, the tool options' host, the column's first row,
  // whose cells shrink to fit the height left.
  EXPECT_EQ(WidgetScreenRect.y, float(TopBarsHeight));
  EXPECT_EQ(WidgetScreenRect.h, float(600 - TopBarsHeight - kStatusLineHeight - kHintLineHeight));
  EXPECT_EQ(ToolParamsPanel->Rect.y, float(TopBarsHeight));
  const std::string penShape = GetLocalText("PEN_SHAPE");
  float firstHeader = -1;
  for (int32_t i = 0; i < MainColumn->SubWidgets.NValues && firstHeader < 0; ++i)
    if (auto* t = dynamic_cast<FrameWidget*>(MainColumn->SubWidgets.Values[i]);
        t && !t->Destroyed && t->Text.c_str() == penShape)
      firstHeader = t->Rect.y;
  EXPECT_EQ(firstHeader, float(TopBarsHeight + 2));
  EXPECT_EQ(CellSize, (600 - kColumnReserve - (TopBarsHeight - 2 * kTopBarHeight)) / 9);

  // Back to one row: the bars' height with it.
  BuildMainUI();
  EXPECT_EQ(TopBarsHeight, 2 * kTopBarHeight);
  EXPECT_EQ(WidgetScreenRect.y, 48);
}

TEST_F(MainUIWindow, WidgetsOfTheColourAreaAndTheSelectorsJoinTheirChannelGroups) {
  struct GroupCase {
    bool small;
    int sizes[6];
  };
  // Per group: depth, colour, -, specular, -, material. Each header counts with its frame; the colour group
  // holds the colour frame and the four pieces of the swatch area.
  for (const GroupCase& c : {GroupCase{false, {2, 7, -1, 2, -1, 2}}, GroupCase{true, {1, 5, -1, 1, -1, 1}}}) {
    AppOptions::SmallInterface = c.small;
    BuildMainUI();
    for (int g : {0, 1, 3, 5}) EXPECT_EQ(ChannelWidgetGroups[g].GetAmount(), c.sizes[g]) << "group " << g;
    for (int g : {0, 1, 3, 5})
      for (int32_t i = 0; i < ChannelWidgetGroups[g].GetAmount(); ++i)
        EXPECT_TRUE(SeekWInTree(MainColumn, ChannelWidgetGroups[g][i])) << "group " << g;
  }
}

TEST_F(MainUIWindow, RebuildingLeavesOneCopyOfEveryWidgetAndShortcut) {
  BuildMainUI();
  Frame();
  auto census = [] {
    std::map<std::string, int> widgets;
    for (BaseWidget* w : Live(MainColumn)) {
      std::string key = w->GetClassName();
      if (auto* t = dynamic_cast<TextWidget*>(w)) key += std::string(":") + (t->Text.c_str() ? t->Text.c_str() : "");
      ++widgets[key];
    }
    return widgets;
  };
  auto keyCallbacks = [] {
    int n = 0;
    for (int32_t i = 0; i < MainColumn->Callbacks.NValues; ++i) n += MainColumn->Callbacks.Values[i]->Message == 256;
    return n;
  };
  const auto once = census();
  const int keysOnce = keyCallbacks();
  BaseWidget* column = MainColumn;
  EXPECT_GE(keysOnce, 3);  // G, the grave accent, B at least

  BuildMainUI();
  BuildMainUI();
  EXPECT_EQ(MainColumn, column);
  EXPECT_EQ(keyCallbacks(), keysOnce);
  Frame();  // the earlier builds' widgets are deleted now, the new panels fill themselves
  for (int32_t i = 0; i < MainColumn->SubWidgets.NValues; ++i)
    EXPECT_FALSE(MainColumn->SubWidgets.Values[i]->Destroyed);
  EXPECT_EQ(census(), once);
  EXPECT_EQ(keyCallbacks(), keysOnce);
  int active = 0;
  for (int32_t i = 0; i < ActiveWidgets.NValues; ++i) active += ActiveWidgets.Values[i] == MainColumn;
  EXPECT_EQ(active, 1);

  // G bound twice would still pop the panel up: look at the key's records instead.
  int gRecords = 0;
  for (int32_t i = 0; i < MainColumn->Callbacks.NValues; ++i) {
    WBaseCallback* r = MainColumn->Callbacks.Values[i];
    gRecords += r->Message == 256 && r->CallKind == 6 && r->Args[0] == CallbackArg(QuickPanel) && r->Args[1] == 71;
  }
  EXPECT_EQ(gRecords, 1);
}

// A tool whose option panel is one frame, current while it is listed.
class PanelTool : public BasicTool {
 public:
  bool IsActive() override { return true; }
  void BuildParamsPanel(BaseWidget* host) override {
    auto* panel = new FrameWidget;
    panel->Name = "PANEL_TOOL_PANEL";
    panel->Rect = Rct(0, 0, 210, 40);
    host->AddSubWidget(panel);
  }
};

// The interface built anew (a resized window, the small interface switched) while a tool is current gives
// the tool's option panel to the new host, as a tool change does.
TEST_F(MainUIWindow, TheCurrentToolKeepsItsOptionPanelThroughARebuild) {
  PanelTool tool;
  ToolList.Add(&tool);
  auto panels = [] {
    int n = 0;
    for (BaseWidget* w : Live(ToolParamsPanel)) n += std::string(w->Name.c_str()) == "PANEL_TOOL_PANEL";
    return n;
  };
  for (int build = 0; build < 3; ++build) {
    BuildMainUI();
    Frame();
    ASSERT_NE(ToolParamsPanel, nullptr);
    EXPECT_EQ(panels(), 1) << "build " << build;
  }
  ToolList.Del(ToolList.find(&tool), 1);
  BuildMainUI();
  Frame();
  EXPECT_EQ(panels(), 0);
}

struct PopCase {
  SDL_Scancode code;
  SDL_Keycode sym;
  bool pinned;
};

TEST_F(MainUIWindow, QuickPanelPopsUpAtTheCursorAndHidesWhenLeftUnlessPinned) {
  for (const PopCase& c : {PopCase{SDL_SCANCODE_G, SDLK_g, false}, PopCase{SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, false},
                           PopCase{SDL_SCANCODE_G, SDLK_g, true}}) {
    SCOPED_TRACE(std::string(SDL_GetKeyName(c.sym)) + (c.pinned ? " pinned" : ""));
    BuildMainUI();
    Frame();
    ASSERT_NE(QuickPanel, nullptr);
    EXPECT_FALSE(QuickPanel->Visible);
    QuickPanel->Pinned = c.pinned;
    MoveTo(300, 260);
    Frame();
    Key(c.code, c.sym);
    Frame();
    ASSERT_TRUE(QuickPanel->Visible);
    EXPECT_NEAR(QuickPanel->AbsX + QuickPanel->Rect.w / 2, 300, 1);
    EXPECT_NEAR(QuickPanel->AbsY + QuickPanel->Rect.h / 2, 260, 1);

    // Still over it: stays however long the cursor rests.
    platform::AdvanceTestClock(1000);
    Frame();
    EXPECT_TRUE(QuickPanel->Visible);
    // Away from it, past the close delay.
    MoveTo(120, 520);
    Frame();
    platform::AdvanceTestClock(1000);
    Frame();
    Frame();
    EXPECT_EQ(QuickPanel->Visible, c.pinned);
  }
}

// Escape with a panel popped up by its key (the quick panel, the pen shapes, the materials, the depth, colour
// and specular patterns) closes it and is spent there: the editor shell behind the widgets does not open its menu on the same press.
TEST_F(MainUIWindow, EscapeClosesAPanelPoppedUpByItsKeyAndGoesNoFurther) {
  struct Case {
    const char* name;
    SDL_Scancode code;
    SDL_Keycode sym;
  };
  for (const Case& c : {Case{"quick panel", SDL_SCANCODE_G, SDLK_g}, Case{"pen shapes", SDL_SCANCODE_T, SDLK_t},
                        Case{"materials", SDL_SCANCODE_M, SDLK_m}, Case{"depth", SDL_SCANCODE_D, SDLK_d},
                        Case{"colour", SDL_SCANCODE_C, SDLK_c}, Case{"specular", SDL_SCANCODE_R, SDLK_r}}) {
    SCOPED_TRACE(c.name);
    BuildMainUI();
    Frame();
    ASSERT_NE(MainColumn, nullptr);
    std::vector<BaseWidget*> hidden;
    const auto collect = [&](const auto& self, BaseWidget* parent) -> void {
      for (int32_t i = 0; i < parent->SubWidgets.NValues; ++i)
        if (BaseWidget* w = parent->SubWidgets.Values[i]) {
          if (!w->Visible) hidden.push_back(w);
          self(self, w);
        }
    };
    collect(collect, MainColumn);
    MoveTo(300, 260);
    Frame();
    Key(c.code, c.sym);
    Frame();
    BaseWidget* popup = nullptr;
    for (BaseWidget* w : hidden)
      if (w->Visible) popup = w;
    ASSERT_NE(popup, nullptr) << "the key pops a panel up";
    MSG escape{};
    escape.hwnd = IRS->GetHWND();
    escape.message = WM_KEYDOWN;
    escape.wParam = VK_ESCAPE;
    EXPECT_TRUE(HandleWidgetMessage(escape)) << "taken by the closing panel";
    EXPECT_FALSE(popup->Visible);
    Frame();
    EXPECT_FALSE(HandleWidgetMessage(escape)) << "with the panel closed it goes on to the window";
  }
}

// B pops the colour picker up at the cursor; with the cursor near the window's foot the picker rises until
// its last row rests above the hint and statistics lines, where it stays whole in sight.
TEST_F(MainUIWindow, TheColourPickerPoppedUpNearTheFootStaysAboveTheHintAndStatisticsLines) {
  BuildMainUI();
  Frame();
  ASSERT_NE(ColorPickerFrame, nullptr);
  MoveTo(300, 590);
  Frame();
  Key(SDL_SCANCODE_B, SDLK_b);
  Frame();
  ASSERT_TRUE(ColorPickerFrame->Visible);
  ASSERT_TRUE(ColorPickerFrame->Floating);
  float extent[4];
  ColorPickerFrame->GetContentExtent(extent);
  EXPECT_EQ(ColorPickerFrame->AbsY + extent[3], float(600 - kStatusLineHeight - kHintLineHeight));
  EXPECT_NEAR(ColorPickerFrame->AbsX + ColorPickerFrame->Rect.w / 2, 300, 1) << "across, still at the cursor";
}

TEST_F(MainUIWindow, TheSpecularRowSwitchFlipsItsChannelAndShowsTheOverlayWhileOff) {
  BuildMainUI();
  QuickPanel->Visible = true;
  QuickPanel->Pinned = true;
  Frame();
  DrawTexRect* toggle = QuickToggle(4);
  ASSERT_NE(toggle, nullptr);
  ASSERT_EQ(toggle->SubWidgets.NValues, 1);
  BaseWidget* overlay = toggle->SubWidgets.Values[0];
  AppOptions::EnableChannels[3] = 1;
  const uint8_t others[3] = {AppOptions::EnableChannels[0], AppOptions::EnableChannels[1],
                             AppOptions::EnableChannels[2]};
  Frame();
  EXPECT_FALSE(overlay->Visible);
  for (int click = 1; click <= 2; ++click) {
    Click(OnScreen(toggle));
    Frame();
    Frame();
    const bool off = click == 1;
    EXPECT_EQ(AppOptions::EnableChannels[3], off ? 0 : 1) << "click " << click;
    EXPECT_EQ(overlay->Visible, off) << "click " << click;
  }
  for (int c = 0; c < 3; ++c) EXPECT_EQ(AppOptions::EnableChannels[c], others[c]);
  // Under the cursor the switch is lit fully.
  EXPECT_EQ(toggle->Color, 0xFFFFFFFFu);
}

TEST_F(MainUIWindow, QuickPanelRowsAreBoundToThePenSettings) {
  BuildMainUI();
  struct Row {
    float* value;
    float minimum, maximum, scale;
  };
  const Row rows[5] = {{&PenRadius, 0, 50, 1}, {&FocalShift, -1, 1, 1}, {&PenDepth, 0, 1, 100},
                       {&PenOpacity, 0, 2, 100}, {&PenSpecular, 0, 1, 100}};
  for (int i = 0; i < 5; ++i) {
    SimpleSlider* found = nullptr;
    for (int32_t k = 0; k < QuickPanel->SubWidgets.NValues; ++k)
      if (auto* s = dynamic_cast<SimpleSlider*>(QuickPanel->SubWidgets.Values[k]); s && s->Rect.y == float(18 * i + 4))
        found = s;
    ASSERT_NE(found, nullptr) << "row " << i;
    EXPECT_EQ(found->FloatVar, rows[i].value) << "row " << i;
    EXPECT_EQ(found->Minimum, rows[i].minimum) << "row " << i;
    EXPECT_EQ(found->Maximum, rows[i].maximum) << "row " << i;
    EXPECT_EQ(found->Scale, rows[i].scale) << "row " << i;
    EXPECT_EQ(QuickToggle(i) != nullptr, i >= 2) << "row " << i;
  }
}

TEST_F(MainUIWindow, HiddenLayerNoticeIsCentredAndFadesOutAfterItsMoment) {
  BuildMainUI();
  Frame();
  ASSERT_NE(InvisibleLayerNotice, nullptr);
  EXPECT_FALSE(InvisibleLayerNotice->Visible);
  const int textWidth = InvisibleLayerNotice->GetTextWidth();
  EXPECT_EQ(int(InvisibleLayerNotice->AbsX), (800 - textWidth) / 2 - 30);
  EXPECT_EQ(InvisibleLayerNotice->AbsY, 100);  // 600 / 8 is less than 100
  EXPECT_EQ(InvisibleLayerNotice->Rect.w, float(textWidth + 60));

  // The clock stands still while a frame draws, so the notice is exactly as old as each case says (a slow
  // frame would otherwise age it further).
  platform::FreezeTestClock();
  struct ClockBack {
    ~ClockBack() { platform::ResetTestClock(); }
  } clockBack;
  struct FadeCase {
    uint32_t age;
    bool visible;
    uint32_t alpha;
  };
  for (const FadeCase& c : {FadeCase{1000, true, 0xFF}, FadeCase{2500, true, 0x80}, FadeCase{3100, false, 0}}) {
    InvisibleLayerNotice->Visible = true;
    InvisibleLayerNoticeTime = platform::GetTickCount() - c.age;
    Frame();
    EXPECT_EQ(InvisibleLayerNotice->Visible, c.visible) << c.age << " ms";
    if (c.visible) EXPECT_NEAR(double(InvisibleLayerNotice->Color >> 24), double(c.alpha), 12) << c.age << " ms";
  }
}

TEST_F(MainUIWindow, AutosaveLabelCountsDownToTheNextAutosave) {
  const std::string text = GetLocalText("PERFORM_AUTOSAVE");
  auto* label = new TextWidget;
  label->Rect = Rct(10, 300, 200, 20);
  label->AddCallback(kWidgetDraw, Callback(GetPenInterface(), &PenInterface::AutosaveCountdownLabel));
  AddActiveWidget(label);
  // The clock stands still while the frame draws, so the label shows exactly the time left.
  platform::FreezeTestClock();
  struct ClockBack {
    ~ClockBack() { platform::ResetTestClock(); }
  } clockBack;
  struct CountCase {
    int32_t minutes;
    uint32_t since;
    std::string shown;
  };
  for (const CountCase& c : {CountCase{10, 61000, text + " [8:59]"}, CountCase{10, 300, text},
                             CountCase{15, 61000, text + " [13:59]"}, CountCase{10, 700000, text + " [0:00]"}}) {
    AppOptions::AutosaveTime = c.minutes;
    LastAutosaveTick = platform::GetTickCount() - c.since;
    Frame();
    const std::string shown = label->Text.c_str();
    EXPECT_EQ(shown, c.shown) << c.minutes << " min, " << c.since << " ms";
  }
}

}  // namespace

namespace {

// The floating side panels that start in the window (navigator, presets, palette), each with its caption
// above it: none of them covers another, and each lies inside the window.
TEST_F(MainUIWindow, TheColourPickerLiesWholeInsideTheWindowBesideTheColumnsCells) {
  // 600 high, the picker's 16-pixel title and its 292 pixels below the swatches would end under the bottom
  // edge, its value fields out of reach.
  for (bool small : {false, true}) {
    SCOPED_TRACE(small ? "small interface" : "normal interface");
    AppOptions::SmallInterface = small;
    BuildMainUI();
    Frame();
    ASSERT_NE(ColorPickerFrame, nullptr);
    const Rct picker = OnScreen(ColorPickerFrame);
    EXPECT_GE(picker.y - 16, float(TopBarsHeight));  // its title strip too
    EXPECT_LE(picker.y + picker.h, float(600 - kStatusLineHeight - kHintLineHeight)) << "above the hint line";
    EXPECT_GE(picker.x, WidgetScreenRect.x);
    EXPECT_LE(picker.x + picker.w, 800.0f);
    // None of the column's cells (the selectors, the channel frames and the swatches, down to the swap
    // button's row) lies under it.
    FrameWidget* swap = SwapButton();
    ASSERT_NE(swap, nullptr);
    const float cellsBottom = swap->AbsY + float(CellSize);
    const bool besideCells = picker.x + picker.w <= MainColumn->AbsX || picker.y - 16 >= cellsBottom;
    EXPECT_TRUE(besideCells) << "picker (" << picker.x << ", " << picker.y << ", " << picker.w << ", " << picker.h
                             << "), column from x " << MainColumn->AbsX << ", cells down to y " << cellsBottom;
  }
}

TEST_F(MainUIWindow, PanelsRememberedOutsideASmallerWindowComeBackInsideIt) {
  // Places kept from a 1920 x 1080 window (relative to the column's left edge): far left, below the bottom,
  // right of the window; each panel must be whole inside the 800 x 600 work area, title strip included.
  struct Kept {
    const char* name;
    int x, y;
  };
  const Kept kept[] = {{"COLOR_PICKER", -1500, 900}, {"NAVIGATOR", -1700, 64}, {"PRESETS", 300, 1000},
                       {"PALETTE_WINDOW", -212, -40}};
  for (const Kept& k : kept) {
    auto* p = new WindowPos;
    p->WndName = k.name;
    p->x = k.x, p->y = k.y;
    AppOptions::WPos.Add(p);
  }
  {
    const PlacesFromOptions places;
    BuildMainUI();
    Frame();
  }
  auto find = [](const char* name) -> BaseWidget* {
    for (int32_t i = 0; i < MainColumn->SubWidgets.NValues; ++i)
      if (BaseWidget* w = MainColumn->SubWidgets.Values[i]; !w->Destroyed && std::string(w->Name.c_str()) == name)
        return w;
    return nullptr;
  };
  // Stored as the options' save does (ending a session in this window): the panels left where the window
  // pushed them keep the places of the larger window; one the user dragged since is stored where it is.
  BaseWidget* dragged = find("PRESETS");
  ASSERT_NE(dragged, nullptr);
  dragged->Rect.x -= 20;
  StoreWindowPos(MainColumn);
  for (const Kept& k : kept) {
    const WindowPos* p = FindWindowPos(k.name);
    ASSERT_NE(p, nullptr) << k.name;
    if (BaseWidget* w = find(k.name); w == dragged) {
      EXPECT_EQ(p->x, int(w->Rect.x)) << k.name << ": the dragged panel's new place";
    } else {
      EXPECT_EQ(p->x, k.x) << k.name << ": the place kept from the larger window";
      EXPECT_EQ(p->y, k.y) << k.name;
    }
  }
  dragged->Rect.x += 20;
  AppOptions::WPos.DeleteElements();

  for (const Kept& k : kept) {
    SCOPED_TRACE(k.name);
    BaseWidget* panel = find(k.name);
    ASSERT_NE(panel, nullptr);
    const Rct r = OnScreen(panel);
    EXPECT_GE(r.x, WidgetScreenRect.x);
    EXPECT_LE(r.x + r.w, 800.0f);
    EXPECT_GE(r.y - 16, float(TopBarsHeight));
    EXPECT_LE(r.y + r.h, float(600 - kStatusLineHeight - kHintLineHeight)) << "above the hint line";
  }
}

// The picker kept where the column's rows are drawn over it: below the swatches of a taller window (a
// build there puts it so) it would rise onto them here; kept across the rows of a window whose options
// bar took fewer rows, it would lie on them as it comes. Either way it comes back whole and clear of the cells.
TEST_F(MainUIWindow, ThePickerKeptOnTheColumnsRowsComesBackClearOfThem) {
  struct KeptCase {
    const char* where;
    int y;
  };
  const PlacesFromOptions places;
  for (const KeptCase& c : {KeptCase{"below the column of a taller window", 700},
                            KeptCase{"across the channel frames", 200}}) {
    SCOPED_TRACE(c.where);
    auto* kept = new WindowPos;
    kept->WndName = "COLOR_PICKER";
    kept->x = ColumnWidth - 206, kept->y = c.y;
    AppOptions::WPos.Add(kept);
    BuildMainUI();
    Frame();
    AppOptions::WPos.DeleteElements();

    ASSERT_NE(ColorPickerFrame, nullptr);
    const Rct picker = OnScreen(ColorPickerFrame);
    EXPECT_GE(picker.x, WidgetScreenRect.x);
    EXPECT_LE(picker.x + picker.w, 800.0f);
    EXPECT_GE(picker.y - 16, float(TopBarsHeight));
    EXPECT_LE(picker.y + picker.h, float(600 - kStatusLineHeight - kHintLineHeight));
    FrameWidget* swap = SwapButton();
    ASSERT_NE(swap, nullptr);
    const float cellsBottom = swap->AbsY + float(CellSize);
    EXPECT_TRUE(picker.x + picker.w <= MainColumn->AbsX || picker.y - 16 >= cellsBottom)
        << "picker (" << picker.x << ", " << picker.y << "), column from x " << MainColumn->AbsX
        << ", cells down to y " << cellsBottom;
  }
}

// The material picture strip (shown while the material carries pictures) is among them: it covers neither
// the navigator nor the presets' buttons.
TEST_F(MainUIWindow, TheSidePanelsStartSideBySideWithoutCoveringEachOther) {
  BuildMainUI();
  BuildMaterialOptionsPanel();
  Frame();
  Frame();
  struct Shown {
    std::string name;
    Rct r;
  };
  std::vector<Shown> panels;
  for (int32_t i = 0; i < MainColumn->SubWidgets.NValues; ++i) {
    BaseWidget* w = MainColumn->SubWidgets.Values[i];
    const std::string name = w->Name.c_str();
    if (w->Destroyed || (name != "NAVIGATOR" && name != "PRESETS" && name != "PALETTE_WINDOW")) continue;
    const float title = float(FrameTitleHeight) + 2;
    panels.push_back({name, Rct(w->AbsX, w->AbsY - title, w->Rect.w, w->Rect.h + title)});
  }
  ASSERT_NE(MaterialOptionsPanel, nullptr);
  const Rct strip = MaterialOptionsPanel->Rect;
  panels.push_back({"material picture", Rct(MainColumn->AbsX + strip.x, strip.y, strip.w, strip.h)});
  ASSERT_EQ(panels.size(), 4u);
  for (size_t a = 0; a < panels.size(); ++a) {
    const Rct& r = panels[a].r;
    EXPECT_GE(r.x, 0) << panels[a].name;
    EXPECT_LE(r.x + r.w, 800) << panels[a].name;
    for (size_t b = a + 1; b < panels.size(); ++b) {
      const Rct& s = panels[b].r;
      const bool apart = r.x + r.w + 2 <= s.x || s.x + s.w + 2 <= r.x || r.y + r.h + 2 <= s.y || s.y + s.h + 2 <= r.y;
      EXPECT_TRUE(apart) << panels[a].name << " (" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ") and "
                         << panels[b].name << " (" << s.x << ", " << s.y << ", " << s.w << ", " << s.h << ")";
    }
  }
}

}  // namespace
