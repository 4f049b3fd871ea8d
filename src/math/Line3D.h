// Line3D: an origin o and a direction dir; its points are o + t*dir. The same type is an infinite line, a
// ray (dir of unit length) or a segment from o to o + dir (dir not normalised): ClipSegment, SegmentContains,
// getDest, getCenter and length read it as a segment. The default constructor sets all six floats to 0.
#pragma once
#include "math/Matrix4D.h"
#include "math/Plane.h"
#include "math/Vector3D.h"

class AABoundBox;

class Line3D {
 public:
  Vector3D o, dir;

  Line3D() = default;
  // Origin and direction exactly as given (the second argument is a direction, not an end point).
  Line3D(const Vector3D& orig, const Vector3D& direction) : o(orig), dir(direction) {}

  void setOrig(const Vector3D& orig) { o = orig; }
  void setOrig(float x, float y, float z) { o.set(x, y, z); }
  void setOrigDir(const Vector3D& orig, const Vector3D& direction) {
    o = orig;
    dir = direction;
  }
  Vector3D& Orig() { return o; }
  const Vector3D& Orig() const { return o; }
  Vector3D& getOrig() { return o; }
  const Vector3D& getOrig() const { return o; }
  Vector3D& Dir() { return dir; }
  const Vector3D& Dir() const { return dir; }
  Vector3D& getDir() { return dir; }
  const Vector3D& getDir() const { return dir; }

  // Divides dir by its length unless it is already of unit length within 1e-11 (a zero direction becomes
  // non-finite).
  void Normalize() {
    const float n2 = dir.dot(dir);
    if (std::fabs(n2 - 1.0f) < 1e-11f) return;
    dir /= std::sqrt(n2);
  }
  Vector3D getPoint(float t) const { return o + dir * t; }
  void getPoint(float t, Vector3D& out) const { out = o + dir * t; }
  Vector3D getDest() const { return o + dir; }
  Vector3D getCenter() const { return o + dir * 0.5f; }
  float length() const { return dir.norm(); }
  float project(const Vector3D& p) const { return (p - o).dot(dir); }
  float dist2ToOrig(const Vector3D& p) const { return p.distance2(o); }
  // Squared distance from p to the line when dir has unit length.
  float dist2ToPoint(const Vector3D& p) const {
    const Vector3D w = p - o;
    const float t = w.dot(dir);
    return w.dot(w) - t * t;
  }
  // Squared distance between the two infinite lines.
  float dist2(const Line3D& l) const;
  // false when parallel (abs(n.dir) < 1e-11); otherwise the crossing point for any t, also behind o.
  bool IntersectPlane(const Plane& pl, Vector3D& out) const {
    const float den = pl.normal().dot(dir);
    if (std::fabs(den) < 1e-11f) return false;
    const float t = -(pl.normal().dot(o) + pl.d) / den;
    out = o + dir * t;
    return true;
  }
  // Transforms the line by m and normalises its direction (a segment loses its length).
  void Transform(const Matrix4D& m);
  bool LineContains(const Vector3D& p, float eps) const { return (p - o).isColinear(dir, eps); }
  bool SegmentContains(const Vector3D& p, float eps) const {
    const Vector3D w = p - o;
    if (!w.isColinear(dir, eps)) return false;
    const float t = w.dot(dir);
    return t >= 0.0f && t <= dir.dot(dir);
  }
  // z of the line above x (or above y when the line runs along y; else the origin's z).
  float GetZ(float x, float y) const {
    if (std::fabs(dir.x) > 1e-11f) return o.z + dir.z * (x - o.x) / dir.x;
    if (std::fabs(dir.y) > 1e-11f) return o.z + (y - o.y) * dir.z / dir.y;
    return o.z;
  }

  // Origin = a random point of the box; direction = a random direction scaled by a draw in
  // [minLen, maxLen].
  void Random(const AABoundBox& box, float minLen, float maxLen);
};
