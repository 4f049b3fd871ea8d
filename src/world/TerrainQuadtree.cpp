// The terrain's quadtree: the build, the per-frame selection of visible nodes, the rectangle queries that
// free node caches and the walk over the nodes overlapping a rectangle (see TerrainRenderer.h).
#include <cmath>
#include <new>

#include "engine_base/kLog.h"
#include "math/ICamera.h"
#include "math/Plane.h"
#include "math/rsDraw.h"
#include "world/TerrainMath.h"
#include "world/TerrainRenderer.h"

// ---- QuadIterator ----

QuadIterator::QuadIterator(TerrainQuad* start, const Rct& query) : query_(query) {
  if (!start || !start->GetRect().Overlap(query_)) return;
  depth_ = 0;
  stack_[0] = start;
  counter_[0] = 0;
}

// Walks depth first, a parent before its children. counter_[d] is the next child to try at depth
// d, and a child whose rectangle misses the query is dropped with its whole subtree. When the
// start node has no children left, depth_ falls to -1 and the walk ends.
void QuadIterator::Next() {
  while (depth_ >= 0) {
    TerrainQuad* top = stack_[depth_];
    if (counter_[depth_] < 4 && depth_ + 1 < kMaxDepth) {
      TerrainQuad* child = top->children[counter_[depth_]++];
      if (child && child->GetRect().Overlap(query_)) {
        ++depth_;
        stack_[depth_] = child;
        counter_[depth_] = 0;
        return;
      }
      continue;
    }
    --depth_;
  }
}

// ---- Build ----

void TerrainRenderer::SetTilesPerSide(int n) {
  if (n < 1) n = 1;
  if (n > kMaxTilesPerSide) n = kMaxTilesPerSide;
  // Rounds down to a power of two, since Build halves the side at each level: 100 becomes 64. The
  // existing tree is untouched until the next Build.
  TilesPerSide = Pow2(Log2Int(n));
}

void TerrainRenderer::Build(const Rct& R) {
  int levels = 0;
  size_t total = 0;
  // With 128 tiles a side this gives 8 levels and 16384 + 4096 + ... + 1 = 21845 nodes.
  for (int n = TilesPerSide; n != 0; n >>= 1, ++levels) total += size_t(n) * size_t(n);
  // Beyond the budget the allocation might be promised and then fail page by page: refuse it up front.
  if (total * sizeof(TerrainQuad) > kMaxNodeBytes) {
    Logger::Error("Terrain: %zu quadtree nodes exceed the memory budget; the old tree is kept", total);
    return;
  }
  std::vector<TerrainQuad> fresh;
  try {
    fresh.resize(total);
  } catch (const std::bad_alloc&) {
    Logger::Error("Terrain: no memory for %zu quadtree nodes; the old tree is kept", total);
    return;
  }
  // The caches name nodes of the old tree.
  for (GeometryCacheEntry& e : geometry_) e.owner = -1;
  for (SurfaceCacheEntry& e : surfaces_) e.owner = -1;
  visibleCount_ = 0;
  // From here on nodes_ must not be resized: children, parent and visible_ are raw pointers into
  // it. The old nodes go with fresh on return.
  nodes_.swap(fresh);
  rect_ = R;
  levelCount_ = levels;

  TerrainQuad& root = nodes_[0];
  root.box = AABoundBox(R, 0.0f, 0.0f);
  root.level = uint16_t(Log2Int(TilesPerSide));
  levels_[0] = TerrainLevel{0, R.w, R.h, 1, 1};
  int32_t next = 1;
  for (int r = 1; r < levels; ++r) {
    const int q = 1 << r;
    // Levels lie one after another from the root, row by row inside each: level 1 starts at node
    // 1, level 2 at 5, level 3 at 21. node.level counts the other way, so the finest level has 0.
    levels_[r] = TerrainLevel{next, R.w / float(q), R.h / float(q), q * q, q};
    for (int j = 0; j < q * q; ++j, ++next) {
      const int column = j % q, row = j / q;
      TerrainQuad& node = nodes_[size_t(next)];
      const Rct cell(R.x + float(column) * R.w / float(q), R.y + float(row) * R.h / float(q), R.w / float(q),
                     R.h / float(q));
      node.box = AABoundBox(cell, 0.0f, 0.0f);
      node.level = uint16_t(levels - 1 - r);
    }
  }
  // Child centres in quarters of the parent's width, so rounding cannot move the lookup into a
  // neighbouring cell. For the root, (3, 1) gives column 1.5 and row 0.5 on level 1, hence node 2.
  // The width serves both axes, which presumes square cells.
  static const int kChildPoint[4][2] = {{1, 1}, {3, 1}, {1, 3}, {3, 3}};
  for (int r = 0; r + 1 < levels; ++r) {
    for (int i = 0; i < levels_[r].count; ++i) {
      TerrainQuad& node = nodes_[size_t(levels_[r].first + i)];
      const float w = node.box.maxv.x - node.box.minv.x;
      for (int k = 0; k < 4; ++k) {
        TerrainQuad* child = FindNode(r + 1, node.box.minv.x + float(kChildPoint[k][0]) * w / 4.0f,
                                      node.box.minv.y + float(kChildPoint[k][1]) * w / 4.0f);
        node.children[k] = child;
        if (child) child->parent = &node;
      }
    }
  }
  for (size_t i = 0; i < nodes_.size(); ++i) nodes_[i].index = int32_t(i);
}

