#include "uv_tool/UnWrapper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine_base/kLog.h"
#include "math/Random.h"
#include "model/ShowProgress.h"
#include "platform/ParallelFor.h"
#include "platform/win/Path.h"
#include "uv/EdgeHash.h"

namespace {

// Cell bounds of one axis: [trunc(least) - 1 - margin, trunc(greatest) + extra + margin]; false when the
// island spans more than `limit` cells there (or its points are not finite).
bool AxisBounds(float least, float greatest, int32_t margin, int32_t extra, int32_t limit, int32_t& lo, int32_t& hi) {
  if (!(least >= -4096.0f && greatest < 4096.0f && least <= greatest)) {
    lo = 0;
    hi = lo - 2;
    return false;
  }
  lo = int32_t(std::trunc(least)) - 1 - margin;
  hi = int32_t(std::trunc(greatest)) + extra + margin;
  if (hi - lo + 1 > limit) {
    hi = lo - 2;
    return false;
  }
  return true;
}

// Calls span(row, first, last) for every row of cells the triangle (x[k], y[k]) covers with some area,
// first .. last the cells of that row it covers (cell (i, j) is [i, i + 1) x [j, j + 1)). Every cell that
// holds a piece of the triangle is reported, and no cell that only touches it along a line or at a point:
// the island's cells are its true coverage, so the margin grown around them keeps the gap between the
// triangles themselves. A triangle without area reports the cells its points and edges lie in.
template <class Span>
void CoverTriangle(const double* x, const double* y, Span span) {
  const double ylo = std::min({y[0], y[1], y[2]}), yhi = std::max({y[0], y[1], y[2]});
  const int32_t r0 = int32_t(std::floor(ylo));
  const int32_t r1 = std::max(r0, int32_t(std::ceil(yhi)) - 1);
  for (int32_t r = r0; r <= r1; ++r) {
    // The triangle within the slab [a, b] of the row: its x range is reached at a corner inside the slab
    // or where an edge meets the slab's lines.
    const double a = std::max(ylo, double(r)), b = std::min(yhi, double(r) + 1.0);
    double lo = 1e300, hi = -1e300;
    for (int k = 0; k < 3; ++k) {
      if (y[k] >= a && y[k] <= b) lo = std::min(lo, x[k]), hi = std::max(hi, x[k]);
      const int n = (k + 1) % 3;
      if (y[k] == y[n]) continue;
      for (const double line : {a, b}) {
        const double t = (line - y[k]) / (y[n] - y[k]);
        if (!(t >= 0.0 && t <= 1.0)) continue;
        const double at = x[k] + (x[n] - x[k]) * t;
        lo = std::min(lo, at), hi = std::max(hi, at);
      }
    }
    if (lo > hi) continue;
    const int32_t j0 = int32_t(std::floor(lo));
    span(r, j0, std::max(j0, int32_t(std::ceil(hi)) - 1));
  }
}

void WriteLog(const std::string& text) {
  const std::string path = platform::ResolvePath(kClustersLog);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;  // no log folder: skipped
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// The offsets of an island's cells under orientation m span [x0, x1] x [y0, y1] around the anchor.
struct CellSpan {
  int32_t x0, x1, y0, y1;
};

constexpr int32_t kUnturned[4] = {1, 0, 0, 1};

// The span under orientation m from the span of the unturned offsets: each of m's rows takes one axis of
// the offsets, signed.
CellSpan TurnSpan(const CellSpan& s, const int32_t* m) {
  auto axis = [&](int32_t a, int32_t b, int32_t& lo, int32_t& hi) {
    const int32_t l = a ? a * (a > 0 ? s.x0 : s.x1) : b * (b > 0 ? s.y0 : s.y1);
    const int32_t h = a ? a * (a > 0 ? s.x1 : s.x0) : b * (b > 0 ? s.y1 : s.y0);
    lo = l, hi = h;
  };
  CellSpan t;
  axis(m[0], m[2], t.x0, t.x1);
  axis(m[1], m[3], t.y0, t.y1);
  return t;
}

CellSpan SpanOf(const OneCluster& island, const int32_t* m) {
  CellSpan s{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
  for (int32_t i = 0; i < island.Cells.GetAmount(); ++i) {
    const ClusterCell& c = island.Cells.Values[i];
    const int32_t dx = c.X - island.Centre[0], dy = c.Y - island.Centre[1];
    const int32_t x = m[0] * dx + m[2] * dy, y = m[1] * dx + m[3] * dy;
    s.x0 = std::min(s.x0, x);
    s.x1 = std::max(s.x1, x);
    s.y0 = std::min(s.y0, y);
    s.y1 = std::max(s.y1, y);
  }
  return s;
}

// An island's cells under one orientation as rows of bits, for testing a place a row at a time against
// the grid's occupancy bits (the same answer as testing cell by cell).
struct IslandMask {
  CellSpan span;
  int32_t words = 0;  // 64-bit words per row
  std::vector<uint64_t> bits;
  std::vector<int32_t> rows;  // row order of the test

  // `unturned`: SpanOf the island under the identity (each orientation's span follows from it).
  void Build(const OneCluster& island, const int32_t* m, const CellSpan& unturned) {
    span = TurnSpan(unturned, m);
    words = (span.x1 - span.x0) / 64 + 1;
    const int32_t h = span.y1 - span.y0 + 1;
    bits.assign(size_t(words) * size_t(h), 0);
    for (int32_t i = 0; i < island.Cells.GetAmount(); ++i) {
      const ClusterCell& c = island.Cells.Values[i];
      const int32_t dx = c.X - island.Centre[0], dy = c.Y - island.Centre[1];
      const int32_t x = m[0] * dx + m[2] * dy - span.x0, y = m[1] * dx + m[3] * dy - span.y0;
      bits[size_t(y) * size_t(words) + size_t(x / 64)] |= uint64_t(1) << (x % 64);
    }
    // Outer rows first, alternating sides: a place that passed the free square around the centre is
    // blocked, if at all, towards the island's edges.
    rows.clear();
    for (int32_t lo = 0, hi = h - 1; lo <= hi; ++lo, --hi) {
      rows.push_back(lo);
      if (hi != lo) rows.push_back(hi);
    }
  }
};

// The half side c of the largest square of island cells centred on the island's centre cell (-1 when the
// centre cell is none). Every orientation turns that square onto itself, so a place whose square of side
// 2c + 1 around the anchor is not all free fits in no orientation: one test instead of eight.
int32_t CentreSquare(const OneCluster& island) {
  const int32_t w = island.X1 - island.X0 + 1, h = island.Y1 - island.Y0 + 1;
  if (w <= 0 || h <= 0) return -1;
  std::vector<uint8_t> in(size_t(w) * size_t(h), 0);
  for (int32_t i = 0; i < island.Cells.GetAmount(); ++i) {
    const ClusterCell& c = island.Cells.Values[i];
    const int32_t x = c.X - island.X0, y = c.Y - island.Y0;
    if (x >= 0 && y >= 0 && x < w && y < h) in[size_t(x) + size_t(y) * size_t(w)] = 1;
  }
  const int32_t cx = island.Centre[0] - island.X0, cy = island.Centre[1] - island.Y0;
  auto cell = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < w && y < h && in[size_t(x) + size_t(y) * size_t(w)]; };
  int32_t c = -1;
  for (;;) {
    const int32_t n = c + 1;  // the ring at distance n around the centre
    bool full = true;
    for (int32_t k = -n; k <= n && full; ++k)
      full = cell(cx + k, cy - n) && cell(cx + k, cy + n) && cell(cx - n, cy + k) && cell(cx + n, cy + k);
    if (!full) return c;
    c = n;
  }
}

// Multiword bit rows: bit x of a row is bit x % 64 of word x / 64.
void ShiftDown(const uint64_t* in, uint64_t* out, int32_t words, int32_t n) {  // out bit x = in bit x + n
  const int32_t w = n / 64, b = n % 64;
  for (int32_t i = 0; i < words; ++i) {
    const uint64_t lo = i + w < words ? in[i + w] : 0, hi = i + w + 1 < words ? in[i + w + 1] : 0;
    out[i] = b ? (lo >> b) | (hi << (64 - b)) : lo;
  }
}
void ShiftUp(const uint64_t* in, uint64_t* out, int32_t words, int32_t n) {  // out bit x = in bit x - n
  const int32_t w = n / 64, b = n % 64;
  for (int32_t i = words - 1; i >= 0; --i) {
    const uint64_t hi = i - w >= 0 ? in[i - w] : 0, lo = i - w - 1 >= 0 ? in[i - w - 1] : 0;
    out[i] = b ? (hi << b) | (lo >> (64 - b)) : hi;
  }
}

// The places whose square of half side c (side 2c + 1, all inside the grid) is all free, as bit rows
// (`rows`, `words` a row, bit x of row y).
struct SquareAnchors {
  int32_t words = 0;
  std::vector<uint64_t> rows;

  void Build(const std::vector<uint64_t>& occupied, int32_t occWords, int32_t width, int32_t height, int32_t c) {
    words = occWords;
    const int32_t side = 2 * c + 1;
    std::vector<uint64_t> run(size_t(words) * size_t(height));
    std::vector<uint64_t> tmp(static_cast<size_t>(words));
    // Along x: bit x of `run` row y = cells [x, x + side) of row y all free and inside the grid.
    for (int32_t y = 0; y < height; ++y) {
      uint64_t* r = &run[size_t(y) * size_t(words)];
      for (int32_t i = 0; i < words; ++i) {
        const int32_t lo = i * 64;
        const uint64_t inside = lo + 64 <= width ? ~uint64_t(0) : lo >= width ? 0 : (uint64_t(1) << (width - lo)) - 1;
        r[i] = ~occupied[size_t(y) * size_t(occWords) + size_t(i)] & inside;
      }
      for (int32_t len = 1; len < side;) {
        const int32_t step = std::min(len, side - len);
        ShiftDown(r, tmp.data(), words, step);
        for (int32_t i = 0; i < words; ++i) r[i] &= tmp[size_t(i)];
        len += step;
      }
    }
    // Along y: row y of `run` = rows [y, y + side) all set.
    for (int32_t len = 1; len < side;) {
      const int32_t step = std::min(len, side - len);
      for (int32_t y = 0; y < height; ++y)
        for (int32_t i = 0; i < words; ++i)
          run[size_t(y) * size_t(words) + size_t(i)] &=
              y + step < height ? run[size_t(y + step) * size_t(words) + size_t(i)] : 0;
      len += step;
    }
    // Centred: the square's corner (x - c, y - c) moved to its centre.
    rows.assign(size_t(words) * size_t(height), 0);
    for (int32_t y = c; y < height; ++y) ShiftUp(&run[size_t(y - c) * size_t(words)], &rows[size_t(y) * size_t(words)], words, c);
  }
};

// The exhaustive placement bounds a row's least place by this many of the island's longest runs before it
// tests them all.
constexpr size_t kBoundRuns = 4;

// Bits [n + 64 i, n + 64 i + 64) of a bit row of `words` words, zero past its end.
inline uint64_t BitsAt(const uint64_t* row, int32_t words, int32_t n, int32_t i) {
  const int32_t w = n / 64 + i, b = n % 64;
  const uint64_t lo = w < words ? row[w] : 0;
  if (!b) return lo;
  const uint64_t hi = w + 1 < words ? row[w + 1] : 0;
  return (lo >> b) | (hi << (64 - b));
}

bool SameMask(const IslandMask& a, const IslandMask& b) {
  return a.span.x1 - a.span.x0 == b.span.x1 - b.span.x0 && a.span.y1 - a.span.y0 == b.span.y1 - b.span.y0 &&
         a.bits == b.bits;
}

// An island under one orientation as the exhaustive placement reads it: its box (w x h cells) and its rows
// as runs of cells, each tested against the grid's free-run bits of its length.
struct ExhaustiveShape {
  struct Run {
    int32_t row, at, length, level;  // level: the largest power of two not above the length
  };
  int32_t w = 0, h = 0;
  std::vector<Run> runs;  // longest first: the likeliest to be blocked, and the tightest bound on a row's place

  void Build(const IslandMask& mk) {
    w = mk.span.x1 - mk.span.x0 + 1;
    h = mk.span.y1 - mk.span.y0 + 1;
    runs.clear();
    auto bit = [&](int32_t x, int32_t y) {
      return (mk.bits[size_t(y) * size_t(mk.words) + size_t(x / 64)] >> (x % 64)) & 1;
    };
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w;) {
        if (!bit(x, y)) {
          ++x;
          continue;
        }
        const int32_t at = x;
        while (x < w && bit(x, y)) ++x;
        const int32_t length = x - at;
        int32_t level = 0;
        while ((2 << level) <= length) ++level;
        runs.push_back({y, at, length, level});
      }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.length > b.length; });
  }
};

}  // namespace

