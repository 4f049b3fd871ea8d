/*
 * Builds axis-aligned boxes from point lists, measures squared distances to them as a sum of
 * per-axis gaps, and lists their corners.
 */
#include "comms/cBounds.h"

namespace comms {

namespace {

// Squared distance from v to the range lo..hi on one axis.
float AxisGap2(float v, float lo, float hi) {
  if (v < lo) return (lo - v) * (lo - v);
  if (v > hi) return (v - hi) * (v - hi);
  return 0;
}

}  // namespace

cBounds cBounds::FromPoints(const cVec3* points, int n) {
  cBounds b;
  if (!points || n < 1) return b;
  // Seeding both corners from a real point keeps the origin out of the box unless the points reach
  // it.
  b.min = b.max = points[0];
  for (int i = 1; i < n; ++i) {
    b.min = cVec3Min(b.min, points[i]);
    b.max = cVec3Max(b.max, points[i]);
  }
  return b;
}

cBounds cBounds::FromPoints2D(const cVec2* points, int n) {
  cBounds b;
  if (!points || n < 1) return b;
  b.min = b.max = cVec3(points[0].x, points[0].y, 0);
  for (int i = 1; i < n; ++i) {
    const cVec3 p(points[i].x, points[i].y, 0);
    b.min = cVec3Min(b.min, p);
    b.max = cVec3Max(b.max, p);
  }
  return b;
}

float cBounds::Distance2(const cVec3& p) const {
  return AxisGap2(p.x, min.x, max.x) + AxisGap2(p.y, min.y, max.y) + AxisGap2(p.z, min.z, max.z);
}

float cBounds::Distance2XY(const cVec3& p) const { return AxisGap2(p.x, min.x, max.x) + AxisGap2(p.y, min.y, max.y); }

void cBounds::GetCorners(cVec3 corners[8]) const {
  for (int i = 0; i < 8; ++i) {
    // Bit 0 of i ^ (i >> 1) gives min, max, max, min for i = 0..3, so successive corners of a face
    // differ in one coordinate.
    corners[i].x = ((i ^ (i >> 1)) & 1) ? max.x : min.x;
    corners[i].y = (i & 2) ? max.y : min.y;
    corners[i].z = (i & 4) ? max.z : min.z;
  }
}

}  // namespace comms
