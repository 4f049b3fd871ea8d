// The window handle table behind the Win32 window queries of Dialog.h.
#include <SDL.h>

#include <mutex>
#include <unordered_map>

#include "platform/win/Dialog.h"

namespace platform {

namespace {

// Holds one registered window. The struct is stored by value in the table, so later changes made
// through a handle affect this copy and not the WindowDesc that was given to AddWindow.
struct Entry {
  WindowDesc desc;
};

// The mutex guards both the map and the counter. It is not recursive, so no function may call
// another locking function, or a window's own callback, while holding it.
struct Table {
  std::mutex mutex;
  std::unordered_map<uintptr_t, Entry> windows;
  uintptr_t next = 0x100;
};

// The table is built on the first call, which C++ makes thread-safe, so windows can be added even
// during static initialisation of other files.
Table& T() {
  static Table t;
  return t;
}

uintptr_t Key(HWND window) { return reinterpret_cast<uintptr_t>(window); }

}  // namespace

// Handles are plain numbers that count up by 4: 0x100, 0x104, 0x108 and so on. A removed window's
// number is not handed out again, so a stale handle is simply not found instead of reaching a
// newer window.
HWND AddWindow(const WindowDesc& desc) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  uintptr_t key = t.next;
  t.next += 4;
  t.windows[key] = Entry{desc};
  return reinterpret_cast<HWND>(key);
}

void RemoveWindow(HWND window) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.windows.erase(Key(window));
}

// Records a rectangle that has already taken effect elsewhere: unlike SetWindowPos it does not run
// the window's apply callback. An unknown handle is ignored.
void UpdateWindowRect(HWND window, const RECT& rect) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.windows.find(Key(window));
  if (it != t.windows.end()) it->second.desc.rect = rect;
}

bool IsWindow(HWND window) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  return window && t.windows.count(Key(window)) != 0;
}

// A result of 0 is ambiguous: it can mean an unknown window, an index outside the three handled
// here, or a stored value that is 0.
LONG_PTR GetWindowLongPtr(HWND window, int index) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.windows.find(Key(window));
  if (it == t.windows.end()) return 0;
  const WindowDesc& d = it->second.desc;
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(d.proc);
    case GWL_STYLE: return static_cast<LONG_PTR>(d.style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(d.exStyle);
    default: return 0;
  }
}

// Returns the value that was replaced, so code that subclasses a window can keep the old procedure
// and pass messages on to it through CallWindowProc. Styles are cut to the 32 bits of a DWORD.
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.windows.find(Key(window));
  if (it == t.windows.end()) return 0;
  WindowDesc& d = it->second.desc;
  LONG_PTR old = 0;
  switch (index) {
    case GWL_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(d.proc);
      d.proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(d.style);
      d.style = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(d.exStyle);
      d.exStyle = static_cast<DWORD>(value);
      break;
    default: break;
  }
  return old;
}

LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}

// Runs the procedure synchronously on the calling thread. An unknown window yields a null
// procedure, which CallWindowProc turns into the answer 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(window, GWL_WNDPROC));
  // Called outside the table's lock: a procedure may query or subclass windows itself.
  return CallWindowProc(proc, window, message, wParam, lParam);
}

bool GetWindowRect(HWND window, RECT* rect) {
  if (!rect) return false;
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.windows.find(Key(window));
  if (it == t.windows.end()) return false;
  *rect = it->second.desc.rect;
  return true;
}

// Windows have no frame here, so the client area is the whole window moved to the origin: {100,
// 50, 500, 350} gives {0, 0, 400, 300}. ScreenToClient and AdjustWindowRectEx rely on the same
// rule and must change together with it.
bool GetClientRect(HWND window, RECT* rect) {
  RECT r;
  if (!rect || !GetWindowRect(window, &r)) return false;
  *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  return true;
}

bool ScreenToClient(HWND window, POINT* point) {
  RECT r;
  if (!point || !GetWindowRect(window, &r)) return false;
  point->x -= r.left;
  point->y -= r.top;
  return true;
}

bool SetWindowPos(HWND window, HWND /*insertAfter*/, int x, int y, int cx, int cy, UINT flags) {
  // The callback and the new rectangle are copied out under the lock and used after it is
  // released, so that the callback can call the window functions without deadlocking.
  std::function<void(const RECT&)> apply;
  RECT next;
  {
    Table& t = T();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.windows.find(Key(window));
    if (it == t.windows.end()) return false;
    RECT& r = it->second.desc.rect;
    // The stored form is edges, the arguments are a size. With SWP_NOMOVE, {10, 20, 110, 70} and a
    // size of 200 x 80 become {10, 20, 210, 100}.
    int w = (flags & SWP_NOSIZE) ? r.right - r.left : cx;
    int h = (flags & SWP_NOSIZE) ? r.bottom - r.top : cy;
    int left = (flags & SWP_NOMOVE) ? r.left : x;
    int top = (flags & SWP_NOMOVE) ? r.top : y;
    r = RECT{left, top, left + w, top + h};
    next = r;
    apply = it->second.desc.apply;
  }
  if (apply) apply(next);
  return true;
}

bool AdjustWindowRectEx(RECT* rect, DWORD /*style*/, BOOL /*menu*/, DWORD /*exStyle*/) { return rect != nullptr; }

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      bool started = false;
      // Video is started just for this query when nobody has started it yet, and stopped again
      // below only in that case, so a running video subsystem is left alone.
      if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
        started = true;
      }
      SDL_DisplayMode mode;
      int v = 0;
      if (SDL_GetDesktopDisplayMode(0, &mode) == 0) v = index == SM_CXSCREEN ? mode.w : mode.h;
      if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return v;
    }
    case SM_MOUSEPRESENT: return IsMousePresent() ? 1 : 0;
    case SM_MOUSEWHEELPRESENT: return IsMouseWheelPresent() ? 1 : 0;
    default: return 0;
  }
}

}  // namespace platform
