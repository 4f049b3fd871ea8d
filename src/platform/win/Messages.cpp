/*
 * Turns SDL's desktop events into Win32-style messages and hands them out through one process-wide
 * queue. PeekMessage and GetMessage first run Pump, which copies pending events out of SDL and
 * passes them to Translate: mouse, key and text input is queued, while activation and close
 * requests are sent straight to the window procedure. Key state is kept twice: the arrived state
 * changes as an event is translated and fills in the flags of new messages, and the taken state
 * changes when the queued message leaves the queue. A handler that lags behind therefore still
 * sees the keys as they were for its message. A caller's loop runs GetMessage, TranslateMessage
 * and DispatchMessage in that order.
 */
#include "platform/win/Messages.h"

#include <SDL.h>

#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/win/Clipboard.h"
#include "platform/win/CodePage.h"
#include "platform/win/Cursor.h"
#include "platform/win/Time.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSdl.h"

namespace platform {

namespace {

// A queued message; an input message carries the key or button change its event made, applied to the key
// state when the message is taken.
struct Queued {
  MSG msg;
  // Zero means the message carries no key change, as with mouse moves, characters and messages
  // from PostMessage.
  int vk = 0;
  bool down = false;
};

// The mutex is not recursive, so no code may call Post or run a window procedure while holding it.
struct Queue {
  std::mutex mutex;
  std::deque<Queued> messages;
  // Quitting is a flag beside the list, not a queued message, so PeekMessage can hold it back
  // until no queued message matches.
  bool quit = false;
  int quitCode = 0;
  Uint32 wakeEvent = 0;  // event type that only wakes a waiting GetMessage
};

// Made on first use, so a static object elsewhere may post before this file's own statics would
// have been set up.
Queue& Q() {
  static Queue q;
  return q;
}

// Stamps the message with the current time and cursor position. Code that handles a mouse event
// must therefore call SetCursorPos first, or pt would hold the previous place.
MSG Make(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  GetCursorPos(&m.pt);
  return m;
}

// Queues a message; an input message passes the key or button (sided form) its event set up or down.
void Post(const MSG& m, bool front = false, int vk = 0, bool down = false) {
  // The front of the queue serves TranslateMessage, whose character must come before input that is
  // already waiting.
  Queue& q = Q();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (front)
    q.messages.push_front(Queued{m, vk, down});
  else
    q.messages.push_back(Queued{m, vk, down});
}

// A queued message leaves the queue (taken or dropped): the key state follows the change its event made.
void TakeKeyChange(const Queued& q) {
  if (q.vk) SetTakenKeyDown(q.vk, q.down);
}

// ---- Keys ----

struct KeyInfo {
  int vk = 0;
  uint8_t scan = 0;  // set-1 scan code
  // Tells apart keys that share a scan code, such as Enter and keypad Enter, both 0x1C. It becomes
  // bit 24 of the message's lParam.
  bool extended = false;
  int sidedVk = 0;   // the left or right form fed to the key state, when it differs from vk
};

// Finds the virtual key by the layout's symbol first, then by the key's position, then in the
// table. The scan code follows the position throughout: on a French layout the key at the Q
// position gives 'A' with scan 0x10. An unknown key returns vk 0.
KeyInfo KeyOf(const SDL_Keysym& k) {
  SDL_Scancode sc = k.scancode;
  // Letters and digits follow the layout, as virtual keys do.
  static const uint8_t letterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                         0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  KeyInfo info;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) info.scan = letterScan[sc - SDL_SCANCODE_A];
  // SDL numbers the digit row 1 to 9 and then 0, as the scan codes do: 5 gives 0x02 + 4 = 0x06,
  // and 0 gives 0x0B.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) info.scan = static_cast<uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
  if (k.sym >= 'a' && k.sym <= 'z') {
    info.vk = 'A' + (k.sym - 'a');
    return info;
  }
  // Keypad digits are kept out here so that they reach the table and get their VK_NUMPAD codes.
  if (k.sym >= '0' && k.sym <= '9' && !(sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0)) {
    info.vk = k.sym;
    return info;
  }
  // Reached when the layout gives no Latin letter, for example a Cyrillic one: the position then
  // names the key, so shortcuts keep working.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    info.vk = 'A' + (sc - SDL_SCANCODE_A);
    return info;
  }
  // Serves layouts whose digit row types signs without Shift. Zero is left to the table, because
  // it follows 9 in SDL's order and '1' + 9 would give ':' instead of '0'.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
    info.vk = '1' + (sc - SDL_SCANCODE_1);
    return info;
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
    info.vk = VK_F1 + (sc - SDL_SCANCODE_F1);
    // F1 to F10 run from 0x3B to 0x44. F11 and F12 need their own start at 0x57, because 0x45
    // already belongs to Pause and Num Lock.
    info.scan = sc <= SDL_SCANCODE_F10 ? static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1))
                                       : static_cast<uint8_t>(0x57 + (sc - SDL_SCANCODE_F11));
    return info;
  }
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) {
    info.vk = VK_F13 + (sc - SDL_SCANCODE_F13);
    info.scan = static_cast<uint8_t>(0x64 + (sc - SDL_SCANCODE_F13));
    return info;
  }
  struct Row {
    SDL_Scancode sc;
    int vk;
    uint8_t scan;
    bool ext;
    int sided;
  };
  // The navigation keys and the keypad share scan codes and differ in the extended flag: Home and
  // keypad 7 are both 0x47. The two Shift keys instead have different scan codes, 0x2A and 0x36,
  // and neither is extended.
  static const Row rows[] = {
      {SDL_SCANCODE_0, '0', 0x0B, false, 0},
      {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false, 0},
      {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false, 0},
      {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false, 0},
      {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false, 0},
      {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false, 0},
      {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false, 0},
      {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false, 0},
      {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false, 0},
      {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false, 0},
      {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false, 0},
      {SDL_SCANCODE_NONUSHASH, VK_OEM_5, 0x2B, false, 0},
      {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false, 0},
      {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false, 0},
      {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false, 0},
      {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false, 0},
      {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false, 0},
      {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false, 0},
      {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56, false, 0},
      {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false, 0},
      {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true, 0},
      {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false, 0},
      {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false, 0},
      {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true, 0},
      {SDL_SCANCODE_HOME, VK_HOME, 0x47, true, 0},
      {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true, 0},
      {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true, 0},
      {SDL_SCANCODE_END, VK_END, 0x4F, true, 0},
      {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true, 0},
      {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true, 0},
      {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true, 0},
      {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true, 0},
      {SDL_SCANCODE_UP, VK_UP, 0x48, true, 0},
      {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true, 0},
      {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true, 0},
      {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false, 0},
      {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false, 0},
      {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false, 0},
      {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true, 0},
      {SDL_SCANCODE_KP_1, VK_NUMPAD1, 0x4F, false, 0},
      {SDL_SCANCODE_KP_2, VK_NUMPAD2, 0x50, false, 0},
      {SDL_SCANCODE_KP_3, VK_NUMPAD3, 0x51, false, 0},
      {SDL_SCANCODE_KP_4, VK_NUMPAD4, 0x4B, false, 0},
      {SDL_SCANCODE_KP_5, VK_NUMPAD5, 0x4C, false, 0},
      {SDL_SCANCODE_KP_6, VK_NUMPAD6, 0x4D, false, 0},
      {SDL_SCANCODE_KP_7, VK_NUMPAD7, 0x47, false, 0},
      {SDL_SCANCODE_KP_8, VK_NUMPAD8, 0x48, false, 0},
      {SDL_SCANCODE_KP_9, VK_NUMPAD9, 0x49, false, 0},
      {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52, false, 0},
      {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53, false, 0},
      {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true, 0},
      {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D, false, VK_LCONTROL},
      {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true, VK_RCONTROL},
      {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A, false, VK_LSHIFT},
      {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false, VK_RSHIFT},
      {SDL_SCANCODE_LALT, VK_MENU, 0x38, false, VK_LMENU},
      {SDL_SCANCODE_RALT, VK_MENU, 0x38, true, VK_RMENU},
      {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true, 0},
      {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true, 0},
  };
  for (const Row& r : rows) {
    if (r.sc == sc) {
      info.vk = r.vk;
      info.scan = r.scan;
      info.extended = r.ext;
      info.sidedVk = r.sided;
      return info;
    }
  }
  // No row matched, so vk is still 0 and Translate drops the event.
  return info;
}

