/*
 * Measures angles and colinearity, rounds, converts from spherical coordinates, builds orthonormal
 * frames and prints vectors. CreateBasis picks a helper axis and passes it to the static
 * orthonormalize, which rebuilds the other two axes by cross products. Both orthonormalize forms
 * then judge their result through NormalizedOk.
 */
#include "math/Vector3D.h"

#include <cmath>

#include "engine_base/kLog.h"

bool Vector3D::isColinear(const Vector3D& v, float eps) const {
  const float len2 = norm2();
  if (len2 == 0.0f) return false;
  return (std::fabs(x * v.y - y * v.x) + std::fabs(x * v.z - z * v.x)) / len2 <= eps;
}

float Vector3D::Angle(const Vector3D& v) const { return std::acos(dot(v) / (norm() * v.norm())); }

float Vector3D::Angle(const Vector3D& v, const Vector3D& ref) const {
  const float a = Angle(v);
  Vector3D c;
  // With this = oX, v = oY and ref = oZ the cross product is oZ, so the result is 3*pi/2; with ref
  // reversed it is pi/2.
  c.cross(*this, v);
  return c.dot(ref) > 0.0f ? 6.2831855f - a : a;
}

namespace {
// Nearest whole number, halves away from zero.
float RoundHalfAway(float v) {
  float i;
  const float f = std::modf(v, &i);
  // modf keeps the sign on both parts: -2.5 splits into -2 and -0.5, then steps to -3.
  if (std::fabs(f) >= 0.5f) i += (v > 0.0f) ? 1.0f : -1.0f;
  return i;
}
}  // namespace

void Vector3D::round() {
  x = RoundHalfAway(x);
  y = RoundHalfAway(y);
  z = RoundHalfAway(z);
}

void Vector3D::FromSpherical(float r, float theta, float phi) {
  const float st = std::sin(theta);
  x = r * st * std::cos(phi);
  y = r * st * std::sin(phi);
  z = r * std::cos(theta);
}

namespace {
bool NormalizedOk(const Vector3D& a, const Vector3D& b, const Vector3D& c) {
  return a.norm2() > 1e-11f && b.norm2() > 1e-11f && c.norm2() > 1e-11f;
}
}  // namespace

bool Vector3D::orthonormalize(Vector3D& a, Vector3D& b, Vector3D& c) {
  c.cross(a, b);
  b.cross(c, a);
  a.normalize();
  b.normalize();
  c.normalize();
  return NormalizedOk(a, b, c);
}

bool Vector3D::orthonormalize(Vector3D& b, Vector3D& c) {
  c.cross(b, *this);
  b.cross(*this, c);
  normalize();
  b.normalize();
  c.normalize();
  return NormalizedOk(*this, b, c);
}

bool Vector3D::CreateBasis(Vector3D& b, Vector3D& c) {
  // An axis whose component is near zero is far from parallel to this vector, which the cross
  // product needs.
  if (std::fabs(x) < 1e-11f)
    b = oX;
  else if (std::fabs(y) < 1e-11f)
    b = oY;
  else if (std::fabs(z) < 1e-11f)
    b = oZ;
  else
    b = oX;
  c.cross(*this, b);
  orthonormalize(*this, b, c);
  return true;
}

void Vector3D::txtSave(FILE* f, const char* name) const {
  if (name)
    std::fprintf(f, "%s={ %-8.8f, %-8.8f, %-8.8f }\n", name, x, y, z);
  else
    std::fprintf(f, "={ %-8.8f, %-8.8f, %-8.8f }\n", x, y, z);
}

void Vector3D::Dump() const { Logger::Message("x: %f. y: %f. z: %f.", x, y, z); }
