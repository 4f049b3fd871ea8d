// Large image buffers: every byte of odd sizes can be written and read back, and empty requests get none.
// The restart with large pages asks for them only where the system gives them on request, and never
// twice: a table of huge-page modes and tunables already set, and the running test itself (started
// through the same restart) holding the tunable when the system's mode asked for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
