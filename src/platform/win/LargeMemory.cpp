#include "platform/win/LargeMemory.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/ParallelFor.h"

namespace platform {

namespace {
constexpr size_t kLargePage = size_t(2) << 20;
}

void* AllocateLargeBuffer(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - 2 * kLargePage) return nullptr;
  // Large pages need a start on a large-page boundary: map one page more and give back the ends.
  const size_t size = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  const size_t mapped = size + kLargePage;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(p);
  const uintptr_t start = (base + kLargePage - 1) / kLargePage * kLargePage;
  if (start > base) munmap(p, start - base);
  if (base + mapped > start + size) munmap(reinterpret_cast<void*>(start + size), base + mapped - (start + size));
  void* buffer = reinterpret_cast<void*>(start);
#ifdef MADV_HUGEPAGE
  // Advice only: without large pages the buffer works with ordinary ones.
  madvise(buffer, size, MADV_HUGEPAGE);
#endif
  return buffer;
}

void AdviseLargePages(void* block, size_t bytes) {
  if (!block || bytes < kLargePageAdviceBytes) return;
  const uintptr_t base = reinterpret_cast<uintptr_t>(block);
  if (base > UINTPTR_MAX - bytes) return;
  const uintptr_t start = (base + kLargePage - 1) / kLargePage * kLargePage;
  const uintptr_t end = (base + bytes) / kLargePage * kLargePage;
#ifdef MADV_HUGEPAGE
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

void FreeLargeBuffer(void* buffer, size_t bytes) {
  if (!buffer || bytes == 0) return;
  munmap(buffer, (bytes + kLargePage - 1) / kLargePage * kLargePage);
}

void ReturnFreeHeapPages() { malloc_trim(0); }

void SettleWorkerHeaps() {
  // A request of this size is served from the heap (below the size the library maps on its own) and past the
  // small sizes: each one merges the heap's loose small blocks and sorts up to ten thousand freed blocks.
  constexpr size_t kRequest = 60000;
  constexpr int kRequests = 64;
  const int32_t workers = ParallelWorkerCount(kMostParallelWorkers);
  // One chunk a worker, each settling the heap of the thread that takes it: a thread waits (a little, in
  // case a worker does not come) for the others to take theirs, so no thread takes a second chunk while a
  // worker is still waking up. A thread that takes a second chunk anyway (a run done on the asking thread
  // alone, from inside another run's work) leaves it at once.
  std::atomic<int32_t> arrived{0};
  std::atomic<bool> settled[kMostParallelWorkers] = {};
  ParallelFor(workers, 1, workers, [&](int32_t worker, int32_t, int32_t) {
    if (settled[worker].exchange(true)) return;
    void* blocks[kRequests];
    for (void*& b : blocks) b = std::malloc(kRequest);
    for (void* b : blocks) std::free(b);
    arrived.fetch_add(1, std::memory_order_acq_rel);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    for (int32_t spins = 0;
         arrived.load(std::memory_order_acquire) < workers && std::chrono::steady_clock::now() < until;)
      WaitStep(spins);
  });
}

namespace {
constexpr const char* kHeapTunable = "glibc.malloc.hugetlb";
}  // namespace

std::string LargePageTunables(const char* hugePageMode, const char* tunables) {
  if (!hugePageMode || !std::strstr(hugePageMode, "[madvise]")) return {};
  if (tunables && std::strstr(tunables, kHeapTunable)) return {};
  std::string value = tunables && *tunables ? std::string(tunables) + ":" : std::string();
  return value + kHeapTunable + "=1";
}

void RestartWithLargePages(char** argv) {
  if (!argv || !argv[0]) return;
  // Read with the system's calls: nothing of the program is made yet.
  char mode[128] = {};
  const int file = ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
  if (file < 0) return;
  const ssize_t got = ::read(file, mode, sizeof(mode) - 1);
  ::close(file);
  if (got <= 0) return;
  const char* before = std::getenv("GLIBC_TUNABLES");
  const std::string kept = before ? before : "";
  const std::string value = LargePageTunables(mode, before);
  if (value.empty()) return;
  if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Not restarted: go on as started, with the environment as it was.
  if (before)
    setenv("GLIBC_TUNABLES", kept.c_str(), 1);
  else
    unsetenv("GLIBC_TUNABLES");
}

}  // namespace platform
