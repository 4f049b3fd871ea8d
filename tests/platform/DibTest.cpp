// The DIB reader and writer of the image clipboard: the 32-bit block we write (golden header, bottom row
// first), 24-bit rows padded to 4 bytes, top-down rows, bit-field masks after a 40-byte header and inside a
// longer one, the "image/bmp" file header both ways, and every field checked against the bytes there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/win/Dib.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// A header of `size` bytes (zeros past the 40 common ones).
Bytes Header(uint32_t size, int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t colorsUsed = 0) {
  Bytes b;
  Put32(b, size);
  Put32(b, uint32_t(w));
  Put32(b, uint32_t(h));
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, compression);
  for (int i = 0; i < 3; ++i) Put32(b, 0);
  Put32(b, colorsUsed);
  Put32(b, 0);
  b.resize(size, 0);
  return b;
}

TEST(DibTest, WrittenBlockHasTheGoldenHeaderAndBottomRowFirst) {
  const uint32_t pixels[2 * 2] = {0x11223344u, 0x55667788u,   // top row
                                  0x99AABBCCu, 0xDDEEFF00u};  // bottom row
  const Bytes dib = platform::MakeDib32(pixels, 2, 2);
  const Bytes golden = {
      0x28, 0, 0, 0,  2, 0, 0, 0,  2, 0, 0, 0,  1, 0,  0x20, 0,  0, 0, 0, 0,  // size, w, h, planes, bits, BI_RGB
      0, 0, 0, 0,  1, 0, 0, 0,  1, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,          // image size, ppm x y, colours
      0xCC, 0xBB, 0xAA, 0x99,  0x00, 0xFF, 0xEE, 0xDD,                          // bottom row
      0x44, 0x33, 0x22, 0x11,  0x88, 0x77, 0x66, 0x55};                         // top row
  EXPECT_EQ(dib, golden);

  platform::DibInfo info;
  std::vector<uint32_t> back;
  ASSERT_TRUE(platform::DecodeDib(dib.data(), dib.size(), info, back));
  EXPECT_EQ(info.bitCount, 32);
  EXPECT_FALSE(info.topDown);
  // Decoded rows come bottom first and 32-bit pixels keep their fourth byte.
  EXPECT_EQ(back, (std::vector<uint32_t>{0x99AABBCCu, 0xDDEEFF00u, 0x11223344u, 0x55667788u}));
}

TEST(DibTest, TwentyFourBitRowsArePaddedAndTopDownRowsTurnedOver) {
  // 3 x 2 pixels: 9 bytes a row, padded to 12.
  for (const bool topDown : {false, true}) {
    Bytes b = Header(40, 3, topDown ? -2 : 2, 24, platform::BI_RGB);
    const uint8_t first[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE};
    const uint8_t second[12] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE};
    b.insert(b.end(), first, first + 12);
    b.insert(b.end(), second, second + 12);
    platform::DibInfo info;
    std::vector<uint32_t> px;
    ASSERT_TRUE(platform::DecodeDib(b.data(), b.size(), info, px)) << topDown;
    EXPECT_EQ(info.stride, 12u);
    EXPECT_EQ(info.topDown, topDown);
    const std::vector<uint32_t> firstRow = {0xFF030201u, 0xFF060504u, 0xFF090807u};
    const std::vector<uint32_t> secondRow = {0xFF0C0B0Au, 0xFF0F0E0Du, 0xFF121110u};
    // Output row 0 is the bottom row: the first stored row of a bottom-up DIB, the last of a top-down one.
    const std::vector<uint32_t>& bottom = topDown ? secondRow : firstRow;
    const std::vector<uint32_t>& top = topDown ? firstRow : secondRow;
    EXPECT_EQ(std::vector<uint32_t>(px.begin(), px.begin() + 3), bottom) << topDown;
    EXPECT_EQ(std::vector<uint32_t>(px.begin() + 3, px.end()), top) << topDown;
  }
}

TEST(DibTest, BitFieldMasksAfterTheHeaderOrInsideALongerOne) {
  // A 40-byte header with its three masks after it: red in the low byte, blue in the high one, no alpha.
  Bytes b = Header(40, 1, 1, 32, platform::BI_BITFIELDS);
  Put32(b, 0x000000FFu);
  Put32(b, 0x0000FF00u);
  Put32(b, 0x00FF0000u);
  Put32(b, 0x80332211u);
  platform::DibInfo info;
  std::vector<uint32_t> px;
  ASSERT_TRUE(platform::DecodeDib(b.data(), b.size(), info, px));
  EXPECT_EQ(info.pixelOffset, 52u);
  EXPECT_EQ(px, std::vector<uint32_t>{0xFF112233u});

  // A 124-byte header holds the masks, alpha included, from byte 40; the rows follow it directly.
  Bytes v5 = Header(124, 1, -1, 32, platform::BI_BITFIELDS);
  const uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i) v5[size_t(40 + 4 * k + i)] = uint8_t(masks[k] >> (8 * i));
  Put32(v5, 0x40ABCDEFu);
  ASSERT_TRUE(platform::DecodeDib(v5.data(), v5.size(), info, px));
  EXPECT_EQ(info.pixelOffset, 124u);
  EXPECT_EQ(px, std::vector<uint32_t>{0x40ABCDEFu});

  // Five bits a channel (as 16-bit layouts keep them) scale to the full byte.
  Bytes narrow = Header(40, 1, 1, 32, platform::BI_BITFIELDS);
  Put32(narrow, 0x7C00u);
  Put32(narrow, 0x03E0u);
  Put32(narrow, 0x001Fu);
  Put32(narrow, 0x7C00u | 0x001Fu);
  ASSERT_TRUE(platform::DecodeDib(narrow.data(), narrow.size(), info, px));
  EXPECT_EQ(px, std::vector<uint32_t>{0xFFFF00FFu});
}

