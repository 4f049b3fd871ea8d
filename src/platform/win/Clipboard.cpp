/*
 * Wraps SDL's text clipboard behind one mutex; each call first asks Ready, which starts SDL video
 * once and remembers the outcome.
 */
#include "platform/win/Clipboard.h"

#include <SDL.h>

#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;

bool Ready() {
  // Initialised a single time, so a failed start is not retried.
  static bool ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return ready;
}

}  // namespace

bool SetClipboardText(const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!Ready()) return false;
  return SDL_SetClipboardText(text ? text : "") == 0;
}

bool HasClipboardText() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Ready() && SDL_HasClipboardText() == SDL_TRUE;
}

std::string GetClipboardText() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!Ready()) return {};
  char* text = SDL_GetClipboardText();
  std::string out = text ? text : "";
  // The string is SDL's allocation, released only after out has copied it.
  SDL_free(text);
  return out;
}

}  // namespace platform
