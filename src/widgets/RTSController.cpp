// The strategy-game camera of RTSController.h. Matrices are row-vector 4 x 4; the camera's world matrix
// holds right, up and view direction in rows 0..2 and the position in row 3.
#include "widgets/RTSController.h"

#include <algorithm>
#include <cmath>

#include "scene/BasicNodes.h"
#include "math/IRenderSystem.h"
#include "math/ICamera.h"
#include "math/rsDraw.h"
#include "platform/win/Dialog.h"
#include "platform/win/KeyState.h"

namespace {

bool Held(int vk) { return (platform::GetKeyState(vk) & 0x8000) != 0; }

// The cursor in client coordinates of the render window (the widgets' coordinates).
POINT CursorInClient() {
  POINT p{0, 0};
  platform::GetCursorPos(&p);
  if (IRS) {
    HWND window = IRS->GetHWND();
    if (window) platform::ScreenToClient(window, &p);
  }
  return p;
}

Vector3D Row(const Matrix4D& m, int r) { return Vector3D(m.m[r][0], m.m[r][1], m.m[r][2]); }
Vector3D Column(const Matrix4D& m, int c) { return Vector3D(m.m[0][c], m.m[1][c], m.m[2][c]); }
void SetColumn(Matrix4D& m, int c, const Vector3D& v) {
  m.m[0][c] = v.x;
  m.m[1][c] = v.y;
  m.m[2][c] = v.z;
}

}  // namespace

RTSController::RTSController() {
  AlignToParent(true);
  SetFlag(WF_RESERVED, false);
}

void RTSController::Expose(PropertyMap* map) {
  Widget::Expose(map);
  map->SetWidgetClass("RTSController", this);
}

void RTSController::Render() {
  if (IsEnabled()) Update();
}

bool RTSController::OnRButtonDown(int, int) {
  if (Held(VK_MENU)) Turning = true;
  return false;
}

bool RTSController::OnRButtonUp(int, int) {
  Turning = false;
  return false;
}

bool RTSController::OnMouseMove(int x, int y, int) {
  if (Turning) TurnInput = static_cast<float>(LastX - x) * 0.04f;
  LastX = x;
  LastY = y;
  return false;
}

void RTSController::Update() {
  const POINT cursor = CursorInClient();
  const float elapsed = static_cast<float>(FrameTimer.Seconds());
  float zoomInput = 0.0f;
  if (Held(VK_NEXT) || Held(VK_PRIOR)) zoomInput = Held(VK_NEXT) ? -elapsed : elapsed;
  ZoomVelocity = zoomInput * ZoomSpeed;

  ICamera* camera = GetCurrentCamera();
  if (!camera) return;  // the timer keeps running; the next step uses at most 0.1 s of it

  Matrix4D m = camera->GetWorldTM();
  const Vector3D fwd = Row(m, 2), right = Row(m, 0), pos = Row(m, 3);
  float turn = TurnInput;
  TurnInput = 0.0f;

  Zoom += ZoomVelocity;
  ZoomVelocity *= 0.1f;
  Zoom = std::clamp(Zoom, 0.0f, 1.0f);

  Vector3D move(0, 0, 0);
  if (Held(VK_UP)) move += fwd;
  if (Held(VK_DOWN)) move -= fwd;
  if (Held(VK_LEFT)) turn -= 1.0f;
  if (Held(VK_RIGHT)) turn += 1.0f;

  const Rct r = GetScreenRect();
  const float cx = static_cast<float>(cursor.x), cy = static_cast<float>(cursor.y);
  if (cy <= r.y + 5) move += fwd;
  if (cy >= r.y + r.h - 5) move -= fwd;
  if (cx <= r.x + 5) move -= right;
  if (cx >= r.x + r.w - 5) move += right;
  move.normalize();

  const float dt = std::min(elapsed, 0.1f);
  move = move * (PanSpeed * dt * (1.0f + Zoom));
  const float angle = TurnSpeed * dt * turn;
  move = move + fwd * (-100.0f * std::fabs(angle));

  // Turn about the vertical line through the pivot ahead, then move.
  const Vector3D pivot = pos + fwd * PivotDistance;
  Matrix4D toPivot, rotate, back;
  toPivot.translation(-pivot.x, -pivot.y, -pivot.z);
  rotate.rotation(Vector3D(0, 0, 1), angle);
  back.translation(pivot + move);
  Matrix4D t = toPivot;
  t *= rotate;
  t *= back;
  m *= t;

  // Level the view: it looks down by the pitch of the current zoom.
  Vector3D a = Column(m, 2), b = Column(m, 0);
  const float s = std::sqrt(a.x * a.x + a.y * a.y);
  const float pitch = MinPitch + (MaxPitch - MinPitch) * Zoom;
  a.z = -s * std::tan(pitch);
  a.normalize();
  Vector3D c;
  c.cross(a, b);
  c.normalize();
  b.cross(c, a);
  SetColumn(m, 0, b);
  SetColumn(m, 1, c);
  SetColumn(m, 2, a);
  camera->SetWorldTM(m);

  // The height is re-set from the ground under the view; without a terrain there is no ground to rest on,
  // and the camera keeps its height (lifting it by the zoom height every frame would send it away).
  const TerrainHeightQuery terrain = GetTerrainHeightQuery();
  if (TerrainFollow && terrain) {
    const Vector4D edge[3] = {{1, -1, 0, 1}, {-1, -1, 0, 1}, {0, -1, 0, 1}};
    float h = -1e30f, zlow = 1e30f;
    for (Vector4D p : edge) {
      camera->Transform(ICamera::Projection, ICamera::World, p);
      h = std::max(h, terrain(p.x, p.y));
      zlow = std::min(zlow, p.z);
    }
    m.m[3][2] += h - zlow + MinHeight + (MaxHeight - MinHeight) * Zoom;
  }
  camera->SetWorldTM(m);
  FrameTimer.Reset();
}
