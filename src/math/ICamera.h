// ICamera: the camera interface through which everything that projects between the world and the screen
// works (gizmo and text drawing, picking, culling, the editors). The scene's cameras implement it; the one
// that rendered last is the current camera (GetCurrentCamera in math/rsDraw.h).
//
// Coordinate spaces are numbered: 0 world, 1 view, 2 projection (x and y in -1..1, z in 0..1), 3 screen
// (pixels of the viewport, y downward). The world matrix has the rows right, up, view direction, position.
// Points are row vectors (p * M).
#pragma once

#include "math/Frustum.h"
#include "math/Line3D.h"
#include "math/Matrix4D.h"
#include "math/Rct.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"

class ICamera {
 public:
  enum Space { World = 0, View = 1, Projection = 2, Screen = 3 };

  virtual void SetPos(const Vector3D& p) = 0;
  virtual Vector3D GetPos() const = 0;
  virtual void SetDir(const Vector3D& d) = 0;
  virtual Vector3D GetDir() const = 0;
  virtual void SetLookAt(const Vector3D& p) = 0;
  virtual Vector3D GetLookAt() const = 0;
  virtual const Matrix4D& GetWorldTM() const = 0;
  virtual void SetWorldTM(const Matrix4D& m) = 0;
  virtual const Matrix4D& GetViewTM() const = 0;
  // The argument is a view matrix; the world matrix becomes its inverse.
  virtual void SetTransform(const Matrix4D& view) = 0;
  virtual const Matrix4D& GetProjTM() const = 0;
  virtual void SetProjTM(const Matrix4D& m) = 0;
  virtual const Rct& GetViewport() const = 0;
  virtual void SetViewport(const Rct& r) = 0;
  virtual float GetAspect() const = 0;
  virtual float GetWidth() const = 0;
  virtual void SetProjection(float width, float zNear, float zFar, float aspect) = 0;
  virtual void SetAxes(const Vector3D& right, const Vector3D& up, const Vector3D& dir) = 0;
  virtual void ShiftZBias(float bias) = 0;
  virtual Vector3D GetViewDir() const = 0;
  virtual Vector3D GetUp() const = 0;
  virtual Vector3D GetRight() const = 0;
  virtual float GetZNear() const = 0;
  virtual float GetZFar() const = 0;
  virtual void Render() = 0;
  virtual const Frustum& GetFrustum() const = 0;
  // The matrix from one space to another.
  virtual const Matrix4D& GetTM(int from, int to) const = 0;
  // v = v * GetTM(from, to), then divided by w.
  virtual void Transform(int from, int to, Vector4D& v) const = 0;
  virtual Line3D GetPickRay(float x, float y) const = 0;

 protected:
  ~ICamera() = default;
};