TerrainQuad* TerrainRenderer::FindNode(int r, float px, float py) {
  if (r < 0 || r >= levelCount_) return nullptr;
  const TerrainLevel& L = levels_[r];
  const float fc = (px - rect_.x) / L.cellWidth, fr = (py - rect_.y) / L.cellHeight;
  if (!std::isfinite(fc) || !std::isfinite(fr)) return nullptr;
  const int column = int(fc), row = int(fr);
  const int64_t i = int64_t(column) + int64_t(row) * L.perSide;
  if (column < 0 || row < 0 || column >= L.perSide || i < 0 || i >= L.count) return nullptr;
  return &nodes_[size_t(L.first + i)];
}

// ---- Selection ----

void TerrainRenderer::CollectVisible() {
  visibleCount_ = 0;
  if (nodes_.empty()) return;
  ICamera* camera = GetCurrentCamera();
  if (!camera) return;
  cameraPos_ = camera->GetPos();
  frustum_ = camera->GetFrustum();

  Vector3D points[12];
  const int n = frustum_.Intersection(Plane::xOy, points);
  float minX = FloatMaxValue(), minY = FloatMaxValue(), maxX = -FloatMaxValue(), maxY = -FloatMaxValue();
  int found = 0;
  for (int i = 0; i < n; ++i) {
    // Edges parallel to the ground meet it at infinity: such points say nothing about the footprint.
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) continue;
    ++found;
    minX = std::fmin(minX, points[i].x);
    minY = std::fmin(minY, points[i].y);
    maxX = std::fmax(maxX, points[i].x);
    maxY = std::fmax(maxY, points[i].y);
  }
  minX = std::fmax(minX, rect_.x);
  minY = std::fmax(minY, rect_.y);
  maxX = std::fmin(maxX, rect_.r());
  maxY = std::fmin(maxY, rect_.b());

  // ForceLOD names the coarsest level to start from, not the one to draw: AddVisible still
  // descends from there. Zero or less starts at the root.
  int start = ForceLOD;
  if (start < 0) start = 0;
  if (start > levelCount_ - 1) start = levelCount_ - 1;
  const TerrainLevel& L = levels_[start];
  const float cw = L.cellWidth, ch = L.cellHeight;
  const int s = L.perSide;
  int col0 = 0, row0 = 0, col1 = 0, row1 = 0;
  if (found > 0) {
    auto cell = [](float v) { return std::isfinite(v) ? int(std::fmax(std::fmin(v, 1e9f), -1e9f)) : 0; };
    col0 = std::max(0, cell((minX - rect_.x - cw) / cw));
    row0 = std::max(0, cell((minY - rect_.y - ch) / ch));
    col1 = std::min(cell((maxX - rect_.x + cw) / cw), s - 1);
    row1 = std::min(cell((maxY - rect_.y + ch) / ch), s - 1);
    // Ground off z 0 can be visible outside the footprint, so the range is widened before it is
    // cut to the grid. With 32 cells a side, a footprint from column 10.2 to 12.7 gives 9 to 13
    // above and 5 to 17 here.
    col0 -= 4;
    row0 -= 4;
    col1 += 4;
    row1 += 6;
    auto clamp = [s](int& v) { v = v < 0 ? 0 : (v > s - 1 ? s - 1 : v); };
    clamp(col0);
    clamp(row0);
    clamp(col1);
    clamp(row1);
  }
  for (int row = row0; row <= row1; ++row)
    for (int column = col0; column <= col1; ++column) {
      const int i = row * s + column;
      if (i < L.count) AddVisible(&nodes_[size_t(L.first + i)]);
    }
}

