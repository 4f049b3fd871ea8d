// The guarded allocator: rounding, guard words, refused frees and the block counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "uv_lscm/GuardedAlloc.h"

namespace {

// Collects the allocator's diagnostics for one test.
struct GuardedFixture : ::testing::Test {
  FILE* stream = std::tmpfile();
  // The counters cover the whole process, so each test compares against the values from its start
  // and not against zero.
  int32_t blocks = GuardedBlocksInUse();
  int32_t bytes = GuardedBytesInUse();
  void SetUp() override { GuardedSetErrorStream(stream); }
  void TearDown() override {
    // The allocator has to let go of the stream before it is closed, or a later message would go
    // to a closed file.
    GuardedSetErrorStream(nullptr);
    std::fclose(stream);
  }
  // A stream must be flushed or repositioned between writing and reading. Reading starts at the
  // beginning each time, so the result holds everything reported since the test began.
  std::string Messages() {
    std::fflush(stream);
    std::rewind(stream);
    std::string s;
    char buf[256];
    while (std::fgets(buf, sizeof buf, stream)) s += buf;
    return s;
  }
};

TEST_F(GuardedFixture, LengthsRoundUpToEight) {
  void* one = GuardedAlloc(1, "one");
  void* zero = GuardedAlloc(0, "zero");
  // A request for zero bytes still yields a live block: it adds one to the block count and nothing
  // to the byte count.
  ASSERT_TRUE(one && zero);
  EXPECT_EQ(GuardedLength(one), 8);
  EXPECT_EQ(GuardedLength(zero), 0);
  EXPECT_EQ(GuardedLength(nullptr), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(one) % 16, 0u);
  EXPECT_EQ(GuardedBlocksInUse(), blocks + 2);
  EXPECT_EQ(GuardedBytesInUse(), bytes + 8);
  EXPECT_EQ(GuardedFree(one), 0);
  EXPECT_EQ(GuardedFree(zero), 0);
  EXPECT_EQ(GuardedBlocksInUse(), blocks);
  EXPECT_EQ(GuardedBytesInUse(), bytes);
}

TEST_F(GuardedFixture, CallocZeroesAndDuplicateCopies) {
  auto* p = static_cast<uint8_t*>(GuardedCalloc(24, "zeroed"));
  ASSERT_TRUE(p);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(p[i], 0);
  // Non-zero content, so the comparison below can tell a real copy from a block that was merely
  // zeroed.
  std::memcpy(p, "abcdefgh", 8);
  auto* d = static_cast<uint8_t*>(MEM_dupallocN(p));
  ASSERT_TRUE(d);
  EXPECT_EQ(GuardedLength(d), 24);
  EXPECT_EQ(std::memcmp(d, p, 24), 0);
  void* empty = GuardedAlloc(0, "empty");
  // An empty block and a null pointer both give null, but only the empty block is checked for an
  // error message.
  EXPECT_EQ(MEM_dupallocN(empty), nullptr);
  EXPECT_NE(Messages().find("error: MEM_dupallocN with len==0 empty"), std::string::npos);
  EXPECT_EQ(MEM_dupallocN(nullptr), nullptr);
  GuardedFree(p);
  GuardedFree(d);
  GuardedFree(empty);
  EXPECT_EQ(GuardedBlocksInUse(), blocks);
}

TEST_F(GuardedFixture, OneByteOverTheEndIsReportedAsEndCorrupt) {
  // 16 is already a multiple of 8, so rounding adds no slack and index 16 lies directly behind the
  // user area.
  auto* p = static_cast<uint8_t*>(GuardedAlloc(16, "overrun"));
  ASSERT_TRUE(p);
  p[16] = 0x55;  // the first byte of the tail tag
  // Result 2 means the damage was reported and the block released all the same, so the count
  // drops.
  EXPECT_EQ(GuardedFree(p), 2);
  EXPECT_NE(Messages().find("Memoryblock overrun: end corrupt"), std::string::npos);
  EXPECT_EQ(GuardedBlocksInUse(), blocks);
  EXPECT_EQ(GuardedCheckLast(), nullptr);  // the damaged block left the list
}

TEST_F(GuardedFixture, SecondAndForeignFreesAreRefused) {
  void* p = GuardedAlloc(8, "twice");
  EXPECT_EQ(GuardedFree(p), 0);
  EXPECT_EQ(GuardedFree(p), -1);
  EXPECT_NE(Messages().find("Memoryblock twice: double free"), std::string::npos);
  int local = 0;
  EXPECT_EQ(GuardedFree(&local), -1);
  EXPECT_NE(Messages().find("Memoryblock free: pointer not in memlist"), std::string::npos);
  EXPECT_EQ(GuardedFree(nullptr), -1);
  EXPECT_NE(Messages().find("attempt to free NULL pointer"), std::string::npos);
  // One byte past an int is misaligned, which gets a different message from the aligned but
  // unknown address above.
  EXPECT_EQ(GuardedFree(reinterpret_cast<char*>(&local) + 1), -1);
  EXPECT_NE(Messages().find("attempt to free illegal pointer"), std::string::npos);
  EXPECT_EQ(GuardedBlocksInUse(), blocks);
}

TEST_F(GuardedFixture, DamagedHeaderIsRefusedAndUnlinked) {
  void* a = GuardedAlloc(8, "a");
  // The damaged block is allocated between two others, so taking it off the list must leave both
  // neighbours reachable and freeable.
  void* b = GuardedAlloc(8, "b");
  void* c = GuardedAlloc(8, "c");
  // The second tag sits in the four bytes before the user area.
  std::memset(static_cast<char*>(b) - 4, 0, 4);
  EXPECT_STREQ(GuardedCheckLast(), "Additional error in header");
  // The free is refused with -1, yet the block leaves the list and the count.
  EXPECT_EQ(GuardedFree(b), -1);
  EXPECT_NE(Messages().find("error in header"), std::string::npos);
  EXPECT_EQ(GuardedCheckLast(), nullptr);
  EXPECT_EQ(GuardedFree(a), 0);
  EXPECT_EQ(GuardedFree(c), 0);
  EXPECT_EQ(GuardedBlocksInUse(), blocks);
}

TEST_F(GuardedFixture, PrintBlocksListsLiveBlocksWithTheirLabels) {
  void* p = GuardedAlloc(12, "listed");
  GuardedPrintBlocks();
  // The listing shows the rounded length: 12 becomes 16.
  EXPECT_NE(Messages().find("listed len: 16 "), std::string::npos);
  GuardedFree(p);
}

}  // namespace
