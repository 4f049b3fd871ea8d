// The guide of the pen's line and curve modes (PenMode 4 and 5): while the user places stroke points one
// click at a time, every frame shows the pen cursor at the last placed point and a yellow line or curve
// from there to the point under the cursor, where the next segment would run.
#pragma once
#include "math/Vector3D.h"

// Draws the guide for the model's cursor-hit point `cursor` (world units); nothing in the other pen modes
// or before the first point is placed. PenPoint, PenPrevPoint and PenPointBefore are left as they were;
// the curve variables keep the previewed segment's values until the next PrepareStrokeCurve.
void DrawPenFootprint(const Vector3D& cursor);

// Draws the pen cursor at a world point with a radius, installed by the pen cursor's owner. Null: no cursor.
// A seam the footprint tests replace to see where the cursor goes; InstallPaintingServices fills it.
extern void (*DrawPenCursorAt)(const Vector3D& point, float radius);
