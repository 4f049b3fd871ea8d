// Region collection (see RegionCollection.h). Positions are read in model units and scaled by the model's
// `ViewScale` into world units, where the pen's radii and stroke live.
#include "tool_framework/RegionCollection.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "engine_base/kTimer.h"
#include "math/AABoundBox.h"
#include "math/Rct.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/StrokeSlots.h"
#include "platform/ParallelFor.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/StrokeContext.h"

DynArray<RegionPoint, 15> RegionPoints;
DynArray<int32_t, 15> RegionVertices;
DynArray<int32_t, 15> RegionFaces;
UniHash<UniKey1, VertexSnapshot, 3517, 64, true> VertexSnapshots;
void (*RebuildAreaBuffers)() = nullptr;

PolyMesh& RegionModel() { return PenModel ? *PenModel : GetPolyMesh(); }

Vector3D RegionPointNormalSum() {
  Vector3D sum;
  for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) sum += RegionPoints.Values[i].Normal;
  return sum;
}

namespace {
// The stroke slots of the pen region's faces, in RegionFaces order, as the pen collection found them: the
// application takes each face's texels, backup and corner list from here.
struct RegionSlotList {
  std::vector<StrokeFaceSlot*> Slots;
  const PolyMesh* Model = nullptr;
  uint32_t Generation = 0;   // the model's slot generation at the collection
  uint32_t VertexEpoch = 0;  // the vertex table's epoch that numbered RegionPoints' slots
  bool Valid = false;
  void Empty() {
    Slots.clear();
    Model = nullptr;
    Valid = false;
  }
} RegionSlots;

void EmptyLists() {
  RegionPoints.NValues = 0;
  RegionVertices.NValues = 0;
  RegionFaces.NValues = 0;
  RegionSlots.Empty();
}

bool ValidFace(PolyMesh& m, int32_t f) { return f >= 0 && f < m.FaceRecords.GetAmount(); }

// The vertices the pen collection reached in the edit in progress, one slot each, numbered in the order
// reached: the vertex's snapshot once found and its cells once read, so the frames after the first look up
// neither. The table follows the model's stroke slots: it is emptied when they end (a new generation), and
// the face slots keep the numbers of their first four vertices here.
//
// A vertex is shared by about six faces, and a collection tests each of them; what the test reads of the
// vertex is gathered in its slot the first time one collection meets it (stamped with the collection's
// number), so the other faces read the slot only: where the vertex is measured (its snapshot, or the model's
// position when it has none) and with which normal. Whether it is listed already and its distance from the
// pen (for the faces taken) are kept apart in its mark (VertexMark), a few bytes numbered as the slots are:
// the corners of a level's taken faces are numbered close together, so their marks share lines, and the
// spread levels (CollectPen) list them without reading the slots' own lines. A vertex measured at its
// snapshot stays so for the edit (a snapshot does not change once added); one measured at the model is read
// again in every collection, as the model moves.
struct alignas(64) VertexSlot {
  // The cells kept per vertex: a vertex on cell borders meets four to six; a vertex with more is walked.
  static constexpr int32_t kCells = 6;
  int32_t Vertex = -1;
  uint32_t Seen = 0;    // the collection that read Position and Normal from the model
  Vector3D Position;    // model units: the snapshot's position, or the model's
  Vector3D Normal;      // the snapshot's normal, or the model's normal NormalIndex
  int32_t NormalIndex = -1;  // -1: Normal is the snapshot's
  VertexSnapshot* Snapshot = nullptr;  // null: none found yet
  int32_t CellCount = -1;  // -1: not read; 0 .. kCells: the slot's cells (VertexSlotTable::CellsOf); more:
                           // looked up every time
  uint8_t Fixed = 0;       // Position and Normal are the snapshot's
};
static_assert(sizeof(VertexSlot) == 64, "a vertex slot is one cache line");
// A vertex slot's part that only lasts a collection.
struct VertexMark {
  uint32_t Open = 0;    // the collection that found the vertex untagged (weight below 2): Distance is its
  uint32_t Closed = 0;  // the collection that listed the vertex, or found it tagged
  float Distance = 0;   // from the pen, world units
};
// What the spread levels' tests (CollectPen) find of a vertex in a collection, for the faces that name it:
// about four do, and the first test to reach it works it out, the others read it (the same bits: a vertex
// is measured at one place in a collection). Written and read by the workers only (the walking thread
// writes the marks meanwhile, which are kept apart).
struct VertexTest {
  uint32_t Stamp = 0;  // the collection whose test filled the rest
  float Distance = 0;  // from the pen, world units (untagged vertices)
  uint8_t Tagged = 0;  // weight 2 or more
};
class VertexSlotTable {
 public:
  // Empties the table when it served another model or an ended generation of its slots.
  void Follow(const PolyMesh& m) {
    if (model_ == &m && generation_ == m.FaceSlots->Generation()) return;
    model_ = &m;
    generation_ = m.FaceSlots->Generation();
    ++epoch_;
    count_ = 0;
    std::fill(keys_.begin(), keys_.end(), Key{-1, 0});
    // The snapshots taken so far are held by slots just forgotten.
    holdsEverySnapshot_ = VertexSnapshots.IsEmpty();
  }
  // True while the table is the one that numbered a collection made in `epoch` on `m`.
  bool Serves(const PolyMesh& m, uint32_t epoch) const {
    return model_ == &m && generation_ == m.FaceSlots->Generation() && epoch_ == epoch;
  }
  uint32_t Epoch() const { return epoch_; }
  // Numbers a new collection (never 0, which no slot's stamps hold for a collection).
  uint32_t BeginCollection() {
    if (++collection_ == 0) {
      // After 2^32 collections: the stamps restart, so none may hold a number handed out again.
      for (int32_t n = 0; n < count_; ++n) {
        Slot(n).Seen = 0;
        MarkOf(n) = VertexMark{};
        TestOf(n) = VertexTest{};
      }
      collection_ = 1;
    }
    return collection_;
  }
  // The vertex's slot number, made when it has none.
  int32_t Of(int32_t vertex) {
    if (2 * (size_t(count_) + 1) > keys_.size()) Grow();
    const size_t mask = keys_.size() - 1;
    for (size_t at = Hash(vertex) & mask;; at = (at + 1) & mask) {
      Key& k = keys_[at];
      if (k.Vertex == vertex) return k.Slot;
      if (k.Vertex < 0) {
        if (size_t(count_ / kBlock) == blocks_.size()) {
          blocks_.push_back(std::make_unique<VertexSlot[]>(kBlock));
          cells_.push_back(std::make_unique<CellKeyT[]>(size_t(kBlock) * VertexSlot::kCells));
          marks_.push_back(std::make_unique<VertexMark[]>(kBlock));
          tests_.push_back(std::make_unique<VertexTest[]>(kBlock));
        }
        VertexSlot& s = Slot(count_);
        s = VertexSlot{};
        MarkOf(count_) = VertexMark{};
        TestOf(count_) = VertexTest{};
        s.Vertex = vertex;
        // The slot is made before it is named: a reader on another thread (Count, At, Find) that finds the
        // new count or the new key finds the slot made.
        k.Slot = count_;
        __atomic_store_n(&count_, count_ + 1, __ATOMIC_RELEASE);
        __atomic_store_n(&k.Vertex, vertex, __ATOMIC_RELEASE);
        return count_ - 1;
      }
    }
  }
  // The vertex's slot number, -1 while it has none; reads only, so the walk's workers may ask it while the
  // walking thread makes slots, as long as the keys do not grow meanwhile (Room): a slot being made is
  // either found made or not found.
  int32_t Find(int32_t vertex) const {
    if (keys_.empty()) return -1;
    const size_t mask = keys_.size() - 1;
    for (size_t at = Hash(vertex) & mask;; at = (at + 1) & mask) {
      const Key& k = keys_[at];
      const int32_t v = __atomic_load_n(&k.Vertex, __ATOMIC_ACQUIRE);
      if (v == vertex) return k.Slot;
      if (v < 0) return -1;
    }
  }
  VertexSlot* At(int32_t n) { return n >= 0 && n < __atomic_load_n(&count_, __ATOMIC_ACQUIRE) ? &Slot(n) : nullptr; }
  int32_t Count() const { return __atomic_load_n(&count_, __ATOMIC_RELAXED); }
  // Keys for `more` slots beyond those made, so making them does not move the keys (Find).
  void Room(int32_t more) {
    while (2 * (size_t(count_) + size_t(more) + 1) > keys_.size()) Grow();
  }
  // Room in the lists of blocks for a slot per vertex of a model of `vertices` vertices (a table holds a
  // slot per vertex at most): while a collection adds slots on one thread, another may read the slots
  // numbered before, for the lists then never move.
  void ReserveFor(int32_t vertices) {
    const size_t blocks = size_t(vertices) / kBlock + 1;
    blocks_.reserve(blocks);
    cells_.reserve(blocks);
    marks_.reserve(blocks);
    tests_.reserve(blocks);
  }
  // Slot n, which exists.
  VertexSlot& Slot(int32_t n) { return blocks_[size_t(n / kBlock)][size_t(n % kBlock)]; }
  // The mark of slot n, which exists.
  VertexMark& MarkOf(int32_t n) { return marks_[size_t(n / kBlock)][size_t(n % kBlock)]; }
  // What the tests found of slot n's vertex, which exists.
  VertexTest& TestOf(int32_t n) { return tests_[size_t(n / kBlock)][size_t(n % kBlock)]; }
  // The cells kept for slot n (VertexSlot::kCells of them).
  CellKeyT* CellsOf(int32_t n) { return &cells_[size_t(n / kBlock)][size_t(n % kBlock) * VertexSlot::kCells]; }
  // Ends the table: the next Follow empties it.
  void End() { model_ = nullptr; }
  // Whether every snapshot of VertexSnapshots is held by its vertex's slot here (each was added through the
  // slot, AddRegionPointSnapshot): then a vertex without a slot, or whose slot holds none, has no snapshot,
  // and is not looked up. A held stroke meets tens of thousands of such vertices a collection (its corners
  // beyond the pen's radius), each a look-up that finds nothing.
  bool HoldsEverySnapshot() const { return holdsEverySnapshot_; }
  // A snapshot was added that no slot of the table holds (the next Follow that empties the table finds out
  // afresh).
  void SnapshotAddedBeside() { holdsEverySnapshot_ = false; }

