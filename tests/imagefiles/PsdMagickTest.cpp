// Layered PSD files against ImageMagick: it reads the files we write, we read the files it writes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ImageTools.h"
#include "imagefiles/psd_Image.h"
#include "support/TestSupport.h"

using image_tools::ReadFile;
using image_tools::RunTool;

namespace {

class PsdMagickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!image_tools::Have("convert") || !image_tools::Have("identify"))
      GTEST_SKIP() << "ImageMagick is not installed (scripts/install-deps)";
  }
  testing_support::ScratchDir dir;
  std::string Path(const std::string& name) { return dir / name; }

  // ImageMagick's RGBA bytes of an image (a file, or a frame of one such as "x.psd[1]").
  std::string Rgba(const std::string& image) {
    const image_tools::Run run = RunTool({"convert", image, "-depth", "8", "rgba:" + Path("rgba.bin")});
    EXPECT_EQ(run.code, 0) << run.out;
    return ReadFile(Path("rgba.bin"));
  }
};

// RGBA bytes of 0xAARRGGBB colours.
std::string RgbaOf(const uint32_t* argb, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += {char(argb[i] >> 16), char(argb[i] >> 8), char(argb[i]), char(argb[i] >> 24)};
  return s;
}

TEST_F(PsdMagickTest, ItListsOurLayersAndReadsTheirPixels) {
  psd_Image image;
  image.width = 5;
  image.height = 4;
  std::vector<uint32_t> base(20);
  for (uint32_t i = 0; i < 20; ++i)
    base[i] = (0x40u + i * 9) << 24 | (i * 12) << 16 | (250 - i * 11) << 8 | (i * 7 + 3);
  ASSERT_TRUE(image.AddLayerFromArgb(base.data(), "Base"));
  // A smaller layer placed at (1, 2), half transparent.
  auto* patch = new psd_Layer;
  patch->left = 1, patch->top = 2, patch->right = 4, patch->bottom = 4;
  patch->channelCount = 4;
  const uint32_t patchArgb[6] = {0x80FF0000u, 0x8000FF00u, 0x800000FFu, 0xFFFFFF00u, 0xC000FFFFu, 0x20FF00FFu};
  const int16_t ids[4] = {-1, 0, 1, 2};
  for (int c = 0; c < 4; ++c) {
    uint8_t* samples = new uint8_t[6];
    for (int i = 0; i < 6; ++i) samples[i] = uint8_t(patchArgb[i] >> (c == 0 ? 24 : 24 - 8 * c));
    patch->channelIds.Add(ids[c]);
    patch->channelData.Add(samples);
  }
  patch->name = "Patch";
  image.layers.Add(patch);
  ASSERT_TRUE(image.Write(Path("ours.psd").c_str()));

  const image_tools::Run list = RunTool({"identify", "-format", "%s %w %h %X %Y %l|", Path("ours.psd")});
  ASSERT_EQ(list.code, 0) << list.out;
  EXPECT_EQ(list.out, "0 5 4 +0 +0 |1 5 4 +0 +0 Base|2 3 2 +1 +2 Patch|");
  // The composite is white and opaque.
  const std::string composite = Rgba(Path("ours.psd") + "[0]");
  EXPECT_EQ(composite, std::string(20 * 4, char(0xFF)));
  EXPECT_EQ(Rgba(Path("ours.psd") + "[1]"), RgbaOf(base.data(), 20));
  EXPECT_EQ(Rgba(Path("ours.psd") + "[2]"), RgbaOf(patchArgb, 6));
}

TEST_F(PsdMagickTest, WeReadItsLayeredFiles) {
  for (const char* compression : {"RLE", "None"}) {
    // A colourful composite first (a grey one would make the whole document greyscale), then an opaque
    // gradient layer and a translucent layer placed at (1, 1).
    const image_tools::Run made = RunTool({"convert", "-size", "4x3", "xc:orange",                        //
                                           "(", "-size", "4x3", "gradient:red-blue", "-set", "label", "First", ")",
                                           "(", "-size", "2x2", "xc:rgba(0,255,40,0.5)", "-set", "label", "Second",
                                           "-repage", "+1+1", ")",  //
                                           "-depth", "8", "-compress", compression, Path("im.psd")});
    ASSERT_EQ(made.code, 0) << made.out;
    psd_Image image;
    ASSERT_TRUE(image.Read(Path("im.psd").c_str())) << compression << image_tools::LogText();
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 3);
    ASSERT_EQ(image.layers.GetAmount(), 2) << compression;
    EXPECT_STREQ(image.layers[0]->name.c_str(), "First");
    EXPECT_STREQ(image.layers[1]->name.c_str(), "Second");
    EXPECT_EQ(image.layers[1]->left, 1);
    EXPECT_EQ(image.layers[1]->top, 1);
    EXPECT_EQ(image.layers[0]->blendMode, 0);
    EXPECT_EQ(image.layers[1]->blendMode, 0);

    // The opaque layer comes as three channels and reads opaque, with the gradient's colours.
    std::unique_ptr<uint32_t[]> first(image.GetLayerArgb(0));
    ASSERT_TRUE(first);
    const image_tools::Run g =
        RunTool({"convert", "-size", "4x3", "gradient:red-blue", "-depth", "8", "rgba:" + Path("g.bin")});
    ASSERT_EQ(g.code, 0);
    EXPECT_EQ(RgbaOf(first.get(), 12), ReadFile(Path("g.bin"))) << compression;

    // The translucent layer: its pixels inside its rectangle, nothing elsewhere.
    std::unique_ptr<uint32_t[]> second(image.GetLayerArgb(1));
    ASSERT_TRUE(second);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
        const uint32_t p = second[size_t(x + y * 4)];
        if (!inside) {
          EXPECT_EQ(p, 0u) << x << "," << y;
        } else {
          EXPECT_EQ(p & 0x00FFFFFFu, 0x00FF28u) << x << "," << y;
          EXPECT_NEAR(double(p >> 24), 128.0, 1.0) << x << "," << y;
        }
      }
    int count = 0;
    std::unique_ptr<uint8_t[]> bgra(image.GetLayerChannels(count, 1));
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::memcmp(bgra.get() + 4 * 5, &second[5], 4), 0);
  }
}

}  // namespace
