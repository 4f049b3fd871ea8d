#include "uv_tool/UnwrapCharts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "platform/ParallelFor.h"
#include "uv_lscm/LscmMesh.h"
#include "uv_tool/ChartStretch.h"

namespace {
// A chart already stretched past this share of the limit's room (stretch - 1) is not tried in a join: the
// two together would stretch further still, and the solve of the pair is the join's whole cost.
constexpr double kJoinRoom = 0.7;

// Polygons of the mesh (runs of triangles with one source face and one cluster) and their neighbours
// across edges that are no seam, within one cluster.
struct Units {
  std::vector<int32_t> first, count;  // triangle range of each polygon
  std::vector<int32_t> group;         // cluster of each polygon
  std::vector<int32_t> adjStart, adj; // neighbours, compressed rows
};

bool InCluster(int32_t g) { return g > 0; }

Units BuildUnits(const LscmMesh* mesh, const std::vector<int32_t>& groups) {
  Units u;
  const int32_t nf = mesh->totface;
  std::vector<int32_t> unitOf(size_t(nf), -1);
  for (int32_t f = 0; f < nf; ++f) {
    if (!InCluster(groups[size_t(f)])) continue;
    const bool same = f > 0 && unitOf[size_t(f - 1)] >= 0 && groups[size_t(f - 1)] == groups[size_t(f)] &&
                      mesh->faces[f - 1].sourceFace == mesh->faces[f].sourceFace;
    if (!same) {
      u.first.push_back(f);
      u.count.push_back(0);
      u.group.push_back(groups[size_t(f)]);
    }
    unitOf[size_t(f)] = int32_t(u.first.size()) - 1;
    ++u.count.back();
  }
  // Every triangle edge once, keyed by its two vertices; equal keys are the triangles that share the edge.
  struct Edge {
    uint64_t key;
    int32_t unit;
    bool seam;
  };
  std::vector<Edge> edges;
  edges.reserve(size_t(nf) * 3);
  for (int32_t f = 0; f < nf; ++f) {
    if (unitOf[size_t(f)] < 0) continue;
    const int32_t* v = mesh->faces[f].v;
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = uint32_t(v[k]), b = uint32_t(v[(k + 1) % 3]);
      const uint64_t key = (uint64_t(std::min(a, b)) << 32) | std::max(a, b);
      edges.push_back({key, unitOf[size_t(f)], (mesh->texFaces[f].unwrap & (1 << k)) != 0});
    }
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.key < b.key; });
  std::vector<std::pair<int32_t, int32_t>> links;
  for (size_t i = 0; i < edges.size();) {
    size_t j = i;
    bool seam = false;
    while (j < edges.size() && edges[j].key == edges[i].key) seam |= edges[j++].seam;
    for (size_t a = i; a < j && !seam; ++a)
      for (size_t b = a + 1; b < j; ++b) {
        const int32_t p = edges[a].unit, q = edges[b].unit;
        if (p == q || u.group[size_t(p)] != u.group[size_t(q)]) continue;
        links.emplace_back(p, q);
        links.emplace_back(q, p);
      }
    i = j;
  }
  std::sort(links.begin(), links.end());
  links.erase(std::unique(links.begin(), links.end()), links.end());
  u.adjStart.assign(u.first.size() + 1, 0);
  for (const auto& l : links) ++u.adjStart[size_t(l.first) + 1];
  for (size_t i = 1; i < u.adjStart.size(); ++i) u.adjStart[i] += u.adjStart[i - 1];
  u.adj.resize(links.size());
  for (size_t i = 0; i < links.size(); ++i) u.adj[i] = links[i].second;
  return u;
}

