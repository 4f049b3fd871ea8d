/*
 * Answers Win32 display queries from SDL for display 0. The two functions in `detail` turn SDL
 * modes into DisplayModeInfo, and the public functions copy those into a DEVMODEA or compare a
 * requested one with the desktop. Each call asks SDL afresh, so nothing is cached here and video
 * must be startable whenever a mode is needed.
 */
#include "platform/win/Display.h"

#include <SDL.h>

#include <cstring>

#include "platform/win/WindowSdl.h"

namespace platform {

namespace {

detail::DisplayModeInfo FromSdl(const SDL_DisplayMode& m) {
  detail::DisplayModeInfo info;
  info.width = m.w;
  info.height = m.h;
  info.refreshRate = m.refresh_rate;
  // A 24-bit colour desktop keeps its pixels in 32-bit words, as Windows reports it.
  int bytes = SDL_BYTESPERPIXEL(m.format);
  info.bitsPerPixel = bytes >= 3 ? 32 : bytes * 8;
  return info;
}

// Sets exactly the four dmFields bits that ChangeDisplaySettings compares, so the desktop mode
// obtained here can be passed back and is accepted.
void Fill(DEVMODEA* out, const detail::DisplayModeInfo& m) {
  std::strncpy(out->dmDeviceName, "\\\\.\\DISPLAY1", sizeof(out->dmDeviceName) - 1);
  out->dmSize = sizeof(DEVMODEA);
  out->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  out->dmBitsPerPel = static_cast<DWORD>(m.bitsPerPixel);
  out->dmPelsWidth = static_cast<DWORD>(m.width);
  out->dmPelsHeight = static_cast<DWORD>(m.height);
  out->dmDisplayFrequency = static_cast<DWORD>(m.refreshRate);
}

}  // namespace

namespace detail {

std::vector<DisplayModeInfo> DisplayModes() {
  std::vector<DisplayModeInfo> out;
  if (!StartVideo()) return out;
  int n = SDL_GetNumDisplayModes(0);
  // SDL reports an error as a negative count, which skips the loop and leads to the fallback
  // below.
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0) out.push_back(FromSdl(m));
  }
  // Falls back to the desktop mode, so that a caller enumerating modes finds at least one whenever
  // the desktop can be queried.
  if (out.empty()) {
    DisplayModeInfo d;
    if (DesktopMode(&d)) out.push_back(d);
  }
  return out;
}

bool DesktopMode(DisplayModeInfo* mode) {
  if (!mode || !StartVideo()) return false;
  SDL_DisplayMode m;
  if (SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
  // A display without a size (the offscreen video driver has none) is taken as a virtual 1280 x 1024 screen.
  if (m.w <= 0 || m.h <= 0) {
    m.w = 1280;
    m.h = 1024;
  }
  *mode = FromSdl(m);
  return true;
}

}  // namespace detail

bool EnumDisplaySettings(const char*, DWORD index, DEVMODEA* mode) {
  if (!mode) return false;
  // Both special values are huge indexes, so they must be handled before the range check, which
  // would refuse them. They give the same answer, the desktop mode.
  if (index == ENUM_CURRENT_SETTINGS || index == ENUM_REGISTRY_SETTINGS) {
    detail::DisplayModeInfo d;
    if (!detail::DesktopMode(&d)) return false;
    Fill(mode, d);
    return true;
  }
  std::vector<detail::DisplayModeInfo> modes = detail::DisplayModes();
  // Callers count up from 0 until this returns false. The list is rebuilt on every call.
  if (index >= modes.size()) return false;
  Fill(mode, modes[index]);
  return true;
}

LONG ChangeDisplaySettings(DEVMODEA* mode, DWORD) {
  if (!mode) return DISP_CHANGE_SUCCESSFUL;
  detail::DisplayModeInfo d;
  if (!detail::DesktopMode(&d)) return DISP_CHANGE_FAILED;
  // Only fields named in dmFields count. On a 1920 x 1080 desktop a width of 1280 is refused if
  // DM_PELSWIDTH is set and ignored if it is not. The flags argument is not looked at, so a test
  // and a real change get the same answer.
  DWORD f = mode->dmFields;
  if ((f & DM_PELSWIDTH) && mode->dmPelsWidth != static_cast<DWORD>(d.width)) return DISP_CHANGE_BADMODE;
  if ((f & DM_PELSHEIGHT) && mode->dmPelsHeight != static_cast<DWORD>(d.height)) return DISP_CHANGE_BADMODE;
  if ((f & DM_BITSPERPEL) && mode->dmBitsPerPel != static_cast<DWORD>(d.bitsPerPixel)) return DISP_CHANGE_BADMODE;
  // A display that reports no frequency takes any.
  if ((f & DM_DISPLAYFREQUENCY) && d.refreshRate != 0 && mode->dmDisplayFrequency != 0 &&
      mode->dmDisplayFrequency != static_cast<DWORD>(d.refreshRate))
    return DISP_CHANGE_BADMODE;
  return DISP_CHANGE_SUCCESSFUL;
}

bool SystemParametersInfo(UINT action, UINT, void* param, UINT) {
  if (action != SPI_GETWORKAREA || !param || !detail::StartVideo()) return false;
  SDL_Rect r;
  // SDL gives a position and a size, RECT wants edges: y 30 with height 1050 becomes top 30,
  // bottom 1080.
  if (SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
  *static_cast<RECT*>(param) = RECT{r.x, r.y, r.x + r.w, r.y + r.h};
  return true;
}

}  // namespace platform
