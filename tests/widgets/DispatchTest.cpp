// Input dispatch through the widget tree and the main frame: coordinates, the first consumer, keys with a
// focus holder, focus changes, drags and drops.
#include <gtest/gtest.h>

#include "widgets/Window.h"
#include "widgets/WidgetTestSupport.h"

namespace {

using namespace widget_test;

// All three probes write to one shared log, which shows the order of events across widgets. Each
// probe also keeps its own list.
class DispatchTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    root.SetExt(0, 0, 400, 300);
    a.Name = "a";
    b.Name = "b";
    a.Shared = b.Shared = root.Shared = &events;
    root.Name = "root";
  }
  Probe root, a, b;
  std::vector<std::string> events;
};

TEST_F(DispatchTest, ChildWithoutTrackOutsideIsHitTestedInItsOwnCoordinates) {
  a.SetExt(100, 100, 50, 50);
  a.SetFlag(WF_TRACK_OUTSIDE, false);
  root.LinkChild(&a);
  root.mouse_lb_down(120, 130);
  // This point is outside the child, which must not see it. The first one arrives less the child's
  // origin: 120 - 100 and 130 - 100.
  root.mouse_lb_down(10, 10);
  EXPECT_EQ(a.Events, (std::vector<std::string>{"a:lb(20,30)"}));
}

TEST_F(DispatchTest, TrackOutsideChildSeesEveryEventInItsOwnCoordinates) {
  // The track-outside flag is left as constructed, which is on, so even a point outside arrives,
  // as 10 - 100 = -90.
  a.SetExt(100, 100, 50, 50);
  root.LinkChild(&a);
  root.mouse_lb_down(10, 10);
  EXPECT_EQ(a.Events, (std::vector<std::string>{"a:lb(-90,-90)"}));
}

TEST_F(DispatchTest, FirstConsumerStopsTheRest) {
  root.LinkChild(&a);
  root.LinkChild(&b);
  // Once a consumes the press, neither b nor root nor root's signal gets it. Otherwise children
  // come in link order, then the parent, then its signal.
  a.Consume = true;
  int signalled = 0;
  root.InputSignals[WI_MOUSE_LB_DOWN].Connect([&] { ++signalled; });
  EXPECT_TRUE(root.mouse_lb_down(5, 5));
  EXPECT_EQ(events, (std::vector<std::string>{"a:lb(5,5)"}));
  EXPECT_EQ(signalled, 0);
  a.Consume = false;
  events.clear();
  EXPECT_FALSE(root.mouse_lb_down(5, 5));
  EXPECT_EQ(events, (std::vector<std::string>{"a:lb(5,5)", "b:lb(5,5)", "root:lb(5,5)"}));
  EXPECT_EQ(signalled, 1);
}

TEST_F(DispatchTest, HiddenOrDisabledChildAndItsSubtreeGetNothing) {
  Probe inner;
  inner.Name = "inner";
  inner.Shared = &events;
  root.LinkChild(&a);
  a.LinkChild(&inner);
  // Only a is disabled, but inner below it is cut off too, while root still handles both events.
  a.SetFlag(WF_ENABLED, false);
  root.mouse_lb_down(1, 1);
  root.key_down('A', 0);
  EXPECT_EQ(events, (std::vector<std::string>{"root:lb(1,1)", "root:key(65,0)"}));
}

TEST_F(DispatchTest, FocusedFieldGetsAKeyOnce) {
  MainFrame frame;
  frame.LinkChild(&a);
  frame.LinkChild(&b);
  b.SetFocus(true);
  // Taking the focus writes to the log as well, so it is cleared before the keys.
  events.clear();
  // The focus holder is asked first and then skipped in the walk over the tree, so b appears once.
  // If it consumes the key, the walk does not happen.
  frame.key_down('K', 0);
  EXPECT_EQ(events, (std::vector<std::string>{"b:key(75,0)", "a:key(75,0)"}));
  events.clear();
  b.Consume = true;
  EXPECT_TRUE(frame.char_('k', 0));
  EXPECT_EQ(events, (std::vector<std::string>{"b:char(107,0)"}));
}

TEST_F(DispatchTest, SetFocusOrderAndLettingGoLeavesNoHolder) {
  int gainedB = 0, lostA = 0;
  b.FocusGained.Connect([&] { events.push_back("b:FocusGained"); ++gainedB; });
  a.FocusLost.Connect([&] { events.push_back("a:FocusLost"); ++lostA; });
  a.SetFocus(true);
  events.clear();
  // The old holder hears of its loss, by handler and then signal, before the new one is told.
  b.SetFocus(true);
  EXPECT_EQ(events, (std::vector<std::string>{"a:lost(0,0)", "a:FocusLost", "b:focus(0,0)", "b:FocusGained"}));
  EXPECT_FALSE(a.IsFocused());
  EXPECT_TRUE(b.IsFocused());
  // Focusing the holder again is a no-op and fires no second signal.
  b.SetFocus(true);
  EXPECT_EQ(gainedB, 1);
  b.SetFocus(false);
  EXPECT_FALSE(b.IsFocused());
  EXPECT_EQ(KeyboardFocus, nullptr);
}

