// Keyboard and mouse state with the Win32 meanings: virtual-key codes with their real values, GetKeyState,
// GetAsyncKeyState, GetKeyboardState, the cursor position in screen pixels and the window that has the
// keyboard. The state is what the window layer has fed in while translating its events (SetKeyDown,
// SetMouseButton, SetCursorPos, SetForegroundWindow); tests feed it directly. Safe to use from any thread.
#pragma once
#include <cstdint>

#include "platform/win/Types.h"

struct HWND__;
using HWND = HWND__*;

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

// Mouse buttons.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_CANCEL = 0x03;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_XBUTTON1 = 0x05;
constexpr int VK_XBUTTON2 = 0x06;
// Editing and control keys.
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SELECT = 0x29;
constexpr int VK_PRINT = 0x2A;
constexpr int VK_EXECUTE = 0x2B;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_HELP = 0x2F;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A, as their characters.
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_NUMPAD1 = 0x61;
constexpr int VK_NUMPAD2 = 0x62;
constexpr int VK_NUMPAD3 = 0x63;
constexpr int VK_NUMPAD4 = 0x64;
constexpr int VK_NUMPAD5 = 0x65;
constexpr int VK_NUMPAD6 = 0x66;
constexpr int VK_NUMPAD7 = 0x67;
constexpr int VK_NUMPAD8 = 0x68;
constexpr int VK_NUMPAD9 = 0x69;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
constexpr int VK_F13 = 0x7C;
constexpr int VK_F14 = 0x7D;
constexpr int VK_F15 = 0x7E;
constexpr int VK_F16 = 0x7F;
constexpr int VK_F17 = 0x80;
constexpr int VK_F18 = 0x81;
constexpr int VK_F19 = 0x82;
constexpr int VK_F20 = 0x83;
constexpr int VK_F21 = 0x84;
constexpr int VK_F22 = 0x85;
constexpr int VK_F23 = 0x86;
constexpr int VK_F24 = 0x87;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
// Left and right forms of the modifiers; the generic VK_SHIFT, VK_CONTROL and VK_MENU are down while
// either side is.
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
// Punctuation of a US layout.
constexpr int VK_OEM_1 = 0xBA;       // ;
constexpr int VK_OEM_PLUS = 0xBB;    // =
constexpr int VK_OEM_COMMA = 0xBC;   // ,
constexpr int VK_OEM_MINUS = 0xBD;   // -
constexpr int VK_OEM_PERIOD = 0xBE;  // .
constexpr int VK_OEM_2 = 0xBF;       // /
constexpr int VK_OEM_3 = 0xC0;       // `~
constexpr int VK_OEM_4 = 0xDB;       // [
constexpr int VK_OEM_5 = 0xDC;       // backslash
constexpr int VK_OEM_6 = 0xDD;       // ]
constexpr int VK_OEM_7 = 0xDE;       // '
constexpr int VK_OEM_102 = 0xE2;     // the extra key of 102-key layouts

namespace platform {

// Bit 15 set (the value is negative) while the key is down; bit 0 set while a toggle key (Caps Lock, Num
// Lock, Scroll Lock and every other key alike) is toggled on, flipping at each press.
int16_t GetKeyState(int vk);
// Bit 15 set while the key is down; bit 0 set when it was pressed since the previous GetAsyncKeyState call
// for that key (the call clears it).
int16_t GetAsyncKeyState(int vk);
// 256 bytes: 0x80 for each key down, 0x01 for each key toggled on.
bool GetKeyboardState(BYTE* state);
// Cursor position in screen pixels.
bool GetCursorPos(POINT* point);
// The window that receives keyboard input, null when none of ours has it.
HWND GetForegroundWindow();

// Feed, called by the window layer as it translates events (and by tests). SetKeyDown sets both states
// at once; the window layer sets a key as its event arrives (SetArrivedKeyDown, what GetAsyncKeyState and
// IsArrivedKeyDown answer) and again as its queued message is taken (SetTakenKeyDown, what GetKeyState
// answers), so a handler sees the keys as they were when its message was made.
void SetKeyDown(int vk, bool down);
void SetArrivedKeyDown(int vk, bool down);
void SetTakenKeyDown(int vk, bool down);
bool IsArrivedKeyDown(int vk);
void SetMouseButton(int vk, bool down);  // VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2
bool SetCursorPos(int x, int y);
void SetForegroundWindow(HWND window);
// Whether a mouse and a wheel are attached (both are assumed until told otherwise).
void SetMousePresence(bool mouse, bool wheel);
bool IsMousePresent();
bool IsMouseWheelPresent();
// Releases every key and button and clears the toggles (a window losing the keyboard releases its keys).
void ClearKeyState();

}  // namespace platform
