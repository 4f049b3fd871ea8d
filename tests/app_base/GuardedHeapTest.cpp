/*
 * Checks the guarded heap, which surrounds blocks with marker words, counts them, records early
 * allocations in a table and writes the live ones to leaks.txt. A damaged block shows up as a
 * recorded assertion, which the tests collect with TakeAssertions. The counters, the table and the
 * recorded assertions outlive a single test, so the fixture resets the table and drops old
 * assertions, while counter checks are relative to a starting value. The CheckedRealloc tests
 * cover a second kind of block with one guard word, and the last test covers a failed plain
 * allocation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_base/Utils.h"
#include "support/TestSupport.h"

namespace {

using testing_support::ChangeDir;
using testing_support::ScratchDir;
using testing_support::TakeAssertions;

// Copies the bytes because an offset such as 10 is not aligned for a 32-bit read.
uint32_t WordAt(const void* p, std::ptrdiff_t offset) {
  uint32_t w;
  std::memcpy(&w, static_cast<const unsigned char*>(p) + offset, sizeof w);
  return w;
}
void PutWord(void* p, std::ptrdiff_t offset, uint32_t w) {
  std::memcpy(static_cast<unsigned char*>(p) + offset, &w, sizeof w);
}

class GuardedHeap : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAllocationTracking();
    // Taking the assertions also empties the record, so the result can be dropped here and later
    // checks see this test's own reports.
    TakeAssertions();
  }
  void TearDown() override { ResetAllocationTracking(); }
};

TEST_F(GuardedHeap, BlockIsWrappedInGuardAndTrailerWords) {
  int32_t live = GetLiveAllocationCount();
  int32_t bytes = GetAllocatedBytes();
  void* p = GuardedNew(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
  EXPECT_EQ(WordAt(p, -8), 0xFFAACCDDu);
  EXPECT_EQ(WordAt(p, -4), 10u);
  EXPECT_EQ(WordAt(p, 10), 0xFEDADAEFu);
  EXPECT_EQ(GetLiveAllocationCount(), live + 1);
  // The 10 requested bytes plus three 4-byte words, guard, size and trailer, make 22.
  EXPECT_EQ(GetAllocatedBytes(), bytes + 22);
  std::memset(p, 0x5A, 10);  // the caller's bytes are all its own
  GuardedDelete(p);
  EXPECT_EQ(GetLiveAllocationCount(), live);
  EXPECT_EQ(GetAllocatedBytes(), bytes);
  EXPECT_TRUE(TakeAssertions().empty());
  GuardedDelete(nullptr);
  EXPECT_EQ(GetLiveAllocationCount(), live);
}

TEST_F(GuardedHeap, OverwrittenTrailerIsReportedOnRelease) {
  void* p = GuardedNew(16);
  ASSERT_NE(p, nullptr);
  // The 17th byte lands on the first byte of the trailer, which is enough to make the whole-word
  // comparison fail.
  std::memset(p, 0, 17);  // one byte too many
  GuardedDelete(p);
  auto reports = TakeAssertions();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].expression, "*((DWORD*)(((BYTE*)Ptr)+sz))==0xFEDADAEF");
  EXPECT_NE(reports[0].file.find("Utils"), std::string::npos) << reports[0].file;
}

TEST_F(GuardedHeap, SecondReleaseIsReportedAndLeavesTheBlockAlone) {
  int32_t live = GetLiveAllocationCount();
  int32_t bytes = GetAllocatedBytes();
  void* p = GuardedNew(8);
  ASSERT_NE(p, nullptr);
  // The checking half of the release, twice: the block stays allocated so the test can look at it.
  void* raw = ReleaseGuardedBlock(p);
  ASSERT_NE(raw, nullptr);
  // The first release changes the guard from 0xFFAACCDD to 0xAABBCCDD, and that changed word is
  // how a second release is recognised.
  EXPECT_EQ(WordAt(p, -8), 0xAABBCCDDu);
  EXPECT_TRUE(TakeAssertions().empty());
  EXPECT_EQ(ReleaseGuardedBlock(p), nullptr);
  {
    auto reports = TakeAssertions();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].expression, "p[-2]==0xFFAACCDD");
  }
  // Counted down once only.
  EXPECT_EQ(GetLiveAllocationCount(), live);
  EXPECT_EQ(GetAllocatedBytes(), bytes);
  // The release hands back the start of the underlying block, which lies before p, and leaves
  // freeing it to the caller.
  std::free(raw);
}

TEST_F(GuardedHeap, TableKeepsTheFirstTwentyAllocations) {
  std::vector<void*> more;
  // Room is taken up front so that push_back never allocates between the guarded blocks, which
  // could take a table slot.
  more.reserve(19);
  ResetAllocationTracking();  // a build whose every allocation is guarded has tracked the vector
  void* first = GuardedNew(24);
  void* second = GuardedNew(40);
  GuardedDelete(first);
  ASSERT_EQ(GetTrackedCount(), 2);
  TrackedAllocation e0 = GetTrackedAllocation(0), e1 = GetTrackedAllocation(1);
  EXPECT_EQ(e0.Address, nullptr);
  // A released entry keeps its slot, with a null address and its size negated, so the count stays
  // at 2.
  EXPECT_EQ(e0.Size, -24);
  EXPECT_EQ(e1.Address, second);
  EXPECT_EQ(e1.Size, 40);
  EXPECT_NE(e1.Stack[0], nullptr);

  for (int i = 0; i < 19; ++i) more.push_back(GuardedNew(static_cast<size_t>(100 + i)));
  EXPECT_EQ(GetTrackedCount(), 20);
  // Slots 0 and 1 belong to first and second, so more[i] goes to slot i + 2 and more[17] fills the
  // last one, 19.
  EXPECT_EQ(GetTrackedAllocation(19).Address, more[17]);
  // The 21st allocation is not tracked, and once the table is full releases no longer change it.
  for (int i = 0; i < 20; ++i) EXPECT_NE(GetTrackedAllocation(i).Address, more[18]) << i;
  GuardedDelete(second);
  EXPECT_EQ(GetTrackedAllocation(1).Address, second);
  EXPECT_EQ(GetTrackedAllocation(1).Size, 40);
  for (void* p : more) GuardedDelete(p);
  EXPECT_TRUE(TakeAssertions().empty());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(GuardedHeap, LeakReportListsLiveTrackedBlocksWithTheirStacks) {
  ScratchDir dir;
  ChangeDir into(dir.path());
  dir.Write("leaks.txt", "a report of an earlier run\n");
  ResetAllocationTracking();
  // This block is in the table but already released, so it must not count as a leak.
  GuardedDelete(GuardedNew(24));
  // Nothing live: the old report is removed and none written.
  WriteLeaksReport();
  EXPECT_FALSE(std::filesystem::exists(dir / "leaks.txt"));

  void* kept = GuardedNew(40);
  int32_t tracked = GetTrackedCount();
  WriteLeaksReport();
  EXPECT_EQ(GetTrackedCount(), tracked) << "the report's own allocations are not tracked";
  // One block: the separator, its size, then its 20 return addresses.
  std::vector<std::string> lines = Lines(dir.Read("leaks.txt"));
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], "-----------");
  EXPECT_EQ(lines[1], "40 bytes");
  for (size_t i = 2; i < lines.size(); ++i) {
    ASSERT_GE(lines[i].size(), 8u) << i;
    // The first character that is not an upper-case hex digit must be the first space, so the line
    // starts with an address. A line holding only the address passes too, as both searches then
    // find nothing.
    EXPECT_EQ(lines[i].find_first_not_of("0123456789ABCDEF"), lines[i].find(' ')) << lines[i];
  }
  GuardedDelete(kept);
}

TEST_F(GuardedHeap, RequestedReportIsWrittenByTheNextAllocation) {
  ScratchDir dir;
  ChangeDir into(dir.path());
  ResetAllocationTracking();
  void* kept = GuardedNew(12);
  RequestLeaksReport();
  void* next = GuardedNew(1);
  std::vector<std::string> lines = Lines(dir.Read("leaks.txt"));
  // 22 lines are a single block's entry, so the report was written without the 1-byte block whose
  // allocation triggered it.
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[1], "12 bytes");
  std::filesystem::remove(dir / "leaks.txt");
  GuardedDelete(GuardedNew(1));  // asked once only
  EXPECT_FALSE(std::filesystem::exists(dir / "leaks.txt"));
  GuardedDelete(next);
  GuardedDelete(kept);
}

TEST_F(GuardedHeap, CountersStayExactUnderWorkerThreads) {
  int32_t live = GetLiveAllocationCount();
  int32_t bytes = GetAllocatedBytes();
  {
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
      workers.emplace_back([t] {
        // Sizes run from 1 to 64, and adding t gives the threads different sizes at the same step.
        for (int i = 0; i < 5000; ++i) GuardedDelete(GuardedNew(static_cast<size_t>(1 + (i + t) % 64)));
      });
    for (auto& w : workers) w.join();
  }
  EXPECT_EQ(GetLiveAllocationCount(), live);
  EXPECT_EQ(GetAllocatedBytes(), bytes);
  // Released entries keep their slots, so the table is full although none of the 20000 blocks is
  // live.
  EXPECT_EQ(GetTrackedCount(), 20);
  EXPECT_TRUE(TakeAssertions().empty());
}

TEST_F(GuardedHeap, OversizedRequestFailsWithoutCounting) {
  int32_t live = GetLiveAllocationCount();
  // 2 to the power 32 is one more than the 32-bit size word in front of a block can hold.
  EXPECT_EQ(GuardedNew(size_t{1} << 32), nullptr);
  EXPECT_EQ(GetLiveAllocationCount(), live);
  EXPECT_EQ(GetTrackedCount(), 0);
}

TEST(CheckedRealloc, GrowsKeepingContentsBehindOneGuardWord) {
  // These tests run without the fixture, so they drop earlier assertions themselves.
  TakeAssertions();
  int32_t live = GetLiveAllocationCount();
  char* p = static_cast<char*>(CheckedRealloc(nullptr, 8));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(WordAt(p, -4), 0xFFAACCDDu);
  EXPECT_EQ(GetLiveAllocationCount(), live + 1);
  std::memcpy(p, "abcdefg", 8);
  // The block may move, so from here on only q may be used.
  char* q = static_cast<char*>(CheckedRealloc(p, 1 << 20));
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q, "abcdefg");
  EXPECT_EQ(WordAt(q, -4), 0xFFAACCDDu);
  // A block grown twice is still a block of this kind.
  q = static_cast<char*>(CheckedRealloc(q, 16));
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q, "abcdefg");
  EXPECT_EQ(GetLiveAllocationCount(), live + 1);
  CheckedFree(q);
  EXPECT_EQ(GetLiveAllocationCount(), live);
  EXPECT_TRUE(TakeAssertions().empty());
}

TEST(CheckedRealloc, BrokenGuardIsReportedAndTheBlockKept) {
  TakeAssertions();
  char* p = static_cast<char*>(CheckedRealloc(nullptr, 8));
  ASSERT_NE(p, nullptr);
  PutWord(p, -4, 0x12345678);
  // A refused call returns null and neither frees nor moves the block, so p stays usable below.
  // Each of the two calls adds one report.
  EXPECT_EQ(CheckedRealloc(p, 64), nullptr);
  CheckedFree(p);
  auto reports = TakeAssertions();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].expression, "p[-1]==0xFFAACCDD");
  EXPECT_EQ(reports[1].expression, "p[-1]==0xFFAACCDD");
  EXPECT_EQ(WordAt(p, -4), 0x12345678u) << "left untouched";
  // With the guard restored the block is accepted again, so the test can release it.
  PutWord(p, -4, 0xFFAACCDD);
  CheckedFree(p);
  EXPECT_TRUE(TakeAssertions().empty());
}

TEST(CountingHeapFailure, FailedAllocationIsNotCounted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer ends the process on an impossible request";
#else
  int32_t live = GetLiveAllocationCount();
  // Being volatile, the size is not a constant the compiler can reason about when it builds the
  // call.
  volatile size_t huge = SIZE_MAX - 64;
  EXPECT_EQ(CountingNew(huge), nullptr);
  EXPECT_EQ(GetLiveAllocationCount(), live);
#endif
}

}  // namespace
