// Side panels and the layout callbacks of the main window's panels, without a render window: the
// callbacks run through the widgets' own draw callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "main_window/MainWindowShared.h"
#include "main_window/SidePanels.h"
#include "simple_widgets/TextWidget.h"

namespace {

// Checks the layout callbacks and CreateSidePanel by giving widgets known rectangles, running the
// callbacks and reading the rectangles back. A callback works from the current widget, set either
// by hand around a direct call or by running the widget's draw callbacks. MainColumn and the
// FindWindowPos hook are shared state that decides a new panel's parent and its saved place, so
// both are cleared before and after each test.
class SidePanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearActiveWidgets();
    ResetWidgetInput();
    MainColumn = nullptr;
    WidgetShell().FindWindowPos = nullptr;
  }
  void TearDown() override {
    ClearActiveWidgets();
    MainColumn = nullptr;
    WidgetShell().FindWindowPos = nullptr;
  }
};

TEST_F(SidePanelsTest, MatchHeightFollowsTheCurrentWidgetOrKeepsTheBottomGap) {
  // The parent is 300 high throughout. A plain delta is added to that height and childY plays no
  // part: 300 - 16 = 284. Above 16384 the delta counts from 32768 as an offset from the parent's
  // bottom, and childY is subtracted: 300 + (32768 - 32768) - 100 = 200.
  struct Case {
    float childY;
    intptr_t delta;
    float height;
  } cases[] = {
      {20, 32760, 272},      // bottom 8 above the parent's bottom: 300 - 8 - 20
      {20, 16384, 16684},    // the largest plain delta
      {20, 0, 300},          // same height
      {0, -16, 284},         // a plain negative delta
      {100, 32768, 200},     // bottom on the parent's bottom
  };
  PenInterface* pen = GetPenInterface();
  for (const Case& c : cases) {
    BaseWidget parent, child;
    parent.Rect = Rct(0, 0, 200, 300);
    child.Rect = Rct(0, c.childY, 50, 10);
    SetCurrentWidget(&parent);
    EXPECT_FALSE(pen->MatchHeightCallback(CallbackArg(&child), c.delta));
    // The parent lives for one pass of the loop, so it must stop being current before it is
    // destroyed.
    RestoreCurrentWidget();
    EXPECT_EQ(child.Rect.h, c.height) << c.delta;
  }
}

TEST_F(SidePanelsTest, WidthCallbacksMatchAndCopyWithTheirDelta) {
  PenInterface* pen = GetPenInterface();
  BaseWidget current, other;
  current.Rect = Rct(0, 0, 120, 40);
  other.Rect = Rct(0, 0, 90, 40);
  // Matching writes to the bound widget: other becomes 120 - 8 = 112.
  current.AddCallback(kWidgetDraw, Callback(pen, &PenInterface::MatchWidthCallback, &other, -8));
  EXPECT_FALSE(current.RunCallbacks(kWidgetDraw));
  EXPECT_EQ(other.Rect.w, 112);
  current.RemoveCallbacks(kWidgetDraw);
  // Copying goes the other way: current takes the 112 left by the first half, less 16, which gives
  // 96.
  current.AddCallback(kWidgetDraw, Callback(pen, &PenInterface::CopyWidthCallback, &other, -16));
  EXPECT_FALSE(current.RunCallbacks(kWidgetDraw));
  EXPECT_EQ(current.Rect.w, 96);
}

TEST_F(SidePanelsTest, ClearLeftButtonStateEndsTheClickAndHandlesTheMessage) {
  LeftButtonDown = true;
  EXPECT_TRUE(GetPenInterface()->ClearLeftButtonState());
  EXPECT_FALSE(LeftButtonDown);
}

TEST_F(SidePanelsTest, ASidePanelHasACaptionBarAboveItThatFollowsItsWidth) {
  BaseWidget column;
  MainColumn = &column;
  FrameWidget* panel = CreateSidePanel("PRESETS", "Presets", 10, 50, 140, 300, true, 80, 240, 80, 2500);
  ASSERT_EQ(column.SubWidgets.NValues, 1);
  EXPECT_EQ(column.SubWidgets.Values[0], panel);
  EXPECT_EQ(CurrentSidePanel, panel);
  EXPECT_STREQ(panel->Name.c_str(), "PRESETS");
  EXPECT_EQ(panel->Rect.x, 10);
  EXPECT_EQ(panel->Rect.y, 50);
  EXPECT_EQ(panel->tMargin, 2);
  EXPECT_EQ(panel->bMargin, 2);
  EXPECT_TRUE(panel->Pinned);  // nothing saved under the name
  EXPECT_TRUE(panel->Resizable);
  EXPECT_EQ(panel->MinWidth, 80);
  EXPECT_EQ(panel->MaxWidth, 240);
  EXPECT_EQ(panel->MinHeight, 80);
  EXPECT_EQ(panel->MaxHeight, 2500);
  auto* caption = dynamic_cast<FrameWidget*>(panel->SubWidgets.Values[0]);
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->Rect.y, -(16 + 2));
  EXPECT_EQ(caption->Rect.h, 16);
  EXPECT_STREQ(caption->Text.c_str(), "Presets");
  // The caption catches up when the panel's draw callbacks run, not at the assignment.
  panel->Rect.w = 200;
  panel->RunCallbacks(kWidgetDraw);
  EXPECT_EQ(caption->Rect.w, 200);
  // The column is a local, and TearDown would clear the pointer only after it is gone.
  MainColumn = nullptr;
}

TEST_F(SidePanelsTest, TheSavedStateOfItsNameDecidesPinningAndPlace) {
  WidgetShell().FindWindowPos = [](const char* name, SavedWindowPos* out) {
    if (std::strcmp(name, "NAVIGATOR") != 0) return false;
    *out = SavedWindowPos();
    // These values differ from the arguments 10 and 50 and from the pinned default, so the checks
    // below can tell which source won.
    out->x = 300, out->y = 40, out->pinned = false;
    return true;
  };
  FrameWidget* navigator = CreateSidePanel("NAVIGATOR", "Navy", 10, 50, 140, 140, false, 0, 0, 0, 0);
  EXPECT_FALSE(navigator->Pinned);  // pinned first, then the saved state
  EXPECT_EQ(navigator->Rect.x, 300);
  EXPECT_EQ(navigator->Rect.y, 40);
  EXPECT_FALSE(navigator->Resizable);
  // Without a main column yet, the panel is a top-level widget of its own.
  EXPECT_TRUE(SeekW(navigator));
  // The hook returns false for this name, so the panel keeps the place it was given and stays
  // pinned.
  FrameWidget* other = CreateSidePanel("OTHER", "Other", 1, 2, 30, 40, false, 0, 0, 0, 0);
  EXPECT_TRUE(other->Pinned);
  EXPECT_EQ(other->Rect.x, 1);
  EXPECT_EQ(CurrentSidePanel, other);
}

}  // namespace
