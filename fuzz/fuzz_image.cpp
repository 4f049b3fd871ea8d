// The texture file readers (PNG, JPG, BMP and TGA through the image decoder we build in, DDS through ours) on
// arbitrary bytes, as a model's material textures and the picture tools' files reach them:
//   - neither the header reading nor the decoding crashes or reads outside the input;
//   - a decoded image has the size and format its header reading gave, and every surface holds the bytes
//     its size and pitches call for;
//   - a small decoded 2D image written as PNG (and DDS where that format can be written) reads back with its
//     size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/d3d/ImageFile.h"

using namespace platform::d3d;
using fuzz_support::Check;

namespace {

// Images larger than this are still read to their header, not decoded: the decoding of a file that claims
// up to 16384 x 16384 pixels allocates for all of them before it reads a byte, which the fuzzer's memory
// limit would report although nothing is wrong.
constexpr uint64_t kMostDecodedPixels = uint64_t(1) << 22;

void CheckSurfaces(const CpuImage& image) {
  Check(image.levels >= 1 && image.faces >= 1, "at least one level and one face");
  Check(image.surfaces.size() == size_t(image.levels) * image.faces, "a surface per face and level");
  for (const ImageSurface& s : image.surfaces) {
    Check(s.width >= 1 && s.height >= 1 && s.depth >= 1, "surfaces of at least one pixel");
    Check(s.rowPitch > 0 && s.slicePitch >= s.rowPitch, "a row and a slice pitch");
    Check(s.bytes.size() == size_t(s.slicePitch) * s.depth, "the bytes of every slice");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  D3DXIMAGE_INFO info{};
  std::string error;
  if (!ReadImageInfo(data, size, &info, &error)) return 0;
  Check(info.Width > 0 && info.Height > 0 && info.Depth > 0, "a header read gives a size");
  if (uint64_t(info.Width) * info.Height * info.Depth > kMostDecodedPixels) return 0;
  CpuImage image;
  if (!DecodeImage(data, size, &image, &error)) return 0;
  Check(image.width == info.Width && image.height == info.Height, "the size the header gave");
  Check(image.format == info.Format, "the format the header gave");
  CheckSurfaces(image);
  if (image.type != D3DRTYPE_TEXTURE || uint64_t(image.width) * image.height > 4096) return 0;
  for (const D3DXIMAGE_FILEFORMAT kind : {D3DXIFF_PNG, D3DXIFF_DDS}) {
    std::vector<uint8_t> file;
    if (!EncodeImage(image, kind, &file, &error)) continue;
    CpuImage back;
    Check(DecodeImage(file.data(), file.size(), &back, &error), "what we write reads back");
    Check(back.width == image.width && back.height == image.height, "with its size");
    CheckSurfaces(back);
  }
  return 0;
}
