// Rct: a 2D rectangle of four floats x (left), y (top), w (width), h (height) in screen-like coordinates:
// x grows to the right, y downward, the right edge is x + w and the bottom edge y + h. Widget bounds, clip
// windows, viewports, texture sub-rectangles. Only the four-float constructor and SetPositiveDimensions
// normalise negative sizes. The default constructor gives (0, 0, 0, 0).
#pragma once
#include <cmath>

#include "math/Vector2D.h"

class Rct {
 public:
  float x, y, w, h;

  constexpr Rct() : x(0), y(0), w(0), h(0) {}
  constexpr Rct(float pw, float ph) : x(0), y(0), w(pw), h(ph) {}
  // A square.
  constexpr Rct(float px, float py, float side) : x(px), y(py), w(side), h(side) {}
  // Negative sizes are turned around so the rectangle covers the same region.
  constexpr Rct(float px, float py, float pw, float ph) : x(px), y(py), w(pw), h(ph) { SetPositiveDimensions(); }

  void Zero() { x = y = w = h = 0.0f; }
  void Copy(const Rct& r) { *this = r; }
  void Set(float px, float py, float pw, float ph) {
    x = px;
    y = py;
    w = pw;
    h = ph;
  }
  constexpr void SetPositiveDimensions() {
    if (w < 0) {
      x += w;
      w = -w;
    }
    if (h < 0) {
      y += h;
      h = -h;
    }
  }

  float r() const { return x + w; }
  float b() const { return y + h; }
  float GetRight() const { return x + w; }
  float GetBottom() const { return y + h; }
  float GetCenterX() const { return x + w * 0.5f; }
  float GetCenterY() const { return y + h * 0.5f; }
  // w/h; 1 when both sizes are below 1e-11.
  float GetAspect() const {
    if (std::fabs(w) < 1e-11f && std::fabs(h) < 1e-11f) return 1.0f;
    return w / h;
  }
  float MaxSide() const { return w > h ? w : h; }

  bool operator==(const Rct& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
  Rct& operator*=(float s) {
    x *= s;
    y *= s;
    w *= s;
    h *= s;
    return *this;
  }
  Rct& operator/=(float s) { return *this *= 1.0f / s; }
  Rct& operator+=(const Vector2D& v) {
    x += v.x;
    y += v.y;
    return *this;
  }
  Rct& operator+=(const Rct& o) {
    x += o.x;
    y += o.y;
    w += o.w;
    h += o.h;
    return *this;
  }

  // Edges inside.
  bool PtIn(float px, float py) const { return x <= px && px <= x + w && y <= py && py <= y + h; }
  // Edges outside.
  bool PtInStrict(float px, float py) const { return x < px && px < x + w && y < py && py < y + h; }
  // The left and top edges may coincide, the right and bottom edges may not.
  bool IsRectInside(float rx, float ry, float rw, float rh) const {
    return x <= rx && x + w > rx + rw && y <= ry && y + h > ry + rh;
  }
  // Rectangles that only touch are not outside each other.
  bool IsOutside(const Rct& o) const { return o.x > x + w || x > o.x + o.w || o.y > y + h || y > o.y + o.h; }
  bool Overlap(const Rct& o) const { return !IsOutside(o) && !o.IsOutside(*this); }

  // Clips o to this rectangle on whole-pixel edges; true when o is not empty afterwards.
  bool Clip(Rct& o) const;
  // Clips the segment p0-p1 to this rectangle; true when a part of it lies inside, with the ends moved onto it.
  bool ClipSegment(Vector2D& p0, Vector2D& p1) const;
  // Clips a horizontal pixel span at row py (or a vertical one at column px) to the whole pixels inside.
  bool ClipHLine(float& x0, float& x1, float py) const;
  bool ClipVLine(float px, float& y0, float& y1) const;

  // Both grow the rectangle by a on every side (a negative a shrinks it).
  void Inflate(float a) {
    x -= a;
    y -= a;
    w += 2 * a;
    h += 2 * a;
  }
  void Deflate(float a) { Inflate(a); }
  // Insets the rectangle by the four amounts.
  void Inflate(float top, float right, float bottom, float left) {
    x += left;
    y += top;
    w -= left + right;
    h -= top + bottom;
  }
  // The largest rectangle of this aspect that fits into o, centred in o.
  void FitInto(const Rct& o);
  // Keeps the size, centres in o.
  void CenterInto(const Rct& o) {
    x = o.x + (o.w - w) * 0.5f;
    y = o.y + (o.h - h) * 0.5f;
  }
  // The smallest rectangle containing both.
  void Union(const Rct& o);
  float Dist2ToPt(float px, float py) const;

  static const Rct unit, null;
};

inline const Rct Rct::unit{0.0f, 0.0f, 1.0f, 1.0f};
inline const Rct Rct::null{0.0f, 0.0f, 0.0f, 0.0f};
