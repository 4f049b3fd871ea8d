// The guide of the pen's line and curve modes; see PenFootprint.h.
#include "tool_framework/PenFootprint.h"

#include "ClassEngine/DynArray.h"
#include "math/rsDraw.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "ui/FatLines.h"

// Draws the preview of the segment the next click would add. The curve branch lends the shared pen
// points to the stroke geometry: it shifts them by one, fits and samples the curve, then puts them
// back. The cursor is drawn before that shift, while PenPoint is still the last placed point.
void (*DrawPenCursorAt)(const Vector3D& point, float radius) = nullptr;

namespace {

constexpr int32_t kLinesMode = 4;
constexpr int32_t kCurvesMode = 5;
constexpr uint32_t kGuideColor = 0xFFFFFF00;  // opaque yellow
constexpr float kGuideWidth = 3.0f;
constexpr int kCurvePoints = 100;

void BeginGuide() {
  rsRestoreShader();
  rsEnableZ(false);
  if (DrawPenCursorAt) DrawPenCursorAt(PenPoint, PenCurRadius);
}

}  // namespace

void DrawPenFootprint(const Vector3D& cursor) {
  if (GuideClickCount <= 0) return;
  if (PenMode == kLinesMode) {
    BeginGuide();
    DrawFatLine3D(cursor, PenPoint, kGuideColor, kGuideColor, kGuideWidth);
    rsFlush(true);
    return;
  }
  if (PenMode != kCurvesMode) return;
  BeginGuide();
  const Vector3D point = PenPoint, prev = PenPrevPoint, before = PenPointBefore;
  // The stroke advanced as if the cursor point had been placed.
  PrepareStrokeCurve();
  // Repeats the shift of UpdatePenHit. The previous segment's P(0.99), not its start, becomes the
  // older point, so the preview leaves PenPoint in the direction the last curve arrived.
  PenPointBefore = PenCurveValid ? PenPrevPoint - StrokeCurveOffset(Vector3D(0, 0, 0), 0.99f) : PenPrevPoint;
  PenPrevPoint = PenPoint;
  PenPoint = cursor;
  PrepareStrokeCurve();
  if (PenCurveValid) {
    // One list reused from frame to frame.
    static DynArray<Vector3D> points;
    points.Del(0, points.GetAmount());
    // t runs from 0 to 0.99, so the line ends just short of the cursor.
    for (int i = 0; i < kCurvePoints; ++i)
      points.Add(PenPrevPoint - StrokeCurveOffset(Vector3D(0, 0, 0), float(i) / kCurvePoints));
    DrawFatPolyline(points, kGuideColor, kGuideWidth);
  } else {
    DrawFatLine3D(cursor, PenPrevPoint, kGuideColor, kGuideColor, kGuideWidth);
  }
  PenPoint = point;
  PenPrevPoint = prev;
  PenPointBefore = before;
  rsFlush(true);
}
