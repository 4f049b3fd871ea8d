/*
 * Keeps one move, rotate or scale gizmo on targets it borrows from the caller. SetTargets
 * deactivates the host, swaps the three global pointers and activates it again, which attaches the
 * input and rebuilds the gizmo in the remembered mode. Update then takes each frame from camera to
 * viewer, through input and drawing, to the mode keys. The host, its input manager and the targets
 * are globals, and SetTargets does nothing until Instance has created the host.
 */
#include "model_gizmos/ManipulatorHost.h"

#include "comms/cAngles.h"
#include "comms/cInput.h"
#include "comms/cMoveTool.h"
#include "comms/cRotateTool.h"
#include "comms/cScaleTool.h"
#include "comms/cViewer.h"
#include "comms/cWidget.h"
#include "comms/cWin32Input.h"
#include "math/IRenderSystem.h"
#include "math/ICamera.h"
#include "math/rsDraw.h"
#include "model_gizmos/RenderStub.h"
#include "platform/win/Dialog.h"

comms::cVec3* ManipulatorScale = nullptr;
comms::cQuat* ManipulatorOrientation = nullptr;
comms::cVec3* ManipulatorPosition = nullptr;

namespace {

cManipulatorHost* gHost = nullptr;
// The input manager the host attached (also the comms input device while attached).
comms::cWin32::InputManager* gInputManager = nullptr;

void DetachInput() {
  if (!gInputManager) return;
  gInputManager->Free();
  // Cleared before the delete so that comms is not left pointing at a freed manager; a different
  // device installed meanwhile stays.
  if (comms::cInputDevice == gInputManager) comms::cInputDevice = nullptr;
  delete gInputManager;
  gInputManager = nullptr;
}

}  // namespace

cManipulatorHost* cManipulatorHost::Instance() {
  if (!gHost) {
    gHost = new cManipulatorHost();
    // The constructor leaves Active true, so this passes SetMode's guard. Without a position it
    // only records mode 1, which the first SetTargets carries over through ResumeMode.
    gHost->SetMode(1);
  }
  return gHost;
}

cManipulatorHost* cManipulatorHost::Current() { return gHost; }

void cManipulatorHost::SetTargets(comms::cVec3* scale, comms::cQuat* orientation, comms::cVec3* position) {
  if (!gHost) return;
  // The gizmo was attached to the old pointers, so it has to go before they are replaced. With a
  // null position Activate returns at once and the host stays inactive, keeping ResumeMode for
  // later targets.
  gHost->Deactivate();
  ManipulatorScale = scale;
  ManipulatorOrientation = orientation;
  ManipulatorPosition = position;
  gHost->Activate();
}

cManipulatorHost::cManipulatorHost() {
  Active = true;
  render_ = new Surface::gRenderStub();
  comms::cCurrentRender = render_;
  comms::cCamera camera;
  camera.Init(0);
  Viewer = new comms::cViewer(camera);
  // Looking along the third axis of its angles, as a camera whose right, up and view direction form a
  // rotation does (each update matches the handedness to the current camera's).
  Viewer->rightHanded = false;
  Viewer->UpdateMatrices();
  render_->SetViewer(Viewer);
}

cManipulatorHost::~cManipulatorHost() {
  Deactivate();
  if (comms::cCurrentRender == render_) comms::cCurrentRender = nullptr;
  delete render_;
  delete Viewer;
  if (gHost == this) gHost = nullptr;
}

void cManipulatorHost::Activate() {
  if (Active || !ManipulatorPosition) return;
  ScaleAllowed = ManipulatorScale && ManipulatorOrientation;
  RotateAllowed = ManipulatorOrientation != nullptr;
  Active = true;
  DetachInput();
  gInputManager = new comms::cWin32::InputManager();
  comms::cInputDevice = gInputManager;
  HWND window = IRS ? IRS->GetHWND() : nullptr;
  // Read before Init and put back after it, so the window's messages keep going to the procedure
  // that had them.
  const LONG_PTR before = window ? platform::GetWindowLongPtr(window, GWL_WNDPROC) : 0;
  gInputManager->Init(window);
  if (before && platform::IsWindow(window)) platform::SetWindowLongPtr(window, GWL_WNDPROC, before);
  // SetMode would refuse a mode the new targets cannot serve and leave no gizmo, so a remembered
  // mode 3 without a scale becomes 1.
  if ((ResumeMode == 3 && !ScaleAllowed) || (ResumeMode == 2 && !RotateAllowed)) ResumeMode = 1;
  if (Option && !RotateAllowed) Option = false;
  SetMode(ResumeMode);
}

