// Matrix4D: sixteen floats, row-major (element m[r][c] is float 4r + c; row r is a Vector4D). Row vectors are
// multiplied on the left (p' = p*M); the translation is row 3 (floats 12, 13, 14); an affine matrix has
// column 3 = (0, 0, 0, 1); A*B applies A first, then B. The default constructor leaves the elements unset.
// Binary form: 64 bytes, the 16 floats row-major as little-endian IEEE-754 singles, no header.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstring>

#include "math/Matrix3D.h"
#include "math/Quaternion.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"

class Line3D;
class Plane;

class Matrix4D {
 public:
  float m[4][4];

  Matrix4D() = default;
  constexpr Matrix4D(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                     float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
      : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}
  // a, b, c become columns 0, 1, 2 of the upper-left 3x3; the rest as in the identity.
  Matrix4D(const Vector3D& a, const Vector3D& b, const Vector3D& c)
      : Matrix4D(a.x, b.x, c.x, 0, a.y, b.y, c.y, 0, a.z, b.z, c.z, 0, 0, 0, 0, 1) {}
  // The same, with row 3 = (t, 1).
  Matrix4D(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& t)
      : Matrix4D(a.x, b.x, c.x, 0, a.y, b.y, c.y, 0, a.z, b.z, c.z, 0, t.x, t.y, t.z, 1) {}
  // Upper-left 3x3 from r, the rest as in the identity.
  explicit Matrix4D(const Matrix3D& r) { *this = r; }
  // Scale, then rotate, then translate: rows 0..2 of the rotation times scale.x, .y, .z; row 3 = (pos, 1).
  Matrix4D(const Vector3D& scale, const Vector3D& axis, float angle, const Vector3D& pos) {
    Matrix3D r;
    r.rotation(axis, angle);
    setScaleRotationPos(scale, r, pos);
  }
  Matrix4D(const Vector3D& scale, const Quaternion& q, const Vector3D& pos) {
    setScaleRotationPos(scale, Matrix3D(q), pos);
  }
  Matrix4D(const Vector3D& scale, const Matrix3D& r, const Vector3D& pos) { setScaleRotationPos(scale, r, pos); }

  Matrix4D& operator=(const Matrix3D& r) {
    *this = identity;
    setRotation(r);
    return *this;
  }

  // Bitwise comparison of the 64 bytes (0 and -0 differ).
  bool equal(const Matrix4D& a) const { return std::memcmp(m, a.m, sizeof(m)) == 0; }

  Vector4D& getV0() { return reinterpret_cast<Vector4D&>(m[0]); }
  Vector4D& getV1() { return reinterpret_cast<Vector4D&>(m[1]); }
  Vector4D& getV2() { return reinterpret_cast<Vector4D&>(m[2]); }
  Vector4D& getV3() { return reinterpret_cast<Vector4D&>(m[3]); }
  const Vector4D& getV0() const { return reinterpret_cast<const Vector4D&>(m[0]); }
  const Vector4D& getV1() const { return reinterpret_cast<const Vector4D&>(m[1]); }
  const Vector4D& getV2() const { return reinterpret_cast<const Vector4D&>(m[2]); }
  const Vector4D& getV3() const { return reinterpret_cast<const Vector4D&>(m[3]); }
  float* getBuf() { return &m[0][0]; }
  const float* getBuf() const { return &m[0][0]; }

  Vector3D GetXRow() const { return Vector3D(m[0][0], m[0][1], m[0][2]); }
  Vector3D GetYRow() const { return Vector3D(m[1][0], m[1][1], m[1][2]); }
  Vector3D GetZRow() const { return Vector3D(m[2][0], m[2][1], m[2][2]); }
  Vector3D GetXCol() const { return Vector3D(m[0][0], m[1][0], m[2][0]); }
  Vector3D GetYCol() const { return Vector3D(m[0][1], m[1][1], m[2][1]); }
  Vector3D GetZCol() const { return Vector3D(m[0][2], m[1][2], m[2][2]); }
  Vector3D getTranslation() const { return Vector3D(m[3][0], m[3][1], m[3][2]); }
  void setTranslation(const Vector3D& t) { m[3][0] = t.x; m[3][1] = t.y; m[3][2] = t.z; }

