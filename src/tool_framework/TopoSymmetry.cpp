// Topological symmetry: face-to-polygon table, rotation codes and the matching walk (see TopoSymmetry.h).
//
// A run reads each model table it needs in whole passes into flat arrays indexed by corner, vertex, polygon
// and face number, and then works on those arrays alone. The arrays live in one workspace kept while the
// model stays (released when it is replaced): each run sizes them from the model's counts and reuses their
// memory (first touches of fresh pages cost more here than the run's own work), and nothing is allocated
// per element. The walk works on its own numbering of the faces, the order in which it reaches them, with
// a copy of each face's record (its polygon beside it) in that order, so the records it reads next lie
// near the ones it just read; its pair codes, a byte per face, stay in the cache. The per-face passes that
// read shared tables and write only their own face's entry are spread over the cores. Faces, vertices and
// entries the arrays do not cover (indices past the model's, damaged corners) are answered by the model's
// tables, as the plain operations answer them.
#include "tool_framework/TopoSymmetry.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "model/PolyMesh.h"
#include "platform/ParallelFor.h"

namespace {
SymmetryFaceMapType FaceMapStorage;
UniHash<UniKey1, int32_t, 3517, 64, true> SideMapStorage;

// The loop entries of a face a run keeps (a quad has five: its four corners and the first again).
constexpr int32_t kLoop = 6;
// How many steps ahead the scattered reads of the face table's build and of the walk are asked for: enough
// for a read from memory to arrive while the steps between are worked.
constexpr int32_t kAhead = 16;
// The faces one worker takes at a time in the passes spread over the cores.
constexpr int32_t kFacesPerChunk = 4096;
// The most entries of one face put in chain order from their links (a quad has five).
constexpr int32_t kLinkedMost = 64;

int32_t VertexOf(PolyMesh& m, int32_t corner) {
  if (corner < 0 || corner >= m.Corners.GetAmount()) return -1;
  return m.Corners[corner].PosIndex;
}

// The `Faces` entries of a face (at most `max`); answers how many were stored.
int32_t FaceLoop(PolyMesh& m, int32_t face, int32_t* out, int32_t max) {
  int32_t n = 0;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    if (n >= max) return false;
    out[n++] = el.value;
    return true;
  });
  return n;
}

// The polygon ids of each vertex, in the order they were added (a vertex may hold one polygon more than
// once), removals taking the first equal entry: a vertex-keyed multimap kept flat. A vertex below the bound
// has one 32-byte record holding up to six entries itself (a vertex of a quad mesh has four or five), so a
// scattered visit reads one cache line; a longer list moves to a list of its own for good. A vertex past
// the bound, which only a damaged corner names, has a list of its own too.
class VertexPolygonLists {
 public:
  // Empties the lists for vertices below `bound`, keeping the memory.
  void Start(int32_t bound) {
    lists_.assign(size_t(std::max(bound, 0)), List{});
    spills_.clear();
    others_.clear();
  }
  void Add(int32_t v, int32_t p) {
    if (v < 0) return;
    if (size_t(v) >= lists_.size()) {
      others_[v].push_back(p);
      return;
    }
    List& l = lists_[size_t(v)];
    if (l.Spill < 0 && l.Count < kInline) {
      l.Entries[l.Count++] = p;
      return;
    }
    if (l.Spill < 0) {
      l.Spill = int32_t(spills_.size());
      spills_.emplace_back(l.Entries, l.Entries + l.Count);
    }
    spills_[size_t(l.Spill)].push_back(p);
    ++l.Count;
  }
  void RemoveValue(int32_t v, int32_t p) {
    if (v < 0) return;
    std::vector<int32_t>* list = nullptr;
    if (size_t(v) >= lists_.size()) {
      auto it = others_.find(v);
      if (it == others_.end()) return;
      list = &it->second;
    } else if (List& l = lists_[size_t(v)]; l.Spill >= 0) {
      list = &spills_[size_t(l.Spill)];
      if (std::find(list->begin(), list->end(), p) != list->end()) --l.Count;
    } else {
      int32_t* at = std::find(l.Entries, l.Entries + l.Count, p);
      if (at == l.Entries + l.Count) return;
      std::copy(at + 1, l.Entries + l.Count, at);
      --l.Count;
      return;
    }
    const auto at = std::find(list->begin(), list->end(), p);
    if (at != list->end()) list->erase(at);
  }
  // What Add of each source entry (the target's list empty) or RemoveValue of each target entry the
  // source lacks does, for a target whose entries fit its record and stay there: copied or filtered in
  // place (every equal entry goes, the others keep their order). False, nothing changed, for any other
  // target, which those calls then serve.
  bool Inherit(int32_t t, const int32_t* source, int32_t ns) {
    if (t < 0 || size_t(t) >= lists_.size()) return false;
    List& l = lists_[size_t(t)];
    if (l.Spill >= 0) return false;
    if (l.Count == 0) {
      if (ns > kInline) return false;
      std::copy_n(source, ns, l.Entries);
      l.Count = ns;
      return true;
    }
    int32_t kept = 0;
    for (int32_t k = 0; k < l.Count; ++k)
      if (std::find(source, source + ns, l.Entries[k]) != source + ns) l.Entries[kept++] = l.Entries[k];
    l.Count = kept;
    return true;
  }
  // Asks the processor ahead of time for the vertex's record; only a hint.
  void Ask(int32_t v) const {
    if (v >= 0 && size_t(v) < lists_.size()) __builtin_prefetch(&lists_[size_t(v)]);
  }
  // The vertex's entries (none for a negative vertex).
  const int32_t* Of(int32_t v, int32_t& n) const {
    n = 0;
    if (v < 0) return nullptr;
    if (size_t(v) < lists_.size()) {
      const List& l = lists_[size_t(v)];
      if (l.Spill >= 0) {
        const std::vector<int32_t>& list = spills_[size_t(l.Spill)];
        n = int32_t(list.size());
        return list.data();
      }
      n = l.Count;
      return l.Entries;
    }
    auto it = others_.find(v);
    if (it == others_.end()) return nullptr;
    n = int32_t(it->second.size());
    return it->second.data();
  }

 private:
  static constexpr int32_t kInline = 6;
  struct alignas(32) List {
    int32_t Count = 0;
    int32_t Spill = -1;  // its list in spills_, -1 while the entries fit the record
    int32_t Entries[kInline];
  };
  std::vector<List> lists_;
  std::vector<std::vector<int32_t>> spills_;
  std::unordered_map<int32_t, std::vector<int32_t>> others_;
};

