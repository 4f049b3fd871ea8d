// The software bitmap: storage, BMP files (golden bytes, hostile headers), filters and drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "comms/cBitmap.h"
#include "comms/cMesh.h"
#include "support/TestSupport.h"

using namespace comms;

namespace {

constexpr cRgb kBlack{0, 0, 0};
constexpr cRgb kRed{255, 0, 0};
constexpr cRgb kWhite{255, 255, 255};

// Clears the whole buffer, row padding included, before filling, so that each byte is defined
// whatever Fill touches.
cBitmap Blank(int w, int h, cRgb c = kBlack) {
  cBitmap bm;
  bm.Create(w, h);
  std::memset(bm.Pixels(), 0, bm.Info().imageSize);
  bm.Fill(c);
  return bm;
}

// Collects the coordinates of the pixels that differ from the background, with y counted from the
// top row. Comparing sets makes a drawing test check the pixels that must stay dark as well as the
// lit ones.
std::set<std::pair<int, int>> Lit(const cBitmap& bm, cRgb background = kBlack) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < bm.Width(); ++x)
      if (!(bm.GetPixel(x, y) == background)) out.insert({x, y});
  return out;
}

// Writes x with the low byte first, as BMP fields are stored. The string is not grown, so at + 4
// must not pass its end.
void Put32(std::string& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<char>(x >> (8 * i));
}

// A 54-byte header with the given fields followed by the pixel bytes.
std::string BmpFile(int32_t width, int32_t height, int bits, const std::string& pixels, uint32_t offset = 54) {
  // Fields not written below stay 0, the image size among them. The offset is only recorded: a
  // caller that passes more than 54 must put the gap bytes into pixels itself.
  std::string v(54, '\0');
  v[0] = 'B';
  v[1] = 'M';
  Put32(v, 2, static_cast<uint32_t>(54 + pixels.size()));
  Put32(v, 10, offset);
  Put32(v, 14, 40);
  // The cast keeps the bits of a negative number, so -2 is stored as FE FF FF FF and the loader
  // sees it as negative again.
  Put32(v, 18, static_cast<uint32_t>(width));
  Put32(v, 22, static_cast<uint32_t>(height));
  v[26] = 1;
  v[28] = static_cast<char>(bits);
  return v + pixels;
}

}  // namespace

TEST(CommsBitmap, CreateLaysOutRowsBottomUpWithPaddedStride) {
  cBitmap bm;
  bm.Create(5, 2);
  // 5 pixels of 3 bytes make 15, padded to the next multiple of 4: 16. Two rows give the 32 bytes
  // below.
  EXPECT_EQ(bm.Stride(), 16);
  EXPECT_EQ(bm.Info().imageSize, 32u);
  // Re-creating with a zero side drops the former 5 x 2 image and resets the width and stride too.
  bm.Create(0, 10);
  EXPECT_TRUE(bm.IsEmpty());
  EXPECT_EQ(bm.Width(), 0);
  EXPECT_EQ(bm.Stride(), 0);

  cBitmap two = Blank(2, 2);
  two.SetPixel(0, 0, kRed);
  // Pixel (0, 0) is the top row, which is stored second: blue, green, red.
  const uint8_t* second = two.Pixels() + two.Stride();
  EXPECT_EQ(second[0], 0);
  EXPECT_EQ(second[1], 0);
  EXPECT_EQ(second[2], 255);
  // A read outside the image gives black instead of touching memory.
  EXPECT_EQ(two.GetPixel(-1, 0), kBlack);
  two.SetPixel(2, 0, kWhite);  // outside: ignored
  EXPECT_EQ(Lit(two).size(), 1u);
}

