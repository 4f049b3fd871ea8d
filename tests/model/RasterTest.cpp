// The texture-space scan converter and its two operations, and the texture holder's sampler.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "model/RasterOp.h"

namespace {
class Recorder : public RasterOp {
 public:
  struct Hit {
    int x, y;
    float z, w1, w2;
  };
  std::vector<Hit> hits;
  void PutTexel(int x, int y, float z, float w1, float w2) override { hits.push_back({x, y, z, w1, w2}); }
  std::set<std::pair<int, int>> Pixels() const {
    std::set<std::pair<int, int>> s;
    for (auto& h : hits) s.insert({h.x, h.y});
    return s;
  }
};
}  // namespace

TEST(RasterOpTest, CoversPixelsWhoseCentreLiesInsideLeftEndExcluded) {
  Recorder r;
  r.RasterizeTriangle(0, 0, 0, 4, 0, 0, 0, 4, 0);
  auto p = r.Pixels();
  // Row 0 is sampled at 0.5001: the span is 0 .. 3.4999, so columns 0, 1, 2.
  EXPECT_TRUE(p.count({0, 0}) && p.count({1, 0}) && p.count({2, 0}));
  EXPECT_FALSE(p.count({3, 0}));
  // Row 3: span 0 .. 0.4999, no pixel; row 4 has no crossing.
  for (int x = -1; x < 5; ++x) {
    EXPECT_FALSE(p.count({x, 3}));
    EXPECT_FALSE(p.count({x, 4}));
  }
  EXPECT_EQ(p.size(), 3u + 2u + 1u);
}

TEST(RasterOpTest, InterpolatesBarycentricWeightsAndDepth) {
  Recorder r;
  r.RasterizeTriangle(0, 0, 1, 8, 0, 3, 0, 8, 5);
  ASSERT_FALSE(r.hits.empty());
  for (auto& h : r.hits) {
    const float x = h.x + 0.5f, y = h.y + 0.5001f;
    EXPECT_NEAR(h.w1, x / 8, 1e-4);
    EXPECT_NEAR(h.w2, y / 8, 1e-4);
    EXPECT_NEAR(h.z, 1 * (1 - h.w1 - h.w2) + 3 * h.w1 + 5 * h.w2, 1e-4);
  }
}

TEST(RasterOpTest, ARowWindowGivesExactlyThoseRowsOfTheWholeScan) {
  struct Case {
    float x0, y0, x1, y1, x2, y2;
    int64_t first, end;
  } cases[] = {
      {0.3f, 0.2f, 37.9f, 5.1f, 11.4f, 29.7f, 8, 16},       // a window inside the triangle
      {0.3f, 0.2f, 37.9f, 5.1f, 11.4f, 29.7f, -50, 3},      // reaching above it
      {0.3f, 0.2f, 37.9f, 5.1f, 11.4f, 29.7f, 27, 500},     // reaching below it
      {-3.5f, -7.25f, 12.0f, 2.5f, 4.0f, 9.5f, -4, 0},      // negative rows
      {0.3f, 0.2f, 37.9f, 5.1f, 11.4f, 29.7f, 40, 48},      // beyond it: nothing
      {0.3f, 0.2f, 37.9f, 5.1f, 11.4f, 29.7f, 12, 12},      // an empty window
  };
  for (const Case& c : cases) {
    Recorder whole, window;
    whole.RasterizeTriangle(c.x0, c.y0, 1, c.x1, c.y1, 2, c.x2, c.y2, 3);
    window.RasterizeTriangleRows(c.x0, c.y0, 1, c.x1, c.y1, 2, c.x2, c.y2, 3, c.first, c.end);
    std::vector<Recorder::Hit> expected;
    for (const auto& h : whole.hits)
      if (h.y >= c.first && h.y < c.end) expected.push_back(h);
    ASSERT_EQ(window.hits.size(), expected.size()) << c.first << ".." << c.end;
    for (size_t i = 0; i < expected.size(); ++i) {
      // Bit for bit: a band of a bake must hold what the whole scan would have written.
      EXPECT_EQ(window.hits[i].x, expected[i].x);
      EXPECT_EQ(window.hits[i].y, expected[i].y);
      EXPECT_EQ(std::memcmp(&window.hits[i].w1, &expected[i].w1, sizeof(float)), 0);
      EXPECT_EQ(std::memcmp(&window.hits[i].w2, &expected[i].w2, sizeof(float)), 0);
      EXPECT_EQ(std::memcmp(&window.hits[i].z, &expected[i].z, sizeof(float)), 0);
    }
  }
}

