/*
 * Converts quaternions to other rotation forms and interpolates between them, each function
 * working on its arguments alone. For a squad segment, SquadSetup turns neighbouring keys into
 * relative logs through LnDif, combines them and returns to quaternions through Exp; Squad then
 * blends its output with three Slerp calls. Half angles in radians are used throughout, and
 * degrees appear only in the pivot and Euler results.
 */
#include "comms/cQuat.h"

#include <cmath>

#include "comms/cAngles.h"
#include "comms/cMathConstants.h"
#include "comms/cPivotRotation.h"
#include "comms/cStr.h"

namespace comms {

namespace {

// acos with its argument clamped to -1..1.
float AcosClamped(float c) {
  // Rounding can push w just past 1, where std::acos would return NaN.
  if (c <= -1) return cPi;
  if (c >= 1) return 0;
  return std::acos(c);
}

}  // namespace

cAngles cQuat::ToAngles() const { return ToMat3().ToAngles(); }

cPivotRotation cQuat::ToPivotRotation() const {
  cPivotRotation p;
  // h is half the rotation angle: w = 0.7071 gives 0.7854, which leaves as 90 degrees.
  const float h = AcosClamped(w);
  if (h != 0) {
    cVec3 axis(x, y, z);
    axis.Normalize();
    axis.SnapToAxis();
    p.Set(cVec3Zero, axis, 2 * h * cRadToDeg);
  } else {
    p.Set(cVec3Zero, cVec3AxisZ, 0);
  }
  return p;
}

cVec3 cQuat::ToLogVector() const {
  cVec3 v;
  cVec3Normalize(v, Vector());
  return v * AcosClamped(w);
}

cQuat cQuat::Normalize() const {
  const float len = std::sqrt(Dot(*this));
  // The negated test also catches a NaN length.
  if (!(len > 0)) return *this;
  return *this * (1 / len);
}

cQuat cQuat::Divide(float s) const {
  if (s == 0) return *this;
  return *this * (1 / s);
}

cQuat cQuat::Exp(const cVec3& v) {
  const float t = v.Length();
  if (t == 0) return {0, 0, 0, 1};
  // sin(t)/t is 1 to float precision below this, where the quotient of two tiny numbers would only add
  // rounding (or overflow for subnormal t).
  const float k = t < 1e-4f ? 1 - t * t / 6 : std::sin(t) / t;
  return {v.x * k, v.y * k, v.z * k, std::cos(t)};
}

cQuat cQuat::Ln(const cQuat& q) {
  const float t = q.Vector().Length();
  if (t == 0) return {0, 0, 0, 0};
  // atan2 needs no unit input, since scaling q by a positive factor leaves the angle unchanged.
  const float k = std::atan2(t, q.w) / t;
  return {q.x * k, q.y * k, q.z * k, 0};
}

cQuat cQuat::LnDif(const cQuat& a, const cQuat& b) {
  const float n = a.Dot(a);
  // A zero a stays zero, so the product and its log are zero too.
  const cQuat inv = n > 0 ? a.Conjugate() * (1 / n) : a;
  return Ln(cQuatMul(inv, b));
}

cQuat cQuat::Nlerp(const cQuat& a, cQuat b, float t, bool shortest) {
  // b and -b are the same rotation; the flip picks the nearer one.
  if (shortest && a.Dot(b) < 0) b = b * -1;
  return (a + (b - a) * t).Normalize();
}

cQuat cQuat::Slerp(const cQuat& a, cQuat b, float t) {
  float c = a.Dot(b);
  if (c < 0) {
    b = b * -1;
    c = -c;
  }
  // These linear weights stay in use when c reaches 1, where the sine would be 0.
  float k0 = 1 - t, k1 = t;
  if (1 - c > 0) {
    const float h = AcosClamped(c);
    const float s = std::sin(h);
    // With c in 0..1 the sine is at least that of the smallest float angle; the test only keeps a
    // non-finite input from dividing by zero.
    if (s > 0) {
      // At c = 0 and t = 0.5 both weights are 0.7071, which keeps unit length.
      k0 = std::sin((1 - t) * h) / s;
      k1 = std::sin(t * h) / s;
    }
  }
  return a * k0 + b * k1;
}

void cQuat::SquadSetup(const cQuat& q0, const cQuat& q1, const cQuat& q2, const cQuat& q3, cQuat* A, cQuat* B,
                       cQuat* C) {
  // Signs are settled in a chain, so p3 must be tested against p2, not q2.
  const cQuat p0 = q0.Dot(q1) < 0 ? q0 * -1 : q0;
  const cQuat p2 = q1.Dot(q2) < 0 ? q2 * -1 : q2;
  const cQuat p3 = p2.Dot(q3) < 0 ? q3 * -1 : q3;
  // For evenly spaced keys about one axis the two logs cancel and A equals q1.
  const cQuat sa = LnDif(q1, p2) + LnDif(q1, p0);
  const cQuat sb = LnDif(p2, p3) + LnDif(p2, q1);
  if (A) *A = cQuatMul(q1, Exp(sa.Vector() * -0.25f));
  if (B) *B = cQuatMul(p2, Exp(sb.Vector() * -0.25f));
  if (C) *C = p2;
}

cQuat cQuat::Squad(const cQuat& q1, const cQuat& A, const cQuat& B, const cQuat& C, float t) {
  // The last weight is 0 at both ends, so the curve passes through q1 and C.
  return Slerp(Slerp(q1, C, t), Slerp(A, B, t), 2 * t * (1 - t));
}

cStr cFormatVec4(const cVec4& v, int decimals) {
  const float f[4] = {v.x, v.y, v.z, v.w};
  return cFormatFloats(f, 4, decimals, " ");
}

cStr cFormatVec4(const cQuat& q, int decimals) { return cFormatVec4(cVec4(q.x, q.y, q.z, q.w), decimals); }

}  // namespace comms
