/*
 * Turns mouse drags begun on the navigation buttons into steps of the camera, the main light or
 * the ambient level. BuildNavigationPanel binds each button to OnNavigationButton, which records a
 * mode and a start point in the file's shared drag state; UpdateMouseDrag then reads that state on
 * each call and hands the cursor offset to one of the Drag functions. Camera steps change the
 * current camera directly, while light steps work on LightDirections[0] between a ReadMainLight
 * and a WriteMainLight. The two value texts of the bar use OnNavigationButton too, as their draw
 * callback.
 */
#include "main_window/CameraNavigation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app_services/ShellFunctions.h"
#include "app_devices/Tablet.h"
#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"
#include "app_view/MayaController.h"
#include "app_view/ModelEditor.h"
#include "editors/Kestrune.h"
#include "engine_root/Camera.h"
#include "main_window/MainWindowShared.h"
#include "math/ICamera.h"
#include "math/Line3D.h"
#include "math/Matrix4D.h"
#include "math/rsDraw.h"
#include "model/ModelHost.h"
#include "platform/win/KeyState.h"
#include "platform/win/Time.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/TextWidget.h"
#include "tool_framework/BasicTool.h"
#include "main_window/HudMessage.h"
#include "main_window/MainLayout.h"
#include "main_window/MainUI.h"
#include "main_window/PanelRows.h"

// Light 0's starting value does not reach a drag: ReadMainLight overwrites it before each light
// step. A step also leaves its w at 1, not 0.
Vector4D LightDirections[3] = {
    Vector4D(-0.866f, -0.43f, 0.43f, 0.0f),
    Vector4D(0.0f, 0.0f, 1.0f, 0.0f),
    Vector4D(0.866f, -0.43f, 0.43f, 0.0f),
};

