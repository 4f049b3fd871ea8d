/*
 * Finds the distance between lines, moves a line by a matrix and builds rotations about a line.
 */
#include "math/Line3D.h"

#include <cmath>

float Line3D::dist2(const Line3D& l) const {
  const Vector3D& u = dir;
  const Vector3D& v = l.dir;
  const Vector3D w = o - l.o;
  const float a00 = u.dot(u), a11 = v.dot(v), a01 = -u.dot(v);
  const float b0 = u.dot(w), b1 = -v.dot(w), c = w.dot(w);
  const float det = std::fabs(a00 * a11 - a01 * a01);
  // Holds only for a dir of unit length; the general solution below accepts other lengths.
  if (det < 0.000001f) return c - b0 * b0;  // parallel
  const float s = (a01 * b1 - a11 * b0) / det;
  const float t = (a01 * b0 - a00 * b1) / det;
  return s * (a00 * s + a01 * t + 2.0f * b0) + t * (a01 * s + a11 * t + 2.0f * b1) + c;
}

void Line3D::Transform(const Matrix4D& m) {
  // Built first, since the next line overwrites o.
  Vector4D e(o + dir, 1.0f);
  m.transformPt(o);
  e.mul(m);
  e.sub(Vector4D(o, 1.0f));
  dir = e;  // divides by the remaining w only when it is not 1 and above 0.000001 (0 for an affine m)
  dir.normalize();
}

void Matrix4D::rotation(const Line3D& axis, float angle) {
  Matrix4D r;
  r.rotation(axis.dir, angle);
  Matrix4D t;
  t.translation(-axis.o.x, -axis.o.y, -axis.o.z);
  t *= r;
  // Adding to row 3 suffices because column 3 is (0, 0, 0, 1).
  t.translate(axis.o);
  *this = t;
}
