// The packer's triangle rasteriser: rows, corners and columns.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "uv_tool/Rasterizator.h"

namespace {

struct Recorder : Rasterizator {
  std::map<std::pair<int, int>, int> hits;  // cell -> times reported
  std::set<std::pair<int, int>> edges;      // cells reported with the edge flag
  void PutCell(int32_t x, int32_t y, int32_t) override {
    ++hits[{x, y}];
    if (EdgeFlag) edges.insert({x, y});
  }
  std::set<std::pair<int, int>> Cells() const {
    std::set<std::pair<int, int>> out;
    for (auto& [c, n] : hits) out.insert(c);
    return out;
  }
};

using CellSet = std::set<std::pair<int, int>>;

TEST(Rasterizator, DownIsTheFloorButJustBelowAnInteger) {
  EXPECT_EQ(RasterDown(2.0), 2);
  EXPECT_EQ(RasterDown(2.7), 2);
  EXPECT_EQ(RasterDown(-0.2), -1);
  EXPECT_EQ(RasterDown(3.0 - 1e-12), 3);
}

TEST(Rasterizator, AThinTriangleIsCoveredThroughTheColumnsPass) {
  // Between y = 0.6 and 0.9 no row centre lies inside: the rows pass reports nothing.
  const RasterVertex a{0.0f, 0.6f, 0}, b{5.0f, 0.9f, 0}, c{0.0f, 0.9f, 0};
  Recorder rows;
  rows.ScanTriangle(a, b, c, false);
  EXPECT_TRUE(rows.hits.empty());
  Recorder all;
  all.RasterizeTriangle(a, b, c);
  EXPECT_EQ(all.Cells(), (CellSet{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
  EXPECT_FALSE(all.EdgeFlag);
}

TEST(Rasterizator, ACornerOnARowCentreIsMetByOneEdgeOnly) {
  // The flat bottom lies on the centre of row 0: of the edges meeting at (0, 0.5) only the one starting
  // there counts, so row 0 reports the single cell at the end of the edge leaving (4, 0.5).
  Recorder rows;
  rows.ScanTriangle({2.0f, 3.0f, 0}, {0.0f, 0.5f, 0}, {4.0f, 0.5f, 0}, false);
  CellSet row0;
  for (auto& [c, n] : rows.hits)
    if (c.second == 0) row0.insert(c);
  EXPECT_EQ(row0, (CellSet{{4, 0}}));
}

TEST(Rasterizator, SpansMarkTheirEndsAndCornersAsEdges) {
  Recorder r;
  r.RasterizeTriangle({0.5f, 0.5f, 0}, {6.5f, 0.5f, 0}, {0.5f, 6.5f, 0});
  EXPECT_TRUE(r.edges.count({0, 3}));  // first cell of a row span
  EXPECT_TRUE(r.edges.count({6, 0}));  // a corner
  EXPECT_FALSE(r.edges.count({1, 1}));
  EXPECT_GT(r.hits[std::make_pair(0, 0)], 1);  // rows, corner and columns all meet it
}

TEST(Rasterizator, NegativeCoordinatesGiveNegativeCells) {
  Recorder r;
  r.RasterizeTriangle({-3.5f, -2.5f, 0}, {-1.0f, -2.5f, 0}, {-2.0f, -0.2f, 0});
  ASSERT_FALSE(r.hits.empty());
  for (auto& [c, n] : r.hits) {
    EXPECT_LT(c.first, 0);
    EXPECT_LT(c.second, 0);
  }
  EXPECT_TRUE(r.hits.count({-4, -3}));
}

TEST(Rasterizator, AttributesInterpolateAlongTheSpan) {
  std::map<std::pair<int, int>, int> attr;
  struct A : Rasterizator {
    std::map<std::pair<int, int>, int>* out;
    void PutCell(int32_t x, int32_t y, int32_t a) override { (*out)[{x, y}] = a; }
  } r;
  r.out = &attr;
  r.ScanTriangle({0.0f, 0.0f, 0}, {10.0f, 0.0f, 100}, {0.0f, 2.0f, 0}, false);
  EXPECT_EQ(attr[std::make_pair(0, 0)], 5);
  EXPECT_NEAR(attr[std::make_pair(4, 0)], 45, 1);
}

TEST(TextureRasterisator, CellsWithoutASourceTextureArePlainGreen) {
  struct Sink : TextureRasterisator {
    std::set<uint32_t> colours;
    int count = 0;
    void PutColor(int32_t, int32_t, int32_t, uint32_t c) override {
      colours.insert(c);
      ++count;
    }
  } s;
  s.RasterizeTextured({0, 0, 0, 0, 0}, {3, 0, 0, 1, 0}, {0, 3, 0, 0, 1}, 0);
  EXPECT_GT(s.count, 0);
  EXPECT_EQ(s.colours, (std::set<uint32_t>{0xFF00FF00u}));
  EXPECT_EQ(s.SamplerIndex, -1);
  EXPECT_EQ(s.Dest[1].u, 1.0f);
}

}  // namespace
