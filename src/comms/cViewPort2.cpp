/*
 * Draws 2D shapes and text given in world coordinates onto a bitmap, and lets the mouse move and
 * scale the view. Pan, zoom and bitmap size are combined into one matrix, which the drawing calls
 * go through and which mouse input inverts to get back to world units. The Add methods keep shapes
 * in layers, and DrawBatches replays them through the immediate drawing methods, so they follow
 * the current view. The drag flags and last mouse position are shared by all view ports. Code that
 * changes pan or zoom directly must call UpdateTransform afterwards.
 */
#include "comms/cViewPort2.h"

#include <cmath>

#include "comms/cBounds.h"
#include "platform/win/Cursor.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"

namespace comms {

namespace {

// Shared by every view port: one drag at a time.
bool gPanning = false;
bool gZooming = false;
// Packed mouse position of the last handled press or move, from which the next move takes its
// deltas.
LPARAM gLast = 0;

// Clamps before the cast, because converting a float that does not fit an int is undefined. The
// first test is negated so that NaN, which fails every ordered comparison, takes that branch.
int ToPixel(float v) {
  if (!(v > -1e9f)) return -1000000000;  // NaN too
  if (v > 1e9f) return 1000000000;
  return static_cast<int>(v);
}

}  // namespace

cViewPort2::cViewPort2() { ResetView(); }

cViewPort2::~cViewPort2() {
  // The shapes must be deleted while the lists still hold their pointers, so this comes before the
  // lists are freed.
  ClearBatches();
  for (auto& l : layers) l.Free();
  bitmap.Free();
}

void cViewPort2::ResetView() {
  pan = cVec2(0, 0);
  zoom = 1;
  UpdateTransform();
}

// Factors apply from left to right. With a 640 x 480 bitmap, pan (0, 0) and zoom 2, world (10, 20)
// becomes (10, -20), then (20, -40), then pixel (340, 200).
void cViewPort2::UpdateTransform() {
  cMat3 m;
  cMat3Mul(m, cMat3Translation2D(-pan), cMat3Scale2D(cVec2(1, -1)));
  cMat3Mul(m, m, cMat3Scale2D(cVec2(zoom, zoom)));
  cMat3Mul(transform, m,
           cMat3Translation2D(cVec2(static_cast<float>(bitmap.Width()) / 2, static_cast<float>(bitmap.Height()) / 2)));
}

void cViewPort2::Resize(int width, int height) {
  // A zero or negative size leaves the existing bitmap and transform in use.
  if (width <= 0 || height <= 0) return;
  bitmap.Create(width, height);
  // The transform holds half the bitmap size, so it has to be rebuilt after the bitmap changes.
  UpdateTransform();
}

cVec2 cViewPort2::WorldToScreen(const cVec2& p) const {
  const cVec3 r = cVec3MulMat3(cVec3(p.x, p.y, 1), transform);
  return {r.x, r.y};
}

cVec2 cViewPort2::ScreenToWorld(float x, float y) const {
  cMat3 inverse;
  if (!cMat3Invert(transform, inverse)) return {0, 0};
  const cVec3 r = cVec3MulMat3(cVec3(x, y, 1), inverse);
  return {r.x, r.y};
}

void cViewPort2::Pan(int dx, int dy) {
  // Subtracting two converted points cancels the translation and leaves the drag in world units.
  // At zoom 2 a drag of 10 pixels to the right lowers pan.x by 5, so the drawing follows the
  // cursor.
  const cVec2 a = ScreenToWorld(0, 0), b = ScreenToWorld(static_cast<float>(dx), static_cast<float>(dy));
  pan -= b - a;
  UpdateTransform();
}

void cViewPort2::Zoom(int a, int b) {
  // Both drag directions add up, and 300 pixels change the zoom by 1. A drag of 20 right and 10
  // down adds 0.1.
  zoom += static_cast<float>(a + b) / 300.0f;
  if (zoom <= 0.1f) zoom = 0.1f;
  if (zoom >= 10) zoom = 10;
  UpdateTransform();
}

// The smaller ratio wins so that both extents fit. A 640 x 480 bitmap with margin 20 leaves 600 x
// 440, so a 100 x 100 box gets min(6, 4.4) = 4.4. A box flat on both axes keeps the current zoom
// and is just centred. The 0.1..10 limits are not applied here but by the next Zoom call.
void cViewPort2::FitBounds(const cBounds& box, int margin) {
  const float w = static_cast<float>(bitmap.Width() - 2 * margin), h = static_cast<float>(bitmap.Height() - 2 * margin);
  const float ex = box.max.x - box.min.x, ey = box.max.y - box.min.y;
  const bool hasX = std::fabs(ex) > 0.001f, hasY = std::fabs(ey) > 0.001f;
  if (hasX && hasY)
    zoom = std::fmin(w / ex, h / ey);
  else if (hasX)
    zoom = w / ex;
  else if (hasY)
    zoom = h / ey;
  pan = cVec2((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2);
  UpdateTransform();
}

bool cViewPort2::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      if (wParam != 0x24) return false;
      ResetView();
      return true;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // A negative key state means the key is held down. A right press without Alt starts nothing
      // and is reported as unhandled unless a drag is already running.
      if (message == WM_RBUTTONDOWN && platform::GetKeyState(VK_MENU) < 0) gZooming = true;
      if (message == WM_MBUTTONDOWN) gPanning = true;
      if (!gPanning && !gZooming) return false;
      gLast = lParam;
      // Capture keeps the moves and the button release coming to this window when the cursor
      // leaves it.
      platform::SetCapture(window);
      return true;
    case WM_MOUSEMOVE: {
      if (!gPanning && !gZooming) return false;
      // The macros extract signed coordinates, which matters because captured moves left of or
      // above the window are negative.
      const int dx = GET_X_LPARAM(lParam) - GET_X_LPARAM(gLast), dy = GET_Y_LPARAM(lParam) - GET_Y_LPARAM(gLast);
      if (gPanning)
        Pan(dx, dy);
      else
        Zoom(dx, dy);
      gLast = lParam;
      return true;
    }
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      if (!gPanning && !gZooming) return false;
      platform::ReleaseCapture();
      // Releasing either button ends both kinds of drag.
      gPanning = gZooming = false;
      return true;
    case WM_MOUSEWHEEL:
      // One standard wheel notch is 120, so it passes 24 and changes the zoom by 0.08.
      Zoom(GET_WHEEL_DELTA_WPARAM(wParam) / 5, 0);
      return true;
    default:
      return false;
  }
}