 private:
  // Slots live in blocks that never move and are kept from edit to edit: a held stroke reaches tens of
  // thousands of vertices, and a growing array would copy them into fresh memory again and again.
  static constexpr int32_t kBlock = 4096;
  struct Key {
    int32_t Vertex, Slot;
  };
  // Eight consecutive vertices share a run of eight keys (64 bytes): the corners of neighbouring faces are
  // mostly near numbers, so one line read serves several of them; the runs are placed by the top bits of a
  // product, so vertices a row apart do not crowd one run. The slots' numbers do not depend on it.
  size_t Hash(int32_t v) const {
    const uint32_t run = ((uint32_t(v) >> 3) * 2654435761u) >> shift_;
    return size_t((run << 3) | (uint32_t(v) & 7u));
  }
  void Grow() {
    const size_t size = std::max<size_t>(4096, keys_.size() * 2);
    keys_.assign(size, Key{-1, 0});
    shift_ = 32 - (std::countr_zero(size) - 3);  // the runs' count: an eighth of the keys'
    const size_t mask = size - 1;
    for (int32_t n = 0; n < count_; ++n) {
      const int32_t v = Slot(n).Vertex;
      size_t at = Hash(v) & mask;
      while (keys_[at].Vertex >= 0) at = (at + 1) & mask;
      keys_[at] = Key{v, n};
    }
  }
  const PolyMesh* model_ = nullptr;
  uint32_t generation_ = 0, epoch_ = 0, collection_ = 0;
  int32_t count_ = 0;
  std::vector<std::unique_ptr<VertexSlot[]>> blocks_;
  std::vector<std::unique_ptr<CellKeyT[]>> cells_;  // the slots' cells, beside the blocks: read after the walk
  std::vector<std::unique_ptr<VertexMark[]>> marks_;  // the slots' marks, beside the blocks
  std::vector<std::unique_ptr<VertexTest[]>> tests_;  // what the tests found, beside the blocks
  std::vector<Key> keys_;  // open addressing: vertex -> slot number
  int shift_ = 23;  // made for the keys' size by Grow
  bool holdsEverySnapshot_ = true;
} VertexSlots;

// The snapshot of vertex v through slot `s` (null: no slot), remembered in the slot once found. A slot is
// written only when a snapshot is found: the sculpt pass looks its points up on the workers, and a slot
// line written there for nothing would have to come back from that worker's cache when this thread adds
// the snapshot.
VertexSnapshot* SnapshotOf(int32_t v, VertexSlot* s) {
  if (s && s->Snapshot) return s->Snapshot;
  if (VertexSlots.HoldsEverySnapshot()) return nullptr;
  VertexSnapshot* found = VertexSnapshots.Find(UniKey1(uint32_t(v)));
  if (s && found) s->Snapshot = found;
  return found;
}

// The number of corners the pen region reads of a face with `entries` corner-list entries: the first four
// entries (a triangle's list repeats its first corner as the fourth), or every corner of a face of more
// than four (its closing repeat left out).
int32_t RegionCornerCount(int32_t entries) { return entries > 5 ? entries - 1 : std::min(entries, 4); }

// A hidden face is reached only when the current tool reaches hidden faces and its sub-object is shown.
bool PenReachesFace(PolyMesh& m, const FaceRecord& r, bool reachHidden) {
  if (r.IsVisible()) return true;
  if (!reachHidden) return false;
  const int32_t s = r.SubObject;
  return s < m.SubObjects.GetAmount() && m.SubObjects.Values[s] && m.SubObjects.Values[s]->Visible;
}
}  // namespace

