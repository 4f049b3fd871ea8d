/*
 * Exercises the segment and plane math: the values derived when a segment is set, the nearest
 * point with each end clamped or left open, the closest points of two segments or lines, and a ray
 * against a plane. The shapes lie along the axes, so the expected numbers can be worked out by
 * hand. Results that are exact in float are compared with EXPECT_EQ, the others within a
 * tolerance.
 */
#include <gtest/gtest.h>

#include "comms/cPlane.h"
#include "comms/cSegment.h"
#include "CommsMathTestUtil.h"

using namespace comms;

namespace {

cSegment Seg(const cVec3& a, const cVec3& b) {
  cSegment s;
  s.Set(a, b, 0.001f);
  return s;
}

}  // namespace

TEST(CommsSegment, SetNormalisesUnlessDegenerate) {
  // The ends differ by (0, 0, 4), so the length is 4 and its inverse 0.25, both exact in float.
  cSegment s = Seg(cVec3(1, 1, 1), cVec3(1, 1, 5));
  EXPECT_EQ(s.direction, cVec3(0, 0, 1));
  EXPECT_EQ(s.length, 4);
  EXPECT_EQ(s.invLength, 0.25f);
  EXPECT_FALSE(s.IsDegenerate());

  // SetRay takes a start and an offset, not an end point: (1, 0, 0) + (0, 3, 0) gives the end (1,
  // 3, 0).
  s.SetRay(cVec3(1, 0, 0), cVec3(0, 3, 0), 0.5f);
  EXPECT_EQ(s.end, cVec3(1, 3, 0));
  EXPECT_EQ(s.direction, cVec3(0, 1, 0));
  EXPECT_EQ(s.radius, 0.5f);

  // Lengths 0 and 0.0005 both count as degenerate. The inverse length is then 1 rather than 1 /
  // 0.0005 = 2000, and the direction is not normalised.
  for (float len : {0.0f, 0.0005f}) {
    s = Seg(cVec3(2, 2, 2), cVec3(2 + len, 2, 2));
    EXPECT_TRUE(s.IsDegenerate()) << len;
    EXPECT_EQ(s.invLength, 1) << len;
    EXPECT_TRUE(Vec3Near(s.direction, cVec3(len, 0, 0), 1e-7f)) << len;  // the raw difference
    // Starting at 9 proves that Nearest writes t. A degenerate segment answers with its start,
    // however far away the query point is.
    float t = 9;
    cVec3 p;
    s.Nearest(cClampStartA | cClampEndA, cVec3(7, 7, 7), &t, &p);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(p, cVec3(2, 2, 2));
  }
}

TEST(CommsSegment, NearestClampsOnlyTheFlaggedEnds) {
  const cSegment s = Seg(cVec3(0, 0, 0), cVec3(10, 0, 0));
  struct Case {
    int flags;
    cVec3 p;
    // The parameter is expected unclamped even where the point is clamped. For (-5, 1, 0) on the
    // segment of length 10, t is -5 / 10 = -0.5, while cClampStartA moves only the point to (0, 0,
    // 0).
    float t;
    cVec3 point;
  } cases[] = {
      {0, {-5, 1, 0}, -0.5f, {-5, 0, 0}},           {0, {15, 2, 0}, 1.5f, {15, 0, 0}},
      {cClampStartA, {-5, 1, 0}, -0.5f, {0, 0, 0}}, {cClampStartA, {15, 2, 0}, 1.5f, {15, 0, 0}},
      {cClampEndA, {15, 2, 0}, 1.5f, {10, 0, 0}},   {cClampStartA | cClampEndA, {4, 3, 3}, 0.4f, {4, 0, 0}},
  };
  for (const Case& c : cases) {
    float t;
    cVec3 p;
    s.Nearest(c.flags, c.p, &t, &p);
    EXPECT_FLOAT_EQ(t, c.t) << c.flags;
    EXPECT_TRUE(Vec3Near(p, c.point)) << c.flags;
  }
  // Clamped, the nearest point is (10, 0, 0), at offset (3, 4) and so distance 5. The open line
  // runs on to (13, 0, 0), which leaves 4.
  EXPECT_FLOAT_EQ(cSegmentPointDistance(cClampStartA | cClampEndA, s, cVec3(13, 4, 0)), 5);
  EXPECT_FLOAT_EQ(cSegmentPointDistance(0, s, cVec3(13, 4, 0)), 4);
}

