/*
 * Checks the double-precision vectors and matrices, whose dimension is a run-time field. Much of
 * it concerns what happens when dimensions differ: which one the result takes, how a smaller
 * operand is extended and what becomes of the unused components. The matrix part goes on to
 * inversion, point transforms, the rotation, view and projection builders, and the eigenvalue
 * routines. The helpers at the top build short operands and compare the dimension together with
 * the components.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "comms/cList.h"
#include "comms/cMatD.h"
#include "comms/cStr.h"
#include "comms/cVecD.h"

using namespace comms;

namespace {

// Sets the unused z to 0, so a nonzero z in a 2D result must have come from the operation under
// test.
cVecD V2(double x, double y) { return {2, x, y, 0}; }
cVecD V3(double x, double y, double z) { return {3, x, y, z}; }

::testing::AssertionResult VecDIs(const cVecD& v, int dim, double x, double y, double z, double tol = 1e-9) {
  // The dimension has to match exactly. z is compared even for 2D results, which exposes leftovers
  // in unused components.
  if (v.dimension == dim && std::fabs(v.x - x) <= tol && std::fabs(v.y - y) <= tol && std::fabs(v.z - z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "dim " << v.dimension << " (" << v.x << ", " << v.y << ", " << v.z << ")";
}

// The number of values sets the dimension, and each value goes on the diagonal.
cMatD Diag(std::initializer_list<double> d) {
  cMatD m(static_cast<int32_t>(d.size()));
  int i = 0;
  for (double v : d) {
    m.m[i][i] = v;
    ++i;
  }
  return m;
}

// ToText appends to the string it is given, hence the fresh one.
std::string Text(const cMatD& m) {
  cStr s;
  m.ToText(s);
  return s.c_str();
}

}  // namespace

TEST(CommsVecD, ArithmeticCarriesTheLargerDimension) {
  EXPECT_TRUE(VecDIs(V2(1, 2) + V3(1, 2, 3), 3, 2, 4, 3));
  EXPECT_TRUE(VecDIs(V2(1, 2) - V2(1, 1), 2, 0, 1, 0));
  // Components beyond the dimension are not computed, even when they hold something.
  const cVecD dirty(2, 1, 1, 5);
  EXPECT_TRUE(VecDIs(dirty + V2(0, 0), 2, 1, 1, 0));
  EXPECT_TRUE(VecDIs(cVecD(1, 4, 0, 0) / 2, 1, 2, 0, 0));
  EXPECT_TRUE(VecDIs(cVecD(7, 1, 2, 3) + cVecD(7, 1, 1, 1), 3, 2, 3, 4));  // any other dimension acts as 3
  cVecD acc = V2(1, 1);
  // Unlike the binary plus, this adds z as well, 0 + 5, while the dimension stays 2. The
  // subtraction below raises the dimension to 3, and that 5 then counts: 5 - 1 = 4.
  acc += dirty;  // all three components
  EXPECT_TRUE(VecDIs(acc, 2, 2, 2, 5));
  acc -= V3(1, 1, 1);
  EXPECT_TRUE(VecDIs(acc, 3, 1, 1, 4));
  // The missing z of the 2D point counts as 0: the root of 1 + 4 + 4 is 3.
  EXPECT_DOUBLE_EQ(cVecDDistance(V2(0, 0), V3(1, 2, 2)), 3);

  // Different dimensions are never equal, however wide the tolerance. With dimension 1 only x is
  // compared, so the 9s below do not matter, and a tolerance of 0 still accepts identical values.
  EXPECT_FALSE(V2(1, 2).Equals(V3(1, 2, 0), 1));
  EXPECT_TRUE(V2(1, 2).Equals(V2(1.0000001, 2), 1e-6));
  EXPECT_FALSE(V2(1, 2).Equals(V2(1.00001, 2), 1e-6));
  EXPECT_TRUE(cVecD(1, 5, 0, 0).Equals(cVecD(1, 5, 9, 9), 0));

  cVecD z = V3(1, 2, 3);
  // SetZero clears all three components and takes over a valid dimension. 9 is not one, so the
  // second call leaves the dimension at 2.
  z.SetZero(2);
  EXPECT_TRUE(VecDIs(z, 2, 0, 0, 0));
  z.SetZero(9);
  EXPECT_TRUE(VecDIs(z, 2, 0, 0, 0));
  const cVecD def;
  EXPECT_TRUE(VecDIs(def, 3, 0, 0, 0));
}

TEST(CommsVecD, LengthNormaliseNegateCross) {
  cVecD v = V2(3, 4);
  EXPECT_DOUBLE_EQ(v.Length(), 5);
  v.Normalize();
  EXPECT_TRUE(VecDIs(v, 2, 0.6, 0.8, 0));
  // A length of 1e-7 is treated as zero: the result is the zero vector, not one scaled up from
  // rounding noise.
  cVecD tiny = V3(1e-7, 0, 0);
  tiny.Normalize();
  EXPECT_TRUE(VecDIs(tiny, 3, 0, 0, 0));
  EXPECT_TRUE(VecDIs(cVecD(1, 5, 6, 7).Negated(), 1, -5, 0, 0));
  EXPECT_TRUE(VecDIs(cVecD(2, 5, 6, 7).Negated(), 2, -5, -6, 0));
  // A dimension of 0 is handled as 3, and the result says 3.
  EXPECT_TRUE(VecDIs(cVecD(0, 5, 6, 7).Negated(), 3, -5, -6, -7));
  EXPECT_TRUE(VecDIs(V2(1, 0).Cross(V2(0, 1)), 3, 0, 0, 1));
  EXPECT_TRUE(VecDIs(cVecD::Scaled(2, V2(1, 3)), 2, 2, 6, 0));
  // Starting from the extremes the wrong way round makes the first point replace both bounds; the
  // second then only widens them.
  cVecD lo = cVecDHighest, hi = cVecDLowest;
  V3(1, -2, 3).ExpandBounds(lo, hi);
  V3(-1, 5, 0).ExpandBounds(lo, hi);
  EXPECT_TRUE(VecDIs(lo, 3, -1, -2, 0));
  EXPECT_TRUE(VecDIs(hi, 3, 1, 5, 3));
  cStr s;
  V2(1, -0.5).ToText(s);
  EXPECT_STREQ(s.c_str(), "[1.000000, -0.500000]");
}

TEST(CommsMatD, DimensionChangesAndMixedProducts) {
  cMatD m = cMatDIdentity4;
  m.m[0][3] = 5;
  m.m[3][0] = 6;
  // 5 is refused: the returned dimension is still 4 and the contents stay.
  EXPECT_EQ(m.SetDimension(5), 4);
  EXPECT_EQ(m.m[0][3], 5);
  // Shrinking clears the dropped row and column, so growing back to 4 brings only a 1 on the
  // diagonal and not the old 5 and 6.
  EXPECT_EQ(m.SetDimension(3), 3);
  EXPECT_EQ(m.m[0][3], 0);
  EXPECT_EQ(m.m[3][0], 0);
  EXPECT_EQ(m.m[3][3], 0);
  EXPECT_EQ(m.SetDimension(4), 4);
  EXPECT_EQ(m.m[3][3], 1);
  EXPECT_EQ(m.m[0][3], 0);
  cMatD two = Diag({2, 3});
  EXPECT_EQ(two.SetDimension(4), 4);
  EXPECT_EQ(two.m[2][2], 1);
  EXPECT_EQ(two.m[3][3], 1);

  // 2x2 times 3x3: computed as 3x3 with the 2x2 one extended by (2, 2) = 1.
  const cMatD a = Diag({2, 3});
  cMatD b = cMatDIdentity3;
  b.m[2][2] = 5;
  b.m[0][1] = 1;
  const cMatD p = a * b;
  EXPECT_EQ(p.dimension, 3);
  // Row 0 of a times column 1 of b is 2 * 1. The (2, 2) entry is the added 1 times 5.
  EXPECT_EQ(p.m[0][1], 2);
  EXPECT_EQ(p.m[1][1], 3);
  EXPECT_EQ(p.m[2][2], 5);
  const cMatD scaled = 2.0 * a;
  EXPECT_EQ(scaled.dimension, 2);
  EXPECT_EQ(scaled.m[1][1], 6);
  EXPECT_EQ(scaled.m[2][2], 0);

  // The vector with the largest dimension decides the size. m is indexed row first, so the second
  // vector's z is m[2][1], and the third adds only its x, 6.
  const cMatD cols = cMatD::FromColumns(V2(1, 2), V3(3, 4, 5), cVecD(1, 6, 0, 0));
  EXPECT_EQ(cols.dimension, 3);
  EXPECT_EQ(cols.m[1][0], 2);
  EXPECT_EQ(cols.m[2][1], 5);
  EXPECT_EQ(cols.m[0][2], 6);
}

TEST(CommsMatD, DeterminantInverseTranspose) {
  // The determinant is 1e-9, which counts as singular. A refused inversion has to leave the matrix
  // as it was.
  cMatD m = Diag({1e-3, 1e-3, 1e-3});
  const cMatD before = m;
  EXPECT_FALSE(m.Invert());
  EXPECT_EQ(m.m[0][0], before.m[0][0]);
  cMatD two = Diag({2, 2});
  ASSERT_TRUE(two.Invert());
  EXPECT_DOUBLE_EQ(two.m[0][0], 0.5);
  EXPECT_DOUBLE_EQ(two.m[1][1], 0.5);

  cMatD g(4);
  const double vals[4][4] = {{2, 1, 0, 3}, {0, 1, 4, 1}, {1, 0, 2, 0}, {3, 2, 1, 1}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) g.m[i][j] = vals[i][j];
  cMatD inv = g;
  ASSERT_TRUE(inv.Invert());
  const cMatD id = g * inv;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(id.m[i][j], i == j ? 1 : 0, 1e-12) << i << j;
  EXPECT_NEAR(g.Determinant(), (g.Transposed()).Determinant(), 1e-12);
  EXPECT_EQ(g.Transposed().m[0][3], 3);
  EXPECT_EQ(g.Transposed().m[3][0], 3);
  // An unsupported dimension gives determinant 0, and the inversion fails with it.
  EXPECT_EQ(cMatD(5).Determinant(), 0);
  EXPECT_FALSE(cMatD(5).Invert());
}

TEST(CommsMatD, TransformWithTranslationAndPerspective) {
  EXPECT_TRUE(VecDIs(cMatD::Translation(V3(1, 1, 1)).Transform(V3(1, 2, 3)), 3, 2, 3, 4));
  // Each output is the input divided by -0.5, which is 1 - 3 / 2 for the point's z of 3 and the
  // distance of 2.
  EXPECT_TRUE(VecDIs(cMatD::SimplePerspective(2).Transform(V3(1, 2, 3)), 3, -2, -4, -6));
  // A 2D point through a 3x3 homogeneous matrix.
  EXPECT_TRUE(VecDIs(cMatD::Translation(V2(5, -1)).Transform(V2(1, 1)), 2, 6, 0, 0));
  // Same dimension: a plain product.
  EXPECT_TRUE(VecDIs(cMatD::Rotation2(std::acos(-1.0) / 2).Transform(V2(1, 0)), 2, 0, 1, 0));
  cVecD v = V3(0, 0, 1);
  // A positive angle about x turns z towards -y, the right-handed sense.
  v.Transform(cMatD::Rotation(cVecDAxisX, std::acos(-1.0) / 2));
  EXPECT_TRUE(VecDIs(v, 3, 0, -1, 0));
}

TEST(CommsMatD, BuildersMatchTheirAxisForms) {
  const double angle = 0.7;
  // The general axis formula agrees with the plain rotation about the same axis.
  const cMatD general = cMatD::Rotation(V3(0, 0, 2), angle);
  const cMatD plain = cMatD::Rotation(cVecDAxisZ, angle);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(general.m[i][j], plain.m[i][j], 1e-12);
  EXPECT_NEAR(plain.m[0][1], -std::sin(angle), 1e-12);
  // The arguments are the angles about y, x and z in that order, but the product is y, z, x. Three
  // unequal angles make a mix-up visible.
  const cMatD euler = cMatD::Euler(0.1, 0.2, 0.3);
  const cMatD product =
      cMatD::Rotation(cVecDAxisY, 0.1) * cMatD::Rotation(cVecDAxisZ, 0.3) * cMatD::Rotation(cVecDAxisX, 0.2);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(euler.m[i][j], product.m[i][j], 1e-12);

  const cMatD s = cMatD::Scaling(V3(2, 3, 4));
  EXPECT_EQ(s.dimension, 3);
  EXPECT_EQ(s.m[2][2], 4);
  // The first argument is the dimension, so this is a 1D vector, and its scaling matrix is 4 x 4
  // rather than 3 x 3.
  EXPECT_EQ(cMatD::Scaling(cVecD(1, 2, 0, 0)).dimension, 4);
  const cMatD r = cMatD::Reflection(V3(1, 0.5, 1));
  EXPECT_EQ(r.m[0][0], -1);
  EXPECT_EQ(r.m[1][1], 1);
  EXPECT_EQ(r.m[2][2], -1);
}

TEST(CommsMatD, ViewAndProjectionBuilders) {
  // Looking along a direction: the eye goes to the origin and the direction onto the view's -Z.
  const cVecD eye = V3(1, 2, 3), dir = V3(1, 1, -1);
  const cMatD view = cMatD::ViewFromDirection(dir, eye);
  EXPECT_TRUE(VecDIs(view.Transform(eye), 3, 0, 0, 0, 1e-12));
  const cVecD ahead = view.Transform(eye + dir);
  EXPECT_NEAR(ahead.x, 0, 1e-12);
  EXPECT_NEAR(ahead.y, 0, 1e-12);
  // The view must not scale: a point one direction vector ahead lies at that vector's length, the
  // root of 3, along -z.
  EXPECT_NEAR(ahead.z, -dir.Length(), 1e-12);
  // Straight down the Z axis: still a rotation that puts the direction on -Z, and finite.
  for (double dz : {-2.0, 2.0}) {
    const cMatD down = cMatD::ViewFromDirection(V3(0, 0, dz), eye);
    const cVecD p = down.Transform(eye + V3(0, 0, dz));
    EXPECT_TRUE(VecDIs(p, 3, 0, 0, -2, 1e-12)) << dz;
    EXPECT_NEAR(std::fabs(down.Determinant()), 1, 1e-12);
  }

  // LookAt keeps its translation in the last row.
  const cMatD look = cMatD::LookAt(V3(0, 0, 5), V3(0, 0, 0), V3(0, 1, 0), 1);
  EXPECT_EQ(look.dimension, 4);
  EXPECT_NEAR(look.m[3][2], -5, 1e-12);
  EXPECT_NEAR(look.m[2][2], 1, 1e-12);
  EXPECT_NEAR(look.m[0][0], 1, 1e-12);
  EXPECT_EQ(look.m[3][3], 1);

  // Half of the 90 degree field has tangent 1, which gives 1 for x and 1.5 for y after the aspect.
  // The depth terms are -(10 + 1) / (10 - 1) and -2 * 10 * 1 / (10 - 1).
  const cMatD persp = cMatD::Perspective(std::acos(-1.0) / 2, 1.5, 1, 10);
  EXPECT_NEAR(persp.m[0][0], 1, 1e-12);
  EXPECT_NEAR(persp.m[1][1], 1.5, 1e-12);
  EXPECT_NEAR(persp.m[2][2], -11.0 / 9, 1e-12);
  EXPECT_NEAR(persp.m[2][3], -20.0 / 9, 1e-12);
  EXPECT_EQ(persp.m[3][2], -1);
  EXPECT_EQ(persp.m[3][3], 1);
  const cMatD inf = cMatD::InfinitePerspective(std::acos(-1.0) / 2, 1, 2);
  EXPECT_EQ(inf.m[2][2], -1.1920928955078125e-7);
  EXPECT_EQ(inf.m[2][3], (0.99999988079071044921875 - 2) * 2);
  EXPECT_EQ(inf.m[3][3], 0);
}

TEST(CommsMatD, EigenOfDiagonalAndSymmetricMatrices) {
  cList<double> values(32);
  cList<cVecD> vectors(32);
  ASSERT_TRUE(Diag({2, 3}).Eigen(values, vectors));
  ASSERT_EQ(values.count, 2);
  // The larger eigenvalue comes first. Its vector is the last column of M - 2I = diag(0, 1), so
  // each vector is found by subtracting the other eigenvalue.
  EXPECT_DOUBLE_EQ(values[0], 3);
  EXPECT_DOUBLE_EQ(values[1], 2);
  ASSERT_EQ(vectors.count, 2);
  EXPECT_TRUE(VecDIs(vectors[0], 2, 0, 1, 0));
  EXPECT_TRUE(VecDIs(vectors[1], 2, 0, 0, 0));  // the last column of M - 3I vanishes

  // A symmetric 3x3 matrix: each (value, vector) pair satisfies M v = value v.
  cMatD s(3);
  const double vals[3][3] = {{4, 1, 2}, {1, 3, 0.5}, {2, 0.5, 5}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s.m[i][j] = vals[i][j];
  ASSERT_TRUE(s.Eigen(values, vectors));
  // The lists still held two entries from the call above; a count of 3 shows that they are
  // replaced and not appended to.
  ASSERT_EQ(values.count, 3);
  for (int k = 0; k < 3; ++k) {
    const cVecD mv = s.Transform(vectors[k]);
    EXPECT_NEAR(vectors[k].Length(), 1, 1e-9);
    EXPECT_TRUE(VecDIs(mv, 3, values[k] * vectors[k].x, values[k] * vectors[k].y, values[k] * vectors[k].z, 1e-9));
  }
  // Complex eigenvalues: a rotation has none real.
  EXPECT_FALSE(cMatD::Rotation2(0.5).Eigen(values, vectors));
  EXPECT_FALSE(cMatDIdentity4.Eigen(values, vectors));
}

TEST(CommsMatD, PowerIterationFindsTheDominantValue) {
  double value = 0;
  cVecD vector;
  ASSERT_TRUE(Diag({2, 1}).PowerIteration(value, vector));
  // The returned value is the reciprocal of the dominant eigenvalue: 1 / 2 here, and 1 / 5 for the
  // 3 x 3 matrix below.
  EXPECT_NEAR(value, 0.5, 1e-4);
  EXPECT_EQ(vector.dimension, 2);
  EXPECT_GT(std::fabs(vector.x), 0.99);  // the iteration stops once the scale settles
  ASSERT_TRUE(Diag({1, 5, 2}).PowerIteration(value, vector));
  EXPECT_NEAR(value, 0.2, 1e-4);
  EXPECT_GT(std::fabs(vector.y), 0.98);
  EXPECT_FALSE(cMatDIdentity4.PowerIteration(value, vector));
  EXPECT_FALSE(cMatDZero3.PowerIteration(value, vector));
  // value held about 0.2 after the last success, so the failing calls have reset it.
  EXPECT_EQ(value, 0);
}

TEST(CommsMatD, TextForm) {
  EXPECT_EQ(Text(cMatDIdentity2), "[[1.000000, 0.000000], [0.000000, 1.000000]]");
  cStr s("m=");
  cMatDZero2.ToText(s);
  EXPECT_STREQ(s.c_str(), "m=[[0.000000, 0.000000], [0.000000, 0.000000]]");
}
