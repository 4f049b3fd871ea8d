// Face buffers (see FaceBuffers.h). The blocks are kept in one list sorted by address, so a release finds
// the block of a carved buffer by a binary search; a buffer in no block was made alone. A block's count is
// its live buffers plus one while its arena still carves from it; it is counted up by the arena alone (its
// hold keeps it above zero meanwhile) and counted down by any thread.
//
// Releases far outnumber the list's changes and come from every worker at once (a stroke's backups move
// faces' layer lists out of their carved buffers): they search the list under a shared lock, side by side.
// A block is added, and taken out once its count is down to zero, under the exclusive lock; at zero nothing
// carved from it is live, so no release searches for it meanwhile.
#include "model/FaceBuffers.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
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
  std::shared_mutex lock;  // shared: a release's search; exclusive: a block added or taken out
  std::vector<FaceBufferBlock*> blocks;  // by address
  std::atomic<int64_t> count{0};
  std::atomic<FaceBufferBlock*> last{nullptr};  // the block found last: releases come face after face
};

BlockList& Blocks() {
  static BlockList* list = new BlockList;  // never destroyed: buffers may be released at exit
  return *list;
}

// Counts one buffer of the block down (or the arena's hold); the block goes when nothing holds it. Called
// without the lock; the counts' order makes every write into the block come before its memory is freed.
void DropOne(BlockList& list, FaceBufferBlock* block) {
  if (block->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  {
    std::unique_lock<std::shared_mutex> hold(list.lock);
    auto at = std::lower_bound(list.blocks.begin(), list.blocks.end(), block,
                               [](const FaceBufferBlock* a, const FaceBufferBlock* b) { return a->begin < b->begin; });
    if (at != list.blocks.end() && *at == block) list.blocks.erase(at);
    if (list.last.load(std::memory_order_relaxed) == block) list.last.store(nullptr, std::memory_order_relaxed);
    list.count.store(int64_t(list.blocks.size()), std::memory_order_relaxed);
  }
  std::free(block->begin);
  delete block;
}

// The block the buffer was carved from (null: made alone).
FaceBufferBlock* BlockOf(BlockList& list, const char* c) {
  std::shared_lock<std::shared_mutex> hold(list.lock);
  FaceBufferBlock* block = list.last.load(std::memory_order_relaxed);
  if (block && c >= block->begin && c < block->end) return block;
  auto after = std::upper_bound(list.blocks.begin(), list.blocks.end(), c,
                                [](const char* q, const FaceBufferBlock* b) { return q < b->begin; });
  if (after == list.blocks.begin()) return nullptr;
  block = *(after - 1);
  if (c >= block->end) return nullptr;
  list.last.store(block, std::memory_order_relaxed);
  return block;
}

// True when the buffer was carved (and is now released).
bool ReleaseCarved(const void* p) {
  BlockList& list = Blocks();
  if (list.count.load(std::memory_order_relaxed) == 0) return false;
  FaceBufferBlock* block = BlockOf(list, static_cast<const char*>(p));
  if (!block) return false;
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
  DropOne(Blocks(), block_);
  block_ = nullptr;
  next_ = end_ = nullptr;
}

void FaceBufferArena::StartBlock(size_t bytes) {
  EndBlock();
  // Rounded to 4 only: the front carves 16-byte multiples from the 16-byte aligned start, the back 4-byte
  // multiples from the end, so an exact sum of both kinds is used to the last byte.
  bytes = (std::max<size_t>(bytes, 16) + 3) & ~size_t(3);
  char* memory = static_cast<char*>(std::malloc(bytes));
  if (!memory) throw std::bad_alloc();
  // A block is filled as soon as it is carved: large pages make that first touch cheap.
  platform::AdviseLargePages(memory, bytes);
  auto* block = new FaceBufferBlock;
  block->begin = memory;
  block->end = memory + bytes;
  BlockList& list = Blocks();
  {
    std::unique_lock<std::shared_mutex> hold(list.lock);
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
  std::shared_lock<std::shared_mutex> hold(list.lock);
  if (bytes) {
    *bytes = 0;
    for (const FaceBufferBlock* b : list.blocks) *bytes += b->end - b->begin;
  }
  return int64_t(list.blocks.size());
}

// Base-normal slots: a fixed table of chunks of slot entries, so a slot's entry never moves and a reader
// needs no lock (the chunk is published before its first slot is handed out). Freed slots are reused.
//
// A relief stroke's first frame gives thousands of faces their arrays at once, on every worker, and a
// document read every face: one table lock per face would make the workers queue. So each thread hands out
// slot numbers from a list of its own, refilled from the table (freed numbers first) kSlotBatch at a time.
// A released slot goes to the releasing thread's list; a list grown past two batches gives one back, and a
// thread's list goes back when the thread ends, so the numbers in use stay bounded by those held plus a
// few batches per thread. The arrays are heap blocks of their own (the heap's per-thread caches serve
// them without a shared lock).
std::atomic<Vector3D**> BaseNormalChunks[kBaseNormalChunks] = {};

namespace {
constexpr uint32_t kSlotChunkBits = kBaseNormalChunkBits, kSlotChunk = kBaseNormalChunk, kSlotChunks = kBaseNormalChunks;
constexpr size_t kSlotBatch = 64;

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

// Moves up to `count` numbers from the back of `from` to `to`, in order: the last freed is handed out first.
void MoveSlots(std::vector<uint32_t>& from, std::vector<uint32_t>& to, size_t count) {
  const size_t k = std::min(count, from.size());
  to.insert(to.end(), from.end() - std::ptrdiff_t(k), from.end());
  from.resize(from.size() - k);
}

struct ThreadBaseNormals {
  std::vector<uint32_t> free;  // numbers this thread hands out, their chunks made

  // A batch from the table: its freed numbers first, then new ones (their chunks made here).
  void Refill() {
    BaseNormalSlots& s = Slots();
    std::lock_guard<std::mutex> hold(s.lock);
    MoveSlots(s.freed, free, kSlotBatch);
    while (free.size() < kSlotBatch) {
      if (s.next >= kSlotChunk * kSlotChunks) {
        if (free.empty()) std::abort();
        break;
      }
      const uint32_t slot = s.next++;
      std::atomic<Vector3D**>& chunk = s.chunks[slot >> kSlotChunkBits];
      if (!chunk.load(std::memory_order_relaxed)) chunk.store(new Vector3D*[kSlotChunk](), std::memory_order_release);
      free.push_back(slot);
    }
  }
  void GiveBack(size_t count) {
    BaseNormalSlots& s = Slots();
    std::lock_guard<std::mutex> hold(s.lock);
    MoveSlots(free, s.freed, count);
  }
  // A number to hand out (a batch taken from the table when none is at hand).
  uint32_t Take() {
    if (free.empty()) Refill();
    const uint32_t slot = free.back();
    free.pop_back();
    return slot;
  }
  // A released number, kept at hand (a batch given back once more than two are).
  void Put(uint32_t slot) {
    free.push_back(slot);
    if (free.size() > 2 * kSlotBatch) GiveBack(kSlotBatch);
  }
  ~ThreadBaseNormals();
};

// Set once this thread's list is gone. A face may still be released later in the thread's end (by another
// thread-local object's destructor, or a static one's on the main thread): the list is then no longer there,
// and such a face's number goes straight back to the table. A plain flag, readable to the thread's last step.
thread_local bool threadListGone = false;

ThreadBaseNormals::~ThreadBaseNormals() {
  GiveBack(free.size());
  threadListGone = true;
}

// This thread's list; null once it is gone.
ThreadBaseNormals* ThisThreadBaseNormals() {
  if (threadListGone) return nullptr;
  thread_local ThreadBaseNormals own;
  return &own;
}

Vector3D*& SlotEntry(uint32_t slot) {
  return Slots().chunks[slot >> kSlotChunkBits].load(std::memory_order_relaxed)[slot & (kSlotChunk - 1)];
}
}  // namespace

uint32_t AcquireBaseNormals(int64_t count) {
  uint32_t slot;
  if (ThreadBaseNormals* own = ThisThreadBaseNormals()) {
    slot = own->Take();
  } else {
    ThreadBaseNormals late;  // takes a batch and gives the rest back as it goes
    slot = late.Take();
  }
  SlotEntry(slot) = new Vector3D[size_t(std::max<int64_t>(count, 1))];
  Slots().held.fetch_add(1, std::memory_order_relaxed);
  return slot;
}

void ReleaseBaseNormals(uint32_t slot) {
  if (!slot) return;
  Vector3D*& entry = SlotEntry(slot);
  Vector3D* const values = entry;
  entry = nullptr;
  Slots().held.fetch_sub(1, std::memory_order_relaxed);
  if (ThreadBaseNormals* own = ThisThreadBaseNormals()) {
    own->Put(slot);
  } else {
    ThreadBaseNormals late;  // gives the number back to the table as it goes
    late.Put(slot);
  }
  delete[] values;
}

int64_t BaseNormalSlotsHeld() { return Slots().held.load(std::memory_order_relaxed); }

Vector3D* SplitBaseNormals(FaceRecord& r) {
  if (!r.Samples) return nullptr;
  if (const uint32_t own = r.BaseNormalSlot()) return BaseNormalsOfSlot(own);
  const int64_t n = int64_t(r.GridW) * r.GridH;
  const uint32_t slot = AcquireBaseNormals(n);
  Vector3D* values = BaseNormalsOfSlot(slot);
  for (int64_t i = 0; i < n; ++i) values[i] = r.Samples[i].Normal;
  r.SetBaseNormalSlot(slot);
  return values;
}

void KeepMovedBaseNormal(FaceRecord& r, int32_t i, const Vector3D& before) { SplitBaseNormals(r)[i] = before; }

void JoinBaseNormals(FaceRecord& r) {
  ReleaseBaseNormals(r.BaseNormalSlot());
  r.SetBaseNormalSlot(0);
}

void ReleaseSamplesOf(FaceRecord& r) {
  ReleaseFaceSamples(r.Samples);
  r.Samples = nullptr;
  JoinBaseNormals(r);
}

void JoinEqualBaseNormals(FaceRecord& r) {
  if (!r.BaseNormalSlot() || !r.Samples) return;
  const Vector3D* values = BaseNormalsOfSlot(r.BaseNormalSlot());
  const int64_t n = int64_t(r.GridW) * r.GridH;
  for (int64_t i = 0; i < n; ++i)
    if (std::memcmp(&values[i], &r.Samples[i].Normal, sizeof(Vector3D)) != 0) return;
  JoinBaseNormals(r);
}