// ---- OneCluster ----

void OneCluster::PutCell(int32_t x, int32_t y, int32_t /*attr*/) { PlotCell(x, y); }

void OneCluster::PlotCell(int32_t x, int32_t y) {
  const int32_t cx = x - X0, cy = y - Y0;
  if (cx < 0 || cy < 0 || cx >= Width || cy >= Height) return;
  const size_t i = size_t(cx) + size_t(cy) * size_t(Width);
  if (i >= GridValue.size()) return;
  GridValue[i] = int32_t(Colour);
  if (EdgeFlag) GridEdge[i] = 1;
}

void OneCluster::BuildGrid(int32_t W, int32_t H, float sx, float sy) {
  if (CountDraws) {
    *CountDraws += 3;
    Colour = 0xFF000000u;
  } else {
    const int32_t r1 = RandomInt(), r2 = RandomInt(), r3 = RandomInt();
    Colour = 0xFF000000u + uint32_t(r1 % 255) * 65536u + uint32_t(r2 % 255) * 256u + uint32_t(r3 % 255);
    if (Colour == 0xFF0000FFu) Colour = 0xFF0045FEu;
  }
  Cells.NValues = 0;  // cells of an earlier build are gone whatever comes of this one
  if (Vertices.GetAmount() == 0) {  // nothing to rasterise: left out of the packing
    Width = Height = 0;
    return;
  }

  MinU = Vertices.Values[0].U;
  MinV = Vertices.Values[0].V;
  for (int32_t i = 1; i < Vertices.GetAmount(); ++i) {
    MinU = std::min(MinU, Vertices.Values[i].U);
    MinV = std::min(MinV, Vertices.Values[i].V);
  }
  float lx = 3.4028235e38f, ly = 3.4028235e38f, gx = -3.4028235e38f, gy = -3.4028235e38f;
  for (int32_t i = 0; i < Vertices.GetAmount(); ++i) {
    ClusterVertex& v = Vertices.Values[i];
    const float x = float(W) * SizeFactor[0] * (v.U - MinU) * sx;
    const float y = float(H) * SizeFactor[1] * (v.V - MinV) * sy;
    v.GridX = x;  // the shifted point is stored below, once the sizes are known to be valid
    v.GridY = y;
    lx = std::min(lx, x);
    ly = std::min(ly, y);
    gx = std::max(gx, x);
    gy = std::max(gy, y);
  }
  // Room for the margin and for the half-cell shift of the points below on both sides; the grid may span
  // 1024 cells, or the packing grid and its margins when that is larger.
  Margin = IslandMarginCells(W);
  const int32_t limit = std::max({1024, W + 2 * Margin + 4, H + 2 * Margin + 4});
  const bool okX = AxisBounds(lx, gx, Margin, 2, limit, X0, X1);
  const bool okY = AxisBounds(ly, gy, Margin, 1, limit, Y0, Y1);
  Width = okX ? X1 - X0 + 1 : -1;
  Height = okY ? Y1 - Y0 + 1 : -1;
  if (!okX || !okY) return;

  Centre[0] = X0 + Width / 2;
  Centre[1] = Y0 + Height / 2;
  Scale[0] = sx;
  Scale[1] = sy;
  const size_t cells = size_t(Width) * size_t(Height);
  GridValue.assign(cells, 0);
  GridEdge.assign(cells, 0);
  for (int32_t i = 0; i < Vertices.GetAmount(); ++i) {
    Vertices.Values[i].GridX -= 0.5f;
    Vertices.Values[i].GridY -= 0.5f;
  }
  const int32_t nv = Vertices.GetAmount();
  const int32_t value = int32_t(Colour);
  for (int32_t t = 0; t < Triangles.GetAmount(); ++t) {
    const ClusterTriangle& tri = Triangles.Values[t];
    if (tri.V[0] < 0 || tri.V[1] < 0 || tri.V[2] < 0 || tri.V[0] >= nv || tri.V[1] >= nv || tri.V[2] >= nv) continue;
    double x[3], y[3];
    for (int k = 0; k < 3; ++k) {
      const ClusterVertex& v = Vertices.Values[tri.V[k]];
      x[k] = v.GridX;
      y[k] = v.GridY;
    }
    CoverTriangle(x, y, [&](int32_t row, int32_t first, int32_t last) {
      const int32_t cy = row - Y0;
      if (cy < 0 || cy >= Height) return;
      const int32_t c0 = std::max(first - X0, 0), c1 = std::min(last - X0, Width - 1);
      if (c0 > c1) return;
      int32_t* cellsOfRow = &GridValue[size_t(cy) * size_t(Width)];
      uint8_t* edgesOfRow = &GridEdge[size_t(cy) * size_t(Width)];
      for (int32_t c = c0; c <= c1; ++c) cellsOfRow[c] = value;
      edgesOfRow[c0] = edgesOfRow[c1] = 1;
    });
  }
  BuildCells();
  if (CountDraws) {
    // An island packed ahead on a worker keeps only its cells: its grids are the largest part of what
    // several packings at once hold.
    std::vector<int32_t>().swap(GridValue);
    std::vector<uint8_t>().swap(GridEdge);
    std::vector<uint8_t>().swap(Grown);
  }
}

