// Area selection: a rectangle, a lasso of clicked points, a freehand contour or an ellipse drawn with the
// left mouse button over the main view, to which the current tool is then applied (BasicTool::ApplyToArea),
// and the per-frame service of the current tool (ServiceCurrentTool).
//
// Everything is in client pixels of the render window (floats). The input callbacks call the tool's area
// hooks (BasicTool::Area*, defined in AreaSelection.cpp) before the tool's own handlers; none consumes the
// message. The button is read from the key state at the time of each call. A rectangle or ellipse starts in
// the frame service when it sees the button held, grows with the moves and is applied on release; a lasso
// gains a vertex per release and closes on a double click or a press near its first vertex; a contour is
// recorded while the button is held and applied on release.
//
// Applying: AreaRect made positive, the current tool's ApplyToArea(x, y, w, h) of AreaRect, AreaPoints
// emptied. During that call AreaPoints still holds the outline, so the area masks (tool_framework/AreaMasks.h) can be
// built from it. User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/DynArray.h"
#include "math/Rct.h"
#include "math/Vector2D.h"

// 0 none, 1 rectangle, 2 lasso by clicks, 3 contour drawn while the button is held, 4 ellipse.
extern int32_t AreaMode;
// A shape is being drawn.
extern bool AreaInProgress;
// The dragged rectangle (mode 1), the bounds of the lasso or contour (2, 3), the ellipse's box (4).
extern Rct AreaRect;
// The vertices of a lasso or contour in drawing order.
extern DynArray<Vector2D> AreaPoints;
// The ellipse's centre and half-axes.
extern Vector2D AreaCentre;
extern Vector2D AreaRadii;

// The pen usage selector's eleven entries: 0..6 choose the pen mode (PenMode = entry, no area); 7..10 the
// area modes rectangle, lasso, contour and ellipse (PenMode 0, AreaMode = entry - 6, points dropped).
constexpr int32_t kPenUsageEntries = 11;
void SelectPenUsage(int32_t entry);
// The entry that the current PenMode and AreaMode stand for.
int32_t GetPenUsage();
// Hint keys of the four area entries (7..10); "" for the others.
const char* PenUsageHintKey(int32_t entry);

// Applies the finished shape to the current tool (see above).
void ApplyAreaToCurrentTool();

// Once per frame near the end of the main frame: the current tool's area outline and shape starts, then a
// pending restore of stored tool data (PendingRestoreIndex, StoredToolData.h).
void ServiceCurrentTool();

// Queues the outline of the shape being drawn as 2D lines in `colour`, through `transform` when one is
// given, and flushes them; the cursor position is the moving end of a lasso or contour. Nothing while no
// shape is in progress.
using AreaPointTransform = void (*)(Vector2D& p);
void DrawAreaOutline(AreaPointTransform transform, uint32_t colour);
// One segment of the outline, both ends through the transform when one is given.
void DrawAreaSegment(AreaPointTransform transform, Vector2D a, Vector2D b, uint32_t colour);

// Everything above back to its initial state (tests and a new session).
void ResetAreaSelection();
