// A camera for the drawing tests: world to screen is the fixed map (x, y, z) -> (100 + 10x, 200 - 10y,
// z / 100); every other transform is the identity. It records its depth-bias shifts.
#pragma once
#include <vector>

#include "math/ICamera.h"
#include "math/rsDraw.h"

class FakeCamera : public ICamera {
 public:
  std::vector<float> ZBiasShifts;

  void SetPos(const Vector3D&) override {}
  Vector3D GetPos() const override { return Vector3D(); }
  void SetDir(const Vector3D&) override {}
  Vector3D GetDir() const override { return Vector3D::oY; }
  void SetLookAt(const Vector3D&) override {}
  Vector3D GetLookAt() const override { return Vector3D(); }
  const Matrix4D& GetWorldTM() const override { return Matrix4D::identity; }
  void SetWorldTM(const Matrix4D&) override {}
  const Matrix4D& GetViewTM() const override { return Matrix4D::identity; }
  void SetTransform(const Matrix4D&) override {}
  const Matrix4D& GetProjTM() const override { return Matrix4D::identity; }
  void SetProjTM(const Matrix4D&) override {}
  const Rct& GetViewport() const override { return viewport_; }
  void SetViewport(const Rct& r) override { viewport_ = r; }
  float GetAspect() const override { return 1; }
  float GetWidth() const override { return 1; }
  void SetProjection(float, float, float, float) override {}
  void SetAxes(const Vector3D&, const Vector3D&, const Vector3D&) override {}
  void ShiftZBias(float bias) override { ZBiasShifts.push_back(bias); }
  Vector3D GetViewDir() const override { return Vector3D::oY; }
  Vector3D GetUp() const override { return Vector3D::oZ; }
  Vector3D GetRight() const override { return Vector3D::oX; }
  float GetZNear() const override { return 1; }
  float GetZFar() const override { return 100; }
  void Render() override {}
  const Frustum& GetFrustum() const override { return frustum_; }
  const Matrix4D& GetTM(int, int) const override { return Matrix4D::identity; }
  void Transform(int from, int to, Vector4D& v) const override {
    if (from == World && to == Screen) {
      v = Vector4D(100 + 10 * v.x, 200 - 10 * v.y, v.z / 100, 1);
    }
  }
  Line3D GetPickRay(float, float) const override { return Line3D(); }

 private:
  Rct viewport_{0, 0, 1024, 768};
  Frustum frustum_;
};

// A camera at the origin looking along `Dir` on which every world point lands on the screen point `Screen`
// (a sun that is on screen wherever it is); otherwise the fake camera above.
class PinnedPointCamera : public FakeCamera {
 public:
  Vector3D Dir{0, 1, 0};
  Vector4D Screen{400, 300, 0.5f, 1};

  explicit PinnedPointCamera(const Rct& viewport = Rct(800, 600)) { SetViewport(viewport); }
  Vector3D GetDir() const override { return Dir; }
  Vector3D GetViewDir() const override { return Dir; }
  void Transform(int, int, Vector4D& v) const override { v = Screen; }
};

// Makes a camera current for the life of the object and puts the previous one back.
class ScopedCamera {
 public:
  explicit ScopedCamera(ICamera* camera) : previous_(GetCurrentCamera()) { SetCurrentCamera(camera); }
  ~ScopedCamera() { SetCurrentCamera(previous_); }
  ScopedCamera(const ScopedCamera&) = delete;
  ScopedCamera& operator=(const ScopedCamera&) = delete;

 private:
  ICamera* previous_;
};
