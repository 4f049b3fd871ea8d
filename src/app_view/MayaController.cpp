/*
 * A button pressed with Alt down picks a mode, and each mouse move then turns the step since the
 * last pointer position into one change of the current camera. Releasing one of the three buttons,
 * or moving without Alt, ends the mode. The pointer position is stored on every move that finds a
 * camera, in a drag or not, so a new drag starts from where the pointer last was.
 */
#include "app_view/MayaController.h"

#include <cmath>

#include "engine_root/Camera.h"
#include "engine/kClassRegistry.h"
#include "math/ICamera.h"
#include "math/Line3D.h"
#include "math/Matrix4D.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"

Vector4D CameraPivot(0.0f, 0.0f, 0.0f, 1.0f);

namespace {

// The key state's high bit is set while the key is down, which makes the value negative.
bool AltHeld() { return platform::GetKeyState(VK_MENU) < 0; }

// Keeps the sign: -0.5 with limit 0.3 gives -0.3. Zero never reaches the division as long as the
// limit is not negative.
float ClampMagnitude(float x, float limit) { return std::fabs(x) > limit ? limit * x / std::fabs(x) : x; }

Vector3D ToWorld(const ICamera& camera, float u, float v, float z) {
  Vector4D p(u, v, z, 1.0f);
  camera.Transform(ICamera::Projection, ICamera::World, p);
  return Vector3D(p.x, p.y, p.z);
}

Matrix4D Translation(const Vector3D& t) {
  Matrix4D m = Matrix4D::identity;
  m.translation(t);
  return m;
}

}  // namespace

MayaController::MayaController() {
  AlignToParent(true);
  SetName("MayaController");
}

void MayaController::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("MayaController", this);
  map->AddBoolField("LockRotate", &LockRotate, "bool");
  map->AddBoolField("LockPan", &LockPan, "bool");
  map->AddBoolField("LockZoom", &LockZoom, "bool");
}

bool MayaController::OnLButtonDown(int, int) {
  if (AltHeld()) Mode = Orbit;
  return false;
}
bool MayaController::OnMButtonDown(int, int) {
  if (AltHeld()) Mode = Pan;
  return false;
}
bool MayaController::OnRButtonDown(int, int) {
  if (AltHeld()) Mode = Zoom;
  return false;
}
bool MayaController::OnLButtonUp(int, int) {
  Mode = None;
  return false;
}
bool MayaController::OnMButtonUp(int, int) {
  Mode = None;
  return false;
}
bool MayaController::OnRButtonUp(int, int) {
  Mode = None;
  return false;
}

bool MayaController::OnMouseMove(int x, int y, int) {
  const float px = float(LastX), py = float(LastY), cx = float(x), cy = float(y);
  if (!AltHeld()) Mode = None;
  ICamera* camera = GetCurrentCamera();
  if (!camera) return false;
  Matrix4D m = camera->GetWorldTM();
  // The handlers get the pointer in the widget's own pixels; the widget's whole extent spans -1..1.
  const float halfW = Width * 0.5f, halfH = Height * 0.5f;
  // In a widget 800 wide, x = 600 gives 600 / 400 - 1 = 0.5. A widget without extent gives 0
  // instead of a division by zero.
  const float pu = halfW > 0 ? px / halfW - 1.0f : 0.0f, pv = halfH > 0 ? 1.0f - py / halfH : 0.0f;
  const float cu = halfW > 0 ? cx / halfW - 1.0f : 0.0f, cv = halfH > 0 ? 1.0f - cy / halfH : 0.0f;
  Matrix4D d = Matrix4D::identity;
  const Vector3D pivot(CameraPivot.x, CameraPivot.y, CameraPivot.z);

  if (Mode == Orbit && !LockRotate) {
    const float sense = Invert ? -1.0f : 1.0f;
    // The clamp to 0.3 keeps the asin arguments below within 0.6 either way, inside the function's
    // domain however far the pointer jumped.
    const float dv = sense * ClampMagnitude(cv - pv, 0.3f), du = sense * ClampMagnitude(cu - pu, 0.3f);
    const Vector3D right(m.m[0][0], m.m[0][1], m.m[0][2]);
    Matrix4D r1, r2;
    r1.rotation(Line3D(pivot, right), std::asin(-2.0f * dv));
    r2.rotation(Line3D(pivot, Vector3D::oZ), std::asin(2.0f * du));
    d *= r1;
    d *= r2;
  } else if (Mode == Pan && !LockPan) {
    Vector4D p(pivot, 1.0f);
    // Only the pivot's depth is needed: both pointer positions are taken back to the world at that
    // depth, and the camera moves by their difference.
    camera->Transform(ICamera::World, ICamera::Projection, p);
    const Vector3D a = ToWorld(*camera, pu, pv, p.z), b = ToWorld(*camera, cu, cv, p.z);
    d *= Translation(Vector3D(a.x - b.x, a.y - b.y, a.z - b.z));
  } else if (Mode == Zoom && !LockZoom) {
    float step = pu - cu;
    // The larger of the two movements decides, so dragging left or up gives a positive step; on a
    // tie the horizontal one counts.
    if (std::fabs(pu - cu) < std::fabs(cv - pv)) step = cv - pv;
    step = step < -0.1f ? -0.1f : (step > 0.1f ? 0.1f : step);
    if (dynamic_cast<OrthoCamera*>(camera)) {
      // A step of 0.1 widens the view by e^0.2, about 1.22, and -0.1 narrows it by the inverse, so
      // opposite steps cancel.
      const float w = camera->GetWidth() * std::exp(2.0f * step);
      if (w > 0) camera->SetProjection(w, camera->GetZNear(), camera->GetZFar(), camera->GetAspect());
    } else {
      // For step 0.1 the two depths are 0.6 and 0.8, and the camera moves four times the distance
      // between them; a negative step swaps them and reverses the move.
      const Vector3D a = ToWorld(*camera, 0, 0, 0.7f - step), b = ToWorld(*camera, 0, 0, 0.7f + step);
      d *= Translation(Vector3D(4 * (a.x - b.x), 4 * (a.y - b.y), 4 * (a.z - b.z)));
    }
  }
  m *= d;
  camera->SetWorldTM(m);
  LastX = x;
  LastY = y;
  return false;
}

bool RegisterMayaController() { return RegisterSClass<MayaController>("MayaController"); }
