// The scene editor in the real program, reached through Escape and the shell's menu: with the camera
// controller brought down to its low view, the sky above the horizon and the ground below it, with the
// translucent blue cursor patch on the ground under the pointer, following it; T hides the ground and a
// second T shows it again.
#include <gtest/gtest.h>

#include "app/milestone/EditorShellSession.h"

namespace {

using namespace milestone;

// The patch adds pure blue onto the brownish grey ground; the sky runs from blue to a pale haze, green
// above red throughout.
bool Blue(uint32_t rgb) {
  const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
  return b > r + 80 && g <= r;
}
bool Sky(uint32_t rgb) {
  const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
  return b > r + 30 && g > r + 15;
}
bool Ground(uint32_t rgb) {
  const int r = int(rgb >> 16 & 0xFF), b = int(rgb & 0xFF);
  return r >= b && r < 200;
}

class EditorShellScene : public EditorShellSession {
 protected:
  void OpenSceneEditorInLowView() {
    ShowShellMenu();
    Click(100, 58 + 24 * 1);  // the menu's second button, "Scene editor"
    // Page Down held brings the camera controller down to its low, level view, which shows the horizon. It is
    // held until the horizon shows: a loaded machine can spend the first seconds of the editor in one frame,
    // and a press and release read in one frame move nothing (the low view is a limit, so holding on is safe).
    MoveTo(600, 600);
    ASSERT_EQ(X({"xdotool", "keydown", "Next"}), 0);
    std::this_thread::sleep_for(2000ms);
    Eventually([&] { return HorizonShows(Shot()); }, 30000ms);
    ASSERT_EQ(X({"xdotool", "keyup", "Next"}), 0);
    Settle();
  }
  static bool HorizonShows(const Picture& p) {
    const int h = p.width > 0 ? Horizon(p, p.width - 60) : 0;
    return h > 100 && h < p.height - 100;
  }
  // The row where the sky ends in a column: the first row from the top that is no longer sky.
  static int Horizon(const Picture& p, int x) {
    int y = 0;
    while (y < p.height && Sky(p.At(x, y))) ++y;
    return y;
  }
  // The middle of the run of patch pixels on a row that crosses the patch's centre; -1 when the run is
  // missing or touches an edge of the picture. A line of the ground at one depth keeps its proportions on
  // the screen, so the run is centred on the point under the pointer.
  static int PatchMiddle(const Picture& p, int y, int around) {
    int left = around, right = around;
    if (!Blue(p.At(around, y))) return -1;
    while (left > 0 && Blue(p.At(left - 1, y))) --left;
    while (right < p.width - 1 && Blue(p.At(right + 1, y))) ++right;
    return left == 0 || right == p.width - 1 ? -1 : (left + right) / 2;
  }
};

TEST_F(EditorShellScene, ShowsTheSkyAboveTheGroundWithThePatchUnderThePointer) {
  Start({});
  OpenSceneEditorInLowView();
  // The low view's horizon shows once the camera has come down (later on a loaded machine).
  Picture shot;
  Eventually([&] { return HorizonShows(shot = Shot()); }, 20000ms);
  ASSERT_GT(shot.width, 0);

  // Beside the sprite palette, in a column the patch does not reach: sky down to the horizon, ground below.
  const int x = shot.width - 60;
  const int horizon = Horizon(shot, x);
  ASSERT_GT(horizon, 100);
  ASSERT_LT(horizon, shot.height - 100);
  for (int y : {40, horizon / 2, horizon - 10}) EXPECT_TRUE(Sky(shot.At(x, y))) << y;
  for (int y = horizon + 5; y < horizon + 60; y += 10)
    EXPECT_TRUE(Ground(shot.At(x, y))) << std::hex << shot.At(x, y) << std::dec << " at " << y;

  // The patch: blue added onto the ground, centred under the pointer, and it follows the pointer.
  EXPECT_TRUE(Blue(shot.At(600, 600))) << std::hex << shot.At(600, 600);
  EXPECT_FALSE(Blue(shot.At(x, horizon + 5)));
  for (int px : {350, 700}) {
    const int py = horizon + 70;
    MoveTo(px, py);
    int middle = -1;
    EXPECT_TRUE(Eventually([&] { return std::abs((middle = PatchMiddle(Shot(), py, px)) - px) <= 12; }, 10000ms))
        << "pointer at " << px << ", patch at " << middle;
  }

  // T hides the ground (the sky box shows below the horizon too); a second T brings it back.
  Key("t");
  uint32_t below = 0;
  EXPECT_TRUE(Eventually([&] { return !Ground(below = Shot().At(x, horizon + 30)); }, 10000ms)) << std::hex << below;
  Key("t");
  EXPECT_TRUE(Eventually([&] { return Ground(below = Shot().At(x, horizon + 30)); }, 10000ms)) << std::hex << below;
  EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
