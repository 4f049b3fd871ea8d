// Plane: the infinite plane n.p + d = 0 with n = (a, b, c), laid out as one Vector4D. The signed distance of
// p is n.p + d when n has unit length; the positive side is the side the normal points to. Most operations
// assume a unit normal and do not normalise it. The default constructor leaves the coefficients unset.
#pragma once
#include <cstdio>

#include "math/Matrix4D.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"
#include "math/XStatus.h"

class Line3D;

class Plane {
 public:
  float a, b, c, d;

  Plane() = default;
  constexpr Plane(float pa, float pb, float pc, float pd) : a(pa), b(pb), c(pc), d(pd) {}
  Plane(const Vector3D& p, const Vector3D& n) { fromPointNormal(p, n); }
  Plane(const Vector3D& p1, const Vector3D& p2, const Vector3D& p3) { from3Points(p1, p2, p3); }

  Vector4D& asVector() { return reinterpret_cast<Vector4D&>(*this); }
  const Vector4D& asVector() const { return reinterpret_cast<const Vector4D&>(*this); }
  Vector3D& normal() { return reinterpret_cast<Vector3D&>(*this); }
  const Vector3D& normal() const { return reinterpret_cast<const Vector3D&>(*this); }

  // n = (p1 - p2) x (p3 - p2) normalised, d = -n.p2; returns the triangle's area.
  float from3Points(const Vector3D& p1, const Vector3D& p2, const Vector3D& p3);
  // The normal as given (not normalised), d = -p.n.
  void fromPointNormal(const Vector3D& p, const Vector3D& n) {
    a = n.x;
    b = n.y;
    c = n.z;
    d = -p.dot(n);
  }
  void fromPointNormal(const Vector4D& p, const Vector4D& n) {
    fromPointNormal(Vector3D(p.x, p.y, p.z), Vector3D(n.x, n.y, n.z));
  }
  void Move(float delta) { d -= delta; }
  // Moved parallel through p.
  void MoveToPoint(const Vector3D& p) { d = -p.dot(normal()); }
  // The signed distance n.p + d (not squared).
  float dist2Pt(const Vector3D& p) const { return a * p.x + b * p.y + c * p.z + d; }
  bool OnPositiveSide(const Vector3D& p) const { return dist2Pt(p) >= 0.0f; }
  bool Contains(const Vector3D& p, float eps) const { return std::fabs(dist2Pt(p)) <= eps; }
  // The coordinate on the plane above the other two; 0 when the plane is parallel to that axis.
  float getZ(float x, float y) const { return std::fabs(c) <= 1e-11f ? 0.0f : (-a * x - b * y - d) / c; }
  float getY(float x, float z) const { return std::fabs(b) <= 1e-11f ? 0.0f : (-a * x - c * z - d) / b; }
  float getX(float y, float z) const { return std::fabs(a) <= 1e-11f ? 0.0f : (-b * y - c * z - d) / a; }
  bool isPerpendicular(const Plane& q) const { return std::fabs(normal().dot(q.normal())) <= 1e-11f; }
  // All four divided by the length of n (no test for a zero normal).
  void normalize() {
    const float len = normal().norm();
    a /= len;
    b /= len;
    c /= len;
    d /= len;
  }
  // A point of the plane on a coordinate axis (x first, then y, then z); the origin for a zero normal.
  Vector3D GetPoint() const;

  bool intersect(const Line3D& l, Vector3D& out) const;
  // Crossing point of the segment s (from s.o to s.o + s.dir, both ends included) with the plane.
  bool ClipSegment(const Line3D& s, Vector3D& out) const;
  // The mirror image of the line; a line parallel to the plane gives a non-finite direction.
  Line3D Mirror(const Line3D& l) const;
  // v = the part of v parallel to the plane.
  void ProjectVec(Vector3D& v) const {
    const Vector3D& n = normal();
    v -= n * v.dot(n);
  }
  // p = the foot of p on the plane (unit normal): p - n*(n.p + d).
  void ProjectPt(Vector3D& p) const { p -= normal() * dist2Pt(p); }
  void Decompose(const Vector3D& v, Vector3D& normalPart, Vector3D& tangentPart) const {
    normalPart = normal() * normal().dot(v);
    tangentPart = v - normalPart;
  }
  void txtSave(FILE* f) const;
  // The common point of this plane, q and r; false (out untouched) when the normals are nearly dependent.
  bool Intersect(const Plane& q, const Plane& r, Vector3D& out) const;

  // This plane carried by the point transform m; the result has a unit normal.
  void Transform(const Matrix4D& m);
  // The matrix mirroring points in this plane (unit normal).
  Matrix4D ReflectionTM() const;
  Matrix4D ProjectionTM(const Vector4D& v) const;

  static const Plane xOy, xOz, yOz;
};

// The segment p0-p1 against the convex volume on the positive sides of `count` planes: Inside when it lies
// wholly in the volume, Intersect when it crosses or touches it, else Outside. Shared by boxes and frusta.
XStatus ClipSegmentToPlanes(const Plane* planes, int count, const Vector3D& p0, const Vector3D& p1);

inline const Plane Plane::xOy{0, 0, 1, 0};
inline const Plane Plane::xOz{0, 1, 0, 0};
inline const Plane Plane::yOz{1, 0, 0, 0};
