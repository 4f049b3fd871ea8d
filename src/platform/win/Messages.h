// The thread's message queue with Win32 semantics, fed by the window system's events.
//
// Input (mouse buttons and moves, the wheel, keys, characters) arrives as queued messages that PeekMessage
// and GetMessage return in order; window events (size, activation, close, cursor shape) are sent straight to
// the window procedure from inside PeekMessage/GetMessage, as Win32 sends them, and never appear in the
// queue. Coordinates in lParam are client pixels packed as two 16-bit words (GET_X_LPARAM and GET_Y_LPARAM
// sign-extend them); wParam of mouse messages carries the MK_* button and key flags; the wheel delta is
// 120 per notch in the high word of wParam and its lParam holds screen coordinates. Key messages carry
// virtual-key codes in wParam and the repeat count, scan code, extended, context, previous-state and
// transition bits in lParam. The key and button state that GetKeyState answers is fed as events are taken.
//
// Characters: typed text arrives as WM_CHAR (WM_SYSCHAR while Alt is held) in the 8-bit Windows-1252 code
// page, '?' for characters outside it. Keys that type control characters (Backspace, Tab, Enter, Esc,
// Ctrl+letter) give their WM_CHAR through TranslateMessage, right after the key message.
#pragma once
#include <cstdint>

#include "platform/win/Dialog.h"
#include "platform/win/KeyState.h"
#include "platform/win/Types.h"

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct CREATESTRUCTA {
  void* lpCreateParams = nullptr;
  void* hInstance = nullptr;
  void* hMenu = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  const char* lpszName = nullptr;
  const char* lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

// Message numbers (those of Dialog.h are not repeated here).
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
// Bits of a key message's data (lParam): Alt was held; the key was down before the message (a repeat, and
// every release); the key is being released.
constexpr uint32_t kKeyDataAltHeld = 1u << 29;
constexpr uint32_t kKeyDataWasDown = 1u << 30;
constexpr uint32_t kKeyDataReleased = 1u << 31;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_XBUTTONDBLCLK = 0x020D;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_USER = 0x0400;

// WM_ACTIVATE
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;
// WM_SIZE
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
// WM_NCHITTEST, WM_SETCURSOR
constexpr LRESULT HTCLIENT = 1;
// Mouse message wParam flags.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr WPARAM MK_XBUTTON1 = 0x0020;
constexpr WPARAM MK_XBUTTON2 = 0x0040;
constexpr WORD XBUTTON1 = 0x0001;
constexpr WORD XBUTTON2 = 0x0002;
// WM_SYSCOMMAND (SC_CLOSE and SC_KEYMENU are in Dialog.h)
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_MONITORPOWER = 0xF170;
// WM_POWERBROADCAST
constexpr WPARAM PBT_APMQUERYSUSPEND = 0x0000;
constexpr WPARAM PBT_APMRESUMESUSPEND = 0x0007;
// PeekMessage
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

inline WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>((static_cast<uint32_t>(low) & 0xFFFF) | ((static_cast<uint32_t>(high) & 0xFFFF) << 16));
}
inline WPARAM MAKEWPARAM(int low, int high) {
  return static_cast<WPARAM>((static_cast<uint32_t>(low) & 0xFFFF) | ((static_cast<uint32_t>(high) & 0xFFFF) << 16));
}
inline int GET_X_LPARAM(LPARAM lp) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp))); }
inline int GET_Y_LPARAM(LPARAM lp) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lp))); }
inline int GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return static_cast<int16_t>(HIWORD(wp)); }
inline WORD GET_KEYSTATE_WPARAM(WPARAM wp) { return LOWORD(wp); }
inline WORD GET_XBUTTON_WPARAM(WPARAM wp) { return HIWORD(wp); }

namespace platform {

// Takes the first queued message for `window` (null: any window of the thread, and thread messages) whose
// number lies in [first, last] (both 0: every message); PM_REMOVE removes it. WM_QUIT is returned once the
// queue holds nothing else after PostQuitMessage. False when nothing waits.
bool PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
// Waits for a message as PeekMessage with PM_REMOVE finds it; 0 for WM_QUIT, -1 for a window that does not
// exist, otherwise 1.
int GetMessage(MSG* msg, HWND window, UINT first, UINT last);
// For a key message, queues the WM_CHAR (WM_SYSCHAR) of a key that types a control character, so that it
// comes next. True for the four key messages.
bool TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window; 0 for thread messages.
LRESULT DispatchMessage(const MSG* msg);
// Queues a message for a window (null: the thread); safe from any thread. False for a window that does not
// exist.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_QUIT with `exitCode` in wParam, returned once the queue is empty.
void PostQuitMessage(int exitCode);
// The default handling: WM_CLOSE destroys the window, WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE, Alt+F4 sends
// SC_CLOSE, WM_SETCURSOR over the client area shows the class cursor, WM_NCHITTEST answers HTCLIENT,
// WM_ERASEBKGND answers 1; everything else 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Test hook: empties the queue and forgets a pending WM_QUIT.
void ClearMessageQueue();

}  // namespace platform
