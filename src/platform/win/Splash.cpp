#include "platform/win/Splash.h"

#include <SDL.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d/ImageFile.h"
#include "platform/d3d/PixelFormat.h"
#include "platform/win/Path.h"
#include "platform/win/WindowSdl.h"

namespace platform {

struct SplashScreen {
  SDL_Window* window = nullptr;
};

SplashScreen* ShowSplashScreen(const char* picturePath) {
  if (!picturePath || !detail::StartVideo()) return nullptr;
  // Read by the texture files' decoder, with its checks of damaged files.
  std::ifstream file(ResolvePath(picturePath), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  d3d::CpuImage image;
  if (bytes.empty() || !d3d::DecodeImage(bytes.data(), bytes.size(), &image, nullptr)) return nullptr;
  const d3d::ImageSurface& level = image.At(0, 0);
  const int w = int(level.width), h = int(level.height);
  std::vector<d3d::Rgba8> pixels(size_t(w) * size_t(h));
  if (!d3d::DecodeToRgba(image.format, level.bytes.data(), int(level.rowPitch), w, h, pixels.data())) return nullptr;
  // Rgba8 is the bytes R, G, B, A: SDL's ABGR8888 on a little-endian machine.
  SDL_Surface* picture =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ABGR8888);
  SDL_Window* window = picture ? SDL_CreateWindow("Morvane start-up", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                                  w, h, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR)
                               : nullptr;
  // A plain surface of the window, without a GL context of its own: one would be made current and take the
  // render window's device context away.
  const char* acceleration = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  const std::string kept = acceleration ? acceleration : "";
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* target = window ? SDL_GetWindowSurface(window) : nullptr;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, acceleration ? kept.c_str() : nullptr);
  if (target) {
    SDL_BlitSurface(picture, nullptr, target, nullptr);
    SDL_UpdateWindowSurface(window);
  }
  if (picture) SDL_FreeSurface(picture);
  if (!target) {
    if (window) SDL_DestroyWindow(window);
    return nullptr;
  }
  return new SplashScreen{window};
}

void DestroySplashScreen(SplashScreen* splash) {
  if (!splash) return;
  // Whatever the desktop does while the window goes, the context current before stays current.
  SDL_Window* glWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext context = SDL_GL_GetCurrentContext();
  SDL_DestroyWindow(splash->window);
  if (context && glWindow) SDL_GL_MakeCurrent(glWindow, context);
  delete splash;
}

}  // namespace platform
