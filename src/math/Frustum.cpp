/*
 * Tests points, segments and shapes against a volume bounded by six inward-facing planes, and
 * keeps its eight corners in step with them. Both Extrude forms end in UpdateVertices because the
 * box test reads the corners as well as the planes. The sphere, cylinder and capsule tests use the
 * planes alone and give up at the first plane that has the whole shape behind it.
 */
#include "math/Frustum.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

void Frustum::UpdateVertices() {
  // The bits of k pick the planes: bit 0 right over left, bit 1 bottom over top, bit 2 far over
  // near. k = 5 meets right, top and far, which is rtf.
  for (int k = 0; k < 8; ++k) {
    const Plane& side = plane[(k & 1) ? 3 : 2];
    const Plane& vert = plane[(k & 2) ? 5 : 4];
    const Plane& depth = plane[(k & 4) ? 1 : 0];
    side.Intersect(vert, depth, corner[k]);
  }
}

bool Frustum::PtIn(const Vector3D& p) const {
  static constexpr int kOrder[6] = {3, 2, 4, 5, 0, 1};
  for (int i : kOrder)
    if (plane[i].dist2Pt(p) < 0) return false;
  return true;
}

void Frustum::Extrude(float e) {
  // The normals point inward, so a larger d admits points farther out: one at distance -2 is at 1
  // after e = 3.
  for (Plane& p : plane) p.d += e;
  UpdateVertices();
}

void Frustum::Extrude(float left, float top, float right, float bottom) {
  plane[2].d += left;
  plane[4].d += top;
  plane[3].d += right;
  plane[5].d += bottom;
  UpdateVertices();
}

XStatus Frustum::Intersect(const Vector3D& p0, const Vector3D& p1) const {
  return ClipSegmentToPlanes(plane, 6, p0, p1);
}

XStatus Frustum::Intersect(const AABoundBox& b) const {
  static constexpr int kOrder[6] = {2, 3, 1, 5, 0, 4};
  bool allInside = true;
  for (int i : kOrder) {
    const XStatus s = b.Intersect(plane[i]);
    if (s == XStatus::Outside) return XStatus::Outside;
    if (s != XStatus::Inside) allInside = false;
  }
  if (allInside) return XStatus::Inside;

  // The box straddles some planes: an edge of either shape reaching into the other decides.
  const Vector3D xyz = b.xyz(), xyZ = b.xyZ(), xYz = b.xYz(), xYZ = b.xYZ();
  const Vector3D Xyz = b.Xyz(), XyZ = b.XyZ(), XYz = b.XYz(), XYZ = b.XYZ();
  const Vector3D* boxEdges[12][2] = {{&xyz, &xyZ}, {&xyZ, &xYZ}, {&xYZ, &xYz}, {&xYz, &xyz},
                                     {&Xyz, &XyZ}, {&XyZ, &XYZ}, {&XYZ, &XYz}, {&XYz, &Xyz},
                                     {&xyz, &Xyz}, {&xyZ, &XyZ}, {&xYZ, &XYZ}, {&xYz, &XYz}};
  for (const auto& e : boxEdges)
    if (Intersect(*e[0], *e[1]) != XStatus::Outside) return XStatus::Intersect;

  static constexpr int kVolumeEdges[12][2] = {{0, 4}, {1, 5}, {3, 7}, {2, 6}, {0, 1}, {1, 3},
                                              {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}};
  // Catches what the box edges miss, such as a volume wholly inside the box, whose edges come back
  // as Inside.
  for (const auto& e : kVolumeEdges)
    if (b.Intersect(corner[e[0]], corner[e[1]]) != XStatus::Outside) return XStatus::Intersect;
  return XStatus::Outside;
}

bool Frustum::Overlap(const Sphere& s) const {
  static constexpr int kOrder[6] = {2, 3, 1, 5, 4, 0};
  for (int i : kOrder)
    if (s.Intersect(plane[i]) == XStatus::Outside) return false;
  return true;
}

bool Frustum::Overlap(const Cylinder& c) const {
  for (const Plane& pl : plane)
    if (c.Intersect(pl) == XStatus::Outside) return false;
  return true;
}

bool Frustum::Overlap(const Capsule& c) const {
  for (const Plane& pl : plane)
    if (c.Intersect(pl) == XStatus::Outside) return false;
  return true;
}
