/*
 * Vector geometry: angles, spherical coordinates, interpolation, axis snapping, perpendicular
 * bases and random directions. Pitch, yaw and signed angles are in degrees, while the spherical,
 * wrapping and slerp functions work in radians. The clamped arc functions keep rounding errors
 * from turning into NaN. Slerp falls back on Perpendicular for opposite directions, which takes
 * its vector from OrthoBasis, itself built on the signed 2D angle.
 */
#include "comms/cGeometry.h"

#include <cmath>
#include <cstdlib>

#include "comms/cAngles.h"
#include "comms/cMatrix.h"
#include "comms/cSegment.h"

namespace comms {

namespace {

// Rounding can leave a normalised dot product slightly beyond 1 or -1, where std::acos returns
// NaN.
float AcosClamped(float c) {
  if (c <= -1) return cPi;
  if (c >= 1) return 0;
  return std::acos(c);
}

float AsinClamped(float s) {
  if (s <= -1) return -cHalfPi;
  if (s >= 1) return cHalfPi;
  return std::asin(s);
}

// Elevation atan2(z, sqrt(x^2 + y^2)) in degrees, 0..360.
float Elevation(const cVec3& v) {
  float e = std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)) * cRadToDeg;
  if (e < 0) e += 360;
  return e;
}

// One draw of the C run time's generator reduced to 15 bits (0..32767), whatever its own range.
int Rand15() {
  const int r = std::rand();
  // A wider generator contributes its bits 16 to 30; a 15-bit one is used whole.
  return RAND_MAX > 32767 ? (r >> 16) & 0x7FFF : r;
}

// Maps 0 to -1 and 32767 to 1, both ends included.
float UnitRandom() { return 2 * (static_cast<float>(Rand15()) / 32767.0f - 0.5f); }

}  // namespace

float cVec2::Angle() const {
  if (x == 0 && y == 0) return 0;
  float a = std::atan2(y, x) * cRadToDeg;
  if (a < 0) a += 360;
  return a;
}

float cVec2::DistanceToSegmentSq(const cVec2& a, const cVec2& b, float* t) const {
  const cVec2 d = b - a;
  const float l = d.Dot(d);
  // A segment with squared length under 0.001 is treated as its midpoint, which avoids dividing by
  // almost zero. The value stored through t is not limited to 0..1, so callers can tell when the
  // projection falls beyond an end.
  const float s = l < 0.001f ? 0.5f : (*this - a).Dot(d) / l;
  if (t) *t = s;
  if (s <= 0) return (*this - a).LengthSq();
  if (s >= 1) return (*this - b).LengthSq();
  return (*this - (a + d * s)).LengthSq();
}

float cVec2SignedAngle(const cVec2& a, const cVec2& b) {
  const float len = a.Length() * b.Length();
  if (!(len > 0)) return 0;
  const float angle = AcosClamped(a.Dot(b) / len) * cRadToDeg;
  // The cross product's sign gives the turn: (1, 0) to (0, 1) is +90, the reverse is -90, and
  // exactly opposite vectors give +180.
  return a.x * b.y - b.x * a.y >= 0 ? angle : -angle;
}

float cVec3::Pitch() const {
  // Matches the negated 0..360 elevation: straight up is 90, hence -90, and straight down is 270,
  // hence -270. The zero vector also gets -270.
  if (x == 0 && y == 0) return z > 0 ? -90.0f : -270.0f;
  return -Elevation(*this);
}

cAngles cVec3::ToAngles() const {
  if (x == 0 && y == 0) return {z > 0 ? -90.0f : -270.0f, 0, 0};
  return {-Elevation(*this), cVec2(x, y).Angle(), 0};
}

void cVec3::ToSpherical(float* r, float* azimuth, float* polar) const {
  float len = Length();
  // For a near-zero vector only r is written; azimuth and polar keep what the caller had in them.
  if (std::fabs(len) <= 0.001f) {
    if (r) *r = 0;
    return;
  }
  if (r) *r = len;
  if (polar) *polar = AcosClamped(y / len);
  const float h = std::sqrt(z * z + x * x);
  if (std::fabs(h) <= 0.001f) {
    if (azimuth) *azimuth = 0;
    return;
  }
  // asin covers just the half with z >= 0, so the other half is mirrored about pi: x = 0, z = -1
  // gives pi.
  const float a = z >= 0 ? AsinClamped(x / h) : cPi - AsinClamped(x / h);
  if (azimuth) *azimuth = cWrapTwoPi(a);
}

// Inverse of ToSpherical: polar is measured from +y, and azimuth from +z towards +x.
cVec3 cSphericalToCartesian(float r, float azimuth, float polar) {
  const float sp = std::sin(polar);
  return {r * sp * std::sin(azimuth), r * std::cos(polar), r * sp * std::cos(azimuth)};
}

