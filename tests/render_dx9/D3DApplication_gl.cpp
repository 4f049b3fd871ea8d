// The application object with the real device: creation of the window and device, the fallback of device
// creation, resets after a lost device and after resizing, and adopted windows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/EngineLogCapture.h"
#include "render_dx9/d3dapp.h"
#include "render_dx9/d3dutil.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/Cursor.h"
#include "platform/win/Path.h"
#include "platform/win/Window.h"

namespace {

// Answers true to every question. The fatal-report test relies on that answer to find window and
// device still in place after ReportError.
bool RefuseExit() { return true; }

// Application whose six overridable hooks only append their name to calls and report success.
// Tests compare the whole vector, so a missing, repeated or reordered hook fails them, and no hook
// can itself turn a creation or reset into a failure.
class RecordingApp : public D3DApplication {
 public:
  // Grows until a test clears it. Tests clear it before the step they watch, so that the expected
  // list holds that step alone.
  std::vector<std::string> calls;
  HRESULT OneTimeSceneInit() override { return Note("OneTimeSceneInit"); }
  HRESULT InitDeviceObjects() override { return Note("InitDeviceObjects"); }
  HRESULT RestoreDeviceObjects() override { return Note("RestoreDeviceObjects"); }
  HRESULT InvalidateDeviceObjects() override { return Note("InvalidateDeviceObjects"); }
  HRESULT DeleteDeviceObjects() override { return Note("DeleteDeviceObjects"); }
  HRESULT FinalCleanup() override { return Note("FinalCleanup"); }

