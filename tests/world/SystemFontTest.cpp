// The system-font layer under the font manager: code pages of the character sets, point sizes to pixels,
// and glyphs drawn into their cells only.
#include <gtest/gtest.h>

#include <vector>

#include "platform/font/SystemFont.h"

namespace {

TEST(SystemFont, CharactersMapThroughTheCodePageOfTheirSet) {
  const struct {
    uint8_t c;
    int charSet;
    char32_t want;
  } cases[] = {
      {'A', 1, U'A'},         {0x80, 1, 0x20AC},   {0x9F, 1, 0x0178},     {0xE9, 1, 0x00E9},
      {0x81, 1, 0x81},        // undefined in the page: stands for itself
      {0x80, 0, 0x20AC},      // any set but Russian reads the default page
      {0xC0, 204, 0x0410},    {0xFF, 204, 0x044F},   {0xA8, 204, 0x0401}, {0xB9, 204, 0x2116},
      {0x88, 204, 0x20AC},    {0x98, 204, 0x98},     {'z', 204, U'z'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::CharToUnicode(c.c, c.charSet), c.want) << int(c.c) << " in set " << c.charSet;
}

TEST(SystemFont, PointSizesBecomeCellHeightsRoundedToTheNearestPixel) {
  const struct {
    int a, b, c, want;
  } cases[] = {
      {8, 96, 72, 11},  // 10.67
      {9, 96, 72, 12},
      {10, 96, 72, 13},  // 13.33
      {3, 1, 2, 2},      // 1.5: halves away from zero
      {-3, 1, 2, -2},
      {7, 3, -2, -11},
      {1, 1, 0, -1},     // no divisor
  };
  for (const auto& c : cases) EXPECT_EQ(platform::MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(SystemFont, AnyFaceNameResolvesAndMeasuresInItsCell) {
  auto regular = platform::SystemFont::Create("Tahoma", 11, false, false, platform::DEFAULT_CHARSET);
  ASSERT_NE(regular, nullptr);
  auto bold = platform::SystemFont::Create("Tahoma", 11, true, false, platform::DEFAULT_CHARSET);
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(platform::SystemFont::Create("Tahoma", 0, false, false, 1), nullptr);
  EXPECT_NE(platform::SystemFont::Create("No-such:face,really\\", 11, false, false, 1), nullptr);

  int w = 0, h = 0;
  regular->GetCharExtent('W', &w, &h);
  EXPECT_EQ(h, 11);
  EXPECT_GT(w, 4);
  int bw = 0;
  bold->GetCharExtent('W', &bw, nullptr);
  EXPECT_GE(bw, w);
  EXPECT_GT(regular->Ascent(), 0);
  EXPECT_LE(regular->Ascent(), 11);
  // Every code of the page takes at least one column.
  for (int c = 32; c < 256; ++c) {
    regular->GetCharExtent(uint8_t(c), &w, &h);
    EXPECT_GE(w, 1) << c;
  }
}

TEST(SystemFont, DrawingTouchesOnlyTheCharactersCell) {
  auto font = platform::SystemFont::Create("Tahoma", 11, false, false, platform::DEFAULT_CHARSET);
  ASSERT_NE(font, nullptr);
  constexpr int kW = 40, kH = 30;
  std::vector<uint8_t> canvas(kW * kH, 0x55);
  int w = 0, h = 0;
  font->GetCharExtent('W', &w, &h);
  font->DrawChar('W', 5, 7, canvas.data(), kW, kH, kW);
  int ink = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= 5 && x < 5 + w && y >= 7 && y < 7 + h;
      const uint8_t v = canvas[size_t(y) * kW + x];
      if (!inside) {
        ASSERT_EQ(v, 0x55) << x << "," << y;
      } else {
        ink += v != 0;
        EXPECT_NE(v, 0x55) << x << "," << y;  // the cell is cleared first (an opaque draw)
      }
    }
  EXPECT_GT(ink, 10);

  // A cell reaching past the canvas is cut at its edges.
  font->DrawChar('W', kW - 3, kH - 4, canvas.data(), kW, kH, kW);
  font->DrawChar('W', -3, -4, canvas.data(), kW, kH, kW);
}

}  // namespace