float cWrapTwoPi(float angle) {
  if (angle >= 0 && angle < cTwoPi) return angle;
  // For -pi/2 the floor is -1, so one full turn is added, giving 3 pi/2.
  float a = angle - std::floor(angle / cTwoPi) * cTwoPi;
  // Rounding can land a tiny negative angle exactly on 2 pi.
  if (a >= cTwoPi) a -= cTwoPi;
  return a;
}

cVec3 cVec3Slerp(const cVec3& a, const cVec3& b, float t) {
  if (t <= 0) return a;
  if (t >= 1) return b;
  // The dot product serves as the cosine, so a and b must have unit length.
  const float c = a.Dot(b);
  float wa = 1 - t, wb = t;
  // Nearly equal directions keep the linear weights, since the sine used as divisor would approach
  // zero.
  if (1 - c > 0.001f) {
    const float angle = AcosClamped(c);
    const float s = std::sin(angle);
    if (std::fabs(s) < 1e-4f) {
      // Opposite directions: every great circle joins them; take the one through a perpendicular of a.
      const float turn = angle * t;
      return a * std::cos(turn) + a.Perpendicular() * std::sin(turn);
    }
    wa = std::sin(angle * (1 - t)) / s;
    wb = std::sin(angle * t) / s;
  }
  return a * wa + b * wb;
}

bool cVec3::ZeroTiny() {
  bool matched = false;
  for (int i = 0; i < 3; ++i) {
    float& c = (*this)[i];
    // A component that is already exactly 0 matches too, so a true result does not prove that the
    // vector changed.
    if (std::fabs(c) <= 0.001f) {
      c = 0;
      matched = true;
    }
  }
  for (int i = 0; i < 3; ++i) {
    float& c = (*this)[i];
    if (std::fabs(c - 1) <= 0.001f) {
      c = 1;
      matched = true;
    } else if (std::fabs(c + 1) <= 0.001f) {
      c = -1;
      matched = true;
    }
  }
  return matched;
}

bool cVec3::SnapToAxis() {
  // On an axis: two components are exactly 0 (the zero vector counts as lying on z).
  int axis = -1;
  if (x == 0 && y == 0)
    axis = 2;
  else if (x == 0 && z == 0)
    axis = 1;
  else if (y == 0 && z == 0)
    axis = 0;
  if (axis >= 0) {
    float& c = (*this)[axis];
    // The zero vector takes the negative branch and becomes (0, 0, -1).
    const float snapped = c > 0 ? 1.0f : -1.0f;
    if (c == snapped) return false;
    c = snapped;
    return true;
  }
  // Next to an axis: one component is exactly +-1; the other two are cleared.
  for (int i = 0; i < 3; ++i) {
    // The comparison is exact; ZeroTiny can first pull components within 0.001 of 1 or -1 onto
    // those values.
    if (std::fabs((*this)[i]) != 1) continue;
    float& o1 = (*this)[(i + 1) % 3];
    float& o2 = (*this)[(i + 2) % 3];
    if (o1 == 0 && o2 == 0) return false;
    o1 = o2 = 0;
    return true;
  }
  return false;
}

void cVec3::OrthoBasis(cVec3* u, cVec3* v) const {
  // A vector along y has no heading in the xz plane, so its yaw is set to 0.
  const float yaw = std::sqrt(x * x + z * z) == 0 ? 0 : cVec2SignedAngle(cVec2(x, z), cVec2(0, 1));
  const float len = Length();
  const float pitch = len > 0 ? AsinClamped(y / len) * cRadToDeg : 0;
  cMat3 m;
  cMat3Mul(m, cMat3RotationY(-yaw), cMat3RotationX(pitch));
  // u and v are the first two columns of the rotation; for (0, 0, 1) both angles are 0, leaving
  // the x and y axes.
  if (u) *u = cVec3(m.m[0][0], m.m[1][0], m.m[2][0]);
  if (v) *v = cVec3(m.m[0][1], m.m[1][1], m.m[2][1]);
}

cVec3 cVec3::Perpendicular() const {
  cVec3 u;
  OrthoBasis(&u, nullptr);
  return u;
}

cVec3 cVec3Random() {
  const float x = UnitRandom();
  const float y = UnitRandom();
  const float z = UnitRandom();
  return {x, y, z};
}

cVec3 cVec3RandomUnit() {
  for (;;) {
    const cVec3 v = cVec3Random();
    const float l = v.LengthSq();
    // Dropping points outside the unit ball stops the cube's corners from favouring diagonal
    // directions; the lower limit avoids scaling up a vector too short to normalise well.
    if (l >= 0.001f && l <= 1) return v * (1 / std::sqrt(l));
  }
}

float cSegmentDistance(int flags, const cSegment& a, const cSegment& b) {
  cVec3 pa, pb;
  cSegmentClosestPoints(flags, a, b, &pa, &pb);
  return cVec3Distance(pa, pb);
}

}  // namespace comms
