/*
 * Turns a camera's position, angles and lens into the matrices and frustum planes used for
 * drawing, culling and picking, and moves that camera around a pivot from user input.
 * UpdateMatrices derives everything from the public fields, so it must run after any of them is
 * changed. The orbiting viewer changes its pivot, angles or distance, computes the position from
 * them and then rebuilds the matrices. A button press with Alt held starts a drag and captures
 * input, and mouse moves then steer the camera until that button is released.
 */
#include "comms/cViewer.h"

#include <cmath>

#include "comms/cBounds.h"
#include "comms/cInput.h"
#include "comms/cRender.h"

namespace comms {

namespace {

constexpr int kKeyHome = 33;
constexpr int kKeyAlt = 58;

cMat3 RotationOf(const cVec3& angles, int mode) {
  return mode == 0 ? cMat3FromAnglesZXY(angles.z, angles.x, angles.y)
                   : cMat3FromAnglesZXZ(angles.z, angles.x, angles.y);
}

cVec4 Sub(const cVec4& a, const cVec4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
cVec4 Add(const cVec4& a, const cVec4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }

}  // namespace

void cCamera::Init(int32_t mode) {
  *this = cCamera();
  angleMode = mode;
}

// The default 640 x 480 viewport is already in place here, so the matrices are valid straight
// after construction.
cViewer::cViewer(const cCamera& c)
    : position(c.position),
      angles(c.angles),
      angleMode(c.angleMode),
      rightHanded(c.rightHanded),
      infiniteFar(c.infiniteFar),
      fov(c.fov),
      zNear(c.zNear),
      zFar(c.zFar) {
  name = "Viewer";
  UpdateMatrices();
}

void cViewer::SetAngleMode(int32_t mode) {
  angleMode = mode;
  UpdateMatrices();
}

void cViewer::UpdateMatrices() {
  const int w = viewport[2] - viewport[0], h = viewport[3] - viewport[1];
  if (w == 0 || h == 0) return;  // keep the previous matrices rather than infinite ones

  const cMat3 R = RotationOf(angles, angleMode);
  right = R.Row(0);
  up = R.Row(1);
  forward = -R.Row(2);
  if (!rightHanded) forward = -forward;

  // The axes are orthonormal, so the inverse of the camera matrix needs no general inversion: the
  // axes become columns and the translation is the negated dot products with the position.
  view.SetIdentity();
  for (int i = 0; i < 3; ++i) {
    view.m[i][0] = right[i];
    view.m[i][1] = up[i];
    view.m[i][2] = -forward[i];
  }
  view.m[3][0] = -right.Dot(position);
  view.m[3][1] = -up.Dot(position);
  view.m[3][2] = forward.Dot(position);

  camera = cMat4(right.x, right.y, right.z, 0, up.x, up.y, up.z, 0, -forward.x, -forward.y, -forward.z, 0,
                 position.x, position.y, position.z, 1);

  aspect = static_cast<float>(w) / static_cast<float>(h);
  // fov is the full vertical angle in degrees, and dividing by 360 gives half of it in radians.
  // For 60 degrees t is tan 30 = 0.577, so m[1][1] is 1.732.
  const float t = std::tan(fov * 3.14159265358979f / 360.0f);
  projection.SetZero();
  projection.m[0][0] = 1 / (t * aspect);
  projection.m[1][1] = 1 / t;
  // Clip w becomes the distance in front of the camera, which the perspective divide needs.
  projection.m[2][3] = -1;
  if (infiniteFar) {
    // These are the limits of the two finite expressions below as zFar grows without bound, so
    // zFar is not used.
    projection.m[2][2] = -1;
    projection.m[3][2] = -2 * zNear;
  } else {
    projection.m[2][2] = (zFar + zNear) / (zNear - zFar);
    projection.m[3][2] = 2 * zNear * zFar / (zNear - zFar);
  }
  cMat4Invert(projection, invProjection);

  const float left = static_cast<float>(viewport[0]), top = static_cast<float>(viewport[1]);
  // Maps -1..1 to pixels and flips y. In the default viewport the centre goes to (320, 240) and
  // clip y = 1 goes to the top row, 0.
  viewportMatrix.SetIdentity();
  viewportMatrix.m[0][0] = w / 2.0f;
  viewportMatrix.m[1][1] = -h / 2.0f;
  viewportMatrix.m[3][0] = w / 2.0f + left;
  viewportMatrix.m[3][1] = h / 2.0f + top;
  invViewportMatrix.SetIdentity();
  invViewportMatrix.m[0][0] = 2.0f / w;
  invViewportMatrix.m[1][1] = -2.0f / h;
  invViewportMatrix.m[3][0] = -2 * left / w - 1;
  invViewportMatrix.m[3][1] = 2 * top / h + 1;

  cMat4Mul(viewProjection, view, projection);
  // The inverse of a product takes the inverses in reverse order, and camera is the inverse of
  // view.
  cMat4Mul(invViewProjection, invProjection, camera);
  cMat4Mul(worldToScreen, viewProjection, viewportMatrix);
  cMat4Mul(screenToWorld, invViewportMatrix, invViewProjection);
  cMat4Mul(projectionToScreen, projection, viewportMatrix);
  cMat4Mul(screenToView, invViewportMatrix, invProjection);

  const cVec4 c0 = viewProjection.GetColumn(0), c1 = viewProjection.GetColumn(1);
  const cVec4 c2 = viewProjection.GetColumn(2), c3 = viewProjection.GetColumn(3);
  // With row vectors each clip coordinate is a dot product with a column, so x <= w becomes (c3 -
  // c0) · p >= 0. The other five follow in the same way.
  const cVec4 p[6] = {Sub(c3, c0), Add(c3, c0), Sub(c3, c1), Add(c3, c1), Sub(c3, c2), Add(c3, c2)};
  for (int i = 0; i < 6; ++i) {
    cVec3 n(p[i].x, p[i].y, p[i].z);
    float d = p[i].w;
    const float len = n.Length();
    // With an infinite far distance the far plane's normal cancels to zero and d stays positive,
    // so that plane culls nothing. Otherwise, scaling by the length makes normal · p + d a true
    // distance.
    if (len != 0) {
      n = n * (1 / len);
      d /= len;
    }
    planes[i] = {n, d};
  }
}

bool cViewer::IsPointCulled(const cVec3& p) const {
  for (const cViewPlane& plane : planes)
    if (plane.normal.Dot(p) + plane.d < 0) return true;
  return false;
}

// The test is conservative: a box beyond a frustum corner can be kept when no single plane has all
// eight corners outside.
bool cViewer::IsBoxCulled(const cBounds& box) const {
  cVec3 corners[8];
  for (int i = 0; i < 8; ++i)
    corners[i] = cVec3(((i ^ (i >> 1)) & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                       (i & 4) ? box.max.z : box.min.z);
  for (const cViewPlane& plane : planes) {
    int outside = 0;
    for (const cVec3& c : corners) outside += plane.normal.Dot(c) + plane.d < 0;
    if (outside == 8) return true;
  }
  return false;
}

// Depth 0 is the middle of the clip range, not the near plane. With the default lens that point
// lies about 0.2 in front of the camera, and the ray starts there. Its second point doubles the
// offset from the camera.
cSegment cViewer::GetPickRay(float x, float y) const {
  cVec3 p;
  cVec3TransformCoord(p, cVec3(x, y, 0), screenToWorld);
  cSegment ray;
  ray.Set(p, p + (p - position), 0.001f);
  return ray;
}

// ---- cFreeViewer ----

void cFreeCamera::Init(int32_t mode) {
  // The base call resets just the cCamera fields, so the pivot, distance and start angles must be
  // set here.
  cCamera::Init(mode);
  pivot = cVec3Zero;
  distance = 20;
  if (mode == 0)
    startAngles = cVec3(-28, 45, 0);
  else
    startAngles = cVec3(62, 135, 0);  // every Z-up mode starts as mode 1 does
}

namespace {
cCamera DefaultLens(int32_t mode) {
  cCamera c;
  c.Init(mode);
  return c;
}
}  // namespace

cFreeViewer::cFreeViewer(const cFreeCamera& d)
    : cViewer(DefaultLens(d.angleMode)),
      startPivot(d.pivot),
      startAngles(d.startAngles),
      startDistance(d.distance) {
  name = "FreeViewer";
  Reset();
  mode = kIdle;
}

void cFreeViewer::Reset() {
  pivot = startPivot;
  angles = startAngles;
  distance = startDistance;
  pivotCross = false;
  UpdatePosition();
}

void cFreeViewer::UpdatePosition() {
  // The direction is computed afresh because the forward member still belongs to the previous
  // angles until UpdateMatrices runs.
  const cVec3 forward0 = -RotationOf(angles, angleMode).Row(2);
  position = pivot - forward0 * distance;
  UpdateMatrices();
}

void cFreeViewer::Pan(int dx, int dy, float k) {
  // The step grows with distance, and the added 10 keeps panning possible at distance 0. At
  // distance 20 with k = 0.001, 100 pixels move the pivot by 3 units.
  const float f = dx * k * (distance + 10), g = dy * k * (distance + 10);
  pivot = pivot - right * f + up * g;
  UpdatePosition();
}

void cFreeViewer::Rotate(int dx, int dy, float k) {
  angles.y += dx * k * (rightHanded ? -1.0f : 1.0f);
  angles.x -= dy * k;
  UpdatePosition();
}

void cFreeViewer::Roll(int dx, int dy, float k) {
  angles.z -= (rightHanded ? -1.0f : 1.0f) * k * static_cast<float>(dx + dy);
  UpdatePosition();
}

// With distance 3, k = 0.2 and 25 pixels the distance would become -2. For a minimum of 0 the
// pivot moves 2 forward instead and the distance stops at 0.
void cFreeViewer::Dolly(int dx, int dy, float k, float minimum) {
  distance -= static_cast<float>(dx + dy) * k;
  if (distance < minimum) {
    // The camera keeps moving forward, through the pivot.
    pivot += forward * (minimum - distance);
    distance = minimum;
  }
  UpdatePosition();
}

void cFreeViewer::WheelZoom(int steps, float k, float minimum) {
  pivotCross = true;
  float next = distance + static_cast<float>(steps) * k;
  if (next <= minimum) next = minimum;
  if (next >= 1e30f) next = 1e30f;
  // In the right-handed case the pivot moves by exactly the change in distance, so the camera
  // stays where it is and its orbit centre slides along the line of sight. One step from distance
  // 20 with k = 1.2 puts it at 21.2.
  pivot += forward * (next - distance);
  distance = next;
  UpdatePosition();
}

bool cFreeViewer::EndMode() {
  mode = kIdle;
  cReleaseInput();
  // The false result lets OnMouseMove report the move that ended the drag as unhandled.
  return false;
}

bool cFreeViewer::OnKeyDown(int32_t code) {
  if (mode != kIdle) return false;
  if (code == kKeyHome) {
    Reset();
    return true;
  }
  if (!cKeyDown(kKeyAlt)) return false;
  if (code == kKeyLeftButton)
    mode = kRotate;
  else if (code == kKeyRightButton)
    mode = kZoom;
  else if (code == kKeyMiddleButton)
    mode = kPan;
  else
    return false;
  // This focuses the widget currently being offered the event, so it relies on being called from
  // within input dispatch.
  cCaptureInput();
  return true;
}

bool cFreeViewer::OnKeyUp(int32_t code) {
  if (mode == kIdle) return false;
  // The button that started the drag is the one that ends it; releasing the second button of a
  // roll leaves the mode running.
  const int own = mode == kPan ? kKeyMiddleButton : mode == kRotate ? kKeyLeftButton : kKeyRightButton;
  if (code != own) return false;
  EndMode();
  return true;
}

bool cFreeViewer::OnMouseMove(int32_t dx, int32_t dy) {
  switch (mode) {
    case kPan:
      // Ends the drag on the next move if the button is already up, even when no release event
      // arrived here.
      if (!cKeyDown(kKeyMiddleButton)) return EndMode();
      Pan(dx, dy, 0.001f);
      return true;
    case kRotate:
      if (!cKeyDown(kKeyLeftButton)) return EndMode();
      if (cKeyDown(kKeyRightButton))
        Roll(dx, dy, 0.3f);
      else
        Rotate(dx, dy, 0.3f);
      return true;
    case kZoom:
      if (!cKeyDown(kKeyRightButton)) return EndMode();
      if (cKeyDown(kKeyLeftButton))
        Roll(dx, dy, 0.3f);
      else
        Dolly(dx, dy, 0.2f, 0);
      return true;
    default:
      return false;
  }
}

bool cFreeViewer::OnWheel(int32_t steps) {
  if (!cKeyDown(kKeyAlt)) return false;
  WheelZoom(steps, 1.2f, 0);
  return true;
}

void cFreeViewer::Render() {
  // A drag shows the cross through its mode, so clearing the flag makes the cross vanish when the
  // drag ends. After a wheel zoom the flag keeps it visible while Alt is held.
  if (mode != kIdle) pivotCross = false;
  if (pivotCross && !cKeyDown(kKeyAlt)) pivotCross = false;
  if ((mode == kIdle && !pivotCross) || !cCurrentRender) return;
  const cColor colour(238 / 255.0f, 204 / 255.0f, 85 / 255.0f, 1);
  const cVec3 axes[3] = {cVec3AxisX, cVec3AxisY, cVec3AxisZ};
  for (const cVec3& a : axes) cCurrentRender->DrawLine(pivot - a, pivot + a, colour, 2.0f);
}

}  // namespace comms
