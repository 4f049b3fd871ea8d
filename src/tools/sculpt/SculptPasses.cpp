// The sculpt engine's per-frame passes: a displacing pen pass, a smoothing pen pass, and the drag pass over
// the weighted selection.
//
// In:  the pen region (RegionPoints / RegionFaces of the last CollectPenRegion; positions in world units),
//      the touched-vertex table VertexSnapshots (first-touch position in model units and normal per vertex),
//      the model positions (model units), face rings and their edge neighbours.
// Out: model positions changed through the caller's vertex function, the normals of the corners of region
//      vertices, the render cells of the region vertices, PositionUndo (through RememberPosition).
// Assumed: the region was collected on the one painted model; entries naming a vertex outside it are
//      skipped. The flag byte (ScratchFlag) and the weight byte are set and cleared inside one call.
//
// The scratch tables (face set, normal sums, neighbour sums) number what the pass meets in the order met and
// are kept from call to call; their size follows the region, not the model, so a pass over a few thousand
// vertices of a large model costs (in time and in fresh memory) what its region costs. The face set is told
// by a bit of the faces' RegionFlag, set and cleared inside one call.
//
// Workers: the work that is independent per vertex or per face runs over the cores (platform::ParallelFor):
// the per-vertex function when its caller says it writes only the vertex and weight it is given and every
// region vertex is listed once, the smoothing moves, each face corner's normal and the normal sums (split by
// normal index) with their normalising; with every vertex listed once, the points' snapshot look-ups, the
// reading of their cells and the clearing of their bytes. What is made per chunk of items is kept per chunk
// and read in chunk order, and each sum is added up by one thread in the order one thread would add it, so
// the result is the same bytes for any number of workers. The face set and the undo records stay on the calling thread: they walk
// records the collection has just brought into its cache, and spread over the workers they cost more
// than they save.
#include <algorithm>
#include <bit>
#include <vector>

#include "model/PolyMesh.h"
#include "platform/ParallelFor.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"
#include "tools/sculpt/SculptEngine.h"

Vector3D SculptPenAxisX(1, 0, 0), SculptPenNormal(0, 0, 1), SculptPenAxisY(0, 1, 0);

namespace {

// Items per chunk handed to a worker, and the least worth a worker of its own.
constexpr int32_t kChunk = 64;
constexpr int32_t kLeastPerWorker = 128;

// work(chunk, begin, end) over the chunks of kChunk items of [0, count), chunk c being [c kChunk, ...): on
// the workers when `spread` and there are enough items, else in chunk order on this thread.
template <class Work>
void ForChunks(size_t count, bool spread, Work&& work) {
  const int32_t n = int32_t(count);
  const int32_t workers = spread ? platform::ParallelWorkerCount(n, kLeastPerWorker) : 1;
  if (workers <= 1) {
    for (int32_t begin = 0; begin < n; begin += kChunk) work(begin / kChunk, begin, std::min(n, begin + kChunk));
    return;
  }
  platform::ParallelFor(n, kChunk, workers,
                        [&](int32_t, int32_t begin, int32_t end) { work(begin / kChunk, begin, end); });
}
// work(begin, end) over [0, count) in the same chunks, for work that keeps nothing per chunk.
template <class Work>
void ForRange(size_t count, bool spread, Work&& work) {
  ForChunks(count, spread, [&](int32_t, int32_t begin, int32_t end) { work(begin, end); });
}
int32_t ChunkCount(size_t count) { return int32_t((count + kChunk - 1) / kChunk); }

// A list filled by one worker while others fill the lists beside it, on cache lines of its own: its header
// changes with every entry added, and headers sharing a line would pass it between the cores at each one.
template <class T>
struct alignas(64) ChunkList {
  std::vector<T> Items;
};
// Lists per chunk, kept with their storage from pass to pass.
template <class T>
void BeginChunkLists(std::vector<ChunkList<T>>& lists, int32_t chunks) {
  if (lists.size() < size_t(chunks)) lists.resize(size_t(chunks));
  for (int32_t c = 0; c < chunks; ++c) lists[size_t(c)].Items.clear();
}

// A face corner's term of a normal sum: the normal index it adds to and its FaceCornerNormal.
struct CornerNormal {
  int32_t Normal;
  Vector3D Value;
};

// The normal sums are split by normal index into parts, each summed and normalised by one worker: all the
// terms of a normal fall in one part and are added there in face-set order, so every sum is the one
// thread's. Runs of eight consecutive indices stay in one part (a region's normals come in such runs).
constexpr int32_t kNormalParts = 16;
int32_t NormalPart(int32_t normal) { return int32_t((uint32_t(normal) >> 3) & uint32_t(kNormalParts - 1)); }

// Numbers the model indices (faces, vertices or normals) a pass meets 0, 1, 2, ... in the order met, in an
// open-addressed table sized to what the pass meets rather than to the model: a pass reaches a few thousand
// of a model's millions, and per-model arrays cost their first touch (tens of megabytes) on the first frame.
class LocalNumbers {
 public:
  // The number of `key` (>= 0), given now when it has none; `added` tells which.
  int32_t Of(int32_t key, bool& added) {
    if (2 * (keys_.size() + 1) > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t at = Hash(key); ; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.Key == key) {
        added = false;
        return slot.Number;
      }
      if (slot.Key < 0) {
        slot = Slot{key, int32_t(keys_.size())};
        keys_.push_back(key);
        added = true;
        return slot.Number;
      }
    }
  }
  // The keys in the order they were numbered: key i has number i.
  const std::vector<int32_t>& Keys() const { return keys_; }
  size_t Size() const { return keys_.size(); }
  // Forgets every number (only the slots in use are visited).
  void Empty() {
    if (!slots_.empty()) {
      const size_t mask = slots_.size() - 1;
      for (const int32_t key : keys_) {
        size_t at = Hash(key);
        while (slots_[at].Key != key) at = (at + 1) & mask;
        slots_[at].Key = -1;
      }
    }
    keys_.clear();
  }

