// Mouse events and key events pushed into SDL's queue for a window, as the real message loop then reads
// them: SDL_MOUSEMOTION moves the pointer, SDL_MOUSEBUTTONDOWN / SDL_MOUSEBUTTONUP press and release a button
// (the left one unless named); a key goes down or up with the modifier state it reports.
#pragma once
#include <SDL2/SDL.h>

namespace test_support {

// A motion, or a press or release of `button` (one click); true when the event went into the queue.
inline bool PushMouseEvent(Uint32 windowId, Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.windowID = windowId;
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.windowID = windowId;
    e.button.button = button;
    e.button.clicks = 1;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
  }
  return SDL_PushEvent(&e) == 1;
}

// True when the event went into the queue.
inline bool PushLeftMouseEvent(Uint32 windowId, Uint32 type, int x, int y) {
  return PushMouseEvent(windowId, type, SDL_BUTTON_LEFT, x, y);
}

// True when the event went into the queue.
inline bool PushKeyEvent(Uint32 windowId, SDL_Scancode scancode, SDL_Keycode sym, bool down, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = windowId;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return SDL_PushEvent(&e) == 1;
}

// The key pressed and released; true when both events went into the queue.
inline bool PushKeyTap(Uint32 windowId, SDL_Scancode scancode, SDL_Keycode sym) {
  return PushKeyEvent(windowId, scancode, sym, true) && PushKeyEvent(windowId, scancode, sym, false);
}

}  // namespace test_support
