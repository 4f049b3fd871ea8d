// The pen-stroke state that a surface undo record carries: the pen's recent points and radii and the same
// for each mirror copy of the pen. The tool framework updates it on every pen hit (the history shifts:
// the point before := the previous point, the previous point := the current one, then the new hit); the
// painted model declares it so that its undo record body can store and restore it.
//
// Mirror copies are numbered X + 2 Y + 4 Z with X, Y, Z 1 for each mirrored axis; entry 0 is the pen itself
// and is not used.
#pragma once
#include "math/Vector3D.h"

extern float PenPrevRadius;    // radius at PenPrevPoint
extern float PenCurRadius;     // the current pen radius on the model
extern Vector3D PenPointBefore;  // the hit two steps back
extern Vector3D PenPrevPoint;    // the previous hit
extern Vector3D PenPoint;        // the current hit
extern Vector3D PenCentre;       // centre of the pen region (midpoint of the previous and current hit)
extern Vector3D MirrorPointBefore[8];
extern Vector3D MirrorPrevPoint[8];
extern Vector3D MirrorPoint[8];
extern Vector3D MirrorCentre[8];
extern float StripLengthAtSegment;  // stroke length (in pen radii) at the previous hit
extern float StripLength;           // running stroke length in pen radii
extern float MirrorStripLengthAtSegment[8];
extern float MirrorStripLength[8];

// Every field back to its start value (all zero).
void ResetPenStrokeState();