 private:
  struct Slot {
    int32_t Key, Number;
  };
  // Eight consecutive indices share a run of eight slots (one cache line: a region's faces and normals come
  // in runs of near numbers, so one line serves several); the runs are placed by the top bits of a product,
  // so indices a power of two apart (rows of a grid) do not share a run.
  size_t Hash(int32_t key) const {
    const uint32_t run = ((uint32_t(key) >> 3) * 2654435761u) >> shift_;
    return size_t((run << 3) | (uint32_t(key) & 7u));
  }
  void Grow() {
    slots_.assign(std::max<size_t>(1024, slots_.size() * 2), Slot{-1, 0});
    shift_ = 32 - (std::countr_zero(slots_.size()) - 3);  // the runs' count: an eighth of the slots
    const size_t mask = slots_.size() - 1;
    for (size_t n = 0; n < keys_.size(); ++n) {
      size_t at = Hash(keys_[n]);
      while (slots_[at].Key >= 0) at = (at + 1) & mask;
      slots_[at] = Slot{keys_[n], int32_t(n)};
    }
  }
  std::vector<Slot> slots_;
  std::vector<int32_t> keys_;
  int shift_ = 32;
};

// Kept from pass to pass; everything is indexed by the pass's own numbers, so its size follows the region.
struct PassScratch {
  std::vector<int32_t> faces;              // the face set, each once, in the order met
  // Per part of the normal indices (NormalPart): the indices with a sum, numbered, and their sums.
  struct NormalSums {
    LocalNumbers numbers;
    std::vector<Vector3D> sums;
  };
  NormalSums normals[kNormalParts];
  LocalNumbers summed;                     // vertices with a neighbour sum
  std::vector<Vector3D> neighbourSum;      // per number of `summed`
  std::vector<int32_t> neighbourCount;     // per number of `summed`
  std::vector<int32_t> regionVertices;     // the region's valid vertices, in region order
  bool distinct = true;                    // no vertex is listed twice in regionVertices
  // Per chunk of the face set and part of the normal indices (list chunk x kNormalParts + part): the terms of
  // its corners whose vertex is flagged and whose normal is of that part, face by face.
  std::vector<ChunkList<CornerNormal>> corners;
  std::vector<const VertexSnapshot*> known;  // per region point: its vertex's snapshot when the pass began
  // Per chunk of region points: their cells (ListRegionPointCells), when they were read on the workers.
  std::vector<ChunkList<CellKeyT>> cells;
  int32_t cellChunks = -1;                 // the chunks of `cells` listed; -1: marked from the points
  int32_t faceCount = 0;                   // the model's faces at the start of the pass