TEST_F(DispatchTest, DropReachesNestedWidgetsOuterFirstButNotTheFrame) {
  MainFrame* frame = GetMainFrame();
  Probe outer, inner, source;
  outer.Name = "outer";
  inner.Name = "inner";
  source.Name = "source";
  outer.Shared = inner.Shared = &events;
  outer.SetExt(10, 10, 100, 100);
  inner.SetExt(20, 20, 30, 30);
  source.SetExt(300, 300, 20, 20);
  source.DragSource = true;
  frame->LinkChild(&outer);
  outer.LinkChild(&inner);
  frame->LinkChild(&source);
  frame->mouse_rb_down(305, 305);
  EXPECT_TRUE(source.GetFlag(WF_DRAGGING));
  // Each widget gets the point in its own coordinates: outer 40 - 10 and 45 - 10, then inner less
  // another 20 each.
  frame->mouse_rb_up(40, 45);
  EXPECT_EQ(events, (std::vector<std::string>{"outer:drop(30,35)", "inner:drop(10,15)"}));
  // The drop ends the drag: the source no longer follows the mouse.
  EXPECT_FALSE(source.GetFlag(WF_DRAGGING));
  frame->mouse_move(50, 50, 0);
  frame->mouse_move(90, 90, 0);
  EXPECT_EQ(source.Left, 300.0f);
  // The shared main frame outlives these local widgets, so they are unlinked before they are
  // destroyed.
  frame->UnlinkChild(&outer);
  frame->UnlinkChild(&source);
}

TEST_F(DispatchTest, MiddleButtonMovesADraggableWindowByThePrecedingMoves) {
  MainFrame frame;
  Window w;
  w.SetExt(10, 10, 50, 50);
  frame.LinkChild(&w);
  frame.mouse_move(20, 20, 0);
  // Repeating the point makes the last mouse difference (0, 0), which is what the first move of
  // the drag applies.
  frame.mouse_move(20, 20, 0);
  frame.mouse_mb_down(60, 60);  // the far corner (50, 50) counts as inside
  EXPECT_TRUE(w.GetFlag(WF_DRAGGING));
  EXPECT_EQ(DragButtons, 2u);
  frame.mouse_move(25, 27, 0);  // moves by the previous difference (0, 0), then records (25, 27)
  frame.mouse_move(30, 30, 0);  // moves by (5, 7)
  EXPECT_EQ(w.Left, 15.0f);
  EXPECT_EQ(w.Top, 17.0f);
  frame.mouse_mb_up(30, 30);
  EXPECT_FALSE(w.GetFlag(WF_DRAGGING));
  EXPECT_EQ(DragButtons, 0u);

  Window far;
  far.SetExt(100, 100, 50, 50);
  frame.LinkChild(&far);
  // In the window's coordinates this is (51, 51), one past the corner that still counted above.
  frame.mouse_mb_down(151, 151);
  EXPECT_FALSE(far.GetFlag(WF_DRAGGING));
}

TEST_F(DispatchTest, MainFrameClearsWithTheGuiColourAndAttachesTheShellOnce) {
  int attached = 0;
  MainFrameFirstDrawHook = [](MainFrame*) {};
  // The hook is a lambda without captures, so it reaches the local counter through this static
  // pointer.
  static int* counter;
  counter = &attached;
  MainFrameFirstDrawHook = [](MainFrame*) { ++*counter; };
  // An earlier test may have drawn the main frame already; this makes the next draw count as the
  // first again.
  ResetMainFrameFirstDraw();
  DrawMainFrame();
  DrawMainFrame();
  // The hook writes through a pointer to a local, so it must be gone before the test returns.
  MainFrameFirstDrawHook = nullptr;
  EXPECT_EQ(attached, 1);
  ASSERT_EQ(rs.Clears.size(), 2u);
  EXPECT_EQ(rs.Clears[0], 0xFF2B2D3Bu);  // alpha 255, red 43, green 45, blue 59
  EXPECT_TRUE(rs.ClearedTarget);
  EXPECT_FALSE(rs.ClearedStencil);
  EXPECT_EQ(GetMainFrame()->Width, 1024.0f);  // kept aligned to the viewport
}

TEST_F(DispatchTest, WidgetAtFindsThePreOrderFirst) {
  MainFrame frame;
  frame.SetExt(0, 0, 500, 500);
  a.SetExt(10, 10, 100, 100);
  b.SetExt(5, 5, 10, 10);
  frame.LinkChild(&a);
  a.LinkChild(&b);
  // All three widgets hold the point, and the parent is tested before its children, so the
  // outermost wins.
  EXPECT_EQ(frame.WidgetAt(16, 16), &frame);
  frame.SetExt(0, 0, 1, 1);
  // A parent that does not hold the point does not hide its children from the search.
  EXPECT_EQ(frame.WidgetAt(16, 16), &a);
  a.SetExt(10, 10, 1, 1);
  // The origins add up: b starts at 10 + 5 = 15 and is 10 wide, so it holds 16 although a no
  // longer does.
  EXPECT_EQ(frame.WidgetAt(16, 16), &b);
}

}  // namespace
