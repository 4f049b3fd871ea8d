#include "platform/win/Splash.h"

#include <SDL.h>
#include <stb_image.h>

#include <string>

#include "platform/win/Path.h"
#include "platform/win/WindowSdl.h"

namespace platform {

struct SplashScreen {
  SDL_Window* window = nullptr;
};

SplashScreen* ShowSplashScreen(const char* picturePath) {
  if (!picturePath || !detail::StartVideo()) return nullptr;
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load(ResolvePath(picturePath).c_str(), &w, &h, &channels, 4);
  if (!pixels) return nullptr;
  SDL_Surface* picture =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_ABGR8888);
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
  stbi_image_free(pixels);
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
