// Pixel formats, DXT blocks and DDS files, without a device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d/Dds.h"
#include "platform/d3d/ImageFile.h"
#include "platform/d3d/PixelFormat.h"

namespace {

using platform::d3d::CpuImage;
using platform::d3d::Rgba8;

bool Same(const Rgba8& a, const Rgba8& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

TEST(PixelFormat, PitchesAreFourByteRowsOrBlockRows) {
  struct Case {
    D3DFORMAT f;
    UINT width, height, pitch, rows;
  };
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, 5, 3, 20, 3}, {D3DFMT_R8G8B8, 3, 2, 12, 2}, {D3DFMT_R5G6B5, 3, 1, 8, 1},
      {D3DFMT_L8, 6, 2, 8, 2},        {D3DFMT_DXT1, 5, 5, 16, 2},   {D3DFMT_DXT5, 4, 4, 16, 1},
      {D3DFMT_DXT3, 1, 1, 16, 1},     {D3DFMT_A32B32G32R32F, 2, 1, 32, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    EXPECT_EQ(platform::d3d::RowPitch(c.f, c.width), c.pitch);
    EXPECT_EQ(platform::d3d::RowCount(c.f, c.height), c.rows);
  }
  EXPECT_EQ(platform::d3d::FullMipCount(300, 256), 9u);
  EXPECT_EQ(platform::d3d::FullMipCount(1, 1), 1u);
}

TEST(PixelFormat, EveryStoredFormatRoundTripsItsExactValues) {
  // Colours every format holds exactly (channels at 0 or 255, alpha opaque or clear).
  const Rgba8 px[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8,      D3DFMT_X8R8G8B8,  D3DFMT_R8G8B8,     D3DFMT_A8B8G8R8,
                               D3DFMT_R5G6B5,        D3DFMT_X1R5G5B5,  D3DFMT_A1R5G5B5,   D3DFMT_A4R4G4B4,
                               D3DFMT_A2R10G10B10,   D3DFMT_A2B10G10R10, D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16F,
                               D3DFMT_A32B32G32R32F};
  for (D3DFORMAT f : formats) {
    SCOPED_TRACE(f);
    std::vector<uint8_t> mem(platform::d3d::LevelBytes(f, 2, 2));
    int pitch = static_cast<int>(platform::d3d::RowPitch(f, 2));
    ASSERT_TRUE(platform::d3d::EncodeFromRgba(f, px, 2, 2, mem.data(), pitch));
    Rgba8 back[4];
    ASSERT_TRUE(platform::d3d::DecodeToRgba(f, mem.data(), pitch, 2, 2, back));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Same(back[i], px[i])) << i;
  }
}

TEST(PixelFormat, BlockFormatsKeepTheTwoEndColoursOfABlock) {
  // A block holds a line of colours: its two ends come back exactly.
  const Rgba8 px[4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}};
  for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
    SCOPED_TRACE(f);
    uint8_t block[16];
    ASSERT_TRUE(platform::d3d::EncodeFromRgba(f, px, 2, 2, block, 16));
    Rgba8 back[4];
    ASSERT_TRUE(platform::d3d::DecodeToRgba(f, block, 16, 2, 2, back));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Same(back[i], px[i])) << i;
  }
}

TEST(PixelFormat, A8R8G8B8IsTheWordAARRGGBB) {
  Rgba8 p{0x11, 0x22, 0x33, 0x44};
  uint8_t mem[4];
  platform::d3d::EncodeFromRgba(D3DFMT_A8R8G8B8, &p, 1, 1, mem, 4);
  uint32_t word;
  std::memcpy(&word, mem, 4);
  EXPECT_EQ(word, 0x44112233u);
  uint16_t w565 = 0;
  Rgba8 red{255, 0, 0, 255};
  platform::d3d::EncodeFromRgba(D3DFMT_R5G6B5, &red, 1, 1, reinterpret_cast<uint8_t*>(&w565), 4);
  EXPECT_EQ(w565, 0xF800);
}

