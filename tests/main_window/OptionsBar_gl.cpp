// The tool options bar in the real render window: the bar built as a tool change builds it, clicks and the
// mouse wheel pushed into the desktop queue and taken by the widget message hook, widths measured with the
// real fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app_options/AppOptions.h"
#include "math/TextOutput.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "tool_framework/BasicTool.h"
#include "tools/CloneTool.h"
#include "tools/ColorHeightTools.h"
#include "tools/EraserTool.h"
#include "tools/PlaneTool.h"
#include "tools/masks/FreezeTool.h"
#include "tools/masks/RectTransformTool.h"
#include "tool_framework/PenState.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/MainWindowServices.h"
#include "main_window/PanelRows.h"
#include "support/SdlMouse.h"

namespace {

class OptionsBarWindow : public DialogWindowTest {
 protected:
  FrameWidget* bar = nullptr;
  BaseWidget* column = nullptr;
  ToolPanelHooks savedHooks = ToolPanelServices;

  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    AppOptions::SlidersStates.DeleteElements();
    ResetPenState();
    InstallMainWindowServices();
    // The tool's own items only: the navigation bar at the right end has cases of its own.
    ToolPanelServices.BuildNavigationPanel = nullptr;
    bar = new FrameWidget;
    bar->Rect = Rct(0, 24, IRS->GetViewport().w, 24);
    AddActiveWidget(bar);
    column = new BaseWidget;
    AddActiveWidget(column);
    PenControlsPanel = bar;
    ToolParamsPanel = column;
  }
  void TearDown() override {
    PenControlsPanel = ToolParamsPanel = nullptr;
    ToolPanelServices = savedHooks;
    AppOptions::SlidersStates.DeleteElements();
    AppOptions::WHEEL_ACTION = 0;
    DialogWindowTest::TearDown();
  }
  std::vector<BaseWidget*> Items() {
    std::vector<BaseWidget*> out;
    for (int32_t i = 0; i < bar->SubWidgets.NValues; ++i)
      if (!bar->SubWidgets.Values[i]->Destroyed) out.push_back(bar->SubWidgets.Values[i]);
    return out;
  }
  SimpleSlider* SliderBoundTo(float* value) {
    for (BaseWidget* w : Items())
      if (auto* s = dynamic_cast<SimpleSlider*>(w); s && s->FloatVar == value) return s;
    return nullptr;
  }
  static Rct OnScreen(BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); }
  void Key(SDL_Scancode code, SDL_Keycode sym, bool down) {
    ASSERT_TRUE(test_support::PushKeyEvent(SDL_GetWindowID(window), code, sym, down));
  }
  void Wheel(int notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(window);
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
};

TEST_F(OptionsBarWindow, ItemsThatDoNotFitOneRowTakeMoreRowsAndNeverOverlap) {
  // 800 pixels leave 800 - 8 x 24 = 608 beside the navigation bar: the standard pen's items need more.
  RebuildToolPanels();
  Frame();
  const float room = IRS->GetViewport().w - 8 * PanelRowHeight;
  float right = 0, rowTop = 0;
  int rows = 1;
  for (BaseWidget* w : Items()) {
    if (!w->Visible) continue;
    const float top = std::floor(w->Rect.y / PanelRowHeight) * PanelRowHeight;
    if (top > rowTop) {
      EXPECT_EQ(top, rowTop + PanelRowHeight) << "rows follow each other";
      rowTop = top, right = 0, ++rows;
    }
    EXPECT_GE(w->Rect.x + 0.5f, right) << "in order, side by side";
    EXPECT_LE(w->Rect.x + w->Rect.w, room);
    EXPECT_LE(w->Rect.y + w->Rect.h, top + PanelRowHeight) << "within its row";
    right = w->Rect.x + w->Rect.w;
  }
  EXPECT_GT(rows, 1);
  EXPECT_EQ(bar->Rect.h, float(rows * PanelRowHeight));
  EXPECT_NE(SliderBoundTo(&PenRadius), nullptr);
  EXPECT_NE(SliderBoundTo(&PenDepth), nullptr);
}

TEST_F(OptionsBarWindow, ASliderGrowsToItsCaptionAndTheNextItemFollowsIt) {
  const char* caption = "#A caption far wider than the slider asked for";
  float value = 0;
  SimpleSlider* slider = AddPanelSlider(caption, "", 60, &value, 0, 1);
  BaseWidget* next = AddPanelSpacer(5);
  SetCurrentFont(12);
  const int width = GetTextWidth("%s", GetLocalText(caption));
  SetCurrentFont(8);
  ASSERT_GT(width, 60);
  // The caption runs above the track, left of the 50-pixel value box: all of it shows.
  EXPECT_EQ(slider->Rect.w, float(width + 50));
  EXPECT_EQ(next->Rect.x, slider->Rect.x + slider->Rect.w);
  // A caption that fits keeps the asked width.
  SimpleSlider* narrow = AddPanelSlider("#r", "", 140, &value, 0, 1);
  EXPECT_EQ(narrow->Rect.w, 140);
}

