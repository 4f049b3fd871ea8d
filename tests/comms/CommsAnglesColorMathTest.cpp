/*
 * Checks the smaller maths pieces: Euler angles turned into matrices, axes and quaternions, colour
 * packing and arithmetic, bounding boxes, the spline key search and the fixed-size vector
 * template. Each test builds its own objects and compares them with values worked out by hand or
 * with a second route to the same result. Order matters in two places: the spline rows hand one
 * cache from step to step, and the vector test collects assertion reports that earlier accesses
 * left behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "comms/cAngles.h"
#include "comms/cBounds.h"
#include "comms/cColor.h"
#include "comms/cList.h"
#include "comms/cMathConstants.h"
#include "comms/cQuat.h"
#include "comms/cSplineSegment.h"
#include "comms/cStr.h"
#include "CommsMathTestUtil.h"
#include "support/TestSupport.h"

using namespace comms;

TEST(CommsAngles, MatricesAndAxesFollowTheZxyOrder) {
  // Three different angles, so that a swapped pair shows up. The matrix builders take the z angle
  // first: (20, 35, -50) goes in as (-50, 20, 35).
  const cAngles a(20, 35, -50);
  EXPECT_EQ(a.ToMat3(), cMat3FromAnglesZXY(-50, 20, 35));
  EXPECT_EQ(a.ToMat3ZXZ(), cMat3FromAnglesZXZ(-50, 20, 35));
  const cMat4 m4 = a.ToMat4();
  EXPECT_EQ(m4, cMat4::FromMat3(a.ToMat3(), cVec3Zero));
  EXPECT_EQ(m4.m[3][3], 1);
  EXPECT_EQ(m4.m[0][3], 0);

  // With no rotation the camera looks down -z, right is +x and up is +y.
  cVec3 f, r, u;
  cAngles().GetAxes(&f, &r, &u);
  EXPECT_EQ(f, cVec3(0, 0, -1));
  EXPECT_EQ(r, cVec3(1, 0, 0));
  EXPECT_EQ(u, cVec3(0, 1, 0));
  // Yaw of 90 about y turns the forward axis from -z to -x.
  EXPECT_TRUE(Vec3Near(cAngles(0, 90, 0).GetForward(), cVec3(-1, 0, 0)));
  // Outputs that are not wanted may be null. A turn about z alone leaves the forward axis on -z.
  cAngles(0, 0, 90).GetAxesZXZ(&f, nullptr, nullptr);
  EXPECT_TRUE(Vec3Near(f, cVec3(0, 0, -1)));
  EXPECT_TRUE(Vec3Near(cAngles(90, 0, 0).GetForwardZXZ(), cAngles(90, 0, 0).ToMat3ZXZ().GetForward()));
}

TEST(CommsAngles, ToQuatUsesTheHalfAngleProducts) {
  EXPECT_EQ(cAngles(0, 0, 0).ToQuat(), cQuat(0, 0, 0, 1));
  // Half of 60 degrees in radians, so the sine is 0.5 and the cosine about 0.866. The x, y and z
  // angles land, negated, in the quaternion's y, z and x.
  const float h = 60 * cDegToRad * 0.5f;
  EXPECT_TRUE(QuatNear(cAngles(60, 0, 0).ToQuat(), cQuat(0, -std::sin(h), 0, std::cos(h))));
  EXPECT_TRUE(QuatNear(cAngles(0, 60, 0).ToQuat(), cQuat(0, 0, -std::sin(h), std::cos(h))));
  EXPECT_TRUE(QuatNear(cAngles(0, 0, 60).ToQuat(), cQuat(-std::sin(h), 0, 0, std::cos(h))));
  const cQuat q = cAngles(10, 20, 30).ToQuat();
  EXPECT_NEAR(q.Dot(q), 1, 1e-6);
}

TEST(CommsAngles, FormatWritesTheThreeAngles) {
  EXPECT_EQ(std::string(cAngles(1, -2.5f, 90).Format(2).c_str()), "1.00 -2.50 90.00");
}

TEST(CommsColor, PackingTable) {
  // Channels are clamped to 0..1, scaled by 255 and rounded: 0.5 gives 127.5 and so 0x80, 0.1
  // gives 25.5 and so 0x1A. NaN packs as 0. Alpha is the top byte of both words while red and blue
  // trade places, and the hex text leaves alpha out.
  struct Case {
    cColor c;
    uint32_t argb, abgr;
    const char* hex;
  } cases[] = {
      {{1, 0.5f, 0, 1}, 0xFFFF8000u, 0xFF0080FFu, "#ff8000"},
      {{1.2f, -0.1f, 0.5f, 0}, 0x00FF0080u, 0x008000FFu, "#ff0080"},
      {{0.1f, 0.2f, 0.3f, 0.4f}, 0x661A334Du, 0x664D331Au, "#1a334d"},
      {{0, 0, 0, 1}, 0xFF000000u, 0xFF000000u, "#000000"},
      {{NAN, 0.999f, 0.002f, 1}, 0xFF00FF01u, 0xFF01FF00u, "#00ff01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.c.ToArgb(), c.argb) << c.hex;
    EXPECT_EQ(c.c.ToAbgr(), c.abgr) << c.hex;
    EXPECT_EQ(std::string(c.c.ToHex().c_str()), c.hex);
  }
}

TEST(CommsColor, GreySaturationContrastAndClamp) {
  const cColor red(1, 0, 0, 1);
  // Saturation runs from the weighted grey at 0 to the unchanged colour at 1. Pure red has only
  // its own weight, 0.2125, to spread over the three channels.
  EXPECT_EQ(red.Saturation(0), cColor(0.2125f, 0.2125f, 0.2125f, 1));
  EXPECT_EQ(red.Saturation(1), red);
  EXPECT_EQ(red.ToGray(), cColor(0.2125f, 0.2125f, 0.2125f, 1));
  const cColor g = cColor(0, 1, 0, 0.5f).ToGray();
  EXPECT_FLOAT_EQ(g.r, 0.7154f);
  EXPECT_EQ(g.a, 0.5f);
  // Contrast scales the distance from 0.5: 0.75 becomes 0.5 + 0.25 * 2 = 1 and 0.25 becomes 0.
  // Alpha keeps its 0.3.
  EXPECT_EQ(cColor(0.75f, 0.25f, 0.5f, 0.3f).Contrast(2), cColor(1, 0, 0.5f, 0.3f));
  EXPECT_EQ(cColor(1.5f, -0.5f, 0.5f, 2).Clamp(), cColor(1, 0, 0.5f, 1));
  cColor sum = cColorBlack;
  sum += cColorWhite;
  sum /= 2;
  EXPECT_EQ(sum, cColor(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(2 * cColorGrey - cColorWhite, cColor(0, 0, 0, 1));
}

TEST(CommsBounds, BuiltFromPointsAndMeasured) {
  const cVec3 pts[] = {{1, 5, -2}, {-3, 2, 4}, {0, 7, 1}};
  const cBounds b = cBounds::FromPoints(pts, 3);
  EXPECT_EQ(b.min, cVec3(-3, 2, -2));
  EXPECT_EQ(b.max, cVec3(1, 7, 4));
  const cVec2 flat[] = {{1, 2}, {-1, 5}};
  const cBounds b2 = cBounds::FromPoints2D(flat, 2);
  EXPECT_EQ(b2.min, cVec3(-1, 2, 0));
  EXPECT_EQ(b2.max, cVec3(1, 5, 0));
  // No points: the empty box at the origin rather than a read past the array.
  const cBounds none = cBounds::FromPoints(nullptr, 0);
  EXPECT_EQ(none.min, cVec3Zero);
  EXPECT_EQ(none.max, cVec3Zero);

  cBounds unit;
  // Only max is set, so this relies on a default box having its min at the origin.
  unit.max = cVec3(1, 1, 1);
  // Distances are squared and are 0 inside: (-1, 2, 0.5) is 1 away in x and 1 in y, giving 2. The
  // XY form drops z, so (0.5, 0.5, 4) gives 9 and 0. A point on a face counts as inside.
  struct Case {
    cVec3 p;
    float d2, d2xy;
    bool inside;
  } cases[] = {{{0.5f, 0.5f, 0.5f}, 0, 0, true}, {{1, 0.5f, 0}, 0, 0, true},     {{3, 0, 0}, 4, 4, false},
               {{-1, 2, 0.5f}, 2, 2, false},     {{0.5f, 0.5f, 4}, 9, 0, false}, {{2, 2, 2}, 3, 2, false}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(unit.Distance2(c.p), c.d2);
    EXPECT_FLOAT_EQ(unit.Distance2XY(c.p), c.d2xy);
    EXPECT_EQ(unit.Contains(c.p), c.inside);
  }
}

TEST(CommsBounds, CornersGoRoundEachFace) {
  cBounds unit;
  unit.max = cVec3(1, 1, 1);
  cVec3 c[8];
  unit.GetCorners(c);
  const cVec3 expected[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c[i], expected[i]) << i;
}

TEST(CommsSpline, FindSegmentWalksTheCacheAndFallsBackToTheSearch) {
  // Segment i covers times[i - 1] < t <= times[i]. 0 stands for a time at or before the first key,
  // and the key count, 3 here, for one past the last.
  const float times[] = {0, 1, 2};
  int cache = 1;
  // Each row starts from the cache the row above left, so moving or dropping a row changes which
  // path the next one takes.
  struct Step {
    float t;
    int segment, cacheAfter;
  } steps[] = {
      {1.5f, 2, 2},  // the neighbour of the cached segment
      {1.8f, 2, 2},  // still the cached one
      {0, 0, 0},     // searched
      {0.5f, 1, 1},  // searched: a cache at the start has no neighbour step
      {5, 3, 3},     // past the last key, searched
      {7, 3, 3},     // the cache at the end answers
      {1, 1, 1},     // an exact key belongs to the segment that ends there
      {-2, 0, 0},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(cSplineFindSegment(times, 3, cache, s.t), s.segment) << s.t;
    EXPECT_EQ(cache, s.cacheAfter) << s.t;
  }
  // A stale cache beyond the keys is ignored.
  cache = 17;
  EXPECT_EQ(cSplineFindSegment(times, 3, cache, 0.2f), 1);
  EXPECT_EQ(cache, 1);

  cList<float> list(32);
  list.Add(0);
  list.Add(10);
  cache = 0;
  EXPECT_EQ(cSplineFindSegment(list, cache, 4), 1);
  EXPECT_EQ(cache, 1);
}

TEST(CommsVectorTemplate, IndexOutsideTheVectorIsReportedAndUsesTheFirstElement) {
  comms::cVector<float, 5> v;
  for (int i = 0; i < 5; ++i) v[i] = static_cast<float>(i + 1);
  comms::cVector<float, 5> w;
  w = v;
  EXPECT_EQ(w[4], 5);
  // Indices 0 to 4 must report nothing, so the two reports collected below belong to w[5] and
  // w[-1].
  EXPECT_TRUE(testing_support::TakeAssertions().empty());
  EXPECT_EQ(w[5], 1);
  EXPECT_EQ(w[-1], 1);
  const auto reports = testing_support::TakeAssertions();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].expression, "index >= 0 && index < Dim");
}