// Keys as the events arrive: what the messages being made carry.
bool Down(int vk) { return IsArrivedKeyDown(vk); }

// Reads the arrived state, so a message still waiting in the queue keeps the buttons and modifiers
// of its own moment.
WPARAM MouseKeyFlags() {
  WPARAM f = 0;
  if (Down(VK_LBUTTON)) f |= MK_LBUTTON;
  if (Down(VK_RBUTTON)) f |= MK_RBUTTON;
  if (Down(VK_SHIFT)) f |= MK_SHIFT;
  if (Down(VK_CONTROL)) f |= MK_CONTROL;
  if (Down(VK_MBUTTON)) f |= MK_MBUTTON;
  if (Down(VK_XBUTTON1)) f |= MK_XBUTTON1;
  if (Down(VK_XBUTTON2)) f |= MK_XBUTTON2;
  return f;
}

// Alt held without Ctrl makes key messages system key messages; F10 is one too.
bool IsSystemKey(int vk) { return vk == VK_F10 || vk == VK_MENU || (Down(VK_MENU) && !Down(VK_CONTROL)); }

// Typed text, UTF-8 from the window system, as one character message per Windows-1252 byte.
void PostText(HWND window, const char* utf8) {
  // Ctrl together with Alt stays ordinary text, since that pair stands for AltGr on many layouts.
  UINT message = Down(VK_MENU) && !Down(VK_CONTROL) ? WM_SYSCHAR : WM_CHAR;
  // The cast to uint8_t keeps bytes above 0x7F from being sign-extended: 0xE9 goes out as 0xE9.
  // The lParam of 1 is a repeat count without a scan code.
  for (char b : Utf8ToCp1252(utf8)) Post(Make(window, message, static_cast<WPARAM>(uint8_t(b)), 1));
}

