#include "platform/win/KeyState.h"

#include <mutex>

namespace platform {

namespace {

struct State {
  std::mutex mutex;
  bool down[256] = {};
  bool toggled[256] = {};
  bool pressedSinceAsync[256] = {};
  POINT cursor;
  HWND foreground = nullptr;
  bool mouse = true;
  bool wheel = true;
};

State& S() {
  static State s;
  return s;
}

bool ValidKey(int vk) { return vk > 0 && vk < 256; }

// Sets one key; a press flips its toggle and marks it for GetAsyncKeyState.
void SetOne(State& s, int vk, bool down) {
  if (down && !s.down[vk]) {
    s.toggled[vk] = !s.toggled[vk];
    s.pressedSinceAsync[vk] = true;
  }
  s.down[vk] = down;
}

// The generic modifier follows its two sides.
void SetSided(State& s, int vk, bool down, int left, int right, int generic) {
  SetOne(s, vk, down);
  SetOne(s, generic, s.down[left] || s.down[right]);
}

}  // namespace

int16_t GetKeyState(int vk) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!ValidKey(vk)) return 0;
  uint16_t v = (s.down[vk] ? 0x8000 : 0) | (s.toggled[vk] ? 1 : 0);
  return static_cast<int16_t>(v);
}

int16_t GetAsyncKeyState(int vk) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!ValidKey(vk)) return 0;
  uint16_t v = (s.down[vk] ? 0x8000 : 0) | (s.pressedSinceAsync[vk] ? 1 : 0);
  s.pressedSinceAsync[vk] = false;
  return static_cast<int16_t>(v);
}

bool GetKeyboardState(BYTE* state) {
  if (!state) return false;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (int i = 0; i < 256; ++i) state[i] = static_cast<BYTE>((s.down[i] ? 0x80 : 0) | (s.toggled[i] ? 1 : 0));
  return true;
}

bool GetCursorPos(POINT* point) {
  if (!point) return false;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  *point = s.cursor;
  return true;
}

HWND GetForegroundWindow() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.foreground;
}

void SetKeyDown(int vk, bool down) {
  if (!ValidKey(vk)) return;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: SetSided(s, vk, down, VK_LSHIFT, VK_RSHIFT, VK_SHIFT); break;
    case VK_LCONTROL:
    case VK_RCONTROL: SetSided(s, vk, down, VK_LCONTROL, VK_RCONTROL, VK_CONTROL); break;
    case VK_LMENU:
    case VK_RMENU: SetSided(s, vk, down, VK_LMENU, VK_RMENU, VK_MENU); break;
    default: SetOne(s, vk, down); break;
  }
}

void SetMouseButton(int vk, bool down) {
  if (vk != VK_LBUTTON && vk != VK_RBUTTON && vk != VK_MBUTTON && vk != VK_XBUTTON1 && vk != VK_XBUTTON2) return;
  SetKeyDown(vk, down);
}

bool SetCursorPos(int x, int y) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.cursor.x = x;
  s.cursor.y = y;
  return true;
}

void SetForegroundWindow(HWND window) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.foreground = window;
}

void SetMousePresence(bool mouse, bool wheel) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.mouse = mouse;
  s.wheel = mouse && wheel;
}

bool IsMousePresent() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.mouse;
}

bool IsMouseWheelPresent() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.wheel;
}

void ClearKeyState() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (int i = 0; i < 256; ++i) s.down[i] = s.toggled[i] = s.pressedSinceAsync[i] = false;
}

}  // namespace platform
