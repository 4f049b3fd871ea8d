// Sphere: a centre c and a radius r. Physics shapes, gizmos, emitter volumes, bounds. The default
// constructor puts the centre at the origin and leaves the radius unset.
#pragma once
#include "math/Matrix4D.h"
#include "math/Plane.h"
#include "math/Vector3D.h"
#include "math/XStatus.h"

class AABoundBox;

class Sphere {
 public:
  Vector3D c;
  float r;

  Sphere() {}  // radius left unset
  Sphere(const Vector3D& center, float radius) : c(center), r(radius) {}
  // The sphere with diameter p-q.
  Sphere(const Vector3D& p, const Vector3D& q) : c((p + q) * 0.5f) { r = c.distance(p); }
  // The smallest sphere through three points (centred in their plane); for collinear points the sphere
  // over the two farthest apart.
  Sphere(const Vector3D& p1, const Vector3D& p2, const Vector3D& p3);
  // The sphere through four points; for coplanar points the sphere through the first three, grown to
  // contain the fourth.
  Sphere(const Vector3D& p1, const Vector3D& p2, const Vector3D& p3, const Vector3D& p4);

  Vector3D& GetCenter() { return c; }
  const Vector3D& GetCenter() const { return c; }
  void SetCenter(const Vector3D& center) { c = center; }
  float GetRadius() const { return r; }
  void SetRadius(float radius) { r = radius; }

  // Becomes the smallest sphere containing both.
  Sphere& operator+=(const Sphere& o);
  XStatus Intersect(const Sphere& o) const {
    const float rr = r + o.r;
    return rr * rr < c.distance2(o.c) ? XStatus::Outside : XStatus::Intersect;
  }
  // Touching spheres overlap.
  bool Overlap(const Sphere& o) const {
    const float rr = r + o.r;
    return c.distance2(o.c) <= rr * rr;
  }
  XStatus Intersect(const Plane& pl) const {
    const float s = pl.dist2Pt(c);
    if (s < -r) return XStatus::Outside;
    if (s > r) return XStatus::Inside;
    return XStatus::Intersect;
  }
  // Outside when the sphere misses the box, Inside when it lies wholly in the box, else Intersect.
  XStatus Intersect(const AABoundBox& b) const;
  // The centre as a point times m; the radius times the four-component length of row 0.
  void Transform(const Matrix4D& m) {
    m.transformPt(c);
    r *= m.getV0().norm();
  }
  // p becomes the offset from the centre to the surface point nearest p (the centre is not added).
  void ProjectPt(Vector3D& p) const {
    p -= c;
    p.normalize();
    p *= r;
  }
  void Decompose(const Vector3D& p, const Vector3D& v, Vector3D& normalPart, Vector3D& tangentPart) const {
    Vector3D n = p - c;
    n.normalize();
    normalPart = n * n.dot(v);
    tangentPart = v - normalPart;
  }

  // A point uniformly distributed on the surface, from the engine's generator.
  Vector3D RandomPoint() const;
};
