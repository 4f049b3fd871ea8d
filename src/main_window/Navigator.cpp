#include "main_window/Navigator.h"

#include <cmath>

#include "app_view/MayaController.h"
#include "math/IRenderSystem.h"
#include "main_window/MainWindowShared.h"
#include "main_window/SidePanels.h"
#include "math/ICamera.h"
#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "math/rsDraw.h"
#include "model/PolyMesh.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/TextWidget.h"
#include "main_window/CameraNavigation.h"
#include "main_window/MainLayout.h"

FrameWidget* NavigatorWindow = nullptr;
const bool kNavigatorWindowTracked = TrackWidgetPointer(NavigatorWindow);

void BuildNavigatorWindow() {
  // Made once; again only when the widget loop dropped it (it owns and deletes its widgets).
  if (NavigatorWindow && SeekW(NavigatorWindow) && !NavigatorWindow->Destroyed) return;
  constexpr int kIcon = 32;
  FrameWidget* window =
      CreateSidePanel("NAVIGATOR", "Navy", NavigatorPanelX(), TopBarsHeight + 16, kNavigatorPanelWidth, kIcon, false, 0, 0, 0, 0);
  NavigatorWindow = window;
  const int sheet = IRS ? IRS->GetTextureID(kNavigationSheet) : -1;
  for (int k = 0; k < 3; ++k) {
    // Set by hand: SetIcon reads the ids 0 and -1 as the toolkit's own sheets.
    auto* icon = new DrawTexRect;
    const int cell = kNavigatorIcons[k].cell;
    icon->Textures[0] = sheet;
    icon->uv = Rct(float(cell % 4) / 4.0f, float(cell / 4) / 2.0f, 0.25f, 0.5f);
    icon->Rect = Rct(float(2 + kIcon * k), -4, kIcon, kIcon);
    icon->Cursor = 1;
    icon->Color = 0xA0FFFFFF;
    icon->SetHint(kNavigatorIcons[k].hint);
    icon->InsertCallback(kWidgetDraw, Callback(GetPenInterface(), &PenInterface::HighlightOnHover, 0xFFFFFFFF,
                                               0xA0FFFFFF));
    // The camera drag of the icon (0 rotate, 1 move, 2 scale), marked as started from the navigator.
    icon->AddCallback(513, Callback(GetPenInterface(), &PenInterface::OnNavigationButton, kNavigatorHalfSpeed + k));
    window->AddSubWidget(icon);
  }
}

bool SetAxisView(int a, int b, int c) {
  ICamera* camera = GetCurrentCamera();
  if (!camera) return true;
  Vector3D x, y, z;
  if (a != 0) {
    x = Vector3D(0, float(-a), 0), y = Vector3D(0, 0, 1), z = Vector3D(float(-a), 0, 0);
  } else if (b != 0) {
    x = Vector3D(float(b), 0, 0), y = Vector3D(0, 0, 1), z = Vector3D(0, float(-b), 0);
  } else if (c != 0) {
    x = Vector3D(1, 0, 0), y = Vector3D(0, float(c), 0), z = Vector3D(0, 0, float(c));
  } else {
    return true;
  }
  // X, Y and Z are the camera's right, up and view axes, which the camera keeps as the rows of its world
  // transform (Camera::GetDir reads row 2): set as columns they would come out transposed, and the front,
  // back, left and right views would all look along +y.
  const Matrix3D rotation(x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z);
  const Vector3D pivot(CameraPivot.x, CameraPivot.y, CameraPivot.z);
  const float distance = (camera->GetPos() - pivot).norm();
  Matrix4D world = camera->GetWorldTM();
  world.setRotation(rotation);
  camera->SetWorldTM(world);
  if (std::isfinite(distance) && distance > 0) camera->SetPos(pivot - z * distance);
  return true;
}

void CentreOrbitOnModel() {
  PolyMesh& model = GetPolyMesh();
  if (model.FaceRecords.GetAmount() == 0 || model.Bounds.minv.x > model.Bounds.maxv.x) return;
  const Vector3D centre = model.Bounds.GetCenter() * model.ViewScale;
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z)) return;
  CameraPivot = Vector4D(centre.x, centre.y, centre.z, 1.0f);
  ICamera* camera = GetCurrentCamera();
  if (!camera) return;
  const Vector3D dir = camera->GetDir(), pos = camera->GetPos();
  float depth = (centre - pos).dot(dir);
  if (!(depth > 0)) depth = (centre - pos).norm();
  camera->SetPos(centre - dir * depth);
}
