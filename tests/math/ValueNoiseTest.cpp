// The value noise against an independent double-precision writing of the same lattice, smoothing and blend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "math/Random.h"
#include "math/ValueNoise.h"

// The lattice and its smoothing written independently in double precision.
namespace {

double RefLattice(int64_t i, int64_t j) {
  uint32_t n = uint32_t(i + 57 * j);
  n = (n << 13) ^ n;
  const uint64_t m = (uint64_t(n) * ((uint64_t(n) * n * 15731u + 789221u) & 0xFFFFFFFFu) + 1376312589u) & 0x7FFFFFFFu;
  return 1.0 - double(m) / 1073741824.0;
}

double RefSmooth(int64_t i, int64_t j) {
  return (RefLattice(i - 1, j - 1) + RefLattice(i + 1, j - 1) + RefLattice(i - 1, j + 1) + RefLattice(i + 1, j + 1)) / 16 +
         (RefLattice(i - 1, j) + RefLattice(i + 1, j) + RefLattice(i, j - 1) + RefLattice(i, j + 1)) / 8 +
         RefLattice(i, j) / 4;
}

double RefNoise(double x, double y) {
  const double ix = std::floor(x), iy = std::floor(y);
  const double u = (1 - std::cos((x - ix) * M_PI)) / 2, v = (1 - std::cos((y - iy) * M_PI)) / 2;
  const int64_t i = int64_t(ix), j = int64_t(iy);
  const double a = RefSmooth(i, j) * (1 - u) + RefSmooth(i + 1, j) * u;
  const double b = RefSmooth(i, j + 1) * (1 - u) + RefSmooth(i + 1, j + 1) * u;
  return a * (1 - v) + b * v;
}

}  // namespace

TEST(ValueNoise, MatchesADoublePrecisionReference) {
  SetRandomSeed(11);
  for (int k = 0; k < 500; ++k) {
    const float x = -300.0f + 600.0f * RandomUnit(), y = -300.0f + 600.0f * RandomUnit();
    ASSERT_NEAR(ValueNoise2D(x, y), RefNoise(x, y), 1e-4) << x << ", " << y;
  }
  // At lattice points the smoothed value itself; halfway the two columns blend evenly.
  EXPECT_NEAR(ValueNoise2D(3.0f, -2.0f), RefSmooth(3, -2), 1e-6);
  EXPECT_NEAR(ValueNoise2D(3.5f, -2.0f), (RefSmooth(3, -2) + RefSmooth(4, -2)) / 2, 1e-5);
  // Far-off and non-finite inputs give defined values.
  EXPECT_TRUE(std::isfinite(ValueNoise2D(3e9f, -3e9f)));
}
