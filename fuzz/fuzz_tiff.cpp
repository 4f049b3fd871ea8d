// Fuzz target of the TIFF reader (TiffImage::ReadFromMemory, the decoder behind TiffImage::Read). Any bytes,
// taken as a TIFF file:
//   - read without crashing, reading only inside the file and the pixel buffer;
//   - an image that comes back has a depth the buffer understands, consistent row and pixel sizes, and no
//     more pixel bytes than the file can decode to;
//   - every sample of it can be taken, and the image writes out and reads back with the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <unistd.h>

#include "FuzzSupport.h"
#include "imagefiles/TiffImage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_support::Check;
  if (size > (1u << 20)) return 0;
  TiffImage image;
  if (!image.ReadFromMemory(data, size)) {
    Check(image.GetPixels() == nullptr && image.GetWidth() == 0, "a refused file leaves the image empty");
    return 0;
  }
  const int bits = image.GetBitsPerSample();
  Check(bits == 8 || bits == 16 || bits == 32, "a depth the buffer understands");
  Check(image.GetPixelBytes() == bits / 8 * image.GetSamplesPerPixel(), "pixel size");
  Check(image.GetRowBytes() == image.GetPixelBytes() * image.GetWidth(), "row size");
  Check(int64_t(image.GetRowBytes()) * image.GetHeight() <= int64_t(size) * 4096, "no more pixels than the file");
  float sum = 0;
  for (int y = -1; y <= image.GetHeight(); y += 1 + image.GetHeight() / 8)
    for (int x = -1; x <= image.GetWidth(); x += 1 + image.GetWidth() / 8)
      sum += image.GetSample(x, y, image.GetSamplesPerPixel() - 1) + image.SampleBilinear(x * 0.1f, y * 0.1f, 0);
  (void)sum;
  if (int64_t(image.GetRowBytes()) * image.GetHeight() <= (1 << 20)) {
    const std::string path = "/tmp/fuzz_tiff_" + std::to_string(::getpid()) + ".tif";
    Check(image.Write(path.c_str()), "a read image writes");
    TiffImage back;
    Check(back.Read(path.c_str()), "a written image reads");
    Check(back.GetRowBytes() == image.GetRowBytes() && back.GetHeight() == image.GetHeight() &&
              std::memcmp(back.GetPixels(), image.GetPixels(), size_t(image.GetRowBytes()) * image.GetHeight()) == 0,
          "the same bytes come back");
    ::unlink(path.c_str());
  }
  return 0;
}
