// Building a Frustum from a camera matrix or from view parameters, cutting it with a plane, and the plane
// matrices (transform, reflection, projection). Row vectors: p' = p*M.
#include <cmath>

#include "math/Frustum.h"

void Frustum::FromCameraMatrix(const Matrix4D& m) {
  // With row vectors, clip coordinate j of p is (p, 1) dotted with column j. An inequality such as
  // x >= -w becomes (c3 + c0).(p, 1) >= 0, whose four coefficients already form a plane with its
  // normal inward.
  auto column = [&m](int j) { return Vector4D(m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]); };
  const Vector4D c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
  auto toPlane = [](const Vector4D& v) { return Plane(v.x, v.y, v.z, v.w); };
  Vector4D v;
  plane[0] = toPlane(c2);  // near: z >= 0
  v.sub(c3, c2);
  plane[1] = toPlane(v);  // far: z <= w
  v.add(c3, c0);
  plane[2] = toPlane(v);  // left: x >= -w
  v.sub(c3, c0);
  plane[3] = toPlane(v);  // right: x <= w
  v.sub(c3, c1);
  plane[4] = toPlane(v);  // top: y <= w
  v.add(c3, c1);
  plane[5] = toPlane(v);  // bottom: y >= -w
  static constexpr int kOrder[6] = {2, 3, 5, 4, 0, 1};
  // The columns and their sums are not unit length in general. The signs would survive that, but
  // Extrude and the capsule test compare d and distances with real lengths.
  for (int i : kOrder) plane[i].normalize();
  UpdateVertices();
}

void Frustum::Create(const Matrix4D& m, float nearWidth, float farWidth, float aspect, float zNear, float zFar) {
  const float w0 = nearWidth, w1 = farWidth;
  const float h0 = w0 / aspect, h1 = w1 / aspect;
  // Half the opening angle. Widths 2 and 6 at distances 1 and 3 give atan(2 / 2) = 45 degrees, and
  // the left normal (0.707, 0, 0.707) is perpendicular to the side from (-1, 0, 1) to (-3, 0, 3).
  // zNear and zFar must differ.
  const float g = std::atan(((w1 - w0) * 0.5f) / (zFar - zNear));
  const float h = std::atan(((h1 - h0) * 0.5f) / (zFar - zNear));
  const float cg = std::cos(g), sg = std::sin(g), ch = std::cos(h), sh = std::sin(h);
  plane[2].fromPointNormal(Vector3D(-w0 / 2, 0, zNear), Vector3D(cg, 0, sg));
  plane[3].fromPointNormal(Vector3D(w0 / 2, 0, zNear), Vector3D(-cg, 0, sg));
  // In this local frame slot 4 bounds the -y side and slot 5 the +y side.
  plane[4].fromPointNormal(Vector3D(0, -h0 / 2, zNear), Vector3D(0, ch, sh));
  plane[5].fromPointNormal(Vector3D(0, h0 / 2, zNear), Vector3D(0, -ch, sh));
  plane[0].fromPointNormal(Vector3D(0, 0, zNear), Vector3D::oZ);
  plane[1].fromPointNormal(Vector3D(0, 0, zFar), Vector3D(0, 0, -1));
  static constexpr int kOrder[6] = {2, 3, 5, 4, 0, 1};
  for (int i : kOrder) plane[i].Transform(m);
  UpdateVertices();
}

int Frustum::Intersection(const Plane& p, Vector3D out[4]) const {
  auto cut = [&](const int (&pairs)[4][2]) {
    int count = 0;
    for (const auto& pr : pairs) {
      Vector3D pt;
      // Found points are packed from out[0], so a parallel edge leaves no gap, and the second cut
      // overwrites the first.
      if (p.Intersect(plane[pr[0]], plane[pr[1]], pt)) out[count++] = pt;
    }
    return count;
  };
  static constexpr int kSideEdges[4][2] = {{2, 4}, {4, 3}, {3, 5}, {5, 2}};
  static constexpr int kCapEdges[4][2] = {{2, 1}, {1, 3}, {3, 0}, {0, 2}};
  const int count = cut(kSideEdges);
  if (count > 0) {
    Vector3D mean;
    for (int i = 0; i < count; ++i) mean += out[i];
    mean /= static_cast<float>(count);
    if (PtIn(mean)) return count;
  }
  return cut(kCapEdges);
}

void Plane::Transform(const Matrix4D& m) {
  const Vector3D p = GetPoint();
  // Carries a point of the plane and the point one normal away from it, then rebuilds the plane
  // from the two images. m must keep angles (rotation, translation, uniform scale) for their
  // difference to stay perpendicular to the moved plane.
  Vector4D pa(p, 1.0f), pb(p + normal(), 1.0f);
  pa.mul(m);
  pb.mul(m);
  pa.normW();
  pb.normW();
  Vector3D n(pb.x - pa.x, pb.y - pa.y, pb.z - pa.z);
  n.normalize();
  fromPointNormal(Vector3D(pa), n);
}

Matrix4D Plane::ReflectionTM() const {
  // p' = p - 2 (n.p + d) n, which needs a unit normal. For n = (0, 0, 1) and d = -2, a point at z
  // = 5 lies 3 above the plane and lands at -5 + 4 = -1.
  return Matrix4D(1 - 2 * a * a, -2 * a * b, -2 * a * c, 0,  //
                  -2 * a * b, 1 - 2 * b * b, -2 * b * c, 0,  //
                  -2 * a * c, -2 * b * c, 1 - 2 * c * c, 0,  //
                  -2 * a * d, -2 * b * d, -2 * c * d, 1);
}

Matrix4D Plane::ProjectionTM(const Vector4D& v) const {
  const float k = a * v.x + b * v.y + c * v.z;
  return Matrix4D(a * v.x + k, a * v.y, a * v.z, a * v.w,  //
                  b * v.x, b * v.y + k, b * v.z, b * v.w,  //
                  c * v.x, c * v.y, c * v.z + k, c * v.w,  //
                  k * v.x, k * v.y, k * v.z, k * v.w + k);
}
