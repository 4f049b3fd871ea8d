// Pen-state mirroring: symmetric painting applies every stroke once for the pen itself and once for each
// mirror copy m = i + 2j + 4k of `SymmetryMask` (bit 1 X, 2 Y, 4 Z). A caller brackets each copy's
// application with `MirrorPenState`(m) ... `RestorePenState`(m), so that region collection, application and
// the tools see one ordinary pen in between; copy 0, the pen itself, runs without them. Pairs never nest.
//
// Swapped: the model's cursor point, `CursorPointCopy`, the pen's points (PenPoint, PenPrevPoint,
// PenPointBefore, PenCentre), the strip lengths and the hit record's face with the copy's entries of the
// per-copy arrays, which `UpdatePenHit` has already filled; the direction vectors (PenNormal and the camera
// axes) and the render system's world-view-projection matrix are mirrored. `RestorePenState` puts every
// swapped value back bit for bit and keeps the strip length the copy reached in `MirrorStripLength`[m].
//
// Plane symmetry mirrors about `SymmetryCentre` with the signs of m and sets `PenAxisSign`; topological
// symmetry (`SymmetryKind` -1, copy 1 only) maps directions through the `MirrorTransform` of the face under
// the pen (tool_framework/MirrorTransform.h); without a partner face the directions stay the pen's.
#pragma once
#include <cstdint>

#include "math/Matrix3D.h"
#include "math/Vector3D.h"

// Switches the pen state to mirror copy m (0..7; other values do nothing).
void MirrorPenState(int m);
// Switches back from copy m (the same m).
void RestorePenState(int m);
// Runs `step` once for each of the `n` mirror copies listed in `copies`, the pen state switched to that copy
// around it.
template <class Step>
void ForEachMirrorCopy(const int32_t* copies, int32_t n, Step step) {
  for (int32_t q = 0; q < n; ++q) {
    MirrorPenState(copies[q]);
    step();
    RestorePenState(copies[q]);
  }
}
// point = SymmetryCentre + (point - SymmetryCentre) (x) signs, (x) the component-wise product.
void ScaleAboutCenter(Vector3D& point, const Vector3D& signs);
// out = a (x) b.
void MulComponents(Vector3D& out, const Vector3D& a, const Vector3D& b);
