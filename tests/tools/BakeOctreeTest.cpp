// The bake's spatial index: the sparse octree of cells and the face walk along a texel's normal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "tools/Octree.h"
#include "support/TestSupport.h"
#include "tools/BakeOctree.h"

namespace {

std::vector<int> Faces(const DynArray<int32_t>& list) { return std::vector<int>(list.Values, list.Values + list.NValues); }

// A grid over the cube [0, 8]^3 with n cells per axis: the scene box is shrunk so that 1.05 x its edge is 8.
void MakeUnitGrid(BakeOctree& tree, int n) {
  const float e = 8 / 1.05f;
  tree.Create(AABoundBox(Vector3D(4 - e / 2, 4 - e / 2, 4 - e / 2), Vector3D(4 + e / 2, 4 + e / 2, 4 + e / 2)), n);
}

// The box of one cell (i, j, k) of an n-grid over [0, 8]^3, shrunk a little so it stays inside that cell.
AABoundBox CellBox(int n, int i, int j, int k) {
  const float c = 8.0f / n, m = c * 0.1f;
  return AABoundBox(Vector3D(i * c + m, j * c + m, k * c + m), Vector3D((i + 1) * c - m, (j + 1) * c - m, (k + 1) * c - m));
}

}  // namespace

TEST(OctreeTest, CellsNeverCreatedReadTheEmptyValue) {
  Octree<int32_t> t(8, -1);
  EXPECT_EQ(*t.Find(3, 4, 5), -1);
  *t.GetOrCreate(3, 4, 5) = 42;
  *t.GetOrCreate(7, 0, 7) = 7;
  EXPECT_EQ(*t.Find(3, 4, 5), 42);
  EXPECT_EQ(*t.Find(7, 0, 7), 7);
  EXPECT_EQ(*t.Find(3, 4, 4), -1);
  EXPECT_EQ(*t.Find(0, 0, 0), -1);
  EXPECT_EQ(t.GetOrCreate(3, 4, 5), t.GetOrCreate(3, 4, 5));  // the same cell, created once
  EXPECT_TRUE(testing_support::TakeAssertions().empty());
}

TEST(OctreeTest, SizeThatIsNotAPowerOfTwoIsReported) {
  testing_support::TakeAssertions();
  Octree<int32_t> bad(100, -1);
  const auto reports = testing_support::TakeAssertions();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].expression, "((size - 1) & size) == 0");
  Octree<int32_t> good(128, -1);
  EXPECT_TRUE(testing_support::TakeAssertions().empty());
}

TEST(OctreeTest, CoordinatesOutsideTheGridAreReported) {
  testing_support::TakeAssertions();
  Octree<int32_t> t(4, -1);
  EXPECT_EQ(t.GetOrCreate(4, 0, 0), nullptr);
  EXPECT_EQ(*t.Find(0, -1, 0), -1);
  EXPECT_EQ(*t.Find(0, 0, 9), -1);
  const auto reports = testing_support::TakeAssertions();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].expression, "x >= 0 && x < size_");
  EXPECT_EQ(reports[1].expression, "y >= 0 && y < size_");
  EXPECT_EQ(reports[2].expression, "z >= 0 && z < size_");
}

TEST(BakeOctreeTest, CreateCoversACubeAroundTheBox) {
  BakeOctree tree;
  tree.Create(AABoundBox(Vector3D(0, 0, 0), Vector3D(10, 4, 2)), 128);
  EXPECT_FLOAT_EQ(tree.resolution, 128);
  EXPECT_FLOAT_EQ(tree.cellSize, 10.5f / 128);
  EXPECT_FLOAT_EQ(tree.box.minv.x, 5 - 5.25f);
  EXPECT_FLOAT_EQ(tree.box.maxv.y, 2 + 5.25f);
  EXPECT_FLOAT_EQ(tree.box.minv.z, 1 - 5.25f);
  ASSERT_NE(tree.octree, nullptr);
  EXPECT_EQ(tree.octree->Size(), 128);
  // A scene of one point still gets a grid with cells of some size.
  tree.Create(AABoundBox(Vector3D(1, 1, 1), Vector3D(1, 1, 1)), 8);
  EXPECT_GT(tree.cellSize, 0);
}

