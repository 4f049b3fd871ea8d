// cBitmap drawing: lines, circles and discs, triangles and depth-tested convex polygons.
//
// Points given as floats are truncated toward zero to pixels. The half-space triangle fill works in 28.4
// fixed point with a top-left fill rule (an edge constant is raised by 1 where DY < 0, or DY = 0 and
// DX > 0), so triangles sharing an edge never both draw its pixels; it fills only corners that run
// clockwise on the screen ((b - a) x (c - a) < 0 with y down). Edge values are kept in 64 bits, and every
// loop is limited to the picture first, so far-off or huge coordinates cost nothing and draw nothing.
// Non-finite coordinates draw nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "comms/cBitmap.h"
#include "comms/cMesh.h"

namespace comms {

namespace {

bool Finite(float v) { return std::isfinite(v); }

// trunc(v) for a finite v, limited to a range no loop here could use further.
int ToPixel(float v) {
  if (v > 1e9f) return 1000000000;
  if (v < -1e9f) return -1000000000;
  return static_cast<int>(v);
}

// The three edge functions of a triangle in 28.4 fixed point at pixel (x, y).
struct Edges {
  int64_t dx[3], dy[3], c[3];
  int64_t Value(int k, int64_t x, int64_t y) const { return c[k] + dx[k] * (16 * y) - dy[k] * (16 * x); }
  bool Inside(int64_t x, int64_t y) const { return Value(0, x, y) > 0 && Value(1, x, y) > 0 && Value(2, x, y) > 0; }
};

// False when nothing can be drawn; otherwise the edges and the pixel bounds [minx, maxx) x [miny, maxy)
// within the picture.
bool SetupTriangle(const float* a, const float* b, const float* c, int width, int height, Edges* e, int* minx,
                   int* maxx, int* miny, int* maxy) {
  const float* p[3] = {a, b, c};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    if (!Finite(p[i][0]) || !Finite(p[i][1]) || std::fabs(p[i][0]) > 1e8f || std::fabs(p[i][1]) > 1e8f) return false;
    X[i] = static_cast<int64_t>(p[i][0] * 16.0f);
    Y[i] = static_cast<int64_t>(p[i][1] * 16.0f);
  }
  for (int k = 0; k < 3; ++k) {
    const int n = (k + 1) % 3;
    e->dx[k] = X[k] - X[n];
    e->dy[k] = Y[k] - Y[n];
    e->c[k] = e->dy[k] * X[k] - e->dx[k] * Y[k];
    if (e->dy[k] < 0 || (e->dy[k] == 0 && e->dx[k] > 0)) e->c[k] += 1;
  }
  const int64_t x0 = (std::min({X[0], X[1], X[2]}) + 15) >> 4, x1 = (std::max({X[0], X[1], X[2]}) + 15) >> 4;
  const int64_t y0 = (std::min({Y[0], Y[1], Y[2]}) + 15) >> 4, y1 = (std::max({Y[0], Y[1], Y[2]}) + 15) >> 4;
  *minx = static_cast<int>(std::max<int64_t>(x0, 0));
  *maxx = static_cast<int>(std::min<int64_t>(x1, width));
  *miny = static_cast<int>(std::max<int64_t>(y0, 0));
  *maxy = static_cast<int>(std::min<int64_t>(y1, height));
  return *minx < *maxx && *miny < *maxy;
}

}  // namespace

void cBitmap::DrawLine(int x0, int y0, int x1, int y1, const cRgb& c) {
  const int64_t dx = std::llabs(int64_t(x1) - x0), dy = std::llabs(int64_t(y1) - y0);
  const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  int x = x0, y = y0;
  SetPixel(x, y, c);
  if (dx < dy) {
    int64_t d = 2 * dx - dy;
    for (int64_t i = 1; i <= dy; ++i) {
      y += sy;
      if (d > 0) x += sx;
      SetPixel(x, y, c);
      d += d <= 0 ? 2 * dx : 2 * (dx - dy);
    }
  } else {
    int64_t d = 2 * dy - dx;
    for (int64_t i = 1; i <= dx; ++i) {
      x += sx;
      if (d > 0) y += sy;
      SetPixel(x, y, c);
      d += d <= 0 ? 2 * dy : 2 * (dy - dx);
    }
  }
}

void cBitmap::DrawLineF(const float* p0, const float* p1, const cRgb& c) {
  if (!Finite(p0[0]) || !Finite(p0[1]) || !Finite(p1[0]) || !Finite(p1[1])) return;
  DrawLine(ToPixel(p0[0]), ToPixel(p0[1]), ToPixel(p1[0]), ToPixel(p1[1]), c);
}

