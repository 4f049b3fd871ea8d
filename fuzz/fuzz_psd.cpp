// Fuzz target of the layered PSD reader (psd_Image::Read). Any bytes, saved as a file and read:
//   - read without crashing, reading only inside the file and the channel buffers;
//   - a refused file leaves the image as it was (no layers);
//   - a file read has layers whose channel arrays hold their channel count and whose buffers cover their
//     rectangles; every layer can be taken as colours and as channels;
//   - a small image writes out and reads back with the same layers and colours.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "imagefiles/psd_Image.h"

namespace {

std::string TempPath(const char* suffix) { return "/tmp/fuzz_psd_" + std::to_string(::getpid()) + suffix; }

bool SaveBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_support::Check;
  if (size > (1u << 20)) return 0;
  const std::string in = TempPath(".in.psd");
  if (!SaveBytes(in, data, size)) return 0;
  psd_Image image;
  const bool read = image.Read(in.c_str());
  ::unlink(in.c_str());
  if (!read) {
    Check(image.layers.GetAmount() == 0 && image.width == 0, "a refused file leaves the image as it was");
    return 0;
  }
  Check(image.depth == 8, "8-bit samples only");
  for (int i = 0; i < image.layers.GetAmount(); ++i) {
    const psd_Layer* l = image.GetLayer(i);
    Check(l && l->right >= l->left && l->bottom >= l->top, "ordered bounds");
    Check(l->channelIds.GetAmount() == l->channelCount && l->channelData.GetAmount() == l->channelCount,
          "one id and one buffer per channel");
  }
  // Taking layers out allocates the whole image per layer: only for images of moderate size.
  if (int64_t(image.width) * image.height > (1 << 16)) return 0;
  std::unique_ptr<std::unique_ptr<uint32_t[]>[]> colours(new std::unique_ptr<uint32_t[]>[image.layers.GetAmount() + 1]);
  for (int i = 0; i < image.layers.GetAmount(); ++i) {
    colours[i].reset(image.GetLayerArgb(i));
    Check(colours[i] != nullptr, "colours of a layer");
    int count = -1;
    std::unique_ptr<uint8_t[]> channels(image.GetLayerChannels(count, i));
    Check(channels != nullptr && count == image.GetLayer(i)->channelCount, "channels of a layer");
  }
  const std::string out = TempPath(".out.psd");
  if (image.channels > 16) return 0;  // the composite is channels x width x height bytes
  Check(image.Write(out.c_str()), "a read image writes");
  psd_Image back;
  Check(back.Read(out.c_str()), "a written image reads");
  ::unlink(out.c_str());
  Check(back.width == image.width && back.height == image.height && back.layers.GetAmount() == image.layers.GetAmount(),
        "the same image comes back");
  for (int i = 0; i < back.layers.GetAmount(); ++i) {
    std::unique_ptr<uint32_t[]> again(back.GetLayerArgb(i));
    Check(std::memcmp(again.get(), colours[i].get(), size_t(image.width) * image.height * 4) == 0,
          "the same colours come back");
  }
  return 0;
}
