#include "app_base/Utils.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/stack/CallStack.h"
#include "platform/win/LargeMemory.h"
#include "platform/win/Assert.h"

namespace {
std::atomic<int32_t> g_liveAllocations{0};
std::atomic<int32_t> g_allocatedBytes{0};
}  // namespace

void* CountingNew(size_t size) {
#ifdef MORVANE_GUARDED_HEAP
  return GuardedNew(size);
#else
  g_liveAllocations.fetch_add(1, std::memory_order_relaxed);
  void* block = std::malloc(size ? size : 1);
  // A failed allocation is no live block.
  if (!block) g_liveAllocations.fetch_sub(1, std::memory_order_relaxed);
  // The model's tables and buffers run to hundreds of megabytes, most of them filled once as soon as they
  // are made: in large pages that first fill costs a small fraction of what it costs in ordinary pages.
  if (block) platform::AdviseLargePages(block, size);
  return block;
#endif
}

void CountingDelete(void* block) {
#ifdef MORVANE_GUARDED_HEAP
  GuardedDelete(block);
#else
  if (!block) return;
  g_liveAllocations.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
#endif
}

int32_t GetLiveAllocationCount() { return g_liveAllocations.load(std::memory_order_relaxed); }
int32_t GetAllocatedBytes() { return g_allocatedBytes.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------------------------------------
// Guard-word mode

namespace {

// Room before the caller's bytes: the header words sit at its end, so the caller's bytes keep the alignment
// malloc gives.
constexpr size_t kHeaderRoom = 16;
static_assert(kHeaderRoom >= alignof(std::max_align_t) && kHeaderRoom % alignof(std::max_align_t) == 0);
// Guard, size and trailer words of a guarded block: what the allocated-bytes total adds per block.
constexpr int32_t kGuardOverhead = 12;
// Largest request whose size, and size plus overhead, fit the signed 32-bit counters.
constexpr size_t kLargestGuarded = static_cast<size_t>(INT32_MAX) - kGuardOverhead;

uint32_t LoadWord(const void* at) {
  uint32_t w;
  std::memcpy(&w, at, sizeof w);
  return w;
}
void StoreWord(void* at, uint32_t w) { std::memcpy(at, &w, sizeof w); }

unsigned char* Bytes(void* p) { return static_cast<unsigned char*>(p); }

// The tracking table. Worker threads allocate too: a slot is claimed atomically before it is filled, and
// address and size are atomics so that a release on another thread sees a whole entry or none.
struct TrackSlot {
  std::atomic<void*> address{nullptr};
  std::atomic<int32_t> size{0};
  void* stack[kTrackedStackDepth] = {};
};
TrackSlot g_table[kTrackedAllocations];
std::atomic<int32_t> g_tracked{0};
// Stands in for the fill count while the leak report formats addresses, so that the symbol lookup's own
// allocations are neither tracked nor untracked.
constexpr int32_t kTrackingSuspended = 10000000;

std::atomic<bool> g_leaksRequested{false};

}  // namespace

void* GuardedNew(size_t size) {
  if (g_leaksRequested.exchange(false)) WriteLeaksReport();
  if (size > kLargestGuarded) return nullptr;
  g_liveAllocations.fetch_add(1, std::memory_order_relaxed);
  void* raw = std::malloc(kHeaderRoom + size + sizeof(uint32_t));
  if (!raw) {
    g_liveAllocations.fetch_sub(1, std::memory_order_relaxed);
    return nullptr;
  }
  unsigned char* p = Bytes(raw) + kHeaderRoom;
  StoreWord(p - 8, kGuardWord);
  StoreWord(p - 4, static_cast<uint32_t>(size));
  StoreWord(p + size, kTrailerWord);
  TrackAllocation(p, static_cast<int32_t>(size));
  g_allocatedBytes.fetch_add(static_cast<int32_t>(size) + kGuardOverhead, std::memory_order_relaxed);
  return p;
}

void* ReleaseGuardedBlock(void* block) {
  if (!block) return nullptr;
  unsigned char* p = Bytes(block);
  if (LoadWord(p - 8) != kGuardWord) {
    // Released before or never guarded: its size word cannot be trusted and freeing it again would
    // corrupt the heap, so the block is left alone.
    platform::ReportAssertion("p[-2]==0xFFAACCDD", __FILE__, __LINE__);
    return nullptr;
  }
  g_liveAllocations.fetch_sub(1, std::memory_order_relaxed);
  uint32_t size = LoadWord(p - 4);
  g_allocatedBytes.fetch_sub(static_cast<int32_t>(size) + kGuardOverhead, std::memory_order_relaxed);
  if (LoadWord(p + size) != kTrailerWord)
    platform::ReportAssertion("*((DWORD*)(((BYTE*)Ptr)+sz))==0xFEDADAEF", __FILE__, __LINE__);
  StoreWord(p - 8, kFreedGuardWord);
  UntrackAllocation(block);
  return p - kHeaderRoom;
}

void GuardedDelete(void* block) {
  if (void* raw = ReleaseGuardedBlock(block)) std::free(raw);
}

void TrackAllocation(void* address, int32_t size) {
  int32_t slot = g_tracked.load();
  do {
    if (slot >= kTrackedAllocations) return;
  } while (!g_tracked.compare_exchange_weak(slot, slot + 1));
  TrackSlot& e = g_table[slot];
  void* stack[kTrackedStackDepth] = {};
  platform::CaptureCallStack(stack, kTrackedStackDepth);
  std::memcpy(e.stack, stack, sizeof stack);
  e.size.store(size);
  e.address.store(address);
}

void UntrackAllocation(void* address) {
  int32_t filled = g_tracked.load();
  if (filled >= kTrackedAllocations || !address) return;
  for (int32_t i = 0; i < filled; ++i) {
    void* expected = address;
    if (g_table[i].address.compare_exchange_strong(expected, nullptr)) g_table[i].size.store(-g_table[i].size.load());
  }
}

int32_t GetTrackedCount() {
  int32_t n = g_tracked.load();
  return n > kTrackedAllocations ? kTrackedAllocations : n;
}

TrackedAllocation GetTrackedAllocation(int32_t index) {
  TrackedAllocation out{};
  if (index < 0 || index >= GetTrackedCount()) return out;
  const TrackSlot& e = g_table[index];
  out.Address = e.address.load();
  out.Size = e.size.load();
  std::memcpy(out.Stack, e.stack, sizeof out.Stack);
  return out;
}

void ResetAllocationTracking() {
  g_tracked.store(0);
  for (TrackSlot& e : g_table) {
    e.address.store(nullptr);
    e.size.store(0);
    std::memset(e.stack, 0, sizeof e.stack);
  }
}

void WriteLeaksReport() {
  std::remove("leaks.txt");
  int32_t count = GetTrackedCount();
  for (int32_t i = 0; i < count; ++i) {
    int32_t size = g_table[i].size.load();
    if (size <= 0) continue;
    std::FILE* f = std::fopen("leaks.txt", "a");
    if (!f) continue;
    std::fprintf(f, "-----------\n%d bytes\n", size);
    for (void* address : g_table[i].stack) {
      int32_t saved = g_tracked.exchange(kTrackingSuspended);
      {
        std::string line = platform::FormatCodeAddress(address);
        std::fprintf(f, "%s\n", line.c_str());
      }
      g_tracked.store(saved);
    }
    std::fclose(f);
  }
}

void RequestLeaksReport() { g_leaksRequested.store(true); }

void* CheckedRealloc(void* block, size_t size) {
  if (!block) {
    if (size > SIZE_MAX - kHeaderRoom) return nullptr;
    g_liveAllocations.fetch_add(1, std::memory_order_relaxed);
    void* raw = std::malloc(kHeaderRoom + size);
    if (!raw) {
      g_liveAllocations.fetch_sub(1, std::memory_order_relaxed);
      return nullptr;
    }
    unsigned char* p = Bytes(raw) + kHeaderRoom;
    StoreWord(p - 4, kGuardWord);
    return p;
  }
  unsigned char* p = Bytes(block);
  if (LoadWord(p - 4) != kGuardWord) {
    platform::ReportAssertion("p[-1]==0xFFAACCDD", __FILE__, __LINE__);
    return nullptr;
  }
  if (size > SIZE_MAX - kHeaderRoom) return nullptr;
  StoreWord(p - 4, kMovedGuardWord);
  void* raw = std::realloc(p - kHeaderRoom, kHeaderRoom + size);
  if (!raw) {
    StoreWord(p - 4, kGuardWord);  // the old block is still the caller's
    return nullptr;
  }
  unsigned char* q = Bytes(raw) + kHeaderRoom;
  StoreWord(q - 4, kGuardWord);
  return q;
}

void CheckedFree(void* block) {
  if (!block) return;
  unsigned char* p = Bytes(block);
  if (LoadWord(p - 4) != kGuardWord) {
    platform::ReportAssertion("p[-1]==0xFFAACCDD", __FILE__, __LINE__);
    return;
  }
  StoreWord(p - 4, kFreedGuardWord);
  g_liveAllocations.fetch_sub(1, std::memory_order_relaxed);
  std::free(p - kHeaderRoom);
}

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
void operator delete(void* p, size_t) noexcept { CountingDelete(p); }
void operator delete[](void* p, size_t) noexcept { CountingDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountingDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountingDelete(p); }
