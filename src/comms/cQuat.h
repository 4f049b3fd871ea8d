// The comms quaternion: x, y, z (vector part), w. Rotations are unit quaternions; nothing renormalises
// unless it says so. cQuatMul(a, b) is the rotation a followed by b (the Hamilton product b·a), so that
// ToMat3(cQuatMul(a, b)) = ToMat3(a)·ToMat3(b) with the row-vector matrices of cMatrix.h.
#pragma once
#include "comms/cMatrix.h"

namespace comms {

struct cAngles;
struct cPivotRotation;
class cStr;

struct cQuat {
  float x = 0, y = 0, z = 0, w = 0;

  constexpr cQuat() = default;
  constexpr cQuat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr bool operator==(const cQuat&) const = default;

  constexpr cQuat operator+(const cQuat& b) const { return {x + b.x, y + b.y, z + b.z, w + b.w}; }
  constexpr cQuat operator-(const cQuat& b) const { return {x - b.x, y - b.y, z - b.z, w - b.w}; }
  constexpr cQuat operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
  constexpr float Dot(const cQuat& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
  constexpr cVec3 Vector() const { return {x, y, z}; }

  cMat3 ToMat3() const {
    return cMat3(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y),  //
                 2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x),  //
                 2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
  }
  cMat4 ToMat4() const { return cMat4::FromMat3(ToMat3(), cVec3Zero); }
  // Euler angles (x, y, z) in degrees of ToMat3.
  cAngles ToAngles() const;
  // Axis and angle (degrees) about the origin; the identity gives axis (0, 0, 1) and angle 0.
  cPivotRotation ToPivotRotation() const;
  // The unit vector part times acos(w), radians.
  cVec3 ToLogVector() const;

  constexpr cQuat Conjugate() const { return {-x, -y, -z, w}; }
  constexpr cQuat Negate() const { return {-x, -y, -z, -w}; }
  // q / |q|; a zero quaternion comes back as it is.
  cQuat Normalize() const;
  // q · (1 / s); a divisor of 0 gives q unchanged.
  cQuat Divide(float s) const;

  // The unit quaternion (v·sin t / t, cos t) with t = |v|.
  static cQuat Exp(const cVec3& v);
  // ((x, y, z)·atan2(t, w) / t, 0) with t = |(x, y, z)|; zero when t is 0.
  static cQuat Ln(const cQuat& q);
  // Ln(inverse(a)·b) in the cQuatMul order.
  static cQuat LnDif(const cQuat& a, const cQuat& b);
  static cQuat Nlerp(const cQuat& a, cQuat b, float t, bool shortest);
  // Spherical interpolation along the shorter arc; not renormalised.
  static cQuat Slerp(const cQuat& a, cQuat b, float t);
  // The inner control quaternions A, B, C of a squad segment from q1 to q2.
  static void SquadSetup(const cQuat& q0, const cQuat& q1, const cQuat& q2, const cQuat& q3, cQuat* A, cQuat* B,
                         cQuat* C);
  static cQuat Squad(const cQuat& q1, const cQuat& A, const cQuat& B, const cQuat& C, float t);
};

inline constexpr cQuat cQuatIdentity{0, 0, 0, 1};

// The rotation a followed by the rotation b.
constexpr cQuat cQuatMul(const cQuat& a, const cQuat& b) {
  return {a.x * b.w + a.w * b.x + a.z * b.y - a.y * b.z, a.y * b.w + a.w * b.y + a.x * b.z - a.z * b.x,
          a.z * b.w + a.w * b.z + a.y * b.x - a.x * b.y, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The four floats with `decimals` decimals separated by " ".
cStr cFormatVec4(const cVec4& v, int decimals);
cStr cFormatVec4(const cQuat& q, int decimals);

}  // namespace comms
