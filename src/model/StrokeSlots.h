// Stroke slots: what a held stroke reads of each face it reaches, gathered when the face first enters the
// edit and kept in one record per face until the edit ends.
//
// A frame of a held stroke visits thousands of faces, and each lies scattered over the model's tables: its
// record, its chain in the face table, its corners, its layer records, its backup in the backup table, its
// entry in the dirty-face table. Every region face really changes every frame, so the frames cannot skip
// faces; instead the look-ups are done once per edit: a frame then reads the face's slot and the face's own
// samples and texels.
//
// What a slot holds and who fills it:
//   the corner part (`PolyMesh::StrokeSlotOf`, when the slot is made): the face's corner list as the face
//     table lists it (closing repeat included) and the vertex and normal of its first four corners;
//   the texel part (the region application, when it first visits the face in a layer): the grid, the
//     samples, the layer's texels and the texels saved for the edit, and whether the face's undo backup
//     in that layer is taken;
//   the dirty mark: the dirty-face table's epoch (`PolyMesh::DirtyFacesEpoch`) when the face was last
//     listed there; the table only loses entries by being emptied, which starts a new epoch;
//   the measure (the pen collection, once every one of the face's first four corners has a snapshot, which
//     stays until the edit ends): the mean of those corners' snapshot positions and the largest distance
//     from it (the positions and normals themselves are the collection's, one per vertex);
//   the rim (`PolyMesh::UpdateFaceSampleNormals`, at the face's first normal update in the slot): for a
//     grid small enough, the samples just beyond its four sides that its sample normals read, resolved
//     across the sides once (they stay while the face's and its neighbours' grids and links stay), kept as
//     distances from the face's own samples.
//
// When slots end (`PolyMesh::DropStrokeSlots`): whatever changes a face's corners, grid, layer records or
// the backup table other than a backup taken for a face: the end of every edit (`PushSurfaceUndo`), the
// line mode's mid-stroke save, an undo record restored, the stroke reverted, the backups cleared, the
// model cleared, swapped or rebuilt (grids, resampling, subdivision), a layer record removed. A change of
// the current layer leaves the slots but not their texel parts (each names its layer).
//
// The slots are kept in blocks that never move and are reused from edit to edit (fresh memory is costly:
// a first touch of a page costs far more than a later one). The table names each face's slot by number, in
// an entry per face made at the first edit (`NumberOf`; the face records carry none, they are held for the
// whole life of the model); the number is believed only when the slot names the face back.
// Made and ended on the user-interface thread; while an application spreads its faces over the cores, the
// worker that has a face reads its slot and sets its rim.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/Vector3D.h"

class FaceRecordArray;
struct LayerTexel;
struct SurfaceSample;

// The fields are laid out for the pen collection, which reads thousands of slots per frame and waits on each
// cache line it meets: everything it reads (the corner part, its vertex numbers and the measure) fills the
// first two 64-byte lines, what it reads ahead of a face's test (its corners' vertices, vertex slots and
// normals) the first of them; the texel part and the rim follow.
struct alignas(64) StrokeFaceSlot {
  static constexpr int32_t kEntries = 5;
  int32_t Face = -1;
  int32_t EntryCount = 0;       // entries of the face's corner list, the closing repeat included
  // The measure, in model units (the pen collection's; the model does not read it).
  uint8_t Measured = 0;
  int32_t Vertex[4]{};          // the vertex (PosIndex) of the first four entries' corners
  // The pen collection's numbers for those four vertices in its own vertex table, -1 until it sets them
  // (the model does not read them). On the first line: the collection reads them ahead of the rest.
  int32_t VertexSlot[4] = {-1, -1, -1, -1};
  int32_t Normal[4]{};          // the four corners' normals (NIndex)
  int32_t Entries[kEntries]{};  // the list's entries when they fit (a triangle's or a quad's whole list)
  float Radius = 0;
  Vector3D Centre;
  int32_t MoreAt = -1;          // a list of more than kEntries entries: where it starts in the table's `More`
  // The texel part, read while TexelLayer is the model's current layer.
  int32_t TexelLayer = -1;  // the layer it was filled in; -1: not filled
  int32_t W = 0, H = 0;     // the grid
  uint8_t Touched = 0;      // the face's undo backup in that layer is taken
  uint8_t RimKnown = 0;     // the rim below: 0 not looked up; 1 known; 2 looked up, beyond what Rim can hold
  uint32_t DirtyMark = 0;   // the dirty-face epoch the face was last listed in; 0: never
  SurfaceSample* Samples = nullptr;
  LayerTexel* Texels = nullptr;  // the layer's texels
  LayerTexel* Base = nullptr;    // the texels as saved for the edit, or Texels when none are saved
  // The rim, for a W x H grid with 2 (W + H) <= kRim: the samples beyond side x = -1 (H, by row), side
  // x = W (H), side y = -1 (W, by column), side y = H (W), each as its distance from the face's own first
  // sample (FaceRecord::Samples) in units of a sample's alignment; kNoRim where the look-up finds none. (Offsets, not addresses:
  // the slot stays three lines, and every new slot of a frame is fresh memory.)
  static constexpr int32_t kRim = 8;
  static constexpr int32_t kNoRim = INT32_MIN;
  int32_t Rim[kRim]{};
};
static_assert(sizeof(StrokeFaceSlot) == 192, "a stroke slot is three lines");
// The lines of a slot the pen collection reads.
inline constexpr int32_t kStrokeSlotCollectionLines = 2;
static_assert(offsetof(StrokeFaceSlot, MoreAt) <= 64 * kStrokeSlotCollectionLines &&
                  offsetof(StrokeFaceSlot, Normal) + sizeof(StrokeFaceSlot::Normal) <= 64,
              "the pen collection's part of a slot fills its first lines, what it reads ahead (the corners' "
              "vertices, vertex slots and normals) the first");

