// The conformal unwrap's charts: clusters cut into charts the solve lays flat with little stretch, and the
// stretch measure they are judged by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <array>
#include <map>
#include <string>
#include <random>
#include <set>
#include <vector>

#include "platform/win/Thread.h"
#include "uv_lscm/LscmExport.h"
#include "uv_lscm/LscmMesh.h"
#include "uv_tool/ChartStretch.h"
#include "uv_tool/UnwrapCharts.h"

namespace {

// The solver's thread count is set once for this executable, by the unwrap tests' environment.

// ---- the stretch measure ----

struct StretchCase {
  const char* name;
  std::function<std::pair<double, double>(double, double)> map;  // (x, y) of the flat triangle -> (u, v)
  double l2;
  bool folded;
};
void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.name; }

class StretchOfAMap : public ::testing::TestWithParam<StretchCase> {};

TEST_P(StretchOfAMap, GivesTheL2OfTheMapAtTheModelsScale) {
  const StretchCase& c = GetParam();
  // Two triangles of the unit square in the plane z = 0 (tilted into 3D, which changes nothing).
  const Vector3D p[4] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}};
  const double xy[4][2] = {{0, 0}, {std::sqrt(2.0), 0}, {std::sqrt(2.0), 1}, {0, 1}};
  ChartStretch s;
  for (auto [a, b, d] : {std::array<int, 3>{0, 1, 2}, {0, 2, 3}}) {
    const auto ua = c.map(xy[a][0], xy[a][1]), ub = c.map(xy[b][0], xy[b][1]), ud = c.map(xy[d][0], xy[d][1]);
    s.Add(p[a], p[b], p[d], ua.first, ua.second, ub.first, ub.second, ud.first, ud.second, 1.0);
  }
  EXPECT_NEAR(s.L2(), c.l2, 1e-9) << c.name;
  EXPECT_EQ(s.Folded > 0, c.folded) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Maps, StretchOfAMap,
    ::testing::Values(
        StretchCase{"isometry", [](double x, double y) { return std::pair{x, y}; }, 1.0, false},
        StretchCase{"uniform scale", [](double x, double y) { return std::pair{3 * x, 3 * y}; }, 1.0, false},
        StretchCase{"turned", [](double x, double y) { return std::pair{-y, x}; }, 1.0, false},
        // Singular values 1/2 and 1 from uv to 3D, area ratio 2: sqrt((1/4 + 1) / 2 x 2).
        StretchCase{"twice as long in u", [](double x, double y) { return std::pair{2 * x, y}; }, std::sqrt(1.25),
                    false},
        // Mirrored against the expected orientation: every triangle is a fold, nothing is measured.
        StretchCase{"mirrored", [](double x, double y) { return std::pair{-x, y}; }, 0.0, true},
        StretchCase{"flat", [](double x, double) { return std::pair{x, 0.0}; }, 0.0, true}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// ---- the charts ----

// A w x h grid of quads (two triangles each, one polygon each) with height z(x, y); cell size 1 / w.
struct Sheet {
  LscmMesh* mesh = LscmNewMesh();
  std::vector<int32_t> groups;
  std::vector<Vector3D> positions;
  int w, h;

  Sheet(int w_, int h_, const std::function<float(int, int)>& z, const std::function<int(int, int)>& cluster,
        const std::function<int16_t(int, int, int)>& seams = nullptr)
      : w(w_), h(h_) {
    LscmAllocArrays(mesh, (w + 1) * (h + 1), 2 * w * h);
    for (int y = 0; y <= h; ++y)
      for (int x = 0; x <= w; ++x) {
        positions.emplace_back(float(x) / float(w), float(y) / float(w), z(x, y));
        const Vector3D& q = positions.back();
        LscmSetVertex(mesh, int32_t(positions.size()) - 1, q.x, q.y, q.z, int32_t(positions.size()) - 1);
      }
    int32_t f = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int32_t i = y * (w + 1) + x, quad = y * w + x;
        const int16_t s0 = seams ? seams(x, y, 0) : 0, s1 = seams ? seams(x, y, 1) : 0;
        LscmSetFace(mesh, f++, i, i + 1, i + w + 2, quad, s0);
        LscmSetFace(mesh, f++, i, i + w + 2, i + w + 1, quad, s1);
        groups.push_back(cluster(x, y));
        groups.push_back(cluster(x, y));
      }
    LscmSetFaceCount(mesh, f);
  }
  ~Sheet() {
    LscmFreeArrays(mesh);
    LscmDeleteMesh(mesh);
  }
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  int32_t Solve() {
    LscmSmoothVertices(mesh, 1);
    return SolveCharts(mesh, groups, positions);
  }
  // The measured stretch of chart g against the true positions.
  ChartStretch Measure(int32_t g) const {
    double total = 0;
    for (int32_t f = 0; f < mesh->totface; ++f)
      if (groups[size_t(f)] == g) {
        const float(*uv)[2] = mesh->texFaces[f].uv;
        total += UvOrientation(uv[0][0], uv[0][1], uv[1][0], uv[1][1], uv[2][0], uv[2][1]);
      }
    ChartStretch s;
    for (int32_t f = 0; f < mesh->totface; ++f)
      if (groups[size_t(f)] == g) {
        const int32_t* v = mesh->faces[f].v;
        const float(*uv)[2] = mesh->texFaces[f].uv;
        s.Add(positions[size_t(v[0])], positions[size_t(v[1])], positions[size_t(v[2])], uv[0][0], uv[0][1], uv[1][0],
              uv[1][1], uv[2][0], uv[2][1], total < 0 ? -1.0 : 1.0);
      }
    return s;
  }
  // Whether the quads of chart g are connected across quad edges.
  bool Connected(int32_t g) const {
    std::set<int> quads;
    for (int32_t f = 0; f < mesh->totface; f += 2)
      if (groups[size_t(f)] == g) quads.insert(f / 2);
    if (quads.empty()) return false;
    std::set<int> seen{*quads.begin()};
    std::vector<int> todo{*quads.begin()};
    while (!todo.empty()) {
      const int q = todo.back();
      todo.pop_back();
      const int x = q % w, y = q / w;
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const int n = ny * w + nx;
        if (quads.count(n) && seen.insert(n).second) todo.push_back(n);
      }
    }
    return seen.size() == quads.size();
  }
};

