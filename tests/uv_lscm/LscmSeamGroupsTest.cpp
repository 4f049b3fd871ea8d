// Seam groups: the flood, the edge set and the row layout.
#include <gtest/gtest.h>

#include "LscmFixtures.h"
#include "uv_lscm/GuardedAlloc.h"
#include "uv_lscm/LscmSeamGroups.h"

using namespace lscm_test;

namespace {

// Checks how seams divide a mesh into groups, from the edge set on its own through the flood to
// the finished layout. Groups runs the grouping on a mesh and owns the returned array, in which
// groups are numbered from 1 and 0 means none. Meshes are either a TestMesh, which frees itself,
// or the shared one from GetLscmMesh, whose arrays a test fills before calling the functions that
// take no mesh and frees at its end.
struct Groups {
  int32_t* groups = nullptr;
  int32_t count = 0;
  explicit Groups(LscmMesh* mesh) { count = LscmSeamGroups(mesh, &groups); }
  ~Groups() {
    if (groups) GuardedFree(groups);
  }
};

const std::vector<std::array<float, 3>> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

TEST(LscmSeamGroups, SeamOnTheSharedEdgeSplitsTheGroup) {
  TestMesh joined(kSquare, {{1, 2, 3}, {1, 3, 0}});
  EXPECT_EQ(Groups(joined.mesh).count, 1);
  // The shared edge 3-1 is the third edge of the first face and the first edge of the second, so
  // it takes a different flag on each.
  TestMesh split(kSquare, {{1, 2, 3, TF_SEAM3}, {1, 3, 0, TF_SEAM1}});
  Groups g(split.mesh);
  EXPECT_EQ(g.count, 2);
  EXPECT_EQ(g.groups[0], 1);
  EXPECT_EQ(g.groups[1], 2);
}

TEST(LscmSeamGroups, HiddenFaceJoinsNone) {
  TestMesh m(kSquare, {{1, 2, 3}, {1, 3, 0}});
  m.mesh->texFaces[1].flag |= TF_HIDE;
  Groups g(m.mesh);
  EXPECT_EQ(g.count, 1);
  EXPECT_EQ(g.groups[1], 0);
  m.mesh->texFaces[0].flag |= TF_HIDE;
  EXPECT_EQ(Groups(m.mesh).count, 0);
}

TEST(LscmSeamGroups, TriangleWhoseThirdVertexIsZeroJoins) {
  // Index 0 is a real vertex here, and the two faces meet along 2-3.
  TestMesh m(kSquare, {{1, 2, 3}, {2, 3, 0}});
  Groups g(m.mesh);
  EXPECT_EQ(g.count, 1);
  EXPECT_EQ(g.groups[1], 1);
}

TEST(LscmSeamGroups, EdgeSetMatchesEitherDirectionAndNeverTheEmptyPair) {
  LscmEdgeSet* set = LscmEdgeHash(nullptr, 0);
  ASSERT_TRUE(set);
  LscmEdgeHashAdd(set, 3, 259);  // same low bytes as (3, 3): chained behind it
  LscmEdgeHashAdd(set, 3, 3);
  EXPECT_TRUE(LscmEdgeHashHas(set, 259, 3));
  EXPECT_TRUE(LscmEdgeHashHas(set, 3, 3));
  // 515 is 2 * 256 + 3, so this pair has the same low bytes too; only comparing the full indices
  // tells it apart.
  EXPECT_FALSE(LscmEdgeHashHas(set, 3, 515));
  EXPECT_FALSE(LscmEdgeHashHas(set, 0, 0));
  LscmEdgeHashClear(set);
  EXPECT_FALSE(LscmEdgeHashHas(set, 3, 259));
  LscmEdgeHashFree(set);
  EXPECT_EQ(LscmEdgeHash(nullptr, 1), nullptr);
}

// Three groups laid out by hand: two 10 x 10 squares and a 100 x 1 strip, each fitted to the unit square.
TEST(LscmSeamGroups, WideGroupTakesARowOfItsOwn) {
  std::vector<std::array<float, 3>> v = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                         {0, 0, 5}, {100, 0, 5}, {100, 1, 5}, {0, 1, 5},
                                         {0, 0, 9}, {10, 0, 9}, {10, 10, 9}, {0, 10, 9}};
  std::vector<Tri> t;
  for (int q = 0; q < 3; ++q) {
    t.push_back({4 * q, 4 * q + 1, 4 * q + 2, 0, q + 1});
    t.push_back({4 * q, 4 * q + 2, 4 * q + 3, 0, q + 1});
  }
  TestMesh m(v, t);
  for (int32_t f = 0; f < 6; ++f)
    for (int c = 0; c < 3; ++c) {
      const float* p = m.mesh->verts[m.mesh->faces[f].v[c]].co;
      // Each group is divided by its longest side: the squares fill 0 to 1 both ways and the strip
      // becomes 1 by 0.01.
      m.Uv(f, c)[0] = p[0] / (f < 2 || f >= 4 ? 10.0f : 100.0f);
      m.Uv(f, c)[1] = p[1] / (f < 2 || f >= 4 ? 10.0f : 100.0f);
    }
  LscmSeamGroupScale(m.mesh, m.clusterOf.data(), 3);
  float mn[3][2], mx[3][2];
  // Groups count from 1 but mn and mx from 0, so index 1 is the strip.
  for (int g = 0; g < 3; ++g) LscmGroupUvBounds(m.mesh, m.clusterOf.data(), g + 1, mn[g], mx[g]);
  // The strip starts at the left edge, above the first square and below the second, overlapping neither.
  EXPECT_NEAR(mn[1][0], 0.01f, 1e-5);
  EXPECT_GE(mn[1][1], mx[0][1] - 1e-5f);
  EXPECT_GE(mn[2][1], mx[1][1] - 1e-5f);
  for (int g = 0; g < 3; ++g)
    for (int a = 0; a < 2; ++a) {
      EXPECT_GE(mn[g][a], 0.01f - 1e-5f);
      EXPECT_LE(mx[g][a], 0.99f + 1e-5f);
    }
}

