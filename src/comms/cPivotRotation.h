// cPivotRotation: a rotation by an angle (degrees) about a unit axis through a pivot point. Its matrix is
// built on the first query that needs it and kept until pivot, axis or angle change.
#pragma once
#include "comms/cMatrix.h"

namespace comms {

struct cAngles;
struct cQuat;

struct cPivotRotation {
  // Stores the three and marks the matrix stale.
  void Set(const cVec3& pivot, const cVec3& axis, float angle);
  const cVec3& Pivot() const { return pivot; }
  const cVec3& Axis() const { return axis; }
  float Angle() const { return angle; }
  // The rotation matrix (about the origin), built first when stale.
  const cMat3& GetMatrix() const;
  bool IsMatrixValid() const { return matrixValid; }

  cQuat ToQuat() const;
  // The matrix with zero translation (the pivot is not included).
  cMat4 ToMat4() const;
  cAngles ToAngles() const;
  // axis · angle in radians.
  cVec3 ToRotationVector() const;
  // Brings the angle into -180..180 (WrapAngle180) or 0..360 (WrapAngle360).
  void WrapAngle180();
  void WrapAngle360();

 private:
  cVec3 pivot;
  cVec3 axis{0, 0, 1};
  float angle = 0;
  mutable cMat3 matrix;
  mutable bool matrixValid = false;
};

// pivot + (point - pivot) · rotation, the rotation brought up to date first.
cVec3 RotateAboutPivot(const cVec3& point, const cPivotRotation& rotation);

}  // namespace comms
