/*
 * Pins down the conventions of the matrix classes and the matrix stack: vectors are rows
 * multiplied from the left, translation sits in row 3, and in a product the left factor acts
 * first. Counting() supplies a matrix whose values show where an element came from, and
 * SomeAffine() a general transform with known parts. Results are compared exactly where the
 * arithmetic allows it and with a tolerance where rotations bring in rounding. The record and text
 * tests write through a FILE, close it and then look at the bytes on disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "MathExpect.h"
#include "math/Line3D.h"
#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "math/MatrixStack.h"
#include "math/Plane.h"
#include "support/TestSupport.h"

namespace {
// Rounded to float, so the cosine of kPi / 2 is not exactly 0 and turns built from it need a
// tolerant comparison.
constexpr float kPi = 3.14159265f;

// Element [i][j] gets the value 4 * i + j through the flat buffer, so a value tells its place: 6
// is row 1, column 2.
Matrix4D Counting() {
  Matrix4D m;
  for (int k = 0; k < 16; ++k) m.getBuf()[k] = static_cast<float>(k);
  return m;
}

// Scale, axis, angle and position. The scale factors multiply to 1, hence a determinant of 1. The
// axis is not of unit length, yet Factorize is expected to return exactly these scales, so the
// rotation has to normalise it.
Matrix4D SomeAffine() {
  return Matrix4D(Vector3D(1, 2, 0.5f), Vector3D(1, -2, 3), 0.8f, Vector3D(4, -5, 6));
}

TEST(Matrix4D, StorageIsRowMajorWithTranslationInRowThree) {
  const Matrix4D m = Counting();
  EXPECT_EQ(m.m[1][2], 6.0f);
  EXPECT_TRUE(Same3(m.GetXCol(), Vector3D(0, 4, 8)));
  EXPECT_TRUE(Same3(m.GetYRow(), Vector3D(4, 5, 6)));
  EXPECT_TRUE(Same3(m.getTranslation(), Vector3D(12, 13, 14)));
  // The fourth element of row 2: 4 * 2 + 3 = 11.
  EXPECT_EQ(m.getV2().w, 11.0f);

  Matrix4D t;
  t.translation(1, 2, 3);
  Vector3D p(0, 0, 0);
  t.transformPt(p);
  EXPECT_TRUE(Same3(p, Vector3D(1, 2, 3)));
  Vector3D v(1, 0, 0);
  // A direction ignores the translation row, while the point above was moved by it.
  t.transformVec(v);
  EXPECT_TRUE(Same3(v, Vector3D(1, 0, 0)));
  Vector3D q(1, 1, 1);
  q *= t;
  EXPECT_TRUE(Same3(q, Vector3D(2, 3, 4)));
  Vector3D r;
  r.mulPt(Vector3D(0, 0, 1), t);
  EXPECT_TRUE(Same3(r, Vector3D(1, 2, 4)));
  // translate adds to the translation already there; translation above set it.
  t.translate(Vector3D(1, 1, 1));
  EXPECT_TRUE(Same3(t.getTranslation(), Vector3D(2, 3, 4)));
}

TEST(Matrix4D, ProductAppliesTheLeftMatrixFirst) {
  Matrix4D rot, tr;
  rot.rotation(Vector3D(0, 0, 1), kPi / 2);
  tr.translation(10, 0, 0);
  Matrix4D rt;
  rt.mul(rot, tr);  // rotate, then translate
  Vector3D p(1, 0, 0);
  rt.transformPt(p);
  // (1, 0, 0) turns to (0, 1, 0) and then moves by 10. In the other order it would move to (11, 0,
  // 0) first and end at (0, 11, 0).
  EXPECT_TRUE(Near3(p, Vector3D(10, 1, 0)));
  Matrix4D a = rot;
  a *= tr;
  EXPECT_TRUE(NearM(a, rt));
  Matrix4D b = tr;
  // mulLeft puts its argument on the left, so here the rotation acts before the translation that b
  // already holds.
  b.mulLeft(rot);
  EXPECT_TRUE(NearM(b, rt));
  Matrix4D self = rot;
  self.mul(self, self);  // the result may alias the operands
  Matrix4D half;
  half.rotation(Vector3D(0, 0, 1), kPi);
  EXPECT_TRUE(NearM(self, half));
}

TEST(Matrix3D, RotationBuildersFollowTheRowVectorConvention) {
  Matrix3D m;
  // The arguments are the cosine and the sine, so (0, 1) is an exact quarter turn and the result
  // can be compared without tolerance.
  m.rotationXY(0, 1);
  Vector3D v(1, 0, 0);
  v *= m;
  EXPECT_TRUE(Same3(v, Vector3D(0, 1, 0)));

  struct Case {
    Vector3D axis, from, to;
  };
  // A positive quarter turn about one axis carries the next axis onto the one after it, in the
  // cycle x, y, z.
  const Case cases[] = {{Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, 1)},
                        {Vector3D(0, 1, 0), Vector3D(0, 0, 1), Vector3D(1, 0, 0)},
                        {Vector3D(0, 0, 1), Vector3D(1, 0, 0), Vector3D(0, 1, 0)}};
  for (const Case& c : cases) {
    Matrix3D r(c.axis, kPi / 2);
    Vector3D p = c.from;
    p *= r;
    EXPECT_TRUE(Near3(p, c.to));
  }
  Matrix3D rx, ry, rz;
  rx.rotationYZ(std::cos(0.4f), std::sin(0.4f));
  ry.rotationXZ(std::cos(-1.0f), std::sin(-1.0f));
  rz.rotationXY(std::cos(2.0f), std::sin(2.0f));
  Matrix3D want;
  // The three-angle form equals turning about x, then y, then z; with row vectors that is the
  // product rx * ry * rz, read from left to right.
  want.mul(rx, ry);
  want *= rz;
  m.rotation(0.4f, -1.0f, 2.0f);
  EXPECT_TRUE(NearM3(m, want));

  // mulLeft multiplies by the transpose.
  Vector3D t(1, 2, 3);
  t.mulLeft(m);
  Matrix3D mt = m;
  mt.transpose();
  Vector3D u(1, 2, 3);
  u *= mt;
  EXPECT_TRUE(Near3(t, u));
}

TEST(Matrix3D, EulerAnglesRoundTripAndPoles) {
  // The x and z angles stay within half a turn either way and the y angles within a quarter turn.
  // Inside these ranges the three angles are unique, so the same ones must come back.
  const float steps[] = {-3.0f, -1.5f, -0.2f, 0.0f, 0.9f, 3.1f};
  const float ys[] = {-1.5f, -0.7f, 0.0f, 0.4f, 1.5f};
  for (float ax : steps)
    for (float ay : ys)
      for (float az : steps) {
        Matrix3D m;
        m.rotation(ax, ay, az);
        // At y = 1.5 the cosine is only about 0.07, which magnifies rounding in the elements,
        // hence the wider tolerance.
        EXPECT_TRUE(Near3(m.EulerXYZ(), Vector3D(ax, ay, az), 2e-4f)) << ax << " " << ay << " " << az;
      }
  Matrix3D pole;
  pole.rotation(0.3f, kPi / 2, 0.0f);
  // Element [0][2] is minus the sine of the y angle. Setting it to exactly -1 puts the matrix on
  // the pole whatever the rounding in the builder.
  pole.m[0][2] = -1;
  const Vector3D e = pole.EulerXYZ();
  EXPECT_FLOAT_EQ(e.y, 1.5707964f);
  EXPECT_EQ(e.z, 0.0f);
  // At the pole the whole turn about the common axis lands in x.
  Matrix3D p2;
  p2.rotation(0.3f, kPi / 2, 0.2f);
  Matrix3D back;
  const Vector3D e2 = p2.EulerXYZ();
  // The angles differ from those put in: 0.3 about x and 0.2 about z come back as about 0.1 about
  // x alone. Only the rebuilt matrix can be compared.
  back.rotation(e2.x, e2.y, e2.z);
  EXPECT_EQ(e2.z, 0.0f);
  EXPECT_TRUE(NearM3(back, p2, 1e-4f));
  EXPECT_TRUE(Near3(Matrix4D(p2).EulerXYZ(), e2));
}

TEST(Matrix3D, SingularInverseLeavesTheMatrix) {
  Matrix3D m = Matrix3D::identity;
  EXPECT_EQ(m.inverse(), 1.0f);
  EXPECT_TRUE(NearM3(m, Matrix3D::identity, 0));

  // The determinant is 1e-4 cubed, about 1e-12. It is returned as computed, but the matrix is not
  // inverted, so a nonzero return alone does not prove that an inverse was stored.
  const Matrix3D tiny(1e-4f, 0, 0, 0, 1e-4f, 0, 0, 0, 1e-4f);
  Matrix3D s = tiny;
  EXPECT_NEAR(s.inverse(), 1e-12f, 1e-16f);
  EXPECT_TRUE(NearM3(s, tiny, 0));
  Matrix3D c;
  // In the form with a source, the destination receives the source unchanged when it cannot be
  // inverted. Matrix4D differs: there the destination keeps its old value.
  EXPECT_NEAR(c.inverse(tiny), 1e-12f, 1e-16f);
  EXPECT_TRUE(NearM3(c, tiny, 0));  // the unchanged copy

  float det = 0;
  // Determinant by the first row: 2 * (12 - 0) - 1 * (0 - 1) = 25.
  Matrix3D g(2, 1, 0, 0, 3, 1, 1, 0, 4);
  const Matrix3D g0 = g;
  ASSERT_TRUE(InvertMatrix3D(g, &det));
  EXPECT_FLOAT_EQ(det, g0.det());
  Matrix3D prod;
  prod.mul(g0, g);
  EXPECT_TRUE(NearM3(prod, Matrix3D::identity));
  Matrix3D z = Matrix3D::null;
  // Failure is told by the return value, and the determinant is still written: 0 replaces the 25
  // left from the call above.
  EXPECT_FALSE(InvertMatrix3D(z, &det));
  EXPECT_EQ(det, 0.0f);
}

TEST(Matrix3D, ShearTraceAndElementwiseOperations) {
  Matrix3D m;
  // The element is the second argument divided by the first: 3 / 2 here, then 2 / 4 and 7 / 1
  // below. The diagonal still sums to 3 afterwards.
  m.shearXY(2, 3);
  EXPECT_EQ(m.m[0][1], 1.5f);
  m.shearYZ(4, 2);
  EXPECT_EQ(m.m[1][2], 0.5f);
  m.shearXZ(1, 7);
  EXPECT_EQ(m.m[0][2], 7.0f);
  EXPECT_EQ(m.trace(), 3.0f);
  Matrix3D s;
  s.scaling(1, 2, 3);
  EXPECT_EQ(s.det(), 6.0f);
  // Multiplying and adding a number act on elements: 3 * 2 + 1 = 7 on the diagonal, and the zeros
  // beside it become 1.
  s *= 2.0f;
  s += 1.0f;
  EXPECT_EQ(s.m[2][2], 7.0f);
  EXPECT_EQ(s.m[0][1], 1.0f);
  Matrix3D cols;
  // Each argument fills a column, so row 0 collects the three x values.
  cols.SetColumns(Vector3D(1, 2, 3), Vector3D(4, 5, 6), Vector3D(7, 8, 9));
  EXPECT_EQ(cols.m[1][0], 2.0f);
  EXPECT_TRUE(Same3(cols.getV0(), Vector3D(1, 4, 7)));
}

TEST(Matrix4D, ConstructorsFromFramesAndScaleRotationPosition) {
  // This constructor lays the three vectors out as columns, but fromBasis below lays them out as
  // rows. Both put the position in row 3. toBasis uses columns again and stores the position
  // negated.
  const Matrix4D cols(Vector3D(1, 2, 3), Vector3D(4, 5, 6), Vector3D(7, 8, 9), Vector3D(10, 11, 12));
  EXPECT_TRUE(NearM(cols, Matrix4D(1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 10, 11, 12, 1), 0));
  Matrix4D basis;
  basis.fromBasis(Vector3D(1, 2, 3), Vector3D(4, 5, 6), Vector3D(7, 8, 9), Vector3D(10, 11, 12));
  EXPECT_TRUE(NearM(basis, Matrix4D(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1), 0));
  Matrix4D to;
  to.toBasis(Vector3D(1, 2, 3), Vector3D(4, 5, 6), Vector3D(7, 8, 9), Vector3D(10, 11, 12));
  EXPECT_TRUE(NearM(to, Matrix4D(1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, -10, -11, -12, 1), 0));

  // Scale, then rotate, then translate, whichever way the rotation is given.
  Quaternion q;
  q.FromAxisAngle(Vector3D(1, -2, 3), 0.8f);
  const Matrix4D a = SomeAffine();
  const Matrix4D b(Vector3D(1, 2, 0.5f), q, Vector3D(4, -5, 6));
  const Matrix4D c(Vector3D(1, 2, 0.5f), Matrix3D(q), Vector3D(4, -5, 6));
  EXPECT_TRUE(NearM(a, b));
  EXPECT_TRUE(NearM(a, c));
  Matrix4D s, r, t, want;
  s.scaling(1, 2, 0.5f);
  r.rotation(q);
  t.translation(4, -5, 6);
  want.mul(s, r);
  want *= t;
  EXPECT_TRUE(NearM(a, want));

  Matrix4D srt;
  // (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (1, 3, 1).
  srt.srt(2, Vector3D(0, 0, 1), kPi / 2, Vector3D(1, 1, 1));
  Vector3D p(1, 0, 0);
  p *= srt;
  EXPECT_TRUE(Near3(p, Vector3D(1, 3, 1)));
  Matrix4D st;
  st.st(Vector3D(2, 3, 4), Vector3D(1, 1, 1));
  Vector3D o(1, 1, 1);
  o *= st;
  EXPECT_TRUE(Same3(o, Vector3D(3, 4, 5)));

  Matrix4D keep = Counting();
  // Only the upper 3x3 block is replaced; row 3 and column 3 keep their counting values.
  keep.setRotation(Matrix3D::identity);
  EXPECT_EQ(keep.m[3][0], 12.0f);
  EXPECT_EQ(keep.m[0][3], 3.0f);
  EXPECT_EQ(keep.m[0][1], 0.0f);
}

TEST(Matrix4D, SkinningOperationsTouchOnlyTheAffineColumns) {
  Matrix4D m = Matrix4D::identity;
  // Column 3 is left alone, so [3][3] stays 1 and the matrix remains affine.
  m *= 2.0f;
  EXPECT_TRUE(NearM(m, Matrix4D(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1), 0));

  const Matrix4D a = Counting();
  Matrix4D b = Counting();
  b *= -1.0f;
  Matrix4D blend = Matrix4D::identity;
  // Columns 0 to 2 are overwritten by the weighted sum, while column 3 keeps what the destination
  // had. The destination therefore has to start with a valid column 3, as the identity does here.
  blend.Blend2(a, 0.5f, b, 0.5f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(blend.m[i][3], Matrix4D::identity.m[i][3]);
  EXPECT_EQ(blend.m[3][0], 0.0f);  // (12 + -12) / 2

  Matrix4D b3 = Matrix4D::identity;
  // Element [2][1] is 4 * 2 + 1 = 9, and three times weight 1 makes 27.
  b3.Blend3(a, 1, a, 1, a, 1);
  EXPECT_EQ(b3.m[2][1], 27.0f);
  EXPECT_EQ(b3.m[2][3], 0.0f);
  Matrix4D b4 = Matrix4D::identity;
  b4.Blend4(a, 0.25f, a, 0.25f, a, 0.25f, a, 0.25f);
  EXPECT_EQ(b4.m[3][2], 14.0f);
  EXPECT_EQ(b4.m[3][3], 1.0f);
  Matrix4D w = Matrix4D::identity;
  // Unlike the blends, this adds to the present contents: 1 + 2 * 5 = 11.
  w.addWeighted(a, 2);
  EXPECT_EQ(w.m[1][1], 11.0f);
  EXPECT_EQ(w.m[1][3], 0.0f);
}

TEST(Matrix4D, ProductsWithVectors) {
  const Matrix4D m = Counting();
  Vector4D v;
  v.mul(Vector4D(1, 0, 0, 1), m);
  EXPECT_TRUE(Near4(v, Vector4D(12, 14, 16, 18)));  // row 0 + row 3
  Vector4D c;
  c.mul(m, Vector4D(1, 0, 0, 1));
  EXPECT_TRUE(Near4(c, Vector4D(3, 11, 19, 27)));  // column 0 + column 3
  Vector4D t(1, 0, 0, 1);
  // transform takes the vector as a column, unlike *= below, which takes it as a row. For a matrix
  // that is not symmetric the two differ.
  t.transform(m);
  EXPECT_TRUE(Near4(t, c));
  Vector4D s(1, 0, 0, 1);
  s *= m;
  EXPECT_TRUE(Near4(s, v));
  Vector4D w(1, 0, 0, 1);
  // The weight applies to x, y and z only: 12, 14 and 16 are halved, and w stays 18.
  w.mulWeighted(m, 0.5f);
  EXPECT_TRUE(Near4(w, Vector4D(6, 7, 8, 18)));

  Matrix4D outer;
  // Element [i][j] is the product of components i and j of the one vector: 3 * 4 = 12.
  outer.mulVV(Vector4D(1, 2, 3, 4));
  EXPECT_EQ(outer.m[2][3], 12.0f);
  // Two ones select the upper left 2x2 block, whose four elements are summed.
  EXPECT_FLOAT_EQ(m.quadraticForm(Vector4D(1, 1, 0, 0)), 0 + 1 + 4 + 5);
  EXPECT_EQ(Matrix4D::identity.norm2(), 4.0f);
}

TEST(Matrix4D, AffineInverseAndGeneralInverse) {
  // Rotation and translation with unit scale; the scaled matrix further down goes through the
  // general inverse instead.
  Matrix4D rt(Vector3D(1, 1, 1), Vector3D(1, 2, 3), 1.1f, Vector3D(4, -5, 6));
  Matrix4D inv;
  inv.affineInverse(rt);
  Matrix4D prod;
  prod.mul(rt, inv);
  EXPECT_TRUE(NearM(prod, Matrix4D::identity));

  const Matrix4D a = SomeAffine();
  Matrix4D g;
  const float det = g.inverse(a);
  EXPECT_NEAR(det, 1.0f, 1e-5);  // scales 1 * 2 * 0.5
  prod.mul(a, g);
  EXPECT_TRUE(NearM(prod, Matrix4D::identity));

  // Column 3 is (0, 0, 1, 0), so w comes from z and the matrix is not affine. This reaches the
  // part of the inverse that affine input does not need.
  Matrix4D proj(1.2f, 0, 0, 0, 0, 1.6f, 0, 0, 0, 0, 1.001f, 1, 0, 0, -0.1001f, 0);
  Matrix4D pi = proj;
  EXPECT_NE(pi.inverse(), 0.0f);
  prod.mul(pi, proj);
  EXPECT_TRUE(NearM(prod, Matrix4D::identity, 1e-4f));

  Matrix4D id = Matrix4D::identity;
  EXPECT_EQ(id.inverse(), 1.0f);
  EXPECT_TRUE(NearM(id, Matrix4D::identity, 0));
}

// A singular matrix has no inverse: the caller learns it from the determinant and keeps its matrix.
TEST(Matrix4D, SingularInverseReportsAndKeepsThePreviousMatrix) {
  const Matrix4D before = SomeAffine();
  Matrix4D m = before;
  // The destination keeps its own earlier value, not a copy of the singular source.
  EXPECT_EQ(m.inverse(Matrix4D::null), 0.0f);
  EXPECT_TRUE(m.equal(before));

  Matrix4D flat = Matrix4D::identity;
  flat.m[2][2] = 0;  // projects onto z = 0
  Matrix4D self = flat;
  EXPECT_EQ(self.inverse(), 0.0f);
  EXPECT_TRUE(self.equal(flat));
}

TEST(Matrix4D, FactorizeSplitsScaleRotationTranslation) {
  Quaternion q;
  q.FromAxisAngle(Vector3D(1, -2, 3), 0.8f);
  Vector3D scale, pos;
  Matrix3D rot;
  // The results come back through the arguments in the order scale, rotation, position. The
  // expected rotation is built from the same axis and angle that SomeAffine uses.
  SomeAffine().Factorize(scale, rot, pos);
  EXPECT_TRUE(Near3(scale, Vector3D(1, 2, 0.5f)));
  EXPECT_TRUE(Near3(pos, Vector3D(4, -5, 6)));
  EXPECT_TRUE(NearM3(rot, Matrix3D(q)));
  Quaternion qr;
  SomeAffine().Factorize(scale, qr, pos);
  EXPECT_TRUE(NearQ(qr, q));
}

TEST(Matrix4D, RotationAboutALine) {
  Matrix4D m;
  // The axis is parallel to z through (1, 1). The point (2, 1) lies at offset (1, 0) from it,
  // which turns to (0, 1) and gives (1, 2); z does not change.
  m.rotation(Line3D(Vector3D(1, 1, 0), Vector3D(0, 0, 1)), kPi / 2);
  Vector3D p(2, 1, 5);
  p *= m;
  EXPECT_TRUE(Near3(p, Vector3D(1, 2, 5)));
  Vector3D onAxis(1, 1, -3);
  onAxis *= m;
  EXPECT_TRUE(Near3(onAxis, Vector3D(1, 1, -3)));
}

TEST(Matrix4D, BuildersOfSpecialMatrices) {
  Matrix4D m;
  // The arguments fill the off-diagonal places column by column: 1 and 2 in column 0, 3 and 4 in
  // column 1, 5 and 6 in column 2.
  m.shearing(1, 2, 3, 4, 5, 6);
  EXPECT_TRUE(NearM(m, Matrix4D(1, 3, 5, 0, 1, 1, 6, 0, 2, 4, 1, 0, 0, 0, 0, 1), 0));
  struct Case {
    void (Matrix4D::*build)();
    Vector3D want;  // image of (1, 2, 3)
  };
  // A mirror negates the coordinate perpendicular to the named plane, and a flip swaps the two
  // named coordinates.
  const Case cases[] = {{&Matrix4D::mirrorXoY, Vector3D(1, 2, -3)}, {&Matrix4D::mirrorXoZ, Vector3D(1, -2, 3)},
                        {&Matrix4D::mirrorYoZ, Vector3D(-1, 2, 3)}, {&Matrix4D::flipXY, Vector3D(2, 1, 3)},
                        {&Matrix4D::flipXZ, Vector3D(3, 2, 1)},     {&Matrix4D::flipYZ, Vector3D(1, 3, 2)}};
  for (const Case& c : cases) {
    Matrix4D b;
    (b.*c.build)();
    Vector3D p(1, 2, 3);
    p *= b;
    EXPECT_TRUE(Same3(p, c.want));
    EXPECT_EQ(b.m[3][3], 1.0f);
  }
  Matrix4D t;
  t.transpose(Counting());
  EXPECT_EQ(t.m[0][1], 4.0f);
  Matrix4D u = Counting();
  u.transpose();
  EXPECT_TRUE(u.equal(t));
}

TEST(Matrix4D, EqualComparesBits) {
  Matrix4D a = Matrix4D::null, b = Matrix4D::null;
  EXPECT_TRUE(a.equal(b));
  // 0.0 and -0.0 compare equal as floats but differ in the sign bit, so equal is stricter than an
  // == on each element.
  b.m[1][1] = -0.0f;
  EXPECT_FALSE(a.equal(b));
}

// The stored form: 16 little-endian IEEE singles, row-major, no header.
TEST(Matrix4D, BinaryRecordIsSixtyFourLittleEndianFloats) {
  Matrix4D m = Matrix4D::identity;
  m.m[3][0] = 2.0f;
  m.m[0][1] = -1.5f;
  // Six bytes longer than the record and filled with a marker, so that a write past byte 63 would
  // show.
  unsigned char buf[70];
  std::memset(buf, 0xEE, sizeof buf);
  ASSERT_EQ(m.write(buf, sizeof buf), 64);
  const unsigned char head[12] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0xC0, 0xBF, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(buf, head, sizeof head), 0);
  const unsigned char row3[16] = {0x00, 0x00, 0x00, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F};
  // Row 3 starts after 12 floats of 4 bytes, at offset 48.
  EXPECT_EQ(std::memcmp(buf + 48, row3, sizeof row3), 0);
  EXPECT_EQ(buf[64], 0xEE);  // nothing written past the record

  Matrix4D back;
  ASSERT_EQ(back.read(buf, 64), 64);
  EXPECT_TRUE(back.equal(m));

  // A buffer too small for the record is neither read nor written.
  Matrix4D keep = Matrix4D::identity;
  EXPECT_EQ(keep.read(buf, 63), 0);
  EXPECT_TRUE(keep.equal(Matrix4D::identity));
  unsigned char small[8] = {};
  EXPECT_EQ(m.write(small, 8), 0);
}

TEST(Matrix4D, FileRecordRoundTripAndShortRead) {
  testing_support::ScratchDir dir;
  const std::string path = dir / "m.bin";
  const Matrix4D m = SomeAffine();
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  EXPECT_EQ(m.write(f), 64);
  // Closing flushes the buffered data; the size on disk is only dependable after that.
  std::fclose(f);
  EXPECT_EQ(dir.Read("m.bin").size(), 64u);

  f = std::fopen(path.c_str(), "rb");
  Matrix4D back;
  EXPECT_EQ(back.read(f), 64);
  EXPECT_TRUE(back.equal(m));
  // At the end of the file nothing is left: the short read is reported and the matrix stays.
  EXPECT_EQ(back.read(f), 0);
  EXPECT_TRUE(back.equal(m));
  std::fclose(f);

  dir.Write("short.bin", std::string(40, '\x01'));
  f = std::fopen((dir / "short.bin").c_str(), "rb");
  Matrix4D keep = Matrix4D::identity;
  // The return value counts the bytes that were there, not success. A caller has to compare it
  // with 64, as a truncated record gives a nonzero count and still leaves the matrix as it was.
  EXPECT_EQ(keep.read(f), 40);
  EXPECT_TRUE(keep.equal(Matrix4D::identity));
  std::fclose(f);
}

TEST(MatrixStack, PushIsRelativeToTheTopAndPopReturnsToIt) {
  Matrix4D a, b;
  a.translation(1, 2, 3);
  b.rotation(Vector3D(0, 0, 1), 0.5f);
  MatrixStack s;
  EXPECT_EQ(s.GetCount(), 0);
  EXPECT_TRUE(s.Top().equal(Matrix4D::identity));
  s.Reset(a);
  // With false the new top is b * a: b acts first, then the old top. With true the matrix is
  // stored as given.
  s.Push(b, false);
  Matrix4D ba;
  ba.mul(b, a);
  EXPECT_TRUE(s.Top().equal(ba));
  // Pop returns the entry uncovered, not the one removed. On an empty stack it gives the identity
  // and the count stays at 0.
  EXPECT_TRUE(s.Pop().equal(a));
  EXPECT_TRUE(s.Pop().equal(Matrix4D::identity));
  EXPECT_EQ(s.GetCount(), 0);
  EXPECT_TRUE(s.Pop().equal(Matrix4D::identity));
  EXPECT_EQ(s.GetCount(), 0);

  s.Push(b, false);  // on an empty stack the transform is taken as it is
  s.Push(a, true);
  EXPECT_TRUE(s.Top().equal(a));
  MatrixStack copy = s;
  EXPECT_EQ(copy.GetCount(), 2);
  // The copy carries the lower entries too, not just the top.
  EXPECT_TRUE(copy.Pop().equal(b));
}

TEST(MatrixStack, PushOntoAFullStackIsRefused) {
  MatrixStack s;
  Matrix4D t;
  t.translation(1, 0, 0);
  // Each push composes with the top, so the steps of 1 along x add up to 128 at the full stack.
  for (int i = 0; i < MatrixStack::kCapacity; ++i) s.Push(t, false);
  EXPECT_TRUE(testing_support::TakeAssertions().empty());
  EXPECT_EQ(s.GetCount(), 128);
  const Matrix4D top = s.Top();
  // A null matrix pushed as absolute would be plain to see if it replaced the top. The refusal
  // raises one assertion and changes neither the count nor the top.
  s.Push(Matrix4D::null, true);
  EXPECT_EQ(testing_support::TakeAssertions().size(), 1u);
  EXPECT_EQ(s.GetCount(), 128);
  EXPECT_TRUE(s.Top().equal(top));
  EXPECT_FLOAT_EQ(top.m[3][0], 128.0f);
}

TEST(Matrix3D, TextForm) {
  testing_support::ScratchDir dir;
  FILE* f = std::fopen((dir / "m.txt").c_str(), "w");
  ASSERT_TRUE(f);
  Matrix3D::identity.txtSave(f, "R");
  // A null name leaves nothing before the equals sign.
  Matrix3D(1, 2, 3, 4, 5, 6, 7, 8, -9).txtSave(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(dir.Read("m.txt"),
            "R={\n{1.00000000, 0.00000000, 0.00000000}, \n{0.00000000, 1.00000000, 0.00000000}, \n"
            "{0.00000000, 0.00000000, 1.00000000} \n}\n"
            "={\n{1.00000000, 2.00000000, 3.00000000}, \n{4.00000000, 5.00000000, 6.00000000}, \n"
            "{7.00000000, 8.00000000, -9.00000000} \n}\n");
}
}  // namespace
