// cMoveTool: a translation gizmo (widget name "MoveTool"): three axis arrows and a centre ring. Dragging
// an arrow moves the caller's position along that axis; dragging the centre moves it in a plane through
// the centre that faces the camera (or, when an axis points at the camera and is hidden, the plane
// across that axis, so the hidden coordinate never changes). Axes are the world axes (space 0) or the rows
// of the caller's orientation (space 1); a space asked for during a drag applies at the release.
#pragma once
#include <cstdint>

#include "comms/cPlane.h"
#include "comms/cQuat.h"
#include "comms/cSegment.h"
#include "comms/cWidget.h"

namespace comms {

class cMoveTool : public cWidget {
 public:
  cMoveTool();
  void Attach(cQuat* orientation, cVec3* position, int32_t space);
  void SetOption(int32_t space);
  // Refreshes the geometry; false without a position or a viewer.
  bool Update();

  bool OnKeyDown(int32_t code) override;
  bool OnKeyUp(int32_t code) override;
  bool OnMouseMove(int32_t dx, int32_t dy) override;
  void Render() override;

  int32_t handle = 0;  // 0 none, 1..3 the x, y, z arrows, 4 the centre
  int32_t space = 0;
  int32_t pendingSpace = 0;
  float screenSize = 82;
  float centreFactor = 0.12f;
  float hideCosine = 0.98f;
  cQuat* orientation = nullptr;
  cVec3* position = nullptr;
  cVec3 centre;
  cSegment axes[3];
  float length = 0;  // L
  float centreRadius = 0;
  bool visible[3] = {true, true, true};
  cVec3 grabPoint;
  cVec3 startCentre;
  cPlane dragPlane;
  cSegment startAxes[3];

 private:
  void EndDrag();
};

}  // namespace comms
