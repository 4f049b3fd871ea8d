// The Win32 scalar types and constants that the engine's code is written against, with their real values.
// Stored in files, these widths are fixed: long and DWORD are 32 bits, WORD 16, BOOL a 32-bit int.
#pragma once
#include <cstdint>

using DWORD = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using BOOL = int32_t;
using UINT = uint32_t;
using LONG = int32_t;
using HRESULT = int32_t;
using LONGLONG = int64_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

constexpr int MAX_PATH = 260;
