// Vector, matrix, box, ray and list operations used by the mesh code.
#include <gtest/gtest.h>

#include "comms/cBounds.h"
#include "comms/cGeometry.h"
#include "comms/cListOps.h"
#include "comms/cMatrix.h"
#include "comms/cMesh.h"
#include "comms/cPivotRotation.h"
#include "comms/cVertexLayout.h"

using namespace comms;

TEST(CommsMeshMath, TransformCoordDividesOnlyWhenWIsAwayFromOne) {
  struct Case {
    float w;  // m33, the w of the origin
    cVec3 expect;
  };
  const Case cases[] = {{1.0f, {1, 2, 3}}, {1.0005f, {1, 2, 3}}, {2.0f, {0.5f, 1, 1.5f}}};
  for (const Case& c : cases) {
    // Only the last diagonal element differs from identity, so the transformed w equals c.w for
    // any point. At 1.0005 the result must be exactly (1, 2, 3), which shows that the division is
    // skipped, while 2 halves each coordinate.
    cMat4 m = cMat4Identity;
    m.m[3][3] = c.w;
    cVec3 p(1, 2, 3);
    p.TransformCoord(m);
    EXPECT_EQ(p, c.expect) << c.w;
    cVec3 out;
    // The free function writes to a separate output and must agree with the member that works in
    // place.
    cVec3TransformCoord(out, cVec3(1, 2, 3), m);
    EXPECT_EQ(out, c.expect) << c.w;
  }
  // Row vectors: the translation sits in elements 12 to 14.
  cVec3 p(1, 0, 0);
  p.TransformCoord(cMat4Translation(cVec3(10, 20, 30)));
  EXPECT_EQ(p, cVec3(11, 20, 30));
}

TEST(CommsMeshMath, TransformNormalUsesTheUpperThreeByThreeOnly) {
  cMat4 m = cMat4Translation(cVec3(10, 20, 30));
  m.m[0][0] = 2;  // x scaled by 2
  m.m[1][0] = 1;  // y adds to x
  m.m[0][3] = 5;  // would change w
  cVec3 v(1, 1, 1);
  v.TransformNormal(m);
  // x = 1 * 2 + 1 * 1 = 3, while y and z stay 1. Neither the translation nor element [0][3] may
  // have an effect.
  EXPECT_EQ(v, cVec3(3, 1, 1));
  cVec3 out;
  cVec3TransformNormal(out, cVec3(1, 1, 1), m);
  EXPECT_EQ(out, cVec3(3, 1, 1));
  const cMat3 r(0, 1, 0, -1, 0, 0, 0, 0, 1);
  // The row vector times the rows of r: x = 2 * -1 = -2, y = 1 * 1 = 1, z = 3.
  EXPECT_EQ(cVec3MulMat3(cVec3(1, 2, 3), r), cVec3(-2, 1, 3));
}

TEST(CommsMeshMath, SmallVectorOperations) {
  EXPECT_EQ(cVec3(5, 7, 9) - cVec3(1, 2, 3), cVec3(4, 5, 6));
  EXPECT_EQ(cVec3Scale(2, cVec3(1, -2, 3)), cVec3(2, -4, 6));
  EXPECT_EQ(cVec3Dot(cVec3(1, 2, 3), cVec3(4, -5, 6)), 12.0f);
  EXPECT_EQ(cVec4Modulate(cVec4(1, 2, 3, 4), cVec4(2, 3, 4, 0.5f)), cVec4(2, 6, 12, 2));
  // v - 2 (v . n) n with v . n = -1 gives (1, -1, 0) + (0, 2, 0).
  EXPECT_EQ(cVec3Reflect(cVec3(1, -1, 0), cVec3(0, 1, 0)), cVec3(1, 1, 0));
  EXPECT_TRUE(cVec3(0, 0, 1).IsNormalized(0.001f));
  EXPECT_TRUE(cVec3(0, 0, 1.0004f).IsNormalized(0.001f));
  EXPECT_FALSE(cVec3(0, 0, 1.01f).IsNormalized(0.001f));
  cVec3 tiny(0, 0.0005f, 0);
  // A length of 0.0005 counts as zero: the vector becomes the fallback and the result is 0, not
  // the tiny length, so callers can test it for failure.
  EXPECT_EQ(tiny.NormalizeOr(cVec3(0, 0, 1)), 0.0f);
  EXPECT_EQ(tiny, cVec3(0, 0, 1));
  cVec3 v(3, 0, 4);
  // On success the length before normalizing is returned, here the 5 of a 3-4-5 triangle.
  EXPECT_EQ(v.NormalizeOr(cVec3(0, 0, 1)), 5.0f);
  EXPECT_EQ(v, cVec3(0.6f, 0, 0.8f));
}

