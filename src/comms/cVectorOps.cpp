// Vector, matrix, box and ray operations the mesh codecs, generators and utilities use, and the two
// vertex layouts handed to the comms renderer.
#include <cmath>

#include "comms/cBounds.h"
#include "comms/cGeometry.h"
#include "comms/cMatrix.h"
#include "comms/cPivotRotation.h"
#include "comms/cVector.h"
#include "comms/cVertexLayout.h"

namespace comms {

// Row 3 of the matrix is left out, so a translation has no effect on a direction. The result is
// not renormalised, so a scaling matrix changes its length.
void cVec3::TransformNormal(const cMat4& m) {
  // The old components are copied because x is overwritten before y and z are computed from it.
  const cVec3 v = *this;
  x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0];
  y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1];
  z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2];
}

void cVec3TransformCoord(cVec3& out, const cVec3& p, const cMat4& m) {
  out = p;
  out.TransformCoord(m);
}

void cVec3TransformNormal(cVec3& out, const cVec3& v, const cMat4& m) {
  out = v;
  out.TransformNormal(m);
}

cVec3 cVec3MulMat3(const cVec3& v, const cMat3& m) {
  cVec3 r = v;
  r.MulMat3(m);
  return r;
}

cMat4 cMat4Transpose(const cMat4& m) {
  cMat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
  return r;
}

bool cBounds::AddPoint(const cVec3& p) {
  bool changed = false;
  for (int i = 0; i < 3; ++i) {
    // Both limits are tested independently, so the first point put into a box whose min lies above
    // its max sets both. A NaN coordinate fails both comparisons and leaves that axis as it was.
    if (p[i] < min[i]) {
      min[i] = p[i];
      changed = true;
    }
    if (p[i] > max[i]) {
      max[i] = p[i];
      changed = true;
    }
  }
  return changed;
}

cVec3 RotateAboutPivot(const cVec3& point, const cPivotRotation& rotation) {
  const cVec3& pivot = rotation.Pivot();
  return pivot + cVec3MulMat3(point - pivot, rotation.GetMatrix());
}

bool cRayTriangle(const cVec3& origin, const cVec3& direction, const cVec3& a, const cVec3& b, const cVec3& c,
                  bool cullBack, float* u, float* v, float* t) {
  const cVec3 e1 = b - a, e2 = c - a;
  cVec3 p, q;
  cVec3Cross(p, direction, e2);
  const float det = cVec3Dot(e1, p);
  const cVec3 s = origin - a;
  cVec3Cross(q, s, e1);
  float uu, vv;
  // The bounds are compared with det instead of 1, which puts off the division: with det = 2, uu =
  // 0.5 passes because it lies in 0..2.
  if (det > 1e-6f) {
    uu = cVec3Dot(s, p);
    if (uu < 0 || uu > det) return false;
    vv = cVec3Dot(direction, q);
    if (vv < 0 || uu + vv > det) return false;
  } else {
    // The negated comparison rejects a ray nearly parallel to the triangle and also a NaN
    // determinant. Below it the same tests run with reversed signs, since det is negative.
    if (cullBack || !(det < -1e-6f)) return false;
    uu = cVec3Dot(s, p);
    if (uu > 0 || uu < det) return false;
    vv = cVec3Dot(direction, q);
    if (vv > 0 || uu + vv < det) return false;
  }
  if (u) *u = uu;
  if (v) *v = vv;
  if (t) *t = cVec3Dot(e2, q) / det;
  return true;
}

cVertexLayout cVertexLayout::PositionOnly() {
  cVertexLayout l;
  l.Elements.Add({2, 0, 4, 0});
  return l;
}

int cVertexLayout::Stride() const {
  int bytes = 0;
  // A packed element takes four bytes whatever its Count. Full() gives 12 + 4 + 12 + 8 + 12 + 12 =
  // 60, and PositionOnly() gives 16.
  for (const cVertexElement& e : Elements) bytes += e.Format == 1 ? 4 : 4 * e.Count;
  return bytes;
}

cVertexLayout cVertexLayout::Full() {
  cVertexLayout l;
  l.Elements.Add({1, 0, 3, 0});
  l.Elements.Add({7, 1, 4, 2});
  l.Elements.Add({3, 0, 3, 1});
  l.Elements.Add({4, 0, 2, 4});
  l.Elements.Add({5, 0, 3, 5});
  l.Elements.Add({6, 0, 3, 6});
  return l;
}

}  // namespace comms
