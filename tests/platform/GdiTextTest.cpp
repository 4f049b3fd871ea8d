// Text drawn into memory device contexts: extents, white on black into 32-bit DIB sections in both row
// orders, object selection and deletion, bounded font sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "platform/font/GdiText.h"

namespace {

using namespace platform;

LOGFONTA Font(LONG height, const char* face = "DejaVu Sans") {
  LOGFONTA font;
  font.lfHeight = height;
  font.lfQuality = ANTIALIASED_QUALITY;
  std::strncpy(font.lfFaceName, face, 31);
  return font;
}

BITMAPINFO Header32(LONG width, LONG height) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

class GdiTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
  }
  void TearDown() override { DeleteDC(dc); }
  SIZE Extent(const char* text) {
    SIZE size;
    EXPECT_TRUE(GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size));
    return size;
  }
  // The rows (in stored order) of a white-on-black underscore drawn into a DIB of the given height sign;
  // answers the first stored row holding a lit pixel.
  int FirstLitStoredRow(bool topDown, SIZE size) {
    BITMAPINFO info = Header32(size.cx, topDown ? -size.cy : size.cy);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_NE(old, nullptr);
    SetTextColor(dc, 0xFFFFFF);
    SetBkColor(dc, 0);
    EXPECT_TRUE(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, nullptr, "_", 1, nullptr));
    int first = -1;
    const auto* p = static_cast<const uint32_t*>(bits);
    for (int y = 0; y < size.cy && first < 0; ++y)
      for (int x = 0; x < size.cx; ++x)
        if (p[y * size.cx + x] & 0xFF) {
          first = y;
          break;
        }
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(bitmap));
    return first;
  }
  HDC dc = nullptr;
};

TEST_F(GdiTextTest, ExtentGrowsWithTheTextAndHasTheCellHeight) {
  const LOGFONTA record = Font(-32);
  HFONT font = CreateFontIndirectA(&record);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(SelectObject(dc, font), nullptr);
  const SIZE one = Extent("W"), two = Extent("WW"), empty = Extent("");
  EXPECT_GT(one.cx, 10);
  EXPECT_EQ(two.cx, 2 * one.cx);
  EXPECT_EQ(empty.cx, 0);
  EXPECT_GE(one.cy, 32);  // the em of 32 pixels plus the face's line gap
  EXPECT_LT(one.cy, 48);
  EXPECT_EQ(empty.cy, one.cy);
  SIZE size;
  EXPECT_FALSE(GetTextExtentPoint32A(dc, "W", -1, &size));
  EXPECT_FALSE(GetTextExtentPoint32A(nullptr, "W", 1, &size));

  // A positive height asks for the cell.
  const LOGFONTA cellFont = Font(20);
  HFONT cell = CreateFontIndirectA(&cellFont);
  SelectObject(dc, cell);
  EXPECT_EQ(Extent("W").cy, 20);
  SelectObject(dc, font);
  EXPECT_TRUE(DeleteObject(cell));
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_FALSE(DeleteObject(font));
}

TEST_F(GdiTextTest, WhiteOnBlackIsGreyAndHonoursTheRowOrder) {
  const LOGFONTA record = Font(-24);
  HFONT font = CreateFontIndirectA(&record);
  ASSERT_NE(font, nullptr);
  SelectObject(dc, font);
  const SIZE size = Extent("_");
  // The underscore lies low in its cell: near the end of a top-down DIB, near the start of a bottom-up one.
  const int topDown = FirstLitStoredRow(true, size), bottomUp = FirstLitStoredRow(false, size);
  ASSERT_GE(topDown, 0);
  ASSERT_GE(bottomUp, 0);
  EXPECT_GT(topDown, size.cy / 2);
  EXPECT_LT(bottomUp, size.cy / 2);

  const SIZE text = Extent("Grey");
  BITMAPINFO info = Header32(text.cx, -text.cy);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  auto* p = static_cast<uint32_t*>(bits);
  for (LONG i = 0; i < text.cx * text.cy; ++i) p[i] = 0x12345678;
  HGDIOBJ old = SelectObject(dc, bitmap);
  SetTextColor(dc, 0xFFFFFF);
  SetBkColor(dc, 0);
  ASSERT_TRUE(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, nullptr, "Grey", 4, nullptr));
  int full = 0, between = 0;
  for (LONG i = 0; i < text.cx * text.cy; ++i) {
    const uint32_t v = p[i], b = v & 0xFF;
    ASSERT_EQ(v, b | b << 8 | b << 16) << i;  // grey, the fourth byte 0, the old content gone
    full += b == 255;
    between += b > 0 && b < 255;
  }
  EXPECT_GT(full, 20);
  EXPECT_GT(between, 20);  // anti-aliased edges

  // Drawn partly outside: nothing outside the bitmap is touched and nothing fails.
  EXPECT_TRUE(ExtTextOutA(dc, -5, text.cy - 3, ETO_OPAQUE, nullptr, "Grey", 4, nullptr));
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(bitmap));
  DeleteObject(font);
}

TEST_F(GdiTextTest, HandlesAndBoundsAreChecked) {
  const LOGFONTA huge = Font(-100000);
  HFONT font = CreateFontIndirectA(&huge);
  ASSERT_NE(font, nullptr);
  SelectObject(dc, font);
  EXPECT_LE(Extent("x").cy, kMaxFontHeight);
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  EXPECT_EQ(SelectObject(nullptr, font), nullptr);
  EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
  for (auto [w, h, bpp, compression] : {std::tuple{0, 5, 32, 0}, {5, 0, 32, 0}, {5, 5, 8, 0}, {5, 5, 32, 3},
                                       {kMaxTextExtent + 1, 5, 32, 0}, {5, -kMaxTextExtent - 1, 32, 0}}) {
    BITMAPINFO info = Header32(w, h);
    info.bmiHeader.biBitCount = WORD(bpp);
    info.bmiHeader.biCompression = DWORD(compression);
    void* bits = &info;
    EXPECT_EQ(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << w << "x" << h;
    EXPECT_EQ(bits, nullptr);
  }
  // A font deleted while selected leaves the context with its system font.
  EXPECT_TRUE(DeleteObject(font));
  SIZE size;
  EXPECT_TRUE(GetTextExtentPoint32A(dc, "x", 1, &size));
  // Two contexts are distinct.
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_NE(other, dc);
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_FALSE(DeleteDC(other));
}

}  // namespace
