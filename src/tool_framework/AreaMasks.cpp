#include "tool_framework/AreaMasks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "math/Rct.h"
#include "model/PolyMesh.h"
#include "platform/win/Assert.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"

CurveBuffer AreaCurveBuffer;
ZChecker AreaZChecker;
float BorderWidth = 3.0f;

namespace {

// A ZChecker pixel that no visible surface covers.
constexpr float kNoSurface = 100000000.0f;

int32_t Truncate(float v) { return int32_t(v); }

}  // namespace

void CurveBuffer::Clear() {
  delete[] values;
  values = nullptr;
  x0 = y0 = width = height = 0;
}

float CurveBuffer::GetValue(int x, int y) const {
  const int i = x - x0, j = y - y0;
  if (!values || i < 0 || j < 0 || i >= width || j >= height) return 0.0f;
  return values[size_t(j) * size_t(width) + size_t(i)];
}

float CurveBuffer::SampleBilinear(float x, float y) const {
  // Rounded down, with the half a hair below 0.5 so that an exact integer stays itself.
  const int ix = int(std::lround(double(x) - 0.49999999999));
  const int iy = int(std::lround(double(y) - 0.49999999999));
  const float fx = x - float(ix), fy = y - float(iy);
  const float a = GetValue(ix, iy), b = GetValue(ix + 1, iy);
  const float c = GetValue(ix, iy + 1), d = GetValue(ix + 1, iy + 1);
  return a + (b - a) * fx + (c - a) * fy + (a + d - b - c) * fx * fy;
}

// Each column gathers the rows where the outline's edges cross it, taken 0.01 right of the column's left
// edge; the columns of an edge are half-open (x1 <= k < x2), so a vertical edge adds none and every column
// of a closed outline gets an even number. Between the first and second crossing, the third and fourth ...
// a pixel lies inside and holds its vertical distance to the nearer crossing.
void CurveBuffer::Build(const DynArray<Vector2D>& points, bool relax) {
  Clear();
  const int32_t n = points.GetAmount();
  if (n < 3) return;
  int32_t minX = 100000, minY = 100000, maxX = -100000, maxY = -100000;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t px = Truncate(points[i].x), py = Truncate(points[i].y);
    minX = std::min(minX, px), maxX = std::max(maxX, px);
    minY = std::min(minY, py), maxY = std::max(maxY, py);
  }
  x0 = minX - 2;
  y0 = minY - 2;
  width = maxX - minX + 4;
  height = maxY - minY + 4;
  values = new float[size_t(width) * size_t(height)]();

  std::vector<std::vector<float>> crossings(static_cast<size_t>(width));
  for (int32_t i = 0; i < n; ++i) {
    const Vector2D& a = points[i];
    const Vector2D& b = points[(i + 1) % n];
    int32_t x1 = Truncate(a.x - float(x0)), y1 = Truncate(a.y - float(y0));
    int32_t x2 = Truncate(b.x - float(x0)), y2 = Truncate(b.y - float(y0));
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    const float left = float(x1) - 0.01f, right = float(x2) - 0.01f;
    for (int32_t k = std::max(x1, 0); k < x2 && k < width; ++k)
      crossings[size_t(k)].push_back(float(y1) + (float(k) - left) * float(y2 - y1) / (right - left));
  }
  for (int32_t k = 0; k < width; ++k) {
    std::vector<float>& column = crossings[size_t(k)];
    if (column.empty()) continue;
    // Holds for every closed outline; a consistency check that needs no recovery.
    if ((column.size() & 1) != 0) platform::ReportAssertion("(np&1)==0", __FILE__, __LINE__);
    std::sort(column.begin(), column.end());
    for (size_t p = 0; p + 1 < column.size(); p += 2) {
      const float ya = column[p], yb = column[p + 1];
      for (int32_t row = std::max(0, int32_t(std::floor(ya))); float(row) < yb && row < height; ++row)
        values[size_t(row) * size_t(width) + size_t(k)] = std::max(0.0f, std::min(float(row) - ya, yb - float(row)));
    }
  }
  if (!relax) return;

  // The horizontal distances are the vertical ones of the transposed outline.
  DynArray<Vector2D> swapped;
  for (int32_t i = 0; i < n; ++i) swapped.Add(Vector2D(points[i].y, points[i].x));
  CurveBuffer across;
  across.Build(swapped, false);
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) {
      float& v = values[size_t(r) * size_t(width) + size_t(c)];
      v = std::min(v, across.GetValue(r + y0, c + x0));
    }

  // Relax toward a distance: no pixel more than 1.41 above its lowest neighbour. Each pass only lowers
  // values, so the passes end. A row is visited only when it or a neighbouring row changed since its last
  // visit: a pixel whose 3 x 3 neighbourhood is unchanged would not change either, so the result is that of
  // visiting every row in every pass (bit for bit), while the late passes, which only move a front up by a
  // row, stay cheap.
  std::vector<uint8_t> before(static_cast<size_t>(height), 1), now(static_cast<size_t>(height), 0);
  for (bool changed = true; changed;) {
    changed = false;
    std::fill(now.begin(), now.end(), uint8_t(0));
    for (int32_t r = 1; r < height - 1; ++r) {
      if (!(before[size_t(r - 1)] | before[size_t(r)] | before[size_t(r + 1)] | now[size_t(r - 1)])) continue;
      for (int32_t c = 1; c < width - 1; ++c) {
        float m = 10000.0f;
        for (int32_t dr = -1; dr <= 1; ++dr)
          for (int32_t dc = -1; dc <= 1; ++dc)
            m = std::min(m, values[size_t(r + dr) * size_t(width) + size_t(c + dc)]);
        float& v = values[size_t(r) * size_t(width) + size_t(c)];
        if (v - m > 1.41f) {
          v = m + 1.4f;
          now[size_t(r)] = 1;
          changed = true;
        }
      }
    }
    before.swap(now);
  }
}