// ---- Events ----

// Screen position of a point in a window's client area.
POINT ToScreen(HWND window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(window, &p);
  return p;
}

// Queues one button message with client coordinates. The steps depend on their order: the cursor
// is moved before Make reads it, and the arrived state is set before the flags are read.
void MouseButton(HWND window, const SDL_MouseButtonEvent& e) {
  POINT screen = ToScreen(window, e.x, e.y);
  SetCursorPos(screen.x, screen.y);
  bool down = e.type == SDL_MOUSEBUTTONDOWN;
  // SDL counts clicks in a row, so the second and fourth presses are double clicks and the third
  // is a plain press. A class without CS_DBLCLKS gets plain presses throughout.
  bool dbl = down && e.clicks >= 2 && e.clicks % 2 == 0 && (GetClassStyle(window) & CS_DBLCLKS);
  UINT base;
  int vk;
  WORD xbutton = 0;
  switch (e.button) {
    case SDL_BUTTON_LEFT: base = WM_LBUTTONDOWN; vk = VK_LBUTTON; break;
    case SDL_BUTTON_RIGHT: base = WM_RBUTTONDOWN; vk = VK_RBUTTON; break;
    case SDL_BUTTON_MIDDLE: base = WM_MBUTTONDOWN; vk = VK_MBUTTON; break;
    case SDL_BUTTON_X1: base = WM_XBUTTONDOWN; vk = VK_XBUTTON1; xbutton = XBUTTON1; break;
    case SDL_BUTTON_X2: base = WM_XBUTTONDOWN; vk = VK_XBUTTON2; xbutton = XBUTTON2; break;
    default: return;
  }
  // Set before MouseKeyFlags runs, so a press lists its own button among those held and a release
  // does not.
  SetArrivedKeyDown(vk, down);
  // DOWN, UP and DBLCLK follow each other in the message numbering of every button.
  UINT message = base + (down ? (dbl ? 2 : 0) : 1);
  // Both extra buttons share one message number, so the high word of wParam tells which one it
  // was; it is 0 for the other buttons.
  WPARAM wParam = MouseKeyFlags() | (static_cast<WPARAM>(xbutton) << 16);
  // The key goes along with the message, so the taken state changes when this message leaves the
  // queue and not before.
  Post(Make(window, message, wParam, MAKELPARAM(e.x, e.y)), false, vk, down);
}

