// Cameras: scene nodes that, when rendered, hand the render system their viewport, view and projection
// matrices and become the current camera (GetCurrentCamera), through which every projection between the
// world and the screen goes.
//
// The world matrix (view -> world) has the rows right, up, view direction, position; the default axes look
// along +y with +z up. Spaces are numbered 0 world, 1 view, 2 projection (x, y in -1..1, z in 0..1) and
// 3 screen (pixels of the viewport, y downward). Every setter but SetDir recomputes the derived matrices and
// the frustum (Update); after SetDir they are stale until the next setter.
//
// Cameras store nothing in node streams (an empty payload) and list no members. A camera does not render
// its children. Destroying the current camera clears the current-camera pointer.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "math/Frustum.h"
#include "math/ICamera.h"
#include "math/Matrix4D.h"
#include "math/Rct.h"
#include "scene/TransformNode.h"

class Camera : public TransformNode, public ICamera {
 public:
  Camera();
  // Clears the current camera when it is this one, so the pointer never dangles.
  ~Camera() override;

  // ICamera.
  void SetPos(const Vector3D& p) override;
  Vector3D GetPos() const override;
  void SetDir(const Vector3D& d) override;
  Vector3D GetDir() const override;
  void SetLookAt(const Vector3D& p) override;
  // Where the view axis meets the ground plane z = 0; a view parallel to the ground never meets it, and
  // then the point one unit ahead of the camera is answered.
  Vector3D GetLookAt() const override;
  const Matrix4D& GetWorldTM() const override { return worldTM_; }
  void SetWorldTM(const Matrix4D& m) override;
  const Matrix4D& GetViewTM() const override { return viewTM_; }
  void SetTransform(const Matrix4D& view) override;
  const Matrix4D& GetProjTM() const override { return projTM_; }
  void SetProjTM(const Matrix4D& m) override;
  const Rct& GetViewport() const override { return viewport_; }
  void SetViewport(const Rct& r) override;
  float GetAspect() const override;
  void SetAxes(const Vector3D& right, const Vector3D& up, const Vector3D& dir) override;
  // The engine's cameras accept a depth-bias request without changing their projection.
  void ShiftZBias(float) override {}
  Vector3D GetViewDir() const override { return GetDir(); }
  Vector3D GetUp() const override;
  Vector3D GetRight() const override;
  float GetZNear() const override;
  // Sets the viewport, view, projection and combined matrices of the render system and becomes the current
  // camera. Children are not rendered.
  void Render() override;
  const Frustum& GetFrustum() const override { return frustum_; }
  // The identity for from == to; spaces outside 0..3 answer the identity as well.
  const Matrix4D& GetTM(int from, int to) const override;
  void Transform(int from, int to, Vector4D& v) const override;
  Line3D GetPickRay(float x, float y) const override;

  // Scene node.
  const char* GetName() const override { return cameraName_.c_str(); }
  void Expose(PropertyMap* map) override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  // Rebuild the projection with the given value and the current others.
  virtual void SetZNear(float n) = 0;
  virtual void SetZFar(float f) = 0;
  virtual void SetZRange(float n, float f) = 0;
  virtual void SetAspect(float a) = 0;

 protected:
  // Recomputes every derived matrix and the frustum from the world matrix, the projection and the
  // viewport. A projection without an inverse keeps the previous projection -> view matrix.
  void Update();

 private:
  std::string cameraName_;
  Matrix4D projTM_ = Matrix4D::identity;
  Matrix4D worldTM_ = Matrix4D::identity;
  Rct viewport_{0.0f, 0.0f, 1024.0f, 768.0f};

  Matrix4D viewTM_ = Matrix4D::identity;
  Matrix4D worldToProj_ = Matrix4D::identity;
  Matrix4D worldToScreen_ = Matrix4D::identity;
  Matrix4D viewportTM_ = Matrix4D::identity;
  Matrix4D screenToProj_ = Matrix4D::identity;
  Matrix4D projToWorld_ = Matrix4D::identity;
  Matrix4D projToView_ = Matrix4D::identity;
  Matrix4D screenToWorld_ = Matrix4D::identity;
  Matrix4D viewToScreen_ = Matrix4D::identity;
  Matrix4D screenToView_ = Matrix4D::identity;
  const Matrix4D* table_[4][4];
  Frustum frustum_;
};

// m = the orthographic projection of a view volume width wide and width / aspect high between the depths
// zNear and zFar. False, m unchanged, when the depth range, the width or the height is below 1e-11.
bool MakeOrthoProjTM(Matrix4D& m, float width, float aspect, float zNear, float zFar);

class OrthoCamera : public Camera {
 public:
  // Width 1000, aspect 4/3, depths 10 to 10000, the default axes.
  OrthoCamera();
  const char* GetClassName() const override { return "OrthoCamera"; }
  uint32_t GetClassID() const override { return MakeClassTag("NOCM"); }

  float GetWidth() const override;
  float GetZFar() const override;
  // A degenerate size keeps the previous projection.
  void SetProjection(float width, float zNear, float zFar, float aspect) override;

  void SetZNear(float n) override;
  void SetZFar(float f) override;
  void SetZRange(float n, float f) override;
  void SetAspect(float a) override;
};

class PerspCamera : public Camera {
 public:
  // A horizontal angle of 90 degrees (width 20 at the near plane), aspect 4/3, depths 10 to 10000, the
  // default axes.
  PerspCamera();
  const char* GetClassName() const override { return "PerspCamera"; }
  uint32_t GetClassID() const override { return MakeClassTag("NPCM"); }

  // The width of the view volume at the near plane.
  float GetWidth() const override;
  float GetZFar() const override;
  // width and height (width / aspect) are measured at the near plane.
  void SetProjection(float width, float zNear, float zFar, float aspect) override;

  // The first three keep the horizontal angle, SetAspect keeps the width.
  void SetZNear(float n) override;
  void SetZFar(float f) override;
  void SetZRange(float n, float f) override;
  void SetAspect(float a) override;
  // fov is the horizontal angle in radians.
  virtual void SetPerspective(float fov, float zNear, float zFar, float aspect);

 private:
  float CurrentFov() const;
};

bool RegisterOrthoCameraClass();
bool RegisterPerspCameraClass();
