/*
 * Pins down the exact behaviour of cList and of the cHashIndex it can carry for name lookup. The
 * list tests cover capacity arithmetic, clamping, what frees the buffer, copying, self-insertion
 * and the special uses as bit set and byte buffer. The index tests cover the key formulas, lazy
 * allocation and the chains that link entries sharing a bucket. Many expectations are exact
 * capacities or positions, so a change to the growth rule or to the link order shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "comms/cList.h"
#include "app_base/Utils.h"
#include "support/TestSupport.h"

using comms::cHashIndex;
using comms::cList;
using comms::cStr;

namespace {

std::vector<int> Items(const cList<int>& l) { return std::vector<int>(l.begin(), l.end()); }

// Uses grow step 32, so these short lists have spare capacity and the edits made to them need no
// new buffer.
cList<int> Of(std::initializer_list<int> v) {
  cList<int> l(32);
  for (int x : v) l.Add(x);
  return l;
}

TEST(CommsList, GrowthAddsTheGrowStepAndHalfTheOldCapacity) {
  cList<int> l(32);
  EXPECT_EQ(l.capacity, 0);
  EXPECT_EQ(l.items, nullptr);
  // Add returns the index of the last element it placed: 0 here, and 3 for the three copies added
  // further down. The capacity of 33 is the one slot asked for plus the step of 32 plus half of
  // the old 0.
  EXPECT_EQ(l.Add(7), 0);
  EXPECT_EQ(l.capacity, 33);
  l.Reserve(32);
  EXPECT_EQ(l.capacity, 33);  // below the capacity: nothing
  // A request equal to the capacity already grows the buffer; one below it, as above, does not.
  l.Reserve(33);
  EXPECT_EQ(l.capacity, 81);  // 33 + 32 + 33 / 2
  EXPECT_EQ(l.Add(8, 3), 3);
  EXPECT_EQ(Items(l), (std::vector<int>{7, 8, 8, 8}));
}

// The result is the index of the last copy inserted, after clamping: two copies at position 1
// occupy 1 and 2 and give 2, while position 50 in a list of three is clamped to 3. A copy count
// below one gives -1 and leaves the list alone.
TEST(CommsList, InsertClampsThePositionAndRefusesFewerThanOne) {
  struct Case {
    int position;
    int n;
    int result;
    std::vector<int> items;
  };
  const Case cases[] = {
      {-5, 1, 0, {9, 1, 2, 3}},
      {1, 2, 2, {1, 9, 9, 2, 3}},
      {3, 1, 3, {1, 2, 3, 9}},
      {50, 1, 3, {1, 2, 3, 9}},
      {1, 0, -1, {1, 2, 3}},
      {1, -2, -1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    cList<int> l = Of({1, 2, 3});
    EXPECT_EQ(l.Insert(c.position, 9, c.n), c.result) << c.position << "," << c.n;
    EXPECT_EQ(Items(l), c.items) << c.position << "," << c.n;
  }
  cList<int> empty(32);
  EXPECT_EQ(empty.Insert(0, 5, 0), -1);
  EXPECT_EQ(empty.count, 0);
}

// A range is removed whole or not at all. Position 2 with 3 elements would reach index 4 in a list
// of four, so nothing goes, not even the two that exist. Removing the full range empties the list
// but keeps its capacity, unlike Resize(0).
TEST(CommsList, RemoveAtOutOfRangeChangesNothing) {
  struct Case {
    int position, n;
    std::vector<int> items;
  };
  const Case cases[] = {
      {2, 3, {1, 2, 3, 4}}, {-1, 1, {1, 2, 3, 4}}, {1, 0, {1, 2, 3, 4}},
      {1, 2, {1, 4}},       {3, 1, {1, 2, 3}},     {0, 4, {}},
  };
  for (const Case& c : cases) {
    cList<int> l = Of({1, 2, 3, 4});
    int capacity = l.capacity;
    l.RemoveAt(c.position, c.n);
    EXPECT_EQ(Items(l), c.items) << c.position << "," << c.n;
    EXPECT_EQ(l.capacity, capacity);
  }
}

TEST(CommsList, ResizeToZeroFreesBufferAndIndexWhileClearKeepsThem) {
  cList<cStr> names(32);
  names.Add(cStr("a"));
  names.Add(cStr("b"));
  names.BuildHash(false);
  names.Clear();
  EXPECT_EQ(names.count, 0);
  EXPECT_NE(names.items, nullptr);
  EXPECT_NE(names.hashIndex, nullptr);
  // Resize(0) gives up the buffer and the index together but keeps the grow step, so the list can
  // be filled again as before.
  names.Resize(0);
  EXPECT_EQ(names.items, nullptr);
  EXPECT_EQ(names.hashIndex, nullptr);
  EXPECT_EQ(names.capacity, 0);
  EXPECT_EQ(names.growStep, 32);

  cList<int> l = Of({1, 2, 3, 4});
  // Resize sets the capacity exactly, without the grow step, and cuts off the elements beyond it.
  l.Resize(2);
  EXPECT_EQ(Items(l), (std::vector<int>{1, 2}));
  EXPECT_EQ(l.capacity, 2);
}

// Growing a list for filling keeps its elements and refuses to shrink it; the block it takes is released
// like any other (by Resize, by growing again, by the destructor), which the counting heap sees balanced.
TEST(CommsList, ResizeForFillKeepsTheElementsAndOnlyGrows) {
  // Taken before the inner scope opens and compared after it closes, so the destructors of both
  // lists have run by then.
  const int32_t live = GetLiveAllocationCount();
  {
    cList<int> l = Of({1, 2, 3});
    l.ResizeForFill(1000);
    EXPECT_EQ(l.capacity, 1000);
    EXPECT_EQ(Items(l), (std::vector<int>{1, 2, 3}));
    l.ResizeForFill(2);  // fewer than it holds: nothing changes
    EXPECT_EQ(l.capacity, 1000);
    // Writes past count directly, which is what the reserved room is for. The 997 values bring the
    // count to 1000, exactly the capacity, and count must be raised by hand or later calls would
    // not see them.
    for (int i = 4; i <= 1000; ++i) l.items[l.count++] = i;
    l.ResizeForFill(5000);
    EXPECT_EQ(l.count, 1000);
    EXPECT_EQ(l.items[999], 1000);
    // Resize may shrink a buffer that ResizeForFill made, here from 5000 to 1200, while the 1000
    // elements survive.
    l.Resize(1200);
    EXPECT_EQ(l.items[0], 1);
    EXPECT_EQ(l.items[999], 1000);

    cList<int> empty;
    empty.ResizeForFill(64);
    EXPECT_EQ(empty.capacity, 64);
    EXPECT_EQ(empty.Add(7), 0);
  }
  EXPECT_EQ(GetLiveAllocationCount(), live);
}

// Assignment replaces the target's elements, capacity and grow step. The index is left behind, so
// lookups in the copy search the elements until BuildHash is called on it.
TEST(CommsList, CopyKeepsCapacityAndGrowStepButNoIndex) {
  cList<cStr> src(8);
  src.Add(cStr("x"));
  src.Add(cStr(std::string(40, 'y').c_str()));
  src.BuildHash(true);
  cList<cStr> dst(32);
  dst.Add(cStr("old"));
  dst = src;
  EXPECT_EQ(dst.count, 2);
  EXPECT_EQ(dst.capacity, src.capacity);
  EXPECT_EQ(dst.growStep, 8);
  EXPECT_EQ(dst.hashIndex, nullptr);
  EXPECT_STREQ(dst[1].c_str(), std::string(40, 'y').c_str());
  // Differing pointers show that the copy has its own text, so changing or freeing one list cannot
  // disturb the other.
  EXPECT_NE(dst[1].c_str(), src[1].c_str());
}

TEST(CommsList, AppendingAnElementOfTheListItselfSurvivesGrowth) {
  // With a grow step of 0 the capacity is exactly 1 and the list is full after one Add, which
  // forces the next Add to replace the buffer.
  cList<cStr> l(0);
  l.Add(cStr(std::string(30, 'm').c_str()));
  ASSERT_EQ(l.capacity, 1);
  l.Add(l[0]);  // the buffer is replaced while the element is read
  // Harder than Add: the elements are shifted to make room at the front while the source is itself
  // one of them.
  l.Insert(0, l[1], 3);
  ASSERT_EQ(l.count, 5);
  for (const cStr& s : l) EXPECT_STREQ(s.c_str(), std::string(30, 'm').c_str());
}

TEST(CommsList, OutOfRangeIndexIsReportedAndAnswersElementZero) {
  // Discards reports left by earlier code, so the count of three below belongs to the two bad
  // indexes into l and the one into the empty list.
  testing_support::TakeAssertions();
  cList<int> l = Of({5, 6});
  EXPECT_EQ(l[7], 5);
  EXPECT_EQ(l[-1], 5);
  // There is no element 0 to fall back on, so a zero value is answered instead.
  cList<int> empty(32);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(testing_support::TakeAssertions().size(), 3u);
  EXPECT_EQ(l[1], 6);
  EXPECT_TRUE(testing_support::TakeAssertions().empty());
}

TEST(CommsList, BitSets) {
  cList<int32_t> bits(32);
  // Bit 100 is bit 4 of word 3, since 100 = 3 * 32 + 4. The list grows to four words and the
  // skipped ones must be zeroed, or stray bits would read as set.
  bits.SetBit(100, true);
  ASSERT_EQ(bits.count, 4);
  EXPECT_EQ(bits.items[0], 0);
  EXPECT_EQ(bits.items[1], 0);
  EXPECT_EQ(bits.items[2], 0);
  EXPECT_EQ(bits.items[3], 1 << 4);
  EXPECT_TRUE(bits.GetBit(100));
  EXPECT_FALSE(bits.GetBit(99));
  // Bit 200 would be in word 6, past the four stored; reading there answers false and does not
  // grow the list.
  EXPECT_FALSE(bits.GetBit(200));
  // The top bit of a word is the sign bit of int32_t, hence the comparison as unsigned.
  bits.SetBit(31, true);
  EXPECT_EQ(static_cast<uint32_t>(bits.items[0]), 0x80000000u);
  EXPECT_TRUE(bits.GetBit(31));
  bits.SetBit(100, false);
  EXPECT_EQ(bits.items[3], 0);
  EXPECT_EQ(bits.count, 4);
}

TEST(CommsList, ByteBuffers) {
  cList<comms::byte> b(32);
  const comms::byte abc[] = {'a', 'b', 'c'};
  b.Assign(abc, 3);
  EXPECT_EQ(b.count, 3);
  EXPECT_EQ(b.capacity, 3);
  const comms::byte xy[] = {'x', 'y'};
  // The positions are clamped as in Insert: "abc" becomes "axybc", then "axybcx" with 99 taken as
  // the end, then "yaxybcx" with -3 taken as 0. A null source inserts nothing, whatever its
  // length.
  b.InsertBytes(1, xy, 2);
  b.InsertBytes(99, xy, 1);
  b.InsertBytes(-3, xy + 1, 1);
  b.InsertBytes(0, nullptr, 4);
  EXPECT_EQ(std::string(b.begin(), b.end()), "yaxybcx");
  b.Assign(abc, 0);
  EXPECT_EQ(b.items, nullptr);
  EXPECT_EQ(b.count, 0);
}

TEST(CommsList, NameLookupWithAndWithoutAnIndex) {
  cList<cStr> names(32);
  for (const char* n : {"Alpha", "beta", "Gamma", "BETA", "delta"}) names.Add(cStr(n));
  // Without an index the lowest position wins.
  EXPECT_EQ(names.IndexOf("beta", true), 1);
  // The second argument says whether case is ignored. With false, "BETA" skips the "beta" at 1 and
  // matches the exact spelling at 3.
  EXPECT_EQ(names.IndexOf("BETA", false), 3);
  EXPECT_EQ(names.IndexOf("gamma", false), -1);
  EXPECT_EQ(names.IndexOf(nullptr, true), -1);
  // With one the walk meets later positions first.
  names.BuildHash(true);
  // Linking puts an entry at the head of its bucket, so of the two matches at 1 and 3 the later
  // one is met first. Code that relies on the first of several equal names gets another answer
  // once an index exists.
  EXPECT_EQ(names.IndexOf("beta", true), 3);
  EXPECT_EQ(names.IndexOf("gAmMa", true), 2);
  EXPECT_EQ(names.IndexOf("epsilon", true), -1);
  // A lookup by another case rule than the index was built with still compares by its own rule.
  EXPECT_EQ(names.IndexOf("beta", false), 1);
  EXPECT_EQ(names.IndexOf("gamma", false), -1);
}

TEST(CommsList, IndexSizes) {
  cList<cStr> small(32);
  for (int i = 0; i < 92; ++i) small.Add(comms::cStrf("k%d", i));
  small.BuildHash(true);
  EXPECT_EQ(small.hashIndex->bucketCount, 1024);
  EXPECT_EQ(small.hashIndex->chainSize, 1024);
  cList<cStr> big(32);
  for (int i = 0; i < 10000; ++i) big.Add(comms::cStrf("name%d", i));
  big.BuildHash(false);
  // 10000 names in 4096 buckets must share them, so the lookups below also exercise walking a
  // chain past names that do not match.
  EXPECT_EQ(big.hashIndex->bucketCount, 4096);
  for (int i : {0, 4321, 9999}) EXPECT_EQ(big.IndexOf(comms::cStrf("name%d", i).c_str(), false), i);
}

TEST(CommsHashIndex, TextKeys) {
  // A character's weight is 119 plus its position: 97 * 119 + 98 * 120 = 23303. The case-blind key
  // lowers letters first, so "AB" gives the same number there.
  EXPECT_EQ(comms::cStrHashKey("ab"), 97 * 119 + 98 * 120);
  EXPECT_EQ(comms::cStrHashKeyNoCase("AB"), 97 * 119 + 98 * 120);
  EXPECT_EQ(comms::cStrHashKey("AB"), 65 * 119 + 66 * 120);
  EXPECT_EQ(comms::cStrHashKey("\xFF"), -1 * 119);  // characters count as signed bytes
  EXPECT_EQ(comms::cStrHashKey(""), 0);
}

TEST(CommsHashIndex, PointKeysTruncateTowardZeroAndNeverMisbehave) {
  cHashIndex h;
  h.Init(16, 16);
  // The coordinates are cut to whole numbers, added and masked with the bucket count less one: 1 -
  // 2 + 3 = 2. In the next line both -0.9 become 0, not -1, which leaves 20 & 15 = 4.
  EXPECT_EQ(h.KeyOfPoint(1.7f, -2.2f, 3.9f), 2);
  EXPECT_EQ(h.KeyOfPoint(-0.9f, -0.9f, 20.5f), 20 & 15);
  EXPECT_EQ(h.KeyOfPointD(100.2, 0, 0), 100 & 15);
  struct Rec {
    int32_t dimension;
    double x, y, z;
  } r{3, 5.5, 6.5, -1.5};
  EXPECT_EQ(h.KeyOfPointD(r), 10);
  float nan = std::numeric_limits<float>::quiet_NaN();
  // These values do not fit an int, and C++ defines no result for converting them, so the test
  // asks just for a key within the 16 buckets.
  int k = h.KeyOfPoint(nan, 1e30f, -1e30f);
  EXPECT_GE(k, 0);
  EXPECT_LE(k, 15);
}

TEST(CommsHashIndex, LinkingAllocatesOnFirstUseAndGrowsTheChainBy1024) {
  cHashIndex h;
  // Init records the sizes and allocates nothing. Until the first Link the index points at a
  // shared sentinel whose entry reads -1, so lookups need no separate check for an empty index.
  h.Init(8, 4);
  EXPECT_FALSE(h.IsAllocated());
  EXPECT_EQ(h.First(3), -1);  // reads the shared sentinel
  EXPECT_EQ(h.Balance(), 100);
  h.Link(3, 0);
  EXPECT_TRUE(h.IsAllocated());
  h.Link(3, 2);
  // Entry 5000 lies beyond the chain of 4, which grows to the next multiple of 1024 that can hold
  // it, 5 * 1024 = 5120. The links made before must survive, as the walk 2, 0, -1 shows.
  h.Link(5, 5000);
  EXPECT_EQ(h.chainSize, 5120);
  EXPECT_EQ(h.First(3), 2);
  EXPECT_EQ(h.Next(2), 0);
  EXPECT_EQ(h.Next(0), -1);
  EXPECT_EQ(h.First(5), 5000);
  h.Free();
  EXPECT_FALSE(h.IsAllocated());
  EXPECT_EQ(h.buckets, &comms::cHashEmpty);
  EXPECT_EQ(h.First(3), -1);
}

TEST(CommsHashIndex, BalanceMeasuresHowEvenlyEntriesSpread) {
  cHashIndex even;
  even.Init(4, 4);
  // Keys 4 to 7 wrap around the four buckets, so bucket 0 holds entries 0 and 4, and so on.
  for (int i = 0; i < 8; ++i) even.Link(i, i);  // two per bucket
  EXPECT_EQ(even.Balance(), 100);
  cHashIndex lumped;
  lumped.Init(4, 4);
  for (int i = 0; i < 8; ++i) lumped.Link(0, i);  // all eight in one bucket
  // average 2: bucket 0 is off by 6 (error 5), the three empty buckets by 2 (error 1 each).
  EXPECT_EQ(lumped.Balance(), 100 - 8 * 100 / 8);
  cHashIndex one;
  one.Init(4, 4);
  // A deviation of one counts as no error, so a lone entry still scores 100.
  one.Link(1, 0);
  EXPECT_EQ(one.Balance(), 100);
}

}  // namespace