TEST(CommsBitmap, SavedFileHasGoldenBytes) {
  testing_support::ScratchDir dir;
  cBitmap bm;
  bm.Create(5, 2);
  // The padding byte of each row goes into the file as well, so it has to be 0 for the golden
  // comparison.
  std::memset(bm.Pixels(), 0, 32);
  bm.SetPixel(0, 0, kRed);
  ASSERT_TRUE(bm.SaveBmp((dir / "five.bmp").c_str()));
  const std::string bytes = dir.Read("five.bmp");
  const uint8_t golden[86] = {
      0x42, 0x4D, 0x56, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0,               // file header: 86 bytes, pixels at 54
      0x28, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0x18, 0, 0, 0, 0, 0,  // 40, 5 x 2, 1 plane, 24 bits
      0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // image size 32
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                    // bottom row
      0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                 // top row, red first pixel
  };
  // Must stop here on a wrong size, since the comparison below reads 86 bytes from the string.
  ASSERT_EQ(bytes.size(), 86u);
  EXPECT_EQ(std::memcmp(bytes.data(), golden, 86), 0);

  cBitmap back;
  ASSERT_TRUE(back.LoadBmp((dir / "five.bmp").c_str()));
  EXPECT_EQ(back.Width(), 5);
  EXPECT_EQ(back.Height(), 2);
  EXPECT_EQ(back.GetPixel(0, 0), kRed);
  EXPECT_EQ(back.GetPixel(4, 1), kBlack);
}

TEST(CommsBitmap, FailedSaveKeepsTheOldFile) {
  testing_support::ScratchDir dir;
  dir.Write("keep.bmp", "old");
  cBitmap empty;
  // An empty bitmap has nothing to save, and the call has to fail before the existing file is
  // touched.
  EXPECT_FALSE(empty.SaveBmp((dir / "keep.bmp").c_str()));
  EXPECT_EQ(dir.Read("keep.bmp"), "old");
  cBitmap bm = Blank(2, 2);
  EXPECT_FALSE(bm.SaveBmp((dir / "missing-folder/x.bmp").c_str()));
}

TEST(CommsBitmap, LoadsThirtyTwoBitAndTopDownFilesAsTwentyFourBit) {
  // 2 x 2, 32-bit: rows of 8 bytes (B, G, R, A), bottom row first.
  const std::string px32 = std::string("\x01\x02\x03\xFF\x04\x05\x06\xFF", 8) +  // bottom row
                           std::string("\x07\x08\x09\xFF\x0A\x0B\x0C\xFF", 8);   // top row
  cBitmap bm;
  ASSERT_TRUE(bm.LoadBmpFromMemory(reinterpret_cast<const uint8_t*>(BmpFile(2, 2, 32, px32).data()), 54 + 16));
  // The alpha byte of each pixel is dropped: 2 pixels of 3 bytes make 6, padded to a stride of 8.
  EXPECT_EQ(bm.Info().bitCount, 24);
  EXPECT_EQ(bm.Stride(), 8);
  // The first stored pixel is 01 02 03 in the order blue, green, red, hence red 3, green 2, blue
  // 1.
  EXPECT_EQ(bm.GetPixel(0, 1), (cRgb{3, 2, 1}));  // bottom-left
  EXPECT_EQ(bm.GetPixel(1, 0), (cRgb{12, 11, 10}));

  // The same pixels top-down (negative height), with two gap bytes before the rows.
  std::string topDown = std::string(2, '\0') + px32.substr(8) + px32.substr(0, 8);
  // The rows start at 54 + 2 = 56. A loader that ignored the offset would read the gap bytes as
  // colour, and one that ignored the sign would swap the rows.
  const std::string file = BmpFile(2, -2, 32, topDown, 56);
  cBitmap td;
  ASSERT_TRUE(td.LoadBmpFromMemory(reinterpret_cast<const uint8_t*>(file.data()), static_cast<int64_t>(file.size())));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(td.GetPixel(x, y), bm.GetPixel(x, y)) << x << "," << y;
}

