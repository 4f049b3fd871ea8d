// cSphere (centre, radius) and the sphere queries and fits of the comms maths. The fits start from the
// first point and need at least one; given none they answer a zero sphere at the origin.
#pragma once
#include "comms/cVector.h"

namespace comms {

struct cPlane;

struct cSphere {
  cVec3 centre;
  float radius = 0;

  // The signed gap between sphere and plane (normal·centre + d beyond the radius), 0 when they touch or cut.
  float DistanceToPlane(const cPlane& plane) const;
  // Parameters t1 >= t2 of the two points where origin + t·direction meets the sphere; false when the line
  // misses it (or the direction has no length). The direction need not be unit length.
  bool IntersectRay(const cVec3& origin, const cVec3& direction, float* t1, float* t2) const;
  // True when the segment a-b passes closer to the centre than the radius.
  bool IntersectsSegment(const cVec3& a, const cVec3& b) const;
  // Grows the radius (never the centre) to reach p; true when it grew.
  bool Grow(const cVec3& p);
};

// The nearest sphere hit by a ray among `count` records spaced max(stride, 16) bytes apart, each starting
// with a centre (3 floats) and a radius (1 float). `direction` is a unit vector; only spheres whose centre
// lies ahead of the origin count. On a hit: the record index, the entry point and the unit normal there
// (each output optional).
bool cPickSphere(const void* records, int count, int stride, const cVec3& origin, const cVec3& direction, int* index,
                 cVec3* hit, cVec3* normal);
// Centre = the middle of the points' bounding box; radius = the farthest point's distance from it.
cSphere cSphereOfPoints(const cVec3* points, int count);
// Centre = the average of the four corners; radius grown to reach each.
cSphere cSphereOfTetrahedron(const cVec3& a, const cVec3& b, const cVec3& c, const cVec3& d);
// The 2D form of cSphereOfPoints: (centre x, centre y, 0) and the radius.
cSphere cCircleOfPoints(const cVec2* points, int count);

}  // namespace comms
