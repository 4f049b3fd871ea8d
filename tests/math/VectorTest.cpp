/*
 * Works the vector types through hand-computed values and fixes their memory layout at compile
 * time, so a change of members or constructors fails the build before a test runs. The tests share
 * no state: each builds its own vectors, calls one operation and compares the result, with a
 * tolerance where rounding enters. Many cases pin down how near-identical operations differ, such
 * as a 4D-to-3D assignment that may divide by w beside a constructor that doesn't, or two
 * orthonormalize forms of opposite handedness.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "MathExpect.h"
#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "math/Plane.h"
#include "math/Vector2D.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"

// Layout the vertex loops and matrix rows rely on: consecutive floats, nothing after them, plain copies,
// and no work in the default constructors that leave their values unset.
static_assert(sizeof(Vector2D) == 8 && sizeof(Vector3D) == 12 && sizeof(Vector4D) == 16);
static_assert(sizeof(Matrix3D) == 3 * sizeof(Vector3D) && sizeof(Matrix4D) == 4 * sizeof(Vector4D));
static_assert(sizeof(Plane) == sizeof(Vector4D) && sizeof(Quaternion) == 16);
static_assert(std::is_trivially_copyable_v<Vector3D> && std::is_trivially_copyable_v<Matrix4D>);
static_assert(std::is_trivially_default_constructible_v<Vector2D> &&
              std::is_trivially_default_constructible_v<Vector4D> &&
              std::is_trivially_default_constructible_v<Matrix3D> &&
              std::is_trivially_default_constructible_v<Matrix4D> &&
              std::is_trivially_default_constructible_v<Plane>);
// A virtual function would put a hidden pointer into each vector, so an array of them would no
// longer be plain runs of floats.
static_assert(!std::is_polymorphic_v<Vector3D> && std::is_standard_layout_v<Vector4D>);

namespace {
constexpr float kPi = 3.14159265f;

TEST(Vector3D, DefaultIsZeroAndConstantsHoldTheirValues) {
  EXPECT_TRUE(Same3(Vector3D(), Vector3D(0, 0, 0)));
  EXPECT_TRUE(Same3(Vector3D(2.5f), Vector3D(2.5f, 2.5f, 2.5f)));
  EXPECT_TRUE(Same3(Vector3D::oX, Vector3D(1, 0, 0)));
  EXPECT_TRUE(Same3(Vector3D::oZ, Vector3D(0, 0, 1)));
  EXPECT_TRUE(Same3(Vector3D::one, Vector3D(1, 1, 1)));
  EXPECT_TRUE(Vector4D::oY.isEqual(Vector4D(0, 1, 0, 0), 1e-12f));
}

TEST(Vector3D, NormalizeReturnsLengthAndLeavesZeroAlone) {
  Vector3D v(1, 2, 2);
  EXPECT_EQ(v.normalize(), 3.0f);
  EXPECT_TRUE(Same3(v, Vector3D(1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f)));

  Vector3D z(0, 0, 0);
  EXPECT_EQ(z.normalize(), 0.0f);
  EXPECT_TRUE(Same3(z, Vector3D(0, 0, 0)));
  EXPECT_EQ(z.normalize_fast(), 0.0f);

  Vector4D q(0, 0, 0, 0);
  q.normalize();
  EXPECT_TRUE(q.isEqual(Vector4D(0, 0, 0, 0), 1e-12f));
  Vector4D r(1, 1, 1, 1);
  // All four components count towards the length: sqrt(1 + 1 + 1 + 1) = 2, so each becomes 0.5.
  r.normalize();
  EXPECT_TRUE(Near4(r, Vector4D(0.5f, 0.5f, 0.5f, 0.5f)));
}

TEST(Vector3D, AssigningA4DVectorDividesOnlyForAPositiveWOtherThanOne) {
  struct Case {
    float w;
    Vector3D want;
  };
  // w = 2 halves and w = 0.5 doubles. The row with 0.0000005 shows that being positive is not
  // enough: a w that close to zero is treated like zero and the components are kept.
  const Case cases[] = {
      {2.0f, Vector3D(1, 2, 3)},  {1.0f, Vector3D(2, 4, 6)},       {0.0f, Vector3D(2, 4, 6)},
      {-2.0f, Vector3D(2, 4, 6)}, {0.0000005f, Vector3D(2, 4, 6)}, {0.5f, Vector3D(4, 8, 12)},
  };
  for (const Case& c : cases) {
    // Declared first and assigned afterwards on purpose. Written as an initialiser, the same line
    // would call the conversion constructor, which keeps 2, 4, 6.
    Vector3D v;
    v = Vector4D(2, 4, 6, c.w);
    EXPECT_TRUE(Near3(v, c.want)) << "w = " << c.w;
    // The conversion constructor and copy never divide.
    EXPECT_TRUE(Same3(Vector3D(Vector4D(2, 4, 6, c.w)), Vector3D(2, 4, 6)));
    Vector3D k;
    k.copy(Vector4D(2, 4, 6, c.w));
    EXPECT_TRUE(Same3(k, Vector3D(2, 4, 6)));
  }
}

TEST(Vector4D, NormWDividesOnlyForANonZeroW) {
  Vector4D v(2, 4, 6, 2);
  v.normW();
  EXPECT_TRUE(Near4(v, Vector4D(1, 2, 3, 1)));
  Vector4D z(2, 4, 6, 0);
  z.normW();
  EXPECT_TRUE(Near4(z, Vector4D(2, 4, 6, 0)));
  // A negative w does divide here, 2 / -2 = -1, whereas assigning the same vector to a Vector3D
  // leaves it undivided.
  Vector4D n(2, 4, 6, -2);
  n.normW();
  EXPECT_TRUE(Near4(n, Vector4D(-1, -2, -3, 1)));
}

TEST(Vector4D, ReverseKeepsWAndSetFromThreeMakesWOne) {
  Vector4D v(1, 2, 3, 4);
  v.reverse();
  EXPECT_TRUE(Near4(v, Vector4D(-1, -2, -3, 4)));
  Vector4D r;
  r.reverse(Vector4D(1, 2, 3, 4));
  EXPECT_TRUE(Near4(r, Vector4D(-1, -2, -3, 4)));

  Vector4D s(9, 9, 9, 9);
  s.set(1, 2, 3);
  EXPECT_TRUE(Near4(s, Vector4D(1, 2, 3, 1)));
  Vector4D a(9, 9, 9, 9);
  a = Vector3D(1, 2, 3);
  EXPECT_TRUE(Near4(a, Vector4D(1, 2, 3, 1)));
  EXPECT_TRUE(Near4(Vector4D(Vector3D(1, 2, 3), 7), Vector4D(1, 2, 3, 7)));

  Vector4D c(0, 0, 0, 5);
  c.cross(Vector4D(1, 0, 0, 9), Vector4D(0, 1, 0, 9));
  EXPECT_TRUE(Near4(c, Vector4D(0, 0, 1, 5)));  // w untouched
  // w takes part in the product: 1 + 2 + 3 + 4 = 10. With x, y and z alone it would be 6.
  EXPECT_FLOAT_EQ(Vector4D(1, 2, 3, 4).dot(Vector4D(1, 1, 1, 1)), 10.0f);
  EXPECT_FLOAT_EQ(Vector4D(1, 2, 3, 4).mul(Vector4D(1, 1, 1, 1)), 10.0f);
  EXPECT_FLOAT_EQ(Vector4D(0, 0, 0, 0).distance(Vector4D(1, 1, 1, 1)), 2.0f);
}

TEST(Vector3D, IsColinearUsesOnlyTheTermsWithX) {
  struct Case {
    Vector3D a, b;
    bool want;
  };
  // The terms compared are x*y' - y*x' and x*z' - z*x'. For (0, 1, 0) and (0, 0, 1) both are 0, so
  // two perpendicular vectors count as colinear. For (1, 2, 3) and (1, 2, 4) the second is 1*4 -
  // 3*1 = 1, hence false.
  const Case cases[] = {
      {Vector3D(0, 1, 0), Vector3D(0, 0, 1), true},  // the y-z term does not enter
      {Vector3D(4, 1, 0), Vector3D::oX, false},
      {Vector3D(1, 2, 3), Vector3D(2, 4, 6), true},
      {Vector3D(1, 2, 3), Vector3D(-1, -2, -3), true},
      {Vector3D(1, 2, 3), Vector3D(1, 2, 4), false},
      {Vector3D(0, 0, 0), Vector3D(1, 0, 0), false},  // a zero vector is never colinear
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.a.isColinear(c.b, 0.00001f), c.want) << c.a.x << "," << c.a.y << "," << c.a.z;
}

TEST(Vector3D, AngleMeasuresAFullTurnAroundAReference) {
  const Vector3D x(1, 0, 0), y(0, 1, 0);
  EXPECT_FLOAT_EQ(x.Angle(y), kPi / 2);
  // x cross y points along +z. With +z as the reference the angle is measured the long way round,
  // 2*pi - pi/2, and with -z it stays pi/2.
  EXPECT_FLOAT_EQ(x.Angle(y, Vector3D(0, 0, 1)), 6.2831855f - kPi / 2);
  EXPECT_FLOAT_EQ(x.Angle(y, Vector3D(0, 0, -1)), kPi / 2);
  EXPECT_NEAR(x.Angle(Vector3D(-2, 0, 0)), kPi, 1e-6);
  EXPECT_TRUE(std::isnan(x.Angle(Vector3D(0, 0, 0))));
}

TEST(Vector3D, RoundTakesHalvesAwayFromZero) {
  // Adding 0.5 and taking the floor would turn -2.5 into -2. The halves have to go outwards on
  // both sides of zero.
  Vector3D v(2.5f, -2.5f, -2.2f);
  v.round();
  EXPECT_TRUE(Same3(v, Vector3D(3, -3, -2)));
  Vector3D w(-2.7f, 0.49f, 1.5f);
  w.round();
  EXPECT_TRUE(Same3(w, Vector3D(-3, 0, 2)));
}

TEST(Vector3D, ArithmeticAndSphericalCoordinates) {
  Vector3D c;
  c.cross(Vector3D(1, 0, 0), Vector3D(0, 1, 0));
  EXPECT_TRUE(Same3(c, Vector3D(0, 0, 1)));
  Vector3D a(1, 2, 3);
  a.cross(a, Vector3D(0, 0, 1));  // the result may alias an argument
  // (2*1 - 3*0, 3*0 - 1*1, 0) = (2, -1, 0). If x were stored before y is computed, y would come
  // out as 3*0 - 2*1 = -2.
  EXPECT_TRUE(Same3(a, Vector3D(2, -1, 0)));

  Vector3D m;
  m.centroid(Vector3D(3, 0, 0), Vector3D(0, 3, 0), Vector3D(0, 0, 3));
  EXPECT_TRUE(Same3(m, Vector3D(3 * 0.33333334f, 3 * 0.33333334f, 3 * 0.33333334f)));

  Vector3D w;
  w.addWeighted(Vector3D(1, 0, 0), Vector3D(0, 1, 0), 2, 3);
  EXPECT_TRUE(Same3(w, Vector3D(2, 3, 0)));
  // The two-argument form adds to what w already holds, (2, 3, 0) + 0.5 * (1, 1, 1), while the
  // four-argument form above overwrites it.
  w.addWeighted(Vector3D(1, 1, 1), 0.5f);
  EXPECT_TRUE(Same3(w, Vector3D(2.5f, 3.5f, 0.5f)));
  w *= Vector3D(2, 0, 4);
  EXPECT_TRUE(Same3(w, Vector3D(5, 0, 2)));
  EXPECT_FLOAT_EQ(Vector3D(1, 2, 3).distance2(Vector3D(2, 4, 6)), 14.0f);

  Vector3D s;
  s.FromSpherical(2, kPi / 2, kPi / 2);
  EXPECT_TRUE(Near3(s, Vector3D(0, 2, 0)));
  // With 0 as the second argument the point lies on +z at the given radius, and the third argument
  // has no effect.
  s.FromSpherical(2, 0, 1);
  EXPECT_TRUE(Near3(s, Vector3D(0, 0, 2)));
}

TEST(Vector3D, CreateBasisPicksAnAxisAndNormalises) {
  Vector3D n(0, 0, 1), b, c;
  EXPECT_TRUE(n.CreateBasis(b, c));
  EXPECT_TRUE(Near3(b, Vector3D(1, 0, 0)));
  EXPECT_TRUE(Near3(c, Vector3D(0, 1, 0)));

  Vector3D n2(0, 0, 2);
  n2.CreateBasis(b, c);
  // CreateBasis normalises the vector it is called on as well as filling b and c, so a caller that
  // needs the old length must save it first.
  EXPECT_TRUE(Near3(n2, Vector3D(0, 0, 1)));

  // A direction with no zero component: a right-handed orthonormal frame (n, b, c) with c = n x b.
  for (const Vector3D& dir : {Vector3D(1, 2, 3), Vector3D(-4, 0.5f, 7), Vector3D(1, 0, 0), Vector3D(0, 5, 0)}) {
    Vector3D nn = dir;
    ASSERT_TRUE(nn.CreateBasis(b, c));
    EXPECT_NEAR(nn.norm(), 1, 1e-6);
    EXPECT_NEAR(b.norm(), 1, 1e-6);
    EXPECT_NEAR(c.norm(), 1, 1e-6);
    EXPECT_NEAR(nn.dot(b), 0, 1e-6);
    EXPECT_NEAR(nn.dot(c), 0, 1e-6);
    EXPECT_NEAR(b.dot(c), 0, 1e-6);
    // The dot products above would also pass for -c, so only this cross product tells the
    // handedness.
    Vector3D nxb;
    nxb.cross(nn, b);
    EXPECT_TRUE(Near3(nxb, c));
  }
}

TEST(Vector3D, OrthonormalizeBothHandednesses) {
  Vector3D a(1, 0, 0), b(1, 1, 0), c;
  EXPECT_TRUE(Vector3D::orthonormalize(a, b, c));
  EXPECT_TRUE(Near3(b, Vector3D(0, 1, 0)));
  EXPECT_TRUE(Near3(c, Vector3D(0, 0, 1)));

  Vector3D a2(2, 0, 0), b2(1, 1, 0), c2;
  EXPECT_TRUE(a2.orthonormalize(b2, c2));
  EXPECT_TRUE(Near3(a2, Vector3D(1, 0, 0)));
  EXPECT_TRUE(Near3(b2, Vector3D(0, 1, 0)));
  EXPECT_TRUE(Near3(c2, Vector3D(0, 0, -1)));  // c = -(a x b): the other handedness

  // Taking the part along p out of a parallel or opposite q leaves nothing to normalise, so both
  // forms report failure.
  Vector3D p(1, 0, 0), q(3, 0, 0), r;
  EXPECT_FALSE(Vector3D::orthonormalize(p, q, r));
  Vector3D p2(1, 0, 0), q2(-2, 0, 0), r2;
  EXPECT_FALSE(p2.orthonormalize(q2, r2));
}

TEST(Vector2D, AreaNormaliseAndMatrixProduct) {
  // The result is signed and not halved: the triangle's area is 0.5 and 1*1 - 0*0 = 1, but this
  // order of arguments answers -1.
  EXPECT_EQ(Vector2D(1, 0).triArea(Vector2D(0, 1)), -1.0f);
  EXPECT_EQ(Vector2D(3, 4).norm(), 5.0f);
  EXPECT_EQ(Vector2D(1, 1).dist2(Vector2D(4, 5)), 25.0f);

  Vector2D n(3, 4);
  n.normalize();
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.y, 0.8f);
  Vector2D z(0, 0);
  z.normalize();
  // There is no zero check in this type as there is in Vector3D, so callers must not expect a zero
  // vector back.
  EXPECT_FALSE(std::isfinite(z.x));

  Vector2D v(1, 2);
  v *= Matrix2D{1, 2, 3, 4};
  EXPECT_EQ(v.x, 5.0f);   // 1*1 + 2*2
  EXPECT_EQ(v.y, 11.0f);  // 1*3 + 2*4
}
}  // namespace
