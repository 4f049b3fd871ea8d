// The window and its Win32-shaped messages: desktop events injected into the event queue come out of the
// real message loop (PeekMessage, TranslateMessage, DispatchMessage) with the Win32 numbers and packing.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "platform/win/Cursor.h"
#include "platform/win/Display.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace {

// One call of the window procedure as it came in. Sent messages bypass the queue, so this record
// is where a test can find them.
struct Sent {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Shared by the window procedure and the tests, and kept for the life of the process; a test that
// reads positions in it depends on SetUp having cleared it.
std::vector<Sent>& Log() {
  static std::vector<Sent> log;
  return log;
}

// Answer of WM_CREATE for the next window.
LRESULT g_createAnswer = 0;

// Records each message before acting on it, so even a refused WM_CREATE shows in the log. What it
// doesn't answer itself goes to DefWindowProc; the closing tests depend on that, since the default
// handling is what turns a close request into the window's destruction.
LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  Log().push_back({m, wp, lp});
  if (m == WM_CREATE) return g_createAnswer;
  if (m == WM_GETMINMAXINFO) {
    // For this message lParam is the address of a MINMAXINFO, and the answer is given by changing
    // that structure in place.
    reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{100, 100};
    return 0;
  }
  return platform::DefWindowProc(w, m, wp, lp);
}

// Gives each test a freshly registered class and a visible window. Tests push SDL events stamped
// with the window's id, then look in two places: Drain returns what was queued, and Log holds what
// the procedure was called with.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    // Queue and key state belong to the process, not to a window. The buttons test, for one, ends
    // with the middle button still down, which could otherwise show up in a later test's key
    // state.
    platform::ClearMessageQueue();
    platform::ClearKeyState();
    Log().clear();
    g_createAnswer = 0;
    WNDCLASSEXA wc;
    // This style is what lets a second click arrive as WM_LBUTTONDBLCLK; the test with the "Plain"
    // class shows the same click without it.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = Proc;
    wc.hCursor = platform::LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "D3D Window";
    ASSERT_NE(platform::RegisterClassEx(&wc), 0);
    window = platform::CreateWindowEx(0, "D3D Window", "Morvane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 40, 320, 200,
                                      nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // SDL events name their window by this number, not by the HWND, so it has to be looked up
    // before anything is pushed.
    id = SDL_GetWindowID(FindId());
    // Creation leaves events pending. They are drained first and the log cleared after, so that a
    // test starts with an empty log; the other order would leave messages from the draining in it.
    Drain();
    Log().clear();
  }

  void TearDown() override {
    // The Alt+F4 and close box tests end with the window already destroyed, hence the check. The
    // window goes before its class because Win32 does not unregister a class that still has
    // windows.
    if (platform::IsWindow(window)) platform::DestroyWindow(window);
    platform::UnregisterClass("D3D Window", nullptr);
    platform::ClearMessageQueue();
  }

  // The desktop id of our window: the one whose title is ours.
  static SDL_Window* FindId() {
    // SDL numbers windows from 1 and uses 0 for none. An id without a window gives null and is
    // skipped.
    for (Uint32 i = 1; i < 256; ++i) {
      SDL_Window* w = SDL_GetWindowFromID(i);
      if (w && std::string(SDL_GetWindowTitle(w)) == "Morvane") return w;
    }
    return nullptr;
  }

  // Takes every queued message (and lets pending window events be sent).
  std::vector<MSG> Drain() {
    // The null window and the 0, 0 range mean no filter. Messages are taken but neither translated
    // nor dispatched, so a drained key press makes no WM_CHAR and a drained message does not reach
    // the procedure unless the test passes it on.
    std::vector<MSG> out;
    MSG m;
    while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) out.push_back(m);
    return out;
  }

  // SDL_PushEvent answers 1 when the event was queued, 0 when a filter dropped it and a negative
  // number on failure.
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }

  SDL_Event Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = x;
    e.motion.y = y;
    return e;
  }

  SDL_Event Button(Uint32 type, Uint8 button, Uint8 clicks, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = id;
    e.button.button = button;
    e.button.clicks = clicks;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
  }

  // The modifier field of the event stays zero, so a test that wants Ctrl, Shift or Alt held
  // pushes that key's own press first. A repeat of 1 stands for the keyboard's auto-repeat.
  SDL_Event Key(Uint32 type, SDL_Scancode sc, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = id;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    return e;
  }

  // The two numbers are the event's data1 and data2; for a size change they are the new width and
  // height.
  SDL_Event WindowEvent(Uint8 event, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = event;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
  }

  // Finds a message anywhere in the log, whether it was sent or dispatched. Tests that care about
  // order read the log directly.
  bool WasSent(UINT message) {
    for (const Sent& s : Log())
      if (s.message == message) return true;
    return false;
  }

  // The handle and the SDL id must name the same window: a test that replaces one has to look the
  // other up again.
  HWND window = nullptr;
  Uint32 id = 0;
};

