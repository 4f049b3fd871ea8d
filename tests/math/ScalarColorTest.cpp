/*
 * Checks the search for a key in a sorted float array, the minimum and maximum helpers, and the
 * packing of colour channels into a 32-bit word. The search tests cover packed keys and keys
 * embedded in larger records. The colour tests fix the clamping and rounding first, then show that
 * unpacking and packing lose nothing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/ScalarColor.h"

namespace {

TEST(FindFloatKey, FindsEqualKeysOrTheInsertionPoint) {
  const float keys[] = {1, 3, 5, 7};
  struct Case {
    float key;
    int want;
  };
  // The answer is the index of the first key not below the one sought: 4 falls between 3 and 5,
  // giving 2, and 9 is past the end, giving the count 4.
  const Case cases[] = {{5, 2}, {4, 2}, {0, 0}, {9, 4}, {1, 0}, {7, 3}, {2, 1}, {6, 3}};
  for (const Case& c : cases) EXPECT_EQ(FindFloatKey(c.key, keys, 4, 4), c.want) << c.key;
  EXPECT_EQ(FindFloatKey(5, keys, 0, 4), 0);
  EXPECT_EQ(FindFloatKey(5, keys, 4, 0), 2);  // a stride below 4 reads the keys 4 bytes apart
  EXPECT_EQ(FindFloatKey(2, keys, 1, 4), 1);
  EXPECT_EQ(FindFloatKey(NAN, keys, 4, 4), 0);  // terminates
}

TEST(FindFloatKey, ReadsKeysAtAStride) {
  struct Key {
    float t;
    int payload[3];
  };
  const Key keys[] = {{0.0f, {}}, {0.25f, {}}, {0.5f, {}}, {1.0f, {}}, {2.0f, {}}};
  EXPECT_EQ(FindFloatKey(0.5f, keys, 5, sizeof(Key)), 2);
  EXPECT_EQ(FindFloatKey(0.75f, keys, 5, sizeof(Key)), 3);
  EXPECT_EQ(FindFloatKey(-1.0f, keys, 5, sizeof(Key)), 0);
  EXPECT_EQ(FindFloatKey(5.0f, keys, 5, sizeof(Key)), 5);
}

TEST(ScalarHelpers, MinimaAndMaxima) {
  const float a = 3, b = -1, c = 7, d = 2, e = -4;
  EXPECT_EQ(FloatMax(&a, &b), 3.0f);
  EXPECT_EQ(FloatMax3(&a, &b, &c), 7.0f);
  EXPECT_EQ(FloatMax4(&a, &b, &d, &e), 3.0f);
  EXPECT_EQ(FloatMax5(&a, &b, &c, &d, &e), 7.0f);
  EXPECT_EQ(Min3f(&a, &b, &c), -1.0f);
  EXPECT_EQ(Min5f(&a, &b, &c, &d, &e), -4.0f);
}

TEST(PackColorARGB, ClampsAndTruncates) {
  // Channels go in as alpha, red, green, blue; 0.5 * 255 = 127.5 is truncated to 127, or 7F.
  EXPECT_EQ(PackColorARGB(1, 1, 0.5f, 0), 0xFFFF7F00u);
  EXPECT_EQ(PackColorARGB(2, -1, 1, 1), 0xFF00FFFFu);
  EXPECT_EQ(PackColorARGB(NAN, 0, 0, 0), 0x00000000u);
  EXPECT_EQ(PackColorARGB(INFINITY, -INFINITY, 1e30f, -0.0f), 0xFF00FF00u);
  float a, r, g, b;
  UnpackColorARGB(0x80FF0000u, &a, &r, &g, &b);
  EXPECT_EQ(a, 128.0f / 255.0f);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(g, 0.0f);
  EXPECT_EQ(b, 0.0f);
}

TEST(PackColorARGB, UnpackThenPackGivesBackEveryByte) {
  for (uint32_t v = 0; v < 256; ++v) {
    // The multipliers 7 and 13 are odd, so each of the four channels runs through all 256 byte
    // values. Truncation makes this worth checking: a product falling just below a whole number
    // would lose one.
    const uint32_t word = v << 24 | (255 - v) << 16 | ((v * 7) & 0xFF) << 8 | ((v * 13 + 5) & 0xFF);
    float a, r, g, b;
    UnpackColorARGB(word, &a, &r, &g, &b);
    EXPECT_EQ(PackColorARGB(a, r, g, b), word) << std::hex << word;
  }
}
}  // namespace