TEST(PixelFormat, HalfFloatsConvertBothWays) {
  struct Case {
    float f;
    uint16_t h;
  };
  for (Case c : {Case{0.0f, 0x0000}, Case{1.0f, 0x3C00}, Case{-2.0f, 0xC000}, Case{0.5f, 0x3800}, Case{65504.0f, 0x7BFF}}) {
    EXPECT_EQ(platform::d3d::FloatToHalf(c.f), c.h) << c.f;
    EXPECT_EQ(platform::d3d::HalfToFloat(c.h), c.f) << c.f;
  }
}

TEST(Dxt, Dxt1BlockDecodesItsFourColourPalette) {
  // c0 = pure red (0xF800) > c1 = pure blue (0x001F): four colours. Indices row by row: 0 1 2 3.
  const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
  Rgba8 out[16];
  platform::d3d::DecodeDxtBlock(D3DFMT_DXT1, block, out);
  EXPECT_TRUE(Same(out[0], Rgba8{255, 0, 0, 255}));
  EXPECT_TRUE(Same(out[1], Rgba8{0, 0, 255, 255}));
  EXPECT_TRUE(Same(out[2], Rgba8{170, 0, 85, 255}));
  EXPECT_TRUE(Same(out[3], Rgba8{85, 0, 170, 255}));
  EXPECT_TRUE(Same(out[15], out[3]));
}

TEST(Dxt, Dxt1WithTheSmallerColourFirstHasATransparentIndex) {
  // c0 = blue <= c1 = red: three colours and transparent black at index 3.
  const uint8_t block[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00};
  Rgba8 out[16];
  platform::d3d::DecodeDxtBlock(D3DFMT_DXT1, block, out);
  EXPECT_TRUE(Same(out[0], Rgba8{0, 0, 255, 255}));
  EXPECT_TRUE(Same(out[2], Rgba8{127, 0, 127, 255}));
  EXPECT_TRUE(Same(out[3], Rgba8{0, 0, 0, 0}));
  EXPECT_TRUE(Same(out[4], out[0]));
}

TEST(Dxt, Dxt5InterpolatesEightAlphaLevels) {
  // a0 = 255, a1 = 0; alpha indices 0, 1, 2, 7 for the first four texels.
  uint8_t block[16] = {255, 0};
  uint64_t bits = 0 | (1ull << 3) | (2ull << 6) | (7ull << 9);
  for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
  block[8] = 0xFF;
  block[9] = 0xFF;  // white colour block
  Rgba8 out[16];
  platform::d3d::DecodeDxtBlock(D3DFMT_DXT5, block, out);
  EXPECT_EQ(out[0].a, 255);
  EXPECT_EQ(out[1].a, 0);
  EXPECT_EQ(out[2].a, 218);  // (6 * 255 + 0) / 7
  EXPECT_EQ(out[3].a, 36);   // (1 * 255) / 7
  EXPECT_EQ(out[0].r, 255);
}

// A 2 x 2 A8R8G8B8 image, one level.
const uint8_t kGoldenDds[] = {
    'D', 'D', 'S', ' ',
    124, 0, 0, 0,           // header size
    0x0F, 0x10, 0, 0,       // caps, height, width, pitch, pixel format
    2, 0, 0, 0,             // height
    2, 0, 0, 0,             // width
    8, 0, 0, 0,             // pitch
    0, 0, 0, 0,             // depth
    0, 0, 0, 0,             // mip count
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // reserved (11 words)
    32, 0, 0, 0,            // pixel format size
    0x41, 0, 0, 0,          // RGB with alpha
    0, 0, 0, 0,             // four-character code
    32, 0, 0, 0,            // bits
    0, 0, 0xFF, 0,          // red mask
    0, 0xFF, 0, 0,          // green mask
    0xFF, 0, 0, 0,          // blue mask
    0, 0, 0, 0xFF,          // alpha mask
    0, 0x10, 0, 0,          // caps: texture
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // caps 2 to 4, reserved
    0x03, 0x02, 0x01, 0xFF, 0x30, 0x20, 0x10, 0x80,  // row 0: 0xFF010203, 0x80102030
    0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,  // row 1: 0xFFFF0000, 0x00FFFFFF
};

