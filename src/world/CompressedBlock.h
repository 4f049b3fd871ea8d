// CompressedBlock: the engine's self-describing container for one compressed byte string.
//
// Layout (little-endian, no alignment): method u8 (1 bzip2, 2 and 3 LZO1X, 4 FLZ), packed size u32,
// unpacked size u32, then the packed bytes. Compression writes method 1 (bzip2, block size 9, work factor 30)
// or, for a codec set to 3, LZO1X-1.
//
// Decoding succeeds only when the payload decodes to exactly the header's unpacked size: a cut or damaged
// payload, an unknown method or a header claiming more than the input holds (or more than kMaxUnpacked)
// fails. LZO1X goes through the bounds-testing decoder; its errors and FLZ faults are logged and fail.
//
// Output buffers are allocated with ::operator new and belong to the caller (free with FreeBlockData).
// They have 3 spare bytes after the unpacked size. User-interface thread (the FLZ state is shared).
#pragma once
#include <cstdint>

struct BlockCodec {
  int32_t method = 1;
};

constexpr uint32_t kBlockHeaderSize = 9;
// Largest unpacked size a block may claim: larger headers are refused before anything is allocated.
constexpr uint64_t kMaxUnpacked = uint64_t(1) << 28;

bool CompressBlock(const BlockCodec& codec, uint8_t** out, uint32_t* outSize, const uint8_t* in, uint32_t inSize);
// Decodes the block held in the inSize bytes at `in`.
bool DecompressBlock(const BlockCodec& codec, uint8_t** out, uint32_t* outSize, const uint8_t* in, uint32_t inSize);
void FreeBlockData(uint8_t* data);

// Exported forms. DecompressData keeps its two-pointer form and takes no input length: it trusts the
// header's packed size as the extent of the block, so its caller must hand a complete block.
bool CompressData(uint8_t** out, uint32_t* outSize, uint8_t* in, uint32_t inSize);
bool DecompressData(uint8_t** out, uint32_t* outSize, uint8_t* in);
