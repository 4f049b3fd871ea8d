// The comms runtime's float matrices: cMat2, cMat3 and cMat4, stored row by row.
// Convention of every builder: vectors are rows multiplied from the left (v' = v·M; x' = x·m00 + y·m10 +
// z·m20 ...), a product A·B applies A first, and an affine cMat4 keeps its translation in the fourth row
// with m33 = 1. Rotation builders and ToAngles take and give degrees; the orbit views and
// cMat4PerspectiveFovD3D take radians.
#pragma once
#include "comms/cVector.h"

namespace comms {

struct cQuat;

struct cMat2 {
  float m[2][2]{};

  constexpr cMat2() = default;
  constexpr cMat2(float m00, float m01, float m10, float m11) : m{{m00, m01}, {m10, m11}} {}
};

struct cMat3 {
  float m[3][3]{};

  constexpr cMat3() = default;
  constexpr cMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
      : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}

  float& operator()(int r, int c) { return m[r][c]; }
  float operator()(int r, int c) const { return m[r][c]; }
  cVec3 Row(int r) const { return {m[r][0], m[r][1], m[r][2]}; }
  constexpr bool operator==(const cMat3&) const = default;

  void SetZero() { *this = cMat3(); }
  void SetIdentity() { *this = cMat3(1, 0, 0, 0, 1, 0, 0, 0, 1); }
  float Determinant() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  }
  // Euler angles (x, y, z) in degrees with M = RotationZ(z)·RotationX(x)·RotationY(y).
  cAngles ToAngles() const;
  cQuat ToQuat() const;
  // forward = the negated third row, right = the first row, up = the second; null outputs are skipped.
  void GetAxes(cVec3* forward, cVec3* right, cVec3* up) const;
  cVec3 GetForward() const { return -Row(2); }
  cVec3 GetRowLengths() const { return {Row(0).Length(), Row(1).Length(), Row(2).Length()}; }
};

struct cMat4 {
  float m[4][4]{};

  constexpr cMat4() = default;
  constexpr cMat4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20,
                  float m21, float m22, float m23, float m30, float m31, float m32, float m33)
      : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}

  float& operator()(int r, int c) { return m[r][c]; }
  float operator()(int r, int c) const { return m[r][c]; }
  constexpr bool operator==(const cMat4&) const = default;

  void SetZero() { *this = cMat4(); }
  void SetIdentity() { *this = cMat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }
  // Rows 0..2 = the rows of `rotation` followed by 0; row 3 = (translation, 1).
  static cMat4 FromMat3(const cMat3& rotation, const cVec3& translation);
  // Column i: {m[0][i], m[1][i], m[2][i], m[3][i]}.
  cVec4 GetColumn(int i) const { return {m[0][i & 3], m[1][i & 3], m[2][i & 3], m[3][i & 3]}; }
};

inline constexpr cMat2 cMat2Zero{};
inline constexpr cMat2 cMat2Identity{1, 0, 0, 1};
inline constexpr cMat3 cMat3Zero{};
inline constexpr cMat3 cMat3Identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
inline constexpr cMat4 cMat4Zero{};
inline constexpr cMat4 cMat4Identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Rotations about one axis, angle in degrees (c, s = cos, sin): X rows (1,0,0),(0,c,s),(0,-s,c);
// Y rows (c,0,-s),(0,1,0),(s,0,c); Z rows (c,s,0),(-s,c,0),(0,0,1).
cMat3 cMat3RotationX(float angle);
cMat3 cMat3RotationY(float angle);
cMat3 cMat3RotationZ(float angle);
// RotationZ(a)·RotationX(b)·RotationY(c): a row vector is turned about z, then x, then y.
cMat3 cMat3FromAnglesZXY(float a, float b, float c);
// RotationZ(a)·RotationX(b)·RotationZ(c).
cMat3 cMat3FromAnglesZXZ(float a, float b, float c);
// Rotation by `angle` degrees about a unit axis (the axis is used as given).
cMat3 cMat3RotationAxis(const cVec3& axis, float angle);
// Direction cosines between two bases: m[i][j] = fi · tj.
cMat3 cMat3FromBases(const cVec3& f0, const cVec3& f1, const cVec3& f2, const cVec3& t0, const cVec3& t1,
                     const cVec3& t2);
cMat3 cMat3Translation2D(const cVec2& t);
cMat3 cMat3Scale2D(const cVec2& s);
// dst := src⁻¹; false with dst untouched when |determinant| <= 1e-14.
bool cMat3Invert(const cMat3& src, cMat3& dst);
// out := a·b; out may be a or b.
void cMat3Mul(cMat3& out, const cMat3& a, const cMat3& b);
// The 2D mapping (row vectors, third row the translation) of a source rectangle onto a target rectangle:
// a uniform scale chosen by the fit flags (1 when neither applies) that brings the source centre onto the
// target centre.
cMat3 cMat3FitRect(const cVec2& srcMin, const cVec2& srcMax, const cVec2& dstMin, const cVec2& dstMax, bool fitX,
                   bool fitY);

// x, y, z on the diagonal, 0 elsewhere.
inline cMat3 cMat3Diagonal(const cVec3& v) { return cMat3(v.x, 0, 0, 0, v.y, 0, 0, 0, v.z); }

cMat4 cMat4Translation(const cVec3& t);
// Row i of the result is column i of m.
cMat4 cMat4Transpose(const cMat4& m);
// Identity, then columns 0..2 of the upper 3x3 := x, y, z and the fourth row := (t, 1).
cMat4 cMat4FromAxes(const cVec3& x, const cVec3& y, const cVec3& z, const cVec3& t);
// dst := src⁻¹ (cofactors); false with dst untouched when |determinant| <= 1e-14.
bool cMat4Invert(const cMat4& src, cMat4& dst);
// out := a·b (element (i, j) = sum over k of a(i, k)·b(k, j)); out may be a or b.
void cMat4Mul(cMat4& out, const cMat4& a, const cMat4& b);
cMat4 cMat4Mul(const cMat4& a, const cMat4& b);

// View matrices of a camera on a sphere of radius d around `target`; a = azimuth about +y from +z towards
// +x, b = polar angle from +y, both radians. RH looks down its -z at the target, LH down its +z.
cMat4 cMat4OrbitViewRH(const cVec3& target, float a, float b, float d);
cMat4 cMat4OrbitViewLH(const cVec3& target, float a, float b, float d);
// As RH (or LH when `rightHanded` is false) with the up direction turned by `twist` radians.
cMat4 cMat4OrbitViewTwist(const cVec3& target, float a, float b, float d, float twist, bool rightHanded);

// Projections; fov in degrees except cMat4PerspectiveFovD3D (radians). All map depth to -1..1 except
// cMat4PerspectiveFovD3D, which maps it to 0..1.
cMat4 cMat4PerspectiveRH(float fovY, float aspect, float zNear, float zFar);
cMat4 cMat4PerspectiveInfiniteRH(float fovY, float aspect, float zNear);
cMat4 cMat4PerspectiveLH(float fovY, float aspect, float zNear, float zFar);
cMat4 cMat4PerspectiveInfiniteLH(float fovY, float aspect, float zNear);
cMat4 cMat4PerspectiveHFovRH(float fovX, float aspect, float zNear, float zFar);
cMat4 cMat4PerspectiveHFovLH(float fovX, float aspect, float zNear, float zFar);
cMat4 cMat4PerspectiveFovD3D(float fovX, float aspect, float zNear, float zFar);

}  // namespace comms
