// The comms runtime's own picture of the keyboard and the mouse, and its queue of input events.
//
// Every key and button has a comms key code: 0..86 keyboard keys, 87..89 the left, right and middle
// buttons, 90 and 91 the wheel turned up and down; cKeyNames holds their names in code order ("Esc",
// "F1".."F12", "0".."9", ..., "A".."Z", "LeftButton", ..., "WheelDown"). Once per frame cPollInput asks
// the current device for a fresh picture, compares it with the stored one and queues an event for every
// change, in this order: the mouse move, keys by increasing code, then the buttons. Whoever takes an event
// from the queue deletes it. Everything here runs on the user-interface thread.
#pragma once
#include <cstdint>

#include "comms/cList.h"
#include "comms/cStr.h"
#include "platform/win/KeyState.h"

namespace comms {

constexpr int kKeyboardKeyCount = 87;
constexpr int kKeyLeftButton = 87;
constexpr int kKeyRightButton = 88;
constexpr int kKeyMiddleButton = 89;
constexpr int kKeyWheelUp = 90;
constexpr int kKeyWheelDown = 91;
constexpr int kKeyCodeCount = 92;

// Cursor position in the window's client pixels, wheel, and the three buttons (1 = down).
struct cMouseRecord {
  int32_t x = 0;
  int32_t y = 0;
  int32_t wheel = 0;
  byte left = 0;
  byte right = 0;
  byte middle = 0;
};

struct cInputEvent {
  static constexpr int32_t kKey = 1;        // a key or button (or a wheel turn)
  static constexpr int32_t kMouseMove = 3;
  int32_t type = 0;
  int32_t code = -1;  // comms key code of a key or button event
  byte down = 0;      // the new state: 1 pressed, 0 released
  byte mouse = 0;     // 1 for mouse buttons and wheel turns
  int32_t wheel = 0;  // wheel steps
  int32_t dx = 0;     // cursor movement of a mouse move
  int32_t dy = 0;
};

// An input device: fills the comms key state (one byte per key code + 1; byte 0 means nothing) and the
// mouse record.
class cInput {
 public:
  // Clears the stored states; the first device also fills cKeyNames.
  cInput();
  virtual ~cInput() = default;
  virtual bool ReadKeyboard(byte* state) = 0;
  virtual bool ReadMouse(cMouseRecord& out) = 0;
  virtual bool Init(HWND window) = 0;
  virtual void Free() = 0;
};

// Key code k (0..86) is down when byte k + 1 is 1.
extern byte cKeyState[256];
extern cMouseRecord cMouseState;
// The device cPollInput reads; its creator sets it.
extern cInput* cInputDevice;
extern cList<cInputEvent*> cInputQueue;
// The 92 key names, indexed ignoring case.
extern cList<cStr> cKeyNames;

// False, doing nothing, without a device.
bool cPollInput();
// Down now, from the stored picture: keys 0..86 and the buttons 87..89; false for every other code.
bool cKeyDown(int code);
bool cKeyDownByName(const char* name);
// The code of a name (ignoring case), or -1.
int cKeyCodeFromName(const char* name);
// The name of a code 0..91; the empty text otherwise.
cStr cKeyName(int code);
// Queues a wheel turn: code 90 for positive steps, else 91.
void cQueueWheelEvent(int steps);
// The oldest event, or null; the caller deletes it.
cInputEvent* cPopInputEvent();

}  // namespace comms