TEST(CommsBitmap, HostileHeadersFailAndLeaveTheBitmapEmpty) {
  const std::string row24(8, '\x11');  // one 2-pixel row of 24 bits, padded
  // Each header breaks one rule. With 24 bits a 2 x 2 image needs 16 pixel bytes where only 8
  // follow; 0x7FFFFFFF * 3 does not fit in 32 bits; INT32_MIN has no positive counterpart, so it
  // cannot simply be negated; offset 1000 lies beyond a file of 62 bytes.
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"8-bit", BmpFile(2, 1, 8, row24)},
      {"truncated rows", BmpFile(2, 2, 24, row24)},
      {"huge width", BmpFile(0x7FFFFFFF, 1, 24, row24)},
      {"negative width", BmpFile(-2, 1, 24, row24)},
      {"zero height", BmpFile(2, 0, 24, row24)},
      {"most negative height", BmpFile(2, INT32_MIN, 24, row24)},
      {"offset past the end", BmpFile(2, 1, 24, row24, 1000)},
      {"offset inside the header", BmpFile(2, 1, 24, row24, 20)},
      {"header only", BmpFile(2, 1, 24, "").substr(0, 40)},
      {"not BM", "XM" + BmpFile(2, 1, 24, row24).substr(2)},
  };
  for (const Case& c : cases) {
    // Starts with a real 3 x 3 image, so the checks below show that a failed load discards the old
    // contents.
    cBitmap bm = Blank(3, 3);
    EXPECT_FALSE(bm.LoadBmpFromMemory(reinterpret_cast<const uint8_t*>(c.file.data()),
                                      static_cast<int64_t>(c.file.size())))
        << c.what;
    EXPECT_TRUE(bm.IsEmpty()) << c.what;
    EXPECT_EQ(bm.Width(), 0) << c.what;
  }
  testing_support::ScratchDir dir;
  cBitmap bm = Blank(3, 3);
  EXPECT_FALSE(bm.LoadBmp((dir / "none.bmp").c_str()));
  EXPECT_TRUE(bm.IsEmpty());
}

TEST(CommsBitmap, FiltersAverageSampleAndBlit) {
  cBitmap bm = Blank(5, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) bm.SetPixel(x, y, {static_cast<uint8_t>(40 * x), static_cast<uint8_t>(40 * y), 0});
  cBitmap small = bm;
  // 5 / 2 leaves two whole blocks a side; the fifth row and column are dropped. Red of the block
  // checked below is (80 + 120) / 2 = 100 and green (0 + 40) / 2 = 20.
  small.Downsample(2);
  ASSERT_EQ(small.Width(), 2);
  ASSERT_EQ(small.Height(), 2);
  EXPECT_EQ(small.GetPixel(1, 0), (cRgb{100, 20, 0}));  // the block x 2..3, y 0..1

  cBitmap four = Blank(2, 2);
  four.SetPixel(0, 0, {10, 0, 0});
  four.SetPixel(1, 0, {20, 0, 0});
  four.SetPixel(0, 1, {30, 0, 0});
  four.SetPixel(1, 1, {41, 0, 0});
  // The midpoint weighs all four pixels alike: (10 + 20 + 30 + 41) / 4.
  EXPECT_EQ(four.SampleBilinear(0.5f, 0.5f), (cRgb{25, 0, 0}));  // 25.25 truncated

  cBitmap target = Blank(4, 4);
  // The source's top-left pixel lands on the last pixel of the target; the other three fall
  // outside and are clipped.
  target.Blit(3, 3, four);
  EXPECT_EQ(target.GetPixel(3, 3), (cRgb{10, 0, 0}));
  EXPECT_EQ(Lit(target).size(), 1u);
}

