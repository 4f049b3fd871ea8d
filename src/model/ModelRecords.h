// The plain records of the painted model: vertices, corners, faces, grid samples and layer texels.
//
// `VertexRecord` (20 bytes) is stored byte for byte in the document file, and `CornerRecord` with its
// `CornerFrame` and its imported `CornerUV` (16 + 24 + 8 bytes, CornerArray.h) make the file's 48-byte
// corner, so their layouts are fixed and checked below. Every record here is trivially copyable: the
// model's arrays grow by copying raw bytes, and a face record's owned buffers (samples, layer texels, the
// layer list) are released explicitly (`PolyMesh::Clear`, through FaceBuffers.h), never by a destructor.
//
// Corner lists. A face's entries in `PolyMesh::Faces` list its corners in order followed by the first corner
// once more (a quad has five entries): edges are consecutive pairs, averages skip the first entry.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "math/AABoundBox.h"
#include "math/Vector3D.h"
#include "model/FaceBuffers.h"

struct VertexRecord {
  Vector3D Pos;
  float W = 1.0f;           // accumulation weight, 1.0 when the vertex is added
  uint8_t WeightByte = 0;   // a sculpt smoothing pass's per-vertex weight x 255; 0 outside a pass
  uint8_t Level = 0;        // subdivision level: 0 imported, +1 per pass, 255 made by the tessellation
  uint8_t ScratchFlag = 0;  // scratch of the pen-region code, the vertex refresh and the grid build
  uint8_t Unused1 = 0;
};
static_assert(sizeof(VertexRecord) == 20, "a vertex is 20 bytes in the document file");

// A vertex whose position holds a weighted sum (W the weights' total) brought back to a position of weight 1.
inline void DivideByWeight(VertexRecord& v) {
  if (v.W != 1.0f && v.W != 0.0f) v.Pos *= 1.0f / v.W;
  v.W = 1.0f;
}

// A corner. Its tangent frame and its imported texture coordinates are held beside it (CornerArray.h): the
// frame is zero and the imported coordinates are U and V in nearly every model.
struct CornerRecord {
  int32_t PosIndex = 0;  // into Vertices and OrigPositions
  int32_t NIndex = 0;    // into Normals
  float U = 0, V = 0;    // painting texture coordinates; drawing uses 1 - V
};
static_assert(sizeof(CornerRecord) == 16, "a model holds a corner per face or more, millions of them");

// A pair of texture coordinates: a corner's imported ones (the document's OrigU, OrigV), kept for export.
struct CornerUV {
  float U = 0, V = 0;
  // Both coordinates the same bits as (u, v): a pair read from a document is given back as it was read,
  // negative zeros and all.
  bool SameAs(float u, float v) const {
    const CornerUV o{u, v};
    return std::memcmp(this, &o, sizeof o) == 0;
  }
};
static_assert(sizeof(CornerUV) == 8, "two floats");

// A corner's tangent frame: zero until a tangent-space normal map is made for the model.
struct CornerFrame {
  Vector3D Tangent;
  Vector3D Binormal;
  // Every byte zero (a frame of negative zeros is kept: documents give back the bytes they were read with).
  bool IsZero() const {
    static constexpr CornerFrame kZero{};
    return std::memcmp(this, &kZero, sizeof kZero) == 0;
  }
};
static_assert(sizeof(CornerFrame) == 24, "a frame is two vectors of three floats");

// The document's corner record (48 bytes): PosIndex, NIndex, U, V at 0, the frame at 16 (Tangent, then
// Binormal), OrigU, OrigV at 40. The oldest layouts store its first 40 bytes.
inline constexpr size_t kStoredCornerBytes = 48;
inline constexpr size_t kStoredFrameAt = 16;
inline constexpr size_t kStoredOrigAt = kStoredFrameAt + sizeof(CornerFrame);
static_assert(sizeof(CornerRecord) == kStoredFrameAt && kStoredOrigAt + sizeof(CornerUV) == kStoredCornerBytes,
              "the stored corner's first 16 bytes are the record's, its last 8 the imported coordinates");