// One face as a run reads it, 48 bytes: the vertices of its first `kLoop` entries (as FaceLoop and VertexOf
// give them) and its grid neighbour slots (u = 0, v = 0, u = 1, v = 1, as its record holds them). The walk's
// questions about a face and its neighbours read these records, the face table and the edge lists only.
struct FaceEntry {
  int32_t Loop[kLoop];
  int32_t Slots[4];
  int8_t N;
};

// A face in the walk's numbering (see RunTables::Renumber): its loop's vertices as its FaceEntry holds
// them, its neighbour slots renumbered, its index in the model and its polygon (-1 none).
struct WalkFace {
  int32_t Loop[kLoop];
  int32_t Slots[4];
  int32_t Self;
  int32_t Polygon;
  int8_t N;
};

// A numbering of 0 .. n - 1 in the order things are first reached: Rank maps a number to its place in that
// order (-1 while unreached), Order lists them by place. Numbers outside 0 .. n - 1 are never reached.
struct WalkNumbering {
  std::vector<int32_t> Rank, Order;
  void Start(int32_t n) {
    Rank.assign(size_t(std::max(n, 0)), -1);
    Order.clear();
    Order.reserve(Rank.size());
  }
  void Reach(int32_t x) {
    if (x < 0 || size_t(x) >= Rank.size() || Rank[size_t(x)] >= 0) return;
    Rank[size_t(x)] = int32_t(Order.size());
    Order.push_back(x);
  }
  // Numbers the ones never reached, in their own order.
  void Complete() {
    for (size_t x = 0; x < Rank.size() && Order.size() < Rank.size(); ++x) Reach(int32_t(x));
  }
};

// A pair of the run, red face first, with its code.
struct SymmetryPair {
  int32_t A, B, Rotation;
};

struct EdgeEntry {
  uint32_t B;
  int32_t Face;
};

// A polygon's shape: the least and greatest count of its vertices and its loop's entry count.
struct PolygonShape {
  int32_t Least, Greatest, Entries;
  bool operator==(const PolygonShape& o) const {
    return Least == o.Least && Greatest == o.Greatest && Entries == o.Entries;
  }
};

// The model's corners, polygon loops, face loops and edge-face table in flat arrays, and the working
// arrays of the face table and the walk; one workspace, its arrays kept between runs.
class RunTables {
 public:
  // Reads the model (the edge list is read by Renumber, for the walk; HasFace asks the model until then).
  void Gather(PolyMesh& m) {
    m_ = &m;
    GatherCorners();
    GatherPolygons();
    GatherFaces();
    edgeStart_.clear();
    vertexNumbers_.Start(0);
  }

  int32_t Polygons() const { return polygons_; }
  int32_t PolygonEntries(int32_t p) const { return polyStart_[size_t(p) + 1] - polyStart_[size_t(p)]; }
  const int32_t* PolygonLoop(int32_t p) const { return polyList_.data() + polyStart_[size_t(p)]; }
  int32_t Faces() const { return int32_t(faces_.size()); }
  FaceEntry& Face(int32_t f) { return faces_[size_t(f)]; }

  // The vertices of the face's first `kLoop` entries; answers how many were stored.
  int32_t Loop(int32_t face, int32_t* out) const {
    if (face < 0 || size_t(face) >= faces_.size()) {
      const int32_t n = FaceLoop(*m_, face, out, kLoop);
      for (int32_t k = 0; k < n; ++k) out[k] = VertexOf(*m_, out[k]);
      return n;
    }
    const FaceEntry& entry = faces_[size_t(face)];
    std::copy_n(entry.Loop, entry.N, out);
    return entry.N;
  }

  // As EdgeHasFace.
  bool HasFace(int32_t face, int32_t other, int32_t v, int32_t w) const {
    return WalkHasFace(face, other, WalkVertex(v), WalkVertex(w));
  }
  // HasFace of two vertices by their walk numbers (see Renumber).
  bool WalkHasFace(int32_t face, int32_t other, int32_t v, int32_t w) const {
    if (face == other) return false;
    const EdgeKey e = EdgeKey::Make(uint32_t(v), uint32_t(w));
    if (edgeStart_.empty() || e.a >= uint32_t(edgeStart_.size() - 1))
      return EdgeHasFace(*m_, face, other, ModelVertex(v), ModelVertex(w));
    for (int32_t i = edgeStart_[e.a], end = edgeStart_[size_t(e.a) + 1]; i < end; ++i)
      if (edges_[size_t(i)].B == e.b && edges_[size_t(i)].Face == face) return true;
    return false;
  }

  // As AdjacentFaceRotation. An edge of a answers only when b runs it the other way, so the edge table is
  // asked about those edges alone (one, between neighbours).
  int32_t Rotation(int32_t a, int32_t b) const {
    int32_t la[kLoop], lb[kLoop];
    const int32_t na = Loop(a, la), nb = Loop(b, lb);
    return LoopRotation(la, na, lb, nb, [&](int32_t e, int32_t p) { return HasFace(b, a, e, p); });
  }

