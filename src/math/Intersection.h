// Intersection tests of rays, segments, boxes and triangles, in single precision. A Line3D ray is an origin
// and a direction that need not be of unit length: ray parameters are in units of that direction.
#pragma once
#include "math/AABoundBox.h"
#include "math/Line3D.h"
#include "math/Vector2D.h"
#include "math/Vector3D.h"

// Ray against triangle V0 V1 V2 with back faces culled (a triangle counts as seen from the front when
// (V1 - V0) x (V2 - V0) points against the ray). On a hit, u and v are the barycentric weights of V1 and
// V2 and t the ray parameter, which may be negative (no condition is placed on t). On a miss the outputs
// are unspecified. Inline: it runs once per triangle in picking.
inline bool RayTriangleX(const Line3D& ray, const Vector3D& v0, const Vector3D& v1, const Vector3D& v2, float& u,
                         float& v, float& t) {
  const Vector3D e1 = v1 - v0, e2 = v2 - v0;
  Vector3D p;
  p.cross(ray.dir, e2);
  const float det = e1.dot(p);
  if (det < 1e-6f) return false;  // back face or edge-on
  const Vector3D s = ray.o - v0;
  u = s.dot(p);
  if (u < 0.0f || u > det) return false;
  Vector3D q;
  q.cross(s, e1);
  v = ray.dir.dot(q);
  if (v < 0.0f || u + v > det) return false;
  t = e2.dot(q);
  const float inv = 1.0f / det;
  t *= inv;
  u *= inv;
  v *= inv;
  return true;
}

// Segment from p along d (p to p + d) against the triangle a b c, both faces. Hits strictly inside the
// triangle only (edges and vertices do not count), with 0 <= t <= 1; hit receives the point.
bool RayTriangleX(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& p, const Vector3D& d,
                  Vector3D& hit);

// The triangle and the box overlap (separating axes; touching counts).
bool AABBTriangleX(const AABoundBox& box, const Vector3D& v0, const Vector3D& v1, const Vector3D& v2);

// The ray enters the box or starts inside it (then hit is the origin); hit receives the entry point.
bool AABBRayX(const AABoundBox& box, const Line3D& ray, Vector3D& hit);

// Two 2D triangles overlap (touching counts). Both must be counter-clockwise in a y-up frame (positive
// signed area); for clockwise triangles the answer is not meaningful.
bool TriTri2DX(const Vector2D& a0, const Vector2D& a1, const Vector2D& a2, const Vector2D& b0, const Vector2D& b1,
               const Vector2D& b2);