namespace {
// What the pen collection reads of the pen state, taken at once.
struct PenCollectionInput {
  PolyMesh* Model = nullptr;  // null: the pen misses the model, nothing is collected
  int32_t Hit = -1;
  bool ReachHidden = false;
  Vector3D N0;
  float R = 0;
  StrokeCurve Curve;
  Vector3D ViewDir;
};

PenCollectionInput PenCollectionInputFromPenState() {
  PenCollectionInput in;
  PrepareStrokeCurve();
  if (!PenModel || !PenHitRecord || !PenHitRecord->CursorHit) return in;
  if (!ValidFace(*PenModel, PenHitRecord->CursorFace)) return in;
  in.Model = PenModel;
  in.Hit = PenHitRecord->CursorFace;
  in.ReachHidden = GetModelHost().PicksHiddenFaces();
  in.N0 = PenNormal;
  in.R = std::max(std::max(PenPrevRadius, PenCurRadius), 2.0f);
  if (PenMode != 0 && PenMode != 4 && PenMode != 5) in.R = PenRadius;
  in.Curve = StrokeCurve::FromPenState();
  in.ViewDir = PenViewDir;
  return in;
}

// A face the pen collection's spread levels test on a worker (see CollectPen): what the walk would find of
// it, for the walk to do with it in its turn what it does with a face it tests itself.
// A record is written on a worker and read on the walking thread, line by line from the worker's cache:
// the face's part fills one line and each corner's another. The face's line holds its corners' vertex
// slots, so the walk reads a corner's line only for a vertex not listed yet in the collection (most
// corners name a vertex an earlier face listed) or one the table has no slot for; and the snapshots' line
// only for a corner whose snapshot the worker looked up.
struct PenCandidate {
  struct alignas(64) Corner {
    int32_t Vertex = 0, NormalIndex = 0, Entry = 0;  // the corner's vertex, normal and corner-list entry
    uint8_t Fixed = 0;         // measured at its snapshot
    float Distance = 0;        // from the pen, world units (taken faces, untagged corners)
    Vector3D Position;         // model units: where the corner is measured
    Vector3D Normal;           // the snapshot's normal when Fixed, else the model's
    Vector3D ModelNormal;      // the model's normal when Fixed (taken faces); else it is Normal
    const Vector3D& ModelNormalOf() const { return Fixed ? ModelNormal : Normal; }
  };
  static constexpr int32_t kCorners = 4;
  int32_t Face = -1;
  int32_t SlotNumber = 0;  // the face record's slot number
  int32_t N = 0;           // corners; 0: the face is passed over
  uint8_t Plain = 0;       // a slot number naming another face, or more than four corners: the walk tests it
  uint8_t Taken = 0, Near = 0;
  uint8_t Measuring = 0;   // the corners were measured for the test (the face slot had no measure)
  uint8_t SetMeasure = 0;  // every corner has a snapshot: the face slot keeps Centre and Radius
  uint8_t Looked = 0;      // bit k: the worker looked corner k's snapshot up (Snapshot[k])
  uint8_t Renumber = 0;    // bit k: the face slot does not hold corner k's vertex slot number
  uint8_t Fill = 0;        // the face's slot was numbered as its level was gathered: the test makes and fills it
  uint8_t Tagged = 0;      // bit k: corner k's vertex is tagged by its weight (taken faces)
  uint8_t Within = 0;      // bit k: corner k's vertex is untagged and within the pen's radius (taken faces)
  StrokeFaceSlot* Slot = nullptr;
  int32_t VertexSlot[kCorners]{};  // the corners' vertex slots; -1: none yet (the walk numbers it)
  Corner C[kCorners];
  VertexSnapshot* Snapshot[kCorners]{};  // the snapshots the worker looked up (null: none)
  Vector3D Centre;         // model units (SetMeasure)
  float Radius = 0;
};
static_assert(sizeof(PenCandidate::Corner) == 64 && offsetof(PenCandidate, C) == 64,
              "a record's face part and each corner fill a line of their own");

// The hand-out of a spread level's candidates to the workers: Claim packs the level's number (24 bits), its
// candidate count and the next unclaimed claim (20 bits each); claim k is the candidates from k kTake on. A
// claim adds one to the word and takes what the word held before the add, of whichever level that was (a
// level is handed out only once every claim of the one before is tested, so a claim of a level before never
// comes late); past the level's last claim each thread adds at most once more before it waits. Over ends the
// workers' wait.
struct alignas(64) PenSpread {
  static constexpr int32_t kWorkers = 8;
  // A front this wide is spread; a level with fewer candidates is tested by the walking thread alone (a
  // candidate costs about half a microsecond: a hand-out of fewer than two claims saves less than the
  // workers' joining costs).
  static constexpr int32_t kLeastFront = 16;
  static constexpr int32_t kLeastLevel = 16;
  // Candidates per claim: small claims end soon, so the walk gathers the level after from their faces while
  // the workers test the rest (`follow` in CollectPen); below eight, handing them out costs more than it gains.
  static constexpr int32_t kTake = 8;
  static constexpr int32_t kMostLevel = (1 << 20) - 1;
  // The records of each spread level of a collection, in the walk's order (kept from collection to
  // collection): the walking thread lists a level while the next is tested, and the points and terms of the
  // mean normal its listing leaves to the workers are written from the records once the walk ends.
  std::deque<std::vector<PenCandidate>> Levels;
  size_t LevelsUsed = 0;
  std::vector<PenCandidate>& NextLevel() {
    if (LevelsUsed == Levels.size()) Levels.emplace_back();
    return Levels[LevelsUsed++];
  }
  // A listed face whose corners add points or terms of the mean normal: the first point's and term's
  // places in the lists and which corners add them (bit k, in corner order).
  struct Emit {
    const PenCandidate* C;
    int32_t Point, Term;
    uint8_t Points, Terms;
  };
  std::vector<Emit> Emits;
  // The mean normal's terms from the first spread level on, in the walk's order, summed in that order at
  // the end (some written by the walk, the others by the workers).
  std::vector<Vector3D> Terms;
  static constexpr int32_t kEmitTake = 64;  // listed faces per claim
  // What the workers read, claim and count, on a cache line of its own: the walking thread writes its
  // lists' ends at nearly every face, and a list sharing this line would send it back and forth between
  // the walk and every worker (a collection took a third longer so).
  alignas(64) PenCandidate* Testing = nullptr;  // the level handed out
  std::atomic<uint64_t> Claim{0};
  // Per claim of the level handed out (its candidates from kTake times its place on): set once they are
  // tested, so the walk can go on with a level's first claims while the workers test its last. Sized and
  // cleared by the walk before the level is handed out, when no claim is open.
  std::vector<uint8_t> ClaimDone;
  std::atomic<bool> Over{false};
  std::atomic<int32_t> EmitCount{0}, EmitClaim{0};
  alignas(64) uint32_t Level = 0;
  // The slot numbers the faces of a level gathered while the level before was tested held before the
  // gathering numbered theirs (for putting them back when that level must be listed first).
  std::vector<int32_t> NumbersBefore;
  // Levels that kept the walk waiting long for a worker in this collection; enough of them (PenSpreading)
  // make it Slow: the collection ends on the walking thread, and so do the next few.
  int32_t LongWaits = 0;
  bool Slow = false;
  int32_t SerialCollections = 0;
  // The collections walked alone after the last busy one; 0 once a spread collection ends without being busy.
  int32_t Backoff = 0;
  static uint64_t Pack(uint32_t level, int32_t count, int32_t next) {
    return uint64_t(level & 0xffffffu) << 40 | uint64_t(count) << 20 | uint64_t(next);
  }
  static int32_t CountOf(uint64_t v) { return int32_t(v >> 20 & 0xfffffu); }
  // The claims of a level of `count` candidates.
  static int32_t ClaimsOf(int32_t count) { return (count + kTake - 1) / kTake; }
  static int32_t NextOf(uint64_t v) { return int32_t(v & 0xfffffu); }
  void Begin() {
    LongWaits = 0;
    Slow = false;
    LevelsUsed = 0;
    Emits.clear();
    Terms.clear();
    EmitCount.store(0, std::memory_order_relaxed);
    EmitClaim.store(0, std::memory_order_relaxed);
    Over.store(false, std::memory_order_relaxed);
    Claim.store(Pack(++Level, 0, 0), std::memory_order_relaxed);
  }
} Spread;

// A face's measure from its corners' positions (position(k), k < n): their mean and the largest distance
// from it.
template <class Position>
void MeasureFace(int32_t n, Position&& position, Vector3D& centre, float& radius) {
  for (int32_t k = 0; k < n; ++k) centre += position(k);
  centre *= 1.0f / float(n);
  for (int32_t k = 0; k < n; ++k) radius = std::max(radius, centre.distance(position(k)));
}

// The pen collection (CollectPenRegion) from `in` into the region lists (emptied by the caller).
void CollectPen(const PenCollectionInput& in, Vector3D& normal) {
  normal = Vector3D(0, 1, 0);
  if (!in.Model) return;
  PolyMesh& m = *in.Model;
  const int32_t hit = in.Hit;
  const bool reachHidden = in.ReachHidden;
  const Vector3D N0 = in.N0;
  const float scale = m.ViewScale;
  const float r = in.R;
  // The stroke's path and the view, read by every face and corner tested below.
  const StrokeCurve& curve = in.Curve;
  const Vector3D viewDir = in.ViewDir;
  // Faces well inside the reach of a curved segment are taken without the solve: the reach test below is no
  // longer than the offset (it counts the offset along a unit pen normal by half), so a face whose offset is
  // surely shorter is taken, and near, by the solve too. A long pen normal lets the test outgrow the offset.
  // Faces near the edge of the reach are told by the path's pieces where they can be.
  const bool shortNormal = N0.norm2() <= 1.5f;
  const StrokeCurve::Ball ball = shortNormal ? curve.BallAround() : StrokeCurve::Ball{};
  const StrokeCurve::Pieces pieces = shortNormal ? curve.PiecesAround(N0) : StrokeCurve::Pieces{};

  // The spread of wide levels over the workers (below), and the mean normal's sum: from the first spread
  // level on, its terms are kept in order (spread.Terms) and summed at the end.
  PenSpread& spread = Spread;
  Vector3D sum;
  bool deferring = false;
  // The fronts and the faces tested and left out, kept from call to call (a held stroke collects every
  // frame). A face's test reads only the stroke and positions that stay fixed during one collection, so a
  // face left out once is left out again: its flag (2) spares the repeated test from its other neighbours.
  static DynArray<int32_t, 15> front, back, refused;
  front.NValues = back.NValues = refused.NValues = 0;
  Vector3D positions[64];
  int32_t vertices[64], normalIndices[64], vertexSlots[64];
  VertexSlotTable& table = VertexSlots;
  m.CheckStrokeSlots();
  table.Follow(m);
  const uint32_t collection = table.BeginCollection();
  // A face's stroke slot, made when it has none.
  auto slotOf = [&](int32_t f) -> StrokeFaceSlot* {
    if (StrokeFaceSlot* known = m.FaceSlots->Of(m.FaceRecords, f)) return known;
    return m.StrokeSlotOf(f);
  };
  // The corners' vertices and normals of a face of n corners (RegionCornerCount) into the arrays above.
  auto readCorners = [&](const StrokeFaceSlot& slot, int32_t n, const int32_t* corners) {
    for (int32_t k = 0; k < n; ++k) {
      vertices[k] = k < 4 ? slot.Vertex[k] : m.Corners[corners[k]].PosIndex;
      normalIndices[k] = k < 4 ? slot.Normal[k] : m.Corners[corners[k]].NIndex;
    }
  };
  front.Add(hit);
  RegionFaces.Add(hit);
  RegionSlots.Slots.push_back(slotOf(hit));
  m.FaceRecords[hit].RegionFlag = 1;
  // Where vertex v is measured in this collection (its slot read once per collection, see VertexSlot).
  // While there are none, or every one is held by its vertex's slot, no vertex is looked up in the table.
  const bool anySnapshots = !VertexSnapshots.IsEmpty();
  const bool lookUp = anySnapshots && !table.HoldsEverySnapshot();
  auto measure = [&](VertexSlot& vs, int32_t v, int32_t normalIndex) {
    if (vs.Fixed || vs.Seen == collection) return;
    if (VertexSnapshot* found = anySnapshots ? SnapshotOf(v, &vs) : nullptr) {
      vs.Position = found->Position;
      vs.Normal = found->Normal;
      vs.NormalIndex = -1;
      vs.Fixed = 1;
      return;
    }
    vs.Position = m.Vertices[v].Pos;
    vs.Normal = m.Normals[normalIndex];
    vs.NormalIndex = normalIndex;
    vs.Seen = collection;
  };
  // Asks ahead for what testing the neighbours of the front's k-th face reads: stage 0 their records,
  // stage 1 the slots they name, stage 2 the vertex slots those name, stage 3 what a vertex slot not yet
  // read in this collection sends the test to (its snapshot, or its key in the snapshot table, the vertex
  // and its normal), or, for one measured already but not listed, the vertex and normal a taken face reads
  // (its weight tag; its normal when listed). The front's own records are asked for before stage 0 reads
  // them.
  auto prefetchNeighbours = [&](const DynArray<int32_t, 15>& faces, int32_t k, int stage) {
    if (k >= faces.GetAmount()) return;
    const FaceRecord& fr = m.FaceRecords[faces.Values[k]];
    if (stage < 0) {
      __builtin_prefetch(&fr.NbrV0);
      return;
    }
    for (const int32_t nb : {fr.NbrV0, fr.NbrV1, fr.NbrU0, fr.NbrU1}) {
      if (!ValidFace(m, nb)) continue;
      // Most neighbours were reached (or left out) already from another side: their slots are not read
      // again, and asking for them would only crowd out the lines the walk does wait for.
      if (stage > 0 && m.FaceRecords[nb].RegionFlag) continue;
      if (stage == 0) {
        // The walk reads the record's flags and the face's slot number.
        __builtin_prefetch(&m.FaceRecords[nb].RegionFlag);
        m.FaceSlots->PrefetchNumber(nb);
      } else if (stage == 1) {
        m.FaceSlots->PrefetchCollectionPart(m.FaceSlots->NumberOf(nb));
      } else {
        const StrokeFaceSlot* s = m.FaceSlots->Of(m.FaceRecords, nb);
        if (!s) continue;
        const int32_t n = std::min(RegionCornerCount(s->EntryCount), 4);
        for (int32_t j = 0; j < n; ++j) {
          const VertexSlot* vs = table.At(s->VertexSlot[j]);
          if (!vs) continue;
          if (stage == 2) {
            __builtin_prefetch(vs);
          } else if (!vs->Fixed && vs->Seen != collection) {
            if (vs->Snapshot) {
              __builtin_prefetch(vs->Snapshot);
            } else {
              if (lookUp) VertexSnapshots.PrefetchKey(UniKey1(uint32_t(s->Vertex[j])), 0);
              __builtin_prefetch(&m.Vertices[s->Vertex[j]]);
              __builtin_prefetch(&m.Normals[s->Normal[j]]);
            }
          } else if (const VertexMark& mk = table.MarkOf(s->VertexSlot[j]);
                     mk.Open != collection && mk.Closed != collection) {
            __builtin_prefetch(&m.Vertices[s->Vertex[j]]);
            __builtin_prefetch(&m.Normals[s->Normal[j]]);
          }
        }
      }
    }
  };
  // Whether a face of centre `centre` and radius `faceRadius` (world units) lies within the pen's reach,
  // and in `nearFace` whether it is near the stroke.
  auto reaches = [&](const Vector3D& centre, float faceRadius, bool& nearFace) {
    nearFace = true;
    if (curve.Within(centre, ball, faceRadius + r)) return true;
    // Near the edge of the reach: the path's pieces tell most faces; the solve tells the rest.
    const int told = curve.ReachOf(centre, pieces, faceRadius + r);
    if (told != 0) return told > 0;
    float t = 0;
    const Vector3D v = curve.Offset(centre, t);
    const float a = v.dot(N0);
    const Vector3D across = v - N0 * a;
    const float test = std::sqrt(a * a / 4.0f + across.norm2());
    nearFace = v.norm() < faceRadius + r;
    return test < faceRadius + r;
  };
  // A taken face's corner (its vertex not listed yet, at `d` from the pen) counted in the mean normal, and
  // listed when within the pen's radius.
  auto list = [&](VertexMark& mk, int32_t vertex, int32_t corner, int32_t normalIndex, const Vector3D& cornerNormal,
                  const Vector3D& pointNormal, const Vector3D& p, float d, int32_t vertexSlot, bool nearFace) {
    // Normals seen from behind still count a little, so a region seen only from behind has a normal.
    const float weight = cornerNormal.dot(viewDir) > 0.0f ? 0.0001f : 1.0f;
    if (nearFace) {
      const Vector3D term = cornerNormal * (weight / (d + 2.0f));
      if (deferring)
        spread.Terms.push_back(term);
      else
        sum += term;
    }
    if (!(d < r)) return;
    mk.Closed = collection;
    // Written in place: a point put together on the stack and copied in as a whole is read back across
    // the stores just made, which the processor cannot forward.
    RegionPoints.Reserve(RegionPoints.NValues + 1);
    RegionPoint& rp = RegionPoints.Values[RegionPoints.NValues++];
    rp.Vertex = vertex;
    rp.Corner = corner;
    rp.NormalIndex = normalIndex;
    rp.Position = p;
    rp.Normal = pointNormal;
    rp.Distance = d;
    rp.Slot = vertexSlot;
    RegionVertices.Add(vertex);
  };
  // One neighbour of the front (not flagged yet, reached by the pen) tested and, when taken, listed: the
  // walk's own steps.
  auto visit = [&](int32_t nb, FaceRecord& nr) {
    StrokeFaceSlot* slot = slotOf(nb);
    const int32_t n = std::min(RegionCornerCount(slot->EntryCount), 64);
    if (n == 0) {
      nr.RegionFlag = 0;  // a face the spread walk met flags 3 until tested
      return;
    }
    const int32_t* corners = m.FaceSlots->EntriesOf(*slot);
    readCorners(*slot, n, corners);
    for (int32_t k = 0; k < n; ++k) {
      if (k < 4) {
        // The number is the table's while its slot names the vertex back: the table is emptied when
        // it serves another model, which may leave this model's slots holding another epoch's numbers.
        const VertexSlot* vs = table.At(slot->VertexSlot[k]);
        if (!vs || vs->Vertex != vertices[k]) slot->VertexSlot[k] = table.Of(vertices[k]);
        vertexSlots[k] = slot->VertexSlot[k];
      } else {
        vertexSlots[k] = table.Of(vertices[k]);
      }
    }
    Vector3D centre;
    float faceRadius = 0;
    if (slot->Measured && n <= 4) {
      // Every corner's snapshot was found before: the measure kept then (the corners are read below,
      // when the face is taken).
      centre = slot->Centre;
      faceRadius = slot->Radius;
    } else {
      int32_t snapshots = 0;
      for (int32_t k = 0; k < n; ++k) {
        VertexSlot& vs = table.Slot(vertexSlots[k]);
        measure(vs, vertices[k], normalIndices[k]);
        positions[k] = vs.Position;
        snapshots += vs.Fixed;
      }
      MeasureFace(n, [&](int32_t k) -> const Vector3D& { return positions[k]; }, centre, faceRadius);
      // Snapshots stay until the edit ends, and the slot no longer: the measure holds for the slot's life.
      if (snapshots == n && n <= 4) {
        slot->Centre = centre;
        slot->Radius = faceRadius;
        slot->Measured = 1;
      }
    }
    bool nearFace = true;
    if (!reaches(centre * scale, faceRadius * scale, nearFace)) {
      nr.RegionFlag = 2;
      refused.Add(nb);
      return;
    }

    back.Add(nb);
    RegionFaces.Add(nb);
    RegionSlots.Slots.push_back(slot);
    nr.RegionFlag = 1;
    for (int32_t k = 0; k < n; ++k) {
      VertexSlot& vs = table.Slot(vertexSlots[k]);
      VertexMark& mk = table.MarkOf(vertexSlots[k]);
      // Listed already (by this face or another), or tagged by its weight: a vertex is listed once.
      if (mk.Closed == collection) continue;
      measure(vs, vertices[k], normalIndices[k]);
      const Vector3D p = vs.Position * scale;
      if (mk.Open != collection) {
        if (!(m.Vertices[vertices[k]].W < 2.0f)) {
          mk.Closed = collection;
          continue;
        }
        mk.Open = collection;
        mk.Distance = curve.Distance(p);
      }
      const float d = mk.Distance;
      const Vector3D& cornerNormal = vs.NormalIndex < 0 || vs.NormalIndex == normalIndices[k]
                                         ? vs.Normal
                                         : m.Normals[normalIndices[k]];
      // The model's normal: the slot's copy when it was read from there in this collection.
      list(mk, vertices[k], corners[k], normalIndices[k], cornerNormal,
           vs.NormalIndex == normalIndices[k] ? vs.Normal : m.Normals[normalIndices[k]], p, d, vertexSlots[k],
           nearFace);
    }
  };
  // A level as the walk goes: the front's faces in order, each one's four neighbours tested as they come.
  auto plainLevel = [&] {
    for (int32_t i = 0; i < front.GetAmount(); ++i) {
      // The slots are asked for four faces before stage 2 reads them: the wait for a slot's first line was
      // the walk's largest when they were asked for two faces before.
      prefetchNeighbours(front, i + 12, -1);
      prefetchNeighbours(front, i + 9, 0);
      prefetchNeighbours(front, i + 6, 1);
      prefetchNeighbours(front, i + 2, 2);
      prefetchNeighbours(front, i + 1, 3);
      const FaceRecord& fr = m.FaceRecords[front.Values[i]];
      const int32_t nbrs[4] = {fr.NbrV0, fr.NbrV1, fr.NbrU0, fr.NbrU1};
      for (const int32_t nb : nbrs) {
        if (!ValidFace(m, nb)) continue;
        FaceRecord& nr = m.FaceRecords[nb];
        if (nr.RegionFlag || !PenReachesFace(m, nr, reachHidden)) continue;
        visit(nb, nr);
      }
    }
  };

  // A wide front's level spread over the workers. The front's untested neighbours are gathered in the order
  // the walk meets them (flagged 3 meanwhile, so each is gathered once); the workers test them (the slot,
  // the corners measured, the reach: reading only, as nothing they read changes during a collection) into
  // one record each; then this thread goes through the records in order and does what the walk does with
  // each face it tests: numbers the new vertex slots, writes the measures into the vertex and face slots,
  // flags, and decides which corners are listed and summed (the points and terms themselves are written by
  // the workers once the walk ends, `emit`). So the lists, the floats and every number come out as the walk
  // gives them. A face whose record's slot number names another face, or with more than four corners, is
  // left to `visit` in its turn.
  auto testCandidate = [&](PenCandidate& c) {
    c.Plain = c.Taken = c.Near = c.SetMeasure = c.Measuring = c.Looked = c.Renumber = c.Tagged = c.Within = 0;
    c.N = 0;
    // A slot numbered at the gathering is made here, with its corner part as PolyMesh::StrokeSlotOf fills it;
    // one whose list does not fit it is filled by the walk (the model's shared list of longer ones grows in
    // the walk's order).
    StrokeFaceSlot* slot = c.Fill ? &m.FaceSlots->Make(c.SlotNumber, c.Face) : m.FaceSlots->OfNumber(c.SlotNumber, c.Face);
    c.Slot = slot;
    if (!slot || (c.Fill && !m.FillStrokeSlotCorners(*slot, c.Face, nullptr)) ||
        slot->EntryCount > StrokeFaceSlot::kEntries) {
      c.Plain = 1;
      return;
    }
    const int32_t n = RegionCornerCount(slot->EntryCount);
    c.N = n;
    if (n == 0) return;
    const VertexSlot* held[4];
    for (int32_t k = 0; k < n; ++k) {
      PenCandidate::Corner& o = c.C[k];
      o.Vertex = slot->Vertex[k];
      o.NormalIndex = slot->Normal[k];
      o.Entry = slot->Entries[k];
      const VertexSlot* vs = table.At(slot->VertexSlot[k]);
      const bool renumber = !vs || vs->Vertex != o.Vertex;
      c.Renumber |= uint8_t(renumber << k);
      // A vertex the table has under another number: Of would answer that one.
      c.VertexSlot[k] = renumber ? table.Find(o.Vertex) : slot->VertexSlot[k];
      held[k] = c.VertexSlot[k] >= 0 ? &table.Slot(c.VertexSlot[k]) : nullptr;
    }
    // As `measure` finds the corner, without writing the vertex slot (this thread leaves that to the walk).
    auto measureCorner = [&](int32_t k) {
      PenCandidate::Corner& o = c.C[k];
      const VertexSlot* vs = held[k];
      // The walking thread may be writing the measure a snapshot gives into the slot meanwhile (`measured`,
      // for a level before): it is read only once the slot says it is there.
      const uint8_t fixed = vs ? __atomic_load_n(&vs->Fixed, __ATOMIC_ACQUIRE) : 0;
      if (vs && (fixed || vs->Seen == collection)) {
        o.Fixed = fixed;
        o.Position = vs->Position;
        o.Normal = fixed ? vs->Normal : m.Normals[o.NormalIndex];
        return;
      }
      VertexSnapshot* const kept = vs ? __atomic_load_n(&vs->Snapshot, __ATOMIC_RELAXED) : nullptr;
      VertexSnapshot* found =
          kept ? kept : lookUp ? VertexSnapshots.Find(UniKey1(uint32_t(o.Vertex))) : nullptr;
      o.Fixed = found != nullptr;
      c.Snapshot[k] = found;
      if (found) c.Looked |= uint8_t(1u << k);
      o.Position = found ? found->Position : m.Vertices[o.Vertex].Pos;
      o.Normal = found ? found->Normal : m.Normals[o.NormalIndex];
    };
    Vector3D centre;
    float faceRadius = 0;
    if (slot->Measured) {
      centre = slot->Centre;
      faceRadius = slot->Radius;
    } else {
      c.Measuring = 1;
      int32_t snapshots = 0;
      for (int32_t k = 0; k < n; ++k) {
        measureCorner(k);
        snapshots += c.C[k].Fixed;
      }
      MeasureFace(n, [&](int32_t k) -> const Vector3D& { return c.C[k].Position; }, centre, faceRadius);
      if (snapshots == n) {
        c.SetMeasure = 1;
        c.Centre = centre;
        c.Radius = faceRadius;
      }
    }
    bool nearFace = true;
    if (!reaches(centre * scale, faceRadius * scale, nearFace)) return;
    c.Taken = 1;
    c.Near = nearFace;
    for (int32_t k = 0; k < n; ++k) {
      PenCandidate::Corner& o = c.C[k];
      if (!c.Measuring) measureCorner(k);
      if (o.Fixed) o.ModelNormal = m.Normals[o.NormalIndex];
      // The vertex's tag and distance, worked out once per collection among the faces that name it (two
      // tests that meet it at once both work them out, the same bits).
      VertexTest* const found = c.VertexSlot[k] >= 0 ? &table.TestOf(c.VertexSlot[k]) : nullptr;
      uint8_t tagged;
      if (found && __atomic_load_n(&found->Stamp, __ATOMIC_ACQUIRE) == collection) {
        tagged = __atomic_load_n(&found->Tagged, __ATOMIC_RELAXED);
        __atomic_load(&found->Distance, &o.Distance, __ATOMIC_RELAXED);
      } else {
        tagged = !(m.Vertices[o.Vertex].W < 2.0f);
        if (!tagged) o.Distance = curve.Distance(o.Position * scale);
        if (found) {
          __atomic_store_n(&found->Tagged, tagged, __ATOMIC_RELAXED);
          float d = tagged ? 0.0f : o.Distance;
          __atomic_store(&found->Distance, &d, __ATOMIC_RELAXED);
          __atomic_store_n(&found->Stamp, collection, __ATOMIC_RELEASE);
        }
      }
      // What the walk decides the corner by, on the record's first line.
      c.Tagged |= uint8_t(tagged << k);
      c.Within |= uint8_t((!tagged && o.Distance < r) << k);
    }
  };
  // What `measure` keeps for the rest of the edit, from what a worker found of the corner: a snapshot
  // found for a vertex slot that had none. (What it keeps for the collection, a position read from the
  // model, is left out: the walk's own steps read the model again, the same values, and the slots' lines
  // stay unwritten here.)
  auto measured = [&](const PenCandidate& c, int32_t k) {
    if (!(c.Looked >> k & 1)) return;
    const PenCandidate::Corner& o = c.C[k];
    VertexSlot& vs = table.Slot(c.VertexSlot[k]);
    if (vs.Fixed || vs.Seen == collection) return;
    vs.Position = o.Position;
    vs.Normal = o.Normal;
    __atomic_store_n(&vs.Snapshot, c.Snapshot[k], __ATOMIC_RELAXED);
    vs.NormalIndex = -1;
    // Last, for the workers testing the next level meanwhile (measureCorner).
    __atomic_store_n(&vs.Fixed, uint8_t(1), __ATOMIC_RELEASE);
  };
  // What the walk does with a tested candidate.
  auto takeCandidate = [&](PenCandidate& c) {
    FaceRecord& nr = m.FaceRecords[c.Face];
    if (c.Plain) {
      if (c.Fill) m.FillStrokeSlotCorners(*c.Slot, c.Face, &m.FaceSlots->More);
      visit(c.Face, nr);
      return;
    }
    if (c.N == 0) {
      nr.RegionFlag = 0;
      return;
    }
    StrokeFaceSlot* slot = c.Slot;
    const int32_t n = c.N;
    for (int32_t k = 0; k < n; ++k) {
      if (c.VertexSlot[k] < 0) c.VertexSlot[k] = table.Of(c.C[k].Vertex);
      if (c.Renumber >> k & 1) slot->VertexSlot[k] = c.VertexSlot[k];
    }
    if (c.Measuring)
      for (int32_t k = 0; k < n; ++k) measured(c, k);
    if (c.SetMeasure) {
      slot->Centre = c.Centre;
      slot->Radius = c.Radius;
      slot->Measured = 1;
    }
    if (!c.Taken) {
      nr.RegionFlag = 2;
      refused.Add(c.Face);
      return;
    }
    back.Add(c.Face);
    RegionFaces.Add(c.Face);
    RegionSlots.Slots.push_back(slot);
    nr.RegionFlag = 1;
    // The corners decided here from the record's first line, in order; their points and terms are written
    // by the workers once the walk ends (`emit`). A vertex first met here is not marked open: what `list`
    // keeps of an open vertex is its distance, which a later face's record holds too.
    uint8_t points = 0, terms = 0;
    for (int32_t k = 0; k < n; ++k) {
      VertexMark& mk = table.MarkOf(c.VertexSlot[k]);
      if (mk.Closed == collection) continue;
      measured(c, k);
      if (c.Tagged >> k & 1) {
        mk.Closed = collection;
        continue;
      }
      terms |= uint8_t(c.Near << k);
      if (c.Within >> k & 1) {
        mk.Closed = collection;
        points |= uint8_t(1u << k);
      }
    }
    if (points | terms) {
      const int32_t p = RegionPoints.NValues, added = std::popcount(points);
      spread.Emits.push_back({&c, p, int32_t(spread.Terms.size()), points, terms});
      RegionPoints.Reserve(p + added);
      RegionPoints.NValues = p + added;
      RegionVertices.Reserve(p + added);
      RegionVertices.NValues = p + added;
      spread.Terms.resize(spread.Terms.size() + size_t(std::popcount(terms)));
    }
  };
  // The points and terms a listed face leaves (spread.Emits), as `list` writes them.
  auto emit = [&](const PenSpread::Emit& e) {
    const PenCandidate& c = *e.C;
    int32_t p = e.Point, t = e.Term;
    for (int32_t k = 0; k < c.N; ++k) {
      const PenCandidate::Corner& o = c.C[k];
      if (e.Terms >> k & 1) {
        const float weight = o.Normal.dot(viewDir) > 0.0f ? 0.0001f : 1.0f;
        spread.Terms[size_t(t++)] = o.Normal * (weight / (o.Distance + 2.0f));
      }
      if (!(e.Points >> k & 1)) continue;
      RegionPoint& rp = RegionPoints.Values[p];
      rp.Vertex = o.Vertex;
      rp.Corner = o.Entry;
      rp.NormalIndex = o.NormalIndex;
      rp.Position = o.Position * scale;
      rp.Normal = o.ModelNormalOf();
      rp.Distance = o.Distance;
      rp.Slot = c.VertexSlot[k];
      RegionVertices.Values[p++] = o.Vertex;
    }
  };
  // Writes the listed faces' points and terms, a claim of faces at a time, once the walk has published them
  // (any thread of the run; one that finds none published leaves).
  auto emitListed = [&] {
    const int32_t total = spread.EmitCount.load(std::memory_order_acquire);
    if (total == 0) return;
    for (;;) {
      const int32_t begin = spread.EmitClaim.fetch_add(PenSpread::kEmitTake, std::memory_order_relaxed);
      if (begin >= total) return;
      const int32_t end = std::min(begin + PenSpread::kEmitTake, total);
      for (int32_t i = begin; i < end; ++i) {
        if (i + 4 < end) {
          const PenSpread::Emit& a = spread.Emits[size_t(i + 4)];
          for (int32_t k = 0; k < PenCandidate::kCorners; ++k)
            if ((a.Points | a.Terms) >> k & 1) __builtin_prefetch(&a.C->C[k]);
        }
        emit(spread.Emits[size_t(i)]);
      }
    }
  };
  // Tests the candidates of the level in place until none is left to claim (any thread of the run); the
  // walking thread (untilOver false) tests one claim at most and goes back to its walk: the claims it would
  // take after the first are the workers' soon, and the walk's own steps, which only it can do, are what
  // the collection waits for.
  auto claimAndTest = [&](bool untilOver) {
    for (int32_t idle = 0;;) {
      uint64_t v = spread.Claim.load(std::memory_order_acquire);
      int32_t count = PenSpread::CountOf(v), next = PenSpread::NextOf(v);
      if (next >= PenSpread::ClaimsOf(count)) {
        if (!untilOver || spread.Over.load(std::memory_order_acquire)) return;
        // Between levels: this thread's wait is short (the walk's own part of a level).
        platform::WaitStep(idle);
        continue;
      }
      // The claim is what the word held before the add: the workers of a new level take their first claims
      // one add each, where a compare and swap would fail for all but one and send the rest round again.
      v = spread.Claim.fetch_add(1, std::memory_order_acquire);
      count = PenSpread::CountOf(v);
      const int32_t claim = PenSpread::NextOf(v);
      if (claim >= PenSpread::ClaimsOf(count)) continue;
      idle = 0;
      next = claim * PenSpread::kTake;
      const int32_t end = std::min(next + PenSpread::kTake, count);
      // A candidate's slot is asked for four candidates ahead (its number came with it), the vertex slots
      // it names two ahead, once the slot is in, and one ahead the vertices, normals and vertex tests it
      // reads and the record's lines it writes. A slot to be made is asked for whole, with its face's entry
      // in the face table's index, and the entry's first element two ahead.
      PenCandidate* const at = spread.Testing;
      auto slotAhead = [&](const PenCandidate& a) {
        if (a.Fill) {
          m.FaceSlots->Prefetch(a.SlotNumber);
          m.Faces.PrefetchKey(UniKey1(uint32_t(a.Face)), 0);
        } else {
          m.FaceSlots->PrefetchCollectionPart(a.SlotNumber);
        }
      };
      for (int32_t j = next; j < std::min(next + 4, end); ++j) slotAhead(at[j]);
      for (int32_t j = next; j < end; ++j) {
        if (j + 4 < end) slotAhead(at[j + 4]);
        if (j + 2 < end) {
          const PenCandidate& a = at[j + 2];
          if (a.Fill)
            m.Faces.PrefetchKey(UniKey1(uint32_t(a.Face)), 1);
          else if (const StrokeFaceSlot* s = m.FaceSlots->OfNumber(a.SlotNumber, a.Face))
            for (int32_t k = 0; k < 4; ++k)
              if (const VertexSlot* vs = table.At(s->VertexSlot[k])) __builtin_prefetch(vs);
        }
        if (j + 1 < end) {
          const PenCandidate& a = at[j + 1];
          for (int32_t line = 0; line <= PenCandidate::kCorners; ++line)
            __builtin_prefetch(reinterpret_cast<const char*>(&a) + 64 * line, 1);
          if (!a.Fill)
            if (const StrokeFaceSlot* s = m.FaceSlots->OfNumber(a.SlotNumber, a.Face))
              for (int32_t k = 0; k < std::min(RegionCornerCount(s->EntryCount), 4); ++k) {
                __builtin_prefetch(&m.Vertices[s->Vertex[k]]);
                __builtin_prefetch(&m.Normals[s->Normal[k]]);
                if (table.At(s->VertexSlot[k])) __builtin_prefetch(&table.TestOf(s->VertexSlot[k]));
              }
        }
        testCandidate(at[j]);
      }
      __atomic_store_n(&spread.ClaimDone[claim], uint8_t(1), __ATOMIC_RELEASE);
      if (!untilOver) return;
    }
  };
  // The untested neighbours of the faces `from` (a level's taken faces, in order) gathered into `candidates`
  // in the walk's order, flagged 3 meanwhile so each is gathered once; answers their count (`gather`).
  //
  // A face whose record names no slot made before this level gets its slot's number now, in the walk's
  // order (the walk makes a slot as it tests the face), for its test to make and fill: its record holds no
  // number, or one beyond the slots made before (a number left from slots since ended). Any other number is
  // believed as the walk believes it, by its test: a slot that names another face makes the face one the
  // walk tests itself, and the numbers handed out after it in the level are handed back (`numberInOrder`).
  //
  // `gatherRange` gathers from from[begin, end) a part at a time: after the `used` candidates gathered
  // already, with `slotsBefore` the slots made when the level's gathering began; it answers the candidates
  // gathered in all, and with `before` given keeps there each one's record's slot number as it was.
  auto gatherRange = [&](const DynArray<int32_t, 15>& from, int32_t begin, int32_t end,
                         std::vector<PenCandidate>& candidates, int32_t used, int32_t slotsBefore,
                         std::vector<int32_t>* before) {
    for (int32_t i = begin; i < end; ++i) {
      prefetchNeighbours(from, i + 8, -1);
      prefetchNeighbours(from, i + 4, 0);
      const FaceRecord& fr = m.FaceRecords[from.Values[i]];
      for (const int32_t nb : {fr.NbrV0, fr.NbrV1, fr.NbrU0, fr.NbrU1}) {
        if (!ValidFace(m, nb)) continue;
        FaceRecord& nr = m.FaceRecords[nb];
        if (nr.RegionFlag || !PenReachesFace(m, nr, reachHidden)) continue;
        nr.RegionFlag = 3;
        const int32_t number = m.FaceSlots->NumberOf(nb);
        if (size_t(used) == candidates.size()) candidates.emplace_back();
        if (before) {
          if (before->size() <= size_t(used)) before->resize(size_t(used) + 1);
          (*before)[size_t(used)] = number;
        }
        PenCandidate& c = candidates[size_t(used++)];
        c.Face = nb;
        c.Fill = number <= 0 || number > slotsBefore;
        c.SlotNumber = c.Fill ? m.FaceSlots->Number(m.FaceRecords, nb) : number;
      }
    }
    return used;
  };
  auto gather = [&](const DynArray<int32_t, 15>& from, std::vector<PenCandidate>& candidates) {
    return gatherRange(from, 0, from.GetAmount(), candidates, 0, m.FaceSlots->Count(), nullptr);
  };
  // Hands a gathered level to the workers; false when it is too small or too large to hand out (this thread
  // tests it then).
  auto handOut = [&](std::vector<PenCandidate>& candidates, int32_t count) {
    if (count < PenSpread::kLeastLevel || count > PenSpread::kMostLevel) return false;
    const size_t claims = size_t(PenSpread::ClaimsOf(count));
    if (spread.ClaimDone.size() < claims) spread.ClaimDone.resize(claims);
    std::fill_n(spread.ClaimDone.begin(), claims, uint8_t(0));
    spread.Testing = candidates.data();
    spread.Claim.store(PenSpread::Pack(++spread.Level, count, 0), std::memory_order_release);
    return true;
  };
  // What the walk does with a tested level's records, in order: into `back` go its taken faces.
  auto listLevel = [&](std::vector<PenCandidate>& candidates, int32_t count) {
    // The records lie in the workers' caches: each face's line is asked for well ahead, the marks it names
    // once it is in, and the lines of the corners the listing will read (vertices not listed yet) once
    // their marks are in.
    constexpr int32_t kFaceAhead = 16, kMarksAhead = 8, kCornersAhead = 4;
    for (int32_t j = 0; j < count; ++j) {
      if (j + kFaceAhead < count) __builtin_prefetch(&candidates[size_t(j + kFaceAhead)]);
      if (j + kMarksAhead < count) {
        const PenCandidate& a = candidates[size_t(j + kMarksAhead)];
        if (!a.Plain && a.Taken)
          for (int32_t k = 0; k < a.N; ++k)
            if (a.VertexSlot[k] >= 0) __builtin_prefetch(&table.MarkOf(a.VertexSlot[k]));
      }
      if (j + kCornersAhead < count) {
        // The corners read here: those of vertices without a slot, or whose snapshot the test found.
        const PenCandidate& a = candidates[size_t(j + kCornersAhead)];
        if (!a.Plain && a.Taken)
          for (int32_t k = 0; k < a.N; ++k)
            if (a.VertexSlot[k] < 0 || (a.Looked >> k & 1)) __builtin_prefetch(&a.C[k]);
      }
      takeCandidate(candidates[size_t(j)]);
    }
  };
  // A level whose test found a face's slot number naming another face: the walk makes that face's slot as it
  // tests it, after the slots of the faces before it and before those of the faces after it. The numbers
  // handed out at the gathering after it (the last handed out: no slot is made after a level's gathering
  // until it is listed) are handed back, and those faces are left to the walk too.
  auto numberInOrder = [&](std::vector<PenCandidate>& candidates, int32_t count) {
    int32_t first = 0;
    while (first < count && !(candidates[size_t(first)].Plain && !candidates[size_t(first)].Slot)) ++first;
    for (int32_t j = count - 1; j > first; --j) {
      PenCandidate& c = candidates[size_t(j)];
      if (!c.Fill) continue;
      m.FaceSlots->TakeBack(m.FaceRecords, c.Face);
      c.Fill = 0;
      c.Slot = nullptr;
      c.Plain = 1;
    }
  };
  // The level's taken faces (into `back`), and whether the walk must test a face of it itself. The
  // records' face lines lie in the workers' caches: they are asked for ahead.
  auto scan = [&](const std::vector<PenCandidate>& candidates, int32_t begin, int32_t end) {
    bool passedOver = false;
    for (int32_t j = begin; j < end; ++j) {
      if (j + 16 < end) __builtin_prefetch(&candidates[size_t(j + 16)]);
      const PenCandidate& c = candidates[size_t(j)];
      passedOver |= c.Plain != 0;
      if (c.Taken) back.Add(c.Face);
    }
    return passedOver;
  };
  // The tests of a handed-out level followed in order: as its claims' tests end, their taken faces go into
  // `back` and the level after is gathered from them (into `after`, `afterCount` in all),
  // while this thread tests what is left to claim and the workers the rest. Answers whether the walk must
  // test a face of the level itself; then, or when the walk went slow, the level after is
  // not gathered: what its gathering did is undone (flags, and slot numbers handed back in reverse order
  // with the records' numbers as they were), as if it had waited for the whole level.
  auto follow = [&](std::vector<PenCandidate>& candidates, int32_t count, std::vector<PenCandidate>& after,
                    int32_t& afterCount) {
    const int32_t claims = PenSpread::ClaimsOf(count);
    const int32_t slotsBefore = m.FaceSlots->Count();
    std::vector<int32_t>& before = spread.NumbersBefore;
    back.NValues = 0;
    int32_t used = 0;
    bool passedOver = false;
    double waited = 0;
    for (int32_t k = 0, spins = 0; k < claims;) {
      if (__atomic_load_n(&spread.ClaimDone[k], __ATOMIC_ACQUIRE)) {
        // Every claim tested so far from k on is gone through at once: the gathering asks for the records
        // of the faces it reads several faces ahead, which a claim's few taken faces alone leave no room for.
        int32_t last = k + 1;
        while (last < claims && __atomic_load_n(&spread.ClaimDone[last], __ATOMIC_ACQUIRE)) ++last;
        const int32_t from = back.GetAmount();
        passedOver |= scan(candidates, k * PenSpread::kTake, std::min(count, last * PenSpread::kTake));
        if (!passedOver) used = gatherRange(back, from, back.GetAmount(), after, used, slotsBefore, &before);
        k = last;
        spins = 0;
        continue;
      }
      const uint64_t v = spread.Claim.load(std::memory_order_acquire);
      if (PenSpread::NextOf(v) < PenSpread::ClaimsOf(PenSpread::CountOf(v))) {
        claimAndTest(false);
        continue;
      }
      // The claims left are the workers': their records are read next, and nothing they read may change
      // before they are done, so the walk waits for the next in order whatever it takes. A wait of many
      // levels' time means a worker was put aside by the system: now and then on a machine with other work,
      // which costs less than the spread saves; at several levels of one walk on a busy one, where waiting
      // on would cost far more.
      const Timer waiting;
      while (!__atomic_load_n(&spread.ClaimDone[k], __ATOMIC_ACQUIRE)) platform::WaitStep(spins);
      waited += waiting.Seconds(true);
    }
    if (waited >= PenSpreading.LongWait && ++spread.LongWaits >= PenSpreading.LongWaits) spread.Slow = true;
    if (passedOver || spread.Slow) {
      for (int32_t j = used - 1; j >= 0; --j) {
        const PenCandidate& c = after[size_t(j)];
        if (c.Fill) {
          m.FaceSlots->TakeBack(m.FaceRecords, c.Face);
          m.FaceSlots->SetNumber(c.Face, before[size_t(j)]);
        }
        m.FaceRecords[c.Face].RegionFlag = 0;
      }
      used = 0;
    }
    afterCount = used;
    return passedOver;
  };
  // The spread levels, from a wide front to the end of the walk or until a level must be walked here. While
  // this thread lists a level, the workers test the next one, gathered from the level's taken faces before
  // its listing (the records tell which; a face is taken or refused whether its level is listed yet or not,
  // so the next level's faces are those the walk would gather after the listing, in the same order). What
  // the listing writes that the tests read is made safe to read meanwhile: vertex slots are made before they
  // are named (VertexSlotTable), with keys kept from growing (Room); a measure from a snapshot is written
  // before its slot says it is there (`measured`, read by measureCorner). Nothing else the listing writes is
  // read by a test: the faces' own slots and records belong to one level. A level with a face the workers
  // pass over (`visit` may make slots and measures of its own) is listed before the next is gathered.
  // The level after the one tested is gathered as that one's claims are tested, in order (`follow`): the
  // gathering writes flags and slot numbers of faces no test reads, and the slot table's count, which the
  // tests read only to find slots numbered before (StrokeSlots::OfNumber).
  auto spreadLevels = [&] {
    // A level's tests, and the level after gathered from its taken faces (none when the walk must test a
    // face of the level itself, answered, or went slow): claim by claim as they end when the level was
    // handed out (`follow`), else once this thread tested it all.
    auto test = [&](std::vector<PenCandidate>& candidates, int32_t count, bool handedOut,
                    std::vector<PenCandidate>& after, int32_t& afterCount) {
      afterCount = 0;
      bool passedOver;
      if (handedOut) {
        passedOver = follow(candidates, count, after, afterCount);
      } else {
        for (int32_t j = 0; j < count; ++j) testCandidate(candidates[size_t(j)]);
        back.NValues = 0;
        passedOver = scan(candidates, 0, count);
        if (!passedOver && !spread.Slow && back.GetAmount() > 0) afterCount = gather(back, after);
      }
      back.NValues = 0;
      return passedOver;
    };
    std::vector<PenCandidate>* level = &spread.NextLevel();
    int32_t count = gather(front, *level);
    std::vector<PenCandidate>* next = &spread.NextLevel();
    int32_t nextCount = 0;
    bool passedOver = test(*level, count, handOut(*level, count), *next, nextCount);
    for (;;) {
      if (passedOver || spread.Slow) {
        // The walk goes on from the level's taken faces, which its listing puts in `back`.
        back.NValues = 0;
        numberInOrder(*level, count);
        listLevel(*level, count);
        return;
      }
      if (nextCount == 0) {
        // The walk ends with this level: its taken faces have no untested neighbour.
        listLevel(*level, count);
        back.NValues = 0;
        return;
      }
      table.Room(PenCandidate::kCorners * count);
      const bool handedOut = handOut(*next, nextCount);
      listLevel(*level, count);
      std::vector<PenCandidate>* after = &spread.NextLevel();
      int32_t afterCount = 0;
      passedOver = test(*next, nextCount, handedOut, *after, afterCount);
      level = next;
      count = nextCount;
      next = after;
      nextCount = afterCount;
    }
  };
  // The walk from a wide front on: spread levels while the front is wide, the walk's own levels otherwise.
  auto walk = [&] {
    while (front.GetAmount() > 0) {
      if (front.GetAmount() >= PenSpread::kLeastFront && !spread.Slow) {
        spreadLevels();
        if (spread.Slow) {
          // The workers leave; the rest of the walk is this thread's.
          spread.Over.store(true, std::memory_order_release);
          spread.Backoff = std::min(spread.Backoff > 0 ? 2 * spread.Backoff : PenSpreading.FirstCollectionsAlone,
                                    PenSpreading.CollectionsAlone);
          spread.SerialCollections = spread.Backoff;
        }
      } else {
        plainLevel();
      }
      std::swap(front, back);
      back.NValues = 0;
    }
  };

  // The first levels are narrow: the walk's own. A front wide enough is spread, from there to the end, over
  // the workers of one run: the calling thread walks (worker 0), the others test each level's candidates
  // as it is handed out and wait between levels.
  const bool alone = spread.SerialCollections > 0;
  if (alone) --spread.SerialCollections;
  const int32_t workers = alone ? 1 : platform::ParallelWorkerCount(PenSpread::kWorkers, 1, PenSpread::kWorkers);
  PenCollectionWorkers = workers;
  while (front.GetAmount() > 0 && (workers == 1 || front.GetAmount() < PenSpread::kLeastFront)) {
    plainLevel();
    std::swap(front, back);
    back.NValues = 0;
  }
  if (front.GetAmount() > 0) {
    // Tables that make their indexes when first read are read here first, so no worker makes them (the
    // face table's, read by the tests that fill the slots numbered as a level is gathered).
    if (lookUp) (void)VertexSnapshots.Find(UniKey1(0));
    (void)m.Faces.Find(UniKey1(0));
    table.ReserveFor(m.Vertices.GetAmount());
    m.FaceSlots->Room(m.FaceRecords.GetAmount());
    spread.Begin();
    deferring = true;
    std::atomic<bool> walking{false};
    platform::ParallelFor(workers, 1, workers, [&](int32_t worker, int32_t, int32_t) {
      if (worker != 0 || walking.exchange(true)) {
        claimAndTest(true);
        emitListed();
        return;
      }
      {
        // The workers wait for levels until this one ends, however it ends; then they write the points
        // and terms the listing left, published before.
        struct Ending {
          PenSpread& s;
          ~Ending() {
            s.EmitCount.store(int32_t(s.Emits.size()), std::memory_order_release);
            s.Over.store(true, std::memory_order_release);
          }
        } ending{spread};
        walk();
      }
      emitListed();
    });
    for (const Vector3D& term : spread.Terms) sum += term;
    if (!spread.Slow) spread.Backoff = 0;
  }

  // `value` into the field `at(index)` names, for every index listed: the records lie scattered over the
  // model, each is asked for a few indices ahead.
  auto writeEach = [](const DynArray<int32_t, 15>& list, auto at, auto value) {
    constexpr int32_t kAhead = 16;
    const int32_t n = list.GetAmount();
    for (int32_t i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(at(list.Values[i + kAhead]), 1);
      *at(list.Values[i]) = value;
    }
  };
  const auto flag = [&](int32_t f) { return &m.FaceRecords[f].RegionFlag; };
  writeEach(RegionFaces, flag, uint8_t(0));
  writeEach(refused, flag, uint8_t(0));
  writeEach(RegionVertices, [&](int32_t v) { return &m.Vertices[v].W; }, 1.0f);
  RegionSlots.Model = &m;
  RegionSlots.Generation = m.FaceSlots->Generation();
  RegionSlots.VertexEpoch = table.Epoch();
  RegionSlots.Valid = true;
  if (!(sum.norm() > 0.0f)) {
    // The hit face's corners enter the mean only through its neighbours, and a small pen near the middle of
    // a large face reaches no neighbour near enough to count: the hit face's own corner normals give the
    // normal then, weighed as the neighbours' are. (The fixed (0,1,0) had nothing to do with the surface,
    // and as the next collection's previous normal it kept taking the wrong neighbours, so the pen stayed
    // without a normal where it rested: a curve's point placed there got it.)
    const StrokeFaceSlot* slot = slotOf(hit);
    const int32_t n = std::min(RegionCornerCount(slot->EntryCount), 4);
    readCorners(*slot, n, m.FaceSlots->EntriesOf(*slot));
    for (int32_t k = 0; k < n; ++k) {
      const Vector3D& cornerNormal = m.Normals[normalIndices[k]];
      sum += cornerNormal * (cornerNormal.dot(viewDir) > 0.0f ? 0.0001f : 1.0f);
    }
  }
  if (sum.norm() > 0.0f) {
    sum.normalize();
    normal = sum;
  }
}
}  // namespace