TEST_F(Messages, CreationSendsMinMaxCreateSizeAndActivation) {
  HWND w2 = nullptr;
  Log().clear();
  w2 = platform::CreateWindowEx(0, "D3D Window", "second", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 150, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(w2, nullptr);
  std::vector<UINT> order;
  for (const Sent& s : Log()) order.push_back(s.message);
  std::vector<UINT> expected = {WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_MOVE, WM_SIZE, WM_SHOWWINDOW, WM_ACTIVATE};
  EXPECT_EQ(order, expected);
  // Index 4 is WM_SIZE in the order just checked. Its lParam packs the client width in the low
  // word and the height in the high word, so 200 by 150 is 0x009600C8.
  const Sent& size = Log()[4];
  EXPECT_EQ(size.wParam, SIZE_RESTORED);
  EXPECT_EQ(LOWORD(size.lParam), 200);
  EXPECT_EQ(HIWORD(size.lParam), 150);
  platform::DestroyWindow(w2);
  EXPECT_TRUE(WasSent(WM_DESTROY));
  EXPECT_FALSE(platform::IsWindow(w2));
  // A window whose WM_CREATE answers -1 is not made.
  g_createAnswer = -1;
  EXPECT_EQ(platform::CreateWindowEx(0, "D3D Window", "refused", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                     nullptr, nullptr),
            nullptr);
  // An unregistered class name offers no window procedure to create with, so the result is null
  // here too.
  EXPECT_EQ(platform::CreateWindowEx(0, "No Such Class", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

TEST_F(Messages, WindowRectangleAndClientAreaFollowMoves) {
  RECT r;
  ASSERT_TRUE(platform::GetWindowRect(window, &r));
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  // 30 + 320 = 350 and 40 + 200 = 240: the rectangle has the size asked for at creation, with
  // nothing added for a frame.
  EXPECT_EQ(r.right, 350);
  EXPECT_EQ(r.bottom, 240);
  ASSERT_TRUE(platform::SetWindowPos(window, HWND_NOTOPMOST, 5, 6, 400, 300, SWP_SHOWWINDOW));
  platform::GetClientRect(window, &r);
  // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom, 300);
  // The procedure hears of its own move at once, without the sizing pair of a user's drag.
  bool sized = false;
  // Each WM_SIZE overwrites the result, so the last one sent decides.
  for (const Sent& s : Log())
    if (s.message == WM_SIZE) sized = LOWORD(s.lParam) == 400 && HIWORD(s.lParam) == 300;
  EXPECT_TRUE(sized);
  EXPECT_FALSE(WasSent(WM_EXITSIZEMOVE));
  POINT p{10, 20};
  platform::ClientToScreen(window, &p);
  // The client area starts at the window's new position 5, 6, so the point 10, 20 becomes 15, 26.
  EXPECT_EQ(p.x, 15);
  EXPECT_EQ(p.y, 26);
  EXPECT_TRUE(platform::SetWindowText(window, "new title"));
  char title[5];
  // Five bytes hold four characters and the terminator. The title is cut to fit, and the count
  // returned leaves the terminator out.
  EXPECT_EQ(platform::GetWindowText(window, title, sizeof(title)), 4);
  EXPECT_STREQ(title, "new ");
}

TEST_F(Messages, MouseMovesPackClientCoordinatesThatSignExtend) {
  Push(Motion(-5, -7));
  Push(Motion(300, 12));
  std::vector<MSG> msgs = Drain();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(msgs[0].hwnd, window);
  // -5 in 16 bits is 0xFFFB. LOWORD reads that as 65531, so code that handles positions left of or
  // above the client area must use GET_X_LPARAM and GET_Y_LPARAM, which extend the sign.
  EXPECT_EQ(LOWORD(msgs[0].lParam), 0xFFFB);
  EXPECT_EQ(GET_X_LPARAM(msgs[0].lParam), -5);
  EXPECT_EQ(GET_Y_LPARAM(msgs[0].lParam), -7);
  EXPECT_EQ(GET_X_LPARAM(msgs[1].lParam), 300);
  EXPECT_EQ(GET_Y_LPARAM(msgs[1].lParam), 12);
  // The cursor position is kept in screen pixels; the cursor shape is asked for before each move.
  POINT p;
  platform::GetCursorPos(&p);
  // The last move was to 300, 12 in a window at 30, 40, which gives 330, 52 on the screen.
  EXPECT_EQ(p.x, 330);
  EXPECT_EQ(p.y, 52);
  EXPECT_TRUE(WasSent(WM_SETCURSOR));
  // The test procedure passes WM_SETCURSOR on to DefWindowProc, and the cursor in force afterwards
  // is the arrow of the window class.
  EXPECT_EQ(platform::GetCursor(), platform::LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(Messages, ButtonsCarryTheirFlagsAndDoubleClicks) {
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 10, 20));
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 10, 20));
  // The fifth argument's predecessor, the click count, is 2 here: SDL has already judged the two
  // presses to be a double click.
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 10, 20));
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 11, 21));
  Push(Motion(12, 22));
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 12, 22));
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2, 12, 22));
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 0, 0));
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 0, 0));
  std::vector<MSG> m = Drain();
  ASSERT_EQ(m.size(), 9u);
  EXPECT_EQ(m[0].message, WM_LBUTTONDOWN);
  // The flags describe the buttons after the event: a press includes its own button, and the
  // release two lines down no longer does.
  EXPECT_EQ(m[0].wParam, MK_LBUTTON);
  EXPECT_EQ(m[1].message, WM_LBUTTONUP);
  EXPECT_EQ(m[1].wParam, 0u);
  EXPECT_EQ(m[2].message, WM_LBUTTONDBLCLK);
  EXPECT_EQ(m[3].message, WM_RBUTTONDOWN);
  // The left button is still held from the double click, so both flags are set, and they stay set
  // for the move that follows.
  EXPECT_EQ(m[3].wParam, MK_LBUTTON | MK_RBUTTON);
  EXPECT_EQ(m[4].message, WM_MOUSEMOVE);
  EXPECT_EQ(m[4].wParam, MK_LBUTTON | MK_RBUTTON);
  EXPECT_EQ(m[5].message, WM_RBUTTONUP);
  EXPECT_EQ(m[6].message, WM_LBUTTONUP);
  EXPECT_EQ(m[7].message, WM_MBUTTONDOWN);
  EXPECT_EQ(m[8].message, WM_XBUTTONDOWN);
  // Both extra buttons share one message; the high word of wParam tells which one it was.
  EXPECT_EQ(GET_XBUTTON_WPARAM(m[8].wParam), XBUTTON1);
  // A held key sets the top bit of the 16-bit state, which makes it negative. The middle button
  // was pressed above and not released.
  EXPECT_LT(platform::GetKeyState(VK_MBUTTON), 0);
}

