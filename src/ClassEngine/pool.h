// StringPool: the class engine's small-block allocator.
//
// Five size classes of 8, 16, 32, 64 and 128 bytes, each carved from 4096-byte blocks of the heap and handed
// out through a free list (the last freed element goes out first). Requests above 128 bytes go straight to
// the heap. There is no header per block: the caller states a block's size when it releases or resizes it,
// and that size picks the class again. Blocks held by a class are never returned to the heap while the pool
// lives; a class only grows.
//
// Element marks, written over an element's first four bytes: 0x464F4F44 ("DOOF" in memory) when handed
// out, 0x42414144 ("DAAB") when taken back. A release that finds an element already marked free and on its
// free list is a double release: it is reported (once per process) and the element is not listed twice.
//
// Not thread-safe: every pool and everything that draws from it is used from one thread.
#pragma once
#include <cstdint>

#include "ClassEngine/DynArray.h"

struct PoolClass {
  int32_t size = 0;      // element size in bytes
  int32_t perBlock = 0;  // elements per 4096-byte block
  DynArray<char*, 15> blocks;
  DynArray<char*, 15> free;
};

class StringPool {
 public:
  static constexpr int32_t kBlockBytes = 4096;
  static constexpr int32_t kLargestClass = 128;
  static constexpr uint32_t kHandedOutMark = 0x464F4F44;
  static constexpr uint32_t kFreedMark = 0x42414144;

  StringPool();
  // Returns every block of every class to the heap.
  ~StringPool();
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;

  // A block of at least `size` bytes; null for a size of 0 or less.
  void* Alloc(int32_t size);
  // Takes back a block allocated with `size`; null is ignored.
  void Free(void* block, int32_t size);
  // A block of newSize bytes holding the old content up to the smaller size. The block stays where it is
  // when both sizes fall into the same class; a new size of 0 releases the block and returns null.
  void* Realloc(void* block, int32_t oldSize, int32_t newSize);

 private:
  void Setup();
  void ReleaseBlocks(PoolClass& c);
  // Index of the class serving `size` (1..128), -1 for sizes that no class serves.
  static int ClassOf(int32_t size);

  PoolClass classes_[5];
  uint8_t initialized_ = 0;
};

// The process-wide pool, created on first use and kept until the process ends.
StringPool* GetStringPool();