  // The walk's own numbering of the model's faces: the seeds first, then the faces in the order a
  // breadth-first walk of the neighbour slots from both seeds at once reaches them (slot order, the red
  // seed's side and the blue seed's side taking turns as they did in the queue), then the faces it never
  // reaches in index order. The walk reaches its faces in nearly this order, so the records it reads next
  // lie near the ones it just read instead of anywhere in the model's face order; on a large model that
  // keeps its reads in the cache. Each face's record is copied into that order with its neighbour slots
  // renumbered and its polygon beside it. Faces past the model's keep their own index in the slots (a
  // number the renumbered faces, 0 .. Faces() - 1, never take), and negative slots stay as they are. The
  // vertices are numbered alike, in the order those faces first name them, and the edge list is read by
  // those numbers, so the edges the walk asks about lie together too; vertices past the model's and
  // negative ones keep theirs. Only equality and the edge list's lower-first order are asked of vertex
  // numbers, and both hold for the new ones.
  void Renumber(int32_t redSeed, int32_t blueSeed, const int32_t* polygonOf, int32_t tableFaces) {
    const int32_t F = Faces();
    faceNumbers_.Start(F);
    const int32_t V = m_->Vertices.GetAmount();
    vertexNumbers_.Start(V);
    faceNumbers_.Reach(redSeed);
    faceNumbers_.Reach(blueSeed);
    // The queue runs ahead of the visit: the records of faces kAhead places on and the ranks of the
    // neighbours of faces kAhead / 2 places on are asked for.
    for (size_t k = 0; k < faceNumbers_.Order.size(); ++k) {
      if (k + kAhead < faceNumbers_.Order.size()) AskRecord(faceNumbers_.Order[k + kAhead]);
      if (k + kAhead / 2 < faceNumbers_.Order.size())
        for (const int32_t n : faces_[size_t(faceNumbers_.Order[k + kAhead / 2])].Slots)
          if (n >= 0 && n < F) __builtin_prefetch(&faceNumbers_.Rank[size_t(n)]);
      const FaceEntry& face = faces_[size_t(faceNumbers_.Order[k])];
      for (const int32_t n : face.Slots) faceNumbers_.Reach(n);
      for (int32_t j = 0; j < face.N; ++j) vertexNumbers_.Reach(face.Loop[j]);
    }
    faceNumbers_.Complete();
    vertexNumbers_.Complete();
    walk_.resize(size_t(F));
    platform::ParallelFor(F, kFacesPerChunk, platform::ParallelWorkerCount(F, kFacesPerChunk),
                          [&](int32_t, int32_t begin, int32_t end) {
                            for (int32_t i = begin; i < end; ++i) {
                              if (i + kAhead < end) AskRecord(faceNumbers_.Order[size_t(i + kAhead)]);
                              const int32_t f = faceNumbers_.Order[size_t(i)];
                              const FaceEntry& face = faces_[size_t(f)];
                              WalkFace& w = walk_[size_t(i)];
                              for (int32_t j = 0; j < kLoop; ++j) w.Loop[j] = WalkVertex(face.Loop[j]);
                              w.N = face.N;
                              for (int32_t s = 0; s < 4; ++s) {
                                const int32_t n = face.Slots[s];
                                w.Slots[s] = n >= 0 && n < F ? faceNumbers_.Rank[size_t(n)] : n;
                              }
                              w.Self = f;
                              w.Polygon = f < tableFaces ? polygonOf[f] : -1;
                            }
                          });
    GatherEdges();
  }
  // The walk's number of a vertex of the model (vertices past it, and negative ones, keep theirs) and back;
  // the model's numbers before Renumber.
  int32_t WalkVertex(int32_t v) const {
    return v >= 0 && size_t(v) < vertexNumbers_.Rank.size() ? vertexNumbers_.Rank[size_t(v)] : v;
  }
  int32_t ModelVertex(int32_t v) const {
    return v >= 0 && size_t(v) < vertexNumbers_.Order.size() ? vertexNumbers_.Order[size_t(v)] : v;
  }
  // The walk's number of a face of the model (faces past it keep theirs) and back.
  int32_t WalkIndex(int32_t face) const { return face >= 0 && face < Faces() ? faceNumbers_.Rank[size_t(face)] : face; }
  int32_t ModelIndex(int32_t w) const { return w >= 0 && w < Faces() ? walk_[size_t(w)].Self : w; }
  const WalkFace& Walked(int32_t w) const { return walk_[size_t(w)]; }

  // Rotation of two faces by their walk numbers.
  int32_t WalkRotation(int32_t a, int32_t b) const {
    const int32_t F = Faces();
    if (a < 0 || b < 0 || a >= F || b >= F) return Rotation(ModelIndex(a), ModelIndex(b));
    const WalkFace& fa = walk_[size_t(a)];
    const WalkFace& fb = walk_[size_t(b)];
    return LoopRotation(fa.Loop, fa.N, fb.Loop, fb.N,
                        [&](int32_t e, int32_t p) { return WalkHasFace(fb.Self, fa.Self, e, p); });
  }

