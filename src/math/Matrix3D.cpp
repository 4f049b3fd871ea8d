/*
 * Composes a rotation from three angles and recovers them, inverts matrices and prints them. Both
 * inverse methods drop the bool of InvertMatrix3D and return the determinant, which the caller has
 * to test.
 */
#include "math/Matrix3D.h"

#include <algorithm>
#include <cmath>

void Matrix3D::rotation(float ax, float ay, float az) {
  Matrix3D rx, ry, rz;
  rx.rotationYZ(std::cos(ax), std::sin(ax));
  ry.rotationXZ(std::cos(ay), std::sin(ay));
  rz.rotationXY(std::cos(az), std::sin(az));
  Matrix3D t;
  t.mul(rx, ry);
  mul(t, rz);
}

bool InvertMatrix3D(Matrix3D& mat, float* det) {
  auto& m = mat.m;
  const float c00 = m[1][1] * m[2][2] - m[2][1] * m[1][2];
  const float c01 = m[2][0] * m[1][2] - m[1][0] * m[2][2];
  const float c02 = m[1][0] * m[2][1] - m[2][0] * m[1][1];
  const float d = c00 * m[0][0] + c01 * m[0][1] + c02 * m[0][2];
  *det = d;
  // The threshold is absolute, so small scales count as singular: a uniform scale of 0.0001 has
  // determinant 1e-12 and is refused.
  if (std::fabs(d) < 1e-11f) return false;
  // Built apart because each element is computed from the old values of mat.
  Matrix3D r;
  // Adjugate (transposed cofactors) divided by the determinant.
  r.m[0][0] = c00 / d;
  r.m[1][0] = c01 / d;
  r.m[2][0] = c02 / d;
  r.m[0][1] = (m[2][1] * m[0][2] - m[0][1] * m[2][2]) / d;
  r.m[1][1] = (m[0][0] * m[2][2] - m[2][0] * m[0][2]) / d;
  r.m[2][1] = (m[2][0] * m[0][1] - m[0][0] * m[2][1]) / d;
  r.m[0][2] = (m[0][1] * m[1][2] - m[1][1] * m[0][2]) / d;
  r.m[1][2] = (m[1][0] * m[0][2] - m[0][0] * m[1][2]) / d;
  r.m[2][2] = (m[0][0] * m[1][1] - m[1][0] * m[0][1]) / d;
  mat = r;
  return true;
}

float Matrix3D::inverse(const Matrix3D& a) {
  *this = a;
  return inverse();
}

float Matrix3D::inverse() {
  float d;
  InvertMatrix3D(*this, &d);
  return d;
}

Vector3D Matrix3D::EulerXYZ() const {
  // Rounding can push this element, -sin(ay), just past 1, where asin would give NaN.
  const float v = std::clamp(m[0][2], -1.0f, 1.0f);
  const float b = std::asin(v);
  float a, c;
  if (b >= 1.5707964f) {
    // At this pole only ax + az is determined, so ax takes the whole sum; at the other it takes ax
    // - az.
    a = std::atan2(m[1][0], m[1][1]);
    c = 0.0f;
  } else if (b <= -1.5707964f) {
    a = -std::atan2(m[1][0], m[1][1]);
    c = 0.0f;
  } else {
    a = std::atan2(-m[1][2], m[2][2]);
    c = std::atan2(-m[0][1], m[0][0]);
  }
  // a, b and c hold the negated angles.
  return Vector3D(-a, -b, -c);
}

void Matrix3D::txtSave(FILE* f, const char* name) const {
  std::fprintf(f,
               "%s={\n{%-8.8f, %-8.8f, %-8.8f}, \n{%-8.8f, %-8.8f, %-8.8f}, \n{%-8.8f, %-8.8f, %-8.8f} \n}\n",
               name ? name : "", m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
}
