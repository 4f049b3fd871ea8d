// Fuzz target of the compression block decoder (bzip2, LZO1X, FLZ payloads). Any bytes, taken as one block:
// decode without reading past them; success means exactly the header's unpacked size came out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "world/CompressedBlock.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> block(data, data + size);
  BlockCodec codec;
  uint8_t* out = nullptr;
  uint32_t outSize = 0;
  if (DecompressBlock(codec, &out, &outSize, block.data(), uint32_t(block.size()))) {
    const uint32_t claimed = uint32_t(block[5] | block[6] << 8 | block[7] << 16 | uint32_t(block[8]) << 24);
    fuzz_support::Check(outSize == claimed, "the unpacked size the header claims");
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; i < outSize; ++i) sink = sink + out[i];  // every byte is there to read
    FreeBlockData(out);
  }
  return 0;
}
