/*
 * Does byte-wise arithmetic on packed colours and translates between key names, key codes and
 * hot-key texts. Both lookups walk one constant table, and the hot-key text is built from the code
 * lookup. The modifier tests all go through a single key-state query.
 */
#include "app_services/MainWindowUtils.h"

#include <cstdio>
#include <cstring>

#include "platform/win/KeyState.h"

namespace {

struct KeyName {
  const char* name;
  uint8_t code;
};

// Searched in order; the first row with the name (or the code) answers.
constexpr KeyName kKeys[] = {
    {"0", 0x30},     {"1", 0x31},     {"2", 0x32},     {"3", 0x33},     {"4", 0x34},     {"5", 0x35},
    {"6", 0x36},     {"7", 0x37},     {"8", 0x38},     {"9", 0x39},     {"A", 0x41},     {"B", 0x42},
    {"C", 0x43},     {"D", 0x44},     {"E", 0x45},     {"F", 0x46},     {"G", 0x47},     {"H", 0x48},
    {"I", 0x49},     {"J", 0x4A},     {"K", 0x4B},     {"L", 0x4C},     {"M", 0x4D},     {"N", 0x4E},
    {"O", 0x4F},     {"P", 0x50},     {"Q", 0x51},     {"R", 0x52},     {"S", 0x53},     {"T", 0x54},
    {"U", 0x55},     {"V", 0x56},     {"W", 0x57},     {"X", 0x58},     {"Y", 0x59},     {"Z", 0x5A},
    {"ENTER", 0x0D}, {"ESC", 0x1B},   {"NUM0", 0x60},  {"NUM1", 0x61},  {"NUM2", 0x62},  {"NUM3", 0x63},
    {"NUM4", 0x64},  {"NUM5", 0x65},  {"NUM6", 0x66},  {"NUM7", 0x67},  {"NUM8", 0x68},  {"NUM9", 0x69},
    {"F1", 0x70},    {"F2", 0x71},    {"F3", 0x72},    {"F4", 0x73},    {"F5", 0x74},    {"F6", 0x75},
    {"F7", 0x76},    {"F8", 0x77},    {"F9", 0x78},    {"F10", 0x79},   {"PGUP", 0x21},  {"PGDN", 0x22},
    {"HOME", 0x24},  {"END", 0x23},   {"INS", 0x2D},   {"NUM+", 0x6B},  {"NUM-", 0x6D},  {"NUM*", 0x6A},
    {"NUM/", 0x6F},  {"<", 0xBC},     {">", 0xBE},     {"?", 0xBF},     {"F11", 0x7A},   {"F12", 0x7B},
    {"`~", 0xC0},    {"SPACE", 0x20}, {"BACK", 0x08},  {"PAUSE", 0x13}, {"DELETE", 0x2E},
};
// Adding or removing a row means changing this count too.
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == 77);

}  // namespace

uint32_t ModulateColors(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  // A product divided by 256 is at most 0xFE, so no byte spills into its neighbour; 0x80 with 0x80
  // gives 0x40.
  for (int s = 0; s < 32; s += 8) r |= ((((a >> s) & 0xFF) * ((b >> s) & 0xFF)) / 256) << s;
  return r;
}

uint32_t ScaleColor(uint32_t c, int factor) {
  if (factor < 0) factor = 0;
  uint32_t r = 0;
  for (int s = 0; s < 32; s += 8) {
    uint32_t v = (((c >> s) & 0xFF) * uint32_t(factor)) >> 8;
    // Clamped before shifting, or a bright byte would carry into the next: 0x90 at factor 512
    // gives 288, stored as 255.
    r |= (v > 255 ? 255 : v) << s;
  }
  return r;
}

int KeyCodeFromName(const char* name) {
  if (!name) return 0;
  // The comparison is case-sensitive: "F1" gives 0x70, "f1" gives 0.
  for (const KeyName& k : kKeys)
    if (std::strcmp(k.name, name) == 0) return k.code;
  return 0;
}

const char* KeyNameFromCode(int code) {
  // Bits above the low 16 are ignored, so 0x10070 still finds "F1"; table codes are single bytes,
  // so 0x170 finds nothing.
  for (const KeyName& k : kKeys)
    if (k.code == (code & 0xFFFF)) return k.name;
  return "";
}

const char* HotkeyText(int key, bool shift, bool alt, bool ctrl) {
  static char text[64];
  text[0] = 0;
  if ((key & 0xFFFF) == 0) return text;
  // Key 0x70 with shift and ctrl gives "[CTRL+SHIFT+F1]". An unlisted key leaves its name empty,
  // as in "[CTRL+]".
  std::snprintf(text, sizeof text, "[%s%s%s%s]", ctrl ? "CTRL+" : "", alt ? "ALT+" : "", shift ? "SHIFT+" : "",
                KeyNameFromCode(key));
  return text;
}

// The down state is the sign bit of the result; the low bit is the toggle state, so a non-zero
// test would not do.
bool IsKeyDown(int virtualKey) { return platform::GetKeyState(virtualKey) < 0; }
bool IsCtrlDown() { return IsKeyDown(VK_CONTROL); }
bool IsAltDown() { return IsKeyDown(VK_MENU); }
bool IsShiftDown() { return IsKeyDown(VK_SHIFT); }
