/*
 * Turns left-button input into a shape held in the shared globals declared in the header, then
 * hands that shape to a tool. Control is split in two: ServiceCurrentTool polls the button each
 * frame to start rectangles and ellipses, draw the outline and close a lasso by a press, while the
 * BasicTool hooks react to moves, releases, double clicks and keys. Both sides meet in ApplyArea,
 * which needs AreaRect set beforehand and empties AreaPoints afterwards. AreaInProgress links
 * them: a hook finishes a rectangle or ellipse only if the frame service has started it.
 */
#include "tool_framework/AreaSelection.h"

#include <cmath>

#include "ClassEngine/Enumerator.h"
#include "app_services/ShellFunctions.h"
#include "math/Gizmo.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/PenState.h"
#include "tool_framework/StoredToolData.h"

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

// A held key has the top bit of its state set, which makes the value negative; the toggle bit in
// the low end does not affect the test.
bool KeyHeld(int vk) { return platform::GetKeyState(vk) < 0; }
bool LeftHeld() { return KeyHeld(VK_LBUTTON); }

// The bounds of AreaPoints (minimum from 100000, maximum from -100000).
Rct PointBounds() {
  // Points (10, 20) and (30, 5) give x 10, y 5, w 20, h 15. An empty list would give a size of
  // -200000 each way, so callers make sure that there is at least one point.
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

void ApplyArea(BasicTool& tool) {
  // The drag keeps signed sizes: from (100, 100) to (40, 70) it leaves w = -60 and h = -30, which
  // must be turned round before a tool sees the rectangle.
  AreaRect.SetPositiveDimensions();
  tool.ApplyToArea(AreaRect.x, AreaRect.y, AreaRect.w, AreaRect.h);
  DropPoints();
}

// The enumerator entry chosen in the tool's stored-data combo names a remembered file; it is loaded. The
// entry's value is checked against the list: a stale entry loads nothing.
void RestorePendingData(BasicTool& tool) {
  _str name, extension;
  tool.GetDataNames(name, extension);
  if (!name.c_str() || !name.c_str()[0]) return;
  Enumerator* files = EnumeratorTable::Get(name.c_str());
  const int32_t index = files ? files->GetVal(PendingRestoreIndex) : -1;
  if (index >= 0 && index < StoredFiles.GetAmount() && StoredFiles[index]) tool.LoadData(StoredFiles[index]);
}

}  // namespace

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

// Inverse of SelectPenUsage: entry 9 sets AreaMode 3, and 3 + 6 gives 9 again. An area mode takes
// precedence over PenMode.
int32_t GetPenUsage() { return AreaMode >= 1 && AreaMode <= 4 ? AreaMode + 6 : PenMode; }

const char* PenUsageHintKey(int32_t entry) {
  static const char* const kHints[4] = {"DRAW_BY_RECT_HINT", "DRAW_BY_LASSO_HINT", "DRAW_CONTOUR_HINT",
                                        "DRAW_BY_CIRCLE_HINT"};
  // The table holds one key per entry from 7 up, so it must grow together with kPenUsageEntries.
  return entry >= 7 && entry < kPenUsageEntries ? kHints[entry - 7] : "";
}

void ApplyAreaToCurrentTool() {
  if (BasicTool* tool = GetCurrentTool()) ApplyArea(*tool);
}

bool BasicTool::AreaLButtonUp() {
  const Vector2D p = CursorPos();
  bool finished = false;
  if (AreaMode == 4 && AreaInProgress) {
    // The ellipse becomes its bounding box: centre (100, 80) with half-axes (30, 20) gives x 70, y
    // 60, w 60, h 40.
    AreaRect.Set(AreaCentre.x - AreaRadii.x, AreaCentre.y - AreaRadii.y, 2 * AreaRadii.x, 2 * AreaRadii.y);
    finished = true;
  } else if (AreaMode == 1 && AreaInProgress) {
    // AreaMouseMove has kept AreaRect up to date during the drag, so nothing is left to compute.
    finished = true;
  } else if (AreaMode == 2) {
    if (SkipLassoRelease) {
      SkipLassoRelease = false;
    } else if (AreaPoints.GetAmount() == 0 || AreaPoints[AreaPoints.GetAmount() - 1].dist2(p) > 4.0f) {
      AreaPoints.Add(p);
      AreaInProgress = true;
    }
  } else if (AreaMode == 3) {
    // A plain click records at most one point, which is no contour; it is dropped without applying
    // the tool. For a real contour AreaRect holds the bounds that the frame service computed.
    if (AreaPoints.GetAmount() > 1) {
      finished = true;
    } else {
      AreaInProgress = false;
      DropPoints();
    }
  }
  if (finished) {
    // Cleared before the tool runs, so the shape no longer counts as being drawn during
    // ApplyToArea.
    AreaInProgress = false;
    ApplyArea(*this);
  }
  return false;
}

bool BasicTool::AreaRButtonUp() { return false; }

bool BasicTool::AreaMouseMove() {
  const Vector2D p = CursorPos();
  const bool held = LeftHeld();
  if (AreaMode == 1 && AreaInProgress) {
    if (held) {
      AreaRect.w = p.x - AreaRect.x;
      AreaRect.h = p.y - AreaRect.y;
    } else {
      // Released outside the view: the drag is abandoned.
      AreaInProgress = false;
      AreaRect.x = p.x;
      AreaRect.y = p.y;
    }
  } else if (AreaMode == 4) {
    if (!held) {
      AreaInProgress = false;
      // While the button is up the centre follows the cursor.
      AreaCentre = p;
    } else if (AreaInProgress) {
      // The shape grows from its centre and the half-axes stay non-negative: centre (100, 100)
      // with the cursor at (70, 140) gives (30, 40).
      AreaRadii = Vector2D(std::fabs(p.x - AreaCentre.x), std::fabs(p.y - AreaCentre.y));
    }
  } else if (AreaMode == 3 && held) {
    // Points closer than about 2.4 pixels (squared distance 6) to the last one are skipped, which
    // thins the contour. Contours start here and not in the frame service.
    if (AreaPoints.GetAmount() == 0 || AreaPoints[AreaPoints.GetAmount() - 1].dist2(p) > 6.0f) AreaPoints.Add(p);
    AreaInProgress = true;
  }
  return false;
}