void cManipulatorHost::Deactivate() {
  if (!Active) return;
  ResumeMode = Mode;
  if (GizmoId != -1) {
    RemoveGizmo();
    Mode = 0;
  }
  Active = false;
  DetachInput();
}

void cManipulatorHost::RemoveGizmo() {
  comms::cRemoveWidget(GizmoId);
  GizmoId = -1;
}

void cManipulatorHost::SetMode(int mode) {
  if (!Active) return;
  // Refused before the present gizmo is removed, so a disallowed mode leaves it in place.
  if ((mode == 2 && !RotateAllowed) || (mode == 3 && !ScaleAllowed)) return;
  if (GizmoId != -1) RemoveGizmo();
  Mode = mode;
  if (!ManipulatorPosition || mode == 0) return;
  if (mode == 1) {
    auto* tool = new comms::cMoveTool();
    GizmoId = comms::cAddWidget(tool, 1);
    tool->Attach(ManipulatorOrientation, ManipulatorPosition, 0);
    if (Option) tool->SetOption(1);
  } else if (mode == 2) {
    auto* tool = new comms::cRotateTool();
    GizmoId = comms::cAddWidget(tool, 1);
    tool->Attach(ManipulatorOrientation, ManipulatorPosition, 0);
    if (Option) tool->SetOption(1);
  } else if (mode == 3) {
    auto* tool = new comms::cScaleTool();
    GizmoId = comms::cAddWidget(tool, 1);
    tool->Attach(ManipulatorScale, ManipulatorOrientation, ManipulatorPosition);
  }
}

void cManipulatorHost::SetOption(bool on) {
  if (!Active) return;
  if (on && !Option && RotateAllowed) {
    Option = true;
    SetMode(Mode);
  } else if (!on && Option) {
    Option = false;
    SetMode(Mode);
  }
}

void cManipulatorHost::Update() {
  if (!Active) return;
  if (ICamera* camera = GetCurrentCamera()) {
    const Vector3D r = camera->GetRight(), u = camera->GetUp();
    Vector3D d = camera->GetViewDir();
    // The viewer's angles describe a rotation whose third row is right x up: its forward when it is not
    // right-handed, the negated forward when it is. The engine's cameras keep right = view direction x
    // up, a mirrored basis, so their view is reproduced right-handed with the view direction negated.
    const float handedness = (r.y * u.z - r.z * u.y) * d.x + (r.z * u.x - r.x * u.z) * d.y +
                             (r.x * u.y - r.y * u.x) * d.z;
    // With right (1,0,0) and up (0,1,0), a view direction of (0,0,1) gives +1 and is kept, while
    // (0,0,-1) gives -1 and is flipped to (0,0,1). Either way the three rows form a proper
    // rotation, which the conversion to angles needs.
    Viewer->rightHanded = handedness < 0;
    if (Viewer->rightHanded) d = Vector3D(-d.x, -d.y, -d.z);
    const comms::cMat3 axes(r.x, r.y, r.z, u.x, u.y, u.z, d.x, d.y, d.z);
    const comms::cAngles a = axes.ToAngles();
    Viewer->angles = comms::cVec3(a.x, a.y, a.z);
    if (IRS) {
      const Rct vp = IRS->GetViewport();
      Viewer->viewport[0] = 0;
      Viewer->viewport[1] = 0;
      Viewer->viewport[2] = static_cast<int32_t>(vp.w);
      Viewer->viewport[3] = static_cast<int32_t>(vp.h);
    }
    const Vector3D p = camera->GetPos();
    Viewer->position = comms::cVec3(p.x, p.y, p.z);
    Viewer->zNear = camera->GetZNear();
    Viewer->zFar = camera->GetZFar();
    Viewer->fov = kViewerFov;
    Viewer->UpdateMatrices();
  }
  // Comes after the viewer update so that input and drawing use this frame's view. Without a
  // current camera the viewer keeps its last one.
  comms::cPollInput();
  comms::cDispatchInput();
  comms::cRenderWidgets(-1);
  // Tested after drawing, so a new gizmo first shows at the next cRenderWidgets call. With several
  // keys down, move wins over rotate and rotate over scale.
  if (comms::cKeyDown(kKeyMove))
    SetMode(1);
  else if (comms::cKeyDown(kKeyRotate))
    SetMode(2);
  else if (comms::cKeyDown(kKeyScale))
    SetMode(3);
}
