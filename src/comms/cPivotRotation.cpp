/*
 * Converts an axis and angle to other rotation forms, caching only the matrix, so whatever changes
 * the angle must also clear matrixValid.
 */
#include "comms/cPivotRotation.h"

#include <cmath>

#include "comms/cAngles.h"
#include "comms/cMathConstants.h"
#include "comms/cQuat.h"

namespace comms {

void cPivotRotation::Set(const cVec3& p, const cVec3& a, float degrees) {
  pivot = p;
  axis = a;
  angle = degrees;
  matrixValid = false;
}

const cMat3& cPivotRotation::GetMatrix() const {
  if (!matrixValid) {
    matrix = cMat3RotationAxis(axis, angle);
    matrixValid = true;
  }
  return matrix;
}

cQuat cPivotRotation::ToQuat() const {
  // Uses half the angle and leaves the cached matrix alone: 90 degrees about z gives z and w of
  // about 0.707.
  const float h = angle * cDegToRad * 0.5f, s = std::sin(h);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(h)};
}

cMat4 cPivotRotation::ToMat4() const { return cMat4::FromMat3(GetMatrix(), cVec3Zero); }

cAngles cPivotRotation::ToAngles() const { return GetMatrix().ToAngles(); }

cVec3 cPivotRotation::ToRotationVector() const { return axis * (angle * cDegToRad); }

void cPivotRotation::WrapAngle180() {
  // The floor step brings either sign into 0..360: -90 becomes 270 and then -90 again, while 540
  // becomes 180 and stays.
  float a = angle - 360 * std::floor(angle / 360);
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  angle = a;
  matrixValid = false;
}

void cPivotRotation::WrapAngle360() {
  float a = angle - 360 * std::floor(angle / 360);
  if (a > 360) a -= 360;
  if (a < 0) a += 360;
  angle = a;
  matrixValid = false;
}

}  // namespace comms