TEST_F(Messages, WithoutDoubleClickStyleASecondClickIsAPlainDown) {
  WNDCLASSEXA wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "Plain";
  platform::RegisterClassEx(&wc);
  // The fixture's window goes first because the new one takes the same title, and FindId searches
  // by title.
  platform::DestroyWindow(window);
  window = platform::CreateWindowEx(0, "Plain", "Morvane", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                                    nullptr);
  // The old id belonged to the destroyed window; events stamped with it would not reach the new
  // one.
  id = SDL_GetWindowID(FindId());
  Drain();
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 1, 1));
  std::vector<MSG> m = Drain();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, WM_LBUTTONDOWN);
  // Destroyed here so that its class can be unregistered; TearDown then finds no window to
  // destroy.
  platform::DestroyWindow(window);
  platform::UnregisterClass("Plain", nullptr);
}

TEST_F(Messages, WheelDeltaIs120PerNotchInTheHighWord) {
  struct Case {
    int notches;
    int delta;
  };
  // Several notches in one event make one message with the sum, so 3 notches give a single 360,
  // not three of 120.
  for (Case c : {Case{1, 120}, Case{-1, -120}, Case{3, 360}}) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.y = c.notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(e);
    std::vector<MSG> m = Drain();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].message, WM_MOUSEWHEEL);
    // The delta is the signed high word: -120 is stored there as 0xFF88, so an unsigned read would
    // give a large positive number.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m[0].wParam), c.delta);
  }
  SDL_Event flipped{};
  flipped.type = SDL_MOUSEWHEEL;
  flipped.wheel.windowID = id;
  flipped.wheel.y = 1;
  // With this direction SDL reports the value with its sign reversed, so y = 1 is turned back into
  // one notch of -120.
  flipped.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  Push(flipped);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(Drain().at(0).wParam), -120);
}

