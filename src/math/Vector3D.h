// Vector3D: three single-precision floats (x, y, z), consecutive with nothing after them, so arrays of vectors
// can be laid over vertex data and the rows of a Matrix3D. Positions, directions, normals and float colours.
// Row vectors: a point is multiplied on the left of a matrix (p' = p*M). Angles are radians.
//
// The arithmetic is inline. Products with matrices and conversions with Vector4D are declared here and
// defined inline in Matrix3D.h, Matrix4D.h and Vector4D.h: include the header of the other type to use them.
#pragma once
#include <cmath>
#include <cstdio>

class Vector4D;
class Matrix3D;
class Matrix4D;
class AABoundBox;

class Vector3D {
 public:
  float x, y, z;

  constexpr Vector3D() : x(0), y(0), z(0) {}
  constexpr explicit Vector3D(float v) : x(v), y(v), z(v) {}
  constexpr Vector3D(float px, float py, float pz) : x(px), y(py), z(pz) {}
  // x, y, z of the 4D vector; w is ignored (never divided by).
  inline explicit Vector3D(const Vector4D& v);

  void copy(const Vector3D& v) { *this = v; }
  inline void copy(const Vector4D& v);
  // Homogeneous division, only when w differs from 1 and w > 0.000001; otherwise x, y, z as they are.
  inline Vector3D& operator=(const Vector4D& v);

  void set(float px, float py, float pz) { x = px; y = py; z = pz; }
  void zero() { x = y = z = 0.0f; }

  void add(const Vector3D& a) { x += a.x; y += a.y; z += a.z; }
  void sub(const Vector3D& a) { x -= a.x; y -= a.y; z -= a.z; }
  void add(const Vector3D& a, const Vector3D& b) { x = a.x + b.x; y = a.y + b.y; z = a.z + b.z; }
  void sub(const Vector3D& a, const Vector3D& b) { x = a.x - b.x; y = a.y - b.y; z = a.z - b.z; }

  Vector3D& operator+=(const Vector3D& v) { x += v.x; y += v.y; z += v.z; return *this; }
  Vector3D& operator-=(const Vector3D& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  Vector3D& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  Vector3D& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
  // Componentwise product.
  Vector3D& operator*=(const Vector3D& v) { x *= v.x; y *= v.y; z *= v.z; return *this; }

  void addWeighted(const Vector3D& v, float w) { x += v.x * w; y += v.y * w; z += v.z * w; }
  void addWeighted(const Vector3D& a, const Vector3D& b, float wa, float wb) {
    x = a.x * wa + b.x * wb;
    y = a.y * wa + b.y * wb;
    z = a.z * wa + b.z * wb;
  }
  // (a + b + c) times the float nearest to one third.
  void centroid(const Vector3D& a, const Vector3D& b, const Vector3D& c) {
    x = (a.x + b.x + c.x) * 0.33333334f;
    y = (a.y + b.y + c.y) * 0.33333334f;
    z = (a.z + b.z + c.z) * 0.33333334f;
  }

  void reverse() { x = -x; y = -y; z = -z; }
  void reverse(const Vector3D& v) { x = -v.x; y = -v.y; z = -v.z; }

  float dot(const Vector3D& v) const { return x * v.x + y * v.y + z * v.z; }
  // this = a x b.
  void cross(const Vector3D& a, const Vector3D& b) {
    const float cx = a.y * b.z - a.z * b.y;
    const float cy = a.z * b.x - a.x * b.z;
    const float cz = a.x * b.y - a.y * b.x;
    x = cx;
    y = cy;
    z = cz;
  }

  float norm2() const { return x * x + y * y + z * z; }
  float norm() const { return std::sqrt(norm2()); }
  float distance2(const Vector3D& v) const {
    const float dx = x - v.x, dy = y - v.y, dz = z - v.z;
    return dx * dx + dy * dy + dz * dz;
  }
  float distance(const Vector3D& v) const { return std::sqrt(distance2(v)); }

  // Divides by the length when it is greater than 0 and returns the length before the division; a zero
  // vector stays as it is and 0 is returned.
  float normalize() {
    const float len = norm();
    if (len > 0.0f) {
      x /= len;
      y /= len;
      z /= len;
    }
    return len;
  }
  float normalize_fast() { return normalize(); }

  // Every component differs from v's by strictly less than eps.
  bool isEqual(const Vector3D& v, float eps) const {
    return std::fabs(x - v.x) < eps && std::fabs(y - v.y) < eps && std::fabs(z - v.z) < eps;
  }
  // Colinearity from the x-y and x-z terms of the cross product only, relative to this vector's squared
  // length; the y-z term does not enter. A zero vector is never colinear.
  bool isColinear(const Vector3D& v, float eps) const;

  // Angle to v in radians, 0..pi (the cosine is not clamped).
  float Angle(const Vector3D& v) const;
  // The same angle measured as a full turn around ref: 2*pi - angle when (this x v) points along ref.
  float Angle(const Vector3D& v, const Vector3D& ref) const;

  // Each component to the nearest whole number, halves away from zero.
  void round();

  // theta measured from +z, phi around z from +x.
  void FromSpherical(float r, float theta, float phi);

  // c = a x b, b = c x a, then all three normalised: the frame (a, b, c) with c = a x b. False when one of
  // them (tested a, b, c) is degenerate after normalising.
  static bool orthonormalize(Vector3D& a, Vector3D& b, Vector3D& c);
  // On a = this: c = b x a, b = a x c, then all three normalised (the frame of the other handedness).
  bool orthonormalize(Vector3D& b, Vector3D& c);
  // Two unit vectors b and c perpendicular to this direction and to each other; normalises this too.
  bool CreateBasis(Vector3D& b, Vector3D& c);

  // Products with matrices (defined in Matrix3D.h and Matrix4D.h).
  inline Vector3D& operator*=(const Matrix3D& m);   // this = this*m
  inline Vector3D& mulLeft(const Matrix3D& m);      // this = m*this^T
  inline Vector3D& operator*=(const Matrix4D& m);   // as a point: translation added, no division
  inline Vector3D& mulPt(const Matrix4D& m);
  inline Vector3D& mulPt(const Vector3D& v, const Matrix4D& m);

  // Random values from the engine's generator.
  void random(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax);
  static Vector3D GetRandomPos(const AABoundBox& box);
  // A unit vector uniformly distributed on the sphere.
  static Vector3D GetRandomDir();

  // Debug output: one log message, and a text form.
  void Dump() const;
  void txtSave(FILE* f, const char* name) const;

  static const Vector3D oX, oY, oZ, null, one;
};

inline const Vector3D Vector3D::oX{1.0f, 0.0f, 0.0f};
inline const Vector3D Vector3D::oY{0.0f, 1.0f, 0.0f};
inline const Vector3D Vector3D::oZ{0.0f, 0.0f, 1.0f};
inline const Vector3D Vector3D::null{0.0f, 0.0f, 0.0f};
inline const Vector3D Vector3D::one{1.0f, 1.0f, 1.0f};

inline Vector3D operator+(const Vector3D& a, const Vector3D& b) { return Vector3D(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3D operator-(const Vector3D& a, const Vector3D& b) { return Vector3D(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3D operator*(const Vector3D& v, float s) { return Vector3D(v.x * s, v.y * s, v.z * s); }
