/*
 * Builds and evaluates a 4x4 grid of control points for a surface over a quad. Build places the
 * corners, lets EdgePoints derive the rim points from corner normals, then derives the four inner
 * points from that rim, so its order of calls matters. Evaluate reads the finished grid.
 */
#include "tool_geometry/BezierPatch.h"

#include <cmath>

namespace {
Vector3D CrossOf(const Vector3D& a, const Vector3D& b) {
  return Vector3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
}  // namespace

BezierPatch::BezierPatch() {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) points[i][j] = second[i][j] = Vector3D(0, 0, 0);
}

void BezierPatch::EdgePoints(const Vector3D& p0, const Vector3D& n0, const Vector3D& p1, const Vector3D& n1,
                             Vector3D& q0, Vector3D& q1) {
  const Vector3D d = p1 - p0;
  const float L = d.norm();
  // The negated test also catches a length that is not a number.
  if (!(L > 0)) {
    q0 += p0;
    q1 += p1;
    return;
  }
  const Vector3D t = d * (1.0f / L);
  const float h = L / 2.95f;
  // The double cross product is d projected into the tangent plane but reversed, so c0 comes out
  // negative and h / c0 turns the step back towards p1. With d = (2.95, 0, 0) and n0 = (0, 0, 1),
  // q0 gains p0 + (1, 0, 0).
  Vector3D b0 = CrossOf(n0, CrossOf(n0, d)), b1 = CrossOf(n1, CrossOf(n1, d));
  const float l0 = b0.norm(), l1 = b1.norm();
  const float c0 = l0 > 0 ? b0.dot(t) / l0 : 0, c1 = l1 > 0 ? b1.dot(t) / l1 : 0;
  q0 += std::fabs(c0) > 1e-6f ? p0 + b0 * (1.0f / l0) * (h / c0) : p0 + d * (1.0f / 3);
  q1 += std::fabs(c1) > 1e-6f ? p1 - b1 * (1.0f / l1) * (h / c1) : p1 - d * (1.0f / 3);
}

void BezierPatch::Build(Vector3D pA, Vector3D nA, Vector3D pB, Vector3D nB, Vector3D pC, Vector3D nC, Vector3D pD,
                        Vector3D nD) {
  Vector3D(&P)[4][4] = points;
  for (auto& row : P)
    for (auto& p : row) p = Vector3D(0, 0, 0);
  P[0][0] = pA;
  P[0][3] = pB;
  P[3][0] = pC;
  P[3][3] = pD;
  EdgePoints(pA, nA, pB, nB, P[0][1], P[0][2]);
  EdgePoints(pA, nA, pC, nC, P[1][0], P[2][0]);
  EdgePoints(pC, nC, pD, nD, P[3][1], P[3][2]);
  EdgePoints(pB, nB, pD, nD, P[1][3], P[2][3]);
  const float third = 1.0f / 3;
  EdgePoints(P[0][1], (nA * 2 + nB) * third, P[3][1], (nC * 2 + nD) * third, P[1][1], P[2][1]);
  EdgePoints(P[0][2], (nA + nB * 2) * third, P[3][2], (nC + nD * 2) * third, P[1][2], P[2][2]);
  EdgePoints(P[1][0], (nA * 2 + nC) * third, P[1][3], (nB * 2 + nD) * third, P[1][1], P[1][2]);
  EdgePoints(P[2][0], (nA + nC * 2) * third, P[2][3], (nB + nD * 2) * third, P[2][1], P[2][2]);
  // Each inner point received two estimates, one along each direction of the grid; halving the sum
  // averages them.
  P[1][1] = P[1][1] * 0.5f;
  P[1][2] = P[1][2] * 0.5f;
  P[2][1] = P[2][1] * 0.5f;
  P[2][2] = P[2][2] * 0.5f;
}

Vector3D BezierPatch::Evaluate(float u, float v) const {
  auto bern = [](float t, float out[4]) {
    const float s = 1 - t;
    out[0] = s * s * s;
    out[1] = 3 * t * s * s;
    out[2] = 3 * t * t * s;
    out[3] = t * t * t;
  };
  float bu[4], bv[4];
  bern(u, bu);
  bern(v, bv);
  Vector3D r(0, 0, 0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r += points[i][j] * (bv[i] * bu[j]);
  return r;
}
