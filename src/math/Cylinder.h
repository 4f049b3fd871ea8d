// Cylinder and Capsule: a core Line3D from the base point (its origin) to the top point (origin + direction)
// and a radius. A Cylinder with a negative radius counts as infinite along its core. The default
// constructors zero the core and leave the radius unset.
#pragma once
#include "math/AABoundBox.h"
#include "math/Line3D.h"
#include "math/Matrix4D.h"
#include "math/Plane.h"
#include "math/Sphere.h"
#include "math/XStatus.h"

class Capsule {
 public:
  Line3D core;
  float radius;

  Capsule() {}
  // dir is the vector from base to top.
  Capsule(const Vector3D& base, const Vector3D& dir, float r) : core(base, dir), radius(r) {}

  Line3D& GetSegment() { return core; }
  const Line3D& GetSegment() const { return core; }
  Vector3D GetBase() const { return core.o; }
  Vector3D GetTop() const { return core.o + core.dir; }
  Vector3D GetCenter() const { return core.o + core.dir * 0.5f; }
  Vector3D GetDir() const { return core.dir; }
  float GetHeight() const { return core.dir.norm(); }
  float GetRadius() const { return radius; }
  // Rows: two unit vectors perpendicular to the core, the core direction normalised, (base, 1).
  Matrix4D GetWorldTM() const;
  // The sphere of the radius around the core origin (the point GetBase returns).
  Sphere GetTopSphere() const { return Sphere(GetBase(), radius); }
  // The sphere of the radius around the core end (the point GetTop returns).
  Sphere GetBottomSphere() const { return Sphere(GetTop(), radius); }
  // The capsule against the plane: Inside on the positive side, Outside on the negative side.
  XStatus Intersect(const Plane& pl) const;

  // The core = Line3D::Random(box, lo, hi), the radius a draw in [lo, hi].
  void Random(const AABoundBox& box, float lo, float hi);
};

class Cylinder {
 public:
  Line3D core;
  float radius;

  Cylinder() {}
  Cylinder(const Line3D& c, float r) : core(c), radius(r) {}
  explicit Cylinder(const Capsule& c) : core(c.core), radius(c.radius) {}

  Line3D& GetCore() { return core; }
  const Line3D& GetCore() const { return core; }
  Vector3D GetBase() const { return core.o; }
  Vector3D GetTop() const { return core.o + core.dir; }
  Vector3D GetCenter() const { return core.o + core.dir * 0.5f; }
  Vector3D GetDir() const { return core.dir; }
  float GetHeight() const { return core.dir.norm(); }
  // The stored radius with its sign.
  float GetRadius() const { return radius; }
  bool IsInfinite() const { return radius < 0; }
  // Negates a radius that is not negative (0 becomes -0, which does not count as infinite).
  void SetInfinite() {
    if (!(radius < 0)) radius = -radius;
  }
  Matrix4D GetWorldTM() const;
  // The cylinder (finite or infinite) against the plane: Inside on the positive side, Outside on the
  // negative side.
  XStatus Intersect(const Plane& pl) const;

  void Random(const AABoundBox& box, float lo, float hi);
};