TEST_F(Messages, KeysBecomeVirtualKeyCodesWithTheirKeyData) {
  struct Case {
    SDL_Scancode sc;
    SDL_Keycode sym;
    int vk;
    int scan;
    bool extended;
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, SDLK_a, 'A', 0x1E, false},         {SDL_SCANCODE_7, SDLK_7, '7', 0x08, false},
      {SDL_SCANCODE_F5, SDLK_F5, VK_F5, 0x3F, false},     {SDL_SCANCODE_LEFT, SDLK_LEFT, VK_LEFT, 0x4B, true},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, VK_DELETE, 0x53, true}, {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, VK_ESCAPE, 0x01, false},
      {SDL_SCANCODE_KP_5, SDLK_KP_5, VK_NUMPAD5, 0x4C, false},   {SDL_SCANCODE_SPACE, SDLK_SPACE, VK_SPACE, 0x39, false},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, VK_SHIFT, 0x2A, false}, {SDL_SCANCODE_RCTRL, SDLK_RCTRL, VK_CONTROL, 0x1D, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    Push(Key(SDL_KEYDOWN, c.sc, c.sym));
    Push(Key(SDL_KEYUP, c.sc, c.sym));
    std::vector<MSG> m = Drain();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].message, WM_KEYDOWN);
    // The message carries the code without a side: left Shift arrives as VK_SHIFT and right Ctrl
    // as VK_CONTROL, where the extended bit marks the right-hand key.
    EXPECT_EQ(m[0].wParam, static_cast<WPARAM>(c.vk));
    uint32_t down = static_cast<uint32_t>(m[0].lParam);
    // lParam holds the repeat count in bits 0 to 15, the scan code in 16 to 23 and the extended
    // flag in 24. For F5 that makes 0x003F0001, for the left arrow 0x014B0001.
    EXPECT_EQ(down & 0xFFFF, 1u);
    EXPECT_EQ((down >> 16) & 0xFF, static_cast<uint32_t>(c.scan));
    EXPECT_EQ(((down >> 24) & 1) != 0, c.extended);
    EXPECT_EQ(down >> 30, 0u);
    EXPECT_EQ(m[1].message, WM_KEYUP);
    // Bit 30 says the key was down before and bit 31 that it is being released. A release sets
    // both, giving 3; a first press sets neither.
    EXPECT_EQ(static_cast<uint32_t>(m[1].lParam) >> 30, 3u);
  }
}

