// The iso-surface grid: its case table checked row by row against the corner rule it is addressed by, the
// shared edges of neighbouring cells, and surfaces of known fields: nothing for a field without a zero, a
// closed sphere wound and lit towards its inside, a plane through grid points, and refused grid sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "comms/cIsoGrid.h"
#include "comms/CommsLog.h"
#include "comms/cMessage.h"

using namespace comms;

namespace {

using comms_test::LogMark;
using comms_test::LogSince;


float Positive(const cVec3&) { return 1.0f; }
float Sphere07(const cVec3& p) { return p.Length() - 0.7f; }
// Exactly 0 on the grid points of x = 0, negative on those of x = -1.
float PlaneX(const cVec3& p) { return p.x; }

TEST(CommsIsoGrid, EveryCaseRowListsExactlyTheEdgesThatCrossZero) {
  for (int r = 0; r < 256; ++r) {
    SCOPED_TRACE(r);
    const int32_t* row = cIsoCaseTable[r];
    ASSERT_EQ(row[0] % 3, 0);
    ASSERT_GE(row[0], 0);
    ASSERT_LE(row[0], 15);
    std::set<int> listed;
    for (int i = 1; i <= row[0]; ++i) {
      ASSERT_GE(row[i], 0);
      ASSERT_LE(row[i], 11);
      const bool inA = (r >> cIsoEdgeCorners[row[i]][0]) & 1, inB = (r >> cIsoEdgeCorners[row[i]][1]) & 1;
      EXPECT_NE(inA, inB) << "edge " << row[i] << " does not join an inside and an outside corner";
      listed.insert(row[i]);
    }
    for (int i = row[0] + 1; i < 16; ++i) EXPECT_EQ(row[i], -1);
    // And no crossing edge is left out (a hole in the surface).
    for (int e = 0; e < 12; ++e) {
      const bool inA = (r >> cIsoEdgeCorners[e][0]) & 1, inB = (r >> cIsoEdgeCorners[e][1]) & 1;
      if (inA != inB) {
        EXPECT_TRUE(listed.count(e)) << "edge " << e;
      }
    }
  }
}

TEST(CommsIsoGrid, EdgeCountsAndSharedEdgesOfNeighbourCells) {
  struct Case {
    int nx, ny, nz, edges;
  };
  for (const Case c : {Case{1, 1, 1, 12}, Case{2, 3, 4, 133}, Case{3, 1, 2, 46}}) {
    SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << "x" << c.nz);
    cIsoGrid g;
    ASSERT_TRUE(g.Build(cVec3(-1, -2, -3), cVec3(1, 2, 3), c.nx, c.ny, c.nz));
    EXPECT_EQ(g.Edges.Count(), c.edges);
    EXPECT_EQ(g.Points.Count(), (c.nx + 1) * (c.ny + 1) * (c.nz + 1));
    EXPECT_EQ(g.Cells.Count(), c.nx * c.ny * c.nz);
    // Every cell edge joins the two corners the edge table names, and no two edges join the same points:
    // a neighbour's edge was taken over instead of made twice.
    std::set<std::pair<int, int>> joined;
    for (const cIsoEdge& e : g.Edges) EXPECT_TRUE(joined.insert({e.First, e.Second}).second);
    std::set<int> used;
    for (const cIsoCell& cell : g.Cells)
      for (int e = 0; e < 12; ++e) {
        const cIsoEdge& edge = g.Edges[cell.Refs[8 + e]];
        EXPECT_EQ(edge.First, cell.Refs[cIsoEdgeCorners[e][0]]);
        EXPECT_EQ(edge.Second, cell.Refs[cIsoEdgeCorners[e][1]]);
        used.insert(cell.Refs[8 + e]);
      }
    EXPECT_EQ(int(used.size()), c.edges);
  }
  cIsoGrid g;
  ASSERT_TRUE(g.Build(cVec3(0, 0, 0), cVec3(2, 2, 2), 2, 2, 2));
  // Cell 1 lies in +x of cell 0, cell 2 in +y, cell 4 in +z.
  EXPECT_EQ(g.Cells[1].Refs[8 + 3], g.Cells[0].Refs[8 + 1]);
  EXPECT_EQ(g.Cells[1].Refs[8 + 8], g.Cells[0].Refs[8 + 9]);
  EXPECT_EQ(g.Cells[2].Refs[8 + 0], g.Cells[0].Refs[8 + 2]);
  EXPECT_EQ(g.Cells[2].Refs[8 + 9], g.Cells[0].Refs[8 + 10]);
  EXPECT_EQ(g.Cells[4].Refs[8 + 0], g.Cells[0].Refs[8 + 4]);
  EXPECT_EQ(g.Cells[4].Refs[8 + 3], g.Cells[0].Refs[8 + 7]);
  EXPECT_EQ(g.Points[g.Cells[7].Refs[7]].x, 2.0f);
  EXPECT_EQ(g.Steps[0].x, 2.0f / 16);
}

