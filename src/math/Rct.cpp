/*
 * Clips rectangles, segments and pixel spans against a rectangle, and fits, merges and measures
 * rectangles. The clip methods write the result into their arguments and return whether something
 * remains, while FitInto and Union change the rectangle itself.
 */
#include "math/Rct.h"

#include <algorithm>
#include <cmath>

namespace {
// Truncation toward zero (whole pixels).
inline float Trunc(float v) { return std::trunc(v); }

// Outcodes of the segment clip: below, above, right of, left of the rectangle.
enum : int { kBottom = 1, kTop = 2, kRight = 4, kLeft = 8 };
}  // namespace

bool Rct::Clip(Rct& o) const {
  // The far edges must be taken before o.x and o.y move, or the clipped part would be added back.
  // Clipping (5, 5, 10, 10) to (0, 0, 10, 10) leaves a width of 10 - 5 = 5.
  float right = Trunc(o.x + o.w);
  float bottom = Trunc(o.y + o.h);
  if (Trunc(x) > o.x) o.x = x;
  if (Trunc(y) > o.y) o.y = y;
  right = std::min(right, Trunc(x + w));
  bottom = std::min(bottom, Trunc(y + h));
  o.w = std::max(right - o.x, 0.0f);
  o.h = std::max(bottom - o.y, 0.0f);
  return o.w > 0 && o.h > 0;
}

bool Rct::ClipSegment(Vector2D& p0, Vector2D& p1) const {
  const float left = x, right = x + w, top = y, bottom = y + h;
  auto code = [&](const Vector2D& p) {
    int c = 0;
    if (p.y > bottom) c |= kBottom;
    if (p.y < top) c |= kTop;
    if (p.x > right) c |= kRight;
    if (p.x < left) c |= kLeft;
    return c;
  };
  // Each move puts one end exactly on an edge; a handful of moves always settles the ends, the bound only
  // guards against rounding that keeps pushing an end across a corner.
  for (int step = 0; step < 16; ++step) {
    const int c0 = code(p0), c1 = code(p1);
    // Both ends lie beyond the same edge, so no part can be inside. An end may already have been
    // moved by then.
    if (c0 & c1) return false;
    if (!(c0 | c1)) return true;
    Vector2D& m = c0 ? p0 : p1;
    const Vector2D& a = c0 ? p1 : p0;
    const int c = c0 ? c0 : c1;
    if (c & (kBottom | kTop)) {
      const float e = (c & kBottom) ? bottom : top;
      // The divisor is not zero: m is beyond this edge and a is not, since they share no outcode.
      m = Vector2D(a.x + (e - a.y) * (m.x - a.x) / (m.y - a.y), e);
    } else {
      const float e = (c & kRight) ? right : left;
      m = Vector2D(e, a.y + (e - a.x) * (m.y - a.y) / (m.x - a.x));
    }
  }
  return false;
}

bool Rct::ClipHLine(float& x0, float& x1, float py) const {
  if (py < y || py >= y + h) return false;
  const float last = Trunc(x + w - 1);
  // A span wholly to one side collapses onto one pixel and reports false: with x = 0 and w = 10,
  // 12..20 becomes 9..9.
  x0 = std::min(std::max(x0, x), last);
  x1 = std::min(std::max(x1, x), last);
  return x0 != x1;
}

bool Rct::ClipVLine(float px, float& y0, float& y1) const {
  if (px < x || px >= x + w) return false;
  const float last = Trunc(y + h - 1);
  y0 = std::min(std::max(y0, y), last);
  y1 = std::min(std::max(y1, y), last);
  return y0 != y1;
}

void Rct::FitInto(const Rct& o) {
  // Read before w and h are overwritten. A 2 x 1 shape in a 100 x 100 square is limited by width:
  // 100 x 50, moved down by 25.
  const float a = GetAspect();
  if (o.GetAspect() > a) {
    h = o.h;
    w = a * h;
    x = o.x + (o.w - w) / 2;
    y = o.y;
  } else {
    w = o.w;
    h = w / a;
    x = o.x;
    y = o.y + (o.h - h) / 2;
  }
}

void Rct::Union(const Rct& o) {
  // Empty rectangles get no special treatment: a zero one still pulls the result out to the
  // origin.
  const float nx = std::min(x, o.x), ny = std::min(y, o.y);
  const float nr = std::max(x + w, o.x + o.w), nb = std::max(y + h, o.y + o.h);
  x = nx;
  y = ny;
  w = nr - nx;
  h = nb - ny;
}

// Squared distance to the nearest point, 0 inside or on an edge. From (0, 0, 10, 10) to (13, 14)
// it is 9 + 16 = 25.
float Rct::Dist2ToPt(float px, float py) const {
  float dx = 0, dy = 0;
  if (px < x)
    dx = x - px;
  else if (px > x + w)
    dx = px - (x + w);
  if (py < y)
    dy = y - py;
  else if (py > y + h)
    dy = py - (y + h);
  return dx * dx + dy * dy;
}
