#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <vector>

#include "math/VIPMBuilder.h"
#include "support/TestSupport.h"

namespace {

// An n x n grid of vertices in the plane z = 0 (vertex i + n*j at (i, j)), each quad split along the
// diagonal from (i, j) to (i + 1, j + 1); heights[k] raises vertex k.
void AddGrid(VIPMBuilder& b, int n, const std::vector<std::pair<int, float>>& heights = {}) {
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      float z = 0;
      for (const auto& h : heights)
        if (h.first == i + n * j) z = h.second;
      b.AddVertex(Vector3D(static_cast<float>(i), static_cast<float>(j), z));
    }
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      const int v00 = i + n * j, v10 = v00 + 1, v01 = v00 + n, v11 = v01 + 1;
      b.AddFace(v00, v10, v11);
      b.AddFace(v00, v11, v01);
    }
}

bool OnBorder(int v, int n) {
  const int i = v % n, j = v / n;
  return i == 0 || j == 0 || i == n - 1 || j == n - 1;
}

// Triangles of the current level in input vertex numbers.
std::multiset<std::array<int, 3>> Triangles(const VIPMBuilder& b) {
  std::multiset<std::array<int, 3>> out;
  for (int t = 0; t < b.GetNumIndices() / 3; ++t) {
    int x, y, z;
    b.GetTriangle(t, x, y, z);
    out.insert({b.GetOriginalIndex(x), b.GetOriginalIndex(y), b.GetOriginalIndex(z)});
  }
  return out;
}

TEST(Quadric, SumsSquaredPlaneDistances) {
  Quadric q;
  q.AddPlane(0, 0, 1, 0);  // z = 0
  EXPECT_EQ(q.Evaluate(3, 4, 5), 25.0f);
  q.AddPlane(1, 0, 0, -1);  // x = 1
  EXPECT_EQ(q.Evaluate(3, 4, 5), 25.0f + 4.0f);
  EXPECT_EQ(q.Evaluate(1, -7, 0), 0.0f);
}

TEST(VIPMBuilder, LockedBordersHoldOnAFlatGrid) {
  constexpr int n = 5;
  VIPMBuilder b;
  AddGrid(b, n);
  b.Build(-1);
  const int V = b.GetNumVertices();
  // Only the 3 x 3 interior can collapse, and never onto the border: eight collapses leave one interior vertex.
  ASSERT_EQ(b.GetCollapseCount(), 8);
  for (int pos = V - b.GetCollapseCount(); pos < V; ++pos) {
    EXPECT_FALSE(OnBorder(b.GetOriginalIndex(pos), n)) << "collapsed border vertex at " << pos;
    const int target = b.GetCollapse(pos);
    ASSERT_GE(target, 0);
    EXPECT_FALSE(OnBorder(target, n)) << "collapsed onto the border";
  }
  for (int pos = 0; pos < V - b.GetCollapseCount(); ++pos) EXPECT_EQ(b.GetCollapse(pos), -1);
}

TEST(VIPMBuilder, EveryLevelUsesOnlyItsVertices) {
  constexpr int n = 6;
  VIPMBuilder b;
  AddGrid(b, n, {{14, 2.0f}});
  b.Build(-1);
  const int V = b.GetNumVertices(), C = b.GetCollapseCount();
  ASSERT_GT(C, 0);
  EXPECT_EQ(b.GetNumIndices(), 3 * 2 * (n - 1) * (n - 1));  // level 0: every face
  int previous = b.GetNumIndices();
  for (int level = 0; level <= C; ++level) {
    b.SetLevel(level);
    EXPECT_EQ(b.GetLevel(), level);
    ASSERT_EQ(b.GetNumIndices() % 3, 0);
    EXPECT_LE(b.GetNumIndices(), previous);
    previous = b.GetNumIndices();
    for (int k = 0; k < b.GetNumIndices() / 3; ++k) {
      int x, y, z;
      b.GetTriangle(k, x, y, z);
      ASSERT_TRUE(x >= 0 && x < V - level && y >= 0 && y < V - level && z >= 0 && z < V - level)
          << "level " << level << " triangle " << k;
      EXPECT_TRUE(x != y && y != z && x != z);
    }
  }
  // The first collapse moves a vertex whose faces are all flat: neither the raised vertex nor one of its
  // neighbours (offsets (+-1, 0), (0, +-1), (1, 1), (-1, -1) in this triangulation).
  const int first = b.GetOriginalIndex(V - 1);
  const int dx = first % n - 14 % n, dy = first / n - 14 / n;
  const bool nearRaised = std::abs(dx) + std::abs(dy) <= 1 || (dx == dy && std::abs(dx) == 1);
  EXPECT_FALSE(nearRaised) << "first collapse " << first;
}

