// The comms runtime's float vectors: cVec2, cVec3 (three floats, the layout of the engine's Vector3D) and
// cVec4, the fixed-size template comms::cVector<T, Dim>, and the process-wide vector constants.
// Value types for per-vertex loops: plain floats, no allocation, no virtual functions; a default-constructed
// vector is zero. Angles are degrees unless a function says radians.
#pragma once
#include <cmath>

#include "platform/win/Assert.h"

namespace comms {

class cStr;
struct cAngles;
struct cMat3;
struct cMat4;

struct cVec2 {
  float x = 0, y = 0;

  constexpr cVec2() = default;
  constexpr cVec2(float x_, float y_) : x(x_), y(y_) {}

  constexpr cVec2 operator+(const cVec2& b) const { return {x + b.x, y + b.y}; }
  constexpr cVec2 operator-(const cVec2& b) const { return {x - b.x, y - b.y}; }
  constexpr cVec2 operator-() const { return {-x, -y}; }
  constexpr cVec2 operator*(float s) const { return {x * s, y * s}; }
  cVec2& operator+=(const cVec2& b) {
    x += b.x;
    y += b.y;
    return *this;
  }
  cVec2& operator-=(const cVec2& b) {
    x -= b.x;
    y -= b.y;
    return *this;
  }
  cVec2& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  constexpr bool operator==(const cVec2&) const = default;

  constexpr float Dot(const cVec2& b) const { return x * b.x + y * b.y; }
  float LengthSq() const { return x * x + y * y; }
  float Length() const { return std::sqrt(x * x + y * y); }

  // The components with `decimals` decimals, separated by " " (defined with the string functions).
  cStr Format(int decimals) const;
  // Direction angle in degrees, 0 to 360 (atan2(y, x), plus 360 when negative); 0 for the zero vector.
  float Angle() const;
  // Squared distance from this point to the segment a-b. `t` (optional) receives the unclamped parameter
  // of the nearest point on the line, 0.5 when the segment is shorter than 0.001.
  float DistanceToSegmentSq(const cVec2& a, const cVec2& b, float* t) const;
};

struct cVec3 {
  float x = 0, y = 0, z = 0;

  constexpr cVec3() = default;
  constexpr cVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  constexpr cVec3 operator+(const cVec3& b) const { return {x + b.x, y + b.y, z + b.z}; }
  constexpr cVec3 operator-(const cVec3& b) const { return {x - b.x, y - b.y, z - b.z}; }
  constexpr cVec3 operator-() const { return {-x, -y, -z}; }
  constexpr cVec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  cVec3& operator+=(const cVec3& b) {
    x += b.x;
    y += b.y;
    z += b.z;
    return *this;
  }
  cVec3& operator-=(const cVec3& b) {
    x -= b.x;
    y -= b.y;
    z -= b.z;
    return *this;
  }
  cVec3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  constexpr bool operator==(const cVec3&) const = default;

  float& operator[](int i) { return (&x)[i]; }
  const float& operator[](int i) const { return (&x)[i]; }

  constexpr float Dot(const cVec3& b) const { return x * b.x + y * b.y + z * b.z; }
  float LengthSq() const { return x * x + y * y + z * z; }
  float Length() const { return std::sqrt(x * x + y * y + z * z); }

  // Scales to unit length in place and returns the former length; a zero vector is left as it is (0).
  float Normalize() {
    const float len = Length();
    if (len > 0) {
      const float k = 1.0f / len;
      x *= k;
      y *= k;
      z *= k;
    }
    return len;
  }
  // Like Normalize, but a vector shorter than 0.001 becomes `fallback` and 0 is returned.
  float NormalizeOr(const cVec3& fallback) {
    const float len = Length();
    if (len < 0.001f) {
      *this = fallback;
      return 0;
    }
    const float k = 1.0f / len;
    x *= k;
    y *= k;
    z *= k;
    return len;
  }
  cVec3 GetNormalized() const {
    cVec3 v = *this;
    v.Normalize();
    return v;
  }

  // The components with `decimals` decimals, separated by " " (defined with the string functions).
  cStr Format(int decimals) const;

