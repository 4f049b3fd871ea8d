// Face buffers (see FaceBuffers.h). The blocks are kept in one list sorted by address, so a release finds
// the block of a carved buffer by a binary search; a buffer in no block was made alone. A block's count is
// its live buffers plus one while its arena still carves from it; it is counted up by the arena alone (its
// hold keeps it above zero meanwhile) and counted down under the list's lock only.
#include "model/FaceBuffers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "model/ModelRecords.h"
#include "platform/win/LargeMemory.h"

struct FaceBufferBlock {
  char* begin = nullptr;
  char* end = nullptr;
  std::atomic<int64_t> live{1};
};

namespace {
struct BlockList {
  std::mutex lock;
  std::vector<FaceBufferBlock*> blocks;  // by address
  std::atomic<int64_t> count{0};
  FaceBufferBlock* last = nullptr;       // the block found last: releases come face after face
};

BlockList& Blocks() {
  static BlockList* list = new BlockList;  // never destroyed: buffers may be released at exit
  return *list;
}

// Counts one buffer of the block down (or the arena's hold); the block goes when nothing holds it. Called
// with the lock held.
void DropOne(BlockList& list, FaceBufferBlock* block) {
  if (block->live.fetch_sub(1, std::memory_order_relaxed) != 1) return;
  auto at = std::lower_bound(list.blocks.begin(), list.blocks.end(), block,
                             [](const FaceBufferBlock* a, const FaceBufferBlock* b) { return a->begin < b->begin; });
  if (at != list.blocks.end() && *at == block) list.blocks.erase(at);
  if (list.last == block) list.last = nullptr;
  list.count.store(int64_t(list.blocks.size()), std::memory_order_relaxed);
  std::free(block->begin);
  delete block;
}

// True when the buffer was carved (and is now released).
bool ReleaseCarved(const void* p) {
  BlockList& list = Blocks();
  if (list.count.load(std::memory_order_relaxed) == 0) return false;
  const char* c = static_cast<const char*>(p);
  std::lock_guard<std::mutex> hold(list.lock);
  FaceBufferBlock* block = list.last;
  if (!block || c < block->begin || c >= block->end) {
    auto after = std::upper_bound(list.blocks.begin(), list.blocks.end(), c,
                                  [](const char* q, const FaceBufferBlock* b) { return q < b->begin; });
    if (after == list.blocks.begin()) return false;
    block = *(after - 1);
    if (c >= block->end) return false;
    list.last = block;
  }
  DropOne(list, block);
  return true;
}

template <class T>
T* Construct(void* p, int64_t count) {
  T* first = static_cast<T*>(p);
  for (int64_t i = 0, n = std::max<int64_t>(count, 1); i < n; ++i) new (first + i) T;
  return first;
}
}  // namespace

void ReleaseFaceSamples(SurfaceSample* samples) {
  if (samples && !ReleaseCarved(samples)) delete[] samples;
}

void ReleaseLayerTexels(LayerTexel* texels) {
  if (texels && !ReleaseCarved(texels)) delete[] texels;
}

void ReleaseLayerRefs(FaceLayerRef* refs) {
  if (refs && !ReleaseCarved(refs)) std::free(refs);
}

FaceBufferArena::FaceBufferArena(size_t blockBytes) : blockBytes_(std::max<size_t>(blockBytes, 4096)) {}

FaceBufferArena::~FaceBufferArena() { EndBlock(); }

void FaceBufferArena::EndBlock() {
  if (!block_) return;
  BlockList& list = Blocks();
  std::lock_guard<std::mutex> hold(list.lock);
  DropOne(list, block_);
  block_ = nullptr;
  next_ = end_ = nullptr;
}

void FaceBufferArena::StartBlock(size_t bytes) {
  EndBlock();
  // Rounded to 8 only: the front carves 16-byte multiples from the 16-byte aligned start, the back 8-byte
  // multiples from the end, so an exact sum of both kinds is used to the last byte.
  bytes = (std::max<size_t>(bytes, 16) + 7) & ~size_t(7);
  char* memory = static_cast<char*>(std::malloc(bytes));
  if (!memory) throw std::bad_alloc();
  // A block is filled as soon as it is carved: large pages make that first touch cheap.
  platform::AdviseLargePages(memory, bytes);
  auto* block = new FaceBufferBlock;
  block->begin = memory;
  block->end = memory + bytes;
  BlockList& list = Blocks();
  {
    std::lock_guard<std::mutex> hold(list.lock);
    auto at = std::upper_bound(list.blocks.begin(), list.blocks.end(), memory,
                               [](const char* q, const FaceBufferBlock* b) { return q < b->begin; });
    list.blocks.insert(at, block);
    list.count.store(int64_t(list.blocks.size()), std::memory_order_relaxed);
  }
  block_ = block;
  next_ = memory;
  end_ = memory + bytes;
}