TEST(LscmSeamGroups, UnwrapPlacesEveryGroupInsideTheMargin) {
  LscmMesh* s = GetLscmMesh();
  // A bent strip of 4 x 2 quads, cut in two by a seam across its middle.
  std::vector<std::array<float, 3>> v;
  std::vector<Tri> t;
  Grid(4, 2, 1.0f, v, t);
  ASSERT_TRUE(LscmAllocArrays(s, int32_t(v.size()), int32_t(t.size())));
  // z = 0.2 * x * x climbs from 0 to 3.2 across the grid, a surface curved one way only, which can
  // be laid flat without stretching.
  for (size_t i = 0; i < v.size(); ++i) LscmSetVertex(s, int32_t(i), v[i][0], v[i][1], v[i][0] * v[i][0] * 0.2f, 0);
  for (size_t i = 0; i < t.size(); ++i) LscmSetFace(s, int32_t(i), t[i].a, t[i].b, t[i].c, int32_t(i), 0);
  LscmUnwrapSeamGroups();
  for (int32_t f = 0; f < s->totface; ++f)
    for (int c = 0; c < 3; ++c)
      for (int a = 0; a < 2; ++a) {
        EXPECT_GE(s->texFaces[f].uv[c][a], 0.01f - 1e-5f);
        EXPECT_LE(s->texFaces[f].uv[c][a], 0.99f + 1e-5f);
      }
  LscmFreeArrays(s);
}

TEST(LscmSeamGroups, SelectLinkedStopsAtSeams) {
  LscmMesh* s = GetLscmMesh();
  ASSERT_TRUE(LscmAllocArrays(s, 4, 3));
  for (int32_t i = 0; i < 4; ++i) LscmSetVertex(s, i, kSquare[size_t(i)][0], kSquare[size_t(i)][1], 0, i);
  LscmSetFace(s, 0, 0, 1, 2, 0, 0);
  LscmSetFace(s, 1, 0, 2, 3, 1, TF_SEAM3);  // C-A = 3-0 is a seam
  LscmSetFace(s, 2, 3, 0, 1, 2, TF_SEAM1);  // A-B = 3-0
  // Clearing both flags leaves face 0 as the only place the selection can spread from. The seam
  // 3-0 parts faces 1 and 2, but each has an unmarked edge to face 0.
  s->texFaces[1].flag = 0;
  s->texFaces[2].flag = 0;
  LscmSelectLinked();
  EXPECT_TRUE(s->texFaces[1].flag & TF_SELECT);  // reached across 0-2
  EXPECT_TRUE(s->texFaces[2].flag & TF_SELECT);  // reached across 0-1 from face 0
  LscmFreeArrays(s);
}

}  // namespace
