// The branch keys (sampling, simplification, lookups) and the tree branch's axis and radius.
#include <gtest/gtest.h>

#include <cmath>

#include "TreesGenerator/OneTreeBranch.h"
#include "TreesGenerator/ParametricBranch.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A cylinder-like branch: straight along Z with a constant radius.
class Cylinder : public ParametricBranch {
 public:
  float Radius(float, float, float) override { return 1; }
};

TEST(ParametricBranch, StraightBranchSimplifiesToItsEnds) {
  ParametricBranch b;
  b.Build(10 * kPi / 180, 80, 100, 5, 8);
  ASSERT_EQ(b.KeyCount, 2);
  EXPECT_EQ(b.Keys.GetAmount(), 2);
  EXPECT_FLOAT_EQ(b.Keys[0].t, 0);
  EXPECT_FLOAT_EQ(b.Keys[1].t, 1);
  EXPECT_FLOAT_EQ(b.Keys[1].position.z, 100);
  EXPECT_FLOAT_EQ(b.Keys[0].radius, 1);
  EXPECT_FLOAT_EQ(b.Keys[1].radius, 0);
  EXPECT_EQ(b.TubeSides, 8);
  EXPECT_FLOAT_EQ(b.RadiusScale, 5);
  EXPECT_FLOAT_EQ(b.Length, 100);
}

TEST(ParametricBranch, ZeroSamplesSampleOnce) {
  ParametricBranch b;
  b.Build(0.5f, 0, 10, 1, 4);
  ASSERT_EQ(b.KeyCount, 2);
  EXPECT_FLOAT_EQ(b.Keys[1].t, 1);
}

// A bent axis, so that every interior key has a bend: threshold 0 runs exactly one pass.
class Bent : public ParametricBranch {
 public:
  Vector3D AxisPoint(float t, float length) override { return Vector3D(t * t * length, 0, t * length); }
};

TEST(ParametricBranch, ThresholdZeroRemovesOneKey) {
  Bent b;
  b.Build(0, 10, 50, 1, 4);
  EXPECT_EQ(b.KeyCount, 10);
  EXPECT_EQ(b.Keys.GetAmount(), 10);
}

TEST(ParametricBranch, PositionAtInterpolatesAndGivesTheTipAtTheEnd) {
  ParametricBranch b;
  b.Build(0.1f, 4, 40, 1, 4);
  EXPECT_FLOAT_EQ(b.PositionAt(0.25f).z, 10);
  EXPECT_FLOAT_EQ(b.PositionAt(-0.5f).z, -20);  // extrapolates along the first segment
  // At or past the last key: the tip (a sub-branch placed there keeps the branch's direction).
  EXPECT_FLOAT_EQ(b.PositionAt(1.0f).z, 40);
  EXPECT_FLOAT_EQ(b.PositionAt(1.5f).z, 40);
}

TEST(ParametricBranch, ContainsPointWithinNinetyEightPercentOfTheRadius) {
  Cylinder c;
  c.Build(0.1f, 10, 100, 10, 8);
  EXPECT_TRUE(c.ContainsPoint(Vector3D(9.7f, 0, 50)));
  EXPECT_FALSE(c.ContainsPoint(Vector3D(9.9f, 0, 50)));
  float t = -1;
  EXPECT_NEAR(c.ClosestParameter(Vector3D(3, 4, 25), t), 5, 1e-4f);
  EXPECT_NEAR(t, 0.25f, 1e-5f);
}

TEST(ParametricBranch, SingleKeyIsNeverInside) {
  ParametricBranch b;
  BranchKey k;
  b.Keys.Add(k);
  b.KeyCount = 1;
  float t = 0.5f;
  EXPECT_FLOAT_EQ(b.ClosestParameter(Vector3D(), t), 1e20f);
  EXPECT_FLOAT_EQ(t, 0);
}

TEST(TreeBranchAxis, RadiusIsZeroAtTheTipAndTheRootFactorAtTheBase) {
  OneTreeBranch b;
  b.RootCurvatureAmplitude = 0;
  b.RootRadiusRelativeToParent = 0.7f;
  for (float f : {0.0f, 0.3f, 0.99f}) {
    EXPECT_FLOAT_EQ(b.Radius(0, f, 100), 0.7f);
    EXPECT_FLOAT_EQ(b.Radius(1, f, 100), 0);
  }
  b.RelativeRootLength = 0;  // no root flare: 1 - (0.85 t)^2 times the two factors
  EXPECT_FLOAT_EQ(b.Radius(0.5f, 0, 1), (1 - 0.425f * 0.425f) * 0.6f * 0.7f);
}

TEST(TreeBranchAxis, SharpnessOneRunsAllSixRefinementPasses) {
  comms::cSplineTCB<comms::cVec3> spline;
  BuildAxisSpline(spline, comms::cVec3(0, 0, 0), comms::cVec3(0, 0, 100), 4, 1, 3, 42);
  EXPECT_EQ(spline.KeyCount(), (3 + 1) * 64 + 1);
}

