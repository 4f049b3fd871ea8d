/*
 * Connects one window's keyboard and mouse to the comms input system. Init inverts the key table
 * into keyMap and replaces the window's procedure; after that the two read methods sample the
 * current state on demand, while wheel turns arrive as messages and are queued by the procedure.
 * Free puts the old procedure back and allows another Init. The previous procedure is kept in one
 * process-wide variable, so the code handles one subclassed window at a time.
 */
#include "comms/cWin32Input.h"

#include "comms/cMessage.h"

namespace comms {
namespace cWin32 {

// The position in this table is the comms key code, so moving an entry changes the code its key
// reports.
const int kVirtualKeys[kKeyboardKeyCount] = {
    VK_ESCAPE,
    VK_F1, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12,
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    VK_OEM_MINUS, VK_OEM_PLUS,
    VK_BACK, VK_TAB, VK_CAPITAL, VK_SNAPSHOT, VK_SCROLL, VK_PAUSE,
    VK_INSERT, VK_DELETE, VK_HOME, VK_END, VK_PRIOR, VK_NEXT,
    VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT,
    VK_OEM_5, VK_RETURN,
    VK_OEM_4, VK_OEM_6, VK_OEM_1, VK_OEM_7, VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2,
    VK_LSHIFT, VK_LCONTROL, VK_LMENU, VK_RSHIFT, VK_RCONTROL, VK_RMENU,
    VK_SHIFT, VK_CONTROL, VK_MENU,
    VK_SPACE, VK_OEM_3,
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};

namespace {

// The window procedure the subclassed window had.
WNDPROC g_previousProc = nullptr;

LRESULT InputWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEWHEEL) {
    // The high word is signed: 0xFF10 is -240, which queues -2 steps. The message ends here and
    // does not reach the old procedure.
    int delta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
    cQueueWheelEvent(delta / WHEEL_DELTA);
    return 0;
  }
  // Alt alone would enter the window menu.
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU) return 0;
  return platform::CallWindowProc(g_previousProc, window, message, wParam, lParam);
}

}  // namespace

InputManager::InputManager() = default;

InputManager::~InputManager() {
  if (initialised) Free();
  if (cInputDevice == this) cInputDevice = nullptr;
}

bool InputManager::Init(HWND w) {
  if (initialised) return false;
  const cStr line(60, '-');
  cStr report;
  report += line;
  report += "\r\n              Keyboard and mouse input devices\r\n";
  report += line;
  report += "\r\nStandart Win32 Input Manager\r\n\r\n";

  for (int32_t& k : keyMap) k = 0;
  // Codes are stored plus one so that 0 can mean no code: VK_ESCAPE, at index 0, is stored as 1.
  for (int i = 0; i < kKeyboardKeyCount; ++i) keyMap[kVirtualKeys[i]] = i + 1;
  report += cStrf("Acquiring %d keyboard keys.\r\n", kKeyboardKeyCount);

  int present = platform::GetSystemMetrics(SM_MOUSEPRESENT);
  int wheel = present ? platform::GetSystemMetrics(SM_MOUSEWHEELPRESENT) : 0;
  if (present) {
    report += "Mouse is installed (w/";
    if (!wheel) report += "o";
    report += " wheel). Acquiring 3 buttons.";
  } else {
    report += "No mouse.";
  }
  report += "\r\n";

  // Init still succeeds without a valid window, but both read methods then answer false.
  window = platform::IsWindow(w) ? w : nullptr;
  if (window) {
    report += "Window is subclassed to handle input events.\r\n";
    g_previousProc = reinterpret_cast<WNDPROC>(
        platform::SetWindowLongPtr(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&InputWindowProc)));
  }
  report += "\r\n";
  // The report is a finished text: never a format.
  cMessage("%s", report.c_str());
  initialised = true;
  return true;
}

// Slot 0 of state gathers the keys without a code and carries no meaning; code c is found at c +
// 1, so the caller needs kKeyboardKeyCount + 1 bytes. Only the high bit, key down, is used.
bool InputManager::ReadKeyboard(byte* state) {
  if (!initialised || !window || platform::GetForegroundWindow() != window) return false;
  BYTE keys[256];
  if (!platform::GetKeyboardState(keys)) return false;
  for (int vk = 0; vk < 256; ++vk) state[keyMap[vk]] = (keys[vk] & 0x80) ? 1 : 0;
  return true;
}

bool InputManager::ReadMouse(cMouseRecord& out) {
  if (!initialised || !window || platform::GetForegroundWindow() != window) return false;
  out.left = platform::GetKeyState(VK_LBUTTON) < 0 ? 1 : 0;
  out.right = platform::GetKeyState(VK_RBUTTON) < 0 ? 1 : 0;
  out.middle = platform::GetKeyState(VK_MBUTTON) < 0 ? 1 : 0;
  // Wheel steps come through the queue instead, from InputWindowProc.
  out.wheel = 0;
  POINT p;
  platform::GetCursorPos(&p);
  if (window) platform::ScreenToClient(window, &p);
  out.x = p.x;
  out.y = p.y;
  return true;
}

// The old procedure is restored before g_previousProc is cleared, because InputWindowProc forwards
// through it. A second call does nothing.
void InputManager::Free() {
  if (!initialised) return;
  cMessage("%s", "cWin32::InputManager::Free(): Releasing Standart Win32 \"Input Manager\"");
  if (window) {
    platform::SetWindowLongPtr(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_previousProc));
    g_previousProc = nullptr;
    window = nullptr;
    cMessage("cWin32::InputManager::Free(): Window is unsubclassed");
  }
  initialised = false;
}

}  // namespace cWin32
}  // namespace comms
