// Transform gizmos laid over a 3D view as widgets: uiMoveTool and TranslateTool move a target matrix along
// one world axis or freely in the screen plane, ScaleTool scales it per axis or uniformly. The target is a
// Matrix4D owned by the caller (row vectors, translation in row 3); the owner detaches it (SetTarget(null))
// before it goes away. The x, y the dispatch delivers are taken as viewport pixels (the gizmos cover the
// whole view).
//
// Shared rules, used by the scene-node gizmos too:
// - Screen-constant length: GizmoAxisLength(p, s) is the world distance that spans s projection-space x
//   units at p's depth, so the axes keep their size on screen as the camera zooms.
// - Four-point pick: the squared distances of the pick ray to the X, Y, Z tips and the centre; the smallest,
//   when under (L x tolerance)^2, picks its handle; of equal candidates the later wins.
// - Axis-constrained drag: the start point moved on screen by the cursor offset since the press, taken back
//   to the world; an axis mode keeps only that axis, with the largest component's magnitude and the axis
//   component's sign; the centre mode moves freely in the plane parallel to the screen.
// Without a current camera or a target every operation answers at once (false, nothing drawn).
#pragma once
#include "math/Matrix4D.h"
#include "math/Vector3D.h"
#include "widgets/Widget.h"

class ICamera;

// Handle being dragged.
enum DragMode : int32_t { DM_NONE = 0, DM_X = 1, DM_Y = 2, DM_Z = 3, DM_CENTER = 4 };

float GizmoAxisLength(ICamera* camera, const Vector3D& p, float projLength);
// The pick of the four handles (tips position + L along each world axis, then the centre); DM_NONE when
// nothing is within the tolerance.
DragMode GizmoPick(ICamera* camera, int x, int y, const Vector3D& position, float L, float tolerance);
// The world offset of the axis-constrained drag of `start` by the cursor offset (dx, dy).
Vector3D GizmoDragOffset(ICamera* camera, DragMode mode, const Vector3D& start, int dx, int dy);
// Alt, Ctrl or Shift held: presses with a modifier belong to the camera, not to the gizmo.
bool GizmoModifierHeld();

class uiMoveTool : public Widget {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "uiMoveTool"; }
  uint32_t GetClassID() const override;
  void Render() override;
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonDown(int x, int y) override;
  bool OnLButtonUp(int x, int y) override;
  void SetTarget(Matrix4D* m);

  int32_t Mode = DM_NONE;
  uint32_t XColor = 0xFFFF0000, YColor = 0xFF00FF00, ZColor = 0xFF0000FF, CenterColor = 0xFFEEEEEE;
  uint32_t ActiveColor = 0xFFFFFF00;
  uint32_t HeightColor = 0xAAFF00FF;
  uint32_t GuideColor = 0xFF808080;
  float ArrowLen = 0.164f, HeadLen = 0.3f, HeadRadius = 0.06f, CenterSide = 20.0f, MaxSelDist = 0.15f;
  float HeightSide = 6.0f, GuideSide = 6.0f;
  Vector3D Position{0, 0, 0}, Start{0, 0, 0};
  int32_t PressX = 0, PressY = 0;
  Matrix4D* Target = nullptr;
};

class TranslateTool : public Widget {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "TranslateTool"; }
  uint32_t GetClassID() const override;
  void Render() override;
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonDown(int x, int y) override;
  bool OnLButtonUp(int x, int y) override;
  void SetTarget(Matrix4D* m);

  int32_t Mode = DM_NONE;
  uint32_t XColor = 0xFFFF0000, YColor = 0xFF00FF00, ZColor = 0xFF0000FF, SColor = 0xFFEEEEEE;
  uint32_t ActiveColor = 0xFFFFFF00;
  float ArrowLen = 0.15f, MinSelDist = 0.5f;
  uint32_t HMarkerColor = 0xAAFF00FF;
  float HeadLen = 0.3f, HeadR = 0.06f, SGizmoSide = 20.0f;
  Vector3D Start{0, 0, 0};
  int32_t PressX = 0, PressY = 0;
  Vector3D Position{0, 0, 0};
  Matrix4D* Target = nullptr;
};

// The scale follows the cursor offset since the press: scale = the target's scale at the press + offset /
// 1000 (world units at the target's depth), so moving back to the press point restores it.
class ScaleTool : public Widget {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "ScaleTool"; }
  uint32_t GetClassID() const override;
  void Render() override;
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonDown(int x, int y) override;
  bool OnLButtonUp(int x, int y) override;
  void SetTarget(Matrix4D* m);

  int32_t Mode = DM_NONE;
  uint32_t XColor = 0xFFFF0000, YColor = 0xFF00FF00, ZColor = 0xFF0000FF, SColor = 0xFFEEEEEE;
  uint32_t ActiveColor = 0xFFFFFF00;
  float ArrowLen = 0.15f, MinSelDist = 0.5f;
  uint32_t HMarkerColor = 0xAAFF00FF;
  float HeadLen = 0.15f, SGizmoSide = 20.0f;
  int32_t PressX = 0, PressY = 0;
  bool LockUniform = false;
  Vector3D Scale{1, 1, 1};
  Vector3D PressScale{1, 1, 1};
  Matrix4D* Target = nullptr;
};
