// Keyed splines (step and TCB) over cVec3 and five-float values, and the cubic Bezier segment.
#include <gtest/gtest.h>

#include <cmath>

#include "comms/BezierSegment.h"
#include "comms/cSpline.h"
#include "support/TestSupport.h"

using namespace comms;
using Vec5 = cVector<float, 5>;

namespace {

::testing::AssertionResult Near(const cVec3& a, const cVec3& b, float tolerance = 1e-5f) {
  // The tolerance holds for each axis by itself. A NaN component fails, since comparisons with NaN
  // are false.
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

Vec5 V5(float a, float b, float c, float d, float e) {
  Vec5 v;
  v[0] = a;
  v[1] = b;
  v[2] = c;
  v[3] = d;
  v[4] = e;
  return v;
}

}  // namespace

TEST(BezierSegmentTest, FromHermitePutsInnerPointsAtATangentThird) {
  // The arguments are start, start tangent, end, end tangent. P1 is the start plus (3, 0, 0) / 3,
  // and P2 is the end minus a third of its tangent: (3, 3, 0) - (0, 2, 0) = (3, 1, 0).
  const BezierSegment s = BezierSegment::FromHermite(cVec3(0, 0, 0), cVec3(3, 0, 0), cVec3(3, 3, 0), cVec3(0, 6, 0));
  EXPECT_TRUE(Near(s.P1, cVec3(1, 0, 0)));
  EXPECT_TRUE(Near(s.P2, cVec3(3, 1, 0)));
  EXPECT_TRUE(Near(s.P3, cVec3(3, 3, 0)));
  EXPECT_TRUE(Near(s.Eval(0), s.P0));
  EXPECT_TRUE(Near(s.Eval(1), s.P3));
  // The derivative at the ends is the Hermite tangent.
  EXPECT_TRUE(Near(s.Derivative(0), cVec3(3, 0, 0)));
  EXPECT_TRUE(Near(s.Derivative(1), cVec3(0, 6, 0)));
}

TEST(BezierSegmentTest, SplitHalvesMeetAndFollowTheCurve) {
  const BezierSegment s{cVec3(0, 0, 0), cVec3(1, 2, 0), cVec3(3, 2, 1), cVec3(4, 0, 0)};
  BezierSegment a, b;
  s.Split(0.3f, a, b);
  EXPECT_TRUE(Near(a.P3, s.Eval(0.3f)));
  EXPECT_TRUE(Near(b.P0, s.Eval(0.3f)));
  // Each half has its own parameter from 0 to 1. At u = 0.5 the first half is at 0.15 of the whole
  // curve and the second at 0.3 + 0.35 = 0.65.
  for (float u : {0.0f, 0.25f, 0.5f, 1.0f}) {
    EXPECT_TRUE(Near(a.Eval(u), s.Eval(0.3f * u))) << u;
    EXPECT_TRUE(Near(b.Eval(u), s.Eval(0.3f + 0.7f * u))) << u;
  }
  BezierSegment self = s, other;
  self.Split(0.5f, self, other);  // the output may be the segment itself
  // The end of the second half comes from the source's P3, so it would be lost if the first half
  // were written over the source too early.
  EXPECT_TRUE(Near(other.P3, s.P3));
  EXPECT_TRUE(Near(self.P0, s.P0));
}

TEST(BezierSegmentTest, StraightSegmentIsFlatAndMeasuresItsChord) {
  // The inner points sit at the thirds of the chord, so the speed is constant and half the
  // parameter range is half the length, 1.5.
  const BezierSegment straight{cVec3(0, 0, 0), cVec3(1, 0, 0), cVec3(2, 0, 0), cVec3(3, 0, 0)};
  EXPECT_FLOAT_EQ(straight.Flatness(), 0);
  EXPECT_NEAR(straight.ArcLength(0, 1, 0.01f), 3, 1e-4);
  // The step 0.3 does not divide 0.5, so the last piece must be cut to 0.2. A full second step
  // would reach 0.6 and measure 1.8.
  EXPECT_NEAR(straight.ArcLength(0, 0.5f, 0.3f), 1.5f, 1e-5);  // 0, 0.3, then the piece to 0.5
  const BezierSegment bent{cVec3(0, 0, 0), cVec3(0, 1, 0), cVec3(3, 1, 0), cVec3(3, 0, 0)};
  // P2 at (3, 1) is just as far off (2, 0), so the result is the figure of one inner point and not
  // the sum of both.
  EXPECT_FLOAT_EQ(bent.Flatness(), 1 + 1);  // (0,1) off (1,0): 1 + 1
}

TEST(SplineTest, StepValueIsTheFirstKeyAtOrAfter) {
  cSpline<cVec3> s;
  // Keys go in out of order and must be sorted by time. At 0.5 the next key is the one at 1, so x
  // is 3; after the last key its value holds.
  s.AddKey(0, cVec3(1, 0, 0));
  s.AddKey(2, cVec3(2, 0, 0));
  s.AddKey(1, cVec3(3, 0, 0));
  struct Case {
    float t, x;
  } cases[] = {{-5, 1}, {0, 1}, {0.5f, 3}, {1, 3}, {1.5f, 2}, {2, 2}, {9, 2}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(s.GetValue(c.t).x, c.x) << c.t;
  // The value jumps between keys without a slope, so both derivatives are zero, even at a key.
  EXPECT_TRUE(Near(s.GetDerivative(1), cVec3(0, 0, 0)));
  EXPECT_TRUE(Near(s.GetDerivative2(1), cVec3(0, 0, 0)));
}

TEST(SplineTest, KeyOfAnExistingTimeGoesInFrontOfIt) {
  cSplineTCB<cVec3> s;
  // The three numbers after the value are tension, continuity and bias. The return value is the
  // index at which the key was inserted.
  EXPECT_EQ(s.AddKeyTCB(0, cVec3(0, 0, 0), 0, 0, 0), 0);
  EXPECT_EQ(s.AddKeyTCB(1, cVec3(1, 0, 0), 0.5f, 0, 0), 1);
  EXPECT_EQ(s.AddKeyTCB(1, cVec3(2, 0, 0), 0.25f, 0, 0), 1);
  ASSERT_EQ(s.KeyCount(), 3);
  // Times, values and the three parameters lie in parallel lists, so an insertion must shift them
  // together. The new key takes index 1 with its tension 0.25, and the older one moves to 2.
  EXPECT_FLOAT_EQ(s.values[1].x, 2);
  EXPECT_FLOAT_EQ(s.tensions[1], 0.25f);
  EXPECT_FLOAT_EQ(s.values[2].x, 1);
}

TEST(SplineTest, RemoveKeyOutOfRangeChangesNoListButSetsDirty) {
  cSplineTCB<cVec3> s;
  s.AddKeyTCB(0, cVec3(0, 0, 0), 0, 0, 0);
  s.AddKeyTCB(1, cVec3(1, 0, 0), 0, 0, 0);
  // An evaluation rebuilds the tangents and clears dirty, which gives a known state before
  // RemoveKey.
  s.EvalTCB(0.5f);
  EXPECT_FALSE(s.dirty);
  s.RemoveKey(5);
  EXPECT_TRUE(s.dirty);
  EXPECT_EQ(s.KeyCount(), 2);
  EXPECT_EQ(s.tensions.Count(), 2);
  s.RemoveKey(0);
  EXPECT_EQ(s.KeyCount(), 1);
  // A valid removal has to shorten the parameter lists along with the times, or later keys would
  // be paired with the wrong parameters.
  EXPECT_EQ(s.biases.Count(), 1);
  EXPECT_FLOAT_EQ(s.times[0], 1);
}

// Two keys: both tangents are the chord, so the curve is the straight interpolation, whatever T, C and B;
// no extrapolation before the first key or after the last.
TEST(SplineTest, TwoKeysInterpolateLinearlyAndClampOutside) {
  // Two keys are a case of their own: with five keys, as in TcbPassesThroughItsKeys, a tension of
  // 1 flattens the end tangents too, while here the chord stays.
  struct Case {
    float T, C, B;
  } params[] = {{0, 0, 0}, {1, 0, 0}, {0.5f, -0.5f, 0.7f}};
  for (const Case& p : params) {
    cSplineTCB<cVec3> s;
    s.AddKeyTCB(0, cVec3(0, 0, 0), p.T, p.C, p.B);
    s.AddKeyTCB(1, cVec3(0, 0, 1), p.T, p.C, p.B);
    struct Eval {
      float t, z;
    } evals[] = {{-1, 0}, {0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.8f, 0.8f}, {1, 1}, {2, 1}};
    // With both tangents equal to the chord the Hermite weights add up to t. At 0.25 the end point
    // brings 0.15625 and the tangents 0.140625 - 0.046875, together 0.25.
    for (const Eval& e : evals) EXPECT_TRUE(Near(s.EvalTCB(e.t), cVec3(0, 0, e.z))) << p.T << " at " << e.t;
  }
}

// The curve passes through every key; tension 1 makes every tangent zero (flat at each key).
TEST(SplineTest, TcbPassesThroughItsKeys) {
  const float times[] = {0, 0.2f, 0.5f, 0.6f, 1};
  const cVec3 points[] = {{0, 0, 0}, {1, 2, 0}, {3, -1, 2}, {4, 0, 0}, {2, 2, 2}};
  for (float tension : {0.0f, 0.3f, 1.0f}) {
    cSplineTCB<cVec3> s;
    // Continuity and bias are non-zero, since they may bend the curve between the keys but must
    // not move it off them.
    for (int i = 0; i < 5; ++i) s.AddKeyTCB(times[i], points[i], tension, 0.2f, -0.1f);
    // These evaluations also fill s.keys, which the tension check below reads.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Near(s.EvalTCB(times[i]), points[i])) << tension << " key " << i;
    if (tension == 1)
      for (int i = 0; i < s.keys.Count(); ++i) {
        EXPECT_TRUE(Near(s.keys[i].incoming, cVec3(0, 0, 0)));
        EXPECT_TRUE(Near(s.keys[i].outgoing, cVec3(0, 0, 0)));
      }
  }
}

// With T = C = B = 0 an inner key's tangents are (next - previous) scaled by the time factors; the end keys
// get the chord to their neighbour.
TEST(SplineTest, CatmullRomTangentsOverUnevenTimes) {
  cSplineTCB<cVec3> s;
  s.AddKeyTCB(0, cVec3(0, 0, 0), 0, 0, 0);
  s.AddKeyTCB(1, cVec3(1, 1, 0), 0, 0, 0);
  s.AddKeyTCB(4, cVec3(3, 0, 0), 0, 0, 0);
  s.ComputeTangents();
  ASSERT_EQ(s.keys.Count(), 3);
  EXPECT_TRUE(Near(s.keys[0].outgoing, cVec3(1, 1, 0)));
  // The gaps are 1 before the key and 3 after it, so the factors are 1/4 and 3/4. The tangents
  // 0.75 and 2.25 over those gaps both mean a speed of 0.75, so the motion does not jump at the
  // key.
  EXPECT_TRUE(Near(s.keys[1].incoming, cVec3(3, 0, 0) * 0.25f));
  EXPECT_TRUE(Near(s.keys[1].outgoing, cVec3(3, 0, 0) * 0.75f));
  // The chord from the second key to the last: (3, 0, 0) - (1, 1, 0).
  EXPECT_TRUE(Near(s.keys[2].incoming, cVec3(2, -1, 0)));
}

TEST(SplineTest, ClosedSplineWrapsWithCopiesShiftedByThePeriod) {
  cSplineTCB<cVec3> s;
  s.AddKeyTCB(0, cVec3(0, 0, 0), 0, 0, 0);
  s.AddKeyTCB(1, cVec3(1, 0, 0), 0, 0, 0);
  s.AddKeyTCB(2, cVec3(2, 0, 0), 0, 0, 0);
  s.closed = true;
  // The keys span 2 and the period is 3, so the remaining 1 is the stretch from the last key back
  // to the first.
  s.period = 3;
  s.ComputeTangents();
  // A copy of the last key in front, copies of the first and the second behind.
  ASSERT_EQ(s.keys.Count(), 6);
  // Copies move by one period and keep their values: the last key goes to 2 - 3 = -1, the first
  // two to 0 + 3 and 1 + 3.
  const float times[] = {-1, 0, 1, 2, 3, 4}, xs[] = {2, 0, 1, 2, 0, 1};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(s.keys[i].time, times[i]) << i;
    EXPECT_FLOAT_EQ(s.keys[i].value.x, xs[i]) << i;
  }
  // The appended copy of the second key: its time second - first + period.
  s.AddKeyTCB(0.5f, cVec3(5, 0, 0), 0, 0, 0);
  // Called only to rebuild s.keys after the insertion. The new key is now the second, so the last
  // copy lies at 0.5 - 0 + 3 = 3.5 instead of 4.
  s.EvalTCB(0);
  EXPECT_FLOAT_EQ(s.keys[s.keys.Count() - 1].time, 3.5f);
}

TEST(SplineTest, ClearThenEvaluateGivesZeroUntilNewKeys) {
  cSplineTCB<cVec3> s;
  s.AddKeyTCB(0, cVec3(1, 1, 1), 0, 0, 0);
  s.AddKeyTCB(1, cVec3(2, 2, 2), 0, 0, 0);
  // Fills s.keys first, so that there are old entries which must be gone after Clear.
  s.EvalTCB(0.5f);
  s.Clear();
  EXPECT_EQ(s.KeyCount(), 0);
  EXPECT_EQ(s.tensions.Count(), 0);
  EXPECT_TRUE(s.dirty);
  EXPECT_TRUE(Near(s.EvalTCB(0.5f), cVec3(0, 0, 0)));
  EXPECT_EQ(s.keys.Count(), 0);
  s.AddKeyTCB(0, cVec3(3, 3, 3), 0, 0, 0);
  // A single key gives its value at any time, here far behind it.
  EXPECT_TRUE(Near(s.EvalTCB(7), cVec3(3, 3, 3)));
  // Neither the empty nor the one-key evaluation may trip an assertion on the way.
  EXPECT_TRUE(testing_support::TakeAssertions().empty());
}

TEST(SplineTest, AssignTcbCopiesTheKeys) {
  cSplineTCB<cVec3> a, b;
  a.AddKeyTCB(0, cVec3(0, 0, 0), 0.1f, 0.2f, 0.3f);
  a.AddKeyTCB(1, cVec3(1, 2, 3), 0, 0, 0);
  a.closed = true;
  a.period = 2;
  b.AssignTCB(a);
  EXPECT_EQ(b.KeyCount(), 2);
  EXPECT_FLOAT_EQ(b.continuities[0], 0.2f);
  EXPECT_TRUE(b.closed);
  EXPECT_FLOAT_EQ(b.period, 2);
  // The target must start without a remembered index and with dirty set, so that its first
  // evaluation builds its own tangents.
  EXPECT_EQ(b.lastIndex, -1);
  EXPECT_TRUE(b.dirty);
}

// The curve tool's five channels: normal, radius and depth, interpolated together.
TEST(SplineTest, FiveChannelKeysInterpolateEveryChannel) {
  cSplineTCB<Vec5> s;
  s.AddKeyTCB(0, V5(0, 0, 1, 2, 0.5f), 0, 0, 0);
  s.AddKeyTCB(1, V5(0, 1, 0, 4, 1.5f), 0, 0, 0);
  const Vec5 mid = s.EvalTCB(0.5f);
  // Each channel is the plain mean, so the radius is (2 + 4) / 2 = 3. The normal becomes (0, 0.5,
  // 0.5), about 0.707 long: interpolation does not keep it at unit length.
  const float want[5] = {0, 0.5f, 0.5f, 3, 1};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(mid[i], want[i], 1e-6) << i;
  const Vec5 at1 = s.EvalTCB(1);
  EXPECT_FLOAT_EQ(at1[3], 4);
}

TEST(SplineTest, FiveFloatVectorArithmeticAndIndexCheck) {
  const Vec5 a = V5(1, 2, 3, 4, 5), b = V5(5, 4, 3, 2, 1);
  const Vec5 sum = a + b, diff = a - b, scaled = 2.0f * a, half = a / 2.0f;
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(sum[i], 6);
    // Element i is (i + 1) - (5 - i) = 2i - 4, from -4 up to 4.
    EXPECT_FLOAT_EQ(diff[i], float(2 * i - 4));
    EXPECT_FLOAT_EQ(scaled[i], 2.0f * float(i + 1));
    EXPECT_FLOAT_EQ(half[i], float(i + 1) / 2);
  }
  // Drops reports left from before, so that the single one counted below belongs to c[5].
  testing_support::TakeAssertions();
  Vec5 c = a;
  EXPECT_FLOAT_EQ(c[5], 1);  // reported; element 0 stands in
  const auto reports = testing_support::TakeAssertions();
  // Stops the test here if nothing was reported, since reports[0] would then not exist.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].expression, "index >= 0 && index < Dim");
}
