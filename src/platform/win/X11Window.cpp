// The X11 side of the desktop windows: what SDL leaves to the application when the display is an X server.
//
// - A window can be destroyed by another client (a window manager's kill, a script). Its DestroyNotify is
//   turned into the close that the window's close box gives, so the program ends the normal way.
// - Requests that still name the destroyed window (the window's own destruction) get X errors. Xlib's
//   default handler ends the process on any error; ours logs the first one to stderr and lets the program
//   go on.
// - Nothing may be drawn into a destroyed window: the software GL driver asks the server for the size of the
//   window it draws into and, when that request fails, goes on with sizes it never set, and its rasteriser
//   threads fault. So a window is gone from the moment its DestroyNotify is read, and before that from the
//   moment the server no longer knows it, which the device asks right before each copy into the window (one
//   round trip a frame). A destruction that falls between that question and the driver's own is met by the
//   size question itself: the process's callers of XGetGeometry reach ours (the executables export it, see
//   src/CMakeLists.txt), which passes the call on and, when it fails, answers a 1 x 1 window, which the
//   driver draws into harmlessly (its copy into the window then only draws an X error).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <set>

// Stands before libX11's definition for every caller in the process; the answers of a request that
// succeeds are the server's, untouched.
extern "C" __attribute__((visibility("default"))) Status XGetGeometry(Display* display, Drawable drawable,
                                                                       Window* root, int* x, int* y,
                                                                       unsigned* width, unsigned* height,
                                                                       unsigned* border, unsigned* depth) {
  using Call = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
  static const Call library = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "XGetGeometry"));
  if (library && library(display, drawable, root, x, y, width, height, border, depth)) return 1;
  *root = 0;
  *x = *y = 0;
  *width = *height = 1;
  *border = *depth = 0;
  return 0;
}

#include "platform/win/WindowSdl.h"

namespace platform::detail {

namespace {

// The desktop ids of our windows that are known to be destroyed by another client.
std::set<Uint32>& GoneWindows() {
  static std::set<Uint32> gone;
  return gone;
}

int KeepGoingOnXError(Display* display, XErrorEvent* error) {
  static bool reported = false;
  if (!reported) {
    reported = true;
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X error ignored (request %d): %s\n", error->request_code, text);
  }
  return 0;
}

}  // namespace

void InstallX11Handling() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || SDL_strcmp(driver, "x11") != 0) return;
  // After the video subsystem's own handler, which passes errors on to the one it found (Xlib's, fatal).
  XSetErrorHandler(&KeepGoingOnXError);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

uint32_t DestroyedDesktopWindow(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return 0;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify) return 0;
  for (Uint32 id = 1; id < 256; ++id) {
    SDL_Window* window = SDL_GetWindowFromID(id);
    if (!window) continue;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.window == x.xdestroywindow.window) {
      GoneWindows().insert(id);
      return id;
    }
  }
  return 0;
}

bool DesktopWindowGone(SDL_Window* window) {
  if (!window) return true;
  const Uint32 id = SDL_GetWindowID(window);
  if (GoneWindows().count(id)) return true;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // Fails (with the error logged by our handler) once the server has destroyed the window.
  if (XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &width, &height, &border, &depth))
    return false;
  GoneWindows().insert(id);
  return true;
}

void ForgetDesktopWindow(SDL_Window* window) {
  if (window) GoneWindows().erase(SDL_GetWindowID(window));
}

}  // namespace platform::detail
