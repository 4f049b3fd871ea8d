/*
 * Tests planes, held as a normal and an offset d with normal * p + d = 0, and lines, held as an
 * origin and a direction. A Line3D serves as an endless line, or as a segment from o to o + dir,
 * depending on the method called, so the tests probe points before, at and beyond the ends. Most
 * numbers are chosen so that the result is exact, and Same3 or EXPECT_EQ is then used in place of
 * a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathExpect.h"
#include "math/Line3D.h"
#include "math/Plane.h"
#include "support/TestSupport.h"

namespace {

TEST(Plane, FromThreePointsGivesNormalOffsetAndArea) {
  Plane p;
  EXPECT_FLOAT_EQ(p.from3Points(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0)), 0.5f);
  // Points in counter-clockwise order seen from +z give a normal towards -z, so the side
  // OnPositiveSide accepts is the one from which they run clockwise. At height 5 the plane reads
  // -z + 5 = 0, hence d = 5 below.
  EXPECT_TRUE(Near3(p.normal(), Vector3D(0, 0, -1)));
  EXPECT_EQ(p.d, 0.0f);
  Plane q(Vector3D(0, 0, 5), Vector3D(2, 0, 5), Vector3D(0, 2, 5));
  EXPECT_TRUE(Near4(q.asVector(), Vector4D(0, 0, -1, 5)));
  // Collinear points: zero normal, zero offset, zero area.
  Plane c;
  EXPECT_EQ(c.from3Points(Vector3D(0, 0, 0), Vector3D(1, 1, 1), Vector3D(2, 2, 2)), 0.0f);
  EXPECT_TRUE(Near4(c.asVector(), Vector4D(0, 0, 0, 0), 0));
}

TEST(Plane, DistancesPointsAndProjections) {
  const Plane p(0, 0, 1, -5);  // z = 5
  EXPECT_EQ(p.dist2Pt(Vector3D(0, 0, 7)), 2.0f);
  // A point exactly on the plane belongs to the positive side.
  EXPECT_TRUE(p.OnPositiveSide(Vector3D(0, 0, 5)));
  EXPECT_FALSE(p.OnPositiveSide(Vector3D(0, 0, 4)));
  EXPECT_TRUE(p.Contains(Vector3D(3, 3, 5.000001f), 0.00001f));
  EXPECT_TRUE(Same3(p.GetPoint(), Vector3D(0, 0, 5)));
  EXPECT_EQ(p.getZ(3, 4), 5.0f);
  EXPECT_EQ(p.getX(3, 4), 0.0f);  // parallel to x
  EXPECT_EQ(p.getY(3, 4), 0.0f);
  // Solves x + 1 - 4 = 0. Where the plane is parallel to the wanted axis, as in the lines above,
  // there is no single answer and 0 is returned.
  EXPECT_EQ(Plane(1, 1, 0, -4).getX(1, 0), 3.0f);
  EXPECT_EQ(Plane(0, 2, 0, -4).getY(9, 9), 2.0f);
  // A zero normal describes no plane, and the origin is returned.
  EXPECT_TRUE(Same3(Plane(0, 0, 0, 1).GetPoint(), Vector3D(0, 0, 0)));

  // The foot of a point lies on the plane.
  Vector3D foot(1, 2, 7);
  p.ProjectPt(foot);
  EXPECT_TRUE(Same3(foot, Vector3D(1, 2, 5)));
  Vector3D below(0, 0, -1);
  // The signed distance is -6, so the same step along the normal moves this point up instead of
  // down.
  p.ProjectPt(below);
  EXPECT_TRUE(Same3(below, Vector3D(0, 0, 5)));

  Vector3D v(1, 2, 3);
  p.ProjectVec(v);
  EXPECT_TRUE(Same3(v, Vector3D(1, 2, 0)));
  Vector3D np, tp;
  // The normal part comes first, then the part in the plane; together they add up to the input.
  p.Decompose(Vector3D(1, 2, 3), np, tp);
  EXPECT_TRUE(Same3(np, Vector3D(0, 0, 3)));
  EXPECT_TRUE(Same3(tp, Vector3D(1, 2, 0)));

  Plane moved = p;
  // Moves along the normal: from z = 5 to z = 6, which makes d more negative.
  moved.Move(1);
  EXPECT_EQ(moved.d, -6.0f);
  // The normal is kept and only d changes: the plane now lies at z = -2, so d = 2.
  moved.MoveToPoint(Vector3D(4, 4, -2));
  EXPECT_EQ(moved.d, 2.0f);
  Plane n(0, 3, 4, 10);
  // The offset is divided by the normal's length as well, 10 / 5 = 2, so the plane itself does not
  // move.
  n.normalize();
  EXPECT_TRUE(Near4(n.asVector(), Vector4D(0, 0.6f, 0.8f, 2)));
  EXPECT_TRUE(Plane::xOy.isPerpendicular(Plane::yOz));
  EXPECT_FALSE(Plane::xOy.isPerpendicular(Plane(0, 0.6f, 0.8f, 0)));
}

TEST(Plane, ClipSegmentCountsBothEnds) {
  const Plane p(0, 0, 1, -5);
  struct Case {
    Vector3D o, dir;
    bool hit;
  };
  // A segment starting or ending exactly on z = 5 hits. One that stops at 4, starts at 6 going up
  // or runs parallel does not.
  const Case cases[] = {
      {Vector3D(0, 0, 0), Vector3D(0, 0, 10), true},   {Vector3D(0, 0, 0), Vector3D(0, 0, 4), false},
      {Vector3D(0, 0, 0), Vector3D(0, 0, 5), true},    {Vector3D(0, 0, 5), Vector3D(0, 0, 3), true},
      {Vector3D(0, 0, 6), Vector3D(0, 0, 3), false},   {Vector3D(0, 0, 0), Vector3D(3, 0, 0), false},
  };
  for (const Case& c : cases) {
    Vector3D out(9, 9, 9);
    EXPECT_EQ(p.ClipSegment(Line3D(c.o, c.dir), out), c.hit) << c.o.z << " + " << c.dir.z;
    if (c.hit) {
      EXPECT_TRUE(Near3(out, Vector3D(c.o.x, c.o.y, 5)));
    }
  }
}

TEST(Plane, CommonPointOfThreePlanes) {
  const Plane x1(1, 0, 0, -1), y2(0, 1, 0, -2), z3(0, 0, 1, -3);
  Vector3D out(9, 9, 9);
  ASSERT_TRUE(x1.Intersect(y2, z3, out));
  EXPECT_TRUE(Near3(out, Vector3D(1, 2, 3)));

  // Tilted planes: the point lies on all three.
  const Plane a(1, 1, 0, -3), b(0, 1, 1, -1), c(1, 0, 1, 2);
  // The solution is x = 0, y = 3, z = -2.
  ASSERT_TRUE(a.Intersect(b, c, out));
  EXPECT_NEAR(a.dist2Pt(out), 0, 1e-5);
  EXPECT_NEAR(b.dist2Pt(out), 0, 1e-5);
  EXPECT_NEAR(c.dist2Pt(out), 0, 1e-5);

  // Nearly dependent normals: the point is left untouched.
  const Vector3D untouched(7, 7, 7);
  struct Case {
    Plane q, r;
  };
  // The determinant is that of the three normals. With x1 and y2 fixed it equals the z component
  // of the last normal, which makes the limit easy to approach: 9e-11 is refused and 2e-10 below
  // is accepted.
  const Case cases[] = {
      {Plane(1, 0, 0, -4), z3},                  // parallel to x1
      {y2, Plane(0, 0, 5e-11f, -3)},             // determinant 5e-11
      {y2, Plane(0, 0, 9e-11f, -3)},             // determinant 9e-11
  };
  for (const Case& k : cases) {
    // Reset in each round, so that a write by one case cannot hide behind another.
    out = untouched;
    EXPECT_FALSE(x1.Intersect(k.q, k.r, out));
    EXPECT_TRUE(Same3(out, untouched));
  }
  out = untouched;
  // The third plane solves to z = 3e-10 / 2e-10 = 1.5.
  EXPECT_TRUE(x1.Intersect(y2, Plane(0, 0, 2e-10f, -3e-10f), out));  // determinant just above the limit
  EXPECT_TRUE(Near3(out, Vector3D(1, 2, 1.5f), 1e-4f));
}

TEST(Plane, MirrorOfALine) {
  const Plane p(0, 0, 1, 0);
  const Line3D l(Vector3D(0, 0, 2), Vector3D(1, 0, -1));
  const Line3D m = p.Mirror(l);
  EXPECT_TRUE(Near3(m.o, Vector3D(0, 0, -2)));
  // The z component changes sign and the direction comes back with unit length, although the input
  // had length sqrt(2).
  EXPECT_TRUE(Near3(m.dir, Vector3D(0.70710677f, 0, 0.70710677f)));
}

TEST(Line3D, PointsLengthAndProjection) {
  const Line3D l(Vector3D(1, 1, 1), Vector3D(0, 0, 2));
  EXPECT_TRUE(Same3(l.getDest(), Vector3D(1, 1, 3)));
  EXPECT_TRUE(Same3(l.getCenter(), Vector3D(1, 1, 2)));
  EXPECT_TRUE(Same3(l.getPoint(-1), Vector3D(1, 1, -1)));
  EXPECT_EQ(l.length(), 2.0f);
  // The plain dot product of dir with the offset from o: 1 * 2 = 2. It is neither the distance
  // along the line, 1, nor the parameter for getPoint, 0.5, unless dir has unit length.
  EXPECT_EQ(l.project(Vector3D(5, 5, 2)), 2.0f);
  // Measured to the origin point o of the line: 3 * 3 + 4 * 4 = 25. dist2ToPoint below measures to
  // the line instead, so z = 10 plays no part.
  EXPECT_EQ(l.dist2ToOrig(Vector3D(1, 4, 5)), 25.0f);
  const Line3D unit(Vector3D(0, 0, 0), Vector3D(0, 0, 1));
  EXPECT_EQ(unit.dist2ToPoint(Vector3D(3, 4, 10)), 25.0f);
  EXPECT_TRUE(Same3(Line3D().o, Vector3D(0, 0, 0)));
  EXPECT_TRUE(Same3(Line3D().dir, Vector3D(0, 0, 0)));
}

TEST(Line3D, IntersectPlaneFindsPointsBehindTheOrigin) {
  const Plane p(0, 0, 1, -5);
  Vector3D out;
  // The plane is met at parameter -5. A caller that needs a ray or a segment has to check the
  // range itself or use ClipSegment.
  ASSERT_TRUE(Line3D(Vector3D(1, 0, 10), Vector3D(0, 0, 1)).IntersectPlane(p, out));
  EXPECT_TRUE(Same3(out, Vector3D(1, 0, 5)));
  ASSERT_TRUE(p.intersect(Line3D(Vector3D(0, 0, 0), Vector3D(1, 0, 1)), out));
  EXPECT_TRUE(Same3(out, Vector3D(5, 0, 5)));
  EXPECT_FALSE(Line3D(Vector3D(0, 0, 0), Vector3D(1, 0, 0)).IntersectPlane(p, out));
}

TEST(Line3D, SegmentContainsOnlyPointsBetweenItsEnds) {
  const Line3D s(Vector3D(0, 0, 0), Vector3D(0, 0, 2));
  EXPECT_TRUE(s.SegmentContains(Vector3D(0, 0, 1), 0.00001f));
  // Both ends belong to the segment, within the tolerance. LineContains below has no such limits
  // and accepts the point before the origin.
  EXPECT_TRUE(s.SegmentContains(Vector3D(0, 0, 2), 0.00001f));
  EXPECT_FALSE(s.SegmentContains(Vector3D(0, 0, 3), 0.00001f));
  EXPECT_FALSE(s.SegmentContains(Vector3D(0, 0, -1), 0.00001f));
  EXPECT_TRUE(s.LineContains(Vector3D(0, 0, -1), 0.00001f));
  const Line3D d(Vector3D(1, 1, 1), Vector3D(2, 2, 2));
  EXPECT_TRUE(d.SegmentContains(Vector3D(2, 2, 2), 0.00001f));
  EXPECT_FALSE(d.SegmentContains(Vector3D(2, 2.5f, 2), 0.00001f));
}

TEST(Line3D, SquaredDistanceBetweenLines) {
  struct Case {
    Line3D a, b;
    float want;
  };
  const Case cases[] = {
      {Line3D(Vector3D(0, 0, 0), Vector3D(1, 0, 0)), Line3D(Vector3D(0, 0, 3), Vector3D(0, 1, 0)), 9.0f},
      {Line3D(Vector3D(0, 0, 0), Vector3D(1, 0, 0)), Line3D(Vector3D(5, 2, 0), Vector3D(1, 0, 0)), 4.0f},
      {Line3D(Vector3D(0, 0, 0), Vector3D(1, 0, 0)), Line3D(Vector3D(3, -1, 0), Vector3D(0, 1, 0)), 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.a.dist2(c.b), c.want, 1e-5);
}

TEST(Line3D, NormalizeAndTransform) {
  // The sum rounds to exactly 1 in float, so the direction already has unit length and must come
  // through unchanged.
  Line3D l(Vector3D(0, 0, 0), Vector3D(0, 1 + 1e-12f, 0));
  const Vector3D before = l.dir;
  l.Normalize();
  EXPECT_TRUE(Same3(l.dir, before));
  Line3D k(Vector3D(0, 0, 0), Vector3D(3, 4, 0));
  k.Normalize();
  EXPECT_TRUE(Near3(k.dir, Vector3D(0.6f, 0.8f, 0)));

  Matrix4D m(Vector3D(2, 2, 2), Vector3D(0, 0, 1), 1.5707964f, Vector3D(10, 0, 0));
  Line3D t(Vector3D(1, 0, 0), Vector3D(3, 0, 0));
  // The origin goes to (2, 0, 0), (0, 2, 0) and then (10, 2, 0). The direction is scaled and
  // turned but not translated, and then normalised.
  t.Transform(m);
  EXPECT_TRUE(Near3(t.o, Vector3D(10, 2, 0)));
  EXPECT_TRUE(Near3(t.dir, Vector3D(0, 1, 0)));  // unit length after a scale of 2

  // Height at a given x and y: x = 1 is halfway along dir, so 1 + 4 / 2 = 3. Without an x extent
  // the y value is used, and for a vertical line the height of the origin is returned.
  EXPECT_EQ(Line3D(Vector3D(0, 0, 1), Vector3D(2, 0, 4)).GetZ(1, 0), 3.0f);
  EXPECT_EQ(Line3D(Vector3D(0, 0, 1), Vector3D(0, 2, 4)).GetZ(5, 1), 3.0f);
  EXPECT_EQ(Line3D(Vector3D(0, 0, 1), Vector3D(0, 0, 4)).GetZ(5, 1), 1.0f);
}

TEST(Plane, TextForm) {
  testing_support::ScratchDir dir;
  FILE* f = std::fopen((dir / "p.txt").c_str(), "w");
  ASSERT_TRUE(f);
  Plane(0, 0, 1, -5).txtSave(f);
  std::fclose(f);
  // No name is given, so the text starts with the equals sign; the normal is followed by d.
  EXPECT_EQ(dir.Read("p.txt"), "={ 0.00000000, 0.00000000, 1.00000000, -5.00000000 }\n");
}
}  // namespace
