/*
 * Cuts the clusters of a mesh into charts that flatten with little stretch. Triangles are first
 * joined into polygons, the units that are never cut, and linked across edges that are no seam.
 * Each connected piece goes on a work list, is solved and measured, and is either kept as a chart
 * or split into two halves that go back on the list. The uv of kept charts stays in the mesh, and
 * the caller's groups are overwritten with chart numbers at the very end.
 */
#include "uv/tool/UnwrapCharts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "uv/lscm/LscmMesh.h"
#include "uv/tool/ChartStretch.h"

namespace {

// Polygons of the mesh (runs of triangles with one source face and one cluster) and their neighbours
// across edges that are no seam, within one cluster.
struct Units {
  std::vector<int32_t> first, count;  // triangle range of each polygon
  std::vector<int32_t> group;         // cluster of each polygon
  std::vector<int32_t> adjStart, adj; // neighbours, compressed rows
};

// Cluster ids start at 1. Triangles with 0 or less join no unit, are not solved and keep their
// group value.
bool InCluster(int32_t g) { return g > 0; }

Units BuildUnits(const LscmMesh* mesh, const std::vector<int32_t>& groups) {
  Units u;
  const int32_t nf = mesh->totface;
  std::vector<int32_t> unitOf(size_t(nf), -1);
  for (int32_t f = 0; f < nf; ++f) {
    if (!InCluster(groups[size_t(f)])) continue;
    // Only neighbouring triangles in the array are joined, so the triangles of one source face
    // must be stored in a row. If another face comes between them, the rest starts a new unit.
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
      // The smaller index goes into the high half, so the direction of the edge does not matter: 7
      // to 3 and 3 to 7 both give (3 << 32) | 7.
      const uint64_t key = (uint64_t(std::min(a, b)) << 32) | std::max(a, b);
      // Bit k of the unwrap flags marks the edge from corner k to corner k + 1 as a seam.
      edges.push_back({key, unitOf[size_t(f)], (mesh->texFaces[f].unwrap & (1 << k)) != 0});
    }
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.key < b.key; });
  std::vector<std::pair<int32_t, int32_t>> links;
  for (size_t i = 0; i < edges.size();) {
    size_t j = i;
    // A seam flag on one of the triangles is enough to close the edge for all that share it.
    bool seam = false;
    while (j < edges.size() && edges[j].key == edges[i].key) seam |= edges[j++].seam;
    for (size_t a = i; a < j && !seam; ++a)
      for (size_t b = a + 1; b < j; ++b) {
        const int32_t p = edges[a].unit, q = edges[b].unit;
        // Equal units are the inner diagonals of one polygon. Links between clusters are dropped,
        // so a piece can never mix two clusters.
        if (p == q || u.group[size_t(p)] != u.group[size_t(q)]) continue;
        links.emplace_back(p, q);
        links.emplace_back(q, p);
      }
    i = j;
  }
  // Sorting puts the links in row order for the table below. Polygons that share several edges
  // produce the same link repeatedly, and unique keeps one.
  std::sort(links.begin(), links.end());
  links.erase(std::unique(links.begin(), links.end()), links.end());
  // Counts are stored one place further on and then summed into row starts. Links 0-1 and 1-2 give
  // counts {0, 1, 2, 1}, starts {0, 1, 3, 4} and adj {1, 0, 2, 1}, so the neighbours of unit 1 are
  // adj[1] and adj[2], that is 0 and 2.
  u.adjStart.assign(u.first.size() + 1, 0);
  for (const auto& l : links) ++u.adjStart[size_t(l.first) + 1];
  for (size_t i = 1; i < u.adjStart.size(); ++i) u.adjStart[i] += u.adjStart[i - 1];
  u.adj.resize(links.size());
  for (size_t i = 0; i < links.size(); ++i) u.adj[i] = links[i].second;
  return u;
}

class ChartCutter {
 public:
  // The units are built from groups here, before Run writes chart numbers into the same vector.
  // The mesh, groups and positions are borrowed and must outlive the object.
  ChartCutter(LscmMesh* mesh, std::vector<int32_t>& groups, const std::vector<Vector3D>& positions)
      : mesh_(mesh), groups_(groups), positions_(positions), units_(BuildUnits(mesh, groups)) {
    const size_t n = units_.first.size();
    pieceOf_.assign(n, -1);
    dist_.assign(n, -1);
    chart_.assign(size_t(mesh->totface), 0);
  }

