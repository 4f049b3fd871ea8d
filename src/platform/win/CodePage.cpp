#include "platform/win/CodePage.h"

#include "platform/font/FaceLoader.h"
#include "platform/font/SystemFont.h"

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

int Cp1252Byte(uint32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return int(codePoint);
  // The bytes 0x80 to 0x9F, as the system fonts read them (the five the code page leaves undefined stand for
  // the C1 controls of the same value).
  for (int b = 0x80; b < 0xA0; ++b)
    if (CharToUnicode(uint8_t(b), DEFAULT_CHARSET) == codePoint) return b;
  return '?';
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) AppendUtf8(out, CharToUnicode(uint8_t(ch), DEFAULT_CHARSET));
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : DecodeUtf8(text)) out += char(Cp1252Byte(uint32_t(c)));
  return out;
}

}  // namespace platform
