// The unwrapper's vector, matrix, quaternion and colour functions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "uv_lscm/LscmMath.h"

namespace {

// Checks the maths against results worked out by hand, against identities such as a matrix times
// its inverse, and by converting to another form and back. Where a conversion may return a
// different but equal answer, such as a negated quaternion or other Euler angles, the rotations
// are compared and not the numbers. Quaternions hold the scalar part first, and vectors multiply
// matrices from the left as rows.
void ExpectNear(const float* a, const float* b, int n, float eps = 1e-5f) {
  for (int i = 0; i < n; ++i) EXPECT_NEAR(a[i], b[i], eps) << "element " << i;
}

// Same rotation: q and -q are one.
void ExpectSameRotation(const float q[4], const float r[4]) {
  // The dot product of two unit quaternions is the cosine of half the angle between their
  // rotations, so its size is 1 just when they agree.
  const float d = q[0] * r[0] + q[1] * r[1] + q[2] * r[2] + q[3] * r[3];
  EXPECT_NEAR(std::fabs(d), 1.0f, 1e-4f);
}

void RandomQuat(std::mt19937& rng, float q[4]) {
  std::normal_distribution<float> n;
  for (int i = 0; i < 4; ++i) q[i] = n(rng);
  QuatNormalise(q);
}

TEST(LscmMath, NormaliseTinyAndOrdinaryVectors) {
  // The squared length, 1e-36, is still nonzero in a float, so it is a cutoff that makes the
  // function return 0 and clear the vector.
  float tiny[3] = {1e-18f, 0, 0};
  EXPECT_EQ(V3Normalise(tiny), 0.0f);
  EXPECT_EQ(tiny[0], 0.0f);
  float v[3] = {3, 4, 0};
  EXPECT_FLOAT_EQ(V3Normalise(v), 5.0f);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[1], 0.8f);
}

TEST(LscmMath, ScalarClamps) {
  EXPECT_EQ(AcosClamped(1.5f), 0.0f);
  EXPECT_EQ(AcosClamped(-2.0f), 3.1415927f);
  EXPECT_EQ(SqrtPositive(-4.0f), 0.0f);
  EXPECT_FLOAT_EQ(SqrtPositive(4.0f), 2.0f);
  EXPECT_FLOAT_EQ(CubeRootSigned(-8.0f), -2.0f);
  EXPECT_EQ(CubeRootSignedDouble(0.0), 0.0);
}

TEST(LscmMath, CrossAndDotAllowAliasing) {
  float a[3] = {1, 0, 0};
  const float b[3] = {0, 1, 0};
  // Writing straight into a would set a[0] to 0 before the z component, a[0] * b[1] - a[1] * b[0],
  // reads it, giving 0 instead of 1.
  V3Cross(a, a, b);
  const float z[3] = {0, 0, 1};
  ExpectNear(a, z, 3);
  EXPECT_FLOAT_EQ(V3Dot(z, z), 1.0f);
}

TEST(LscmMath, SingularThreeByThreeKeepsItsAdjointAndSaysSo) {
  // Row 1 is twice row 0, so the determinant is 0; the result then stays the undivided adjoint,
  // and the return value 0 tells the caller it is no inverse.
  const float m[9] = {1, 2, 3, 2, 4, 6, 1, 1, 1};
  float inv[9], adj[9];
  M3Adjoint(adj, m);
  EXPECT_EQ(M3Invert(inv, m), 0);
  ExpectNear(inv, adj, 9);
  float m4[16] = {};
  m4[0] = 1;
  float out[16], adj4[16];
  M4Adjoint(adj4, m4);
  EXPECT_EQ(M4InvertAdjoint(out, m4), 0);
  ExpectNear(out, adj4, 16);
}