void cBitmap::DrawCircle(int cx, int cy, int r, const cColor& colour) {
  if (r < 0) return;
  const cRgb c = cRgbFromColor(colour);
  const int64_t q = int64_t(r) * r;
  int64_t A = 0, B = -4 * q * r, D = 2 * q * r - 3 * q;
  int x = 0, y = r;
  const int n = static_cast<int>(r / 1.414213562373);
  SetPixel(cx, cy + r, c);
  SetPixel(cx, cy - r, c);
  SetPixel(cx + r, cy, c);
  SetPixel(cx - r, cy, c);
  for (int i = 0; i < n; ++i) {
    x += 1;
    if (D >= 0) {
      D += A - 6 * q;
    } else {
      y -= 1;
      D += A - B - 10 * q;
      B += 4 * q;
    }
    A -= 4 * q;
    const int px[8] = {cx + x, cx - x, cx + x, cx - x, cx + y, cx - y, cx + y, cx - y};
    const int py[8] = {cy + y, cy + y, cy - y, cy - y, cy + x, cy + x, cy - x, cy - x};
    for (int k = 0; k < 8; ++k) SetPixel(px[k], py[k], c);
  }
}

namespace {

// The eight symmetric points of a disc walk; `shade` maps the walk value s to the colour.
template <class ColourOf>
void DiscWalk(cBitmap& bm, int cx, int cy, int r, ColourOf colourOf) {
  if (r < 0) return;
  const int64_t rr = int64_t(r) * r;
  for (int64_t i = 0; i <= r; ++i)
    for (int64_t j = 0; j <= i; ++j) {
      const int64_t s = i * i + j * j + j;
      if (!(s < rr)) break;
      const cRgb c = colourOf(s, rr);
      const int I = static_cast<int>(i), J = static_cast<int>(j);
      bm.SetPixel(cx + I, cy + J, c);
      bm.SetPixel(cx - I, cy + J, c);
      bm.SetPixel(cx + I, cy - J, c);
      bm.SetPixel(cx - I, cy - J, c);
      bm.SetPixel(cx + J, cy + I, c);
      bm.SetPixel(cx - J, cy + I, c);
      bm.SetPixel(cx + J, cy - I, c);
      bm.SetPixel(cx - J, cy - I, c);
    }
}

}  // namespace

void cBitmap::FillDisc(int cx, int cy, int r, const cColor& colour) {
  const cRgb c = cRgbFromColor(colour);
  DiscWalk(*this, cx, cy, r, [&](int64_t, int64_t) { return c; });
}

void cBitmap::FillShadedDisc(int cx, int cy, int r, const cColor& colour) {
  DiscWalk(*this, cx, cy, r, [&](int64_t s, int64_t rr) {
    const float k = 1.0f - static_cast<float>(s * 256 / rr) / 512.0f;
    return cRgbFromColor(colour * k);
  });
}

void cBitmap::FillTriangle(const float* a, const float* b, const float* c, const cRgb& colour) {
  Edges e;
  int minx, maxx, miny, maxy;
  if (!pixels || !SetupTriangle(a, b, c, info.width, info.height, &e, &minx, &maxx, &miny, &maxy)) return;
  // Edge values stepped along rows and columns.
  int64_t row[3];
  for (int k = 0; k < 3; ++k) row[k] = e.Value(k, minx, miny);
  for (int y = miny; y < maxy; ++y) {
    int64_t v[3] = {row[0], row[1], row[2]};
    for (int x = minx; x < maxx; ++x) {
      if (v[0] > 0 && v[1] > 0 && v[2] > 0) SetPixel(x, y, colour);
      for (int k = 0; k < 3; ++k) v[k] -= 16 * e.dy[k];
    }
    for (int k = 0; k < 3; ++k) row[k] += 16 * e.dx[k];
  }
}

