/*
 * Builds rotations from axes, angles, direction pairs and matrices, and blends between two of
 * them. The axis conversions and the blends work directly on the four components, while the matrix
 * forms all end in the 3x3 FromMatrix. Euler angles are read back by going through a matrix.
 */
#include "math/Quaternion.h"

#include <cmath>

#include "math/Matrix3D.h"
#include "math/Matrix4D.h"

// Zeroing first matters because FromMatrix can return without writing, which would otherwise leave
// the members unset.
Quaternion::Quaternion(const Matrix3D& m) : Quaternion() { FromMatrix(m); }

void Quaternion::FromAxisAngle(const Vector3D& axis, float angle) {
  Vector3D v = axis;
  v.normalize();
  const float half = angle * 0.5f;
  v *= std::sin(half);
  x = v.x;
  y = v.y;
  z = v.z;
  s = std::cos(half);
  normalize();
}

void Quaternion::ToAxisAngle(Vector3D& axis, float& angle) const {
  angle = 2.0f * std::acos(s);
  axis.set(x, y, z);
  axis.normalize();
}

// The three half-angle quaternions multiplied out, so the result has unit length without
// normalising. With a = b = 0 it reduces to x = sin(c/2), s = cos(c/2).
void Quaternion::FromEulerAngles(float a, float b, float c) {
  const float sa = std::sin(a * 0.5f), ca = std::cos(a * 0.5f);
  const float sb = std::sin(b * 0.5f), cb = std::cos(b * 0.5f);
  const float sc = std::sin(c * 0.5f), cc = std::cos(c * 0.5f);
  s = cc * ca * cb + sc * sa * sb;
  x = sc * ca * cb - cc * sa * sb;
  y = cc * sa * cb + sc * ca * sb;
  z = cc * ca * sb - sc * sa * cb;
}

void Quaternion::AxisToAxis(const Vector3D& from, const Vector3D& to) {
  Vector3D a = from, b = to;
  a.normalize();
  b.normalize();
  // The half-way direction lies at half the turn from a, so a.h is the half angle's cosine and a x
  // h the axis times its sine; no trigonometry is needed. From x to y, h = (0.707, 0.707, 0) gives
  // z = s = 0.707, a quarter turn.
  Vector3D h = a + b;
  h.normalize();
  Vector3D v;
  v.cross(a, h);
  x = v.x;
  y = v.y;
  z = v.z;
  s = a.dot(h);
}

void Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t, bool shortest) {
  Quaternion bp = b;
  float d = a.dot(b);
  if (d < 0.0f && shortest) {
    d = -d;
    bp.reverse();
  }
  // Keeps sin(theta) from vanishing as d nears 1, and keeps a d rounded above 1 away from acos.
  if (1.0f - d > 1e-6f) {
    const float theta = std::acos(d);
    const float k = 1.0f / std::sin(theta);
    const float w0 = std::sin((1.0f - t) * theta);
    const float w1 = std::sin(t * theta);
    // Each component reads only its own counterpart in a, and b was copied, so this may be either
    // input.
    x = (w0 * a.x + w1 * bp.x) * k;
    y = (w0 * a.y + w1 * bp.y) * k;
    z = (w0 * a.z + w1 * bp.z) * k;
    s = (w0 * a.s + w1 * bp.s) * k;
  } else {
    // Nearly equal rotations (or a non-number): plain linear blend.
    x = (1.0f - t) * a.x + t * bp.x;
    y = (1.0f - t) * a.y + t * bp.y;
    z = (1.0f - t) * a.z + t * bp.z;
    s = (1.0f - t) * a.s + t * bp.s;
  }
}

void Quaternion::Nlerp(const Quaternion& a, const Quaternion& b, float t, bool shortest) {
  const Quaternion ac = a;  // this may be a
  const float d = ac.dot(b);
  *this = b;
  if (d < 0.0f && shortest) reverse();
  *this -= ac;
  *this *= t;
  *this += ac;
  normalize();
}

void Quaternion::FromMatrix(const Matrix3D& mat) {
  const auto& m = mat.m;
  const float t = m[0][0] + m[1][1] + m[2][2];
  // The trace of a rotation is 4s^2 - 1, so r is 2s and k is 1/(4s). The identity has t = 3, r =
  // 2, s = 1.
  if (t > 0.0f) {
    const float r = std::sqrt(t + 1.0f);
    s = r * 0.5f;
    const float k = 0.5f / r;
    x = (m[1][2] - m[2][1]) * k;
    y = (m[2][0] - m[0][2]) * k;
    z = (m[0][1] - m[1][0]) * k;
    return;
  }
  // With s small, solve for the largest of x, y, z instead, so that the divisor stays large. A
  // half turn about x has diagonal (1, -1, -1), giving r = 2 and x = 1.
  float d = m[0][0];
  if (m[1][1] > d) d = m[1][1];
  if (m[2][2] > d) d = m[2][2];
  if (m[0][0] == d) {
    const float r = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);
    x = 0.5f * r;
    const float k = r > 1e-11f ? 0.5f / r : r;
    y = (m[0][1] + m[1][0]) * k;
    z = (m[0][2] + m[2][0]) * k;
    s = (m[1][2] - m[2][1]) * k;
  } else if (m[1][1] == d) {
    const float r = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);
    y = 0.5f * r;
    const float k = r > 1e-11f ? 0.5f / r : r;
    x = (m[0][1] + m[1][0]) * k;
    z = (m[1][2] + m[2][1]) * k;
    s = (m[2][0] - m[0][2]) * k;
  } else if (m[2][2] == d) {
    const float r = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);
    z = 0.5f * r;
    const float k = r > 1e-11f ? 0.5f / r : r;
    x = (m[0][2] + m[2][0]) * k;
    y = (m[1][2] + m[2][1]) * k;
    s = (m[0][1] - m[1][0]) * k;
  }
  // None equal to the largest (a non-number on the diagonal): left unchanged.
}

void Quaternion::FromMatrix(const Matrix4D& m) { FromMatrix(Matrix3D(m)); }

Vector3D Quaternion::EulerXYZ() const { return Matrix3D(*this).EulerXYZ(); }
