// Quaternion: the rotation type. Four floats, the vector part x, y, z (laid out as a Vector3D) and the scalar
// s last. A unit quaternion (v*sin(a/2), cos(a/2)) is the rotation by a radians about the unit axis v,
// counter-clockwise seen from the tip of the axis. The matrix of q1*q2 applies q2 first.
// The default constructor gives (0, 0, 0, 0), which is not the identity.
// Conversions with matrices are defined in Matrix3D.h / Matrix3D.cpp.
#pragma once
#include <cmath>

#include "math/Vector3D.h"

class Matrix3D;
class Matrix4D;

class Quaternion {
 public:
  float x, y, z, s;

  constexpr Quaternion() : x(0), y(0), z(0), s(0) {}
  constexpr Quaternion(float px, float py, float pz, float ps) : x(px), y(py), z(pz), s(ps) {}
  // The quaternion of a rotation matrix (FromMatrix), starting from zero.
  explicit Quaternion(const Matrix3D& m);

  void setIdentity() { x = y = z = 0.0f; s = 1.0f; }

  // s = cos(angle/2), v = the normalised axis (a zero axis stays zero) times sin(angle/2), then normalised.
  void FromAxisAngle(const Vector3D& axis, float angle);
  // angle = 2*acos(s), axis = v normalised (zero when v is zero).
  void ToAxisAngle(Vector3D& axis, float& angle) const;
  // The rotation c about x first, then a about y, then b about z.
  void FromEulerAngles(float a, float b, float c);
  // The shortest rotation turning the direction of from into that of to; zero for opposite directions.
  void AxisToAxis(const Vector3D& from, const Vector3D& to);

  void conjugate(const Quaternion& q) { x = -q.x; y = -q.y; z = -q.z; s = q.s; }
  void conjugate() { x = -x; y = -y; z = -z; }
  // Negates all four (the same rotation).
  void reverse() { x = -x; y = -y; z = -z; s = -s; }

  // Hamilton product this*q: as rotations q is applied first, the old this second.
  Quaternion& operator*=(const Quaternion& q) {
    const float nx = y * q.z - z * q.y + x * q.s + q.x * s;
    const float ny = z * q.x - x * q.z + y * q.s + q.y * s;
    const float nz = x * q.y - y * q.x + z * q.s + q.z * s;
    const float ns = s * q.s - (x * q.x + y * q.y + z * q.z);
    x = nx;
    y = ny;
    z = nz;
    s = ns;
    return *this;
  }
  Quaternion& operator*=(float f) { x *= f; y *= f; z *= f; s *= f; return *this; }
  void operator+=(const Quaternion& q) { x += q.x; y += q.y; z += q.z; s += q.s; }
  void operator-=(const Quaternion& q) { x -= q.x; y -= q.y; z -= q.z; s -= q.s; }

  float dot(const Quaternion& q) const { return x * q.x + y * q.y + z * q.z + s * q.s; }
  float norm2() const { return dot(*this); }
  float norm() const { return std::sqrt(norm2()); }
  // Divides by the length when abs(length) > 1e-11.
  void normalize() {
    const float n = norm();
    if (std::fabs(n) > 1e-11f) {
      x /= n;
      y /= n;
      z /= n;
      s /= n;
    }
  }
  bool InSameHemisphere(const Quaternion& q) const { return dot(q) >= 0.0f; }
  // x, y, z within 0.00001 and s within 1e-11 (q and -q differ).
  bool operator==(const Quaternion& q) const {
    return std::fabs(x - q.x) < 0.00001f && std::fabs(y - q.y) < 0.00001f && std::fabs(z - q.z) < 0.00001f &&
           std::fabs(s - q.s) < 1e-11f;
  }

  // Spherical interpolation from a (t = 0) to b (t = 1); with shortest, b is negated first when a.b < 0.
  // this may be a or b.
  void Slerp(const Quaternion& a, const Quaternion& b, float t, bool shortest);
  // a + t*(b - a), normalised; with shortest, b is negated first when a.b < 0. this may be a or b.
  void Nlerp(const Quaternion& a, const Quaternion& b, float t, bool shortest);

  void FromMatrix(const Matrix3D& m);
  void FromMatrix(const Matrix4D& m);  // on the upper-left 3x3
  // Euler angles (x, y, z) of the rotation, as Matrix3D::EulerXYZ reports them.
  Vector3D EulerXYZ() const;

  static const Quaternion identity;
};

inline const Quaternion Quaternion::identity{0.0f, 0.0f, 0.0f, 1.0f};
