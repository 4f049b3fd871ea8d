// The per-cluster conformal solve: pins, seams, quads and degenerate clusters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "LscmFixtures.h"
#include "uv_lscm/GuardedAlloc.h"
#include "uv_lscm/LscmMesh.h"

using namespace lscm_test;

namespace {

bool AllFinite(const TestMesh& m) {
  for (int32_t f = 0; f < m.mesh->totface; ++f)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(m.mesh->texFaces[f].uv[c][0]) || !std::isfinite(m.mesh->texFaces[f].uv[c][1])) return false;
  return true;
}

TEST(LscmSolve, FlatTriangleKeepsItsShapeWithExtremeCornersAtTheirProjections) {
  TestMesh m({{0, 0, 0}, {2, 0, 0}, {0.5f, 1, 0}}, {{0, 1, 2}});
  EXPECT_EQ(m.Solve(), 0);
  // Longest extent x, middle y: the corners with the smallest and largest x are pinned at (x, y).
  EXPECT_FLOAT_EQ(m.Uv(0, 0)[0], 0.0f);
  EXPECT_FLOAT_EQ(m.Uv(0, 0)[1], 0.0f);
  EXPECT_FLOAT_EQ(m.Uv(0, 1)[0], 2.0f);
  EXPECT_FLOAT_EQ(m.Uv(0, 1)[1], 0.0f);
  EXPECT_NEAR(m.Uv(0, 2)[0], 0.5f, 1e-5);
  EXPECT_NEAR(m.Uv(0, 2)[1], 1.0f, 1e-5);
}