// The pieces are settled in rounds: every piece of a round is solved (or halved) at once over the cores,
// and the halves make the next round. A piece's outcome depends on its own polygons alone (it writes only
// its own triangles' uv, its own polygons' piece numbers and distances, and scratch of its worker), so the
// rounds give the charts that settling the pieces one by one from a stack gives. Each piece carries its place
// in that order as a key (per halving, the index of the half counted from the last one pushed), and the
// charts are put into that order before the joins, which depend on it.
class ChartCutter {
 public:
  ChartCutter(LscmMesh* mesh, std::vector<int32_t>& groups, const std::vector<Vector3D>& positions)
      : mesh_(mesh), groups_(groups), positions_(positions), units_(BuildUnits(mesh, groups)),
        pieceOf_(units_.first.size()) {
    const size_t n = units_.first.size();
    for (auto& p : pieceOf_) p.store(-1, std::memory_order_relaxed);
    dist_.assign(n, -1);
    scratch_.resize(1);  // worker 0's, which the joins use
  }

  int32_t Run() {
    // The connected pieces of every cluster are the first pieces; the last one is settled first.
    std::vector<Work> round;
    for (int32_t u = 0; u < int32_t(units_.first.size()); ++u) {
      if (PieceOf(u) >= 0) continue;
      std::vector<int32_t> piece;
      const int32_t id = NewPiece();
      SetPiece(u, id);
      piece.push_back(u);
      for (size_t i = 0; i < piece.size(); ++i)
        ForNeighbours(piece[i], [&](int32_t w) {
          if (PieceOf(w) != -1) return;
          SetPiece(w, id);
          piece.push_back(w);
        });
      round.push_back(Work{std::move(piece), {}});
    }
    for (size_t i = 0; i < round.size(); ++i) round[i].key.push_back(int32_t(round.size() - 1 - i));
    std::vector<std::pair<std::vector<int32_t>, Chart>> settled;
    while (!round.empty()) {
      std::vector<Outcome> out(round.size());
      const int32_t count = int32_t(round.size());
      const int32_t workers = platform::ParallelWorkerCount(count);
      if (scratch_.size() < size_t(workers)) scratch_.resize(size_t(workers));
      platform::ParallelFor(count, 1, workers, [&](int32_t worker, int32_t begin, int32_t end) {
        for (int32_t i = begin; i < end; ++i) Settle(std::move(round[size_t(i)]), Scratch(worker), out[size_t(i)]);
      });
      std::vector<Work> next;
      for (Outcome& o : out) {
        if (o.done) settled.emplace_back(std::move(o.key), std::move(o.chart));
        for (Work& w : o.halves) next.push_back(std::move(w));
      }
      round = std::move(next);
    }
    std::sort(settled.begin(), settled.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, chart] : settled) done_.push_back(std::move(chart));
    JoinNeighbours();
    // Charts by cluster, then by first triangle; numbered from 1.
    std::sort(done_.begin(), done_.end());
    for (size_t c = 0; c < done_.size(); ++c) ForFaces(done_[c].units, [&](int32_t f) { groups_[size_t(f)] = int32_t(c) + 1; });
    return int32_t(done_.size());
  }

 private:
  struct Chart {
    int32_t group, firstFace;
    std::vector<int32_t> units;
    double stretch;
    bool operator<(const Chart& o) const {
      return group != o.group ? group < o.group : firstFace < o.firstFace;
    }
  };

  // A piece still to settle: its polygons and its place in the one-by-one order (see the class comment).
  struct Work {
    std::vector<int32_t> units;
    std::vector<int32_t> key;
  };
  // What settling a piece gave: a chart, or halves to settle next.
  struct Outcome {
    bool done = false;
    std::vector<int32_t> key;
    Chart chart;
    std::vector<Work> halves;
  };
  // A join's solve made ahead (see JoinNeighbours): SolvePieceInto's triangles and uv, and the stretch.
  struct AheadSolve {
    int32_t b = -1, grownA = 0, grownB = 0;  // the pair (a, b) and the joins each had made when it was solved
    bool done = false;
    std::vector<int32_t> faces;
    std::vector<float> uv;
    ChartStretch s;

    const float (*UvOf(int32_t f) const)[2] {
      const size_t k = size_t(std::lower_bound(faces.begin(), faces.end(), f) - faces.begin());
      return reinterpret_cast<const float(*)[2]>(&uv[8 * k]);
    }
  };
  // A worker's own scratch: the walk's queue and the solve's vertex renumbering (-1 between solves).
  struct WorkerScratch {
    std::vector<int32_t> queue, localOf;
  };

  WorkerScratch& Scratch(int32_t worker) {
    WorkerScratch& w = scratch_[size_t(worker)];
    if (w.localOf.size() != size_t(mesh_->totvert)) w.localOf.assign(size_t(mesh_->totvert), -1);
    return w;
  }

  // Piece numbers are only compared for equality: unique is enough, in whatever order workers draw them. A
  // walk reads the numbers of neighbouring polygons that another worker may be renumbering at that moment.
  int32_t NewPiece() { return nextPiece_.fetch_add(1, std::memory_order_relaxed); }
  int32_t PieceOf(int32_t u) const { return pieceOf_[size_t(u)].load(std::memory_order_relaxed); }
  void SetPiece(int32_t u, int32_t id) { pieceOf_[size_t(u)].store(id, std::memory_order_relaxed); }

  template <class Fn>
  void ForNeighbours(int32_t u, Fn fn) const {
    for (int32_t i = units_.adjStart[size_t(u)]; i < units_.adjStart[size_t(u) + 1]; ++i) fn(units_.adj[size_t(i)]);
  }

  int32_t Triangles(const std::vector<int32_t>& piece) const {
    int32_t n = 0;
    for (int32_t u : piece) n += units_.count[size_t(u)];
    return n;
  }

  // Solves a piece and keeps it as a chart, or halves it into halves to settle next.
  void Settle(Work work, WorkerScratch& scratch, Outcome& out) {
    std::vector<int32_t>& piece = work.units;
    if (piece.size() > 1 && Triangles(piece) > kChartSolveTriangles) {
      Halve(piece, work.key, scratch, out.halves);
      return;
    }
    SolvePiece(piece, scratch);
    const ChartStretch s = Measure(piece);
    if (piece.size() > 1 && (s.Folded > 0 || s.L2() > kChartStretchLimit)) {
      // Far past the limit, the halves would be too (the stretch grows with a chart's size): quarters are
      // cut at once rather than solved first as halves.
      Halve(piece, work.key, scratch, out.halves, s.L2() - 1 > 4 * (kChartStretchLimit - 1) ? 2 : 1);
      return;
    }
    const int32_t firstFace = ScaleToArea(piece, s);
    out.done = true;
    out.key = std::move(work.key);
    out.chart = Chart{units_.group[size_t(piece[0])], firstFace, std::move(piece), s.L2()};
  }

  // The conformal solve of a piece on a mesh of its own (its triangles in face order, its vertices in index
  // order, so the solve meets them as it would in the whole mesh), the uv copied back: a solve costs what
  // its piece holds, not what the model holds.
  void SolvePiece(const std::vector<int32_t>& piece, WorkerScratch& scratch) {
    std::vector<int32_t> faces;
    std::vector<float> uv;
    if (!SolvePieceInto(piece, scratch, faces, uv)) return;
    for (size_t k = 0; k < faces.size(); ++k)
      std::copy(&uv[8 * k], &uv[8 * k] + 8, &mesh_->texFaces[faces[k]].uv[0][0]);
  }

  // The solve of SolvePiece without touching the mesh: the piece's triangles in ascending order and their
  // uv, eight floats each (the four slots of the face). It reads no uv of the mesh, so it depends on the
  // piece alone. False when the solve's mesh could not be made.
  bool SolvePieceInto(const std::vector<int32_t>& piece, WorkerScratch& scratch, std::vector<int32_t>& faces,
                      std::vector<float>& uv) const {
    std::vector<int32_t>& localOf = scratch.localOf;
    std::vector<int32_t> verts;
    faces.clear();
    ForFaces(piece, [&](int32_t f) {
      faces.push_back(f);
      verts.insert(verts.end(), mesh_->faces[f].v, mesh_->faces[f].v + 3);
    });
    std::sort(faces.begin(), faces.end());
    std::sort(verts.begin(), verts.end());
    verts.erase(std::unique(verts.begin(), verts.end()), verts.end());
    LscmMesh* own = LscmNewMesh();
    if (!own) return false;
    const bool made = LscmAllocArrays(own, int32_t(verts.size()), int32_t(faces.size())) != nullptr;
    if (made) {
      for (size_t i = 0; i < verts.size(); ++i) {
        const mvert& v = mesh_->verts[verts[i]];
        localOf[size_t(verts[i])] = int32_t(i);
        LscmSetVertex(own, int32_t(i), v.co[0], v.co[1], v.co[2], v.sourceIndex);
      }
      for (size_t k = 0; k < faces.size(); ++k) {
        const mface& f = mesh_->faces[faces[k]];
        LscmSetFace(own, int32_t(k), localOf[size_t(f.v[0])], localOf[size_t(f.v[1])], localOf[size_t(f.v[2])],
                    f.sourceFace, mesh_->texFaces[faces[k]].unwrap);
      }
      LscmSetFaceCount(own, int32_t(faces.size()));
      const std::vector<int32_t> one(faces.size(), 1);
      LscmSolveGroup(own, one.data(), 1);
      uv.resize(8 * faces.size());
      for (size_t k = 0; k < faces.size(); ++k)
        std::copy(&own->texFaces[k].uv[0][0], &own->texFaces[k].uv[0][0] + 8, &uv[8 * k]);
      for (int32_t v : verts) localOf[size_t(v)] = -1;
      LscmFreeArrays(own);
    }
    LscmDeleteMesh(own);
    return made;
  }

  // One texel density for all charts: the chart's uv area made its 3D area. Returns its first triangle.
  int32_t ScaleToArea(const std::vector<int32_t>& piece, const ChartStretch& s) {
    const double k = s.AreaUv > 0 ? std::sqrt(s.Area3 / s.AreaUv) : 0.0;
    int32_t firstFace = INT32_MAX;
    ForFaces(piece, [&](int32_t f) {
      firstFace = std::min(firstFace, f);
      if (k > 0)
        for (auto& c : mesh_->texFaces[f].uv)
          for (float& x : c) x = float(x * k);
    });
    return firstFace;
  }

  // Halving cuts where the pieces happen to divide, not where the stretch needs a cut: two neighbouring
  // charts often solve within the limit together. Smallest charts first, each tries the neighbours it
  // shares the longest borders with (up to two); a join is kept when the two solved as one stay within
  // the limit without a fold, else both get their own solutions back.
  //
  // On several cores the pairs are solved ahead, in waves: a wave solves at once every pair the charts
  // still to come would try were no join made before their turns, and the joins then run in order on
  // those solves. A pair's solve depends on its two charts' polygons alone, so it is taken while neither
  // chart has grown since it was made (`grown` counts a chart's joins); a pair without such a solve starts
  // the next wave from where the joins stand.
  void JoinNeighbours() {
    const int32_t n = int32_t(done_.size());
    std::vector<int32_t> chartOf(units_.first.size(), -1), order(static_cast<size_t>(n)), size(static_cast<size_t>(n));
    for (int32_t c = 0; c < n; ++c) {
      order[size_t(c)] = c;
      size[size_t(c)] = Triangles(done_[size_t(c)].units);
      for (int32_t u : done_[size_t(c)].units) chartOf[size_t(u)] = c;
    }
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return size[size_t(a)] < size[size_t(b)]; });
    // The neighbours of chart a by falling shared edges (then by chart).
    auto bordersOf = [&](int32_t a, std::vector<std::pair<int32_t, int32_t>>& border) {
      border.clear();
      for (int32_t u : done_[size_t(a)].units)
        ForNeighbours(u, [&](int32_t w) {
          const int32_t b = chartOf[size_t(w)];
          if (b == a || b < 0) return;
          auto it = std::find_if(border.begin(), border.end(), [&](const auto& e) { return e.second == b; });
          if (it == border.end())
            border.emplace_back(-1, b);
          else
            --it->first;
        });
      std::sort(border.begin(), border.end());
    };
    // Whether a join of a into b is tried at all; `both` is b's polygons, then a's.
    auto worthTrying = [&](int32_t a, int32_t b, std::vector<int32_t>& both) {
      if (std::max(done_[size_t(a)].stretch, done_[size_t(b)].stretch) > 1 + kJoinRoom * (kChartStretchLimit - 1))
        return false;
      both = done_[size_t(b)].units;
      both.insert(both.end(), done_[size_t(a)].units.begin(), done_[size_t(a)].units.end());
      return Triangles(both) <= kChartSolveTriangles;
    };
    const bool ahead = platform::ParallelWorkerCount(n) > 1;
    std::vector<int32_t> grown(static_cast<size_t>(n), 0);
    std::vector<AheadSolve> solves;
    std::vector<std::vector<size_t>> solvesOf(static_cast<size_t>(n));  // per chart a: its pairs' solves
    auto solveOf = [&](int32_t a, int32_t b) -> const AheadSolve* {
      for (size_t i : solvesOf[size_t(a)]) {
        const AheadSolve& r = solves[i];
        if (r.b == b && r.grownA == grown[size_t(a)] && r.grownB == grown[size_t(b)]) return &r;
      }
      return nullptr;
    };
    std::vector<std::pair<int32_t, int32_t>> border, later;
    std::vector<int32_t> both;
    // A wave from the joins' state: chart order[from] with its border from `at` on and `tries` made, then
    // the charts after it.
    auto wave = [&](size_t from, size_t at, int32_t tries) {
      std::vector<std::vector<int32_t>> pieces;
      const size_t first = solves.size();
      auto want = [&](int32_t a, const std::vector<std::pair<int32_t, int32_t>>& list, size_t start, int32_t made) {
        for (size_t k = start; k < list.size() && made < 2; ++k) {
          const int32_t b = list[k].second;
          if (!worthTrying(a, b, both)) continue;
          ++made;
          if (solveOf(a, b)) continue;
          solvesOf[size_t(a)].push_back(solves.size());
          AheadSolve r;
          r.b = b;
          r.grownA = grown[size_t(a)];
          r.grownB = grown[size_t(b)];
          solves.push_back(std::move(r));
          pieces.push_back(both);
        }
      };
      want(order[from], border, at, tries);
      for (size_t p = from + 1; p < order.size(); ++p) {
        const int32_t a = order[p];
        if (done_[size_t(a)].units.empty()) continue;
        bordersOf(a, later);
        want(a, later, 0, 0);
      }
      const int32_t count = int32_t(pieces.size());
      const int32_t workers = platform::ParallelWorkerCount(count);
      if (scratch_.size() < size_t(workers)) scratch_.resize(size_t(workers));
      platform::ParallelFor(count, 1, workers, [&](int32_t worker, int32_t begin, int32_t end) {
        for (int32_t i = begin; i < end; ++i) {
          AheadSolve& r = solves[first + size_t(i)];
          r.done = SolvePieceInto(pieces[size_t(i)], Scratch(worker), r.faces, r.uv);
          if (r.done) r.s = MeasureWith(pieces[size_t(i)], [&](int32_t f) { return r.UvOf(f); });
        }
      });
    };
    std::vector<float> saved;
    for (size_t p = 0; p < order.size(); ++p) {
      const int32_t a = order[p];
      std::vector<int32_t>& mine = done_[size_t(a)].units;
      if (mine.empty()) continue;
      bordersOf(a, border);
      int32_t tries = 0;
      for (size_t k = 0; k < border.size(); ++k) {
        if (tries == 2) break;
        const int32_t b = border[k].second;
        if (!worthTrying(a, b, both)) continue;
        const AheadSolve* known = solveOf(a, b);
        if (!known && ahead) {
          wave(p, k, tries);
          worthTrying(a, b, both);  // the wave reused `both`
          known = solveOf(a, b);
        }
        if (known && !known->done) known = nullptr;
        std::vector<int32_t>& theirs = done_[size_t(b)].units;
        ++tries;
        ChartStretch s;
        if (known) {
          s = known->s;
        } else {
          saved.clear();
          ForFaces(both, [&](int32_t f) {
            for (auto& c : mesh_->texFaces[f].uv) saved.insert(saved.end(), c, c + 2);
          });
          SolvePiece(both, Scratch(0));
          s = Measure(both);
        }
        if (s.Folded > 0 || s.L2() > kChartStretchLimit) {
          if (known) continue;  // the mesh was never touched
          size_t i = 0;
          ForFaces(both, [&](int32_t f) {
            for (auto& c : mesh_->texFaces[f].uv) {
              c[0] = saved[i++];
              c[1] = saved[i++];
            }
          });
          continue;
        }
        if (known)
          for (size_t q = 0; q < known->faces.size(); ++q)
            std::copy(&known->uv[8 * q], &known->uv[8 * q] + 8, &mesh_->texFaces[known->faces[q]].uv[0][0]);
        ++grown[size_t(b)];
        const int32_t firstFace = ScaleToArea(both, s);
        for (int32_t u : mine) chartOf[size_t(u)] = b;
        theirs = std::move(both);
        done_[size_t(b)].stretch = s.L2();
        done_[size_t(b)].firstFace = std::min(done_[size_t(b)].firstFace, firstFace);
        mine.clear();
        break;
      }
    }
    done_.erase(std::remove_if(done_.begin(), done_.end(), [](const Chart& c) { return c.units.empty(); }),
                done_.end());
  }

  template <class Fn>
  void ForFaces(const std::vector<int32_t>& piece, Fn fn) const {
    for (int32_t u : piece)
      for (int32_t f = units_.first[size_t(u)]; f < units_.first[size_t(u)] + units_.count[size_t(u)]; ++f) fn(f);
  }

  ChartStretch Measure(const std::vector<int32_t>& piece) const {
    return MeasureWith(piece, [&](int32_t f) -> const float(*)[2] { return mesh_->texFaces[f].uv; });
  }

  // Measure with the uv of triangle f from uvOf(f).
  template <class UvOf>
  ChartStretch MeasureWith(const std::vector<int32_t>& piece, UvOf uvOf) const {
    double total = 0;
    auto each = [&](auto fn) {
      ForFaces(piece, [&](int32_t f) {
        const int32_t* v = mesh_->faces[f].v;
        if (Known(v[0]) && Known(v[1]) && Known(v[2])) fn(v, uvOf(f));
      });
    };
    each([&](const int32_t*, const float(*uv)[2]) {
      total += (double(uv[1][0]) - uv[0][0]) * (double(uv[2][1]) - uv[0][1]) -
               (double(uv[2][0]) - uv[0][0]) * (double(uv[1][1]) - uv[0][1]);
    });
    ChartStretch s;
    const double sign = total < 0 ? -1.0 : 1.0;
    each([&](const int32_t* v, const float(*uv)[2]) {
      s.Add(positions_[size_t(v[0])], positions_[size_t(v[1])], positions_[size_t(v[2])], uv[0][0], uv[0][1],
            uv[1][0], uv[1][1], uv[2][0], uv[2][1], sign);
    });
    return s;
  }

  bool Known(int32_t v) const { return v >= 0 && size_t(v) < positions_.size(); }

  // Steps across polygon edges from `from` within its piece; the last unit reached (the farthest).
  int32_t Farthest(int32_t from, const std::vector<int32_t>& piece, WorkerScratch& scratch) {
    const int32_t id = PieceOf(from);
    for (int32_t u : piece) dist_[size_t(u)] = -1;
    std::vector<int32_t>& queue = scratch.queue;
    queue.assign(1, from);
    dist_[size_t(from)] = 0;
    for (size_t i = 0; i < queue.size(); ++i)
      ForNeighbours(queue[i], [&](int32_t w) {
        if (PieceOf(w) != id || dist_[size_t(w)] >= 0) return;
        dist_[size_t(w)] = dist_[size_t(queue[i])] + 1;
        queue.push_back(w);
      });
    return queue.back();
  }

  // The centre of a polygon: the mean of its triangles' corners at their true positions.
  Vector3D UnitCentre(int32_t u) const {
    Vector3D sum(0, 0, 0);
    int32_t n = 0;
    for (int32_t f = units_.first[size_t(u)]; f < units_.first[size_t(u)] + units_.count[size_t(u)]; ++f)
      for (int k = 0; k < 3; ++k) {
        const int32_t v = mesh_->faces[f].v[k];
        if (!Known(v)) continue;
        sum += positions_[size_t(v)];
        ++n;
      }
    return n ? sum * (1.0f / float(n)) : sum;
  }

  // Halves a piece by its polygons' centres: the half below and the half above the median along the
  // direction in which the centres spread most. On a regular mesh the pieces come out as boxes, which pack
  // far tighter than the diamonds and triangles that growth in steps across edges gives. False, with
  // nothing changed, when either half would not be connected (a bent or holed piece).
  bool SplitAcross(const std::vector<int32_t>& piece, std::vector<int32_t> halves[2], WorkerScratch& scratch) {
    const size_t n = piece.size();
    if (n < 2) return false;
    std::vector<Vector3D> centre(n);
    double mean[3] = {0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
      centre[i] = UnitCentre(piece[i]);
      mean[0] += centre[i].x, mean[1] += centre[i].y, mean[2] += centre[i].z;
    }
    for (double& m : mean) m /= double(n);
    double cov[3][3] = {};
    for (const Vector3D& c : centre) {
      const double d[3] = {c.x - mean[0], c.y - mean[1], c.z - mean[2]};
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) cov[r][k] += d[r] * d[k];
    }
    // The direction of most spread by power iteration, from the axis of most spread.
    int start = 0;
    for (int k = 1; k < 3; ++k)
      if (cov[k][k] > cov[start][start]) start = k;
    double dir[3] = {0, 0, 0};
    dir[start] = 1;
    for (int step = 0; step < 32; ++step) {
      double next[3];
      for (int r = 0; r < 3; ++r) next[r] = cov[r][0] * dir[0] + cov[r][1] * dir[1] + cov[r][2] * dir[2];
      const double len = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
      if (!(len > 0)) break;
      for (int r = 0; r < 3; ++r) dir[r] = next[r] / len;
    }
    std::vector<std::pair<double, int32_t>> along(n);
    for (size_t i = 0; i < n; ++i)
      along[i] = {centre[i].x * dir[0] + centre[i].y * dir[1] + centre[i].z * dir[2], piece[i]};
    std::sort(along.begin(), along.end());
    for (int h = 0; h < 2; ++h) halves[h].clear();
    for (size_t i = 0; i < n; ++i) halves[i < n / 2 ? 0 : 1].push_back(along[i].second);
    // Each half connected: walked from its first polygon across edges within the half (dist_ marks the half;
    // the piece is asked first, as only the piece's own polygons' marks are this walk's).
    bool connected = true;
    for (int h = 0; h < 2; ++h)
      for (int32_t u : halves[h]) dist_[size_t(u)] = h;
    std::vector<int32_t>& queue = scratch.queue;
    for (int h = 0; h < 2 && connected; ++h) {
      queue.assign(1, halves[h][0]);
      dist_[size_t(halves[h][0])] = 2 + h;
      for (size_t i = 0; i < queue.size(); ++i)
        ForNeighbours(queue[i], [&](int32_t w) {
          if (PieceOf(w) != PieceOf(queue[i]) || dist_[size_t(w)] != h) return;
          dist_[size_t(w)] = 2 + h;
          queue.push_back(w);
        });
      connected = queue.size() == halves[h].size();
    }
    for (int32_t u : piece) dist_[size_t(u)] = -1;
    if (!connected) {
      for (int h = 0; h < 2; ++h) halves[h].clear();
      return false;
    }
    return true;
  }

  // Two halves: split across the piece's longest spread when both halves stay connected, else grown at once
  // from the two ends of the piece; each half is connected. The halves (quarters when `times` is 2) go to
  // `out` in the order they would be pushed on a stack, each with its key: the piece's key and the half's
  // index counted from the last one.
  void Halve(const std::vector<int32_t>& piece, const std::vector<int32_t>& key, WorkerScratch& scratch,
             std::vector<Work>& out, int times = 1) {
    std::vector<int32_t> halves[2];
    if (SplitAcross(piece, halves, scratch)) {
      const int32_t ids[2] = {NewPiece(), NewPiece()};
      for (int h = 0; h < 2; ++h)
        for (int32_t u : halves[h]) SetPiece(u, ids[h]);
    } else {
      GrowHalves(piece, halves, scratch);
    }
    for (int h = 0; h < 2; ++h) {
      if (halves[h].empty()) continue;
      std::vector<int32_t> halfKey = key;
      halfKey.push_back(1 - h);
      if (times > 1 && halves[h].size() > 1)
        Halve(halves[h], halfKey, scratch, out, times - 1);
      else
        out.push_back(Work{std::move(halves[h]), std::move(halfKey)});
    }
  }

  void GrowHalves(const std::vector<int32_t>& piece, std::vector<int32_t> halves[2], WorkerScratch& scratch) {
    const int32_t a = Farthest(piece[0], piece, scratch);
    const int32_t b = Farthest(a, piece, scratch);
    const int32_t id = PieceOf(a);
    const int32_t ids[2] = {NewPiece(), NewPiece()};
    std::vector<int32_t>& queue = scratch.queue;
    queue.clear();
    for (int32_t seed : {a, b}) {
      if (PieceOf(seed) != id) continue;  // a piece of one unit: both ends are the same
      const int h = seed == a ? 0 : 1;
      SetPiece(seed, ids[h]);
      halves[h].push_back(seed);
      queue.push_back(seed);
    }
    for (size_t i = 0; i < queue.size(); ++i) {
      const int32_t from = queue[i];
      const int32_t to = PieceOf(from);
      const int h = to == ids[0] ? 0 : 1;
      ForNeighbours(from, [&](int32_t w) {
        if (PieceOf(w) != id) return;
        SetPiece(w, to);
        halves[h].push_back(w);
        queue.push_back(w);
      });
    }
  }

  LscmMesh* mesh_;
  std::vector<int32_t>& groups_;
  const std::vector<Vector3D>& positions_;
  Units units_;
  std::vector<std::atomic<int32_t>> pieceOf_;
  std::vector<int32_t> dist_;
  std::vector<WorkerScratch> scratch_;
  std::vector<Chart> done_;
  std::atomic<int32_t> nextPiece_{0};
};

}  // namespace

int32_t SolveCharts(LscmMesh* mesh, std::vector<int32_t>& groups, const std::vector<Vector3D>& positions) {
  if (!mesh || mesh->totface <= 0 || groups.size() < size_t(mesh->totface)) return 0;
  if (positions.size() < size_t(mesh->totvert)) return 0;
  // A triangle whose corners are not all in the mesh has no place in any chart.
  for (int32_t f = 0; f < mesh->totface; ++f)
    for (int k = 0; k < 3; ++k)
      if (mesh->faces[f].v[k] < 0 || mesh->faces[f].v[k] >= mesh->totvert) groups[size_t(f)] = -1;
  return ChartCutter(mesh, groups, positions).Run();
}