TEST(CommsSegment, ClosestPointsOfSegmentsAndLines) {
  const cSegment a = Seg(cVec3(0, 0, 0), cVec3(10, 0, 0));
  const cSegment crossing = Seg(cVec3(4, -5, 1), cVec3(4, 5, 1));
  const cSegment beyond = Seg(cVec3(14, -5, 1), cVec3(14, 5, 1));
  const cSegment parallel = Seg(cVec3(3, 2, 0), cVec3(8, 2, 0));
  const int all = cClampStartA | cClampEndA | cClampStartB | cClampEndB;
  struct Case {
    const char* name;
    int flags;
    // A reference, so the segments above must outlive the table.
    const cSegment& b;
    cVec3 onA, onB;
  } cases[] = {
      {"crossing", all, crossing, {4, 0, 0}, {4, 0, 1}},
      {"past A's end, lines", 0, beyond, {14, 0, 0}, {14, 0, 1}},
      {"past A's end, A clamped", cClampStartA | cClampEndA, beyond, {10, 0, 0}, {14, 0, 1}},
      {"parallel lines take A's start", 0, parallel, {0, 0, 0}, {0, 2, 0}},
      {"parallel segments, B clamped at its start", all, parallel, {3, 0, 0}, {3, 2, 0}},
  };
  for (const Case& c : cases) {
    cVec3 pa, pb;
    cSegmentClosestPoints(c.flags, a, c.b, &pa, &pb);
    EXPECT_TRUE(Vec3Near(pa, c.onA, 1e-4f)) << c.name;
    EXPECT_TRUE(Vec3Near(pb, c.onB, 1e-4f)) << c.name;
  }
  // B clamped at its start: B lies wholly above A's line and starts past its end.
  const cSegment up = Seg(cVec3(12, 3, 0), cVec3(12, 9, 0));
  // As endless lines the two meet at (12, 0, 0), parameter 1.2 on A and -0.5 on B, so both clamps
  // have to act.
  cVec3 pa, pb;
  cSegmentClosestPoints(all, a, up, &pa, &pb);
  EXPECT_TRUE(Vec3Near(pa, cVec3(10, 0, 0)));
  EXPECT_TRUE(Vec3Near(pb, cVec3(12, 3, 0)));
}

TEST(CommsSegment, TinyNumeratorsCountAsZeroEvenOnLongSegments) {
  // A is 1000 long and B (along z through x) 0.001 long, so the numerator of A's parameter is
  // 1e6 x 1e-6 times the parameter: 0.0009 means the point 0.9 units along A, yet it falls under the 0.001
  // cut and the point on A is exactly its start. At 0.0011 the true point is kept.
  const cSegment a = Seg(cVec3(0, 0, 0), cVec3(1000, 0, 0));
  struct Case {
    float numerator;
    float expectedX;
  } cases[] = {{0.0009f, 0}, {-0.0009f, 0}, {0.0011f, 1.1f}};
  for (const Case& c : cases) {
    // A starts at the origin and is 1000 long, so the parameter 0.0011 lies at x = 1.1.
    const float x = c.numerator * 1000;
    const cSegment b = Seg(cVec3(x, 0, -0.0005f), cVec3(x, 0, 0.0005f));
    cVec3 pa, pb;
    cSegmentClosestPoints(0, a, b, &pa, &pb);
    EXPECT_NEAR(pa.x, c.expectedX, 1e-3) << c.numerator;
    // B runs along z only, so its point keeps B's x even when A's point snaps to the start.
    EXPECT_NEAR(pb.x, x, 1e-6) << c.numerator;
  }
}

TEST(CommsPlane, RayIntersection) {
  const cPlane p = cPlane::FromPointNormal(cVec3(0, 0, 2), cVec3(0, 0, 2));
  // The normal is not normalised: d is -(2 x 2) = -4, where a unit normal would give -2.
  EXPECT_EQ(p.d, -4);
  float t = 42;
  cVec3 hit;
  // A ray parallel to the plane fails and leaves t as it was.
  EXPECT_FALSE(cPlane::IntersectRay(p, cVec3(0, 0, 0), cVec3(1, 0, 0), &t, &hit));
  EXPECT_EQ(t, 42);
  ASSERT_TRUE(cPlane::IntersectRay(p, cVec3(1, 1, 0), cVec3(0, 0, 0.5f), &t, &hit));
  // t counts in direction lengths, not in units: a distance of 2 over a direction of length 0.5
  // gives 4.
  EXPECT_FLOAT_EQ(t, 4);
  EXPECT_EQ(hit, cVec3(1, 1, 2));
  // The plane behind the start: a negative t still counts.
  ASSERT_TRUE(cPlane::IntersectRay(p, cVec3(0, 0, 5), cVec3(0, 0, 1), &t, nullptr));
  // From z = 5 back to the plane at z = 2 is -3. The hit pointer may be null when only t is
  // wanted.
  EXPECT_FLOAT_EQ(t, -3);
}
