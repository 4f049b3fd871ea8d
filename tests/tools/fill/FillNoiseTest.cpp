// The noise tables of the fill patterns: periods, wrapping, the lattice, and seeded golden entries.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "math/Random.h"
#include "model/PolyMesh.h"
#include "tools/fill/FillNoise.h"

namespace {

class FillNoiseTest : public ::testing::Test {
 protected:
  void SetUp() override { ForgetFillNoiseTables(); }
  void TearDown() override { ForgetFillNoiseTables(); }
};

TEST_F(FillNoiseTest, SeededVolumeKeepsWhiteNoiseOnTheCoarseLatticeAndDisplacesTheRest) {
  // Goldens from the generator seeded with 1: cell (i, j, k) of the white noise is draw i 4096 + j 64 + k;
  // the others were worked out independently from the midpoint rules.
  SetRandomSeed(1);
  FractalVolume v;
  v.Init(64);
  v.Generate();
  EXPECT_FLOAT_EQ(v.Get(0, 0, 0), 41.0f / 32768.0f);  // the first draw after seed 1 is 41
  EXPECT_FLOAT_EQ(v.Get(8, 0, 0), 0.52679443359375f);
  EXPECT_FLOAT_EQ(v.Get(0, 0, 8), 0.82281494140625f);
  EXPECT_FLOAT_EQ(v.Get(8, 8, 8), 0.713134765625f);
  EXPECT_FLOAT_EQ(v.Get(4, 0, 0), -0.1844329833984375f);
  EXPECT_FLOAT_EQ(v.Get(4, 4, 4), 0.2048492431640625f);
  EXPECT_FLOAT_EQ(v.Get(1, 1, 1), 0.3616452217102051f);
  EXPECT_FLOAT_EQ(v.Get(63, 62, 61), 0.280722975730896f);
  EXPECT_EQ(RandomInt(), 8198) << "the volume draws exactly 64^3 + 19 per cube and level";
}

TEST_F(FillNoiseTest, VolumeIndicesWrapBothWays) {
  FractalVolume v;
  v.Init(4);
  v.Set(-1, 5, 3, 2.5f);
  EXPECT_EQ(v.Get(3, 1, 3), 2.5f);
  EXPECT_EQ(v.Get(7, -3, -1), 2.5f);
  EXPECT_EQ(v.Data[3 + 1 * 4 + 3 * 16], 2.5f) << "i varies fastest";
  v.Clear();
  EXPECT_EQ(v.Get(3, 1, 3), 0.0f);
}

TEST_F(FillNoiseTest, VolumeSampleHasPeriodOneOnEveryAxis) {
  SetRandomSeed(5);
  FractalVolume v;
  v.Init(64);
  v.Generate();
  // Dyadic points: x + 1 and z - 3 are exact in single precision, so the samples agree exactly.
  const float exact[][3] = {{0.25f, 0.5f, 0.125f}, {0.015625f, 0.984375f, 0.5f}, {0.0f, 0.0f, 0.0f}, {0.7578125f, 0.3f, 0.125f}};
  for (const auto& p : exact)
    EXPECT_EQ(v.Sample(p[0], p[1], p[2]), v.Sample(p[0] + 1.0f, p[1], p[2] - 3.0f)) << p[0] << " " << p[1] << " " << p[2];
  // Other points differ only by the rounding of x + 1.
  for (float x = -2.0f; x < 2.0f; x += 0.173f)
    EXPECT_NEAR(v.Sample(x, 0.37f * x, 0.61f), v.Sample(x + 1.0f, 0.37f * x, 0.61f - 3.0f), 1e-4f) << x;
  // On a cell corner the sample is the cell.
  EXPECT_FLOAT_EQ(v.Sample(8.0f / 64.0f, 0.0f, 16.0f / 64.0f), v.Get(8, 0, 16));
  EXPECT_NEAR(v.Sample(3.0f / 64.0f, 5.0f / 64.0f, 7.0f / 64.0f), v.Get(3, 5, 7), 1e-6f) << "odd corners too";
}

// The sample reads its eight cells through indices wrapped once per axis; it must equal the trilinear blend
// of the cells Get names, bit for bit, also where a cell index wraps from the last cell to the first (points
// just below a period end, on it, and rounded up onto it) and for a volume whose size is no power of two.
TEST_F(FillNoiseTest, VolumeSampleBlendsTheCellsGetNames) {
  for (const int32_t size : {64, 6}) {
    SetRandomSeed(11);
    FractalVolume v;
    v.Init(size);
    for (int32_t i = 0; i < size; ++i)
      for (int32_t j = 0; j < size; ++j)
        for (int32_t k = 0; k < size; ++k) v.Set(i, j, k, float(RandomInt()) / 32768.0f);
    auto reference = [&](float x, float y, float z) {
      const float N = float(v.Scale);
      const float tx = (x - std::floor(x)) * N, ty = (y - std::floor(y)) * N, tz = (z - std::floor(z)) * N;
      const int32_t i = RoundDownHalf(tx), j = RoundDownHalf(ty), k = RoundDownHalf(tz);
      const float fx = tx - float(i), fy = ty - float(j), fz = tz - float(k);
      auto layer = [&](int32_t kk) {
        const float c000 = v.Get(i, j, kk), c100 = v.Get(i + 1, j, kk), c010 = v.Get(i, j + 1, kk),
                    c110 = v.Get(i + 1, j + 1, kk);
        return c000 + (c100 - c000) * fx + (c010 - c000) * fy + (c110 + c000 - c100 - c010) * fx * fy;
      };
      const float lower = layer(k), upper = layer(k + 1);
      return lower + (upper - lower) * fz;
    };
    const float points[][3] = {{0.0f, 0.0f, 0.0f},         {0.999f, 0.5f, 0.25f},     {0.99999994f, 0.99999994f, 0.99999994f},
                               {-0.0001f, -0.5f, 0.75f},  {0.3f, 0.97f, 0.999999f}, {-3.2f, 7.9f, -0.01f},
                               {1.0f - 0.5f / 64.0f, 0.5f / 6.0f, 5.5f / 6.0f}};
    for (const auto& p : points)
      EXPECT_EQ(v.Sample(p[0], p[1], p[2]), reference(p[0], p[1], p[2]))
          << size << ": " << p[0] << " " << p[1] << " " << p[2];
    for (float t = -1.5f; t < 1.5f; t += 0.0371f)
      EXPECT_EQ(v.Sample(t, 0.83f * t, 1.0f - t), reference(t, 0.83f * t, 1.0f - t)) << size << ": " << t;
  }
}

TEST_F(FillNoiseTest, OctavesBuildTheSharedVolumeOnFirstUse) {
  EXPECT_FALSE(FillNoiseVolume.HasData());
  const float a = FractalOctaves(0.3f, 0.4f, 0.5f);
  ASSERT_TRUE(FillNoiseVolume.HasData());
  EXPECT_EQ(FillNoiseVolume.Size, 64);
  EXPECT_EQ(a, FillNoiseVolume.Octaves(0.3f, 0.4f, 0.5f));
  const float direct = FillNoiseVolume.Sample(0.3f, 0.4f, 0.5f) +
                       0.5f * (FillNoiseVolume.Sample(0.3f * 2.213f, 0.4f * 2.134f, 0.5f * 1.97f) - 0.5f) +
                       0.25f * (FillNoiseVolume.Sample(0.3f * 4.213f, 0.4f * 4.134f, 0.5f * 3.97f) - 0.5f) +
                       0.125f * (FillNoiseVolume.Sample(0.3f * 8.213f, 0.4f * 8.134f, 0.5f * 7.97f) - 0.5f);
  EXPECT_NEAR(a, direct, 1e-4f);
}

TEST_F(FillNoiseTest, MapTilesAndStaysNearTheUnitRange) {
  SetRandomSeed(3);
  EXPECT_FALSE(FractalMap::IsBuilt());
  const float origin = FractalMap::Sample(0.0f, 0.0f);
  ASSERT_TRUE(FractalMap::IsBuilt());
  EXPECT_EQ(origin, FractalMap::Sample(1.0f, 1.0f));
  EXPECT_EQ(origin, FractalMap::Get(0, 0));
  EXPECT_EQ(FractalMap::Sample(0.25f, 0.75f), FractalMap::Sample(-0.75f, 1.75f));
  // Truncated extremes let a cell pass 0..1 only by a hair.
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < FractalMap::kSide * FractalMap::kSide; ++i) {
    lo = std::min(lo, FractalMap::Cells()[i]);
    hi = std::max(hi, FractalMap::Cells()[i]);
  }
  EXPECT_GT(lo, -0.01f);
  EXPECT_LT(hi, 1.01f);
  EXPECT_GT(hi - lo, 0.5f) << "the map spreads over the range";
  // Midway between cells the sample is the mean of the two.
  EXPECT_FLOAT_EQ(FractalMap::Sample(10.5f / 512, 20.0f / 512), (FractalMap::Get(10, 20) + FractalMap::Get(11, 20)) / 2);
  // Negative cells wrap as bits; writes outside are dropped.
  EXPECT_EQ(FractalMap::Get(-1, -512), FractalMap::Get(511, 0));
  const float kept = FractalMap::Get(0, 0);
  FractalMap::Set(512, 0, 99.0f);
  FractalMap::Set(-1, 0, 99.0f);
  EXPECT_EQ(FractalMap::Get(0, 0), kept);
  EXPECT_NE(FractalMap::Get(511, 0), 99.0f);
}

