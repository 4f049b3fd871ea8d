// The DIB reader of the image clipboard (CF_DIB blocks and "image/bmp" files) on arbitrary bytes:
//   - reading neither crashes nor reads outside the input;
//   - an accepted header's rows lie inside the input, and a decoded image holds exactly width x height
//     pixels;
//   - a DIB we write reads back with the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/win/Dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::DibInfo info;
  if (platform::ReadDibHeader(data, size, info) && info.stride)
    if (info.pixelOffset + info.stride * size_t(info.height) > size) std::abort();
  std::vector<uint32_t> pixels;
  if (platform::DecodeDib(data, size, info, pixels)) {
    if (pixels.size() != size_t(info.width) * size_t(info.height)) std::abort();
    volatile uint32_t sum = 0;
    for (uint32_t p : pixels) sum = sum + p;
  }
  std::vector<uint8_t> dib;
  if (platform::BmpFileToDib(data, size, dib)) {
    std::vector<uint32_t> fromFile;
    platform::DecodeDib(dib.data(), dib.size(), info, fromFile);
  }
  // Small inputs double as pixels: what we write must read back unchanged.
  if (size >= 4 && size <= 4096) {
    const int32_t n = int32_t(size / 4);
    std::vector<uint32_t> in(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      in[size_t(i)] = uint32_t(data[4 * i]) | uint32_t(data[4 * i + 1]) << 8 | uint32_t(data[4 * i + 2]) << 16 |
                      uint32_t(data[4 * i + 3]) << 24;
    const int32_t w = n % 7 ? n % 7 : 1;
    const int32_t h = n / w;
    if (h > 0) {
      const std::vector<uint8_t> written = platform::MakeDib32(in.data(), w, h);
      std::vector<uint32_t> back;
      if (!platform::DecodeDib(written.data(), written.size(), info, back)) std::abort();
      // Rows come back bottom first.
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          if (back[size_t(h - 1 - y) * size_t(w) + size_t(x)] != in[size_t(y) * size_t(w) + size_t(x)]) std::abort();
    }
  }
  return 0;
}
