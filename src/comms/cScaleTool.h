// cScaleTool: a scale gizmo (widget name "ScaleTool"): three lines ending in cubes along the local axes
// of the caller's orientation (an axis whose scale is negative points the other way) and a cube at the
// centre. Dragging an axis cube by one axis length L outward doubles that scale component; dragging the
// centre cube (along the viewer's right vector) scales every visible axis alike. The geometry stays
// frozen while a handle is held.
#pragma once
#include <cstdint>

#include "comms/cQuat.h"
#include "comms/cSegment.h"
#include "comms/cWidget.h"

namespace comms {

class cScaleTool : public cWidget {
 public:
  cScaleTool();
  // The three pointers are stored only when all are non-null; otherwise all are cleared.
  void Attach(cVec3* scale, cQuat* orientation, cVec3* position);
  bool Update();

  bool OnKeyDown(int32_t code) override;
  bool OnKeyUp(int32_t code) override;
  bool OnMouseMove(int32_t dx, int32_t dy) override;
  void Render() override;

  float screenSize = 82;
  float handleFactor = 0.12f;
  float hideCosine = 0.98f;
  cVec3* scale = nullptr;
  cQuat* orientation = nullptr;
  cVec3* position = nullptr;
  int32_t handle = 0;  // 0 none, 1..3 the x, y, z cubes, 4 the centre cube
  cVec3 directions[4];
  cVec3 handlePoints[3];
  cVec3 centre;
  float length = 0, pickRadius = 0;
  cSegment pickRay;
  bool visible[4] = {true, true, true, true};
  cVec3 startScale;
  float factors[3] = {1, 1, 1};
  cVec3 grabPoint;

 private:
  void EndDrag();
};

}  // namespace comms