TEST(LscmMath, InversesGiveTheIdentity) {
  const float m[16] = {2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, -2, 1, 1};
  float a[16], b[16], p[16], id[16];
  M4Identity(id);
  ASSERT_EQ(M4InvertGauss(a, m), 1);
  M4Multiply(p, m, a);
  ExpectNear(p, id, 16);
  ASSERT_EQ(M4InvertAdjoint(b, m), 1);
  ExpectNear(a, b, 16);
  const float m3[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
  float i3[9], p3[9], id3[9];
  M3Identity(id3);
  ASSERT_EQ(M3Invert(i3, m3), 1);
  M3Multiply(p3, m3, i3);
  ExpectNear(p3, id3, 9);
  const float singular[16] = {};
  EXPECT_EQ(M4InvertGauss(a, singular), 0);
  // The last column is (0, 0, 0, 1), so the determinant is that of the upper 3 by 3 block: 24 + 1
  // = 25.
  EXPECT_FLOAT_EQ(M4Determinant(m), 2 * (3 * 4 - 0) - 0 + 1 * (1 * 1 - 0));
}

TEST(LscmMath, PointsTransformAsRowVectorsWithTheTranslationRow) {
  float m[16];
  M4Identity(m);
  M4Translate(m, 1, 2, 3);
  float p[3] = {1, 1, 1};
  M4TransformPoint(m, p);
  const float moved[3] = {2, 3, 4};
  ExpectNear(p, moved, 3);
  float v[3] = {1, 1, 1};
  M4TransformVector(m, v);
  const float same[3] = {1, 1, 1};
  ExpectNear(v, same, 3);
  // A quarter turn about z takes x to y.
  M4Identity(m);
  M4Rotate(m, 'Z', 1.5707963f);
  float x[3] = {1, 0, 0};
  M4TransformVector(m, x);
  const float y[3] = {0, 1, 0};
  ExpectNear(x, y, 3);
}

TEST(LscmMath, QuaternionAndMatrixAgree) {
  std::mt19937 rng(3);
  for (int i = 0; i < 50; ++i) {
    float q[4], m[9], back[4], twist[4];
    RandomQuat(rng, q);
    QuatToM3(m, q);
    M3ToQuat(back, m);
    ExpectSameRotation(q, back);
    M3ToQuatTwist(twist, m);
    ExpectSameRotation(q, twist);
    // The matrix rotates as the quaternion product q v q*.
    const float v[4] = {0, 0.3f, -1.2f, 2.0f};
    float t[4], r[4];
    const float qc[4] = {q[0], -q[1], -q[2], -q[3]};
    QuatMultiply(t, q, v);
    QuatMultiply(r, t, qc);
    float p[3] = {v[1], v[2], v[3]};
    M3TransformVector(m, p);
    const float expect[3] = {r[1], r[2], r[3]};
    ExpectNear(p, expect, 3, 1e-4f);
  }
}

TEST(LscmMath, EulerAnglesRoundTrip) {
  // Each y angle lies within 90 degrees of zero, where the same three angles can be expected back.
  const float cases[][3] = {{0.1f, 0.2f, 0.3f}, {-1.0f, 0.5f, 2.0f}, {0.4f, -1.2f, -0.7f}};
  for (const auto& e : cases) {
    float m[9], back[3], m2[9], q[4], fromQuat[3];
    EulerToM3(e, m);
    M3ToEuler(m, back);
    ExpectNear(back, e, 3, 1e-4f);
    // This variant may give another triple for the same rotation, so the matrices are compared.
    M3ToEulerAlt(m, back);
    EulerToM3(back, m2);
    ExpectNear(m2, m, 9, 1e-4f);
    EulerToQuat(e, q);
    QuatToEuler(q, fromQuat);
    ExpectNear(fromQuat, e, 3, 1e-4f);
  }
  // Gimbal lock: y = 90 degrees still gives back the same rotation.
  const float lock[3] = {0.3f, 1.5707964f, 0.0f};
  float m[9], back[3], m2[9];
  // With y at 90 degrees, x and z turn about one axis and only their combination is fixed, so the
  // angles themselves are not compared.
  EulerToM3(lock, m);
  M3ToEuler(m, back);
  EulerToM3(back, m2);
  ExpectNear(m2, m, 9, 1e-4f);
}

TEST(LscmMath, SlerpEndsAreTheInputs) {
  std::mt19937 rng(5);
  float a[4], b[4], out[4];
  RandomQuat(rng, a);
  RandomQuat(rng, b);
  // The check at t = 0 accepts a or -a, while t = 1 must give b with its own sign.
  // QuatInterpolateNear below must keep the sign at both ends.
  QuatSlerp(out, a, b, 0.0f);
  ExpectSameRotation(out, a);
  QuatSlerp(out, a, b, 1.0f);
  ExpectNear(out, b, 4, 1e-4f);
  QuatInterpolateNear(out, a, b, 0.0f);
  ExpectNear(out, a, 4, 1e-4f);
  QuatInterpolateNear(out, a, b, 1.0f);
  ExpectNear(out, b, 4, 1e-4f);
  float d[4];
  QuatSetDefault(d);
  // The default is a half turn about x, not the identity (1, 0, 0, 0), and a zero quaternion
  // normalises to it too.
  const float expect[4] = {0, 1, 0, 0};
  ExpectNear(d, expect, 4);
  float zero[4] = {0, 0, 0, 0};
  QuatNormalise(zero);
  ExpectNear(zero, expect, 4);
}

TEST(LscmMath, AxisAngleAndTrackingFrames) {
  const float axis[3] = {0, 0, 2};
  float m[9];
  AxisAngleToM3(axis, 1.5707963f, m);
  float x[3] = {1, 0, 0};
  M3TransformVector(m, x);
  const float y[3] = {0, 1, 0};
  ExpectNear(x, y, 3);
  const float dir[3] = {0, 3, 0};
  float t[9];
  M3FromTrackAxis(t, dir, 0);
  ExpectNear(t, y, 3);  // row 0 along the direction
  float det = Det3(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
  EXPECT_NEAR(det, 1.0f, 1e-5f);
  const float* q = V3ToQuat(dir, 0, 2);
  float qm[9];
  QuatToM3(qm, q);
  ExpectNear(qm, y, 3, 1e-5f);  // the x axis turned onto the direction
  float tri[4];
  const float a[3] = {0, 0, 0}, b[3] = {0, 0, 1}, c[3] = {0, 1, 0};
  // This quaternion turns the triangle's edge a-b onto x, whereas V3ToQuat above turns x onto the
  // direction.
  TriToQuat(tri, a, b, c);
  float tm[9];
  QuatToM3(tm, tri);
  float e[3] = {0, 0, 1};  // the edge a-b
  M3TransformVector(tm, e);
  const float ex[3] = {1, 0, 0};
  ExpectNear(e, ex, 3, 1e-5f);
}

TEST(LscmMath, AreasAndSegmentCrossings) {
  const float a[2] = {0, 0}, b[2] = {2, 0}, c[2] = {0, 2}, d[2] = {2, 2};
  EXPECT_FLOAT_EQ(TriArea2D(a, b, c), 2.0f);
  const float p[3] = {0, 0, 0}, q[3] = {2, 0, 0}, r[3] = {2, 2, 0}, s[3] = {0, 2, 0};
  EXPECT_FLOAT_EQ(TriArea3D(p, q, r), 2.0f);
  EXPECT_FLOAT_EQ(QuadArea3D(p, q, r, s), 4.0f);
  const float poly[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  const float n[3] = {0, 0, 1};
  EXPECT_FLOAT_EQ(PolygonArea3D(4, poly, n), 4.0f);
  // 2 is a crossing inside both segments, 1 a shared end point, -1 parallel segments and 0 no
  // meeting: the line a-d reaches x = 3 at (3, 3), beyond its end (2, 2).
  EXPECT_EQ(SegmentsCross2D(a, d, b, c), 2);
  EXPECT_EQ(SegmentsCross2D(a, b, b, d), 1);
  EXPECT_EQ(SegmentsCross2D(a, b, c, d), -1);
  const float e[2] = {3, 1}, f[2] = {3, 5};
  EXPECT_EQ(SegmentsCross2D(a, d, e, f), 0);
  EXPECT_FLOAT_EQ(DistPointLine2D(c, a, b), 2.0f);
  // A line of zero length gives 0, not the distance 2 to its point.
  EXPECT_FLOAT_EQ(DistPointLine2D(c, a, a), 0.0f);
  const float far[2] = {5, 4};
  // The nearest point is the end b, 3 across and 4 down, so the distance is 5; the endless line
  // would give 4.
  EXPECT_FLOAT_EQ(DistPointSegment2D(far, a, b), 5.0f);
}

TEST(LscmMath, ColoursPackAndRoundTrip) {
  // Out-of-range channels are clamped, 0.5 * 255 = 127.5 is cut to 127, and red sits in the low
  // byte.
  EXPECT_EQ(RgbToPacked(1.2f, 0.5f, -0.1f), 255u + 256u * 127u);
  float r, g, b;
  PackedToRgb(0x00FF8000u, &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 0.0f);
  EXPECT_FLOAT_EQ(g, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  const float colours[][3] = {{1, 0, 0}, {0.2f, 0.7f, 0.4f}, {0.9f, 0.9f, 0.1f}, {0.3f, 0.1f, 0.8f}};
  for (const auto& c : colours) {
    float h, s, v, rr, gg, bb;
    RgbToHsv(c[0], c[1], c[2], &h, &s, &v);
    HsvToRgb(h, s, v, &rr, &gg, &bb);
    EXPECT_NEAR(rr, c[0], 1e-5f);
    EXPECT_NEAR(gg, c[1], 1e-5f);
    EXPECT_NEAR(bb, c[2], 1e-5f);
  }
  float h, s, v;
  RgbToHsv(0.5f, 0.5f, 0.5f, &h, &s, &v);
  EXPECT_EQ(h, -1.0f);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(HsvToRgbPacked(0.0f, 1.0f, 1.0f), 255u);
  int16_t c16[3] = {-5, 300, 17};
  ClampRgb16(c16);
  EXPECT_EQ(c16[0], 0);
  EXPECT_EQ(c16[1], 255);
  EXPECT_EQ(c16[2], 17);
}

TEST(LscmMath, ProjectionsLeaveMatricesAloneForEmptyExtents) {
  float m[16];
  // Left equals right, a zero width that cannot be divided by, so m must stay the identity.
  M4Identity(m);
  M4Ortho(m, 1, 1, 0, 1, 0, 1);
  float id[16];
  M4Identity(id);
  ExpectNear(m, id, 16);
  M4Ortho(m, -1, 1, -1, 1, -1, 1);
  float p[3] = {1, 1, 1};
  M4TransformPoint(m, p);
  const float flipped[3] = {1, 1, -1};
  ExpectNear(p, flipped, 3);
  float f[16];
  M4Frustum(f, -1, 1, -1, 1, 1, 10);
  float v[4] = {0, 0, -1, 1};
  M4TransformVec4(f, v);
  EXPECT_NEAR(v[2] / v[3], -1.0f, 1e-5f);  // the near plane
  float view[16];
  const float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0};
  // From 5 up the z axis the origin lies 5 ahead, and ahead is -z in view space.
  M4LookAt(view, eye, target, 0.0f);
  float t[3] = {0, 0, 0};
  M4TransformPoint(view, t);
  const float ahead[3] = {0, 0, -5};
  ExpectNear(t, ahead, 3);
  M4PolarView(view, 5, 0, 0, 0);
  float o[3] = {0, 0, 0};
  M4TransformPoint(view, o);
  ExpectNear(o, ahead, 3);
}

}  // namespace