TEST(CommsBitmapDraw, LinesCirclesAndDiscs) {
  cBitmap bm = Blank(8, 8);
  // Both ends are drawn, with one pixel per column. The exact heights at x = 1 and x = 2 are 1/3
  // and 2/3, which round to rows 0 and 1.
  bm.DrawLine(0, 0, 3, 1, kWhite);
  EXPECT_EQ(Lit(bm), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));

  bm = Blank(8, 8);
  // At radius 1 the outline is just the four direct neighbours, and the centre stays dark.
  bm.DrawCircle(4, 4, 1, cColorWhite);
  EXPECT_EQ(Lit(bm), (std::set<std::pair<int, int>>{{4, 3}, {4, 5}, {3, 4}, {5, 4}}));

  cBitmap disc = Blank(21, 21);
  disc.FillShadedDisc(10, 10, 10, cColorWhite);
  EXPECT_EQ(disc.GetPixel(10, 10), kWhite);
  // The shading fades from full colour at the centre but stays above half, so no disc pixel can be
  // mistaken for background. That is what lets the plain disc be compared by its lit set.
  for (auto [x, y] : Lit(disc)) EXPECT_GT(disc.GetPixel(x, y).r, 127) << x << "," << y;
  cBitmap plain = Blank(21, 21);
  plain.FillDisc(10, 10, 10, cColorWhite);
  EXPECT_EQ(Lit(plain), Lit(disc));
}

TEST(CommsBitmapDraw, TriangleFillsByWindingAndBlocksMatch) {
  cBitmap bm = Blank(16, 16);
  const float a[2] = {0, 0}, b[2] = {10, 10}, c[2] = {10, 0};
  bm.FillTriangle(a, b, c, kWhite);
  // The rows shrink by one pixel each: 10 + 9 + ... + 1 = 55.
  EXPECT_EQ(Lit(bm).size(), 55u);
  bm = Blank(16, 16);
  // The same corners with two swapped run the other way round, and that winding draws nothing.
  bm.FillTriangle(a, c, b, kWhite);
  EXPECT_TRUE(Lit(bm).empty());

  bm = Blank(16, 16);
  const float p[2] = {0, 0};
  bm.FillSquare(p, 10, kWhite);
  const auto lit = Lit(bm);
  EXPECT_EQ(lit.size(), 100u);
  EXPECT_TRUE(lit.count({9, 9}) && !lit.count({10, 0}));

  // Any triangle, including ones reaching past the edges: the block walk finds the same pixels.
  std::mt19937 rng(7);
  // The range reaches 20 beyond a 70 x 70 image on either side, so clipping is exercised. Either
  // winding can come up, and for the one that is not drawn both fillers must leave the image dark.
  std::uniform_real_distribution<float> coord(-20, 90);
  for (int i = 0; i < 400; ++i) {
    float t[3][2];
    for (auto& q : t) q[0] = coord(rng), q[1] = coord(rng);
    cBitmap one = Blank(70, 70), two = Blank(70, 70);
    one.FillTriangle(t[0], t[1], t[2], kWhite);
    two.FillTriangleBlocks(t[0], t[1], t[2], kWhite);
    ASSERT_EQ(Lit(one), Lit(two)) << i;
  }
}

