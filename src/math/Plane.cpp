/*
 * Builds planes from points and solves them against lines, segments and other planes through the
 * equation n.p + d = 0. The line cases put o + dir * t into it and solve for t, the three-plane
 * case inverts a matrix of normals, and ClipSegmentToPlanes narrows one t interval over a set of
 * planes.
 */
#include "math/Plane.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "math/Line3D.h"

float Plane::from3Points(const Vector3D& p1, const Vector3D& p2, const Vector3D& p3) {
  Vector3D n;
  // The cross product is twice the triangle's area long, hence the half returned. Swapping p1 and
  // p3 flips the normal.
  n.cross(p1 - p2, p3 - p2);
  const float len = n.normalize();
  a = n.x;
  b = n.y;
  c = n.z;
  d = -n.dot(p2);
  return len * 0.5f;
}

Vector3D Plane::GetPoint() const {
  if (std::fabs(a) > 1e-11f) return Vector3D(-d / a, 0, 0);
  if (std::fabs(b) > 1e-11f) return Vector3D(0, -d / b, 0);
  if (std::fabs(c) > 1e-11f) return Vector3D(0, 0, -d / c);
  return Vector3D::null;
}

bool Plane::intersect(const Line3D& l, Vector3D& out) const { return l.IntersectPlane(*this, out); }

bool Plane::ClipSegment(const Line3D& s, Vector3D& out) const {
  const float den = normal().dot(s.dir);
  if (std::fabs(den) < 1e-11f) return false;
  // t counts in lengths of s.dir, so 1 is the far end: from z = 1 with dir.z = -4, the plane z = 0
  // is met at t = 0.25.
  const float t = -(normal().dot(s.o) + d) / den;
  if (t < 0.0f || t > 1.0f) return false;
  out = s.o + s.dir * t;
  return true;
}

Line3D Plane::Mirror(const Line3D& l) const {
  const Vector3D& n = normal();
  // h is the signed step along n from the origin to the plane, and twice that step reaches the
  // mirror image: for the plane z = 0, an origin at z = 1 gives h = -1 and lands at z = -1.
  const float h = -n.dot(l.o) - d;
  const Vector3D o2 = l.o + n * (2.0f * h);
  const float t = -(n.dot(l.o) + d) / n.dot(l.dir);
  const Vector3D p = l.o + l.dir * t;
  // The crossing point lies on both the line and its image, so together with o2 it fixes the new
  // direction.
  Vector3D dir = p - o2;
  dir.normalize();
  return Line3D(o2, dir);
}

void Plane::txtSave(FILE* f) const { std::fprintf(f, "={ %-8.8f, %-8.8f, %-8.8f, %-8.8f }\n", a, b, c, d); }

bool Plane::Intersect(const Plane& q, const Plane& r, Vector3D& out) const {
  // Columns are the three normals; the common point solves N*x = -(d, q.d, r.d) with N = M^T.
  double m[3][3] = {{a, q.a, r.a}, {b, q.b, r.b}, {c, q.c, r.c}};
  const double c00 = m[1][1] * m[2][2] - m[2][1] * m[1][2];
  const double c01 = m[2][0] * m[1][2] - m[1][0] * m[2][2];
  const double c02 = m[1][0] * m[2][1] - m[2][0] * m[1][1];
  const double det = c00 * m[0][0] + c01 * m[0][1] + c02 * m[0][2];
  const float absDet = static_cast<float>(std::fabs(det));
  if (absDet < 1e-10f) return false;
  double inv[3][3];
  inv[0][0] = c00 / det;
  inv[1][0] = c01 / det;
  inv[2][0] = c02 / det;
  inv[0][1] = (m[2][1] * m[0][2] - m[0][1] * m[2][2]) / det;
  inv[1][1] = (m[0][0] * m[2][2] - m[2][0] * m[0][2]) / det;
  inv[2][1] = (m[2][0] * m[0][1] - m[0][0] * m[2][1]) / det;
  inv[0][2] = (m[0][1] * m[1][2] - m[1][1] * m[0][2]) / det;
  inv[1][2] = (m[1][0] * m[0][2] - m[0][0] * m[1][2]) / det;
  inv[2][2] = (m[0][0] * m[1][1] - m[1][0] * m[0][1]) / det;
  out.x = static_cast<float>(-(d * inv[0][0] + q.d * inv[1][0] + r.d * inv[2][0]));
  out.y = static_cast<float>(-(d * inv[0][1] + q.d * inv[1][1] + r.d * inv[2][1]));
  out.z = static_cast<float>(-(d * inv[0][2] + q.d * inv[1][2] + r.d * inv[2][2]));
  return true;
}

XStatus ClipSegmentToPlanes(const Plane* planes, int count, const Vector3D& p0, const Vector3D& p1) {
  float tmin = -FLT_MAX, tmax = FLT_MAX;
  const Vector3D seg = p1 - p0;
  for (int i = 0; i < count; ++i) {
    const Plane& pl = planes[i];
    const float den = pl.normal().dot(seg);
    const float num = pl.normal().dot(p0);
    if (std::fabs(den) <= 1e-11f) {
      // A parallel segment has one distance to the plane throughout, so it is either wholly out or
      // not limited by this plane.
      if (num + pl.d < 0) return XStatus::Outside;
      continue;
    }
    const float t = (-pl.d - num) / den;
    // The normals point into the volume, so den > 0 means the segment enters here and raises tmin;
    // otherwise it leaves and lowers tmax.
    if (den > 0)
      tmin = std::max(tmin, t);
    else
      tmax = std::min(tmax, t);
    if (tmax < tmin) return XStatus::Outside;
  }
  // For a slab from x = 0 to 10, a segment from x = -5 to 5 gives tmin 0.5 and tmax 1.5, so it
  // intersects.
  if ((tmin >= 0 && tmin <= 1) || (tmax >= 0 && tmax <= 1)) return XStatus::Intersect;
  if (tmin < 0 && tmax > 1) return XStatus::Inside;
  return XStatus::Outside;
}
