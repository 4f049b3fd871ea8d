// AlgorithmDebugger: the shell's test bench for the world renderer (widget name "Debugger"). Through the
// current camera it draws the sky, the projected shadows and the ground under a light direction and a
// shadow quality set in an object inspector beside the view, and it keeps drawing a frozen copy of a view
// frustum (taken with C), so that culling can be watched from another camera position. A camera
// controller covers the window; a toolbar (widget script "debug_anim_toolbar") offers Reset and the
// Backdrop, DebugStuff and LOD switches.
//
// Without a current camera it draws nothing and C does nothing. Number, Scale, PosX..PosZ, FocusDistance,
// FocusRatio and Color are kept and shown only. User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Frustum.h"
#include "widgets/ObjectInspector.h"
#include "widgets/RTSController.h"
#include "widgets/Window.h"

class AlgorithmDebugger : public Window {
 public:
  // Children: the inspector, the camera controller (covering the window), the toolbar.
  AlgorithmDebugger();
  // The debugger's own members only, then "Reset".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "AlgorithmDebugger"; }
  // Loads the toolbar's script (a failure leaves it empty) and ties its switches to the members.
  void Init() override;
  void Render() override;
  // C freezes the current camera's frustum; never consumed.
  bool OnKeyDown(int key, int flags) override;

  void Reset() {}
  // The toolbar's LOD button: the next shadow quality, 0 to 4 and round again.
  void NextLOD();

  ObjectInspector Inspector;
  RTSController Controller;
  int32_t Number = 0;
  float Scale = 1.0f;
  float PosX = 0.0f, PosY = 0.0f, PosZ = 0.0f;
  float DirX = -1.5f, DirY = -1.0f, DirZ = -1.5f;
  uint32_t Color = 0x77000000;
  bool Backdrop = true;
  bool DebugStuff = false;
  Window Toolbar;
  float FocusDistance = 1000.0f;
  float FocusRatio = 0.8f;
  int32_t LOD = 0;
  Frustum FrozenFrustum;

 private:
  void ShowToolbarState();
};
