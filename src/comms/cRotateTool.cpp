/*
 * Turns mouse drags into rotations of an orientation that the caller owns. Update derives the
 * centre, axes and sizes from the caller's pointers and the viewer, and the press, move and draw
 * paths run it before using them. A press picks a handle and records the starting orientation and
 * grab direction; a move finds the current direction and rewrites the orientation from that start.
 * A non-zero handle marks a drag in progress until EndDrag clears it and releases the input.
 */
#include "comms/cRotateTool.h"

#include <cmath>

#include "comms/cGizmo.h"
#include "comms/cInput.h"
#include "comms/cPivotRotation.h"
#include "comms/cPlane.h"
#include "comms/cRender.h"
#include "comms/cSphere.h"
#include "comms/cText.h"
#include "comms/cViewer.h"

namespace comms {

namespace {
const cColor kRingColours[3] = {cColorRed, cColorGreen, cColorBlue};

// The nearer point where the ray meets the sphere.
bool SphereHit(const cVec3& centre, float radius, const cSegment& ray, cVec3* hit) {
  cSphere sphere;
  sphere.centre = centre;
  sphere.radius = radius;
  float t1, t2;
  if (!sphere.IntersectRay(ray.start, ray.direction, &t1, &t2)) return false;
  *hit = ray.start + ray.direction * t2;
  return true;
}
}  // namespace

cRotateTool::cRotateTool() { name = "RotateTool"; }

// Passing a null for either pointer detaches the tool, after which Update fails and nothing is
// picked or drawn. Unlike SetOption, this changes the space at once, even during a drag.
void cRotateTool::Attach(cQuat* o, cVec3* p, int32_t s) {
  if (o && p) {
    orientation = o;
    position = p;
  } else {
    orientation = nullptr;
    position = nullptr;
  }
  space = pendingSpace = s;
}

// During a drag the new space waits in pendingSpace until EndDrag, so the axes do not switch under
// the held ring.
void cRotateTool::SetOption(int32_t s) {
  pendingSpace = s;
  if (handle == 0) space = pendingSpace;
}

bool cRotateTool::Update() {
  cViewer* viewer = cGizmoViewer();
  if (!orientation || !position || !viewer) return false;
  centre = *position;
  const cMat3 m = orientation->ToMat3();
  for (int i = 0; i < 3; ++i) {
    // Starts from the world axis; space 1 replaces it with the matching row of the orientation
    // matrix, which is the local axis in world space.
    axes[i] = cVec3();
    axes[i][i] = 1;
    if (space == 1) axes[i] = m.Row(i).GetNormalized();
  }
  viewDirection = viewer->forward;
  // All sizes follow from length. With the default factors and a length of 10, the sphere radius
  // is 8.6 and the outer ring is picked from 8.8 to 11.2.
  length = cGizmoLength(*viewer, centre, screenSize);
  sphereRadius = sphereFactor * length;
  band = tolerance * length;
  return true;
}

void cRotateTool::EndDrag() {
  handle = 0;
  space = pendingSpace;
  cReleaseInput();
}

// The outer ring is tried before the sphere and wins where both would match. A press that hits
// neither returns false and leaves the tool idle.
bool cRotateTool::OnKeyDown(int32_t code) {
  if (code != kKeyLeftButton || handle != 0 || !Update()) return false;
  const cSegment ray = cGizmoPickRay(*cGizmoViewer());
  const cPlane viewPlane = cPlane::FromPointNormal(centre, viewDirection);
  cVec3 h, hit;
  // A ray parallel to the view plane cannot pick the outer ring.
  if (cGizmoRayPlane(viewPlane, ray, &h) &&
      std::fabs(cVec3Distance(centre, h) - length) <= band) {
    handle = 5;
    grabDirection = (h - centre).GetNormalized();
    rotationAxis = viewDirection;
  } else if (SphereHit(centre, sphereRadius, ray, &hit)) {
    const cVec3 g = (hit - centre).GetNormalized();
    const float c[3] = {g.Dot(axes[0]), g.Dot(axes[1]), g.Dot(axes[2])};
    // Finds the axis most nearly perpendicular to g, since a point on a ring is at right angles to
    // that ring's axis. For g = (0.05, 0.6, 0.8) in world space k is 0, and 0.05 < 0.12 picks the
    // x ring.
    int k;
    if (std::fabs(c[1]) > std::fabs(c[0]))
      k = std::fabs(c[2]) > std::fabs(c[0]) ? 0 : 2;
    else
      k = std::fabs(c[2]) > std::fabs(c[1]) ? 1 : 2;
    if (std::fabs(c[k]) < tolerance) {
      handle = k + 2;
      // Removes the part along the axis, so the grab direction lies exactly in the ring's plane
      // and later angles are pure turns about it.
      grabDirection = (g - axes[k] * c[k]).GetNormalized();
      rotationAxis = axes[k];
    } else {
      handle = 1;
      grabDirection = g;
    }
  } else {
    return false;
  }
  startOrientation = *orientation;
  currentDirection = grabDirection;
  angle = 0;
  cCaptureInput();
  return true;
}

bool cRotateTool::OnKeyUp(int32_t code) {
  if (code != kKeyLeftButton || handle == 0) return false;
  EndDrag();
  return true;
}

bool cRotateTool::OnMouseMove(int32_t, int32_t) {
  if (handle == 0) return false;
  // Covers a release that never arrived as OnKeyUp; the orientation keeps its last value.
  if (!cKeyDown(kKeyLeftButton)) {
    EndDrag();
    return false;
  }
  if (!Update()) return true;
  const cSegment ray = cGizmoPickRay(*cGizmoViewer());
  cVec3 hit;
  if (handle == 5) {
    const cPlane viewPlane = cPlane::FromPointNormal(centre, viewDirection);
    // A ray parallel to the view plane gives no point: the orientation stays.
    if (!cGizmoRayPlane(viewPlane, ray, &hit)) return true;
    currentDirection = (hit - centre).GetNormalized();
  } else {
    if (SphereHit(centre, sphereRadius, ray, &hit)) {
      currentDirection = (hit - centre).GetNormalized();
    } else {
      // Off the sphere, the point of the ray nearest the centre stands in, so the drag goes on
      // past the outline.
      cVec3 q;
      ray.Nearest(cClampStartA, centre, nullptr, &q);
      currentDirection = (q - centre).GetNormalized();
    }
    if (handle >= 2 && handle <= 4) {
      const cVec3& axis = axes[handle - 2];
      const cVec3 d = currentDirection;
      currentDirection = (d - axis * d.Dot(axis)).GetNormalized();
    }
  }
  // A direction with no usable length, such as one along the ring's axis, falls back to the grab
  // direction and so to no turn.
  if (!currentDirection.IsNormalized(0.001f)) currentDirection = grabDirection;
  float a = cVec3AngleBetween(grabDirection, currentDirection);
  cVec3 n;
  cVec3Cross(n, grabDirection, currentDirection);
  n.Normalize();
  // For a ring the cross product only supplies the sign; the axis is the one stored at the press.
  // A quarter turn gives a = 90 either way, with angle 90 or -90 and n flipped to match.
  if (handle >= 2) {
    const float dot = rotationAxis.Dot(n);
    const float s = dot > 0 ? 1.0f : dot < 0 ? -1.0f : 0.0f;
    n = s > 0 ? rotationAxis : -rotationAxis;
    angle = s * a;
  }
  // On a free drag, parallel grab and current directions define no axis, so the orientation is
  // left alone.
  if (!n.IsNormalized(0.001f)) return true;
  cPivotRotation rotation;
  rotation.Set(cVec3Zero, n, a);
  *orientation = cQuatMul(startOrientation, rotation.ToQuat());
  return true;
}

void cRotateTool::Render() {
  if (!Update()) return;
  const cViewer& viewer = *cGizmoViewer();
  cRender& r = *cCurrentRender;
  auto ringColour = [&](int h, const cColor& c) { return handle == h ? cColorYellow : c; };
  if (handle >= 2 && handle <= 4) {
    float values[3] = {0, 0, 0};
    values[handle - 2] = angle;
    cStr text = cColorCodeL;
    text += "[";
    text += cFormatFloats(values, 3, 2, " ");
    text += "]";
    r.DrawTextCentered3D(text.c_str(), centre + viewer.up * (1.2f * length));
  }
  if (handle >= 2) {
    // The outer ring is dragged at its own radius, the others on the sphere.
    const float radius = handle == 5 ? length : sphereRadius;
    const cVec3 a = centre + grabDirection * radius, b = centre + currentDirection * radius;
    r.DrawViewSquare(centre, 0.08f * length, cColorGrey);
    r.DrawViewSquare(a, 0.08f * length, cColorGrey);
    r.DrawViewSquare(b, 0.08f * length, cColorGrey);
    r.DrawLine(centre, a, cColorGrey, 2);
    r.DrawLine(centre, b, cColorGrey, 2);
    r.SetBlend(5, 6);
    r.DrawSector(centre, radius, grabDirection, currentDirection, cColor(0.5f, 0.5f, 0.5f, 0.7f), 5);
  }
  r.DrawCircle(centre, sphereRadius, viewer.forward, cColorBlack, 48, 2);
  r.DrawCircle(centre, length, viewer.forward, ringColour(5, cColorWhite), 48, 2);
  for (int i = 0; i < 3; ++i) r.DrawFrontRing(centre, sphereRadius, axes[i], ringColour(i + 2, kRingColours[i]), 48, 2);
}

}  // namespace comms