// Runs without the queue lock, because SendMessage enters window procedures that may post, peek or
// destroy windows. An event whose window is not known here is dropped.
void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION: {
      HWND w = detail::WindowFromDesktopId(e.motion.windowID);
      if (!w) return;
      POINT screen = ToScreen(w, e.motion.x, e.motion.y);
      SetCursorPos(screen.x, screen.y);
      SendMessage(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(static_cast<int>(HTCLIENT), WM_MOUSEMOVE));
      // The WM_SETCURSOR handler may have destroyed the window, so it is checked again before
      // anything is queued for it.
      if (IsWindow(w)) Post(Make(w, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(e.motion.x, e.motion.y)));
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND w = detail::WindowFromDesktopId(e.button.windowID);
      if (w) MouseButton(w, e.button);
      return;
    }
    case SDL_MOUSEWHEEL: {
      HWND w = detail::WindowFromDesktopId(e.wheel.windowID);
      if (!w) return;
      int flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
      // Smooth wheels report parts of a notch in the precise fields; the whole-number fields serve
      // when those are zero.
      float py = e.wheel.preciseY != 0.0f ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
      float px = e.wheel.preciseX != 0.0f ? e.wheel.preciseX : static_cast<float>(e.wheel.x);
      POINT pt;
      GetCursorPos(&pt);
      // Half a notch becomes half of WHEEL_DELTA. A turn too small to round to one unit gives 0
      // and queues nothing.
      int dy = static_cast<int>(std::lround(py * WHEEL_DELTA)) * flip;
      int dx = static_cast<int>(std::lround(px * WHEEL_DELTA)) * flip;
      // Unlike the button messages, the wheel messages carry the cursor's screen position, not
      // client coordinates. The signed turn sits in the high word of wParam.
      if (dy != 0) Post(Make(w, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags()), dy), MAKELPARAM(pt.x, pt.y)));
      if (dx != 0) Post(Make(w, WM_MOUSEHWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags()), dx), MAKELPARAM(pt.x, pt.y)));
      return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      HWND w = detail::WindowFromDesktopId(e.key.windowID);
      if (!w) return;
      KeyInfo k = KeyOf(e.key.keysym);
      if (!k.vk) return;
      bool down = e.type == SDL_KEYDOWN;
      // Must be read before the next line overwrites it. Left and right modifiers are tracked by
      // their sided codes, so releasing one does not release the other.
      bool wasDown = Down(k.sidedVk ? k.sidedVk : k.vk);
      SetArrivedKeyDown(k.sidedVk ? k.sidedVk : k.vk, down);
      bool system = IsSystemKey(k.vk) || (!down && k.vk == VK_MENU);
      UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
      // The low word is a repeat count of 1 and the scan code starts at bit 16. A first press of
      // the right arrow without Alt gives 0x014D0001: scan 0x4D, the extended bit and the count.
      uint32_t lp = 1u | (static_cast<uint32_t>(k.scan) << 16);
      if (k.extended) lp |= 1u << 24;
      if (Down(VK_MENU)) lp |= kKeyDataAltHeld;
      // A release counts as previously down, and so does a press that repeats. The wasDown test
      // also catches a repeat SDL did not mark.
      if (!down || e.key.repeat || wasDown) lp |= kKeyDataWasDown;
      if (!down) lp |= kKeyDataReleased;
      // wParam holds the general key such as VK_SHIFT, while the key change travels in its sided
      // form.
      Post(Make(w, message, static_cast<WPARAM>(k.vk), static_cast<LPARAM>(lp)), false, k.sidedVk ? k.sidedVk : k.vk,
           down);
      return;
    }
    case SDL_TEXTINPUT: {
      HWND w = detail::WindowFromDesktopId(e.text.windowID);
      // Printable characters come from here; TranslateMessage makes just the control characters,
      // so a typed letter is not delivered twice.
      if (w) PostText(w, e.text.text);
      return;
    }
    case SDL_WINDOWEVENT: {
      HWND w = detail::WindowFromDesktopId(e.window.windowID);
      if (!w) return;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: {
          // All five changes are handled alike by asking SDL for the present position and size. A
          // window at 100,50 of size 800 by 600 is recorded as 100,50,900,650.
          SDL_Window* d = detail::DesktopWindowOf(w);
          int x = 0, y = 0, cw = 0, ch = 0;
          SDL_GetWindowPosition(d, &x, &y);
          SDL_GetWindowSize(d, &cw, &ch);
          UpdateWindowRect(w, RECT{x, y, x + cw, y + ch});
          detail::ReportWindowGeometry(w, e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED);
          return;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // Set before WM_ACTIVATE is sent, so a handler that asks for the foreground window
          // already gets this one.
          SetForegroundWindow(w);
          SendMessage(w, WM_ACTIVATE, WA_ACTIVE, 0);
          return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // A window losing the keyboard gets no key-up messages for keys still held.
          ClearKeyState();
          // If another window has already become the foreground one, its place is kept.
          if (GetForegroundWindow() == w) SetForegroundWindow(nullptr);
          SendMessage(w, WM_ACTIVATE, WA_INACTIVE, 0);
          return;
        // Goes through WM_SYSCOMMAND and then WM_CLOSE in DefWindowProc, so the window procedure
        // can refuse at either step.
        case SDL_WINDOWEVENT_CLOSE: SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0); return;
        default: return;
      }
    }
    case SDL_SYSWMEVENT: {
      // Destroyed by another client: closed as its close box would close it.
      HWND w = detail::WindowFromDesktopId(detail::DestroyedDesktopWindow(e));
      if (w) SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      return;
    }
    case SDL_QUIT: {
      // An interrupt from outside closes the first window as its close box would; without one, quit.
      HWND first = nullptr;
      SDL_Window* focus = SDL_GetKeyboardFocus();
      if (focus) first = detail::WindowFromDesktopId(SDL_GetWindowID(focus));
      if (!first) {
        // Without a focused window of ours, ids 1 to 63 are tried in order and the lowest known
        // one is closed.
        for (Uint32 id = 1; id < 64 && !first; ++id) first = detail::WindowFromDesktopId(id);
      }
      if (first)
        SendMessage(first, WM_SYSCOMMAND, SC_CLOSE, 0);
      else
        PostQuitMessage(0);
      return;
    }
    default: return;
  }
}