TEST_F(Messages, KeyStateFollowsTheKeysAndRepeatsMarkThePreviousState) {
  Push(Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
  Drain();
  EXPECT_LT(platform::GetKeyState(VK_SHIFT), 0);
  EXPECT_LT(platform::GetKeyState(VK_LSHIFT), 0);
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 0, 0));
  // The mouse message takes its Shift flag from the key pressed before it, as the button event
  // itself carries no modifiers.
  EXPECT_EQ(Drain().at(0).wParam, MK_LBUTTON | MK_SHIFT);
  Push(Key(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b));
  Push(Key(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b, 1));
  std::vector<MSG> m = Drain();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(static_cast<uint32_t>(m[0].lParam) >> 30, 0u);
  // An auto-repeat finds the key already down, so bit 30 is set while bit 31 stays clear: 1, where
  // the first press gave 0.
  EXPECT_EQ(static_cast<uint32_t>(m[1].lParam) >> 30, 1u);
  // Losing the keyboard releases everything and deactivates the window.
  Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  Drain();
  // No key-up was pushed for Shift or B. The focus loss itself must clear them, or a key let go
  // over another program would seem held for good.
  EXPECT_GE(platform::GetKeyState(VK_SHIFT), 0);
  EXPECT_GE(platform::GetKeyState('B'), 0);
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log().back().message, WM_ACTIVATE);
  EXPECT_EQ(Log().back().wParam, WA_INACTIVE);
}

