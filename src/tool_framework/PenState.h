// The pen state: the process-wide variables every pen stroke is computed from. The pen panels and presets
// write the settings; the frame routine stores the camera axes, the symmetry mask and the stroke seed
// before the tools run; `UpdatePenHit` (PenHit.h) advances the stroke geometry by one pen point per frame;
// `MirrorPenState` / `RestorePenState` (tool_framework/PenMirror.h) swap the moving part for one mirror copy's.
//
// Units: points and radii are world units (model position x `PolyMesh::ViewScale`). Vectors are
// `Vector3D`. Everything is used on the user-interface thread only.
//
// The stroke history that the surface undo record carries (PenPoint, PenPrevPoint, PenPointBefore,
// PenCentre, the radii, the strip lengths and the per-copy arrays) is declared with the painted model in
// model/PenStrokeState.h and included here, so this header names the whole state.
#pragma once
#include <cstdint>
#include <vector>

#include "ClassEngine/DynArray.h"
#include "math/Vector3D.h"
#include "model/PenStrokeState.h"

class BasicPenShape;
class PolyMesh;

// ---- pen settings (pen panels and presets) ----
extern float PenRadius;       // pen radius, world units (5)
extern float PenDepth;        // stroke depth (0.5); times the pen's DepthModulator while a stroke applies
extern float PenSmooth;       // smoothing degree (1)
extern float FocalShift;      // radial warp of the pens, -1..1 (0)
extern float PenOpacity;      // colour opacity (1)
extern float PenSpecOpacity;  // specular opacity (1)
extern float PenSpecular;     // specular value (1)
extern bool PenChannels[4];   // 0 depth, 1 colour, 2 (not read by the pen engine), 3 specular; on, on, off, off
extern float PenAngle;        // rotation of the pen about the surface normal, radians (0)
// How the pen moves: 0 default, 1 soft, 2 constant, 3 points (spots), 4 lines, 5 curves, 6 preview.
extern int32_t PenMode;
extern int32_t GuideClickCount;  // points placed so far in pen modes 4 and 5
extern float PenPressure;        // tablet pressure factor of the frame, 0..1

// ---- the current pen ----
extern DynArray<BasicPenShape*, 15> PenList;  // all pens of the pen folder (owned by the folder)
extern BasicPenShape* CurrentPen;             // the pen in use (may be null before the lists are filled)
extern int32_t CurrentPenIndex;               // index of CurrentPen in PenList
extern std::vector<int32_t> RandomPenSet;     // pen indices of the preset; more than one: one at random
extern BasicPenShape* CurrentStrip;           // the strip in use (entry 0 of the strip list is a plain pen)
extern int32_t CurrentStripIndex;             // 0 = no strip laid over the stroke
// StripLength and StripLengthAtSegment: model/PenStrokeState.h.
// ---- stroke geometry ----
extern PolyMesh* PenModel;      // model the pen works on; null while the cursor misses the model
// The model whose cursor-hit record (`CursorPoint`, `CursorFace`) the stroke follows; null before the first
// pen point of a stroke. "The hit record's face" is `PenHitRecord->CursorFace`.
extern PolyMesh* PenHitRecord;
extern int32_t StrokeSeed;      // random seed of the stroke (1234); reseeded at every pen hit and application
extern Vector3D PenNormal;      // mean normal of the last collected pen region ((0, 1, 0))
extern float PenReach;          // bounding radius of the segment
extern bool PenSpotMode;        // the pen acts at PenPoint alone, not along the segment
// The segment as a quadratic curve P(t) = PenPrevPoint + PenCurveD0 t + PenCurveA t^2 (P(1) = PenPoint).
extern bool PenCurveValid;
extern Vector3D PenCurveD0;     // start tangent
extern Vector3D PenCurveD1;     // chord PenPoint - PenPrevPoint
extern Vector3D PenCurveA;      // PenCurveD1 - PenCurveD0
extern float PenCurveK3;        // 2 (A . A)
extern float PenCurveK2;        // 3 (D0 . A) / K3
extern float PenCurveD0Len2;    // |D0|^2 after the tension scaling
extern float CurveTension;      // 1 in pen mode 5, else 0.5 (set before any use)
extern Vector3D PenAxisSign;    // mirror signs of the copy being applied; (1, 1, 1) outside a mirror pair

// ---- camera axes, stored by the frame routine before the tools run ----
extern Vector3D PenViewDir, PenViewUp, PenViewRight;

// ---- symmetry ----
extern int32_t SymmetryMask;     // bit 1 X, bit 2 Y, bit 4 Z; 0 = no copies
extern int32_t SymmetryKind;     // -1 topological symmetry (one copy, index 1); anything else: mirror planes
extern Vector3D SymmetryCentre;  // centre of the mirror planes
// Per copy i + 2j + 4k (entry 0 unused); the point arrays and strip lengths are in PenStrokeState.h.
extern int32_t MirrorHitFace[8];

// The frame routine's copy of the model's cursor point (world units); mirroring swaps it with the cursor.
extern Vector3D CursorPointCopy;

// ---- back faces ----
extern bool IgnoreBackfaces;  // the "IgnoreBackfaces" option: area and modifier strokes skip back faces (true)
// What the per-texel callbacks test: skip texels facing away from the view. True outside the rectangle
// application and the surface modifiers, which set it from IgnoreBackfaces while they work.
extern bool SkipBackfaces;

// Every variable above back to its start value (the undo-carried history included). For tests and a new
// document; the pen lists are emptied but not freed (the folders own the pens).
void ResetPenState();