Vector3D CollectPenRegion(Vector3D& normal) {
  EmptyLists();
  CollectPen(PenCollectionInputFromPenState(), normal);
  return normal;
}

PenSpreadSettings PenSpreading;
int32_t PenCollectionWorkers = 0;

StrokeFaceSlot* const* RegionFaceSlots(const PolyMesh& m, uint32_t& generation) {
  const RegionSlotList& l = RegionSlots;
  // Slots ended since the collection (the edit ended, the model changed) are another generation's.
  if (!l.Valid || l.Model != &m || l.Generation != m.FaceSlots->Generation() ||
      size_t(RegionFaces.GetAmount()) != l.Slots.size())
    return nullptr;
  generation = l.Generation;
  return l.Slots.data();
}

StrokeFaceSlot* RegionFaceSlot(const PolyMesh& m, int32_t i) {
  uint32_t generation = 0;
  StrokeFaceSlot* const* slots = RegionFaceSlots(m, generation);
  if (!slots || i < 0 || i >= RegionFaces.GetAmount()) return nullptr;
  StrokeFaceSlot* s = slots[i];
  return s && s->Face == RegionFaces.Values[i] ? s : nullptr;
}

namespace {
// The vertex slot of a region point while the vertex table still numbers the last pen collection's points.
VertexSlot* RegionPointSlot(const RegionPoint& p) {
  const RegionSlotList& l = RegionSlots;
  if (p.Slot < 0 || !l.Valid || !l.Model || !VertexSlots.Serves(*l.Model, l.VertexEpoch)) return nullptr;
  VertexSlot* s = VertexSlots.At(p.Slot);
  return s && s->Vertex == p.Vertex ? s : nullptr;
}
}  // namespace

