// The ramp editors under input delivered through the widget dispatch of a parent panel: picking, dragging
// between neighbours, the end keys, the colour dialog, the weight popup and the text exchange.
#include <gtest/gtest.h>

#include <string>

#include "widgets/NumericEdit.h"
#include "widgets/RampEdit.h"
#include "widgets/WidgetTestSupport.h"

namespace {

using namespace widget_test;

uint32_t g_dialogAnswer = 0;
bool g_dialogConfirms = true;
int g_dialogCalls = 0;
bool FakeColourDialog(uint32_t, uint32_t* chosen) {
  ++g_dialogCalls;
  *chosen = g_dialogAnswer;
  return g_dialogConfirms;
}

class RampEditTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    previousDialog_ = ColorBoxDialog;
    ColorBoxDialog = &FakeColourDialog;
    g_dialogCalls = 0;
    g_dialogConfirms = true;
    panel.SetExt(0, 0, 400, 300);
  }
  void TearDown() override {
    ColorBoxDialog = previousDialog_;
    panel.ClearChildren();
    WidgetTest::TearDown();
  }
  // Places the editor at (20, 40), 200 wide, inside the panel; events go through the panel.
  void Place(Widget& w) {
    panel.LinkChild(&w);
    w.SetExt(20, 40, 200, 50);
  }
  void Click(int x, int y) {
    panel.mouse_lb_down(20 + x, 40 + y);
    panel.mouse_lb_up(20 + x, 40 + y);
  }
  Widget panel;
  bool (*previousDialog_)(uint32_t, uint32_t*) = nullptr;
};

TEST_F(RampEditTest, AHalfwayClickPicksTheLaterKey) {
  ColorRampEdit edit;
  Place(edit);
  edit.SetText("{0,FFFFFFFF},{0.5,FF808080},{1,FF000000}");
  struct {
    int x;
    int expected;
  } cases[] = {{50, 1}, {49, 0}, {150, 2}, {100, 1}, {0, 0}, {199, 2}};
  for (const auto& c : cases) {
    Click(c.x, 10);
    EXPECT_EQ(edit.Selected, c.expected) << c.x;
  }
}

TEST_F(RampEditTest, DragStaysBetweenNeighboursAndEndKeysStayPut) {
  ColorRampEdit edit;
  Place(edit);
  edit.SetText("{0,FFFFFFFF},{0.5,FF808080},{1,FF000000}");
  panel.mouse_lb_down(20 + 100, 50);
  panel.mouse_move(20 + 60, 50, 1);
  EXPECT_FLOAT_EQ(edit.Ramp.Times[1], 0.3f);
  panel.mouse_move(20 + 200, 50, 1);  // would reach the last key: stays
  EXPECT_FLOAT_EQ(edit.Ramp.Times[1], 0.3f);
  panel.mouse_lb_up(20 + 200, 50);
  EXPECT_NE(std::string(edit.GetText()).find("{0.300000,"), std::string::npos);
  // The first key: neither dragged nor deleted.
  panel.mouse_lb_down(20, 50);
  ASSERT_EQ(edit.Selected, 0);
  panel.mouse_move(20 + 40, 50, 1);
  panel.mouse_lb_up(20 + 40, 50);
  EXPECT_EQ(edit.Ramp.Times[0], 0.0f);
  edit.key_down(8, 0);
  EXPECT_EQ(edit.Ramp.Count, 3);
}

TEST_F(RampEditTest, RecolouringKeepsAlphaAndAddedKeysStartOpaque) {
  ColorRampEdit edit;
  Place(edit);
  edit.SetText("{0,80FFFFFF},{1,FF000000}");
  g_dialogAnswer = 0xFF00FF00;
  panel.mouse_lb_dbl(20 + 2, 50);
  EXPECT_EQ(edit.Ramp.GetKeyARGB(0), 0x8000FF00u);
  g_dialogAnswer = 0x00123456;  // the dialog's colour carries no alpha
  panel.mouse_rb_down(20 + 100, 50);
  ASSERT_EQ(edit.Ramp.Count, 3);
  EXPECT_EQ(edit.Ramp.GetKeyARGB(1), 0xFF123456u);
  // A cancelled dialog changes and publishes nothing.
  g_dialogConfirms = false;
  const std::string before = edit.GetText();
  panel.mouse_rb_down(20 + 150, 50);
  EXPECT_EQ(edit.Ramp.Count, 3);
  EXPECT_EQ(before, edit.GetText());
}

