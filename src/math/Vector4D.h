// Vector4D: four single-precision floats (x, y, z, w), consecutive, so that four of them are the rows of a
// Matrix4D and one of them the coefficients of a Plane. Homogeneous points, plane coefficients, colours.
// The default constructor and the three-float constructor leave the unset components as they are.
#pragma once
#include <cmath>
#include <cstdio>

#include "math/Vector3D.h"

class Matrix4D;

class Vector4D {
 public:
  float x, y, z, w;

  Vector4D() = default;
  // w is not set.
  constexpr Vector4D(float px, float py, float pz) : x(px), y(py), z(pz) {}
  constexpr Vector4D(float px, float py, float pz, float pw) : x(px), y(py), z(pz), w(pw) {}
  constexpr Vector4D(const Vector3D& v, float pw) : x(v.x), y(v.y), z(v.z), w(pw) {}

  Vector4D& copy(const Vector4D& v) { *this = v; return *this; }
  // (v, 1): w becomes 1.
  Vector4D& operator=(const Vector3D& v) { x = v.x; y = v.y; z = v.z; w = 1.0f; return *this; }
  void set(float px, float py, float pz, float pw) { x = px; y = py; z = pz; w = pw; }
  // w becomes 1.
  void set(float px, float py, float pz) { x = px; y = py; z = pz; w = 1.0f; }

  void add(const Vector4D& a) { x += a.x; y += a.y; z += a.z; w += a.w; }
  void sub(const Vector4D& a) { x -= a.x; y -= a.y; z -= a.z; w -= a.w; }
  void add(const Vector4D& a, const Vector4D& b) { x = a.x + b.x; y = a.y + b.y; z = a.z + b.z; w = a.w + b.w; }
  void sub(const Vector4D& a, const Vector4D& b) { x = a.x - b.x; y = a.y - b.y; z = a.z - b.z; w = a.w - b.w; }
  Vector4D& operator+=(const Vector4D& v) { add(v); return *this; }
  Vector4D& operator-=(const Vector4D& v) { sub(v); return *this; }
  Vector4D& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
  Vector4D& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }

  float dot(const Vector4D& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
  float mul(const Vector4D& v) const { return dot(v); }
  float norm2() const { return dot(*this); }
  float norm() const { return std::sqrt(norm2()); }
  float distance(const Vector4D& v) const {
    const float dx = x - v.x, dy = y - v.y, dz = z - v.z, dw = w - v.w;
    return std::sqrt(dx * dx + dy * dy + dz * dz + dw * dw);
  }

  // x, y, z = the 3D cross product of a's and b's x, y, z; w untouched.
  void cross(const Vector4D& a, const Vector4D& b) {
    const float cx = a.y * b.z - a.z * b.y;
    const float cy = a.z * b.x - a.x * b.z;
    const float cz = a.x * b.y - a.y * b.x;
    x = cx;
    y = cy;
    z = cz;
  }

  // All four divided by the four-component length when it is greater than 0.
  void normalize() {
    const float len = norm();
    if (len > 0.0f) {
      x /= len;
      y /= len;
      z /= len;
      w /= len;
    }
  }
  // x, y, z divided by w and w set to 1, when abs(w) > 1e-11.
  void normW() {
    if (std::fabs(w) > 1e-11f) {
      x /= w;
      y /= w;
      z /= w;
      w = 1.0f;
    }
  }

  // Negates x, y, z; w keeps its value.
  void reverse() { x = -x; y = -y; z = -z; }
  void reverse(const Vector4D& v) { x = -v.x; y = -v.y; z = -v.z; w = v.w; }

  bool isEqual(const Vector4D& v, float eps) const {
    return std::fabs(x - v.x) < eps && std::fabs(y - v.y) < eps && std::fabs(z - v.z) < eps &&
           std::fabs(w - v.w) < eps;
  }

  // Products with matrices (defined in Matrix4D.h).
  inline Vector4D& mul(const Vector4D& v, const Matrix4D& m);  // this = v*m
  inline Vector4D& mul(const Matrix4D& m);                     // this = this*m
  inline Vector4D& operator*=(const Matrix4D& m);              // this = this*m
  inline Vector4D& mul(const Matrix4D& m, const Vector4D& v);  // this = m*v^T
  inline Vector4D& transform(const Matrix4D& m);               // this = m*this^T
  inline Vector4D& mulWeighted(const Matrix4D& m, float wt);   // this = this*m, then x, y, z times wt

  // x, y, z each drawn from its range, then w a unit draw, from the engine's generator.
  void random(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax);
  void txtSave(FILE* f) const;

  static const Vector4D oX, oY, oZ, null;
};

inline const Vector4D Vector4D::oX{1.0f, 0.0f, 0.0f, 0.0f};
inline const Vector4D Vector4D::oY{0.0f, 1.0f, 0.0f, 0.0f};
inline const Vector4D Vector4D::oZ{0.0f, 0.0f, 1.0f, 0.0f};
inline const Vector4D Vector4D::null{0.0f, 0.0f, 0.0f, 0.0f};

// Conversions of Vector3D declared with it.
inline Vector3D::Vector3D(const Vector4D& v) : x(v.x), y(v.y), z(v.z) {}
inline void Vector3D::copy(const Vector4D& v) { x = v.x; y = v.y; z = v.z; }
inline Vector3D& Vector3D::operator=(const Vector4D& v) {
  if (v.w != 1.0f && v.w > 0.000001f) {
    x = v.x / v.w;
    y = v.y / v.w;
    z = v.z / v.w;
  } else {
    x = v.x;
    y = v.y;
    z = v.z;
  }
  return *this;
}
