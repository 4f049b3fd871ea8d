#include "platform/win/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// One iconv descriptor per code page, opened on first use and kept (user-interface thread only).
iconv_t Converter(unsigned codePage) {
  static iconv_t cp936 = reinterpret_cast<iconv_t>(-1);
  static iconv_t cp1252 = reinterpret_cast<iconv_t>(-1);
  iconv_t* slot = codePage == 936 ? &cp936 : codePage == 1252 ? &cp1252 : nullptr;
  if (!slot) return reinterpret_cast<iconv_t>(-1);
  if (*slot == reinterpret_cast<iconv_t>(-1)) *slot = iconv_open("UTF-16LE", codePage == 936 ? "CP936" : "CP1252");
  return *slot;
}

}  // namespace

int MultiByteToWideChar(unsigned codePage, unsigned, const char* text, int count, char16_t* out, int capacity) {
  if (!text || capacity < 0) return 0;
  size_t length = count < 0 ? std::strlen(text) + 1 : size_t(count);
  if (length == 0) return 0;
  iconv_t cd = Converter(codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::vector<char> units((length + 1) * 4);
  char* in = const_cast<char*>(text);
  size_t inLeft = length;
  char* o = units.data();
  size_t outLeft = units.size();
  if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1) || inLeft != 0) return 0;
  int produced = int((units.size() - outLeft) / 2);
  if (capacity == 0) return produced;
  if (produced > capacity) return 0;
  for (int i = 0; i < produced; ++i)
    out[i] = char16_t(uint8_t(units[2 * i]) | (uint8_t(units[2 * i + 1]) << 8));
  return produced;
}

}  // namespace platform
