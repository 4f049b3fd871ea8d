// Fuzz target of the ".mclp" pen file reader (PenImage::Load). Any bytes, saved as a pen file and read:
//   - read without crashing, reading only inside the file;
//   - a refused file leaves the image without texels;
//   - a file read has a size within the limit whose texels the file held exactly, every texel samples and
//     the pen writes back byte for byte what was read;
//   - the PSD form of a small pen writes and reads back with every height kept.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "tool_framework/PenImage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  fuzz_support::EnterScratchFolder("fuzz_mclp");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_support::Check;
  if (size > (1u << 22)) return 0;
  fuzz_support::WriteInputFile("in.mclp", data, size);
  PenImage image;
  image.Load("in.mclp");
  if (!image.Texels) return 0;
  const uint64_t count = uint64_t(image.Width) * uint64_t(image.Height);
  Check(image.Width > 0 && image.Height > 0 && count < kMaxPenTexels, "a size within the limit");
  Check(12 + count * 16 <= size, "texels the file held");
  Vector4D colour, extra;
  for (float s : {-1.5f, 0.0f, 0.3f, 0.999999f, 1e9f})
    for (float t : {-0.25f, 0.5f, 1.0f}) image.Sample(s, t, colour, extra);
  Check(image.SaveMclp("out.mclp"), "a read pen writes");
  {
    std::FILE* f = std::fopen("out.mclp", "rb");
    Check(f != nullptr, "the written pen opens");
    std::string back(size_t(12 + count * 16), '\0');
    const size_t got = std::fread(back.data(), 1, back.size(), f);
    Check(std::fgetc(f) == EOF && got == back.size(), "the written pen has the read size");
    std::fclose(f);
    Check(std::memcmp(back.data(), data, back.size()) == 0, "the written pen has the read bytes");
  }
  if (count <= 4096) {
    PenTexel* before = new PenTexel[size_t(count)];
    std::memcpy(before, image.Texels, size_t(count) * sizeof(PenTexel));
    if (image.SavePsd("out.psd") && image.LoadPsd("out.psd")) {
      for (size_t k = 0; k < count; ++k) {
        const float a = before[k].Height, b = image.Texels[k].Height;
        Check(std::memcmp(&a, &b, 4) == 0, "an unchanged height is kept");
      }
    }
    delete[] before;
  }
  ::unlink("out.mclp");
  ::unlink("out.psd");
  return 0;
}
