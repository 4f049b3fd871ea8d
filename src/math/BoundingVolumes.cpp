// The out-of-line members of AABoundBox, Sphere, Cylinder, Capsule and Triangle.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "math/AABoundBox.h"
#include "math/Cylinder.h"
#include "math/Intersection.h"
#include "math/Line3D.h"
#include "math/Sphere.h"
#include "math/Triangle.h"

// ---- AABoundBox

void AABoundBox::Extend(const Triangle& t) { Extend(t.GetAABB()); }

XStatus AABoundBox::Intersect(const Vector3D& p0, const Vector3D& p1) const {
  Plane planes[6];
  for (int i = 0; i < 6; ++i) planes[i] = GetPlane(i);
  return ClipSegmentToPlanes(planes, 6, p0, p1);
}

void AABoundBox::Transform(const Matrix4D& m) {
  Vector3D corners[8];
  GetCorners(corners);
  corners[0] *= m;
  AABoundBox b(corners[0]);
  for (int k = 1; k < 8; ++k) {
    corners[k] *= m;
    b.Extend(corners[k]);
  }
  *this = b;
}

bool AABoundBox::Overlap(const Line3D& ray) const {
  Vector3D hit;
  return AABBRayX(*this, ray, hit);
}

bool AABoundBox::OverlapSegment(const Line3D& seg) const {
  return Intersect(seg.o, seg.o + seg.dir) != XStatus::Outside;
}

void AABoundBox::txtSave(FILE* f) const {
  std::fprintf(f, "minv(%-2.4f %-2.4f %-2.4f); maxv(%-2.4f %-2.4f %-2.4f); ", minv.x, minv.y, minv.z, maxv.x, maxv.y,
               maxv.z);
}

// ---- Sphere

Sphere::Sphere(const Vector3D& p1, const Vector3D& p2, const Vector3D& p3) {
  // Circumcentre in the plane of the three points: c = p1 + (|b|^2 (a x b) x a + |a|^2 b x (a x b)) / 2|a x b|^2
  // with a = p2 - p1, b = p3 - p1.
  const Vector3D a = p2 - p1, b = p3 - p1;
  Vector3D axb;
  axb.cross(a, b);
  const float den = 2.0f * axb.norm2();
  if (den <= 1e-11f) {
    // Collinear (or coincident) points: the sphere over the two farthest apart.
    const float d12 = p1.distance2(p2), d13 = p1.distance2(p3), d23 = p2.distance2(p3);
    if (d12 >= d13 && d12 >= d23)
      *this = Sphere(p1, p2);
    else if (d13 >= d23)
      *this = Sphere(p1, p3);
    else
      *this = Sphere(p2, p3);
    return;
  }
  Vector3D t1, t2;
  t1.cross(axb, a);
  t2.cross(b, axb);
  c = p1 + (t1 * b.norm2() + t2 * a.norm2()) * (1.0f / den);
  r = c.distance(p1);
}

Sphere::Sphere(const Vector3D& p1, const Vector3D& p2, const Vector3D& p3, const Vector3D& p4) {
  // The centre x solves 2(pi - p1).x = |pi|^2 - |p1|^2 for i = 2, 3, 4.
  const Vector3D a = p2 - p1, b = p3 - p1, d = p4 - p1;
  Matrix3D m(a, b, d);
  float det;
  if (!InvertMatrix3D(m, &det)) {
    *this = Sphere(p1, p2, p3);
    *this += Sphere(p4, 0.0f);
    return;
  }
  // Relative to p1: 2 a.x = |a|^2 and so on; x = M^-1 * rhs / 2 (M has the rows a, b, d).
  const Vector3D rhs(a.norm2() * 0.5f, b.norm2() * 0.5f, d.norm2() * 0.5f);
  Vector3D x = rhs;
  x.mulLeft(m);
  c = p1 + x;
  r = c.distance(p1);
}

