// BMP decoding: row padding, row order, channel order, and headers that do not fit the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms/cFile.h"
#include "comms/cIO.h"
#include "comms/cImage.h"
#include "comms/CommsLog.h"
#include "comms/cMessage.h"
#include "support/TestSupport.h"

using namespace comms;

namespace {

using comms_test::LogMark;
using comms_test::LogSince;


// Stores x with the low byte first, as BMP fields are: 54 becomes 36 00 00 00 in hex. The vector
// must already reach at + 4 bytes.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// A 14 + 40 byte header with the given fields, then the pixel bytes.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& pixels,
                         uint32_t dataOffset = 54, uint32_t infoSize = 40, uint32_t compression = 0) {
  std::vector<uint8_t> v(54, 0);
  v[0] = 'B';
  v[1] = 'M';
  Put32(v, 2, static_cast<uint32_t>(54 + pixels.size()));
  // The offset, like the other fields, is written as given and not checked against the pixels, so
  // a test can build a header that contradicts its file.
  Put32(v, 10, dataOffset);
  Put32(v, 14, infoSize);
  Put32(v, 18, static_cast<uint32_t>(width));
  // A negative height keeps its two's complement bits: -2 is stored as 0xFFFFFFFE.
  Put32(v, 22, static_cast<uint32_t>(height));
  // The number of colour planes, which is 1 in a BMP.
  v[26] = 1;
  v[28] = static_cast<uint8_t>(bits);
  v[29] = static_cast<uint8_t>(bits >> 8);
  Put32(v, 30, compression);
  v.insert(v.end(), pixels.begin(), pixels.end());
  return v;
}

// Calls the codec directly, without the registry. The name "pic.bmp" matters because the rejection
// message quotes it. The caller deletes the image.
cImage* Decode(const std::vector<uint8_t>& bytes) {
  cFile f(cFile::CopyBlock{}, bytes.data(), static_cast<int>(bytes.size()), "pic.bmp");
  cImageBmp codec;
  return codec.Decode(&f);
}

// Copies the bytes of all levels, so a comparison also catches a wrong total size.
std::vector<uint8_t> Pixels(const cImage& img) {
  return std::vector<uint8_t>(img.pixels, img.pixels + img.DataSize(0, img.levels));
}

// Two rows of three pixels, blue-green-red, each row padded by three bytes; bottom row first.
const std::vector<uint8_t> kRows24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};

}  // namespace

TEST(CommsBmp, PaddedBottomUpRowsBecomeTopDownRgb) {
  cImage* img = Decode(Bmp(3, 2, 24, kRows24));
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->format, kImageRgb8);
  EXPECT_EQ(img->width, 3);
  EXPECT_EQ(img->height, 2);
  EXPECT_EQ(img->depth, 1);
  EXPECT_EQ(img->levels, 1);
  // A row has 3 * 3 = 9 bytes, padded to 12. The second stored row is the top one, so its first
  // pixel 10, 11, 12 comes out first, reversed to 12, 11, 10.
  EXPECT_EQ(Pixels(*img), (std::vector<uint8_t>{12, 11, 10, 15, 14, 13, 18, 17, 16, 3, 2, 1, 6, 5, 4, 9, 8, 7}));
  delete img;
}

TEST(CommsBmp, NegativeHeightIsTopDownAndTheDataOffsetIsHonoured) {
  cImage* img = Decode(Bmp(3, -2, 24, kRows24));
  ASSERT_NE(img, nullptr);
  // The sign only gives the row order; the image itself has a positive height.
  EXPECT_EQ(img->height, 2);
  EXPECT_EQ(Pixels(*img), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}));
  delete img;

  // A larger information header (here 12 more bytes) puts the pixels further on.
  std::vector<uint8_t> shifted(12, 0xEE);
  shifted.insert(shifted.end(), kRows24.begin(), kRows24.end());
  // The offset is 54 + 12 = 66 and the header size 40 + 12 = 52. The 0xEE filler would show up as
  // pixels if the decoder always started at byte 54.
  img = Decode(Bmp(3, 2, 24, shifted, 66, 52));
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(Pixels(*img)[0], 12);
  delete img;
}

TEST(CommsBmp, ThirtyTwoBitsKeepAlpha) {
  cImage* img = Decode(Bmp(2, 1, 32, {1, 2, 3, 200, 4, 5, 6, 7}));
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->format, kImageRgba8);
  // Two pixels of four bytes fill a row exactly, so there is no padding. Red and blue change
  // places while the alpha values 200 and 7 stay fourth.
  EXPECT_EQ(Pixels(*img), (std::vector<uint8_t>{3, 2, 1, 200, 6, 5, 4, 7}));
  delete img;
}

