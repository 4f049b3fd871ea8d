// cCamera, cViewer and cFreeViewer: a camera description (position, Euler angles in degrees, a lens)
// turned into every matrix 3D drawing and picking need, and a viewer that orbits a pivot with Alt and the
// three mouse buttons, the wheel and Home.
//
// Row vectors multiplied on the left, translation in row 3, A·B applies A first. Angle mode 0:
// R = RotZ(z)·RotX(x)·RotY(y) (y turns about the vertical Y axis); other modes R = RotZ(z)·RotX(x)·RotZ(y)
// (Z up). right = row 0 of R, up = row 1, forward = -row 2 (negated again when not right-handed).
// Projection: OpenGL-style clip depth (-w..w). Planes are positive inside, in the order right, left, top,
// bottom, far, near. A viewport of zero width or height leaves every derived value as it was (it would
// only give infinite matrices).
#pragma once
#include <cstdint>

#include "comms/cMatrix.h"
#include "comms/cSegment.h"
#include "comms/cWidget.h"

namespace comms {

struct cBounds;

struct cCamera {
  cVec3 position;
  cVec3 angles;
  float fov = 60;
  float zNear = 0.1f;
  float zFar = 2000;
  int32_t angleMode = 0;
  bool rightHanded = true;
  bool infiniteFar = false;
  void Init(int32_t mode);
};

struct cViewPlane {
  cVec3 normal;
  float d = 0;
};

class cViewer : public cWidget {
 public:
  explicit cViewer(const cCamera& camera);

  void UpdateMatrices();
  void SetAngleMode(int32_t mode);
  // True when the point lies outside any plane.
  bool IsPointCulled(const cVec3& p) const;
  // True when all eight corners lie outside one plane.
  bool IsBoxCulled(const cBounds& box) const;
  // The ray through pixel (x, y): from the unprojected pixel away from the camera, radius 0.001.
  cSegment GetPickRay(float x, float y) const;

  cVec3 position;
  cVec3 angles;
  int32_t viewport[4] = {0, 0, 640, 480};  // left, top, right, bottom
  int32_t angleMode = 0;
  bool rightHanded = true;
  bool infiniteFar = false;
  float fov = 60, zNear = 0.1f, zFar = 2000;

  cVec3 forward, right, up;
  float aspect = 1;
  cMat4 view, camera, projection, invProjection, viewportMatrix, invViewportMatrix;
  cMat4 viewProjection, invViewProjection, worldToScreen, screenToWorld, projectionToScreen, screenToView;
  cViewPlane planes[6];
};

struct cFreeCamera : cCamera {
  cVec3 pivot;
  cVec3 startAngles;
  float distance = 20;
  // cCamera::Init, pivot 0, distance 20, start angles (-28, 45, 0) in mode 0 and (62, 135, 0) otherwise.
  void Init(int32_t mode);
};

class cFreeViewer : public cViewer {
 public:
  enum Mode : int32_t { kIdle = 0, kPan = 1, kRotate = 2, kZoom = 3 };

  // The lens is always the default one, whatever the description's lens fields hold.
  explicit cFreeViewer(const cFreeCamera& description);

  void Reset();
  // position := pivot - forward0 · distance (forward0 without the handedness negation).
  void UpdatePosition();
  void Pan(int dx, int dy, float k);
  void Rotate(int dx, int dy, float k);
  void Roll(int dx, int dy, float k);
  void Dolly(int dx, int dy, float k, float minimum);
  void WheelZoom(int steps, float k, float minimum);

  bool OnKeyDown(int32_t code) override;
  bool OnKeyUp(int32_t code) override;
  bool OnMouseMove(int32_t dx, int32_t dy) override;
  bool OnWheel(int32_t steps) override;
  void Render() override;

  cVec3 startPivot, startAngles;
  float startDistance = 20;
  cVec3 pivot;
  float distance = 20;
  int32_t mode = kIdle;
  bool pivotCross = false;

 private:
  bool EndMode();
};

}  // namespace comms
