// cPlane: the points p with normal·p + d = 0 (the normal is kept as given, not normalised).
#pragma once
#include "comms/cVector.h"

namespace comms {

struct cPlane {
  cVec3 normal;
  float d = 0;

  static cPlane FromPointNormal(const cVec3& p, const cVec3& n) {
    cPlane plane;
    plane.normal = n;
    plane.d = -n.Dot(p);
    return plane;
  }
  // Where the ray start + t·direction meets the plane; hits behind the start (t < 0) count. False, with
  // nothing written, for a direction exactly parallel to the plane. Either output may be null.
  static bool IntersectRay(const cPlane& plane, const cVec3& start, const cVec3& direction, float* t, cVec3* point) {
    const float k = plane.normal.Dot(direction);
    if (k == 0) return false;
    const float u = -(plane.normal.Dot(start) + plane.d) / k;
    if (t) *t = u;
    if (point) *point = start + direction * u;
    return true;
  }
};

}  // namespace comms
