/*
 * Checks the comms matrix, vector and constant helpers against hand-worked results, round trips
 * and identities. Vectors are rows multiplied from the left, so in a product the left matrix acts
 * first and a 4x4 translation sits in the last row; the expected numbers depend on this. Exact
 * comparisons are used where values must be copied, left untouched or computed identically, and
 * tolerances where trigonometry or division rounds. The tests share nothing but the constant
 * markers and small builders below, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "comms/cAngles.h"
#include "comms/cMathConstants.h"
#include "comms/cMatrix.h"
#include "comms/cQuat.h"
#include "CommsMathTestUtil.h"

using namespace comms;

namespace {

// The determinant is simply a * b * c, so a test can choose it directly through one entry.
cMat3 Diag3(float a, float b, float c) { return cMat3(a, 0, 0, 0, b, 0, 0, 0, c); }
cMat4 Diag4(float a, float b, float c, float d) { return cMat4(a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d); }

// Sevens match neither the inputs nor their inverses, so an output still equal to the marker was
// not written.
const cMat3 kMarker3(7, 7, 7, 7, 7, 7, 7, 7, 7);
const cMat4 kMarker4(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7);

}  // namespace

TEST(CommsMatrix, InversionFailsAtOrBelowTheDeterminantThresholdAndLeavesTheOutput) {
  // With ones elsewhere on the diagonal, smallest is the determinant itself. The rows 1e-15 and
  // 2e-14 bracket the cut-off: the first must be refused although it is not zero.
  struct Case {
    float smallest;
    bool inverts;
  } cases[] = {{1e-15f, false}, {0, false}, {2e-14f, true}, {1, true}};
  for (const Case& c : cases) {
    cMat3 out3 = kMarker3;
    EXPECT_EQ(cMat3Invert(Diag3(1, 1, c.smallest), out3), c.inverts) << c.smallest;
    cMat4 out4 = kMarker4;
    EXPECT_EQ(cMat4Invert(Diag4(1, 1, 1, c.smallest), out4), c.inverts) << c.smallest;
    if (c.inverts) {
      // The inverse entry for 2e-14 is about 5e13, so multiplying back to 1 turns the check into a
      // relative one.
      EXPECT_NEAR(out3.m[2][2] * c.smallest, 1, 1e-5);
      EXPECT_NEAR(out4.m[3][3] * c.smallest, 1, 1e-5);
    } else {
      EXPECT_EQ(out3, kMarker3);
      EXPECT_EQ(out4, kMarker4);
    }
  }
  // Dependent rows: singular whatever the scale.
  cMat3 out3 = kMarker3;
  // Row 1 is twice row 0, and the determinant is 14 - 20 + 6 = 0 although no row is zero.
  EXPECT_FALSE(cMat3Invert(cMat3(1, 2, 3, 2, 4, 6, 0, 1, 5), out3));
  EXPECT_EQ(out3, kMarker3);
}

TEST(CommsMatrix, InverseOfAGeneralMatrixUndoesIt) {
  // The second factor adds scale, shear and a 0.1 in the last column, so an inverse that assumes a
  // rigid or affine matrix would not pass.
  const cMat4 m = cMat4Mul(cMat4::FromMat3(cMat3FromAnglesZXY(30, -20, 75), cVec3(3, -4, 5)),
                           cMat4(2, 0.5f, 0, 0, 0, 1.5f, 0, 0.1f, 0.3f, 0, 1, 0, 0, 0, 0, 1));
  cMat4 inv;
  // ASSERT stops the test here on failure, because inv would hold no result worth comparing.
  ASSERT_TRUE(cMat4Invert(m, inv));
  EXPECT_TRUE(MatNear(cMat4Mul(m, inv), cMat4Identity));
  EXPECT_TRUE(MatNear(cMat4Mul(inv, m), cMat4Identity));

  const cMat3 r(2, -1, 0.5f, 0.25f, 3, 1, -1, 0.5f, 4);
  cMat3 rinv, prod;
  ASSERT_TRUE(cMat3Invert(r, rinv));
  cMat3Mul(prod, r, rinv);
  EXPECT_TRUE(MatNear(prod, cMat3Identity));
}

TEST(CommsMatrix, ToAnglesInvertsTheZxyBuilder) {
  // x stays strictly inside -90 to 90 and the other angles within 180, where the angles for a
  // rotation are unique. At 89.5 degrees the elements carrying y and z shrink with cos x, about
  // 0.0087, which magnifies rounding; hence the looser 2e-3.
  const cAngles cases[] = {{0, 0, 0}, {30, 40, 50}, {-60, 170, -120}, {89, -45, 10}, {-89.5f, 0, 179}};
  for (const cAngles& a : cases) {
    // The builder takes z, x, y while cAngles stores x, y, z, so the fields are passed out of
    // order on purpose.
    const cAngles back = cMat3FromAnglesZXY(a.z, a.x, a.y).ToAngles();
    EXPECT_NEAR(back.x, a.x, 2e-3) << a.x << " " << a.y << " " << a.z;
    EXPECT_NEAR(back.y, a.y, 2e-3) << a.x << " " << a.y << " " << a.z;
    EXPECT_NEAR(back.z, a.z, 2e-3) << a.x << " " << a.y << " " << a.z;
  }
}

TEST(CommsMatrix, ToAnglesAtTheGimbalLockKeepsTheRotation) {
  for (float x : {90.0f, -90.0f}) {
    const cMat3 m = cMat3FromAnglesZXY(25, x, 70);
    const cAngles a = m.ToAngles();
    // The sign of x is left open here; rebuilding the matrix below settles it.
    EXPECT_NEAR(std::fabs(a.x), 90, 1e-3);
    // z and y turn about the same axis at the lock, so the split is arbitrary. The rule is that z
    // is exactly 0 and y carries the whole turn.
    EXPECT_EQ(a.z, 0);
    EXPECT_TRUE(MatNear(cMat3FromAnglesZXY(a.z, a.x, a.y), m, 1e-3f)) << x;
  }
  // The values themselves: at +90 only z - y matters, at -90 only z + y.
  EXPECT_NEAR(cMat3FromAnglesZXY(25, 90, 70).ToAngles().y, 45, 1e-3);
  // With z = 0, y absorbs the 25: 70 - 25 = 45 at +90, and 70 + 25 = 95 at -90.
  EXPECT_NEAR(cMat3FromAnglesZXY(25, -90, 70).ToAngles().y, 95, 1e-3);
}

TEST(CommsMatrix, BuildersTurnRowVectorsInTheirOrder) {
  cVec3 v(1, 0, 0);
  // Positive angles take x to y, y to z and z to x. A transposed matrix would flip the sign and
  // give (0, -1, 0) here.
  v.MulMat3(cMat3RotationZ(90));
  EXPECT_TRUE(Vec3Near(v, cVec3(0, 1, 0)));
  v = cVec3(0, 1, 0);
  v.MulMat3(cMat3RotationX(90));
  EXPECT_TRUE(Vec3Near(v, cVec3(0, 0, 1)));
  v = cVec3(0, 0, 1);
  v.MulMat3(cMat3RotationY(90));
  EXPECT_TRUE(Vec3Near(v, cVec3(1, 0, 0)));

  // ZXY: z first, then x, then y.
  cVec3 p(0.3f, -1.2f, 2), q = p;
  p.MulMat3(cMat3FromAnglesZXY(30, 40, 50));
  q.MulMat3(cMat3RotationZ(30));
  q.MulMat3(cMat3RotationX(40));
  q.MulMat3(cMat3RotationY(50));
  EXPECT_TRUE(Vec3Near(p, q));
  // ZXZ: the third angle is a second z rotation.
  p = q = cVec3(1, 2, 3);
  p.MulMat3(cMat3FromAnglesZXZ(10, 20, 30));
  q.MulMat3(cMat3RotationZ(10));
  q.MulMat3(cMat3RotationX(20));
  q.MulMat3(cMat3RotationZ(30));
  EXPECT_TRUE(Vec3Near(p, q));
}

TEST(CommsMatrix, ToQuatOfAnAxisRotationGivesThatQuaternionUpToSign) {
  // The 180-degree rows have w = 0 and a matrix trace of -1, so a conversion that divides by w
  // breaks there. They cover x, y and z in turn as the largest component.
  struct Case {
    cVec3 axis;
    float angle;
  } cases[] = {{{0, 0, 1}, 0},   {{0, 0, 1}, 90},        {{1, 0, 0}, 180},           {{0, 1, 0}, 180},
               {{0, 0, 1}, 180}, {{0.6f, 0, 0.8f}, 135}, {{0.48f, 0.6f, 0.64f}, -70}};
  for (const Case& c : cases) {
    // A quaternion holds the half angle: 90 degrees about z gives h of 45 degrees and (0, 0,
    // 0.7071, 0.7071).
    const float h = c.angle * cDegToRad * 0.5f;
    const cQuat expected(c.axis.x * std::sin(h), c.axis.y * std::sin(h), c.axis.z * std::sin(h), std::cos(h));
    const cQuat q = cMat3RotationAxis(c.axis, c.angle).ToQuat();
    // q and -q describe the same rotation, so either sign is accepted.
    EXPECT_TRUE(QuatNear(q, expected, 1e-4f) || QuatNear(q, expected.Negate(), 1e-4f)) << c.angle;
  }
}

TEST(CommsMatrix, ProductMayWriteOverAnInput) {
  const cMat3 a = cMat3FromAnglesZXY(10, 20, 30), b(1, 2, 3, 4, 5, 6, 7, 8, 10);
  cMat3 expected, left = a, right = b;
  cMat3Mul(expected, a, b);
  cMat3Mul(left, left, b);
  cMat3Mul(right, a, right);
  // Exact equality is fair because the same product is computed each time; a difference means an
  // input element was overwritten before it was read.
  EXPECT_EQ(left, expected);
  EXPECT_EQ(right, expected);

  const cMat4 t = cMat4Translation(cVec3(1, 2, 3)), r = cMat4::FromMat3(cMat3RotationZ(90), cVec3Zero);
  cMat4 t2 = t;
  cMat4Mul(t2, t2, r);
  EXPECT_EQ(t2, cMat4Mul(t, r));
  // Translation first, then the rotation: (1, 0, 0) + (1, 2, 3) turned about z by 90.
  const cVec4 p = RowTimes(cVec4(1, 0, 0, 1), t2);
  // The sum is (2, 2, 3), and a 90-degree turn maps (x, y) to (-y, x), giving (-2, 2, 3).
  EXPECT_TRUE(Vec3Near(cVec3(p.x, p.y, p.z), cVec3(-2, 2, 3)));
}

TEST(CommsMatrix, FitRectMapsTheSourceOntoTheTarget) {
  // Applies a 3x3 as a 2D transform: the point is a row vector with an implied third component of
  // 1, so row 2 is the translation.
  auto map = [](const cMat3& m, cVec2 p) {
    return cVec2(p.x * m.m[0][0] + p.y * m.m[1][0] + m.m[2][0], p.x * m.m[0][1] + p.y * m.m[1][1] + m.m[2][1]);
  };
  const cVec2 srcMin(0, 0), srcMax(2, 1), dstMin(10, 10), dstMax(14, 14);
  // No fit: a pure translation of the source centre onto the target centre.
  cMat3 m = cMat3FitRect(srcMin, srcMax, dstMin, dstMax, false, false);
  // The centres are (1, 0.5) and (12, 12), hence the offset (11, 11.5).
  EXPECT_EQ(m, cMat3Translation2D(cVec2(11, 11.5f)));
  // Both fits: the smaller scale (2), centred.
  m = cMat3FitRect(srcMin, srcMax, dstMin, dstMax, true, true);
  // Width allows 4 / 2 = 2 and height 4 / 1 = 4. At scale 2 the result is 4 by 2, leaving a margin
  // of 1 above and below.
  EXPECT_TRUE(map(m, srcMin) == cVec2(10, 11));
  EXPECT_TRUE(map(m, srcMax) == cVec2(14, 13));
  // Height only: scale 4.
  m = cMat3FitRect(srcMin, srcMax, dstMin, dstMax, false, true);
  EXPECT_TRUE(map(m, cVec2(1, 0.5f)) == cVec2(12, 12));
  // At scale 4 the source becomes 8 wide and spills past the target, from x = 8 to 16, because
  // width is not fitted.
  EXPECT_TRUE(map(m, srcMax) == cVec2(16, 14));
  // A source without width cannot fit in x: scale 1.
  m = cMat3FitRect(cVec2(5, 0), cVec2(5, 1), dstMin, dstMax, true, false);
  // Dividing by the zero width would give no finite scale, yet the centre must still land on (12,
  // 12).
  EXPECT_TRUE(map(m, cVec2(5, 0.5f)) == cVec2(12, 12));
  EXPECT_EQ(m.m[0][0], 1);
}

TEST(CommsMatrix, PerspectiveBuildersMapNearAndFarToTheirDepthRange) {
  const float n = 0.5f, r = 100;
  // The D3D builder takes its angle in radians and maps near to 0; the other builders take degrees
  // and map near to -1.
  struct Case {
    const char* name;
    cMat4 m;
    float sign;   // the view-space z of points in front
    float nearZ;  // depth at the near plane
    float farZ;   // depth at the far plane (or far away for the infinite ones)
    bool infinite;
  } cases[] = {
      {"RH", cMat4PerspectiveRH(60, 1.5f, n, r), -1, -1, 1, false},
      {"LH", cMat4PerspectiveLH(60, 1.5f, n, r), 1, -1, 1, false},
      {"InfiniteRH", cMat4PerspectiveInfiniteRH(60, 1.5f, n), -1, -1, 1, true},
      {"InfiniteLH", cMat4PerspectiveInfiniteLH(60, 1.5f, n), 1, -1, 1, true},
      {"HFovRH", cMat4PerspectiveHFovRH(60, 1.5f, n, r), -1, -1, 1, false},
      {"HFovLH", cMat4PerspectiveHFovLH(60, 1.5f, n, r), 1, -1, 1, false},
      {"D3D", cMat4PerspectiveFovD3D(60 * cDegToRad, 1.5f, n, r), 1, 0, 1, false},
  };
  for (const Case& c : cases) {
    const cVec4 pn = RowTimes(cVec4(0, 0, c.sign * n, 1), c.m);
    EXPECT_NEAR(pn.z / pn.w, c.nearZ, 1e-5) << c.name;
    // An infinite projection only approaches depth 1. At 1e6 it is short by 2n / 1e6 = 1e-6, well
    // inside the tolerance.
    const float far = c.infinite ? 1e6f : r;
    const cVec4 pf = RowTimes(cVec4(0, 0, c.sign * far, 1), c.m);
    EXPECT_NEAR(pf.z / pf.w, c.farZ, 1e-4) << c.name;
    // Clip w must equal the distance in front of the eye, whichever sign view z has.
    EXPECT_NEAR(pf.w, far, 1e-2) << c.name;
  }
  // Vertical field of view: a point at the top edge of a 60-degree view lands on y = 1.
  const cVec4 top = RowTimes(cVec4(0, std::tan(30 * cDegToRad) * 10, -10, 1), cMat4PerspectiveRH(60, 1.5f, n, r));
  // At distance 10 the half height is 10 * tan(30), so the ratio is 1 whatever the aspect.
  EXPECT_NEAR(top.y / top.w, 1, 1e-5);
  // Horizontal field of view: the right edge lands on x = 1.
  const cVec4 right = RowTimes(cVec4(std::tan(30 * cDegToRad) * 10, 0, 10, 1), cMat4PerspectiveHFovLH(60, 1.5f, n, r));
  EXPECT_NEAR(right.x / right.w, 1, 1e-5);
}

TEST(CommsMatrix, OrbitViewsPutTheTargetOnTheirViewAxis) {
  const cVec3 target(1, 2, 3);
  const float a = 0.7f, b = 1.1f, d = 5;
  struct Case {
    const char* name;
    cMat4 m;
    float targetZ;
  } cases[] = {{"RH", cMat4OrbitViewRH(target, a, b, d), -d},
               {"LH", cMat4OrbitViewLH(target, a, b, d), d},
               {"TwistRH", cMat4OrbitViewTwist(target, a, b, d, 0.4f, true), -d},
               {"TwistLH", cMat4OrbitViewTwist(target, a, b, d, 0.4f, false), d}};
  for (const Case& c : cases) {
    const cVec4 p = RowTimes(cVec4(target.x, target.y, target.z, 1), c.m);
    // The target must sit d from the eye, at z = -5 for RH and 5 for LH. Twist spins about the
    // view axis, so it cannot move this point.
    EXPECT_TRUE(Vec3Near(cVec3(p.x, p.y, p.z), cVec3(0, 0, c.targetZ), 1e-4f)) << c.name;
    // The upper 3x3 is a rotation: orthonormal columns.
    cMat3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = c.m.m[i][j];
    // rt is the transpose of r, so their product is the identity exactly when r is orthonormal.
    cMat3 rt(r.m[0][0], r.m[1][0], r.m[2][0], r.m[0][1], r.m[1][1], r.m[2][1], r.m[0][2], r.m[1][2], r.m[2][2]);
    cMat3 prod;
    cMat3Mul(prod, r, rt);
    EXPECT_TRUE(MatNear(prod, cMat3Identity, 1e-5f)) << c.name;
  }
  // The up axis of the RH view points away from the pole side: world +y has a positive view y.
  const cVec4 up = RowTimes(cVec4(0, 1, 0, 0), cMat4OrbitViewRH(target, a, b, d));
  // The input has w = 0, so the view's translation drops out and just the direction is tested.
  EXPECT_GT(up.y, 0);
  // Without twist the twisted view is the plain one.
  EXPECT_TRUE(MatNear(cMat4OrbitViewTwist(target, a, b, d, 0, true), cMat4OrbitViewRH(target, a, b, d), 1e-5f));
}

TEST(CommsMatrix, AxesComeFromTheRows) {
  const cMat3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
  cVec3 f, r, u;
  // Outputs may be null and are then skipped. The first receives row 2 negated, the second row 0
  // and the third row 1.
  m.GetAxes(&f, &r, nullptr);
  EXPECT_EQ(f, cVec3(-7, -8, -9));
  EXPECT_EQ(r, cVec3(1, 2, 3));
  m.GetAxes(nullptr, nullptr, &u);
  EXPECT_EQ(u, cVec3(4, 5, 6));
  EXPECT_TRUE(Vec3Near(cMat3(3, 4, 0, 0, 0, 2, 1, 0, 0).GetRowLengths(), cVec3(5, 2, 1)));
  // Here the axes fill the columns, unlike the rows read by GetAxes, so a row vector times this
  // matrix is dotted with each axis. The last argument goes into row 3.
  EXPECT_EQ(cMat4FromAxes(cVec3(1, 2, 3), cVec3(4, 5, 6), cVec3(7, 8, 9), cVec3(10, 11, 12)),
            cMat4(1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 10, 11, 12, 1));
  // Each expected element is the dot product of an axis from the first three (row) with one from
  // the last three (column): X against Y, Z, X gives 0, 0, 1.
  EXPECT_EQ(cMat3FromBases(cVec3AxisX, cVec3AxisY, cVec3AxisZ, cVec3AxisY, cVec3AxisZ, cVec3AxisX),
            cMat3(0, 0, 1, 1, 0, 0, 0, 1, 0));
}

TEST(CommsMatrix, TransformCoordDividesOnlyWhenWIsNotNearlyOne) {
  cVec3 p(2, 4, 6);
  p.TransformCoord(cMat4Identity);
  EXPECT_EQ(p, cVec3(2, 4, 6));
  cMat4 m = cMat4Identity;
  m.m[3][3] = 1.0005f;
  // 1.0005 counts as nearly one, so p must come back bit for bit, undivided.
  p.TransformCoord(m);
  EXPECT_EQ(p, cVec3(2, 4, 6));
  m.m[3][3] = 2;
  p.TransformCoord(m);
  EXPECT_EQ(p, cVec3(1, 2, 3));
}

TEST(CommsVector, NormalisingKeepsZeroAndNormalizeOrFallsBack) {
  // The nines show that the zero result is really written to out.
  cVec3 out(9, 9, 9);
  cVec3Normalize(out, cVec3Zero);
  EXPECT_EQ(out, cVec3Zero);
  cVec3Normalize(out, cVec3(3, 0, 4));
  EXPECT_TRUE(Vec3Near(out, cVec3(0.6f, 0, 0.8f)));
  EXPECT_EQ(cVec3Zero.GetNormalized(), cVec3Zero);

  cVec3 tiny(0, 0.0005f, 0);
  // A length of 0.0005 counts as zero: the vector becomes the fallback and 0 is returned.
  // Otherwise the return value is the length before scaling, as with 5 below.
  EXPECT_EQ(tiny.NormalizeOr(cVec3AxisZ), 0);
  EXPECT_EQ(tiny, cVec3AxisZ);
  cVec3 v(0, 3, 4);
  EXPECT_FLOAT_EQ(v.NormalizeOr(cVec3AxisZ), 5);
  EXPECT_TRUE(Vec3Near(v, cVec3(0, 0.6f, 0.8f)));
}

TEST(CommsVector, AngleBetweenDirections) {
  struct Case {
    cVec3 a, b;
    float degrees;
  } cases[] = {{{1, 0, 0}, {0, 2, 0}, 90}, {{1, 1, 0}, {3, 3, 0}, 0}, {{1, 0, 0}, {-5, 0, 0}, 180},
               {{1, 0, 0}, {1, 1, 0}, 45}, {{0, 0, 0}, {1, 0, 0}, 0}, {{1, 2, 3}, {0, 0, 0}, 0}};
  // Inputs need not be unit length, and a zero vector yields 0 degrees. Parallel and opposite
  // pairs sit at the ends of the arccosine's domain, where a cosine rounded past 1 would give NaN
  // and fail.
  for (const Case& c : cases) EXPECT_NEAR(cVec3AngleBetween(c.a, c.b), c.degrees, 1e-3) << c.degrees;
}

TEST(CommsVector, CrossMidpointAndDistances) {
  cVec3 a(1, 0, 0), b(0, 1, 0);
  cVec3Cross(a, a, b);  // the output may be an input
  // The z result needs the old a.x of 1; storing the new x of 0 first and reading it back would
  // give 0.
  EXPECT_EQ(a, cVec3(0, 0, 1));
  cVec3 m;
  cVec3Midpoint(m, cVec3(1, 2, 3), cVec3(3, 4, 5));
  EXPECT_EQ(m, cVec3(2, 3, 4));
  EXPECT_FLOAT_EQ(cVec3Distance(cVec3(1, 1, 1), cVec3(4, 5, 1)), 5);
  EXPECT_FLOAT_EQ(cVec2Distance(cVec2(1, 1), cVec2(4, 5)), 5);
}

TEST(CommsVector, ConstantsHoldTheirSinglePrecisionValues) {
  // 1e30 has no exact float, so widening to double exposes the neighbour that is actually stored.
  EXPECT_EQ(static_cast<double>(cVec3Huge.y), 1.0000000150474662e30);
  EXPECT_EQ(cVec4NegAxisW, cVec4(0, 0, 0, -1));
  EXPECT_EQ(cTwoPi, 6.2831855f);
  EXPECT_EQ(cHalfPi, 1.5707964f);
  EXPECT_EQ(cQuarterPi, 0.7853982f);
  EXPECT_EQ(cDegToRad, 0.017453292f);
  EXPECT_EQ(cRadToDeg, 57.295776f);
  // This is the float just above 1e-6f, and the one that squaring 0.001f gives, so the two
  // literals are not interchangeable in an exact comparison.
  EXPECT_EQ(cEpsilonSq, 1.0000001e-6f);
  EXPECT_EQ(cTwoPiD, 2 * 3.141592653589793);
  EXPECT_EQ(cMat4Identity.m[3][3], 1);
  EXPECT_EQ(cMat2Identity.m[1][1], 1);
  EXPECT_EQ(cQuatIdentity, cQuat(0, 0, 0, 1));
}