  void translation(const Vector3D& t) { translation(t.x, t.y, t.z); }
  void translation(float x, float y, float z) {
    *this = identity;
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
  }
  void translate(const Vector3D& t) { translate(t.x, t.y, t.z); }
  void translate(float x, float y, float z) {
    m[3][0] += x;
    m[3][1] += y;
    m[3][2] += z;
  }

  void setNull() { *this = null; }
  void setIdentity() { *this = identity; }
  void transpose() {
    const Matrix4D c = *this;
    transpose(c);
  }
  // this = the transpose of a (a must not be this).
  void transpose(const Matrix4D& a) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) m[i][j] = a.m[j][i];
  }
  void scaling(float f) { scaling(f, f, f); }
  void scaling(float sx, float sy, float sz) {
    *this = identity;
    m[0][0] = sx;
    m[1][1] = sy;
    m[2][2] = sz;
  }
  // Rows (1, c, e, 0), (a, 1, f, 0), (b, d, 1, 0), (0, 0, 0, 1).
  void shearing(float a, float b, float c, float d, float e, float f) {
    *this = Matrix4D(1, c, e, 0, a, 1, f, 0, b, d, 1, 0, 0, 0, 0, 1);
  }
  void mirrorXoY() { *this = identity; m[2][2] = -1; }
  void mirrorXoZ() { *this = identity; m[1][1] = -1; }
  void mirrorYoZ() { *this = identity; m[0][0] = -1; }
  void flipXY() { *this = Matrix4D(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }
  void flipXZ() { *this = Matrix4D(0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1); }
  void flipYZ() { *this = Matrix4D(1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1); }

  void rotation(const Quaternion& q) { *this = Matrix3D(q); }
  void rotation(const Vector3D& axis, float angle) { *this = Matrix3D(axis, angle); }
  // The rotation by angle about the line: translate by -o, rotate about the direction, translate back.
  void rotation(const Line3D& axis, float angle);
  // The upper-left 3x3 becomes r; row 3 and column 3 keep their values.
  void setRotation(const Matrix3D& r) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = r.m[i][j];
  }
  // Uniform scale s, then the rotation about axis, then row 3 = (pos, 1).
  void srt(float f, const Vector3D& axis, float angle, const Vector3D& pos) {
    *this = Matrix4D(Vector3D(f), axis, angle, pos);
  }
  void st(float f, const Vector3D& pos) { st(Vector3D(f), pos); }
  void st(const Vector3D& scale, const Vector3D& pos) {
    *this = Matrix4D(scale.x, 0, 0, 0, 0, scale.y, 0, 0, 0, 0, scale.z, 0, pos.x, pos.y, pos.z, 1);
  }
  // Rows 0..2 = a, b, c, row 3 = t; column 3 = (0, 0, 0, 1).
  void fromBasis(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& t) {
    *this = Matrix4D(a.x, a.y, a.z, 0, b.x, b.y, b.z, 0, c.x, c.y, c.z, 0, t.x, t.y, t.z, 1);
  }
  // Columns 0..2 of the upper-left 3x3 = a, b, c; row 3 = (-t, 1) (the point negated, not rotated).
  void toBasis(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& t) {
    *this = Matrix4D(a.x, b.x, c.x, 0, a.y, b.y, c.y, 0, a.z, b.z, c.z, 0, -t.x, -t.y, -t.z, 1);
  }

  // this = a*b (a and b may be this).
  Matrix4D& mul(const Matrix4D& a, const Matrix4D& b) {
    Matrix4D r;
    for (int i = 0; i < 4; ++i) {
      const float a0 = a.m[i][0], a1 = a.m[i][1], a2 = a.m[i][2], a3 = a.m[i][3];
      for (int j = 0; j < 4; ++j) r.m[i][j] = a0 * b.m[0][j] + a1 * b.m[1][j] + a2 * b.m[2][j] + a3 * b.m[3][j];
    }
    *this = r;
    return *this;
  }
  Matrix4D& operator*=(const Matrix4D& a) { return mul(*this, a); }
  Matrix4D& mulLeft(const Matrix4D& a) { return mul(a, *this); }
  Matrix4D& operator+=(const Matrix4D& a) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) m[i][j] += a.m[i][j];
    return *this;
  }
  Matrix4D& operator-=(const Matrix4D& a) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) m[i][j] -= a.m[i][j];
    return *this;
  }

  // The skinning operations below touch only the twelve elements of columns 0..2; column 3 is untouched.
  Matrix4D& operator*=(float f) {
    for (auto& row : m) {
      row[0] *= f;
      row[1] *= f;
      row[2] *= f;
    }
    return *this;
  }
  Matrix4D& addWeighted(const Matrix4D& a, float w) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] += a.m[i][j] * w;
    return *this;
  }
  void Blend2(const Matrix4D& a, float wa, const Matrix4D& b, float wb) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = a.m[i][j] * wa + b.m[i][j] * wb;
  }
  void Blend3(const Matrix4D& a, float wa, const Matrix4D& b, float wb, const Matrix4D& c, float wc) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = a.m[i][j] * wa + b.m[i][j] * wb + c.m[i][j] * wc;
  }
  void Blend4(const Matrix4D& a, float wa, const Matrix4D& b, float wb, const Matrix4D& c, float wc,
              const Matrix4D& d, float wd) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = a.m[i][j] * wa + b.m[i][j] * wb + c.m[i][j] * wc + d.m[i][j] * wd;
  }

  // Outer product v^T*v.
  Matrix4D& mulVV(const Vector4D& v) {
    const float e[4] = {v.x, v.y, v.z, v.w};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) m[i][j] = e[i] * e[j];
    return *this;
  }
  // v*M*v^T.
  float quadraticForm(const Vector4D& v) const {
    Vector4D t;
    t.mul(v, *this);
    return v.dot(t);
  }
  float norm2() const {
    float sum = 0;
    for (const auto& row : m)
      for (float e : row) sum += e * e;
    return sum;
  }

  // Inverse of an affine a whose 3x3 part is a rotation: transposed 3x3, row 3 = -t*(transposed 3x3).
  void affineInverse(const Matrix4D& a) {
    Matrix4D r;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[j][i];
      r.m[i][3] = 0;
    }
    const float tx = a.m[3][0], ty = a.m[3][1], tz = a.m[3][2];
    for (int j = 0; j < 3; ++j) r.m[3][j] = -(tx * r.m[0][j] + ty * r.m[1][j] + tz * r.m[2][j]);
    r.m[3][3] = 1;
    *this = r;
  }

  // p = p*M as a point (translation added, no division).
  void transformPt(Vector3D& p) const {
    const float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
    const float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
    const float z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
    p.x = x;
    p.y = y;
    p.z = z;
  }
  // v = v times the upper-left 3x3 (no translation).
  void transformVec(Vector3D& v) const {
    const float x = v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0];
    const float y = v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1];
    const float z = v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2];
    v.x = x;
    v.y = y;
    v.z = z;
  }

  Vector3D EulerXYZ() const { return Matrix3D(*this).EulerXYZ(); }

  // The 64-byte binary form. The buffer forms take the room of the buffer in len: with less than 64 bytes
  // nothing is transferred and 0 is returned. The file forms return the bytes transferred, 64 on success;
  // a short read leaves the matrix unchanged.
  int read(const unsigned char* src, int len);
  int write(unsigned char* dst, int len) const;
  int read(FILE* f);
  int write(FILE* f) const;

  // this = the inverse of a through the adjugate; returns a's determinant. When abs(det) < 1e-11 the matrix
  // is singular: this keeps its previous value and the small determinant tells the caller.
  float inverse(const Matrix4D& a);
  float inverse();
  // rotation = the upper-left 3x3 with its rows normalised, scale = the rows' lengths, translation = row 3.
  void Factorize(Vector3D& scale, Matrix3D& rotation, Vector3D& translation) const;
  void Factorize(Vector3D& scale, Quaternion& rotation, Vector3D& translation) const;
  // Planar projection from the light l (a point with w = 1, a direction with w = 0) onto the plane p.
  void ShadowTM(const Plane& p, const Vector4D& l);
  void txtSave(FILE* f, const char* name) const;

  // Each of the 16 elements, in storage order, a draw in [lo, hi] from the engine's generator.
  void Random(float lo, float hi);

  static const Matrix4D identity, null;

 private:
  void setScaleRotationPos(const Vector3D& scale, const Matrix3D& r, const Vector3D& pos) {
    const float sc[3] = {scale.x, scale.y, scale.z};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] = r.m[i][j] * sc[i];
      m[i][3] = 0;
    }
    m[3][0] = pos.x;
    m[3][1] = pos.y;
    m[3][2] = pos.z;
    m[3][3] = 1;
  }
};

