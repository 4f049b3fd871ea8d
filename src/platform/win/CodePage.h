// Conversion of multi-byte texts of a Windows code page into UTF-16 units, as MultiByteToWideChar does.
// Only the code pages the application uses are known: 936 (GB2312/GBK, through iconv's "CP936") and
// 1252. Flags are not used.
//
// The application's own texts are Windows-1252 bytes (its fonts draw that set, typed characters arrive in
// it); the window system's are UTF-8. The two conversions below carry texts across: a character that
// Windows-1252 lacks becomes '?', as the ANSI calls give it, and a byte that starts no valid UTF-8 sequence
// stands for itself (DecodeUtf8: Latin-1).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Converts `count` bytes of `text` (-1: up to and including the terminating zero) into at most `capacity`
// UTF-16 units; returns the number of units written, 0 when the bytes are not valid in the code page, the
// code page is unknown or the units do not fit. With capacity 0 returns the units needed.
int MultiByteToWideChar(unsigned codePage, unsigned flags, const char* text, int count, char16_t* out,
                        int capacity);

// The Windows-1252 byte of a Unicode code point; '?' when the code page has none.
int Cp1252Byte(uint32_t codePoint);

std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view text);

}  // namespace platform
