// A bicubic patch through a quad's four corners, tangent there to the planes of the corner normals.
// Corners: A = P[0][0], B = P[0][3], C = P[3][0], D = P[3][3]; u runs from A to B, v from A to C. For a face
// going round c0, c1, c2, c3 pass A = c0, B = c1, C = c3, D = c2.
#pragma once
#include "math/Vector3D.h"

class BezierPatch {
 public:
  BezierPatch();
  void Build(Vector3D pA, Vector3D nA, Vector3D pB, Vector3D nB, Vector3D pC, Vector3D nC, Vector3D pD, Vector3D nD);
  Vector3D Evaluate(float u, float v) const;
  // Adds the two inner control points of the cubic edge curve from p0 to p1 to q0 and q1. The inner points
  // lie in the tangent planes of their ends, L / 2.95 along the chord from them. A zero-length edge or a
  // normal along the edge (where no tangent direction exists) adds the straight edge's thirds.
  static void EdgePoints(const Vector3D& p0, const Vector3D& n0, const Vector3D& p1, const Vector3D& n1, Vector3D& q0,
                         Vector3D& q1);

  Vector3D points[4][4];
  Vector3D second[4][4];
};
