// Modal dialogs over an application window with a device, on an X server of their own with no window
// manager, read back from the screen and typed into through the X server (XTEST, as a person's keyboard):
// a box that closes over the application window while another dialog still shows leaves no picture on it,
// a message box takes the keys as it opens, though the application's window had them, a window that
// another client destroyed is drawn into no more, and the driver drawing into it just after goes on.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/d3d/D3D9.h"
#include "platform/win/Dialog.h"
#include "platform/win/DialogTemplate.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Process.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSdl.h"
#include "support/GlDevice.h"
#include "support/OwnXTest.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Picture;

constexpr uint32_t kApplicationColour = 0x3060C0;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;

bool NearRgb(uint32_t a, uint32_t b, int tolerance = 6) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

// A window covering the screen with a device that has presented one frame of kApplicationColour, the
// application's window having the keys; nothing draws it again but the platform layer.
class ModalWindows : public testing_support::OwnXTest, protected testing_support::DeviceWindow {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "import"})
      if (!platform::IsOnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    OwnXTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    MakeDeviceWindow("ModalWindowsApplication", "application",
                     {kScreenWidth, kScreenHeight, WS_POPUP | WS_VISIBLE, false});
    if (HasFatalFailure()) return;
    platform::ShowWindow(window, SW_SHOW);
    SDL_Window* shown = SDL_GL_GetCurrentWindow();
    ASSERT_NE(shown, nullptr);
    // Presented until the screen shows it: a frame presented before the window is mapped is lost.
    const bool painted = testing_support::PollUntil(
        [&] {
          device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | kApplicationColour, 1.0f, 0);
          device->Present(nullptr, nullptr, nullptr, nullptr);
          SDL_PumpEvents();
          SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
          const Picture p = Screen();
          return p.width == kScreenWidth && NearRgb(p.At(kScreenWidth / 2, kScreenHeight / 2), kApplicationColour);
        },
        10s);
    ASSERT_TRUE(painted) << "the application's frame is on the screen";
    SDL_SetWindowInputFocus(shown);
  }
  void TearDown() override { ReleaseDeviceWindow("ModalWindowsApplication"); }

  // The whole screen as the X server holds it.
  Picture Screen() {
    const std::string file = dir / "screen.ppm";
    std::remove(file.c_str());
    if (testing_support::RunXClient(x.display(), {"import", "-window", "root", "-depth", "8", file},
                                    dir / "import.txt") != 0)
      return {};
    return testing_support::ReadPpm(testing_support::ReadWholeFile(file));
  }
};

// A dialog of width x height dialog units with one button, centred on the screen.
std::vector<uint8_t> CentredDialog(const char* title, int width, int height) {
  platform::DialogTemplateBuilder b(title, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, width,
                                    height, 8, "MS Shell Dlg");
  b.AddItem(DLG_CLASS_BUTTON, "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, width - 57,
            height - 21, 50, 14);
  return b.Bytes();
}

// A wide box (a combo box's list, a message box) opens over a small dialog and closes while that dialog
// stays: the application's loop, which draws its window, waits behind both, and the window shows its own
// picture again where the wide box was.
TEST_F(ModalWindows, ABoxClosedOverTheApplicationWhileADialogStaysLeavesNoPictureOnIt) {
  const std::vector<uint8_t> wide = CentredDialog("Wide", 380, 150);
  const std::vector<uint8_t> small = CentredDialog("Small", 80, 40);
  // Left and right of the small dialog, inside the wide one: 380 dialog units are far more than 2 x 220
  // pixels, 80 far less.
  const int cx = kScreenWidth / 2, cy = kScreenHeight / 2;
  const int probes[][2] = {{cx - 220, cy}, {cx + 220, cy}};
  Picture whileWide, afterWide;
  int wideTicks = 0, smallTicks = 0, wideEnded = 0;
  platform::DialogOptions wideOptions;
  wideOptions.idle = [&](platform::DialogControls&) {
    if (++wideTicks == 20) whileWide = Screen();
    return wideTicks > 20;
  };
  platform::DialogOptions smallOptions;
  smallOptions.idle = [&](platform::DialogControls&) {
    ++smallTicks;
    if (smallTicks == 5) {
      platform::DialogBoxIndirect(wide.data(), wide.size(), wideOptions);
      wideEnded = smallTicks;
    }
    if (wideEnded && smallTicks == wideEnded + 50) {
      afterWide = Screen();
      return true;
    }
    return false;
  };
  EXPECT_EQ(platform::DialogBoxIndirect(small.data(), small.size(), smallOptions).id, IDCANCEL);
  ASSERT_EQ(whileWide.width, kScreenWidth);
  ASSERT_EQ(afterWide.width, kScreenWidth);
  for (const auto& p : probes) {
    SCOPED_TRACE(std::to_string(p[0]) + ", " + std::to_string(p[1]));
    EXPECT_FALSE(NearRgb(whileWide.At(p[0], p[1]), kApplicationColour)) << "the wide box covers the probe";
    EXPECT_TRUE(NearRgb(afterWide.At(p[0], p[1]), kApplicationColour))
        << std::hex << afterWide.At(p[0], p[1]) << ": the closed box's picture stayed on the application's window";
  }
  EXPECT_FALSE(NearRgb(afterWide.At(cx, cy), kApplicationColour)) << "the small dialog still shows";
}

