// Image saving through a temporary texture of the render system on the OpenGL device: the grey levels of
// a float image read back from the written file.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "app_options/EdgeFill.h"
#include "support/GlRenderFixture.h"

namespace {

// The pixels of an uncompressed 24- or 32-bit BMP file as 0x00RRGGBB, rows top down.
std::vector<uint32_t> ReadBmpRgb(const char* path, int* width, int* height) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) { return uint32_t(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return {};
  const uint32_t offset = u32(10);
  const int w = int32_t(u32(18));
  int h = int32_t(u32(22));
  const int bpp = b[28] | b[29] << 8;
  const bool bottomUp = h > 0;
  if (h < 0) h = -h;
  const size_t bytes = size_t(bpp / 8), stride = (size_t(w) * bytes + 3) & ~size_t(3);
  std::vector<uint32_t> out;
  for (int y = 0; y < h; ++y) {
    const size_t row = offset + size_t(bottomUp ? h - 1 - y : y) * stride;
    for (int x = 0; x < w; ++x) {
      const size_t p = row + size_t(x) * bytes;
      if (p + 2 >= b.size()) return {};
      out.push_back(uint32_t(b[p + 2]) << 16 | uint32_t(b[p + 1]) << 8 | b[p]);
    }
  }
  *width = w;
  *height = h;
  return out;
}

TEST(ImageSave, FloatImageGreyLevelsClampedPerChannel) {
  static render_test::ScratchData data;
  render_test::StartedRenderSystem();
  // 1, 0 and -1 are the documented levels; 3 and -2 lie outside -1..1 and must not spill into other channels.
  const float values[] = {1.0f, 0.0f, -1.0f, 3.0f, -2.0f, 0.5f};
  ASSERT_TRUE(SaveFloatImage("grey.bmp", values, 3, 2));
  int w = 0, h = 0;
  const std::vector<uint32_t> px = ReadBmpRgb("grey.bmp", &w, &h);
  ASSERT_EQ(w, 3);
  ASSERT_EQ(h, 2);
  EXPECT_EQ(px, (std::vector<uint32_t>{0xFFFFFF, 0x808080, 0x010101, 0xFFFFFF, 0x000000, 0xBFBFBF}));
}

}  // namespace