  // Asks the processor ahead of time for what the walk reads of a face (by its walk number), in stages a
  // few pairs apart: its record; then the records of its neighbours not paired yet (the only ones the walk
  // may pair with it; a paired face stays paired; the pair codes, a byte per face, stay in the cache), their
  // polygons' shapes and the edge list start of the edge across; last the first and last entries of those
  // edge lists. Only hints.
  void AskWalkFace(int32_t w, int stage) const {
    if (w < 0 || size_t(w) >= walk_.size()) return;
    const WalkFace& face = walk_[size_t(w)];
    if (stage == 0) {
      AskWalkRecord(w);
      return;
    }
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t n = face.Slots[i];
      if (n < 0 || size_t(n) >= walk_.size() || Paired[size_t(n)] >= 0) continue;
      // Slot i is across edge i, which runs from entry i - 1 to entry i (entry 0 closing the loop).
      const uint32_t v = face.N >= 4 ? uint32_t(std::min(face.Loop[(i + 3) % 4], face.Loop[i])) : UINT32_MAX;
      const bool listed = v < UINT32_MAX && size_t(v) + 1 < edgeStart_.size();
      if (stage == 1) {
        AskWalkRecord(n);
        if (listed) __builtin_prefetch(&edgeStart_[v]);
      } else {
        if (const int32_t p = walk_[size_t(n)].Polygon; p >= 0 && size_t(p) < shapes_.size())
          __builtin_prefetch(&shapes_[size_t(p)]);
        if (listed) {
          // HasFace reads the whole list, whose last entries often lie on the next line.
          const int32_t first = edgeStart_[v], last = edgeStart_[size_t(v) + 1];
          __builtin_prefetch(edges_.data() + first);
          if (last - 1 > first) __builtin_prefetch(edges_.data() + last - 1);
        }
      }
    }
  }

  // BuildFacePolygonTable after the compaction, from the gathered loops.
  void FillFacePolygonTable(DynArray<int32_t, 15>& out) {
    PolyMesh& m = *m_;
    sets_.Start(m.Vertices.GetAmount());
    // The vertices' lists are read in polygon, record and face order, which scatters over the vertices:
    // each loop asks for the lists it reaches kAhead steps later.
    for (int32_t p = 0; p < polygons_; ++p) {
      if (p + kAhead < polygons_)
        for (int32_t k = 0; k < PolygonEntries(p + kAhead); ++k) sets_.Ask(PolygonLoop(p + kAhead)[k]);
      for (int32_t k = 0; k < PolygonEntries(p); ++k) {
        const int32_t v = PolygonLoop(p)[k];
        if (v >= 0) sets_.Add(v, p);
      }
    }
    // Generated vertices keep the polygons common to all their sources.
    const int32_t records = m.CornerParents.GetAmount();
    for (int32_t i = 0; i < records; ++i) {
      if (i + 2 * kAhead < records) {
        AskCorner(m.CornerParents[i + 2 * kAhead].Corner);
        AskCorner(m.CornerParents[i + 2 * kAhead].Parent);
      }
      if (i + kAhead < records) {
        sets_.Ask(CornerVertex(m.CornerParents[i + kAhead].Corner));
        sets_.Ask(CornerVertex(m.CornerParents[i + kAhead].Parent));
      }
      const CornerParent r = m.CornerParents[i];
      const int32_t t = CornerVertex(r.Corner), s = CornerVertex(r.Parent);
      if (t < 0 || s < 0 || t == s) continue;
      int32_t ns, nt;
      const int32_t* source = sets_.Of(s, ns);
      if (sets_.Inherit(t, source, ns)) continue;
      const int32_t* target = sets_.Of(t, nt);
      if (nt == 0) {
        // Adding may move a list that outgrows its record.
        scratch_.assign(source, source + ns);
        for (int32_t p : scratch_) sets_.Add(t, p);
      } else {
        // Removing moves nothing but the target's own entries.
        scratch_.assign(target, target + nt);
        for (int32_t p : scratch_)
          if (std::find(source, source + ns, p) == source + ns) sets_.RemoveValue(t, p);
      }
    }
    // Each face reads the lists alone and writes its own entry: the faces are spread over the cores.
    const int32_t F = m.FaceRecords.GetAmount();
    const int32_t base = out.GetAmount();
    out.Reserve(base + F);
    out.NValues = base + F;
    int32_t* table = out.Values + base;
    const int32_t gathered = std::min(F, int32_t(faces_.size()));
    platform::ParallelFor(gathered, kFacesPerChunk, platform::ParallelWorkerCount(gathered, kFacesPerChunk),
                          [&](int32_t, int32_t begin, int32_t end) {
                            for (int32_t f = begin; f < end; ++f) {
                              if (f + kAhead < end) {
                                const FaceEntry& ahead = faces_[size_t(f + kAhead)];
                                for (int32_t k = 1; k < ahead.N; ++k) sets_.Ask(ahead.Loop[k]);
                              }
                              const FaceEntry& face = faces_[size_t(f)];
                              table[f] = CommonPolygon(face.Loop, face.N);
                            }
                          });
    int32_t loop[kLoop];
    for (int32_t f = gathered; f < F; ++f) table[f] = CommonPolygon(loop, Loop(f, loop));
  }

  // The first polygon of the list of the loop's second vertex that the lists of all its later vertices hold
  // too (-1 when none, or for a loop of one entry).
  int32_t CommonPolygon(const int32_t* loop, int32_t n) const {
    if (n < 2) return -1;
    int32_t first;
    const int32_t* firstList = sets_.Of(loop[1], first);
    for (int32_t i = 0; i < first; ++i) {
      const int32_t p = firstList[i];
      bool common = true;
      for (int32_t k = 2; k < n && common; ++k) {
        int32_t count;
        const int32_t* here = sets_.Of(loop[k], count);
        common = std::find(here, here + count, p) != here + count;
      }
      if (common) return p;
    }
    return -1;
  }

  // The shape of every polygon: per vertex the number of polygon corner entries naming it (each loop's
  // first entry not counted), per polygon the least and greatest count of its vertices.
  void ComputeShapes() {
    counts_.assign(size_t(m_->Vertices.GetAmount()), 0);
    for (int32_t p = 0; p < polygons_; ++p)
      for (int32_t k = 1; k < PolygonEntries(p); ++k) {
        const int32_t v = PolygonLoop(p)[k];
        if (v >= 0 && v < int32_t(counts_.size())) ++counts_[size_t(v)];
      }
    shapes_.resize(size_t(polygons_));
    for (int32_t p = 0; p < polygons_; ++p) {
      PolygonShape& shape = shapes_[size_t(p)];
      shape = PolygonShape{1000000, 0, PolygonEntries(p)};
      for (int32_t k = 0; k < shape.Entries; ++k) {
        const int32_t v = PolygonLoop(p)[k];
        if (v < 0 || v >= int32_t(counts_.size())) continue;
        shape.Least = std::min(shape.Least, counts_[size_t(v)]);
        shape.Greatest = std::max(shape.Greatest, counts_[size_t(v)]);
      }
    }
  }
  bool Alike(int32_t p, int32_t q) const {
    if (p < 0 || q < 0 || p >= polygons_ || q >= polygons_) return false;
    return shapes_[size_t(p)] == shapes_[size_t(q)];
  }

  // Per face for the walk, 0..3 the code of its first pair of the run, -1 not paired: a neighbour is
  // looked at far more often than it is walked from, and a byte per face stays in the cache. Indexed by
  // the model's face index while the seeds are found, by walk number during the walk.
  std::vector<int8_t> Paired;
  std::vector<int8_t> Sides;  // per polygon the side last written in this run, -1 none
  std::vector<int32_t> RedSeeds, BlueSeeds;
  // The run's pairs, put into the face map when the walk ends; the first code of each face outside the
  // faces' records, which the walk asks as it would ask the face map.
  std::vector<SymmetryPair> Pairs;
  std::unordered_map<int32_t, int8_t> OtherPaired;
  std::vector<std::pair<int32_t, int32_t>> Queue;  // the walk's pairs by walk number, red face first
  std::vector<int32_t> GroupStart, GroupParents, GroupEnd;  // the corner weights' compaction

 private:
  // Both cache lines a face record may lie on.
  void AskRecord(int32_t f) const {
    if (f < 0 || size_t(f) >= faces_.size()) return;
    const char* at = reinterpret_cast<const char*>(&faces_[size_t(f)]);
    __builtin_prefetch(at);
    __builtin_prefetch(at + sizeof(FaceEntry) - 1);
  }
  // The rotation code of two loops (entry 0 closing each): the first edge (p, e) of loop a that loop b runs
  // the other way, when `across(e, p)` says b is the face across it; -1 when there is none.
  template <class Across>
  static int32_t LoopRotation(const int32_t* la, int32_t na, const int32_t* lb, int32_t nb, Across&& across) {
    for (int32_t i = 1; i < na; ++i) {
      const int32_t e = la[i], p = la[i - 1];
      for (int32_t j = 1; j < nb; ++j) {
        if (lb[j] != p || lb[j - 1] != e) continue;
        if (across(e, p)) return (i + j) % 4;
        break;
      }
    }
    return -1;
  }
  void AskWalkRecord(int32_t w) const {
    const char* at = reinterpret_cast<const char*>(&walk_[size_t(w)]);
    __builtin_prefetch(at);
    __builtin_prefetch(at + sizeof(WalkFace) - 1);
  }
  int32_t CornerVertex(int32_t corner) const {
    return corner >= 0 && size_t(corner) < vertexOf_.size() ? vertexOf_[size_t(corner)] : -1;
  }
  void AskCorner(int32_t corner) const {
    if (corner >= 0 && size_t(corner) < vertexOf_.size()) __builtin_prefetch(&vertexOf_[size_t(corner)]);
  }

  // The vertex of every corner (as VertexOf answers), so the many corner lookups read 4 bytes per corner
  // instead of a whole corner record.
  void GatherCorners() {
    const int32_t C = m_->Corners.GetAmount();
    vertexOf_.resize(size_t(C));
    for (int32_t c = 0; c < C; ++c) vertexOf_[size_t(c)] = m_->Corners[c].PosIndex;
  }

  // Every polygon's loop as the vertices of its corners, in one walk of the polygon table (the largest id
  // found on the way sets the count): polygon p has polyList_[polyStart_[p] .. polyStart_[p + 1]).
  void GatherPolygons() {
    PolyMesh& m = *m_;
    polyEntries_.clear();
    int64_t top = -1;
    // Either form as it is held (an opened model's lists stay flat): each polygon's entries come in order.
    m.PolyCorners.ForEachEntry([&](uint32_t polygon, int32_t corner) {
      top = std::max<int64_t>(top, polygon);
      polyEntries_.push_back({polygon, corner});
    });
    polygons_ = int32_t(std::min<int64_t>(top + 1, INT32_MAX));
    polyStart_.assign(size_t(polygons_) + 1, 0);
    for (const auto& e : polyEntries_)
      if (int64_t(e.first) < polygons_) ++polyStart_[size_t(e.first) + 1];
    for (int32_t p = 0; p < polygons_; ++p) polyStart_[size_t(p) + 1] += polyStart_[size_t(p)];
    polyList_.resize(size_t(polyStart_[size_t(polygons_)]));
    fill_.assign(polyStart_.begin(), polyStart_.end() - 1);
    // One key's entries share a chain, in insertion order, so a stable placement keeps each loop's order.
    for (const auto& e : polyEntries_)
      if (int64_t(e.first) < polygons_) polyList_[size_t(fill_[e.first]++)] = CornerVertex(e.second);
  }

  // The entries of face f (its `n` entries in the face table, in memory order) in the order of their chain,
  // into `order`: the entry none of the others links to comes first, each links to the next, and the last
  // links to no entry of the face. False when they do not lie so (or are more than kLinkedMost): a walk of
  // the key answers then.
  bool ChainOrder(int32_t f, const int32_t* group, int32_t n, int32_t* order) const {
    if (n > kLinkedMost) return false;
    auto& table = m_->Faces;
    int32_t next[kLinkedMost];
    for (int32_t k = 0; k < n; ++k) next[k] = table.ChainLinkOf(group[k]);
    auto position = [&](int32_t element) -> int32_t {
      for (int32_t j = 0; j < n; ++j)
        if (group[j] == element) return j;
      return -1;
    };
    uint64_t named = 0;
    for (int32_t k = 0; k < n; ++k)
      if (const int32_t j = position(next[k]); j >= 0) named |= uint64_t(1) << j;
    int32_t at = -1;
    for (int32_t k = 0; k < n && at < 0; ++k)
      if (!(named >> k & 1)) at = k;
    uint64_t seen = 0;
    int32_t last = -1;
    for (int32_t step = 0; step < n; ++step) {
      if (at < 0 || (seen >> at & 1)) return false;
      seen |= uint64_t(1) << at;
      order[step] = group[at];
      last = at;
      if (step + 1 < n) at = position(next[at]);
    }
    if (last < 0 || next[last] < 0) return true;
    const auto* after = table.GetElement(next[last]);
    return after && after->key.k1 != uint32_t(f);
  }

  // Every face's loop and neighbour slots. The face table's entries are read in memory order and grouped
  // by face (a counting sort by key). A face's group gives its loop in chain order when its entries follow
  // each other link by link (see ChainOrder), as entries added one after another do, wherever the table put
  // them. A face whose entries lie otherwise (among other keys' entries in the chain, a damaged chain) is
  // read by a walk of its key, after the others.
  void GatherFaces() {
    PolyMesh& m = *m_;
    auto& table = m.Faces;
    const int32_t F = m.FaceRecords.GetAmount();
    auto slotsOf = [&](FaceEntry& face, int32_t f) {
      const FaceRecord& r = m.FaceRecords[f];
      face.Slots[0] = r.NbrU0;
      face.Slots[1] = r.NbrV0;
      face.Slots[2] = r.NbrU1;
      face.Slots[3] = r.NbrV1;
    };
    if (table.IsFlat()) {
      // Flat lists hold each face's entries in their order already (and reading them keeps them flat).
      faces_.resize(size_t(F));
      platform::ParallelFor(F, kFacesPerChunk, platform::ParallelWorkerCount(F, kFacesPerChunk),
                            [&](int32_t, int32_t begin, int32_t end) {
                              for (int32_t f = begin; f < end; ++f) {
                                FaceEntry& face = faces_[size_t(f)];
                                face.N = 0;
                                table.ForEachValueOf(uint32_t(f), [&](int32_t corner) {
                                  if (face.N < kLoop) face.Loop[face.N++] = CornerVertex(corner);
                                });
                                slotsOf(face, f);
                              }
                            });
      return;
    }
    const int32_t slots = table.GetCapacity();
    entryStart_.assign(size_t(F) + 1, 0);
    for (int32_t i = 0; i < slots; ++i)
      if (const auto* el = table.GetElement(i); el && el->key.k1 < uint32_t(F)) ++entryStart_[el->key.k1 + 1];
    for (int32_t f = 0; f < F; ++f) entryStart_[size_t(f) + 1] += entryStart_[size_t(f)];
    entries_.resize(size_t(entryStart_[size_t(F)]));
    fill_.assign(entryStart_.begin(), entryStart_.end() - 1);
    for (int32_t i = 0; i < slots; ++i)
      if (const auto* el = table.GetElement(i); el && el->key.k1 < uint32_t(F))
        entries_[size_t(fill_[el->key.k1]++)] = i;
    faces_.resize(size_t(F));
    const int32_t workers = platform::ParallelWorkerCount(F, kFacesPerChunk);
    int8_t walk[platform::kMostParallelWorkers] = {};
    platform::ParallelFor(F, kFacesPerChunk, workers, [&](int32_t worker, int32_t begin, int32_t end) {
      for (int32_t f = begin; f < end; ++f) {
        FaceEntry& face = faces_[size_t(f)];
        const int32_t* group = entries_.data() + entryStart_[size_t(f)];
        const int32_t n = entryStart_[size_t(f) + 1] - entryStart_[size_t(f)];
        int32_t order[kLinkedMost];
        if (ChainOrder(f, group, n, order)) {
          face.N = int8_t(std::min(n, kLoop));
          for (int32_t k = 0; k < face.N; ++k) face.Loop[k] = CornerVertex(table.GetElement(order[k])->value);
        } else {
          face.N = -1;
          walk[worker] = 1;
        }
        slotsOf(face, f);
      }
    });
    if (std::find(walk, walk + workers, 1) == walk + workers) return;
    for (int32_t f = 0; f < F; ++f) {
      FaceEntry& face = faces_[size_t(f)];
      if (face.N >= 0) continue;
      face.N = int8_t(FaceLoop(m, f, face.Loop, kLoop));
      for (int32_t k = 0; k < face.N; ++k) face.Loop[k] = VertexOf(m, face.Loop[k]);
    }
  }

  // Edges by their lower vertex, each with its higher vertex and face, in element order, the vertices by
  // their walk numbers (an edge (a, b) of the table is found by asking for a and b, a <= b, so an entry
  // whose first vertex is the greater one, or past the model's, is never found and is left out). The table
  // is read once, into a compact copy in memory order that the placement then reads.
  void GatherEdges() {
    PolyMesh& m = *m_;
    const int32_t V = m.Vertices.GetAmount();
    edgeStart_.assign(size_t(V) + 1, 0);
    edgeCopy_.clear();
    m.EdgeFaces.Visit([&](auto& edges) {
      const int32_t slots = edges.GetCapacity();
      for (int32_t i = 0; i < slots; ++i) {
        const auto* el = edges.GetElement(i);
        if (!el) continue;
        const UniKey2<> key = el->key;
        if (key.k1 < uint32_t(V) && key.k1 <= key.k2) {
          const EdgeKey e = EdgeKey::Make(uint32_t(WalkVertex(int32_t(key.k1))), uint32_t(WalkVertex(int32_t(key.k2))));
          ++edgeStart_[e.a + 1];
          edgeCopy_.push_back(EdgeCopy{e.a, EdgeEntry{e.b, el->value}});
        }
      }
    });
    for (int32_t v = 0; v < V; ++v) edgeStart_[size_t(v) + 1] += edgeStart_[size_t(v)];
    edges_.resize(edgeCopy_.size());
    fill_.assign(edgeStart_.begin(), edgeStart_.end() - 1);
    for (const EdgeCopy& e : edgeCopy_) edges_[size_t(fill_[e.A]++)] = e.Entry;
  }

  PolyMesh* m_ = nullptr;
  std::vector<int32_t> vertexOf_;
  int32_t polygons_ = 0;
  std::vector<std::pair<uint32_t, int32_t>> polyEntries_;  // (polygon, corner) in chain order
  std::vector<int32_t> polyStart_, polyList_;
  std::vector<int32_t> entryStart_, entries_;  // the face table's entries grouped by face
  std::vector<FaceEntry> faces_;
  WalkNumbering faceNumbers_, vertexNumbers_;
  std::vector<WalkFace> walk_;
  std::vector<int32_t> edgeStart_;
  std::vector<EdgeEntry> edges_;
  struct EdgeCopy {
    uint32_t A;
    EdgeEntry Entry;
  };
  std::vector<EdgeCopy> edgeCopy_;
  std::vector<int32_t> fill_;  // placement scratch
  VertexPolygonLists sets_;
  std::vector<int32_t> scratch_;
  std::vector<int32_t> counts_;
  std::vector<PolygonShape> shapes_;
};

