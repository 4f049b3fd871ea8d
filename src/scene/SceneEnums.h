// Enumerations of the scene and world nodes shown in the inspector: texture sides (PowerOfTwo, the powers
// of two from 1 to 65536, each named by its value) and memory pools.
#pragma once
#include <cstdint>

#include "engine/kTypeTraits.h"

enum class PowerOfTwo : int32_t {
  P1 = 1, P2 = 2, P4 = 4, P8 = 8, P16 = 16, P32 = 32, P64 = 64, P128 = 128, P256 = 256, P512 = 512,
  P1024 = 1024, P2048 = 2048, P4096 = 4096, P8192 = 8192, P16384 = 16384, P32768 = 32768, P65536 = 65536,
};
enum class MemoryPool : int32_t { Unknown = 0, SystemMemory = 1, VideoMemory = 2, Managed = 3 };

// Type name "enum_PowerOfTwo": seventeen values in ascending order.
template <>
struct EnumTraits<PowerOfTwo> {
  static const char* DisplayName();
  static void Fill(EnumValueTable& table);
};
// The texture-side functions the terrain, the surface cache and the texture gluer share.
inline bool PowerOfTwoToString(const PowerOfTwo* v, char* buffer, int32_t size) { return EnumToString(v, buffer, size); }
inline bool PowerOfTwoFromString(PowerOfTwo* v, const char* text) { return EnumFromString(v, text); }
inline bool PowerOfTwoNext(PowerOfTwo* v) { return EnumNext(v); }
inline bool PowerOfTwoPrev(PowerOfTwo* v) { return EnumPrev(v); }

// Type name "enum_Memory Pool": "Unknown", "System Memory", "Video Memory", "Managed".
template <>
struct EnumTraits<MemoryPool> {
  static const char* DisplayName();
  static void Fill(EnumValueTable& table);
};
