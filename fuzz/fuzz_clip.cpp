// Fuzz target of the clip file reader (the copy-and-paste tool's stored data):
//   - reading neither crashes nor reads outside the input;
//   - a refused file leaves the data it would have replaced untouched;
//   - an accepted file holds N x N texels whose 12 bytes each are there, all values finite, and writes back
//     to the same leading bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ClassEngine/BinStream.h"
#include "FuzzSupport.h"
#include "tools/CopyPaste.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  ClipFileData clip;
  clip.Size = 1;
  clip.Texels.assign(1, ClipTexel{0x12345678u, 0.5f, 0.25f});
  std::string error;
  if (!ReadClipFile(data, size, clip, &error)) {
    if (error.empty() || clip.Size != 1 || clip.Texels.size() != 1 || clip.Texels[0].Color != 0x12345678u) std::abort();
    return 0;
  }
  if (clip.Size < 1 || clip.Size > kMaxClipSide) std::abort();
  const size_t n = size_t(clip.Size) * size_t(clip.Size);
  if (clip.Texels.size() != n || 16 + 12 * n > size) std::abort();
  for (const ClipTexel& t : clip.Texels)
    if (!std::isfinite(t.Weight) || !std::isfinite(t.Depth)) std::abort();
  MemoryBinStream out;
  WriteClipFile(out, clip);
  if (size_t(out.Size()) != 16 + 12 * n || std::memcmp(out.GetData(), data, 16 + 12 * n) != 0) std::abort();
  return 0;
}