void OneCluster::BuildCells() {
  // The island's cells grown by `Margin` on every side (a square around each cell), as two passes: along
  // the rows, then along the columns. A grown cell takes its value from the island's cells (one colour).
  Cells.NValues = 0;
  if (Width <= 0 || Height <= 0 || GridValue.size() != size_t(Width) * size_t(Height)) return;
  const int32_t m = std::max(Margin, 0);
  std::vector<uint8_t>& across = Grown;
  across.assign(GridValue.size(), 0);
  for (int32_t y = 0; y < Height; ++y) {
    const int32_t* row = &GridValue[size_t(y) * size_t(Width)];
    uint8_t* out = &across[size_t(y) * size_t(Width)];
    for (int32_t x = 0; x < Width; ++x) {
      if (!row[x]) continue;
      for (int32_t i = std::max(0, x - m); i <= std::min(Width - 1, x + m); ++i) out[i] = 1;
    }
  }
  for (int32_t x = 0; x < Width; ++x) {
    // `reach`: grown rows of the column within [y - m, y + m].
    int32_t reach = 0;
    for (int32_t y = 0; y <= std::min(m, Height - 1); ++y) reach += across[size_t(x) + size_t(y) * size_t(Width)];
    for (int32_t y = 0; y < Height; ++y) {
      if (reach > 0) {
        ClusterCell cell;
        cell.X = X0 + x;
        cell.Y = Y0 + y;
        cell.Value = int32_t(Colour);
        const size_t k = size_t(x) + size_t(y) * size_t(Width);
        cell.Edge = GridValue[k] ? GridEdge[k] : 0;
        Cells.Add(cell);
      }
      if (y - m >= 0) reach -= across[size_t(x) + size_t(y - m) * size_t(Width)];
      if (y + m + 1 < Height) reach += across[size_t(x) + size_t(y + m + 1) * size_t(Width)];
    }
  }
  if (CountDraws) {
    *CountDraws += std::max(Cells.GetAmount() - 1, 0);
    return;
  }
  for (int32_t i = Cells.GetAmount() - 1; i >= 1; --i) {
    const int32_t j = RandomInt() % (i + 1);
    std::swap(Cells.Values[i], Cells.Values[j]);
  }
}

void OneCluster::FreeGrid() {
  std::vector<int32_t>().swap(GridValue);
  std::vector<uint8_t>().swap(GridEdge);
  std::vector<uint8_t>().swap(Grown);
  Cells.Free();
  X0 = Y0 = X1 = Y1 = 0;
  Width = Height = 0;
}

// ---- ClusterSet ----

ClusterSet::~ClusterSet() { Clear(); }

void ClusterSet::Clear() {
  for (int32_t i = 0; i < Clusters.GetAmount(); ++i) delete Clusters.Values[i];
  Clusters.Free();
}

bool ClusterSet::Pack() {
  PackGrid& grid = GetPackGrid();
  grid.Free();
  // The scale search runs on a grid of at most kSearchGridCells a side (a scale is a share of the grid, so
  // it carries over); the exhaustive packing places the islands on the whole grid.
  const int32_t fold = std::max(1, std::max(GridW, GridH) / kSearchGridCells);
  grid.Allocate(GridW / fold, GridH / fold);
  grid.GrowWidth = GridW;
  grid.GrowHeight = GridH;
  const int32_t n = Clusters.GetAmount();
  std::vector<int32_t> count(static_cast<size_t>(n)), index(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    OneCluster* c = Clusters.Values[i];
    c->FreeGrid();
    c->SizeFactor[0] = c->SizeFactor[1] = 0.5f;
    c->BuildGrid(128, 128, 0.5f, 0.5f);
    count[size_t(i)] = c->Cells.GetAmount();
    index[size_t(i)] = i;
  }
  // An exchange sort, largest first; not stable (counts 5, 5, 7 of a, b, c come out c, b, a).
  for (int32_t j = 0; j < n; ++j)
    for (int32_t k = j + 1; k < n; ++k)
      if (count[size_t(j)] < count[size_t(k)]) {
        std::swap(count[size_t(j)], count[size_t(k)]);
        std::swap(index[size_t(j)], index[size_t(k)]);
      }
  DynArray<OneCluster*, 15> ordered;
  for (int32_t i = 0; i < n; ++i) {
    OneCluster* c = Clusters.Values[index[size_t(i)]];
    c->SizeFactor[0] = c->SizeFactor[1] = 1.0f;
    ordered.Add(c);
  }
  Clusters = ordered;
  return grid.SearchScale(Clusters);
}