TEST(CommsIsoGrid, FieldWithoutZeroGivesNothing) {
  cIsoGrid g;
  ASSERT_TRUE(g.Build(cVec3(-1, -1, -1), cVec3(1, 1, 1), 4, 4, 4));
  g.Polygonize(Positive);
  EXPECT_EQ(g.Vertices.Count(), 0);
  EXPECT_EQ(g.Indices.Count(), 0);
}

TEST(CommsIsoGrid, SphereIsClosedAndFacesItsCentre) {
  cIsoGrid g;
  ASSERT_TRUE(g.Build(cVec3(-1, -1, -1), cVec3(1, 1, 1), 9, 8, 7));
  g.Polygonize(Sphere07);
  ASSERT_GT(g.Indices.Count(), 0);
  ASSERT_EQ(g.Indices.Count() % 3, 0);
  // Closed and consistently wound: every directed edge once, and its reverse once.
  std::map<std::pair<int, int>, int> directed;
  for (int t = 0; t < g.Indices.Count(); t += 3)
    for (int k = 0; k < 3; ++k) {
      const int a = g.Indices[t + k], b = g.Indices[t + (k + 1) % 3];
      ASSERT_GE(a, 0);
      ASSERT_LT(a, g.Vertices.Count());
      ++directed[{a, b}];
    }
  for (const auto& [edge, n] : directed) {
    EXPECT_EQ(n, 1);
    EXPECT_EQ(directed.count({edge.second, edge.first}), 1u);
  }
  for (const cIsoVertex& v : g.Vertices) {
    EXPECT_NEAR(v.Position.Length(), 0.7f, 0.03f);
    EXPECT_NEAR(v.Normal.Length(), 1.0f, 1e-4f);
    EXPECT_LT(cVec3Dot(v.Normal, v.Position.GetNormalized()), -0.98f);
  }
  for (int t = 0; t < g.Indices.Count(); t += 3) {
    const cVec3& p0 = g.Vertices[g.Indices[t]].Position;
    const cVec3& p1 = g.Vertices[g.Indices[t + 1]].Position;
    const cVec3& p2 = g.Vertices[g.Indices[t + 2]].Position;
    cVec3 n;
    cVec3Cross(n, p1 - p0, p2 - p0);
    EXPECT_LT(cVec3Dot(n, p0 + p1 + p2), 0) << "triangle " << t / 3;
  }
}

TEST(CommsIsoGrid, EdgeEndingExactlyAtZeroGetsItsVertex) {
  cIsoGrid g;
  ASSERT_TRUE(g.Build(cVec3(-1, -1, -1), cVec3(1, 1, 1), 2, 2, 2));
  for (int pass = 0; pass < 2; ++pass) {
    g.Polygonize(pass == 0 ? Sphere07 : PlaneX);
  }
  // The cells of x in -1..0 have their x = -1 corners inside: a quad over the x = 0 face each.
  EXPECT_EQ(g.Indices.Count(), 4 * 2 * 3);
  EXPECT_EQ(g.Vertices.Count(), 9);
  for (int i = 0; i < g.Indices.Count(); ++i) {
    ASSERT_GE(g.Indices[i], 0);
    ASSERT_LT(g.Indices[i], g.Vertices.Count());
  }
  for (const cIsoVertex& v : g.Vertices) EXPECT_EQ(v.Position.x, 0.0f);
}

TEST(CommsIsoGrid, UnusableGridSizesAreRefusedWithAWarning) {
  struct Case {
    int nx, ny, nz;
  };
  for (const Case c : {Case{0, 4, 4}, Case{4, -1, 4}, Case{100000, 100000, 100000}, Case{2000, 2000, 2000}}) {
    SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << "x" << c.nz);
    cIsoGrid g;
    ASSERT_TRUE(g.Build(cVec3(0, 0, 0), cVec3(1, 1, 1), 2, 2, 2));
    const size_t mark = std::string(cGetMessageLog().c_str()).size();
    EXPECT_FALSE(g.Build(cVec3(0, 0, 0), cVec3(1, 1, 1), c.nx, c.ny, c.nz));
    EXPECT_NE(LogSince(mark).find("cIsoGrid::Build()"), std::string::npos);
    EXPECT_EQ(g.Cells.Count(), 0);
    EXPECT_EQ(g.Points.Count(), 0);
    g.Polygonize(Sphere07);
    EXPECT_EQ(g.Indices.Count(), 0);
  }
}

}  // namespace
