/*
 * Pins the process-wide random generator to known values, then checks the random vectors, boxes,
 * lines, triangles and solids against it. The seed fixes the whole sequence, so the exact tests
 * compare a drawn component with a known generator value, while the others draw many times and
 * check ranges. The draws of one test share one sequence, so a test that compares two results sets
 * the same seed before each.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MathExpect.h"
#include "math/AABoundBox.h"
#include "math/Cylinder.h"
#include "math/Line3D.h"
#include "math/Random.h"
#include "math/Sphere.h"
#include "math/Triangle.h"

namespace {

// Every test starts from a known seed: the generator is process-wide.
class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRandomSeed(1); }
};

TEST_F(RandomTest, SeedOneGivesTheKnownSequence) {
  EXPECT_EQ(RandomInt(), 41);
  EXPECT_EQ(RandomInt(), 18467);
  EXPECT_EQ(RandomInt(), 6334);
  EXPECT_EQ(RandomInt(), 26500);
}

TEST_F(RandomTest, ReseedingReplaysAndValuesStayInRange) {
  SetRandomSeed(-123456789);
  std::vector<int> first;
  for (int i = 0; i < 1000; ++i) {
    first.push_back(RandomInt());
    ASSERT_GE(first.back(), 0);
    ASSERT_LE(first.back(), 32767);
  }
  SetRandomSeed(-123456789);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(RandomInt(), first[i]);
}

// The seed that makes the next value 32767 (or 0) is found by searching: a unit draw reaches both ends.
TEST_F(RandomTest, UnitDrawsReachBothEnds) {
  // Zero doubles as "not found yet", so seed 0 itself can't be recorded for either end.
  int32_t top = 0, bottom = 0;
  for (int32_t s = 0; s < 2000000 && (!top || !bottom); ++s) {
    SetRandomSeed(s);
    const int v = RandomInt();
    if (v == 32767 && !top) top = s;
    if (v == 0 && !bottom && s) bottom = s;
  }
  ASSERT_TRUE(top && bottom);
  Vector3D v;
  SetRandomSeed(top);
  // The first draw feeds x: 2 + (5 - 2) * 32767 / 32767 is exactly 5.
  v.random(2, 5, 0, 1, 0, 1);
  EXPECT_EQ(v.x, 5.0f);  // hi itself
  SetRandomSeed(bottom);
  v.random(2, 5, 0, 1, 0, 1);
  EXPECT_EQ(v.x, 2.0f);
}

TEST_F(RandomTest, DrawsFollowTheGeneratorInOrder) {
  Vector3D v;
  // A span of 32767 cancels the generator's divisor, so each component shows its raw draw: x, y
  // and z take 41, 18467 and 6334 in that order.
  v.random(0, 32767, 0, 32767, -32767, 0);
  EXPECT_FLOAT_EQ(v.x, 41);
  EXPECT_FLOAT_EQ(v.y, 18467);
  EXPECT_FLOAT_EQ(v.z, -32767 + 6334);
  Vector4D w;
  SetRandomSeed(1);
  w.random(0, 1, 0, 1, 0, 1);
  // The fourth component takes the fourth draw of the sequence.
  EXPECT_FLOAT_EQ(w.w, 26500 / 32767.0f);
  SetRandomSeed(1);
  Matrix3D m;
  m.Random(0, 32767);
  EXPECT_FLOAT_EQ(m.m[0][2], 6334);
  SetRandomSeed(1);
  const Vector3D p = AABoundBox(0, 0, 0, 32767, 32767, 32767).GetRandomPoint();
  EXPECT_TRUE(Near3(p, Vector3D(41, 18467, 6334), 1e-2f));
  SetRandomSeed(1);
  // A tolerance of 0 demands the same draws in the same order as the box's own method.
  EXPECT_TRUE(Near3(Vector3D::GetRandomPos(AABoundBox(0, 0, 0, 32767, 32767, 32767)), p, 0));
}

TEST_F(RandomTest, DirectionsAndSpherePointsLieOnTheSphere) {
  Vector3D mean;
  for (int i = 0; i < 2000; ++i) {
    const Vector3D d = Vector3D::GetRandomDir();
    ASSERT_NEAR(d.norm(), 1.0f, 1e-5);
    mean += d;
  }
  mean /= 2000;
  // The mean of 2000 independent uniform directions has a typical length near 1 / sqrt(2000),
  // about 0.02, so 0.1 leaves ample room.
  EXPECT_LT(mean.norm(), 0.1f);  // no direction favoured
  const Sphere s(Vector3D(1, 2, 3), 4);
  for (int i = 0; i < 200; ++i) ASSERT_NEAR(s.RandomPoint().distance(s.c), 4.0f, 1e-4);
  // The same draws make the same point as a scaled direction.
  SetRandomSeed(7);
  const Vector3D d = Vector3D::GetRandomDir();
  SetRandomSeed(7);
  EXPECT_TRUE(Near3(s.RandomPoint(), s.c + d * 4));
}

TEST_F(RandomTest, RandomBoxesStayInsideTheirBounds) {
  const AABoundBox outer(-1, -2, -3, 4, 5, 6);
  for (int i = 0; i < 500; ++i) {
    AABoundBox b;
    b.Random(outer);
    ASSERT_LE(b.minv.x, b.maxv.x);
    ASSERT_LE(b.minv.y, b.maxv.y);
    ASSERT_LE(b.minv.z, b.maxv.z);
    ASSERT_TRUE(outer.PtIn(b.minv) && outer.PtIn(b.maxv));
    AABoundBox c;
    c.Random(outer, 0.5f, 1.0f);
    ASSERT_TRUE(outer.PtIn(c.minv));
    // This form bounds the side lengths, here 0.5 to 1; only the minimum corner is checked against
    // outer.
    ASSERT_GE(c.maxv.x - c.minv.x, 0.5f);
    ASSERT_LE(c.maxv.y - c.minv.y, 1.0f);
    AABoundBox s;
    s.Random(-1, 1, Vector3D(2, 3, 4));
    ASSERT_GE(s.minv.x, -1);
    ASSERT_LE(s.minv.x, 1);
    ASSERT_LE(s.maxv.z - s.minv.z, 4.0f);
  }
  AABoundBox self = outer;
  // Writing a corner before all limits are read would draw the rest from altered bounds; outer
  // keeps the intact copy to check against.
  self.Random(self);  // the bounds may be the box itself
  EXPECT_TRUE(outer.PtIn(self.minv) && outer.PtIn(self.maxv));
}

TEST_F(RandomTest, RandomLinesTrianglesAndShapes) {
  const AABoundBox box(0, 0, 0, 10, 10, 10);
  for (int i = 0; i < 200; ++i) {
    Line3D l;
    l.Random(box, 2, 3);
    ASSERT_TRUE(box.PtIn(l.o));
    // The slack of 1e-4 absorbs float rounding in the measured length. Only the start point is
    // checked against the box, not the far end.
    ASSERT_GE(l.length(), 2 - 1e-4f);
    ASSERT_LE(l.length(), 3 + 1e-4f);
    Triangle t;
    t.Random(box, 1, 2);
    ASSERT_TRUE(box.PtIn(t.v[0]));
    ASSERT_GE(t.v[0].distance(t.v[1]), 1 - 1e-4f);
    ASSERT_LE(t.v[0].distance(t.v[2]), 2 + 1e-4f);
    Capsule c;
    c.Random(box, 1, 2);
    ASSERT_GE(c.GetRadius(), 1);
    ASSERT_LE(c.GetRadius(), 2);
    Cylinder y;
    y.Random(box, 1, 2);
    ASSERT_GE(y.GetHeight(), 1 - 1e-4f);
  }
}
}  // namespace