TEST(BakeOctreeTest, CellListsRunFromTheLatestFace) {
  BakeOctree tree;
  MakeUnitGrid(tree, 8);
  tree.InsertFace(CellBox(8, 2, 2, 2), 5);
  tree.InsertFace(CellBox(8, 2, 2, 2), 9);
  int32_t head = *tree.octree->Find(2, 2, 2);
  ASSERT_GE(head, 0);
  EXPECT_EQ(tree.links[head].face, 9);
  EXPECT_EQ(tree.links[tree.links[head].next].face, 5);
  EXPECT_EQ(tree.links[tree.links[head].next].next, -1);
}

TEST(BakeOctreeTest, FaceBoxBeyondTheGridGoesToTheBorderCells) {
  BakeOctree tree;
  MakeUnitGrid(tree, 8);
  tree.InsertFace(AABoundBox(Vector3D(-50, 3.2f, 3.2f), Vector3D(0.5f, 3.8f, 3.8f)), 1);
  tree.InsertFace(AABoundBox(Vector3D(7.5f, 3.2f, 3.2f), Vector3D(90, 3.8f, 3.8f)), 2);
  EXPECT_GE(*tree.octree->Find(0, 3, 3), 0);
  EXPECT_GE(*tree.octree->Find(7, 3, 3), 0);
  EXPECT_EQ(*tree.octree->Find(1, 3, 3), -1);
  EXPECT_EQ(tree.links.NValues, 2);
}

// A segment along one axis steps only along it; a face stored in several cells of the walk is listed once,
// where it is first met.
TEST(BakeOctreeTest, AxisParallelWalkListsEachFaceOnceInOrderMet) {
  BakeOctree tree;
  MakeUnitGrid(tree, 8);
  tree.InsertFace(CellBox(8, 5, 3, 3), 50);
  tree.InsertFace(AABoundBox(Vector3D(1.2f, 6.2f, 6.2f), Vector3D(4.8f, 6.8f, 6.8f)), 99);  // off the line
  tree.InsertFace(AABoundBox(Vector3D(2.2f, 3.2f, 3.2f), Vector3D(6.8f, 3.8f, 3.8f)), 7);  // cells 2..6
  tree.InsertFace(CellBox(8, 1, 3, 3), 10);
  struct Case {
    const char* name;
    Vector3D P, N;
    float in, out;
    std::vector<int> want;
  } cases[] = {
      {"+x through all", {0.5f, 3.5f, 3.5f}, {1, 0, 0}, 0, 20, {10, 7, 50}},
      {"-x through all", {7.5f, 3.5f, 3.5f}, {-1, 0, 0}, 0, 20, {7, 50, 10}},
      {"stops at its length", {0.5f, 3.5f, 3.5f}, {1, 0, 0}, 0, 2.2f, {10, 7}},
      {"inDepth moves the start back", {5.5f, 3.5f, 3.5f}, {1, 0, 0}, 2, 0.2f, {7, 50}},
      {"along y misses", {0.5f, 0.5f, 3.5f}, {0, 1, 0}, 0, 20, {}},
  };
  for (const Case& c : cases) {
    DynArray<int32_t> list;
    tree.CollectAlongRay(c.P, c.N, c.in, c.out, list);
    EXPECT_EQ(Faces(list), c.want) << c.name;
  }
}

// The list is appended to: faces already in it are not added again.
TEST(BakeOctreeTest, CollectKeepsFacesAlreadyListed) {
  BakeOctree tree;
  MakeUnitGrid(tree, 8);
  tree.InsertFace(CellBox(8, 4, 4, 4), 3);
  tree.InsertFace(CellBox(8, 4, 4, 4), 8);
  DynArray<int32_t> list;
  list.Add(8);
  tree.CollectAlongRay(Vector3D(4.5f, 4.5f, 0.5f), Vector3D(0, 0, 1), 0, 10, list);
  EXPECT_EQ(Faces(list), (std::vector<int>{8, 3}));
}

