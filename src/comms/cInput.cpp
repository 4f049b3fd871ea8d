/*
 * Turns successive snapshots of the keyboard and mouse into a queue of heap-allocated events.
 * cPollInput reads the current device, queues the differences from the stored state and then
 * replaces that state, which cKeyDown answers from. Wheel turns bypass polling and enter through
 * cQueueWheelEvent. The key names are filled when the first device is constructed, so name lookups
 * find nothing before that.
 */
#include "comms/cInput.h"

#include <cstring>
#include <initializer_list>

namespace comms {

byte cKeyState[256] = {};
cMouseRecord cMouseState;
cInput* cInputDevice = nullptr;
cList<cInputEvent*> cInputQueue(32);
cList<cStr> cKeyNames(32);

namespace {

// Events still queued when the process ends are deleted before the queue goes.
struct QueueCleanup {
  // Globals of one source file are destroyed in reverse order, so this object must stay defined
  // after cInputQueue. The list itself frees only its pointers, not the events.
  ~QueueCleanup() {
    for (cInputEvent* e : cInputQueue) delete e;
    cInputQueue.Clear();
  }
} g_queueCleanup;

// Takes ownership: an event the list has no memory for is deleted here.
void Queue(cInputEvent* e) {
  if (cInputQueue.Add(e) < 0) delete e;
}

// The order of the Add calls defines the key codes: 61 fixed names take 0..60, the letters 61..86,
// and the mouse names 87..91.
void FillKeyNames() {
  static const char* const kFixed[] = {
      "Esc", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
      "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "-", "=",
      "BackSpace", "Tab", "CapsLock", "PrintScreen", "ScrollLock", "Pause",
      "Insert", "Delete", "Home", "End", "PageUp", "PageDown", "Up", "Down", "Left", "Right",
      "\\", "Enter", "[", "]", ";", "'", ",", ".", "/",
      "LeftShift", "LeftControl", "LeftAlt", "RightShift", "RightControl", "RightAlt",
      "Shift", "Control", "Alt", "Space", "~"};
  for (const char* name : kFixed) cKeyNames.Add(cStr(name));
  for (char c = 'A'; c <= 'Z'; ++c) cKeyNames.Add(cStr(1, c));
  for (const char* name : {"LeftButton", "RightButton", "MiddleButton", "WheelUp", "WheelDown"})
    cKeyNames.Add(cStr(name));
  // Built last because Add does not update the index, and ignoring case because cKeyCodeFromName
  // looks up that way.
  cKeyNames.BuildHash(true);
}

}  // namespace

// Clearing the state means that a key held while a new device is created is reported as pressed
// again by the next poll.
cInput::cInput() {
  std::memset(cKeyState, 0, sizeof(cKeyState));
  cMouseState = cMouseRecord();
  if (cKeyNames.count == 0) FillKeyNames();
}

bool cPollInput() {
  if (!cInputDevice) return false;
  byte keys[256] = {};
  // A failed read falls back to the stored state, so it yields no events instead of false
  // releases.
  if (!cInputDevice->ReadKeyboard(keys)) std::memcpy(keys, cKeyState, sizeof(keys));
  cMouseRecord mouse;
  if (!cInputDevice->ReadMouse(mouse)) mouse = cMouseState;

  int dx = mouse.x - cMouseState.x, dy = mouse.y - cMouseState.y;
  if (dx != 0 || dy != 0) {
    cInputEvent* e = new cInputEvent;
    e->type = cInputEvent::kMouseMove;
    e->dx = dx;
    e->dy = dy;
    Queue(e);
  }
  for (int code = 0; code < kKeyboardKeyCount; ++code)
    if (keys[code + 1] != cKeyState[code + 1]) {
      cInputEvent* e = new cInputEvent;
      e->type = cInputEvent::kKey;
      e->code = code;
      e->down = keys[code + 1];
      Queue(e);
    }
  const byte before[3] = {cMouseState.left, cMouseState.right, cMouseState.middle};
  const byte after[3] = {mouse.left, mouse.right, mouse.middle};
  // Relies on the button codes being consecutive in the order left, right, middle.
  for (int b = 0; b < 3; ++b)
    if (before[b] != after[b]) {
      cInputEvent* e = new cInputEvent;
      e->type = cInputEvent::kKey;
      e->code = kKeyLeftButton + b;
      e->down = after[b];
      e->mouse = 1;
      Queue(e);
    }
  // Stored only now, since the comparisons above need the previous state.
  std::memcpy(cKeyState, keys, sizeof(keys));
  cMouseState = mouse;
  return true;
}

bool cKeyDown(int code) {
  if (code >= 0 && code < kKeyboardKeyCount) return cKeyState[code + 1] != 0;
  if (code == kKeyLeftButton) return cMouseState.left != 0;
  if (code == kKeyRightButton) return cMouseState.right != 0;
  if (code == kKeyMiddleButton) return cMouseState.middle != 0;
  return false;
}

// An unknown name becomes code -1, which cKeyDown answers with false.
bool cKeyDownByName(const char* name) { return cKeyDown(cKeyCodeFromName(name)); }

int cKeyCodeFromName(const char* name) { return cKeyNames.IndexOf(name, true); }

cStr cKeyName(int code) {
  if (code < 0 || code >= kKeyCodeCount || code >= cKeyNames.count) return cStr();
  return cKeyNames[code];
}

// A wheel turn is a single press event; no release follows it.
void cQueueWheelEvent(int steps) {
  cInputEvent* e = new cInputEvent;
  e->type = cInputEvent::kKey;
  e->down = 1;
  e->mouse = 1;
  e->wheel = steps;
  e->code = steps > 0 ? kKeyWheelUp : kKeyWheelDown;
  Queue(e);
}

cInputEvent* cPopInputEvent() {
  if (cInputQueue.count == 0) return nullptr;
  cInputEvent* e = cInputQueue.items[0];
  cInputQueue.RemoveAt(0);
  return e;
}

}  // namespace comms
