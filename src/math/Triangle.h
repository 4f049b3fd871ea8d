// Triangle: three vertices A, B and C (v[0], v[1], v[2]). The default constructor puts all three at the
// origin. Against a plane the positive side counts as the outside.
#pragma once
#include "math/AABoundBox.h"
#include "math/Line3D.h"
#include "math/Plane.h"
#include "math/Vector3D.h"
#include "math/XStatus.h"

class Triangle {
 public:
  Vector3D v[3];

  Triangle() = default;
  Triangle(const Vector3D& a, const Vector3D& b, const Vector3D& c) : v{a, b, c} {}

  Vector3D& GetV(int i) { return v[i]; }
  const Vector3D& GetV(int i) const { return v[i]; }
  Plane GetPlane() const {
    Plane p;
    p.from3Points(v[0], v[1], v[2]);
    return p;
  }
  AABoundBox GetAABB() const {
    AABoundBox b(v[0]);
    b.Extend(v[1]);
    b.Extend(v[2]);
    return b;
  }

  // The vertex with the smallest or largest coordinate; on ties the earlier vertex wins.
  const Vector3D& ArgminX() const { return v[Arg(0, false)]; }
  const Vector3D& ArgmaxX() const { return v[Arg(0, true)]; }
  const Vector3D& ArgminY() const { return v[Arg(1, false)]; }
  const Vector3D& ArgmaxY() const { return v[Arg(1, true)]; }
  const Vector3D& ArgminZ() const { return v[Arg(2, false)]; }
  const Vector3D& ArgmaxZ() const { return v[Arg(2, true)]; }

  // Outside when all three vertices are strictly on the positive side, Inside when none is.
  XStatus Intersect(const Plane& pl) const {
    const float d0 = pl.dist2Pt(v[0]), d1 = pl.dist2Pt(v[1]), d2 = pl.dist2Pt(v[2]);
    if (d0 > 0 && d1 > 0 && d2 > 0) return XStatus::Outside;
    if (d0 <= 0 && d1 <= 0 && d2 <= 0) return XStatus::Inside;
    return XStatus::Intersect;
  }
  // The signed extent along the line: the parameter of the vertex farthest along or against l.dir.
  float Distance(const Line3D& l) const;
  // The points where the edges A-B, B-C (and A-C when fewer than two were found) cross the plane; returns
  // their number (0..2), two equal points counting once.
  int Clip(const Plane& pl, Vector3D (&out)[2]) const;

  // p0 = a random point of the box, p1 and p2 = p0 plus two random directions scaled by draws in
  // [minLen, maxLen].
  void Random(const AABoundBox& box, float minLen, float maxLen);

 private:
  int Arg(int axis, bool largest) const {
    auto coord = [axis](const Vector3D& p) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
    int best = 0;
    for (int i = 1; i < 3; ++i) {
      const float a = coord(v[i]), b = coord(v[best]);
      if (largest ? a > b : a < b) best = i;
    }
    return best;
  }
};
