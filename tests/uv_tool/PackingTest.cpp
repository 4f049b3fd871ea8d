// Islands, their cell grids and the packing into the packing grid (512 x 512, and 1024 x 1024 for small
// islands).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "math/Random.h"
#include "platform/win/Thread.h"
#include "support/TestSupport.h"
#include "uv/EdgeHash.h"
#include "uv_tool/UnWrapper.h"

namespace {

// An island of two triangles covering [u0, u0 + w] x [v0, v0 + h].
OneCluster* Rect(float w, float h, float u0 = 0, float v0 = 0) {
  auto* c = new OneCluster;
  const float corners[4][2] = {{u0, v0}, {u0 + w, v0}, {u0 + w, v0 + h}, {u0, v0 + h}};
  for (int k = 0; k < 4; ++k) {
    ClusterVertex v;
    v.SourceVertex = k;
    v.U = corners[k][0];
    v.V = corners[k][1];
    c->AddVertex(v);
  }
  ClusterTriangle t;
  t.V[0] = 0, t.V[1] = 1, t.V[2] = 2;
  c->AddTriangle(t);
  t.V[1] = 2, t.V[2] = 3;
  c->AddTriangle(t);
  return c;
}

std::set<std::pair<int, int>> PlacedCells(const OneCluster& c) {
  std::set<std::pair<int, int>> out;
  for (int32_t i = 0; i < c.Cells.GetAmount(); ++i) out.insert({c.Cells.Values[i].PlacedX, c.Cells.Values[i].PlacedY});
  return out;
}

class Packing : public testing::Test {
 protected:
  void SetUp() override { SetRandomSeed(7); }
  void TearDown() override { EXPECT_TRUE(testing_support::TakeAssertions().empty()); }
};

TEST_F(Packing, GridKeepsAMarginAndGrowsTheIslandByOneCell) {
  std::unique_ptr<OneCluster> c(Rect(1, 1));
  c->BuildGrid(10, 10, 1, 1);
  // Grid points span 0..10: cells -2 .. 13 across (three of margin on the right), -2 .. 12 down.
  EXPECT_EQ(c->X0, -2);
  EXPECT_EQ(c->X1, 13);
  EXPECT_EQ(c->Y0, -2);
  EXPECT_EQ(c->Y1, 12);
  EXPECT_EQ(c->Width, 16);
  EXPECT_EQ(c->Height, 15);
  EXPECT_EQ(c->Centre[0], 6);
  EXPECT_EQ(c->Centre[1], 5);
  EXPECT_NE(c->Colour, 0xFF0000FFu);
  EXPECT_EQ(c->Colour >> 24, 0xFFu);
  // The rasterised square covers cells -1 .. 9; grown by one cell: -2 .. 10 both ways.
  std::set<std::pair<int, int>> cells;
  for (int32_t i = 0; i < c->Cells.GetAmount(); ++i) cells.insert({c->Cells[i].X, c->Cells[i].Y});
  EXPECT_EQ(int(cells.size()), c->Cells.GetAmount());
  EXPECT_EQ(c->Cells.GetAmount(), 13 * 13);
  EXPECT_TRUE(cells.count({-2, -2}));
  EXPECT_TRUE(cells.count({10, 10}));
  EXPECT_FALSE(cells.count({11, 11}));
  EXPECT_FALSE(cells.count({12, 5}));
  EXPECT_FLOAT_EQ(c->Vertices[2].GridX, 9.5f);
}

TEST_F(Packing, AnIslandWiderThan1024CellsHasNoGrid) {
  std::unique_ptr<OneCluster> c(Rect(3, 1));
  c->BuildGrid(512, 512, 1, 1);
  EXPECT_EQ(c->Width, -1);
  EXPECT_EQ(c->Height, 517);
  EXPECT_EQ(c->Cells.GetAmount(), 0);
}

TEST_F(Packing, AnIslandWithoutVerticesIsLeftOut) {
  ClusterSet set;
  set.GridW = set.GridH = 512;
  set.Clusters.Add(new OneCluster);
  set.Clusters.Add(Rect(1, 1));
  EXPECT_TRUE(set.Pack());
  OneCluster* placed = set.Clusters[0];
  ASSERT_EQ(placed->Vertices.GetAmount(), 4);
  EXPECT_GT(placed->Cells.GetAmount(), 0);
  EXPECT_EQ(set.Clusters[1]->Cells.GetAmount(), 0);
}

TEST_F(Packing, ASingleIslandLiesAgainstTheCorner) {
  ClusterSet set;
  set.GridW = set.GridH = 512;
  set.Clusters.Add(Rect(2, 1));
  ASSERT_TRUE(set.Pack());
  const auto cells = PlacedCells(*set.Clusters[0]);
  int minX = 1 << 30, minY = 1 << 30;
  for (auto [x, y] : cells) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    ASSERT_LT(x, 512);
    ASSERT_LT(y, 512);
  }
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(minY, 0);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_GT(set.Clusters[0]->Vertices[i].PlacedU, 0.0f);
    EXPECT_GT(set.Clusters[0]->Vertices[i].PlacedV, 0.0f);
  }
  // The search ends on a fill ratio: the island is not tiny in its grid.
  EXPECT_GT(GetPackGrid().TotalCells, 512 * 512 / 4);
}

