// AABoundBox: the axis-aligned box of two corners minv and maxv: bounds of meshes, nodes, sprites and
// terrain cells, picking and culling. Nothing enforces minv <= maxv; Extend and Union keep it when it held.
// Corners are named by three letters, lower case for the min and upper case for the max coordinate of x, y
// and z (xyz is minv, XYZ is maxv). The default constructor gives the box at the origin with no size.
#pragma once
#include <cstdio>

#include "math/Matrix4D.h"
#include "math/Plane.h"
#include "math/Rct.h"
#include "math/Sphere.h"
#include "math/Vector3D.h"
#include "math/XStatus.h"

class Line3D;
class Triangle;

class AABoundBox {
 public:
  Vector3D minv, maxv;

  AABoundBox() = default;
  explicit AABoundBox(const Vector3D& p) : minv(p), maxv(p) {}
  AABoundBox(const Vector3D& c, float r) : minv(c.x - r, c.y - r, c.z - r), maxv(c.x + r, c.y + r, c.z + r) {}
  // Half sizes around a centre.
  AABoundBox(const Vector3D& c, float rx, float ry, float rz)
      : minv(c.x - rx, c.y - ry, c.z - rz), maxv(c.x + rx, c.y + ry, c.z + rz) {}
  AABoundBox(const Vector3D& mn, const Vector3D& mx) : minv(mn), maxv(mx) {}
  AABoundBox(float minx, float miny, float minz, float maxx, float maxy, float maxz)
      : minv(minx, miny, minz), maxv(maxx, maxy, maxz) {}
  AABoundBox(const Rct& r, float z0, float z1) : minv(r.x, r.y, z0), maxv(r.x + r.w, r.y + r.h, z1) {}

  void Copy(const AABoundBox& b) { *this = b; }
  void Set(float minx, float miny, float minz, float maxx, float maxy, float maxz) {
    minv.set(minx, miny, minz);
    maxv.set(maxx, maxy, maxz);
  }

  void Extend(const Vector3D& p) {
    if (p.x < minv.x) minv.x = p.x;
    if (p.y < minv.y) minv.y = p.y;
    if (p.z < minv.z) minv.z = p.z;
    if (p.x > maxv.x) maxv.x = p.x;
    if (p.y > maxv.y) maxv.y = p.y;
    if (p.z > maxv.z) maxv.z = p.z;
  }
  void Extend(const AABoundBox& b) {
    if (b.minv.x < minv.x) minv.x = b.minv.x;
    if (b.minv.y < minv.y) minv.y = b.minv.y;
    if (b.minv.z < minv.z) minv.z = b.minv.z;
    if (b.maxv.x > maxv.x) maxv.x = b.maxv.x;
    if (b.maxv.y > maxv.y) maxv.y = b.maxv.y;
    if (b.maxv.z > maxv.z) maxv.z = b.maxv.z;
  }
  void Union(const AABoundBox& b) { Extend(b); }
  AABoundBox& operator+=(const AABoundBox& b) {
    Extend(b);
    return *this;
  }
  void Extend(const Triangle& t);

  Vector3D GetCenter() const { return (minv + maxv) * 0.5f; }
  void GetCenter(Vector3D& out) const { out = GetCenter(); }
  float GetDX() const { return maxv.x - minv.x; }
  float GetDY() const { return maxv.y - minv.y; }
  float GetDZ() const { return maxv.z - minv.z; }
  float GetDiagonal() const { return minv.distance(maxv); }
  Sphere GetBoundSphere() const { return Sphere(GetCenter(), GetDiagonal() * 0.5f); }

  Vector3D xyz() const { return Vector3D(minv.x, minv.y, minv.z); }
  Vector3D xyZ() const { return Vector3D(minv.x, minv.y, maxv.z); }
  Vector3D xYz() const { return Vector3D(minv.x, maxv.y, minv.z); }
  Vector3D xYZ() const { return Vector3D(minv.x, maxv.y, maxv.z); }
  Vector3D Xyz() const { return Vector3D(maxv.x, minv.y, minv.z); }
  Vector3D XyZ() const { return Vector3D(maxv.x, minv.y, maxv.z); }
  Vector3D XYz() const { return Vector3D(maxv.x, maxv.y, minv.z); }
  Vector3D XYZ() const { return Vector3D(maxv.x, maxv.y, maxv.z); }
  // Corner k takes the max x for bit 0 of k, the max y for bit 1 and the max z for bit 2.
  void GetCorners(Vector3D (&out)[8]) const {
    for (int k = 0; k < 8; ++k)
      out[k].set((k & 1) ? maxv.x : minv.x, (k & 2) ? maxv.y : minv.y, (k & 4) ? maxv.z : minv.z);
  }