// Keys typed at the keyboard go to the message box as it opens, though the application's window had them:
// Alt+N answers a question's "No". A box that did not take the keys is then given them by the X server's
// focus and Enter presses its default "Yes", so that the test ends either way.
TEST_F(ModalWindows, AMessageBoxTakesTheKeysAsItOpens) {
  const std::string display = x.display();
  const std::string log = dir / "typist.txt";
  std::thread typist([display, log] {
    std::string box;
    testing_support::PollUntil(
        [&] { return !(box = testing_support::FindWindowByTitle(display, "Keys", log)).empty(); }, 20s);
    if (box.empty()) return;
    std::this_thread::sleep_for(300ms);
    testing_support::RunXClient(display, {"xdotool", "key", "alt+n"}, log);
    const bool closed = testing_support::PollUntil(
        [&] { return testing_support::FindWindowByTitle(display, "Keys", log).empty(); }, 5s);
    if (!closed) testing_support::RunXClient(display, {"xdotool", "windowfocus", box, "key", "Return"}, log);
  });
  const int answer = platform::MessageBox("Save the changes?", "Keys", MB_YESNO | MB_ICONQUESTION);
  typist.join();
  EXPECT_EQ(answer, IDNO);
}

// X errors that name one window, counted while a test watches it.
unsigned long g_watchedWindow = 0;
int g_watchedWindowErrors = 0;
int CountWatchedWindowErrors(Display*, XErrorEvent* error) {
  if (error->resourceid == g_watchedWindow) ++g_watchedWindowErrors;
  return 0;
}

// Another client destroys the application's window. The software driver, asked to draw into it, goes on
// with a size it could not read and can fault; so the device finds out once (one failed question to the
// server) and sends nothing more to the window, while presenting and showing the last frame again (a
// dialog's repaint) still succeed.
TEST_F(ModalWindows, AWindowDestroyedByAnotherClientIsDrawnIntoNoMore) {
  SDL_Window* desktop = platform::detail::DesktopWindowOf(window);
  ASSERT_NE(desktop, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(desktop, &info) && info.subsystem == SDL_SYSWM_X11) << SDL_GetError();
  EXPECT_FALSE(platform::detail::DesktopWindowGone(desktop));

  Display* other = XOpenDisplay(x.display().c_str());
  ASSERT_NE(other, nullptr);
  XDestroyWindow(other, info.info.x11.window);
  XSync(other, False);
  XCloseDisplay(other);

  // The errors are counted, and none ends the test, until the window is released here too.
  Display* display = info.info.x11.display;
  g_watchedWindow = info.info.x11.window;
  g_watchedWindowErrors = 0;
  XSync(display, False);
  const XErrorHandler before = XSetErrorHandler(&CountWatchedWindowErrors);
  for (int frame = 0; frame < 20; ++frame) {
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u + DWORD(frame), 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK) << frame;
    platform::detail::RepaintDesktopWindow(SDL_GetWindowID(desktop));
  }
  XSync(display, False);
  EXPECT_TRUE(platform::detail::DesktopWindowGone(desktop));
  EXPECT_LE(g_watchedWindowErrors, 1) << "requests that named the destroyed window";
  ReleaseDeviceWindow("ModalWindowsApplication");
  XSync(display, False);
  XSetErrorHandler(before);
}

// The destruction falls between the device's question and the driver's own (another client's request
// can land there at any frame): the driver draws into a window the server no longer knows. Drawn here
// straight into the window's framebuffer and shown, as the device's copy does, without the device's
// question; the driver's size question fails and it must go on without faulting, frame after frame.
TEST_F(ModalWindows, TheDriverDrawingIntoAWindowJustDestroyedGoesOn) {
  SDL_Window* desktop = platform::detail::DesktopWindowOf(window);
  ASSERT_NE(desktop, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(desktop, &info) && info.subsystem == SDL_SYSWM_X11) << SDL_GetError();
  ASSERT_EQ(SDL_GL_GetCurrentWindow(), desktop);
  Display* display = info.info.x11.display;
  XSync(display, False);
  const XErrorHandler before = XSetErrorHandler(&CountWatchedWindowErrors);

  Display* other = XOpenDisplay(x.display().c_str());
  ASSERT_NE(other, nullptr);
  XDestroyWindow(other, info.info.x11.window);
  XSync(other, False);
  XCloseDisplay(other);

  // The size question as a library loaded at run time makes it (the name looked up in the process's
  // global scope): it fails, and the answer is a defined 1 x 1 window, not what the stack held.
  using SizeQuestion = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*,
                                  unsigned*);
  const auto question = reinterpret_cast<SizeQuestion>(dlsym(RTLD_DEFAULT, "XGetGeometry"));
  ASSERT_NE(question, nullptr);
  Window root = 77;
  int left = -5, top = -5;
  unsigned width = 0xDEADBEEF, height = 0xDEADBEEF, border = 9, depth = 9;
  EXPECT_EQ(question(display, info.info.x11.window, &root, &left, &top, &width, &height, &border, &depth), 0);
  EXPECT_EQ(width, 1u);
  EXPECT_EQ(height, 1u);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(top, 0);

  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  for (int frame = 0; frame < 10; ++frame) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0.2f, 0.4f, 0.6f + 0.04f * frame, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(desktop);
  }
  glFinish();
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  // The device finds the window gone at its next question and draws into it no more.
  EXPECT_TRUE(platform::detail::DesktopWindowGone(desktop));
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ReleaseDeviceWindow("ModalWindowsApplication");
  XSync(display, False);
  XSetErrorHandler(before);
}

}  // namespace
