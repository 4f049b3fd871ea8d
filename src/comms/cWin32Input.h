// The Win32 input device of the comms runtime: reads the whole keyboard, the three mouse buttons and the
// cursor on demand, translating virtual-key codes into comms key codes, and subclasses the application
// window to queue wheel turns and to keep Alt from opening the window menu. Reads answer false while the
// window does not have the keyboard, so cPollInput keeps the previous picture.
#pragma once
#include <cstdint>

#include "comms/cInput.h"
#include "platform/win/Dialog.h"

namespace comms {
namespace cWin32 {

// The virtual key of each keyboard key code 0..86.
extern const int kVirtualKeys[kKeyboardKeyCount];

class InputManager : public cInput {
 public:
  InputManager();
  ~InputManager() override;

  bool ReadKeyboard(byte* state) override;
  bool ReadMouse(cMouseRecord& out) override;
  // Once: fills the key map, looks for the mouse, subclasses the window when it is one, and writes the
  // report to the message log. False when already initialised.
  bool Init(HWND window) override;
  void Free() override;

  bool initialised = false;
  int32_t keyMap[256] = {};  // comms key code + 1 by virtual key, 0 for keys without one
  HWND window = nullptr;
};

}  // namespace cWin32
}  // namespace comms
