// Small single-precision geometry functions of the comms maths: angles of directions, spherical
// coordinates, direction interpolation, random directions and the segment distance. The cVec2 and cVec3
// members of the same family (Angle, DistanceToSegmentSq, Pitch, ToAngles, ToSpherical, ZeroTiny,
// SnapToAxis, OrthoBasis, Perpendicular) are declared with the vectors and defined in cGeometry.cpp.
// Angles are degrees unless said to be radians; a clamped acos gives pi at or below -1 and 0 at or above 1.
#pragma once
#include "comms/cMathConstants.h"
#include "comms/cVector.h"

namespace comms {

struct cSegment;

// Angle from a to b in degrees, positive when b lies counter-clockwise of a (a.x b.y - b.x a.y >= 0);
// 0 when either has no length.
float cVec2SignedAngle(const cVec2& a, const cVec2& b);
// (r sin(polar) sin(azimuth), r cos(polar), r sin(polar) cos(azimuth)): the polar angle from +Y, the
// azimuth in the X-Z plane from +Z towards +X, radians.
cVec3 cSphericalToCartesian(float r, float azimuth, float polar);
// An angle in radians brought into 0 (inclusive) .. 2 pi (exclusive).
float cWrapTwoPi(float angle);
// Spherical interpolation of two unit vectors (t clamped to 0..1). Nearly parallel vectors blend
// linearly; opposite ones turn through a perpendicular of a.
cVec3 cVec3Slerp(const cVec3& a, const cVec3& b, float t);
// Each component 2 (r / 32767 - 0.5) for three successive draws r (0..32767) of the C run time's generator.
cVec3 cVec3Random();
// A unit vector uniformly distributed over directions.
cVec3 cVec3RandomUnit();
// Ray against triangle a, b, c (Moller-Trumbore). A hit gives u and v scaled by the determinant (not
// divided) and t, the distance along the ray in units of the direction's length. A ray parallel to the
// triangle misses; with cullBack set, only a ray travelling against the normal (b - a) x (c - a) hits.
bool cRayTriangle(const cVec3& origin, const cVec3& direction, const cVec3& a, const cVec3& b, const cVec3& c,
                  bool cullBack, float* u, float* v, float* t);
// Distance between the closest points of two segments under the clamp flags of cSegmentClosestPoints.
float cSegmentDistance(int flags, const cSegment& a, const cSegment& b);

}  // namespace comms
