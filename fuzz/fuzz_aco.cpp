// Fuzz target of the colour swatch (.aco) parser:
//   - parsing neither crashes nor reads outside the input;
//   - a failed parse leaves the palette it would have replaced untouched;
//   - a parsed palette holds opaque colours only, never more than the file counts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "ui/AcoPalette.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The input on the heap at its exact size lets the sanitizer see an overrun.
  uint8_t* block = new uint8_t[size ? size : 1];
  if (size) std::memcpy(block, data, size);
  DynArray<uint32_t> out;
  out.Add(0x12345678);
  if (ParseAcoPalette(block, size, out)) {
    const int count = size >= 4 ? (block[2] << 8) | block[3] : 0;
    fuzz_support::Check(out.GetAmount() <= count, "no more colours than counted");
    for (int i = 0; i < out.GetAmount(); ++i) fuzz_support::Check((out[i] >> 24) == 0xFF, "opaque");
  } else {
    fuzz_support::Check(out.GetAmount() == 1 && out[0] == 0x12345678, "a failed parse keeps the palette");
  }
  delete[] block;
  return 0;
}
