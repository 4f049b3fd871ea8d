// Operations on whole lists of points (cList of cVec2, cVec3 and cVecD): bounds, centroid, bounding sphere,
// scaling, moving and transforming, welding of coincident points, the smallest distance between points,
// and the principal-axis fit of a line (2D) or a plane (3D).
//
// Welding: points whose components all differ by at most 1e-6 become one; the survivors keep their first
// occurrence's value and order. A pass finds candidates through a hash of the truncated coordinates, so
// close points on either side of an integer boundary are missed by one pass; WeldAll repeats the pass
// with the points shifted by 0 or 0.5 on each axis (eight passes) to catch those. An optional index list
// receives, per input point, the index of its survivor.
#pragma once
#include <cstdint>

#include "comms/cList.h"
#include "comms/cMatrix.h"
#include "comms/cVecD.h"

namespace comms {

// (p.x m(0,0) + p.y m(1,0) + m(2,0), p.x m(0,1) + p.y m(1,1) + m(2,1)): rows 0 and 1 are the linear part,
// row 2 the translation.
inline cVec2 cVec2TransformMat3(const cVec2& p, const cMat3& m) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + m.m[2][0], p.x * m.m[0][1] + p.y * m.m[1][1] + m.m[2][1]};
}

namespace cPointSet {

// Bounds are the component-wise minimum and maximum; both are zero for an empty list.
void GetBounds(const cList<cVec2>& points, cVec2& min, cVec2& max);
void GetBounds(const cList<cVec3>& points, cVec3& min, cVec3& max);
// For cVecD both start as copies of the first point (its dimension) and take all three components of
// the others; an empty list gives two zero vectors of dimension 3.
void GetBounds(const cList<cVecD>& points, cVecD& min, cVecD& max);

// The average of the points; zero for an empty list (dimension 3 for cVecD).
cVec2 GetCentroid(const cList<cVec2>& points);
cVec3 GetCentroid(const cList<cVec3>& points);
cVecD GetCentroid(const cList<cVecD>& points);

// Centre = the middle of the bounds; radius = half their diagonal.
void GetBoundingSphere(const cList<cVec3>& points, cVec3& centre, float& radius);
void GetBoundingSphere(const cList<cVecD>& points, cVecD& centre, double& radius);

// Every point p := cVec2TransformMat3(p, m).
void Transform(cList<cVec2>& points, const cMat3& m);
// Every point transformed as a row vector with the homogeneous divide.
void TransformCoord(cList<cVec3>& points, const cMat4& m);
// Every component multiplied by s (about the origin).
void Scale(cList<cVec3>& points, float s);
// Scales about the origin so that the largest extent of the bounds becomes `size`; nothing when the
// points have no extent.
void ScaleToSize(cList<cVec3>& points, float size);
void ScaleToSize(cList<cVecD>& points, double size);
void SwapYZ(cList<cVec3>& points);

// The smallest distance between two points at different positions of the list; the largest double for
// fewer than two points.
double GetMinDistance(const cList<cVecD>& points);

// One weld pass (see above); `indices` may be null.
void Weld(cList<cVecD>& points, cList<int32_t>* indices);
// Eight weld passes with offsets; `indices` may be null.
void WeldAll(cList<cVecD>& points, cList<int32_t>* indices);
void WeldAll(cList<cVec3>& points, cList<int32_t>* indices);

}  // namespace cPointSet

// Every point moved by +v or -v.
cList<cVec3>& operator+=(cList<cVec3>& points, const cVec3& v);
cList<cVec3>& operator-=(cList<cVec3>& points, const cVec3& v);
cList<cVecD>& operator+=(cList<cVecD>& points, const cVecD& v);
cList<cVecD>& operator-=(cList<cVecD>& points, const cVecD& v);

// Principal-axis fit: `point` := the centroid (dimension 3) and `normal` := the unit normal of the best
// line (2D points) or plane (3D points), the direction in which the points spread least. A set whose
// extent on an axis is within `tolerance` gets that unit axis. Both outputs are first zeroed (keeping
// their dimensions). False for an empty list, too few points (2 for a line, 3 for a plane), points of
// another dimension, or a spread with no single least direction.
bool cFitPoints(const cList<cVecD>& points, cVecD& point, cVecD& normal, double tolerance);
bool cFitLine2D(const cList<cVecD>& points, cVecD& point, cVecD& normal, double tolerance);
bool cFitPlane3D(const cList<cVecD>& points, cVecD& point, cVecD& normal, double tolerance);

}  // namespace comms
