// The application object without a device: the window rectangle file, the application clock, error reports
// and the window messages that only change state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineLogCapture.h"
#include "render_dx9/d3dapp.h"
#include "support/TestSupport.h"

namespace {

// Stands in as the exit query for the Messages fixture. Its true answer means the close is
// refused, as the WM_CLOSE test shows by expecting 1 back.
bool RefuseExit() { return true; }

TEST(WindowRectFile, ClampsToTheCreationSize) {
  struct Case {
    const char* text;  // null: no file
    RECT expected;
  };
  // Clamping comes before the check for an empty rectangle. In "700 10 800 100" the right edge
  // drops from 800 to 640, which puts it left of 700, so the full 640 by 480 default comes back.
  // In "-10 -20 2000 300" the clamped edges still form a rectangle, so only the edges outside the
  // limits change.
  const Case cases[] = {
      {nullptr, {0, 0, 640, 480}},
      {"10 20 300 200", {10, 20, 300, 200}},
      {"-10 -20 2000 300", {0, 0, 640, 300}},
      {"5 5 700 900\n", {5, 5, 640, 480}},
      {"100 50 100 200", {0, 0, 640, 480}},   // left equal to right
      {"100 250 300 250", {0, 0, 640, 480}},  // top equal to bottom
      {"700 10 800 100", {0, 0, 640, 480}},   // left beyond the clamped right
      {"1 2 3", {0, 0, 640, 480}},            // three numbers
      {"left top right bottom", {0, 0, 640, 480}},
      {"1 2 99999999999 4", {0, 0, 640, 480}},  // out of range
      {"", {0, 0, 640, 480}},
  };
  testing_support::ScratchDir dir;
  for (const Case& c : cases) {
    // Nothing writes this name, so a case with null text reads a path that has no file.
    std::string path = dir / "missing.txt";
    if (c.text) {
      dir.Write("window.txt", c.text);
      path = dir / "window.txt";
    }
    RECT r = ReadWindowRectFile(path.c_str(), 640, 480);
    EXPECT_EQ(r.left, c.expected.left) << (c.text ? c.text : "(none)");
    EXPECT_EQ(r.top, c.expected.top) << (c.text ? c.text : "(none)");
    EXPECT_EQ(r.right, c.expected.right) << (c.text ? c.text : "(none)");
    EXPECT_EQ(r.bottom, c.expected.bottom) << (c.text ? c.text : "(none)");
  }
}

TEST(WindowRectFile, PathIsAbsoluteAndKeptAcrossDirectoryChanges) {
  // Copied into a string, so the later comparison uses the text as it was before the directory
  // change, even if both calls return the same buffer.
  const std::string before = WindowRectFilePath();
  EXPECT_EQ(before.front(), '/');
  EXPECT_NE(before.find("window.txt"), std::string::npos);
  testing_support::ScratchDir dir;
  // Declared after dir and therefore destroyed before it.
  testing_support::ChangeDir into(dir.path());
  EXPECT_EQ(std::string(WindowRectFilePath()), before);
}

TEST(AppClock, StoppedClockAdvancesByTenthsOfASecond) {
  // The clock is reached through a free function and shared between tests, so its state is set
  // here instead of assumed.
  AppClock(CLOCK_RESET);
  AppClock(CLOCK_STOP);
  ASSERT_TRUE(AppClockStopped());
  const float t0 = AppClock(CLOCK_GETAPPTIME);
  EXPECT_FLOAT_EQ(AppClock(CLOCK_GETAPPTIME), t0);
  EXPECT_EQ(AppClock(CLOCK_GETELAPSEDTIME), 0.0f);
  // The advance call itself returns 0; the step of a tenth shows only in the reads that follow.
  EXPECT_EQ(AppClock(CLOCK_ADVANCE), 0.0f);
  EXPECT_NEAR(AppClock(CLOCK_GETAPPTIME) - t0, 0.1f, 1e-4f);
  // Reading the elapsed time uses it up: the first read gives the 0.1 step, and the next gives 0
  // because the stopped clock has not moved since.
  EXPECT_NEAR(AppClock(CLOCK_GETELAPSEDTIME), 0.1f, 1e-4f);
  EXPECT_EQ(AppClock(CLOCK_GETELAPSEDTIME), 0.0f);
  // Starting again continues from the stopped time.
  AppClock(CLOCK_START);
  EXPECT_FALSE(AppClockStopped());
  // The bound sits just under 0.1 to leave room for float rounding, and there is no upper bound
  // because the clock is running again.
  EXPECT_GE(AppClock(CLOCK_GETAPPTIME), t0 + 0.0999f);
  // Command values the clock does not know, above or below the valid ones, give -1.
  EXPECT_EQ(AppClock(7), -1.0f);
  EXPECT_EQ(AppClock(-1), -1.0f);
}

TEST(ReportError, FatalReportIsMadeOnceAndReturnsTheCode) {
  engine_test::LogCapture log;
  D3DApplication app;
  EXPECT_EQ(app.ReportError(APPERR_NOCOMPATIBLEDEVICES, MSGERR_APPMUSTEXIT), APPERR_NOCOMPATIBLEDEVICES);
  // The second fatal report still returns its own code but logs nothing, so both lines counted
  // below come from the first call.
  EXPECT_EQ(app.ReportError(D3DERR_OUTOFVIDEOMEMORY, MSGERR_APPMUSTEXIT), D3DERR_OUTOFVIDEOMEMORY);
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Could not find any compatible Direct3D devices."), std::string::npos);
  EXPECT_NE(lines[1].find("Application will now exit."), std::string::npos);
}

TEST(ReportError, TextsByCodeAndKind) {
  struct Case {
    // Unsigned because codes such as 0x8200000B do not fit a signed 32-bit value in a braced
    // initialiser; the cast to HRESULT is made at the call.
    uint32_t code;
    int kind;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0x8200000Bu, MSG_NONE, {"Could not load required media."}},
      {0x80070002u, MSG_NONE, {"Could not load required media."}},
      {0x8200000Cu, MSG_NONE, {"Could not reset the Direct3D device."}},
      {0x12345678u, MSG_NONE, {"Generic application error. Enable debug output for detailed information."}},
      {0x82000001u,
       MSGWARN_SWITCHEDTOREF,
       {"Could not initialize Direct3D.",
        "Switching to the reference rasterizer, a software device that implementsthe entire Direct3D feature set, "
        "but runs very slowly."}},
      // A driver failure is always fatal.
      {0x88760827u, MSG_NONE, {"A serious problem occured inside the display driver.", "Application will now exit."}},
  };
  for (const Case& c : cases) {
    engine_test::LogCapture log;
    // A new application for each case, since a fatal report silences later ones on the same
    // object.
    D3DApplication app;
    app.ReportError(static_cast<HRESULT>(c.code), c.kind);
    std::vector<std::string> lines = log.Lines();
    // Must stop the test on a mismatch, because the loop below indexes both lists by the logged
    // count.
    ASSERT_EQ(lines.size(), c.lines.size()) << std::hex << c.code;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(c.lines[i]), std::string::npos) << lines[i];
  }
}

