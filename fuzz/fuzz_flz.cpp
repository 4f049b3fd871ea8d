// Fuzz target of the FLZ decoder. Input: u32 unpacked size (kept under 1 MB), then the payload. The decoder
// must read only the payload's bytes, write only the unpacked size, and report success only with the
// whole output produced.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "world/FlzDecoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  uint32_t unpacked;
  std::memcpy(&unpacked, data, 4);
  unpacked &= 0xFFFFF;
  // An exact-size copy of the payload, so reading past it is caught.
  std::vector<uint8_t> payload(data + 4, data + size);
  std::vector<uint8_t> out(size_t(unpacked) + 3, 0xA5);
  FlzDecode(payload.data(), out.data(), uint32_t(payload.size()), unpacked);
  for (size_t i = unpacked; i < out.size(); ++i) fuzz_support::Check(out[i] == 0xA5, "spare bytes untouched");
  return 0;
}