  void Empty(const PolyMesh& m) {
    faces.clear();
    for (NormalSums& part : normals) {
      part.numbers.Empty();
      part.sums.clear();
    }
    summed.Empty();
    neighbourSum.clear();
    neighbourCount.clear();
    regionVertices.clear();
    distinct = true;
    cellChunks = -1;
    faceCount = m.FaceRecords.GetAmount();
  }
  // The face set is told by a bit of the faces' own flag byte, which the collections leave clear (their
  // values are 1 and 2, and the bit is apart from them); the bits are cleared again once the set is made.
  static constexpr uint8_t kInFaceSet = 0x80;
  void AddFace(PolyMesh& m, int32_t f) {
    if (f < 0 || f >= faceCount) return;
    uint8_t& flag = m.FaceRecords.Values[f].RegionFlag;
    if (flag & kInFaceSet) return;
    flag |= kInFaceSet;
    faces.push_back(f);
  }
  void EndFaceSet(PolyMesh& m) {
    for (const int32_t f : faces) m.FaceRecords.Values[f].RegionFlag &= uint8_t(~kInFaceSet);
  }
};

PassScratch& Scratch() {
  static PassScratch* scratch = new PassScratch;
  return *scratch;
}

}  // namespace

// Shared start of both pen passes: the scratch emptied, the face set (every region face and its edge
// neighbours) built, the region's vertices flagged and recorded for undo; then, when every vertex is
// listed once, each point's own vertex slot read on the workers: its cells listed and, with `lookUp`, its
// snapshot looked up (a point's snapshot is then neither added nor found by another point).
static void BeginPenPass(SculptEngine& e, PolyMesh& m, PassScratch& s, bool lookUp) {
  s.Empty(m);
  const int32_t F = m.FaceRecords.GetAmount(), V = m.Vertices.GetAmount();
  // The records lie scattered over the model: each is asked for a few entries ahead of its use.
  constexpr int32_t kAhead = 8;
  const int32_t faces = RegionFaces.GetAmount(), points = RegionPoints.GetAmount();
  for (int32_t i = 0; i < faces; ++i) {
    if (i + kAhead < faces) {
      const int32_t g = RegionFaces.Values[i + kAhead];
      if (g >= 0 && g < F) __builtin_prefetch(&m.FaceRecords.Values[g].NbrV0);
    }
    const int32_t f = RegionFaces.Values[i];
    if (f < 0 || f >= F) continue;
    s.AddFace(m, f);
    const FaceRecord& r = m.FaceRecords.Values[f];
    s.AddFace(m, r.NbrV0);
    s.AddFace(m, r.NbrV1);
    s.AddFace(m, r.NbrU0);
    s.AddFace(m, r.NbrU1);
  }
  s.EndFaceSet(m);
  for (int32_t i = 0; i < points; ++i) {
    if (i + kAhead < points) {
      const int32_t w = RegionPoints.Values[i + kAhead].Vertex;
      if (w >= 0 && w < V) __builtin_prefetch(&m.Vertices.Values[w]);
    }
    const int32_t v = RegionPoints.Values[i].Vertex;
    if (v < 0 || v >= V) continue;
    s.regionVertices.push_back(v);
    if (m.Vertices.Values[v].ScratchFlag) s.distinct = false;
    m.Vertices.Values[v].ScratchFlag = 1;
    e.RememberPosition(v);
  }

  s.known.assign(size_t(points), nullptr);
  if (!s.distinct || s.regionVertices.empty()) return;
  if (lookUp) VertexSnapshots.Find(UniKey1(0));  // makes the table's key index now, so finds only read
  s.cellChunks = ChunkCount(size_t(points));
  BeginChunkLists(s.cells, s.cellChunks);
  ForChunks(size_t(points), true, [&](int32_t chunk, int32_t begin, int32_t end) {
    if (lookUp) {
      for (int32_t i = begin; i < end; ++i) {
        const RegionPoint& p = RegionPoints.Values[i];
        if (p.Vertex >= 0 && p.Vertex < V) s.known[size_t(i)] = FindRegionPointSnapshot(p);
      }
    }
    ListRegionPointCells(m, begin, end, s.cells[size_t(chunk)].Items);
  });
}