// A segment that starts outside the cube is clipped to it: it finds the faces of the cells it crosses inside
// (without the clip such a walk found nothing at all). A segment that never reaches the cube finds nothing.
TEST(BakeOctreeTest, SegmentStartingOutsideTheGridIsClippedToIt) {
  BakeOctree tree;
  MakeUnitGrid(tree, 8);
  tree.InsertFace(CellBox(8, 0, 3, 3), 1);
  tree.InsertFace(CellBox(8, 7, 3, 3), 2);
  struct Case {
    const char* name;
    Vector3D P, N;
    float in, out;
    std::vector<int> want;
  } cases[] = {
      {"enters at x = 0", {-3, 3.5f, 3.5f}, {1, 0, 0}, 0, 20, {1, 2}},
      {"enters at x = 8", {11, 3.5f, 3.5f}, {-1, 0, 0}, 0, 20, {2, 1}},
      {"start pushed outside by inDepth", {0.5f, 3.5f, 3.5f}, {1, 0, 0}, 4, 1, {1}},
      {"ends before the cube", {-9, 3.5f, 3.5f}, {1, 0, 0}, 0, 5, {}},
      {"points away", {-3, 3.5f, 3.5f}, {-1, 0, 0}, 0, 20, {}},
      {"beside the cube", {-3, 9, 3.5f}, {1, 0, 0}, 0, 20, {}},
  };
  for (const Case& c : cases) {
    DynArray<int32_t> list;
    tree.CollectAlongRay(c.P, c.N, c.in, c.out, list);
    EXPECT_EQ(Faces(list), c.want) << c.name;
  }
}

// On a small random mesh, the walk of a segment that runs through the whole cube lists exactly the faces of
// the cells the line crosses, found by testing every cell against the line.
TEST(BakeOctreeTest, WalkEqualsBruteForceOnRandomMesh) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> coord(-1, 9), size(0.05f, 1.5f), unit(-1, 1);
  for (int n : {4, 16}) {
    int raysWithFaces = 0;
    BakeOctree tree;
    MakeUnitGrid(tree, n);
    const float cell = tree.cellSize;
    std::vector<AABoundBox> boxes;
    for (int f = 0; f < 60; ++f) {
      const Vector3D lo(coord(rng), coord(rng), coord(rng));
      boxes.emplace_back(lo, lo + Vector3D(size(rng), size(rng), size(rng)));
      tree.InsertFace(boxes.back(), f);
    }
    auto cellRange = [&](float lo, float hi, int& a, int& b) {
      a = std::clamp(int(std::floor(lo / cell)), 0, n - 1);
      b = std::clamp(int(std::floor(hi / cell)), 0, n - 1);
    };
    for (int r = 0; r < 200; ++r) {
      Vector3D N(unit(rng), unit(rng), unit(rng));
      if (N.norm() < 0.1f) continue;
      N = N * (1 / N.norm());
      const Vector3D P(0.2f + 7.6f * (unit(rng) + 1) / 2, 0.2f + 7.6f * (unit(rng) + 1) / 2,
                       0.2f + 7.6f * (unit(rng) + 1) / 2);
      DynArray<int32_t> list;
      tree.CollectAlongRay(P, N, 0, 100, list);
      // Cells the ray from P crosses (slab test per cell), then the faces whose clamped cell range holds one.
      std::set<int> want;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          for (int k = 0; k < n; ++k) {
            const float lo[3] = {i * cell, j * cell, k * cell}, p[3] = {P.x, P.y, P.z}, d[3] = {N.x, N.y, N.z};
            float t0 = 0, t1 = 1e9f;
            for (int a = 0; a < 3; ++a) {
              float ta = (lo[a] - p[a]) / d[a], tb = (lo[a] + cell - p[a]) / d[a];
              if (ta > tb) std::swap(ta, tb);
              t0 = std::max(t0, ta);
              t1 = std::min(t1, tb);
            }
            if (t0 >= t1) continue;
            for (int f = 0; f < int(boxes.size()); ++f) {
              int x0, x1, y0, y1, z0, z1;
              cellRange(boxes[f].minv.x, boxes[f].maxv.x, x0, x1);
              cellRange(boxes[f].minv.y, boxes[f].maxv.y, y0, y1);
              cellRange(boxes[f].minv.z, boxes[f].maxv.z, z0, z1);
              if (i >= x0 && i <= x1 && j >= y0 && j <= y1 && k >= z0 && k <= z1) want.insert(f);
            }
          }
      const std::vector<int> got = Faces(list);
      EXPECT_EQ(std::set<int>(got.begin(), got.end()), want) << "n " << n << " ray " << r;
      EXPECT_EQ(got.size(), std::set<int>(got.begin(), got.end()).size()) << "each face once";
      raysWithFaces += got.empty() ? 0 : 1;
    }
    EXPECT_GT(raysWithFaces, 50) << "the rays meet faces";
  }
}
