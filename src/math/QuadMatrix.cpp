/*
 * Builds the projective map from the unit square onto a quadrilateral, inverts it on request and
 * applies such matrices to points. The inverse reuses the forward build, and MapPoint2D does the
 * divide that turns either matrix's result into coordinates.
 */
#include "math/QuadMatrix.h"

#include <cmath>

Matrix3D UnitSquareToQuadMatrix(const Vector2D c[4]) {
  const float sx = c[0].x - c[1].x + c[2].x - c[3].x;
  const float sy = c[0].y - c[1].y + c[2].y - c[3].y;
  float a, b, d, e, g = 0.0f, h = 0.0f;
  if (std::fabs(sx) < 1e-6f && std::fabs(sy) < 1e-6f) {
    // A parallelogram: x = x0 + (x1 - x0) u + (x2 - x1) v.
    a = c[1].x - c[0].x;
    b = c[2].x - c[1].x;
    d = c[1].y - c[0].y;
    e = c[2].y - c[1].y;
  } else {
    const float dx1 = c[1].x - c[2].x, dx2 = c[3].x - c[2].x;
    const float dy1 = c[1].y - c[2].y, dy2 = c[3].y - c[2].y;
    const float den = dx1 * dy2 - dx2 * dy1;
    // Three corners on one line leave no perspective to solve for; the affine part still describes it.
    if (den != 0.0f) {
      g = (sx * dy2 - dx2 * sy) / den;
      h = (dx1 * sy - sx * dy1) / den;
    }
    // The g and h terms cancel the later divide: at (1, 0) the third component is 1 + g and the x
    // sum is x1 - x0 + g x1 + x0 = x1 (1 + g), giving x1.
    a = c[1].x - c[0].x + g * c[1].x;
    b = c[3].x - c[0].x + h * c[3].x;
    d = c[1].y - c[0].y + g * c[1].y;
    e = c[3].y - c[0].y + h * c[3].y;
  }
  return Matrix3D(a, d, g, b, e, h, c[0].x, c[0].y, 1.0f);
}

Matrix3D QuadToUnitSquareMatrix(const Vector2D corners[4], bool* invertible) {
  Matrix3D m = UnitSquareToQuadMatrix(corners);
  float det = 0.0f;
  const bool ok = InvertMatrix3D(m, &det);
  if (invertible) *invertible = ok;
  return m;
}

Vector2D MapPoint2D(const Matrix3D& m, const Vector2D& p) {
  const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + m.m[2][0];
  const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + m.m[2][1];
  const float w = p.x * m.m[0][2] + p.y * m.m[1][2] + m.m[2][2];
  // A point sent to infinity has no quotient, so the undivided sums are returned.
  if (w == 0.0f) return Vector2D(x, y);
  return Vector2D(x / w, y / w);
}