Sphere& Sphere::operator+=(const Sphere& o) {
  Vector3D u = o.c - c;
  const float k = u.normalize();
  const float lo = std::min(-r, k - o.r);
  const float hi = std::max(r, k + o.r);
  r = (hi - lo) * 0.5f;
  c += u * ((hi + lo) * 0.5f);
  return *this;
}

XStatus Sphere::Intersect(const AABoundBox& b) const {
  if (b.Distance2(c) > r * r) return XStatus::Outside;
  if (c.x - r >= b.minv.x && c.x + r <= b.maxv.x && c.y - r >= b.minv.y && c.y + r <= b.maxv.y &&
      c.z - r >= b.minv.z && c.z + r <= b.maxv.z)
    return XStatus::Inside;
  return XStatus::Intersect;
}

// ---- Cylinder and Capsule

namespace {
Matrix4D CoreWorldTM(const Line3D& core) {
  Vector3D n = core.dir, b, c;
  n.normalize();
  n.CreateBasis(b, c);
  Matrix4D m;
  m.fromBasis(b, c, n, core.o);
  return m;
}

// Side of the span [lo, hi] of signed distances: Inside above 0, Outside below 0, else Intersect.
XStatus SpanSide(float lo, float hi) {
  if (hi < 0) return XStatus::Outside;
  if (lo > 0) return XStatus::Inside;
  return XStatus::Intersect;
}

// Signed distances of the two ends of the core.
void EndDistances(const Line3D& core, const Plane& pl, float& s0, float& s1) {
  s0 = pl.dist2Pt(core.o);
  s1 = pl.dist2Pt(core.o + core.dir);
}
}  // namespace

Matrix4D Capsule::GetWorldTM() const { return CoreWorldTM(core); }
Matrix4D Cylinder::GetWorldTM() const { return CoreWorldTM(core); }

XStatus Capsule::Intersect(const Plane& pl) const {
  float s0, s1;
  EndDistances(core, pl, s0, s1);
  const float r = std::fabs(radius);
  return SpanSide(std::min(s0, s1) - r, std::max(s0, s1) + r);
}

XStatus Cylinder::Intersect(const Plane& pl) const {
  const float r = std::fabs(radius);
  Vector3D u = core.dir;
  const bool hasAxis = u.normalize() > 0;
  // Reach of the rim across the plane: r times the sine of the angle between the axis and the normal.
  const float cosA = hasAxis ? pl.normal().dot(u) : 0.0f;
  const float rim = r * std::sqrt(std::max(0.0f, 1.0f - cosA * cosA));
  if (IsInfinite()) {
    if (std::fabs(cosA) > 1e-11f) return XStatus::Intersect;  // an endless axis crosses every plane
    const float s = pl.dist2Pt(core.o);
    return SpanSide(s - rim, s + rim);
  }
  float s0, s1;
  EndDistances(core, pl, s0, s1);
  return SpanSide(std::min(s0, s1) - rim, std::max(s0, s1) + rim);
}

// ---- Triangle

float Triangle::Distance(const Line3D& l) const {
  const float ta = (v[0] - l.o).dot(l.dir), tb = (v[1] - l.o).dot(l.dir), tc = (v[2] - l.o).dot(l.dir);
  const float aa = std::fabs(ta), ab = std::fabs(tb), ac = std::fabs(tc);
  if (aa > ab && aa > ac) return ta;
  if (ab > aa && ab > ac) return tb;
  return tc;
}

int Triangle::Clip(const Plane& pl, Vector3D (&out)[2]) const {
  int n = 0;
  Vector3D p;
  if (pl.ClipSegment(Line3D(v[0], v[1] - v[0]), p)) out[n++] = p;
  if (pl.ClipSegment(Line3D(v[1], v[2] - v[1]), p)) out[n++] = p;
  if (n < 2 && pl.ClipSegment(Line3D(v[0], v[2] - v[0]), p)) out[n++] = p;
  if (n == 2 && out[0].isEqual(out[1], 0.00001f)) n = 1;
  return n;
}