int One(int, int) { return 1; }
float Flat(int, int) { return 0.0f; }

TEST(UnwrapCharts, AFlatClusterStaysOneChartAtItsOwnSize) {
  Sheet s(12, 8, Flat, One);
  ASSERT_EQ(s.Solve(), 1);
  const ChartStretch m = s.Measure(1);
  EXPECT_NEAR(m.L2(), 1.0, 1e-4);
  EXPECT_EQ(m.Folded, 0.0);
  EXPECT_NEAR(m.AreaUv, m.Area3, 1e-4 * m.Area3) << "uv area scaled to the 3D area";
}

TEST(UnwrapCharts, ARoughClusterIsCutUntilEveryChartIsWithinTheLimit) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> noise(-0.4f, 0.4f);
  std::vector<float> z((25 + 1) * (25 + 1));
  for (float& v : z) v = noise(rng) / 25;  // bumps of up to 0.4 cells: neighbours tilt by up to ~40 degrees
  Sheet s(25, 25, [&](int x, int y) { return z[size_t(y * 26 + x)]; }, One);
  // The rough sheet solved whole is past the limit: the cut is what brings it under.
  {
    Sheet whole(25, 25, [&](int x, int y) { return z[size_t(y * 26 + x)]; }, One);
    LscmSmoothVertices(whole.mesh, 1);
    LscmSolveGroup(whole.mesh, whole.groups.data(), 1);
    ASSERT_GT(whole.Measure(1).L2(), kChartStretchLimit);
  }
  const int32_t n = s.Solve();
  ASSERT_GT(n, 1);
  for (int32_t g = 1; g <= n; ++g) {
    const ChartStretch m = s.Measure(g);
    EXPECT_LE(m.L2(), kChartStretchLimit) << "chart " << g;
    EXPECT_EQ(m.Folded, 0.0) << "chart " << g;
    EXPECT_TRUE(s.Connected(g)) << "chart " << g;
  }
  for (int32_t f = 0; f < s.mesh->totface; f += 2) EXPECT_EQ(s.groups[size_t(f)], s.groups[size_t(f + 1)]) << "quad " << f / 2;
}

