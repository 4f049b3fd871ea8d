// Freeze values (see FreezeStore.h).
#include "model/FreezeStore.h"

#include <algorithm>

FreezeStore::Slot* FreezeStore::ChunkFor(int32_t face) {
  // The lock makes creation single: without it two threads could each make the table or the same
  // chunk, and values stored in the losing one would be lost.
  std::lock_guard<std::mutex> hold(making_);
  ChunkRef* table = table_.load(std::memory_order_acquire);
  if (!table) {
    table = new ChunkRef[size_t(kChunks)];
    for (int32_t c = 0; c < kChunks; ++c) table[c].store(nullptr, std::memory_order_relaxed);
    // Stored with release only after every entry is null, because Of and Take read the table
    // without the lock.
    table_.store(table, std::memory_order_release);
  }
  // The high bits pick the chunk and the low 14 bits the slot: face 20000 lies in chunk 1, slot
  // 3616.
  Slot* chunk = table[face >> kChunkBits].load(std::memory_order_acquire);
  if (!chunk) {
    chunk = new Slot[size_t(kChunk)];
    for (int32_t i = 0; i < kChunk; ++i) chunk[i].store(nullptr, std::memory_order_relaxed);
    table[face >> kChunkBits].store(chunk, std::memory_order_release);
  }
  return chunk;
}

float* FreezeStore::Make(int32_t face, int64_t count) {
  if (float* v = Of(face)) return v;
  // The trailing () zeroes the array before it is published, so no reader meets unset values.
  float* v = new float[size_t(std::max<int64_t>(count, 1))]();
  // Two threads may make the same face's values at once (a fill's runs of one face): the first array kept.
  float* none = nullptr;
  if (ChunkFor(face)[face & (kChunk - 1)].compare_exchange_strong(none, v, std::memory_order_acq_rel)) return v;
  delete[] v;
  // The failed exchange wrote the array already in the slot into `none`, so both threads return
  // the same one.
  return none;
}

// `values` must not be the array the face already holds, since the exchanged-out array is deleted.
// The null case goes through Drop, which makes no chunk.
void FreezeStore::Put(int32_t face, float* values) {
  if (!values) {
    Drop(face);
    return;
  }
  delete[] ChunkFor(face)[face & (kChunk - 1)].exchange(values, std::memory_order_acq_rel);
}

// The table and the chunk stay allocated for later writes; only Clear frees them.
float* FreezeStore::Take(int32_t face) {
  ChunkRef* table = table_.load(std::memory_order_acquire);
  if (!table || face < 0) return nullptr;
  Slot* chunk = table[face >> kChunkBits].load(std::memory_order_acquire);
  return chunk ? chunk[face & (kChunk - 1)].exchange(nullptr, std::memory_order_acq_rel) : nullptr;
}

void FreezeStore::Clear() {
  // Detaching the table first leaves the store empty and usable again, and a second Clear finds
  // nothing to free.
  ChunkRef* table = table_.exchange(nullptr, std::memory_order_acq_rel);
  if (!table) return;
  for (int32_t c = 0; c < kChunks; ++c) {
    Slot* chunk = table[c].load(std::memory_order_relaxed);
    if (!chunk) continue;
    for (int32_t i = 0; i < kChunk; ++i) delete[] chunk[i].load(std::memory_order_relaxed);
    delete[] chunk;
  }
  delete[] table;
}

// Only the table pointers change hands, so arrays keep their addresses but belong to the other
// store afterwards; each store keeps its own mutex.
void FreezeStore::Swap(FreezeStore& o) {
  ChunkRef* mine = table_.load(std::memory_order_relaxed);
  table_.store(o.table_.load(std::memory_order_relaxed), std::memory_order_release);
  o.table_.store(mine, std::memory_order_release);
}

int64_t FreezeStore::FacesHeld() const {
  const ChunkRef* table = table_.load(std::memory_order_acquire);
  if (!table) return 0;
  int64_t n = 0;
  for (int32_t c = 0; c < kChunks; ++c)
    if (const Slot* chunk = table[c].load(std::memory_order_relaxed))
      for (int32_t i = 0; i < kChunk; ++i) n += chunk[i].load(std::memory_order_relaxed) != nullptr;
  return n;
}