void ResetVertexSnapshots() {
  VertexSnapshots.Reset();
  VertexSlots.End();
}

VertexSnapshot* FindRegionPointSnapshot(const RegionPoint& p) { return SnapshotOf(p.Vertex, RegionPointSlot(p)); }

namespace {
// Asks for a region point's vertex slot and, with `cells`, the cells kept beside it.
void PrefetchPointSlot(const RegionPoint& p, bool cells) {
  if (p.Slot < 0 || p.Slot >= VertexSlots.Count()) return;
  __builtin_prefetch(&VertexSlots.Slot(p.Slot));
  if (cells) __builtin_prefetch(VertexSlots.CellsOf(p.Slot));
}
}  // namespace

void PrefetchRegionPointSlot(const RegionPoint& p) { PrefetchPointSlot(p, false); }

VertexSnapshot* AddRegionPointSnapshot(const RegionPoint& p, const VertexSnapshot& s) {
  VertexSnapshot* added = VertexSnapshots.Add(UniKey1(uint32_t(p.Vertex)), s);
  if (VertexSlot* slot = RegionPointSlot(p))
    slot->Snapshot = added;
  else
    VertexSlots.SnapshotAddedBeside();
  return added;
}

namespace {
// The cells met last, skipped when met again: marking a cell is idempotent, and a region's vertices come
// face by face and share a few cells, so most repeats are caught by a short look back.
class RecentCells {
 public:
  // True when `k` is not among the last few cells taken (it is taken now).
  bool Take(const CellKeyT& k) {
    for (int32_t j = 0; j < held_; ++j)
      if (recent_[j] == k) return false;
    recent_[next_] = k;
    next_ = (next_ + 1) % kRecent;
    held_ = std::min(held_ + 1, kRecent);
    return true;
  }