// A hot key typed faster than the frames (Ctrl+Shift+O and every release queued before the first message
// is handled): each handler sees the keys as they were when its message was made, while GetAsyncKeyState
// answers as the events arrived.
TEST_F(Messages, KeyStateOfAQueuedBurstFollowsTheMessageBeingHandled) {
  const struct {
    SDL_Scancode sc;
    SDL_Keycode sym;
    bool down;
  } burst[] = {{SDL_SCANCODE_LCTRL, SDLK_LCTRL, true},   {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, true},
               {SDL_SCANCODE_O, SDLK_o, true},           {SDL_SCANCODE_O, SDLK_o, false},
               {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false}, {SDL_SCANCODE_LCTRL, SDLK_LCTRL, false}};
  // Everything is pushed before the first look at the queue, so the whole burst is taken in
  // together and the arrival state runs ahead of the messages.
  for (const auto& k : burst) Push(Key(k.down ? SDL_KEYDOWN : SDL_KEYUP, k.sc, k.sym));
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 3, 4));
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 3, 4));
  MSG m;
  // PM_NOREMOVE brings the events in but leaves the first message waiting, so the loop below still
  // sees all eight.
  ASSERT_TRUE(platform::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  // Every event has arrived; no message has been handled yet.
  EXPECT_GE(platform::GetKeyState(VK_CONTROL), 0);
  // As it arrived Ctrl is up again; its press is remembered until asked.
  EXPECT_EQ(platform::GetAsyncKeyState(VK_CONTROL), 1);
  // (message, Ctrl, Shift, right Shift, O, left button) as each message is taken.
  const struct {
    UINT message;
    bool ctrl, shift, rshift, o, button;
  } seen[] = {{WM_KEYDOWN, true, false, false, false, false},     {WM_KEYDOWN, true, true, true, false, false},
              {WM_KEYDOWN, true, true, true, true, false},        {WM_KEYUP, true, true, true, false, false},
              {WM_KEYUP, true, false, false, false, false},       {WM_KEYUP, false, false, false, false, false},
              {WM_LBUTTONDOWN, false, false, false, false, true}, {WM_LBUTTONUP, false, false, false, false, false}};
  // Taking a message is what moves GetKeyState forward, so the state is compared right after each
  // removal and before the next one.
  for (const auto& s : seen) {
    ASSERT_TRUE(platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << m.message << " key 0x" << m.wParam);
    EXPECT_EQ(m.message, s.message);
    EXPECT_EQ(platform::GetKeyState(VK_CONTROL) < 0, s.ctrl);
    EXPECT_EQ(platform::GetKeyState(VK_SHIFT) < 0, s.shift);
    EXPECT_EQ(platform::GetKeyState(VK_RSHIFT) < 0, s.rshift);
    EXPECT_EQ(platform::GetKeyState('O') < 0, s.o);
    EXPECT_EQ(platform::GetKeyState(VK_LBUTTON) < 0, s.button);
    if (m.message == WM_KEYDOWN && m.wParam == 'O') {
      // Ctrl held as the message is translated: the control character, not the letter.
      platform::TranslateMessage(&m);
      MSG c;
      // The releases are already waiting in the queue, yet the character has to come out ahead of
      // them. It is taken here because otherwise the next round would find WM_CHAR where it
      // expects the release of O.
      ASSERT_TRUE(platform::PeekMessage(&c, nullptr, 0, 0, PM_REMOVE));
      EXPECT_EQ(c.message, WM_CHAR);
      // Ctrl with a letter types the letter's place in the alphabet: O is the fifteenth. Shift
      // being held as well makes no difference.
      EXPECT_EQ(c.wParam, 15u);
    }
  }
  EXPECT_FALSE(platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, TranslateMessageAddsControlCharactersAndTextBecomesChar) {
  Push(Key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE));
  MSG m;
  ASSERT_TRUE(platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  // The message is left as it is; translating it puts a separate WM_CHAR in the queue, which the
  // next look finds.
  EXPECT_TRUE(platform::TranslateMessage(&m));
  ASSERT_TRUE(platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_CHAR);
  EXPECT_EQ(m.wParam, 8u);
  // Ctrl+C types character 3.
  Push(Key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, SDLK_LCTRL));
  Push(Key(SDL_KEYDOWN, SDL_SCANCODE_C, SDLK_c));
  std::vector<MSG> keys = Drain();
  ASSERT_EQ(keys.size(), 2u);
  // Translated after both presses were taken, so Ctrl counts as held. Without it in the key state
  // this would not be a control character.
  platform::TranslateMessage(&keys[1]);
  ASSERT_TRUE(platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_CHAR);
  EXPECT_EQ(m.wParam, 3u);
  // Ctrl is let go so that the text below is typed with no modifier held.
  Push(Key(SDL_KEYUP, SDL_SCANCODE_LCTRL, SDLK_LCTRL));
  Drain();
  // Typed text in the 8-bit code page; characters outside it read '?'.
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  t.text.windowID = id;
  // Nine bytes of UTF-8 hold four characters, and each character, not each byte, becomes one
  // WM_CHAR. The euro sign lands on 0x80, its place in Windows-1252, while the Chinese character
  // has no place there.
  SDL_strlcpy(t.text.text, "a\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD", sizeof(t.text.text));
  Push(t);
  std::vector<MSG> chars = Drain();
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('a'));
  EXPECT_EQ(chars[1].wParam, 0xE9u);
  EXPECT_EQ(chars[2].wParam, 0x80u);
  EXPECT_EQ(chars[3].wParam, static_cast<WPARAM>('?'));
  for (const MSG& c : chars) EXPECT_EQ(c.message, WM_CHAR);
}

TEST_F(Messages, AltKeysAreSystemKeysAndAltF4ClosesThroughTheDefaultProcedure) {
  Push(Key(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT));
  Push(Key(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4));
  std::vector<MSG> m = Drain();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(m[1].message, WM_SYSKEYDOWN);
  EXPECT_EQ(m[1].wParam, static_cast<WPARAM>(VK_F4));
  // Bit 29 is set when Alt is held during the key press.
  EXPECT_NE(static_cast<uint32_t>(m[1].lParam) & (1u << 29), 0u);
  // Drain took the message without dispatching it, so the window still exists here. Dispatching
  // hands it to the test procedure and on to DefWindowProc, which goes through WM_SYSCOMMAND and
  // WM_CLOSE to the destruction, all before this call returns.
  platform::DispatchMessage(&m[1]);
  EXPECT_TRUE(WasSent(WM_SYSCOMMAND));
  EXPECT_TRUE(WasSent(WM_CLOSE));
  EXPECT_TRUE(WasSent(WM_DESTROY));
  EXPECT_FALSE(platform::IsWindow(window));
}