// The normals of every corner of the face set whose vertex is flagged, from the current positions; normal
// indices met only at unflagged corners keep their value. Each corner's term is made on the workers, listed
// per chunk of the face set and part of the normal indices; then each part's terms are summed in face-set
// order and normalised on a worker.
static void UpdateRegionNormals(const SculptEngine& e, PolyMesh& m, PassScratch& s) {
  const std::vector<int32_t>& faces = s.faces;
  const int32_t chunks = ChunkCount(faces.size());
  BeginChunkLists(s.corners, chunks * kNormalParts);
  ForChunks(faces.size(), true, [&](int32_t chunk, int32_t begin, int32_t end) {
    ChunkList<CornerNormal>* out = &s.corners[size_t(chunk) * kNormalParts];
    for (int32_t i = begin; i < end; ++i) {
      const int32_t* ring;
      const int32_t n = e.FaceRing(faces[size_t(i)], ring);
      for (int32_t k = 0; k < n; ++k) {
        const CornerRecord& c = m.Corners.Values[ring[k]];
        if (!m.Vertices.Values[c.PosIndex].ScratchFlag) continue;
        const Vector3D& prev = m.Vertices.Values[m.Corners.Values[ring[(k + n - 1) % n]].PosIndex].Pos;
        const Vector3D& next = m.Vertices.Values[m.Corners.Values[ring[(k + 1) % n]].PosIndex].Pos;
        out[NormalPart(c.NIndex)].Items.push_back(
            CornerNormal{c.NIndex, FaceCornerNormal(prev, m.Vertices.Values[c.PosIndex].Pos, next)});
      }
    }
  });
  // The parts on as many workers as the terms had (one worker: in part order on this thread).
  const int32_t workers = platform::ParallelWorkerCount(int32_t(faces.size()), kLeastPerWorker);
  const auto sumPart = [&](int32_t, int32_t part, int32_t) {
    PassScratch::NormalSums& p = s.normals[part];
    for (int32_t chunk = 0; chunk < chunks; ++chunk)
      for (const CornerNormal& c : s.corners[size_t(chunk) * kNormalParts + size_t(part)].Items) {
        bool added;
        const int32_t at = p.numbers.Of(c.Normal, added);
        // Started at zero and added to, as a sum is: zero plus -0 is +0.
        if (added) p.sums.push_back(Vector3D(0, 0, 0));
        p.sums[size_t(at)] += c.Value;
      }
    const std::vector<int32_t>& normals = p.numbers.Keys();
    for (size_t i = 0; i < normals.size(); ++i) {
      Vector3D n = p.sums[i];
      n.normalize();
      m.Normals.Values[normals[i]] = n;
    }
  };
  platform::ParallelFor(kNormalParts, 1, workers, sumPart);
}

// Shared end: the render cells of the region's vertices rebuilt (the region's points are its vertices), their
// bytes cleared.
static void EndPenPass(PolyMesh& m, PassScratch& s) {
  if (s.cellChunks >= 0) {
    for (int32_t c = 0; c < s.cellChunks; ++c) InvalidateListedCells(m, s.cells[size_t(c)].Items);
  } else if (!s.regionVertices.empty()) {
    InvalidateRegionPointCells(m);
  }
  ForRange(s.regionVertices.size(), s.distinct, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      VertexRecord& r = m.Vertices.Values[s.regionVertices[size_t(i)]];
      r.WeightByte = 0;
      r.ScratchFlag = 0;
    }
  });
}

void SculptEngine::ApplyPenFunction(SculptVertexFunction function) { PenPass(nullptr, function, false); }
void SculptEngine::ApplyStrokeFunction(SculptStrokeFunction function, bool independent) {
  PenPass(function, nullptr, independent);
}

void SculptEngine::PenPass(SculptStrokeFunction withStroke, SculptVertexFunction plain, bool independent) {
  GetPenFrame(SculptPenAxisX, SculptPenNormal, SculptPenAxisY, false);
  if (!MatchesModel()) return;
  PolyMesh& m = GetPolyMesh();
  PassScratch& s = Scratch();
  BeginPenPass(*this, m, s, true);

  // The stroke direction: the normal each vertex had when the stroke first reached it, so a pen held on
  // one spot keeps pushing the same way while the pass turns the normals under it.
  // The look-ups were made on the workers when every vertex is listed once (BeginPenPass); the sum and
  // the additions follow in region order on this thread.
  const float scale = m.ViewScale != 0.0f ? m.ViewScale : 1.0f;
  Vector3D D(0, 0, 0);
  const int32_t V = m.Vertices.GetAmount();
  const int32_t P = RegionPoints.GetAmount();
  // The points' slots and snapshots were last read on the workers (or by the collection), and lie
  // scattered: each is asked for a few points ahead of its use.
  constexpr int32_t kAhead = 8;
  for (int32_t i = 0; i < P; ++i) {
    if (i + kAhead < P) {
      const int32_t j = i + kAhead;
      if (!s.distinct || !s.known[size_t(j)])
        PrefetchRegionPointSlot(RegionPoints.Values[j]);
      else
        __builtin_prefetch(s.known[size_t(j)]);
    }
    const RegionPoint& p = RegionPoints.Values[i];
    if (p.Vertex < 0 || p.Vertex >= V) continue;
    const VertexSnapshot* known = s.distinct ? s.known[size_t(i)] : FindRegionPointSnapshot(p);
    if (known) {
      D += known->Normal;
    } else {
      D += p.Normal;
      VertexSnapshot snap;
      snap.Position = p.Position * (1.0f / scale);
      snap.Normal = p.Normal;
      snap.NormalCopy = p.Normal;
      AddRegionPointSnapshot(p, snap);
    }
  }
  D.normalize();

  // What the per-vertex function reads of the stroke, taken once for the pass.
  const StrokeContext stroke = StrokeContext::FromPenState();
  ForRange(s.regionVertices.size(), independent && s.distinct, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      const int32_t v = s.regionVertices[size_t(i)];
      float weight = 1.0f;
      if (withStroke)
        withStroke(stroke, m.Vertices.Values[v], weight, D, m);
      else if (plain)
        plain(m.Vertices.Values[v], weight, D, m);
    }
  });
  UpdateRegionNormals(*this, m, s);
  EndPenPass(m, s);
}

