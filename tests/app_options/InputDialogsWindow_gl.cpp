// The text box (a slider's number box, a layer's name) and the value box in real windows on an X server of
// their own with no window manager, typed into at the keyboard (XTEST) as soon as they show, without a click
// on them first, while the application's window had the keys.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "app_options/InputDialogs.h"
#include "platform/win/Dialog.h"
#include "platform/win/Process.h"
#include "support/TestSupport.h"
#include "support/XSession.h"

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

TEST(InputDialogsWindow, TypingGoesToTheBoxAsItOpens) {
  if (!platform::IsOnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  testing_support::ScratchDir dir;
  testing_support::OwnXVideo x(dir / "xvfb.log");
  if (x.display().empty()) GTEST_SKIP() << "no X server could be started";
  ASSERT_TRUE(x.started()) << x.error();
  platform::ClearDialogAnswers();
  platform::SetDialogAnswerer(nullptr);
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

}  // namespace
