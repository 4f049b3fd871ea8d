// Large image buffers: every byte of odd sizes can be written and read back, and empty requests get none.
// Settling the workers' heaps merges the small blocks freed there and keeps every block still held.
// The restart with large pages asks for them only where the system gives them on request, and never
// twice: a table of huge-page modes and tunables already set, and the running test itself (started
// through the same restart) holding the tunable when the system's mode asked for it.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ParallelFor.h"
#include "platform/win/LargeMemory.h"

namespace {

TEST(LargeMemoryTest, BuffersOfAnySizeHoldWhatIsWrittenToThem) {
  for (size_t bytes : {size_t(1), size_t(4096) + 3, (size_t(2) << 20) - 1, (size_t(5) << 20) + 17}) {
    auto* p = static_cast<uint8_t*>(platform::AllocateLargeBuffer(bytes));
    ASSERT_NE(p, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);  // whole cache lines for the workers' bands
    std::memset(p, 0x5a, bytes);
    EXPECT_EQ(p[0], 0x5a);
    EXPECT_EQ(p[bytes - 1], 0x5a);
    platform::FreeLargeBuffer(p, bytes);
  }
  EXPECT_EQ(platform::AllocateLargeBuffer(0), nullptr);
  EXPECT_EQ(platform::AllocateLargeBuffer(SIZE_MAX), nullptr);
  platform::FreeLargeBuffer(nullptr, 100);  // nothing to give back
}

// The advice on a heap block changes nothing of what it holds, wherever the block starts and however long
// it is (blocks without a whole large page inside get none), and nothing beside it.
TEST(LargeMemoryTest, AdviceOnHeapBlocksKeepsTheirBytes) {
  const size_t kPage = size_t(2) << 20;
  for (size_t bytes : {size_t(0), size_t(100), kPage - 1, kPage + 1, 3 * kPage + 4093, (size_t(9) << 20) + 5}) {
    for (size_t skew : {size_t(0), size_t(1), size_t(4096) + 7}) {
      std::vector<uint8_t> block(bytes + skew + 2);
      for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 131 + 7);
      platform::AdviseLargePages(block.data() + skew + 1, bytes);
      bool same = true;
      for (size_t i = 0; i < block.size(); ++i) same = same && block[i] == uint8_t(i * 131 + 7);
      EXPECT_TRUE(same) << bytes << " bytes from " << skew + 1;
      // Written again after the advice, the block holds the new bytes.
      std::memset(block.data() + skew + 1, 0xa5, bytes);
      EXPECT_EQ(block[skew], uint8_t(skew * 131 + 7));
      if (bytes > 0) EXPECT_EQ(block[skew + bytes], 0xa5);
      EXPECT_EQ(block[skew + bytes + 1], uint8_t((skew + bytes + 1) * 131 + 7));
    }
  }
  platform::AdviseLargePages(nullptr, size_t(8) << 20);  // nothing to advise
}

struct TunablesCase {
  const char* mode;
  const char* tunables;
  const char* expected;
};

// The bytes the threads' own heaps (every heap but the process's first) hold in freed small blocks not merged
// yet: the C library's "fast" free blocks.
size_t LooseHeapBytes() {
  char* text = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&text, &length);
  if (!out) return 0;
  malloc_info(0, out);
  std::fclose(out);
  const std::string info(text, length);
  std::free(text);
  // <heap nr="N"> ... <total type="fast" count="C" size="BYTES"/> ... </heap>, then the process's totals.
  size_t total = 0;
  for (size_t at = 0; (at = info.find("<heap nr=\"", at)) != std::string::npos;) {
    const int nr = std::atoi(info.c_str() + at + 10);
    const size_t end = info.find("</heap>", at);
    const size_t fast = info.find("<total type=\"fast\"", at);
    at = end == std::string::npos ? info.size() : end;
    if (nr == 0 || fast == std::string::npos || fast > at) continue;
    const size_t size = info.find("size=\"", fast);
    if (size != std::string::npos) total += std::strtoull(info.c_str() + size + 6, nullptr, 10);
  }
  return total;
}