TEST_F(Packing, LargestFirstByAnUnstableExchangeSort) {
  ClusterSet set;
  set.GridW = set.GridH = 512;
  OneCluster* a = Rect(1, 1);
  OneCluster* b = Rect(1, 1, 5, 5);
  OneCluster* c = Rect(2, 2);
  set.Clusters.Add(a);
  set.Clusters.Add(b);
  set.Clusters.Add(c);
  ASSERT_TRUE(set.Pack());
  EXPECT_EQ(set.Clusters[0], c);
  EXPECT_EQ(set.Clusters[1], b);
  EXPECT_EQ(set.Clusters[2], a);
}

TEST_F(Packing, PlacedIslandsNeverShareACell) {
  ClusterSet set;
  set.GridW = set.GridH = 512;
  for (int i = 0; i < 6; ++i) set.Clusters.Add(Rect(1.0f + 0.3f * float(i), 1.0f + 0.1f * float(i % 3)));
  ASSERT_TRUE(set.Pack());
  std::set<std::pair<int, int>> all;
  size_t total = 0;
  for (int32_t i = 0; i < set.Clusters.GetAmount(); ++i) {
    const auto cells = PlacedCells(*set.Clusters[i]);
    total += cells.size();
    all.insert(cells.begin(), cells.end());
    for (auto [x, y] : cells) ASSERT_EQ(GetPackGrid().Owner[size_t(x) + size_t(y) * 512], set.Clusters[i]);
  }
  EXPECT_EQ(all.size(), total);
}

// The island's own (rasterised) cells at their placed positions.
std::vector<std::pair<int, int>> PlacedOwnCells(const OneCluster& c) {
  std::vector<std::pair<int, int>> out;
  for (int32_t i = 0; i < c.Cells.GetAmount(); ++i) {
    const ClusterCell& cell = c.Cells.Values[i];
    if (c.GridValue[size_t(cell.X - c.X0) + size_t(cell.Y - c.Y0) * size_t(c.Width)] != 0)
      out.push_back({cell.PlacedX, cell.PlacedY});
  }
  return out;
}

// The least distance (max(|dx|, |dy|), in cells) between the own cells of two different islands of a packed
// set, looked for within `window` cells of every cell; more than `window` when none is that close.
int ClosestOtherIsland(const ClusterSet& set, int window) {
  std::vector<std::vector<std::pair<int, int>>> own;
  for (int32_t i = 0; i < set.Clusters.GetAmount(); ++i) own.push_back(PlacedOwnCells(*set.Clusters[i]));
  // Each placed cell marked with its island on a map of the layout.
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
  for (const auto& cells : own)
    for (auto [x, y] : cells) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  if (x0 > x1) return window + 1;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  std::vector<int> owner(size_t(w) * size_t(h), -1);
  for (size_t a = 0; a < own.size(); ++a)
    for (auto [x, y] : own[a]) {
      int& o = owner[size_t(x - x0) + size_t(y - y0) * size_t(w)];
      if (o != -1) return 0;  // two islands on one cell
      o = int(a);
    }
  int closest = window + 1;
  for (size_t a = 0; a < own.size(); ++a)
    for (auto [x, y] : own[a])
      for (int dy = -window; dy <= window; ++dy)
        for (int dx = -window; dx <= window; ++dx) {
          const int bx = x + dx - x0, by = y + dy - y0;
          if (bx < 0 || by < 0 || bx >= w || by >= h) continue;
          const int o = owner[size_t(bx) + size_t(by) * size_t(w)];
          if (o >= 0 && o != int(a)) closest = std::min(closest, std::max(std::abs(dx), std::abs(dy)));
        }
  return closest;
}

TEST_F(Packing, PlacedIslandsKeepTwoFreeCellsBetweenThem) {
  // Islands of mixed shapes packed tightly: the margins of two neighbours touch, their own cells never
  // come closer than two free cells (the gap the texture's mip levels need).
  ClusterSet set;
  set.GridW = set.GridH = 512;
  for (int i = 0; i < 24; ++i) set.Clusters.Add(Rect(1.0f + 0.37f * float(i % 5), 0.4f + 0.21f * float(i % 7)));
  ASSERT_TRUE(set.Pack());
  const int gap = 1 + 2 * kIslandMargin;
  EXPECT_EQ(ClosestOtherIsland(set, gap + 1), gap);
}

