// Layout: margins, auto sizes, floating widgets kept on the screen and dropped back, content extent.
#include <gtest/gtest.h>

#include "WidgetInput.h"

namespace {

using namespace widget_test;

class LayoutTest : public WidgetTest {};

TEST_F(LayoutTest, MarginsPlaceTheBoxAndTheChildren) {
  BaseWidget* panel = Box(nullptr, 10, 20, 100, 100);
  panel->lMargin = 5;
  panel->tMargin = 3;
  BaseWidget* child = Box(panel, 0, 0, 10, 10);
  Layout();
  EXPECT_EQ(panel->AbsX, 15);
  EXPECT_EQ(panel->AbsY, 23);
  EXPECT_EQ(child->AbsX, 20);
  EXPECT_EQ(child->AbsY, 26);
}

TEST_F(LayoutTest, AutoWidthCountsHiddenChildrenButNotExemptOnes) {
  BaseWidget* panel = Box(nullptr, 0, 0, 0, 0);
  panel->AutoSetWidth = panel->AutoSetHeight = true;
  panel->rMargin = 4;
  Box(panel, 0, 0, 100, 10);
  BaseWidget* hidden = Box(panel, 40, 10, 100, 10);
  hidden->Visible = false;
  BaseWidget* catcher = Box(panel, -10000, -10000, 20000, 20000);
  catcher->LayoutExempt = true;
  Layout();
  EXPECT_EQ(panel->Rect.w, 144);
  EXPECT_EQ(panel->Rect.h, 20);
}

TEST_F(LayoutTest, FloatingWidgetIsKeptOnTheScreenAndKeepsItsFloatPosition) {
  BaseWidget* parent = Box(nullptr, 0, 0, 10, 10);
  BaseWidget* popup = Box(parent, 0, 0, 100, 50);
  Box(popup, 0, 0, 120, 10);  // content reaches 120 to the right
  popup->Floating = true;
  popup->FloatX = 950;
  popup->FloatY = -20;
  Layout();
  EXPECT_EQ(popup->AbsX, 1000 - 120);
  EXPECT_EQ(popup->AbsY, 0);
  EXPECT_EQ(popup->FloatX, 950);
}

// A panel whose title strip lies above and a grip left of its own corner, pushed past each edge of the
// 1000 x 800 screen: its whole content, title and grip included, stays inside.
TEST_F(LayoutTest, FloatingWidgetWithContentAboveAndLeftStaysWhollyOnTheScreen) {
  const struct {
    float floatX, floatY;
    float absX, absY;
  } cases[] = {
      {950, 300, 1000 - 100, 300},  // right edge: the panel's own right side at the screen's
      {300, 790, 300, 800 - 50},    // bottom edge: its foot at the screen's
      {-50, -50, 8, 16},            // top left: the grip and the title inside
  };
  for (const auto& c : cases) {
    BaseWidget* parent = Box(nullptr, 0, 0, 10, 10);
    BaseWidget* popup = Box(parent, 0, 0, 100, 50);
    Box(popup, 0, -16, 100, 16);  // the title strip
    Box(popup, -8, 0, 8, 50);     // a grip along the left side
    popup->Floating = true;
    popup->FloatX = c.floatX;
    popup->FloatY = c.floatY;
    Layout();
    EXPECT_EQ(popup->AbsX, c.absX) << c.floatX << ", " << c.floatY;
    EXPECT_EQ(popup->AbsY, c.absY) << c.floatX << ", " << c.floatY;
  }
}

TEST_F(LayoutTest, FloatingWidgetDropsBackWhenLeftAndNotHeldOrPinned) {
  BaseWidget* parent = Box(nullptr, 0, 0, 10, 10);
  BaseWidget* popup = Box(parent, 0, 0, 100, 50);
  popup->Floating = true;
  popup->FloatX = popup->FloatY = 300;
  Layout();
  Move(310, 310);
  parent->DrawTree();
  EXPECT_TRUE(popup->Floating);  // hovered
  Move(900, 700);
  platform::SetMouseButton(VK_LBUTTON, true);
  parent->DrawTree();
  EXPECT_TRUE(popup->Floating);  // button held
  platform::SetMouseButton(VK_LBUTTON, false);
  popup->Pinned = true;
  parent->DrawTree();
  EXPECT_TRUE(popup->Floating);  // pinned
  popup->Pinned = false;
  parent->DrawTree();
  EXPECT_FALSE(popup->Floating);
  EXPECT_TRUE(popup->Visible);
  Layout();
  EXPECT_EQ(popup->AbsX, 0);
}

TEST_F(LayoutTest, InvisibleWidgetsRunNoDrawCallbackAndNestedOnTopIsNotDrawn) {
  std::vector<std::string> log;
  Probe* top = MakeProbe(nullptr, &log, "top", Rct(0, 0, 10, 10), kWidgetDraw);
  Probe* hidden = MakeProbe(top, &log, "hidden", Rct(0, 0, 10, 10), kWidgetDraw);
  MakeProbe(hidden, &log, "under hidden", Rct(0, 0, 10, 10), kWidgetDraw);
  Probe* list = MakeProbe(top, &log, "ontop", Rct(0, 0, 10, 10), kWidgetDraw);
  Probe* nested = MakeProbe(list, &log, "nested ontop", Rct(0, 0, 10, 10), kWidgetDraw);
  MakeProbe(top, &log, "last", Rct(0, 0, 10, 10), kWidgetDraw);
  hidden->Visible = false;
  list->OnTop = nested->OnTop = true;
  top->DrawTree();
  top->DrawOnTop();
  EXPECT_EQ(log, (std::vector<std::string>{"top", "last", "ontop"}));
}

}  // namespace