  // this := this · M (row vector times matrix).
  void MulMat3(const cMat3& m);
  // this := (this, 1) · M with the homogeneous divide, skipped when |w - 1| <= 0.001.
  void TransformCoord(const cMat4& m);
  // this := this · (upper 3x3 of M): no translation, no renormalisation.
  void TransformNormal(const cMat4& m);
  // |x² + y² + z² - 1| is within the tolerance.
  bool IsNormalized(float tolerance) const { return tolerance >= std::fabs(x * x + y * y + z * z - 1); }

  // Elevation as a negative angle in degrees (see cGeometry.cpp for the conventions of the two below).
  float Pitch() const;
  cAngles ToAngles() const;
  // Radius, azimuth about +Y from +Z towards +X and polar angle from +Y, in radians; for a vector shorter
  // than 0.001 only the radius (0) is written, and for one on the Y axis the azimuth is 0.
  void ToSpherical(float* r, float* azimuth, float* polar) const;
  // Zeroes components within 0.001 of 0 and snaps those within 0.001 of +-1; true when any matched.
  bool ZeroTiny();
  // Makes a vector lying on or next to a coordinate axis exactly that unit axis; true when it changed.
  bool SnapToAxis();
  // Two unit vectors perpendicular to this direction and to each other.
  void OrthoBasis(cVec3* u, cVec3* v) const;
  cVec3 Perpendicular() const;
};

struct cVec4 {
  float x = 0, y = 0, z = 0, w = 0;

