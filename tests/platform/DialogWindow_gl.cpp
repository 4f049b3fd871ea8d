// A dialog procedure's dialog in a real window on an X server of its own, with no window manager: the text
// a field starts with is selected, so typing replaces a proposed name (as a desktop dialog does), and a
// dialog that its procedure moves while it initialises shows where it was put.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/CommonDialog.h"
#include "platform/win/Dialog.h"
#include "platform/win/DialogProc.h"
#include "platform/win/DialogTemplate.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "support/OwnXTest.h"

namespace {

constexpr int kField = 10;

// One key press or typed text sent to the dialog's window as it shows.
struct FieldInput {
  SDL_Keycode key = SDLK_UNKNOWN;
  Uint16 mod = KMOD_NONE;
  const char* text = nullptr;
};

void PushInput(Uint32 window, const FieldInput& in) {
  if (in.text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    std::strncpy(e.text.text, in.text, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
    return;
  }
  for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = window;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = in.key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(in.key);
    e.key.keysym.mod = in.mod;
    SDL_PushEvent(&e);
  }
}

// What the dialog's window gets when it shows, and what was seen of it.
struct ShownScript {
  std::vector<FieldInput> inputs;
  int shown = 0;
  int x = -1, y = -1;
  static int Watch(void* self, SDL_Event* e) {
    auto* s = static_cast<ShownScript*>(self);
    if (e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_SHOWN) return 0;
    ++s->shown;
    if (SDL_Window* w = SDL_GetWindowFromID(e->window.windowID)) SDL_GetWindowPosition(w, &s->x, &s->y);
    for (const FieldInput& in : s->inputs) PushInput(e->window.windowID, in);
    return 0;
  }
};

// The procedure: the field starts with `g_start`; OK keeps the field's text; WM_INITDIALOG moves the dialog
// to `g_moveTo` when it is set, and notes the size the dialog had then.
std::string g_start, g_result;
POINT g_moveTo{-1, -1};
int g_initialWidth = 0, g_initialHeight = 0;

INT_PTR NameFieldProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    platform::SendDlgItemMessage(dialog, kField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(g_start.c_str()));
    RECT r{};
    platform::GetWindowRect(dialog, &r);
    g_initialWidth = r.right - r.left;
    g_initialHeight = r.bottom - r.top;
    if (g_moveTo.x >= 0) platform::MoveWindow(dialog, g_moveTo.x, g_moveTo.y, r.right - r.left, r.bottom - r.top, true);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    char text[256] = {};
    platform::SendDlgItemMessage(dialog, kField, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    g_result = text;
    platform::EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

INT_PTR RunNameDialog(ShownScript& script) {
  platform::DialogTemplateBuilder b("Name", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 160, 50, 8,
                                    "MS Shell Dlg");
  b.AddItem(DLG_CLASS_EDIT, "", kField, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 7, 146,
            14);
  b.AddItem(DLG_CLASS_BUTTON, "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 103, 29, 50, 14);
  SDL_AddEventWatch(&ShownScript::Watch, &script);
  const INT_PTR r = platform::DialogBoxIndirectParam(nullptr, b.Bytes().data(), b.Bytes().size(), nullptr, &NameFieldProc, 0);
  SDL_DelEventWatch(&ShownScript::Watch, &script);
  return r;
}

class DialogWindow : public testing_support::OwnXTest {
 protected:
  SDL_Window* app = nullptr;

  void SetUp() override {
    OwnXTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app = SDL_CreateWindow("application", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
    ASSERT_NE(app, nullptr) << SDL_GetError();
    g_moveTo = POINT{-1, -1};
  }
  void TearDown() override {
    if (app) SDL_DestroyWindow(app);
  }
};

TEST_F(DialogWindow, TheStartingTextIsSelectedSoTypingReplacesIt) {
  const FieldInput enter{SDLK_RETURN};
  const struct {
    const char* what;
    std::vector<FieldInput> inputs;
    const char* result;
  } cases[] = {
      {"typed over", {{.text = "exp.obj"}, enter}, "exp.obj"},
      {"pasted over after Ctrl+A", {{SDLK_END}, {SDLK_a, KMOD_LCTRL}, {.text = "x"}, enter}, "x"},
      {"End keeps the text and types after it", {{SDLK_END}, {.text = ".bak"}, enter}, "sphere.obj.bak"},
      {"Backspace takes the selection away", {{SDLK_BACKSPACE}, {.text = "a"}, enter}, "a"},
      {"Delete too", {{SDLK_DELETE}, enter}, ""},
      {"Backspace after End takes one character", {{SDLK_END}, {SDLK_BACKSPACE}, enter}, "sphere.ob"},
      {"Tab away and back selects again", {{SDLK_END}, {SDLK_TAB}, {SDLK_TAB}, {.text = "b"}, enter}, "b"},
  };
  for (const auto& c : cases) {
    g_start = "sphere.obj";
    g_result = "?";
    ShownScript script;
    script.inputs = c.inputs;
    EXPECT_EQ(RunNameDialog(script), IDOK) << c.what;
    EXPECT_EQ(g_result, c.result) << c.what;
  }
}

TEST_F(DialogWindow, ADialogMovedWhileItInitialisesShowsWhereItWasPut) {
  g_start = "Layer 2";
  g_moveTo = POINT{40, 50};
  g_initialWidth = g_initialHeight = 0;
  ShownScript script;
  script.inputs = {{SDLK_RETURN}};
  EXPECT_EQ(RunNameDialog(script), IDOK);
  EXPECT_GT(g_initialWidth, 0) << "the procedure sees the dialog's size, to centre it on a point";
  EXPECT_GT(g_initialHeight, 0);
  EXPECT_EQ(script.shown, 1);
  EXPECT_EQ(script.x, 40);
  EXPECT_EQ(script.y, 50);
}

TEST_F(DialogWindow, ADialogLeftWhereItStartsIsCentredOnTheScreen) {
  g_start = "";
  ShownScript script;
  script.inputs = {{SDLK_RETURN}};
  EXPECT_EQ(RunNameDialog(script), IDOK);
  SDL_DisplayMode mode;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
  EXPECT_GT(script.x, 0);
  EXPECT_LT(script.x, mode.w / 2);
  EXPECT_GT(script.y, 0);
  EXPECT_LT(script.y, mode.h / 2);
}

}  // namespace