TEST(CommsBmp, NotABitmapIsSilentlyNull) {
  const size_t mark = LogMark();
  std::vector<uint8_t> png = Bmp(3, 2, 24, kRows24);
  // Breaks the "BM" signature and nothing else. A file without it is not reported, unlike a bitmap
  // whose header is wrong, which logs a message in the next test.
  png[0] = 0x89;
  EXPECT_EQ(Decode(png), nullptr);
  // A single byte is too short even for the signature.
  EXPECT_EQ(Decode({'B'}), nullptr);
  EXPECT_EQ(LogSince(mark), "");
}

TEST(CommsBmp, HeadersThatDoNotFitTheFileAreRejected) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // 23 bytes instead of 24: the missing byte is only padding of the last row, yet the file is
  // still refused.
  const std::vector<uint8_t> shortRows(kRows24.begin(), kRows24.end() - 1);
  const std::vector<uint8_t> whole = Bmp(3, 2, 24, kRows24);
  // Each case changes one thing in an otherwise valid file. The extreme values aim at the
  // arithmetic: INT32_MIN has no positive counterpart in 32 bits, and the offset 0xFFFFFFF0 would
  // be -16 if it were taken as signed.
  const Case cases[] = {
      {"8 bits", Bmp(3, 2, 8, kRows24)},
      {"16 bits", Bmp(3, 2, 16, kRows24)},
      {"rows cut short", Bmp(3, 2, 24, shortRows)},
      {"header cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 40)},
      {"zero width", Bmp(0, 2, 24, kRows24)},
      {"zero height", Bmp(3, 0, 24, kRows24)},
      {"negative width", Bmp(-3, 2, 24, kRows24)},
      {"huge width", Bmp(0x7FFFFFFF, 1, 24, kRows24)},
      {"huge height", Bmp(1, 0x7FFFFFFF, 32, kRows24)},
      {"huge width and height", Bmp(1627389698, 1839529856, 32, kRows24)},  // rows x height beyond 64 bits
      {"most negative height", Bmp(3, INT32_MIN, 24, kRows24)},
      {"offset beyond the file", Bmp(3, 2, 24, kRows24, 0xFFFFFFF0)},
      {"offset inside the header", Bmp(3, 2, 24, kRows24, 20)},
      {"small information header", Bmp(3, 2, 24, kRows24, 54, 12)},
      {"information header beyond the file", Bmp(3, 2, 24, kRows24, 54, 0xFFFFFFFF)},
      {"compressed", Bmp(3, 2, 24, kRows24, 54, 40, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t mark = LogMark();
    EXPECT_EQ(Decode(c.bytes), nullptr);
    EXPECT_EQ(LogSince(mark), "cImageBmp::Decode(): Can't decode file \"pic.bmp\"\r\n");
  }
}

TEST(CommsBmp, LoadImageUsesTheBmpCodecWhateverTheCase) {
  testing_support::ScratchDir dir;
  const std::vector<uint8_t> bytes = Bmp(3, 2, 24, kRows24);
  dir.Write("Pic.BMP", std::string(bytes.begin(), bytes.end()));
  cImage* img = cIO::LoadImage((dir / "Pic.BMP").c_str());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 3);
  delete img;
}

TEST(CommsImage, SizesBeyondThirtyOneBitsAreRefused) {
  cImage small(kImageRgb8, 3, 2, 1, 1);
  // 3 * 2 pixels of 3 bytes: rows in memory have no padding, unlike those in a BMP file.
  EXPECT_EQ(small.DataSize(0, 1), 18);
  EXPECT_NE(small.pixels, nullptr);
  cImage chain(kImageRgba8, 4, 2, 1, 3);  // 4x2, 2x1, 1x1
  EXPECT_EQ(chain.DataSize(0, 3), (8 + 2 + 1) * 4);
  // Level 2 starts after 8 + 2 pixels of 4 bytes, which is byte 40.
  EXPECT_EQ(chain.GetLevel(2), chain.pixels + 40);
  EXPECT_EQ(chain.GetLevel(3), nullptr);
  // The byte count overflows, so the constructor leaves an empty image with no pixels and zero
  // width instead of a wrapped, too small buffer.
  cImage huge(kImageRgba8, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 1);
  EXPECT_EQ(huge.pixels, nullptr);
  EXPECT_EQ(huge.width, 0);
  cImage copy(chain);
  EXPECT_EQ(copy.DataSize(0, copy.levels), 44);
}
