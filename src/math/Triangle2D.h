// Triangle2D: a triangle in a plane (texture space, screen space), three Vector2D corners p0, p1, p2 stored
// as six floats x0, y0, x1, y1, x2, y2; the default constructor leaves them unset. BaryCoords gives the
// barycentric weights of a 2D point against a triangle.
#pragma once
#include "math/Vector2D.h"
#include "math/Vector3D.h"

class Triangle2D {
 public:
  Vector2D p0, p1, p2;

  Triangle2D() = default;
  constexpr Triangle2D(float x0, float y0, float x1, float y1, float x2, float y2)
      : p0(x0, y0), p1(x1, y1), p2(x2, y2) {}

  Vector2D GetCenter() const { return Vector2D((p0.x + p1.x + p2.x) / 3, (p0.y + p1.y + p2.y) / 3); }
  // x, y = the smallest coordinates; w, h = the extents.
  void GetAABB(float& x, float& y, float& w, float& h) const;
  // The unsigned area (the same for both windings).
  float Area() const;

  Triangle2D& operator*=(float s);
  Triangle2D& operator/=(float s) { return *this *= 1.0f / s; }
  Triangle2D& operator+=(const Vector2D& v);
  Triangle2D& operator-=(const Vector2D& v);
  // Moves each corner by d along the unit vector from the centroid to it (d < 0 shrinks).
  void Extrude(float d);

  // Comparator for sorting Vector2D values by ascending x, then ascending y: -1, 1 or 0.
  static int SortByXY(const Vector2D& a, const Vector2D& b);

  Vector3D CalcBaryCoords(const Vector2D& p) const;
};

// The weights (wa, wb, wc) of p against the triangle a b c, with no degeneracy test (a degenerate triangle
// gives non-finite weights).
Vector3D BaryCoords(float ax, float ay, float bx, float by, float cx, float cy, float px, float py);
// The same; false (out untouched) when the triangle is degenerate (abs(det) < 1e-11).
bool BaryCoords(float ax, float ay, float bx, float by, float cx, float cy, float px, float py, Vector3D& out);
// In double precision; false (outputs untouched) when abs(det), rounded to a float, is below 1e-16.
bool BaryCoords(double ax, double ay, double bx, double by, double cx, double cy, double px, double py, double& wa,
                double& wb, double& wc);