TEST_F(Messages, WindowEventsAreSentNotQueued) {
  Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
  Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  std::vector<MSG> m = Drain();
  EXPECT_TRUE(m.empty());
  // The close box goes through WM_SYSCOMMAND SC_CLOSE to WM_CLOSE, which the default procedure answers by
  // destroying the window.
  ASSERT_GE(Log().size(), 2u);
  // Positions 0 and 1 can be relied on because SetUp cleared the log after creating the window.
  EXPECT_EQ(Log()[0].message, WM_SYSCOMMAND);
  EXPECT_EQ(Log()[0].wParam, SC_CLOSE);
  EXPECT_EQ(Log()[1].message, WM_CLOSE);
  EXPECT_FALSE(platform::IsWindow(window));
}

TEST_F(Messages, PostedMessagesComeInOrderAndQuitComesLast) {
  platform::PostMessage(window, WM_COMMAND, 40004, 0);
  // Posted second but delivered last: the quit waits until no other posted message is left, so the
  // WM_USER + 1 posted after it still comes first.
  platform::PostQuitMessage(7);
  platform::PostMessage(nullptr, WM_USER + 1, 1, 2);
  MSG m;
  // GetMessage waits when nothing is there, so it is called exactly as often as something was
  // posted: three times. The checks for an empty queue use PeekMessage, which returns at once.
  ASSERT_EQ(platform::GetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_COMMAND);
  EXPECT_EQ(m.hwnd, window);
  platform::DispatchMessage(&m);
  EXPECT_EQ(Log().back().message, WM_COMMAND);
  EXPECT_EQ(Log().back().wParam, 40004u);
  ASSERT_EQ(platform::GetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER + 1);
  EXPECT_EQ(m.hwnd, nullptr);
  // A message posted to no window has no procedure to go to, so dispatching it answers 0.
  EXPECT_EQ(platform::DispatchMessage(&m), 0);
  // GetMessage returns 0 for WM_QUIT, which is what ends a message loop; the exit code 7 travels
  // in wParam.
  ASSERT_EQ(platform::GetMessage(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  // Filters: PM_NOREMOVE leaves the message; a range skips others.
  platform::PostMessage(window, WM_USER + 5, 0, 0);
  platform::PostMessage(window, WM_COMMAND, 0, 0);
  // Both ends of the range are WM_COMMAND, so the WM_USER + 5 ahead of it is passed over but keeps
  // its place, as the unfiltered look below shows.
  ASSERT_TRUE(platform::PeekMessage(&m, window, WM_COMMAND, WM_COMMAND, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_COMMAND);
  ASSERT_TRUE(platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 5);
  // A handle that names no window is refused instead of queued.
  EXPECT_FALSE(platform::PostMessage(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x12345)), WM_USER, 0, 0));
}

TEST_F(Messages, ResizingByTheUserIsWrappedInASizeMoveLoop) {
  // The window itself is resized as well, so the size in the pushed event and the window's own
  // size agree. Any size event SDL adds for this call must not lead to a second WM_SIZE.
  SDL_SetWindowSize(FindId(), 500, 300);
  Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 500, 300));
  Drain();
  std::vector<UINT> order;
  for (const Sent& s : Log())
    if (s.message != WM_SETCURSOR) order.push_back(s.message);
  // A size change from the desktop gets the enter and exit pair, unlike the program's own
  // SetWindowPos, which sends WM_SIZE without it.
  std::vector<UINT> expected = {WM_ENTERSIZEMOVE, WM_SIZE, WM_EXITSIZEMOVE};
  EXPECT_EQ(order, expected);
  RECT r;
  platform::GetClientRect(window, &r);
  EXPECT_EQ(r.right, 500);
  EXPECT_EQ(r.bottom, 300);
}