TEST_F(FillNoiseTest, SeededMapGoldens) {
  // Worked out independently from the build rules with the generator seeded with 3 (extremes -10166, 9964).
  SetRandomSeed(3);
  FractalMap::Build(4);
  EXPECT_FLOAT_EQ(FractalMap::Get(0, 0), 0.10715474933385849f);
  EXPECT_FLOAT_EQ(FractalMap::Get(1, 0), 0.12453937530517578f);
  EXPECT_FLOAT_EQ(FractalMap::Get(100, 200), 0.3602812886238098f);
  EXPECT_FLOAT_EQ(FractalMap::Get(511, 511), 0.1311364769935608f);
  EXPECT_FLOAT_EQ(FractalMap::Get(17, 300), 0.41019803285598755f);
  EXPECT_EQ(RandomInt(), 3065) << "the build draws a fixed count";
}

TEST_F(FillNoiseTest, MapImageGoesToTheScratchFolderNeverTheWorkingFolder) {
  // Without a render system nothing can be written at all; what matters is that the working folder never
  // receives the image.
  std::filesystem::remove("fr.bmp");
  SetRandomSeed(3);
  FractalMap::Build(4);
  EXPECT_FALSE(std::filesystem::exists("fr.bmp"));
}

TEST_F(FillNoiseTest, MapVectorReadsTheMapAtItsThreeOffsets) {
  const Vector3D p(0.1f, 0.2f, 0.3f);
  const Vector3D v = FractalMapVector(p);
  EXPECT_EQ(v.x, FractalMap::Sample(0.1f, 0.3f) - 0.5f);
  EXPECT_EQ(v.y, FractalMap::Sample(0.1f + 0.3987f, 0.2f + 0.2341f) - 0.5f);
  EXPECT_EQ(v.z, FractalMap::Sample(0.2f + 0.7987f, 0.3f + 0.4341f) - 0.5f);
}