float CurveBuffer::DepthFalloff(const Vector3D& p) const {
  if (!values) return 1.0f;
  Vector3D s = p;
  ProjectToScreen(s);
  if (s.z < 0.0f) return 0.0f;
  const float d = SampleBilinear(s.x, s.y);
  const float c = std::min(1.0f, std::fabs(d - s.z) / 3.0f);
  return 1.0f - c * c;
}

void ZChecker::Build(float x, float y, float w, float h) { Build(GetPolyMesh(), x, y, w, h); }

namespace {

// Screen points of four model positions, and whether their bounds overlap the rectangle. Bounds rather
// than "a corner inside": a face or cell larger than the rectangle covers it with every corner outside.
struct Quad {
  Vector3D p[4];
  bool Overlaps(const Rct& r) const {
    float lx = p[0].x, hx = p[0].x, ly = p[0].y, hy = p[0].y;
    for (int i = 1; i < 4; ++i) {
      lx = std::min(lx, p[i].x), hx = std::max(hx, p[i].x);
      ly = std::min(ly, p[i].y), hy = std::max(hy, p[i].y);
    }
    return hx >= r.x && lx <= r.x + r.w && hy >= r.y && ly <= r.y + r.h;
  }
};

}  // namespace

void ZChecker::Build(PolyMesh& model, float x, float y, float w, float h) {
  Clear();
  x0 = Truncate(x), y0 = Truncate(y), width = Truncate(w), height = Truncate(h);
  if (width <= 0 || height <= 0) {
    width = height = 0;
    return;
  }
  values = new float[size_t(width) * size_t(height)];
  std::fill(values, values + size_t(width) * size_t(height), kNoSurface);
  Rct area;
  area.Set(float(x0), float(y0), float(width), float(height));
  const float scale = model.ViewScale;
  auto project = [scale](const Vector3D& pos) { return GetScreenPos(pos * scale); };

  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& face = model.FaceRecords[f];
    if (!face.IsVisible() || !face.Samples) continue;
    Quad corners;
    bool complete = true;
    const int32_t order[4] = {0, 1, 3, 2};
    for (int k = 0; k < 4 && complete; ++k) {
      const int32_t c = model.FaceEntry(f, order[k]);
      if (c < 0 || c >= model.Corners.GetAmount()) {
        complete = false;
        break;
      }
      const int32_t v = model.Corners[c].PosIndex;
      if (v < 0 || v >= model.Vertices.GetAmount()) {
        complete = false;
        break;
      }
      corners.p[k] = project(model.Vertices[v].Pos);
    }
    if (!complete || !corners.Overlaps(area)) continue;
    const int32_t W = face.GridW, H = face.GridH;
    for (int32_t j = -1; j < H; ++j)
      for (int32_t i = -1; i < W; ++i) {
        Quad cell;
        bool missing = false;
        const int32_t node[4][2] = {{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}};
        for (int k = 0; k < 4 && !missing; ++k) {
          const SampleRef s = model.GetCellSamples(f, node[k][0], node[k][1]);
          if (!s.Sample) missing = true;
          else cell.p[k] = project(s.Sample->Pos);
        }
        if (missing || !cell.Overlaps(area)) continue;
        const Vector3D* p = cell.p;
        RasterizeTriangle(p[0].x, p[0].y, p[0].z, p[1].x, p[1].y, p[1].z, p[2].x, p[2].y, p[2].z);
        RasterizeTriangle(p[1].x, p[1].y, p[1].z, p[2].x, p[2].y, p[2].z, p[3].x, p[3].y, p[3].z);
      }
  }
}

void ZChecker::PutTexel(int x, int y, float depth, float, float) {
  const int i = x - x0, j = y - y0;
  if (!values || i < 0 || j < 0 || i >= width || j >= height) return;
  float& stored = values[size_t(j) * size_t(width) + size_t(i)];
  if (stored + 0.00001f >= depth) stored = depth;
}

float AreaMaskValue(float x, float y) {
  switch (AreaMode) {
    case 1:
      return DistanceInsideRect(AreaRect, x, y, BorderWidth);
    case 2:
    case 3: {
      const float c = AreaCurveBuffer.SampleBilinear(x, y);
      if (BorderWidth > 0.0f) return std::min(1.0f, c / BorderWidth);
      return c > 0.0f ? 1.0f : 0.0f;
    }
    case 4: {
      const float rx = AreaRadii.x, ry = AreaRadii.y;
      const float f = ry > rx ? ry : rx;
      if (!(f > 0.0f && rx > 0.0f && ry > 0.0f)) return 0.0f;
      const float gx = (x - AreaCentre.x) * f / rx, gy = (y - AreaCentre.y) * f / ry;
      const float c = f - std::sqrt(gx * gx + gy * gy);
      if (BorderWidth > 0.0f) return std::clamp(c / BorderWidth, 0.0f, 1.0f);
      return c > 0.0f ? 1.0f : 0.0f;
    }
    default:
      return 0.0f;
  }
}

void PrepareAreaMasks(PolyMesh* model) {
  AreaCurveBuffer.Clear();
  AreaZChecker.Clear();
  if (AreaMode == 2 || AreaMode == 3) AreaCurveBuffer.Build(AreaPoints, true);
  if (AreaMode != 0 && IgnoreBackfaces)
    AreaZChecker.Build(model ? *model : GetPolyMesh(), AreaRect.x, AreaRect.y, AreaRect.w, AreaRect.h);
}
