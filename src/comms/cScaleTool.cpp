/*
 * Turns mouse drags into changes of a scale vector that the caller owns. Update derives the handle
 * positions, visibility and pick ray; a press picks the nearest handle within reach and records
 * the starting scale and grab point. Moves measure the shift along the handle's line and rewrite
 * the scale from that start, without calling Update, and Render calls it only while no handle is
 * held. Both therefore depend on the geometry left by the press.
 */
#include "comms/cScaleTool.h"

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

cScaleTool::cScaleTool() { name = "ScaleTool"; }

void cScaleTool::Attach(cVec3* s, cQuat* o, cVec3* p) {
  if (s && o && p) {
    scale = s;
    orientation = o;
    position = p;
  } else {
    scale = nullptr;
    orientation = nullptr;
    position = nullptr;
  }
}

bool cScaleTool::Update() {
  cViewer* viewer = cGizmoViewer();
  if (!scale || !orientation || !position || !viewer) return false;
  centre = *position;
  length = cGizmoLength(*viewer, centre, screenSize);
  const cMat3 m = orientation->ToMat3();
  for (int i = 0; i < 3; ++i) {
    // Zero counts as positive. With a scale of -2 the handle points the other way, and dragging it
    // outward by one length gives -4.
    const float s = (*scale)[i] < 0 ? -1.0f : 1.0f;
    directions[i] = m.Row(i).GetNormalized() * s;
    handlePoints[i] = centre + directions[i] * length;
  }
  directions[3] = viewer->right;
  pickRadius = handleFactor * length;
  pickRay = cGizmoPickRay(*viewer);
  const cVec3 view = (viewer->position - centre).GetNormalized();
  // Hides an axis within about 11.5 degrees of the line of sight, where it would look almost like
  // a point. A hidden axis can't be picked and is left out of uniform scaling.
  for (int i = 0; i < 3; ++i) visible[i] = std::fabs(view.Dot(directions[i])) <= hideCosine;
  visible[3] = true;
  return true;
}

void cScaleTool::EndDrag() {
  handle = 0;
  cReleaseInput();
}

bool cScaleTool::OnKeyDown(int32_t code) {
  if (code != kKeyLeftButton || handle != 0 || !Update()) return false;
  const cVec3 points[4] = {handlePoints[0], handlePoints[1], handlePoints[2], centre};
  float d[4];
  // The huge distance keeps a hidden handle from passing the pickRadius test below.
  for (int j = 0; j < 4; ++j) d[j] = visible[j] ? cSegmentPointDistance(cClampStartA, pickRay, points[j]) : 1e30f;
  // Index of the smallest distance; on a tie between an axis cube and the centre cube, the centre
  // wins.
  int best;
  if (d[1] > d[0])
    best = d[0] < d[2] ? (d[0] < d[3] ? 0 : 3) : (d[2] < d[3] ? 2 : 3);
  else
    best = d[1] < d[2] ? (d[1] < d[3] ? 1 : 3) : (d[2] < d[3] ? 2 : 3);
  if (!(pickRadius > d[best])) return false;
  cSegment line;
  line.SetRay(centre, directions[best], 0.001f);
  cVec3 onRay;
  // The grab point lies on the handle's line, not on the cube, so a press off centre causes no
  // jump. The clamp keeps the match on the ray from falling behind its start.
  cSegmentClosestPoints(cClampStartB, line, pickRay, &grabPoint, &onRay);
  startScale = *scale;
  factors[0] = factors[1] = factors[2] = 1;
  handle = best + 1;
  cCaptureInput();
  return true;
}

bool cScaleTool::OnKeyUp(int32_t code) {
  if (code != kKeyLeftButton || handle == 0) return false;
  EndDrag();
  return true;
}

bool cScaleTool::OnMouseMove(int32_t, int32_t) {
  if (handle == 0) return false;
  if (!cKeyDown(kKeyLeftButton)) {
    EndDrag();
    return false;
  }
  const cViewer* viewer = cGizmoViewer();
  // length is the divisor below, so it must be positive.
  if (!viewer || !scale || !(length > 0)) return true;
  const cSegment ray = cGizmoPickRay(*viewer);
  const int c = handle - 1;
  cSegment line;
  // An axis line starts at its handle here and at the centre in OnKeyDown, but it is the same
  // line, so q and grabPoint can be compared.
  line.SetRay(c < 3 ? handlePoints[c] : centre, directions[c], 0.001f);
  // A ray along the handle's line meets it nowhere in particular: keep the value.
  if (std::fabs(line.direction.Dot(ray.direction)) > 0.99999f) return true;
  cVec3 q, onRay;
  cSegmentClosestPoints(cClampStartB, line, ray, &q, &onRay);
  const cVec3 d = q - grabPoint;
  const float dot = d.Dot(directions[c]);
  const float s = dot > 0 ? 1.0f : dot < 0 ? -1.0f : 0.0f;
  float u[4] = {1, 1, 1, 1};
  // One plus the signed shift in units of length: at length 10, 5 outward gives 1.5, 5 inward 0.5
  // and 15 inward -0.5, which mirrors the axis.
  u[c] = d.Length() * s / length + 1;
  if (c == 3)
    for (int i = 0; i < 3; ++i) u[i] = visible[i] ? u[3] : 1;
  for (int i = 0; i < 3; ++i) factors[i] = u[i];
  *scale = cVec3(startScale.x * u[0], startScale.y * u[1], startScale.z * u[2]);
  return true;
}

void cScaleTool::Render() {
  if (!scale || !orientation || !position || !cGizmoViewer()) return;
  if (handle == 0 && !Update()) return;
  const cViewer& viewer = *cGizmoViewer();
  cRender& r = *cCurrentRender;
  bool draw[3];
  // While one axis is dragged the other two are not drawn; at rest or with the centre held, all
  // visible ones are.
  draw[0] = visible[0] && handle != 2 && handle != 3;
  draw[1] = visible[1] && handle != 1 && handle != 3;
  draw[2] = visible[2] && handle != 1 && handle != 2;
  cVec3 cubes[3];
  for (int i = 0; i < 3; ++i)
    cubes[i] = handle != 0 ? centre + directions[i] * (length * factors[i]) : handlePoints[i];
  // Grey lines and squares mark where the handles were at the press, for comparison with the moved
  // cubes.
  if (handle != 0)
    for (int i = 0; i < 3; ++i) {
      if (!draw[i]) continue;
      r.DrawLine(centre, handlePoints[i], cColorGrey, 2);
      r.DrawViewSquare(handlePoints[i], 0.096f * length, cColorGrey);
    }
  for (int i = 0; i < 3; ++i) {
    if (!draw[i]) continue;
    r.DrawLine(centre, cubes[i], cColorDarkGrey, 2);
    r.DrawCube(cubes[i], 0.12f * length, handle == i + 1 ? cColorYellow : kAxisColours[i], *orientation);
  }
  r.DrawCube(centre, 0.12f * length, handle == 4 ? cColorYellow : cColorWhite, *orientation);
  if (handle != 0) {
    cStr text = cColorCodeL;
    text += cStrFromFloat(factors[(handle - 1) % 3], 2);
    const cVec3 at = handle == 4 ? centre + (viewer.right + viewer.up) * (0.2f * length)
                                 : cubes[handle - 1] + viewer.up * (0.2f * length);
    r.DrawTextCentered3D(text.c_str(), at);
  }
}

}  // namespace comms