 private:
  static constexpr int kRecent = 8;
  CellKeyT recent_[kRecent];
  int32_t held_ = 0, next_ = 0;
};

// Hands each cell of region points [begin, end)'s vertices to `cell`, point by point, each vertex's in the
// model's order; a vertex's cells are read from its vertex slot after the first time (and kept there
// then). Writes only the points' own slots.
template <class Cell>
void ForEachRegionPointCell(PolyMesh& m, int32_t begin, int32_t end, Cell&& cell) {
  // The points' slots and kept cells lie scattered over the table: each is asked for a few points ahead.
  constexpr int32_t kAhead = 8;
  for (int32_t i = begin; i < end; ++i) {
    if (i + kAhead < end) PrefetchPointSlot(RegionPoints.Values[i + kAhead], true);
    const RegionPoint& p = RegionPoints.Values[i];
    VertexSlot* s = RegionPointSlot(p);
    if (s && s->CellCount < 0) {
      // The first time: the vertex's cells read from the model's table and kept when they fit.
      int32_t count = 0;
      ForEachOfKey(m.VertexCells, UniKey1(uint32_t(p.Vertex)), [&](auto& el) {
        if (count < VertexSlot::kCells) VertexSlots.CellsOf(p.Slot)[count] = el.value;
        ++count;
        return true;
      });
      s->CellCount = count;
    }
    if (s && s->CellCount <= VertexSlot::kCells) {
      const CellKeyT* cells = VertexSlots.CellsOf(p.Slot);
      for (int32_t k = 0; k < s->CellCount; ++k) cell(cells[k]);
      continue;
    }
    ForEachOfKey(m.VertexCells, UniKey1(uint32_t(p.Vertex)), [&](auto& el) {
      cell(el.value);
      return true;
    });
  }
}
}  // namespace