void cBitmap::FillTriangleBlocks(const float* a, const float* b, const float* c, const cRgb& colour) {
  Edges e;
  int minx, maxx, miny, maxy;
  if (!pixels || !SetupTriangle(a, b, c, info.width, info.height, &e, &minx, &maxx, &miny, &maxy)) return;
  constexpr int q = 8;
  for (int by = miny & ~(q - 1); by < maxy; by += q)
    for (int bx = minx & ~(q - 1); bx < maxx; bx += q) {
      const int64_t cxs[4] = {bx, bx + q - 1, bx, bx + q - 1}, cys[4] = {by, by, by + q - 1, by + q - 1};
      bool skip = false;
      int inside = 0;
      for (int k = 0; k < 3 && !skip; ++k) {
        int pass = 0;
        for (int i = 0; i < 4; ++i) pass += e.Value(k, cxs[i], cys[i]) > 0;
        if (pass == 0) skip = true;
        inside += pass;
      }
      if (skip) continue;
      const int x0 = std::max(bx, minx), x1 = std::min(bx + q, maxx);
      const int y0 = std::max(by, miny), y1 = std::min(by + q, maxy);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
          if (inside == 12 || e.Inside(x, y)) SetPixel(x, y, colour);
    }
}

void cBitmap::FillSquare(const float* p, float size, const cRgb& colour) {
  const float p1[2] = {p[0] + size, p[1] + size};
  const float p2[2] = {p[0] + size, p[1]};
  const float p3[2] = {p[0], p[1] + size};
  FillTriangle(p, p1, p2, colour);
  FillTriangle(p, p3, p1, colour);
}

void cBitmap::FillTriangleDepth(const float* a, const float* b, const float* c, const cRgb& colour, int32_t* depth) {
  if (!pixels || !depth) return;
  struct P {
    int64_t x, y, z;
  };
  const float* src[3] = {a, b, c};
  P p[3];
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k)
      if (!Finite(src[i][k])) return;
    p[i] = {ToPixel(src[i][0]), ToPixel(src[i][1]), ToPixel(src[i][2])};
  }
  if (p[0].y > p[1].y) std::swap(p[0], p[1]);
  if (p[0].y > p[2].y) std::swap(p[0], p[2]);
  if (p[1].y > p[2].y) std::swap(p[1], p[2]);
  const P &t = p[0], &m = p[1], &bt = p[2];
  if (t.y == bt.y) return;
  const int64_t yFrom = std::max<int64_t>(t.y, 0), yTo = std::min<int64_t>(bt.y, info.height - 1);
  for (int64_t y = yFrom; y <= yTo; ++y) {
    int64_t xl = (y - t.y) * (bt.x - t.x) / (bt.y - t.y) + t.x;
    int64_t zl = (y - t.y) * (bt.z - t.z) / (bt.y - t.y) + t.z;
    int64_t xr, zr;
    if (y < m.y) {
      xr = (y - t.y) * (m.x - t.x) / (m.y - t.y) + t.x;
      zr = (y - t.y) * (m.z - t.z) / (m.y - t.y) + t.z;
    } else if (m.y == bt.y) {
      xr = m.x;
      zr = m.z;
    } else {
      xr = (y - m.y) * (bt.x - m.x) / (bt.y - m.y) + m.x;
      zr = (y - m.y) * (bt.z - m.z) / (bt.y - m.y) + m.z;
    }
    if (xr < xl) {
      std::swap(xl, xr);
      std::swap(zl, zr);
    }
    for (int64_t x = std::max<int64_t>(xl, 0); x < std::min<int64_t>(xr, info.width); ++x) {
      const int64_t z = zl + (x - xl) * (zr - zl) / (xr - xl);
      int32_t& entry = depth[y * info.width + x];
      if (entry < z) {
        entry = static_cast<int32_t>(z);
        SetPixel(static_cast<int>(x), static_cast<int>(y), colour);
      }
    }
  }
}

void cBitmap::SetPixelDepth(int x, int y, const cRgb& c, float depth, float* buffer) {
  if (!pixels || !buffer || x < 0 || y < 0 || x >= info.width || y >= info.height) return;
  float& entry = buffer[int64_t(y) * info.width + x];
  if (depth <= entry) {
    entry = depth;
    SetPixel(x, y, c);
  }
}

void cBitmap::DrawSpanDepth(int x0, int x1, int y, float z0, float z1, const cRgb& c, float* buffer) {
  if (y < 0 || y >= info.height) return;
  if (x0 != x1) {
    const float k = (z1 - z0) / static_cast<float>(int64_t(x1) - x0);
    const int lo = std::max(std::min(x0, x1) + 1, 0), hi = std::min(std::max(x0, x1) - 1, info.width - 1);
    for (int x = lo; x <= hi; ++x) SetPixelDepth(x, y, c, z0 + static_cast<float>(int64_t(x) - x0) * k, buffer);
    SetPixelDepth(x0, y, c, z0, buffer);
    SetPixelDepth(x1, y, c, z1, buffer);
  } else {
    SetPixelDepth(x0, y, c, z0, buffer);
  }
}