// The desktop window an event is addressed to; 0 for events of no window.
Uint32 EventWindowId(const SDL_Event& e) {
  // The window id lies in a different member of SDL's event union for each type, so it may be read
  // only after looking at the type.
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
  }
}

// Filter run over the desktop queue: takes the events of our windows (and of no window) into the list and
// leaves those of other live windows — a message dialog shown by another thread — for their owner.
int TakeOwnEvents(void* list, SDL_Event* e) {
  Uint32 id = EventWindowId(*e);
  // Returning 1 leaves an event in SDL's queue and 0 removes it. An event for a window that no
  // longer exists is removed too, and Translate then drops it.
  if (id && !detail::WindowFromDesktopId(id) && SDL_GetWindowFromID(id)) return 1;
  static_cast<std::vector<SDL_Event>*>(list)->push_back(*e);
  return 0;
}

// Takes every pending desktop event of our windows: input becomes queued messages, window events are sent at
// once. Events are copied out first so no window procedure runs while the desktop queue is held.
void Pump() {
  // Comes before the video check, so clipboard requests are served even when SDL's video is not
  // running.
  ServiceClipboardRequests();
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_PumpEvents();
  std::vector<SDL_Event> taken;
  SDL_FilterEvents(&TakeOwnEvents, &taken);
  for (const SDL_Event& e : taken) {
    // A wake event has done its work once the wait has ended. The first test covers the time
    // before a type is registered.
    if (Q().wakeEvent && e.type == Q().wakeEvent) continue;
    Translate(e);
  }
}

