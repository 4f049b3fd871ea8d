// The comms image: level sizes, format names, pixel reads and the conversions.
#include <gtest/gtest.h>

#include <cstring>

#include "comms/cImage.h"

using namespace comms;

TEST(CommsImage, LevelSizesAndChainLength) {
  cImage rgba(kImageRgba8, 4, 4, 1, 3);
  // The second argument is a number of levels: 4x4 and 2x2 make 20 pixels of 4 bytes, which is
  // also where level 2 begins.
  EXPECT_EQ(rgba.DataSize(0, 2), 80);
  EXPECT_EQ(rgba.GetLevel(2), rgba.pixels + 80);
  EXPECT_EQ(rgba.GetLevel(3), nullptr);

  cImage dxt1(kImageDxt1, 7, 5, 1, 1);
  // Block formats round up to 4x4 blocks: 7x5 takes 2 * 2 blocks of 8 bytes. The third argument
  // sizes the same image in another format, here with 16 bytes a block.
  EXPECT_EQ(dxt1.DataSize(0, 1), 32);
  EXPECT_EQ(dxt1.DataSize(0, 1, kImageDxt5), 64);

  cImage wide(kImageR8, 256, 64, 1, 1);
  // The longer side decides: 256 halves down to 1 in 9 levels.
  EXPECT_EQ(wide.MaxLevels(), 9);
  EXPECT_EQ(cImage().MaxLevels(), 0);
}

TEST(CommsImage, FormatNamesIgnoreCase) {
  EXPECT_EQ(cImageFormatFromName("rgba8"), kImageRgba8);
  EXPECT_EQ(cImageFormatFromName("DXT5"), kImageDxt5);
  EXPECT_EQ(cImageFormatFromName("Rgba9"), 0);
  EXPECT_EQ(cImageFormatFromName(nullptr), 0);
  EXPECT_STREQ(cImageFormatName(kImageRgb565), "Rgb565");
  EXPECT_EQ(cImageFormatName(23), nullptr);
  EXPECT_EQ(cImageFormatName(-1), nullptr);
}

TEST(CommsImage, Rgb8ReadsWrapAndOtherFormatsReadBlack) {
  cImage img(kImageRgb8, 3, 2, 1, 1);
  // Each byte holds its own index, so a value read back tells the offset it came from.
  for (int i = 0; i < 18; ++i) img.pixels[i] = static_cast<byte>(i);
  EXPECT_EQ(img.GetRgb8(-1, 0), (cRgb{6, 7, 8}));  // pixel (2, 0)
  // Both coordinates wrap: x = 3 becomes 0 and y = 3 becomes 1, so the read starts at byte 1 * 3 *
  // 3 = 9.
  EXPECT_EQ(img.GetRgb8(3, 3), (cRgb{9, 10, 11}));  // pixel (0, 1)
  cImage rgba(kImageRgba8, 2, 2, 1, 1);
  std::memset(rgba.pixels, 200, 16);
  EXPECT_EQ(rgba.GetRgb8(0, 0), (cRgb{}));

  cImage flat(kImageRgb8, 2, 2, 1, 1);
  std::memset(flat.pixels, 51, 12);
  // All texels are equal, so the result is 51 / 255 = 0.2 wherever the sample falls. Alpha is 1
  // because the format has none.
  const cColor c = flat.SampleBilinear(0.25f, 0.75f);
  EXPECT_NEAR(c.r, 0.2f, 1e-6);
  EXPECT_EQ(c.a, 1);
}

TEST(CommsImage, GrayAndChannelSwap) {
  struct Case {
    byte r, g, b, gray;
  } cases[] = {{255, 255, 255, 255}, {255, 0, 0, 77}, {0, 255, 0, 150}, {0, 0, 0, 0}};
  // Pure red and pure green pin down the channel weights, about 0.30 and 0.59, and white must stay
  // at 255.
  for (const Case& c : cases) {
    cImage img(kImageRgb8, 1, 1, 1, 1);
    img.pixels[0] = c.r, img.pixels[1] = c.g, img.pixels[2] = c.b;
    ASSERT_TRUE(img.ToGray());
    EXPECT_EQ(img.format, kImageR8);
    EXPECT_EQ(img.pixels[0], c.gray) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
  cImage rg(kImageRg8, 1, 1, 1, 1);
  EXPECT_FALSE(rg.ToGray());

  cImage img(kImageRgb8, 2, 2, 1, 2);  // 4 + 1 pixels
  for (int i = 0; i < 15; ++i) img.pixels[i] = static_cast<byte>(i);
  ASSERT_TRUE(img.SwapChannels(0, 2));
  EXPECT_EQ(img.pixels[0], 2);
  EXPECT_EQ(img.pixels[2], 0);
  EXPECT_EQ(img.pixels[12], 14);  // the 1 x 1 level too
  EXPECT_FALSE(img.SwapChannels(0, 3));

  cImage dxt(kImageDxt1, 4, 4, 1, 1);
  std::memset(dxt.pixels, 9, 8);
  // Compressed blocks hold no separate channel bytes to exchange, so the call is refused and the
  // format stays.
  EXPECT_FALSE(dxt.SwapChannels(0, 2));
  EXPECT_EQ(dxt.format, kImageDxt1);
}

TEST(CommsImage, FlatHeightsGiveStraightUpNormalsOnEveryLevel) {
  for (bool alpha : {false, true}) {
    cImage img(kImageRgb8, 8, 4, 1, 4);
    std::memset(img.pixels, 90, img.DataSize(0, 4));
    ASSERT_TRUE(img.ToNormalMap(alpha, 0.5f));
    EXPECT_EQ(img.format, alpha ? kImageRgba8 : kImageRgb8);
    const int bytes = alpha ? 4 : 3;
    // 8x4, 4x2, 2x1 and 1x1 make 32 + 8 + 2 + 1 = 43 pixels.
    const int n = img.PixelCount(0, 4);
    for (int i = 0; i < n; ++i) {
      const byte* p = img.pixels + i * bytes;
      // A component of 0 is stored as 127 and 1 as 255, so (127, 127, 255) points straight up.
      // With alpha, the height 90 is kept in the fourth byte.
      ASSERT_EQ(p[0], 127) << i;
      ASSERT_EQ(p[1], 127) << i;
      ASSERT_EQ(p[2], 255) << i;
      if (alpha) {
        ASSERT_EQ(p[3], 90) << i;
      }
    }
  }
  cImage slope(kImageR8, 4, 4, 1, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) slope.pixels[y * 4 + x] = static_cast<byte>(x == 2 ? 255 : 0);
  ASSERT_TRUE(slope.ToNormalMap(false, 1));
  EXPECT_LT(slope.pixels[(0 * 4 + 1) * 3], 127);  // the normal leans away from the rise right of x = 1
  // At x = 3 the high column lies to the left, so the normal leans the other way. The result has 3
  // bytes a pixel, hence the factor.
  EXPECT_GT(slope.pixels[(0 * 4 + 3) * 3], 127);
  cImage floats(kImageR32f, 2, 2, 1, 1);
  EXPECT_FALSE(floats.ToNormalMap(false, 1));
}
