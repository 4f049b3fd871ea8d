// The in-engine open-file dialog in real windows on an X server of its own, with no window manager (as
// under a bare X session): typed keys reach the name field from the start, a drop-down list opened and
// closed in between leaves the typing working, and when the dialog closes the application's window has the
// keys and the program's text input again.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/win/CommonDialog.h"
#include "platform/win/Dialog.h"
#include "support/OwnXTest.h"

namespace {

void PushKey(Uint32 window, SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = window;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
}

void PushText(Uint32 window, const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window;
  std::strncpy(e.text.text, text, sizeof e.text.text - 1);
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

}  // namespace

class FileDialogWindow : public testing_support::OwnXTest {};

TEST_F(FileDialogWindow, TypingReachesTheNameAcrossAListAndTheApplicationGetsItsInputBack) {
  dir.Write("a.obj", "v 0 0 0\n");
  dir.Write("b.obj", "v 0 0 0\n");
  SDL_Window* app = SDL_CreateWindow("application", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
  ASSERT_NE(app, nullptr) << SDL_GetError();
  SDL_SetWindowInputFocus(app);
  SDL_StartTextInput();

  // Each window's keys are sent as it shows. The dialog's: Shift+Tab twice from the name field reaches the
  // folder list and Enter opens it; then (once the list is closed) Tab twice is back in the name field, a
  // name is typed and Enter ends the dialog. The list's: Esc closes it.
  struct Script {
    Uint32 app = 0;
    int shown = 0;
    static int Watch(void* self, SDL_Event* e) {
      auto* s = static_cast<Script*>(self);
      if (e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_SHOWN || e->window.windowID == s->app)
        return 0;
      const Uint32 w = e->window.windowID;
      if (++s->shown == 1) {
        PushKey(w, SDLK_TAB, KMOD_SHIFT);
        PushKey(w, SDLK_TAB, KMOD_SHIFT);
        PushKey(w, SDLK_RETURN);
        PushKey(w, SDLK_TAB);
        PushKey(w, SDLK_TAB);
        PushText(w, "b.obj");
        PushKey(w, SDLK_RETURN);
      } else {
        PushKey(w, SDLK_ESCAPE);
      }
      return 0;
    }
  } script;
  script.app = SDL_GetWindowID(app);
  SDL_AddEventWatch(&Script::Watch, &script);

  char file[260] = {};
  const std::string initial = dir.path();
  OPENFILENAMEA ofn;
  ofn.lStructSize = kOpenFileNameSize;
  ofn.lpstrFilter = "Meshes\0*.obj\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = initial.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  ASSERT_TRUE(platform::GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(file), dir / "b.obj") << "the name typed after the list was closed";

  EXPECT_TRUE(SDL_IsTextInputActive()) << "the program's text input is on again";
  const bool focused = testing_support::PollUntil(
      [&] {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        return SDL_GetKeyboardFocus() == app;
      },
      std::chrono::seconds(20));
  EXPECT_TRUE(focused) << "the application's window has the keys again";
  EXPECT_EQ(script.shown, 2) << "the dialog and its list";
  SDL_DelEventWatch(&Script::Watch, &script);
  SDL_DestroyWindow(app);
}