TEST_F(OptionsBarWindow, ClickingTheStripCollapsesTheGroupAndTheLetterExpandsIt) {
  RebuildToolPanels();
  Frame();
  SimpleSlider* depth = SliderBoundTo(&PenDepth);
  ASSERT_NE(depth, nullptr);
  // The depth group is its collapse strip (spacer, line, spacer), the channel switch, then the slider.
  std::vector<BaseWidget*> items = Items();
  size_t at = 0;
  while (items[at] != depth) ++at;
  ASSERT_GE(at, 3u);
  Click(OnScreen(items[at - 3]));
  Frame();
  EXPECT_FALSE(FindSliderState("PEN_DEPTH")->State);
  EXPECT_EQ(SliderBoundTo(&PenDepth), nullptr);
  Frame();
  FrameWidget* letter = nullptr;
  const std::string first = std::string(GetLocalText("PEN_DEPTH")).substr(0, 1);
  for (BaseWidget* w : Items())
    if (auto* f = dynamic_cast<FrameWidget*>(w); f && f->Text.c_str() == first &&
                                                 f->Hint.c_str() == std::string(GetLocalText("EXPAND_SLIDER")))
      letter = f;
  ASSERT_NE(letter, nullptr);
  EXPECT_GT(letter->Rect.w, 8);  // the letter's width with the real font, plus 8
  Click(OnScreen(letter));
  Frame();
  EXPECT_TRUE(FindSliderState("PEN_DEPTH")->State);
  EXPECT_NE(SliderBoundTo(&PenDepth), nullptr);
}

TEST_F(OptionsBarWindow, TheWheelWithCtrlChangesTheDepthAndWithoutTurnsThePen) {
  AppOptions::CTRL_WHEEL_ACTION = 1;
  PenDepth = 0.5f;
  Push(SDL_MOUSEMOTION, 400, 300);
  Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true);
  Wheel(1);
  Frame();
  ApplyWheelAction();
  Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
  Frame();
  EXPECT_NEAR(PenDepth, 0.5f * std::exp(1.0f / 16), 1e-6f);

  AppOptions::WHEEL_ACTION = 6;
  PenAngle = 0;
  Wheel(-2);
  Frame();
  ApplyWheelAction();
  EXPECT_NEAR(PenAngle, -3.14159265f / 16, 1e-6f);
  EXPECT_NEAR(PenDepth, 0.5f * std::exp(1.0f / 16), 1e-6f);
}

// The tools with rows of their own (operation combos, channel toggles, degree and freeze sliders) build them
// through the append operations the main window installs: each such tool's bar holds more items than
// the same bar built without those operations, and those with value rows a slider or combo box.
struct OwnRowsCase {
  const char* name;
  BasicTool* tool;
  bool valueRows;  // false: channel toggles only
};
void PrintTo(const OwnRowsCase& c, std::ostream* os) { *os << c.name; }

class ToolOwnRows : public OptionsBarWindow, public ::testing::WithParamInterface<OwnRowsCase> {
 protected:
  int BuildBar(BasicTool* tool) {
    ClearToolOptionsBar();
    tool->AddPenControls();
    return int(Items().size());
  }
};

TEST_P(ToolOwnRows, TheToolsOwnRowsAreInTheBar) {
  BasicTool* tool = GetParam().tool;
  const int wired = BuildBar(tool);
  int sliders = 0;
  for (BaseWidget* w : Items()) sliders += dynamic_cast<SimpleSlider*>(w) || dynamic_cast<ComboBox*>(w);
  const ToolPanelHooks installed = ToolPanelServices;
  ToolPanelServices.AddPenToggleButton = nullptr;
  ToolPanelServices.AddSliderHeader = nullptr;
  ToolPanelServices.AddPanelSlider = nullptr;
  ToolPanelServices.AddPanelLabel = nullptr;
  ToolPanelServices.AddPanelSpacer = nullptr;
  ToolPanelServices.AddPanelCombo = nullptr;
  const int bare = BuildBar(tool);
  ToolPanelServices = installed;
  EXPECT_GT(wired, bare) << "rows of the tool's own";
  EXPECT_EQ(sliders > 0, GetParam().valueRows);
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolOwnRows,
                         ::testing::Values(OwnRowsCase{"ChangeColor", &ChangeColorTool::Instance, true},
                                           OwnRowsCase{"ChangeHeight", &ChangeHeightTool::Instance, true},
                                           OwnRowsCase{"Clone", &CloneTool::Instance, true},
                                           OwnRowsCase{"Eraser", &EraserTool::Instance, true},
                                           OwnRowsCase{"Plane", &PlaneTool::Instance, true},
                                           OwnRowsCase{"Freeze", &FreezeTool::Instance, true},
                                           OwnRowsCase{"RectTransform", &RectTransformTool::Instance, false}));

}  // namespace