  bool XIn(float x) const { return minv.x <= x && x <= maxv.x; }
  bool YIn(float y) const { return minv.y <= y && y <= maxv.y; }
  bool ZIn(float z) const { return minv.z <= z && z <= maxv.z; }
  bool PtIn(const Vector3D& p) const { return XIn(p.x) && YIn(p.y) && ZIn(p.z); }
  // Squared distance from p to the box; 0 inside.
  float Distance2(const Vector3D& p) const {
    float d2 = 0;
    const float pc[3] = {p.x, p.y, p.z}, lo[3] = {minv.x, minv.y, minv.z}, hi[3] = {maxv.x, maxv.y, maxv.z};
    for (int i = 0; i < 3; ++i) {
      float e = 0;
      if (pc[i] < lo[i])
        e = lo[i] - pc[i];
      else if (pc[i] > hi[i])
        e = pc[i] - hi[i];
      d2 += e * e;
    }
    return d2;
  }
  float Distance(const Vector3D& p) const { return std::sqrt(Distance2(p)); }
  // Boxes that only touch are not outside each other.
  bool IsOutside(const AABoundBox& b) const {
    return b.minv.x > maxv.x || minv.x > b.maxv.x || b.minv.y > maxv.y || minv.y > b.maxv.y ||
           b.minv.z > maxv.z || minv.z > b.maxv.z;
  }
  bool Overlap(const AABoundBox& b) const { return !IsOutside(b); }
  // Outside or Intersect (never Inside).
  XStatus Intersect(const AABoundBox& b) const { return IsOutside(b) ? XStatus::Outside : XStatus::Intersect; }
  // Inside: wholly on the positive side of the plane.
  XStatus Intersect(const Plane& pl) const {
    const float fx = pl.a > 0 ? maxv.x : minv.x, nx = pl.a > 0 ? minv.x : maxv.x;
    const float fy = pl.b > 0 ? maxv.y : minv.y, ny = pl.b > 0 ? minv.y : maxv.y;
    const float fz = pl.c > 0 ? maxv.z : minv.z, nz = pl.c > 0 ? minv.z : maxv.z;
    if (pl.a * fx + pl.b * fy + pl.c * fz + pl.d < 0) return XStatus::Outside;
    if (pl.a * nx + pl.b * ny + pl.c * nz + pl.d > 0) return XStatus::Inside;
    return XStatus::Intersect;
  }
  // The segment p0-p1: Inside when it lies wholly in the box, Intersect when it crosses or touches it.
  XStatus Intersect(const Vector3D& p0, const Vector3D& p1) const;
  // Face i (0..5: min x, max x, min y, max y, min z, max z) with its normal pointing into the box.
  Plane GetPlane(int i) const {
    switch (i) {
      case 0: return Plane(1, 0, 0, -minv.x);
      case 1: return Plane(-1, 0, 0, maxv.x);
      case 2: return Plane(0, 1, 0, -minv.y);
      case 3: return Plane(0, -1, 0, maxv.y);
      case 4: return Plane(0, 0, 1, -minv.z);
      case 5: return Plane(0, 0, -1, maxv.z);
      default: return Plane::xOy;
    }
  }
  // The bounds of the eight corners transformed as points by m.
  void Transform(const Matrix4D& m);
  bool operator==(const AABoundBox& b) const { return minv.isEqual(b.minv, 0.00001f) && maxv.isEqual(b.maxv, 0.00001f); }

  // The ray test: the ray enters or starts in the box.
  bool Overlap(const Line3D& ray) const;
  // The sphere reaches into the box (touching counts).
  bool Overlap(const Sphere& s) const { return Distance2(s.c) <= s.r * s.r; }
  // The segment from seg.o to seg.o + seg.dir meets the box.
  bool OverlapSegment(const Line3D& seg) const;

  // Random boxes and points from the engine's generator.
  Vector3D GetRandomPoint() const;
  void Random(float lo, float hi, const Vector3D& size);
  void Random(const AABoundBox& box);
  void Random(const AABoundBox& box, float lo, float hi);

  // "minv(%-2.4f %-2.4f %-2.4f); maxv(%-2.4f %-2.4f %-2.4f); " (no line end).
  void txtSave(FILE* f) const;

  static const AABoundBox null;
};

inline const AABoundBox AABoundBox::null{};
