/*
 * Measures spheres against planes, rays and segments, picks a sphere from packed records along a
 * ray, and fits spheres around points. Nothing is kept between calls, and Grow alone changes an
 * existing sphere. The fits fix the centre first and then widen the radius to the farthest point,
 * so the result need not be the smallest enclosing sphere.
 */
#include "comms/cSphere.h"

#include <cmath>
#include <cstring>

#include "comms/cPlane.h"
#include "comms/cSegment.h"

namespace comms {

// With radius 2 and a unit plane normal, a centre 5 in front of the plane gives 3 and one 5 behind
// gives -3.
float cSphere::DistanceToPlane(const cPlane& plane) const {
  const float s = plane.normal.Dot(centre) + plane.d;
  if (s > radius) return s - radius;
  if (s < -radius) return s + radius;
  return 0;
}

bool cSphere::IntersectRay(const cVec3& origin, const cVec3& direction, float* t1, float* t2) const {
  const cVec3 m = origin - centre;
  const float b = direction.Dot(m);
  const float a = direction.Dot(direction);
  if (!(a > 0)) return false;
  // Putting the ray into the sphere equation gives a quadratic in t; with the factor 2 kept out of
  // b, the roots are (-b ± root) / a. Zero means a graze, where t1 equals t2.
  const float disc = b * b - a * (m.Dot(m) - radius * radius);
  if (disc < 0) return false;
  const float root = std::sqrt(disc);
  if (t1) *t1 = (-b + root) / a;
  if (t2) *t2 = (-b - root) / a;
  return true;
}

bool cSphere::IntersectsSegment(const cVec3& a, const cVec3& b) const {
  cSegment s;
  s.Set(a, b, 0.001f);
  return cSegmentPointDistance(cClampStartA | cClampEndA, s, centre) < radius;
}

bool cSphere::Grow(const cVec3& p) {
  const float d2 = (p - centre).LengthSq();
  if (radius * radius < d2) {
    radius = std::sqrt(d2);
    return true;
  }
  return false;
}

bool cPickSphere(const void* records, int count, int stride, const cVec3& origin, const cVec3& direction, int* index,
                 cVec3* hit, cVec3* normal) {
  if (!records) return false;
  const int step = stride > 16 ? stride : 16;
  const unsigned char* base = static_cast<const unsigned char*>(records);
  float best = 1e30f;
  bool found = false;
  cVec3 bestHit, bestCentre;
  for (int i = 0; i < count; ++i) {
    float rec[4];
    // Copied out because a record in raw bytes need not be aligned for float.
    std::memcpy(rec, base + static_cast<size_t>(i) * step, sizeof rec);
    const cVec3 centre(rec[0], rec[1], rec[2]);
    const float radius = rec[3];
    const float f = direction.Dot(centre - origin);
    if (!(f > 0 && f < best)) continue;
    const cVec3 g = origin + direction * f;  // the point of the ray nearest the centre
    // Half the chord squared, by Pythagoras: radius 5 and a ray passing 3 from the centre give 25
    // - 9 = 16, so the entry lies 4 before g.
    const float q = radius * radius - (g - centre).LengthSq();
    if (!(q > 0)) continue;
    if (index) *index = i;
    bestHit = g - direction * std::sqrt(q);
    bestCentre = centre;
    best = (bestHit - origin).Length();
    found = true;
  }
  if (!found) return false;
  if (hit) *hit = bestHit;
  if (normal) {
    *normal = bestHit - bestCentre;
    normal->Normalize();
  }
  return true;
}

cSphere cSphereOfPoints(const cVec3* points, int count) {
  cSphere s;
  if (!points || count < 1) return s;
  cVec3 lo = points[0], hi = points[0];
  for (int i = 1; i < count; ++i) {
    lo = cVec3Min(lo, points[i]);
    hi = cVec3Max(hi, points[i]);
  }
  s.centre = (lo + hi) * 0.5f;
  float r2 = 0;
  for (int i = 0; i < count; ++i) {
    const float d2 = (points[i] - s.centre).LengthSq();
    if (d2 > r2) r2 = d2;
  }
  s.radius = std::sqrt(r2);
  return s;
}

cSphere cSphereOfTetrahedron(const cVec3& a, const cVec3& b, const cVec3& c, const cVec3& d) {
  cSphere s;
  s.centre = (a + b + c + d) * 0.25f;
  // Grow measures from the centre, so the centre must be set before these calls; the radius starts
  // at 0.
  s.Grow(a);
  s.Grow(b);
  s.Grow(c);
  s.Grow(d);
  return s;
}

cSphere cCircleOfPoints(const cVec2* points, int count) {
  cSphere s;
  if (!points || count < 1) return s;
  cVec2 lo = points[0], hi = points[0];
  for (int i = 1; i < count; ++i) {
    if (points[i].x < lo.x) lo.x = points[i].x;
    if (points[i].y < lo.y) lo.y = points[i].y;
    if (points[i].x > hi.x) hi.x = points[i].x;
    if (points[i].y > hi.y) hi.y = points[i].y;
  }
  const cVec2 c = (lo + hi) * 0.5f;
  float r2 = 0;
  for (int i = 0; i < count; ++i) {
    const float d2 = (points[i] - c).LengthSq();
    if (d2 > r2) r2 = d2;
  }
  s.centre = cVec3(c.x, c.y, 0);
  s.radius = std::sqrt(r2);
  return s;
}

}  // namespace comms