CpuImage GoldenImage() {
  CpuImage img;
  img.format = D3DFMT_A8R8G8B8;
  img.width = img.height = 2;
  EXPECT_TRUE(platform::d3d::AllocateImage(img));
  const uint32_t px[4] = {0xFF010203, 0x80102030, 0xFFFF0000, 0x00FFFFFF};
  std::memcpy(img.At(0, 0).bytes.data(), px, 8);
  std::memcpy(img.At(0, 0).bytes.data() + img.At(0, 0).rowPitch, px + 2, 8);
  return img;
}

TEST(Dds, WritesTheGoldenBytesOfASmallUncompressedImage) {
  std::vector<uint8_t> bytes = platform::d3d::WriteDds(GoldenImage());
  ASSERT_EQ(bytes.size(), sizeof(kGoldenDds));
  EXPECT_EQ(0, std::memcmp(bytes.data(), kGoldenDds, sizeof(kGoldenDds)));
}

TEST(Dds, ReadsTheGoldenBytesBack) {
  CpuImage img;
  std::string error;
  ASSERT_TRUE(platform::d3d::ReadDds(kGoldenDds, sizeof(kGoldenDds), &img, &error)) << error;
  EXPECT_EQ(img.format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(img.type, D3DRTYPE_TEXTURE);
  EXPECT_EQ(img.levels, 1u);
  EXPECT_EQ(img.At(0, 0).bytes, GoldenImage().At(0, 0).bytes);
}

TEST(Dds, CompressedMipChainsAndCubeMapsRoundTrip) {
  CpuImage img;
  img.type = D3DRTYPE_CUBETEXTURE;
  img.format = D3DFMT_DXT1;
  img.width = img.height = 8;
  img.levels = 4;
  ASSERT_TRUE(platform::d3d::AllocateImage(img));
  uint8_t v = 1;
  for (auto& s : img.surfaces)
    for (uint8_t& b : s.bytes) b = v++;
  std::vector<uint8_t> bytes = platform::d3d::WriteDds(img);
  // Header, then per face: 32 + 8 + 8 + 8 bytes of blocks.
  EXPECT_EQ(bytes.size(), 128u + 6 * 56);
  CpuImage back;
  std::string error;
  ASSERT_TRUE(platform::d3d::ReadDds(bytes.data(), bytes.size(), &back, &error)) << error;
  EXPECT_EQ(back.type, D3DRTYPE_CUBETEXTURE);
  EXPECT_EQ(back.levels, 4u);
  ASSERT_EQ(back.surfaces.size(), img.surfaces.size());
  for (size_t i = 0; i < img.surfaces.size(); ++i) EXPECT_EQ(back.surfaces[i].bytes, img.surfaces[i].bytes) << i;
}

TEST(Dds, BadFilesAreRefusedWithAReason) {
  std::vector<uint8_t> good(kGoldenDds, kGoldenDds + sizeof(kGoldenDds));
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    size_t truncate;
  };
  const Case cases[] = {
      {"wrong magic", 0, 'X', 0},
      {"wrong header size", 4, 100, 0},
      {"zero width", 16, 0, 0},
      {"unknown pixel format", 88, 24, 0},
      {"mip count beyond the chain", 28, 9, 0},
      {"pixels cut short", 0, 'D', sizeof(kGoldenDds) - 1},
      {"header cut short", 0, 'D', 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    bad[c.offset] = c.value;
    if (c.offset == 28) bad[10] |= 0x02;  // DDSD_MIPMAPCOUNT (0x20000)
    if (c.truncate) bad.resize(c.truncate);
    CpuImage img;
    std::string error;
    EXPECT_FALSE(platform::d3d::ReadDds(bad.data(), bad.size(), &img, &error));
    EXPECT_FALSE(error.empty());
  }
}

// A 2D image of one level, its pixels zero.
CpuImage BlankImage(D3DFORMAT format, UINT width, UINT height) {
  CpuImage img;
  img.format = format;
  img.width = width;
  img.height = height;
  EXPECT_TRUE(platform::d3d::AllocateImage(img));
  return img;
}

TEST(ImageFile, EachFileKindDecodesWhatWasEncoded) {
  CpuImage img = BlankImage(D3DFMT_A8R8G8B8, 4, 3);
  ASSERT_FALSE(img.surfaces.empty());
  for (UINT y = 0; y < 3; ++y)
    for (UINT x = 0; x < 4; ++x) {
      uint32_t p = 0xFF000000u | (x * 60u << 16) | (y * 100u << 8) | 0x40u;
      std::memcpy(img.At(0, 0).bytes.data() + y * img.At(0, 0).rowPitch + x * 4, &p, 4);
    }
  struct Case {
    D3DXIMAGE_FILEFORMAT kind;
    int tolerance;
  };
  for (Case c : {Case{D3DXIFF_BMP, 0}, Case{D3DXIFF_TGA, 0}, Case{D3DXIFF_PNG, 0}, Case{D3DXIFF_DDS, 0},
                 Case{D3DXIFF_JPG, 12}}) {
    SCOPED_TRACE(c.kind);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(platform::d3d::EncodeImage(img, c.kind, &bytes, &error)) << error;
    D3DXIMAGE_INFO info;
    ASSERT_TRUE(platform::d3d::ReadImageInfo(bytes.data(), bytes.size(), &info, &error)) << error;
    EXPECT_EQ(info.ImageFileFormat, c.kind);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Height, 3u);
    CpuImage back;
    ASSERT_TRUE(platform::d3d::DecodeImage(bytes.data(), bytes.size(), &back, &error)) << error;
    std::vector<Rgba8> a(12), b(12);
    platform::d3d::DecodeToRgba(img.format, img.At(0, 0).bytes.data(), 16, 4, 3, a.data());
    platform::d3d::DecodeToRgba(back.format, back.At(0, 0).bytes.data(), static_cast<int>(back.At(0, 0).rowPitch), 4, 3,
                                b.data());
    for (int i = 0; i < 12; ++i) {
      EXPECT_NEAR(a[i].r, b[i].r, c.tolerance) << i;
      EXPECT_NEAR(a[i].g, b[i].g, c.tolerance) << i;
      EXPECT_NEAR(a[i].b, b[i].b, c.tolerance) << i;
    }
  }
  std::vector<uint8_t> junk = {1, 2, 3, 4, 5};
  std::string error;
  CpuImage none;
  EXPECT_FALSE(platform::d3d::DecodeImage(junk.data(), junk.size(), &none, &error));
  EXPECT_FALSE(error.empty());
}

