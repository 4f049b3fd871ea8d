/*
 * Turns mouse presses and moves into a translation of the caller's position and draws the gizmo
 * for it. Update derives the arrows, the centre ring and the arrows' visibility from that position
 * and the viewer; a press and a draw call it first, so both work on current geometry. A press
 * picks a handle and records the starting centre, axes and grab point, and moves are computed from
 * those records until EndDrag clears the handle.
 */
#include "comms/cMoveTool.h"

#include <cmath>

#include "comms/cGizmo.h"
#include "comms/cInput.h"
#include "comms/cRender.h"
#include "comms/cText.h"
#include "comms/cViewer.h"

namespace comms {

namespace {
const cColor kAxisColours[3] = {cColorRed, cColorGreen, cColorBlue};
}

cMoveTool::cMoveTool() { name = "MoveTool"; }

// The space starts at the world axes because SetOption ignores its request when there is no
// orientation.
void cMoveTool::Attach(cQuat* o, cVec3* p, int32_t s) {
  orientation = o;
  position = p;
  space = pendingSpace = 0;
  SetOption(s);
}

void cMoveTool::SetOption(int32_t s) {
  if (!orientation) return;
  pendingSpace = s;
  if (handle == 0) space = s;
}

bool cMoveTool::Update() {
  cViewer* viewer = cGizmoViewer();
  if (!position || !viewer) return false;
  centre = *position;
  length = cGizmoLength(*viewer, centre, screenSize);
  const cMat3 m = orientation ? orientation->ToMat3() : cMat3Identity;
  for (int i = 0; i < 3; ++i) {
    cVec3 dir;
    dir[i] = 1;
    if (space == 1 && orientation) dir = m.Row(i);
    axes[i].Set(centre, centre + dir * length, 0.001f);
  }
  centreRadius = centreFactor * length;
  if (handle != 0) return true;  // the visibility stays as it was at the press
  const cVec3 view = (viewer->position - centre).GetNormalized();
  // With the default 0.98 an arrow hides within about 11 degrees of the line of sight, whichever
  // way it points.
  for (int i = 0; i < 3; ++i) visible[i] = std::fabs(view.Dot(axes[i].direction)) <= hideCosine;
  return true;
}

void cMoveTool::EndDrag() {
  handle = 0;
  space = pendingSpace;
  cReleaseInput();
}

bool cMoveTool::OnKeyDown(int32_t code) {
  if (code != kKeyLeftButton || handle != 0 || !Update()) return false;
  const cViewer& viewer = *cGizmoViewer();
  const cSegment ray = cGizmoPickRay(viewer);
  float d[3];
  cVec3 p[3];
  int hidden = -1;
  for (int i = 0; i < 3; ++i) {
    if (visible[i]) {
      cVec3 onRay;
      cSegmentClosestPoints(cClampStartA | cClampEndA | cClampStartB, axes[i], ray, &p[i], &onRay);
      d[i] = cVec3Distance(p[i], onRay);
    } else {
      // Too large to pass the radius test below, so p[i], which a hidden arrow leaves unset, does
      // not become the grab point.
      d[i] = 1e30f;
      hidden = i;
    }
  }
  int best;
  // Finds the nearest arrow: distances 5, 3, 4 fail the first test, then 3 < 4 picks arrow 1.
  if (d[1] > d[0])
    best = d[0] < d[2] ? 0 : 2;
  else
    best = d[1] < d[2] ? 1 : 2;
  dragPlane = cPlane::FromPointNormal(centre, hidden >= 0 ? axes[hidden].direction : viewer.forward);
  cVec3 h;
  // Stays huge when the ray misses the plane, so the centre cannot be grabbed without a valid h.
  float dc = 1e30f;
  if (cGizmoRayPlane(dragPlane, ray, &h))
    dc = cSegmentPointDistance(cClampStartA, ray, centre);
  // The centre goes first because all arrows start inside its ring and would otherwise compete for
  // the press.
  if (centreRadius > dc) {
    handle = 4;
    grabPoint = h;
  } else if (centreRadius > d[best]) {
    handle = best + 1;
    grabPoint = p[best];
  } else {
    return false;
  }
  // Frozen for the whole drag, since Update rebuilds axes around the moving centre.
  for (int i = 0; i < 3; ++i) startAxes[i] = axes[i];
  startCentre = centre;
  cCaptureInput();
  return true;
}

bool cMoveTool::OnKeyUp(int32_t code) {
  if (code != kKeyLeftButton || handle == 0) return false;
  EndDrag();
  return true;
}

bool cMoveTool::OnMouseMove(int32_t, int32_t) {
  if (handle == 0) return false;
  // Ends a drag whose button release did not reach OnKeyUp.
  if (!cKeyDown(kKeyLeftButton)) {
    EndDrag();
    return false;
  }
  const cViewer* viewer = cGizmoViewer();
  if (!viewer || !position) return true;
  const cSegment ray = cGizmoPickRay(*viewer);
  cVec3 q;
  if (handle == 4) {
    if (!cGizmoRayPlane(dragPlane, ray, &q)) return true;
  } else {
    const cSegment& axis = startAxes[handle - 1];
    // A ray along the axis meets it nowhere in particular: keep the value.
    if (std::fabs(axis.direction.Dot(ray.direction)) > 0.99999f) return true;
    cVec3 onRay;
    // The axis is left unclamped here, so a drag can run past the arrow's tip.
    cSegmentClosestPoints(cClampStartB, axis, ray, &q, &onRay);
  }
  // Measured from the press, so rounding does not build up: grabbed at x = 2 with the centre at 0,
  // pointing at 5 gives 3.
  centre = startCentre + (q - grabPoint);
  *position = centre;
  return true;
}

void cMoveTool::Render() {
  if (!Update()) return;
  const cViewer& viewer = *cGizmoViewer();
  cRender& r = *cCurrentRender;
  bool draw[3];
  // Dragging one arrow hides the other two; a centre drag keeps every visible one.
  draw[0] = visible[0] && handle != 2 && handle != 3;
  draw[1] = visible[1] && handle != 1 && handle != 3;
  draw[2] = visible[2] && handle != 1 && handle != 2;
  if (handle != 0) {
    for (int i = 0; i < 3; ++i) {
      if (!draw[i]) continue;
      const cSegment& s = startAxes[i];
      const cVec3 shaftEnd = s.end - s.direction * (0.3f * s.length);
      r.DrawLine(startCentre, shaftEnd, cColorGrey, 2);
      r.DrawViewSquare(shaftEnd, 0.1f * s.length, cColorGrey);
    }
    r.DrawViewSquare(startCentre, 0.1f * startAxes[0].length, cColorGrey);
  }
  for (int i = 0; i < 3; ++i) {
    if (!draw[i]) continue;
    const cColor colour = handle == i + 1 ? cColorYellow : kAxisColours[i];
    r.DrawLine(centre, axes[i].end - axes[i].direction * (0.3f * length), colour, 2);
    if (handle != 4) r.DrawCone(axes[i].end, axes[i].direction, 0.06f * length, 0.3f * length, colour, 12);
  }
  r.DrawCircle(centre, centreRadius, viewer.forward, handle == 4 ? cColorYellow : cColorWhite, 12, 2);
  if (handle != 0) {
    const cVec3 moved = centre - startCentre;
    for (int i = 0; i < 3; ++i) {
      if (!draw[i]) continue;
      cStr text = cColorCodeL;
      text += cStrFromFloat(moved[i], 2);
      r.DrawTextCentered3D(text.c_str(), axes[i].end + viewer.up * (0.2f * length));
    }
  }
}

}  // namespace comms
