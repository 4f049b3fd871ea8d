/*
 * Measures, moves and scales 2D triangles and computes barycentric weights. The weights come from
 * dot products of edges taken from the third corner: Terms gathers the products and the
 * determinant, and Weights solves for the result. The two float forms of BaryCoords share these
 * helpers and differ only in the degeneracy test, while the double form repeats the arithmetic in
 * its own precision.
 */
#include "math/Triangle2D.h"

#include <algorithm>
#include <cmath>

void Triangle2D::GetAABB(float& x, float& y, float& w, float& h) const {
  x = std::min({p0.x, p1.x, p2.x});
  y = std::min({p0.y, p1.y, p2.y});
  w = std::max({p0.x, p1.x, p2.x}) - x;
  h = std::max({p0.y, p1.y, p2.y}) - y;
}

float Triangle2D::Area() const {
  // The sum is twice the signed area. For (0,0), (4,0), (0,3) it is (0 - 3) * 4 = -12, which gives
  // 6.
  return std::fabs((p1.y - p0.y) * p2.x + (p0.y - p2.y) * p1.x + (p2.y - p1.y) * p0.x) * 0.5f;
}

Triangle2D& Triangle2D::operator*=(float s) {
  // Scales about the origin, so a triangle away from it also changes position.
  p0 *= s;
  p1 *= s;
  p2 *= s;
  return *this;
}

Triangle2D& Triangle2D::operator+=(const Vector2D& v) {
  p0 += v;
  p1 += v;
  p2 += v;
  return *this;
}

Triangle2D& Triangle2D::operator-=(const Vector2D& v) {
  p0 -= v;
  p1 -= v;
  p2 -= v;
  return *this;
}

void Triangle2D::Extrude(float d) {
  // Taken once before any corner moves; recomputing it in the loop would push the later corners
  // from a shifted centre.
  const Vector2D c = GetCenter();
  for (Vector2D* p : {&p0, &p1, &p2}) {
    Vector2D dir = *p;
    dir -= c;
    dir.normalize();
    dir *= d;
    *p += dir;
  }
}

int Triangle2D::SortByXY(const Vector2D& a, const Vector2D& b) {
  if (a.x < b.x) return -1;
  if (a.x > b.x) return 1;
  if (a.y < b.y) return -1;
  if (a.y > b.y) return 1;
  return 0;
}

Vector3D Triangle2D::CalcBaryCoords(const Vector2D& p) const {
  return BaryCoords(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p.x, p.y);
}

namespace {
struct BaryTerms {
  float d00, d01, d11, d20, d21, det;
};

BaryTerms Terms(float ax, float ay, float bx, float by, float cx, float cy, float px, float py) {
  const float e0x = ax - cx, e0y = ay - cy, e1x = bx - cx, e1y = by - cy, e2x = px - cx, e2y = py - cy;
  BaryTerms t;
  t.d00 = e0x * e0x + e0y * e0y;
  t.d01 = e0x * e1x + e0y * e1y;
  t.d11 = e1x * e1x + e1y * e1y;
  t.d20 = e2x * e0x + e2y * e0y;
  t.d21 = e2x * e1x + e2y * e1y;
  // Equals the square of twice the area, so it is zero for collinear corners. The 4 by 3 right
  // triangle gives 12 * 12 = 144.
  t.det = t.d00 * t.d11 - t.d01 * t.d01;
  return t;
}

Vector3D Weights(const BaryTerms& t) {
  const float inv = 1.0f / t.det;
  const float wa = (t.d11 * t.d20 - t.d01 * t.d21) * inv;
  const float wb = (t.d00 * t.d21 - t.d01 * t.d20) * inv;
  // The third weight is the remainder, which ties the sum to 1; a negative weight means p lies
  // beyond the opposite edge.
  return Vector3D(wa, wb, 1.0f - wa - wb);
}
}  // namespace

Vector3D BaryCoords(float ax, float ay, float bx, float by, float cx, float cy, float px, float py) {
  return Weights(Terms(ax, ay, bx, by, cx, cy, px, py));
}

bool BaryCoords(float ax, float ay, float bx, float by, float cx, float cy, float px, float py, Vector3D& out) {
  const BaryTerms t = Terms(ax, ay, bx, by, cx, cy, px, py);
  // As det grows with the square of the area, this refuses triangles smaller than about 1.6e-6.
  if (std::fabs(t.det) < 1e-11f) return false;
  out = Weights(t);
  return true;
}

bool BaryCoords(double ax, double ay, double bx, double by, double cx, double cy, double px, double py, double& wa,
                double& wb, double& wc) {
  const double e0x = ax - cx, e0y = ay - cy, e1x = bx - cx, e1y = by - cy, e2x = px - cx, e2y = py - cy;
  const double d00 = e0x * e0x + e0y * e0y, d01 = e0x * e1x + e0y * e1y, d11 = e1x * e1x + e1y * e1y;
  const double d20 = e2x * e0x + e2y * e0y, d21 = e2x * e1x + e2y * e1y;
  const double det = d00 * d11 - d01 * d01;
  if (static_cast<float>(std::fabs(det)) < 1e-16f) return false;
  wa = (d11 * d20 - d01 * d21) / det;
  wb = (d00 * d21 - d01 * d20) / det;
  wc = 1.0 - wa - wb;
  return true;
}