// Where a JPEG's first segment of the marker starts (its 0xFF), 0 when it has none.
size_t MarkerAt(const std::vector<uint8_t>& jpeg, uint8_t marker) {
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  return 0;
}

// A JPEG of ours, its first Huffman table segment made to list more codes than a table holds, and a BMP of no
// width: both are refused by the header reading and the decoding alike, with a reason. (The decoder we build
// in would write the oversized table past its arrays.)
TEST(ImageFile, DamagedFilesAreRefusedBeforeTheDecoderReadsThem) {
  const CpuImage img = BlankImage(D3DFMT_X8R8G8B8, 8, 8);
  ASSERT_FALSE(img.surfaces.empty());
  std::vector<uint8_t> jpeg;
  std::string error;
  ASSERT_TRUE(platform::d3d::EncodeImage(img, D3DXIFF_JPG, &jpeg, &error)) << error;
  const size_t dht = MarkerAt(jpeg, 0xC4);
  ASSERT_NE(dht, 0u);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> d = jpeg;
    d[dht + 4 + 1 + 14] = 200;  // 200 codes of 15 bits and 200 of 16 on top of the table's own
    d[dht + 4 + 1 + 15] = 200;
    cases.push_back({"a Huffman table of more than 256 codes", d, "Huffman table"});
  }
  {
    std::vector<uint8_t> d = jpeg;
    d.insert(d.begin(), {0xFF, 0xFF});  // the start marker after fill bytes is still a JPEG to the decoder
    d[2 + dht + 4 + 1 + 15] = 255;
    d[2 + dht + 4 + 1 + 14] = 255;
    cases.push_back({"the same after fill bytes", d, "Huffman table"});
  }
  {
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(platform::d3d::EncodeImage(img, D3DXIFF_BMP, &bmp, &error)) << error;
    std::memset(bmp.data() + 18, 0, 4);  // the width
    cases.push_back({"a BMP of no width", bmp, ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXIMAGE_INFO info;
    error.clear();
    EXPECT_FALSE(platform::d3d::ReadImageInfo(c.bytes.data(), c.bytes.size(), &info, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(error.empty());
    CpuImage none;
    error.clear();
    EXPECT_FALSE(platform::d3d::DecodeImage(c.bytes.data(), c.bytes.size(), &none, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // The untouched JPEG still reads.
  CpuImage back;
  EXPECT_TRUE(platform::d3d::DecodeImage(jpeg.data(), jpeg.size(), &back, &error)) << error;
}

// Blocks of the sizes the image decoder asks for, filled with `fill` and given back: the decoder's next memory
// is likely carved from them. A small block after them keeps them from going back to the system.
void* LeaveHeapFilledWith(uint8_t fill) {
  std::vector<void*> blocks;
  for (size_t bytes = 8 << 10; bytes <= (32 << 10); bytes += 256) {
    void* p = std::malloc(bytes);
    std::memset(p, fill, bytes);
    blocks.push_back(p);
  }
  void* fence = std::malloc(64);
  for (void* p : blocks) std::free(p);
  return fence;
}

// A scan that names a Huffman table no segment defined. The decoder decodes with that table as it finds it:
// zeroed, so the outcome is the file's alone, not what the decoder's memory held before (as it was, a symbol
// index far outside the table; the fuzzer's input that found it read 7 million entries before the table).
TEST(ImageFile, AScanWithAnUndefinedHuffmanTableReadsTheSameWhateverTheHeapHeld) {
  CpuImage img = BlankImage(D3DFMT_X8R8G8B8, 16, 16);
  ASSERT_FALSE(img.surfaces.empty());
  for (size_t i = 0; i < img.At(0, 0).bytes.size(); ++i) img.At(0, 0).bytes[i] = uint8_t(i * 37);
  std::vector<uint8_t> jpeg;
  std::string error;
  ASSERT_TRUE(platform::d3d::EncodeImage(img, D3DXIFF_JPG, &jpeg, &error)) << error;
  const size_t sos = MarkerAt(jpeg, 0xDA);
  ASSERT_NE(sos, 0u);
  ASSERT_EQ(jpeg[sos + 4], 3) << "three components in the scan";
  // The second component's tables: DC 1 as written, AC 3, which no segment defines.
  jpeg[sos + 5 + 2 + 1] = 0x13;
  std::string first;
  for (const uint8_t fill : {0x00, 0xFF, 0xAB, 0x7F}) {
    SCOPED_TRACE(int(fill));
    void* fence = LeaveHeapFilledWith(fill);
    CpuImage back;
    error.clear();
    const bool read = platform::d3d::DecodeImage(jpeg.data(), jpeg.size(), &back, &error);
    std::free(fence);
    std::string outcome = read ? std::string("read ") : "refused: " + error;
    if (read) outcome.append(back.At(0, 0).bytes.begin(), back.At(0, 0).bytes.end());
    if (first.empty()) first = outcome;
    EXPECT_EQ(outcome.substr(0, 40), first.substr(0, 40));
    EXPECT_TRUE(outcome == first);
  }
}

}  // namespace