void ClusterSet::LayOutInRows() {
  const int32_t n = Clusters.GetAmount();
  if (n == 0) return;
  const int32_t perRow = int32_t(std::ceil(std::sqrt(double(n))));
  const float slot = float(GridW > 0 ? GridW : 512) / float(perRow);
  std::vector<float> minU(size_t(n), 0.0f), minV(size_t(n), 0.0f);
  float widest = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const OneCluster& c = *Clusters.Values[i];
    float u0 = 3.4028235e38f, v0 = 3.4028235e38f, u1 = -3.4028235e38f, v1 = -3.4028235e38f;
    for (int32_t k = 0; k < c.Vertices.GetAmount(); ++k) {
      const ClusterVertex& v = c.Vertices.Values[k];
      if (!std::isfinite(v.U) || !std::isfinite(v.V)) continue;
      u0 = std::min(u0, v.U), u1 = std::max(u1, v.U);
      v0 = std::min(v0, v.V), v1 = std::max(v1, v.V);
    }
    if (u1 < u0 || v1 < v0) continue;  // no usable point: the island's corners land on its slot's corner
    minU[size_t(i)] = u0, minV[size_t(i)] = v0;
    widest = std::max({widest, u1 - u0, v1 - v0});
  }
  const float scale = widest > 0.0f ? 0.8f * slot / widest : 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const float baseU = (float(i % perRow) + 0.1f) * slot, baseV = (float(i / perRow) + 0.1f) * slot;
    OneCluster& c = *Clusters.Values[i];
    for (int32_t k = 0; k < c.Vertices.GetAmount(); ++k) {
      ClusterVertex& v = c.Vertices.Values[k];
      const bool finite = std::isfinite(v.U) && std::isfinite(v.V);
      v.PlacedU = baseU + (finite ? (v.U - minU[size_t(i)]) * scale : 0.0f);
      v.PlacedV = baseV + (finite ? (v.V - minV[size_t(i)]) * scale : 0.0f);
    }
  }
}

// ---- PackGrid ----

PackGrid& GetPackGrid() {
  static PackGrid grid;
  return grid;
}

void PackGrid::Allocate(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const size_t n = size_t(width) * size_t(height);
  OccupiedWords = width / 64 + 2;  // one spare word: a row's bits are read two words at a time
  Occupied.assign(size_t(OccupiedWords) * size_t(height), 0);
  OccupiedColWords = height / 64 + 2;
  OccupiedCols.assign(size_t(OccupiedColWords) * size_t(width), 0);
  Value.assign(Quiet ? 0 : n, 0);
  Owner.assign(Quiet ? 0 : n, nullptr);
  Width = width;
  Height = height;
  RowStale.assign(size_t(height), 1);
}

void PackGrid::Free() {
  std::vector<int32_t>().swap(Value);
  std::vector<OneCluster*>().swap(Owner);
  std::vector<uint64_t>().swap(Occupied);
  std::vector<uint64_t>().swap(OccupiedCols);
  std::vector<uint64_t>().swap(FreeRuns);
  std::vector<int32_t>().swap(FirstFreeRun);
  std::vector<int32_t>().swap(LongestRun);
  std::vector<uint8_t>().swap(RowStale);
}

bool PackGrid::Fits(const OneCluster& island, int32_t ax, int32_t ay, const int32_t* m) const {
  if (island.Cells.GetAmount() == 0) return false;
  for (int32_t i = 0; i < island.Cells.GetAmount(); ++i) {
    const ClusterCell& c = island.Cells.Values[i];
    const int32_t dx = c.X - island.Centre[0], dy = c.Y - island.Centre[1];
    const int32_t x = ax + m[0] * dx + m[2] * dy, y = ay + m[1] * dx + m[3] * dy;
    if (x < 0 || y < 0 || x >= Width || y >= Height) return false;
    if (Value[size_t(x) + size_t(y) * size_t(Width)] != 0) return false;
  }
  return true;
}

bool PackGrid::Place(OneCluster& island, int32_t ax, int32_t ay, const int32_t* m, const char* text) {
  for (int32_t i = 0; i < island.Cells.GetAmount(); ++i) {
    ClusterCell& c = island.Cells.Values[i];
    const int32_t dx = c.X - island.Centre[0], dy = c.Y - island.Centre[1];
    c.PlacedX = ax + m[0] * dx + m[2] * dy;
    c.PlacedY = ay + m[1] * dx + m[3] * dy;
    if (c.PlacedX < 0 || c.PlacedY < 0 || c.PlacedX >= Width || c.PlacedY >= Height) continue;
    const size_t k = size_t(c.PlacedX) + size_t(c.PlacedY) * size_t(Width);
    if (!Quiet) {
      Value[k] = c.Value;
      Owner[k] = &island;
    }
    if (c.Value != 0) {
      if (size_t(c.PlacedY) < RowStale.size()) RowStale[size_t(c.PlacedY)] = 1;
      Occupied[size_t(c.PlacedY) * size_t(OccupiedWords) + size_t(c.PlacedX / 64)] |= uint64_t(1) << (c.PlacedX % 64);
      OccupiedCols[size_t(c.PlacedX) * size_t(OccupiedColWords) + size_t(c.PlacedY / 64)] |= uint64_t(1)
                                                                                           << (c.PlacedY % 64);
    }
    ++PlacedCells;
  }
  for (int32_t i = 0; i < island.Vertices.GetAmount(); ++i) {
    ClusterVertex& v = island.Vertices.Values[i];
    const float dx = v.GridX - float(island.Centre[0]), dy = v.GridY - float(island.Centre[1]);
    v.PlacedU = float(ax) + float(m[0]) * dx + float(m[2]) * dy;
    v.PlacedV = float(ay) + float(m[1]) * dx + float(m[3]) * dy;
  }
  if (text && text[0] && !Quiet) ShowProgress(PlacedCells, TotalCells, text);
  island.Anchor[0] = ax;
  island.Anchor[1] = ay;
  for (int k = 0; k < 4; ++k) island.Orientation[k] = m[k];
  return true;
}

