// Matrix3D: nine floats, row-major (element m[r][c] is float 3r + c; row r is a Vector3D). Row vectors are
// multiplied on the left (v' = v*M) and the product A*B applies A first, then B. Rotations turn +y toward +z
// about x, +z toward +x about y and +x toward +y about z for positive angles. The default constructor leaves
// the elements unset.
#pragma once
#include <cmath>
#include <cstdio>

#include "math/Quaternion.h"
#include "math/Vector3D.h"

class Matrix4D;

class Matrix3D {
 public:
  float m[3][3];

  Matrix3D() = default;
  constexpr Matrix3D(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                     float m22)
      : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}
  Matrix3D(const Vector3D& r0, const Vector3D& r1, const Vector3D& r2) { SetRows(r0, r1, r2); }
  // Upper-left 3x3 of a 4x4 matrix.
  inline explicit Matrix3D(const Matrix4D& a);
  explicit Matrix3D(const Quaternion& q) { rotation(q); }
  Matrix3D(const Vector3D& axis, float angle) { rotation(axis, angle); }

  void copy(const Matrix3D& a) { *this = a; }
  inline void copy(const Matrix4D& a);

  Vector3D& getV0() { return reinterpret_cast<Vector3D&>(m[0]); }
  Vector3D& getV1() { return reinterpret_cast<Vector3D&>(m[1]); }
  Vector3D& getV2() { return reinterpret_cast<Vector3D&>(m[2]); }
  const Vector3D& getV0() const { return reinterpret_cast<const Vector3D&>(m[0]); }
  const Vector3D& getV1() const { return reinterpret_cast<const Vector3D&>(m[1]); }
  const Vector3D& getV2() const { return reinterpret_cast<const Vector3D&>(m[2]); }
  float* getBuf() { return &m[0][0]; }
  const float* getBuf() const { return &m[0][0]; }

  void SetRows(const Vector3D& r0, const Vector3D& r1, const Vector3D& r2) {
    m[0][0] = r0.x; m[0][1] = r0.y; m[0][2] = r0.z;
    m[1][0] = r1.x; m[1][1] = r1.y; m[1][2] = r1.z;
    m[2][0] = r2.x; m[2][1] = r2.y; m[2][2] = r2.z;
  }
  void SetColumns(const Vector3D& c0, const Vector3D& c1, const Vector3D& c2) {
    m[0][0] = c0.x; m[1][0] = c0.y; m[2][0] = c0.z;
    m[0][1] = c1.x; m[1][1] = c1.y; m[2][1] = c1.z;
    m[0][2] = c2.x; m[1][2] = c2.y; m[2][2] = c2.z;
  }
  void setNull() { *this = null; }
  void setIdentity() { *this = identity; }
  void scaling(float sx, float sy, float sz) { *this = Matrix3D(sx, 0, 0, 0, sy, 0, 0, 0, sz); }
  // Rz from a given cosine and sine.
  void rotationXY(float c, float s) { *this = Matrix3D(c, s, 0, -s, c, 0, 0, 0, 1); }
  // Rx from a given cosine and sine.
  void rotationYZ(float c, float s) { *this = Matrix3D(1, 0, 0, 0, c, s, 0, -s, c); }
  // Ry from a given cosine and sine.
  void rotationXZ(float c, float s) { *this = Matrix3D(c, 0, -s, 0, 1, 0, s, 0, c); }
  // Rx(ax)*Ry(ay)*Rz(az): the x rotation applied first, then y, then z.
  void rotation(float ax, float ay, float az);
  // The rotation matrix of q, used as given (not normalised).
  void rotation(const Quaternion& q) {
    const float x = q.x, y = q.y, z = q.z, s = q.s;
    m[0][0] = 1 - 2 * y * y - 2 * z * z; m[0][1] = 2 * x * y + 2 * s * z;     m[0][2] = 2 * x * z - 2 * s * y;
    m[1][0] = 2 * x * y - 2 * s * z;     m[1][1] = 1 - 2 * x * x - 2 * z * z; m[1][2] = 2 * y * z + 2 * s * x;
    m[2][0] = 2 * x * z + 2 * s * y;     m[2][1] = 2 * y * z - 2 * s * x;     m[2][2] = 1 - 2 * x * x - 2 * y * y;
  }
  // Rotation by angle about axis, through Quaternion::FromAxisAngle.
  void rotation(const Vector3D& axis, float angle) {
    Quaternion q;
    q.FromAxisAngle(axis, angle);
    rotation(q);
  }
  // Identity with one off-diagonal element b/a (no test of a).
  void shearXY(float a, float b) { setIdentity(); m[0][1] = b / a; }
  void shearYZ(float a, float b) { setIdentity(); m[1][2] = b / a; }
  void shearXZ(float a, float b) { setIdentity(); m[0][2] = b / a; }

  float trace() const { return m[0][0] + m[1][1] + m[2][2]; }
  // Expanded along row 0.
  float det() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  }
  void transpose() {
    float t;
    t = m[0][1]; m[0][1] = m[1][0]; m[1][0] = t;
    t = m[0][2]; m[0][2] = m[2][0]; m[2][0] = t;
    t = m[1][2]; m[1][2] = m[2][1]; m[2][1] = t;
  }

  // this = the inverse of a; returns a's determinant. When a is singular (abs(det) < 1e-11) this holds an
  // unchanged copy of a and the small determinant tells the caller.
  float inverse(const Matrix3D& a);
  // Inverts in place the same way; returns the determinant.
  float inverse();

  // this = a*b (a and b may be this).
  void mul(const Matrix3D& a, const Matrix3D& b) {
    Matrix3D r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    *this = r;
  }
  // this = a*this.
  Matrix3D& mulLeft(const Matrix3D& a) { mul(a, *this); return *this; }
  // this = this*a.
  Matrix3D& operator*=(const Matrix3D& a) { mul(*this, a); return *this; }
  Matrix3D& operator*=(float f) {
    for (auto& row : m)
      for (float& e : row) e *= f;
    return *this;
  }
  Matrix3D& operator+=(float f) {
    for (auto& row : m)
      for (float& e : row) e += f;
    return *this;
  }
  Matrix3D& operator+=(const Matrix3D& a) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] += a.m[i][j];
    return *this;
  }

  // The angles (ax, ay, az) with this = Rx(ax)*Ry(ay)*Rz(az); at the poles az is 0.
  Vector3D EulerXYZ() const;
  // Text form "name={\n{..}, \n{..}, \n{..} \n}\n" with "%-8.8f" elements; a null name writes no name.
  void txtSave(FILE* f, const char* name) const;

  // Each of the nine elements, in storage order, a draw in [lo, hi] from the engine's generator.
  void Random(float lo, float hi);

  static const Matrix3D identity, null;
};

inline const Matrix3D Matrix3D::identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
inline const Matrix3D Matrix3D::null{0, 0, 0, 0, 0, 0, 0, 0, 0};

// Inverts m in place through its adjugate and stores its determinant in *det. When abs(det) < 1e-11 the
// matrix is left unchanged and the answer is false.
bool InvertMatrix3D(Matrix3D& m, float* det);

inline Vector3D& Vector3D::operator*=(const Matrix3D& a) {
  const float nx = x * a.m[0][0] + y * a.m[1][0] + z * a.m[2][0];
  const float ny = x * a.m[0][1] + y * a.m[1][1] + z * a.m[2][1];
  const float nz = x * a.m[0][2] + y * a.m[1][2] + z * a.m[2][2];
  x = nx;
  y = ny;
  z = nz;
  return *this;
}

inline Vector3D& Vector3D::mulLeft(const Matrix3D& a) {
  const float nx = a.m[0][0] * x + a.m[0][1] * y + a.m[0][2] * z;
  const float ny = a.m[1][0] * x + a.m[1][1] * y + a.m[1][2] * z;
  const float nz = a.m[2][0] * x + a.m[2][1] * y + a.m[2][2] * z;
  x = nx;
  y = ny;
  z = nz;
  return *this;
}