void SculptEngine::ApplyPenSmoothing(SculptVertexFunction function, float strength) {
  SmoothingPass(nullptr, function, strength, false);
}
void SculptEngine::ApplyStrokeSmoothing(SculptStrokeFunction function, float strength, bool independent) {
  SmoothingPass(function, nullptr, strength, independent);
}

void SculptEngine::SmoothingPass(SculptStrokeFunction withStroke, SculptVertexFunction plain, float strength,
                                 bool independent) {
  if (!MatchesModel()) return;
  PolyMesh& m = GetPolyMesh();
  PassScratch& s = Scratch();
  BeginPenPass(*this, m, s, false);

  const StrokeContext stroke = StrokeContext::FromPenState();
  ForRange(s.regionVertices.size(), independent && s.distinct, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      const int32_t v = s.regionVertices[size_t(i)];
      float weight = 2.0f;
      if (withStroke)
        withStroke(stroke, m.Vertices.Values[v], weight, Vector3D(0, 0, 0), m);
      else if (plain)
        plain(m.Vertices.Values[v], weight, Vector3D(0, 0, 0), m);
      weight = std::min(weight, 1.0f);
      if (!(weight > 0.0f)) weight = 0.0f;
      m.Vertices.Values[v].WeightByte = uint8_t(weight * 255.0f);
    }
  });
  // Every sum is complete before any vertex moves: a neighbour shared by two faces counts twice.
  for (const int32_t f : s.faces) {
    const int32_t* ring;
    const int32_t n = FaceRing(f, ring);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t v = m.Corners.Values[ring[k]].PosIndex;
      if (!m.Vertices.Values[v].ScratchFlag) continue;
      const Vector3D& prev = m.Vertices.Values[m.Corners.Values[ring[(k + n - 1) % n]].PosIndex].Pos;
      const Vector3D& next = m.Vertices.Values[m.Corners.Values[ring[(k + 1) % n]].PosIndex].Pos;
      bool added;
      const size_t at = size_t(s.summed.Of(v, added));
      if (added) {
        s.neighbourSum.push_back(Vector3D(0, 0, 0));
        s.neighbourCount.push_back(0);
      }
      s.neighbourSum[at] += prev + next;
      s.neighbourCount[at] += 2;
    }
  }
  // Each vertex moves by its own sum alone: `summed` lists every vertex once.
  const std::vector<int32_t>& summed = s.summed.Keys();
  ForRange(summed.size(), true, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      VertexRecord& r = m.Vertices.Values[summed[size_t(i)]];
      const float t = float(r.WeightByte) * strength / 255.0f;
      const Vector3D mean = s.neighbourSum[size_t(i)] * (1.0f / float(s.neighbourCount[size_t(i)]));
      r.Pos = mean * t + r.Pos * (1.0f - t);
    }
  });
  UpdateRegionNormals(*this, m, s);
  EndPenPass(m, s);
}

void SculptEngine::ApplyToSelection(SelectionVertexFunction function) {
  if (!MatchesModel()) return;
  PolyMesh& m = GetPolyMesh();
  for (int32_t i = 0; i < SelectedVertices.GetAmount(); ++i) {
    const int32_t v = SelectedVertices.Values[i];
    RememberPosition(v);
    VertexRecord& r = m.Vertices.Values[v];
    const Vector3D before = r.Pos;
    if (function) function(r, BasePositions.Values[v], Weights.Values[v], m);
    if (before.distance2(r.Pos) > 0.0f) m.InvalidateElementCells(uint32_t(v));
  }
  UpdateSelectionNormals();
}
