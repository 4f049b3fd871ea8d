// Top-level windows with the Win32 shapes: window classes, creation with a style and a rectangle, showing,
// moving, titles, menus (the render window has none) and the window procedure. Each window is a desktop
// window that can carry the OpenGL device; it joins the handle table of Dialog.h, so GetWindowRect,
// GetClientRect, SetWindowPos, ScreenToClient, SetWindowLongPtr and SendMessage answer for it. Client areas
// are the whole window (the desktop draws frames outside), so a window's rectangle in screen pixels is its
// client area placed on the screen.
#pragma once
#include <string>

#include "platform/win/Messages.h"

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;

struct WNDCLASSEXA {
  UINT cbSize = sizeof(WNDCLASSEXA);
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
  HICON hIconSm = nullptr;
};

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;

constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ShowWindow
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// SetWindowPos flags not in Dialog.h.
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));

inline const char* MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(id)); }
inline bool IS_INTRESOURCE(const char* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;

namespace platform {

// Registers a class by name (compared ignoring case); 0 when the name is empty or already registered,
// otherwise a non-zero atom.
WORD RegisterClassEx(const WNDCLASSEXA* wc);
bool UnregisterClass(const char* className, HINSTANCE instance);

// Creates a top-level window of a registered class. x, y, width, height are the window rectangle in
// screen pixels (CW_USEDEFAULT: 0, 0 and 640 x 480). Sends WM_GETMINMAXINFO (its minimum tracking size
// limits later resizing), WM_NCCREATE and WM_CREATE (lParam: CREATESTRUCTA*; -1 from WM_CREATE fails the
// creation), then WM_SIZE and, for a WS_VISIBLE window, WM_ACTIVATE. Null when the class is unknown or
// the desktop refuses the window.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Sends WM_DESTROY and WM_NCDESTROY, drops the window's queued messages and closes it.
bool DestroyWindow(HWND window);
// Whether another client (a window manager's kill, a script) has destroyed the window on the desktop: the
// handle still stands, but nothing can be shown in it any more. The close that such a window gets
// (WM_SYSCOMMAND SC_CLOSE) cannot be refused. False for an unknown handle.
bool IsWindowDestroyedElsewhere(HWND window);
// Returns whether the window was visible before.
bool ShowWindow(HWND window, int command);
bool IsWindowVisible(HWND window);
bool IsIconic(HWND window);
bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint);
bool SetWindowText(HWND window, const char* text);
// Copies at most maxCount - 1 characters and a terminator; returns the length copied.
int GetWindowText(HWND window, char* buffer, int maxCount);
bool ClientToScreen(HWND window, POINT* point);
// The render window has no menu: GetMenu answers null and SetMenu accepts only null.
HMENU GetMenu(HWND window);
bool SetMenu(HWND window, HMENU menu);
// The class atom's own data: its style, for double-click translation, and its cursor.
UINT GetClassStyle(HWND window);
HCURSOR GetClassCursor(HWND window);

// Icons are not loaded from the executable's resources: only the stock application icon exists.
HICON LoadIcon(HINSTANCE instance, const char* name);
// Stock brushes are handles without content (the background is never erased by this layer).
HBRUSH GetStockObject(int object);

}  // namespace platform

inline const char* const IDI_APPLICATION = MAKEINTRESOURCEA(32512);