RunTables& Tables() {
  static RunTables tables;
  return tables;
}

// Puts the run's pairs into the face map, both directions of each in the order they were found: the map
// ends as adding them one by one during the walk leaves it. Each add writes to scattered buckets and chain
// ends; in one tight loop the processor overlaps those reads from memory, which amid the walk's own work
// it cannot.
void AddPairsToFaceMap(const std::vector<SymmetryPair>& pairs) {
  for (const SymmetryPair& p : pairs) {
    FaceMapStorage.Add(UniKey1(uint32_t(p.A)), SymmetryPartner{p.B, p.Rotation});
    FaceMapStorage.Add(UniKey1(uint32_t(p.B)), SymmetryPartner{p.A, p.Rotation});
  }
}

int32_t PolygonOfFace(int32_t face) {
  return face >= 0 && face < FacePolygonTable.GetAmount() ? FacePolygonTable[face] : -1;
}
}  // namespace

SymmetryFaceMapType& SymmetryFaceMap = FaceMapStorage;
UniHash<UniKey1, int32_t, 3517, 64, true>& PolygonSideMap = SideMapStorage;
DynArray<int32_t, 15> RedFaceList;
DynArray<int32_t, 15> BlueFaceList;
DynArray<PickedPair, 15> PickedPairList;
DynArray<int32_t, 15> FacePolygonTable;
int32_t SymmPickState = 0;
int32_t MatchStepLimit = 2000000;

