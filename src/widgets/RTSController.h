// RTSController: an invisible widget that steers the current camera like a strategy game's view. Z is up.
// Once per frame (its Render, while enabled) it pans over the ground with the arrow keys and when the cursor
// touches an edge of the widget (5 pixels), turns about a point PivotDistance ahead of the camera with Left
// and Right or an Alt + right-button drag, and moves between a low, level view (Zoom 0) and a high, steep
// one (Zoom 1) with Page Down and Page Up. While a terrain is installed (GetTerrainHeightQuery) the bottom
// edge of the view is kept on the ground and the camera floats MinHeight (zoom 0) to MaxHeight (zoom 1)
// above that; without one the camera keeps its height.
//
// Keys and the cursor are read from the platform's state during the update (the cursor in client
// coordinates of the render window); the step uses at most 0.1 s of the time since the previous update,
// the zoom all of it. Aligns itself to its parent. User-interface thread only.
#pragma once
#include "engine_base/kTimer.h"
#include "widgets/Widget.h"

class RTSController : public Widget {
 public:
  RTSController();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "RTSController"; }

  void Render() override;
  bool OnRButtonDown(int x, int y) override;
  bool OnRButtonUp(int x, int y) override;
  bool OnMouseMove(int x, int y, int state) override;
  void Update();

  int32_t LastX = -1, LastY = -1;
  bool TerrainFollow = true;
  float PivotDistance = 2500.0f;
  Timer FrameTimer;
  float PanSpeed = 2000.0f;
  float TurnSpeed = 4.0f;
  bool Turning = false;
  float TurnInput = 0.0f;
  float Zoom = 1.0f;
  float ZoomSpeed = 0.8f;
  float MinPitch = 0.0f;
  float MaxPitch = 1.0471976f;
  float MinHeight = 100.0f;
  float MaxHeight = 2000.0f;
  float ZoomVelocity = 0.0f;
};
