// FLZ: the engine's own LZ77 format with adaptive field widths (method 4 of the compression block).
//
// Payload: a flags byte (bit 0 literal table present, bit 1 parameter set of command 3, bit 2 parameter set
// of command 2 and the first length width); with bit 0 a u32 table offset counted from byte 1 (the offset
// field itself); then an MSB-first bit stream of literals (bit 0), and commands (bit 1, then num(code width)):
// 1 literal parameters, 2..4 parameter sets, 5 run of the last byte, 0 back-reference with the repeated
// high part of the last offset, 6 and above back-reference with that explicit offset. A back-reference of
// length L + 3 at offset o copies from (o - 6 + length) bytes back. num(k): k bits v, then 2^(v-1) plus v - 1
// more bits (0 when v is 0).
//
// The decoder reads only inside the packed bytes: bits past the end read as missing, a fault once used. It
// writes exactly `unpackedSize` bytes (the caller's 3 spare bytes are left alone) and faults on a step
// that would pass the end, a back-reference reaching before the start or with a distance under 4, a run
// before any output, and a literal index outside the table or a table outside the payload.
#pragma once
#include <cstdint>

// True when exactly unpackedSize bytes were produced. `out` has room for unpackedSize bytes.
bool FlzDecode(const uint8_t* in, uint8_t* out, uint32_t packedSize, uint32_t unpackedSize);