TEST_F(FillNoiseTest, RandomSymmetricStaysInItsHalfOpenRange) {
  SetRandomSeed(11);
  int lo = 0, hi = 0;
  for (int i = 0; i < 200000; ++i) {
    const int v = RandomSymmetric(8192);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_GE(lo, -8192);
  EXPECT_LT(hi, 8192);
  EXPECT_GT(hi, 8000);
  EXPECT_EQ(RandomSymmetric(0), 0);
}

TEST_F(FillNoiseTest, JitterTableIsSeededAndWrapsNegativeIndices) {
  // Goldens from seed 7: entry k is cos(draw k) / 3, worked out independently.
  SetRandomSeed(7);
  EXPECT_NEAR(LatticeJitter(0), -0.0860338807106018f, 1e-6f);
  EXPECT_NEAR(LatticeJitter(5), 0.3146016299724579f, 1e-6f);
  EXPECT_NEAR(LatticeJitter(1023), 0.3298701047897339f, 1e-6f);
  EXPECT_EQ(LatticeJitter(-1), LatticeJitter(1023));
  EXPECT_EQ(LatticeJitter(1024 + 5), LatticeJitter(5));
  for (int i = 0; i < 1024; ++i) EXPECT_LE(std::fabs(LatticeJitter(i)), 1.0f / 3.0f + 1e-6f) << i;
}

TEST_F(FillNoiseTest, LatticePointsOverThreeAreAtDistanceZero) {
  const float k1 = std::sqrt(2.0f / 3.0f), k2 = std::sqrt(3.0f);
  struct Case {
    int i, j, k;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-2, 3, 1}, {5, -1, -4}};
  for (const Case& c : cases) {
    const Vector3D L(float(c.i) + float(c.j + c.k) / 2, float(c.j) * k2 / 2 + float(c.k) / (2 * k2), float(c.k) * k1);
    EXPECT_NEAR(HexLatticeDistance(L * (1.0f / 3.0f)), 0.0f, 2e-6f) << c.i << " " << c.j << " " << c.k;
  }
  EXPECT_EQ(HexLatticeDistance(Vector3D(1.0f / 3.0f, 0, 0)), 0.0f);
  // Between two neighbours the distance is half their spacing; nowhere is it beyond the packing's hole.
  EXPECT_NEAR(HexLatticeDistance(Vector3D(0.5f / 3.0f, 0, 0)), 0.5f, 1e-5f);
  for (float t = 0; t < 2; t += 0.0371f) EXPECT_LT(HexLatticeDistance(Vector3D(t, 0.7f * t, 0.3f - t)), 0.72f) << t;
}

TEST_F(FillNoiseTest, ZeroShiftLatticeEqualsTheHexLattice) {
  for (float t = -1; t < 1; t += 0.0913f) {
    const Vector3D p(t, 0.3f + t * 0.5f, 0.77f * t);
    EXPECT_EQ(LatticeDistance(p, 0.0f), HexLatticeDistance(p)) << t;
  }
  // A shift moves the spheres: somewhere the distances differ.
  bool differs = false;
  for (float t = -1; t < 1; t += 0.0913f) differs |= LatticeDistance(Vector3D(t, t, t), 0.5f) != HexLatticeDistance(Vector3D(t, t, t));
  EXPECT_TRUE(differs);
}

}  // namespace
