/*
 * Gives Win32-style windows a body of SDL windows. AddWindow's table receives the procedure,
 * rectangle and styles, while a record here under the same handle keeps the SDL window, title,
 * class data and the geometry last reported. CreateWindowEx makes the SDL window, then the handle
 * and the record, and only then sends messages; DestroyWindow sends its messages first and takes
 * the rest apart afterwards. Geometry changes go through ReportWindowGeometry, which compares them
 * with the record so that a procedure hears of a change once. A procedure may destroy its own
 * window, so the handle is checked again after messages.
 */
#include "platform/win/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/win/Cursor.h"
#include "platform/win/WindowSdl.h"

namespace platform {

namespace {

// Registration nulls the two string pointers in wc, as the caller's strings need not outlive the
// call. The name keeps its spelling here, while the map key is in lower case.
struct ClassRecord {
  WNDCLASSEXA wc;
  std::string name;
};

struct WindowRecord {
  SDL_Window* desktop = nullptr;
  std::string title;
  UINT classStyle = 0;
  HCURSOR classCursor = nullptr;
  // The smallest track size as the procedure left it in WM_GETMINMAXINFO during creation.
  POINT minTrack;
  // What WM_SIZE / WM_MOVE last told the procedure.
  WPARAM reportedState = SIZE_RESTORED;
  // Start values that match no real geometry, so the first report sends both WM_MOVE and WM_SIZE.
  int reportedWidth = -1, reportedHeight = -1;
  int reportedX = INT32_MIN, reportedY = INT32_MIN;
  // Tells who set the repaint; ClearWindowRepaint compares it, so an earlier owner cannot remove a
  // later owner's callback.
  const void* repaintOwner = nullptr;
  std::function<void()> repaint;
};

// Window classes and windows belong to the user-interface thread, like the rest of this layer.
std::map<std::string, ClassRecord>& Classes() {
  static std::map<std::string, ClassRecord> classes;
  return classes;
}

std::map<HWND, WindowRecord>& Windows() {
  static std::map<HWND, WindowRecord> windows;
  return windows;
}

// The pointer holds until this very record is erased, since std::map leaves its other nodes in
// place. A message can end in DestroyWindow, so look the record up again after SendMessage.
WindowRecord* Find(HWND window) {
  auto it = Windows().find(window);
  return it == Windows().end() ? nullptr : &it->second;
}

std::string Lower(const char* s) {
  std::string out = s ? s : "";
  // std::tolower is undefined for negative values other than EOF, which a plain char above 127 can
  // be, hence the step through unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Handles without content: distinct non-null values for the stock objects and the application icon.
HICON AppIcon() { return reinterpret_cast<HICON>(static_cast<uintptr_t>(0x7F00)); }

void SetStyleBit(HWND window, DWORD bit, bool on) {
  DWORD style = static_cast<DWORD>(GetWindowLongPtr(window, GWL_STYLE));
  style = on ? (style | bit) : (style & ~bit);
  SetWindowLongPtr(window, GWL_STYLE, static_cast<LONG_PTR>(style));
}

// Moves and resizes the desktop window after SetWindowPos changed the table, then reports the change to
// the procedure at once, as Win32 does for a window moved by its own program.
void ApplyRect(HWND window, const RECT& r) {
  WindowRecord* rec = Find(window);
  if (!rec || !rec->desktop) return;
  // SDL refuses a width or height below 1, so an empty or inverted rectangle becomes one pixel in
  // that direction.
  SDL_SetWindowPosition(rec->desktop, r.left, r.top);
  SDL_SetWindowSize(rec->desktop, std::max(1, static_cast<int>(r.right - r.left)),
                    std::max(1, static_cast<int>(r.bottom - r.top)));
  detail::ReportWindowGeometry(window, false);
}

// A window manager frames a new window at the place asked for it, so its client area lands one title bar
// lower and one border further right. The window rectangle of this layer is the client area's (the
// program saves it and asks for it again at the next start), so the client area is put back where it was
// asked to be, inside the desktop's work area, and shrunk to fit there: otherwise the window would move
// down by a title bar at every start and its lower rows would leave the screen. Without a window manager
// (no frame) nothing moves. The client area's rectangle as it stands afterwards goes to `placed`.
void PlaceClientArea(SDL_Window* desktop, const RECT& asked, RECT* placed) {
  *placed = asked;
  // The frame and its extents are known once the desktop's answers to the mapping have been read.
  SDL_PumpEvents();
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(desktop, &top, &left, &bottom, &right) != 0) return;
  if (top <= 0 && left <= 0 && bottom <= 0 && right <= 0) return;
  int x = asked.left, y = asked.top;
  int width = asked.right - asked.left, height = asked.bottom - asked.top;
  SDL_Rect area;
  const int display = std::max(0, SDL_GetWindowDisplayIndex(desktop));
  // The work area must be larger than the frame, or the lower clamp bound would pass the upper
  // one, which std::clamp leaves undefined.
  if (SDL_GetDisplayUsableBounds(display, &area) == 0 && area.w > left + right && area.h > top + bottom) {
    // The position is settled first and the size gives way to it. With a work area 1920 wide from
    // 0 and side borders of 4, x stays within 4 to 1915; asked for x = 1900 and width 640, the
    // window keeps x and its width shrinks to 1916 - 1900 = 16.
    x = std::clamp(x, area.x + left, area.x + area.w - right - 1);
    y = std::clamp(y, area.y + top, area.y + area.h - bottom - 1);
    width = std::clamp(width, 1, area.x + area.w - right - x);
    height = std::clamp(height, 1, area.y + area.h - bottom - y);
  }
  int cw = 0, ch = 0, cx = 0, cy = 0;
  SDL_GetWindowSize(desktop, &cw, &ch);
  if (cw != width || ch != height) SDL_SetWindowSize(desktop, width, height);
  SDL_GetWindowPosition(desktop, &cx, &cy);
  if (cx != x || cy != y) SDL_SetWindowPosition(desktop, x, y);
  // Read back rather than assumed, because a window manager may grant something other than what
  // was asked.
  SDL_GetWindowPosition(desktop, &cx, &cy);
  SDL_GetWindowSize(desktop, &cw, &ch);
  *placed = RECT{cx, cy, cx + cw, cy + ch};
}

}  // namespace

namespace detail {

// The first outcome is kept: a failed start is not tried again, and later calls just answer it.
bool StartVideo() {
  static bool tried = false;
  static bool ok = false;
  if (tried) return ok;
  tried = true;
  // Set before the subsystem starts. Without them SDL would queue SDL_QUIT when its last window
  // closes, swallow the click that gives a window the focus, and could minimise a fullscreen
  // window that loses it.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The video subsystem stays up for the life of the process: windows, cursors and the clipboard use it.
  ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (ok) InstallX11Handling();
  return ok;
}

void SetGLAttributes() {
  // SDL keeps these attributes globally, so leftovers are cleared first. They take part in
  // choosing the window's pixel format and must therefore be set before SDL_CreateWindow, as
  // CreateWindowEx does.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // Drawing happens in off-screen buffers of the device; the window itself needs colour only.
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

SDL_Window* DesktopWindowOf(HWND window) {
  WindowRecord* rec = Find(window);
  return rec ? rec->desktop : nullptr;
}

void SetWindowFullscreen(HWND window, bool fullscreen) {
  WindowRecord* rec = Find(window);
  if (!rec) return;
  // The desktop kind of fullscreen covers the display in its current mode, without a mode switch;
  // 0 goes back to a window.
  SDL_SetWindowFullscreen(rec->desktop, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Searches by the id that SDL puts into its events. A window without a record, such as the splash,
// gives null.
HWND WindowFromDesktopId(uint32_t id) {
  for (auto& [h, rec] : Windows())
    if (SDL_GetWindowID(rec.desktop) == id) return h;
  return nullptr;
}

void SetWindowRepaint(HWND window, const void* owner, std::function<void()> repaint) {
  WindowRecord* rec = Find(window);
  if (!rec) return;
  rec->repaintOwner = owner;
  rec->repaint = std::move(repaint);
}

void ClearWindowRepaint(HWND window, const void* owner) {
  WindowRecord* rec = Find(window);
  if (!rec || rec->repaintOwner != owner) return;
  rec->repaintOwner = nullptr;
  rec->repaint = nullptr;
}

bool HasWindowRepaint(uint32_t desktopId) {
  HWND window = WindowFromDesktopId(desktopId);
  WindowRecord* rec = window ? Find(window) : nullptr;
  return rec && rec->repaint;
}

bool RepaintDesktopWindow(uint32_t desktopId) {
  HWND window = WindowFromDesktopId(desktopId);
  WindowRecord* rec = window ? Find(window) : nullptr;
  if (!rec || !rec->repaint) return false;
  // A copy: the repaint may replace itself.
  const std::function<void()> repaint = rec->repaint;
  repaint();
  return true;
}

// Sends WM_MOVE, then WM_SIZE, each only when it differs from what was last told. The record is
// updated before the message goes out, so a nested report of the same geometry from within the
// procedure sends nothing. With sizeMove, a resize is wrapped in WM_ENTERSIZEMOVE and
// WM_EXITSIZEMOVE, but only from restored to restored: minimising and maximising go without the
// pair.
void ReportWindowGeometry(HWND window, bool sizeMove) {
  WindowRecord* rec = Find(window);
  if (!rec) return;
  Uint32 flags = SDL_GetWindowFlags(rec->desktop);
  WPARAM state = (flags & SDL_WINDOW_MINIMIZED) ? SIZE_MINIMIZED
                 : (flags & SDL_WINDOW_MAXIMIZED) ? SIZE_MAXIMIZED
                                                  : SIZE_RESTORED;
  RECT r;
  GetWindowRect(window, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  // A minimised window is reported as 0 by 0 whatever its rectangle says, so restoring it counts
  // as a change again.
  if (state == SIZE_MINIMIZED) w = h = 0;
  if (r.left != rec->reportedX || r.top != rec->reportedY) {
    rec->reportedX = r.left;
    rec->reportedY = r.top;
    SendMessage(window, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
    rec = Find(window);
    if (!rec) return;
  }
  if (state == rec->reportedState && w == rec->reportedWidth && h == rec->reportedHeight) return;
  bool wrap = sizeMove && state == SIZE_RESTORED && rec->reportedState == SIZE_RESTORED;
  rec->reportedState = state;
  rec->reportedWidth = w;
  rec->reportedHeight = h;
  if (wrap) SendMessage(window, WM_ENTERSIZEMOVE, 0, 0);
  SendMessage(window, WM_SIZE, state, MAKELPARAM(w, h));
  if (wrap && IsWindow(window)) SendMessage(window, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace detail

WORD RegisterClassEx(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) return 0;
  std::string key = Lower(wc->lpszClassName);
  auto& classes = Classes();
  // Names compare without case: after "Main", registering "MAIN" fails with 0.
  if (classes.count(key)) return 0;
  ClassRecord rec;
  rec.wc = *wc;
  rec.name = wc->lpszClassName;
  rec.wc.lpszClassName = nullptr;
  rec.wc.lpszMenuName = nullptr;
  classes[key] = rec;
  // Non-zero means success; the first class gets 0xC001. Nothing here looks a class up by this
  // number, and CreateWindowEx refuses integer names.
  return static_cast<WORD>(0xC000 + classes.size());
}

bool UnregisterClass(const char* className, HINSTANCE) {
  if (!className || IS_INTRESOURCE(className)) return false;
  // Windows already made keep working, since CreateWindowEx copied the procedure, style and cursor
  // out of the class.
  return Classes().erase(Lower(className)) != 0;
}

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  if (!className || IS_INTRESOURCE(className)) return nullptr;
  auto cls = Classes().find(Lower(className));
  if (cls == Classes().end()) return nullptr;
  if (!detail::StartVideo()) return nullptr;
  WNDCLASSEXA wc = cls->second.wc;

  // A default x decides both coordinates and a default width both sizes: with x at CW_USEDEFAULT,
  // a y of 50 is dropped and the window goes to 0, 0.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = 640;
    height = 480;
  }
  width = std::max(1, width);
  height = std::max(1, height);
  bool visible = (style & WS_VISIBLE) != 0;
  // SDL makes a GL context only for a window created with the OpenGL flag, so it is set from the
  // start.
  Uint32 flags = SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  // WS_CAPTION combines two style bits, and either one is enough for a popup to keep its frame.
  if ((style & WS_POPUP) && !(style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
  detail::SetGLAttributes();
  SDL_Window* desktop = SDL_CreateWindow(title ? title : "", x, y, width, height, flags);
  if (!desktop) return nullptr;
  // A hidden or borderless window has no frame to allow for. For the others, the rectangle as
  // placed replaces the asked one in the table and in the creation messages below.
  if (visible && !(flags & SDL_WINDOW_BORDERLESS)) {
    RECT placed;
    PlaceClientArea(desktop, RECT{x, y, x + width, y + height}, &placed);
    x = placed.left;
    y = placed.top;
    width = placed.right - placed.left;
    height = placed.bottom - placed.top;
  }

  // The move hook needs the handle, which exists only once the table has given it.
  auto handle = std::make_shared<HWND>(nullptr);
  WindowDesc desc;
  desc.proc = wc.lpfnWndProc;
  desc.rect = RECT{x, y, x + width, y + height};
  desc.style = style;
  desc.exStyle = exStyle;
  desc.apply = [handle](const RECT& r) { ApplyRect(*handle, r); };
  HWND window = AddWindow(desc);
  *handle = window;
  {
    // Stored before the first message, because the procedure may at once call functions that look
    // the record up.
    WindowRecord rec;
    rec.desktop = desktop;
    rec.title = title ? title : "";
    rec.classStyle = wc.style;
    rec.classCursor = wc.hCursor;
    Windows()[window] = rec;
  }

  MINMAXINFO mmi;
  detail::DisplayModeInfo desk;
  if (detail::DesktopMode(&desk)) {
    mmi.ptMaxSize = POINT{desk.width, desk.height};
    mmi.ptMaxTrackSize = POINT{desk.width, desk.height};
  }
  // The procedure may change any of these defaults, but only the minimum track size is read back.
  // As in Win32, this message can arrive before WM_NCCREATE, so a procedure must cope with it
  // before its own set-up.
  mmi.ptMinTrackSize = POINT{1, 1};
  SendMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  if (WindowRecord* rec = Find(window)) {
    rec->minTrack = mmi.ptMinTrackSize;
    if (mmi.ptMinTrackSize.x > 1 || mmi.ptMinTrackSize.y > 1)
      SDL_SetWindowMinimumSize(desktop, std::max(1, static_cast<int>(mmi.ptMinTrackSize.x)),
                               std::max(1, static_cast<int>(mmi.ptMinTrackSize.y)));
  }

  // Lives on the stack and is good only during the two creation messages; a procedure that needs
  // param later must keep it itself.
  CREATESTRUCTA cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // WM_NCCREATE refuses with 0 and WM_CREATE with -1. After the first refusal WM_CREATE is not
  // sent, yet either way the procedure still gets WM_DESTROY and WM_NCDESTROY.
  if (!SendMessage(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessage(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  // The procedure may have destroyed the window during WM_CREATE without refusing it.
  if (!IsWindow(window)) return nullptr;
  detail::ReportWindowGeometry(window, false);
  if (visible && IsWindow(window)) {
    SendMessage(window, WM_SHOWWINDOW, TRUE, 0);
    SetForegroundWindow(window);
    SendMessage(window, WM_ACTIVATE, WA_ACTIVE, 0);
  }
  return IsWindow(window) ? window : nullptr;
}

bool DestroyWindow(HWND window) {
  if (!Find(window)) return false;
  // Both messages go out while the handle, the record and the SDL window still work, so the
  // procedure can use them for its clean-up. If the record is gone when they return, the teardown
  // has already happened and the answer is true.
  SendMessage(window, WM_DESTROY, 0, 0);
  SendMessage(window, WM_NCDESTROY, 0, 0);
  WindowRecord* rec = Find(window);
  if (!rec) return true;
  SDL_Window* desktop = rec->desktop;
  // Queued messages, capture and foreground are let go before the handle leaves the table, so that
  // none of them goes on naming a removed window.
  detail::DropMessagesFor(window);
  if (GetCapture() == window) ReleaseCapture();
  if (GetForegroundWindow() == window) SetForegroundWindow(nullptr);
  RemoveWindow(window);
  Windows().erase(window);
  // Must come before SDL_DestroyWindow: afterwards the pointer is dead, and a new window could get
  // the same address.
  detail::ForgetDesktopWindow(desktop);
  SDL_DestroyWindow(desktop);
  return true;
}

bool IsWindowDestroyedElsewhere(HWND window) {
  SDL_Window* desktop = detail::DesktopWindowOf(window);
  // An unknown handle also answers false, so false is no proof that the window exists.
  return desktop && detail::DesktopWindowGone(desktop);
}

bool ShowWindow(HWND window, int command) {
  WindowRecord* rec = Find(window);
  if (!rec) return false;
  // Read before the style bit changes. This is the return value, as in Win32: it tells the earlier
  // visibility, not success.
  bool was = IsWindowVisible(window);
  SDL_Window* d = rec->desktop;
  switch (command) {
    case SW_HIDE: SDL_HideWindow(d); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      SDL_ShowWindow(d);
      SDL_MinimizeWindow(d);
      break;
    case SW_SHOWMAXIMIZED:
      SDL_ShowWindow(d);
      SDL_MaximizeWindow(d);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      SDL_ShowWindow(d);
      SDL_RestoreWindow(d);
      break;
    default: SDL_ShowWindow(d); break;
  }
  bool now = command != SW_HIDE;
  // The bit changes before WM_SHOWWINDOW, so a procedure that asks IsWindowVisible sees the new
  // state. Every command but SW_HIDE counts as visible, minimising included.
  SetStyleBit(window, WS_VISIBLE, now);
  if (now != was) SendMessage(window, WM_SHOWWINDOW, now ? TRUE : FALSE, 0);
  if (IsWindow(window)) detail::ReportWindowGeometry(window, false);
  return was;
}

bool IsWindowVisible(HWND window) {
  // Goes by the style bit in the table, so a minimised window is still visible; IsIconic asks SDL
  // instead.
  return Find(window) && (static_cast<DWORD>(GetWindowLongPtr(window, GWL_STYLE)) & WS_VISIBLE) != 0;
}

bool IsIconic(HWND window) {
  WindowRecord* rec = Find(window);
  return rec && (SDL_GetWindowFlags(rec->desktop) & SDL_WINDOW_MINIMIZED) != 0;
}

bool MoveWindow(HWND window, int x, int y, int width, int height, bool) {
  // SWP_NOZORDER makes the null insert-after handle meaningless, so the stacking order stays.
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
}

bool SetWindowText(HWND window, const char* text) {
  WindowRecord* rec = Find(window);
  if (!rec) return false;
  rec->title = text ? text : "";
  SDL_SetWindowTitle(rec->desktop, rec->title.c_str());
  return true;
}

int GetWindowText(HWND window, char* buffer, int maxCount) {
  WindowRecord* rec = Find(window);
  if (!buffer || maxCount <= 0) return 0;
  buffer[0] = 0;
  if (!rec) return 0;
  // One byte is held back for the terminator: a title of 10 bytes with maxCount 8 copies 7 and
  // answers 7. An unknown window leaves an empty string.
  int n = std::min(static_cast<int>(rec->title.size()), maxCount - 1);
  std::memcpy(buffer, rec->title.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

bool ClientToScreen(HWND window, POINT* point) {
  RECT r;
  if (!point || !GetWindowRect(window, &r)) return false;
  // The window rectangle is the client area's, so no border is added: in a window at 100, 50 the
  // point 5, 5 becomes 105, 55.
  point->x += r.left;
  point->y += r.top;
  return true;
}

HMENU GetMenu(HWND) { return nullptr; }

// Windows here carry no menu, so only taking one off succeeds.
bool SetMenu(HWND window, HMENU menu) { return Find(window) && menu == nullptr; }

UINT GetClassStyle(HWND window) {
  WindowRecord* rec = Find(window);
  return rec ? rec->classStyle : 0;
}

HCURSOR GetClassCursor(HWND window) {
  WindowRecord* rec = Find(window);
  return rec ? rec->classCursor : nullptr;
}

HICON LoadIcon(HINSTANCE instance, const char* name) {
  // The name is compared as a pointer, because IDI_APPLICATION is an integer resource and not
  // text.
  if (!instance && name == IDI_APPLICATION) return AppIcon();
  return nullptr;
}

HBRUSH GetStockObject(int object) {
  if (object < 0 || object > 5) return nullptr;
  // Gives each object from 0 to 5 its own value, 0x7E04 for object 4; it is for comparing and must
  // not be followed as a pointer.
  return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(0x7E00 + object));
}

}  // namespace platform
