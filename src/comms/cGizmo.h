// What the move, rotate and scale gizmos share. Each is a cWidget that edits values owned by its caller
// (position, orientation, scale) and keeps a constant size on the screen: L, its length in world units,
// is the world distance that `pixels` screen pixels span at the centre's depth, recomputed every update.
//
// Interaction: only the left button (comms code 87) acts. A press that picks a handle stores the drag
// start, captures the registry's input focus and is handled; a press that picks nothing is not. The
// release, or any mouse move while the button is found up (a release lost outside the window), ends the
// drag and releases the focus. The dragged value is recomputed from the drag start and the current pick
// ray on every move (nothing accumulates) and written straight into the caller's variable. Where the ray
// gives no new value (parallel to the drag line or plane) the previous value stays.
#pragma once
#include "comms/cSegment.h"

namespace comms {

class cViewer;
struct cPlane;

// The current renderer's viewer, or null.
cViewer* cGizmoViewer();
// World length of `pixels` screen pixels at the centre.
float cGizmoLength(const cViewer& viewer, const cVec3& centre, float pixels);
// The pick ray under the comms cursor position.
cSegment cGizmoPickRay(const cViewer& viewer);
// Where the ray's line meets the plane; false when it runs parallel to it (within a cosine of 1e-6), where
// the hit would lie arbitrarily far off.
bool cGizmoRayPlane(const cPlane& plane, const cSegment& ray, cVec3* point);

}  // namespace comms