TEST(RasterOpTest, DegenerateTrianglesCoverNothing) {
  Recorder flat, line;
  flat.RasterizeTriangle(0, 2, 0, 5, 2, 0, 9, 2, 0);
  line.RasterizeTriangle(0, 0, 0, 4, 4, 0, 8, 8, 0);
  EXPECT_TRUE(flat.hits.empty());
  EXPECT_TRUE(line.hits.empty());
}

TEST(RasterOpTest, PixelCentreOnTheRightEndIsCoveredOnTheLeftEndNot) {
  // In row 0 (sampled at 0.5001) the span runs from 0.5 (the vertical left edge) to 2.5 (the right vertex).
  Recorder r;
  r.RasterizeTriangle(0.5f, -10, 0, 0.5f, 10, 0, 2.5f, 0.5001f, 0);
  std::set<int> row0;
  for (auto& h : r.hits)
    if (h.y == 0) row0.insert(h.x);
  EXPECT_EQ(row0, (std::set<int>{1, 2}));
}

TEST(TexRastTest, CountsRowsFromTheBottomAndWraps) {
  TexBuffer buffer;
  std::vector<uint32_t> pixels(16 * 16, 0);
  buffer.SetPixels(16, 16, pixels.data());
  TexRast r;
  r.Target = &buffer;
  r.Color = 0xFF00FF00;
  r.PutTexel(3, -1, 0, 0, 0);
  r.PutTexel(4, 0, 0, 0, 0);
  EXPECT_EQ(buffer.Pixels[0 * 16 + 3], 0xFF00FF00u);   // y = -1: the top row
  EXPECT_EQ(buffer.Pixels[15 * 16 + 4], 0xFF00FF00u);  // y = 0: the bottom row
}

TEST(RastUvIntrsTest, CountsHitsOnCoveredTexels) {
  RastUvIntrs r;
  for (int i = 0; i < 3; ++i) r.PutTexel(5, 7, 0, 0, 0);
  EXPECT_EQ(r.Overlaps, 2);
  r.PutTexel(5 + 512, 7 - 512, 0, 0, 0);  // wraps onto the same texel
  EXPECT_EQ(r.Overlaps, 3);
  // A dense layout's count stays at its largest value instead of turning negative.
  r.Overlaps = std::numeric_limits<int32_t>::max() - 1;
  for (int i = 0; i < 3; ++i) r.PutTexel(5, 7, 0, 0, 0);
  EXPECT_EQ(r.Overlaps, std::numeric_limits<int32_t>::max());
}

TEST(TexBufferTest, BilinearSampleWrapsAndFlipsV) {
  TexBuffer empty;
  Vector4D e = empty.SampleBilinear(0.3f, 0.3f);
  EXPECT_EQ(e.x, 1.0f);
  EXPECT_EQ(e.w, 1.0f);
  std::vector<uint32_t> pixels(4 * 4);
  for (int i = 0; i < 16; ++i) pixels[size_t(i)] = uint32_t(i * 10);
  TexBuffer b;
  b.SetPixels(4, 4, pixels.data());
  EXPECT_EQ(b.SampleBilinear(0, 1).x, 0.0f);  // pixel (0, 0)
  EXPECT_EQ(b.SampleBilinear(1, 1).x, 0.0f);  // wraps to (0, 0)
  EXPECT_EQ(b.SampleBilinear(0.25f, 1).x, 10.0f);
  // Half way between pixel (0, 0) and (1, 0).
  EXPECT_FLOAT_EQ(b.SampleBilinear(0.125f, 1).x, 5.0f);
}

TEST(TexBufferTest, SetPixelMarksItsTileDirty) {
  std::vector<uint32_t> pixels(128 * 128, 0);
  TexBuffer b;
  b.SetPixels(128, 128, pixels.data());
  b.SetPixelValue(0.75f, 0.75f, 0x12345678);
  // v flipped: row (1 - 0.75) * 128 = 32, column 96.
  EXPECT_EQ(b.Pixels[32 * 128 + 96], 0x12345678u);
  EXPECT_EQ(b.DirtyTiles[1 + 0 * 2], 1);
  EXPECT_EQ(b.DirtyTiles[0], 0);
}