bool PackGrid::PlaceCluster(OneCluster& island) {
  if (island.Cells.GetAmount() == 0) return false;
  IslandMask masks[8];
  const CellSpan unturned = SpanOf(island, kUnturned);
  for (int k = 0; k < 8; ++k) masks[k].Build(island, PackOrientations[k], unturned);
  // Fits for orientation k, a row of 64 cells at a time (the grid's bits hold Value != 0).
  auto fits = [&](int32_t x, int32_t y, const IslandMask& mk) {
    const CellSpan& s = mk.span;
    if (x + s.x0 < 0 || y + s.y0 < 0 || x + s.x1 >= Width || y + s.y1 >= Height) return false;
    const int32_t gx = x + s.x0, shift = gx % 64;
    for (int32_t r : mk.rows) {
      const uint64_t* row = &Occupied[size_t(y + s.y0 + r) * size_t(OccupiedWords) + size_t(gx / 64)];
      const uint64_t* want = &mk.bits[size_t(r) * size_t(mk.words)];
      for (int32_t j = 0; j < mk.words; ++j) {
        const uint64_t have = shift ? (row[j] >> shift) | (row[j + 1] << (64 - shift)) : row[j];
        if (have & want[j]) return false;
      }
    }
    return true;
  };
  const int32_t c = CentreSquare(island);
  // The places to test: free cells, or when the island holds a square around its centre, the places where
  // that square is free (every orientation needs it).
  SquareAnchors square;
  if (c > 0) square.Build(Occupied, OccupiedWords, Width, Height, c);
  int32_t bx = 0, by = 0, bk = -1;
  // Whether the island fits with its centre at (x, y); the first orientation that fits wins.
  auto tryCell = [&](int32_t x, int32_t y) {
    for (int k = 0; k < 8; ++k)
      if (fits(x, y, masks[k])) {
        bx = x;
        by = y;
        bk = k;
        return true;
      }
    return false;
  };
  // Calls fn on the candidate bits among [0, end) of a bit row (set bits, or clear ones when `invert`),
  // lowest first, until it answers true.
  auto firstOf = [](const uint64_t* bits, bool invert, int32_t end, auto fn) {
    for (int32_t w = 0; w * 64 < end; ++w) {
      uint64_t any = invert ? ~bits[w] : bits[w];
      if (end - w * 64 < 64) any &= (uint64_t(1) << (end - w * 64)) - 1;
      while (any) {
        if (fn(w * 64 + __builtin_ctzll(any))) return true;
        any &= any - 1;
      }
    }
    return false;
  };
  const bool inv = c <= 0;
  const uint64_t* rowBits = inv ? Occupied.data() : square.rows.data();
  const int32_t rowStride = inv ? OccupiedWords : square.words;
  // The column (p, 0 .. end - 1): the occupancy's bit column, or bit p of the square's rows (a column is
  // searched only as far as the shell, usually a short way).
  auto columnFirst = [&](int32_t p, int32_t end, auto fn) {
    if (inv) return firstOf(&OccupiedCols[size_t(p) * size_t(OccupiedColWords)], true, end, fn);
    const uint64_t* word = &square.rows[size_t(p / 64)];
    const uint64_t bit = uint64_t(1) << (p % 64);
    for (int32_t y = 0; y < end; ++y)
      if ((word[size_t(y) * size_t(square.words)] & bit) && fn(y)) return true;
    return false;
  };
  // Shells p = max(x, y) from the corner out; the first shell with a place gives the place nearest the
  // corner by x^2 + y^2 within it. Its column (p, q) is searched by rising q and its row (r, p) by rising r
  // below the column's find, since the nearer of equal distances is the column's; occupied cells are
  // skipped 64 at a time.
  const int32_t S = std::max(Width, Height);
  for (int32_t p = 0; p < S; ++p) {
    int32_t rowEnd = std::min(p, Width);
    if (p < Width && columnFirst(p, std::min(p + 1, Height), [&](int32_t q) { return tryCell(p, q); }))
      rowEnd = std::min(rowEnd, by);
    if (p < Height)
      firstOf(rowBits + size_t(p) * size_t(rowStride), inv, rowEnd, [&](int32_t r) { return tryCell(r, p); });
    if (bk >= 0) {
      char text[96];
      std::snprintf(text, sizeof text, "%s%.5f", "Attempt to pack with scale: ", double(island.Scale[0]));
      return Place(island, bx, by, PackOrientations[bk], text);
    }
  }
  return false;
}