bool BasicTool::AreaLButtonDblClk() {
  if (AreaMode != 2 || AreaPoints.GetAmount() <= 1 || !AreaInProgress) return false;
  // Repeating the first vertex lets the loop below draw the closing edge: a, b, c becomes a-b,
  // b-c, c-a. A lasso closed by a press near its start is applied without this repeat.
  AreaPoints.Add(AreaPoints[0]);
  for (int32_t i = 0; i + 1 < AreaPoints.GetAmount(); ++i) {
    const Vector2D& a = AreaPoints[i];
    const Vector2D& b = AreaPoints[i + 1];
    rsLine(a.x, a.y, b.x, b.y, 0.0f, kOutlineColour);
  }
  AreaRect = PointBounds();
  AreaInProgress = false;
  SkipLassoRelease = true;
  ApplyArea(*this);
  return false;
}

bool BasicTool::AreaKey(int key) {
  if (!AreaInProgress || KeyHeld(VK_CONTROL) || KeyHeld(VK_MENU) || KeyHeld(VK_SHIFT)) return false;
  if (key == VK_ESCAPE) {
    DropPoints();
    AreaInProgress = false;
    return true;  // the press is spent on the cancel
  } else if (key == VK_BACK) {
    // Backspace takes back the last vertex, but the key still goes on to the tool because the
    // result stays false.
    DropLastPoint();
  }
  return false;
}

void DrawAreaSegment(AreaPointTransform transform, Vector2D a, Vector2D b, uint32_t colour) {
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
    // Each of the 32 steps covers 11.25 degrees; the last segment ends at a full turn, which
    // closes the ellipse.
    const float step = 2.0f * float(M_PI) / float(kEllipseSegments);
    auto at = [](float a) {
      return Vector2D(AreaCentre.x + AreaRadii.x * std::cos(a), AreaCentre.y + AreaRadii.y * std::sin(a));
    };
    for (int i = 0; i < kEllipseSegments; ++i)
      DrawAreaSegment(transform, at(step * float(i)), at(step * float(i + 1)), colour);
  } else if (AreaMode == 2 || AreaMode == 3) {
    // The cursor is appended only for the drawing and removed below. Leaving between the two would
    // turn it into a real vertex.
    AreaPoints.Add(CursorPos());
    for (int32_t i = 0; i + 1 < AreaPoints.GetAmount(); ++i)
      DrawAreaSegment(transform, AreaPoints[i], AreaPoints[i + 1], colour);
    DropLastPoint();
  }
  rsFlushLines2D(true);
}

void ServiceCurrentTool() {
  BasicTool* tool = GetCurrentTool();
  if (!tool) return;
  // A release that never reached the view leaves nothing to swallow.
  if (!LeftHeld()) SkipLassoRelease = false;
  if (!tool->SupportsAreaMode()) {
    // A tool without area support switches the area mode off, and it stays off when another tool
    // is chosen later.
    AreaMode = 0;
  } else if (AreaMode != 0 && !KeyHeld(VK_MENU)) {
    const Vector2D p = CursorPos();
    const bool held = LeftHeld();
    bool finished = false;
    DrawAreaOutline(nullptr, kOutlineColour);
    if (AreaMode == 1 && !AreaInProgress && held) {
      AreaRect.Set(p.x, p.y, 0, 0);
      AreaInProgress = true;
    } else if (AreaMode == 4 && !AreaInProgress && held) {
      AreaCentre = p;
      AreaRadii = Vector2D(0, 0);
      AreaInProgress = true;
    } else if (AreaMode == 2 || AreaMode == 3) {
      if (AreaMode == 3 && !held) {
        AreaInProgress = false;
        DropPoints();
      }
      if (AreaInProgress) {
        // The cursor counts as a provisional vertex for the bounds and the count, then is taken
        // out again. A count of 3 therefore means two stored vertices plus the cursor.
        AreaPoints.Add(p);
        AreaRect = PointBounds();
        AreaRect.SetPositiveDimensions();
        const int32_t count = AreaPoints.GetAmount();
        DropLastPoint();
        // Squared distance 9 means within 3 pixels of the first vertex. The marker appears for
        // both modes, but only a lasso closes here; a contour waits for its release.
        if (count >= 3 && AreaPoints[0].dist2(p) < 9.0f) {
          DrawCircle(p.x, p.y, 4.0f, kOutlineColour, kCloseMarkerRim, 16);
          if (AreaMode == 2 && held) {
            AreaInProgress = false;
            SkipLassoRelease = true;
            finished = true;
          }
        }
      }
    }
    rsFlushLines2D(true);
    rsFlushPoly2D(true);
    if (finished) ApplyArea(*tool);
  }
  if (PendingRestoreIndex != 0) {
    RestorePendingData(*tool);
    // Cleared whether or not a file was loaded, so a stale request is tried once and not on every
    // frame.
    PendingRestoreIndex = 0;
  }
}

void ResetAreaSelection() {
  AreaMode = 0;
  AreaInProgress = false;
  AreaRect = Rct();
  DropPoints();
  AreaCentre = AreaRadii = Vector2D(0, 0);
  SkipLassoRelease = false;
}
