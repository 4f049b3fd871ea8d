// The cell pick index (see CellPickIndex.h). Grid arithmetic is in double so the walk of a ray's buckets
// errs far below the filing margin.
#include "model/CellPickIndex.h"

#include <algorithm>
#include <cmath>

#include "math/Intersection.h"
#include "math/Line3D.h"
#include "model/PolyMesh.h"

namespace {
bool Finite(const Vector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

double Axis(const Vector3D& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

// The fans kept at most (ints): a model's whole face table as fans would be tens of megabytes.
constexpr size_t kFanLimit = size_t(1) << 22;
}  // namespace

void CellPickIndex::ClearGrid() {
  elements_.clear();
  filed_.clear();
  always_.clear();
  start_.clear();
  ranks_.clear();
  extra_.clear();
  grown_ = 0;
}

void CellPickIndex::Drop() {
  if (!built_ && elements_.empty() && fans_.empty()) return;
  built_ = false;
  capacity_ = count_ = -1;
  ClearGrid();
  rankOf_.clear();
  fanAt_.clear();
  fanEnd_.clear();
  fans_.clear();
}

bool CellPickIndex::Build(PolyMesh& m) {
  const int32_t capacity = m.CellBoxes.GetCapacity();
  const bool sameTable = capacity == capacity_ && !elements_.empty();
  ClearGrid();
  rankOf_.assign(size_t(std::max(capacity, 0)), -1);
  decltype(m.CellBoxes)::Cursor c;
  m.CellBoxes.FindAll(c);
  for (int32_t i; (i = m.CellBoxes.NextIndex(c)) >= 0;) {
    const auto* el = m.CellBoxes.GetElement(i);
    if (!el || i >= capacity) continue;
    rankOf_[size_t(i)] = int32_t(elements_.size());
    elements_.push_back(i);
    filed_.push_back(el->value.Box);
  }
  const int32_t cells = int32_t(elements_.size());
  capacity_ = capacity;
  count_ = cells;
  if (!sameTable || int32_t(fanAt_.size()) != cells) {
    fanAt_.assign(size_t(cells), -1);
    fanEnd_.assign(size_t(cells), -1);
    fans_.clear();
  }

  // The grid's extent: the finite, upright boxes.
  enum Kind : uint8_t { kFiled, kAlways, kNever };
  std::vector<uint8_t> kind(size_t(cells), kNever);
  AABoundBox extent(Vector3D(1e30f, 1e30f, 1e30f), Vector3D(-1e30f, -1e30f, -1e30f));
  for (int32_t r = 0; r < cells; ++r) {
    const AABoundBox& b = filed_[size_t(r)];
    if (!Finite(b.minv) || !Finite(b.maxv)) {
      kind[size_t(r)] = kAlways;
      continue;
    }
    const int inverted = (b.minv.x > b.maxv.x) + (b.minv.y > b.maxv.y) + (b.minv.z > b.maxv.z);
    // A box inverted on every axis meets no ray; inverted on some axes it still may (the ray test checks
    // the other axes only).
    if (inverted == 3) continue;
    if (inverted > 0) {
      kind[size_t(r)] = kAlways;
      continue;
    }
    kind[size_t(r)] = kFiled;
    extent.Extend(b.minv);
    extent.Extend(b.maxv);
  }
  for (int32_t r = 0; r < cells; ++r)
    if (kind[size_t(r)] == kAlways) always_.push_back(r);
  n_[0] = n_[1] = n_[2] = 0;
  if (extent.minv.x > extent.maxv.x) {
    built_ = true;
    return true;
  }

  // Buckets about twice the cells, cubes of one edge; a flat extent gets one layer of buckets.
  const double e[3] = {double(extent.maxv.x) - extent.minv.x, double(extent.maxv.y) - extent.minv.y,
                       double(extent.maxv.z) - extent.minv.z};
  const double largest = std::max({e[0], e[1], e[2], 1e-6});
  double volume = 1;
  for (const double x : e) volume *= std::max(x, largest * 1e-3);
  double edge = std::cbrt(volume / std::max(1.0, 2.0 * cells));
  edge = std::max(edge, largest / 512.0);
  size_ = float(edge);
  const double scale = std::max({std::fabs(double(extent.minv.x)), std::fabs(double(extent.minv.y)),
                                 std::fabs(double(extent.minv.z)), std::fabs(double(extent.maxv.x)),
                                 std::fabs(double(extent.maxv.y)), std::fabs(double(extent.maxv.z)), largest});
  margin_ = float(edge * 1e-3 + scale * 1e-5);
  lo_ = extent.minv - Vector3D(margin_, margin_, margin_);
  for (int a = 0; a < 3; ++a) n_[a] = std::max(1, std::min(512, int32_t(std::ceil((e[a] + 2.0 * margin_) / edge))));

  const size_t buckets = size_t(n_[0]) * size_t(n_[1]) * size_t(n_[2]);
  std::vector<int32_t> counts(buckets + 1, 0);
  auto range = [&](const AABoundBox& b, int a, int32_t& i0, int32_t& i1) {
    const double l = (Axis(b.minv, a) - margin_ - Axis(lo_, a)) / size_, h = (Axis(b.maxv, a) + margin_ - Axis(lo_, a)) / size_;
    i0 = int32_t(std::clamp(std::floor(l), 0.0, double(n_[a] - 1)));
    i1 = int32_t(std::clamp(std::floor(h), 0.0, double(n_[a] - 1)));
  };
  auto forBuckets = [&](const AABoundBox& b, auto&& fn) {
    int32_t i0, i1, j0, j1, k0, k1;
    range(b, 0, i0, i1);
    range(b, 1, j0, j1);
    range(b, 2, k0, k1);
    for (int32_t k = k0; k <= k1; ++k)
      for (int32_t j = j0; j <= j1; ++j)
        for (int32_t i = i0; i <= i1; ++i) fn((size_t(k) * size_t(n_[1]) + size_t(j)) * size_t(n_[0]) + size_t(i));
  };
  for (int32_t r = 0; r < cells; ++r)
    if (kind[size_t(r)] == kFiled) forBuckets(filed_[size_t(r)], [&](size_t b) { ++counts[b + 1]; });
  for (size_t b = 0; b < buckets; ++b) counts[b + 1] += counts[b];
  start_.assign(counts.begin(), counts.end());
  ranks_.assign(size_t(counts[buckets]), 0);
  for (int32_t r = 0; r < cells; ++r)
    if (kind[size_t(r)] == kFiled) forBuckets(filed_[size_t(r)], [&](size_t b) { ranks_[size_t(counts[b]++)] = r; });
  built_ = true;
  return true;
}

void CellPickIndex::BoxChanged(int32_t element, const AABoundBox& box) {
  if (!built_ || element < 0 || size_t(element) >= rankOf_.size()) return;
  const int32_t rank = rankOf_[size_t(element)];
  if (rank < 0) return;
  AABoundBox& filed = filed_[size_t(rank)];
  const bool inside = box.minv.x >= filed.minv.x && box.minv.y >= filed.minv.y && box.minv.z >= filed.minv.z &&
                      box.maxv.x <= filed.maxv.x && box.maxv.y <= filed.maxv.y && box.maxv.z <= filed.maxv.z;
  if (inside) return;
  // Many grown boxes: the grid is made again at the next ray.
  if (++grown_ > std::max<int32_t>(256, count_ / 4) || n_[0] == 0) {
    built_ = false;
    return;
  }
  if (!Finite(box.minv) || !Finite(box.maxv)) {
    built_ = false;
    return;
  }
  filed.Extend(box.minv);
  filed.Extend(box.maxv);
  File(rank, filed);
}

void CellPickIndex::File(int32_t rank, const AABoundBox& b) {
  // A box reaching out of the grid is visited for every ray (a ray can meet it without entering the grid).
  const Vector3D hi = lo_ + Vector3D(float(n_[0]) * size_, float(n_[1]) * size_, float(n_[2]) * size_);
  const Vector3D m(margin_, margin_, margin_);
  const AABoundBox w(b.minv - m, b.maxv + m);
  if (w.minv.x < lo_.x || w.minv.y < lo_.y || w.minv.z < lo_.z || w.maxv.x > hi.x || w.maxv.y > hi.y ||
      w.maxv.z > hi.z) {
    if (!std::binary_search(always_.begin(), always_.end(), rank))
      always_.insert(std::upper_bound(always_.begin(), always_.end(), rank), rank);
    return;
  }
  if (extra_.empty()) extra_.resize(start_.size() - 1);
  int32_t r0[3], r1[3];
  for (int a = 0; a < 3; ++a) {
    r0[a] = int32_t(std::clamp(std::floor((Axis(w.minv, a) - Axis(lo_, a)) / size_), 0.0, double(n_[a] - 1)));
    r1[a] = int32_t(std::clamp(std::floor((Axis(w.maxv, a) - Axis(lo_, a)) / size_), 0.0, double(n_[a] - 1)));
  }
  for (int32_t k = r0[2]; k <= r1[2]; ++k)
    for (int32_t j = r0[1]; j <= r1[1]; ++j)
      for (int32_t i = r0[0]; i <= r1[0]; ++i)
        extra_[(size_t(k) * size_t(n_[1]) + size_t(j)) * size_t(n_[0]) + size_t(i)].push_back(rank);
}

bool CellPickIndex::CellsOnRay(PolyMesh& m, const Line3D& ray, std::vector<int32_t>& out) {
  out.clear();
  const Vector3D& o = ray.o;
  const Vector3D& d = ray.dir;
  if (!Finite(o) || !Finite(d) || (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f)) return false;
  // Faces, corners or vertices added or removed around the model's operations end the fans too.
  const int32_t stamp[3] = {m.FaceRecords.GetAmount(), m.Corners.GetAmount(), m.Vertices.GetAmount()};
  if (!std::equal(stamp, stamp + 3, stamp_)) {
    Drop();
    std::copy(stamp, stamp + 3, stamp_);
  }
  if (!built_ || m.CellBoxes.GetCapacity() != capacity_) Build(m);

  if (n_[0] > 0) {
    // The part of the ray inside the grid.
    double t0 = 0, t1 = 1e300;
    for (int a = 0; a < 3 && t0 <= t1; ++a) {
      const double oa = Axis(o, a), da = Axis(d, a), l = Axis(lo_, a), h = l + double(n_[a]) * size_;
      if (da == 0) {
        if (oa < l || oa > h) t1 = -1;
        continue;
      }
      double ta = (l - oa) / da, tb = (h - oa) / da;
      if (ta > tb) std::swap(ta, tb);
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
    }
    if (t0 <= t1) {
      int major = 0;
      for (int a = 1; a < 3; ++a)
        if (std::fabs(Axis(d, a)) > std::fabs(Axis(d, major))) major = a;
      const int b = (major + 1) % 3, c = (major + 2) % 3;
      const double om = Axis(o, major), dm = Axis(d, major);
      auto bucketOf = [&](double x, int a) {
        return int32_t(std::clamp(std::floor((x - Axis(lo_, a)) / size_), 0.0, double(n_[a] - 1)));
      };
      const double p0 = om + t0 * dm, p1 = om + t1 * dm;
      const int32_t s0 = bucketOf(std::min(p0, p1) - margin_, major), s1 = bucketOf(std::max(p0, p1) + margin_, major);
      const size_t stride[3] = {1, size_t(n_[0]), size_t(n_[0]) * size_t(n_[1])};
      for (int32_t s = s0; s <= s1; ++s) {
        // The ray's stretch within the slab (widened by the margin), and the buckets across it.
        const double l = Axis(lo_, major) + double(s) * size_ - margin_, h = l + size_ + 2.0 * margin_;
        double ta = (l - om) / dm, tb = (h - om) / dm;
        if (ta > tb) std::swap(ta, tb);
        ta = std::max(ta, t0);
        tb = std::min(tb, t1);
        if (ta > tb) continue;
        int32_t lo[2], hi[2];
        const int across[2] = {b, c};
        for (int q = 0; q < 2; ++q) {
          const int a = across[q];
          const double x0 = Axis(o, a) + ta * Axis(d, a), x1 = Axis(o, a) + tb * Axis(d, a);
          lo[q] = bucketOf(std::min(x0, x1) - margin_, a);
          hi[q] = bucketOf(std::max(x0, x1) + margin_, a);
        }
        for (int32_t y = lo[1]; y <= hi[1]; ++y)
          for (int32_t x = lo[0]; x <= hi[0]; ++x) {
            const size_t bucket = size_t(s) * stride[major] + size_t(x) * stride[b] + size_t(y) * stride[c];
            for (int32_t k = start_[bucket]; k < start_[bucket + 1]; ++k) out.push_back(ranks_[size_t(k)]);
            if (!extra_.empty()) out.insert(out.end(), extra_[bucket].begin(), extra_[bucket].end());
          }
      }
    }
  }
  out.insert(out.end(), always_.begin(), always_.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  for (int32_t& r : out) r = elements_[size_t(r)];
  return true;
}

const int32_t* CellPickIndex::CellFans(PolyMesh& m, int32_t element, const int32_t*& end) {
  end = nullptr;
  if (!built_ || element < 0 || size_t(element) >= rankOf_.size() || rankOf_[size_t(element)] < 0) return nullptr;
  const size_t rank = size_t(rankOf_[size_t(element)]);
  if (fanAt_[rank] < 0) {
    const auto* cell = m.CellBoxes.GetElement(element);
    if (!cell) return nullptr;
    if (fans_.size() > kFanLimit) {
      std::fill(fanAt_.begin(), fanAt_.end(), -1);
      fans_.clear();
    }
    fanAt_[rank] = int32_t(fans_.size());
    // The cell's faces first; their corner lists lie scattered over the table, so each face's is asked
    // for a few faces ahead of its walk.
    cellFaces_.clear();
    ForEachOfKey(m.CellFaces, cell->key, [&](auto& fe) {
      cellFaces_.push_back(fe.value);
      return true;
    });
    constexpr size_t kSlotAhead = 16, kListAhead = 8, kCornersAhead = 4;
    const bool indexed = m.Faces.KeySlots() != 0;
    for (size_t n = 0; n < cellFaces_.size(); ++n) {
      if (indexed && n + kSlotAhead < cellFaces_.size())
        m.Faces.PrefetchKey(UniKey1(uint32_t(cellFaces_[n + kSlotAhead])), 0);
      if (indexed && n + kListAhead < cellFaces_.size())
        m.Faces.PrefetchKey(UniKey1(uint32_t(cellFaces_[n + kListAhead])), 1);
      // The corner records the list names, once the list is at hand.
      if (indexed && n + kCornersAhead < cellFaces_.size())
        ForEachOfKey(m.Faces, UniKey1(uint32_t(cellFaces_[n + kCornersAhead])), [&](auto& el) {
          __builtin_prefetch(&m.Corners[el.value].PosIndex);
          return true;
        });
      const int32_t f = cellFaces_[n];
      fans_.push_back(f);
      const size_t countAt = fans_.size();
      fans_.push_back(0);
      // As the pick's fan walk: every entry but the repeats of the first corner.
      int32_t first = -1, accepted = 0;
      ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
        const int32_t corner = el.value;
        if (accepted > 0 && corner == first) return true;
        if (accepted == 0) first = corner;
        fans_.push_back(m.Corners[corner].PosIndex);
        ++accepted;
        return true;
      });
      fans_[countAt] = accepted;
    }
    fanEnd_[rank] = int32_t(fans_.size());
  }
  end = fans_.data() + fanEnd_[rank];
  return fans_.data() + fanAt_[rank];
}

namespace {
// Whether the stretch o + t d, |t| <= r, meets the box widened by w on every side.
bool StretchMeetsBox(const Vector3D& o, const Vector3D& d, double r, const AABoundBox& box, double w) {
  double t0 = -r, t1 = r;
  for (int a = 0; a < 3; ++a) {
    const double oa = Axis(o, a), da = Axis(d, a), lo = Axis(box.minv, a) - w, hi = Axis(box.maxv, a) + w;
    if (da == 0) {
      if (oa < lo || oa > hi) return false;
      continue;
    }
    double ta = (lo - oa) / da, tb = (hi - oa) / da;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

// The box of the line's stretch within `within` of o (in units of d, a little longer for rounding).
AABoundBox StretchBox(const Vector3D& o, const Vector3D& d, double within) {
  double lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    const double e0 = Axis(o, a) - within * (1.0 + 1e-4) * Axis(d, a),
                 e1 = Axis(o, a) + within * (1.0 + 1e-4) * Axis(d, a);
    lo[a] = std::min(e0, e1);
    hi[a] = std::max(e0, e1);
  }
  AABoundBox b;
  b.Set(float(lo[0]), float(lo[1]), float(lo[2]), float(hi[0]), float(hi[1]), float(hi[2]));
  return b;
}

// Whether the box of triangle p0 p1 p2, widened by `widen` and by 0.003 of the sum of its sides, meets `box`
// (boxes that only touch meet; a triangle with a coordinate not a number meets nothing).
bool TriangleNearBox(const Vector3D& p0, const Vector3D& p1, const Vector3D& p2, float widen, const AABoundBox& box) {
  const Vector3D a(std::min({p0.x, p1.x, p2.x}), std::min({p0.y, p1.y, p2.y}), std::min({p0.z, p1.z, p2.z}));
  const Vector3D b(std::max({p0.x, p1.x, p2.x}), std::max({p0.y, p1.y, p2.y}), std::max({p0.z, p1.z, p2.z}));
  const float w = widen + 0.003f * ((b.x - a.x) + (b.y - a.y) + (b.z - a.z));
  const Vector3D &lo = box.minv, &hi = box.maxv;
  return a.x - w <= hi.x && b.x + w >= lo.x && a.y - w <= hi.y && b.y + w >= lo.y && a.z - w <= hi.z &&
         b.z + w >= lo.z;
}
}  // namespace

bool PickRayNear(PolyMesh& m, const Vector3D& o, const Vector3D& d, float reach, Vector3D& hit, int32_t& face) {
  if (!m.PickIndex) return false;
  const Line3D ray(o, d);
  thread_local std::vector<int32_t> cells;
  if (!m.PickIndex->CellsOnRay(m, ray, cells)) return false;
  const float scale = m.ViewScale;
  const double oScale = std::max({std::fabs(double(o.x)), std::fabs(double(o.y)), std::fabs(double(o.z))});
  double r = std::isfinite(reach) && reach > 0.0f ? double(reach) : 1.0;
  for (int round = 0; round < 3; ++round, r *= 8.0) {
    // Once a hit is found, a nearer one lies within its distance: the stretch the cells and triangles after
    // it are held against, `within`, shrinks to it. Its box (drawing units, float): a triangle whose box,
    // widened as a cell's is below, misses it has no hit within the stretch.
    double within = r;
    AABoundBox stretch = StretchBox(o, d, within);
    // The same walk, triangle test and choice as the pick along the whole line, over fewer cells and
    // triangles.
    float best = 1e11f;
    Vector3D found = o;
    int32_t foundFace = -1;
    bool skipped = false;
    for (const int32_t i : cells) {
      auto* el = m.CellBoxes.GetElement(i);
      Vector3D entry;
      if (!el || !AABBRayX(el->value.Box, ray, entry)) continue;
      // Up to date, the cell's box holds its triangles, and a triangle away from the stretch is left out as
      // a cell is: `near` is the widening of a triangle's box less its own part (0.003 of its extent).
      float near = -1.0f;
      if (el->value.Valid) {
        // A hit may lie a little outside its triangle (the test's tolerance on u and v) and its parameter
        // carries rounding: the box is widened far beyond both.
        const AABoundBox& b = el->value.Box;
        const double extent = (double(b.maxv.x) - b.minv.x) + (double(b.maxv.y) - b.minv.y) +
                              (double(b.maxv.z) - b.minv.z);
        const double size = std::max({oScale, std::fabs(double(b.minv.x)), std::fabs(double(b.minv.y)),
                                      std::fabs(double(b.minv.z)), std::fabs(double(b.maxv.x)),
                                      std::fabs(double(b.maxv.y)), std::fabs(double(b.maxv.z))});
        const double widen = 0.003 * extent + 1e-4 * size + 1.0;
        // A box not finite or partly inverted is tested whenever the ray meets it, as by the whole pick.
        const bool upright = Finite(b.minv) && Finite(b.maxv) && b.minv.x <= b.maxv.x && b.minv.y <= b.maxv.y &&
                             b.minv.z <= b.maxv.z;
        if (upright && !StretchMeetsBox(o, d, within * (1.0 + 1e-4), b, widen)) {
          skipped = true;
          continue;
        }
        // The triangles lie within the box, so their coordinates are no larger than `size`.
        if (upright) near = float(1e-4 * size + 1.0);
      }
      const int32_t* end = nullptr;
      const int32_t* fan = m.PickIndex->CellFans(m, i, end);
      // A cell's vertices lie scattered over the table: each fan's are asked for a few fans ahead.
      constexpr int kAhead = 6;
      const int32_t* ahead = fan;
      for (int n = 0; n < kAhead && ahead && ahead < end; ++n) ahead += 2 + ahead[1];
      for (; fan && fan < end; fan += 2 + fan[1]) {
        if (ahead < end) {
          for (int32_t k = 0; k < ahead[1]; ++k) __builtin_prefetch(&m.Vertices[ahead[2 + k]]);
          ahead += 2 + ahead[1];
        }
        for (int32_t k = 2; k < fan[1]; ++k) {
          const Vector3D p0 = m.Vertices[fan[2]].Pos * scale, p1 = m.Vertices[fan[1 + k]].Pos * scale,
                         p2 = m.Vertices[fan[2 + k]].Pos * scale;
          if (near >= 0.0f && !TriangleNearBox(p0, p1, p2, near, stretch)) {
            skipped = true;
            continue;
          }
          float u = 0, v = 0;
          const float t = IntersectRayTriangle(o, d, p0, p1, p2, u, v);
          if (std::fabs(t) < best) {
            best = std::fabs(t);
            found = p0 + (p1 - p0) * u + (p2 - p0) * v;
            foundFace = fan[0];
            if (double(best) < within) {
              within = double(best);
              stretch = StretchBox(o, d, within);
            }
          }
        }
      }
    }
    if (foundFace >= 0 && (double(best) <= r || !skipped)) {
      hit = found;
      face = foundFace;
      return true;
    }
    // Every cell the whole pick tests was tested (boxes out of date near the line): its miss is the answer.
    if (!skipped) {
      hit = o;
      return true;
    }
  }
  return false;
}