void TerrainRenderer::AddVisible(TerrainQuad* node) {
  if (!node) return;
  AABoundBox grown = node->box;
  grown.minv -= Vector3D(64.0f, 64.0f, 64.0f);
  grown.maxv += Vector3D(64.0f, 64.0f, 64.0f);
  if (!frustum_.Overlap(grown)) return;
  // A node is either taken whole or replaced by its children, so a parent and its descendant are
  // not both selected.
  if (!node->children[0] || IsFarEnough(*node)) {
    // Gives a node that failed in an earlier frame another try.
    node->invalid = 0;
    if (visibleCount_ < kMaxVisible) visible_[visibleCount_++] = node;
    return;
  }
  for (TerrainQuad* child : node->children) AddVisible(child);
}

bool TerrainRenderer::IsFarEnough(const TerrainQuad& node) const {
  const float s = node.box.maxv.x - node.box.minv.x;
  const float d2 = node.box.GetCenter().distance2(cameraPos_);
  // Equals distance > s * sqrt(LODTreshold + 1): with a threshold of 3, a node 512 wide is drawn
  // whole once its centre is more than 1024 away.
  return s * s * LODTreshold < d2 - s * s;
}

// ---- Rectangle queries ----

template <class Fn>
void TerrainRenderer::ForEachNodeIn(const Rct* Q, Fn fn) {
  if (!Q) {
    for (TerrainQuad& node : nodes_) fn(node);
    return;
  }
  for (int r = 0; r < levelCount_; ++r) {
    const TerrainLevel& L = levels_[r];
    // The range is widened by a cell at both ends and Overlap decides: a rectangle over columns
    // 2.3 to 3.1 tries 1 to 3.
    const float c0 = (Q->x - rect_.x) / L.cellWidth - 1.0f, c1 = (Q->r() - rect_.x) / L.cellWidth + 1.0f;
    const float r0 = (Q->y - rect_.y) / L.cellHeight - 1.0f, r1 = (Q->b() - rect_.y) / L.cellHeight + 1.0f;
    if (!std::isfinite(c0) || !std::isfinite(c1) || !std::isfinite(r0) || !std::isfinite(r1)) continue;
    // Only the cells of the level's grid can match.
    const int col0 = std::max(0, int(std::fmax(c0, -1.0f))), col1 = std::min(L.perSide, int(std::fmin(c1, 1e9f)));
    const int row0 = std::max(0, int(std::fmax(r0, -1.0f))), row1 = std::min(L.perSide, int(std::fmin(r1, 1e9f)));
    for (int row = row0; row < row1; ++row)
      for (int column = col0; column < col1; ++column) {
        const int i = row * L.perSide + column;
        if (i < 0 || i >= L.count) continue;
        TerrainQuad& node = nodes_[size_t(L.first + i)];
        if (node.GetRect().Overlap(*Q)) fn(node);
      }
  }
}

void TerrainRenderer::ResetBounds(const Rct* rect) {
  // This tall range stands until BuildQuadGeometry measures the patches. Only z changes, so the
  // rectangles QuadIterator tests stay the same during the walk.
  auto reset = [](TerrainQuad& node) { node.box = AABoundBox(node.GetRect(), -1000.0f, 3000.0f); };
  if (!rect) {
    for (TerrainQuad& node : nodes_) reset(node);
    return;
  }
  if (nodes_.empty()) return;
  for (QuadIterator it(&nodes_[0], *rect); it.Valid(); it.Next()) reset(*it.Current());
}

void TerrainRenderer::InvalidateSurfaces(const Rct* rect) {
  ForEachNodeIn(rect, [this](TerrainQuad& node) {
    if (node.surface == 0xFFFF) return;
    if (node.surface < surfaces_.size()) surfaces_[node.surface].owner = -1;
    node.surface = 0xFFFF;
  });
  visibleCount_ = 0;
}

// Entries just lose their owner; the patches stay in the cache for reuse. The visible list is left
// alone because FindFreeGeometry calls this in the middle of a frame.
void TerrainRenderer::FreeNodeGeometry(TerrainQuad& node) {
  for (int k = 0; k < node.geometryCount; ++k)
    if (node.geometry[k] < geometry_.size()) geometry_[node.geometry[k]].owner = -1;
  node.geometryCount = 0;
}

void TerrainRenderer::InvalidateGeometry(const Rct* rect) {
  ForEachNodeIn(rect, [this](TerrainQuad& node) {
    FreeNodeGeometry(node);
    // Leaves alone report, so a changed tile is announced once and not again for each ancestor.
    // The pointer is to a local and is valid during the call only.
    if (node.level == 0) {
      const Rct r = node.GetRect();
      for (TerrainChangeCallback callback : callbacks_)
        if (callback) callback(&r);
    }
  });
  visibleCount_ = 0;
}

void TerrainRenderer::AddChangeCallback(TerrainChangeCallback callback) { callbacks_.push_back(callback); }
