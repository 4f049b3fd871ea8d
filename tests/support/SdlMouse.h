// Left-button mouse events pushed into SDL's queue for a window, as the real message loop then reads them:
// SDL_MOUSEMOTION moves the pointer, SDL_MOUSEBUTTONDOWN / SDL_MOUSEBUTTONUP press and release the left button.
#pragma once
#include <SDL2/SDL.h>

namespace test_support {

// True when the event went into the queue.
inline bool PushLeftMouseEvent(Uint32 windowId, Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.windowID = windowId;
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.windowID = windowId;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
  }
  return SDL_PushEvent(&e) == 1;
}

}  // namespace test_support