  constexpr cVec4() = default;
  constexpr cVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr bool operator==(const cVec4&) const = default;
};

constexpr cVec3 operator*(float s, const cVec3& v) { return v * s; }
constexpr cVec2 operator*(float s, const cVec2& v) { return v * s; }

// out := a x b (out may be a or b).
inline void cVec3Cross(cVec3& out, const cVec3& a, const cVec3& b) {
  out = cVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// out := v / |v|; a zero vector is copied as it is.
inline void cVec3Normalize(cVec3& out, const cVec3& v) {
  out = v;
  out.Normalize();
}
inline cVec3 cVec3Scale(float s, const cVec3& v) { return {s * v.x, s * v.y, s * v.z}; }
inline float cVec3Dot(const cVec3& a, const cVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// v reflected at the plane of the unit normal n: v - 2 (v . n) n.
inline cVec3 cVec3Reflect(const cVec3& v, const cVec3& n) { return v - n * (2 * cVec3Dot(v, n)); }
// Component-wise product.
inline cVec4 cVec4Modulate(const cVec4& a, const cVec4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
// Every component lies within the finite float range (NaN and both infinities fail).
inline bool cVec2IsFinite(const float* v) {
  for (int i = 0; i < 2; ++i)
    if (!(v[i] >= -3.4028235e38f && v[i] <= 3.4028235e38f)) return false;
  return true;
}
inline bool cVec3IsFinite(const float* v) {
  for (int i = 0; i < 3; ++i)
    if (!(v[i] >= -3.4028235e38f && v[i] <= 3.4028235e38f)) return false;
  return true;
}
// out := (p, 1) · M with the divide of cVec3::TransformCoord; out := v · (upper 3x3 of M).
void cVec3TransformCoord(cVec3& out, const cVec3& p, const cMat4& m);
void cVec3TransformNormal(cVec3& out, const cVec3& v, const cMat4& m);
// v · M for a 3x3 matrix.
cVec3 cVec3MulMat3(const cVec3& v, const cMat3& m);
inline float cVec3Distance(const cVec3& a, const cVec3& b) { return (a - b).Length(); }
inline void cVec3Midpoint(cVec3& out, const cVec3& a, const cVec3& b) { out = (a + b) * 0.5f; }
inline float cVec2Distance(const cVec2& a, const cVec2& b) { return (a - b).Length(); }
inline cVec3 cVec3Min(const cVec3& a, const cVec3& b) {
  return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
inline cVec3 cVec3Max(const cVec3& a, const cVec3& b) {
  return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}
// Angle between two directions in degrees, 0..180; 0 when either has no length.
float cVec3AngleBetween(const cVec3& a, const cVec3& b);

// Process-wide vector constants; 1e30 is the float 1.0000000150474662e30.
inline constexpr cVec2 cVec2Zero{0, 0};
inline constexpr cVec2 cVec2One{1, 1};
inline constexpr cVec2 cVec2Huge{1e30f, 1e30f};
inline constexpr cVec2 cVec2AxisX{1, 0};
inline constexpr cVec2 cVec2AxisY{0, 1};
inline constexpr cVec2 cVec2NegAxisX{-1, 0};
inline constexpr cVec2 cVec2NegAxisY{0, -1};
inline constexpr cVec3 cVec3Zero{0, 0, 0};
inline constexpr cVec3 cVec3One{1, 1, 1};
inline constexpr cVec3 cVec3Huge{1e30f, 1e30f, 1e30f};
inline constexpr cVec3 cVec3AxisX{1, 0, 0};
inline constexpr cVec3 cVec3AxisY{0, 1, 0};
inline constexpr cVec3 cVec3AxisZ{0, 0, 1};
inline constexpr cVec3 cVec3NegAxisX{-1, 0, 0};
inline constexpr cVec3 cVec3NegAxisY{0, -1, 0};
inline constexpr cVec3 cVec3NegAxisZ{0, 0, -1};
inline constexpr cVec4 cVec4Zero{0, 0, 0, 0};
inline constexpr cVec4 cVec4One{1, 1, 1, 1};
inline constexpr cVec4 cVec4Huge{1e30f, 1e30f, 1e30f, 1e30f};
inline constexpr cVec4 cVec4AxisX{1, 0, 0, 0};
inline constexpr cVec4 cVec4AxisY{0, 1, 0, 0};
inline constexpr cVec4 cVec4AxisZ{0, 0, 1, 0};
inline constexpr cVec4 cVec4AxisW{0, 0, 0, 1};
inline constexpr cVec4 cVec4NegAxisX{-1, 0, 0, 0};
inline constexpr cVec4 cVec4NegAxisY{0, -1, 0, 0};
inline constexpr cVec4 cVec4NegAxisZ{0, 0, -1, 0};
inline constexpr cVec4 cVec4NegAxisW{0, 0, 0, -1};

// Dim elements of T in order (the curve tool's five-float keys are cVector<float, 5>). An index outside
// 0..Dim-1 is reported and element 0 is used instead.
template <class T, int Dim>
struct cVector {
  static_assert(Dim > 0);
  T v[Dim]{};

  T& operator[](int index) {
    if (!MV_ASSERT(index >= 0 && index < Dim)) return v[0];
    return v[index];
  }
  const T& operator[](int index) const {
    if (!MV_ASSERT(index >= 0 && index < Dim)) return v[0];
    return v[index];
  }
  cVector& operator=(const cVector& other) {
    for (int i = 0; i < Dim; ++i) (*this)[i] = other[i];
    return *this;
  }
  cVector() = default;
  cVector(const cVector& other) = default;

  // Component-wise sums and differences, products and quotients with a scalar (spline values).
  cVector& operator+=(const cVector& b) {
    for (int i = 0; i < Dim; ++i) v[i] += b.v[i];
    return *this;
  }
  cVector& operator-=(const cVector& b) {
    for (int i = 0; i < Dim; ++i) v[i] -= b.v[i];
    return *this;
  }
  cVector& operator*=(T s) {
    for (int i = 0; i < Dim; ++i) v[i] *= s;
    return *this;
  }
  cVector operator+(const cVector& b) const { return cVector(*this) += b; }
  cVector operator-(const cVector& b) const { return cVector(*this) -= b; }
  cVector operator*(T s) const { return cVector(*this) *= s; }
  cVector operator/(T s) const {
    cVector r(*this);
    for (int i = 0; i < Dim; ++i) r.v[i] /= s;
    return r;
  }
  friend cVector operator*(T s, const cVector& a) { return a * s; }
};

}  // namespace comms
