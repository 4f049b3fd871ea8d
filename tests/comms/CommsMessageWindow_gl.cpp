// The comms message dialog in a real window on an X server of its own, reported from the thread that pumps
// the application's events, as a reader's warning about a broken file is: the dialog's own thread shows it,
// Enter presses Ignore, and the reporter goes on pumping. The reporter must not go on before the dialog's
// window is destroyed, or both threads drive the window system at once.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>

#include "comms/cMessage.h"
#include "platform/win/Dialog.h"
#include "platform/win/Messages.h"
#include "support/OwnXTest.h"

namespace {

void PushKey(Uint32 type, Uint32 window, SDL_Keycode key) {
  SDL_Event e{};
  e.type = type;
  e.key.windowID = window;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

class CommsMessageWindow : public testing_support::OwnXTest {};

}  // namespace

TEST_F(CommsMessageWindow, IgnoreClosesTheWindowBeforeTheReporterPumpsAgain) {
  SDL_Window* app = SDL_CreateWindow("application", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
  ASSERT_NE(app, nullptr) << SDL_GetError();
  // The dialog's window is the next one made; its keys wait in the queue until it takes them.
  const Uint32 dialog = SDL_GetWindowID(app) + 1;
  PushKey(SDL_KEYDOWN, dialog, SDLK_RETURN);
  PushKey(SDL_KEYUP, dialog, SDLK_RETURN);

  const int answer = comms::cWarning("cMeshFbx::Decode(): Can't read file \"%s\": %s.", "broken.fbx",
                                     "the file is not a binary FBX file");
  EXPECT_EQ(answer, comms::kMessageIgnore);
  EXPECT_EQ(SDL_GetWindowFromID(dialog), nullptr) << "the dialog's window is gone when the reporter goes on";
  // The main loop goes on taking its events.
  for (int i = 0; i < 500; ++i) {
    MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  EXPECT_EQ(platform::TakeShownDialogs().size(), 1u);
  SDL_DestroyWindow(app);
}
