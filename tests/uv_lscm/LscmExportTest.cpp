// Smoothing, the common scale and the export arrays of one cluster.
#include <gtest/gtest.h>

#include <cmath>

#include "LscmFixtures.h"
#include "uv_lscm/GuardedAlloc.h"
#include "uv_lscm/LscmExport.h"

using namespace lscm_test;

namespace {

// Checks smoothing, scale and export on a square small enough to work out by hand. GoogleTest
// builds a new SquareFixture for each test; UVs written by SetUvs go straight into the mesh, with
// no solve between, and Export then fills the fixture's arrays. TearDown hands those arrays to
// LscmFreeExport, so a test must not free them itself. The last test works on the shared mesh from
// GetLscmMesh instead and has to empty it again.
void SetUvs(TestMesh& m, int32_t f, std::array<float, 6> uv) {
  for (int c = 0; c < 3; ++c) { m.Uv(f, c)[0] = uv[2 * c]; m.Uv(f, c)[1] = uv[2 * c + 1]; }
}

// The unit square as two triangles sharing the diagonal 0-2.
struct SquareFixture : ::testing::Test {
  TestMesh m{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}};
  LscmExportVertex* records = nullptr;
  int32_t* indices = nullptr;
  int32_t* ids = nullptr;
  int32_t recordCount = 0, indexCount = 0;
  // clusterIndex counts from 0 while the fixture's faces carry cluster 1, so the default 0 exports
  // both.
  void Export(int32_t clusterIndex = 0) {
    ASSERT_EQ(LscmExportGroup(m.mesh, clusterIndex, m.clusterOf.data(), &records, &recordCount, &indices, &indexCount,
                              &ids),
              1);
  }
  void TearDown() override { LscmFreeExport(records, indices, ids); }
};

TEST_F(SquareFixture, OnePassWithoutFaceListsHalvesPositionsAndSetsNormals) {
  // Vertex 2 becomes (1, 1, 4); halving gives x 0.5 and z 2.
  m.mesh->verts[2].co[2] = 4.0f;
  LscmSmoothVertices(m.mesh, 1);
  EXPECT_FLOAT_EQ(m.mesh->verts[2].co[0], 0.5f);
  EXPECT_FLOAT_EQ(m.mesh->verts[2].co[2], 2.0f);
  for (int32_t i = 0; i < 4; ++i) {
    const float* n = m.mesh->verts[i].no;
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5);
  }
}

TEST_F(SquareFixture, ZeroPassesOnlyRecomputeNormals) {
  LscmSmoothVertices(m.mesh, 0);
  EXPECT_FLOAT_EQ(m.mesh->verts[2].co[0], 1.0f);
  EXPECT_FLOAT_EQ(m.mesh->verts[2].no[2], 1.0f);
}

TEST_F(SquareFixture, UnitSquareScaleIsOneOverRootTwo) {
  SetUvs(m, 0, {0, 0, 1, 0, 1, 1});
  SetUvs(m, 1, {0, 0, 1, 1, 0, 1});
  EXPECT_FLOAT_EQ(LscmGlobalScale(m.mesh), 1.0f / std::sqrt(2.0f));
}

TEST_F(SquareFixture, ScaleIsZeroWithoutUvAreaOrExtent) {
  EXPECT_EQ(LscmGlobalScale(m.mesh), 0.0f);  // all UVs zero
  SetUvs(m, 0, {0, 0, 1, 0, 2, 0});  // one horizontal line
  SetUvs(m, 1, {0, 0, 1, 0, 2, 0});
  EXPECT_EQ(LscmGlobalScale(m.mesh), 0.0f);
  // A NaN coordinate has to end as scale 0; a NaN result would fail the equality.
  SetUvs(m, 0, {0, 0, 1, 0, 1, NAN});
  EXPECT_EQ(LscmGlobalScale(m.mesh), 0.0f);
}

TEST_F(SquareFixture, SharedEdgeExportsFourRecordsAndSixIndices) {
  SetUvs(m, 0, {0, 0, 1, 0, 1, 1});
  SetUvs(m, 1, {0, 0, 1, 1, 0, 1});
  Export();
  EXPECT_EQ(recordCount, 4);
  ASSERT_EQ(indexCount, 6);
  // Corners at vertices 0 and 2 have equal UVs in both faces, so the second face reuses records 0
  // and 2 and adds only record 3.
  const int32_t expected[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(indices[i], expected[i]);
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(records[3].sourceIndex, 3);
  EXPECT_EQ(records[2].u, 1.0f);
  EXPECT_EQ(records[2].v, 1.0f);
}

TEST_F(SquareFixture, SeamBetweenTheFacesExportsSixRecords) {
  SetUvs(m, 0, {0, 0, 1, 0, 1, 1});
  // Moved by 2 in u, vertices 0 and 2 match no earlier record, so all six corners get their own.
  SetUvs(m, 1, {2, 0, 3, 1, 2, 1});
  Export();
  EXPECT_EQ(recordCount, 6);
  EXPECT_EQ(indexCount, 6);
}

TEST_F(SquareFixture, NegativeZeroMergesAndNanNeverDoes) {
  SetUvs(m, 0, {0, 0, 1, 0, NAN, 1});
  SetUvs(m, 1, {-0.0f, -0.0f, NAN, 1, 0, 1});
  Export();
  // (0,0) and (-0,-0) share a record; each NaN corner has its own.
  EXPECT_EQ(indices[3], indices[0]);
  // Both corners are vertex 2 with UV (NAN, 1), but NaN equals nothing, itself included, so the
  // six corners lose only one to merging.
  EXPECT_NE(indices[4], indices[2]);
  EXPECT_EQ(recordCount, 5);
}

TEST_F(SquareFixture, UnknownClusterExportsNothing) {
  Export(5);
  EXPECT_EQ(recordCount, 0);
  EXPECT_EQ(indexCount, 0);
}

TEST_F(SquareFixture, StaticExportReadsTheDriversClusterArray) {
  LscmMesh* s = GetLscmMesh();
  ASSERT_TRUE(LscmAllocArrays(s, 3, 1));
  LscmSetVertex(s, 0, 0, 0, 0, 10);
  LscmSetVertex(s, 1, 1, 0, 0, 11);
  LscmSetVertex(s, 2, 0, 1, 0, 12);
  LscmSetFace(s, 0, 0, 1, 2, 42, 0);
  int32_t clusters[1] = {1};
  // LscmExportStatic takes no cluster array and reads this global, which must be cleared before
  // the local array goes out of scope.
  LscmClusterOf = clusters;
  ASSERT_EQ(LscmSolveGroup(s, clusters, 1), 0);
  ASSERT_EQ(LscmExportStatic(0, &records, &recordCount, &indices, &indexCount, &ids), 1);
  EXPECT_EQ(recordCount, 3);
  EXPECT_EQ(ids[0], 42);
  LscmClusterOf = nullptr;
  LscmFreeArrays(s);
  EXPECT_EQ(s->verts, nullptr);
}

}  // namespace