TEST(DibTest, ColourTableIsSkippedByItsCount) {
  Bytes b = Header(40, 1, 1, 24, platform::BI_RGB, 2);
  Put32(b, 0xDEADBEEFu);
  Put32(b, 0xDEADBEEFu);
  Put32(b, 0x00030201u);  // one pixel and a padding byte
  platform::DibInfo info;
  std::vector<uint32_t> px;
  ASSERT_TRUE(platform::DecodeDib(b.data(), b.size(), info, px));
  EXPECT_EQ(px, std::vector<uint32_t>{0xFF030201u});
}

struct RefusedCase {
  const char* what;
  Bytes bytes;
};

TEST(DibTest, HeadersThatDoNotFitTheirBytesAreRefused) {
  auto withRows = [](Bytes h, size_t rowBytes) {
    h.resize(h.size() + rowBytes, 0);
    return h;
  };
  Bytes shortHeader = Header(40, 1, 1, 24, platform::BI_RGB);
  shortHeader.resize(39);
  Bytes sizeBeyond = Header(40, 1, 1, 24, platform::BI_RGB);
  sizeBeyond[0] = 200;
  Bytes sizeUnder = Header(40, 1, 1, 24, platform::BI_RGB);
  sizeUnder[0] = 12;
  const RefusedCase cases[] = {
      {"header cut short", shortHeader},
      {"biSize past the data", withRows(sizeBeyond, 4)},
      {"biSize under 40", withRows(sizeUnder, 4)},
      {"width 0", withRows(Header(40, 0, 1, 24, platform::BI_RGB), 4)},
      {"negative width", withRows(Header(40, -4, 1, 24, platform::BI_RGB), 16)},
      {"height 0", withRows(Header(40, 1, 0, 24, platform::BI_RGB), 4)},
      {"height -2^31", withRows(Header(40, 1, INT32_MIN, 24, platform::BI_RGB), 4)},
      {"last row cut short", withRows(Header(40, 3, 2, 24, platform::BI_RGB), 12 + 11)},
      {"top-down rows cut short", withRows(Header(40, 2, -3, 32, platform::BI_RGB), 8 * 3 - 1)},
      {"rows beyond 4 GiB", withRows(Header(40, 0x7FFFFFFF, 0x7FFFFFFF, 32, platform::BI_RGB), 64)},
      {"colour table past the data", withRows(Header(40, 1, 1, 24, platform::BI_RGB, 0x40000000u), 4)},
      {"masks past the data", Header(40, 1, 1, 32, platform::BI_BITFIELDS)},
      {"zero mask", withRows(Header(40, 1, 1, 32, platform::BI_BITFIELDS), 16)},
      {"16 bits a pixel", withRows(Header(40, 2, 1, 16, platform::BI_RGB), 4)},
      {"run-length compressed", withRows(Header(40, 1, 1, 24, 1), 4)},
      {"bit fields of 24 bits", withRows(Header(40, 1, 1, 24, platform::BI_BITFIELDS), 16)},
  };
  for (const RefusedCase& c : cases) {
    const Bytes& b = c.bytes;
    platform::DibInfo info;
    info.width = 77;
    std::vector<uint32_t> px = {1, 2, 3};
    EXPECT_FALSE(platform::DecodeDib(b.data(), b.size(), info, px)) << c.what;
    EXPECT_TRUE(px.empty()) << c.what;
    EXPECT_EQ(info.width, 77) << c.what;
  }
  platform::DibInfo info;
  std::vector<uint32_t> px;
  EXPECT_FALSE(platform::DecodeDib(nullptr, 0, info, px));
}

TEST(DibTest, BmpFileHeaderRoundTrip) {
  const uint32_t pixels[3] = {0xFF102030u, 0x80405060u, 0x00000000u};
  const Bytes dib = platform::MakeDib32(pixels, 3, 1);
  const Bytes file = platform::DibToBmpFile(dib.data(), dib.size());
  ASSERT_EQ(file.size(), 14 + dib.size());
  const Bytes head(file.begin(), file.begin() + 14);
  const uint32_t total = uint32_t(14 + dib.size());
  const Bytes golden = {'B', 'M', uint8_t(total), uint8_t(total >> 8), 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
  EXPECT_EQ(head, golden);
  Bytes back;
  ASSERT_TRUE(platform::BmpFileToDib(file.data(), file.size(), back));
  EXPECT_EQ(back, dib);

  // A gap between the header and the rows (as the file header's row offset allows) is dropped.
  Bytes gapped(file.begin(), file.begin() + 54);
  gapped.insert(gapped.end(), 6, 0xAB);
  gapped.insert(gapped.end(), file.begin() + 54, file.end());
  gapped[10] = 60;
  ASSERT_TRUE(platform::BmpFileToDib(gapped.data(), gapped.size(), back));
  EXPECT_EQ(back, dib);

  Bytes notBmp = file;
  notBmp[0] = 'X';
  EXPECT_FALSE(platform::BmpFileToDib(notBmp.data(), notBmp.size(), back));
  EXPECT_FALSE(platform::BmpFileToDib(file.data(), 20, back));
}

}  // namespace