namespace {

// Walks the rows of a convex polygon of (x, y, depth) points with one extra value per point (or none),
// calling span(row, x0, x1, z0, z1, v0, v1) for the first two edge crossings of each row in the picture.
template <class Span>
void PolygonRows(const float* pts, const float* values, int n, int height, Span span) {
  if (n < 2) return;
  // The truncated y of each point, worked out once (a polygon of the fills has a handful of corners).
  constexpr int kInline = 16;
  int inlineRows[kInline];
  std::vector<int> heapRows;
  int* iy = inlineRows;
  if (n > kInline) {
    heapRows.resize(static_cast<size_t>(n));
    iy = heapRows.data();
  }
  int ymin = 0, ymax = 0;
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k)
      if (!Finite(pts[3 * i + k])) return;
    if (values && !Finite(values[i])) return;
    iy[i] = ToPixel(pts[3 * i + 1]);
    if (i == 0 || iy[i] < ymin) ymin = iy[i];
    if (i == 0 || iy[i] > ymax) ymax = iy[i];
  }
  ymin = std::max(ymin, 0);
  ymax = std::min(ymax, height - 1);
  for (int r = ymin; r <= ymax; ++r) {
    int found = 0;
    float xs[2], zs[2], vs[2];
    for (int s = 0; s < n && found < 2; ++s) {
      const int e = s + 1 == n ? 0 : s + 1;
      const int ys = iy[s], ye = iy[e];
      if (ys == ye || !((ys <= r && r < ye) || (ye < r && r <= ys))) continue;
      const float* ps = pts + 3 * s;
      const float* pe = pts + 3 * e;
      const float f = static_cast<float>(r - ys) / static_cast<float>(ye - ys);
      xs[found] = ps[0] + (pe[0] - ps[0]) * f;
      zs[found] = ps[2] + (pe[2] - ps[2]) * f;
      vs[found] = values ? values[s] + (values[e] - values[s]) * f : 0;
      ++found;
    }
    if (found == 2) span(r, ToPixel(xs[0]), ToPixel(xs[1]), zs[0], zs[1], vs[0], vs[1]);
  }
}

}  // namespace

void cBitmap::FillPolygonDepth(const float* points, int n, const cRgb& c, float* buffer) {
  if (!pixels || !points || !buffer) return;
  PolygonRows(points, nullptr, n, info.height, [&](int r, int x0, int x1, float z0, float z1, float, float) {
    DrawSpanDepth(x0, x1, r, z0, z1, c, buffer);
  });
}

cColor cBitmap::ShadeColor(const cMaterial& m, float i) {
  return (m.Ambient + m.Diffuse * i + m.Specular * std::pow(i, m.Shininess)).Clamp();
}

void cBitmap::DrawSpanShaded(int x0, int x1, int y, float z0, float z1, float i0, float i1, const cMaterial& material,
                             float* buffer) {
  if (y < 0 || y >= info.height || !pixels || !buffer) return;
  // The same pixels as SetPixelDepth with the shade of each; the shade is worked out only for pixels that
  // pass the depth test (most of a dense mesh's pixels do not).
  auto plot = [&](int x, float z, float i) {
    if (x < 0 || x >= info.width) return;
    float& entry = buffer[int64_t(y) * info.width + x];
    if (!(z <= entry)) return;
    entry = z;
    SetPixel(x, y, cRgbFromColor(ShadeColor(material, i)));
  };
  if (x0 == x1) {
    plot(x0, z0, i0);
    return;
  }
  const float span = static_cast<float>(int64_t(x1) - x0);
  const float kz = (z1 - z0) / span, ki = (i1 - i0) / span;
  const int lo = std::max(std::min(x0, x1), 0), hi = std::min(std::max(x0, x1), info.width);
  for (int x = lo; x < hi; ++x) {
    const float off = static_cast<float>(int64_t(x) - x0);
    plot(x, z0 + off * kz, i0 + off * ki);
  }
}

void cBitmap::FillPolygonShaded(const float* points, const float* intensities, int n, const cMaterial& material,
                                float* buffer) {
  if (!pixels || !points || !intensities || !buffer) return;
  PolygonRows(points, intensities, n, info.height,
              [&](int r, int x0, int x1, float z0, float z1, float i0, float i1) {
                DrawSpanShaded(x0, x1, r, z0, z1, i0, i1, material, buffer);
              });
}

}  // namespace comms