bool PackGrid::PlaceExhaustive(OneCluster& island) {
  if (island.Cells.GetAmount() == 0 || Width <= 0 || Height <= 0) return false;
  const int32_t ow = OccupiedWords;
  // The rows placed into since the last call: their free runs and longest run anew.
  int32_t levels = 1;
  while ((2 << (levels - 1)) <= Width) ++levels;
  if (FreeRunLevels != levels || FreeRuns.size() != size_t(levels) * size_t(Height) * size_t(ow) ||
      FirstFreeRun.size() != size_t(levels) * size_t(Height) || LongestRun.size() != size_t(Height) ||
      RowStale.size() != size_t(Height)) {
    FreeRunLevels = levels;
    FreeRuns.assign(size_t(levels) * size_t(Height) * size_t(ow), 0);
    FirstFreeRun.assign(size_t(levels) * size_t(Height), 0);
    LongestRun.assign(size_t(Height), 0);
    RowStale.assign(size_t(Height), 1);
  }
  auto runs = [&](int32_t level, int32_t y) { return &FreeRuns[(size_t(level) * size_t(Height) + size_t(y)) * size_t(ow)]; };
  for (int32_t y = 0; y < Height; ++y) {
    if (!RowStale[size_t(y)]) continue;
    RowStale[size_t(y)] = 0;
    const uint64_t* occ = &Occupied[size_t(y) * size_t(ow)];
    uint64_t* f = runs(0, y);
    for (int32_t i = 0; i < ow; ++i) {
      const int32_t inside = std::clamp(Width - 64 * i, 0, 64);
      f[i] = ~occ[i] & (inside == 64 ? ~uint64_t(0) : (uint64_t(1) << inside) - 1);
    }
    for (int32_t j = 1; j < levels; ++j) {
      const uint64_t* prev = runs(j - 1, y);
      uint64_t* next = runs(j, y);
      for (int32_t i = 0; i < ow; ++i) next[i] = prev[i] & BitsAt(prev, ow, 1 << (j - 1), i);
    }
    for (int32_t j = 0; j < levels; ++j) {
      const uint64_t* bits = runs(j, y);
      int32_t first = Width;
      for (int32_t i = 0; i < ow; ++i)
        if (bits[i]) {
          first = std::min(Width, 64 * i + __builtin_ctzll(bits[i]));
          break;
        }
      FirstFreeRun[size_t(j) * size_t(Height) + size_t(y)] = first;
    }
    int32_t longest = 0, run = 0;
    for (int32_t i = 0; i * 64 < Width; ++i) {
      const uint64_t word = f[i];
      if (word == ~uint64_t(0)) {  // free throughout (a word past the grid's edge is never all set)
        run += 64;
        longest = std::max(longest, run);  // the run may end at the next word's first bit
        continue;
      }
      // The word's runs of set bits from bit 0 up: the first continues the run of the words before.
      for (int32_t b = 0; b < 64;) {
        const uint64_t rest = word >> b;
        if (!rest) {
          run = 0;
          break;
        }
        const int32_t gap = __builtin_ctzll(rest);
        if (gap) run = 0;
        b += gap;
        const uint64_t from = rest >> gap;
        const int32_t ones = ~from ? __builtin_ctzll(~from) : 64 - b;
        run += ones;
        longest = std::max(longest, run);
        b += ones;
      }
    }
    longest = std::max(longest, run);
    LongestRun[size_t(y)] = longest;
  }
  // takenBefore[y]: the rows below y that hold a taken cell. A box over rows without one fits everywhere.
  std::vector<int32_t> takenBefore(size_t(Height) + 1, 0);
  for (int32_t y = 0; y < Height; ++y) takenBefore[size_t(y) + 1] = takenBefore[size_t(y)] + (LongestRun[size_t(y)] < Width);

  const int32_t nw = (Width + 63) / 64;
  IslandMask masks[8];
  const CellSpan unturned = SpanOf(island, kUnturned);
  ExhaustiveShape shape;
  std::vector<uint64_t> acc(static_cast<size_t>(nw));
  // The score of a place: twice the box centre's x + y, then twice its y; the least wins.
  int64_t bestSum = INT64_MAX, bestY2 = INT64_MAX;
  int32_t bestX = 0, bestY = 0, bestK = -1;
  for (int k = 0; k < 8; ++k) {
    masks[k].Build(island, PackOrientations[k], unturned);
    bool seen = false;
    for (int e = 0; e < k && !seen; ++e) seen = SameMask(masks[e], masks[k]);
    if (seen) continue;  // a symmetric island: the same cells as an orientation already tried
    shape.Build(masks[k]);
    if (shape.w > Width || shape.h > Height) continue;
    const int32_t yTop = Height - shape.h, xRight = Width - shape.w;
    // Rows of places by rising y; a row's best place is its least x, and no row above y can win once
    // its place at x = 0 would not.
    for (int32_t y = 0; y <= yTop; ++y) {
      const int64_t least = int64_t(2 * y + shape.h) + shape.w;
      if (least > bestSum || (least == bestSum && int64_t(2 * y + shape.h) >= bestY2)) break;
      // Places right of xLast cannot win either.
      const int64_t room = bestSum == INT64_MAX ? int64_t(xRight) : (bestSum - least) / 2;
      const int32_t xLast = int32_t(std::min<int64_t>(xRight, room));
      // Only the words up to xLast hold places that could win.
      const int32_t active = std::min(nw, xLast / 64 + 1);
      int32_t lo = 0;  // the words below lo hold no place
      if (takenBefore[size_t(y + shape.h)] != takenBefore[size_t(y)]) {
        // The least x the longest runs allow: a run of length L at offset `at` of its row needs a free run
        // of at least L there, so x + at is no less than the first free run of L's level in that grid row.
        // Rows whose least x lies past xLast hold no place that could win; the others are tested from there.
        int32_t xMin = 0;
        for (size_t q = 0; q < shape.runs.size() && q < kBoundRuns && xMin <= xLast; ++q) {
          const ExhaustiveShape::Run& run = shape.runs[q];
          xMin = std::max(xMin, FirstFreeRun[size_t(run.level) * size_t(Height) + size_t(y + run.row)] - run.at);
        }
        if (xMin > xLast) continue;
        lo = xMin / 64;
      }
      for (int32_t i = lo; i < active; ++i) {
        const int32_t inside = std::clamp(xLast + 1 - 64 * i, 0, 64);
        acc[size_t(i)] = inside == 64 ? ~uint64_t(0) : (uint64_t(1) << inside) - 1;
      }
      if (takenBefore[size_t(y + shape.h)] != takenBefore[size_t(y)]) {
        // Every run tested at every place at once, over the words that still hold a place.
        int32_t hi = active - 1;
        for (const ExhaustiveShape::Run& run : shape.runs) {
          const uint64_t* free = runs(run.level, y + run.row);
          const int32_t tail = run.at + run.length - (1 << run.level);
          uint64_t any = 0;
          for (int32_t i = lo; i <= hi; ++i) {
            if (!acc[size_t(i)]) continue;
            acc[size_t(i)] &= BitsAt(free, ow, run.at, i) & BitsAt(free, ow, tail, i);
            any |= acc[size_t(i)];
          }
          if (!any) {
            lo = active;
            break;
          }
          while (!acc[size_t(lo)]) ++lo;
          while (!acc[size_t(hi)]) --hi;
        }
      }
      for (int32_t i = lo; i < active; ++i) {
        if (!acc[size_t(i)]) continue;
        const int32_t x = 64 * i + __builtin_ctzll(acc[size_t(i)]);
        const int64_t y2 = 2 * y + shape.h, sum = y2 + 2 * x + shape.w;
        if (sum < bestSum || (sum == bestSum && y2 < bestY2)) {
          bestSum = sum;
          bestY2 = y2;
          bestX = x - masks[k].span.x0;
          bestY = y - masks[k].span.y0;
          bestK = k;
        }
        break;
      }
    }
  }
  if (bestK < 0) return false;
  char text[96];
  std::snprintf(text, sizeof text, "%s%.5f", "Attempt to pack with scale: ", double(island.Scale[0]));
  return Place(island, bestX, bestY, PackOrientations[bestK], text);
}

bool PackGrid::PlaceAllExhaustive(DynArray<OneCluster*, 15>& islands) {
  // Islands that find no place are moved kRepairStep places earlier in the order and the order is placed
  // again from the first moved one (the islands before it keep their places: placement depends only on
  // the grid before it), up to kRepairRounds times. A small island that came too late for the holes it
  // needs gets one before larger ones have cut them up.
  std::vector<int32_t> order;
  for (int32_t i = 0; i < islands.GetAmount(); ++i)
    if (islands.Values[i]->Cells.GetAmount() > 0) order.push_back(i);
  const int32_t n = int32_t(order.size());
  std::vector<int32_t> failed;
  int32_t from = 0;
  for (int32_t round = 0;; ++round) {
    if (round > 0) {
      Allocate(Width, Height);
      PlacedCells = 0;
      for (int32_t p = 0; p < from; ++p) {
        OneCluster& c = *islands.Values[order[size_t(p)]];
        Place(c, c.Anchor[0], c.Anchor[1], c.Orientation, nullptr);
      }
    }
    failed.clear();
    for (int32_t p = from; p < n; ++p)
      if (!PlaceExhaustive(*islands.Values[order[size_t(p)]])) failed.push_back(p);
    if (failed.empty()) return true;
    if (round + 1 >= kRepairRounds || int32_t(failed.size()) > kRepairMostFailed) return false;
    from = n;
    for (int32_t p : failed) {
      const int32_t island = order[size_t(p)], to = std::max(0, p - kRepairStep);
      order.erase(order.begin() + p);
      order.insert(order.begin() + to, island);
      from = std::min(from, to);
    }
  }
}

bool PackGrid::PackAtScale(DynArray<OneCluster*, 15>& islands, float& s) {
  const float scale = s;
  PlacedCells = 0;
  int64_t total = 0;
  std::string log;
  char line[64];
  if (!Quiet) {
    std::snprintf(line, sizeof line, "clusters: %d\n", int(islands.GetAmount()));
    log += line;
  }
  for (int32_t i = 0; i < islands.GetAmount(); ++i) {
    OneCluster& c = *islands.Values[i];
    c.BuildGrid(Width, Height, s, s);  // keeps the island's buffers from the last attempt
    total += c.Cells.GetAmount();
    const bool empty = c.Vertices.GetAmount() == 0;
    if ((!empty && (c.Width == -1 || c.Height == -1)) || total > int64_t(Width) * Height) {
      if (!Quiet) WriteLog(log);
      return false;
    }
    if (Quiet) continue;
    std::snprintf(line, sizeof line, "%.5d  %.5d\n", int(c.Cells.GetAmount()), int(c.Triangles.GetAmount()));
    log += line;
  }
  if (!Quiet) WriteLog(log);
  if (total == 0) {
    PackedScale = scale;
    return true;
  }
  s = float(total) / float(Width) / float(Height);
  TotalCells = int32_t(total);
  Allocate(Width, Height);
  if (Replay) {
    // Each island at the place it had in an earlier packing at this scale (placement depends only on the
    // scale): that packing's result without its search.
    for (int32_t i = 0; i < islands.GetAmount(); ++i) {
      OneCluster& c = *islands.Values[i];
      if (c.Cells.GetAmount() == 0) continue;
      if (size_t(i) >= Replay->size()) return false;
      const std::array<int32_t, 6>& at = (*Replay)[size_t(i)];
      Place(c, at[0], at[1], &at[2], nullptr);
    }
  } else if (Rule == PackRule::Exhaustive) {
    if (!PlaceAllExhaustive(islands)) return false;
  } else {
    for (int32_t i = 0; i < islands.GetAmount(); ++i) {
      OneCluster& c = *islands.Values[i];
      if (c.Cells.GetAmount() == 0) continue;  // nothing to place
      if (!PlaceCluster(c)) return false;
    }
  }
  PackedScale = scale;
  return true;
}