TEST(LscmSolve, TwoPinnedCornersKeepTheirUvsExactly) {
  TestMesh m({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.3f}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
  m.Uv(0, 0)[0] = 0.25f; m.Uv(0, 0)[1] = 0.125f;
  m.Uv(0, 2)[0] = 0.75f; m.Uv(0, 2)[1] = 0.875f;
  m.mesh->texFaces[0].unwrap = TF_PIN1 | TF_PIN3;
  EXPECT_EQ(m.Solve(), 2);
  EXPECT_EQ(m.Uv(0, 0)[0], 0.25f);
  EXPECT_EQ(m.Uv(0, 0)[1], 0.125f);
  EXPECT_EQ(m.Uv(0, 2)[0], 0.75f);
  EXPECT_EQ(m.Uv(0, 2)[1], 0.875f);
  // The second face shares those vertices (no seam): same uv there.
  EXPECT_FLOAT_EQ(m.Uv(1, 0)[0], 0.25f);
  EXPECT_FLOAT_EQ(m.Uv(1, 1)[1], 0.875f);
}

TEST(LscmSolve, OnePinnedCornerEndsAtItsProjection) {
  TestMesh m({{0, 0, 0}, {3, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
  m.Uv(0, 2)[0] = 9.0f; m.Uv(0, 2)[1] = 9.0f;
  m.mesh->texFaces[0].unwrap = TF_PIN3;
  EXPECT_EQ(m.Solve(), 1);
  EXPECT_FLOAT_EQ(m.Uv(0, 2)[0], 1.0f);
  EXPECT_FLOAT_EQ(m.Uv(0, 2)[1], 1.0f);
}

TEST(LscmSolve, PinsAtOnePointRefuseAndLeaveUvsByteIdentical) {
  TestMesh m({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  for (int c = 0; c < 3; ++c) { m.Uv(0, c)[0] = 0.5f + c * 0.1f; m.Uv(0, c)[1] = 0.3f; }
  m.Uv(0, 1)[0] = 0.5f;
  m.mesh->texFaces[0].unwrap = TF_PIN1 | TF_PIN2;
  tface before;
  std::memcpy(&before, &m.mesh->texFaces[0], sizeof before);
  EXPECT_EQ(m.Solve(), -1);
  EXPECT_EQ(std::memcmp(&before, &m.mesh->texFaces[0], sizeof before), 0);
}

TEST(LscmSolve, QuadIsCutAlongItsBDDiagonal) {
  // ABD lies in z = 0, BCD is folded up about B-D: laid flat along B-D, |AC| / |BD| = (0.7071 + 1.2247) / 1.4142.
  std::vector<std::array<float, 3>> verts = {{5, 5, 5}, {0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}};
  TestMesh m(verts, {{1, 2, 3}});
  m.mesh->faces[0].v[3] = 4;  // quad A=1, B=2, C=3, D=4
  EXPECT_EQ(m.Solve(), 0);
  const float ratio = Dist(m.Uv(0, 0), m.Uv(0, 2)) / Dist(m.Uv(0, 1), m.Uv(0, 3));
  EXPECT_NEAR(ratio, (std::sqrt(0.5) + std::sqrt(1.5)) / std::sqrt(2.0), 1e-3);
}

TEST(LscmSolve, SeamOnBothFacesSplitsItsRimVertex) {
  // A cone of four faces around a raised centre, cut from rim vertex 1 to the centre.
  std::vector<std::array<float, 3>> verts = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  std::vector<Tri> tris = {{0, 1, 2, TF_SEAM1}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1, TF_SEAM3}};
  TestMesh m(verts, tris);
  EXPECT_EQ(m.Solve(), 0);
  // Rim vertex 1 is corner 1 of face 0 and corner 2 of face 3: two different uvs.
  EXPECT_GT(Dist(m.Uv(0, 1), m.Uv(3, 2)), 0.1f);
  // The centre stays one solver vertex.
  EXPECT_NEAR(Dist(m.Uv(0, 0), m.Uv(3, 0)), 0.0f, 1e-5);
  EXPECT_NEAR(Dist(m.Uv(1, 0), m.Uv(2, 0)), 0.0f, 1e-5);
  // Without the seam the rim vertex is one.
  TestMesh closed(verts, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}});
  closed.Solve();
  EXPECT_NEAR(Dist(closed.Uv(0, 1), closed.Uv(3, 2)), 0.0f, 1e-5);
}

TEST(LscmSolve, ClusterCutInTwoKeepsItsProjection) {
  // Two triangles whose only shared edge is a seam: the second half has no pin and no unique solution.
  TestMesh m({{0, 0, 0}, {1, 0, 0.2f}, {1, 1, 0}, {0, 1, 0.1f}}, {{0, 1, 2, TF_SEAM3}, {0, 2, 3, TF_SEAM1}});
  EXPECT_EQ(m.Solve(), 0);
  EXPECT_TRUE(AllFinite(m));
  EXPECT_FLOAT_EQ(m.Uv(1, 2)[0], 1.0f);  // projection of (0, 1, 0.1) onto (y, x)
  EXPECT_FLOAT_EQ(m.Uv(1, 2)[1], 0.0f);
}

TEST(LscmSolve, CoincidentVerticesGiveNoNan) {
  TestMesh m({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 1, 2}, {0, 2, 3}});
  m.Solve();
  EXPECT_TRUE(AllFinite(m));
  TestMesh repeated({{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 1, 1}});
  repeated.Solve();
  EXPECT_TRUE(AllFinite(repeated));
}

TEST(LscmSolve, NonFinitePositionsGiveNoNan) {
  TestMesh m({{0, 0, 0}, {NAN, 0, 0}, {0, INFINITY, 0}}, {{0, 1, 2}});
  m.Solve();
  EXPECT_TRUE(AllFinite(m));
}

TEST(LscmSolve, UnknownClusterTouchesNothing) {
  TestMesh m({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  m.Uv(0, 1)[0] = 4.0f;
  const int32_t blocks = GuardedBlocksInUse();
  EXPECT_EQ(m.Solve(7), 0);
  EXPECT_EQ(m.Uv(0, 1)[0], 4.0f);
  EXPECT_EQ(GuardedBlocksInUse(), blocks);
}

TEST(LscmSolve, FlatGridMapsByASimilarity) {
  std::vector<std::array<float, 3>> verts;
  std::vector<Tri> tris;
  Grid(6, 4, 0.5f, verts, tris);
  // Tilt the plane so no axis is trivially kept.
  for (auto& v : verts) {
    const float y = v[1];
    v[1] = y * 0.8f;
    v[2] = y * 0.6f + 3.0f;
  }
  TestMesh m(verts, tris);
  EXPECT_EQ(m.Solve(), 0);
  // Every edge keeps its length up to one common factor.
  float factor = -1;
  for (int32_t f = 0; f < m.mesh->totface; ++f)
    for (int c = 0; c < 3; ++c) {
      const float* p = m.mesh->verts[m.mesh->faces[f].v[c]].co;
      const float* q = m.mesh->verts[m.mesh->faces[f].v[(c + 1) % 3]].co;
      const float l3 =
          std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
      const float luv = Dist(m.Uv(f, c), m.Uv(f, (c + 1) % 3));
      if (factor < 0) factor = luv / l3;
      EXPECT_NEAR(luv / l3, factor, 1e-4f * factor);
    }
}

TEST(LscmSolve, GeneratedMeshesNeverGetNonFiniteUvs) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
  for (int round = 0; round < 30; ++round) {
    std::vector<std::array<float, 3>> verts;
    std::vector<Tri> tris;
    Grid(5, 5, 1.0f, verts, tris);
    for (auto& v : verts) v[2] = round % 3 == 0 ? 0.0f : coord(rng) * float(round % 5);
    if (round % 4 == 1) verts[7] = verts[8];  // a degenerate corner
    for (auto& t : tris) {
      t.cluster = 1 + int32_t(rng() % 3);
      if (rng() % 5 == 0) t.seams = int16_t(rng() % 8);
    }
    TestMesh m(verts, tris);
    for (int32_t k = 1; k <= 3; ++k) m.Solve(k);
    EXPECT_TRUE(AllFinite(m)) << "round " << round;
  }
}

TEST(LscmSolve, ConcurrentSolvesOnTheirOwnMeshesAgreeWithASingleOne) {
  // The unwrap worker solves beside the user-interface thread: each has its own solver context, and the
  // allocator's list is shared.
  std::vector<std::array<float, 3>> verts;
  std::vector<Tri> tris;
  Grid(12, 12, 0.5f, verts, tris);
  for (auto& v : verts) v[2] = 0.2f * std::sin(v[0] * 2) * std::cos(v[1]);
  TestMesh reference(verts, tris);
  reference.Solve();
  auto worker = [&](std::vector<float>& out) {
    for (int round = 0; round < 20; ++round) {
      TestMesh m(verts, tris);
      m.Solve();
      out.clear();
      for (int32_t f = 0; f < m.mesh->totface; ++f)
        for (int c = 0; c < 4; ++c) out.insert(out.end(), m.Uv(f, c), m.Uv(f, c) + 2);
    }
  };
  std::vector<float> a, b;
  std::thread t1(worker, std::ref(a)), t2(worker, std::ref(b));
  t1.join();
  t2.join();
  ASSERT_EQ(a.size(), size_t(8 * reference.mesh->totface));
  for (int32_t f = 0; f < reference.mesh->totface; ++f)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(a[size_t(8 * f + 2 * c + k)], reference.Uv(f, c)[k]);
        EXPECT_EQ(b[size_t(8 * f + 2 * c + k)], reference.Uv(f, c)[k]);
      }
}

}  // namespace
