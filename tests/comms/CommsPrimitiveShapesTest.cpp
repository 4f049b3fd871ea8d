// The primitive generators: counts of every shape against their parameters, the corrections of the
// parameter records, the seams and poles, consistent winding, the hexagonal plane's cells and jitter, and
// parameters that would divide by zero, give undefined frames or overflow the counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "comms/cMesh.h"
#include "comms/CommsLog.h"
#include "comms/cMessage.h"
#include "comms/cPrimitiveShapes.h"
#include "comms/cRenderMesh.h"
#include "math/Random.h"

using namespace comms;

namespace {

using comms_test::LogMark;
using comms_test::LogSince;


void ExpectNear(const cVec3& a, const cVec3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

bool Finite(const cVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void ExpectIndicesInRange(const cRenderMesh& m) {
  for (int i = 0; i < m.Indices.Count(); ++i) {
    ASSERT_GE(m.Indices[i], 0);
    ASSERT_LT(m.Indices[i], m.Vertices.Count());
  }
}

// +1 when every non-degenerate triangle's (P1 - P0) x (P2 - P0) points along its corners' normals, -1 when
// every one points against them, 0 when they disagree.
int Winding(const cRenderMesh& m) {
  // The cross product gives the side a triangle faces by its corner order, and the summed normals
  // give the side its vertices claim. Each triangle raises one counter, so a consistent mesh
  // leaves the other at 0. With nothing counted at all the answer is 1.
  int along = 0, against = 0;
  for (int t = 0; t < m.Indices.Count(); t += 3) {
    const cRenderVertex& a = m.Vertices[m.Indices[t]];
    const cRenderVertex& b = m.Vertices[m.Indices[t + 1]];
    const cRenderVertex& c = m.Vertices[m.Indices[t + 2]];
    cVec3 n;
    cVec3Cross(n, b.Position - a.Position, c.Position - a.Position);
    // The length is twice the area, so triangles too thin to have a reliable direction are
    // skipped.
    if (n.Length() < 1e-6f) continue;
    (cVec3Dot(n, a.Normal + b.Normal + c.Normal) > 0 ? along : against)++;
  }
  return against == 0 ? 1 : (along == 0 ? -1 : 0);
}

TEST(CommsPrimitiveShapes, RenderMeshCounts) {
  // A negative vertices value means the count is not compared, as for the geospheres, whose seam
  // copies add to it.
  struct Case {
    const char* what;
    std::unique_ptr<cRenderMesh> mesh;
    const char* name;
    int vertices, triangles;
  };
  cSphereParams twoStacks;
  twoStacks.Stacks = 2;
  cPlaneParams twoSided;
  twoSided.TwoSided = true;
  cTorusParams small;
  small.Sides = 1;  // corrected to 3
  small.Rings = 4;
  cGeoSphereParams level2;
  level2.Level = 2;
  // A grid has one more vertex than cells along a side: 21 x 21 = 441 for the torus and 11 x 11 =
  // 121 for the plane, with two triangles per cell. The sphere has 21 columns of 19 rings plus 20
  // vertices at each pole, 399 + 40 = 439. Its 20 slices hold 2 cap triangles and 18 quads each,
  // so 20 x 38 = 760. Level 2 of the geosphere splits each of 20 faces into four.
  Case cases[] = {
      {"torus", std::unique_ptr<cRenderMesh>(cCreateTorus({})), "Torus", 441, 800},
      {"small torus", std::unique_ptr<cRenderMesh>(cCreateTorus(small)), "Torus", 4 * 5, 24},
      {"sphere", std::unique_ptr<cRenderMesh>(cCreateSphere({})), "Sphere", 439, 760},
      {"two stacks", std::unique_ptr<cRenderMesh>(cCreateSphere(twoStacks)), "Sphere", 21 + 40, 40},
      {"plane", std::unique_ptr<cRenderMesh>(cCreatePlane({})), "Plane", 121, 200},
      {"two-sided plane", std::unique_ptr<cRenderMesh>(cCreatePlane(twoSided)), "Plane", 242, 400},
      {"geosphere", std::unique_ptr<cRenderMesh>(cCreateGeoSphere({})), "Sphere", -1, 20},
      {"geosphere 2", std::unique_ptr<cRenderMesh>(cCreateGeoSphere(level2)), "Sphere", -1, 80},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.mesh, nullptr);
    EXPECT_STREQ(c.mesh->Name.c_str(), c.name);
    if (c.vertices >= 0) {
      EXPECT_EQ(c.mesh->Vertices.Count(), c.vertices);
    }
    EXPECT_EQ(c.mesh->Indices.Count(), 3 * c.triangles);
    EXPECT_EQ(c.mesh->CornerEdges.Count(), 3 * c.triangles);
    ExpectIndicesInRange(*c.mesh);
    for (const cRenderVertex& v : c.mesh->Vertices) {
      EXPECT_EQ(v.Color, 0u);
      ASSERT_TRUE(Finite(v.Position) && Finite(v.Normal) && Finite(v.Tangent) && Finite(v.Bitangent));
      ASSERT_TRUE(c.mesh->Bounds.Contains(v.Position));
    }
  }
}

TEST(CommsPrimitiveShapes, TorusSeamAndFrames) {
  std::unique_ptr<cRenderMesh> t(cCreateTorus({}));
  // Twenty steps need 21 vertices in a row; the last repeats the first position so that it can
  // carry its own texture coordinate.
  const int W = 21;
  for (int i = 0; i <= 20; ++i) {
    SCOPED_TRACE(i);
    ExpectNear(t->Vertices[i * W].Position, t->Vertices[(i + 1) * W - 1].Position);
  }
  // Vertex 0: theta 0, phi 0 on the outer equator.
  ExpectNear(t->Vertices[0].Position, cVec3(1.5f, 0, 0));
  ExpectNear(t->Vertices[0].Normal, cVec3(1, 0, 0));
  ExpectNear(t->Vertices[0].Bitangent, cVec3(0, -1, 0));
  ExpectNear(t->Vertices[0].Tangent, cVec3(0, 0, 1));
  EXPECT_NE(Winding(*t), 0);

  // The tube passing through the axis (rho 0 at phi 180) gives a zero frame there, never NaN.
  cTorusParams through;
  // Equal radii bring the inside of the tube to the axis: 0.5 + 0.5 * cos 180 = 0. Only the normal
  // keeps a direction there, from the tube's centre (0.5, 0, 0) to the origin.
  through.Radius = 0.5f;
  through.TubeRadius = 0.5f;
  through.Rings = 4;
  std::unique_ptr<cRenderMesh> z(cCreateTorus(through));
  ASSERT_NE(z, nullptr);
  const cRenderVertex& inner = z->Vertices[2];  // i 0, phi 180
  ExpectNear(inner.Position, cVec3(0, 0, 0));
  ExpectNear(inner.Bitangent, cVec3(0, 0, 0));
  ExpectNear(inner.Tangent, cVec3(0, 0, 0));
  ExpectNear(inner.Normal, cVec3(-1, 0, 0));
}

TEST(CommsPrimitiveShapes, SphereColumnsPolesAndWinding) {
  cSphereParams p;
  p.Radius = 2;
  p.Axis = cVec3(0, 0, 5);  // normalised to +z
  std::unique_ptr<cRenderMesh> s(cCreateSphere(p));
  // Vertices are stored column by column: north pole, 19 rings, south pole. The closing column has
  // rings only, so its ring k is at 20 * 21 + k - 1, one place lower than in a full column.
  const int W = 21;
  for (const cRenderVertex& v : s->Vertices) EXPECT_NEAR(v.Position.Length(), 2.0f, 1e-4f);
  ExpectNear(s->Vertices[0].Position, cVec3(0, 0, 2));
  ExpectNear(s->Vertices[W - 1].Position, cVec3(0, 0, -2));
  // A pole has one vertex per slice, with U in the middle of that slice: 0.5 / 20 = 0.025 for the
  // first and 19.5 / 20 = 0.975 for the last.
  EXPECT_NEAR(s->Vertices[0].U, 0.5f / 20, 1e-6f);
  EXPECT_NEAR(s->Vertices[W * 19].U, 19.5f / 20, 1e-6f);
  // Ring 1 lies next to the north pole, and the last column repeats the first column's rings.
  EXPECT_GT(s->Vertices[1].Position.z, 1.9f);
  for (int k = 1; k <= 19; ++k) ExpectNear(s->Vertices[W * 20 + k - 1].Position, s->Vertices[k].Position, 1e-4f);
  EXPECT_NE(Winding(*s), 0);
  ExpectIndicesInRange(*s);

  cSphereParams two;
  two.Stacks = 1;  // corrected to 2
  two.Slices = 4;
  std::unique_ptr<cRenderMesh> caps(cCreateSphere(two));
  // Per slice only the two caps, each joining a pole to the equator.
  EXPECT_EQ(caps->Indices.Count(), 4 * 2 * 3);
  EXPECT_NE(Winding(*caps), 0);
}

TEST(CommsPrimitiveShapes, PlaneVerticesAndBackFaces) {
  cPlaneParams p;
  p.Width = 4;
  p.Height = 2;
  p.SegmentsX = 2;
  p.SegmentsY = 1;
  p.Normal = cVec3(0, 0, 0);  // falls back to +y
  p.TwoSided = true;
  std::unique_ptr<cRenderMesh> m(cCreatePlane(p));
  // Each side has 3 x 2 = 6 vertices, so 0 to 5 are the front and 6 to 11 the back. The loop below
  // tells the sides apart by this.
  ASSERT_EQ(m->Vertices.Count(), 12);
  ExpectNear(m->Vertices[0].Position, cVec3(-2, 0, -1));
  ExpectNear(m->Vertices[5].Position, cVec3(2, 0, 1));
  ExpectNear(m->Vertices[0].Normal, cVec3(0, 1, 0));
  ExpectNear(m->Vertices[6].Normal, cVec3(0, -1, 0));
  ExpectNear(m->Vertices[6].Tangent, cVec3(1, 0, 0));
  EXPECT_EQ(m->Vertices[5].U, 1.0f);
  EXPECT_EQ(m->Vertices[5].V, 1.0f);
  // Front triangles face +y, the copies -y.
  for (int t = 0; t < m->Indices.Count(); t += 3) {
    const cVec3& a = m->Vertices[m->Indices[t]].Position;
    cVec3 n;
    cVec3Cross(n, m->Vertices[m->Indices[t + 1]].Position - a, m->Vertices[m->Indices[t + 2]].Position - a);
    const bool front = m->Indices[t] < 6;
    EXPECT_EQ(n.y > 0, front) << "triangle " << t / 3;
  }
}

TEST(CommsPrimitiveShapes, GeoSphereSubdivisionSeamsAndPoles) {
  for (int level : {1, 2, 3}) {
    SCOPED_TRACE(level);
    cGeoSphereParams p;
    p.Level = level;
    p.Radius = 3;
    std::unique_ptr<cRenderMesh> g(cCreateGeoSphere(p));
    // Each further level multiplies the triangles by four, written as a shift: level 3 gives 20 *
    // 16 = 320.
    const int triangles = 20 * (1 << (2 * (level - 1)));
    EXPECT_EQ(g->Indices.Count(), 3 * triangles);
    // Vertices before the seam copies: V(l+1) = V(l) + E(l), the edges (not rebuilt) naming only those.
    const int before[] = {20, 60, 200};
    // Splitting halves each edge and adds three inside each triangle, so E(l+1) = 2 E(l) + 3 T(l):
    // 2 * 40 + 3 * 20 = 140 and 2 * 140 + 3 * 80 = 520. By the vertex rule, 20 + 40 = 60 and 60 +
    // 140 = 200.
    const int edges[] = {40, 140, 520};
    EXPECT_EQ(g->Edges.Count() - 1, edges[level - 1]);
    int highest = 0;
    for (const cMeshEdge& e : g->Edges) highest = std::max(highest, e.V1);
    EXPECT_EQ(highest, before[level - 1] - 1);
    EXPECT_GT(g->Vertices.Count(), before[level - 1]);  // seam copies
    for (const cRenderVertex& v : g->Vertices) {
      EXPECT_NEAR(v.Position.Length(), 3.0f, 1e-4f);
      ExpectNear(v.Normal * 3, v.Position, 1e-4f);
      EXPECT_NEAR(cVec3Dot(v.Tangent, v.Normal), 0, 1e-4f);
    }
    EXPECT_NEAR(g->Bounds.max.y, 3.0f, 1e-4f);
    EXPECT_NEAR(g->Bounds.min.y, -3.0f, 1e-4f);
    // No triangle spans more than half the texture after the seam copies.
    for (int t = 0; t < g->Indices.Count(); t += 3)
      for (int k = 0; k < 3; ++k) {
        const cRenderVertex& a = g->Vertices[g->Indices[t + k]];
        const cRenderVertex& b = g->Vertices[g->Indices[t + (k + 1) % 3]];
        // Without the copies, a triangle across the seam would run from a U near 1 back to one
        // near 0 and squeeze most of the texture into itself.
        EXPECT_LT(std::fabs(a.U - b.U), 0.5f) << "triangle " << t / 3;
      }
    EXPECT_NE(Winding(*g), 0);
  }
}

TEST(CommsPrimitiveShapes, ExchangePlaneMesh) {
  std::unique_ptr<cMesh> m(cCreatePlaneMesh({}));
  EXPECT_STREQ(m->Name.c_str(), "Plane");
  EXPECT_EQ(m->Positions.Count(), 121);
  EXPECT_EQ(m->TexCoords.Count(), 121);
  EXPECT_EQ(m->Normals.Count(), 121);
  EXPECT_EQ(m->Tangents.Count(), 121);
  // This mesh keeps quads, so 10 x 10 cells are 100 polygons, where the render mesh has 200
  // triangles.
  EXPECT_EQ(m->GetPolygonCount(), 100);
  EXPECT_TRUE(m->Validate(false));

  cPlaneParams p;
  p.Normal = cVec3(0, 0, 0);
  p.SegmentsX = 1;
  p.SegmentsY = 1;
  p.TwoSided = true;
  std::unique_ptr<cMesh> z(cCreatePlaneMesh(p));
  ExpectNear(z->Normals[0], cVec3(0, 1, 0));
  ExpectNear(z->Normals[4], cVec3(0, -1, 0));
  // Both sides share the 4 positions and differ in their normals, with the back's starting at
  // index 4.
  EXPECT_EQ(z->Positions.Count(), 4);
  EXPECT_EQ(z->Normals.Count(), 8);
  EXPECT_EQ(z->GetPolygonCount(), 2);
  EXPECT_TRUE(z->Validate(false));
  // Every position in the plane through the origin across the normal; rows run down the second axis.
  for (const cVec3& q : z->Positions) EXPECT_NEAR(q.y, 0, 1e-6f);
  EXPECT_EQ(z->TexCoords[3].x, 1.0f);
  EXPECT_EQ(z->TexCoords[3].y, 1.0f);
  // The back quad runs the other way round with the back normals.
  EXPECT_EQ(z->Polygons[1], (cPolyRecord{0, 0, 0}));
  EXPECT_EQ(z->Polygons[2], (cPolyRecord{2, 2, 2}));
  EXPECT_EQ(z->Polygons[6], (cPolyRecord{0, 0, 4}));
  EXPECT_EQ(z->Polygons[7], (cPolyRecord{1, 1, 5}));
}

TEST(CommsPrimitiveShapes, HexagonalPlaneCells) {
  struct Case {
    float width, height, cell;
    int positions, triangles;
  };
  // Only whole cells count: 10 / 3 gives 3 along a side, so 4 x 4 = 16 corners and 9 centres. A
  // cell of 20 fits no times but still leaves one corner, and 2 by 10 with cell 3 leaves 1 x 4. A
  // zero, negative, NaN or infinite cell, or a NaN width, gives an empty mesh and not null.
  for (const Case c : {Case{10, 10, 3, 16 + 9, 36}, Case{10, 3, 3, 8 + 3, 9}, Case{10, 10, 20, 1, 0},
                       Case{2, 10, 3, 4, 0}, Case{10, 10, 0, 0, 0}, Case{10, 10, -2, 0, 0},
                       Case{10, 10, NAN, 0, 0}, Case{10, 10, INFINITY, 0, 0}, Case{NAN, 10, 1, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.height << " " << c.cell);
    std::unique_ptr<cMesh> m(cCreateHexagonalPlaneMesh(c.width, c.height, c.cell, false));
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->Name.c_str(), "HexagonalPlane");
    EXPECT_EQ(m->Positions.Count(), c.positions);
    EXPECT_EQ(m->GetPolygonCount(), c.triangles);
    EXPECT_TRUE(m->IsTriangulated());
    EXPECT_EQ(m->TexCoords.Count(), 0);
    EXPECT_EQ(m->Normals.Count(), 0);
    for (int h = 0; h < m->Polygons.Count(); h += 4)
      for (int k = 1; k <= 3; ++k) {
        ASSERT_GE(m->Polygons[h + k].Position, 0);
        ASSERT_LT(m->Polygons[h + k].Position, m->Positions.Count());
      }
  }
  // The 3 x 3 plane: centre of cell (1, 1) and the first triangle of cell 0.
  std::unique_ptr<cMesh> m(cCreateHexagonalPlaneMesh(10, 10, 3, false));
  // Centres follow the 16 corners row by row: cell (1, 1) is number 1 * 3 + 1 = 4, and its middle
  // is at 1.5 * 3 = 4.5.
  ExpectNear(m->Positions[16 + 4], cVec3(4.5f, 4.5f, 0));
  // The head holds the corner count, 3. The triangle joins centre 16 of cell 0 to corners 4 and 0;
  // a row has 4 corners, so corner 4 starts the second row.
  EXPECT_EQ(m->Polygons[0], (cPolyRecord{3, 0, 0}));
  EXPECT_EQ(m->Polygons[1], (cPolyRecord{16, 0, 0}));
  EXPECT_EQ(m->Polygons[2], (cPolyRecord{4, 0, 0}));
  EXPECT_EQ(m->Polygons[3], (cPolyRecord{0, 0, 0}));
}

TEST(CommsPrimitiveShapes, HexagonalJitterStaysWithinItsShareOfACell) {
  std::unique_ptr<cMesh> still(cCreateHexagonalPlaneMesh(10, 10, 2, false));
  // The generator is shared state, so the same seed is set before each jittered mesh; without the
  // second call, b would continue the sequence instead of repeating a.
  SetRandomSeed(7);
  std::unique_ptr<cMesh> a(cCreateHexagonalPlaneMesh(10, 10, 2, true));
  SetRandomSeed(7);
  std::unique_ptr<cMesh> b(cCreateHexagonalPlaneMesh(10, 10, 2, true));
  ASSERT_EQ(a->Positions.Count(), still->Positions.Count());
  int moved = 0;
  for (int i = 0; i < a->Positions.Count(); ++i) {
    const cVec3 d = a->Positions[i] - still->Positions[i];
    EXPECT_LE(std::fabs(d.x), 0.36f + 1e-5f);
    EXPECT_LE(std::fabs(d.y), 0.36f + 1e-5f);
    EXPECT_LE(std::fabs(d.z), 0.36f + 1e-5f);
    moved += d.Length() > 0;
    EXPECT_EQ(a->Positions[i], b->Positions[i]);  // the engine's generator replays from its seed
  }
  // Unmoved points would pass the bounds above, so more than half have to move.
  EXPECT_GT(moved, a->Positions.Count() / 2);
}

TEST(CommsPrimitiveShapes, CountsThatCannotBeHeldAreRefused) {
  cTorusParams torus;
  torus.Sides = 100000;
  torus.Rings = 100000;
  cSphereParams sphere;
  // This is the largest int, so the one extra column that closes the sphere would already overflow
  // the count.
  sphere.Slices = 0x7FFFFFFF;
  cPlaneParams plane;
  plane.SegmentsX = 1 << 20;
  plane.SegmentsY = 1 << 20;
  cGeoSphereParams geo;
  geo.Level = 40;
  struct Case {
    const char* what;
    bool refused;
  };
  // Taken before the array below, whose initialisers make the calls and so write the log lines
  // searched at the end.
  const size_t mark = LogMark();
  // The temporary pointers free a mesh at once if a generator does return one; only the comparison
  // is kept.
  const Case cases[] = {
      {"torus", std::unique_ptr<cRenderMesh>(cCreateTorus(torus)) == nullptr},
      {"sphere", std::unique_ptr<cRenderMesh>(cCreateSphere(sphere)) == nullptr},
      {"plane", std::unique_ptr<cRenderMesh>(cCreatePlane(plane)) == nullptr},
      {"geosphere", std::unique_ptr<cRenderMesh>(cCreateGeoSphere(geo)) == nullptr},
      {"plane mesh", std::unique_ptr<cMesh>(cCreatePlaneMesh(plane)) == nullptr},
      {"hexagonal", std::unique_ptr<cMesh>(cCreateHexagonalPlaneMesh(1e9f, 1e9f, 1, false)) == nullptr},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.refused) << c.what;
  const std::string log = LogSince(mark);
  // A refusal has to name its own function in the log, so a null without a message fails too.
  for (const char* op : {"cCreateTorus()", "cCreateSphere()", "cCreatePlane()", "cCreateGeoSphere()",
                         "cCreatePlaneMesh()", "cCreateHexagonalPlaneMesh()"})
    EXPECT_NE(log.find(op), std::string::npos) << op;
}

}  // namespace
