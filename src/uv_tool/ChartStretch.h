// Stretch of a flat layout against its 3D triangles: how far the texture is pulled or squeezed on the model.
//
// In:  per triangle the three 3D positions and the three (u, v) of its corners, any units.
// Out: sums from which the area-weighted L2 stretch of a chart (or a whole layout) follows:
//        L2 = sqrt(sum(a3 x s^2) / sum(a3) x sum(|a2|) / sum(a3)),
//      s^2 = (G^2 + g^2) / 2 with G, g the singular values of the map from (u, v) to 3D, a3 the 3D area and a2
//      the signed uv area. The factor sum(|a2|) / sum(a3) measures the layout as if scaled to the 3D area, so
//      1 is a map without stretch at any scale and a uniform scale changes nothing.
// A triangle laid out with no uv area, or turned over against the rest (its signed area of the other sign
// than the chart's total), is a fold: `Folded` counts its 3D area, and it adds nothing to the sums.
#pragma once
#include <cmath>

#include "math/Vector3D.h"

struct ChartStretch {
  double Area3 = 0;     // sum of 3D areas of the measured triangles
  double AreaUv = 0;    // sum of their uv areas (absolute)
  double Weighted = 0;  // sum of a3 x s^2 with the raw (unscaled) uv
  double Folded = 0;    // 3D area of triangles with no uv area or turned over

  // Adds one triangle; `sign` is +1 or -1, the orientation the chart's triangles are expected to keep.
  void Add(const Vector3D& p0, const Vector3D& p1, const Vector3D& p2, double u0, double v0, double u1, double v1,
           double u2, double v2, double sign) {
    const double P[3][3] = {{p0.x, p0.y, p0.z}, {p1.x, p1.y, p1.z}, {p2.x, p2.y, p2.z}};
    const double e1[3] = {P[1][0] - P[0][0], P[1][1] - P[0][1], P[1][2] - P[0][2]};
    const double e2[3] = {P[2][0] - P[0][0], P[2][1] - P[0][1], P[2][2] - P[0][2]};
    const double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2];
    const double cz = e1[0] * e2[1] - e1[1] * e2[0];
    const double a3 = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    if (!(a3 > 0)) return;
    const double a2 = 0.5 * ((u1 - u0) * (v2 - v0) - (u2 - u0) * (v1 - v0)) * sign;
    if (!(a2 > 1e-20 * a3)) {
      Folded += a3;
      return;
    }
    const double k = 1.0 / (2.0 * a2 * sign);
    double ss = 0, st = 0;
    for (int c = 0; c < 3; ++c) {
      const double s = (P[0][c] * (v1 - v2) + P[1][c] * (v2 - v0) + P[2][c] * (v0 - v1)) * k;
      const double t = (P[0][c] * (u2 - u1) + P[1][c] * (u0 - u2) + P[2][c] * (u1 - u0)) * k;
      ss += s * s;
      st += t * t;
    }
    Area3 += a3;
    AreaUv += a2;
    Weighted += a3 * (ss + st) / 2;
  }
  void Merge(const ChartStretch& o) {
    Area3 += o.Area3;
    AreaUv += o.AreaUv;
    Weighted += o.Weighted;
    Folded += o.Folded;
  }
  // The L2 stretch of the measured triangles at the scale that gives them their 3D area (1 is ideal); 0
  // when nothing was measured.
  double L2() const { return Area3 > 0 && AreaUv > 0 ? std::sqrt(Weighted / Area3 * AreaUv / Area3) : 0.0; }
};

// The orientation a triangle's signed uv area has: +1 or -1 (0 for none).
inline double UvOrientation(double u0, double v0, double u1, double v1, double u2, double v2) {
  const double a = (u1 - u0) * (v2 - v0) - (u2 - u0) * (v1 - v0);
  return a > 0 ? 1.0 : a < 0 ? -1.0 : 0.0;
}
