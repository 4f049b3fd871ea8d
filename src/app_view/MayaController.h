// MayaController: an invisible widget that turns mouse drags with Alt held into orbit (left button), pan
// (middle) and zoom (right) of the engine's current camera, about the shared orbit centre CameraPivot.
//
// It draws nothing and every handler answers false, so the widgets under it and the widget signals still
// see every mouse message. It fills its parent (aligned to it). Each mouse move maps the previous and the
// current pointer position to the widget's normalised coordinates (-1..1, v upwards; the widget is taken to
// cover the render viewport, so these are projection-space x and y) and post-multiplies the camera's world
// matrix by the step: orbit about the pivot along the camera's right axis and the world Z axis (at most
// asin(0.6) per event), pan keeping the point at the pivot's depth under the pointer, zoom along the line
// of sight (orthographic cameras change their width, at most e^0.2 per event). User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Vector4D.h"
#include "widgets/Widget.h"

// The orbit centre of the camera navigation (w = 1); the painting frame moves it to a picked surface point.
extern Vector4D CameraPivot;

class MayaController : public Widget {
 public:
  MayaController();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "MayaController"; }
  void Init() override {}
  void Render() override {}
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonDown(int x, int y) override;
  bool OnMButtonDown(int x, int y) override;
  bool OnRButtonDown(int x, int y) override;
  bool OnLButtonUp(int x, int y) override;
  bool OnMButtonUp(int x, int y) override;
  bool OnRButtonUp(int x, int y) override;

  enum : int32_t { None = 0, Orbit = 1, Pan = 2, Zoom = 3 };
  int32_t LastX = -1, LastY = -1;
  int32_t Mode = None;
  bool LockRotate = false, LockPan = false, LockZoom = false;
  // Inverted mouse navigation (set by the editors that offer it, not reflected): a drag orbits the other way
  // about both axes, as if it moved the scene rather than the camera.
  bool Invert = false;
};

// Registers "MayaController" with the class registry, so that widget scripts can create it.
bool RegisterMayaController();
