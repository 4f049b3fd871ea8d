// The X11 side of the desktop windows: what SDL leaves to the application when the display is an X server.
//
// - A window can be destroyed by another client (a window manager's kill, a script). Its DestroyNotify is
//   turned into the close that the window's close box gives, so the program ends the normal way.
// - Requests that still name the destroyed window (drawing, presenting, the window's own destruction) get
//   X errors. Xlib's default handler ends the process on any error; ours logs the first one to stderr and
//   lets the program go on.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdio>

#include "platform/win/WindowSdl.h"

namespace platform::detail {

namespace {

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
        info.info.x11.window == x.xdestroywindow.window)
      return id;
  }
  return 0;
}

}  // namespace platform::detail
