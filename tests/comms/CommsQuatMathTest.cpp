/*
 * Checks quaternion products, interpolation, logarithms and conversions against rotations whose
 * results can be worked out by hand. Inputs are mostly built from an axis and an angle in degrees,
 * and results are compared with a tolerance, or exactly where no rounding is expected. The later
 * tests carry a quaternion into a pivot rotation, which keeps a matrix that is built on demand, so
 * the order of calls matters there. Angle wrapping and text output close the set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "comms/cAngles.h"
#include "comms/cMathConstants.h"
#include "comms/cPivotRotation.h"
#include "comms/cQuat.h"
#include "comms/cStr.h"
#include "CommsMathTestUtil.h"

using namespace comms;

namespace {

// The axis must have unit length for the result to be a unit quaternion. The angle is halved, so
// 90 about z gives (0, 0, 0.7071, 0.7071), while 270 gives (0, 0, 0.7071, -0.7071), whose negative
// w the short-way tests rely on.
cQuat AxisAngle(const cVec3& axis, float degrees) {
  const float h = degrees * cDegToRad * 0.5f;
  return {axis.x * std::sin(h), axis.y * std::sin(h), axis.z * std::sin(h), std::cos(h)};
}

}  // namespace

TEST(CommsQuat, MulAppliesTheFirstRotationFirst) {
  const cQuat a = AxisAngle(cVec3AxisZ, 90), b = AxisAngle(cVec3AxisX, 90);
  cMat3 expected;
  cMat3Mul(expected, a.ToMat3(), b.ToMat3());
  EXPECT_TRUE(MatNear(cQuatMul(a, b).ToMat3(), expected));
  // (1, 0, 0) turned about z to (0, 1, 0), then about x to (0, 0, 1).
  cVec3 v(1, 0, 0);
  v.MulMat3(cQuatMul(a, b).ToMat3());
  // The order matters here: turning about x first would leave (1, 0, 0) where it is, and the turn
  // about z would then end at (0, 1, 0).
  EXPECT_TRUE(Vec3Near(v, cVec3(0, 0, 1)));
  // The matrix of an axis quaternion is the axis rotation builder's.
  EXPECT_TRUE(MatNear(AxisAngle(cVec3(0, 0.6f, 0.8f), 50).ToMat3(), cMat3RotationAxis(cVec3(0, 0.6f, 0.8f), 50)));
  EXPECT_TRUE(MatNear(a.ToMat4(), cMat4::FromMat3(a.ToMat3(), cVec3Zero)));
}

TEST(CommsQuat, SlerpValues) {
  const cQuat id = cQuatIdentity, z90 = AxisAngle(cVec3AxisZ, 90);
  EXPECT_TRUE(QuatNear(cQuat::Slerp(id, z90, 0.5f), AxisAngle(cVec3AxisZ, 45)));
  EXPECT_TRUE(QuatNear(cQuat::Slerp(id, z90, 0.25f), AxisAngle(cVec3AxisZ, 22.5f)));
  // Equal inputs: the linear branch returns the input.
  EXPECT_EQ(cQuat::Slerp(z90, z90, 0.3f), z90);
  // A dot of 0.9999999 still takes the trigonometric branch and stays on the arc.
  const float h = std::acos(0.9999999f);
  const cQuat near1(0, 0, std::sin(h), std::cos(h));
  const cQuat mid = cQuat::Slerp(id, near1, 0.5f);
  EXPECT_NEAR(mid.Dot(mid), 1, 1e-6);
  // The angle h is about 0.00049, so the expected z is about 0.00024 and the tolerance has to be
  // far smaller than that to mean anything.
  EXPECT_NEAR(mid.z, std::sin(h / 2), 1e-7);
  // Negative dot: 270 about z is interpolated towards its negation, -90, the short way.
  const cQuat z270 = AxisAngle(cVec3AxisZ, 270);
  EXPECT_LT(id.Dot(z270), 0);
  EXPECT_TRUE(QuatNear(cQuat::Slerp(id, z270, 0.5f), AxisAngle(cVec3AxisZ, -45)));
}

TEST(CommsQuat, NlerpNormalisesAndCanTakeTheShortWay) {
  const cQuat id = cQuatIdentity, z270 = AxisAngle(cVec3AxisZ, 270);
  const cQuat shortWay = cQuat::Nlerp(id, z270, 0.5f, true);
  EXPECT_TRUE(QuatNear(shortWay, AxisAngle(cVec3AxisZ, -45)));
  // Without the flip the mean is (0, 0, 0.3536, 0.1464), of length 0.3827. Scaled to unit length
  // it is (0, 0, 0.9239, 0.3827), the half angle 67.5 and so a turn of 135.
  const cQuat longWay = cQuat::Nlerp(id, z270, 0.5f, false);
  EXPECT_NEAR(longWay.Dot(longWay), 1, 1e-6);
  EXPECT_TRUE(QuatNear(longWay, AxisAngle(cVec3AxisZ, 135)));
}

TEST(CommsQuat, ExpLnAndSquad) {
  const cQuat q = AxisAngle(cVec3(0, 0.6f, 0.8f), 70);
  const cQuat l = cQuat::Ln(q);
  EXPECT_EQ(l.w, 0);
  EXPECT_TRUE(QuatNear(cQuat::Exp(l.Vector()), q));
  EXPECT_EQ(cQuat::Exp(cVec3Zero), cQuatIdentity);
  EXPECT_EQ(cQuat::Ln(cQuatIdentity), cQuat(0, 0, 0, 0));
  // Very small vectors stay finite and unit.
  const cQuat small = cQuat::Exp(cVec3(1e-30f, 0, 0));
  EXPECT_TRUE(QuatNear(small, cQuatIdentity));
  // The square of 1e-30 underflows to zero in float, so a length taken from squares would be zero
  // and dividing by it would not give a finite x.
  EXPECT_TRUE(std::isfinite(small.x));
  // LnDif of a rotation and itself is zero; of the identity and q it is Ln(q).
  EXPECT_TRUE(QuatNear(cQuat::LnDif(q, q), cQuat(0, 0, 0, 0)));
  EXPECT_TRUE(QuatNear(cQuat::LnDif(cQuatIdentity, q), l));

  // Keys on one axis at even steps: squad follows the same arc as slerp.
  const cQuat k0 = AxisAngle(cVec3AxisY, 0), k1 = AxisAngle(cVec3AxisY, 30), k2 = AxisAngle(cVec3AxisY, 60),
              k3 = AxisAngle(cVec3AxisY, 90);
  cQuat A, B, C;
  cQuat::SquadSetup(k0, k1, k2, k3, &A, &B, &C);
  // The steps from k1 to its neighbours are -30 and +30 degrees and cancel, so the inner control
  // point falls on the key itself. The same holds for B at k2.
  EXPECT_TRUE(QuatNear(A, k1));
  EXPECT_TRUE(QuatNear(B, k2));
  EXPECT_EQ(C, k2);
  EXPECT_TRUE(QuatNear(cQuat::Squad(k1, A, B, C, 0.5f), AxisAngle(cVec3AxisY, 45)));
  EXPECT_TRUE(QuatNear(cQuat::Squad(k1, A, B, C, 0), k1));
  EXPECT_TRUE(QuatNear(cQuat::Squad(k1, A, B, C, 1), k2));
  // A neighbour on the far hemisphere is flipped first.
  cQuat A2;
  // Negating k0 keeps its rotation but changes the sign of its dot with k1. The null pointers show
  // that unwanted outputs can be left out.
  cQuat::SquadSetup(k0.Negate(), k1, k2, k3, &A2, nullptr, nullptr);
  EXPECT_TRUE(QuatNear(A2, A));
}

TEST(CommsQuat, NormalizeDivideConjugate) {
  // A zero quaternion has no direction to scale, so it comes back unchanged; division by zero
  // below likewise returns its input.
  EXPECT_EQ(cQuat(0, 0, 0, 0).Normalize(), cQuat(0, 0, 0, 0));
  EXPECT_TRUE(QuatNear(cQuat(0, 3, 0, 4).Normalize(), cQuat(0, 0.6f, 0, 0.8f)));
  EXPECT_EQ(cQuat(1, 2, 3, 4).Divide(2), cQuat(0.5f, 1, 1.5f, 2));
  EXPECT_EQ(cQuat(1, 2, 3, 4).Divide(0), cQuat(1, 2, 3, 4));
  EXPECT_EQ(cQuat(1, 2, 3, 4).Conjugate(), cQuat(-1, -2, -3, 4));
  EXPECT_EQ(cQuat(1, 2, 3, 4).Negate(), cQuat(-1, -2, -3, -4));
}

TEST(CommsQuat, PivotRotationAndAngles) {
  cPivotRotation p = cQuatIdentity.ToPivotRotation();
  // The identity has no axis of its own, so z with angle 0 is the agreed answer.
  EXPECT_EQ(p.Axis(), cVec3(0, 0, 1));
  EXPECT_EQ(p.Angle(), 0);
  EXPECT_EQ(p.Pivot(), cVec3Zero);
  EXPECT_FALSE(p.IsMatrixValid());

  const float s45 = std::sin(45 * cDegToRad), c45 = std::cos(45 * cDegToRad);
  p = cQuat(0, 0, s45, c45).ToPivotRotation();
  EXPECT_EQ(p.Axis(), cVec3(0, 0, 1));  // snapped exactly
  EXPECT_NEAR(p.Angle(), 90, 1e-4);

  const cQuat q = AxisAngle(cVec3(0.48f, 0.6f, 0.64f), 100);
  p = q.ToPivotRotation();
  EXPECT_TRUE(Vec3Near(p.Axis(), cVec3(0.48f, 0.6f, 0.64f)));
  EXPECT_NEAR(p.Angle(), 100, 1e-3);
  EXPECT_TRUE(QuatNear(p.ToQuat(), q));
  EXPECT_TRUE(MatNear(p.GetMatrix(), q.ToMat3(), 1e-5f));
  // This must come after GetMatrix, since the conversion alone leaves the matrix unbuilt, as the
  // identity case shows.
  EXPECT_TRUE(p.IsMatrixValid());
  EXPECT_TRUE(Vec3Near(p.ToRotationVector(), cVec3(0.48f, 0.6f, 0.64f) * (100 * cDegToRad), 1e-4f));
  // The angles themselves are not pinned down, just that both routes agree.
  const cAngles viaQuat = q.ToAngles(), viaPivot = p.ToAngles();
  EXPECT_NEAR(viaQuat.x, viaPivot.x, 1e-3);
  EXPECT_NEAR(viaQuat.y, viaPivot.y, 1e-3);
  EXPECT_NEAR(viaQuat.z, viaPivot.z, 1e-3);
  // The log vector carries half the angle, 50 degrees or 0.8727 radians, where the rotation vector
  // above carries the full 100.
  EXPECT_TRUE(Vec3Near(q.ToLogVector(), cVec3(0.48f, 0.6f, 0.64f) * (50 * cDegToRad), 1e-4f));

  // Set marks the matrix stale; the next query rebuilds it.
  p.Set(cVec3(1, 2, 3), cVec3AxisX, 90);
  EXPECT_FALSE(p.IsMatrixValid());
  EXPECT_TRUE(MatNear(p.GetMatrix(), cMat3RotationX(90)));
  // The pivot (1, 2, 3) leaves no trace in the 4x4 matrix, whose translation stays zero.
  EXPECT_TRUE(MatNear(p.ToMat4(), cMat4::FromMat3(cMat3RotationX(90), cVec3Zero)));
}

TEST(CommsQuat, AngleWrapping) {
  struct Case {
    float in, to180, to360;
  } cases[] = {{540, 180, 180}, {-190, 170, 170}, {-30, -30, 330}, {720, 0, 0}, {181, -179, 181}, {45, 45, 45}};
  for (const Case& c : cases) {
    cPivotRotation p;
    p.Set(cVec3Zero, cVec3AxisZ, c.in);
    p.WrapAngle180();
    EXPECT_FLOAT_EQ(p.Angle(), c.to180) << c.in;
    // Wrapping overwrites the stored angle, so the input is set again before the second wrap. At
    // the edges, 540 gives 180 rather than -180, and 720 gives 0 rather than 360.
    p.Set(cVec3Zero, cVec3AxisZ, c.in);
    p.WrapAngle360();
    EXPECT_FLOAT_EQ(p.Angle(), c.to360) << c.in;
  }
}

TEST(CommsQuat, FormatVec4) {
  // The second argument is the number of decimals, with trailing zeros kept. Building a
  // std::string makes the check compare text instead of pointers.
  EXPECT_EQ(std::string(cFormatVec4(cQuat(1, 0.5f, -2, 0), 1).c_str()), "1.0 0.5 -2.0 0.0");
  EXPECT_EQ(std::string(cFormatVec4(cVec4(0.125f, 0, 0, 1), 3).c_str()), "0.125 0.000 0.000 1.000");
}