const SymmetryPartner* FindSymmetryPartner(int32_t face) {
  if (face < 0) return nullptr;
  return FaceMapStorage.Find(UniKey1(uint32_t(face)));
}

void CompactCornerWeights(PolyMesh& m) {
  const CornerParentList& list = m.CornerParents;
  auto blends = [](const CornerParent& r) { return !(r.Weight <= 0.001f || r.Weight >= 0.999f); };
  // A record repeats a kept pair only within the records of its own corner: the kept parents are grouped
  // by corner in one flat array, each group searched in full. Corners outside the model's, and corners
  // with more records than a short search suits, go through a set of pairs.
  constexpr int32_t kShortGroup = 64;
  const int32_t C = m.Corners.GetAmount();
  RunTables& tables = Tables();
  auto& start = tables.GroupStart;
  start.assign(size_t(C) + 1, 0);
  for (int32_t i = 0; i < list.GetAmount(); ++i) {
    const CornerParent& r = list[i];
    if (blends(r) && r.Corner >= 0 && r.Corner < C) ++start[size_t(r.Corner) + 1];
  }
  for (int32_t c = 0; c < C; ++c) start[size_t(c) + 1] += start[size_t(c)];
  auto& parents = tables.GroupParents;
  parents.resize(size_t(start.back()));
  auto& end = tables.GroupEnd;
  end.assign(start.begin(), start.end() - 1);
  std::unordered_set<uint64_t> others;
  // The list holds its records packed and is only appended to: the kept records go to a new one.
  CornerParentList kept;
  kept.ReserveExactly(int32_t(start.back()));
  for (int32_t i = 0; i < list.GetAmount(); ++i) {
    const CornerParent r = list[i];
    if (!blends(r)) continue;
    const size_t c = size_t(r.Corner);
    if (r.Corner >= 0 && r.Corner < C && start[c + 1] - start[c] <= kShortGroup) {
      int32_t* group = parents.data() + start[c];
      int32_t* groupEnd = parents.data() + end[c];
      if (std::find(group, groupEnd, r.Parent) != groupEnd) continue;
      parents[size_t(end[c]++)] = r.Parent;
    } else if (!others.insert(uint64_t(uint32_t(r.Corner)) << 32 | uint32_t(r.Parent)).second) {
      continue;
    }
    kept.Add(r);
  }
  kept.FitToContent();
  m.CornerParents = std::move(kept);
}

