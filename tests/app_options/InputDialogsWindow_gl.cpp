// The text box (a slider's number box, a layer's name) and the value box in real windows on an X server of
// their own with no window manager, typed into at the keyboard (XTEST) as soon as they show, without a click
// on them first, while the application's window had the keys; a text box opened at the render window's
// edge stays inside the window.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "FakeShell.h"
#include "app_options/InputDialogs.h"
#include "platform/win/Dialog.h"
#include "platform/win/Process.h"
#include "platform/win/Window.h"
#include "support/OwnXTest.h"

namespace {

using namespace std::chrono_literals;

// The visible windows on the display other than `except`.
std::string OtherVisibleWindow(const std::string& display, const std::string& except, const std::string& log) {
  std::string out;
  testing_support::RunXClient(display, {"xdotool", "search", "--onlyvisible", "--name", ""}, log, &out);
  std::istringstream lines(out);
  std::string id;
  while (std::getline(lines, id))
    if (!id.empty() && id != except) return id;
  return {};
}

class InputDialogsWindow : public testing_support::OwnXTest {};

TEST_F(InputDialogsWindow, TypingGoesToTheBoxAsItOpens) {
  if (!platform::IsOnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  SDL_Window* app = SDL_CreateWindow("application", 0, 0, 640, 480, SDL_WINDOW_SHOWN);
  ASSERT_NE(app, nullptr) << SDL_GetError();
  const std::string display = x.display(), log = dir / "xdotool.txt";
  std::string appId;
  ASSERT_TRUE(testing_support::PollUntil(
      [&] {
        SDL_PumpEvents();
        return !(appId = testing_support::FindWindowByTitle(display, "application", log)).empty();
      },
      10s));
  SDL_SetWindowInputFocus(app);
  SDL_PumpEvents();

  struct Case {
    const char* what;
    std::function<bool(char*)> open;
    const char* start;
  };
  const Case cases[] = {
      {"text box", [](char* text) { return InputTextDialog(300, 200, text); }, "5.00"},
      {"value box", [](char* text) { return InputValueDialog("ENTER_DISP_COEF", "DISP_MAP_LOADING", text, 64); },
       "1.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> closed{false};
    // Types as soon as the box shows; should the keys go elsewhere, the box is then given them through the
    // X server and Esc closes it, so that the test ends either way.
    std::thread typist([&] {
      std::string box;
      testing_support::PollUntil([&] { return !(box = OtherVisibleWindow(display, appId, log)).empty(); }, 20s);
      if (box.empty()) return;
      testing_support::RunXClient(display, {"xdotool", "type", "42"}, log);
      testing_support::RunXClient(display, {"xdotool", "key", "Return"}, log);
      if (!testing_support::PollUntil([&] { return closed.load(); }, 5s))
        testing_support::RunXClient(display, {"xdotool", "windowfocus", box, "key", "Escape"}, log);
    });
    char text[256] = {};
    std::snprintf(text, sizeof text, "%s", c.start);
    const bool accepted = c.open(text);
    closed = true;
    typist.join();
    EXPECT_TRUE(accepted);
    EXPECT_STREQ(text, "42") << "the proposed text is replaced by what was typed";
  }
  SDL_DestroyWindow(app);
}

LRESULT RenderWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return platform::DefWindowProc(w, m, wp, lp); }

// Where the box showed, and Enter sent to it.
struct ShownBox {
  int x = -1, y = -1, width = 0, height = 0;
  static int Watch(void* self, SDL_Event* e) {
    if (e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_SHOWN) return 0;
    auto* box = static_cast<ShownBox*>(self);
    if (SDL_Window* w = SDL_GetWindowFromID(e->window.windowID)) {
      SDL_GetWindowPosition(w, &box->x, &box->y);
      SDL_GetWindowSize(w, &box->width, &box->height);
    }
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
      SDL_Event key{};
      key.type = type;
      key.key.windowID = e->window.windowID;
      key.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      key.key.keysym.sym = SDLK_RETURN;
      key.key.keysym.scancode = SDL_SCANCODE_RETURN;
      SDL_PushEvent(&key);
    }
    return 0;
  }
};

// A number box at the render window's right edge (the colour panel's sliders): the text box opens centred on
// it as far as the window allows, its "ok" button inside the window, not off the screen.
TEST_F(InputDialogsWindow, ATextBoxAtTheRenderWindowsEdgeStaysInsideIt) {
  WNDCLASSEXA wc;
  wc.lpfnWndProc = &RenderWindowProc;
  wc.lpszClassName = "InputDialogsRenderWindow";
  platform::RegisterClassEx(&wc);
  FakeShell shell;
  shell.window = platform::CreateWindowEx(0, wc.lpszClassName, "render", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                          nullptr, nullptr, nullptr);
  ASSERT_NE(shell.window, nullptr);
  struct Case {
    int x, y;
  };
  for (const Case c : {Case{636, 200}, Case{3, 477}, Case{320, 240}}) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    ShownBox box;
    SDL_AddEventWatch(&ShownBox::Watch, &box);
    char text[256] = "120";
    EXPECT_TRUE(InputTextDialog(c.x, c.y, text));
    SDL_DelEventWatch(&ShownBox::Watch, &box);
    ASSERT_GT(box.width, 0);
    EXPECT_GE(box.x, 0);
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.x + box.width, 640);
    EXPECT_LE(box.y + box.height, 480);
    // Away from the edges it stays centred on the point.
    if (c.x == 320) EXPECT_NEAR(box.x + box.width / 2, 320, 1);
  }
  platform::DestroyWindow(shell.window);
  platform::UnregisterClass(wc.lpszClassName, nullptr);
}

}  // namespace