// On a 1024 grid small islands are packed at last on the whole grid, with a margin of two of its cells: the
// gap between them is the same width of the texture as on a 512 grid. Large islands stay on the search's
// 512 grid.
TEST_F(Packing, OnAFinerGridSmallIslandsKeepTheSameGapInTexels) {
  {
    ClusterSet set;
    set.GridW = set.GridH = 1024;
    for (int i = 0; i < 150; ++i) set.Clusters.Add(Rect(1.0f + 0.37f * float(i % 5), 0.4f + 0.21f * float(i % 7)));
    ASSERT_TRUE(set.Pack());
    EXPECT_EQ(GetPackGrid().Width, 1024);
    EXPECT_EQ(set.Clusters[0]->Margin, 2);
    const int gap = 1 + 2 * IslandMarginCells(1024);
    EXPECT_EQ(gap, 5) << "four free cells of 1024: two of 512";
    EXPECT_EQ(ClosestOtherIsland(set, gap + 1), gap);
  }
  {
    ClusterSet set;
    set.GridW = set.GridH = 1024;
    for (int i = 0; i < 6; ++i) set.Clusters.Add(Rect(1.0f + 0.3f * float(i), 1.0f + 0.1f * float(i % 3)));
    ASSERT_TRUE(set.Pack());
    EXPECT_EQ(GetPackGrid().Width, 512) << "six large islands";
    EXPECT_EQ(ClosestOtherIsland(set, 4), 1 + 2 * kIslandMargin);
  }
}

TEST_F(Packing, TheScaleIsRefinedUntilALittleMoreFailsToFit) {
  // After the search the scale is within a few per cent of one at which the islands no longer fit, so the
  // layout fills its grid well.
  ClusterSet set;
  set.GridW = set.GridH = 512;
  for (int i = 0; i < 12; ++i) set.Clusters.Add(Rect(1.0f + 0.5f * float(i % 4), 1.0f + 0.25f * float(i % 3)));
  ASSERT_TRUE(set.Pack());
  const float scale = set.Clusters[0]->Scale[0];
  const int32_t cells = GetPackGrid().TotalCells;
  EXPECT_GT(cells, 512 * 512 / 2);
  float larger = scale * 1.08f;
  EXPECT_FALSE(GetPackGrid().PackAtScale(set.Clusters, larger));
  float same = scale;
  EXPECT_TRUE(GetPackGrid().PackAtScale(set.Clusters, same));
}

TEST_F(Packing, WithoutCellsEveryAttemptSucceedsAndTheSearchStopsAfterTwo) {
  ClusterSet set;
  set.GridW = set.GridH = 512;
  EXPECT_TRUE(set.Pack());
  EXPECT_EQ(GetPackGrid().Attempts, 2);  // scales 1.0 and 1.15
  DynArray<OneCluster*, 15> none;
  float s = 1.15f;
  EXPECT_TRUE(GetPackGrid().PackAtScale(none, s));
  EXPECT_EQ(s, 1.15f);
}

TEST_F(Packing, IslandsThatFitAtNoScaleEndInAReportedFailure) {
  // However small, an island keeps its one-cell margin: at least 3 x 3 cells. 120 of them never share
  // 32 x 32 (at most 10 x 10 such blocks fit).
  ClusterSet set;
  set.GridW = set.GridH = 32;
  for (int i = 0; i < 120; ++i) set.Clusters.Add(Rect(1, 1));
  EXPECT_FALSE(set.Pack());
  EXPECT_EQ(GetPackGrid().Attempts, kMaxPackAttempts);
}

// The layout of last resort: islands of mixed sizes and places that fit at no scale each get a slot of
// their own, none overlapping another, all inside the grid and all at one scale.
TEST_F(Packing, IslandsThatFitAtNoScaleAreLaidOutInRowsAtOneScale) {
  ClusterSet set;
  set.GridW = set.GridH = 32;
  for (int i = 0; i < 120; ++i) set.Clusters.Add(Rect(1.0f + float(i % 3), 1.0f + float(i % 5) / 2, float(i), -7.0f));
  ASSERT_FALSE(set.Pack());
  set.LayOutInRows();
  struct Box {
    float u0, v0, u1, v1;
  };
  std::vector<Box> boxes;
  std::set<float> scales;
  for (int32_t i = 0; i < set.Clusters.GetAmount(); ++i) {
    const OneCluster& c = *set.Clusters[i];
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    for (int32_t k = 0; k < c.Vertices.GetAmount(); ++k) {
      const ClusterVertex& v = c.Vertices[k];
      b = {std::min(b.u0, v.PlacedU), std::min(b.v0, v.PlacedV), std::max(b.u1, v.PlacedU), std::max(b.v1, v.PlacedV)};
    }
    EXPECT_GE(b.u0, 0.0f);
    EXPECT_GE(b.v0, 0.0f);
    EXPECT_LE(b.u1, 32.0f);
    EXPECT_LE(b.v1, 32.0f);
    const float across = c.Vertices[2].U - c.Vertices[0].U;  // the Rect's own width
    scales.insert(std::round((b.u1 - b.u0) / across * 1000.0f));
    boxes.push_back(b);
  }
  EXPECT_EQ(scales.size(), 1u) << "every island at the same texel density";
  for (size_t a = 0; a < boxes.size(); ++a)
    for (size_t b = a + 1; b < boxes.size(); ++b) {
      const bool apart = boxes[a].u1 <= boxes[b].u0 || boxes[b].u1 <= boxes[a].u0 ||
                         boxes[a].v1 <= boxes[b].v0 || boxes[b].v1 <= boxes[a].v0;
      EXPECT_TRUE(apart) << "islands " << a << " and " << b << " overlap";
    }
}

