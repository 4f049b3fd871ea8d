/*
 * Converts between world and screen for the gizmos, using the current viewer's matrices and pick
 * ray.
 */
#include "comms/cGizmo.h"

#include <cmath>

#include "comms/cInput.h"
#include "comms/cPlane.h"
#include "comms/cRender.h"
#include "comms/cViewer.h"

namespace comms {

cViewer* cGizmoViewer() { return cCurrentRender ? cCurrentRender->GetViewer() : nullptr; }

float cGizmoLength(const cViewer& viewer, const cVec3& centre, float pixels) {
  cVec3 s;
  // The shift runs along screen x alone, so the way back starts from the centre's own projected
  // depth.
  cVec3TransformCoord(s, centre, viewer.worldToScreen);
  s.x += pixels;
  s.TransformCoord(viewer.screenToWorld);
  return cVec3Distance(s, centre);
}

cSegment cGizmoPickRay(const cViewer& viewer) {
  return viewer.GetPickRay(static_cast<float>(cMouseState.x), static_cast<float>(cMouseState.y));
}

bool cGizmoRayPlane(const cPlane& plane, const cSegment& ray, cVec3* point) {
  const float k = plane.normal.Dot(ray.direction);
  // k is the cosine times both lengths, so the scaled bound tests the angle alone. The negated
  // comparison also rejects a zero length or a NaN.
  if (!(std::fabs(k) > 1e-6f * plane.normal.Length() * ray.direction.Length())) return false;
  return cPlane::IntersectRay(plane, ray.start, ray.direction, nullptr, point);
}

}  // namespace comms