void cViewPort2::DrawLine(const cVec2& a, const cVec2& b, const cColor& colour) {
  const cVec2 p = WorldToScreen(a), q = WorldToScreen(b);
  bitmap.DrawLine(ToPixel(p.x), ToPixel(p.y), ToPixel(q.x), ToPixel(q.y), cRgbFromColor(colour));
}

// The points are opposite corners in any order; the other two corners mix their pixel coordinates,
// which works because the transform does not rotate.
void cViewPort2::DrawRect(const cVec2& a, const cVec2& b, const cColor& colour) {
  const cVec2 p = WorldToScreen(a), q = WorldToScreen(b);
  const int ax = ToPixel(p.x), ay = ToPixel(p.y), bx = ToPixel(q.x), by = ToPixel(q.y);
  const cRgb c = cRgbFromColor(colour);
  bitmap.DrawLine(ax, ay, bx, ay, c);
  bitmap.DrawLine(ax, ay, ax, by, c);
  bitmap.DrawLine(bx, by, bx, ay, c);
  bitmap.DrawLine(bx, by, ax, by, c);
}

// A world radius is scaled by the length of the transformed x offset, which is radius times zoom,
// and is at least one pixel. Adding 0.5 rounds: radius 3 at zoom 1.5 gives 4.5 and then 5. A pixel
// radius skips the scaling and the minimum.
int cViewPort2::PixelRadius(float radius, bool worldRadius) const {
  float r = radius;
  if (worldRadius) {
    r = cVec2(radius * transform.m[0][0], radius * transform.m[0][1]).Length();
    if (r < 1) r = 1;
  }
  return ToPixel(r + 0.5f);
}

void cViewPort2::DrawCircle(const cVec2& centre, float radius, const cColor& colour, bool worldRadius) {
  const cVec2 c = WorldToScreen(centre);
  bitmap.DrawCircle(ToPixel(c.x), ToPixel(c.y), PixelRadius(radius, worldRadius), colour);
}

void cViewPort2::DrawRound(const cVec2& centre, float radius, const cColor& colour, bool worldRadius) {
  const cVec2 c = WorldToScreen(centre);
  bitmap.FillDisc(ToPixel(c.x), ToPixel(c.y), PixelRadius(radius, worldRadius), colour);
}

void cViewPort2::DrawSphere(const cVec2& centre, float radius, const cColor& colour, bool worldRadius) {
  const cVec2 c = WorldToScreen(centre);
  bitmap.FillShadedDisc(ToPixel(c.x), ToPixel(c.y), PixelRadius(radius, worldRadius), colour);
}

