// The 3D mouse: a six-axis device that flies the current camera and, in its pen-parameter mode, changes
// one pen value with its strongest axis while a small head-up display shows which.
//
// ConnectSpaceMouse runs once (the painting application's first frame, before the options are loaded):
// the key list "M3D_KEYS" (the names offered for the option M3D_ActivationKey) gets "None", "Key 1",
// "Key 2" and, when a device answers, "None" and "Key <name>" per device key. UpdateSpaceMouse runs once
// per frame, after the scene was drawn: it reads the device, follows the activation key through the modes
// of SpaceMouseMode, and either moves the current camera (mode 0) or changes a pen value and draws the HUD.
//
// Modes: 0 camera; 1 pen values, the activation key held since it switched them on; 2 pen values, key
// released; 3 pen values, key pressed again (back to 0 when it is released). The other of the first two
// keys resets the editor camera.
//
// The pen values go through the options shell (Radius, Depth, Opacity, Angle in radians, Focal, Specular).
// The radius stays finite, within [0.01, 100] (the range of the radius sliders); every other value keeps the
// limits the pen state gives it (depth 0.001..4, opacity 0..8, focal shift -1..1, specular 0..1, the angle
// wrapped into [0, 2 pi]). Every driver call is checked: a failure (or a daemon that went away) leaves no
// device, and later frames do nothing.
//
// The HUD: a 64-pixel square centred at the top of the viewport (48 pixels down, 96 while a material is
// current), effect "hud", texture "SpaceMouse.dds" (128 x 128) with no axis active, else the active axis's
// icon of "3D-Mouse-icons.dds" (512 x 64: six 80-pixel icons, opacity, depth, radius, focal shift,
// rotation, specular) over a square widened to 80, with the value as text to its right.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "math/Vector3D.h"
#include "math/Vector4D.h"

class SpaceMouseHandler {
 public:
  ~SpaceMouseHandler();
  void Connect();
  // True while a device is connected (always in emulation mode).
  bool IsAvailable() const;
  // Reads the device's pending input; a failed read drops the device. UpdateSpaceMouse calls it first.
  void Poll();
  // (x, y, z); zero without a device.
  Vector3D GetTranslation();
  // (axis x, y, z, angle); zero without a device.
  Vector4D GetRotation();
  // False for an index outside 1..M3DKeyCount() or without a device.
  bool IsKeyDown(int key);
  // Drops the device (also at exit).
  void Disconnect();

  // Mouse and keyboard emulation: nothing in the application switches it on, and this build has none.
  bool Emulation = false;
  bool EmulateTranslation = true;
  bool EmulateRotation = true;

 private:
  // A failed driver call: logged once, and the device is let go.
  void Lost(const char* call);
  bool connected_ = false;
};

// The process-wide handler.
SpaceMouseHandler& TheSpaceMouse();
void ConnectSpaceMouse();
// Once per frame; dt is 0.00005 per millisecond since the previous call (0 on the first).
void UpdateSpaceMouse();
// The same at a given GetTickCount time (tests give their own).
void UpdateSpaceMouseAt(uint32_t now);
// Entries of "M3D_KEYS" less "None".
int M3DKeyCount();

extern int32_t SpaceMouseMode;

// What the reset key does: the editor shell installs its model editor's ResetCamera (it lies above this
// library); until then (or after null) the key does nothing.
void SetSpaceMouseCameraReset(void (*reset)());
// The installed reset (null: none).
bool SpaceMouseCameraResetInstalled();

// The pen radius the 3D mouse leaves: finite and within [0.01, 100].
float ClampPenRadius(float radius);

// Changes the pen value of channel i (0 radius by tz, 1 depth by ty, 2 opacity by tx, 3 angle by ry a, 4 focal
// shift by rx a, 5 specular by rz a; c holds the six channel values in that order) over dt; returns the HUD
// text ("<name> : <value>").
std::string SpaceMousePenChange(int channel, const float c[6], float dt);