  int32_t Run() {
    // The connected pieces of every cluster are the first pieces.
    for (int32_t u = 0; u < int32_t(units_.first.size()); ++u) {
      if (pieceOf_[size_t(u)] >= 0) continue;
      std::vector<int32_t> piece;
      const int32_t id = NewPiece();
      pieceOf_[size_t(u)] = id;
      piece.push_back(u);
      // The piece is its own breadth-first queue. It grows inside the loop, hence the index
      // instead of an iterator.
      for (size_t i = 0; i < piece.size(); ++i)
        ForNeighbours(piece[i], [&](int32_t w) {
          if (pieceOf_[size_t(w)] != -1) return;
          pieceOf_[size_t(w)] = id;
          piece.push_back(w);
        });
      work_.push_back(std::move(piece));
    }
    // The loop ends because both halves of a cut piece are non-empty and smaller than it, and a
    // single unit is always kept.
    while (!work_.empty()) {
      std::vector<int32_t> piece = std::move(work_.back());
      work_.pop_back();
      Settle(std::move(piece));
    }
    // Charts by cluster, then by first triangle; numbered from 1.
    std::sort(done_.begin(), done_.end());
    for (size_t c = 0; c < done_.size(); ++c)
      for (int32_t u : done_[c].units)
        for (int32_t f = units_.first[size_t(u)]; f < units_.first[size_t(u)] + units_.count[size_t(u)]; ++f)
          groups_[size_t(f)] = int32_t(c) + 1;
    return int32_t(done_.size());
  }

 private:
  // A finished chart. No two charts share a first triangle, so the order and the numbering do not
  // depend on the order in which pieces were settled.
  struct Chart {
    int32_t group, firstFace;
    std::vector<int32_t> units;
    bool operator<(const Chart& o) const {
      return group != o.group ? group < o.group : firstFace < o.firstFace;
    }
  };

  // Ids are never reused. Triangles of a half still waiting carry the old piece's number in
  // chart_, which therefore cannot match a later solve.
  int32_t NewPiece() { return nextPiece_++; }

  template <class Fn>
  void ForNeighbours(int32_t u, Fn fn) const {
    for (int32_t i = units_.adjStart[size_t(u)]; i < units_.adjStart[size_t(u) + 1]; ++i) fn(units_.adj[size_t(i)]);
  }

  int32_t Triangles(const std::vector<int32_t>& piece) const {
    int32_t n = 0;
    for (int32_t u : piece) n += units_.count[size_t(u)];
    return n;
  }

  // Solves a piece and keeps it as a chart, or halves it and puts the halves back on the work list.
  void Settle(std::vector<int32_t> piece) {
    // A piece that is too large is cut before the solve to save the work. A single polygon cannot
    // be cut and is kept whatever its size or stretch.
    if (piece.size() > 1 && Triangles(piece) > kChartSolveTriangles) {
      Halve(piece);
      return;
    }
    const int32_t id = pieceOf_[size_t(piece[0])];
    for (int32_t u : piece)
      for (int32_t f = units_.first[size_t(u)]; f < units_.first[size_t(u)] + units_.count[size_t(u)]; ++f)
        chart_[size_t(f)] = id + 1;
    LscmSolveGroup(mesh_, chart_.data(), id + 1);
    const ChartStretch s = Measure(piece);
    // The uv just solved is abandoned here; each half gets its own solve when its turn comes.
    if (piece.size() > 1 && (s.Folded > 0 || s.L2() > kChartStretchLimit)) {
      Halve(piece);
      return;
    }
    // One texel density for all charts: the chart's uv area made its 3D area.
    const double k = s.AreaUv > 0 ? std::sqrt(s.Area3 / s.AreaUv) : 0.0;
    int32_t firstFace = INT32_MAX;
    for (int32_t u : piece) {
      firstFace = std::min(firstFace, units_.first[size_t(u)]);
      // Lengths scale with the root of the area ratio: 3D area 4 over uv area 1 gives k = 2, and
      // the uv area becomes 4. With no uv area k is 0 and the coordinates stay as solved.
      for (int32_t f = units_.first[size_t(u)]; f < units_.first[size_t(u)] + units_.count[size_t(u)]; ++f)
        if (k > 0)
          for (auto& c : mesh_->texFaces[f].uv)
            for (float& x : c) x = float(x * k);
    }
    done_.push_back(Chart{units_.group[size_t(piece[0])], firstFace, std::move(piece)});
  }

