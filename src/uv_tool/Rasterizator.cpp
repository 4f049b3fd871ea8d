/*
 * Turns a triangle into calls of the virtual PutCell, one scan line at a time. RasterizeTriangle
 * runs ScanTriangle twice with the corner cells between, and receivers read the shared EdgeFlag
 * during each call. RasterizeTextured feeds the same path, its cells going from PutCell through
 * Plot to PutColor.
 */
#include "uv_tool/Rasterizator.h"

#include <algorithm>
#include <cmath>

int32_t RasterDown(double value) { return int32_t(std::floor(value - 0.49999999999 + 0.5)); }

namespace {

// Attributes are carried as floats along edges and spans and truncated when reported.
struct ScanPoint {
  double x, y, attr;
};

}  // namespace

void Rasterizator::ScanTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2,
                                bool transposed) {
  const ScanPoint p[3] = {{v0.x, v0.y, double(v0.attr)}, {v1.x, v1.y, double(v1.attr)}, {v2.x, v2.y, double(v2.attr)}};
  const int32_t r0 = std::min({RasterDown(p[0].y), RasterDown(p[1].y), RasterDown(p[2].y)});
  const int32_t r1 = std::max({RasterDown(p[0].y), RasterDown(p[1].y), RasterDown(p[2].y)});
  for (int32_t r = r0; r <= r1; ++r) {
    // For corners (0, 0), (4, 0), (0, 4), row 0 has c = 0.5 and crossings at x = 3.5 and 0: cells
    // 0 to 3 when Margin is 0.
    const double c = r + 0.5;
    double left = 100000000.0, right = -100000000.0, leftAttr = 0, rightAttr = 0;
    for (int e = 0; e < 3; ++e) {
      const ScanPoint& s = p[e];
      const ScanPoint& t = p[(e + 1) % 3];
      // A level edge (s.y == t.y) passes neither test, so the division for k never has a zero
      // divisor.
      const bool crosses = (c >= s.y && t.y > c) || (c <= s.y && c > t.y);
      if (!crosses) continue;
      const double k = (c - s.y) / (t.y - s.y);
      const double x = s.x + (t.x - s.x) * k;
      const double a = s.attr + (t.attr - s.attr) * k;
      if (x < left) {
        left = x;
        leftAttr = a;
      }
      if (x > right) {
        right = x;
        rightAttr = a;
      }
    }
    // No edge met this centre, as for a triangle between y = 0.1 and 0.4.
    if (right < left) continue;
    const int32_t j0 = RasterDown(left - Margin), j1 = RasterDown(right + Margin);
    for (int32_t j = j0; j <= j1; ++j) {
      EdgeFlag = j == j0 || j == j1;
      const double centre = j + 0.5;
      double a;
      // Beyond a crossing the end's attribute is held, not extrapolated; when left == right one of
      // these two branches is taken, which avoids dividing by zero.
      if (centre <= left)
        a = leftAttr;
      else if (centre >= right)
        a = rightAttr;
      else
        a = leftAttr + (rightAttr - leftAttr) * (centre - left) / (right - left);
      if (transposed)
        PutCell(r, j, int32_t(a));
      else
        PutCell(j, r, int32_t(a));
    }
  }
}

void Rasterizator::RasterizeTriangle(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2) {
  EdgeFlag = false;
  ScanTriangle(v0, v1, v2, false);
  EdgeFlag = true;
  for (const RasterVertex* v : {&v0, &v1, &v2}) PutCell(RasterDown(v->x), int32_t(std::floor(v->y)), v->attr);
  EdgeFlag = false;
  const RasterVertex s0{v0.y, v0.x, v0.attr}, s1{v1.y, v1.x, v1.attr}, s2{v2.y, v2.x, v2.attr};
  ScanTriangle(s0, s1, s2, true);
  EdgeFlag = false;
}

void TextureRasterisator::RasterizeTextured(const TexRasterVertex& v0, const TexRasterVertex& v1,
                                            const TexRasterVertex& v2, int32_t /*texture*/) {
  // Stored before the scan, so a PutColor override can read the current corners.
  Dest[0] = v0;
  Dest[1] = v1;
  Dest[2] = v2;
  SamplerIndex = -1;
  Footprint = 1;
  RasterizeTriangle({v0.x, v0.y, v0.attr}, {v1.x, v1.y, v1.attr}, {v2.x, v2.y, v2.attr});
}

void TextureRasterisator::Plot(int32_t x, int32_t y, int32_t attr) { PutColor(x, y, attr, 0xFF00FF00u); }