void InvalidateRegionPointCells(PolyMesh& m) {
  const int32_t n = RegionPoints.GetAmount();
  if (n == 0) return;
  // Without vertex slots (another collection made the points): the model's walk of its vertex-cell table.
  if (!RegionPointSlot(RegionPoints.Values[0])) {
    m.InvalidateElementCells(&RegionPoints.Values[0].Vertex, n, sizeof(RegionPoint));
    return;
  }
  RecentCells recent;
  ForEachRegionPointCell(m, 0, n, [&](const CellKeyT& k) {
    if (recent.Take(k)) m.InvalidateCell(k);
  });
}

void ListRegionPointCells(PolyMesh& m, int32_t begin, int32_t end, std::vector<CellKeyT>& cells) {
  begin = std::max(begin, 0);
  end = std::min(end, RegionPoints.GetAmount());
  RecentCells recent;
  ForEachRegionPointCell(m, begin, end, [&](const CellKeyT& k) {
    if (recent.Take(k)) cells.push_back(k);
  });
}

void InvalidateListedCells(PolyMesh& m, const std::vector<CellKeyT>& cells) {
  for (const CellKeyT& k : cells) m.InvalidateCell(k);
}

const int32_t* RegionFaceCorners(int32_t i, int32_t& n) {
  n = 0;
  if (!RegionSlots.Model) return nullptr;
  const PolyMesh& m = *RegionSlots.Model;
  const StrokeFaceSlot* s = RegionFaceSlot(m, i);
  if (!s) return nullptr;
  n = s->EntryCount;
  return m.FaceSlots->EntriesOf(*s);
}

