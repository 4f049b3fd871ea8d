// The painting application under a window manager (openbox, which frames windows with a title bar and
// borders), end to end: the real program on an X server of its own with the manager running on it.
//   - The window opens where it was when the program last ended: its saved rectangle ("window.txt") is the
//     same after a second start, and it lies on the screen whole.
//   - The tool options bar's orbit and zoom buttons move the camera while dragged.
// Skipped when openbox (or Xvfb, xdotool, import) is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "app/milestone/ProgramSession.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Picture;
using testing_support::ReadWholeFile;

struct SavedRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool read = false;
  bool operator==(const SavedRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

std::ostream& operator<<(std::ostream& out, const SavedRect& r) {
  return out << r.left << " " << r.top << " " << r.right << " " << r.bottom;
}

SavedRect ReadSavedRect(const fs::path& file) {
  SavedRect r;
  std::istringstream in(ReadWholeFile(file));
  r.read = static_cast<bool>(in >> r.left >> r.top >> r.right >> r.bottom);
  return r;
}

class WindowManager : public milestone::ProgramSession {
 protected:
  void SetUp() override {
    if (!platform::IsOnPath("openbox")) GTEST_SKIP() << "openbox is not installed";
    ProgramSession::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    manager_ = testing_support::Spawn({"openbox"}, {{"DISPLAY", server_->display()}}, (dir_ / "openbox.txt").string());
    ASSERT_GT(manager_, 0);
    // The manager answers for the desktops once it runs.
    ASSERT_TRUE(testing_support::PollUntil([&] { return X({"xdotool", "get_desktop"}) == 0; }, 20000ms))
        << ReadWholeFile(dir_ / "openbox.txt");
  }
  void TearDown() override {
    ProgramSession::TearDown();
    if (manager_ > 0) testing_support::WaitFor(manager_, 0ms);
  }

  // Holds the left button on the client point (x, y) and moves the pointer by (dx, dy) in steps.
  void DragFrom(int x, int y, int dx, int dy) {
    MoveTo(x, y);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(X({"xdotool", "mousedown", "1"}), 0);
    std::this_thread::sleep_for(300ms);
    for (int i = 1; i <= 6; ++i) {
      MoveTo(x + dx * i / 6, y + dy * i / 6);
      std::this_thread::sleep_for(250ms);
    }
    ASSERT_EQ(X({"xdotool", "mouseup", "1"}), 0);
    Settle();
  }

  pid_t manager_ = -1;
};

TEST_F(WindowManager, TheWindowReopensWhereItWasAndTheBarsOrbitAndZoomButtonsMoveTheCamera) {
  const fs::path saved = data_ / "window.txt";
  fs::remove(saved);
  Start({});
  ASSERT_EQ(Quit(), 0) << Log();
  const SavedRect first = ReadSavedRect(saved);
  ASSERT_TRUE(first.read) << ReadWholeFile(saved);
  EXPECT_GE(first.left, 0) << first;
  EXPECT_GE(first.top, 0) << first;
  EXPECT_LE(first.right, 1024) << "on the screen whole: " << first;
  EXPECT_LE(first.bottom, 768) << "on the screen whole: " << first;

  Start({(dir_ / "plane.obj").string(), "Ok", "Yes"});
  const Picture start = Shot();
  ASSERT_GT(start.width, 0);
  Box model = ImportPlane(start);
  ASSERT_FALSE(model.empty());

  // The bar's seven buttons end at the client area's right edge, a row (24 pixels) each: orbit is the fourth
  // from the right end, zoom the second; their middle row is the options bar's.
  const Picture before = SteadyShot(Box{0, 40, start.width, start.height - 40});
  const int row = 24, barY = 35;
  DragFrom(start.width - 4 * row + row / 2, barY, 60, 0);
  const Picture orbited = SteadyShot(Box{0, 40, start.width, start.height - 40});
  EXPECT_GT(Changed(before, orbited, 0, 60, start.width - 240, start.height - 60, 8).count, 2000)
      << "the orbit button turned the view";
  DragFrom(start.width - 2 * row + row / 2, barY, 0, 60);
  const Picture zoomed = SteadyShot(Box{0, 40, start.width, start.height - 40});
  EXPECT_GT(Changed(orbited, zoomed, 0, 60, start.width - 240, start.height - 60, 8).count, 2000)
      << "the zoom button moved the camera";

  ASSERT_EQ(Quit(), 0) << Log();
  EXPECT_EQ(ReadSavedRect(saved), first) << "the window opened where it was";
}

}  // namespace
