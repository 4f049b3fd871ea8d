/*
 * Checks the vector, angle, segment and sphere helpers against values worked out by hand, mostly
 * in tables with one row per rule or edge case. Inputs without a natural answer, such as zero
 * vectors, opposite directions, segments of no length and empty point lists, have fixed results
 * here that callers can meet. Exact comparison is used where the result should be exact, and a
 * tolerance where rounding comes in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "comms/cAngles.h"
#include "comms/cGeometry.h"
#include "comms/cPlane.h"
#include "comms/cSegment.h"
#include "comms/cSphere.h"
#include "CommsMathTestUtil.h"

using namespace comms;

TEST(CommsGeometry, OrthoBasisTable) {
  // In each row u x v points along d, so the frame is right-handed; (1, 0, 0) x (0, 0, -1) = (0,
  // 1, 0) for the first. The last row shows that d needn't have unit length.
  struct Case {
    cVec3 d, u, v;
  } cases[] = {
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {{0, -3, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    cVec3 u, v;
    c.d.OrthoBasis(&u, &v);
    EXPECT_TRUE(Vec3Near(u, c.u)) << c.d.x << " " << c.d.y << " " << c.d.z;
    EXPECT_TRUE(Vec3Near(v, c.v)) << c.d.x << " " << c.d.y << " " << c.d.z;
    EXPECT_TRUE(Vec3Near(c.d.Perpendicular(), c.u));
  }
  // Any direction: u, v and the direction form an orthonormal frame.
  const cVec3 d = cVec3(0.3f, -0.5f, 0.8f).GetNormalized();
  cVec3 u, v;
  d.OrthoBasis(&u, &v);
  EXPECT_NEAR(u.Length(), 1, 1e-5);
  EXPECT_NEAR(v.Length(), 1, 1e-5);
  EXPECT_NEAR(u.Dot(v), 0, 1e-5);
  EXPECT_NEAR(u.Dot(d), 0, 1e-5);
  EXPECT_NEAR(v.Dot(d), 0, 1e-5);
  // The zero vector still gets a frame rather than NaNs.
  cVec3Zero.OrthoBasis(&u, &v);
  EXPECT_TRUE(Vec3Near(u, cVec3(1, 0, 0)));
  EXPECT_TRUE(Vec3Near(v, cVec3(0, 1, 0)));
}

TEST(CommsGeometry, ZeroTinyAndSnapToAxisTables) {
  // Components close to 0, 1 or -1 become exactly that; 0.001 is still close enough and 0.002 is
  // not. The result doesn't mean that something changed: the third row is left as it was and gives
  // true because it has a zero component, while the second has none.
  struct Tiny {
    cVec3 in, out;
    bool result;
  } tiny[] = {
      {{0.0005f, 0.9995f, -1.0004f}, {0, 1, -1}, true},
      {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, false},
      {{0, 0.5f, 0.5f}, {0, 0.5f, 0.5f}, true},
      {{-0.001f, 0.002f, 1}, {0, 0.002f, 1}, true},
  };
  for (const Tiny& c : tiny) {
    cVec3 v = c.in;
    EXPECT_EQ(v.ZeroTiny(), c.result) << c.in.x << " " << c.in.y << " " << c.in.z;
    EXPECT_EQ(v, c.out);
  }
  // Here the result does mean a change: (0, 0, 1) is already on an axis and gives false. The
  // largest component wins and keeps its sign, the tie (0.7, 0.7, 0) is left alone, and the zero
  // vector becomes (0, 0, -1).
  struct Snap {
    cVec3 in, out;
    bool result;
  } snap[] = {
      {{0, 0, 0}, {0, 0, -1}, true},      {{0, 2, 0}, {0, 1, 0}, true},
      {{0, -0.2f, 0}, {0, -1, 0}, true},  {{0, 0, 1}, {0, 0, 1}, false},
      {{1, 0.3f, 0}, {1, 0, 0}, true},    {{0.2f, -1, 0.1f}, {0, -1, 0}, true},
      {{0.4f, 0.5f, 1}, {0, 0, 1}, true}, {{0.7f, 0.7f, 0}, {0.7f, 0.7f, 0}, false},
  };
  for (const Snap& c : snap) {
    cVec3 v = c.in;
    EXPECT_EQ(v.SnapToAxis(), c.result) << c.in.x << " " << c.in.y << " " << c.in.z;
    EXPECT_EQ(v, c.out);
  }
}

TEST(CommsGeometry, AnglesOfDirections) {
  EXPECT_EQ(cVec2(0, 0).Angle(), 0);
  EXPECT_FLOAT_EQ(cVec2(0, -1).Angle(), 270);
  EXPECT_FLOAT_EQ(cVec2(-1, 0).Angle(), 180);
  // The angle runs from the first vector to the second, counter-clockwise positive, so swapping
  // them flips the sign.
  EXPECT_FLOAT_EQ(cVec2SignedAngle(cVec2(1, 0), cVec2(0, 1)), 90);
  EXPECT_FLOAT_EQ(cVec2SignedAngle(cVec2(0, 1), cVec2(1, 0)), -90);
  EXPECT_EQ(cVec2SignedAngle(cVec2(2, 3), cVec2(2, 3)), 0);
  EXPECT_EQ(cVec2SignedAngle(cVec2(0, 0), cVec2(2, 3)), 0);

  // Pitch is the negated elevation kept at or below 0: 45 degrees up gives -45, straight up -90,
  // 45 degrees down 45 - 360 = -315 and straight down -270. The zero vector is treated like
  // straight down.
  EXPECT_EQ(cVec3(0, 0, -1).ToAngles(), cAngles(-270, 0, 0));
  EXPECT_EQ(cVec3(0, 0, 2).ToAngles(), cAngles(-90, 0, 0));
  const cAngles a = cVec3(0, -1, 1).ToAngles();
  EXPECT_FLOAT_EQ(a.x, -45);
  EXPECT_FLOAT_EQ(a.y, 270);
  EXPECT_FLOAT_EQ(cVec3(1, 0, -1).Pitch(), -315);
  EXPECT_EQ(cVec3(0, 0, 1).Pitch(), -90);
  EXPECT_EQ(cVec3(0, 0, 0).Pitch(), -270);
}

TEST(CommsGeometry, SphericalCoordinatesRoundTrip) {
  // Each row is radius, azimuth, polar angle. Azimuths of 3.5 and 6.0 lie beyond pi and must come
  // back unchanged, not as negative angles.
  const float cases[][3] = {{2, 0.3f, 1.2f}, {1, 3.5f, 0.4f}, {5, 6.0f, 2.9f}, {0.5f, 1.6f, 1.5f}};
  for (const auto& c : cases) {
    const cVec3 v = cSphericalToCartesian(c[0], c[1], c[2]);
    float r = -1, az = -1, polar = -1;
    v.ToSpherical(&r, &az, &polar);
    EXPECT_NEAR(r, c[0], 1e-5);
    EXPECT_NEAR(az, c[1], 1e-4);
    EXPECT_NEAR(polar, c[2], 1e-4);
  }
  // Too short: only the radius is written.
  float r = -1, az = -1, polar = -1;
  cVec3(0.0005f, 0, 0).ToSpherical(&r, &az, &polar);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(az, -1);
  EXPECT_EQ(polar, -1);
  // On the Y axis the azimuth is 0.
  cVec3(0, -2, 0).ToSpherical(&r, &az, &polar);
  // The polar angle is measured from the positive Y axis, so a vector pointing down that axis
  // gives pi.
  EXPECT_FLOAT_EQ(polar, cPi);
  EXPECT_EQ(az, 0);

  EXPECT_NEAR(cWrapTwoPi(-0.5f), 5.7832f, 1e-4);
  EXPECT_NEAR(cWrapTwoPi(7), 0.7168f, 1e-4);
  EXPECT_EQ(cWrapTwoPi(1.25f), 1.25f);
  EXPECT_EQ(cWrapTwoPi(cTwoPi), 0);
  // Adding two pi to -1e-9 rounds to two pi itself in a float, which is just outside the range;
  // the result must still lie below it.
  const float tiny = cWrapTwoPi(-1e-9f);
  EXPECT_GE(tiny, 0);
  EXPECT_LT(tiny, cTwoPi);
}

TEST(CommsGeometry, SlerpOfDirections) {
  EXPECT_TRUE(Vec3Near(cVec3Slerp(cVec3AxisX, cVec3AxisY, 0.5f), cVec3(0.70710678f, 0.70710678f, 0)));
  // The parameter is limited to 0..1, so values outside give the end directions.
  EXPECT_EQ(cVec3Slerp(cVec3AxisX, cVec3AxisY, -1), cVec3AxisX);
  EXPECT_EQ(cVec3Slerp(cVec3AxisX, cVec3AxisY, 2), cVec3AxisY);
  // Nearly parallel: a linear blend.
  const cVec3 b = cVec3(1, 0.01f, 0).GetNormalized();
  EXPECT_TRUE(Vec3Near(cVec3Slerp(cVec3AxisX, b, 0.25f), cVec3AxisX * 0.75f + b * 0.25f, 1e-7f));
  // Opposite: a unit vector on a great circle, halfway perpendicular to both.
  const cVec3 half = cVec3Slerp(cVec3AxisX, cVec3NegAxisX, 0.5f);
  EXPECT_NEAR(half.Length(), 1, 1e-5);
  EXPECT_NEAR(half.x, 0, 1e-5);
  const cVec3 quarter = cVec3Slerp(cVec3AxisX, cVec3NegAxisX, 0.25f);
  EXPECT_NEAR(quarter.x, 0.70710678f, 1e-4);
  EXPECT_NEAR(quarter.Length(), 1, 1e-5);
}

TEST(CommsGeometry, DistanceToSegment) {
  struct Case {
    cVec2 p, a, b;
    float d2, t;
  } cases[] = {
      {{1, 1}, {0, 0}, {2, 0}, 1, 0.5f},
      {{3, 0}, {0, 0}, {2, 0}, 1, 1.5f},
      {{-2, 1}, {0, 0}, {2, 0}, 5, -1},
      {{1, 0}, {0, 0}, {0, 0}, 1, 0.5f},
  };
  // The distance is to the segment but t is left unlimited: for (3, 0) the nearest point is the
  // end (2, 0), while t is 3 / 2 = 1.5. A segment of no length gives 0.5.
  for (const Case& c : cases) {
    float t = 99;
    EXPECT_FLOAT_EQ(c.p.DistanceToSegmentSq(c.a, c.b, &t), c.d2);
    EXPECT_FLOAT_EQ(t, c.t);
    EXPECT_FLOAT_EQ(c.p.DistanceToSegmentSq(c.a, c.b, nullptr), c.d2);
  }
  // unused
  cSegment s1, s2;
  s1.Set(cVec3(0, 0, 0), cVec3(10, 0, 0), 0);
  s2.Set(cVec3(12, 3, 4), cVec3(12, 9, 4), 0);
  // Limited to the segments, the nearest ends differ by (2, 3, 4), so the distance is sqrt(4 + 9 +
  // 16). Without limits the lines run on and only the 4 along z remains.
  EXPECT_FLOAT_EQ(cSegmentDistance(cClampStartA | cClampEndA | cClampStartB | cClampEndB, s1, s2), std::sqrt(29.0f));
  EXPECT_FLOAT_EQ(cSegmentDistance(0, s1, s2), 4);
}

TEST(CommsSphere, RayPlaneAndSegmentQueries) {
  cSphere unit;
  unit.radius = 1;
  float t1 = 0, t2 = 0;
  ASSERT_TRUE(unit.IntersectRay(cVec3(-5, 0, 0), cVec3(1, 0, 0), &t1, &t2));
  // t1 is the far crossing, 5 + 1, and t2 the near one, 5 - 1.
  EXPECT_FLOAT_EQ(t1, 6);
  EXPECT_FLOAT_EQ(t2, 4);
  ASSERT_TRUE(unit.IntersectRay(cVec3(-5, 0, 0), cVec3(2, 0, 0), &t1, &t2));  // not unit length
  // The parameters count in lengths of the direction, so with length 2 the near distance of 4
  // becomes 2.
  EXPECT_FLOAT_EQ(t2, 2);
  EXPECT_FALSE(unit.IntersectRay(cVec3(-5, 2, 0), cVec3(1, 0, 0), &t1, &t2));
  EXPECT_FALSE(unit.IntersectRay(cVec3(0, 0, 0), cVec3(0, 0, 0), &t1, &t2));

  const cPlane ground = cPlane::FromPointNormal(cVec3Zero, cVec3AxisZ);
  cSphere s = unit;
  struct Case {
    float z, gap;
  } cases[] = {{3, 2}, {0.5f, 0}, {-4, -3}, {-1, 0}};
  // The gap is signed by side and 0 while the sphere touches or cuts the plane: at z = -4 it is -4
  // + 1 = -3.
  for (const Case& c : cases) {
    s.centre = cVec3(0, 0, c.z);
    EXPECT_FLOAT_EQ(s.DistanceToPlane(ground), c.gap) << c.z;
  }

  EXPECT_TRUE(unit.IntersectsSegment(cVec3(-3, 0.5f, 0), cVec3(3, 0.5f, 0)));
  EXPECT_FALSE(unit.IntersectsSegment(cVec3(2, 0, 0), cVec3(5, 0, 0)));   // the line would cut it; the segment not
  EXPECT_FALSE(unit.IntersectsSegment(cVec3(-3, 1, 0), cVec3(3, 1, 0)));  // touching is not less than the radius
}

TEST(CommsSphere, FitsAndGrowth) {
  const cVec3 pair[] = {{0, 0, 0}, {2, 0, 0}};
  const cSphere s = cSphereOfPoints(pair, 2);
  EXPECT_EQ(s.centre, cVec3(1, 0, 0));
  EXPECT_EQ(s.radius, 1);
  const cVec3 box[] = {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {1, 1, 0}};
  EXPECT_FLOAT_EQ(cSphereOfPoints(box, 4).radius, std::sqrt(2.0f));
  EXPECT_EQ(cSphereOfPoints(nullptr, 0).radius, 0);

  const cVec2 flat[] = {{-1, 0}, {3, 0}, {1, 1}};
  const cSphere c = cCircleOfPoints(flat, 3);
  // The centre is the middle of the bounding box, not that of the smallest circle, and the radius
  // reaches the farthest point: from (1, 0.5) to (-1, 0) is sqrt(4 + 0.25).
  EXPECT_EQ(c.centre, cVec3(1, 0.5f, 0));
  EXPECT_FLOAT_EQ(c.radius, std::sqrt(4.25f));

  const cSphere t = cSphereOfTetrahedron(cVec3(0, 0, 0), cVec3(4, 0, 0), cVec3(0, 4, 0), cVec3(0, 0, 4));
  // The centre is the mean of the four corners, and the radius reaches the farthest of them: (3,
  // -1, -1) gives sqrt(11).
  EXPECT_EQ(t.centre, cVec3(1, 1, 1));
  EXPECT_FLOAT_EQ(t.radius, std::sqrt(11.0f));

  cSphere g;
  g.radius = 2;
  // (1, 1, 1) is 1.73 from the centre and already inside the radius of 2. (0, 3, 4) is 5 away, so
  // the radius grows to 5 and the centre stays.
  EXPECT_FALSE(g.Grow(cVec3(1, 1, 1)));
  EXPECT_TRUE(g.Grow(cVec3(0, 3, 4)));
  EXPECT_EQ(g.radius, 5);
  EXPECT_EQ(g.centre, cVec3Zero);
}

TEST(CommsSphere, PickTakesTheNearestSphereAhead) {
  // Records of 20 bytes: centre, radius, one more float.
  struct Record {
    float cx, cy, cz, r, extra;
  } records[] = {
      {0, 0, 10, 1, 0},    // ahead, far
      {0, 0, 4, 1, 0},     // ahead, nearest
      {0, 0, -3, 2, 0},    // behind
      {5, 0, 2, 1, 0},     // ahead but off the ray
      {0, 0.5f, 6, 1, 0},  // ahead, behind the nearest
  };
  int index = -1;
  cVec3 hit, normal;
  ASSERT_TRUE(cPickSphere(records, 5, sizeof(Record), cVec3Zero, cVec3AxisZ, &index, &hit, &normal));
  EXPECT_EQ(index, 1);
  // The nearest sphere ahead is centred at z = 4 with radius 1, so the ray enters at z = 3 and the
  // normal there faces back along it.
  EXPECT_TRUE(Vec3Near(hit, cVec3(0, 0, 3)));
  EXPECT_TRUE(Vec3Near(normal, cVec3(0, 0, -1)));
  EXPECT_FALSE(cPickSphere(records, 5, sizeof(Record), cVec3(0, 0, 20), cVec3AxisZ, &index, &hit, &normal));
  // A stride below 16 bytes still steps 16.
  const float packed[] = {0, 0, 5, 1, 0, 0, 3, 1};
  ASSERT_TRUE(cPickSphere(packed, 2, 4, cVec3Zero, cVec3AxisZ, &index, nullptr, nullptr));
  EXPECT_EQ(index, 1);
}

TEST(CommsGeometry, RandomVectorsStayInRange) {
  // A fixed seed makes the run repeatable with a given C library.
  std::srand(12345);
  for (int i = 0; i < 500; ++i) {
    const cVec3 v = cVec3Random();
    EXPECT_LE(std::fabs(v.x), 1);
    EXPECT_LE(std::fabs(v.y), 1);
    EXPECT_LE(std::fabs(v.z), 1);
    EXPECT_NEAR(cVec3RandomUnit().Length(), 1, 1e-6);
  }
}