TEST(CommsBitmapDraw, DepthTestsDrawNearerAndEqual) {
  cBitmap bm = Blank(4, 1);
  std::vector<float> depth(4, 5.0f);
  bm.SetPixelDepth(0, 0, kWhite, 5.0f, depth.data());  // equal draws
  bm.SetPixelDepth(1, 0, kWhite, 6.0f, depth.data());  // farther does not
  EXPECT_EQ(bm.GetPixel(0, 0), kWhite);
  EXPECT_EQ(bm.GetPixel(1, 0), kBlack);

  // A square polygon in front of a farther one: the nearer colour wins whatever the order.
  cBitmap poly = Blank(10, 10);
  // One depth per pixel, started at the largest float so that the first polygon to reach a pixel
  // passes the test.
  std::vector<float> buf(100, 3.4028235e38f);
  // Corners are x, y, z triples. The near square has depth 1 and the far one depth 9; drawing the
  // near one first means only the depth test can keep (4, 4) red.
  const float nearSq[12] = {1, 1, 1, 8, 1, 1, 8, 8, 1, 1, 8, 1};
  const float farSq[12] = {0, 0, 9, 9, 0, 9, 9, 9, 9, 0, 9, 9};
  poly.FillPolygonDepth(nearSq, 4, kRed, buf.data());
  poly.FillPolygonDepth(farSq, 4, kWhite, buf.data());
  EXPECT_EQ(poly.GetPixel(4, 4), kRed);
  EXPECT_EQ(poly.GetPixel(0, 4), kWhite);

  cMaterial m("m", cColor(0.1f, 0, 0, 1), cColor(0.5f, 0, 0, 1), cColor(0, 0, 0, 1), 1);
  const float tri[9] = {0, 0, 1, 9, 0, 1, 0, 9, 1};
  const float shades[3] = {1, 1, 1};
  cBitmap shaded = Blank(10, 10);
  std::vector<float> buf2(100, 3.4028235e38f);
  // With a shade of 1 at each corner the first two material colours add up in full: 0.6 * 255 =
  // 153.
  shaded.FillPolygonShaded(tri, shades, 3, m, buf2.data());
  EXPECT_EQ(shaded.GetPixel(1, 1), (cRgb{153, 0, 0}));  // 0.1 + 0.5
}

TEST(CommsBitmapText, GlyphsColourCodesAndClipping) {
  // The letter A as stored: apex in row 2, crossbar in row 7.
  const uint8_t kA[16] = {0, 0, 0, 0, 0x63, 0x63, 0x63, 0x63, 0x7F, 0x63, 0x63, 0x36, 0x1C, 0x08, 0, 0};
  // Glyphs start at the space, 32, and take 16 bytes each with the bottom row first: byte 13,
  // 0x08, is row 15 - 13 = 2. Bit n is column n, so 0x08 lights x = 3.
  EXPECT_EQ(std::memcmp(cBitmapFont + ('A' - 32) * 16, kA, 16), 0);
  cBitmap bm = Blank(8, 16);
  bm.DrawChar('A', 0, 0, 0xFFFFFFFF);
  EXPECT_EQ(Lit(bm), (std::set<std::pair<int, int>>{{3, 2},  {2, 3},  {3, 3},  {4, 3},  {1, 4},  {2, 4},  {4, 4},
                                                    {5, 4},  {0, 5},  {1, 5},  {5, 5},  {6, 5},  {0, 6},  {1, 6},
                                                    {5, 6},  {6, 6},  {0, 7},  {1, 7},  {2, 7},  {3, 7},  {4, 7},
                                                    {5, 7},  {6, 7},  {0, 8},  {1, 8},  {5, 8},  {6, 8},  {0, 9},
                                                    {1, 9},  {5, 9},  {6, 9},  {0, 10}, {1, 10}, {5, 10}, {6, 10},
                                                    {0, 11}, {1, 11}, {5, 11}, {6, 11}}));

  cBitmap clip = Blank(20, 16);
  // The 8-pixel cell would end at 13 + 8 = 21, past the width of 20. The whole glyph is skipped,
  // although the lit columns of the A, 0 to 6, would have fitted.
  clip.DrawChar('A', 20 - 7, 0, 0xFFFFFFFF);
  EXPECT_TRUE(Lit(clip).empty());

  cBitmap text = Blank(40, 16, kWhite);
  text.DrawText("^Gred", 0, 0);
  // The two characters of the colour code take no room, which leaves 3 letters of 8 pixels.
  EXPECT_EQ(cBitmap::TextWidth("^Gred"), 24);
  const auto lit = Lit(text, kWhite);
  ASSERT_FALSE(lit.empty());
  int maxX = 0;
  for (auto [x, y] : lit) {
    EXPECT_EQ(text.GetPixel(x, y), kRed);
    maxX = std::max(maxX, x);
  }
  EXPECT_LT(maxX, 24);
  EXPECT_GE(maxX, 16);  // the third glyph
}
