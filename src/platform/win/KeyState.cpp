#include "platform/win/KeyState.h"

#include <mutex>

namespace platform {

namespace {

struct State {
  std::mutex mutex;
  // The state as of the last input message taken from the queue (what GetKeyState answers), and the state
  // as the input arrived (what GetAsyncKeyState answers): a burst of events queued at once must not show a
  // key's later release to the handler of an earlier message.
  bool down[256] = {};
  bool physical[256] = {};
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

// Sets one key of a table and the generic modifier that follows its two sides; onPress runs for each key
// that goes from up to down.
template <class OnPress>
void SetIn(bool* table, int vk, bool down, OnPress onPress) {
  auto one = [&](int k, bool d) {
    if (d && !table[k]) onPress(k);
    table[k] = d;
  };
  one(vk, down);
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: one(VK_SHIFT, table[VK_LSHIFT] || table[VK_RSHIFT]); break;
    case VK_LCONTROL:
    case VK_RCONTROL: one(VK_CONTROL, table[VK_LCONTROL] || table[VK_RCONTROL]); break;
    case VK_LMENU:
    case VK_RMENU: one(VK_MENU, table[VK_LMENU] || table[VK_RMENU]); break;
    default: break;
  }
}

// A press seen by the message state flips the key's toggle; one seen as it arrives marks it for
// GetAsyncKeyState.
void SetMessageState(State& s, int vk, bool down) {
  SetIn(s.down, vk, down, [&](int k) { s.toggled[k] = !s.toggled[k]; });
}
void SetPhysicalState(State& s, int vk, bool down) {
  SetIn(s.physical, vk, down, [&](int k) { s.pressedSinceAsync[k] = true; });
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
  uint16_t v = (s.physical[vk] ? 0x8000 : 0) | (s.pressedSinceAsync[vk] ? 1 : 0);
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
  SetMessageState(s, vk, down);
  SetPhysicalState(s, vk, down);
}

void SetArrivedKeyDown(int vk, bool down) {
  if (!ValidKey(vk)) return;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  SetPhysicalState(s, vk, down);
}

void SetTakenKeyDown(int vk, bool down) {
  if (!ValidKey(vk)) return;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  SetMessageState(s, vk, down);
}

bool IsArrivedKeyDown(int vk) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return ValidKey(vk) && s.physical[vk];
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
  for (int i = 0; i < 256; ++i) s.down[i] = s.physical[i] = s.toggled[i] = s.pressedSinceAsync[i] = false;
}

}  // namespace platform