// Pieces are settled over the worker pool, round by round; the charts, their numbers and every uv are those
// of one processor: a rough sheet of two clusters, halved for its size and again for its stretch, then
// joined.
TEST(UnwrapCharts, TheChartsAreTheSameOnOneProcessorAndOnMany) {
  std::mt19937 rng(6);
  std::uniform_real_distribution<float> noise(-0.45f, 0.45f);
  const int w = 72, h = 60;
  std::vector<float> z(size_t((w + 1) * (h + 1)));
  for (float& v : z) v = noise(rng) / float(w);
  auto solve = [&](int32_t processors, std::vector<float>& uv) {
    Sheet s(w, h, [&](int x, int y) { return z[size_t(y * (w + 1) + x)]; }, [](int x, int) { return x < 20 ? 2 : 1; });
    platform::SetProcessorCountForTests(processors);
    const int32_t n = s.Solve();
    platform::SetProcessorCountForTests(0);
    uv.clear();
    for (int32_t f = 0; f < s.mesh->totface; ++f) uv.insert(uv.end(), &s.mesh->texFaces[f].uv[0][0], &s.mesh->texFaces[f].uv[0][0] + 8);
    return std::pair{n, s.groups};
  };
  std::vector<float> oneUv, manyUv;
  const auto one = solve(1, oneUv);
  ASSERT_GE(one.first, 6) << "the sheet is cut into several charts";
  for (int32_t processors : {2, 8}) {
    const auto many = solve(processors, manyUv);
    EXPECT_EQ(many.first, one.first) << processors << " processors";
    EXPECT_TRUE(many.second == one.second) << processors << " processors";
    EXPECT_TRUE(manyUv == oneUv) << processors << " processors";
  }
}

TEST(UnwrapCharts, AClusterTooLargeToSolveWholeIsHalvedIntoConnectedCharts) {
  // 50 x 50 quads = 5000 triangles, above the solve's size.
  Sheet s(50, 50, Flat, One);
  const int32_t n = s.Solve();
  ASSERT_GE(n, 2);
  std::map<int32_t, int> triangles;
  for (int32_t g : s.groups) ++triangles[g];
  for (auto [g, count] : triangles) {
    EXPECT_LE(count, kChartSolveTriangles) << "chart " << g;
    EXPECT_TRUE(s.Connected(g)) << "chart " << g;
    EXPECT_NEAR(s.Measure(g).L2(), 1.0, 1e-3) << "chart " << g;
  }
}

// A cluster too large to solve whole is halved across its longest spread: a 64 x 40 sheet (5120 triangles)
// becomes two 32 x 40 rectangles, each filling its box of quads (the packer fits boxes far tighter than the
// diamonds and triangles a cut grown across edges from the two far corners gives).
TEST(UnwrapCharts, ALongSheetIsHalvedAcrossItsLengthIntoTwoBoxes) {
  Sheet s(64, 40, Flat, One);
  ASSERT_EQ(s.Solve(), 2);
  for (int32_t g = 1; g <= 2; ++g) {
    int x0 = 64, x1 = -1, y0 = 40, y1 = -1, quads = 0;
    for (int32_t f = 0; f < s.mesh->totface; f += 2) {
      if (s.groups[size_t(f)] != g) continue;
      const int q = f / 2, x = q % 64, y = q / 64;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      ++quads;
    }
    EXPECT_EQ(x1 - x0 + 1, 32) << "chart " << g;
    EXPECT_EQ(y1 - y0 + 1, 40) << "chart " << g;
    EXPECT_EQ(quads, 32 * 40) << "chart " << g;
  }
}

TEST(UnwrapCharts, ChartsFollowSeamsAndClustersAndLeaveUnclusteredFacesAlone) {
  // Clusters: columns 0-3 are cluster 2, 4-7 cluster 1, the last row none. A seam along y = 3 (both faces of
  // every edge carry it) cuts cluster 1 in two.
  auto cluster = [](int x, int y) { return y == 5 ? -1 : x < 4 ? 2 : 1; };
  auto seams = [](int x, int y, int t) -> int16_t {
    if (x < 4) return 0;
    // Triangle 0 (i, i+1, i+w+2) has the quad's bottom edge as A-B; triangle 1 (i, i+w+2, i+w+1) its top
    // edge as B-C.
    if (y == 3 && t == 0) return TF_SEAM1;
    if (y == 2 && t == 1) return TF_SEAM2;
    return 0;
  };
  Sheet s(8, 6, Flat, cluster, seams);
  ASSERT_EQ(s.Solve(), 3);
  // Charts by cluster, then by first triangle: cluster 1 below the seam, above it, then cluster 2.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const int32_t g = s.groups[size_t(2 * (y * 8 + x))];
      const int32_t want = y == 5 ? -1 : x >= 4 ? (y < 3 ? 1 : 2) : 3;
      EXPECT_EQ(g, want) << "quad " << x << "," << y;
    }
}

}  // namespace
