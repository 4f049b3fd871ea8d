// The algorithm debugger in the real program, reached through Escape and the shell's menu: it draws the
// ground; before C there is no frustum to see; C in the camera controller's low view freezes the camera's
// frustum, which shows as a translucent yellow volume once the camera has risen to its high view. The
// toolbar's "Backdrop" check box takes the sky and the ground away and brings them back, click by click.
#include <gtest/gtest.h>

#include "app/milestone/EditorShellSession.h"

namespace {

using namespace milestone;

int R(uint32_t c) { return int(c >> 16 & 0xFF); }
int G(uint32_t c) { return int(c >> 8 & 0xFF); }
int B(uint32_t c) { return int(c & 0xFF); }
// The brownish grey ground: red above blue; yellow laid over it lifts green well above blue.
bool Ground(uint32_t c) { return R(c) > B(c) + 8 && G(c) < B(c) + 25; }
bool YellowOverGround(uint32_t c) { return G(c) > B(c) + 30 && R(c) > B(c) + 30; }

class EditorShellDebugger : public EditorShellSession {
 protected:
  void OpenDebugger() {
    ShowShellMenu();
    Click(100, 58 + 24 * 3);  // the menu's fourth button, "Debugger"
    MoveTo(600, 600);
    Settle();
  }
  // The debugger's view once its ground shows (its first frames can come well after the menu's click on a
  // loaded machine); the last picture taken when it never does.
  Picture DebuggerShown() {
    Picture shot;
    Eventually([&] {
      shot = Shot();
      return shot.width > 0 && Count(shot, Ground) > Count(shot, [](uint32_t) { return true; }) * 9 / 10;
    });
    return shot;
  }
  void Hold(const char* key, std::chrono::milliseconds time) {
    ASSERT_EQ(X({"xdotool", "keydown", key}), 0);
    std::this_thread::sleep_for(time);
    ASSERT_EQ(X({"xdotool", "keyup", key}), 0);
    Settle();
  }
  // Pixels below the inspector and the toolbar and above the frame-rate text that pass the test, on a grid of 8.
  template <class Test>
  static int Count(const Picture& p, Test test) {
    int n = 0;
    for (int y = 200; y < p.height - 24; y += 8)
      for (int x = 0; x < p.width; x += 8) n += test(p.At(x, y));
    return n;
  }
};

TEST_F(EditorShellDebugger, FreezesTheFrustumAndShowsItFromAnotherPlace) {
  Start({});
  OpenDebugger();
  const Picture first = DebuggerShown();
  ASSERT_GT(first.width, 0);
  const int all = Count(first, [](uint32_t) { return true; });
  EXPECT_GT(Count(first, Ground), all * 9 / 10) << "the ground fills the view";
  EXPECT_EQ(Count(first, YellowOverGround), 0) << "the frozen frustum starts as a point";

  Hold("Next", 2000ms);  // down to the low, level view
  Key("c");
  Hold("Prior", 2000ms);  // back up: the frozen volume lies ahead, below the camera
  const Picture moved = Shot();
  const int yellow = Count(moved, YellowOverGround);
  EXPECT_GT(yellow, all / 10);
  EXPECT_LT(yellow, all * 9 / 10) << "the volume, not the whole view";

  EXPECT_EQ(Quit(), 0) << Log();
}

TEST_F(EditorShellDebugger, BackdropCheckBoxTogglesOnEveryClick) {
  Start({});
  OpenDebugger();
  const Picture first = DebuggerShown();
  ASSERT_GT(first.width, 0);
  const int all = Count(first, [](uint32_t) { return true; });
  ASSERT_GT(Count(first, Ground), all * 9 / 10) << "the ground fills the view";

  // The box of "Backdrop" in the toolbar at (430, 4) of the view port; each click ends with the pointer
  // back over the view, as a user's would.
  const bool shown[] = {false, true, false, true};
  for (bool expected : shown) {
    Click(508, 19);
    MoveTo(600, 600);
    int ground = -1;
    if (expected)
      EXPECT_TRUE(Eventually([&] { return (ground = Count(Shot(), Ground)) > all * 9 / 10; }, 10000ms))
          << "the backdrop is back: " << ground << " of " << all;
    else
      EXPECT_TRUE(Eventually([&] {
        const Picture now = Shot();
        return now.width > 0 && (ground = Count(now, Ground)) == 0;
      }, 10000ms))
          << "the backdrop is off: " << ground;
  }
  EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