inline void StoreCorner(const CornerRecord& c, const CornerFrame& f, const CornerUV& orig, uint8_t* out) {
  std::memcpy(out, &c, kStoredFrameAt);
  std::memcpy(out + kStoredFrameAt, &f, sizeof f);
  std::memcpy(out + kStoredOrigAt, &orig, sizeof orig);
}
// Reads `bytes` (40 or 48) of a stored corner; a record that lacks the imported coordinates gives U and V.
inline void LoadCorner(const uint8_t* in, size_t bytes, CornerRecord& c, CornerFrame& f, CornerUV& orig) {
  std::memcpy(static_cast<void*>(&c), in, kStoredFrameAt);
  std::memcpy(static_cast<void*>(&f), in + kStoredFrameAt, sizeof f);
  if (bytes >= kStoredCornerBytes)
    std::memcpy(static_cast<void*>(&orig), in + kStoredOrigAt, sizeof orig);
  else
    orig = CornerUV{c.U, c.V};
}

// One subdivision parentage record: `Corner` was made from `Parent` with `Weight`.
struct CornerParent {
  int32_t Corner = 0;
  int32_t Parent = 0;
  float Weight = 0;
};
static_assert(sizeof(CornerParent) == 12, "a parentage record is 12 bytes in the document file");

// One value of an imported vertex map (24 bytes: the value of `VertexMapValues`, keyed by vertex index).
struct VMapValue {
  int32_t Map = 0;        // index into VMapTypes
  int32_t Dimension = 0;  // 1 to 4
  float Values[4] = {0, 0, 0, 0};
  bool operator==(const VMapValue& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
static_assert(sizeof(VMapValue) == 24, "a vertex-map value is 24 bytes in the document file");

// One grid sample of a face, composed from the layers.
//
// The sample's base normal (the normal relief rises along) is not held here: right after a grid is built
// it is the sample's Normal in every bit, and it stays so until relief or sculpting moves the composed
// surface. A face keeps its own array of base normals only from then on (FaceRecord::BaseNormalSlot; read
// them with BaseNormalAt).
struct SurfaceSample {
  Vector3D Pos;
  Vector3D Normal;
  uint32_t Color = 0;
  float Alpha = 0;  // accumulated opacity of the layers
  // The sample's freeze mask value lives in its model's FreezeStore (PolyMesh::FreezeValues): nearly every
  // model has none, and two samples fill a cache line.
  // Position and normal zero; colour and opacity are left as they are.
  void Reset() { Pos = Normal = Vector3D(0, 0, 0); }
};
static_assert(sizeof(SurfaceSample) == 32, "a model holds millions of samples");
// The oldest documents store whole samples of 48 bytes: Pos, Normal, Color, the freeze value, Alpha, then the
// base normal.
inline constexpr size_t kStoredSampleBytes = 48;

// One texel of one layer: blue, green, red in bytes 0 to 2 of Color and the specular value in byte 3.
// Its relief (how far it raises the surface along the base normal) is not held: it follows from the
// weight, its layer's emboss power and the model's unit scale (ReliefOf), as the composition makes it.
struct LayerTexel {
  Vector3D Displacement;
  uint32_t Color = 0;
  float Weight = 0;
};
static_assert(sizeof(LayerTexel) == 20, "a model holds a texel per sample and layer, millions of them");

// A texel's relief along its sample's base normal: the layer's emboss power x the texel's weight x 2 over
// the model's unit scale (PolyMesh::ViewScale), in that order of operations, so that every reader gets
// the composition's bits.
inline float ReliefOf(float embossPower, float weight, float unitScale) {
  return embossPower * weight * 2.0f / unitScale;
}

// A face's texels in one layer. The layer itself is the model's list entry of `LayerID`
// (`PolyMesh::LayerOfId`): a record made for an ID the list lacks makes that layer (`FindOrAddLayer`).
// 12 bytes, 4-aligned: every face holds a list of at least one record, millions of them, and 8-byte
// alignment would pad each record to 16.
struct __attribute__((packed, aligned(4))) FaceLayerRef {
  LayerTexel* Texels = nullptr;  // GridW x GridH, owned
  int32_t LayerID = 0;
};
static_assert(sizeof(FaceLayerRef) == 12, "a model holds a layer record per face, millions of them");
using FaceLayerRecord = FaceLayerRef;

// The layer records of one face, in stacking order (bottom first). A plain buffer, released by its owner:
// made by malloc when the list grows, or carved with the face's other buffers (UseBuffer).
// 10 bytes, 2-aligned, and no room count: a model holds a list per face, millions of them. The room a
// buffer has follows from the count instead (RoomFor): exactly the records for a list of up to kExactRoom
// (a face holds one or two records after an import, one more per layer painted on it, and spare room would
// be paid millions of times), a power of two past that (a list grown a record at a time moves a few
// times only). A face holds at most one record per layer (layer IDs 0 .. 65535 in documents and undo
// records), and at most kMostRecords: an insert past that answers false.
struct __attribute__((packed, aligned(2))) FaceLayerList {
  static constexpr int32_t kMostRecords = 65535;
  static constexpr int32_t kExactRoom = 16;
  FaceLayerRef* Values = nullptr;
  uint16_t NValues = 0;

  // The records a buffer made for a list of `count` records holds (at least one).
  static constexpr int32_t RoomFor(int32_t count) {
    if (count <= kExactRoom) return std::max(count, 1);
    int32_t room = kExactRoom;
    while (room < count) room *= 2;
    return std::min(room, kMostRecords);
  }
  // The records the list's buffer holds: a count only lowers below what the buffer was made for (a record
  // removed, a list emptied), so the room of the count is always there.
  int32_t Room() const { return Values ? RoomFor(NValues) : 0; }
  int32_t GetAmount() const { return NValues; }
  FaceLayerRef& operator[](int32_t i) { return Values[i]; }
  // Inserts at 0 .. NValues; false for any other position, for a list of kMostRecords records and when
  // no room can be had. `room`: the records the buffer holds when its owner knows more than the count
  // says, as whoever just gave the list its buffer (UseBuffer) and fills it does.
  bool Insert(int32_t at, const FaceLayerRef& ref, int32_t room = 0) {
    if (at < 0 || at > NValues || NValues >= kMostRecords) return false;
    if (NValues >= std::max(Room(), room)) {
      const int32_t room = RoomFor(NValues + 1);
      auto* grown = static_cast<FaceLayerRef*>(std::malloc(sizeof(FaceLayerRef) * size_t(room)));
      if (!grown) return false;
      if (NValues) std::memcpy(grown, Values, sizeof(FaceLayerRef) * size_t(NValues));
      ReleaseLayerRefs(Values);
      Values = grown;
    }
    std::memmove(Values + at + 1, Values + at, sizeof(FaceLayerRef) * size_t(NValues - at));
    Values[at] = ref;
    ++NValues;
    return true;
  }
  bool Add(const FaceLayerRef& ref, int32_t room = 0) { return Insert(NValues, ref, room); }
  // Removes the record at 0 .. NValues - 1 (its texels are the caller's); false for any other position.
  bool RemoveAt(int32_t at) {
    if (at < 0 || at >= NValues) return false;
    std::memmove(Values + at, Values + at + 1, sizeof(FaceLayerRef) * size_t(NValues - at - 1));
    --NValues;
    return true;
  }
  // An empty list without a buffer takes `buffer`, carved by a FaceBufferArena for `records` records:
  // RoomFor(records) of them, which its filler passes as the room of its inserts. False (and nothing done)
  // for a list that has one.
  bool UseBuffer(FaceLayerRef* buffer, int32_t records) {
    if (Values || NValues || records <= 0 || records > kMostRecords) return false;
    Values = buffer;
    return true;
  }
  // Releases the buffer only (the texels belong to the model's clear).
  void Free() {
    ReleaseLayerRefs(Values);
    Values = nullptr;
    NValues = 0;
  }
};
static_assert(sizeof(FaceLayerList) == 10, "a model holds a layer list per face, millions of them");

// Inserts a record at 0 .. count of a face's record array, moving the tail up; false (and nothing done)
// for any other index.
inline bool InsertFaceLayerRecord(FaceLayerList& list, int32_t index, const FaceLayerRecord& record) {
  return list.Insert(index, record);
}

// dst = src x scalar.
inline void ScaleVec3(Vector3D& dst, float scalar, const Vector3D& src) {
  dst = Vector3D(src.x * scalar, src.y * scalar, src.z * scalar);
}

// A face of the painted model, 48 bytes: no padding and no field a model could keep elsewhere (a model
// holds millions). The pen walk reads the region flag, the word of the shown flag and the neighbours: bytes
// 11 to 31, in one 64-byte line for three records in four (the array starts the records on a line).
struct FaceRecord {
  // First, so that its pointer lies 8-aligned in the record.
  FaceLayerList Layers;
  uint8_t Level = 0;  // subdivision level; 255 for faces of the tessellation
  uint8_t RegionFlag = 0;
  // The face's base-normal slot (bits 0 to 25), its seam sides (bits 26 to 29) and whether it is hidden
  // (bit 31), read and written through the accessors below only. Written by compare-and-swap of the whole
  // word: a worker gives a face its own base normals while another thread may read or set the face's shown
  // flag or sides, and neither loses the other's bits.
  uint32_t SlotSidesHidden = 0;
  int32_t NbrV0 = -1, NbrV1 = -1, NbrU0 = -1, NbrU1 = -1;  // across v < 0, v >= GridH, u < 0, u >= GridW
  uint16_t SubObject = 0;
  uint16_t Material = 0;
  // Grid sides, 0 .. 65535 each: the document stores each side as a u16, and the grid build and the resample
  // make none longer (GridSizeFor clamps them). Unsigned, so a 2 x 50000 grid holds its long side;
  // arithmetic on them is done in int or wider (a product of two sides needs 64 bits).
  uint16_t GridW = 0, GridH = 0;
  SurfaceSample* Samples = nullptr;  // GridW x GridH, row-major, owned

  // The face's own base normals (GridW x GridH, FaceBuffers.h), 0 while every sample's base normal is its
  // Normal. Owned with the samples: released with them (ReleaseSamplesOf).
  uint32_t BaseNormalSlot() const { return Word() & kSlotBits; }
  void SetBaseNormalSlot(uint32_t slot) { SetWord(kSlotBits, slot & kSlotBits); }
  // Bit k: side k (corner k to k + 1) lies on a texture seam (k = 0 .. 3).
  uint8_t SideMask() const { return uint8_t(Word() >> kSidesAt & 15u); }
  void SetSideMask(uint8_t mask) { SetWord(15u << kSidesAt, uint32_t(mask & 15u) << kSidesAt); }
  // Shown (true for a new face), or hidden by the user.
  bool IsVisible() const { return !(Word() & kHiddenBit); }
  void SetVisible(bool shown) { SetWord(kHiddenBit, shown ? 0u : kHiddenBit); }

  // The face record's own release: the layer list buffer only.
  void Free() { Layers.Free(); }

 private:
  static constexpr uint32_t kSlotBits = (1u << 26) - 1, kSidesAt = 26, kHiddenBit = 1u << 31;
  static_assert(uint64_t(kBaseNormalChunk) * kBaseNormalChunks - 1 <= kSlotBits,
                "every base-normal slot number fits the record's slot bits");
  uint32_t Word() const { return __atomic_load_n(&SlotSidesHidden, __ATOMIC_RELAXED); }
  void SetWord(uint32_t mask, uint32_t bits) {
    uint32_t was = Word();
    while (!__atomic_compare_exchange_n(&SlotSidesHidden, &was, (was & ~mask) | bits, true, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED)) {
    }
  }
};
// The stroke's slot numbers (StrokeSlots), the export weights (PolyMesh::ExportCoefs) and the cells the
// faces are listed in (PolyMesh::ListedCells) are kept beside the records: the records are held for the
// model's whole life, those only once an edit (or a subdivision) has made them.
static_assert(sizeof(FaceRecord) == 48, "a model holds millions of face records");
static_assert(offsetof(FaceRecord, NbrV0) == 16 && offsetof(FaceRecord, Samples) == 40,
              "the record's fields lie where its comment says");

// The base normal of sample i of face r (0 .. GridW x GridH - 1).
inline const Vector3D& BaseNormalAt(const FaceRecord& r, int32_t i) {
  const uint32_t slot = r.BaseNormalSlot();
  return slot ? BaseNormalsOfSlot(slot)[i] : r.Samples[i].Normal;
}
// The base normal of sample s, when s is one of face r's samples; a sample of no face (or of another face)
// answers its own Normal.
inline const Vector3D& BaseNormalAt(const FaceRecord& r, const SurfaceSample& s) {
  const uint32_t slot = r.BaseNormalSlot();
  if (slot && r.Samples && &s >= r.Samples && &s < r.Samples + int64_t(r.GridW) * r.GridH)
    return BaseNormalsOfSlot(slot)[&s - r.Samples];
  return s.Normal;
}
// Gives face r its own base normals (each made its sample's Normal when it had none) and answers them, to
// be written; null for a face without samples.
Vector3D* SplitBaseNormals(FaceRecord& r);
// For a face whose sample i had `before` as its normal when its Normal was just changed: a face without base
// normals of its own gets them (from its normals) once the new normal differs from `before` in bits, and
// keeps `before` as the sample's base normal.
void KeepMovedBaseNormal(FaceRecord& r, int32_t i, const Vector3D& before);
inline void KeepBaseNormal(FaceRecord& r, int32_t i, const Vector3D& before) {
  if (r.BaseNormalSlot()) return;
  uint32_t a[3], b[3];
  std::memcpy(a, &before, sizeof a);
  std::memcpy(b, &r.Samples[i].Normal, sizeof b);
  if ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2])) KeepMovedBaseNormal(r, i, before);
}
// The face's base normals read as its samples' normals again (its own array, if any, is released).
void JoinBaseNormals(FaceRecord& r);
// Joins the face's base normals when every one equals its sample's Normal in bits.
void JoinEqualBaseNormals(FaceRecord& r);
// Releases the face's samples and, with them, its own base normals (Samples null, no base normals).
void ReleaseSamplesOf(FaceRecord& r);

