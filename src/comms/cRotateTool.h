// cRotateTool: a rotation gizmo (widget name "RotateTool"): three axis rings on a sphere around the
// caller's position, an outer ring in the view plane and the sphere itself. Dragging a ring turns the
// caller's orientation about that axis (the outer ring about the line of sight); dragging on the sphere
// turns it about the axis perpendicular to the grab and current directions. The orientation is rewritten
// from the one at the press on every move. A ring's angle is signed and never exceeds 180 degrees.
#pragma once
#include <cstdint>

#include "comms/cQuat.h"
#include "comms/cWidget.h"

namespace comms {

class cRotateTool : public cWidget {
 public:
  cRotateTool();
  // Both pointers are stored only when both are non-null.
  void Attach(cQuat* orientation, cVec3* position, int32_t space);
  void SetOption(int32_t space);
  bool Update();

  bool OnKeyDown(int32_t code) override;
  bool OnKeyUp(int32_t code) override;
  bool OnMouseMove(int32_t dx, int32_t dy) override;
  void Render() override;

  float screenSize = 104;
  float sphereFactor = 0.86f;
  float tolerance = 0.12f;
  cQuat* orientation = nullptr;
  cVec3* position = nullptr;
  int32_t space = 0;
  int32_t pendingSpace = 0;
  int32_t handle = 0;  // 0 none, 1 free (sphere), 2..4 the x, y, z rings, 5 the outer ring
  cVec3 centre;
  cVec3 axes[3];
  cVec3 viewDirection;
  float length = 0, sphereRadius = 0, band = 0;
  cVec3 grabDirection;
  cQuat startOrientation;
  cVec3 currentDirection;
  cVec3 rotationAxis;
  float angle = 0;

 private:
  void EndDrag();
};

}  // namespace comms