namespace {

// The exhaustive stage between attempts: the attempts made, the largest scale that fitted (at first the
// search's) and the least that failed (-1: none yet).
struct GrowState {
  int32_t attempt;
  float fitted, failing;
};

// The scale the stage tries next: up by kGrowStep until an attempt fails, then the middle of the bracket.
// False when it stops: after `attempts` attempts, or once the bracket is within kGrowClose.
bool NextGrowScale(const GrowState& s, int32_t attempts, float& next) {
  if (s.attempt >= attempts || (s.failing > 0 && s.failing <= s.fitted * kGrowClose)) return false;
  next = s.failing > 0 ? 0.5f * (s.fitted + s.failing) : s.fitted * kGrowStep;
  return true;
}

GrowState AfterGrow(GrowState s, float scale, bool fitted) {
  ++s.attempt;
  (fitted ? s.fitted : s.failing) = scale;
  return s;
}

// Per island: the anchor and orientation it was placed with.
void KeepPlaces(const DynArray<OneCluster*, 15>& islands, std::vector<std::array<int32_t, 6>>& places) {
  places.resize(size_t(islands.GetAmount()));
  for (int32_t i = 0; i < islands.GetAmount(); ++i) {
    const OneCluster& c = *islands.Values[i];
    places[size_t(i)] = {c.Anchor[0], c.Anchor[1], c.Orientation[0], c.Orientation[1], c.Orientation[2], c.Orientation[3]};
  }
}

void SkipRandomDraws(int64_t n) {
  for (int64_t i = 0; i < n; ++i) RandomInt();
}

// An exhaustive packing tried ahead on a worker thread: a quiet grid of its own and copies of the islands'
// shapes that draw no random numbers (they count what the islands themselves would draw).
struct TrialPacking {
  PackGrid grid;
  std::vector<std::unique_ptr<OneCluster>> copies;
  DynArray<OneCluster*, 15> islands;
  int64_t draws = 0;
  bool ok = false;
  std::vector<std::array<int32_t, 6>> places;  // when ok

  void Run(const DynArray<OneCluster*, 15>& from, int32_t width, int32_t height, float scale) {
    if (copies.empty()) {
      for (int32_t i = 0; i < from.GetAmount(); ++i) {
        const OneCluster& c = *from.Values[i];
        auto copy = std::make_unique<OneCluster>();
        copy->Vertices = c.Vertices;
        copy->Triangles = c.Triangles;
        copy->SizeFactor[0] = c.SizeFactor[0];
        copy->SizeFactor[1] = c.SizeFactor[1];
        copy->CountDraws = &draws;
        islands.Add(copy.get());
        copies.push_back(std::move(copy));
      }
      grid.Quiet = true;
      grid.Rule = PackRule::Exhaustive;
    }
    grid.Allocate(width, height);
    draws = 0;
    float f = scale;
    ok = grid.PackAtScale(islands, f);
    if (ok) KeepPlaces(islands, places);
  }
};

// The exhaustive stage's attempts from `state` on, the next levels of their tree packed at once on
// `workers` threads (see kGrowAttempts). Leaves `state`, `places`, `any`, `lastOk` and the grid's attempt
// count as the one-by-one attempts leave them, and the random generator as they leave it. True when the
// last attempt fitted: the islands are then placed as it placed them; false otherwise, the islands left for
// the caller to place.
bool GrowAhead(PackGrid& grid, DynArray<OneCluster*, 15>& islands, GrowState& state, int32_t attempts,
               int32_t workers, std::vector<std::array<int32_t, 6>>& places, bool& any, bool& lastOk) {
  struct Node {
    GrowState state;
    float scale;
    int32_t after[2];  // the node tried next when this one failed / fitted; -1: not in this round
  };
  std::vector<std::unique_ptr<TrialPacking>> trials;
  std::vector<Node> nodes, below;
  std::vector<std::pair<size_t, int>> from;
  int64_t pathDraws = 0, lastDraws = 0;
  float next = 0, lastScale = 0;
  while (NextGrowScale(state, attempts, next)) {
    // The tree below `state`, level by level while a whole level more fits the workers.
    nodes.assign(1, Node{state, next, {-1, -1}});
    for (size_t level = 0;;) {
      const size_t end = nodes.size();
      below.clear();
      from.clear();
      for (size_t i = level; i < end; ++i)
        for (int fitted = 0; fitted < 2; ++fitted) {
          const GrowState after = AfterGrow(nodes[i].state, nodes[i].scale, fitted == 1);
          float scale = 0;
          if (!NextGrowScale(after, attempts, scale)) continue;
          below.push_back(Node{after, scale, {-1, -1}});
          from.emplace_back(i, fitted);
        }
      if (below.empty() || end + below.size() > size_t(workers)) break;
      for (size_t k = 0; k < below.size(); ++k) {
        nodes[from[k].first].after[from[k].second] = int32_t(end + k);
        nodes.push_back(below[k]);
      }
      level = end;
    }
    while (trials.size() < nodes.size()) trials.push_back(std::make_unique<TrialPacking>());
    const int32_t width = grid.Width, height = grid.Height;
    platform::ParallelFor(int32_t(nodes.size()), 1, workers, [&](int32_t, int32_t begin, int32_t end) {
      for (int32_t i = begin; i < end; ++i) trials[size_t(i)]->Run(islands, width, height, nodes[size_t(i)].scale);
    });
    // The path the attempts made one after another take through it.
    for (int32_t i = 0; i >= 0;) {
      const Node& n = nodes[size_t(i)];
      const TrialPacking& t = *trials[size_t(i)];
      ++grid.Attempts;
      lastOk = t.ok;
      pathDraws += t.draws;
      lastDraws = t.draws;
      lastScale = n.scale;
      if (t.ok) {
        any = true;
        places = t.places;
      }
      state = AfterGrow(n.state, n.scale, t.ok);
      i = n.after[t.ok ? 1 : 0];
    }
  }
  if (!lastOk) {
    SkipRandomDraws(pathDraws);
    return false;
  }
  // The last attempt fitted: the islands placed again where it placed them, drawing what it drew.
  SkipRandomDraws(pathDraws - lastDraws);
  float f = lastScale;
  grid.Replay = &places;
  const bool ok = grid.PackAtScale(islands, f);
  grid.Replay = nullptr;
  lastOk = ok;
  return ok;
}

}  // namespace