class StrokeSlots {
 public:
  StrokeSlots();
  // The slot number face f's entry holds: 0 for none, and for a face past the entries made (Cover).
  int32_t NumberOf(int32_t f) const { return uint32_t(f) < uint32_t(faces_) ? numbers_[f] : 0; }
  // Asks for face f's entry ahead of its use.
  void PrefetchNumber(int32_t f) const {
    if (uint32_t(f) < uint32_t(faces_)) __builtin_prefetch(numbers_.get() + f);
  }
  // Puts `number` in face f's entry (a walk undoing its numbering puts back what it found).
  void SetNumber(int32_t f, int32_t number) {
    if (uint32_t(f) >= uint32_t(faces_)) Cover(f + 1);
    numbers_[f] = number;
  }
  // Entries for faces 0 .. faces - 1 at least (new ones hold 0). The walk numbers slots while other threads
  // read entries: the entries are made before it (PolyMesh::CheckStrokeSlots), never while it runs.
  void Cover(int32_t faces);
  // The slot face f's entry names, when it names f back; null otherwise (f must be a face of `records`).
  // Inline, as the pen collection asks it for every face it meets.
  StrokeFaceSlot* Of(const FaceRecordArray&, int32_t f) const { return OfNumber(NumberOf(f), f); }
  // The same from a slot number read before (NumberOf).
  // (The pen collection's tests ask it while the walk numbers new slots.)
  StrokeFaceSlot* OfNumber(int32_t number, int32_t f) const {
    if (number <= 0 || number > __atomic_load_n(&count_, __ATOMIC_RELAXED)) return nullptr;
    StrokeFaceSlot& s = At(number - 1);
    return s.Face == f ? &s : nullptr;
  }
  // Asks for the first `lines` 64-byte lines of the slot of a face's slot number ahead of its use (0: none;
  // by default the whole slot).
  void Prefetch(int32_t number, size_t lines = sizeof(StrokeFaceSlot) / 64) const {
    if (number <= 0 || number > __atomic_load_n(&count_, __ATOMIC_RELAXED)) return;
    const char* s = reinterpret_cast<const char*>(&At(number - 1));
    for (size_t line = 0; line < lines; ++line) __builtin_prefetch(s + 64 * line);
  }
  // Asks for the pen collection's lines of a slot only (0: none).
  void PrefetchCollectionPart(int32_t number) const { Prefetch(number, kStrokeSlotCollectionLines); }
  // A new empty slot for face f (which has none), named in its entry; the caller fills it.
  StrokeFaceSlot& Add(FaceRecordArray& records, int32_t f) { return Make(Number(records, f), f); }
  // Add in two steps, so a walk can number new slots in its order and leave making them to other threads:
  // Number hands out the next number for face f (which has none) and names it in f's entry; Make makes
  // that slot empty, before anything reads it (the number is not believed until then). TakeBack hands the
  // last number handed out (f's) back, made or not.
  int32_t Number(FaceRecordArray& records, int32_t f);
  StrokeFaceSlot& Make(int32_t number, int32_t f);
  void TakeBack(FaceRecordArray& records, int32_t f);
  // Room for `more` numbers beyond those handed out: numbering them then moves no list that a thread
  // reading slots meanwhile follows.
  void Room(int32_t more);
  // The corner-list entries of a slot.
  // (A list is in `More` exactly when it has more than kEntries entries; the count sits on the slot's first line.)
  const int32_t* EntriesOf(const StrokeFaceSlot& s) const {
    return s.EntryCount > StrokeFaceSlot::kEntries ? More.data() + s.MoreAt : s.Entries;
  }
  // Every slot ended and its face's entry cleared; blocks are kept, and the entries while `records` holds
  // as many faces as they cover (a model cleared or made smaller gives them back).
  void Drop(FaceRecordArray& records);
  int32_t Count() const { return count_; }
  // Changes with every drop: a slot handed out in one generation is still the face's while the generation
  // lasts. Generations are numbered across all tables, so a table made where another was (a model made
  // anew at the same address) never repeats one.
  uint32_t Generation() const { return generation_; }
  // Longer corner lists.
  std::vector<int32_t> More;
  // The model's face, corner, vertex and normal counts when the slots were last checked: a change made
  // around the model's operations still ends them (PolyMesh::CheckStrokeSlots).
  int32_t Stamp[4] = {-1, -1, -1, -1};

 private:
  static constexpr int32_t kBlock = 1024;
  StrokeFaceSlot& At(int32_t i) const { return blocks_[size_t(i / kBlock)][size_t(i % kBlock)]; }
  std::vector<std::unique_ptr<StrokeFaceSlot[]>> blocks_;
  std::unique_ptr<int32_t[]> numbers_;  // by face: its slot's number, 0 for none
  int32_t faces_ = 0;                   // the faces numbers_ has entries for
  int32_t count_ = 0;
  uint32_t generation_ = 0;
};
