/*
 * Checks the seeded draws and the one-dimensional noise against numbers worked out by hand. A draw
 * steps the seed it is given in place, so a test keeps its own seed and reads it back to follow
 * the sequence. The noise blends neighbouring values of a table with 8192 entries whose index
 * wraps at both ends.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TreesGenerator/TreeRandom.h"
#include "math/Random.h"

namespace {

TEST(TreeRandom, SeedStepsAndIntegerDrawsFollowTheSequence) {
  int32_t seed = 0;
  // The seed steps before it is used: 0 becomes 2693, and 10222628 / 19338 is cut to 528.
  EXPECT_EQ(SeededRandomInt(0, 3796, seed), 528);  // (3796 * 2693) / 19338
  EXPECT_EQ(seed, 2693);
  // The next step: (2693 rem 9973) * 7963 + 2693 + 2693.
  const int32_t expected = 2693 * 7963 + 2693 + 2693;
  SeededRandomInt(0, 0, seed);
  EXPECT_EQ(seed, expected);
}

TEST(TreeRandom, NegativeSeedsWrapLikeTwosComplement) {
  int32_t seed = -12345;
  // The remainder keeps the sign of the dividend, here -2372; the unsigned sum then wraps without
  // signed overflow.
  const int32_t rem = -12345 % 9973;
  const int32_t expected = int32_t(uint32_t(rem) * 7963u + uint32_t(-12345) + 2693u);
  SeededRandomInt(0, 10, seed);
  EXPECT_EQ(seed, expected);
}

TEST(TreeRandom, EqualBoundsAnswerTheBoundAndStillAdvance) {
  for (int32_t a : {-7, 0, 5, 32767}) {
    int32_t seed = 99;
    EXPECT_EQ(SeededRandomInt(a, a, seed), a);
    EXPECT_NE(seed, 99);
    int32_t fseed = 99;
    EXPECT_EQ(SeededRandomFloat(float(a), float(a), fseed), float(a));
    // Integer and float draws must step the seed alike.
    EXPECT_EQ(fseed, seed);
  }
}

TEST(TreeRandom, DrawsStayWithinTheirBoundsOverManySeeds) {
  for (int32_t start = -5000; start < 5000; start += 7) {
    int32_t seed = start;
    for (int k = 0; k < 20; ++k) {
      const float f = SeededRandomFloat(-1, 1, seed);
      ASSERT_GE(f, -1.0f);
      ASSERT_LE(f, 1.0f);
      const int32_t i = SeededRandomInt(3, 9, seed);
      ASSERT_GE(i, 3);
      ASSERT_LE(i, 9);
    }
  }
}

TEST(TreeRandom, NoiseAtWholeNumbersIsTheTableAndHalfwayBlendsTangents) {
  for (int32_t k : {0, 1, 17, 8190, 8191, 8192, -3}) {
    EXPECT_FLOAT_EQ(ValueNoise1D(float(k)), NoiseTableValue(k & 8191)) << k;
    const float A = NoiseTableValue(k), B = NoiseTableValue(k + 1), C = NoiseTableValue(k + 2),
                P = NoiseTableValue(k - 1);
    // A cubic through A and B at its midpoint: (A + B) / 2 plus an eighth of the difference of the
    // tangents (B - P) / 2 and (C - A) / 2.
    EXPECT_NEAR(ValueNoise1D(float(k) + 0.5f), (A + B) / 2 + (B - P) / 16 + (A - C) / 16, 1e-6f) << k;
  }
  for (int32_t k = 0; k < 8192; ++k) {
    ASSERT_GE(NoiseTableValue(k), 0.0f);
    ASSERT_LT(NoiseTableValue(k), 1.0f);
  }
}

TEST(TreeRandom, FractalNoiseWithPersistenceZeroIsOneOctave) {
  for (float x : {0.0f, 0.3f, 2.75f, 100.1f})
    for (int32_t offset : {0, 123})
      EXPECT_FLOAT_EQ(FractalNoise1D(x, 0, offset), ValueNoise1D(float(offset) + x));
}

// The table comes from a fixed seed of its own: every process reads the same values, and filling it leaves
// the engine's random sequence where it was.
TEST(TreeRandom, NoiseTableIsFixedAndLeavesTheEngineSequenceAlone) {
  SetRandomSeed(77);
  const int first = RandomInt();
  SetRandomSeed(77);
  // Worked through: 2745024 >> 16 is 41, and 41 / 32768 is 0.001251220703125.
  EXPECT_FLOAT_EQ(NoiseTableValue(0), float((1u * 214013u + 2531011u) >> 16 & 0x7FFF) / 32768.0f);
  ValueNoise1D(12.5f);
  EXPECT_EQ(RandomInt(), first);
  EXPECT_FLOAT_EQ(NoiseTableValue(0), 0.001251220703125f);
  EXPECT_FLOAT_EQ(NoiseTableValue(1), 0.563568115234375f);
}

TEST(TreeRandom, NonFiniteNoiseInputReadsAsZero) {
  EXPECT_FLOAT_EQ(ValueNoise1D(NAN), ValueNoise1D(0));
  EXPECT_FLOAT_EQ(ValueNoise1D(INFINITY), ValueNoise1D(0));
}

}  // namespace