inline const Matrix4D Matrix4D::identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
inline const Matrix4D Matrix4D::null{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

inline Matrix3D::Matrix3D(const Matrix4D& a) { copy(a); }
inline void Matrix3D::copy(const Matrix4D& a) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = a.m[i][j];
}

inline Vector3D& Vector3D::operator*=(const Matrix4D& a) {
  a.transformPt(*this);
  return *this;
}
inline Vector3D& Vector3D::mulPt(const Matrix4D& a) {
  a.transformPt(*this);
  return *this;
}
inline Vector3D& Vector3D::mulPt(const Vector3D& v, const Matrix4D& a) {
  *this = v;
  a.transformPt(*this);
  return *this;
}

inline Vector4D& Vector4D::mul(const Vector4D& v, const Matrix4D& a) {
  const float nx = v.x * a.m[0][0] + v.y * a.m[1][0] + v.z * a.m[2][0] + v.w * a.m[3][0];
  const float ny = v.x * a.m[0][1] + v.y * a.m[1][1] + v.z * a.m[2][1] + v.w * a.m[3][1];
  const float nz = v.x * a.m[0][2] + v.y * a.m[1][2] + v.z * a.m[2][2] + v.w * a.m[3][2];
  const float nw = v.x * a.m[0][3] + v.y * a.m[1][3] + v.z * a.m[2][3] + v.w * a.m[3][3];
  x = nx;
  y = ny;
  z = nz;
  w = nw;
  return *this;
}
inline Vector4D& Vector4D::mul(const Matrix4D& a) { return mul(*this, a); }
inline Vector4D& Vector4D::operator*=(const Matrix4D& a) { return mul(*this, a); }
inline Vector4D& Vector4D::mul(const Matrix4D& a, const Vector4D& v) {
  const float nx = a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z + a.m[0][3] * v.w;
  const float ny = a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z + a.m[1][3] * v.w;
  const float nz = a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z + a.m[2][3] * v.w;
  const float nw = a.m[3][0] * v.x + a.m[3][1] * v.y + a.m[3][2] * v.z + a.m[3][3] * v.w;
  x = nx;
  y = ny;
  z = nz;
  w = nw;
  return *this;
}
inline Vector4D& Vector4D::transform(const Matrix4D& a) { return mul(a, *this); }
inline Vector4D& Vector4D::mulWeighted(const Matrix4D& a, float wt) {
  mul(*this, a);
  x *= wt;
  y *= wt;
  z *= wt;
  return *this;
}