TEST_F(Messages, DisplaySettingsDescribeTheDesktopAndRefuseOtherModes) {
  DEVMODEA current;
  ASSERT_TRUE(platform::EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &current));
  EXPECT_GT(current.dmPelsWidth, 0u);
  EXPECT_EQ(current.dmBitsPerPel, 32u);
  EXPECT_EQ(platform::ChangeDisplaySettings(&current, 0), DISP_CHANGE_SUCCESSFUL);
  // A null mode asks for the desktop's own settings back, which succeeds even when nothing was
  // changed.
  EXPECT_EQ(platform::ChangeDisplaySettings(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  DEVMODEA other = current;
  // Sixteen pixels wider than the current mode is enough to make it a different one, and asking
  // for full screen does not get it accepted.
  other.dmPelsWidth = current.dmPelsWidth + 16;
  EXPECT_EQ(platform::ChangeDisplaySettings(&other, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
  RECT work;
  ASSERT_TRUE(platform::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_GT(work.right - work.left, 0);
  EXPECT_GT(platform::GetSystemMetrics(SM_CXSCREEN), 0);
}

TEST_F(Messages, TheArrowCursorHasAMonochromeImageWithItsHotSpot) {
  ICONINFO info;
  ASSERT_TRUE(platform::GetIconInfo(platform::LoadCursor(nullptr, IDC_ARROW), &info));
  // Without a colour bitmap the cursor is drawn from the mask alone, which then holds two images
  // of 32 rows stacked in one bitmap.
  EXPECT_EQ(info.hbmColor, nullptr);
  EXPECT_EQ(info.xHotspot, 0u);
  BITMAP bm;
  ASSERT_EQ(platform::GetObject(info.hbmMask, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
  EXPECT_EQ(bm.bmWidth, 32);
  EXPECT_EQ(bm.bmHeight, 64);  // AND mask above XOR mask
  BITMAPINFO bi;
  bi.bmiHeader.biWidth = 32;
  // A negative height asks for rows from the top down, so px[0] is the top-left pixel; a positive
  // one would put the bottom row first.
  bi.bmiHeader.biHeight = -64;
  bi.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> px(32 * 64);
  HDC dc = platform::CreateCompatibleDC(nullptr);
  // The result is the number of rows copied. Each one-bit pixel widens to 32 bits: 0 stays 0 and 1
  // becomes 0x00FFFFFF.
  ASSERT_EQ(platform::GetDIBits(dc, info.hbmMask, 0, 64, px.data(), &bi, DIB_RGB_COLORS), 64);
  EXPECT_EQ(px[0], 0u);                  // top-left: opaque (AND 0)
  EXPECT_EQ(px[31], 0x00FFFFFFu);        // top-right: transparent (AND 1)
  // Row 32 + 5 = 37 of the stacked image is row 5 of the XOR mask; with 32 pixels to a row and
  // column 2 that is index 1186.
  EXPECT_EQ(px[(32 + 5) * 32 + 2], 0x00FFFFFFu);  // inside the arrow: white (XOR 1)
  platform::DeleteDC(dc);
  // GetIconInfo hands the mask bitmap to the caller, who has to delete it.
  EXPECT_TRUE(platform::DeleteObject(info.hbmMask));
  EXPECT_FALSE(platform::GetIconInfo(platform::LoadCursor(nullptr, IDC_WAIT), &info));
  // The result is a display count, not a yes or no: hiding takes it from 0 to -1, and the matching
  // show brings it back to 0, so later tests start from the same count.
  EXPECT_EQ(platform::ShowCursor(false), -1);
  EXPECT_EQ(platform::ShowCursor(true), 0);
}

}  // namespace