bool PackGrid::GrowExhaustive(DynArray<OneCluster*, 15>& islands, float good) {
  const int32_t searchW = Width, searchH = Height;
  // The finer grid pays where the islands are small: their outlines' rounding and margins are a large
  // share of their cells. Large islands stay on the search's grid.
  int32_t placed = 0;
  for (int32_t i = 0; i < islands.GetAmount(); ++i) placed += islands.Values[i]->Cells.GetAmount() > 0;
  const bool small = placed > 0 && TotalCells / placed <= kFineGridIslandCells;
  if (small && GrowWidth > 0 && GrowHeight > 0 && (GrowWidth != Width || GrowHeight != Height))
    Allocate(GrowWidth, GrowHeight);
  // The nearest-corner placement stops at the first shell with a place and leaves slivers it cannot use
  // later; the exhaustive one packs the same islands larger. Its attempts step up by kGrowStep from `good`
  // until one fails, then halve the bracket until it is within kGrowClose; placement depends only on the
  // scale, so the largest scale that fitted places the islands again when the last attempt failed, and
  // when none did the nearest-corner packing at `good` comes back.
  const PackRule was = Rule;
  Rule = PackRule::Exhaustive;
  bool any = false, lastOk = false;
  std::vector<std::array<int32_t, 6>> places;  // per island: anchor and orientation at the largest that fitted
  // An attempt on the finer grid costs about four on the search's: fewer of them.
  const int32_t attempts = Width > searchW || Height > searchH ? kGrowAttemptsFine : kGrowAttempts;
  GrowState state{0, good, -1.0f};
  const int32_t workers = platform::ParallelWorkerCount((1 << attempts) - 1);
  if (workers <= 1) {
    float next = 0;
    while (NextGrowScale(state, attempts, next)) {
      float f = next;
      ++Attempts;
      lastOk = PackAtScale(islands, f);
      if (lastOk) {
        any = true;
        KeepPlaces(islands, places);
      }
      state = AfterGrow(state, next, lastOk);
    }
  } else if (GrowAhead(*this, islands, state, attempts, workers, places, any, lastOk)) {
    return true;
  }
  const float fitted = state.fitted;
  if (lastOk) return true;
  float f = fitted;
  if (any) {
    // The largest scale that fitted, its places taken again rather than searched again.
    ++Attempts;
    Replay = &places;
    const bool ok = PackAtScale(islands, f);
    Replay = nullptr;
    if (ok) return true;
  }
  Rule = was;
  f = good;
  ++Attempts;
  if (PackAtScale(islands, f)) return true;
  if (Width == searchW && Height == searchH) return false;
  // Not even the search's packing fits the finer grid: back to the grid it fitted on.
  Allocate(searchW, searchH);
  f = good;
  ++Attempts;
  return PackAtScale(islands, f);
}

bool PackGrid::RefineScale(DynArray<OneCluster*, 15>& islands, float good, float failing) {
  // The search above stops within an eighth of the scale, which leaves up to a quarter of the texture
  // unused; closing the bracket [good, failing] to a few per cent costs a few more attempts. Without a
  // failing scale yet the bracket's top is a guess from the fill ratio the islands reach.
  if (PlacedCells == 0) return true;  // nothing to place: any scale does
  const float atGood = good;
  float bestGood = good, top = failing;
  bool lastOk = true;
  for (int extra = 0; extra < kRefineAttempts && Attempts < kMaxPackAttempts; ++extra) {
    float next;
    if (top < 1e8f) {
      if (top <= bestGood * kRefineClose) break;
      next = 0.5f * (bestGood + top);
    } else {
      next = bestGood * kRefineGrowth;
    }
    float f = next;
    ++Attempts;
    lastOk = PackAtScale(islands, f);
    if (lastOk)
      bestGood = next;
    else
      top = next;
  }
  if (lastOk) return true;
  // The last attempt failed half-way: the best scale that worked places the islands again.
  float f = bestGood;
  ++Attempts;
  if (PackAtScale(islands, f)) return true;
  f = atGood;
  return PackAtScale(islands, f);
}

bool PackGrid::SearchScale(DynArray<OneCluster*, 15>& islands) {
  Rule = PackRule::NearestCorner;
  float s = Width == Height ? 1.0f : 0.8f;
  float t = 0.3f;
  float d = 1.0f;
  bool previous = false, sparse = false, ok = false;
  float leastFailing = 1000000000.0f;
  float lastGood = -1.0f;
  for (Attempts = 1; Attempts <= kMaxPackAttempts; ++Attempts) {
    float f = s;
    ok = PackAtScale(islands, f);
    if (ok) lastGood = s;
    if (!ok && leastFailing > s) leastFailing = s;
    if (f < 0.4f && !ok) sparse = true;
    if (!sparse && f < 0.4f && ok && leastFailing > s / f) {
      s *= 2;
      t *= 2;
    }
    d = ok ? 1.0f : -1.0f;
    if (ok != previous) t *= 0.5f;
    previous = ok;
    if (t > s / 2) t = s / 2;
    s += d * t;
    if (ok && t <= s / 8 + 0.00000001f) {
      if (!RefineScale(islands, lastGood, leastFailing)) return false;
      if (PlacedCells == 0 || islands.GetAmount() < 2 || islands.GetAmount() > kExhaustiveIslandLimit) return true;
      return GrowExhaustive(islands, PackedScale);
    }
  }
  Attempts = kMaxPackAttempts;
  if (ok) return true;  // the last attempt placed every island
  if (lastGood > 0) {
    // Placement depends only on the scale: the best scale that worked places the islands again.
    float f = lastGood;
    if (PackAtScale(islands, f)) return true;
  }
  Logger::Warning("Packing failed: %d islands fit at no scale within %d attempts", int(islands.GetAmount()),
                  int(kMaxPackAttempts));
  return false;
}

void TurnToSmallestBox(OneCluster& island) {
  const int32_t n = island.Vertices.GetAmount();
  std::vector<std::pair<double, double>> points;
  points.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const ClusterVertex& v = island.Vertices.Values[i];
    if (std::isfinite(v.U) && std::isfinite(v.V)) points.emplace_back(double(v.U), double(v.V));
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return;
  // The convex hull, counter-clockwise (monotone chain).
  auto cross = [](const std::pair<double, double>& o, const std::pair<double, double>& a,
                  const std::pair<double, double>& b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  std::vector<std::pair<double, double>> hull(2 * points.size());
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  if (hull.size() < 3) return;
  // Each hull edge's direction (c, s) as the new U axis; the box of the hull in that frame.
  double bestArea = -1, bestC = 1, bestS = 0;
  for (size_t e = 0; e < hull.size(); ++e) {
    const auto& a = hull[e];
    const auto& b = hull[(e + 1) % hull.size()];
    const double dx = b.first - a.first, dy = b.second - a.second, len = std::hypot(dx, dy);
    if (!(len > 0)) continue;
    const double c = dx / len, s = dy / len;
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (const auto& p : hull) {
      const double u = p.first * c + p.second * s, v = -p.first * s + p.second * c;
      u0 = std::min(u0, u), u1 = std::max(u1, u);
      v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
    const double area = (u1 - u0) * (v1 - v0);
    if (bestArea < 0 || area < bestArea) {
      bestArea = area;
      bestC = c;
      bestS = s;
    }
  }
  if (bestArea < 0) return;
  for (int32_t i = 0; i < n; ++i) {
    ClusterVertex& v = island.Vertices.Values[i];
    const double u = double(v.U), w = double(v.V);
    v.U = float(u * bestC + w * bestS);
    v.V = float(-u * bestS + w * bestC);
  }
}