namespace {
// The tables of the rectangle and box collections, made on first use and kept from call to call.
struct ScreenRegionTables {
  UniHash<UniKey1, int32_t, 47351> Recorded;    // vertex -> corner
  UniHash<UniKey2<>, int32_t, 47351> Edges;     // (smaller vertex, larger vertex) -> face
  UniHash<UniKey1, int32_t, 47351> Interior;    // candidate interior vertex -> corner
  void Empty() {
    Recorded.Reset();
    Edges.Reset();
    Interior.Reset();
  }
};
ScreenRegionTables& Tables() {
  static ScreenRegionTables* tables = new ScreenRegionTables;
  return *tables;
}

// Bounds of a face's corners on the screen (every entry of its list but the first, which the list repeats
// at its end).
Rct FaceScreenBounds(PolyMesh& m, int32_t face) {
  float x0 = 10000.0f, y0 = 10000.0f, x1 = -10000.0f, y1 = -10000.0f;
  int32_t k = 0;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    if (k++ == 0) return true;
    const Vector3D s = GetScreenPos(m.Vertices[m.Corners[el.value].PosIndex].Pos * m.ViewScale);
    x0 = std::min(x0, s.x);
    y0 = std::min(y0, s.y);
    x1 = std::max(x1, s.x);
    y1 = std::max(y1, s.y);
    return true;
  });
  Rct r(x0, y0, x1 - x0, y1 - y0);
  if (r.w < 0) {
    r.x += r.w;
    r.w = -r.w;
  }
  if (r.h < 0) {
    r.y += r.h;
    r.h = -r.h;
  }
  return r;
}

// Takes one face into the region: its corners' vertices recorded once each, its edges counted.
void TakeFace(PolyMesh& m, ScreenRegionTables& t, int32_t face) {
  bool taken = false;
  int32_t first = -1, previousVertex = -1, k = 0;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    const int32_t corner = el.value;
    const CornerRecord& c = m.Corners[corner];
    const int32_t v = c.PosIndex;
    if (k == 0) first = corner;
    if (k == 0 || corner != first) {
      taken = true;
      if (!t.Recorded.Find(UniKey1(uint32_t(v)))) {
        t.Recorded.Add(UniKey1(uint32_t(v)), corner);
        RegionPoint rp;
        rp.Vertex = v;
        rp.Corner = corner;
        rp.NormalIndex = c.NIndex;
        rp.Position = m.Vertices[v].Pos * m.ViewScale;
        rp.Normal = m.Normals[c.NIndex];
        RegionPoints.Add(rp);
        t.Interior.Add(UniKey1(uint32_t(v)), corner);
      }
    }
    if (k > 0) t.Edges.Add(UniKey2<>(uint32_t(std::min(previousVertex, v)), uint32_t(std::max(previousVertex, v))), face);
    previousVertex = v;
    ++k;
    return true;
  });
  if (taken) RegionFaces.Add(face);
}

// Vertices on an edge that is not shared by exactly two collected faces lie on the patch's rim (or an
// open border); the rest become RegionVertices in table order.
void FinishInterior(ScreenRegionTables& t) {
  decltype(t.Edges)::Cursor c;
  t.Edges.FindAll(c);
  for (int32_t i; (i = t.Edges.NextIndex(c)) >= 0;) {
    const auto* el = t.Edges.GetElement(i);
    if (!el || t.Edges.Count(el->key) == 2) continue;
    t.Interior.Remove(UniKey1(el->key.k1), -1);
    t.Interior.Remove(UniKey1(el->key.k2), -1);
  }
  decltype(t.Interior)::Cursor v;
  t.Interior.FindAll(v);
  for (int32_t i; (i = t.Interior.NextIndex(v)) >= 0;)
    if (const auto* el = t.Interior.GetElement(i)) RegionVertices.Add(int32_t(el->key.k1));
}

// With a screen rectangle: the shown faces of the cells whose screen bounds overlap it and whose own screen
// bounds do. With a world box: every face of the cells that meet the box.
void CollectCells(PolyMesh& m, const Rct* rect, const AABoundBox* box) {
  ScreenRegionTables& t = Tables();
  decltype(m.CellBoxes)::Cursor c;
  m.CellBoxes.FindAll(c);
  for (int32_t i; (i = m.CellBoxes.NextIndex(c)) >= 0;) {
    const auto* cell = m.CellBoxes.GetElement(i);
    if (!cell) continue;
    if (rect) {
      const Vector3D corners[2] = {cell->value.Box.minv, cell->value.Box.maxv};
      if (!BoxOverlapsRect(*rect, corners, 1.0f)) continue;
    } else if (cell->value.Box.IsOutside(*box)) {
      continue;
    }
    ForEachOfKey(m.CellFaces, cell->key, [&](auto& el) {
      const int32_t f = el.value;
      if (!ValidFace(m, f)) return true;
      if (rect) {
        if (!m.FaceRecords[f].IsVisible()) return true;
        const Rct bounds = FaceScreenBounds(m, f);
        if (rect->IsOutside(bounds) || bounds.IsOutside(*rect)) return true;
      }
      TakeFace(m, t, f);
      return true;
    });
  }
  FinishInterior(t);
}
}  // namespace

void CollectRectRegion(const Rct& rect) {
  EmptyLists();
  Tables().Empty();
  PolyMesh& m = RegionModel();
  if (m.FaceRecords.GetAmount() == 0) return;
  CollectCells(m, &rect, nullptr);
  if (RebuildAreaBuffers) RebuildAreaBuffers();
}

void CollectBoxRegion(const AABoundBox& box) {
  EmptyLists();
  Tables().Empty();
  PolyMesh& m = RegionModel();
  if (m.FaceRecords.GetAmount() == 0) return;
  CollectCells(m, nullptr, &box);
}

void CollectBoxRegionFaces(const AABoundBox& box, std::vector<int32_t>& faces) {
  CollectBoxRegion(box);
  PolyMesh& m = RegionModel();
  for (int32_t i = 0; i < RegionVertices.GetAmount(); ++i) m.Vertices[RegionVertices.Values[i]].ScratchFlag = 1;
  faces.assign(RegionFaces.Values, RegionFaces.Values + RegionFaces.NValues);
}