  // Works in two passes, as the winding of the whole chart must be known before single triangles
  // can be compared with it.
  ChartStretch Measure(const std::vector<int32_t>& piece) const {
    double total = 0;
    auto each = [&](auto fn) {
      for (int32_t u : piece)
        for (int32_t f = units_.first[size_t(u)]; f < units_.first[size_t(u)] + units_.count[size_t(u)]; ++f) {
          const int32_t* v = mesh_->faces[f].v;
          if (!Known(v[0]) || !Known(v[1]) || !Known(v[2])) continue;
          fn(v, mesh_->texFaces[f].uv);
        }
    };
    // Sums twice the signed uv area: (0,0), (1,0), (0,1) adds 1, and the same corners in reverse
    // order add -1.
    each([&](const int32_t*, const float(*uv)[2]) {
      total += (double(uv[1][0]) - uv[0][0]) * (double(uv[2][1]) - uv[0][1]) -
               (double(uv[2][0]) - uv[0][0]) * (double(uv[1][1]) - uv[0][1]);
    });
    ChartStretch s;
    // A chart laid out mirrored as a whole has a negative total, and the sign lets its triangles
    // be judged against that winding.
    const double sign = total < 0 ? -1.0 : 1.0;
    each([&](const int32_t* v, const float(*uv)[2]) {
      s.Add(positions_[size_t(v[0])], positions_[size_t(v[1])], positions_[size_t(v[2])], uv[0][0], uv[0][1],
            uv[1][0], uv[1][1], uv[2][0], uv[2][1], sign);
    });
    return s;
  }

  bool Known(int32_t v) const { return v >= 0 && size_t(v) < positions_.size(); }

  // Steps across polygon edges from `from` within its piece; the last unit reached (the farthest).
  int32_t Farthest(int32_t from, const std::vector<int32_t>& piece) {
    const int32_t id = pieceOf_[size_t(from)];
    // Only this piece's distances are reset, so a search costs no more than the piece is large.
    for (int32_t u : piece) dist_[size_t(u)] = -1;
    std::vector<int32_t>& queue = queue_;
    queue.assign(1, from);
    dist_[size_t(from)] = 0;
    for (size_t i = 0; i < queue.size(); ++i)
      ForNeighbours(queue[i], [&](int32_t w) {
        if (pieceOf_[size_t(w)] != id || dist_[size_t(w)] >= 0) return;
        dist_[size_t(w)] = dist_[size_t(queue[i])] + 1;
        queue.push_back(w);
      });
    // Breadth-first order reaches units by rising distance, so the last one is among the farthest.
    return queue.back();
  }

  // Two halves grown at once from the two ends of the piece; each half is connected.
  void Halve(const std::vector<int32_t>& piece) {
    // Two searches find the ends. In a strip of units 0-1-2-3-4 with piece[0] = 2, the first
    // returns 4 and the second 0; growing from both gives {4, 3, 2} and {0, 1}.
    const int32_t a = Farthest(piece[0], piece);
    const int32_t b = Farthest(a, piece);
    const int32_t id = pieceOf_[size_t(a)];
    const int32_t ids[2] = {NewPiece(), NewPiece()};
    std::vector<int32_t> halves[2];
    std::vector<int32_t>& queue = queue_;
    // Farthest uses the same queue_, so both ends must be found before it is cleared and reused.
    queue.clear();
    for (int32_t seed : {a, b}) {
      if (pieceOf_[size_t(seed)] != id) continue;  // a piece of one unit: both ends are the same
      const int h = seed == a ? 0 : 1;
      pieceOf_[size_t(seed)] = ids[h];
      halves[h].push_back(seed);
      queue.push_back(seed);
    }
    // Both seeds share one queue, so the two fronts advance in turn and the halves come out
    // roughly equal on an even piece.
    for (size_t i = 0; i < queue.size(); ++i) {
      const int32_t from = queue[i];
      const int32_t to = pieceOf_[size_t(from)];
      const int h = to == ids[0] ? 0 : 1;
      ForNeighbours(from, [&](int32_t w) {
        // Units that still carry the old id are free; all others belong to a half already or to
        // another piece.
        if (pieceOf_[size_t(w)] != id) return;
        pieceOf_[size_t(w)] = to;
        halves[h].push_back(w);
        queue.push_back(w);
      });
    }
    for (auto& h : halves)
      if (!h.empty()) work_.push_back(std::move(h));
  }

  LscmMesh* mesh_;
  std::vector<int32_t>& groups_;
  const std::vector<Vector3D>& positions_;
  Units units_;
  // pieceOf_ and dist_ are indexed by unit, chart_ by triangle (piece id + 1, 0 for none). queue_
  // is scratch space shared by Farthest and Halve.
  std::vector<int32_t> pieceOf_, dist_, chart_, queue_;
  std::vector<std::vector<int32_t>> work_;
  std::vector<Chart> done_;
  int32_t nextPiece_ = 0;
};

}  // namespace

// Returns the number of charts. On unusable input it returns 0 before anything in the mesh or
// groups is touched.
int32_t SolveCharts(LscmMesh* mesh, std::vector<int32_t>& groups, const std::vector<Vector3D>& positions) {
  if (!mesh || mesh->totface <= 0 || groups.size() < size_t(mesh->totface)) return 0;
  if (positions.size() < size_t(mesh->totvert)) return 0;
  return ChartCutter(mesh, groups, positions).Run();
}