TEST(CommsMeshMath, MatrixOperations) {
  const cMat4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_EQ(a.GetColumn(1), cVec4(2, 6, 10, 14));
  const cMat4 t = cMat4Transpose(a);
  EXPECT_EQ(t, cMat4(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
  cMat4 p;
  cMat4Mul(p, a, cMat4Identity);
  EXPECT_EQ(p, a);
  // Two translations compose by adding their offsets, whichever of them comes first.
  cMat4Mul(p, cMat4Translation(cVec3(1, 0, 0)), cMat4Translation(cVec3(0, 2, 0)));
  EXPECT_EQ(p, cMat4Translation(cVec3(1, 2, 0)));
  EXPECT_EQ(cMat3Diagonal(cVec3(1, 2, 3)), cMat3(1, 0, 0, 0, 2, 0, 0, 0, 3));
}

TEST(CommsMeshMath, RotateAboutPivotMovesAroundThePivot) {
  cPivotRotation r;
  r.Set(cVec3(1, 0, 0), cVec3(0, 0, 1), 90);
  // Set only stores the rotation. The matrix is built when it is first needed, here inside
  // RotateAboutPivot, so the flag changes from false to true across that call.
  EXPECT_FALSE(r.IsMatrixValid());
  const cVec3 q = RotateAboutPivot(cVec3(2, 0, 0), r);
  EXPECT_TRUE(r.IsMatrixValid());
  // Row vectors: +x turned 90 degrees about +z.
  const cVec3 turned = cVec3MulMat3(cVec3(1, 0, 0), r.GetMatrix());
  // The point lies 1 along +x from the pivot (1, 0, 0). That offset is turned and the pivot added
  // back, hence the 1 in x only.
  EXPECT_NEAR(q.x, 1 + turned.x, 1e-6);
  EXPECT_NEAR(q.y, turned.y, 1e-6);
  EXPECT_NEAR(std::fabs(q.y), 1, 1e-6);
  // The pivot has a zero offset, so it must come back exactly, without a tolerance.
  EXPECT_EQ(RotateAboutPivot(cVec3(1, 0, 0), r), cVec3(1, 0, 0));
}

TEST(CommsMeshMath, AddPointGrowsTheBoxOnlyWhenOutside) {
  cBounds b{cVec3(0, 0, 0), cVec3(1, 1, 1)};
  // y = 1 and z = 0 lie on the faces of the box. Touching a face counts as inside, so nothing
  // changes and the result is false.
  EXPECT_FALSE(b.AddPoint(cVec3(0.5f, 1, 0)));
  // x raises the maximum to 2 and y lowers the minimum to -1, while z = 0.5 is already covered.
  // Each axis grows on its own.
  EXPECT_TRUE(b.AddPoint(cVec3(2, -1, 0.5f)));
  EXPECT_EQ(b.min, cVec3(0, -1, 0));
  EXPECT_EQ(b.max, cVec3(2, 1, 1));
}

TEST(CommsMeshMath, RayTriangleHitsFrontAndBackAsAsked) {
  const cVec3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);  // normal (b - a) x (c - a) = +z
  float u = -1, v = -1, t = -1;
  // Travelling against the normal: a front hit, u and v scaled by the determinant.
  EXPECT_TRUE(cRayTriangle(cVec3(0.25f, 0.25f, 5), cVec3(0, 0, -2), a, b, c, true, &u, &v, &t));
  EXPECT_FLOAT_EQ(t, 2.5f);  // in units of the direction's length
  EXPECT_FLOAT_EQ(u, 0.5f);  // 0.25 * det (det = 2)
  EXPECT_FLOAT_EQ(v, 0.5f);
  // From behind: only without back-face culling.
  EXPECT_FALSE(cRayTriangle(cVec3(0.25f, 0.25f, -5), cVec3(0, 0, 1), a, b, c, true, &u, &v, &t));
  EXPECT_TRUE(cRayTriangle(cVec3(0.25f, 0.25f, -5), cVec3(0, 0, 1), a, b, c, false, &u, &v, &t));
  EXPECT_FLOAT_EQ(t, 5);
  // Parallel rays and rays beside the triangle miss.
  EXPECT_FALSE(cRayTriangle(cVec3(0, 0, 1), cVec3(1, 0, 0), a, b, c, false, &u, &v, &t));
  // 0.8 + 0.8 exceeds 1, so the point is beyond the slanted edge although each coordinate alone is
  // in range. Culling is off in these misses, so only the position can reject the ray.
  EXPECT_FALSE(cRayTriangle(cVec3(0.8f, 0.8f, 5), cVec3(0, 0, -1), a, b, c, false, &u, &v, &t));
  EXPECT_FALSE(cRayTriangle(cVec3(-0.1f, 0.5f, 5), cVec3(0, 0, -1), a, b, c, false, &u, &v, &t));
}

TEST(CommsMeshMath, VertexLayouts) {
  const cVertexLayout p = cVertexLayout::PositionOnly();
  ASSERT_EQ(p.Elements.count, 1);
  EXPECT_EQ(p.Elements[0], (cVertexElement{2, 0, 4, 0}));
  EXPECT_EQ(p.PreTransformed, 0);
  const cVertexLayout f = cVertexLayout::Full();
  const cVertexElement want[6] = {{1, 0, 3, 0}, {7, 1, 4, 2}, {3, 0, 3, 1}, {4, 0, 2, 4}, {5, 0, 3, 5}, {6, 0, 3, 6}};
  // Asserted before the loop, which indexes six elements. The order of the elements is part of the
  // expectation.
  ASSERT_EQ(f.Elements.count, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.Elements[i], want[i]) << i;
}

TEST(CommsMeshMath, ListAssignFillAndTheGrowthRule) {
  cList<cTangentFrame> frames(32);
  frames.Reserve(10);
  EXPECT_EQ(frames.capacity, 42);  // n + grow step from empty
  frames.Add(cTangentFrame{cVec3(1, 0, 0), cVec3(0, 1, 0)}, 3);
  frames.Reserve(42);
  // The request of 42, the grow step of 32 and 21, half the old capacity, make 95. The first
  // Reserve had no old capacity to take half of.
  EXPECT_EQ(frames.capacity, 42 + 32 + 21);
  frames.Resize(2);
  EXPECT_EQ(frames.count, 2);
  // Resize fits the storage exactly to the new count, and a size of 0 releases it.
  EXPECT_EQ(frames.capacity, 2);
  frames.Resize(0);
  EXPECT_EQ(frames.capacity, 0);

  const cVec4 records[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  cList<cVec4> list(32);
  list.Add(cVec4(), 7);
  // The 7 old elements are replaced, not added to, and the capacity shrinks to the 3 that were
  // assigned.
  cListAssign(list, records, 3);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.capacity, 3);
  EXPECT_EQ(list[2], records[2]);
  cListAssign(list, records, 0);
  EXPECT_EQ(list.capacity, 0);

  cList<int32_t> ints(32);
  ints.Add(5, 4);
  // Fill overwrites the elements already there and takes no count, so the list must have its size
  // beforehand.
  cListFill(ints, -1);
  for (int x : ints) EXPECT_EQ(x, -1);
  cList<cVec3> normals(32);
  normals.Add(cVec3(), 2);
  cListFill(normals, cVec3(0, 0, 1));
  EXPECT_EQ(normals[1], cVec3(0, 0, 1));

  // Assigning from another list takes count, capacity and grow step over.
  cList<cPolyRecord> src(8), dst(32);
  src.Add(cPolyRecord(1, 2, 3), 2);
  dst = src;
  EXPECT_EQ(dst.count, 2);
  EXPECT_EQ(dst.capacity, src.capacity);
  EXPECT_EQ(dst.growStep, 8);
  cList<cPolyRecord> none(8);
  // Assigning an empty list must drop the two records dst holds.
  dst = none;
  EXPECT_EQ(dst.count, 0);
}
