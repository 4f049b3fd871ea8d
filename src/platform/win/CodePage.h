// Conversion of multi-byte texts of a Windows code page into UTF-16 units, as MultiByteToWideChar does.
// Only the code pages the application uses are known: 936 (GB2312/GBK, through iconv's "CP936") and
// 1252. Flags are not used.
#pragma once
#include <cstdint>

namespace platform {

// Converts `count` bytes of `text` (-1: up to and including the terminating zero) into at most `capacity`
// UTF-16 units; returns the number of units written, 0 when the bytes are not valid in the code page, the
// code page is unknown or the units do not fit. With capacity 0 returns the units needed.
int MultiByteToWideChar(unsigned codePage, unsigned flags, const char* text, int count, char16_t* out,
                        int capacity);

}  // namespace platform