void cViewPort2::DrawTriangle(const cVec2& a, const cVec2& b, const cVec2& c, const cColor& colour) {
  const cVec2 pa = WorldToScreen(a);
  cVec2 pb = WorldToScreen(b), pc = WorldToScreen(c);
  const float area = ((pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x)) / 2;
  // With y pointing down, a positive area means clockwise on screen. Swapping two corners gives
  // FillTriangle the same winding whatever order the caller used.
  if (area > 0) std::swap(pb, pc);
  const float A[2] = {pa.x, pa.y}, B[2] = {pb.x, pb.y}, C[2] = {pc.x, pc.y};
  bitmap.FillTriangle(A, B, C, cRgbFromColor(colour));
}

void cViewPort2::DrawStr(const char* text, const cVec2& position) {
  const cVec2 p = WorldToScreen(position);
  bitmap.DrawText(text, ToPixel(p.x), ToPixel(p.y));
}

void cViewPort2::DrawStrCentered(const char* text, const cVec2& position) {
  const cVec2 p = WorldToScreen(position);
  bitmap.DrawTextCentered(text, ToPixel(p.x), ToPixel(p.y));
}

void cViewPort2::BatchRect::Draw(cViewPort2& v) { v.DrawRect(a, b, colour); }
void cViewPort2::BatchCircle::Draw(cViewPort2& v) { v.DrawCircle(centre, radius, colour, worldRadius); }
void cViewPort2::BatchRound::Draw(cViewPort2& v) { v.DrawRound(centre, radius, colour, worldRadius); }
void cViewPort2::BatchSphere::Draw(cViewPort2& v) { v.DrawSphere(centre, radius, colour, worldRadius); }
void cViewPort2::BatchLine::Draw(cViewPort2& v) { v.DrawLine(a, b, colour); }
void cViewPort2::BatchStr::Draw(cViewPort2& v) { v.DrawStr(text.c_str(), position); }
void cViewPort2::BatchStrCentered::Draw(cViewPort2& v) { v.DrawStrCentered(text.c_str(), position); }

// Takes ownership of the shape and deletes it if it cannot be stored. The range checks come first
// so that a bad layer does not index the array.
void cViewPort2::AddShape(BatchShape* shape, int layer) {
  if (layer < 0 || layer >= kBatchLayers || layers[layer].Add(shape) < 0) delete shape;
}

void cViewPort2::AddRect(const cVec2& a, const cVec2& b, const cColor& colour, int layer) {
  auto* s = new BatchRect;
  s->colour = colour;
  s->a = a;
  s->b = b;
  AddShape(s, layer);
}

namespace {
// T must have the fields of BatchCircle. The new shape belongs to the caller until AddShape takes
// it.
template <class T>
T* MakeCircle(const cVec2& centre, float radius, const cColor& colour, bool worldRadius) {
  auto* s = new T;
  s->colour = colour;
  s->centre = centre;
  s->radius = radius;
  s->worldRadius = worldRadius;
  return s;
}
}  // namespace

void cViewPort2::AddCircle(const cVec2& centre, float radius, const cColor& colour, bool worldRadius, int layer) {
  AddShape(MakeCircle<BatchCircle>(centre, radius, colour, worldRadius), layer);
}
void cViewPort2::AddRound(const cVec2& centre, float radius, const cColor& colour, bool worldRadius, int layer) {
  AddShape(MakeCircle<BatchRound>(centre, radius, colour, worldRadius), layer);
}
void cViewPort2::AddSphere(const cVec2& centre, float radius, const cColor& colour, bool worldRadius, int layer) {
  AddShape(MakeCircle<BatchSphere>(centre, radius, colour, worldRadius), layer);
}

void cViewPort2::AddLine(const cVec2& a, const cVec2& b, const cColor& colour, int layer) {
  auto* s = new BatchLine;
  s->colour = colour;
  s->a = a;
  s->b = b;
  AddShape(s, layer);
}

void cViewPort2::AddStr(const char* text, const cVec2& position, int layer) {
  auto* s = new BatchStr;
  s->text = text;
  s->position = position;
  AddShape(s, layer);
}

void cViewPort2::AddStrCentered(const char* text, const cVec2& position, int layer) {
  auto* s = new BatchStrCentered;
  s->text = text;
  s->position = position;
  AddShape(s, layer);
}

// Later layers paint over earlier ones. Drawing does not remove the shapes, so they appear again
// on the next call until ClearBatches.
void cViewPort2::DrawBatches() {
  for (auto& l : layers)
    for (BatchShape* s : l) s->Draw(*this);
}

void cViewPort2::ClearBatches() {
  for (auto& l : layers) {
    // The lists hold raw owning pointers, so each shape is deleted before Clear drops the
    // pointers.
    for (BatchShape* s : l) delete s;
    l.Clear();
  }
}

}  // namespace comms
