// Builders, inversion and conversions of the comms float matrices, and the vector operations that need a
// matrix. Inversions work in double internally so that near-singular float matrices are judged by their
// true determinant rather than by cancellation noise.
#include "comms/cMatrix.h"

#include <cmath>

#include "comms/cAngles.h"
#include "comms/cMathConstants.h"
#include "comms/cQuat.h"

namespace comms {

namespace {

// A matrix is invertible for the comms maths when its determinant exceeds this in magnitude.
constexpr double kSingular = 1e-14;

// Unit vector at heading a, turning from +Z towards +X, and polar angle b measured from +Y, both
// in radians: b = 0 gives (0, 1, 0), and a = 0 with b = pi / 2 gives (0, 0, 1).
cVec3 Sph(float a, float b) {
  const float sb = std::sin(b);
  return {sb * std::sin(a), std::cos(b), sb * std::cos(a)};
}

cVec3 Cross(const cVec3& a, const cVec3& b) {
  cVec3 out;
  cVec3Cross(out, a, b);
  return out;
}

// x := normalise(hint x z), y := normalise(z x x), translation so that `eye` maps to the origin.
cMat4 ViewFromAxes(const cVec3& hint, const cVec3& z, const cVec3& eye) {
  // The hint need not be perpendicular to z or of unit length, but it must not be parallel to z,
  // or the cross product vanishes and x has no direction.
  cVec3 x = Cross(hint, z);
  x.Normalize();
  cVec3 y = Cross(z, x);
  y.Normalize();
  return cMat4FromAxes(x, y, z, cVec3(-x.Dot(eye), -y.Dot(eye), -z.Dot(eye)));
}

// A perspective projection with the five non-zero elements of the family.
cMat4 Projection(float m00, float m11, float m22, float m23, float m32) {
  // Points are row vectors, so m23 feeds z into w and m32 adds a constant to depth. A right-handed
  // view passes m23 = -1 to get w = -z, a left-handed one passes 1.
  cMat4 r;
  r.m[0][0] = m00;
  r.m[1][1] = m11;
  r.m[2][2] = m22;
  r.m[2][3] = m23;
  r.m[3][2] = m32;
  return r;
}

float HalfTanDeg(float fov) { return std::tan(fov * cDegToRad * 0.5f); }

}  // namespace

// ---------------------------------------------------------------- cMat3

cMat3 cMat3RotationX(float angle) {
  // With row vectors each row is the image of an axis: at 90 degrees Y goes to Z here, Z to X in
  // cMat3RotationY and X to Y in cMat3RotationZ.
  const float r = angle * cDegToRad, c = std::cos(r), s = std::sin(r);
  return cMat3(1, 0, 0, 0, c, s, 0, -s, c);
}

cMat3 cMat3RotationY(float angle) {
  const float r = angle * cDegToRad, c = std::cos(r), s = std::sin(r);
  return cMat3(c, 0, -s, 0, 1, 0, s, 0, c);
}

cMat3 cMat3RotationZ(float angle) {
  const float r = angle * cDegToRad, c = std::cos(r), s = std::sin(r);
  return cMat3(c, s, 0, -s, c, 0, 0, 0, 1);
}

cMat3 cMat3FromAnglesZXY(float a, float b, float c) {
  cMat3 m;
  // Row vectors meet the left factor first, so the turn about Z comes first, then X, then Y. This
  // is the order cMat3::ToAngles takes apart.
  cMat3Mul(m, cMat3RotationZ(a), cMat3RotationX(b));
  cMat3Mul(m, m, cMat3RotationY(c));
  return m;
}

cMat3 cMat3FromAnglesZXZ(float a, float b, float c) {
  cMat3 m;
  cMat3Mul(m, cMat3RotationZ(a), cMat3RotationX(b));
  cMat3Mul(m, m, cMat3RotationZ(c));
  return m;
}

cMat3 cMat3RotationAxis(const cVec3& axis, float angle) {
  // A rotation quaternion is built from half the angle. The axis is not normalised here, so it
  // must arrive with unit length.
  const float h = angle * cDegToRad * 0.5f, s = std::sin(h);
  return cQuat(axis.x * s, axis.y * s, axis.z * s, std::cos(h)).ToMat3();
}

cMat3 cMat3FromBases(const cVec3& f0, const cVec3& f1, const cVec3& f2, const cVec3& t0, const cVec3& t1,
                     const cVec3& t2) {
  const cVec3* f[3] = {&f0, &f1, &f2};
  const cVec3* t[3] = {&t0, &t1, &t2};
  cMat3 m;
  // Row i holds the coordinates of f[i] along the t axes, so a row vector in f coordinates comes
  // out in t coordinates, provided the t axes are orthonormal.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] = f[i]->Dot(*t[j]);
  return m;
}

cMat3 cMat3Translation2D(const cVec2& t) { return cMat3(1, 0, 0, 0, 1, 0, t.x, t.y, 1); }

cMat3 cMat3Scale2D(const cVec2& s) { return cMat3(s.x, 0, 0, 0, s.y, 0, 0, 0, 1); }

bool cMat3Invert(const cMat3& src, cMat3& dst) {
  double a[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r][c] = src.m[r][c];
  // Cofactors of the first row give the determinant; the adjugate is the transposed cofactor matrix.
  const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const double c01 = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]);
  const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  // The negated test also refuses NaN. Since dst is written last, it keeps its value on failure
  // and may be the same object as src.
  if (!(std::fabs(det) > kSingular)) return false;
  const double k = 1.0 / det;
  cMat3 r;
  r.m[0][0] = float(c00 * k);
  r.m[1][0] = float(c01 * k);
  r.m[2][0] = float(c02 * k);
  r.m[0][1] = float(-(a[0][1] * a[2][2] - a[0][2] * a[2][1]) * k);
  r.m[1][1] = float((a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k);
  r.m[2][1] = float(-(a[0][0] * a[2][1] - a[0][1] * a[2][0]) * k);
  r.m[0][2] = float((a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k);
  r.m[1][2] = float(-(a[0][0] * a[1][2] - a[0][2] * a[1][0]) * k);
  r.m[2][2] = float((a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k);
  dst = r;
  return true;
}

void cMat3Mul(cMat3& out, const cMat3& a, const cMat3& b) {
  // Building the product in a local lets out be a or b, as the three-angle builders require when
  // they pass m as both.
  cMat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  out = r;
}

cAngles cMat3::ToAngles() const {
  // This is the sine of x. Rounding can push it just past 1, where asin returns NaN, so the ends
  // are set directly. In between, cos x is a positive factor common to both arguments of each
  // atan2 and cancels.
  const float a = -m[2][1];
  const float x = a <= -1 ? -90.0f : (a >= 1 ? 90.0f : std::asin(a) * cRadToDeg);
  if (x > -90 && x < 90) return {x, std::atan2(m[2][0], m[2][2]) * cRadToDeg, std::atan2(m[0][1], m[1][1]) * cRadToDeg};
  // Gimbal lock: only z - y (at +90) or z + y (at -90) is defined, as the angle whose cosine is m00 and
  // whose sine is -m10. With z = 0 the y that rebuilds the same matrix is its negation at +90 and the
  // angle itself at -90.
  const float locked = std::atan2(-m[1][0], m[0][0]) * cRadToDeg;
  return {x, x >= 90 ? -locked : locked, 0};
}

cQuat cMat3::ToQuat() const {
  const float trace = m[0][0] + m[1][1] + m[2][2];
  if (trace > 0) {
    // For a rotation trace + 1 equals 4w², so r is 2w, and each difference of mirrored entries is
    // 4w times one component. The identity has trace 3, giving r = 2 and w = 1.
    const float r = std::sqrt(trace + 1);
    const float k = 0.5f / r;
    return {(m[1][2] - m[2][1]) * k, (m[2][0] - m[0][2]) * k, (m[0][1] - m[1][0]) * k, r * 0.5f};
  }
  // Here w may be near 0 and a poor divisor, so the largest diagonal entry selects the largest of
  // x, y and z instead. Half a turn about X has the diagonal 1, -1, -1, giving i = 0, r = 2 and
  // the quaternion (1, 0, 0, 0).
  int i = 0;
  if (m[1][1] > m[0][0]) i = 1;
  if (m[2][2] > m[i][i]) i = 2;
  const int j = (i + 1) % 3, k = (j + 1) % 3;
  const float r = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1);
  // Only a matrix that is no rotation at all leaves nothing to take the root of.
  if (!(r > 0)) return cQuatIdentity;
  float q[3];
  q[i] = r * 0.5f;
  const float s = 0.5f / r;
  const float w = (m[j][k] - m[k][j]) * s;
  q[j] = (m[i][j] + m[j][i]) * s;
  q[k] = (m[i][k] + m[k][i]) * s;
  return {q[0], q[1], q[2], w};
}

void cMat3::GetAxes(cVec3* forward, cVec3* right, cVec3* up) const {
  if (forward) *forward = GetForward();
  if (right) *right = Row(0);
  if (up) *up = Row(1);
}

cMat3 cMat3FitRect(const cVec2& srcMin, const cVec2& srcMax, const cVec2& dstMin, const cVec2& dstMax, bool fitX,
                   bool fitY) {
  const cVec2 src = srcMax - srcMin, dst = dstMax - dstMin;
  // A side of 0.001 or less is left out, as dividing by it gives no useful scale. With no side to
  // fit, s stays 1 and the rectangle is just centred.
  const bool wCounts = std::fabs(src.x) > 0.001f, hCounts = std::fabs(src.y) > 0.001f;
  float s = 1;
  if (wCounts && hCounts && fitX && fitY) {
    const float sx = dst.x / src.x, sy = dst.y / src.y;
    // The smaller ratio keeps the whole source inside the target: 4x2 into 8x8, both from the
    // origin, gives ratios 2 and 4, so s = 2 and t = (0, 2).
    s = sx < sy ? sx : sy;
  } else if (wCounts && fitX) {
    s = dst.x / src.x;
  } else if (hCounts && fitY) {
    s = dst.y / src.y;
  }
  const cVec2 t = ((dstMin + dstMax) - (srcMin + srcMax) * s) * 0.5f;
  // p' = s·p + t: the scale applies first so that the source centre lands on the target centre.
  cMat3 r;
  cMat3Mul(r, cMat3Scale2D(cVec2(s, s)), cMat3Translation2D(t));
  return r;
}

// ---------------------------------------------------------------- cMat4

cMat4 cMat4::FromMat3(const cMat3& rotation, const cVec3& translation) {
  const auto& r = rotation.m;
  return cMat4(r[0][0], r[0][1], r[0][2], 0, r[1][0], r[1][1], r[1][2], 0, r[2][0], r[2][1], r[2][2], 0, translation.x,
               translation.y, translation.z, 1);
}

cMat4 cMat4Translation(const cVec3& t) {
  cMat4 m = cMat4Identity;
  m.m[3][0] = t.x;
  m.m[3][1] = t.y;
  m.m[3][2] = t.z;
  return m;
}

cMat4 cMat4FromAxes(const cVec3& x, const cVec3& y, const cVec3& z, const cVec3& t) {
  cMat4 m = cMat4Identity;
  const cVec3* axes[3] = {&x, &y, &z};
  // With the axes in columns, multiplying by a row vector takes its dot product with each axis, as
  // ViewFromAxes needs.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m.m[r][c] = (*axes[c])[r];
  m.m[3][0] = t.x;
  m.m[3][1] = t.y;
  m.m[3][2] = t.z;
  m.m[3][3] = 1;
  return m;
}

bool cMat4Invert(const cMat4& src, cMat4& dst) {
  double a[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) a[r][c] = src.m[r][c];
  // Cofactor C(r, c) = (-1)^(r+c) times the 3x3 minor without row r and column c.
  auto cofactor = [&a](int r, int c) {
    int rows[3], cols[3];
    for (int i = 0, n = 0; i < 4; ++i)
      if (i != r) rows[n++] = i;
    for (int i = 0, n = 0; i < 4; ++i)
      if (i != c) cols[n++] = i;
    auto e = [&](int i, int j) { return a[rows[i]][cols[j]]; };
    const double minor = e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
                         e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
                         e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
    return ((r + c) & 1) ? -minor : minor;
  };
  double cof[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) cof[r][c] = cofactor(r, c);
  double det = 0;
  for (int c = 0; c < 4; ++c) det += a[3][c] * cof[3][c];  // expansion along the fourth row
  if (!(std::fabs(det) > kSingular)) return false;
  const double k = 1.0 / det;
  cMat4 r;
  // Swapping the indices of cof transposes the cofactors into the adjugate.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = float(cof[j][i] * k);
  dst = r;
  return true;
}

void cMat4Mul(cMat4& out, const cMat4& a, const cMat4& b) {
  cMat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  out = r;
}

cMat4 cMat4Mul(const cMat4& a, const cMat4& b) {
  cMat4 r;
  cMat4Mul(r, a, b);
  return r;
}

cMat4 cMat4OrbitViewRH(const cVec3& target, float a, float b, float d) {
  // z points from the target to the eye. The hint is a quarter turn away on the same meridian, so
  // it stays perpendicular to z even at the poles, where a fixed up vector would be parallel. The
  // target lands at (0, 0, -d).
  const cVec3 z = Sph(a, b);
  return ViewFromAxes(Sph(a, b - cHalfPi), z, target + z * d);
}

cMat4 cMat4OrbitViewLH(const cVec3& target, float a, float b, float d) {
  const cVec3 dir = Sph(a, b);
  return ViewFromAxes(Sph(a, b - cHalfPi), -dir, target + dir * d);
}

cMat4 cMat4OrbitViewTwist(const cVec3& target, float a, float b, float d, float twist, bool rightHanded) {
  cVec3 z = Sph(a, b);
  // The eye has to be placed before z is flipped for the left-handed case, or it would end up on
  // the opposite side of the target.
  const cVec3 eye = target + z * d;
  // Subtracting z does not affect the cross product with z, so a twist of 0 gives the same axes as
  // the untwisted orbit views.
  const cVec3 hint = Sph(a - twist, b - cQuarterPi) - z;
  if (!rightHanded) z = -z;
  return ViewFromAxes(hint, z, eye);
}

cMat4 cMat4PerspectiveRH(float fovY, float aspect, float n, float r) {
  const float f = HalfTanDeg(fovY);
  // After division by w = -z, depth is -1 at z = -n and 1 at z = -r. For n = 1 and r = 3, m22 is
  // -2 and m32 is -3, so z = -3 gives (6 - 3) / 3 = 1.
  return Projection(1 / (f * aspect), 1 / f, (r + n) / (n - r), -1, 2 * n * r / (n - r));
}

cMat4 cMat4PerspectiveInfiniteRH(float fovY, float aspect, float n) {
  const float f = HalfTanDeg(fovY);
  // The limit of cMat4PerspectiveRH as r grows without bound: depth approaches 1, and z = -10n
  // gives 0.8.
  return Projection(1 / (f * aspect), 1 / f, -1, -1, -2 * n);
}

cMat4 cMat4PerspectiveLH(float fovY, float aspect, float n, float r) {
  const float f = HalfTanDeg(fovY);
  return Projection(1 / (f * aspect), 1 / f, (r + n) / (r - n), 1, -2 * n * r / (r - n));
}

cMat4 cMat4PerspectiveInfiniteLH(float fovY, float aspect, float n) {
  const float f = HalfTanDeg(fovY);
  return Projection(1 / (f * aspect), 1 / f, 1, 1, -2 * n);
}

cMat4 cMat4PerspectiveHFovRH(float fovX, float aspect, float n, float r) {
  // The angle spans x here, so the vertical half tangent is f / aspect: 90 degrees with aspect 2
  // puts 1 and 2 on the diagonal.
  const float f = HalfTanDeg(fovX);
  return Projection(1 / f, aspect / f, (r + n) / (n - r), -1, 2 * n * r / (n - r));
}

cMat4 cMat4PerspectiveHFovLH(float fovX, float aspect, float n, float r) {
  const float f = HalfTanDeg(fovX);
  return Projection(1 / f, aspect / f, (r + n) / (r - n), 1, -2 * n * r / (r - n));
}

cMat4 cMat4PerspectiveFovD3D(float fovX, float aspect, float n, float r) {
  // Unlike the other projections here, this one takes radians and maps depth to 0..1: with n = 1
  // and r = 3 depth is (1.5z - 1.5) / z, which is 0 at z = 1 and 1 at z = 3.
  const float f = std::tan(fovX * 0.5f);
  return Projection(1 / f, aspect / f, r / (r - n), 1, n * r / (n - r));
}

// ---------------------------------------------------------------- vectors with matrices

void cVec3::MulMat3(const cMat3& m) {
  // The copy is needed because x is overwritten before the lines for y and z use it.
  const cVec3 v = *this;
  x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0];
  y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1];
  z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2];
}

void cVec3::TransformCoord(const cMat4& m) {
  const cVec3 v = *this;
  x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0];
  y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1];
  z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2];
  const float w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
  // The point has an implied fourth component of 1. A w within 0.001 of 1 is treated as affine and
  // skips the division.
  if (std::fabs(w - 1) > 0.001f) {
    const float k = 1 / w;
    x *= k;
    y *= k;
    z *= k;
  }
}

float cVec3AngleBetween(const cVec3& a, const cVec3& b) {
  const float len = a.Length() * b.Length();
  if (!(len > 0)) return 0;
  const float c = a.Dot(b) / len;
  // Rounding can carry c slightly beyond -1 or 1, where acos returns NaN, so both ends return
  // their angle directly.
  if (c <= -1) return 180;
  if (c >= 1) return 0;
  return std::acos(c) * cRadToDeg;
}

}  // namespace comms