void* FaceBufferArena::Carve(size_t bytes) {
  if (!block_ || size_t(end_ - next_) < bytes) StartBlock(std::max(bytes, blockBytes_));
  void* p = next_;
  next_ += bytes;
  block_->live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* FaceBufferArena::CarveBack(size_t bytes) {
  if (!block_ || size_t(end_ - next_) < bytes) StartBlock(std::max(bytes, blockBytes_));
  end_ -= bytes;
  block_->live.fetch_add(1, std::memory_order_relaxed);
  return end_;
}

SurfaceSample* FaceBufferArena::Samples(int64_t count) {
  return Construct<SurfaceSample>(Carve(FaceBufferBytes<SurfaceSample>(count)), count);
}

LayerTexel* FaceBufferArena::Texels(int64_t count) {
  return Construct<LayerTexel>(Carve(FaceBufferBytes<LayerTexel>(count)), count);
}

FaceLayerRef* FaceBufferArena::LayerRefs(int64_t count) {
  return Construct<FaceLayerRef>(CarveBack(FaceListBytes<FaceLayerRef>(count)), count);
}

int64_t FaceBufferBlocksHeld(int64_t* bytes) {
  BlockList& list = Blocks();
  std::lock_guard<std::mutex> hold(list.lock);
  if (bytes) {
    *bytes = 0;
    for (const FaceBufferBlock* b : list.blocks) *bytes += b->end - b->begin;
  }
  return int64_t(list.blocks.size());
}

// Base-normal slots: a fixed table of chunks of slot entries, so a slot's entry never moves and a reader
// needs no lock (the chunk is published before its first slot is handed out). Freed slots are reused.
std::atomic<Vector3D**> BaseNormalChunks[kBaseNormalChunks] = {};

namespace {
constexpr uint32_t kSlotChunkBits = kBaseNormalChunkBits, kSlotChunk = kBaseNormalChunk, kSlotChunks = kBaseNormalChunks;

struct BaseNormalSlots {
  std::mutex lock;
  std::atomic<Vector3D**>* chunks = BaseNormalChunks;
  std::vector<uint32_t> freed;
  uint32_t next = 1;
  std::atomic<int64_t> held{0};
};

BaseNormalSlots& Slots() {
  static BaseNormalSlots* slots = new BaseNormalSlots;  // never destroyed: faces may be released at exit
  return *slots;
}
}  // namespace

uint32_t AcquireBaseNormals(int64_t count) {
  auto* values = new Vector3D[size_t(std::max<int64_t>(count, 1))];
  BaseNormalSlots& s = Slots();
  std::lock_guard<std::mutex> hold(s.lock);
  uint32_t slot;
  if (!s.freed.empty()) {
    slot = s.freed.back();
    s.freed.pop_back();
  } else {
    if (s.next >= kSlotChunk * kSlotChunks) std::abort();
    slot = s.next++;
    std::atomic<Vector3D**>& chunk = s.chunks[slot >> kSlotChunkBits];
    if (!chunk.load(std::memory_order_relaxed)) chunk.store(new Vector3D*[kSlotChunk](), std::memory_order_release);
  }
  s.chunks[slot >> kSlotChunkBits].load(std::memory_order_relaxed)[slot & (kSlotChunk - 1)] = values;
  s.held.fetch_add(1, std::memory_order_relaxed);
  return slot;
}

void ReleaseBaseNormals(uint32_t slot) {
  if (!slot) return;
  BaseNormalSlots& s = Slots();
  Vector3D* values;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    Vector3D*& entry = s.chunks[slot >> kSlotChunkBits].load(std::memory_order_relaxed)[slot & (kSlotChunk - 1)];
    values = entry;
    entry = nullptr;
    s.freed.push_back(slot);
    s.held.fetch_sub(1, std::memory_order_relaxed);
  }
  delete[] values;
}

int64_t BaseNormalSlotsHeld() { return Slots().held.load(std::memory_order_relaxed); }

Vector3D* SplitBaseNormals(FaceRecord& r) {
  if (!r.Samples) return nullptr;
  if (r.BaseNormalSlot) return BaseNormalsOfSlot(r.BaseNormalSlot);
  const int64_t n = int64_t(r.GridW) * r.GridH;
  const uint32_t slot = AcquireBaseNormals(n);
  Vector3D* values = BaseNormalsOfSlot(slot);
  for (int64_t i = 0; i < n; ++i) values[i] = r.Samples[i].Normal;
  r.BaseNormalSlot = slot;
  return values;
}

void KeepMovedBaseNormal(FaceRecord& r, int32_t i, const Vector3D& before) { SplitBaseNormals(r)[i] = before; }

void JoinBaseNormals(FaceRecord& r) {
  ReleaseBaseNormals(r.BaseNormalSlot);
  r.BaseNormalSlot = 0;
}

void ReleaseSamplesOf(FaceRecord& r) {
  ReleaseFaceSamples(r.Samples);
  r.Samples = nullptr;
  JoinBaseNormals(r);
}

void JoinEqualBaseNormals(FaceRecord& r) {
  if (!r.BaseNormalSlot || !r.Samples) return;
  const Vector3D* values = BaseNormalsOfSlot(r.BaseNormalSlot);
  const int64_t n = int64_t(r.GridW) * r.GridH;
  for (int64_t i = 0; i < n; ++i)
    if (std::memcmp(&values[i], &r.Samples[i].Normal, sizeof(Vector3D)) != 0) return;
  JoinBaseNormals(r);
}
