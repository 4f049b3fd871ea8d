// The widget gizmos of WidgetGizmos.h. Spaces of the current camera: 0 world, 2 projection, 3 screen.
#include "widgets/WidgetGizmos.h"

#include <cmath>

#include "engine/SNode.h"
#include "math/IRenderSystem.h"
#include "math/AABoundBox.h"
#include "math/Gizmo.h"
#include "math/ICamera.h"
#include "math/Quaternion.h"
#include "math/Sphere.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"

namespace {

// Lifts p to homogeneous form with w = 1 and transforms it in place. Callers that ask for Screen
// read x and y of the result as pixels.
Vector4D ToSpace(ICamera* camera, int from, int to, const Vector3D& p) {
  Vector4D v(p.x, p.y, p.z, 1.0f);
  camera->Transform(from, to, v);
  return v;
}

// Gives 0 for exactly 0, so an axis whose component did not change contributes no movement in the
// drag code.
float Sign(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

// The screen rectangle of a square of `side` pixels centred on (x, y), corners on whole pixels.
Rct CentredSquare(float x, float y, float side) {
  // Only the corner is rounded up, the side is kept: x = 100.3 with side 20 gives 90.3, hence a
  // left edge of 91 and a width of 20.
  return Rct{std::ceil(x - side / 2), std::ceil(y - side / 2), side, side};
}

// Bit 0 of the mouse state is the left button; the others are ignored, so state 3 counts as held
// and state 2 does not.
bool LeftHeld(int state) { return (state & 1) != 0; }

// Render methods call this before converting points to Screen, so that the pixel markers match the
// viewport being drawn to. Without a render system the camera keeps the viewport it has.
void SyncViewport(ICamera* camera) {
  if (IRS) camera->SetViewport(IRS->GetViewport());
}

// With depth testing off the gizmo shows through the scene, and what is drawn later covers what
// came before. The world matrix is reset because the gizmos pass their points in world
// coordinates.
void BeginGizmoDraw() {
  rsEnableZ(false);
  if (IRS) IRS->ResetWorldTM();
}

void ExposeColor(PropertyMap* map, const char* name, uint32_t* c) { map->AddULongField(name, c, "color"); }

}  // namespace

// Takes p to projection space, shifts it along x there, brings it back and measures how far it
// moved in the world. The shift happens at p's own depth, so a farther point yields a longer world
// length for the same projLength.
float GizmoAxisLength(ICamera* camera, const Vector3D& p, float projLength) {
  Vector4D q = ToSpace(camera, ICamera::World, ICamera::Projection, p);
  q.x += projLength;
  // The shifted point has to go back in as a point, with w = 1; the w term of the distance then
  // vanishes whenever the way back also ends at w = 1.
  q.w = 1.0f;
  camera->Transform(ICamera::Projection, ICamera::World, q);
  const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z, dw = q.w - 1.0f;
  return std::sqrt(dx * dx + dy * dy + dz * dz + dw * dw);
}

DragMode GizmoPick(ICamera* camera, int x, int y, const Vector3D& position, float L, float tolerance) {
  const Line3D ray = camera->GetPickRay(static_cast<float>(x), static_cast<float>(y));
  const float d[4] = {ray.dist2ToPoint(position + Vector3D(L, 0, 0)), ray.dist2ToPoint(position + Vector3D(0, L, 0)),
                      ray.dist2ToPoint(position + Vector3D(0, 0, L)), ray.dist2ToPoint(position)};
  // The minimum is copied unchanged from one of the four entries, which is why the exact float
  // comparison in the loop below finds it.
  const float m = std::fmin(std::fmin(d[0], d[1]), std::fmin(d[2], d[3]));
  // The distances are squared, so the limit is too: L = 2 and tolerance 0.5 give 1, and a ray
  // passing 0.8 from a tip (0.64) picks it.
  const float t = (L * tolerance) * (L * tolerance);
  DragMode mode = DM_NONE;
  // The order of d must match DragMode: index 0 to 3 plus one is DM_X, DM_Y, DM_Z, DM_CENTER.
  for (int i = 0; i < 4; ++i)
    if (m == d[i] && d[i] < t) mode = static_cast<DragMode>(i + 1);
  return mode;
}

// The cursor offset is added to the start point in screen space, keeping its screen depth, and the
// moved point is taken back to the world. Callers pass the offset since the press, not since the
// last event.
Vector3D GizmoDragOffset(ICamera* camera, DragMode mode, const Vector3D& start, int dx, int dy) {
  Vector4D p = ToSpace(camera, ICamera::World, ICamera::Screen, start);
  p.x += static_cast<float>(dx);
  p.y += static_cast<float>(dy);
  p.w = 1.0f;
  camera->Transform(ICamera::Screen, ICamera::World, p);
  Vector3D d(p.x - start.x, p.y - start.y, p.z - start.z);
  // The largest component sets the size of an axis drag. For d = (3, -4, 1), k is 4: DM_X gives
  // (4, 0, 0), DM_Y gives (0, -4, 0) and DM_Z gives (0, 0, 4).
  const float k = std::fmax(std::fabs(d.x), std::fmax(std::fabs(d.y), std::fabs(d.z)));
  switch (mode) {
    case DM_X: return Vector3D(Sign(d.x) * k, 0, 0);
    case DM_Y: return Vector3D(0, Sign(d.y) * k, 0);
    case DM_Z: return Vector3D(0, 0, Sign(d.z) * k);
    // DM_NONE and DM_CENTER both end here and get the unconstrained offset.
    default: return d;
  }
}

bool GizmoModifierHeld() {
  // A key that is down has the top bit of its state set, which makes the value negative; the
  // toggle bit of the state does not affect this test.
  return platform::GetKeyState(VK_MENU) < 0 || platform::GetKeyState(VK_CONTROL) < 0 ||
         platform::GetKeyState(VK_SHIFT) < 0;
}

// --- uiMoveTool ---

uint32_t uiMoveTool::GetClassID() const { return MakeClassTag("UIMT"); }

// ActiveColor, GuideColor and GuideSide are not in the map, so they can only be changed from code.
void uiMoveTool::Expose(PropertyMap* map) {
  map->SetWidgetClass("uiMoveTool", this);
  map->AddIntField("DragMode", &Mode, nullptr, true);
  ExposeColor(map, "XColor", &XColor);
  ExposeColor(map, "YColor", &YColor);
  ExposeColor(map, "ZColor", &ZColor);
  ExposeColor(map, "CenterColor", &CenterColor);
  map->AddFloatField("ArrowLen", &ArrowLen);
  map->AddFloatField("MaxSelDist", &MaxSelDist);
  map->AddFloatField("HeadLen", &HeadLen);
  map->AddFloatField("HeadRadius", &HeadRadius);
  map->AddFloatField("CenterSide", &CenterSide);
  map->AddULongField("HeightColor", &HeightColor);
  map->AddFloatField("HeightSide", &HeightSide);
}

// Position and Start are copies of the matrix's translation. Code that moves the matrix by itself
// must call this again, or the gizmo stays at the old place and the next drag starts from there.
void uiMoveTool::SetTarget(Matrix4D* m) {
  Target = m;
  if (m) Position = Start = m->getTranslation();
}

void uiMoveTool::Render() {
  ICamera* camera = GetCurrentCamera();
  if (!IsVisible() || !camera || !Target) return;
  const float L = GizmoAxisLength(camera, Position, ArrowLen);
  // Measured at Start's depth, not Position's, so the guides keep their screen size while the
  // target moves away. They end where an arrow's head would begin: 0.7 of ArrowLen with the
  // default HeadLen of 0.3.
  const float guideL = GizmoAxisLength(camera, Start, (1.0f - HeadLen) * ArrowLen);
  const Vector3D axes[3] = {Vector3D(L, 0, 0), Vector3D(0, L, 0), Vector3D(0, 0, L)};
  const Vector3D guideTips[3] = {Start + Vector3D(guideL, 0, 0), Start + Vector3D(0, guideL, 0),
                                 Start + Vector3D(0, 0, guideL)};
  BeginGizmoDraw();
  uint32_t arrow[3] = {XColor, YColor, ZColor}, guide[3] = {GuideColor, GuideColor, GuideColor};
  uint32_t centre = CenterColor, startColor = GuideColor;
  // During an axis drag only that axis stays: its arrow turns to ActiveColor and its guide
  // remains, while the other two get colour 0, which has zero alpha. The range check keeps Mode -
  // 1 a valid index.
  if (Mode >= DM_X && Mode <= DM_Z) {
    for (int i = 0; i < 3; ++i) {
      if (i == Mode - 1) {
        arrow[i] = ActiveColor;
      } else {
        arrow[i] = 0;
        guide[i] = 0;
      }
    }
  } else if (Mode == DM_CENTER) {
    centre = ActiveColor;
  } else {
    // With no drag under way Start has nothing to show, so its marker and the three guides are
    // made transparent.
    startColor = 0;
    guide[0] = guide[1] = guide[2] = 0;
  }
  SyncViewport(camera);
  const Vector4D s = ToSpace(camera, ICamera::World, ICamera::Screen, Position);
  // The point straight below or above the target on the plane z = 0; the marker and the line drawn
  // to it show the target's height.
  const Vector4D h = ToSpace(camera, ICamera::World, ICamera::Screen, Vector3D(Position.x, Position.y, 0));
  const Vector4D st = ToSpace(camera, ICamera::World, ICamera::Screen, Start);
  rsRect(CentredSquare(st.x, st.y, GuideSide), 0, startColor);
  for (int i = 0; i < 3; ++i) {
    const Vector4D g = ToSpace(camera, ICamera::World, ICamera::Screen, guideTips[i]);
    rsRect(CentredSquare(g.x, g.y, GuideSide), 0, guide[i]);
  }
  for (int i = 0; i < 3; ++i) rsLine(Start, guideTips[i], guide[i]);
  for (int i = 0; i < 3; ++i) {
    // A free drag draws bare shafts that stop at 1 - HeadLen of the axis, leaving out the heads.
    if (Mode == DM_CENTER) {
      rsLine(Position, Position + axes[i] * (1.0f - HeadLen), arrow[i]);
    } else {
      DrawArrow(Position, axes[i], arrow[i], 1.0f, HeadLen, HeadRadius);
    }
  }
  rsFrame(CentredSquare(s.x, s.y, CenterSide), 0, centre);
  rsRect(CentredSquare(h.x, h.y, HeightSide), 0, HeightColor);
  rsLine(Position, Vector3D(Position.x, Position.y, 0), HeightColor);
  rsFlush(true);
}

bool uiMoveTool::OnLButtonDown(int x, int y) {
  ICamera* camera = GetCurrentCamera();
  if (!IsVisible() || GizmoModifierHeld() || !camera || !Target) return false;
  const float L = GizmoAxisLength(camera, Position, ArrowLen);
  const Line3D ray = camera->GetPickRay(static_cast<float>(x), static_cast<float>(y));
  const Vector3D axes[3] = {Vector3D(L, 0, 0), Vector3D(0, L, 0), Vector3D(0, 0, L)};
  // With the defaults along is 0.15 L and across 0.03 L: each pick box is centred 0.85 L out on
  // its axis, long in that direction and thin in the other two.
  const float along = L * MaxSelDist, across = L * HeadRadius / 2;
  // The press point and Start are taken only when no drag is active. A further press during a drag
  // keeps the first origin, so the target does not jump.
  if (Mode == DM_NONE) {
    PressX = x;
    PressY = y;
    Start = Position;
  }
  Mode = DM_NONE;
  Vector3D P[3];
  for (int i = 0; i < 3; ++i) {
    P[i] = Position + axes[i] * (1.0f - MaxSelDist);
    const AABoundBox box(P[i], i == 0 ? along : across, i == 1 ? along : across, i == 2 ? along : across);
    // There is no early exit, so when the ray meets several boxes the last axis wins: a hit on X
    // and Z selects Z.
    if (box.Overlap(ray)) Mode = i + 1;
  }
  // The centre overrides an axis hit, but only if the ray passes within along of it and no box
  // centre is nearer to the ray. For L = 2 the squared limit is 0.3 * 0.3 = 0.09.
  const float dc = ray.dist2ToPoint(Position);
  bool centreNearest = dc < along * along;
  for (const Vector3D& p : P) centreNearest = centreNearest && dc <= ray.dist2ToPoint(p);
  if (centreNearest) Mode = DM_CENTER;
  return Mode != DM_NONE;
}

bool uiMoveTool::OnMouseMove(int x, int y, int state) {
  if (!IsVisible()) return false;
  // Ends the drag even if the button was released where this widget got no button-up event.
  if (!LeftHeld(state)) Mode = DM_NONE;
  ICamera* camera = GetCurrentCamera();
  if (Mode == DM_NONE || !camera || !Target) return false;
  // Computed from Start each time rather than added to Position, so rounding does not build up and
  // returning the cursor to the press point returns the target to Start.
  Position = Start + GizmoDragOffset(camera, static_cast<DragMode>(Mode), Start, x - PressX, y - PressY);
  Target->setTranslation(Position);
  return true;
}

// Position keeps the dropped place, and the next press takes it as the new Start.
bool uiMoveTool::OnLButtonUp(int, int) {
  if (IsVisible()) Mode = DM_NONE;
  return false;
}

// --- TranslateTool ---

uint32_t TranslateTool::GetClassID() const { return MakeClassTag("TRTL"); }

void TranslateTool::Expose(PropertyMap* map) {
  map->SetWidgetClass("TranslateTool", this);
  map->AddIntField("DragMode", &Mode, nullptr, true);
  ExposeColor(map, "XColor", &XColor);
  ExposeColor(map, "YColor", &YColor);
  ExposeColor(map, "ZColor", &ZColor);
  ExposeColor(map, "SColor", &SColor);
  map->AddFloatField("ArrowLen", &ArrowLen);
  map->AddFloatField("MinSelDist", &MinSelDist);
  map->AddFloatField("HeadLen", &HeadLen);
  map->AddFloatField("HeadR", &HeadR);
  map->AddFloatField("SGizmoSide", &SGizmoSide);
  ExposeColor(map, "HMarkerColor", &HMarkerColor);
}

// Clearing Mode stops a drag begun on the previous matrix from moving the new one. On null
// Position is kept, and the handlers return early until a target is set.
void TranslateTool::SetTarget(Matrix4D* m) {
  if (m) {
    Position = Start = m->getTranslation();
    Mode = DM_NONE;
  }
  Target = m;
}

void TranslateTool::Render() {
  ICamera* camera = GetCurrentCamera();
  if (!IsVisible() || !camera || !Target) return;
  const float L = GizmoAxisLength(camera, Position, ArrowLen);
  BeginGizmoDraw();
  const uint32_t c[4] = {Mode == DM_X ? ActiveColor : XColor, Mode == DM_Y ? ActiveColor : YColor,
                         Mode == DM_Z ? ActiveColor : ZColor, Mode == DM_CENTER ? ActiveColor : SColor};
  DrawArrow(Position, Vector3D(L, 0, 0), c[0], 1.0f, HeadLen, HeadR);
  DrawArrow(Position, Vector3D(0, L, 0), c[1], 1.0f, HeadLen, HeadR);
  DrawArrow(Position, Vector3D(0, 0, L), c[2], 1.0f, HeadLen, HeadR);
  SyncViewport(camera);
  const Vector4D s = ToSpace(camera, ICamera::World, ICamera::Screen, Position);
  const Vector4D h = ToSpace(camera, ICamera::World, ICamera::Screen, Vector3D(Position.x, Position.y, 0));
  rsFrame(CentredSquare(s.x, s.y, SGizmoSide), 0, c[3]);
  // The marker is a fifth of the centre square: for SGizmoSide 20 it is 4 pixels wide and starts 2
  // pixels before the point.
  rsRect(Rct{std::ceil(h.x - 0.1f * SGizmoSide), std::ceil(h.y - 0.1f * SGizmoSide), 0.2f * SGizmoSide,
             0.2f * SGizmoSide},
         0, HMarkerColor);
  rsLine(Position, Vector3D(Position.x, Position.y, 0), HMarkerColor);
  rsFlush(true);
}

bool TranslateTool::OnLButtonDown(int x, int y) {
  ICamera* camera = GetCurrentCamera();
  if (!IsVisible() || GizmoModifierHeld() || !camera || !Target) return false;
  const float L = GizmoAxisLength(camera, Position, ArrowLen);
  if (Mode == DM_NONE) {
    PressX = x;
    PressY = y;
    Start = Position;
  }
  // The default MinSelDist of 0.5 reaches half an axis length around each tip and the centre, much
  // wider than uiMoveTool's boxes.
  Mode = GizmoPick(camera, x, y, Position, L, MinSelDist);
  return false;  // the click reaches the view underneath as well
}

bool TranslateTool::OnMouseMove(int x, int y, int state) {
  if (!IsVisible()) return false;
  if (!LeftHeld(state)) Mode = DM_NONE;
  ICamera* camera = GetCurrentCamera();
  if (Mode == DM_NONE || !camera || !Target) return false;
  Position = Start + GizmoDragOffset(camera, static_cast<DragMode>(Mode), Start, x - PressX, y - PressY);
  // Only the translation is replaced, so the target's rotation and scale survive the drag.
  Matrix4D m = *Target;
  m.setTranslation(Position);
  *Target = m;
  return false;
}

bool TranslateTool::OnLButtonUp(int, int) {
  if (IsVisible()) Mode = DM_NONE;
  return false;
}

// --- ScaleTool ---

uint32_t ScaleTool::GetClassID() const { return MakeClassTag("SCTL"); }

void ScaleTool::Expose(PropertyMap* map) {
  map->SetWidgetClass("ScaleTool", this);
  map->AddIntField("DragMode", &Mode, nullptr, true);
  map->AddBoolField("LockUniform", &LockUniform);
  ExposeColor(map, "XColor", &XColor);
  ExposeColor(map, "YColor", &YColor);
  ExposeColor(map, "ZColor", &ZColor);
  ExposeColor(map, "SColor", &SColor);
  map->AddFloatField("MinSelDist", &MinSelDist);
  map->AddFloatField("ArrowLen", &ArrowLen);
  map->AddFloatField("HeadLen", &HeadLen);
  map->AddFloatField("SGizmoSide", &SGizmoSide);
  ExposeColor(map, "HMarkerColor", &HMarkerColor);
}

// Scale is just a starting value here; the matrix's real scale is read at each press.
void ScaleTool::SetTarget(Matrix4D* m) {
  if (m) {
    Scale = Vector3D(1, 1, 1);
    Mode = DM_NONE;
  }
  Target = m;
}

void ScaleTool::Render() {
  ICamera* camera = GetCurrentCamera();
  if (!camera || !Target) return;
  const Vector3D T = Target->getTranslation();
  const float L = GizmoAxisLength(camera, T, ArrowLen);
  const Vector3D tips[3] = {T + Vector3D(L, 0, 0), T + Vector3D(0, L, 0), T + Vector3D(0, 0, L)};
  BeginGizmoDraw();
  const uint32_t plain[3] = {XColor, YColor, ZColor};
  const uint32_t c[4] = {Mode == DM_X ? ActiveColor : XColor, Mode == DM_Y ? ActiveColor : YColor,
                         Mode == DM_Z ? ActiveColor : ZColor, Mode == DM_CENTER ? ActiveColor : SColor};
  // The ball radius is half of HeadLen times the axis length, 0.075 L with the default 0.15.
  const float r = L * HeadLen * 0.5f;
  // The shafts keep their plain colours; only the ball of the active handle is highlighted. They
  // are flushed before the balls so that these cover the line ends.
  for (int i = 0; i < 3; ++i) rsLine(T, tips[i], plain[i]);
  rsFlush(true);
  for (int i = 0; i < 3; ++i) DrawSphere(Sphere(tips[i], r), c[i], 0, 32);
  DrawSphere(Sphere(T, r), c[3], 0, 32);
  rsFlush(true);
}

bool ScaleTool::OnLButtonDown(int x, int y) {
  ICamera* camera = GetCurrentCamera();
  if (!IsVisible() || GizmoModifierHeld() || !camera || !Target) return false;
  const Vector3D T = Target->getTranslation();
  const float L = GizmoAxisLength(camera, T, ArrowLen);
  if (Mode == DM_NONE) {
    PressX = x;
    PressY = y;
  }
  Mode = GizmoPick(camera, x, y, T, L, MinSelDist);
  // With LockUniform set, a hit on any handle scales uniformly; a miss stays a miss.
  if (Mode != DM_NONE && LockUniform) Mode = DM_CENTER;
  Vector3D scale, translation;
  Quaternion rotation;
  Target->Factorize(scale, rotation, translation);
  Scale = PressScale = scale;
  return false;
}

bool ScaleTool::OnMouseMove(int x, int y, int state) {
  if (!IsVisible()) return false;
  if (!LeftHeld(state)) Mode = DM_NONE;
  ICamera* camera = GetCurrentCamera();
  if (Mode == DM_NONE || !camera || !Target) return false;
  const Vector3D T = Target->getTranslation();
  Vector3D d = GizmoDragOffset(camera, Mode == DM_CENTER ? DM_NONE : static_cast<DragMode>(Mode), T,
                               x - PressX, y - PressY);
  if (Mode == DM_CENTER) {
    // The largest component gives the amount and the sign of x the direction: d = (-2, 5, 1)
    // becomes (-5, -5, -5). If d.x is exactly 0 the scale stays at PressScale.
    const float k = std::fmax(std::fabs(d.x), std::fmax(std::fabs(d.y), std::fabs(d.z)));
    d = Vector3D(k, k, k) * Sign(d.x);
  }
  // The scale follows the offset since the press (adding it on every event would grow it with the number
  // of mouse events rather than the distance).
  Scale = PressScale + d * 0.001f;
  Vector3D scale, translation;
  Quaternion rotation;
  // Only rotation and translation are used from this split; the scale read here already contains
  // the drag so far and is dropped in favour of Scale. An offset of 250 on a press scale of 1
  // gives 1.25.
  Target->Factorize(scale, rotation, translation);
  *Target = Matrix4D(Scale, rotation, translation);
  return false;
}

bool ScaleTool::OnLButtonUp(int, int) {
  if (IsVisible()) Mode = DM_NONE;
  return false;
}
