// Frustum: a view volume of six planes with inward normals, indexed 0 near, 1 far, 2 left, 3 right, 4 top,
// 5 bottom (a point is inside when its signed distance to every plane is at least 0), and the eight corner
// points derived from them: 0 ltn, 1 rtn, 2 lbn, 3 rbn, 4 ltf, 5 rtf, 6 lbf, 7 rbf (l/r left or right,
// t/b top or bottom, n/f near or far). Corner k is the common point of plane 2 or 3 (k even or odd),
// plane 4 or 5 and plane 0 or 1 as its name says. Every operation that changes the planes recomputes the
// corners last.
//
// Two constructions fill the slots differently: FromCameraMatrix puts the upper (+y of clip space) plane in
// slot 4, Create puts the plane on the -y side of its local frame in slot 4. The operations work on slots.
//
// The default constructor puts the corners at the origin and leaves the planes unset.
#pragma once
#include "math/AABoundBox.h"
#include "math/Cylinder.h"
#include "math/Matrix4D.h"
#include "math/Plane.h"
#include "math/Sphere.h"
#include "math/Vector3D.h"
#include "math/XStatus.h"

class Frustum {
 public:
  Frustum() = default;

  Plane& GetPlane(int i) { return plane[i]; }
  const Plane& GetPlane(int i) const { return plane[i]; }
  Vector3D& GetCorner(int i) { return corner[i]; }
  const Vector3D& GetCorner(int i) const { return corner[i]; }
  const Vector3D& ltn() const { return corner[0]; }
  const Vector3D& rtn() const { return corner[1]; }
  const Vector3D& lbn() const { return corner[2]; }
  const Vector3D& rbn() const { return corner[3]; }
  const Vector3D& ltf() const { return corner[4]; }
  const Vector3D& rtf() const { return corner[5]; }
  const Vector3D& lbf() const { return corner[6]; }
  const Vector3D& rbf() const { return corner[7]; }

  // Recomputes the eight corners from the planes; a corner whose planes have no common point keeps its value.
  void UpdateVertices();

  // Signed distance >= 0 to every plane (tested 3, 2, 4, 5, 0, 1, stopping at the first negative).
  bool PtIn(const Vector3D& p) const;
  // Moves every plane outward by e (d + e).
  void Extrude(float e);
  // Moves the side planes outward: left (2), top (4), right (3), bottom (5); near and far stay.
  void Extrude(float left, float top, float right, float bottom);
  // The segment p0-p1: Inside when wholly inside, Intersect when it crosses the volume, else Outside.
  XStatus Intersect(const Vector3D& p0, const Vector3D& p1) const;
  // The box: Inside, Outside, or Intersect (also for thin boxes crossing the volume between corners).
  XStatus Intersect(const AABoundBox& b) const;
  bool Overlap(const AABoundBox& b) const { return Intersect(b) != XStatus::Outside; }
  // False when the sphere lies wholly outside one plane (tested 2, 3, 1, 5, 4, 0).
  bool Overlap(const Sphere& s) const;
  // False when the shape lies wholly outside one plane; true otherwise.
  bool Overlap(const Cylinder& c) const;
  bool Overlap(const Capsule& c) const;

  // The six planes of the clip volume of m (-w <= x <= w, -w <= y <= w, 0 <= z <= w for (p, 1)*m),
  // normalised; corners recomputed.
  void FromCameraMatrix(const Matrix4D& m);
  // A symmetric volume along +z in a local frame (widths at the near and far distance, width/height
  // aspect), carried into place by m; corners recomputed.
  void Create(const Matrix4D& m, float nearWidth, float farWidth, float aspect, float zNear, float zFar);
  // The points where the plane cuts four edge lines of the volume: the four side edges when the mean of the
  // points found lies inside the volume, otherwise the left-far, far-right, right-near and near-left edges.
  // Returns the number of points written (4 unless the plane is parallel to some of those edges); only
  // points actually found are averaged.
  int Intersection(const Plane& p, Vector3D out[4]) const;

 private:
  Plane plane[6];
  Vector3D corner[8];
};