TEST(TreeBranchAxis, NoNoiseKeepsAStraightAxisWithTheFirstLayer) {
  comms::cSplineTCB<comms::cVec3> spline;
  BuildAxisSpline(spline, comms::cVec3(0, 0, 0), comms::cVec3(0, 0, 100), 0, 0.3f, 5, 42);
  ASSERT_EQ(spline.KeyCount(), 7);
  for (int k = 0; k < 7; ++k) {
    EXPECT_NEAR(spline.values[k].x, 0, 1e-5f);
    EXPECT_NEAR(spline.values[k].y, 0, 1e-5f);
  }
  EXPECT_FLOAT_EQ(spline.EvalTCB(1).z, 100);
  EXPECT_FLOAT_EQ(spline.EvalTCB(0).z, 0);
}

TEST(TreeBranchAxis, FrequencyZeroGetsMidpointsFromTheRefinement) {
  comms::cSplineTCB<comms::cVec3> spline;
  BuildAxisSpline(spline, comms::cVec3(0, 0, 0), comms::cVec3(0, 0, 100), 0.8f, 0, 0, 1);
  EXPECT_EQ(spline.KeyCount(), 3);  // one pass (A = 0.1), then the amplitude drops to 0
}

TEST(TreeBranchAxis, GravityZeroLeavesTheAxisUnbentAndPositiveBendsUp) {
  OneTreeBranch b;
  b.NoiseDegree = 0;
  b.NoiseFrequency = 0;
  b.StartDirection = Vector3D(1, 0, 0);
  Matrix4D frame;
  frame.rotation(Vector3D(0, 1, 0), kPi / 2);  // the branch's own axis along +X
  b.Transform = frame;
  b.StartCurveLength = 0;
  b.PrepareAxis(100);
  b.Gravity = 0;
  const Vector3D flat = b.AxisPoint(1, 100);
  EXPECT_NEAR(flat.z, 0, 1e-3f);
  b.Gravity = 1;
  EXPECT_GT(b.AxisPoint(1, 100).z, 10.0f);
  b.Gravity = -1;
  EXPECT_LT(b.AxisPoint(1, 100).z, -10.0f);
}

// The axis spline as the tree uses it: keys added in time order, evaluated at and between the keys.
TEST(TreeBranchAxis, SplineOfTwoKeysIsTheChord) {
  comms::cSplineTCB<comms::cVec3> s;
  s.AddKeyTCB(0, comms::cVec3(0, 0, 0), 1, 0.5f, -0.5f);
  s.AddKeyTCB(1, comms::cVec3(0, 0, 1), 0, 0, 0);
  EXPECT_EQ(s.EvalTCB(0.5f), comms::cVec3(0, 0, 0.5f));
  EXPECT_EQ(s.EvalTCB(-1), comms::cVec3(0, 0, 0));
  EXPECT_EQ(s.EvalTCB(2), comms::cVec3(0, 0, 1));
  EXPECT_EQ(s.GetDerivative(0.3f), comms::cVec3());
  EXPECT_EQ(s.AddKeyTCB(1, comms::cVec3(5, 5, 5), 0, 0, 0), 1);  // in front of the key of equal time
}

TEST(TreeBranchAxis, SplineTensionOneGivesFlatTangentsThroughTheKeys) {
  comms::cSplineTCB<comms::cVec3> s;
  s.AddKeyTCB(0, comms::cVec3(0, 0, 0), 1, 0, 0);
  s.AddKeyTCB(1, comms::cVec3(0, 4, 2), 1, 0, 0);
  s.AddKeyTCB(2, comms::cVec3(0, 0, 6), 1, 0, 0);
  // Zero tangents at the keys: halfway between two keys lies halfway between their points.
  const comms::cVec3 half = s.EvalTCB(0.5f);
  EXPECT_NEAR(half.y, 2, 1e-5f);
  EXPECT_NEAR(half.z, 1, 1e-5f);
  EXPECT_EQ(s.EvalTCB(1), comms::cVec3(0, 4, 2));
}

// The key lists grow as the axis builder fills them: 33 slots for the first key; a list whose count would
// reach its capacity grows first (to the request + 32 + half the capacity), a full one of 33 to 82.
TEST(TreeBranchAxis, KeyListsGrowByTheirStep) {
  comms::cSplineTCB<comms::cVec3> s;
  s.AddKeyTCB(0, comms::cVec3(), 0, 0, 0);
  EXPECT_EQ(s.times.capacity, 33);
  for (int k = 1; k < 32; ++k) s.AddKeyTCB(float(k), comms::cVec3(), 0, 0, 0);
  EXPECT_EQ(s.values.capacity, 33);
  s.AddKeyTCB(32, comms::cVec3(), 0, 0, 0);
  EXPECT_EQ(s.values.capacity, 33 + 32 + 16);
  EXPECT_EQ(s.tensions.capacity, 81);
  comms::cList<float> full;
  full.Resize(33);
  full.count = 33;
  full.Insert(40, 1.0f);
  EXPECT_EQ(full.capacity, 82);
  EXPECT_EQ(full.count, 34);
  comms::cList<float> copy;
  copy = full;
  EXPECT_EQ(copy.capacity, 82);  // the copy keeps the capacity, not just the count
  EXPECT_EQ(copy.count, 34);
}

}  // namespace