// A window of -1 selects messages without a window, and null selects those of any window. The
// range is inclusive, and 0 to 0 lets every message number through.
bool Matches(const MSG& m, HWND window, UINT first, UINT last) {
  if (window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    if (m.hwnd) return false;
  } else if (window && m.hwnd != window) {
    return false;
  }
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

}  // namespace

namespace detail {

void DropMessagesFor(HWND window) {
  Queue& q = Q();
  std::lock_guard<std::mutex> lock(q.mutex);
  for (auto it = q.messages.begin(); it != q.messages.end();) {
    if (it->msg.hwnd == window) {
      TakeKeyChange(*it);  // no handler sees it, but the key still went up or down
      // erase returns the entry after the removed one, so the loop must not step forward as well.
      it = q.messages.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace detail

bool PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  if (!msg) return false;
  // Must run before the lock is taken: it queues messages under the same mutex and may enter
  // window procedures.
  Pump();
  Queue& q = Q();
  std::lock_guard<std::mutex> lock(q.mutex);
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    if (!Matches(it->msg, window, first, last)) continue;
    *msg = it->msg;
    // Without PM_REMOVE the message stays queued and the taken key state stays as it is, so a
    // later call finds the same message.
    if (remove & PM_REMOVE) {
      TakeKeyChange(*it);
      q.messages.erase(it);
    }
    return true;
  }
  // Reached when no queued message matches, so pending work is delivered before the quit. The
  // window filter does not hold it back, but a range that starts above 0 and leaves out WM_QUIT
  // does.
  if (q.quit && (first == 0 || (WM_QUIT >= first && WM_QUIT <= last))) {
    *msg = Make(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
    if (remove & PM_REMOVE) q.quit = false;
    return true;
  }
  return false;
}

// Waits until a message matches. Answers 0 for WM_QUIT, 1 for other messages and -1 for a null msg
// or a window that does not exist, so a loop has to test for more than zero.
int GetMessage(MSG* msg, HWND window, UINT first, UINT last) {
  if (!msg) return -1;
  if (window && window != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !IsWindow(window)) return -1;
  for (;;) {
    if (PeekMessage(msg, window, first, last, PM_REMOVE)) return msg->message == WM_QUIT ? 0 : 1;
    // Passing null leaves the event in SDL's queue for Pump. The 50 ms limit matters for changes
    // that push no event, such as PostQuitMessage from another thread.
    if (SDL_WasInit(SDL_INIT_VIDEO))
      SDL_WaitEventTimeout(nullptr, 50);
    else
      Sleep(10);
  }
}

bool TranslateMessage(const MSG* msg) {
  if (!msg) return false;
  UINT m = msg->message;
  if (m != WM_KEYDOWN && m != WM_KEYUP && m != WM_SYSKEYDOWN && m != WM_SYSKEYUP) return false;
  // A release counts as translated but makes no character.
  if (m == WM_KEYUP || m == WM_SYSKEYUP) return true;
  int vk = static_cast<int>(msg->wParam);
  // The message is being handled: the keys as they were when it was made.
  bool ctrl = GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0;
  // The Ctrl cases are tested first because they change the plain result: Ctrl+Enter gives 0x0A,
  // Enter alone 0x0D. Ctrl+C gives 'C' - 'A' + 1 = 3.
  int ch = 0;
  if (ctrl && vk >= 'A' && vk <= 'Z')
    ch = vk - 'A' + 1;
  else if (ctrl && vk == VK_OEM_4)
    ch = 0x1B;
  else if (ctrl && vk == VK_OEM_5)
    ch = 0x1C;
  else if (ctrl && vk == VK_OEM_6)
    ch = 0x1D;
  else if (ctrl && vk == VK_RETURN)
    ch = 0x0A;
  else if (ctrl && vk == VK_BACK)
    ch = 0x7F;
  else if (vk == VK_BACK)
    ch = 0x08;
  else if (vk == VK_TAB)
    ch = 0x09;
  else if (vk == VK_RETURN)
    ch = 0x0D;
  else if (vk == VK_ESCAPE)
    ch = 0x1B;
  if (ch) {
    MSG c = Make(msg->hwnd, m == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(ch), msg->lParam);
    // Goes to the front so the character is taken before keys typed later. No key is passed along,
    // since the key message has already applied its change.
    Post(c, true);
  }
  return true;
}

LRESULT DispatchMessage(const MSG* msg) {
  // Messages without a window, WM_QUIT among them, have no procedure to go to.
  if (!msg || !msg->hwnd) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window is allowed and queues a message that belongs to no window.
  if (window && !IsWindow(window)) return false;
  Post(Make(window, message, wParam, lParam));
  Queue& q = Q();
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    if (!q.wakeEvent) q.wakeEvent = SDL_RegisterEvents(1);
    // SDL answers -1 when it has no event types left. The message is queued all the same and is
    // found when the 50 ms wait runs out.
    if (q.wakeEvent != static_cast<Uint32>(-1)) {
      SDL_Event e{};
      e.type = q.wakeEvent;
      SDL_PushEvent(&e);
    }
  }
  return true;
}

void PostQuitMessage(int exitCode) {
  Queue& q = Q();
  std::lock_guard<std::mutex> lock(q.mutex);
  // A second call before the quit is taken replaces the exit code and does not make a second
  // WM_QUIT.
  q.quit = true;
  q.quitCode = exitCode;
}

// Holds the end of the closing chain: Alt+F4 or the close box becomes SC_CLOSE, then WM_CLOSE,
// then DestroyWindow. A window procedure that handles one of these itself stops the chain there.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND:
      // Win32 reserves the low four bits of wParam for the system, so they are masked off before
      // the comparison.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == static_cast<WPARAM>(VK_F4) && (static_cast<uint32_t>(lParam) & kKeyDataAltHeld))
        SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SETCURSOR:
      // The low word is the hit test that Translate put there. With no class cursor the present
      // one stays, and the answer is still TRUE.
      if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
        HCURSOR c = GetClassCursor(window);
        if (c) SetCursor(c);
        return TRUE;
      }
      return FALSE;
    case WM_NCHITTEST: return HTCLIENT;
    case WM_ERASEBKGND: return 1;
    default: return 0;
  }
}

void ClearMessageQueue() {
  Queue& q = Q();
  std::lock_guard<std::mutex> lock(q.mutex);
  // Key changes are applied oldest first, so the taken state ends as if every message had been
  // handled.
  for (const Queued& m : q.messages) TakeKeyChange(m);
  q.messages.clear();
  q.quit = false;
}

}  // namespace platform
