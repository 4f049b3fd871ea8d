// Keys and right clicks for the panel cases in the real window: SDL events pushed into the desktop queue,
// read by the next Frame() as the message loop reads the user's. The queue is taken whole each frame, so a
// held modifier goes down a frame before the key and up a frame after it.
#pragma once
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "math/Rct.h"
#include "simple_widgets/SimpleWidgets.h"
#include "support/SdlMouse.h"

namespace panel_input {

inline void PushKey(SDL_Window* window, SDL_Scancode scancode, SDL_Keycode sym, bool down, Uint16 mod = KMOD_NONE) {
  ASSERT_TRUE(test_support::PushKeyEvent(SDL_GetWindowID(window), scancode, sym, down, mod));
}

// A letter pressed and released (the modifiers as they are held).
inline void Tap(SDL_Window* window, char letter) {
  const auto scancode = SDL_Scancode(SDL_SCANCODE_A + (letter - 'A'));
  const SDL_Keycode sym = SDLK_a + (letter - 'A');
  PushKey(window, scancode, sym, true);
  PushKey(window, scancode, sym, false);
}

// Moves there and clicks the right button.
inline void RightClick(SDL_Window* window, const Rct& r) {
  const int x = int(r.x + r.w / 2), y = int(r.y + r.h / 2);
  const Uint32 id = SDL_GetWindowID(window);
  for (Uint32 type : {Uint32(SDL_MOUSEMOTION), Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)})
    ASSERT_TRUE(test_support::PushMouseEvent(id, type, SDL_BUTTON_RIGHT, x, y));
}

inline Rct OnScreen(const BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); }

}  // namespace panel_input
