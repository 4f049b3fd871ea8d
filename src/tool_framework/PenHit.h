// The pen hit: where the pen meets the model each frame, the stroke segment (straight or a quadratic curve)
// between the last two pen points, distances from it, the pen's local frame, and the screen helpers of the
// region engine and the area masks. It reads and writes the pen state (PenState.h).
//
// A stroke starts with `PenHitRecord` null: the first `UpdatePenHit` collapses the points onto the hit; each
// later call shifts them by one (PenPointBefore <- P(0.99) of the last curve or PenPrevPoint, PenPrevPoint <-
// PenPoint, PenPoint <- the new point) and computes every mirror copy's points. A frame that misses the model
// clears `PenHitRecord` and `PenModel`.
//
// Random numbers: `UpdatePenHit` reseeds the engine's generator (math/Random.h) with `StrokeSeed`, and so does
// every region application, so all mirror copies of one application draw the same sequence.
#pragma once
#include <cstdint>

#include "math/Vector3D.h"

class BasicPenShape;
class PolyMesh;
class Rct;

// Advances the stroke by one pen point from the model's cursor hit; radius in world units.
void UpdatePenHit(PolyMesh* model, float radius);
// Decides whether the current segment is a quadratic curve (PenCurveValid) and sets the curve variables.
void PrepareStrokeCurve();
// Spot mode: p; otherwise p - (PenCurveD0 t + PenCurveA t^2). PenPrevPoint - StrokeCurveOffset(0, t) = P(t).
Vector3D StrokeCurveOffset(const Vector3D& p, float t);
// The vector from the nearest point of the stroke to p; that point's stroke parameter into t (0 at
// PenPrevPoint, 1 at PenPoint; not written in spot mode).
Vector3D StrokeOffset(const Vector3D& p, float& t);
// Unit tangent of the stroke at parameter t.
Vector3D StrokeTangent(float t);
// Distance of p from the segment a-b, t = the nearest point's parameter clamped to 0..1 (0.5 when a = b).
float SegmentDistance(const Vector3D& p, const Vector3D& a, const Vector3D& b, float& t);
// p minus the nearest point of the segment a-b; t = the parameter before clamping (0.5 when a = b).
Vector3D SegmentOffset(const Vector3D& p, const Vector3D& a, const Vector3D& b, float& t);
// Distance of a world point from the pen: PenPoint in spot mode, else the curve or the segment.
float PenDistance(const Vector3D& p);
// The pen's frame at the current point; with randomize the current pen's random turn and flips apply.
void GetPenFrame(Vector3D& axisX, Vector3D& normal, Vector3D& axisY, bool randomize);

// World point to viewport pixels in place through the render system's world-view-projection matrix; z
// receives the clip-space depth before the division by w. Without a render system the point stays.
void ProjectToScreen(Vector3D& p);
Vector3D GetScreenPos(const Vector3D& p);
// Mask value of a rectangle area at (x, y): 0 outside, 1 when border <= 0, else min(1, inner distance / border).
float DistanceInsideRect(const Rct& r, float x, float y, float border);
// The area mask's value at the screen projection of a world point.
float AreaMaskAt(const Vector3D& p);
// Whether the screen bounds of the world box box[0]..box[1] (times scale) overlap the screen rectangle.
bool BoxOverlapsRect(const Rct& r, const Vector3D box[2], float scale);

// The mirror copies of a symmetry mask in the order they are computed and applied: i (X) outermost, k (Z)
// innermost, copy index i + 2j + 4k, the pen itself (0) left out. Mask 7 gives 4, 2, 6, 1, 5, 3, 7. Fills
// out[0..] and answers the count (0..7).
int32_t MirrorCopyIndices(int32_t mask, int32_t out[7]);

// ---- hooks filled by the parts that own what the pen engine reads ----

// The stroke settings of a pen that the pen engine and the cursor ray read (members of the pen).
struct PenStrokeSettings {
  float RotationAmplitude = 0;  // degrees either way
  float RadiusVariation = 0;
  float Jitter = 0;
  bool JitterDependsOnPressure = false;
  bool RandomFlipX = false, RandomFlipY = false;
  bool DrawBySpots = false;
  bool RotateAlongMotion = false;
  float DepthVariation = 0;  // per cent of depth jitter per frame (the standard pen's stroke)
  bool UseSpacing = false;
  float Spacing = 1;
};
// Copies the pen's members into `out` (tests put their own settings in). Null: every pen has the defaults above.
extern void (*ReadPenStrokeSettings)(const BasicPenShape& pen, PenStrokeSettings& out);
// The settings of CurrentPen (the defaults when there is none).
PenStrokeSettings CurrentPenSettings();

// Installed by the tool list: the current tool's AllowsCurvedStroke. Null: true. A seam the tests replace; InstallPaintingServices fills it.
extern bool (*CurrentToolAllowsCurvedStroke)();
// Installed by the area masks: the area weight of a screen point. Null: 0 (no area). A seam the tests
// replace with a mask of their own; InstallPaintingServices fills it.
extern float (*AreaMaskValueAt)(float x, float y);