 private:
  HRESULT Note(const char* what) {
    calls.emplace_back(what);
    return S_OK;
  }
};

class Application : public ::testing::Test {
 protected:
  // Runs before any Create, so the creation size is already set when the window is made. The
  // back-buffer checks for 320 by 240 and the frame-statistics text depend on these two numbers.
  void SetUp() override {
    QueryExitHandler = &RefuseExit;
    app.creationWidth = 320;
    app.creationHeight = 240;
    // A first start: no window place kept from an earlier window of the process (a render system started
    // in a smaller window leaves its place), which would stand for the creation size.
    std::error_code ec;
    // The overload with an error code does not throw, and the code is ignored on purpose: on a
    // first run there is no such file, and that is the state wanted here.
    std::filesystem::remove(platform::ResolvePath(WindowRectFilePath()), ec);
  }
  // The simulated failure count lives in the platform layer, not in the fixture, so it is set back
  // to 0 for the next test. The device goes before the Direct3D object, and the window it draws to
  // goes last.
  void TearDown() override {
    platform::d3d::SimulateCreateDeviceFailures(0);
    app.Cleanup3DEnvironment();
    ReleaseD3D(app.d3d);
    // Null when Create made no window, or when a test has destroyed the window itself and cleared
    // the pointer.
    if (app.window) platform::DestroyWindow(app.window);
    app.window = nullptr;
    QueryExitHandler = nullptr;
  }
  // Returns void because the ASSERT macros can only be used in functions without a result.
  // Clearing calls at the end drops the three creation hooks, so later lists begin with what the
  // test does.
  void CreateApp() {
    ASSERT_EQ(app.Create(nullptr, nullptr), S_OK);
    ASSERT_NE(app.device, nullptr);
    app.calls.clear();
  }
  RecordingApp app;
};

TEST_F(Application, CreateMakesTheWindowAndADeviceWithItsObjects) {
  ASSERT_EQ(app.Create(nullptr, nullptr), S_OK);
  ASSERT_NE(app.window, nullptr);
  ASSERT_NE(app.device, nullptr);
  EXPECT_TRUE(app.active);
  EXPECT_TRUE(app.objectsInited);
  EXPECT_TRUE(app.objectsRestored);
  EXPECT_EQ(app.calls, (std::vector<std::string>{"OneTimeSceneInit", "InitDeviceObjects", "RestoreDeviceObjects"}));
  // The test sets neither minimum, so 800 and 600 are values the application supplies to its
  // enumeration.
  EXPECT_EQ(app.enumeration.minFullscreenWidth, 800);
  EXPECT_EQ(app.enumeration.minFullscreenHeight, 600);
  EXPECT_TRUE(app.windowed);
  EXPECT_EQ(app.presentParams.Windowed, TRUE);
  EXPECT_EQ(app.presentParams.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(app.backBufferDesc.Width, 320u);
  EXPECT_EQ(app.backBufferDesc.Height, 240u);
  // rfind with position 0 can match only at the start, so the result is 0 exactly when the text
  // begins with the prefix, and npos otherwise.
  EXPECT_EQ(std::string(app.deviceStats).rfind("HAL (", 0), 0u) << app.deviceStats;
  // Strictly less than the array size leaves room for the terminating zero.
  EXPECT_LT(std::strlen(app.deviceStats), sizeof app.deviceStats);

  app.calls.clear();
  app.Cleanup3DEnvironment();
  EXPECT_EQ(app.device, nullptr);
  // The reverse of creation: what was restored last is invalidated first, then what was
  // initialised is deleted.
  EXPECT_EQ(app.calls, (std::vector<std::string>{"InvalidateDeviceObjects", "DeleteDeviceObjects"}));
  // A second clean-up has nothing left to do.
  app.calls.clear();
  app.Cleanup3DEnvironment();
  EXPECT_TRUE(app.calls.empty());
}

// The first creation supplies a window and chosen settings; after the clean-up only the device is
// gone, so Initialize3DEnvironment can be repeated for each case.
TEST_F(Application, DeviceCreationFallsBackThroughTheThreeKindsBeforeFailing) {
  CreateApp();
  app.Cleanup3DEnvironment();
  // Number of creation attempts in a row to refuse, the result expected after them, and the
  // failure lines expected in the log, in order.
  struct Case {
    int failures;
    HRESULT result;
    std::vector<std::string> lines;
  };
  // With 2 failures the hardware and mixed attempts are refused and the software one succeeds, so
  // the result is S_OK with two "failed" lines. With 3 there is no kind left: E_FAIL, three such
  // lines and a closing one. The error name is logged once, however many attempts fail.
  const Case cases[] = {
      {0, S_OK, {}},
      {1, S_OK, {"D3DERR_NOTAVAILABLE", "D3DCREATE_HARDWARE_VERTEXPROCESSING failed"}},
      {2,
       S_OK,
       {"D3DERR_NOTAVAILABLE", "D3DCREATE_HARDWARE_VERTEXPROCESSING failed", "D3DCREATE_MIXED_VERTEXPROCESSING failed"}},
      {3,
       E_FAIL,
       {"D3DERR_NOTAVAILABLE", "D3DCREATE_HARDWARE_VERTEXPROCESSING failed", "D3DCREATE_MIXED_VERTEXPROCESSING failed",
        "D3DCREATE_SOFTWARE_VERTEXPROCESSING failed", "Vertexporocessing init  failed"}},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the lines of one case out of the next.
    engine_test::LogCapture log;
    platform::d3d::SimulateCreateDeviceFailures(c.failures, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(app.Initialize3DEnvironment(), c.result) << c.failures;
    EXPECT_EQ(app.device != nullptr, c.result == S_OK) << c.failures;
    std::vector<std::string> seen;
    // Keeps only lines that name a failure or an error code, and cuts each one after its "| "
    // separator, so the expected texts need no log prefix.
    for (const std::string& line : log.Lines())
      if (line.find("failed") != std::string::npos || line.find("D3DERR") != std::string::npos)
        seen.push_back(line.substr(line.find("| ") + 2));
    EXPECT_EQ(seen, c.lines) << c.failures;
    // Each case must start without a device, also after a successful creation.
    app.Cleanup3DEnvironment();
  }
}

// With a count of 2, the direct TestCooperativeLevel calls answer lost twice and then not reset.
// The two refused resets between them return the lost state and do not shorten that sequence.
TEST_F(Application, ResetWaitsForTheLostDeviceAndInvalidatesOnce) {
  CreateApp();
  platform::d3d::SimulateDeviceLost(2);
  DeviceResetFlag = 0;
  EXPECT_EQ(app.Reset3DEnvironment(), D3DERR_DEVICELOST);
  EXPECT_EQ(app.device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(app.Reset3DEnvironment(), D3DERR_DEVICELOST);
  EXPECT_EQ(app.device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(app.device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // The flag is still 0 after two refused resets; it becomes 1 only with the successful one below.
  EXPECT_EQ(DeviceResetFlag, 0);
  EXPECT_FALSE(app.objectsRestored);
  EXPECT_EQ(app.Reset3DEnvironment(), S_OK);
  EXPECT_EQ(app.device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(DeviceResetFlag, 1);
  EXPECT_TRUE(app.objectsRestored);
  // Three resets were asked for but the objects were invalidated once: the later attempts find
  // them already invalidated, and only the successful one restores them.
  EXPECT_EQ(app.calls, (std::vector<std::string>{"InvalidateDeviceObjects", "RestoreDeviceObjects"}));
}

TEST_F(Application, ResizingResetsTheBackBufferToTheClientSize) {
  CreateApp();
  DeviceResetFlag = 0;
  // SWP_NOMOVE makes the zero position ignored. The 400 by 300 passed here is expected back
  // unchanged as the client size, with no frame subtracted.
  platform::SetWindowPos(app.window, nullptr, 0, 0, 400, 300, SWP_NOMOVE);
  app.CheckClientSizeChange();
  EXPECT_EQ(app.presentParams.BackBufferWidth, 400u);
  EXPECT_EQ(app.presentParams.BackBufferHeight, 300u);
  EXPECT_EQ(app.backBufferDesc.Width, 400u);
  EXPECT_EQ(app.backBufferDesc.Height, 300u);
  EXPECT_EQ(app.settings.windowed.width, 400);
  EXPECT_EQ(DeviceResetFlag, 1);
  EXPECT_TRUE(app.active);
  // One pair means one reset, and no delete or init hook means the device itself was kept.
  EXPECT_EQ(app.calls, (std::vector<std::string>{"InvalidateDeviceObjects", "RestoreDeviceObjects"}));
}

// The size change needs a reset, which the lost device refuses. The application must then note the
// loss in deviceLost and stay active, without logging an error.
TEST_F(Application, ResizeWhileTheDeviceIsLostIsRecordedNotFatal) {
  CreateApp();
  engine_test::LogCapture log;
  platform::d3d::SimulateDeviceLost(1);
  platform::SetWindowPos(app.window, nullptr, 0, 0, 360, 200, SWP_NOMOVE);
  app.CheckClientSizeChange();
  EXPECT_TRUE(app.deviceLost);
  EXPECT_TRUE(app.active);
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("Error"), std::string::npos) << line;
}

LRESULT CountingProc(HWND w, UINT m, WPARAM wp, LPARAM lp);
// Global because a window procedure is a plain function with no place for a test's own data.
int g_adoptedMessages = 0;
// Counts one private message and passes everything, that message included, to the default
// procedure.
LRESULT CountingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 7) ++g_adoptedMessages;
  return platform::DefWindowProc(w, m, wp, lp);
}

TEST_F(Application, AnAdoptedWindowKeepsItsProcedureInFront) {
  WNDCLASSEXA wc;
  wc.lpfnWndProc = CountingProc;
  wc.lpszClassName = "AdoptedWindow";
  platform::RegisterClassEx(&wc);
  HWND own = platform::CreateWindowEx(0, "AdoptedWindow", "adopted", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 256, 128,
                                      nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(app.Create(nullptr, own), S_OK);
  EXPECT_EQ(app.window, own);
  EXPECT_EQ(app.focusWindow, own);
  // The application puts D3DWindowProc on the window and keeps the former procedure in
  // previousWndProc.
  EXPECT_EQ(app.previousWndProc, &CountingProc);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(platform::GetWindowLongPtr(own, GWL_WNDPROC)), &D3DWindowProc);
  // The adopted window's own width, not the 320 set as creation width by the fixture.
  EXPECT_EQ(app.backBufferDesc.Width, 256u);
  g_adoptedMessages = 0;
  platform::SendMessage(own, WM_USER + 7, 0, 0);
  // Exactly one: D3DWindowProc hands the message on to the former procedure, and does so once.
  EXPECT_EQ(g_adoptedMessages, 1);
  app.Cleanup3DEnvironment();
  // The window goes before its class, since Win32 does not unregister a class that still has
  // windows. Clearing app.window keeps TearDown from destroying it again.
  platform::DestroyWindow(own);
  app.window = nullptr;
  platform::UnregisterClass("AdoptedWindow", nullptr);
}

TEST_F(Application, FatalReportAsksToCloseAndARefusalKeepsTheWindow) {
  CreateApp();
  app.ReportError(APPERR_RESETFAILED, MSGERR_APPMUSTEXIT);
  EXPECT_TRUE(platform::IsWindow(app.window));
  EXPECT_NE(app.device, nullptr);
  EXPECT_FALSE(RenderShutdown);
}

}  // namespace

namespace {

TEST_F(Application, FrameStatisticsDescribeTheBackBuffer) {
  CreateApp();
  app.UpdateStats();
  const std::string text = app.frameStats;
  // The frame rate in front varies, so only the text after the number is looked for.
  EXPECT_NE(text.find(" fps (320x240), X8R8G8B8"), std::string::npos) << text;
  EXPECT_LT(text.size(), sizeof app.frameStats);
}

TEST_F(Application, ToggleFullscreenAndBackKeepsTheWindowedBackBuffer) {
  CreateApp();
  ASSERT_EQ(app.ToggleFullscreen(), S_OK);
  EXPECT_FALSE(app.windowed);
  EXPECT_EQ(app.presentParams.Windowed, FALSE);
  // WS_POPUP is the top bit of a 32-bit value, so the signed result is cast to DWORD before the
  // comparison. Equality also proves that no caption or sizing border is left.
  EXPECT_EQ(static_cast<DWORD>(platform::GetWindowLongPtr(app.window, GWL_STYLE)), WS_POPUP | WS_SYSMENU | WS_VISIBLE);
  ASSERT_EQ(app.ToggleFullscreen(), S_OK);
  EXPECT_TRUE(app.windowed);
  EXPECT_EQ(app.presentParams.Windowed, TRUE);
  EXPECT_EQ(app.backBufferDesc.Width, 320u);
  EXPECT_EQ(app.backBufferDesc.Height, 240u);
  EXPECT_TRUE(app.active);
  // One pair for each switch: both directions reset the same device instead of building a new one.
  EXPECT_EQ(app.calls, (std::vector<std::string>{"InvalidateDeviceObjects", "RestoreDeviceObjects",
                                                 "InvalidateDeviceObjects", "RestoreDeviceObjects"}));
}

// The first two fields are written by the handler; accept is set beforehand by the test and is the
// handler's answer.
struct DialogRecord {
  int shown = 0;
  bool sawWindowed = false;
  bool accept = false;
};
DialogRecord g_dialog;

// Changes the interval whatever its answer, so the cancelled case shows that an edit made in the
// dialog does not reach app.settings.
bool RecordingDialog(D3DApplication*, HWND, DeviceEnumeration*, DeviceSettings* settings) {
  ++g_dialog.shown;
  g_dialog.sawWindowed = settings->IsWindowed;
  settings->windowed.presentInterval = D3DPRESENT_INTERVAL_DEFAULT;
  return g_dialog.accept;
}

TEST_F(Application, DeviceDialogAcceptedRebuildsTheDeviceAndCancelledChangesNothing) {
  CreateApp();
  DeviceSettingsDialogHandler = &RecordingDialog;
  const UINT interval = app.settings.windowed.presentInterval;
  // If the interval were already the default, the dialog's change could not be seen and both
  // halves below would prove nothing.
  ASSERT_NE(interval, D3DPRESENT_INTERVAL_DEFAULT);

  g_dialog = DialogRecord{};
  EXPECT_EQ(app.ShowDeviceDialog(), S_OK);
  EXPECT_EQ(g_dialog.shown, 1);
  EXPECT_TRUE(g_dialog.sawWindowed);
  EXPECT_EQ(app.settings.windowed.presentInterval, interval);
  EXPECT_TRUE(app.calls.empty());

  g_dialog = DialogRecord{0, false, true};
  EXPECT_EQ(app.ShowDeviceDialog(), S_OK);
  EXPECT_EQ(app.settings.windowed.presentInterval, D3DPRESENT_INTERVAL_DEFAULT);
  EXPECT_EQ(app.presentParams.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
  ASSERT_NE(app.device, nullptr);
  // Unlike a reset, an accepted change also deletes and initialises the objects, because the
  // device is replaced.
  EXPECT_EQ(app.calls, (std::vector<std::string>{"InvalidateDeviceObjects", "DeleteDeviceObjects", "InitDeviceObjects",
                                                 "RestoreDeviceObjects"}));
  DeviceSettingsDialogHandler = nullptr;
}

// The arrow has an image and is accepted with either value of the last argument; the I-beam stands
// for a cursor without one. A null cursor and a null device give E_FAIL as well.
TEST_F(Application, CursorCopiesOnlyCursorsWithAnImage) {
  CreateApp();
  EXPECT_EQ(CopyCursorToDevice(app.device, platform::LoadCursor(nullptr, IDC_ARROW), true), S_OK);
  EXPECT_EQ(CopyCursorToDevice(app.device, platform::LoadCursor(nullptr, IDC_ARROW), false), S_OK);
  EXPECT_EQ(CopyCursorToDevice(app.device, platform::LoadCursor(nullptr, IDC_IBEAM), false), E_FAIL);
  EXPECT_EQ(CopyCursorToDevice(app.device, nullptr, false), E_FAIL);
  EXPECT_EQ(CopyCursorToDevice(nullptr, platform::LoadCursor(nullptr, IDC_ARROW), false), E_FAIL);
}

}  // namespace