TEST(VIPMBuilder, LimitedBuildAndLevelsBeyondTheCollapses) {
  VIPMBuilder b;
  AddGrid(b, 6);
  b.Build(3);
  ASSERT_EQ(b.GetCollapseCount(), 3);
  b.SetLevel(3);
  const auto atThree = Triangles(b);
  b.SetLevel(4);  // beyond the collapses: ignored
  EXPECT_EQ(b.GetLevel(), 3);
  EXPECT_EQ(Triangles(b), atThree);
  b.SetLevel(-1);
  EXPECT_EQ(b.GetLevel(), 3);
}

TEST(VIPMBuilder, EqualCostsPickTheSmallerNeighbourAndRecordTheCollapse) {
  // A flat fan: centre 0, ring 1..4. Every collapse costs 0, so vertex 0 goes first, onto neighbour 1.
  VIPMBuilder b;
  b.lockBorders = 0;
  b.AddVertex(Vector3D(0, 0, 0));
  b.AddVertex(Vector3D(1, 0, 0));
  b.AddVertex(Vector3D(0, 1, 0));
  b.AddVertex(Vector3D(-1, 0, 0));
  b.AddVertex(Vector3D(0, -1, 0), Vector3D(0, 0, -1));
  b.AddFace(0, 1, 2);
  b.AddFace(0, 2, 3);
  b.AddFace(0, 3, 4);
  b.AddFace(0, 4, 1);
  b.Build(1);
  ASSERT_EQ(b.GetCollapseCount(), 1);
  const int last = b.GetNumVertices() - 1;
  EXPECT_EQ(b.GetOriginalIndex(last), 0);
  EXPECT_EQ(b.GetCollapse(last), 1);
  EXPECT_EQ(b.GetRemovedFaces(last), 2);  // the faces over the edge 0-1
  EXPECT_EQ(b.GetNumFaces(last), 2);

  b.SetLevel(1);
  const std::multiset<std::array<int, 3>> want = {{1, 2, 3}, {1, 3, 4}};
  EXPECT_EQ(Triangles(b), want);
  // The records name the slots they overwrite at that level.
  for (int k = 0; k < 2; ++k) {
    int x, y, z, tx, ty, tz;
    const int slot = b.GetRecordFace(last, k, x, y, z);
    b.GetTriangle(slot, tx, ty, tz);
    EXPECT_EQ(x, tx);
    EXPECT_EQ(y, ty);
    EXPECT_EQ(z, tz);
  }
  b.SetLevel(0);
  const std::multiset<std::array<int, 3>> all = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
  EXPECT_EQ(Triangles(b), all);
}

TEST(VIPMBuilder, BadInputIsRefusedAndEmptyMeshesBuild) {
  VIPMBuilder b;
  b.AddVertex(Vector3D(0, 0, 0));
  b.AddVertex(Vector3D(1, 0, 0));
  b.AddFace(0, 1, 2);  // vertex 2 does not exist
  EXPECT_EQ(testing_support::TakeAssertions().size(), 1u);
  b.Build(-1);
  EXPECT_EQ(b.GetCollapseCount(), 0);
  EXPECT_EQ(b.GetNumIndices(), 0);
  EXPECT_EQ(b.GetOriginalIndex(2), -1);
  EXPECT_EQ(b.GetOriginalIndex(-1), -1);
  int x = 0, y = 0, z = 0;
  b.GetTriangle(0, x, y, z);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(b.GetRecordFace(0, 0, x, y, z), -1);
  EXPECT_EQ(testing_support::TakeAssertions().size(), 2u);

  b.Clear();
  EXPECT_EQ(b.GetNumVertices(), 0);
  b.Build(-1);
  EXPECT_EQ(b.GetCollapseCount(), 0);
}
}  // namespace
