// The curve tools' Bezier path: building, lookup by parameter, tangents and the nearest path point.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "tool_framework/BezierPath.h"

using comms::cVec3;

namespace {

::testing::AssertionResult Near(const cVec3& a, const cVec3& b, float tolerance = 1e-5f) {
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

cVec3 PointAt(const BezierPath& path, float t) {
  const PathLocation l = path.Locate(t);
  return path.segments[l.segment].Eval(l.fraction);
}

// An open path through four points with parameters 0, 0.25, 0.75 and 1.
BezierPath Wave() {
  const float points[] = {0, 0, 0, 0, 1, 1, 0, 0.25f, 2, -1, 0.5f, 0.75f, 3, 0, 0, 1};
  BezierPath p;
  p.Build(points, 4, false);
  return p;
}

}  // namespace

// An open end takes the end point itself for its missing neighbour, so both tangents of a two-point path
// are half the chord: the inner points lie on the chord at a sixth from each end.
TEST(BezierPathTest, TwoPointPathIsItsStraightChord) {
  const float points[] = {0, 0, 0, 0, 3, 6, 0, 1};
  BezierPath p;
  p.Build(points, 2, false);
  ASSERT_EQ(p.SegmentCount(), 1);
  const PathSegment& s = p.segments[0];
  EXPECT_TRUE(Near(s.P1, cVec3(0.5f, 1, 0)));
  EXPECT_TRUE(Near(s.P2, cVec3(2.5f, 5, 0)));
  EXPECT_FLOAT_EQ(s.end, 1);
  EXPECT_NEAR(s.length, std::sqrt(45.0f), 1e-4);
  EXPECT_TRUE(Near(s.centre, cVec3(1.5f, 3, 0)));
  EXPECT_NEAR(s.radius, std::sqrt(45.0f) / 2, 1e-5);
  EXPECT_TRUE(Near(p.bounds.min, cVec3(0, 0, 0)));
  EXPECT_TRUE(Near(p.bounds.max, cVec3(3, 6, 0)));
}

TEST(BezierPathTest, FewerThanTwoPointsGiveAnEmptyPath) {
  const float one[] = {1, 2, 3, 0};
  BezierPath p;
  p.Build(one, 1, false);
  EXPECT_EQ(p.SegmentCount(), 0);
  EXPECT_EQ(p.Locate(0.5f).segment, 0);
  EXPECT_FLOAT_EQ(p.Locate(0.5f).fraction, 0);
  EXPECT_FLOAT_EQ(p.ParamAt({0, 0.5f}), 0);
  EXPECT_EQ(p.NearestPoint(Vector3D(1, 1, 1), 1e-4f).segment, 0);
  p.UpdateLengths();  // nothing for an empty path
}

TEST(BezierPathTest, CatmullRomTangentsAndCumulativeLengths) {
  const BezierPath p = Wave();
  ASSERT_EQ(p.SegmentCount(), 3);
  // Segment 1 runs from point 1 to point 2 with tangents (P2 - P0) / 2 and (P3 - P1) / 2.
  EXPECT_TRUE(Near(p.segments[1].P1, cVec3(1, 1, 0) + cVec3(2, -1, 0.5f) * (0.5f / 3)));
  EXPECT_TRUE(Near(p.segments[1].P2, cVec3(2, -1, 0.5f) - cVec3(2, -1, 0) * (0.5f / 3)));
  // The open ends use the end point in place of the missing neighbour.
  EXPECT_TRUE(Near(p.segments[0].P1, cVec3(1, 1, 0) * (0.5f / 3)));
  EXPECT_LT(p.segments[0].length, p.segments[1].length);
  EXPECT_LT(p.segments[1].length, p.segments[2].length);
  // Each segment's arc is at least its chord.
  EXPECT_GE(p.segments[0].length, std::sqrt(2.0f) - 1e-5f);
}

TEST(BezierPathTest, ClosedPathTakesItsNeighboursAcrossTheSeam) {
  // A square whose last point repeats the first; the path parameter runs 0..1.
  const float points[] = {0, 0, 0, 0, 1, 0, 0, 0.25f, 1, 1, 0, 0.5f, 0, 1, 0, 0.75f, 0, 0, 0, 1};
  BezierPath p;
  p.Build(points, 5, true);
  EXPECT_EQ(p.closed, 1);
  ASSERT_EQ(p.SegmentCount(), 4);
  // Segment 0: previous index n - 2 = 3, tangent (P1 - P3) / 2.
  EXPECT_TRUE(Near(p.segments[0].P1, cVec3(1, -1, 0) * (0.5f / 3)));
  // Segment 3: next index 1, tangent at its end (P1 - P3) / 2: the same as at the start.
  EXPECT_TRUE(Near(p.segments[3].P2, cVec3(0, 0, 0) - cVec3(1, -1, 0) * (0.5f / 3)));
}

TEST(BezierPathTest, LocateAndParamAt) {
  const BezierPath p = Wave();
  struct Case {
    float t;
    int segment;
    float fraction;
  } cases[] = {
      {0, 0, 0},       {0.125f, 0, 0.5f}, {0.25f, 0, 1}, {0.5f, 1, 0.5f},
      {0.75f, 1, 1},   {0.875f, 2, 0.5f}, {1, 2, 1},     {-0.5f, 0, 0},  // clamped
      {1.5f, 2, 1},
  };
  for (const Case& c : cases) {
    const PathLocation l = p.Locate(c.t);
    EXPECT_EQ(l.segment, c.segment) << c.t;
    EXPECT_FLOAT_EQ(l.fraction, c.fraction) << c.t;
    if (c.t >= 0 && c.t <= 1) {
      EXPECT_FLOAT_EQ(p.ParamAt(l), c.t);
    }
  }
  float start, end;
  p.SegmentRange(1, start, end);
  EXPECT_FLOAT_EQ(start, 0.25f);
  EXPECT_FLOAT_EQ(end, 0.75f);
}

// The tangent is dP/dt: the segment's derivative divided by its parameter span, matching a finite difference.
TEST(BezierPathTest, TangentIsTheDerivativeWithRespectToThePathParameter) {
  const BezierPath p = Wave();
  for (float t : {0.1f, 0.3f, 0.6f, 0.9f}) {
    const PathLocation l = p.Locate(t);
    const Vector3D d = p.Tangent(l.segment, l.fraction);
    const float h = 1e-3f;
    const cVec3 fd = (PointAt(p, t + h) - PointAt(p, t - h)) * (1 / (2 * h));
    EXPECT_TRUE(Near(cVec3(d.x, d.y, d.z), fd, 2e-2f)) << t;
  }
}

TEST(BezierPathTest, PointOnThePathIsItsOwnNearestPoint) {
  const BezierPath p = Wave();
  for (float t : {0.0f, 0.1f, 0.25f, 0.4f, 0.6f, 0.8f, 1.0f}) {
    const cVec3 q = PointAt(p, t);
    const PathLocation l = p.NearestPoint(Vector3D(q.x, q.y, q.z), 1e-4f);
    // Within the flatness tolerance (1e-4 squared: 0.01).
    EXPECT_TRUE(Near(p.segments[l.segment].Eval(l.fraction), q, 2e-2f)) << t;
    EXPECT_NEAR(p.ParamAt(l), t, 1e-2f) << t;
  }
}

// Off the path: the answer is as near as the nearest of a dense sampling of the path.
TEST(BezierPathTest, NearestPointMatchesDenseSampling) {
  const BezierPath p = Wave();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> x(-1, 4), y(-2, 2), z(-1, 1);
  for (int i = 0; i < 50; ++i) {
    const cVec3 q(x(rng), y(rng), z(rng));
    float best = FLT_MAX;
    for (int k = 0; k <= 20000; ++k) best = std::min(best, (PointAt(p, k / 20000.0f) - q).LengthSq());
    const PathLocation l = p.NearestPoint(Vector3D(q.x, q.y, q.z), 1e-4f);
    const float got = (p.segments[l.segment].Eval(l.fraction) - q).LengthSq();
    EXPECT_NEAR(std::sqrt(got), std::sqrt(best), 1e-2f) << i;
  }
}

TEST(BezierDistanceTest, PointsOnAndBeyondTheSegment) {
  const comms::BezierSegment s{cVec3(0, 0, 0), cVec3(1, 2, 0), cVec3(3, 2, 0), cVec3(4, 0, 0)};
  for (float u : {0.0f, 0.3f, 0.5f, 0.9f}) {
    float d2 = -1;
    const float got = BezierDistance(s, s.Eval(u), 1e-4f, &d2);
    EXPECT_NEAR(got, u, 1e-2f) << u;
    EXPECT_NEAR(d2, 0, 1e-4f) << u;
  }
  EXPECT_NEAR(BezierDistance(s, cVec3(6, -1, 0), 1e-4f), 1, 1e-3f);
  EXPECT_NEAR(BezierDistance(s, cVec3(-2, -1, 0), 1e-4f), 0, 1e-3f);
  // A straight segment is flat at once: the nearest point is the projection on its chord.
  const comms::BezierSegment line{cVec3(0, 0, 0), cVec3(1, 0, 0), cVec3(2, 0, 0), cVec3(3, 0, 0)};
  float d2 = 0;
  EXPECT_NEAR(BezierDistance(line, cVec3(1.5f, 2, 0), 1e-4f, &d2), 0.5f, 1e-6f);
  EXPECT_NEAR(d2, 4, 1e-5f);
}

TEST(BezierDistanceTest, FarCoordinatesStillFinish) {
  const comms::BezierSegment s{cVec3(1e6f, 1e6f, 0), cVec3(1e6f + 3, 1e6f + 7, 0), cVec3(1e6f + 5, 1e6f - 2, 0),
                               cVec3(1e6f + 9, 1e6f, 0)};
  const float u = BezierDistance(s, cVec3(1e6f + 4, 1e6f + 1, 0), 1e-8f);
  EXPECT_GE(u, 0);
  EXPECT_LE(u, 1);
}
