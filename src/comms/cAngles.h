// cAngles: Euler angles in degrees about the x, y and z axes, with their conversions. The default order
// (ToMat3, GetAxes, GetForward) turns a row vector about z, then x, then y; the ZXZ forms use y as the
// second z rotation. Axes follow cMat3::GetAxes: forward = the negated third row, right = the first row,
// up = the second row.
#pragma once
#include "comms/cMatrix.h"

namespace comms {

struct cQuat;
class cStr;

struct cAngles {
  float x = 0, y = 0, z = 0;

  constexpr cAngles() = default;
  constexpr cAngles(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr bool operator==(const cAngles&) const = default;

  cMat3 ToMat3() const { return cMat3FromAnglesZXY(z, x, y); }
  cMat3 ToMat3ZXZ() const { return cMat3FromAnglesZXZ(z, x, y); }
  cMat4 ToMat4() const { return cMat4::FromMat3(ToMat3(), cVec3Zero); }
  cMat4 ToMat4ZXZ() const { return cMat4::FromMat3(ToMat3ZXZ(), cVec3Zero); }
  void GetAxes(cVec3* forward, cVec3* right, cVec3* up) const { ToMat3().GetAxes(forward, right, up); }
  void GetAxesZXZ(cVec3* forward, cVec3* right, cVec3* up) const { ToMat3ZXZ().GetAxes(forward, right, up); }
  cVec3 GetForward() const { return ToMat3().GetForward(); }
  cVec3 GetForwardZXZ() const { return ToMat3ZXZ().GetForward(); }
  cQuat ToQuat() const;
  // "x y z" with `decimals` decimals each.
  cStr Format(int decimals) const;
};

}  // namespace comms