// The growable array of face records (grows to n + capacity / 2 + 15). The records start on a 64-byte
// boundary (the C library's large blocks start 16 bytes past a line), so four 48-byte records fill three
// lines and a record's neighbours and flags (the pen walk's bytes) lie in one line for three records in four.
class FaceRecordArray {
 public:
  static constexpr size_t kAlign = 64;
  FaceRecordArray() = default;
  ~FaceRecordArray() { std::free(block_); }
  FaceRecordArray(const FaceRecordArray&) = delete;
  FaceRecordArray& operator=(const FaceRecordArray&) = delete;

  int32_t GetAmount() const { return NValues; }
  int32_t GetCapacity() const { return Capacity; }
  FaceRecord& operator[](int32_t i) { return Values[i]; }
  const FaceRecord& operator[](int32_t i) const { return Values[i]; }
  void Reserve(int32_t n) {
    if (n < Capacity) return;
    int32_t cap = Capacity ? n + Capacity / 2 + 15 : n + 15;
    void* block = std::malloc(BlockBytes(cap));
    if (!block) std::abort();
    auto* grown = reinterpret_cast<FaceRecord*>(static_cast<char*>(block) + AlignmentGap(block));
    if (NValues) std::memcpy(static_cast<void*>(grown), Values, sizeof(FaceRecord) * size_t(NValues));
    std::free(block_);
    block_ = block;
    Values = grown;
    Capacity = cap;
  }
  // Room for exactly n records and the spare slot an append keeps (no growth margin); and the room the
  // records do not use given back.
  void ReserveExactly(int32_t n) {
    if (n >= 0 && n < Capacity) return;
    Refit(n + 1);
  }
  void FitToContent() {
    if (Capacity > NValues + 1) Refit(NValues + 1);
  }
  int32_t Add(const FaceRecord& r) {
    Reserve(NValues + 1);
    std::memcpy(static_cast<void*>(Values + NValues), &r, sizeof r);
    return NValues++;
  }
  void Free() {
    std::free(block_);
    block_ = nullptr;
    Values = nullptr;
    NValues = Capacity = 0;
  }
  // Resizes the block in place where the C library can (no second copy of the records at any time); the
  // records are moved within the block when it lands at another distance from a line boundary.
  void Refit(int32_t slots) {
    const size_t was = block_ ? size_t(reinterpret_cast<char*>(Values) - static_cast<char*>(block_)) : 0;
    void* fresh = std::realloc(block_, BlockBytes(slots));
    if (!fresh) std::abort();
    const size_t gap = AlignmentGap(fresh);
    char* base = static_cast<char*>(fresh);
    if (gap != was && NValues)
      std::memmove(base + gap, base + was, sizeof(FaceRecord) * size_t(std::min(NValues, slots)));
    block_ = fresh;
    Values = reinterpret_cast<FaceRecord*>(base + gap);
    Capacity = slots;
  }
  // Swaps the buffers of two arrays.
  void Swap(FaceRecordArray& o) {
    std::swap(block_, o.block_);
    std::swap(Values, o.Values);
    std::swap(NValues, o.NValues);
    std::swap(Capacity, o.Capacity);
  }

  FaceRecord* Values = nullptr;
  int32_t NValues = 0;
  int32_t Capacity = 0;

 private:
  static size_t BlockBytes(int32_t slots) { return sizeof(FaceRecord) * size_t(slots) + kAlign - 1; }
  static size_t AlignmentGap(const void* block) {
    return (kAlign - reinterpret_cast<uintptr_t>(block) % kAlign) % kAlign;
  }
  void* block_ = nullptr;  // the allocation Values lies in
};

// An edge key: the two vertex indices, smaller (unsigned) first.
struct EdgeKey {
  uint32_t a = 0, b = 0;
  void Order() {
    if (b < a) std::swap(a, b);
  }
  static EdgeKey Make(uint32_t p, uint32_t q) {
    EdgeKey e{p, q};
    e.Order();
    return e;
  }
};

// A spatial cell's box in drawing space; Valid cleared means the cursor ray recomputes it.
struct CellBox {
  AABoundBox Box;
  bool Valid = true;
};
