// Face buffers: the small buffers every face of the painted model owns (its samples, one texel buffer per
// layer it has records in, its list of layer records), carved many to one heap block.
//
// A model holds three such buffers per face, millions of faces: made one heap allocation each, they cost a
// block header and a rounding apiece (a sixth of a 2 x 2 face's texels) and three allocator calls per face.
// Whoever makes the buffers of many faces at once (the texel grids, the document read) takes them from a
// `FaceBufferArena`, which carves them one after the other from large blocks; a buffer made for one face
// alone stays an ordinary heap block (samples and texels by new[], layer lists by malloc).
//
// Releasing: a face's buffer is released through the Release functions below, never with delete[] or free
// directly (a carved buffer is not a heap block of its own). They tell a carved buffer from one made alone
// and release either. A block goes back to the heap when the last buffer carved from it is released and its
// arena is done with it, so a face's buffer can be released and replaced one by one (undo, a layer removed,
// a grid resampled) while its neighbours keep theirs.
//
// Samples and texels are carved from a block's front, each buffer 16-byte aligned; layer-record lists from
// its back, packed at their own 4-byte alignment (a face's list of one record is 12 bytes, not 16). Every
// carved buffer holds its elements default-constructed, as new[] gives them. Threads: arenas of different
// threads carve side by side; releases may happen on any thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

struct SurfaceSample;
class Vector3D;
struct LayerTexel;
struct FaceLayerRef;
struct FaceBufferBlock;

// Release a face's buffer, carved or made alone; null is ignored.
void ReleaseFaceSamples(SurfaceSample* samples);
void ReleaseLayerTexels(LayerTexel* texels);
void ReleaseLayerRefs(FaceLayerRef* refs);

// The bytes a buffer of `count` elements of T takes in an arena (at least one element, rounded up to 16).
template <class T>
constexpr size_t FaceBufferBytes(int64_t count) {
  const size_t n = count > 0 ? size_t(count) : 1;
  return (n * sizeof(T) + 15) & ~size_t(15);
}

// The bytes a layer-record list of `count` records takes in an arena (at least one record, rounded up to 4).
template <class T>
constexpr size_t FaceListBytes(int64_t count) {
  static_assert(alignof(T) <= 4, "lists are carved at 4-byte steps");
  const size_t n = count > 0 ? size_t(count) : 1;
  return (n * sizeof(T) + 3) & ~size_t(3);
}

class FaceBufferArena {
 public:
  // Blocks of `blockBytes` at least (a larger buffer gets a block of its own size).
  explicit FaceBufferArena(size_t blockBytes = size_t(1) << 20);
  ~FaceBufferArena();
  FaceBufferArena(const FaceBufferArena&) = delete;
  FaceBufferArena& operator=(const FaceBufferArena&) = delete;

  // Ends the current block and starts one of exactly `bytes` (a sum of FaceBufferBytes and FaceListBytes): a
  // caller that knows what it will carve wastes nothing.
  void StartBlock(size_t bytes);
  // `count` elements (at least one), default-constructed.
  SurfaceSample* Samples(int64_t count);
  LayerTexel* Texels(int64_t count);
  FaceLayerRef* LayerRefs(int64_t count);

 private:
  void* Carve(size_t bytes);      // from the front
  void* CarveBack(size_t bytes);  // from the back
  void EndBlock();

  size_t blockBytes_;
  FaceBufferBlock* block_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// Base-normal arrays of faces that hold their own (FaceRecord::BaseNormalSlot), numbered from 1; one process
// table, so a face record carries its slot from model to model. Each thread keeps a few free slot numbers
// of its own, taken from the table and given back to it a batch at a time: acquiring and releasing lock
// only then. Reading a slot a thread was given does not lock.
uint32_t AcquireBaseNormals(int64_t count);  // an array of `count` (at least one), its values unset
void ReleaseBaseNormals(uint32_t slot);  // 0 is ignored, on any thread
// The table: chunks of kBaseNormalChunk slot entries, each chunk made before its first slot is handed out.
inline constexpr uint32_t kBaseNormalChunkBits = 12, kBaseNormalChunk = 1u << kBaseNormalChunkBits,
                          kBaseNormalChunks = 1u << 14;
extern std::atomic<Vector3D**> BaseNormalChunks[kBaseNormalChunks];
inline Vector3D* BaseNormalsOfSlot(uint32_t slot) {
  return BaseNormalChunks[slot >> kBaseNormalChunkBits].load(std::memory_order_acquire)[slot & (kBaseNormalChunk - 1)];
}
int64_t BaseNormalSlotsHeld();           // slots held now (tests, benchmarks)

// Blocks held now and their bytes in all (tests).
int64_t FaceBufferBlocksHeld(int64_t* bytes = nullptr);