// Small blocks made on the workers and freed elsewhere (a stroke's backups, freed as its undo record is
// written) lie loose in the workers' heaps until the settling merges them there; the blocks still held keep
// their bytes.
TEST(LargeMemoryTest, SettlingMergesTheWorkersFreedBlocksAndKeepsTheHeldOnes) {
  const int32_t workers = platform::ParallelWorkerCount(platform::kMostParallelWorkers);
  if (workers < 2) GTEST_SKIP() << "one processor: no worker heaps";
  // Many chunks of blocks, so every worker makes some.
  constexpr int32_t kBlocks = 2000, kChunks = 64;
  std::vector<uint8_t*> blocks(size_t(kChunks) * kBlocks);
  platform::ParallelFor(kChunks, 1, workers, [&](int32_t, int32_t begin, int32_t) {
    for (int32_t i = 0; i < kBlocks; ++i) {
      auto* b = static_cast<uint8_t*>(std::malloc(48));
      std::memset(b, uint8_t(i), 48);
      blocks[size_t(begin) * kBlocks + size_t(i)] = b;
    }
  });
  for (size_t i = 0; i < blocks.size(); i += 2) std::free(blocks[i]);
  const size_t loose = LooseHeapBytes();
  if (loose == 0) GTEST_SKIP() << "no worker's heap holds the freed blocks (no worker took part, or another allocator)";
  // A worker the system keeps from coming for a while leaves its heap to the next settling.
  for (int attempt = 0; attempt < 5 && LooseHeapBytes() >= loose / 2; ++attempt) platform::SettleWorkerHeaps();
  EXPECT_LT(LooseHeapBytes(), loose / 2);
  for (size_t i = 1; i < blocks.size(); i += 2) {
    EXPECT_EQ(blocks[i][0], uint8_t(i % kBlocks)) << i;
    EXPECT_EQ(blocks[i][47], uint8_t(i % kBlocks)) << i;
    std::free(blocks[i]);
  }
}

TEST(LargePagesTest, RestartsOnlyWhereLargePagesAreOnRequestAndNotAskedYet) {
  const TunablesCase cases[] = {
      {"always [madvise] never\n", nullptr, "glibc.malloc.hugetlb=1"},
      {"always [madvise] never\n", "", "glibc.malloc.hugetlb=1"},
      // Other tunables are kept.
      {"always [madvise] never\n", "glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      // Set already, either way: no restart (and so no restart loop).
      {"always [madvise] never\n", "glibc.malloc.hugetlb=1", ""},
      {"always [madvise] never\n", "glibc.malloc.hugetlb=0", ""},
      {"always [madvise] never\n", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0", ""},
      // Every process has them anyway, or none may.
      {"[always] madvise never\n", nullptr, ""},
      {"always madvise [never]\n", nullptr, ""},
      // No such system setting.
      {nullptr, nullptr, ""},
  };
  for (const TunablesCase& c : cases)
    EXPECT_EQ(platform::LargePageTunables(c.mode, c.tunables), c.expected)
        << (c.mode ? c.mode : "(none)") << " / " << (c.tunables ? c.tunables : "(unset)");
}

TEST(LargePagesTest, TheRestartedProcessHoldsTheTunable) {
  std::ifstream modeFile("/sys/kernel/mm/transparent_hugepage/enabled");
  if (!modeFile) GTEST_SKIP() << "the system has no huge-page setting";
  const std::string mode((std::istreambuf_iterator<char>(modeFile)), std::istreambuf_iterator<char>());
  if (mode.find("[madvise]") == std::string::npos) GTEST_SKIP() << "huge pages are not given on request here";
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  ASSERT_NE(tunables, nullptr);
  EXPECT_NE(std::string(tunables).find("glibc.malloc.hugetlb="), std::string::npos) << tunables;
}

}  // namespace