namespace {

// The pressed button's code plus 1, which leaves 0 free to mean that no drag runs.
int g_dragMode = 0;
bool g_halfSpeed = false;
POINT g_dragStart;

Vector3D Cross(const Vector3D& a, const Vector3D& b) {
  return Vector3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector3D XYZ(const Vector4D& v) { return Vector3D(v.x, v.y, v.z); }

// Light 0 lives in the options shell (it is saved with the options) and is drawn through the model view.
void ReadMainLight() {
  float light[4];
  GetOptionsShell().GetLightDirection(light);
  LightDirections[0] = Vector4D(light[0], light[1], light[2], light[3]);
}

// The options shell and the model view each hold the main light, so both are written; otherwise
// the saved light and the drawn one would differ.
void WriteMainLight() {
  const Vector4D& l = LightDirections[0];
  const float light[4] = {l.x, l.y, l.z, l.w};
  GetOptionsShell().SetLightDirection(light);
  GetModelView().Light0 = XYZ(l);
}

// Takes x and y in -1 to 1 across the viewport and z as projected depth. It uses the camera's
// present matrices, so DragCamera calls it before it moves the camera.
Vector3D ToWorld(ICamera& camera, float x, float y, float z) {
  Vector4D v(x, y, z, 1.0f);
  camera.Transform(ICamera::Projection, ICamera::World, v);
  return Vector3D(v.x, v.y, v.z);
}

}  // namespace

int CameraDragMode() { return g_dragMode; }
bool CameraDragHalfSpeed() { return g_halfSpeed; }

void ResetCameraDrag() {
  g_dragMode = 0;
  g_halfSpeed = false;
}

void DragCamera(float dx, float dy, int kind) {
  ICamera* camera = GetCurrentCamera();
  if (!camera) return;
  const Rct vp = camera->GetViewport();
  // An empty viewport has no normalised coordinates (they would divide by zero): no step.
  if (!(vp.w > 0) || !(vp.h > 0)) return;
  // With vp.x 0 and vp.w 800, x = 400 gives 0 and x = 800 gives 1. ny flips the sign so that up is
  // positive.
  const auto nx = [&](float x) { return (x - vp.x) / (vp.w / 2) - 1.0f; };
  const auto ny = [&](float y) { return 1.0f - (y - vp.y) / (vp.h / 2); };
  // The offset is replayed from the viewport's middle, wherever the cursor is. Only differences
  // between the two points count, so vp.x and vp.y cancel out.
  const float cx = vp.w / 2, cy = vp.h / 2;
  const float qx = cx + dx, qy = cy + dy;
  const Matrix4D M = camera->GetWorldTM();
  const Vector3D pivot = XYZ(CameraPivot);
  Matrix4D R = Matrix4D::identity;
  if (kind == 0) {
    // The limit of 0.3 keeps the asin arguments within 0.6, so one step turns at most about 37
    // degrees. Moving 40 pixels in an 800 pixel wide viewport gives u = 0.1 and a turn of
    // asin(0.2), about 11.5 degrees.
    const float v = std::clamp(ny(qy) - ny(cy), -0.3f, 0.3f);
    const float u = std::clamp(nx(qx) - nx(cx), -0.3f, 0.3f);
    Matrix4D tilt, turn;
    // The tilt is about the camera's own x axis and the turn about the world's z axis, both
    // through the pivot. Neither changes the z part of the camera's x axis, so orbiting adds no
    // roll.
    tilt.rotation(Line3D(pivot, M.GetXRow()), std::asin(-2.0f * v));
    turn.rotation(Line3D(pivot, Vector3D::oZ), std::asin(2.0f * u));
    R = tilt;
    R *= turn;
  } else if (kind == 1) {
    // Both cursor points are taken back to the world at the pivot's depth, so what lies at that
    // depth keeps pace with the cursor. The camera moves by first minus second, against the drag.
    Vector4D p(pivot, 1.0f);
    camera->Transform(ICamera::World, ICamera::Projection, p);
    const Vector3D first = ToWorld(*camera, nx(cx), ny(cy), p.z);
    const Vector3D second = ToWorld(*camera, nx(qx), ny(qy), p.z);
    R.translation(first - second);
  } else if (kind == 2) {
    // The larger of the two movements decides; left and up are positive.
    float d = nx(cx) - nx(qx);
    const float vertical = ny(qy) - ny(cy);
    if (std::fabs(vertical) > std::fabs(d)) d = vertical;
    d = std::clamp(d, -0.1f, 0.1f);
    if (dynamic_cast<OrthoCamera*>(camera)) {
      // Moving an orthographic camera along its view would not change the size of the picture, so
      // its width is scaled instead. A d of 0.1 multiplies it by 1.22 and -0.1 by 0.82, so
      // opposite steps cancel.
      const float width = camera->GetWidth() * std::exp(2.0f * d);
      if (width > 0) camera->SetProjection(width, camera->GetZNear(), camera->GetZFar(), camera->GetAspect());
      return;
    }
    // With d limited to 0.1 the two depths stay between 0.6 and 0.8; a d of 0 gives the same point
    // twice and no movement.
    const Vector3D first = ToWorld(*camera, 0, 0, 0.7f - d);
    const Vector3D second = ToWorld(*camera, 0, 0, 0.7f + d);
    R.translation((first - second) * 4.0f);
  } else {
    return;
  }
  Matrix4D moved = M;
  moved *= R;
  camera->SetWorldTM(moved);
}

void DragLightDirection(Vector4D& light, int dx, int dy) {
  Vector3D n = XYZ(light);
  const float L = n.norm();
  if (!(L > 0)) return;  // a light without a direction has nothing to turn
  n *= 1.0f / L;
  const Vector3D m = Vector3D(float(-dx), float(dy), 0) * (1.0f / 150.0f);
  // For unit n this is the part of m at right angles to n. It is scaled back to m's length so that
  // the turning speed does not depend on where the light points. From n = (0, 0, 1), dx = 15 gives
  // t = (-0.1, 0, 0).
  Vector3D t = Cross(Cross(n, m), n);
  const float across = t.norm();
  if (across > 0) t *= m.norm() / across;
  n += t;
  n.normalize();
  // Keeps the light from swinging round to the far side. The second normalising takes z slightly
  // below the limit: a z of 0 ends as 0.3 / 1.044, about 0.287.
  if (n.z < 0.3f) {
    n.z = 0.3f;
    n.normalize();
  }
  light = Vector4D(n * L, 1.0f);
}

void DragLightBrightness(Vector4D& light, int dx, int /*dy*/) {
  Vector3D n = XYZ(light);
  const float length = n.norm();
  if (!(length > 0)) return;
  // 64 pixels to the right take a length of 1.0 to 1.25. The floor of 0.1 matters because a zero
  // length would lose the direction.
  const float L = std::clamp(length + float(dx) / 256.0f, 0.1f, 2.0f);
  n *= L / length;
  light = Vector4D(n, 1.0f);
}

void DragAmbient(int dx, int /*dy*/) {
  AppOptions::LightAmbient = std::clamp(AppOptions::LightAmbient + float(dx) / 256.0f, 0.0f, 1.0f);
  GetModelView().LightAmbient = AppOptions::LightAmbient;
}

void UpdateMouseDrag() {
  if (platform::GetKeyState(VK_LBUTTON) >= 0) {
    g_dragMode = 0;
    return;
  }
  if (g_dragMode == 0) return;
  LeftButtonDown = false;
  POINT p;
  GetCursorClientPos(&p);
  const bool tablet = TabletNewData;
  // The speed factor reaches the camera modes only; light and ambient steps take the raw pixel
  // offset.
  float s = tablet ? 2.0f : 1.0f;
  if (g_halfSpeed) s *= 0.5f;
  const int dx = int(p.x - g_dragStart.x), dy = int(p.y - g_dragStart.y);
  switch (g_dragMode) {
    case 1:
    case 2:
    case 3: DragCamera(float(dx) * s, float(dy) * s, g_dragMode - 1); break;
    case 5:
      ReadMainLight();
      DragLightDirection(LightDirections[0], dx, dy);
      WriteMainLight();
      break;
    case 6:
      ReadMainLight();
      DragLightBrightness(LightDirections[0], dx, dy);
      WriteMainLight();
      break;
    case 7: DragAmbient(dx, dy); break;
    default: break;
  }
  // The tablet places the cursor absolutely: warping it back would fight the pen. A cursor still at the
  // start is not warped: the desktop carries a warp out after the mouse moves that came before the next
  // look at the queue, so a warp with nothing to undo would undo them, and the drag would never move.
  if (tablet)
    g_dragStart = p;
  else if (dx != 0 || dy != 0)
    SetCursorClientPos(int(g_dragStart.x), int(g_dragStart.y));
}

bool PenInterface::OnNavigationButton(CallbackArg code) {
  int c = int(code);
  // The flag is stripped before the code is compared: 0x102 becomes 2, a zoom at half speed. Codes
  // from 100 up leave g_halfSpeed alone, because they arrive from drawing while a drag may be
  // running.
  if (c & kNavigatorHalfSpeed) {
    c &= ~kNavigatorHalfSpeed;
    if (c < 100) g_halfSpeed = true;
  } else if (c < 100) {
    g_halfSpeed = false;
  }
  if (c < 100) {
    if (c == 3) {
      if (auto* editor = dynamic_cast<ModelEditor*>(GetModelEditor())) editor->ResetCamera();
    } else {
      LeftButtonDown = false;
      g_dragMode = c + 1;
      GetCursorClientPos(&g_dragStart);
    }
    return true;
  }
  auto* text = dynamic_cast<TextWidget*>(CurrentWidget);
  if (!text) return false;
  // Stays empty unless the text's own drag is running, so the number vanishes when the drag ends.
  char value[32] = "";
  if (c == 106 && g_dragMode == 7) {
    // int() cuts off the fraction; the factor just above 100 lifts values that fall a hair short
    // of a whole percent.
    std::snprintf(value, sizeof value, "%d", int(AppOptions::LightAmbient * 100.001f));
  } else if (c == 105 && g_dragMode == 6) {
    ReadMainLight();
    std::snprintf(value, sizeof value, "%d", int(XYZ(LightDirections[0]).norm() * 100.0f));
  }
  text->Text = value;
  return false;
}

void BuildNavigationPanel() {
  if (!PenControlsPanel) return;
  const int s = PanelRowHeight;
  const Rct vp = WidgetViewport();
  struct Button {
    const char* hint;
    int cell, code;
  };
  // Hint, cell in the 4 x 2 icon texture, and code, in order from left to right. Cell and code are
  // numbered differently, so a new entry needs both.
  static const Button kButtons[7] = {
      {"LIGHT_AMBIENT_HINT", 6, 6}, {"LIGHT_BRIGHTNESS_HINT", 5, 5}, {"MOVE_LIGHT_HINT", 4, 4},
      {"NAVY_RORATE_HINT", 1, 0},   {"NAVY_MOVE_HINT", 2, 1},        {"NAVY_SCALE_HINT", 3, 2},
      {"NAVY_CENTER_HINT", 0, 3},
  };
  PenInterface* pen = GetPenInterface();
  int x = int(vp.w) - 7 * s;
  for (int i = 0; i < 7; ++i) {
    const Button& b = kButtons[i];
    auto* button = new DrawTexRect("Textures\\icons\\Navigation.dds", b.cell, 4, 2);
    button->Rect = Rct(float(x), -1, float(s), float(s));
    button->SetHint(b.hint);
    if (b.code != 3) button->Cursor = 1;
    button->AddCallback(kWidgetDraw, Callback(pen, &PenInterface::HighlightOnHover, 0xFFFFFFFFu, 0xA0FFFFFFu));
    button->AddCallback(WM_LBUTTONDOWN, Callback(pen, &PenInterface::OnNavigationButton, b.code));
    PenControlsPanel->AddSubWidget(button);
    x += s;
    if (i < 2) {
      // The value of the ambient (after the first button) or brightness (after the second) drag.
      auto* value = new TextWidget;
      value->Font = 12;
      // Both value texts take the same place, which works because only one drag mode, and so one
      // number, exists at a time.
      value->Rect = Rct(vp.w - 9.0f * float(s), -1, float(s + 60), float(s));
      value->AddCallback(kWidgetDraw, Callback(pen, &PenInterface::OnNavigationButton, i == 0 ? 106 : 105));
      PenControlsPanel->AddSubWidget(value);
    }
  }
}

// The built interface has a notice of its own for this warning (it fades itself out); without one the
// warning is a centred message of the same time.
void WarnInvisibleLayer() {
  // The tree search confirms that the notice still belongs to the interface before anything is
  // written through the pointer.
  if (InvisibleLayerNotice && MainColumn && SeekWInTree(MainColumn, InvisibleLayerNotice)) {
    InvisibleLayerNoticeTime = platform::GetTickCount();
    InvisibleLayerNotice->Color = 0xFF808080;
    InvisibleLayerNotice->TextColor = 0xFFFFFFFF;
    InvisibleLayerNotice->Visible = true;
    return;
  }
  ShowHudMessage(GetLocalText("PAINT_INVIS_LAYER"), 2000);
}
