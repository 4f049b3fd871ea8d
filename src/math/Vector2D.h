// Vector2D: two single-precision floats (x, y) with nothing between or after them, so arrays of them can be
// laid over vertex data. A value type for per-vertex loops: the default constructor leaves the components
// unset, every operation is inline. Matrix2D is the 2x2 parameter of operator*= (four floats m0..m3).
#pragma once
#include <cmath>

struct Matrix2D {
  float m0, m1, m2, m3;
};

class Vector2D {
 public:
  float x, y;

  Vector2D() = default;
  constexpr Vector2D(float px, float py) : x(px), y(py) {}

  float dot(const Vector2D& v) const { return x * v.x + y * v.y; }
  float norm2() const { return x * x + y * y; }
  float norm() const { return std::sqrt(norm2()); }
  // Squared distance to v.
  float dist2(Vector2D v) const { return (x - v.x) * (x - v.x) + (y - v.y) * (y - v.y); }

  Vector2D& operator+=(const Vector2D& v) { x += v.x; y += v.y; return *this; }
  Vector2D& operator-=(const Vector2D& v) { x -= v.x; y -= v.y; return *this; }
  Vector2D& operator*=(float s) { x *= s; y *= s; return *this; }
  Vector2D& operator/=(float s) { x /= s; y /= s; return *this; }

  // Twice the signed area of the triangle (origin, v, this): positive when origin, v, this run
  // counter-clockwise in a y-up frame.
  float triArea(const Vector2D& v) const { return v.x * y - v.y * x; }

  // Divides by the length without testing it: a zero vector becomes non-finite.
  void normalize() {
    const float len = norm();
    x /= len;
    y /= len;
  }

  // (x, y) becomes (x*m0 + y*m1, x*m2 + y*m3).
  Vector2D& operator*=(const Matrix2D& m) {
    const float nx = x * m.m0 + y * m.m1;
    const float ny = x * m.m2 + y * m.m3;
    x = nx;
    y = ny;
    return *this;
  }
};
