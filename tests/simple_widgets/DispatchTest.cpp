// The message hook: the order in which widgets are offered messages, modal and OnTop widgets, keys, the
// camera-drag release, hints and check boxes.
#include <gtest/gtest.h>

#include "WidgetInput.h"
#include "platform/win/Cursor.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/TextWidget.h"
#include "support/TestSupport.h"

namespace {

using namespace widget_test;
using Log = std::vector<std::string>;

class DispatchTest : public WidgetTest {};

TEST_F(DispatchTest, ClickGoesToLaterSiblingThenEarlierThenParent) {
  Log log;
  Probe* parent = MakeProbe(nullptr, &log, "parent", Rct(0, 0, 100, 100), 513);
  MakeProbe(parent, &log, "earlier", Rct(10, 10, 50, 50), 513);
  Probe* later = MakeProbe(parent, &log, "later", Rct(20, 20, 50, 50), 513);
  Layout();
  EXPECT_FALSE(Down(30, 30));
  EXPECT_EQ(log, (Log{"later", "earlier", "parent"}));
  log.clear();
  later->answer = true;
  EXPECT_TRUE(Down(30, 30));
  EXPECT_EQ(log, (Log{"later"}));
}

TEST_F(DispatchTest, OnTopSubtreeIsOfferedBeforeEveryOtherTree) {
  Log log;
  Probe* first = MakeProbe(nullptr, &log, "first", Rct(0, 0, 100, 100), 513);
  MakeProbe(nullptr, &log, "second", Rct(0, 0, 100, 100), 513);
  Probe* list = MakeProbe(first, &log, "droplist", Rct(10, 10, 50, 50), 513);
  list->OnTop = true;
  Layout();
  Down(20, 20);
  EXPECT_EQ(log, (Log{"droplist", "second", "first"}));
}

TEST_F(DispatchTest, ModalWidgetBlocksOthersAndTheMessageGoesOn) {
  Log log;
  MakeProbe(nullptr, &log, "outside", Rct(0, 0, 100, 100), 513);
  Probe* dialog = MakeProbe(nullptr, &log, "dialog", Rct(200, 200, 100, 100), 513);
  MakeProbe(nullptr, &log, "keys", Rct(0, 0, 10, 10), 256);
  MakeProbe(dialog, &log, "dialogkeys", Rct(0, 0, 10, 10), 256);
  dialog->Modal = true;
  Layout();
  EXPECT_FALSE(Down(50, 50));  // not consumed: the window procedure gets it
  EXPECT_TRUE(log.empty());
  Down(250, 250);
  EXPECT_EQ(log, (Log{"dialog"}));
  log.clear();
  Key('A');
  EXPECT_EQ(log, (Log{"dialogkeys"}));
  dialog->Visible = false;
  log.clear();
  Down(50, 50);
  EXPECT_EQ(log, (Log{"outside"}));
}

TEST_F(DispatchTest, KeysFirstWidgetIsOfferedFirstThenEveryWidgetAgain) {
  Log log;
  Probe* a = MakeProbe(nullptr, &log, "a", Rct(0, 0, 10, 10), 256);
  MakeProbe(nullptr, &log, "b", Rct(0, 0, 10, 10), 256);
  a->KeysFirst = true;
  EXPECT_FALSE(Key('Q'));
  EXPECT_EQ(log, (Log{"a", "b", "a"}));
  EXPECT_EQ(CurrentKey, 'Q');
}

TEST_F(DispatchTest, CameraDragReleaseReachesNoWidgetAndClearsTheButton) {
  Log log;
  MakeProbe(nullptr, &log, "button", Rct(0, 0, 100, 100), 514);
  Layout();
  Down(10, 10);
  EXPECT_TRUE(LeftButtonDown);
  WidgetShell().CameraDragMode = [] { return 1; };
  EXPECT_TRUE(Up(10, 10));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(LeftButtonDown);
}

TEST_F(DispatchTest, CoordinatesAreSignedAndTheWheelIsHitWhereTheCursorIs) {
  Log log;
  MakeProbe(nullptr, &log, "left", Rct(-50, -50, 40, 40), 513);
  Probe* wheel = MakeProbe(nullptr, &log, "wheel", Rct(0, 0, 100, 100), 522);
  wheel->answer = true;
  Layout();
  Down(-20, -20);
  EXPECT_EQ(MouseX, -20);
  EXPECT_EQ(log, (Log{"left"}));
  log.clear();
  Move(50, 50);
  // The wheel's lParam holds screen coordinates far from the widget: it is hit where the cursor is.
  EXPECT_TRUE(Send(WM_MOUSEWHEEL, 3000, 3000, MAKEWPARAM(0, -120)));
  EXPECT_EQ(WheelDelta, -120);
  EXPECT_EQ(log, (Log{"wheel"}));
}

TEST_F(DispatchTest, ClippingParentHidesOutsideChildrenUnlessTheyCapture) {
  Log log;
  Probe* parent = MakeProbe(nullptr, &log, "parent", Rct(0, 0, 50, 50), 513);
  Probe* outside = MakeProbe(parent, &log, "outside", Rct(100, 0, 20, 20), 513);
  Layout();
  Down(110, 5);
  EXPECT_EQ(log, (Log{"outside"}));
  parent->ClipSubWidgets = true;
  log.clear();
  Down(110, 5);
  EXPECT_TRUE(log.empty());
  outside->MouseCapture = true;
  Down(400, 400);
  EXPECT_EQ(log, (Log{"outside"}));
}

TEST_F(DispatchTest, HintOfTheTopmostHoveredWidgetAndNoneWithHintsOff) {
  BaseWidget* panel = Box(nullptr, 0, 0, 100, 100);
  BaseWidget* button = Box(panel, 0, 0, 20, 20);
  panel->Hint = "panel hint";
  Layout();
  Move(10, 10);
  EXPECT_STREQ(HintText.c_str(), "panel hint");
  button->Hint = "button hint";
  Move(11, 10);
  EXPECT_STREQ(HintText.c_str(), "button hint");
  WidgetShell().ShowHints = false;
  Move(12, 10);
  EXPECT_EQ(HintText.len, 0);
}

TEST_F(DispatchTest, CheckTogglesOnlyOnPressAndReleaseOverIt) {
  bool checked = false;
  int changes = 0;
  auto* check = new TextWidget;
  check->Rect = Rct(0, 0, 100, 20);
  check->CheckTarget = &checked;
  AddActiveWidget(check);
  struct Counter : BaseWidget {
    int* n = nullptr;
    bool Changed() { return ++*n, false; }
  } counter;
  counter.n = &changes;
  check->AddCallback(kWidgetChanged, Callback<Counter>(&counter, &Counter::Changed));
  Layout();
  Down(10, 10);
  EXPECT_TRUE(Up(10, 10));
  EXPECT_TRUE(checked);
  EXPECT_EQ(changes, 1);
  // Press, leave (a frame passes with the cursor away), come back and release: no toggle.
  Down(10, 10);
  Move(300, 300);
  check->Pressed = check->MouseOver ? check->Pressed : false;  // what the frame's draw does
  Move(10, 10);
  EXPECT_FALSE(Up(10, 10));
  EXPECT_TRUE(checked);
  // A release without a press over it does not toggle either.
  EXPECT_FALSE(Up(10, 10));
  EXPECT_EQ(changes, 1);
}

TEST_F(DispatchTest, FramePressNeverReachesWhatLiesBelow) {
  Log log;
  MakeProbe(nullptr, &log, "below", Rct(0, 0, 100, 100), 513);
  auto* frame = new FrameWidget;
  frame->Rect = Rct(0, 0, 50, 50);
  AddActiveWidget(frame);
  Layout();
  EXPECT_TRUE(Down(10, 10));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(LeftButtonDown);
  EXPECT_FALSE(RightButtonDown);
}

TEST_F(DispatchTest, WidgetDestroyedByItsOwnClickStaysValidUntilTheFramePass) {
  struct SelfDestroying : BaseWidget {
    bool Click() {
      Destroy();
      return false;
    }
  };
  Log log;
  MakeProbe(nullptr, &log, "below", Rct(0, 0, 100, 100), 513);
  auto* w = new SelfDestroying;
  w->Rect = Rct(0, 0, 50, 50);
  w->AddCallback(513, Callback<SelfDestroying>(w, &SelfDestroying::Click));
  AddActiveWidget(w);
  Layout();
  EXPECT_FALSE(Down(10, 10));
  EXPECT_EQ(log, (Log{"below"}));  // the walk went on
  EXPECT_EQ(ActiveWidgets.NValues, 2);
  WidgetsFrame();
  EXPECT_EQ(ActiveWidgets.NValues, 1);
}

// A window kept by a panel from build to build reads null once the loop deletes it, however it goes (purged
// after Destroy, or the whole loop emptied), and a widget made afterwards in the same memory is not taken for
// it; a kept pointer to a widget still alive stays.
TEST_F(DispatchTest, KeptWindowReadsNullOnceTheLoopDeletesIt) {
  static FrameWidget* window = nullptr;
  static BaseWidget* other = nullptr;
  TrackWidgetPointer(window);
  TrackWidgetPointer(other);
  struct Untrack {
    ~Untrack() {
      UntrackWidgetPointer(window);
      UntrackWidgetPointer(other);
    }
  } untrack;

  window = new FrameWidget;
  other = new BaseWidget;
  AddActiveWidget(window);
  AddActiveWidget(other);
  window->Destroy();
  WidgetsFrame();
  EXPECT_EQ(window, nullptr) << "purged after Destroy";
  EXPECT_NE(other, nullptr);
  EXPECT_TRUE(SeekW(other));

  ClearActiveWidgets();
  EXPECT_EQ(other, nullptr) << "the loop emptied";

  // The memory a deleted window leaves is where the next widget of its size is likely made: that widget is
  // never the kept one.
  alignas(FrameWidget) unsigned char memory[sizeof(FrameWidget)];
  window = new (memory) FrameWidget;
  FrameWidget* const first = window;
  window->~FrameWidget();
  auto* next = new (memory) FrameWidget;
  EXPECT_EQ(static_cast<void*>(next), static_cast<void*>(first));
  EXPECT_EQ(window, nullptr);
  next->~FrameWidget();
}

TEST_F(DispatchTest, PurgeInsideACallbackStopsTheDispatch) {
  struct Purging : BaseWidget {
    bool Click() {
      ProcessWidgets();
      return false;
    }
  };
  Log log;
  MakeProbe(nullptr, &log, "below", Rct(0, 0, 100, 100), 513);
  auto* w = new Purging;
  w->Rect = Rct(0, 0, 50, 50);
  w->AddCallback(513, Callback<Purging>(w, &Purging::Click));
  AddActiveWidget(w);
  Layout();
  EXPECT_TRUE(Down(10, 10));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(WidgetTreeChanged);
}

TEST_F(DispatchTest, CursorOfTheTopmostWidgetThatHasOneAndEdgeCursorsWhileResizing) {
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into(dir.path());
  LoadLocalTexts();  // the first table load also loads the cursors
  BaseWidget* panel = Box(nullptr, 0, 0, 200, 100);
  panel->Cursor = 8;
  BaseWidget* inner = Box(panel, 10, 10, 20, 20);
  Layout();
  Move(50, 50);
  EXPECT_EQ(platform::GetCursor(), platform::LoadCursorA(nullptr, IDC_HAND));
  inner->Cursor = 10;
  Move(15, 15);
  EXPECT_EQ(platform::GetCursor(), platform::LoadCursorA(nullptr, IDC_UPARROW));
  ResizeEdges = 6;
  platform::SetMouseButton(VK_LBUTTON, true);
  Move(16, 15);
  EXPECT_EQ(platform::GetCursor(), platform::LoadCursorA(nullptr, IDC_SIZENWSE));
  platform::SetMouseButton(VK_LBUTTON, false);
  Move(17, 15);  // the button is up: the resize is over (the cursor changes with the next message)
  EXPECT_EQ(ResizeEdges, 0);
  Move(18, 15);
  EXPECT_EQ(platform::GetCursor(), platform::LoadCursorA(nullptr, IDC_UPARROW));
  ClearLocalTexts();
}

}  // namespace
