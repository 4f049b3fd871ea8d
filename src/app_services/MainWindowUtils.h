// Small shared services of the main window that the simple widgets need below it: colour arithmetic on
// packed 0xAARRGGBB words, the names of keys and the text of a hot key, and the pressed state of a key.
#pragma once
#include <cstdint>

// Per byte: a * b / 256, truncated (white times a colour loses one step: 0xFF * 0xFF / 256 = 0xFE).
uint32_t ModulateColors(uint32_t a, uint32_t b);
// Per byte: (c * factor) >> 8, at most 255 (256 = unchanged). A negative factor counts as 0.
uint32_t ScaleColor(uint32_t c, int factor);
// The code of a key name of the key table ("F1", "SPACE", "NUM+" ...); 0 when the name is not listed.
int KeyCodeFromName(const char* name);
// The name of a virtual-key code (16 bits) from the key table; "" when it is not listed.
const char* KeyNameFromCode(int code);
// The text of a hot key: "" for key 0, else "[" CTRL+ ALT+ SHIFT+ (those set, in this order), the key's
// name, "]". The text lives in one buffer that every call overwrites.
const char* HotkeyText(int key, bool shift, bool alt, bool ctrl);
// True while GetKeyState reports the key down.
bool IsKeyDown(int virtualKey);
// IsKeyDown of VK_CONTROL, VK_MENU and VK_SHIFT.
bool IsCtrlDown();
bool IsAltDown();
bool IsShiftDown();
