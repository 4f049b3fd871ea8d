// The manipulator host: puts one comms gizmo (move, rotate or scale) into the 3D view on the objects it
// edits, and with it the comms renderer on the engine's drawing (Surface::gRenderStub), a comms viewer that
// follows the engine's current camera and the comms input manager on the render window.
//
// The gizmo edits three targets owned by the caller: target 1 a scale, target 2 an orientation, target 3
// a position. Without a position there is no gizmo; rotating needs the orientation as well and scaling all
// three. Modes: 0 none, 1 move, 2 rotate, 3 scale; keys W, E and R switch between 1, 2 and 3.
#pragma once
#include <cstdint>

namespace comms {
class cViewer;
struct cQuat;
struct cVec3;
}  // namespace comms

namespace Surface {
class gRenderStub;
}

// The objects the gizmos edit (null: none). Changed through cManipulatorHost::SetTargets.
extern comms::cVec3* ManipulatorScale;
extern comms::cQuat* ManipulatorOrientation;
extern comms::cVec3* ManipulatorPosition;

class cManipulatorHost {
 public:
  // The comms key codes of W, E and R.
  static constexpr int kKeyMove = 83;
  static constexpr int kKeyRotate = 65;
  static constexpr int kKeyScale = 78;
  // The viewer's vertical field of view in degrees.
  static constexpr float kViewerFov = 17.507044f;

  // The host, created on the first call (and then put in move mode).
  static cManipulatorHost* Instance();
  // The host, or null while none was created.
  static cManipulatorHost* Current();
  // Nothing without a host; otherwise deactivates it, stores the targets and activates it again.
  static void SetTargets(comms::cVec3* scale, comms::cQuat* orientation, comms::cVec3* position);

  // Active, installs the renderer and builds the viewer; no gizmo yet.
  cManipulatorHost();
  // Deactivates, and uninstalls the renderer when it is still the current one.
  ~cManipulatorHost();
  cManipulatorHost(const cManipulatorHost&) = delete;
  cManipulatorHost& operator=(const cManipulatorHost&) = delete;

  bool IsActive() const { return Active; }
  int GetMode() const { return Mode; }
  bool GetOption() const { return Option; }
  comms::cViewer* GetViewer() const { return Viewer; }

  // Only while inactive and with a position: attaches the comms input to the render window and restores
  // the mode of the last deactivation (move when that mode is no longer allowed).
  void Activate();
  // Only while active: keeps the mode for the next activation, removes the gizmo, detaches the input.
  void Deactivate();
  // Only while active: replaces the gizmo. Rotating without an orientation or scaling without a scale
  // changes nothing.
  void SetMode(int mode);
  // Only while active: the gizmos' local-axes option (allowed only with an orientation); rebuilds the gizmo.
  void SetOption(bool on);
  // Once per frame while active: the viewer follows the current camera, comms input is delivered, the
  // comms widgets are drawn and W, E, R switch the gizmo.
  void Update();

  bool Active = false;
  int Mode = 0;
  int ResumeMode = 1;
  bool Option = false;
  int32_t GizmoId = -1;
  bool ScaleAllowed = false;
  bool RotateAllowed = false;
  comms::cViewer* Viewer = nullptr;

 private:
  void RemoveGizmo();

  Surface::gRenderStub* render_ = nullptr;
};
