// An orthographic camera for the gizmo tests, looking along +z: world (x, y) maps to screen pixels
// (100 + k x, 200 - k y) with k = 10 x zoom, depth 0.5 + z / 1000; projection space is (k x / 400, k y / 300)
// with the same depth. Pick rays start at z = -1000 and run along +z.
#pragma once
#include <cmath>

#include "math/FakeCamera.h"

class GizmoCamera : public FakeCamera {
 public:
  float zoom = 1.0f;
  float K() const { return 10.0f * zoom; }
  void Transform(int from, int to, Vector4D& v) const override {
    v = FromWorld(to, ToWorld(from, v));
  }
  const Matrix4D& GetTM(int from, int to) const override {
    if (from == World && to == Screen) {
      worldToScreen_ = Matrix4D(K(), 0, 0, 0, 0, -K(), 0, 0, 0, 0, 0.001f, 0, 100, 200, 0.5f, 1);
      return worldToScreen_;
    }
    return Matrix4D::identity;
  }
  Line3D GetPickRay(float x, float y) const override {
    return Line3D(Vector3D((x - 100) / K(), (200 - y) / K(), -1000), Vector3D(0, 0, 1));
  }
  // The screen point of a world point.
  void ScreenOf(const Vector3D& p, int* x, int* y) const {
    Vector4D v = FromWorld(Screen, p);
    *x = static_cast<int>(std::lround(v.x));
    *y = static_cast<int>(std::lround(v.y));
  }

 private:
  mutable Matrix4D worldToScreen_;
  Vector3D ToWorld(int space, const Vector4D& v) const {
    switch (space) {
      case Screen: return Vector3D((v.x - 100) / K(), (200 - v.y) / K(), (v.z - 0.5f) * 1000);
      case Projection: return Vector3D(v.x * 400 / K(), v.y * 300 / K(), (v.z - 0.5f) * 1000);
      default: return Vector3D(v.x, v.y, v.z);
    }
  }
  Vector4D FromWorld(int space, const Vector3D& p) const {
    switch (space) {
      case Screen: return Vector4D(100 + K() * p.x, 200 - K() * p.y, 0.5f + p.z / 1000, 1);
      case Projection: return Vector4D(K() * p.x / 400, K() * p.y / 300, 0.5f + p.z / 1000, 1);
      default: return Vector4D(p.x, p.y, p.z, 1);
    }
  }
};
