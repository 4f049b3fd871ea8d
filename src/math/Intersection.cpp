#include "math/Intersection.h"

#include <algorithm>
#include <cmath>

bool RayTriangleX(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& p, const Vector3D& d,
                  Vector3D& hit) {
  // a + beta*(b - a) + gamma*(c - a) = p + t*d, by Cramer's rule.
  const Vector3D m = a - b, n = a - c, r = a - p;
  Vector3D nxd, mxr;
  nxd.cross(n, d);
  mxr.cross(m, r);
  const float det = m.dot(nxd);
  if (det == 0.0f) return false;
  const float beta = r.dot(nxd) / det;
  const float gamma = d.dot(mxr) / det;
  const float t = -n.dot(mxr) / det;
  if (!(beta + gamma < 1.0f && beta > 0.0f && gamma > 0.0f && t >= 0.0f && t <= 1.0f)) return false;
  hit = a * (1.0f - beta - gamma) + b * beta + c * gamma;
  return true;
}

namespace {
// Projection of the triangle's three vertices on an axis against the box radius on it: separated when the
// interval lies wholly beyond the radius.
inline bool Separated(float p0, float p1, float p2, float rad) {
  const float mn = std::min({p0, p1, p2}), mx = std::max({p0, p1, p2});
  return mn > rad || mx < -rad;
}

// The plane through v with normal n against the box of half extents h around the origin.
bool PlaneBoxOverlap(const Vector3D& n, const Vector3D& v, const Vector3D& h) {
  const float nc[3] = {n.x, n.y, n.z}, vc[3] = {v.x, v.y, v.z}, hc[3] = {h.x, h.y, h.z};
  float vmin[3], vmax[3];
  for (int q = 0; q < 3; ++q) {
    if (nc[q] > 0.0f) {
      vmin[q] = -hc[q] - vc[q];
      vmax[q] = hc[q] - vc[q];
    } else {
      vmin[q] = hc[q] - vc[q];
      vmax[q] = -hc[q] - vc[q];
    }
  }
  const Vector3D mn(vmin[0], vmin[1], vmin[2]), mx(vmax[0], vmax[1], vmax[2]);
  if (n.dot(mn) > 0.0f) return false;
  return n.dot(mx) >= 0.0f;
}
}  // namespace

bool AABBTriangleX(const AABoundBox& box, const Vector3D& t0, const Vector3D& t1, const Vector3D& t2) {
  const Vector3D center = box.GetCenter();
  const Vector3D h = (box.maxv - box.minv) * 0.5f;
  // Triangle relative to the box centre, and its edges.
  const Vector3D v0 = t0 - center, v1 = t1 - center, v2 = t2 - center;
  const Vector3D e[3] = {v1 - v0, v2 - v1, v0 - v2};
  const Vector3D v[3] = {v0, v1, v2};

  // Nine axes: each box axis crossed with each edge. For axis (1,0,0) x e = (0, -e.z, e.y), and so on.
  for (const Vector3D& ed : e) {
    const float fx = std::fabs(ed.x), fy = std::fabs(ed.y), fz = std::fabs(ed.z);
    // x-axis cross edge
    {
      const float p0 = -ed.z * v[0].y + ed.y * v[0].z, p1 = -ed.z * v[1].y + ed.y * v[1].z,
                  p2 = -ed.z * v[2].y + ed.y * v[2].z;
      if (Separated(p0, p1, p2, fz * h.y + fy * h.z)) return false;
    }
    // y-axis cross edge
    {
      const float p0 = ed.z * v[0].x - ed.x * v[0].z, p1 = ed.z * v[1].x - ed.x * v[1].z,
                  p2 = ed.z * v[2].x - ed.x * v[2].z;
      if (Separated(p0, p1, p2, fz * h.x + fx * h.z)) return false;
    }
    // z-axis cross edge
    {
      const float p0 = -ed.y * v[0].x + ed.x * v[0].y, p1 = -ed.y * v[1].x + ed.x * v[1].y,
                  p2 = -ed.y * v[2].x + ed.x * v[2].y;
      if (Separated(p0, p1, p2, fy * h.x + fx * h.y)) return false;
    }
  }
  // The three box axes.
  if (Separated(v0.x, v1.x, v2.x, h.x)) return false;
  if (Separated(v0.y, v1.y, v2.y, h.y)) return false;
  if (Separated(v0.z, v1.z, v2.z, h.z)) return false;
  // The triangle's plane.
  Vector3D n;
  n.cross(e[0], e[1]);
  return PlaneBoxOverlap(n, v0, h);
}

bool AABBRayX(const AABoundBox& box, const Line3D& ray, Vector3D& hit) {
  enum { kLeft, kRight, kMiddle };
  const float o[3] = {ray.o.x, ray.o.y, ray.o.z}, dir[3] = {ray.dir.x, ray.dir.y, ray.dir.z};
  const float lo[3] = {box.minv.x, box.minv.y, box.minv.z}, hi[3] = {box.maxv.x, box.maxv.y, box.maxv.z};
  int quadrant[3];
  float candidate[3] = {0, 0, 0};
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    if (o[i] < lo[i]) {
      quadrant[i] = kLeft;
      candidate[i] = lo[i];
      inside = false;
    } else if (o[i] > hi[i]) {
      quadrant[i] = kRight;
      candidate[i] = hi[i];
      inside = false;
    } else {
      quadrant[i] = kMiddle;
    }
  }
  if (inside) {
    hit = ray.o;
    return true;
  }
  float maxT[3];
  for (int i = 0; i < 3; ++i)
    maxT[i] = (quadrant[i] != kMiddle && dir[i] != 0.0f) ? (candidate[i] - o[i]) / dir[i] : -1.0f;
  int which = 0;
  for (int i = 1; i < 3; ++i)
    if (maxT[which] < maxT[i]) which = i;
  if (maxT[which] < 0.0f) return false;
  float coord[3];
  for (int i = 0; i < 3; ++i) {
    if (i == which) {
      coord[i] = candidate[i];
    } else {
      coord[i] = o[i] + maxT[which] * dir[i];
      if (coord[i] < lo[i] || coord[i] > hi[i]) return false;
    }
  }
  hit.set(coord[0], coord[1], coord[2]);
  return true;
}

namespace {
// True when the edge (pj -> pi) of one counter-clockwise triangle separates the other triangle: all three
// of its vertices strictly on the outer side of the edge.
bool EdgeSeparates(const Vector2D& pj, const Vector2D& pi, const Vector2D (&other)[3]) {
  const Vector2D n(pi.y - pj.y, pj.x - pi.x);
  for (const Vector2D& q : other) {
    const float side = (q.x - pj.x) * n.x + (q.y - pj.y) * n.y;
    if (side <= 0.0f) return false;  // negative or on the edge line: not separating
  }
  return true;
}

bool AnyEdgeSeparates(const Vector2D (&tri)[3], const Vector2D (&other)[3]) {
  static constexpr int kEdges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
  for (const auto& e : kEdges)
    if (EdgeSeparates(tri[e[0]], tri[e[1]], other)) return true;
  return false;
}
}  // namespace

bool TriTri2DX(const Vector2D& a0, const Vector2D& a1, const Vector2D& a2, const Vector2D& b0, const Vector2D& b1,
               const Vector2D& b2) {
  const Vector2D a[3] = {a0, a1, a2}, b[3] = {b0, b1, b2};
  return !AnyEdgeSeparates(a, b) && !AnyEdgeSeparates(b, a);
}