TEST_F(RampEditTest, ANewTextOrADeleteClearsTheSelection) {
  ColorRampEdit edit;
  Place(edit);
  edit.SetText("{0,FFFFFFFF},{0.5,FF808080},{1,FF000000}");
  Click(100, 10);
  ASSERT_EQ(edit.Selected, 1);
  edit.key_down(8, 0);
  EXPECT_EQ(edit.Ramp.Count, 2);
  // Set from outside while key 1 was selected: Backspace must not take a key of the new ramp.
  Click(100, 10);
  edit.SetText("{0,FFFFFFFF},{0.25,FF111111},{0.75,FF222222},{1,FF000000}");
  EXPECT_EQ(edit.Selected, -1);
  edit.key_down(8, 0);
  EXPECT_EQ(edit.Ramp.Count, 4);
  // A second Backspace after a delete removes nothing more.
  Click(50, 10);
  ASSERT_EQ(edit.Selected, 1);
  edit.key_down(8, 0);
  edit.key_down(8, 0);
  EXPECT_EQ(edit.Ramp.Count, 3);
}

TEST_F(RampEditTest, AlphaPopupSetsTheKeyAndHidesOnRelease) {
  AlphaRampEdit edit;
  Place(edit);
  panel.mouse_rb_down(20 + 100, 40 + 10);
  ASSERT_EQ(edit.Ramp.Count, 3);
  EXPECT_EQ(edit.Selected, 1);
  ASSERT_TRUE(edit.Popup.IsVisible());
  EXPECT_EQ(edit.Popup.Left, 100.0f);
  EXPECT_EQ(edit.Popup.Top, 10.0f);
  edit.Render();  // draws the popup: its bar becomes known
  const Rct bar = edit.Popup.BarRect;
  ASSERT_GT(bar.h, 0.0f);
  // Down to three quarters of the bar: the value 0.25 reaches the key at the next frame.
  const int y = static_cast<int>(bar.y + 0.75f * bar.h);
  panel.mouse_move(20 + 105, y, 1);
  edit.Render();
  EXPECT_NEAR(edit.Ramp.Values[1], 0.25f, 0.01f);
  panel.mouse_lb_up(20 + 105, y);
  EXPECT_FALSE(edit.Popup.IsVisible());
  EXPECT_NE(std::string(edit.GetText()).find("{0.500000,0.2"), std::string::npos);
}

TEST_F(RampEditTest, AlphaTextRoundTripThroughTheEditor) {
  AlphaRampEdit edit;
  Place(edit);
  edit.SetText("{0.000000,1.000000},{0.500000,0.250000},{1.000000,0.000000}");
  EXPECT_EQ(edit.Ramp.Count, 3);
  edit.UpdateText();
  EXPECT_STREQ(edit.GetText(), "{0.000000,1.000000},{0.500000,0.250000},{1.000000,0.000000}");
}

TEST_F(RampEditTest, WeightEditMapsHorizontalDragsWhenWide) {
  WeightEdit w;
  w.BarRect = Rct{0, 0, 100, 10};
  w.SetExt(0, 0, 100, 10);
  w.mouse_lb_down(25, 5);
  EXPECT_FLOAT_EQ(w.Weight, 0.25f);
  w.mouse_move(300, 5, 1);
  EXPECT_FLOAT_EQ(w.Weight, 1.0f);
  w.mouse_lb_up(300, 5);
  EXPECT_FALSE(w.IsVisible());
}

}  // namespace