TEST_F(Packing, AnIslandThatFitsOnlyTurnedIsPlacedTurned) {
  PackGrid grid;
  grid.Allocate(64, 20);
  std::unique_ptr<OneCluster> c(Rect(1, 4));
  c->BuildGrid(8, 8, 1, 1);  // 8 x 32 cells before the margin: too tall for 20 rows
  ASSERT_GT(c->Height, 20);
  ASSERT_TRUE(grid.PlaceCluster(*c));
  EXPECT_EQ(c->Orientation[0], 0);
  EXPECT_EQ(c->Orientation[3], 0);
  for (auto [x, y] : PlacedCells(*c)) {
    EXPECT_LT(x, 64);
    EXPECT_LT(y, 20);
  }
}

// An island made of axis-aligned rectangles (u0, v0, u1, v1), each two triangles of its own.
OneCluster* Shape(const std::vector<std::array<float, 4>>& rects) {
  auto* c = new OneCluster;
  for (const auto& r : rects) {
    const int32_t base = c->Vertices.GetAmount();
    const float corners[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
    for (const auto& k : corners) {
      ClusterVertex v;
      v.U = k[0];
      v.V = k[1];
      c->AddVertex(v);
    }
    ClusterTriangle t;
    t.V[0] = base, t.V[1] = base + 1, t.V[2] = base + 2;
    c->AddTriangle(t);
    t.V[1] = base + 2, t.V[2] = base + 3;
    c->AddTriangle(t);
  }
  return c;
}

// The area of triangle (x, y) inside the cell [i, i + 1) x [j, j + 1): the triangle clipped by the cell's
// four sides in turn.
double AreaInCell(const double* x, const double* y, int i, int j) {
  std::vector<std::pair<double, double>> poly = {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}};
  // Half-planes: value >= 0 keeps the point.
  const std::array<std::function<double(double, double)>, 4> sides = {
      [&](double px, double) { return px - i; }, [&](double px, double) { return i + 1 - px; },
      [&](double, double py) { return py - j; }, [&](double, double py) { return j + 1 - py; }};
  for (const auto& side : sides) {
    std::vector<std::pair<double, double>> out;
    for (size_t k = 0; k < poly.size(); ++k) {
      const auto a = poly[k], b = poly[(k + 1) % poly.size()];
      const double fa = side(a.first, a.second), fb = side(b.first, b.second);
      if (fa >= 0) out.push_back(a);
      if ((fa >= 0) != (fb >= 0)) {
        const double t = fa / (fa - fb);
        out.push_back({a.first + (b.first - a.first) * t, a.second + (b.second - a.second) * t});
      }
    }
    poly = std::move(out);
    if (poly.size() < 3) return 0;
  }
  double area = 0;
  for (size_t k = 0; k < poly.size(); ++k) {
    const auto a = poly[k], b = poly[(k + 1) % poly.size()];
    area += a.first * b.second - b.first * a.second;
  }
  return std::fabs(area) / 2;
}