int32_t CountPolygons(PolyMesh& m) { return m.PolyCorners.KeyEnd(); }

void BuildFacePolygonTable(PolyMesh& m, DynArray<int32_t, 15>& out) {
  CompactCornerWeights(m);
  RunTables& tables = Tables();
  tables.Gather(m);
  tables.FillFacePolygonTable(out);
}

int32_t OtherFaceAcrossEdge(PolyMesh& m, int32_t face, int32_t v, int32_t w) {
  const EdgeKey e = EdgeKey::Make(uint32_t(v), uint32_t(w));
  int32_t other = -1;
  ForEachOfKey(m.EdgeFaces, UniKey2<>(e.a, e.b), [&](auto& el) {
    if (el.value == face) return true;
    other = el.value;
    return false;
  });
  return other;
}

bool EdgeHasFace(PolyMesh& m, int32_t face, int32_t other, int32_t v, int32_t w) {
  if (face == other) return false;
  const EdgeKey e = EdgeKey::Make(uint32_t(v), uint32_t(w));
  bool found = false;
  ForEachOfKey(m.EdgeFaces, UniKey2<>(e.a, e.b), [&](auto& el) {
    found = el.value == face;
    return !found;
  });
  return found;
}

int32_t AdjacentFaceRotation(PolyMesh& m, int32_t a, int32_t b) {
  int32_t la[6], lb[6];
  const int32_t na = FaceLoop(m, a, la, 6);
  int32_t nb = -1;
  for (int32_t i = 1; i < na; ++i) {
    const int32_t e = VertexOf(m, la[i]), p = VertexOf(m, la[i - 1]);
    if (!EdgeHasFace(m, b, a, e, p)) continue;
    if (nb < 0) nb = FaceLoop(m, b, lb, 6);
    for (int32_t j = 1; j < nb; ++j)
      if (VertexOf(m, lb[j]) == p && VertexOf(m, lb[j - 1]) == e) return (i + j) % 4;
  }
  return -1;
}

