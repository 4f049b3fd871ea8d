#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "uv_tool/PolygonOutline.h"

namespace {

using Corners = std::vector<int32_t>;

int32_t Same(int32_t v) { return v; }

// The outline rule done the slow, obvious way: rescan the outline from its start after every insertion,
// and each time the remaining triangles in order. The fast walk must give exactly this, ties included.
Corners RescanningOutline(Corners corners, int32_t (*vertexOf)(int32_t)) {
  Corners outline;
  if (corners.size() <= 2) return outline;
  outline.assign(corners.begin(), corners.begin() + 3);
  corners.erase(corners.begin(), corners.begin() + 3);
  for (bool added = true; added && !corners.empty();) {
    added = false;
    for (size_t i = 1; i <= outline.size() && !added; ++i) {
      const int32_t start = vertexOf(outline[i % outline.size()]), end = vertexOf(outline[i - 1]);
      for (size_t t = 0; t + 2 < corners.size() && !added; t += 3)
        for (size_t e = 0; e < 3 && !added; ++e) {
          if (vertexOf(corners[t + e]) != start || vertexOf(corners[t + (e + 1) % 3]) != end) continue;
          outline.insert(outline.begin() + std::ptrdiff_t(i), corners[t + (e + 2) % 3]);
          corners.erase(corners.begin() + std::ptrdiff_t(t), corners.begin() + std::ptrdiff_t(t + 3));
          added = true;
        }
    }
  }
  return outline;
}

// The fan of an n-gon 0 .. n-1 from corner 0.
Corners Fan(int32_t n) {
  Corners c;
  for (int32_t i = 1; i + 1 < n; ++i) c.insert(c.end(), {0, i, i + 1});
  return c;
}

Corners Iota(int32_t n) {
  Corners c(size_t(n), 0);
  for (int32_t i = 0; i < n; ++i) c[size_t(i)] = i;
  return c;
}

TEST(PolygonOutline, SmallCases) {
  struct Case {
    const char* name;
    Corners corners;
    Corners outline;
  } cases[] = {
      {"nothing", {}, {}},
      {"two corners", {4, 5}, {}},
      {"one triangle", {7, 8, 9}, {7, 8, 9}},
      {"a quad's fan", {0, 1, 2, 0, 2, 3}, {0, 1, 2, 3}},
      {"a hexagon's fan in reverse triangle order", {0, 4, 5, 0, 3, 4, 0, 2, 3, 0, 1, 2}, {0, 1, 2, 3, 4, 5}},
      {"a triangle that never joins is left out", {0, 1, 2, 5, 6, 7, 0, 2, 3}, {0, 1, 2, 3}},
      {"a triangle facing the other way does not join", {0, 1, 2, 0, 3, 2}, {0, 1, 2}},
      {"a trailing part-triangle is ignored", {0, 1, 2, 0, 2, 3, 0, 3}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildPolygonOutline(c.corners, Same), c.outline);
    EXPECT_EQ(RescanningOutline(c.corners, Same), c.outline);
  }
}

// Corners are matched through the vertex they stand for; the outline keeps the corners themselves.
TEST(PolygonOutline, CornersMatchThroughTheirVertex) {
  // Corners 10 + v and 20 + v stand for vertex v.
  auto vertexOf = [](int32_t c) { return c % 10; };
  const Corners corners = {10, 11, 12, 20, 22, 23};
  EXPECT_EQ(BuildPolygonOutline(corners, vertexOf), (Corners{10, 11, 12, 23}));
}

// Non-manifold and repeated edges: where several triangles could join, the same one joins as the rescanning
// rule picks.
TEST(PolygonOutline, TiesResolveAsTheRescanningRule) {
  std::mt19937 random(55);
  for (int trial = 0; trial < 2000; ++trial) {
    SCOPED_TRACE(trial);
    const int32_t vertices = 3 + int32_t(random() % 6);
    const size_t count = 3 * (1 + random() % 9) + random() % 2;
    Corners corners(count);
    for (int32_t& c : corners) c = int32_t(random() % uint32_t(2 * vertices));
    auto vertexOf = [](int32_t c) { return c / 2; };  // two corners per vertex
    ASSERT_EQ(BuildPolygonOutline(corners, vertexOf), RescanningOutline(corners, +vertexOf));
  }
}

// A single polygon of 90,000 corners, its fan in either order, is rebuilt whole (the rescanning rule takes
// minutes here).
TEST(PolygonOutline, NinetyThousandCornerPolygon) {
  constexpr int32_t n = 90000;
  Corners fan = Fan(n);
  EXPECT_EQ(BuildPolygonOutline(fan, Same), Iota(n));

  Corners reversed;
  for (size_t t = fan.size(); t >= 3; t -= 3) reversed.insert(reversed.end(), fan.begin() + std::ptrdiff_t(t - 3),
                                                              fan.begin() + std::ptrdiff_t(t));
  EXPECT_EQ(BuildPolygonOutline(reversed, Same), Iota(n));
}

}  // namespace