// An island's own cells are exactly the cells its triangles cover with some area: slivers thinner than a
// cell, a corner clipped off a cell, corners on cell lines, edges along cell lines. Its cells are those
// own cells grown by the margin of its grid (1 cell on a 512 grid, 2 on a 1024 one: the same width of the
// final texture), and nothing else.
TEST_F(Packing, OwnCellsAreTheTrianglesTrueCoverageGrownByTheMargin) {
  struct Case {
    const char* name;
    std::vector<std::array<float, 4>> rects;  // island shape in (u, v)
    int32_t grid;
    float scale;
    bool slant;
  } cases[] = {
      {"sliver thinner than a cell", {{0, 0, 1, 0.003f}}, 512, 1.0f, true},
      {"slanted L, finer grid", {{0, 0, 0.05f, 0.01f}, {0, 0.01f, 0.013f, 0.041f}}, 1024, 1.0f, true},
      // Grid points 8 u - 0.5: the second rectangle spans x 1 .. 3 and y 1 .. 2 exactly on cell lines.
      {"edges and corners on cell lines", {{0, 0, 0.0625f, 0.0625f}, {0.1875f, 0.1875f, 0.4375f, 0.3125f}}, 8, 1.0f, false},
      {"odd sizes", {{0, 0, 0.37f, 0.11f}, {0.37f, 0.02f, 0.51f, 0.29f}}, 64, 0.7f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<OneCluster> island(Shape(c.rects));
    // Turned a little, the island's edges cross the cells at a slant.
    if (c.slant)
      for (int32_t i = 0; i < island->Vertices.GetAmount(); ++i) {
        ClusterVertex& v = island->Vertices.Values[i];
        const float u = v.U, w = v.V;
        v.U = 0.96f * u - 0.28f * w + 0.5f;
        v.V = 0.28f * u + 0.96f * w + 0.5f;
      }
    island->BuildGrid(c.grid, c.grid, c.scale, c.scale);
    ASSERT_GT(island->Width, 0);
    EXPECT_EQ(island->Margin, IslandMarginCells(c.grid));
    std::set<std::pair<int, int>> want;
    for (int32_t t = 0; t < island->Triangles.GetAmount(); ++t) {
      double x[3], y[3];
      for (int k = 0; k < 3; ++k) {
        x[k] = island->Vertices[island->Triangles[t].V[k]].GridX;
        y[k] = island->Vertices[island->Triangles[t].V[k]].GridY;
      }
      for (int j = int(std::floor(*std::min_element(y, y + 3))) - 1; j <= int(*std::max_element(y, y + 3)) + 1; ++j)
        for (int i = int(std::floor(*std::min_element(x, x + 3))) - 1; i <= int(*std::max_element(x, x + 3)) + 1; ++i)
          if (AreaInCell(x, y, i, j) > 1e-9) want.insert({i, j});
    }
    std::set<std::pair<int, int>> own;
    for (int32_t y = 0; y < island->Height; ++y)
      for (int32_t x = 0; x < island->Width; ++x)
        if (island->GridValue[size_t(x) + size_t(y) * size_t(island->Width)]) own.insert({island->X0 + x, island->Y0 + y});
    EXPECT_EQ(own, want);
    std::set<std::pair<int, int>> grown, cells;
    const int m = island->Margin;
    for (auto [x, y] : own)
      for (int dy = -m; dy <= m; ++dy)
        for (int dx = -m; dx <= m; ++dx) grown.insert({x + dx, y + dy});
    for (int32_t i = 0; i < island->Cells.GetAmount(); ++i) cells.insert({island->Cells[i].X, island->Cells[i].Y});
    EXPECT_EQ(int(cells.size()), island->Cells.GetAmount()) << "every cell once";
    EXPECT_EQ(cells, grown);
  }
}

struct PlaceFound {
  int32_t x = 0, y = 0, k = -1;
};

// The placement rule tested cell by cell: shells max(x, y) = p from the corner, in each the column (p, q)
// by rising q then the row (r, p) by falling r; a free cell where some orientation fits (the first in table
// order) is kept when nearer to the corner than the best so far; the first shell that kept one ends it.
PlaceFound PlaceByTheRule(const PackGrid& grid, const OneCluster& island) {
  PlaceFound best;
  int64_t nearest = 100000000;
  auto consider = [&](int32_t x, int32_t y) {
    if (x >= grid.Width || y >= grid.Height || grid.Value[size_t(x) + size_t(y) * size_t(grid.Width)] != 0) return;
    const int64_t d = int64_t(x) * x + int64_t(y) * y;
    if (d >= nearest) return;
    for (int32_t k = 0; k < 8; ++k)
      if (grid.Fits(island, x, y, PackOrientations[k])) {
        nearest = d;
        best = {x, y, k};
        return;
      }
  };
  for (int32_t p = 0; p < std::max(grid.Width, grid.Height); ++p) {
    for (int32_t q = 0; q <= p; ++q) consider(p, q);
    for (int32_t r = p - 1; r >= 0; --r) consider(r, p);
    if (best.k >= 0) break;
  }
  return best;
}

TEST_F(Packing, EveryIslandGoesWhereTheCellByCellRulePutsIt) {
  // Islands of assorted shapes (solid, L-shaped, hollow in the middle so no square lies around their
  // centre, long and thin) placed one after another into a part-filled grid that is wider than tall; each
  // placement must be the rule's, and the grid it leaves is the next one's start.
  const std::vector<std::vector<std::array<float, 4>>> shapes = {
      {{0, 0, 1, 1}},
      {{0, 0, 3, 1}, {0, 1, 1, 3}},
      {{0, 0, 3, 0.6f}, {0, 0.6f, 0.6f, 3}, {2.4f, 0.6f, 3, 3}},
      {{0, 0, 5, 0.4f}},
      {{0, 0, 2, 2}, {2, 0.5f, 3, 1.5f}},
  };
  std::mt19937 rng(3);
  for (int round = 0; round < 4; ++round) {
    PackGrid grid;
    grid.Allocate(150, 110);
    std::vector<std::unique_ptr<OneCluster>> islands;
    for (int i = 0; i < 40; ++i) {
      islands.emplace_back(Shape(shapes[rng() % shapes.size()]));
      OneCluster& c = *islands.back();
      const float s = 0.02f + 0.06f * float(rng() % 100) / 100.0f;
      c.BuildGrid(150, 110, s, s);
      ASSERT_GT(c.Cells.GetAmount(), 0);
      const PlaceFound want = PlaceByTheRule(grid, c);
      const bool placed = grid.PlaceCluster(c);
      ASSERT_EQ(placed, want.k >= 0) << "round " << round << " island " << i;
      if (!placed) continue;
      EXPECT_EQ(c.Anchor[0], want.x) << "round " << round << " island " << i;
      EXPECT_EQ(c.Anchor[1], want.y) << "round " << round << " island " << i;
      EXPECT_EQ(std::vector<int32_t>(c.Orientation, c.Orientation + 4),
                std::vector<int32_t>(PackOrientations[want.k], PackOrientations[want.k] + 4))
          << "round " << round << " island " << i;
    }
  }
}

// The exhaustive rule tested cell by cell: for every orientation in table order and every place of the
// island's cell box where it fits (`Fits`), the score 2 x + w + 2 y + h (twice the box centre's x + y), then
// 2 y + h; the least wins, the first orientation of equal scores.
PlaceFound PlaceExhaustiveByTheRule(const PackGrid& grid, const OneCluster& island) {
  PlaceFound best;
  int64_t bestSum = INT64_MAX, bestY2 = INT64_MAX;
  for (int32_t k = 0; k < 8; ++k) {
    const int32_t* m = PackOrientations[k];
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
    for (int32_t i = 0; i < island.Cells.GetAmount(); ++i) {
      const ClusterCell& c = island.Cells[i];
      const int dx = c.X - island.Centre[0], dy = c.Y - island.Centre[1];
      const int x = m[0] * dx + m[2] * dy, y = m[1] * dx + m[3] * dy;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    for (int gy = 0; gy + h <= grid.Height; ++gy)
      for (int gx = 0; gx + w <= grid.Width; ++gx) {
        const int64_t y2 = 2 * gy + h, sum = y2 + 2 * gx + w;
        if (sum > bestSum || (sum == bestSum && y2 >= bestY2)) continue;
        if (!grid.Fits(island, gx - x0, gy - y0, m)) continue;
        bestSum = sum;
        bestY2 = y2;
        best = {gx - x0, gy - y0, k};
      }
  }
  return best;
}

TEST_F(Packing, EveryIslandGoesWhereTheExhaustiveRulePutsIt) {
  // Islands of assorted shapes (solid, L-shaped, hollow, long and thin, symmetric squares) placed one after
  // another into a grid wider than tall and not a whole number of 64-cell words wide; each placement must
  // be the rule's, and the grid it leaves is the next one's start.
  const std::vector<std::vector<std::array<float, 4>>> shapes = {
      {{0, 0, 1, 1}},
      {{0, 0, 3, 1}, {0, 1, 1, 3}},
      {{0, 0, 3, 0.6f}, {0, 0.6f, 0.6f, 3}, {2.4f, 0.6f, 3, 3}},
      {{0, 0, 5, 0.4f}},
      {{0, 0, 2, 2}, {2, 0.5f, 3, 1.5f}},
  };
  std::mt19937 rng(5);
  for (int round = 0; round < 3; ++round) {
    PackGrid grid;
    grid.Allocate(70, 45);
    std::vector<std::unique_ptr<OneCluster>> islands;
    int placedCount = 0;
    for (int i = 0; i < 24; ++i) {
      islands.emplace_back(Shape(shapes[rng() % shapes.size()]));
      OneCluster& c = *islands.back();
      const float s = 0.04f + 0.1f * float(rng() % 100) / 100.0f;
      c.BuildGrid(70, 45, s, s);
      ASSERT_GT(c.Cells.GetAmount(), 0);
      const PlaceFound want = PlaceExhaustiveByTheRule(grid, c);
      const bool placed = grid.PlaceExhaustive(c);
      ASSERT_EQ(placed, want.k >= 0) << "round " << round << " island " << i;
      if (!placed) continue;
      ++placedCount;
      EXPECT_EQ(c.Anchor[0], want.x) << "round " << round << " island " << i;
      EXPECT_EQ(c.Anchor[1], want.y) << "round " << round << " island " << i;
      EXPECT_EQ(std::vector<int32_t>(c.Orientation, c.Orientation + 4),
                std::vector<int32_t>(PackOrientations[want.k], PackOrientations[want.k] + 4))
          << "round " << round << " island " << i;
    }
    EXPECT_GE(placedCount, 12) << "round " << round << ": the grid is filled before the last islands";
    EXPECT_LT(placedCount, 24) << "round " << round << ": the last islands find no place";
  }
}

// A row free across whole 64-cell words and blocked at the next word's first cell still offers the run
// of those words: a long thin island goes into the free stretch left of a wall at x = 128 (a run of 128
// that once went uncounted, so the island found no place at all), and where the rule puts it.
TEST_F(Packing, AFreeStretchOfWholeWordsBeforeAWallTakesALongIsland) {
  PackGrid grid;
  grid.Allocate(192, 48);
  OneCluster wall;
  for (int32_t y = 0; y < 48; ++y) {
    ClusterCell cell;
    cell.X = 128;
    cell.Y = y;
    cell.Value = 1;
    wall.Cells.Add(cell);
  }
  grid.Place(wall, 0, 0, PackOrientations[0], nullptr);
  std::unique_ptr<OneCluster> strip(Rect(1, 0.1f));
  strip->BuildGrid(192, 48, 0.55f, 0.55f);  // about 106 x 11 cells with its margin: it fits only left of the wall
  ASSERT_GT(strip->X1 - strip->X0 + 1, 100);
  ASSERT_LT(strip->X1 - strip->X0 + 1, 128);
  const PlaceFound want = PlaceExhaustiveByTheRule(grid, *strip);
  ASSERT_GE(want.k, 0);
  ASSERT_TRUE(grid.PlaceExhaustive(*strip));
  EXPECT_EQ(strip->Anchor[0], want.x);
  EXPECT_EQ(strip->Anchor[1], want.y);
  for (int32_t i = 0; i < strip->Cells.GetAmount(); ++i) EXPECT_LT(strip->Cells[i].PlacedX, 128);
}

// The share of the placed cells' box that the islands' cells take.
double BoxFill(const ClusterSet& set) {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
  size_t cells = 0;
  for (int32_t i = 0; i < set.Clusters.GetAmount(); ++i)
    for (auto [x, y] : PlacedCells(*set.Clusters[i])) {
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      ++cells;
    }
  return cells ? double(cells) / (double(x1 - x0 + 1) * double(y1 - y0 + 1)) : 0.0;
}

// Strips, L-shapes, frames and squares (rectangles x0, y0, x1, y1 in island units) for the mixed packings.
const std::vector<std::vector<std::array<float, 4>>> kMixedShapes = {
    {{0, 0, 4, 0.5f}},
    {{0, 0, 3, 0.6f}, {0, 0.6f, 0.6f, 2}},
    {{0, 0, 2, 2}},
    {{0, 0, 2.5f, 0.5f}, {0, 2, 2.5f, 2.5f}, {0, 0.5f, 0.5f, 2}, {2, 0.5f, 2.5f, 2}},
    {{0, 0, 1.5f, 1}},
};

TEST_F(Packing, MixedIslandsPackTightly) {
  // Strips, L-shapes, frames and squares of assorted sizes: packed at last with the exhaustive placement,
  // the islands and their margins take at least 87 % of their box (the nearest-corner packing alone: 85 %),
  // and no cell is taken twice.
  const auto& shapes = kMixedShapes;
  ClusterSet set;
  set.GridW = set.GridH = 256;
  std::mt19937 rng(9);
  for (int i = 0; i < 60; ++i) {
    const float size = 0.5f + float(rng() % 100) / 100.0f;
    std::vector<std::array<float, 4>> rects = shapes[rng() % shapes.size()];
    for (auto& r : rects)
      for (float& v : r) v *= size;
    set.Clusters.Add(Shape(rects));
  }
  ASSERT_TRUE(set.Pack());
  EXPECT_GE(BoxFill(set), 0.87);
  std::set<std::pair<int, int>> all;
  size_t total = 0;
  for (int32_t i = 0; i < set.Clusters.GetAmount(); ++i) {
    const auto cells = PlacedCells(*set.Clusters[i]);
    total += cells.size();
    all.insert(cells.begin(), cells.end());
  }
  EXPECT_EQ(all.size(), total) << "no cell taken twice";
}

// Everything a packing leaves behind: per island its cells (in their shuffled order, with colour and place),
// anchor, orientation and placed points; the grid's attempt count and scale; the log; the generator's next
// draw.
struct PackingOutcome {
  bool packed = false;
  std::vector<std::array<int32_t, 5>> cells;
  std::vector<std::array<int32_t, 6>> places;
  std::vector<std::pair<float, float>> points;
  int32_t attempts = 0;
  float scale = 0;
  std::string log;
  int nextDraw = 0;

  bool operator==(const PackingOutcome&) const = default;
};

// The islands of `shapes` (scaled each by a size drawn from `seed`) packed into a square grid of `grid`
// cells on `processors` processors.
PackingOutcome PackOn(int32_t processors, int32_t grid, int count, unsigned seed) {
  const auto& shapes = kMixedShapes;
  testing_support::ScratchDir dir;
  testing_support::ChangeDir cd(dir.path());
  std::filesystem::create_directory("Temp");
  platform::SetProcessorCountForTests(processors);
  SetRandomSeed(11);
  ClusterSet set;
  set.GridW = set.GridH = grid;
  std::mt19937 rng(seed);
  for (int i = 0; i < count; ++i) {
    const float size = 0.3f + float(rng() % 100) / 60.0f;
    std::vector<std::array<float, 4>> rects = shapes[rng() % shapes.size()];
    for (auto& r : rects)
      for (float& v : r) v *= size;
    set.Clusters.Add(Shape(rects));
  }
  PackingOutcome out;
  out.packed = set.Pack();
  platform::SetProcessorCountForTests(0);
  for (int32_t i = 0; i < set.Clusters.GetAmount(); ++i) {
    const OneCluster& c = *set.Clusters[i];
    for (int32_t k = 0; k < c.Cells.GetAmount(); ++k) {
      const ClusterCell& cell = c.Cells.Values[k];
      out.cells.push_back({cell.X, cell.Y, cell.PlacedX, cell.PlacedY, cell.Value});
    }
    out.places.push_back({c.Anchor[0], c.Anchor[1], c.Orientation[0], c.Orientation[1], c.Orientation[2], c.Orientation[3]});
    for (int32_t k = 0; k < c.Vertices.GetAmount(); ++k)
      out.points.emplace_back(c.Vertices.Values[k].PlacedU, c.Vertices.Values[k].PlacedV);
  }
  out.attempts = GetPackGrid().Attempts;
  out.scale = GetPackGrid().PackedScale;
  out.log = dir.Read("Temp/clusters.log");
  out.nextDraw = RandomInt();
  return out;
}

// The exhaustive stage tries its attempts ahead on the worker pool when there is more than one processor;
// what it leaves is what the attempts made one after another on one processor leave, on the finer grid
// (three attempts, one round of seven) and on the search's own (five attempts, two rounds).
TEST_F(Packing, TheLayoutIsTheSameOnOneProcessorAndOnMany) {
  struct Case {
    const char* name;
    int32_t grid;
    int count;
    unsigned seed;
  } cases[] = {{"finer grid", 1024, 90, 3}, {"finer grid, other sizes", 1024, 40, 8}, {"search grid", 512, 30, 5},
               {"search grid, other sizes", 512, 70, 12}};
  for (const Case& c : cases) {
    const PackingOutcome one = PackOn(1, c.grid, c.count, c.seed);
    ASSERT_TRUE(one.packed) << c.name;
    EXPECT_FALSE(one.log.empty()) << c.name;
    for (int32_t processors : {2, 3, 8}) {
      const PackingOutcome many = PackOn(processors, c.grid, c.count, c.seed);
      EXPECT_TRUE(many == one) << c.name << " on " << processors << " processors";
      EXPECT_EQ(many.attempts, one.attempts) << c.name << " on " << processors << " processors";
    }
  }
}

TEST_F(Packing, TheLogGoesIntoTheTempFolderAndHoldsTheLastAttempt) {
  testing_support::ScratchDir dir;
  testing_support::ChangeDir cd(dir.path());
  std::filesystem::create_directory("Temp");
  ClusterSet set;
  set.GridW = set.GridH = 512;
  set.Clusters.Add(Rect(2, 1));
  set.Clusters.Add(Rect(1, 1));
  ASSERT_TRUE(set.Pack());
  char want[128];
  std::snprintf(want, sizeof want, "clusters: 2\n%05d  00002\n%05d  00002\n", set.Clusters[0]->Cells.GetAmount(),
                set.Clusters[1]->Cells.GetAmount());
  EXPECT_EQ(dir.Read("Temp/clusters.log"), want);
  EXPECT_FALSE(std::filesystem::exists("clusters.log"));
}

TEST_F(Packing, WithoutATempFolderTheLogIsSkipped) {
  testing_support::ScratchDir dir;
  testing_support::ChangeDir cd(dir.path());
  ClusterSet set;
  set.GridW = set.GridH = 512;
  set.Clusters.Add(Rect(1, 1));
  EXPECT_TRUE(set.Pack());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace

// An island turned to its smallest box: a slanted rectangle comes to lie along the axes with its own sides,
// every distance between its points kept; islands of too few distinct points are not moved.
TEST_F(Packing, ASlantedIslandIsTurnedOntoItsSmallestBox) {
  struct Case {
    const char* name;
    float w, h, degrees;
    bool moves;
  } cases[] = {
      {"long strip at 30 degrees", 8.0f, 1.0f, 30.0f, true},
      {"square at 45 degrees", 2.0f, 2.0f, 45.0f, true},
      {"rectangle already along the axes", 3.0f, 1.0f, 0.0f, false},
      {"flat: all points on a line", 4.0f, 0.0f, 20.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<OneCluster> island(Rect(c.w, c.h, 0.5f, -1.0f));
    const double a = double(c.degrees) * 3.14159265358979 / 180.0;
    for (int32_t i = 0; i < island->Vertices.GetAmount(); ++i) {
      ClusterVertex& v = island->Vertices.Values[i];
      const double u = v.U, w = v.V;
      v.U = float(u * std::cos(a) - w * std::sin(a));
      v.V = float(u * std::sin(a) + w * std::cos(a));
    }
    std::vector<std::pair<float, float>> before;
    for (int32_t i = 0; i < island->Vertices.GetAmount(); ++i)
      before.emplace_back(island->Vertices.Values[i].U, island->Vertices.Values[i].V);
    TurnToSmallestBox(*island);
    float u0 = 1e30f, u1 = -1e30f, v0 = 1e30f, v1 = -1e30f;
    bool moved = false;
    for (int32_t i = 0; i < island->Vertices.GetAmount(); ++i) {
      const ClusterVertex& v = island->Vertices.Values[i];
      u0 = std::min(u0, v.U), u1 = std::max(u1, v.U), v0 = std::min(v0, v.V), v1 = std::max(v1, v.V);
      moved = moved || std::fabs(v.U - before[size_t(i)].first) > 1e-4f || std::fabs(v.V - before[size_t(i)].second) > 1e-4f;
      for (int32_t j = 0; j < i; ++j) {
        const ClusterVertex& o = island->Vertices.Values[j];
        const float was = std::hypot(before[size_t(i)].first - before[size_t(j)].first,
                                     before[size_t(i)].second - before[size_t(j)].second);
        EXPECT_NEAR(std::hypot(v.U - o.U, v.V - o.V), was, 1e-4f) << i << " to " << j;
      }
    }
    EXPECT_EQ(moved, c.moves);
    if (c.h > 0) EXPECT_NEAR((u1 - u0) * (v1 - v0), c.w * c.h, 1e-3f);
  }
}
