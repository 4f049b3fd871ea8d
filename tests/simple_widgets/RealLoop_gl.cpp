// The widgets in the real message loop: desktop events go through PeekMessage, HandleWidgetMessage takes
// what a widget consumes and the rest is translated and dispatched to the window procedure, as the main
// loop does. One case drives the real window with xdotool on an X server (Xvfb), when there is one.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include "platform/win/Messages.h"
#include "platform/win/Process.h"
#include "platform/win/Time.h"
#include "simple_widgets/MessageLoop.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "simple_widgets/WidgetsFolder.h"
#include "WidgetGl.h"
#include "support/SdlMouse.h"

namespace {

using widget_gl::RS;

// Counts releases over a widget.
struct Clicks : BaseWidget {
  int count = 0;
  bool Released() {
    ++count;
    return true;
  }
};

class RealLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    RS();
    ClearActiveWidgets();
    ResetWidgetInput();
    WidgetShell() = WidgetShellHooks();
    window = SDL_GetWindowFromID(WindowId());
    ASSERT_NE(window, nullptr);
    Pump();
  }
  void TearDown() override { ClearActiveWidgets(); }

  static Uint32 WindowId() {
    for (Uint32 i = 1; i < 256; ++i)
      if (SDL_GetWindowFromID(i)) return i;
    return 0;
  }
  // The main loop's handling of every waiting message; returns how many the widgets consumed.
  int Pump() {
    int consumed = 0;
    MSG m;
    while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (HandleWidgetMessage(m)) {
        ++consumed;
        continue;
      }
      ++passedOn;
      platform::TranslateMessage(&m);
      platform::DispatchMessage(&m);
    }
    // A frame: layout and drawing, then the purge.
    IRS->BeginFrame();
    DrawActiveWidgets();
    IRS->EndFrame();
    WidgetsFrame();
    return consumed;
  }
  void Push(Uint32 type, int x, int y) {
    ASSERT_TRUE(test_support::PushLeftMouseEvent(SDL_GetWindowID(window), type, x, y));
  }
  void Click(int x, int y) {
    Push(SDL_MOUSEMOTION, x, y);
    Push(SDL_MOUSEBUTTONDOWN, x, y);
    Push(SDL_MOUSEBUTTONUP, x, y);
  }
  Clicks* Button(float x, float y, float w, float h) {
    auto* b = new Clicks;
    b->Rect = Rct(x, y, w, h);
    b->AddCallback(514, Callback<Clicks>(b, &Clicks::Released));
    AddActiveWidget(b);
    return b;
  }

  SDL_Window* window = nullptr;
  int passedOn = 0;
};

TEST_F(RealLoop, ClickOverAWidgetIsConsumedAndElsewhereReachesTheWindowProcedure) {
  Clicks* button = Button(10, 10, 40, 20);
  Pump();
  Click(20, 15);
  passedOn = 0;
  Pump();
  EXPECT_EQ(button->count, 1);
  EXPECT_EQ(MouseX, 20);
  EXPECT_FALSE(LeftButtonDown);
  Click(100, 100);
  passedOn = 0;
  EXPECT_EQ(Pump(), 0);
  EXPECT_EQ(button->count, 1);
  EXPECT_EQ(passedOn, 3);
}

// The main loop's frames decide whether the widgets are on screen: while another editor window of the shell
// is shown (its frames draw no simple widgets) a click where a widget stood, or a key, reaches the window,
// not the widget; a modal widget still takes them; once a frame draws the widgets again, they take them again.
TEST_F(RealLoop, WidgetsTheLastFrameDidNotDrawLetClicksAndKeysPass) {
  Clicks* button = Button(10, 10, 40, 20);
  int keys = 0;
  struct KeyCount : BaseWidget {
    int* keys = nullptr;
    bool Pressed() {
      ++*keys;
      return true;
    }
  };
  auto* hotKeys = new KeyCount;
  hotKeys->keys = &keys;
  hotKeys->Rect = Rct(0, 0, 1, 1);
  hotKeys->AddCallback(0x100, Callback<KeyCount>(hotKeys, &KeyCount::Pressed));
  AddActiveWidget(hotKeys);
  auto key = [&] { ASSERT_TRUE(platform::PostMessage(nullptr, WM_KEYDOWN, 'O', 0)); };
  auto turns = [&](bool drawWidgets) {
    int frames = 0;
    MessageLoopSteps steps;
    steps.Finished = [&] { return frames >= 4; };
    steps.Frame = [&] {
      if (drawWidgets) DrawActiveWidgets();
      IRS->EndFrame();
      ++frames;
    };
    RunMessageLoop(steps);
  };
  turns(false);
  EXPECT_FALSE(ActiveWidgetsOnScreen());
  Click(20, 15);
  key();
  turns(false);
  EXPECT_EQ(button->count, 0) << "the hidden widget took the click";
  EXPECT_EQ(keys, 0) << "the hidden widget took the key";
  button->Modal = true;
  Click(20, 15);
  turns(false);
  EXPECT_EQ(button->count, 1) << "a modal widget is offered the click";
  button->Modal = false;
  turns(true);
  EXPECT_TRUE(ActiveWidgetsOnScreen());
  Click(20, 15);
  key();
  turns(true);
  EXPECT_EQ(button->count, 2);
  EXPECT_EQ(keys, 1);
}

