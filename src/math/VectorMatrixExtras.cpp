/*
 * Packs directions into colours, projects vectors onto a tangent frame, and inverts, factorises
 * and prints 4x4 matrices; it also builds the matrix that flattens points onto a plane. The
 * inverse without an argument copies its matrix and calls the one that takes a source. The
 * quaternion form of Factorize runs the Matrix3D form first and converts the rotation that comes
 * out.
 */
#include "math/VectorMatrixExtras.h"

#include <cmath>
#include <cstdio>

#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "math/Plane.h"
#include "math/Quaternion.h"

namespace {
// Truncated toward zero, clamped to 0..255 (a non-number counts as 0).
uint32_t ColorByte(float v) {
  // The negated test also catches NaN, for which every ordered comparison is false; casting NaN or
  // a negative value of -1 or below to an unsigned type would be undefined.
  if (!(v >= 0.0f)) return 0;
  if (v >= 256.0f) return 255;
  return static_cast<uint32_t>(v);
}
}  // namespace

uint32_t VectorToColor(const Vector3D& v, float alpha) {
  // Maps -1, 0 and 1 to 1, 128 and 255. The direction (0, 0, 1) with alpha 1 packs to 0xFF8080FF.
  const uint32_t r = ColorByte(v.x * 127.0f + 128.0f);
  const uint32_t g = ColorByte(v.y * 127.0f + 128.0f);
  const uint32_t b = ColorByte(v.z * 127.0f + 128.0f);
  const uint32_t a = ColorByte(alpha * 255.0f);
  return a << 24 | r << 16 | g << 8 | b;
}

Vector3D ToTangentSpace(const Vector3D& v, const Vector3D& a, const Vector3D& b) {
  Vector3D n, bp;
  // With a = oX and b = oY, n is oZ and bp is oY, so v = (1, 2, 3) becomes (2, 3, 1). If a x b is
  // zero, n and bp stay zero and only the third component can differ from zero.
  n.cross(a, b);
  n.normalize();
  bp.cross(n, a);
  bp.normalize();
  Vector3D ap = a;
  ap.normalize();
  return Vector3D(v.dot(bp), v.dot(n), v.dot(ap));
}

float Matrix4D::inverse(const Matrix4D& a) {
  const float* s = a.getBuf();
  // 2x2 minors of the upper and lower row pairs.
  const float s0 = s[0] * s[5] - s[4] * s[1];
  const float s1 = s[0] * s[6] - s[4] * s[2];
  const float s2 = s[0] * s[7] - s[4] * s[3];
  const float s3 = s[1] * s[6] - s[5] * s[2];
  const float s4 = s[1] * s[7] - s[5] * s[3];
  const float s5 = s[2] * s[7] - s[6] * s[3];
  const float c5 = s[10] * s[15] - s[14] * s[11];
  const float c4 = s[9] * s[15] - s[13] * s[11];
  const float c3 = s[9] * s[14] - s[13] * s[10];
  const float c2 = s[8] * s[15] - s[12] * s[11];
  const float c1 = s[8] * s[14] - s[12] * s[10];
  const float c0 = s[8] * s[13] - s[12] * s[9];
  // Expansion over row pairs: each minor of the upper two rows times the complementary minor of
  // the lower two, with alternating sign by column pair.
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // A singular matrix has no inverse: this keeps its value and the small determinant tells the caller.
  if (std::fabs(det) < 1e-11f) return det;
  const float k = 1.0f / det;
  // The results gather in r and are stored only at the end, so a may be this same matrix: every
  // entry still reads unchanged source values.
  float r[16];
  r[0] = (s[5] * c5 - s[6] * c4 + s[7] * c3) * k;
  r[1] = (-s[1] * c5 + s[2] * c4 - s[3] * c3) * k;
  r[2] = (s[13] * s5 - s[14] * s4 + s[15] * s3) * k;
  r[3] = (-s[9] * s5 + s[10] * s4 - s[11] * s3) * k;
  r[4] = (-s[4] * c5 + s[6] * c2 - s[7] * c1) * k;
  r[5] = (s[0] * c5 - s[2] * c2 + s[3] * c1) * k;
  r[6] = (-s[12] * s5 + s[14] * s2 - s[15] * s1) * k;
  r[7] = (s[8] * s5 - s[10] * s2 + s[11] * s1) * k;
  r[8] = (s[4] * c4 - s[5] * c2 + s[7] * c0) * k;
  r[9] = (-s[0] * c4 + s[1] * c2 - s[3] * c0) * k;
  r[10] = (s[12] * s4 - s[13] * s2 + s[15] * s0) * k;
  r[11] = (-s[8] * s4 + s[9] * s2 - s[11] * s0) * k;
  r[12] = (-s[4] * c3 + s[5] * c1 - s[6] * c0) * k;
  r[13] = (s[0] * c3 - s[1] * c1 + s[2] * c0) * k;
  r[14] = (-s[12] * s3 + s[13] * s1 - s[14] * s0) * k;
  r[15] = (s[8] * s3 - s[9] * s1 + s[10] * s0) * k;
  float* d = getBuf();
  for (int i = 0; i < 16; ++i) d[i] = r[i];
  return det;
}

float Matrix4D::inverse() {
  const Matrix4D c = *this;
  return inverse(c);
}

void Matrix4D::Factorize(Vector3D& scale, Matrix3D& rotation, Vector3D& translation) const {
  rotation.copy(*this);
  // normalize returns the length from before the division, so a scale is not negative and a
  // mirroring stays in the rotation. A zero vector gives scale 0 and remains zero.
  scale.x = rotation.getV0().normalize();
  scale.y = rotation.getV1().normalize();
  scale.z = rotation.getV2().normalize();
  translation = getTranslation();
}

void Matrix4D::Factorize(Vector3D& scale, Quaternion& rotation, Vector3D& translation) const {
  Matrix3D r;
  Factorize(scale, r, translation);
  rotation.FromMatrix(r);
}

void Matrix4D::ShadowTM(const Plane& p, const Vector4D& l) {
  // A point x maps to k*x - (p.x)*l, which lies on the plane: p.(k*x - (p.x)*l) = k(p.x) - (p.x)k = 0.
  const float pc[4] = {p.a, p.b, p.c, p.d}, lc[4] = {l.x, l.y, l.z, l.w};
  // For the plane y = 0 and l = (1, 2, 0, 0), k is 2 and the point (0, 4, 0, 1) maps to (-4, 0, 0,
  // 2), which is (-2, 0, 0) after division by w.
  const float k = p.asVector().dot(l);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = (i == j ? k : 0.0f) - pc[i] * lc[j];
}

void Matrix4D::txtSave(FILE* f, const char* name) const {
  std::fprintf(f,
               "%s={\n{%-8.8f, %-8.8f, %-8.8f, %-8.8f}, \n{%-8.8f, %-8.8f, %-8.8f, %-8.8f}, \n"
               "{%-8.8f, %-8.8f, %-8.8f, %-8.8f}, \n{%-8.8f, %-8.8f, %-8.8f, %-8.8f} \n}\n",
               name ? name : "", m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3], m[2][0],
               m[2][1], m[2][2], m[2][3], m[3][0], m[3][1], m[3][2], m[3][3]);
}
