/*
 * Replaces the global new and delete with malloc and free plus an atomic count of blocks. The
 * plain, array, nothrow and sized operators all end in the same pair of functions, so the count
 * covers them alike.
 */
#include "app/Utils.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Constant-initialized, so it is ready before static constructors in other files allocate. Relaxed
// order is enough because no other data is published through it.
std::atomic<int32_t> g_liveAllocations{0};
std::atomic<int32_t> g_allocatedBytes{0};
}  // namespace

void* CountingNew(size_t size) {
  g_liveAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which operator new would turn into bad_alloc; asking for one byte
  // avoids that.
  return std::malloc(size ? size : 1);
}

void CountingDelete(void* block) {
  // Deleting null is legal and frees nothing, so it must leave before the count drops.
  if (!block) return;
  g_liveAllocations.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

int32_t GetLiveAllocationCount() { return g_liveAllocations.load(std::memory_order_relaxed); }
int32_t GetAllocatedBytes() { return g_allocatedBytes.load(std::memory_order_relaxed); }

// The global allocation operators. The plain forms report exhaustion as the language requires (bad_alloc);
// the nothrow forms answer null, as CountingNew does.
void* operator new(size_t size) {
  if (void* p = CountingNew(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = CountingNew(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountingNew(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountingNew(size); }
void operator delete(void* p) noexcept { CountingDelete(p); }
void operator delete[](void* p) noexcept { CountingDelete(p); }
// The size is ignored, as free needs only the pointer.
void operator delete(void* p, size_t) noexcept { CountingDelete(p); }
void operator delete[](void* p, size_t) noexcept { CountingDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountingDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountingDelete(p); }