TEST_F(RealLoop, CheckBoxTogglesOnPressAndReleaseOverIt) {
  bool checked = false;
  auto* check = new TextWidget;
  check->Text = "Snap";
  check->Rect = Rct(10, 40, 80, 20);
  check->CheckTarget = &checked;
  AddActiveWidget(check);
  Pump();
  Click(20, 50);
  Pump();
  EXPECT_TRUE(checked);
  // Pressed over it, released elsewhere after a frame away, then back: no toggle.
  Push(SDL_MOUSEMOTION, 20, 50);
  Push(SDL_MOUSEBUTTONDOWN, 20, 50);
  Push(SDL_MOUSEMOTION, 120, 120);
  Pump();
  Push(SDL_MOUSEMOTION, 20, 50);
  Push(SDL_MOUSEBUTTONUP, 20, 50);
  Pump();
  EXPECT_TRUE(checked);
}

TEST_F(RealLoop, ComboBoxListOpensAndSelectsAndAFolderOpens) {
  auto* panel = new FrameWidget;
  panel->Rect = Rct(0, 0, 128, 128);
  AddActiveWidget(panel);
  auto* combo = new ComboBox;
  combo->Rect = Rct(4, 4, 100, 18);
  panel->AddSubWidget(combo);
  int32_t choice = 0;
  combo->SelectionVar = &choice;
  combo->MaxListHeight = 100;  // half the 128-pixel window less 50 would scroll two items
  combo->AddItem("#first", nullptr);
  combo->AddItem("#second", nullptr);
  auto* folder = new WidgetsFolder;
  folder->Rect = Rct(4, 90, 100, 16);
  folder->Text = "Folder";
  panel->AddSubWidget(folder);
  auto* inside = new BaseWidget;
  inside->Rect = Rct(0, 0, 50, 10);
  folder->AddSubWidget(inside);
  Pump();
  Click(30, 12);
  Pump();  // a click within one frame: the release must not land on the list being opened
  ASSERT_TRUE(combo->DropList->Visible);
  BaseWidget* second = combo->DropList->SubWidgets[1];
  Click(int(second->AbsX) + 5, int(second->AbsY) + 3);
  Pump();
  EXPECT_EQ(choice, 1);
  EXPECT_FALSE(combo->DropList->Visible);
  EXPECT_STREQ(combo->Display->Text.c_str(), "second");
  Click(20, 97);
  Pump();
  EXPECT_TRUE(folder->Open);
  EXPECT_TRUE(inside->Visible);
}

// On an X server the window is made a real X window (ctest runs each case as a process of its own, so the
// driver is chosen before the first window).
class RealLoopOnX : public RealLoop {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display && *display && platform::IsOnPath("xdotool") && !SDL_WasInit(SDL_INIT_VIDEO))
      ::setenv("SDL_VIDEODRIVER", "x11", 1);
    RealLoop::SetUp();
  }
};

TEST_F(RealLoopOnX, XdotoolClickOnTheRealWindow) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || !platform::IsOnPath("xdotool") ||
      std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") != "x11")
    GTEST_SKIP() << "needs an X server, xdotool and SDL_VIDEODRIVER=x11";
  Clicks* button = Button(10, 10, 60, 40);
  Pump();
  int x = 0, y = 0;
  SDL_GetWindowPosition(window, &x, &y);
  ASSERT_EQ(platform::StartProcess({"xdotool", "mousemove", std::to_string(x + 30), std::to_string(y + 25), "click",
                                    "1"},
                                   true),
            0);
  // The X server delivers the events in its own time: poll the loop for a bounded while.
  for (int i = 0; i < 200 && button->count == 0; ++i) {
    Pump();
    platform::Sleep(10);
  }
  EXPECT_EQ(button->count, 1);
}

}  // namespace
