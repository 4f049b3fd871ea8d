#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ClassEngine/pool.h"
#include "app_base/Utils.h"
#include "support/TestSupport.h"

namespace {

uint32_t MarkOf(const void* element) {
  uint32_t mark;
  std::memcpy(&mark, element, sizeof mark);
  return mark;
}

char* At(void* p) { return static_cast<char*>(p); }

}  // namespace

// Every size class hands out one 4096-byte block from its highest element down, then takes a new block.
TEST(StringPool, SizeClassesFillOneBlockTopDownThenTakeAnother) {
  struct Case {
    int32_t request, elementSize;
  } cases[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 128}, {128, 128}};
  for (const Case& c : cases) {
    auto pool = std::make_unique<StringPool>();
    const int32_t perBlock = 4096 / c.elementSize;
    char* first = At(pool->Alloc(c.request));
    char* blockStart = first - (perBlock - 1) * c.elementSize;
    char* previous = first;
    for (int32_t i = 1; i < perBlock; ++i) {
      char* next = At(pool->Alloc(c.request));
      ASSERT_EQ(previous - next, c.elementSize) << "request " << c.request << ", element " << i;
      previous = next;
    }
    EXPECT_EQ(previous, blockStart);
    char* overflow = At(pool->Alloc(c.request));  // element perBlock + 1: a second block
    EXPECT_TRUE(overflow < blockStart || overflow >= blockStart + 4096) << "request " << c.request;
    EXPECT_EQ(MarkOf(overflow), StringPool::kHandedOutMark);
  }
}

TEST(StringPool, ZeroIsNullAndLargeRequestsGoToTheHeap) {
  StringPool pool;
  EXPECT_EQ(pool.Alloc(0), nullptr);
  EXPECT_EQ(pool.Alloc(-4), nullptr);
  int32_t live = GetLiveAllocationCount();
  void* big = pool.Alloc(129);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(GetLiveAllocationCount(), live + 1);
  std::memset(big, 0xAB, 129);
  pool.Free(big, 129);
  EXPECT_EQ(GetLiveAllocationCount(), live);
  pool.Free(nullptr, 16);
}

TEST(StringPool, ReleasedElementIsHandedOutNextWithItsMark) {
  StringPool pool;
  void* a = pool.Alloc(8);
  std::memcpy(a, "text", 4);
  pool.Free(a, 5);
  EXPECT_EQ(MarkOf(a), StringPool::kFreedMark);
  void* b = pool.Alloc(7);
  EXPECT_EQ(b, a);
  EXPECT_EQ(MarkOf(b), StringPool::kHandedOutMark);
}

// A double release is reported once per process, and the element is never listed twice (it would go to two
// owners). Live data that merely holds the freed mark is released normally, without a report.
TEST(StringPool, DoubleReleaseIsReportedOnceAndNotListedTwice) {
  testing_support::TakeAssertions();
  StringPool pool;
  void* a = pool.Alloc(16);
  pool.Free(a, 16);
  pool.Free(a, 16);
  auto reports = testing_support::TakeAssertions();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].expression, "*A!='BAAD'");
  EXPECT_NE(reports[0].file.find("ClassEngine/pool"), std::string::npos);

  void* first = pool.Alloc(16);
  void* second = pool.Alloc(16);
  EXPECT_EQ(first, a);
  EXPECT_NE(second, a);

  StringPool other;  // the report flag is shared by every pool
  void* c = other.Alloc(8);
  other.Free(c, 8);
  other.Free(c, 8);
  EXPECT_TRUE(testing_support::TakeAssertions().empty());

  void* d = pool.Alloc(8);
  uint32_t look = StringPool::kFreedMark;
  std::memcpy(d, &look, 4);
  pool.Free(d, 8);
  EXPECT_EQ(pool.Alloc(8), d);
  EXPECT_TRUE(testing_support::TakeAssertions().empty());
}

TEST(StringPool, ReallocKeepsTheBlockWithinAClassAndMovesAcrossClasses) {
  StringPool pool;
  char* p = At(pool.Alloc(10));
  std::memcpy(p, "0123456789abcdef", 16);
  EXPECT_EQ(pool.Realloc(p, 10, 16), p);

  char* q = At(pool.Realloc(p, 16, 17));
  ASSERT_NE(q, p);
  EXPECT_EQ(std::memcmp(q, "0123456789abcdef", 16), 0);
  EXPECT_EQ(pool.Alloc(16), p);  // the old element is back on the 16-byte list

  char* big = At(pool.Realloc(q, 32, 300));
  EXPECT_EQ(std::memcmp(big, "0123456789abcdef", 16), 0);
  char* bigger = At(pool.Realloc(big, 300, 400));
  EXPECT_NE(bigger, big);
  EXPECT_EQ(std::memcmp(bigger, "0123456789abcdef", 16), 0);
  EXPECT_EQ(pool.Realloc(bigger, 400, 0), nullptr);
  EXPECT_NE(pool.Realloc(nullptr, 0, 5), nullptr);
}

TEST(StringPool, ProcessPoolIsCreatedOnce) {
  StringPool* pool = GetStringPool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(GetStringPool(), pool);
}