// Sends messages straight to the window procedure with a null window. The application is not
// passed along, yet its fields change, so the procedure finds the object by itself and each test
// checks its own instance.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override { QueryExitHandler = &RefuseExit; }
  // The handler is global, so it is cleared to keep the refusal from reaching tests outside this
  // fixture.
  void TearDown() override { QueryExitHandler = nullptr; }
  LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) { return D3DWindowProc(nullptr, m, w, l); }
  D3DApplication app;
};

TEST_F(Messages, ActivationMinimiseAndMaximise) {
  Send(WM_ACTIVATE, WA_CLICKACTIVE);
  EXPECT_TRUE(app.active);
  Send(WM_ACTIVATE, WA_INACTIVE);
  EXPECT_FALSE(app.active);
  // Made active again first, so that the minimise below has an active state to clear.
  Send(WM_ACTIVATE, WA_ACTIVE);
  Send(WM_SIZE, SIZE_MINIMIZED);
  EXPECT_TRUE(app.minimized);
  EXPECT_FALSE(app.active);
  Send(WM_SIZE, SIZE_RESTORED);
  EXPECT_FALSE(app.minimized);
  EXPECT_TRUE(app.active);
  Send(WM_SIZE, SIZE_MAXIMIZED);
  EXPECT_TRUE(app.maximized);
  Send(WM_SIZE, SIZE_RESTORED);
  EXPECT_FALSE(app.maximized);
  // Moving, sizing and an open menu each suspend the active state until the matching exit message.
  Send(WM_ENTERSIZEMOVE);
  EXPECT_FALSE(app.active);
  Send(WM_EXITSIZEMOVE);
  EXPECT_TRUE(app.active);
  Send(WM_ENTERMENULOOP);
  EXPECT_FALSE(app.active);
  Send(WM_EXITMENULOOP);
  EXPECT_TRUE(app.active);
}

TEST_F(Messages, AnswersOfTheBasePart) {
  EXPECT_EQ(Send(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND), TRUE);
  EXPECT_EQ(Send(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND), TRUE);
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_KEYMENU), 0);
  // Left uninitialised on purpose of the check: the two values of 100 can only be relied on if the
  // handler writes them.
  MINMAXINFO info;
  Send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 100);
  EXPECT_EQ(info.ptMinTrackSize.y, 100);
  // Full screen: the whole window is client area and moving or sizing is refused.
  app.windowed = false;
  EXPECT_EQ(Send(WM_NCHITTEST), HTCLIENT);
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_MOVE), 1);
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_MAXIMIZE), 1);
  app.active = true;
  EXPECT_EQ(Send(WM_SETCURSOR), TRUE);
}

TEST_F(Messages, ClockCommands) {
  AppClock(CLOCK_RESET);
  // The commands below toggle this flag, so the expected values hold only if it starts true.
  ASSERT_TRUE(app.frameMoving);
  Send(WM_COMMAND, IDM_TOGGLESTART);
  EXPECT_FALSE(app.frameMoving);
  EXPECT_TRUE(AppClockStopped());
  Send(WM_COMMAND, IDM_TOGGLESTART);
  EXPECT_TRUE(app.frameMoving);
  EXPECT_FALSE(AppClockStopped());
  Send(WM_COMMAND, IDM_SINGLESTEP);
  EXPECT_TRUE(AppClockStopped());
  EXPECT_FALSE(app.frameMoving);
  EXPECT_TRUE(app.singleStep);
  // Read once the first single step has stopped the clock, so the difference measures just the
  // second step, which adds 0.1.
  const float t = AppClock(CLOCK_GETAPPTIME);
  Send(WM_COMMAND, IDM_SINGLESTEP);
  EXPECT_NEAR(AppClock(CLOCK_GETAPPTIME) - t, 0.1f, 1e-4f);
  // Leaves the shared clock running for whatever test comes next.
  AppClock(CLOCK_START);
}

TEST_F(Messages, RefusedCloseKeepsTheApplicationRunning) {
  // Set by hand so that a close which wrongly cleared it would show below.
  app.active = true;
  EXPECT_EQ(Send(WM_CLOSE), 1);
  EXPECT_FALSE(RenderShutdown);
  EXPECT_TRUE(app.active);
}

}  // namespace