SymmetryMatchResult MatchSymmetricHalves(PolyMesh& m) {
  SymmetryMatchResult result;
  // The compaction touches only the corner weights, so the polygon and face loops serve the face table
  // and the walk alike.
  const bool build = FacePolygonTable.GetAmount() == 0;
  if (build) CompactCornerWeights(m);
  RunTables& tables = Tables();
  tables.Gather(m);
  if (build) tables.FillFacePolygonTable(FacePolygonTable);
  tables.ComputeShapes();
  const int32_t polygons = tables.Polygons();

  // Emptied keeping their blocks, which the new pairs fill again from the first.
  FaceMapStorage.Reset();
  RedFaceList.NValues = BlueFaceList.NValues = 0;
  // The model's partner tables were filled from the previous pairing: made again on their next use.
  m.SymmPartner.Free();
  m.SymmPartnerInv.Free();
  SideMapStorage.Reset();
  if (FacePolygonTable.GetAmount() == 0) return result;

  // The faces' records answer for faces of the model; faces past it (a table or slot from elsewhere) are
  // answered by the face table and their own codes. The face map, emptied above, receives the pairs when
  // the walk ends (it is asked nothing meanwhile).
  const int32_t F = tables.Faces();
  auto& paired = tables.Paired;
  paired.assign(size_t(F), -1);
  auto& pairs = tables.Pairs;
  pairs.clear();
  auto& queue = tables.Queue;
  queue.clear();
  auto& otherPaired = tables.OtherPaired;
  otherPaired.clear();
  // The rotation code of the face's first pair (as FindSymmetryPartner would find it); -1 when none.
  auto rotationOf = [&](int32_t face) -> int32_t {
    if (face >= 0 && face < F) return paired[size_t(face)];
    const auto it = otherPaired.find(face);
    return it == otherPaired.end() ? -1 : it->second;
  };
  auto note = [&](int32_t face, int32_t rotation) {
    if (face >= 0 && face < F) {
      if (paired[size_t(face)] < 0) paired[size_t(face)] = int8_t(rotation);
    } else {
      otherPaired.emplace(face, int8_t(rotation));
    }
  };
  // A pair by the model's indices; during the walk (walkA >= 0) its faces' walk numbers are given too, and
  // the codes and the queue take those.
  auto store = [&](int32_t a, int32_t b, int32_t rotation, int32_t walkA = -1, int32_t walkB = -1) {
    pairs.push_back(SymmetryPair{a, b, rotation});
    RedFaceList.Add(a);
    BlueFaceList.Add(b);
    if (walkA < 0) {
      note(a, rotation);
      note(b, rotation);
      return;
    }
    note(walkA, rotation);
    note(walkB, rotation);
    queue.push_back({walkA, walkB});
  };
  // The side last written per polygon (-1 none): writing the same side again changes nothing.
  auto& sides = tables.Sides;
  sides.assign(size_t(polygons), -1);
  auto setSide = [&](int32_t p, int8_t side) {
    if (sides[size_t(p)] == side) return;
    SideMapStorage.Replace(UniKey1(uint32_t(p)), side);
    sides[size_t(p)] = side;
  };

  std::vector<int32_t>& redSeeds = tables.RedSeeds;
  std::vector<int32_t>& blueSeeds = tables.BlueSeeds;
  redSeeds.clear();
  blueSeeds.clear();
  const int32_t T = FacePolygonTable.GetAmount();
  for (int32_t f = 0; f < T; ++f) {
    const int32_t p = FacePolygonTable[f];
    if (p == -1) continue;
    for (int32_t i = 0; i < PickedPairList.GetAmount(); ++i) {
      if (p == PickedPairList[i].First) redSeeds.push_back(f);
      if (p == PickedPairList[i].Second) blueSeeds.push_back(f);
    }
  }
  bool seeded = false;
  for (size_t i = 0; i < redSeeds.size() && !seeded; ++i)
    for (size_t j = 0; j < blueSeeds.size(); ++j) {
      const int32_t r = tables.Rotation(redSeeds[i], blueSeeds[j]);
      if (r == -1) continue;
      store(redSeeds[i], blueSeeds[j], r);
      seeded = true;
      break;
    }
  ++MatchStepLimit;

  if (!seeded) {
    for (int32_t i = 0; i < PickedPairList.GetAmount() && !seeded; ++i) {
      const PickedPair pair = PickedPairList[i];
      if (pair.First < 0 || pair.Second < 0 || pair.First >= polygons || pair.Second >= polygons) continue;
      int32_t v1 = -1, v2 = -1;
      float best = 1.0e9f;
      for (int32_t a = 0; a < tables.PolygonEntries(pair.First); ++a)
        for (int32_t b = 0; b < tables.PolygonEntries(pair.Second); ++b) {
          const int32_t va = tables.PolygonLoop(pair.First)[a], vb = tables.PolygonLoop(pair.Second)[b];
          if (va < 0 || vb < 0 || va >= m.Vertices.GetAmount() || vb >= m.Vertices.GetAmount()) continue;
          const float d = m.Vertices[va].Pos.distance(m.Vertices[vb].Pos);
          if (d < best) {
            best = d;
            v1 = va;
            v2 = vb;
          }
        }
      if (v1 < 0) continue;
      // The last seed face holding the vertex wins, with the entry index that names it.
      auto search = [&](const std::vector<int32_t>& seeds, int32_t v, int32_t& face, int32_t& corner) {
        int32_t loop[kLoop];
        for (int32_t f : seeds) {
          const int32_t n = tables.Loop(f, loop);
          for (int32_t c = 0; c < n; ++c)
            if (loop[c] == v) {
              face = f;
              corner = c;
              break;
            }
        }
      };
      int32_t fr = -1, cr = 0, fb = -1, cb = 0;
      search(redSeeds, v1, fr, cr);
      search(blueSeeds, v2, fb, cb);
      if (fr < 0 || fb < 0) continue;
      // Corner c of the face meets corner (R - c - 1) of its partner, so R = c_red + c_blue + 1.
      store(fr, fb, (cr + cb + 1) % 4);
      seeded = true;
    }
  }

  int32_t mismatches = 0;
  // The walk runs on the faces' walk numbers (see RunTables::Renumber): its queue, its pair codes and its
  // records; the lists, the pairs and the face map receive the model's indices.
  if (!pairs.empty()) {
    tables.Renumber(pairs[0].A, pairs[0].B, FacePolygonTable.Values, FacePolygonTable.GetAmount());
    paired.assign(size_t(F), -1);
    for (const SymmetryPair& p : pairs) {
      note(tables.WalkIndex(p.A), p.Rotation);
      note(tables.WalkIndex(p.B), p.Rotation);
      queue.push_back({tables.WalkIndex(p.A), tables.WalkIndex(p.B)});
    }
  }
  auto polygonOf = [&](int32_t w) { return w < F ? tables.Walked(w).Polygon : PolygonOfFace(w); };
  // The pairs ahead of k are in the queue already (it runs far ahead of the walk), so their faces,
  // neighbours and edge lists are asked for before the walk reaches them.
  auto ask = [&](size_t k, int stage) {
    if (k >= queue.size()) return;
    tables.AskWalkFace(queue[k].first, stage);
    tables.AskWalkFace(queue[k].second, stage);
  };
  for (size_t k = 0; k < queue.size(); ++k) {
    ask(k + kAhead, 0);
    ask(k + kAhead / 2, 1);
    ask(k + kAhead / 4, 2);
    const int32_t fa = queue[k].first, fb = queue[k].second;
    const int32_t R = rotationOf(fa);
    if (R < 0 || fa >= F || fb >= F) continue;
    const int32_t* slotsA = tables.Walked(fa).Slots;
    const int32_t* slotsB = tables.Walked(fb).Slots;
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t na = slotsA[i], nb = slotsB[(R + 4 - i) % 4];
      // A paired neighbour is passed over whatever its polygon: its pair code is asked first, as it is
      // always in the cache.
      if (na < 0 || nb < 0 || rotationOf(na) >= 0 || rotationOf(nb) >= 0) continue;
      const int32_t p1 = polygonOf(na), p2 = polygonOf(nb);
      if (p1 == p2 || p1 == -1 || p2 == -1) continue;
      if (!tables.Alike(p1, p2)) {
        ++mismatches;
        continue;
      }
      const int32_t r1 = tables.WalkRotation(fa, na), r2 = tables.WalkRotation(nb, fb);
      // Neighbour slots that do not share an edge with the face give no rotation: such a pair cannot be
      // placed and is counted as not matched rather than stored with a made-up code.
      if (r1 < 0 || r2 < 0) {
        ++mismatches;
        continue;
      }
      store(tables.ModelIndex(na), tables.ModelIndex(nb), ((r1 + r2 - R) % 4 + 4) % 4, na, nb);
      setSide(p1, 0);
      setSide(p2, 1);
      if (RedFaceList.GetAmount() > MatchStepLimit) {
        AddPairsToFaceMap(pairs);
        result.Pairs = RedFaceList.GetAmount();
        result.Mismatches = mismatches;
        return result;
      }
    }
  }

  AddPairsToFaceMap(pairs);
  result.Pairs = RedFaceList.GetAmount();
  result.Mismatches = mismatches;
  if (result.Pairs > 0) {
    if (mismatches == 0) {
      result.MessageKey = "SYMM_SUCCESS";
      result.MessageMs = 800;
    } else if (mismatches < result.Pairs / 30) {
      result.MessageKey = "SYMM_NOTFULL";
      result.MessageMs = 1500;
    } else {
      result.MessageKey = "SYMM_FAILURE";
      result.MessageMs = 1500;
    }
  }
  return result;
}

void ResetSymmetryModelData() {
  RedFaceList.NValues = BlueFaceList.NValues = 0;
  FacePolygonTable.NValues = 0;
  SideMapStorage.Clear();
  // The face indices of the pairing mean nothing for another model.
  FaceMapStorage.Clear();
  // The run's arrays were sized for the model that goes: their memory goes with it.
  Tables() = RunTables();
}

void WriteSymmetryPicks(PolyMesh& m, BinStream& out) {
  out.WriteDWORD(uint32_t(m.FaceRecords.GetAmount()));
  out.WriteDWORD(uint32_t(PickedPairList.GetAmount()));
  for (int32_t i = 0; i < PickedPairList.GetAmount(); ++i) {
    out.WriteDWORD(uint32_t(PickedPairList[i].First));
    out.WriteDWORD(uint32_t(PickedPairList[i].Second));
  }
}

bool ReadSymmetryPicks(PolyMesh& m, const uint8_t* data, int32_t size) {
  auto u32 = [&](int32_t at) {
    uint32_t v;
    std::memcpy(&v, data + at, 4);
    return v;  // little-endian host
  };
  if (!data || size < 8) return false;
  if (u32(0) != uint32_t(m.FaceRecords.GetAmount())) return false;
  const uint32_t n = u32(4);
  if (n > uint32_t(size - 8) / 8) return false;
  PickedPairList.NValues = 0;
  for (uint32_t i = 0; i < n; ++i)
    PickedPairList.Add(PickedPair{int32_t(u32(int32_t(8 + 8 * i))), int32_t(u32(int32_t(12 + 8 * i)))});
  return true;
}
