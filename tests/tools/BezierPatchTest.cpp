// The bicubic patch through four corners.
#include <gtest/gtest.h>

#include <cmath>

#include "tool_geometry/BezierPatch.h"

namespace {

::testing::AssertionResult Near(const Vector3D& a, const Vector3D& b, float tolerance = 1e-5f) {
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

Vector3D Unit(const Vector3D& v) { return v * (1.0f / v.norm()); }

bool Finite(const Vector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

TEST(BezierPatchTest, ConstructorZeroesBothArrays) {
  BezierPatch p;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_TRUE(Near(p.points[i][j], Vector3D(0, 0, 0)));
      EXPECT_TRUE(Near(p.second[i][j], Vector3D(0, 0, 0)));
    }
}

TEST(BezierPatchTest, FlatCornersGiveAFlatPatchThroughThem) {
  BezierPatch p;
  const Vector3D n(0, 0, 1);
  p.Build(Vector3D(0, 0, 0), n, Vector3D(2, 0, 0), n, Vector3D(0, 2, 0), n, Vector3D(2, 2, 0), n);
  struct Case {
    float u, v, x, y;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 2, 0}, {0, 1, 0, 2}, {1, 1, 2, 2}};
  for (const Case& c : cases) {
    const Vector3D q = p.Evaluate(c.u, c.v);
    EXPECT_NEAR(q.x, c.x, 1e-5);
    EXPECT_NEAR(q.y, c.y, 1e-5);
  }
  for (float u = 0; u <= 1; u += 0.25f)
    for (float v = 0; v <= 1; v += 0.25f) EXPECT_NEAR(p.Evaluate(u, v).z, 0, 1e-5);
  // Inner edge points lie side / 2.95 from their ends.
  EXPECT_NEAR(p.points[0][1].x, 2 / 2.95f, 1e-5);
  EXPECT_NEAR(p.points[0][2].x, 2 - 2 / 2.95f, 1e-5);
}

// With one normal for all corners of a square of side s, every inner edge point lies s / 2.95 from its end
// along the edge, and the four inner points are the means of their two cross curves.
TEST(BezierPatchTest, SquareWithEqualNormalsPutsInnerPointsAtSideOver295) {
  const float s = 3;
  const float h = s / 2.95f;
  BezierPatch p;
  const Vector3D n(0, 0, 1);
  p.Build(Vector3D(0, 0, 0), n, Vector3D(s, 0, 0), n, Vector3D(0, s, 0), n, Vector3D(s, s, 0), n);
  struct Case {
    int i, j;
    Vector3D want;
  } cases[] = {
      {0, 1, {h, 0, 0}},     {0, 2, {s - h, 0, 0}},  // A to B
      {1, 0, {0, h, 0}},     {2, 0, {0, s - h, 0}},  // A to C
      {3, 1, {h, s, 0}},     {3, 2, {s - h, s, 0}},  // C to D
      {1, 3, {s, h, 0}},     {2, 3, {s, s - h, 0}},  // B to D
      {1, 1, {h, h, 0}},     {1, 2, {s - h, h, 0}},     {2, 1, {h, s - h, 0}}, {2, 2, {s - h, s - h, 0}},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(p.points[c.i][c.j], c.want)) << c.i << "," << c.j;
}

// The boundary curve from A to B depends only on A, B and their normals: moving C and D (and their normals)
// leaves Evaluate(u, 0) where it was.
TEST(BezierPatchTest, BoundaryCurveDependsOnlyOnItsEnds) {
  const Vector3D pA(0, 0, 0), nA = Unit(Vector3D(0.3f, 0, 1));
  const Vector3D pB(2, 0, 0.5f), nB = Unit(Vector3D(-0.2f, 0.1f, 1));
  BezierPatch a, b;
  a.Build(pA, nA, pB, nB, Vector3D(0, 2, 0), Vector3D(0, 0, 1), Vector3D(2, 2, 0), Vector3D(0, 0, 1));
  b.Build(pA, nA, pB, nB, Vector3D(-1, 3, 2), Unit(Vector3D(0, 1, 1)), Vector3D(3, 4, -1),
          Vector3D(1, 0, 0));
  for (float u : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) EXPECT_TRUE(Near(a.Evaluate(u, 0), b.Evaluate(u, 0))) << u;
}

// An inner edge point lies in the tangent plane of its end, and its projection on the chord lies
// L / 2.95 from that end.
TEST(BezierPatchTest, EdgePointsLieInTheEndTangentPlanes) {
  const Vector3D p0(0, 0, 0), p1(4, 1, 0.5f);
  const Vector3D n0 = Unit(Vector3D(0.2f, -0.3f, 1));
  const Vector3D n1 = Unit(Vector3D(-0.4f, 0.1f, 1));
  Vector3D q0(0, 0, 0), q1(0, 0, 0);
  BezierPatch::EdgePoints(p0, n0, p1, n1, q0, q1);
  const Vector3D d = p1 - p0;
  const float L = d.norm();
  const Vector3D t = d * (1 / L);
  EXPECT_NEAR((q0 - p0).dot(n0), 0, 1e-5);
  EXPECT_NEAR((q1 - p1).dot(n1), 0, 1e-5);
  EXPECT_NEAR((q0 - p0).dot(t), L / 2.95f, 1e-5);
  EXPECT_NEAR((p1 - q1).dot(t), L / 2.95f, 1e-5);
}

TEST(BezierPatchTest, EdgePointsAccumulate) {
  const Vector3D n(0, 0, 1);
  Vector3D q0(1, 1, 1), q1(-1, 0, 2);
  BezierPatch::EdgePoints(Vector3D(0, 0, 0), n, Vector3D(2.95f, 0, 0), n, q0, q1);
  EXPECT_TRUE(Near(q0, Vector3D(2, 1, 1)));
  EXPECT_TRUE(Near(q1, Vector3D(0.95f, 0, 2)));
}

// A zero-length edge, or a normal along the edge (no tangent direction there), gives the straight edge's
// thirds instead of a division by zero.
TEST(BezierPatchTest, DegenerateEdgesFallBackToTheStraightEdge) {
  struct Case {
    const char* name;
    Vector3D p0, n0, p1, n1, want0, want1;
  } cases[] = {
      {"zero length", {1, 2, 3}, {0, 0, 1}, {1, 2, 3}, {0, 0, 1}, {1, 2, 3}, {1, 2, 3}},
      {"both normals along the edge", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {2, 0, 0}},
      {"start normal along the edge", {0, 0, 0}, {1, 0, 0}, {2.95f, 0, 0}, {0, 0, 1}, {2.95f / 3, 0, 0},
       {1.95f, 0, 0}},
  };
  for (const Case& c : cases) {
    Vector3D q0(0, 0, 0), q1(0, 0, 0);
    BezierPatch::EdgePoints(c.p0, c.n0, c.p1, c.n1, q0, q1);
    EXPECT_TRUE(Near(q0, c.want0)) << c.name;
    EXPECT_TRUE(Near(q1, c.want1)) << c.name;
  }
}

TEST(BezierPatchTest, DegenerateEdgeStaysFinite) {
  BezierPatch p;
  const Vector3D n(1, 0, 0);  // along the edge: no tangent direction
  p.Build(Vector3D(0, 0, 0), n, Vector3D(1, 0, 0), n, Vector3D(0, 0, 0), n, Vector3D(1, 1, 0), n);
  for (float u : {0.0f, 0.5f, 1.0f})
    for (float v : {0.0f, 0.5f, 1.0f}) EXPECT_TRUE(Finite(p.Evaluate(u, v))) << u << "," << v;
}
