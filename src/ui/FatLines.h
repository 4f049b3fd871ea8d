// Thick screen-space guides of the tools: fat lines, polylines and circles drawn as textured strips
// (DrawCurve) with the shader "hud_smooth_noZ" and the texture "fatline.tga". 3D points are projected to
// viewport pixels through a hook the 3D view installs; without it the 3D routines draw nothing.
// User-interface thread only: the routines share one point list and one colour list.
#pragma once
#include <cstdint>

#include "ClassEngine/DynArray.h"
#include "math/Vector2D.h"
#include "math/Vector3D.h"

// Projects a world point to viewport pixels in place (z keeps the depth); false when it cannot.
using ScreenProjectionHook = bool (*)(Vector3D& point);
void SetScreenProjectionHook(ScreenProjectionHook hook);
ScreenProjectionHook GetScreenProjectionHook();

// Flushes pending 2D polygons, looks the shader and texture up once, binds them.
void BeginFatLines();
// One segment in pixels, colour going from c1 to c2; then restores the shader and flushes.
void DrawFatLine2D(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, float width);
// One segment between two world points (projected, z := 0); no flush.
void DrawFatLine3D(const Vector3D& a, const Vector3D& b, uint32_t ca, uint32_t cb, float width);
// One strip through every world point in one colour; flushes and restores the shader.
void DrawFatPolyline(const DynArray<Vector3D>& points, uint32_t color, float width);
// The same for points already in pixels.
void DrawFatPolyline2D(const DynArray<Vector2D>& points, uint32_t color, float width);
// A closed circle in pixels of max(trunc(radius), 8) segments.
void DrawFatCircle2D(float cx, float cy, float radius, uint32_t color, float width);
// A closed circle of 32 segments around a world centre, perpendicular to the normal. A zero normal faces
// the camera, or the screen (0, 0, 1) when there is no camera.
void DrawFatCircle3D(const Vector3D& centre, const Vector3D& normal, float radius, uint32_t color, float width);

// The points and colours of the last strip built (pixels), as handed to DrawCurve.
const DynArray<Vector3D>& LastFatStripPoints();
const DynArray<uint32_t>& LastFatStripColors();
