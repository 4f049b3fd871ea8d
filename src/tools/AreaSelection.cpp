/*
 * Keeps the state of selecting by a screen area and draws the outline of the area in progress. A
 * pen usage entry is split into PenMode and AreaMode, which exclude each other, and AreaMode then
 * decides whether the outline comes from AreaRect, AreaPoints or AreaCentre with AreaRadii.
 * ResetAreaSelection returns this shared state to its start.
 */
#include "tools/AreaSelection.h"

#include <cmath>

#include "app/ShellFunctions.h"
#include "math/Gizmo.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "tools/PenState.h"

int32_t AreaMode = 0;
bool AreaInProgress = false;
Rct AreaRect;
DynArray<Vector2D> AreaPoints;
Vector2D AreaCentre(0, 0);
Vector2D AreaRadii(0, 0);

namespace {

// The outline's colour, and the solid rim of the marker that shows a lasso will close.
constexpr uint32_t kOutlineColour = 0x8000FF00;
constexpr uint32_t kCloseMarkerRim = 0xFF00FF00;
constexpr int kEllipseSegments = 32;

// The press (seen by the frame service) or double click that closes a lasso is followed by a release. That
// release would start a new lasso at the closing point; it is swallowed instead.
bool SkipLassoRelease = false;

Vector2D CursorPos() {
  POINT p{};
  GetCursorClientPos(&p);
  return Vector2D(float(p.x), float(p.y));
}

// A held key sets the top bit of the state, which makes the signed value negative; the toggle bit
// alone does not.
bool KeyHeld(int vk) { return platform::GetKeyState(vk) < 0; }
bool LeftHeld() { return KeyHeld(VK_LBUTTON); }

// The bounds of AreaPoints (minimum from 100000, maximum from -100000).
Rct PointBounds() {
  float minX = 100000.0f, minY = 100000.0f, maxX = -100000.0f, maxY = -100000.0f;
  for (int32_t i = 0; i < AreaPoints.GetAmount(); ++i) {
    const Vector2D& q = AreaPoints[i];
    minX = std::fmin(minX, q.x), maxX = std::fmax(maxX, q.x);
    minY = std::fmin(minY, q.y), maxY = std::fmax(maxY, q.y);
  }
  Rct r;
  r.Set(minX, minY, maxX - minX, maxY - minY);
  return r;
}

void DropPoints() { AreaPoints.Free(); }

void DropLastPoint() {
  if (AreaPoints.GetAmount() > 0) AreaPoints.Del(AreaPoints.GetAmount() - 1, 1);
}

}  // namespace

// Entries 0 to 6 are pen modes, later ones area modes counted from 1: entry 8 gives PenMode 0 and
// AreaMode 2, from which GetPenUsage makes 8 again. An entry out of range changes nothing.
void SelectPenUsage(int32_t entry) {
  if (entry < 0 || entry >= kPenUsageEntries) return;
  if (entry <= 6) {
    PenMode = entry;
    AreaMode = 0;
    return;
  }
  PenMode = 0;
  AreaMode = entry - 6;
  DropPoints();
}

int32_t GetPenUsage() { return AreaMode >= 1 && AreaMode <= 4 ? AreaMode + 6 : PenMode; }

const char* PenUsageHintKey(int32_t entry) {
  static const char* const kHints[4] = {"DRAW_BY_RECT_HINT", "DRAW_BY_LASSO_HINT", "DRAW_CONTOUR_HINT",
                                        "DRAW_BY_CIRCLE_HINT"};
  // The table holds four keys, so kPenUsageEntries must not exceed 11 unless keys are added.
  return entry >= 7 && entry < kPenUsageEntries ? kHints[entry - 7] : "";
}

void DrawAreaSegment(AreaPointTransform transform, Vector2D a, Vector2D b, uint32_t colour) {
  // Both points are copies, so the transform can change them without moving the stored outline.
  if (transform) {
    transform(a);
    transform(b);
  }
  rsLine(a.x, a.y, b.x, b.y, 0.0f, colour);
}

void DrawAreaOutline(AreaPointTransform transform, uint32_t colour) {
  if (!AreaInProgress) return;
  if (AreaMode == 1) {
    const Rct& r = AreaRect;
    const Vector2D tl(r.x, r.y), tr(r.x + r.w, r.y), bl(r.x, r.y + r.h), br(r.x + r.w, r.y + r.h);
    DrawAreaSegment(transform, tl, tr, colour);
    DrawAreaSegment(transform, bl, br, colour);
    DrawAreaSegment(transform, tl, bl, colour);
    DrawAreaSegment(transform, tr, br, colour);
  } else if (AreaMode == 4) {
    const float step = 2.0f * float(M_PI) / float(kEllipseSegments);
    auto at = [](float a) {
      return Vector2D(AreaCentre.x + AreaRadii.x * std::cos(a), AreaCentre.y + AreaRadii.y * std::sin(a));
    };
    for (int i = 0; i < kEllipseSegments; ++i)
      DrawAreaSegment(transform, at(step * float(i)), at(step * float(i + 1)), colour);
  } else if (AreaMode == 2 || AreaMode == 3) {
    // The cursor joins the path just for this drawing, so the last segment follows the mouse;
    // DropLastPoint takes it off again, or the path would grow with each frame drawn.
    AreaPoints.Add(CursorPos());
    for (int32_t i = 0; i + 1 < AreaPoints.GetAmount(); ++i)
      DrawAreaSegment(transform, AreaPoints[i], AreaPoints[i + 1], colour);
    DropLastPoint();
  }
  rsFlushLines2D(true);
}

void ResetAreaSelection() {
  AreaMode = 0;
  AreaInProgress = false;
  AreaRect = Rct();
  DropPoints();
  AreaCentre = AreaRadii = Vector2D(0, 0);
  SkipLassoRelease = false;
}
