/*
 * Checks quaternion conversions, products and interpolation against known values and against the
 * equivalent matrices. Components are given as x, y, z and then the scalar part. A quaternion and
 * its negation describe the same rotation, so several tests compare the resulting matrices or
 * rotated vectors instead of components, while others check how the two signs are told apart. A
 * tolerance of 0 passed to the comparison helpers asks for exact values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathExpect.h"
#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "math/Quaternion.h"

namespace {
constexpr float kPi = 3.14159265f;

// Rotates by way of the matrix, so the tests using it also depend on the quaternion-to-matrix
// conversion.
Vector3D Rotated(const Quaternion& q, const Vector3D& p) {
  Vector3D r = p;
  r *= Matrix3D(q);
  return r;
}

TEST(Quaternion, DefaultIsZeroNotIdentity) {
  const Quaternion q;
  EXPECT_TRUE(NearQ(q, Quaternion(0, 0, 0, 0), 0));
  EXPECT_TRUE(NearQ(Quaternion::identity, Quaternion(0, 0, 0, 1), 0));
}

TEST(Quaternion, AxisAngleConversions) {
  Quaternion q;
  // The axis has length 2 on purpose: it must be normalised. Half of the 90 degrees is 45, whose
  // sine and cosine are both 0.7071068.
  q.FromAxisAngle(Vector3D(0, 0, 2), kPi / 2);
  EXPECT_TRUE(NearQ(q, Quaternion(0, 0, 0.7071068f, 0.7071068f)));
  // Right-handed: +x turns to +y about +z.
  EXPECT_TRUE(Near3(Rotated(q, Vector3D(1, 0, 0)), Vector3D(0, 1, 0)));

  q.FromAxisAngle(Vector3D(0, 0, 0), 1);  // zero axis stays zero; the normalisation scales s to 1
  EXPECT_TRUE(NearQ(q, Quaternion(0, 0, 0, 1)));

  // Both outputs start at 9, so the zeros expected for the identity must be written by the call.
  Vector3D axis(9, 9, 9);
  float angle = 9;
  Quaternion::identity.ToAxisAngle(axis, angle);
  EXPECT_EQ(angle, 0.0f);
  EXPECT_TRUE(Same3(axis, Vector3D(0, 0, 0)));

  Quaternion r;
  r.FromAxisAngle(Vector3D(1, 1, 0), 1.2f);
  r.ToAxisAngle(axis, angle);
  EXPECT_NEAR(angle, 1.2f, 1e-5);
  // The axis went in as (1, 1, 0) and comes back with unit length.
  EXPECT_TRUE(Near3(axis, Vector3D(0.70710677f, 0.70710677f, 0)));
}

TEST(Quaternion, EulerAnglesNameTheAxes) {
  struct Case {
    float a, b, c;
    Vector3D axis;
  };
  // One angle at a time is non-zero, which ties each parameter to its axis: the first turns about
  // y, the second about z, the third about x.
  const Case cases[] = {{0.5f, 0, 0, Vector3D(0, 1, 0)}, {0, 0.5f, 0, Vector3D(0, 0, 1)}, {0, 0, 0.5f, Vector3D(1, 0, 0)}};
  for (const Case& c : cases) {
    Quaternion q, want;
    q.FromEulerAngles(c.a, c.b, c.c);
    want.FromAxisAngle(c.axis, 0.5f);
    EXPECT_TRUE(NearQ(q, want));
  }
  // Reported back by EulerXYZ as (c, a, b).
  Quaternion q;
  q.FromEulerAngles(0.3f, -0.7f, 1.1f);
  EXPECT_TRUE(Near3(q.EulerXYZ(), Vector3D(1.1f, 0.3f, -0.7f)));
  Matrix3D m;
  // The matrix takes its angles in x, y, z order, so the same rotation is written (c, a, b) here,
  // as EulerXYZ reports it.
  m.rotation(1.1f, 0.3f, -0.7f);
  EXPECT_TRUE(NearM3(Matrix3D(q), m));
}

TEST(Quaternion, AxisToAxis) {
  Quaternion q;
  q.AxisToAxis(Vector3D(1, 0, 0), Vector3D(0, 1, 0));
  EXPECT_TRUE(NearQ(q, Quaternion(0, 0, 0.7071068f, 0.7071068f)));
  // Opposite directions have no unique rotation axis. The result is the zero quaternion, which is
  // not a rotation, so a caller has to handle this case itself.
  q.AxisToAxis(Vector3D(1, 0, 0), Vector3D(-1, 0, 0));
  EXPECT_TRUE(NearQ(q, Quaternion(0, 0, 0, 0), 0));
  // Neither vector has unit length; the direction must still be right, so the comparison uses
  // normalised copies.
  q.AxisToAxis(Vector3D(2, 3, -1), Vector3D(-1, 0.5f, 4));
  Vector3D to(-1, 0.5f, 4);
  to.normalize();
  Vector3D from(2, 3, -1);
  from.normalize();
  EXPECT_TRUE(Near3(Rotated(q, from), to));
}

TEST(Quaternion, ProductAppliesTheRightOperandFirst) {
  Quaternion qa, qb;
  qa.FromAxisAngle(Vector3D(1, 0, 0), 0.7f);
  qb.FromAxisAngle(Vector3D(0, 0, 1), -1.3f);
  Quaternion p = qa;
  p *= qb;
  Matrix3D want;
  // The matrix of qa * qb is the matrix of qb times that of qa, in that order. The two axes
  // differ, so swapped operands would give another matrix.
  want.mul(Matrix3D(qb), Matrix3D(qa));
  EXPECT_TRUE(NearM3(Matrix3D(p), want));
}

TEST(Quaternion, EqualityAndHemispheres) {
  const Quaternion a(0, 0, 0, 1);
  // A z off by 0.000009 still counts as equal, while a scalar part off by about 0.000001 does not:
  // equality does not apply one tolerance to each component alike.
  EXPECT_TRUE(a == Quaternion(0, 0, 0.000009f, 1));
  EXPECT_FALSE(a == Quaternion(0, 0, 0, 1.000001f));
  Quaternion q(0.1f, 0.2f, 0.3f, 0.9f), n = q;
  // Negates all four components. The rotation is the same, yet the two compare as unequal and lie
  // in opposite hemispheres.
  n.reverse();
  EXPECT_FALSE(q == n);
  EXPECT_FALSE(q.InSameHemisphere(n));
  EXPECT_TRUE(q.InSameHemisphere(q));
  // Two zero quaternions have a dot product of 0, and that boundary counts as the same hemisphere.
  EXPECT_TRUE(Quaternion().InSameHemisphere(Quaternion()));
  Quaternion c;
  c.conjugate(q);
  EXPECT_TRUE(NearQ(c, Quaternion(-0.1f, -0.2f, -0.3f, 0.9f), 0));
}

TEST(Quaternion, SlerpValues) {
  const Quaternion a(0, 0, 0, 1), b(0, 0, 0.7071068f, 0.7071068f);
  struct Case {
    float t;
    Quaternion want;
  };
  // Halfway to a 90 degree turn is 45 degrees, so the expected values are the sine and cosine of
  // 22.5 degrees.
  const Case cases[] = {{0.0f, a}, {0.5f, Quaternion(0, 0, 0.3826834f, 0.9238795f)}, {1.0f, b}};
  for (const Case& c : cases) {
    Quaternion q;
    q.Slerp(a, b, c.t, true);
    EXPECT_TRUE(NearQ(q, c.want)) << "t = " << c.t;
  }
  // The shorter arc: b negated gives the same results.
  Quaternion nb = b;
  nb.reverse();
  Quaternion h;
  h.Slerp(a, nb, 0.5f, true);
  EXPECT_TRUE(NearQ(h, Quaternion(0, 0, 0.3826834f, 0.9238795f)));

  // Nearly equal rotations take the linear branch; q against -q comes back to q for every t.
  Quaternion q;
  q.FromAxisAngle(Vector3D(1, 2, 3), 0.8f);
  Quaternion nq = q;
  nq.reverse();
  for (float t : {0.0f, 0.3f, 1.0f}) {
    Quaternion s;
    s.Slerp(q, q, t, true);
    EXPECT_TRUE(NearQ(s, q));
    s.Slerp(q, nq, t, true);
    EXPECT_TRUE(NearQ(s, q));
  }
  // The result may be written over an argument.
  Quaternion alias = a;
  // The target is also the first input, so a component stored too early would spoil those computed
  // after it.
  alias.Slerp(alias, b, 0.5f, true);
  EXPECT_TRUE(NearQ(alias, Quaternion(0, 0, 0.3826834f, 0.9238795f)));
}

TEST(Quaternion, NlerpValues) {
  const Quaternion a(0, 0, 0, 1), b(0, 0, 0.7071068f, 0.7071068f);
  Quaternion q;
  // At t = 0.5 the normalised linear blend of two unit quaternions falls on the same point as
  // Slerp, hence the same expected values.
  q.Nlerp(a, b, 0.5f, true);
  EXPECT_TRUE(NearQ(q, Quaternion(0, 0, 0.3826834f, 0.9238795f)));
  // Even at t = 0 the result is normalised: an input of length 2 comes back with length 1.
  q.Nlerp(Quaternion(0, 0, 0, 2), b, 0, false);
  EXPECT_TRUE(NearQ(q, Quaternion(0, 0, 0, 1)));
  Quaternion nb = b;
  nb.reverse();
  q.Nlerp(a, nb, 0.5f, true);
  EXPECT_TRUE(NearQ(q, Quaternion(0, 0, 0.3826834f, 0.9238795f)));
  Quaternion alias = a;
  alias.Nlerp(alias, b, 0.5f, true);
  EXPECT_TRUE(NearQ(alias, Quaternion(0, 0, 0.3826834f, 0.9238795f)));
}

// Rotations over a grid of Euler angles: the matrix-to-quaternion conversion must give back the rotation
// whichever diagonal element leads (trace > 0, or m00, m11, m22 largest).
TEST(Quaternion, MatrixRoundTripReachesEveryBranch) {
  bool branch[4] = {false, false, false, false};
  // Nine steps on each of three axes give 729 rotations, enough to reach all four cases of the
  // conversion.
  const float steps[] = {-3.0f, -2.2f, -1.4f, -0.6f, 0.0f, 0.6f, 1.4f, 2.2f, 3.0f};
  for (float ax : steps)
    for (float ay : steps)
      for (float az : steps) {
        Matrix3D m;
        m.rotation(ax, ay, az);
        // Repeats the choice by trace and largest diagonal element only to record which case each
        // matrix falls into; the conversion itself runs below.
        const float t = m.trace();
        if (t > 0)
          branch[0] = true;
        else if (m.m[0][0] >= m.m[1][1] && m.m[0][0] >= m.m[2][2])
          branch[1] = true;
        else if (m.m[1][1] >= m.m[2][2])
          branch[2] = true;
        else
          branch[3] = true;
        Quaternion q(m);
        EXPECT_NEAR(q.norm(), 1.0f, 1e-5);
        // Compares matrices because the conversion may return either of the two quaternions that
        // stand for the rotation.
        EXPECT_TRUE(NearM3(Matrix3D(q), m, 2e-5f)) << ax << " " << ay << " " << az;
        Quaternion q4;
        // The 4x4 overload must agree with the 3x3 one exactly, sign included.
        q4.FromMatrix(Matrix4D(m));
        EXPECT_TRUE(NearQ(q4, q, 0));
      }
  // Fails if the grid leaves a case unvisited, so a change to the steps cannot silently narrow the
  // test.
  for (bool b : branch) EXPECT_TRUE(b);
}

TEST(Quaternion, MatrixWithANonNumberOnTheDiagonalLeavesTheQuaternion) {
  Matrix3D m = Matrix3D::identity;
  // Any ordered comparison with NaN is false, and the trace becomes NaN too, so neither the trace
  // test nor one against this element can succeed.
  m.m[0][0] = NAN;
  m.m[1][1] = -1;
  m.m[2][2] = -1;
  // Four distinct values make any write to the quaternion visible.
  Quaternion q(1, 2, 3, 4);
  q.FromMatrix(m);
  EXPECT_TRUE(NearQ(q, Quaternion(1, 2, 3, 4), 0));
}
}  // namespace
