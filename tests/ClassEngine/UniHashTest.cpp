#include "ClassEngine/unihash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app_base/Utils.h"
#include "support/TestSupport.h"

namespace {

using testing_support::TakeAssertions;

// A small linear congruential sequence the random-operation tests draw from: pick(n) answers 0 .. n - 1,
// the same numbers from the same seed on every machine.
struct SeededPick {
  uint32_t seed;
  int shift = 8;
  uint32_t operator()(uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> shift) % n;
  }
};

// A key's element indices in walk order (the cursor's).
template <class H, class K>
std::vector<int32_t> KeyWalk(H& h, const K& k) {
  std::vector<int32_t> out;
  typename H::Cursor c;
  h.FindFirst(k, c);
  for (int32_t i; (i = h.NextIndex(c)) >= 0;) out.push_back(i);
  return out;
}
// A pair-keyed table in whole-table order: each entry's key numbers, value and element index.
template <class H>
std::vector<std::array<int64_t, 4>> PairWalk(H& h) {
  std::vector<std::array<int64_t, 4>> out;
  typename H::Cursor c;
  h.FindAll(c);
  for (int32_t i; (i = h.NextIndex(c)) >= 0;) {
    const UniKey2<> k = h.GetElement(i)->key;
    out.push_back({k.k1, k.k2, int64_t(h.GetElement(i)->value), i});
  }
  return out;
}
// One of the editing operations two tables of different forms are driven through (op 0 .. 69: add,
// remove the n-th, remove a value, replace, add unique), applied to both; whether they answered alike.
// `value` reads an answered value address (null included) as a number.
template <class P, class X, class V, class ValueOf>
testing::AssertionResult SameAnswerToEdit(P& p, X& x, uint32_t op, const UniKey2<>& k, V v, SeededPick& rnd,
                                          ValueOf value) {
  auto same = [](int64_t a, int64_t b, const char* what) {
    if (a == b) return testing::AssertionSuccess();
    return testing::AssertionFailure() << what << " answered " << a << " against " << b;
  };
  if (op < 40) return same(value(p.Add(k, v)), value(x.Add(k, v)), "Add");
  if (op < 50) {
    const int32_t n = int32_t(rnd(4)) - 1;
    return same(p.Remove(k, n), x.Remove(k, n), "Remove");
  }
  if (op < 60) return same(p.RemoveValue(k, v), x.RemoveValue(k, v), "RemoveValue");
  if (op < 65) return same(value(p.Replace(k, v)), value(x.Replace(k, v)), "Replace");
  return same(value(p.AddUnique(k, v)), value(x.AddUnique(k, v)), "AddUnique");
}

using Hash1 = UniHash<UniKey1, uint32_t, 3517>;
using Hash2 = UniHash<UniKey2<>, uint32_t, 3517>;

struct Record24 {
  uint32_t w[6];
  bool operator==(const Record24&) const = default;
};
using Hash24 = UniHash<UniKey1, Record24, 3517>;

class UniHashTest : public ::testing::Test {
 protected:
  void SetUp() override { TakeAssertions(); }
  // Every test states the reports it expects; none may be left over.
  void TearDown() override { EXPECT_TRUE(TakeAssertions().empty()); }

  static void ExpectOneReport(const char* expression, int line) {
    auto reports = TakeAssertions();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].expression, expression);
    if (line) {
      EXPECT_EQ(reports[0].file, "tarvos2/mesh/unihash");
      EXPECT_EQ(reports[0].line, line);
    }
  }
};

template <class H, class K>
int32_t IndexOf(H& h, const K& key, int32_t n = 0) {
  auto* v = h.Find(key, n, false);
  if (!v) return -1;
  for (int32_t i = 0; i < h.GetCapacity(); ++i)
    if (h.GetElement(i) && &h.GetElement(i)->value == v) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------------------
// Entries, occurrences, removal

TEST_F(UniHashTest, RepeatedKeysAreCountedAndFoundInInsertionOrder) {
  Hash1 h;
  h.defaultValue = 99;
  h.Add(7, 10);
  h.Add(7, 20);
  h.Add(7, 30);
  EXPECT_EQ(h.Count(7), 3);
  EXPECT_EQ(*h.Find(7, 0), 10u);
  EXPECT_EQ(*h.Find(7, 2), 30u);
  EXPECT_EQ(h.Find(7, 3, false), nullptr);
  EXPECT_EQ(h.Find(8), nullptr);
  EXPECT_EQ(h.Count(8), 0);

  uint32_t* added = h.Find(7, 3, true);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(*added, 99u);
  EXPECT_EQ(h.Count(7), 4);
  EXPECT_EQ(h.Find(7, 3), added);
}

TEST_F(UniHashTest, RemoveTakesTheNthTheFirstOrEveryOccurrence) {
  Hash1 h;
  for (uint32_t v : {1u, 2u, 3u, 4u}) h.Add(5, v);
  h.Add(5 + 3517, 50);  // same bucket, other key

  EXPECT_TRUE(h.Remove(5, 1));  // only the second occurrence
  EXPECT_EQ(h.Count(5), 3);
  EXPECT_EQ(*h.Find(5, 0), 1u);
  EXPECT_EQ(*h.Find(5, 1), 3u);
  EXPECT_TRUE(h.Remove(5, 0));  // the first
  EXPECT_EQ(*h.Find(5, 0), 3u);
  EXPECT_FALSE(h.Remove(5, 5));
  EXPECT_TRUE(h.Remove(5, -1));  // all
  EXPECT_EQ(h.Count(5), 0);
  EXPECT_FALSE(h.Remove(5, -1));
  EXPECT_FALSE(h.Remove(6, 0));
  EXPECT_EQ(*h.Find(5 + 3517), 50u);
}

TEST_F(UniHashTest, RemovedElementsAreReusedLastInFirstOut) {
  Hash1 h;
  for (uint32_t k = 0; k < 5; ++k) h.Add(k, k);  // indices 0..4
  EXPECT_TRUE(h.Remove(1, 0));
  EXPECT_TRUE(h.Remove(3, 0));
  EXPECT_EQ(h.GetValue(1), nullptr);
  EXPECT_EQ(h.GetValue(3), nullptr);
  EXPECT_EQ(*h.GetValue(2), 2u);

  h.Add(100, 0);
  EXPECT_EQ(IndexOf(h, UniKey1(100)), 3);  // the most recently removed
  h.Add(101, 0);
  EXPECT_EQ(IndexOf(h, UniKey1(101)), 1);
  h.Add(102, 0);
  EXPECT_EQ(IndexOf(h, UniKey1(102)), 5);  // then fresh ones
}

TEST_F(UniHashTest, BlocksOf64AreAllocatedOnDemand) {
  Hash1 h;
  for (uint32_t k = 0; k < 64; ++k) h.Add(k * 3517, k);  // all in bucket 0, chained in order
  EXPECT_EQ(h.blocks.GetAmount(), 1);
  for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(*h.GetValue(i), uint32_t(i));
  h.Add(1, 64);
  EXPECT_EQ(h.blocks.GetAmount(), 2);
  EXPECT_EQ(IndexOf(h, UniKey1(1)), 64);

  UniHash<UniKey1, uint32_t, 65536, 2048> big;
  big.Add(3, 3);
  EXPECT_EQ(big.GetCapacity(), 2048);
}

TEST_F(UniHashTest, ResetKeepsBlocksClearReleasesThem) {
  Hash1 h;
  for (uint32_t k = 0; k < 70; ++k) h.Add(k, k);
  h.Remove(10, 0);
  h.Reset();
  EXPECT_EQ(h.blocks.GetAmount(), 2);
  EXPECT_EQ(h.Find(5), nullptr);
  for (uint32_t k = 0; k < 3; ++k) {
    h.Add(1000 + k, k);
    EXPECT_EQ(IndexOf(h, UniKey1(1000 + k)), int32_t(k));
  }
  EXPECT_EQ(h.blocks.GetAmount(), 2);

  h.Clear();
  EXPECT_EQ(h.blocks.GetAmount(), 0);
  EXPECT_EQ(h.Find(1000), nullptr);
  h.Add(1, 1);
  EXPECT_EQ(h.blocks.GetAmount(), 1);
  EXPECT_EQ(IndexOf(h, UniKey1(1)), 0);
}

// Room for a known count is one allocation: the entries then take the indices 0, 1, 2, ... without any
// further allocation, slots not yet handed out answer as free ones (no report), and a reset table hands out
// the same slots again; past the reserve the table grows by chunks of half its pages.
TEST_F(UniHashTest, ReserveMakesRoomInOneAllocation) {
  Hash1 h;
  h.Reserve(1000);
  EXPECT_EQ(h.blocks.GetAmount(), 16);  // 1000 slots in pages of 64
  EXPECT_EQ(h.GetCapacity(), 1024);
  EXPECT_EQ(h.freeList.GetAmount(), 1024);
  EXPECT_EQ(h.GetValue(0), nullptr);
  EXPECT_EQ(h.GetValue(1023), nullptr);
  const int32_t live = GetLiveAllocationCount();
  for (uint32_t k = 0; k < 1000; ++k) h.Add(k * 7, k);
  EXPECT_LE(GetLiveAllocationCount(), live + 2);  // the bucket heads and tails, made by the first entry
  EXPECT_EQ(h.GetCapacity(), 1024);
  EXPECT_EQ(h.freeList.GetAmount(), 24);
  for (int32_t i = 0; i < 1000; ++i) ASSERT_EQ(*h.GetValue(i), uint32_t(i));
  EXPECT_EQ(h.GetValue(1000), nullptr);
  h.Reserve(10);  // already there: nothing changes
  EXPECT_EQ(h.GetCapacity(), 1024);

  h.Reset();
  EXPECT_EQ(h.GetValue(5), nullptr);
  EXPECT_EQ(h.freeList.GetAmount(), 1024);
  h.Add(3, 33);
  EXPECT_EQ(IndexOf(h, UniKey1(3)), 0);
  EXPECT_EQ(h.GetValue(1), nullptr);

  for (uint32_t k = 1; k < 1025; ++k) h.Add(k, k);
  EXPECT_EQ(h.GetCapacity(), 1024 + 8 * 64);  // one chunk of half the pages
  EXPECT_EQ(*h.GetValue(1024), 1024u);
}

// A table filled and emptied key by key many times over allocates no more as it goes: freed slots are
// reused, and the key index drops the lists of key values no longer held when it remakes its slots.
TEST_F(UniHashTest, ChurnOfKeysKeepsTheTableAndItsIndexSmall) {
  UniHash<UniKey1, uint32_t, 3517, 64, true> h;
  int32_t capacity = 0;
  for (uint32_t round = 0; round < 200; ++round) {
    for (uint32_t k = 0; k < 500; ++k) h.Add(round * 1000 + k, k);
    ASSERT_EQ(h.Count(round * 1000 + 7), 1);
    for (uint32_t k = 0; k < 500; ++k) ASSERT_TRUE(h.Remove(round * 1000 + k, -1));
    if (round == 0) capacity = h.GetCapacity();
  }
  EXPECT_EQ(h.GetCapacity(), capacity);
  EXPECT_EQ(h.freeList.GetAmount(), capacity);
  EXPECT_EQ(h.Find(199007), nullptr);
}

TEST_F(UniHashTest, ReplaceAddUniqueAndRemoveValue) {
  Hash1 h;
  uint32_t* first = h.Replace(4, 1);  // missing: added
  EXPECT_EQ(h.Count(4), 1);
  h.Add(4, 2);
  EXPECT_EQ(h.Replace(4, 9), first);
  EXPECT_EQ(*first, 9u);
  EXPECT_EQ(*h.Find(4, 1), 2u);

  EXPECT_EQ(h.AddUnique(4, 2), h.Find(4, 1));  // key and value present
  EXPECT_EQ(h.Count(4), 2);
  h.AddUnique(4, 3);
  EXPECT_EQ(h.Count(4), 3);

  EXPECT_FALSE(h.RemoveValue(4, 7));
  EXPECT_TRUE(h.RemoveValue(4, 2));
  EXPECT_EQ(h.Count(4), 2);
  EXPECT_EQ(*h.Find(4, 0), 9u);
  EXPECT_EQ(*h.Find(4, 1), 3u);
}

// ---------------------------------------------------------------------------------------------------------
// Keys and cursors

TEST_F(UniHashTest, KeyValuesOfTheKeyTypes) {
  EXPECT_EQ(UniKey1(7).KeyValue(), 7u);
  EXPECT_EQ((UniKey2<>(1, 2).KeyValue()), 1u + 2u * 123761u);
  EXPECT_EQ((UniKey3<>(1, 2, 3).KeyValue()), 1u + 2u * 123761u + 3u * 1971u);
  EXPECT_EQ((UniKey3<12361, 17217>(1, 2, 3).KeyValue()), 1u + 2u * 12361u + 3u * 17217u);
  EXPECT_EQ((UniKey4<>(1, 2, 3, 4).KeyValue()), 1u + 2u * 123761u + 3u * 1971u + 4u * 98641u);
  EXPECT_EQ((UniKey2<>(0, 0x80000000u).KeyValue()), 0x80000000u * 123761u);  // wraps modulo 2^32
  EXPECT_EQ(UniKeyXY(1.0f, 2.0f, 0, 0, 0).KeyValue(), 0x3F800000u ^ 0x40000000u);
  EXPECT_EQ(UniKeyIdXYZ(42, 1, 2, 3).KeyValue(), 42u);
}

TEST_F(UniHashTest, CollidingKeysAreToldApartButVisitedTogether) {
  Hash2 h;
  ASSERT_EQ((UniKey2<>(123761, 0).KeyValue()), (UniKey2<>(0, 1).KeyValue()));
  h.Add({123761, 0}, 1);
  h.Add({0, 1}, 2);
  h.Add({123761, 0}, 3);
  EXPECT_EQ(h.Count({123761, 0}), 2);
  EXPECT_EQ(h.Count({0, 1}), 1);
  EXPECT_EQ(*h.Find({0, 1}), 2u);
  EXPECT_EQ(*h.Find({123761, 0}, 1), 3u);

  for (UniKey2<> start : {UniKey2<>(123761, 0), UniKey2<>(0, 1)}) {
    Hash2::Cursor c;
    h.FindFirst(start, c);
    std::vector<uint32_t> seen;
    while (uint32_t* v = h.Next(c)) seen.push_back(*v);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));
  }
  EXPECT_TRUE(h.Remove({0, 1}, -1));
  EXPECT_EQ(h.Count({123761, 0}), 2);
}

TEST_F(UniHashTest, KeyCursorSkipsOtherKeyValuesOfTheChain) {
  Hash1 h;
  h.Add(5, 0);
  h.Add(5 + 3517, 1);
  h.Add(5, 2);
  Hash1::Cursor c;
  h.FindFirst(5, c);
  EXPECT_EQ(h.NextIndex(c), 0);
  EXPECT_EQ(h.NextIndex(c), 2);
  EXPECT_EQ(h.NextIndex(c), -1);
  EXPECT_EQ(h.NextIndex(c), -1);
  h.FindFirst(6, c);
  EXPECT_EQ(h.Next(c), nullptr);
}

TEST_F(UniHashTest, WholeTableWalkGoesByBucketThenChain) {
  UniHash<UniKey1, uint32_t, 65536> h;  // the bucket is the low 16 bits
  h.Add(65537, 0);
  h.Add(3, 1);
  h.Add(1, 2);
  h.Add(65535, 3);
  h.Add(0, 4);
  decltype(h)::Cursor c;
  h.FindAll(c);
  std::vector<int32_t> order;
  for (int32_t i; (i = h.NextIndex(c)) != -1;) order.push_back(i);
  EXPECT_EQ(order, (std::vector<int32_t>{4, 0, 2, 1, 3}));
  EXPECT_EQ(h.Next(c), nullptr);

  UniHash<UniKey1, uint32_t, 17> empty;
  decltype(empty)::Cursor e;
  empty.FindAll(e);
  EXPECT_EQ(empty.Next(e), nullptr);
}

TEST_F(UniHashTest, FloatPointKeys) {
  UniHash<UniKeyXY, uint32_t, 3517> uv;
  uv.Add({0.5f, 0.25f, 1, 2, 3}, 7);
  EXPECT_NE(uv.Find({0.5f, 0.25f, 1, 2, 3}), nullptr);
  EXPECT_EQ(uv.Find({0.5f, 0.25f, 1, 2, 4}), nullptr);
  float nan = std::nanf("");
  uv.Add({nan, 0.0f, 0, 0, 0}, 8);
  EXPECT_EQ(uv.Find({nan, 0.0f, 0, 0, 0}), nullptr);  // a NaN never matches
  EXPECT_EQ(uv.Count({nan, 0.0f, 0, 0, 0}), 0);

  UniHash<UniKeyIdXYZ, uint32_t, 3517> near;
  near.Add({9, 1.0f, 1.0f, 1.0f}, 1);
  EXPECT_NE(near.Find({9, 1.0f, 1.0005f, 1.0f}), nullptr);  // squared distance 2.5e-7
  EXPECT_EQ(near.Find({9, 1.0f, 1.002f, 1.0f}), nullptr);   // 4e-6
  EXPECT_EQ(near.Find({8, 1.0f, 1.0f, 1.0f}), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Element index access and damaged structures

TEST_F(UniHashTest, IndexOutsideTheBlocksIsReportedAndAnswersNull) {
  Hash1 h;
  EXPECT_EQ(h.GetValue(0), nullptr);
  ExpectOneReport("pos>=0&&pos<NValues", 0);
  h.Add(1, 1);
  EXPECT_EQ(h.GetValue(63), nullptr);  // allocated but free: no report
  EXPECT_EQ(h.GetValue(64), nullptr);
  ExpectOneReport("pos>=0&&pos<NValues", 0);
  EXPECT_EQ(h.GetElement(-1), nullptr);
  ExpectOneReport("pos>=0&&pos<NValues", 0);
}

TEST_F(UniHashTest, SelfLoopedChainIsReportedAndEndsEveryWalk) {
  Hash1 h;
  h.Add(5, 1);
  h.Add(5, 2);
  Hash1::Element* second = h.GetElement(1);
  second->next = h.IndexOf(second);  // damage: the tail points at itself

  EXPECT_EQ(h.Count(5), 2);
  ExpectOneReport("el!=el->next", 345);
  EXPECT_EQ(h.Find(5, 5), nullptr);
  ExpectOneReport("el!=el->next", 345);
  Hash1::Cursor c;
  h.FindFirst(5, c);
  EXPECT_NE(h.Next(c), nullptr);
  EXPECT_NE(h.Next(c), nullptr);
  ExpectOneReport("el!=el->next", 345);
  EXPECT_EQ(h.Next(c), nullptr);

  h.Add(5, 3);  // links after the damaged element, which ends the loop
  ExpectOneReport("el!=el->next", 345);
  EXPECT_EQ(h.Count(5), 3);

  Hash1::Element* head = h.GetElement(0);
  head->next = h.IndexOf(head);
  h.Add(5, 4);
  ExpectOneReport("el!=el->next", 343);
  EXPECT_EQ(h.Count(5), 2);
}

TEST_F(UniHashTest, LongerCycleEndsTheWalk) {
  Hash1 h;
  h.Add(5, 1);
  h.Add(5, 2);
  h.Add(5, 3);
  h.GetElement(2)->next = 0;  // 0 -> 1 -> 2 -> 0
  EXPECT_GE(h.Count(5), 3);
  ExpectOneReport("el!=el->next", 345);
  EXPECT_FALSE(h.Remove(6, -1));
  EXPECT_TRUE(TakeAssertions().empty());  // another bucket is not walked
  Hash1::Cursor c;
  h.FindAll(c);
  int visited = 0;
  while (h.Next(c) && visited < 1000) ++visited;
  EXPECT_LT(visited, 1000);
  ExpectOneReport("el!=el->next", 345);
}

// A chain link is an element index: one past the table's slots (or negative other than the end mark) is
// damage like a loop, reported where it is met, and no walk reads outside the table.
TEST_F(UniHashTest, ChainLinkOutsideTheTableEndsTheWalk) {
  Hash1 h;
  h.Add(5, 1);
  h.Add(5, 2);
  h.GetElement(1)->next = h.GetCapacity() + 7;
  EXPECT_EQ(h.Count(5), 2);
  ExpectOneReport("el!=el->next", 345);
  Hash1::Cursor c;
  h.FindAll(c);
  EXPECT_EQ(h.NextIndex(c), 0);
  EXPECT_EQ(h.NextIndex(c), 1);
  EXPECT_EQ(h.NextIndex(c), -1);
  ExpectOneReport("el!=el->next", 345);
  EXPECT_EQ(h.ChainNext(h.GetElement(1)), nullptr);
  h.GetElement(1)->next = -5;
  EXPECT_EQ(h.Count(5), 2);  // any negative link ends the chain
}

TEST_F(UniHashTest, InUseElementOnTheFreeListIsNotHandedOutTwice) {
  Hash1 h;
  h.Add(1, 1);
  Hash1::Element* used = h.GetElement(0);
  h.freeList.Add(0);  // damage: a live element on the free list
  h.freeList.Add(h.GetCapacity() + 5);  // and no element at all
  Hash1::Element* fresh = h.NewElement();
  const auto reports = TakeAssertions();
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& r : reports) {
    EXPECT_EQ(r.expression, "fv->index>=0");
    EXPECT_EQ(r.line, 47);
  }
  EXPECT_NE(fresh, used);
  EXPECT_EQ(h.IndexOf(fresh), 1);
  EXPECT_EQ(h.IndexOf(used), 0);
  EXPECT_EQ(h.GetElement(0), used);
  EXPECT_EQ(*h.Find(1), 1u);
}

// A table that never held an entry shares one empty bucket array with every other: each operation on it
// answers as on an empty table and writes nothing into the shared array, and a later entry makes its own.
TEST_F(UniHashTest, EmptyTablesAnswerEveryOperationAndShareNothingOnceFilled) {
  using Indexed = UniHash<UniKey1, uint32_t, 3517, 64, true>;
  Hash1 a, b;
  Indexed c;
  Hash1::Cursor cursor;
  a.FindAll(cursor);
  EXPECT_EQ(a.Next(cursor), nullptr);
  a.FindFirst(7, cursor);
  EXPECT_EQ(a.Next(cursor), nullptr);
  EXPECT_EQ(a.Find(7), nullptr);
  EXPECT_EQ(a.Count(7), 0);
  EXPECT_FALSE(a.Remove(7));
  EXPECT_FALSE(c.Remove(7));
  EXPECT_EQ(c.Find(7), nullptr);
  a.Reset();
  a.Clear();
  const uint8_t none[4] = {0, 0, 0, 0};
  EXPECT_EQ(a.Load(none, 4), 4);

  ASSERT_NE(a.Add(7, 70), nullptr);
  ASSERT_NE(c.Add(7, 71), nullptr);
  EXPECT_EQ(*a.Find(7), 70u);
  EXPECT_EQ(*c.Find(7), 71u);
  EXPECT_EQ(b.Find(7), nullptr) << "an entry of one table showed in another";
  b.FindAll(cursor);
  EXPECT_EQ(b.Next(cursor), nullptr);
  a.Clear();
  EXPECT_EQ(a.Find(7), nullptr);
  ASSERT_NE(a.Add(8, 80), nullptr);
  EXPECT_EQ(*a.Find(8), 80u);
}

// ---------------------------------------------------------------------------------------------------------
// Save form

TEST_F(UniHashTest, SaveOfAnEmptyTableIsFourZeros) {
  Hash1 h;
  std::vector<uint8_t> out;
  EXPECT_EQ(h.Save(out), 4);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0}));
  h.Add(1, 1);
  EXPECT_EQ(h.Load(out.data(), int32_t(out.size())), 4);
  EXPECT_EQ(h.Find(1), nullptr);
  EXPECT_EQ(h.blocks.GetAmount(), 0);
}

TEST_F(UniHashTest, SaveFormGoldenBytesAndLoad) {
  Hash1 h;
  h.Add(3522, 0xA0A1A2A3);  // bucket 5 (3522 = 5 + 3517)
  h.Add(2, 0x01020304);
  h.Add(5, 0xDEADBEEF);      // bucket 5, after 3522
  h.Remove(2, 0);
  h.Add(2, 0x11223344);      // reuses index 1
  const std::vector<uint8_t> golden = {
      0x03, 0x00, 0x00, 0x00,                          // three entries
      0x02, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11,  // bucket 2
      0xC2, 0x0D, 0x00, 0x00, 0xA3, 0xA2, 0xA1, 0xA0,  // bucket 5, head
      0x05, 0x00, 0x00, 0x00, 0xEF, 0xBE, 0xAD, 0xDE,  // bucket 5, next
  };
  std::vector<uint8_t> out;
  EXPECT_EQ(h.Save(out), int32_t(golden.size()));
  EXPECT_EQ(out, golden);

  Hash1 back;
  back.Add(77, 77);
  EXPECT_EQ(back.Load(golden.data(), int32_t(golden.size())), int32_t(golden.size()));
  EXPECT_EQ(back.Find(77), nullptr);
  // Indices follow the stored order; the chain keeps its saved order.
  EXPECT_EQ(*back.GetValue(0), 0x11223344u);
  EXPECT_EQ(*back.GetValue(1), 0xA0A1A2A3u);
  EXPECT_EQ(*back.GetValue(2), 0xDEADBEEFu);
  Hash1::Cursor c;
  back.FindAll(c);
  EXPECT_EQ(back.NextIndex(c), 0);
  EXPECT_EQ(back.NextIndex(c), 1);
  EXPECT_EQ(back.NextIndex(c), 2);
  std::vector<uint8_t> again;
  back.Save(again);
  EXPECT_EQ(again, golden);
  // Entries added after a load chain behind the loaded ones.
  back.Add(5, 6);
  EXPECT_EQ(*back.Find(5, 1), 6u);
}

TEST_F(UniHashTest, SaveFormOf24ByteValues) {
  Hash24 h;
  h.Add(0x01020304, Record24{{1, 2, 3, 4, 5, 0xFFFFFFFF}});
  std::vector<uint8_t> out;
  ASSERT_EQ(h.Save(out), 4 + 28);
  const std::vector<uint8_t> golden = {1, 0, 0, 0, 4, 3, 2, 1, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0,
                                       0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(out, golden);
  Hash24 back;
  EXPECT_EQ(back.Load(out.data(), int32_t(out.size())), 32);
  EXPECT_EQ(*back.Find(0x01020304), (Record24{{1, 2, 3, 4, 5, 0xFFFFFFFF}}));
}

TEST_F(UniHashTest, LoadWithSmallerStoredValues) {
  // Two-byte values into a four-byte value type: the bytes fill the start of a zero value.
  const std::vector<uint8_t> form = {2, 0, 0, 0, 9, 0, 0, 0, 0x34, 0x12, 8, 0, 0, 0, 0xFF, 0xFF};
  Hash1 h;
  EXPECT_EQ(h.Load(form.data(), int32_t(form.size()), 2), 16);
  EXPECT_EQ(*h.Find(9), 0x1234u);
  EXPECT_EQ(*h.Find(8), 0xFFFFu);
}

TEST_F(UniHashTest, HostileLoadInputIsRefusedAndKeepsTheTable) {
  constexpr int32_t kAll = INT32_MIN;  // the size is the vector's size
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    int32_t size;
    int32_t valueSize;
  };
  const Case cases[] = {
      {"no bytes", {}, kAll, 0},
      {"cut count", {1, 0, 0}, kAll, 0},
      {"count without records", {1, 0, 0, 0}, kAll, 0},
      {"record cut short", {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3}, kAll, 0},
      {"count beyond the bytes", {2, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4}, kAll, 0},
      {"huge count", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 2, 3, 4}, kAll, 0},
      {"negative count", {0x00, 0x00, 0x00, 0x80, 1, 0, 0, 0, 1, 2, 3, 4}, kAll, 0},
      {"size smaller than claimed", {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4}, 8, 0},
      {"value larger than the type", {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, kAll, 8},
      {"negative value size", {0, 0, 0, 0}, kAll, -4},
      {"negative size", {0, 0, 0, 0}, -5, 0},
  };
  for (const Case& c : cases) {
    Hash1 h;
    h.Add(42, 4242);
    const uint8_t* data = c.bytes.empty() ? nullptr : c.bytes.data();
    int32_t size = c.size == kAll ? int32_t(c.bytes.size()) : c.size;
    EXPECT_EQ(h.Load(data, size, c.valueSize), -1) << c.name;
    ASSERT_NE(h.Find(42), nullptr) << c.name;
    EXPECT_EQ(*h.Find(42), 4242u) << c.name;
    EXPECT_EQ(h.Count(42), 1) << c.name;
  }
}

TEST_F(UniHashTest, LoadKeepsTheOrderOfALongChain) {
  // Every key in one bucket.
  const uint32_t n = 100000;
  std::vector<uint8_t> form(4 + size_t(n) * 8);
  form[0] = uint8_t(n);
  form[1] = uint8_t(n >> 8);
  form[2] = uint8_t(n >> 16);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t key = i * 3517;
    for (int b = 0; b < 4; ++b) form[4 + i * 8 + b] = uint8_t(key >> (8 * b));
    for (int b = 0; b < 4; ++b) form[8 + i * 8 + b] = uint8_t(i >> (8 * b));
  }
  Hash1 h;
  ASSERT_EQ(h.Load(form.data(), int32_t(form.size())), int32_t(form.size()));
  EXPECT_EQ(*h.GetValue(int32_t(n - 1)), n - 1);
  Hash1::Cursor c;
  h.FindAll(c);
  uint32_t expected = 0;
  while (uint32_t* v = h.Next(c)) ASSERT_EQ(*v, expected++);
  EXPECT_EQ(expected, n);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Appending through the bucket tails

// A few buckets of a small table against a plain list of (key, value) per bucket, through every operation
// that adds, removes or empties: each chain must keep exactly the reference order, so an Add after the tail
// was removed (or the bucket emptied, reset, loaded) still lands at the end of the right chain.
TEST(UniHashTailTest, ChainsKeepTheirOrderThroughEveryChangeOfTheTail) {
  using Small = UniHash<UniKey1, uint32_t, 7, 4>;
  Small h;
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> ref(7);
  SeededPick rnd{12345, 16};
  auto check = [&](int step) {
    for (uint32_t b = 0; b < 7; ++b) {
      // The bucket's chain, as a whole-table walk gives it, against the reference.
      std::vector<std::pair<uint32_t, uint32_t>> got;
      Small::Cursor c;
      h.FindAll(c);
      for (int32_t i; (i = h.NextIndex(c)) >= 0;) {
        auto* el = h.GetElement(i);
        if (el->key.k1 % 7 == b) got.emplace_back(el->key.k1, el->value);
      }
      ASSERT_EQ(got, ref[b]) << "bucket " << b << " after step " << step;
    }
  };
  for (int step = 0; step < 4000; ++step) {
    const uint32_t key = rnd(21), value = rnd(5);
    auto& chain = ref[key % 7];
    switch (rnd(10)) {
      case 0:
      case 1:
      case 2:
      case 3:
        h.Add(key, value);
        chain.emplace_back(key, value);
        break;
      case 4: {  // Remove: the n-th, the first or every occurrence
        const int32_t n = int32_t(rnd(4)) - 1;
        h.Remove(key, n);
        int32_t seen = 0;
        for (size_t i = 0; i < chain.size();) {
          if (chain[i].first == key) {
            if (n < 0 || seen == n) {
              chain.erase(chain.begin() + long(i));
              if (n >= 0) break;
              continue;
            }
            ++seen;
          }
          ++i;
        }
        break;
      }
      case 5: {
        h.RemoveValue(key, value);
        for (size_t i = 0; i < chain.size(); ++i)
          if (chain[i] == std::make_pair(key, value)) {
            chain.erase(chain.begin() + long(i));
            break;
          }
        break;
      }
      case 6: {
        h.Replace(key, value);
        bool found = false;
        for (auto& e : chain)
          if (e.first == key) {
            e.second = value;
            found = true;
            break;
          }
        if (!found) chain.emplace_back(key, value);
        break;
      }
      case 7: {
        h.AddUnique(key, value);
        bool found = false;
        for (auto& e : chain) found = found || e == std::make_pair(key, value);
        if (!found) chain.emplace_back(key, value);
        break;
      }
      case 8:
        if (rnd(40) == 0) {
          if (rnd(2)) h.Reset(); else h.Clear();
          for (auto& r : ref) r.clear();
        }
        break;
      default:
        if (rnd(20) == 0) {  // a round trip through the save form replaces the table
          std::vector<uint8_t> bytes;
          ASSERT_GT(h.Save(bytes), 0);
          Small loaded;
          loaded.Add(3, 3);
          ASSERT_EQ(loaded.Load(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
          ASSERT_EQ(h.Load(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
        }
        break;
    }
    check(step);
    if (HasFatalFailure()) return;
  }
}

// FindValues gives in one walk what Find (key, 0), Find (key, 1), ... give.
TEST(UniHashTailTest, FindValuesMatchesFindByOccurrence) {
  Hash2 h;
  for (uint32_t i = 0; i < 50; ++i) h.Add(UniKey2<>(i % 3, 7), i);
  h.Add(UniKey2<>(1 + 123761, 6), 99);  // same key value as (1, 7), another key
  for (uint32_t a = 0; a < 4; ++a) {
    uint32_t* got[20];
    const int32_t n = h.FindValues(UniKey2<>(a, 7), got, 20);
    int32_t expected = 0;
    while (expected < 20 && h.Find(UniKey2<>(a, 7), expected)) ++expected;
    ASSERT_EQ(n, expected) << a;
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(got[i], h.Find(UniKey2<>(a, 7), i));
  }
  uint32_t* none[1];
  EXPECT_EQ(h.FindValues(UniKey2<>(0, 7), none, 0), 0);
}

// ---------------------------------------------------------------------------------------------------------
// The key index

// An indexed table and a plain one driven through the same random operations (colliding key values, repeated
// keys, removals of every kind, live walks that add while they walk, reset, clear and load, enough entries to
// regrow the index several times) must agree at every step on what each operation answers, on every chain in
// whole-table order with the element indices, and on the save form.
TEST(UniHashIndexTest, IndexedTableMatchesThePlainOneThroughEveryOperation) {
  using Plain = UniHash<UniKey2<>, uint32_t, 13, 8>;
  using Indexed = UniHash<UniKey2<>, uint32_t, 13, 8, true>;
  Plain p;
  Indexed x;
  SeededPick rnd{2024};
  auto key = [&]() {
    const uint32_t a = rnd(60);
    // Every fifth key has the key value of (a, 1) with other numbers: told apart, walked together.
    return rnd(5) == 0 ? UniKey2<>(a + 123761u, 0) : UniKey2<>(a, rnd(3));
  };
  auto walk = [](auto& h) { return PairWalk(h); };
  auto keyWalk = [](auto& h, const UniKey2<>& k) { return KeyWalk(h, k); };
  auto value = [](uint32_t* v) { return v ? int64_t(*v) : int64_t(-1); };
  for (int step = 0; step < 30000; ++step) {
    const UniKey2<> k = key();
    const uint32_t v = rnd(4);
    const uint32_t op = rnd(100);
    if (op < 70) {
      ASSERT_TRUE(SameAnswerToEdit(p, x, op, k, v, rnd, value)) << "step " << step;
    } else if (op < 78) {
      const int32_t n = int32_t(rnd(3));
      const bool add = rnd(2) == 0;
      ASSERT_EQ(value(p.Find(k, n, add)), value(x.Find(k, n, add)));
      ASSERT_EQ(p.Count(k), x.Count(k));
      uint32_t* a[4];
      uint32_t* b[4];
      const int32_t na = p.FindValues(k, a, 4);
      ASSERT_EQ(na, x.FindValues(k, b, 4));
      for (int32_t i = 0; i < na; ++i) ASSERT_EQ(*a[i], *b[i]);
    } else if (op < 86) {
      // Asking ahead for a key's entries is only a hint: before the index is made and after, it changes
      // nothing any walk shows (every operation here is compared with the plain table).
      x.PrefetchKey(k, 0);
      x.PrefetchKey(k, 1);
      ASSERT_EQ(keyWalk(p, k), keyWalk(x, k));
    } else if (op < 92) {
      // A live walk that appends to the key it walks: the new entries are met too, in the same order. It
      // steps by element or by element index, as the cursor and the chains carry it.
      const bool byIndex = rnd(2) != 0;
      auto live = [&](auto& h) {
        std::vector<uint32_t> seen;
        typename std::remove_reference_t<decltype(h)>::Cursor c;
        h.FindFirst(k, c);
        int added = 0;
        int32_t i = c.index;
        for (auto* el = c.element; el;) {
          if (el->key == k) {
            seen.push_back(el->value);
            if (added < 2 && el->value == v) {
              h.Add(k, v + 10);
              ++added;
            }
          }
          if (byIndex) {
            i = h.ChainNextIndex(i);
            el = i >= 0 ? h.ElementAt(i) : nullptr;
          } else {
            el = h.ChainNext(el);
          }
        }
        return seen;
      };
      ASSERT_EQ(live(p), live(x));
    } else if (op < 93) {
      if (rnd(150) == 0) {
        if (rnd(2)) {
          p.Reset();
          x.Reset();
        } else {
          p.Clear();
          x.Clear();
        }
      }
    } else if (op < 94) {
      // The save form holds single-number keys: a one-number table loaded from the plain table's keys.
      UniHash<UniKey1, uint32_t, 13, 8> p1;
      UniHash<UniKey1, uint32_t, 13, 8, true> x1;
      for (auto& e : walk(p)) {
        p1.Add(e[0], e[2]);
        x1.Add(e[0], e[2]);
      }
      std::vector<uint8_t> a, b;
      ASSERT_EQ(p1.Save(a), x1.Save(b));
      ASSERT_EQ(a, b);
      UniHash<UniKey1, uint32_t, 13, 8, true> loaded;
      loaded.Add(5, 5);
      ASSERT_EQ(loaded.Load(a.data(), int32_t(a.size())), int32_t(a.size()));
      for (uint32_t q = 0; q < 70; ++q) {
        ASSERT_EQ(p1.Count(q), loaded.Count(q)) << q;
        for (int32_t n = 0; n < p1.Count(q); ++n) ASSERT_EQ(*p1.Find(q, n), *loaded.Find(q, n));
      }
      loaded.Remove(3, -1);
      p1.Remove(3, -1);
      loaded.Add(3, 9);
      p1.Add(3, 9);
      std::vector<uint8_t> c, d;
      p1.Save(c);
      loaded.Save(d);
      ASSERT_EQ(c, d);
    }
    if (step % 7 == 0) {
      ASSERT_EQ(walk(p), walk(x)) << "step " << step;
    }
  }
  EXPECT_EQ(walk(p), walk(x));
  EXPECT_GT(x.GetCapacity(), 2048);  // the index was regrown on the way
}

// The key index against the plain table for key values that sit close in the index's slots or in the
// chains: runs of face numbers, pairs of vertices, keys of one bucket, keys that differ only in their high
// bits (which the slots' hash must still spread), each filled, thinned and walked.
TEST(UniHashIndexTest, KeyPatternsFindTheSameEntriesAsThePlainTable) {
  struct Pattern {
    const char* name;
    uint32_t (*key)(uint32_t i);
  };
  const Pattern patterns[] = {
      {"run", [](uint32_t i) { return i; }},
      {"pairs", [](uint32_t i) { return UniKey2<>(i / 3, i / 3 + 1 + i % 3).KeyValue(); }},
      {"one bucket", [](uint32_t i) { return i * 3517u; }},
      {"high bits", [](uint32_t i) { return i << 20; }},
      {"top bits", [](uint32_t i) { return (i & 0xFFF) << 20 | (i >> 12) << 31; }},
  };
  for (const Pattern& p : patterns) {
    UniHash<UniKey1, uint32_t, 3517> plain;
    UniHash<UniKey1, uint32_t, 3517, 64, true> indexed;
    for (uint32_t i = 0; i < 6000; ++i)
      for (uint32_t r = 0; r <= i % 3; ++r) {
        plain.Add(p.key(i), i * 4 + r);
        indexed.Add(p.key(i), i * 4 + r);
      }
    ASSERT_EQ(indexed.Count(p.key(5)), plain.Count(p.key(5))) << p.name;  // makes the index
    for (uint32_t i = 0; i < 6000; i += 2) {
      ASSERT_EQ(plain.Remove(p.key(i), -1), indexed.Remove(p.key(i), -1)) << p.name;
      plain.Add(p.key(i) + 1, i);
      indexed.Add(p.key(i) + 1, i);
    }
    for (uint32_t i = 0; i < 6000; ++i) {
      for (uint32_t key : {p.key(i), p.key(i) + 1}) {
        ASSERT_EQ(plain.Count(key), indexed.Count(key)) << p.name << " " << i;
        for (int32_t n = 0; n < plain.Count(key); ++n)
          ASSERT_EQ(*plain.Find(key, n), *indexed.Find(key, n)) << p.name << " " << i;
      }
    }
    std::vector<uint8_t> a, b;
    plain.Save(a);
    indexed.Save(b);
    EXPECT_EQ(a, b) << p.name;
  }
}

// Keys whose entries alternate in one chain: an entry's chain predecessor is then another key's entry, and a
// list's first entry follows another key's. Each sequence of removals (then adds, which link at the tails the
// removals left) must leave the chains, element indices and key walks of the plain table.
TEST(UniHashIndexTest, RemovalsFromInterleavedKeysLeaveThePlainTablesChains) {
  using Plain = UniHash<UniKey1, uint32_t, 3517>;
  using Indexed = UniHash<UniKey1, uint32_t, 3517, 64, true>;
  const uint32_t A = 5, Bk = 5 + 3517, C = 5 + 2 * 3517, D = 6;  // A, B, C share a bucket
  struct Removal {
    uint32_t key;
    int32_t n;       // Remove (key, n), or RemoveValue when value >= 0
    int64_t value;
  };
  struct Case {
    const char* name;
    std::vector<Removal> removals;
  };
  const Case cases[] = {
      {"a middle entry after another key's, then the list that followed it", {{A, 1, -1}, {C, 0, -1}}},
      {"a list's first entry at the chain's head", {{A, 0, -1}, {A, 0, -1}}},
      {"every entry of one key", {{A, -1, -1}}},
      {"the entry before another list's first", {{Bk, 0, -1}, {C, -1, -1}, {A, -1, -1}}},
      {"the chain's tail, then its new tail", {{Bk, 1, -1}, {A, 3, -1}, {C, 0, -1}}},
      {"by value, out of order", {{A, 0, 13}, {Bk, 0, 21}, {A, 0, 10}, {C, 0, 30}, {A, 0, 12}}},
      {"everything", {{C, -1, -1}, {A, -1, -1}, {Bk, -1, -1}, {D, -1, -1}}},
  };
  auto walk = [](auto& h) {
    std::vector<std::array<uint32_t, 3>> out;
    typename std::remove_reference_t<decltype(h)>::Cursor c;
    h.FindAll(c);
    for (int32_t i; (i = h.NextIndex(c)) >= 0;) out.push_back({h.GetElement(i)->key.k1, h.GetElement(i)->value, uint32_t(i)});
    return out;
  };
  auto keyWalk = [](auto& h, uint32_t k) {
    std::vector<int32_t> out;
    typename std::remove_reference_t<decltype(h)>::Cursor c;
    h.FindFirst(k, c);
    for (int32_t i; (i = h.NextIndex(c)) >= 0;) out.push_back(i);
    return out;
  };
  for (const Case& t : cases) {
    Plain p;
    Indexed x;
    // A10 B20 A11 C30 A12 B21 D40 A13 C31
    const std::pair<uint32_t, uint32_t> adds[] = {{A, 10}, {Bk, 20}, {A, 11}, {C, 30}, {A, 12},
                                                  {Bk, 21}, {D, 40}, {A, 13}, {C, 31}};
    for (auto [k, v] : adds) {
      p.Add(k, v);
      x.Add(k, v);
    }
    ASSERT_EQ(x.Count(A), 4) << t.name;  // makes the index
    for (const Removal& r : t.removals) {
      if (r.value >= 0)
        ASSERT_EQ(p.RemoveValue(r.key, uint32_t(r.value)), x.RemoveValue(r.key, uint32_t(r.value))) << t.name;
      else
        ASSERT_EQ(p.Remove(r.key, r.n), x.Remove(r.key, r.n)) << t.name;
      ASSERT_EQ(walk(p), walk(x)) << t.name;
    }
    for (auto [k, v] : adds) {
      p.Add(k, v + 100);
      x.Add(k, v + 100);
      ASSERT_EQ(walk(p), walk(x)) << t.name;
    }
    for (uint32_t k : {A, Bk, C, D}) ASSERT_EQ(keyWalk(p, k), keyWalk(x, k)) << t.name << " " << k;
    for (uint32_t k : {A, C, D, Bk}) {
      ASSERT_EQ(p.Remove(k, -1), x.Remove(k, -1)) << t.name;
      ASSERT_EQ(walk(p), walk(x)) << t.name;
    }
  }
}

// Slots reserved for a known number of key values make the index once: filled with that many keys the table
// never remakes them, and every answer is the plain table's. A table without room for entries, or with slots
// enough, is left as it is.
TEST(UniHashIndexTest, ReservedKeySlotsHoldEveryKeyWithoutRegrowing) {
  UniHash<UniKey1, uint32_t, 3517, 64, true> indexed;
  UniHash<UniKey1, uint32_t, 3517> plain;
  indexed.ReserveKeys(1000);
  EXPECT_EQ(indexed.KeySlots(), 0u) << "no room for entries yet";
  indexed.Reserve(3000);
  indexed.ReserveKeys(1000);
  const uint32_t slots = indexed.KeySlots();
  EXPECT_GE(int64_t(slots) * 3, int64_t(1001) * 4);
  EXPECT_LE(slots, 2048u);
  for (uint32_t i = 0; i < 3000; ++i) {
    const uint32_t key = (i % 1000) * 7919u;
    indexed.Add(key, i);
    plain.Add(key, i);
    ASSERT_EQ(indexed.KeySlots(), slots) << i;
  }
  indexed.ReserveKeys(500);
  EXPECT_EQ(indexed.KeySlots(), slots);
  for (uint32_t k = 0; k < 1000; ++k) {
    const uint32_t key = k * 7919u;
    ASSERT_EQ(indexed.Count(key), 3);
    for (int32_t n = 0; n < 3; ++n) ASSERT_EQ(*indexed.Find(key, n), *plain.Find(key, n)) << k;
  }
  std::vector<uint8_t> a, b;
  plain.Save(a);
  indexed.Save(b);
  EXPECT_EQ(a, b);
  // Slots for more keys than a table holds: made larger, the lists moved.
  indexed.ReserveKeys(5000);
  EXPECT_GT(indexed.KeySlots(), slots);
  EXPECT_EQ(*indexed.Find(7919u * 3, 2), *plain.Find(7919u * 3, 2));
}

// Key values that come and go through slots reserved for them: the slots of emptied lists are dropped by a
// remake at the same size (they are most of the used slots here), so the index does not grow for keys it
// no longer holds; every answer stays the plain table's. Then the index is dropped and made again by the
// next walk of one key, with the same answers.
TEST(UniHashIndexTest, EmptiedKeySlotsAreRemadeInPlaceAndADroppedIndexIsMadeAgain) {
  UniHash<UniKey1, uint32_t, 3517, 64, true> indexed;
  UniHash<UniKey1, uint32_t, 3517> plain;
  indexed.Reserve(4000);
  indexed.ReserveKeys(1000);
  const uint32_t slots = indexed.KeySlots();
  ASSERT_GT(slots, 0u);
  auto key = [](uint32_t round, uint32_t k) { return round * 7919u + k * 3517u; };
  for (uint32_t round = 0; round < 40; ++round) {
    // 700 new keys of one or two entries, then the previous round's keys removed.
    for (uint32_t k = 0; k < 700; ++k)
      for (uint32_t r = 0; r <= k % 2; ++r) {
        indexed.Add(key(round, k), k + r);
        plain.Add(key(round, k), k + r);
      }
    if (round > 0) {
      for (uint32_t k = 0; k < 700; ++k)
        ASSERT_EQ(indexed.Remove(key(round - 1, k), -1), plain.Remove(key(round - 1, k), -1));
    }
    ASSERT_EQ(indexed.KeySlots(), slots) << round;
  }
  auto same = [&](const char* when) {
    for (uint32_t round = 38; round < 40; ++round)
      for (uint32_t k = 0; k < 700; ++k) {
        ASSERT_EQ(indexed.Count(key(round, k)), plain.Count(key(round, k))) << when << " " << k;
        for (int32_t n = 0; n < plain.Count(key(round, k)); ++n)
          ASSERT_EQ(*indexed.Find(key(round, k), n), *plain.Find(key(round, k), n)) << when;
      }
    std::vector<uint8_t> a, b;
    plain.Save(a);
    indexed.Save(b);
    EXPECT_EQ(a, b) << when;
  };
  same("kept");
  EXPECT_GT(indexed.GetMemoryUse().index, 0);
  indexed.DropKeyIndex();
  EXPECT_EQ(indexed.KeySlots(), 0u);
  EXPECT_EQ(indexed.GetMemoryUse().index, 0);
  // Adds before the next walk keep no index; the walk makes it with them.
  indexed.Add(key(39, 0), 99);
  plain.Add(key(39, 0), 99);
  same("made again");
  EXPECT_GT(indexed.KeySlots(), 0u);
  ASSERT_TRUE(indexed.RemoveValue(key(39, 0), 99));
  ASSERT_TRUE(plain.RemoveValue(key(39, 0), 99));
  same("after a removal");
}

// Keys replaced one by one while the slots hold nearly as many lists as they may (an edge split into new
// ones as the refinement goes): an emptied list frees its slot at once, so the slots stay as reserved instead
// of being remade at twice the size; the lists moved back into freed slots still answer as the plain table.
TEST(UniHashIndexTest, ReplacedKeysKeepTheReservedSlots) {
  struct Case {
    const char* name;
    uint32_t keys, rounds;
  };
  for (const Case& t : {Case{"a few", 40, 400}, Case{"near the slots' limit", 1500, 3000}}) {
    UniHash<UniKey1, uint32_t, 61, 64, true> indexed;
    UniHash<UniKey1, uint32_t, 61> plain;
    indexed.Reserve(2 * (t.keys + t.rounds) + 2);
    indexed.ReserveKeys(t.keys);
    const uint32_t slots = indexed.KeySlots();
    ASSERT_GT(slots, 0u) << t.name;
    auto key = [](uint32_t k) { return k * 2654435761u; };  // spread over the slots' homes
    for (uint32_t k = 0; k < t.keys; ++k) {
      indexed.Add(key(k), k);
      plain.Add(key(k), k);
    }
    // Each round removes the oldest key (two entries by then for every other key) and adds a new one.
    for (uint32_t r = 0; r < t.rounds; ++r) {
      if (r % 2) {
        indexed.Add(key(r + t.keys / 2), r);
        plain.Add(key(r + t.keys / 2), r);
      }
      ASSERT_EQ(indexed.Remove(key(r), -1), plain.Remove(key(r), -1)) << t.name << " " << r;
      indexed.Add(key(r + t.keys), r);
      plain.Add(key(r + t.keys), r);
      ASSERT_EQ(indexed.KeySlots(), slots) << t.name << " " << r;
    }
    for (uint32_t k = 0; k < t.keys + t.rounds; ++k) {
      ASSERT_EQ(indexed.Count(key(k)), plain.Count(key(k))) << t.name << " " << k;
      for (int32_t n = 0; n < plain.Count(key(k)); ++n)
        ASSERT_EQ(*indexed.Find(key(k), n), *plain.Find(key(k), n)) << t.name << " " << k;
    }
    std::vector<uint8_t> a, b;
    plain.Save(a);
    indexed.Save(b);
    EXPECT_EQ(a, b) << t.name;
  }
}

// An index made from chains that many adds and removals left (entries of one key far apart in their chain,
// key values shared by different keys, more chains than are walked side by side while it is made): every
// key value's entries by cursor, index list and chain steps, each key's count, and then removals through the
// index, are the plain table's.
TEST(UniHashIndexTest, AnIndexMadeFromLongChurnedChainsListsEveryKeyAsItsChainDoes) {
  using Plain = UniHash<UniKey2<>, uint32_t, 101, 16>;
  using Indexed = UniHash<UniKey2<>, uint32_t, 101, 16, true>;
  Plain p;
  Indexed x;
  SeededPick rnd{77};
  auto key = [&](uint32_t a) { return a % 7 == 0 ? UniKey2<>(a / 7 + 123761u, 0) : UniKey2<>(a, a % 3); };
  for (int step = 0; step < 20000; ++step) {
    const UniKey2<> k = key(rnd(900));
    const uint32_t v = rnd(5);
    if (rnd(3) != 0) {
      p.Add(k, v);
      x.Add(k, v);
    } else {
      ASSERT_EQ(p.RemoveValue(k, v), x.RemoveValue(k, v));
    }
  }
  auto keyWalk = [](auto& h, const UniKey2<>& k) { return KeyWalk(h, k); };
  for (int round = 0; round < 2; ++round) {
    // Round 0: the index kept up through the churn; round 1: dropped and made again from the chains alone.
    if (round == 1) x.DropKeyIndex();
    for (uint32_t a = 0; a < 900; ++a) {
      const UniKey2<> k = key(a);
      const std::vector<int32_t> want = keyWalk(p, k);
      ASSERT_EQ(want, keyWalk(x, k)) << round << " key " << a;
      std::vector<int32_t> stepped;
      Indexed::Cursor c;
      x.FindFirst(k, c);
      for (int32_t i = c.index; i >= 0; i = x.ChainNextIndex(i)) stepped.push_back(i);
      ASSERT_EQ(want, stepped) << round << " key " << a;
      std::vector<int32_t> listed;
      x.ForEachIndexOfKeyValue(k.KeyValue(), [&](int32_t i) { listed.push_back(i); });
      ASSERT_EQ(want, listed) << round << " key " << a;
      ASSERT_EQ(p.Count(k), x.Count(k)) << round << " key " << a;
    }
  }
  // Unlinking needs each entry's chain predecessor, which the made index holds.
  for (uint32_t a = 0; a < 900; a += 2) ASSERT_EQ(p.Remove(key(a), int32_t(a % 3) - 1), x.Remove(key(a), int32_t(a % 3) - 1));
  auto wholeWalk = [](auto& h) {
    std::vector<std::array<uint32_t, 4>> out;
    typename std::remove_reference_t<decltype(h)>::Cursor c;
    h.FindAll(c);
    for (int32_t i; (i = h.NextIndex(c)) >= 0;)
      out.push_back({h.GetElement(i)->key.k1, h.GetElement(i)->key.k2, h.GetElement(i)->value, uint32_t(i)});
    return out;
  };
  EXPECT_EQ(wholeWalk(p), wholeWalk(x));
}

// ---------------------------------------------------------------------------------------------------------
// The run index (dense key values, one record per run of a key's entries in its chain)

namespace {

using PlainRuns = UniHash<UniKey1, uint32_t, 13, 8>;
using Runs = UniHash<UniKey1, uint32_t, 13, 8, kIndexRuns>;

// Whole-table order with each entry's key, value and element index.
template <class H>
std::vector<std::array<uint32_t, 3>> WholeWalk(H& h) {
  std::vector<std::array<uint32_t, 3>> out;
  typename H::Cursor c;
  h.FindAll(c);
  for (int32_t i; (i = h.NextIndex(c)) >= 0;) out.push_back({h.GetElement(i)->key.k1, h.GetElement(i)->value, uint32_t(i)});
  return out;
}
// Every handed-out element's chain link as read by element (ChainLinkOf, what a reader that follows the
// chains link by link sees), free ones included.
template <class H>
std::vector<int32_t> ChainLinks(const H& h) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < h.GetCapacity() - h.freeList.untouched; ++i) out.push_back(h.ChainLinkOf(i));
  return out;
}
void ExpectSameKey(PlainRuns& p, Runs& x, uint32_t k, const std::string& when) {
  const std::vector<int32_t> want = KeyWalk(p, k);
  ASSERT_EQ(want, KeyWalk(x, k)) << when << " key " << k;
  std::vector<int32_t> listed;
  x.ForEachIndexOfKeyValue(k, [&](int32_t i) { listed.push_back(i); });
  ASSERT_EQ(want, listed) << when << " key " << k;
  std::vector<int32_t> stepped;
  Runs::Cursor c;
  x.FindFirst(k, c);
  for (int32_t i = c.index; i >= 0; i = x.ChainNextIndex(i)) stepped.push_back(i);
  ASSERT_EQ(want, stepped) << when << " key " << k;
  ASSERT_EQ(p.Count(k), x.Count(k)) << when << " key " << k;
  for (int32_t n = 0; n <= p.Count(k); ++n) {
    uint32_t* a = p.Find(k, n);
    uint32_t* b = x.Find(k, n);
    ASSERT_EQ(a == nullptr, b == nullptr) << when << " key " << k << " n " << n;
    if (a) {
      ASSERT_EQ(*a, *b) << when << " key " << k << " n " << n;
    }
  }
}

}  // namespace

// Each case builds the same entries in both tables, then applies steps; after every step the chains (whole
// walk with element indices) and every key's walks (cursor, index walk, chain steps, Count, Find) must be
// the plain table's. Keys 1, 14 and 27 share a bucket of 13, so their entries interleave in one chain.
TEST(UniHashRunsTest, RunsFollowThePlainTableThroughAddsAndRemovals) {
  struct Op {
    char what;  // 'a' add, 'r' Remove (key, n), 'v' RemoveValue, 'w' make the index (a walk), 'd' drop the
                // first runs' chain predecessors
    uint32_t key;
    int32_t n;  // removal: which entry (-1 all); add and RemoveValue: the value
  };
  struct Case {
    const char* name;
    std::vector<Op> ops;
  };
  auto fill = [](uint32_t key, int32_t count, int32_t from) {
    std::vector<Op> ops;
    for (int32_t i = 0; i < count; ++i) ops.push_back({'a', key, from + i});
    return ops;
  };
  auto join = [](std::initializer_list<std::vector<Op>> parts) {
    std::vector<Op> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const Case cases[] = {
      {"built whole, then walked",
       join({fill(1, 5, 0), fill(14, 5, 10), fill(27, 5, 20), {{'w', 1, 0}}})},
      {"index made first, then built whole", join({{{'a', 2, 0}, {'w', 2, 0}}, fill(1, 5, 0), fill(14, 5, 10)})},
      {"runs broken by adds of other keys between",
       join({{{'w', 0, 0}}, fill(1, 3, 0), fill(14, 2, 10), fill(1, 2, 3), fill(27, 1, 20), fill(1, 1, 5),
             fill(14, 1, 12)})},
      {"first entries removed",
       join({fill(1, 4, 0), fill(14, 3, 10), fill(1, 2, 4), {{'w', 1, 0}, {'r', 1, 0}, {'r', 14, 0}, {'r', 1, 0}}})},
      {"middle entries removed",
       join({fill(1, 4, 0), fill(14, 3, 10), fill(1, 3, 4), {{'w', 1, 0}, {'r', 1, 2}, {'r', 14, 1}, {'r', 1, 4}}})},
      {"last entries removed, the next run's predecessor moves",
       join({fill(1, 3, 0), fill(14, 3, 10), fill(1, 2, 3), fill(27, 2, 20),
             {{'w', 1, 0}, {'r', 1, 2}, {'r', 14, 2}, {'r', 1, 3}, {'r', 27, 1}}})},
      {"a run between two runs of another key removed: they join",
       join({fill(1, 2, 0), fill(14, 1, 10), fill(1, 2, 2), fill(14, 1, 11), fill(1, 1, 4),
             {{'w', 1, 0}, {'r', 14, 0}, {'r', 14, 0}, {'a', 1, 9}, {'r', 1, 1}}})},
      {"all of a key removed, then added again",
       join({fill(1, 3, 0), fill(14, 2, 10), fill(1, 2, 3), fill(27, 1, 20),
             {{'w', 1, 0}, {'r', 1, -1}, {'a', 1, 7}, {'a', 14, 13}, {'a', 1, 8}, {'r', 14, -1}, {'a', 14, 14}}})},
      {"removed and added again within one key (freed elements reused)",
       join({fill(1, 5, 0), {{'w', 1, 0}, {'r', 1, 1}, {'r', 1, 2}, {'a', 1, 50}, {'a', 1, 51}, {'a', 14, 52}}})},
      {"by value, out of chain order",
       join({fill(1, 3, 0), fill(14, 3, 10), fill(1, 3, 3),
             {{'w', 1, 0}, {'v', 1, 4}, {'v', 14, 11}, {'v', 1, 0}, {'v', 1, 5}, {'v', 1, 99}}})},
      {"the chain's head and tail removed",
       join({fill(1, 2, 0), fill(14, 2, 10), {{'w', 1, 0}, {'r', 1, 0}, {'r', 14, 1}, {'a', 27, 20}, {'r', 1, 0}}})},
      {"a run of more entries than its first-run count holds",
       join({fill(1, 300, 0), fill(14, 2, 1000), fill(1, 3, 300), {{'w', 1, 0}, {'r', 1, 0}, {'r', 1, 150}},
             fill(1, 2, 400), {{'r', 14, -1}, {'r', 1, 299}}})},
      {"predecessors dropped, then first entries of chained runs removed (they are made from the chains)",
       join({fill(1, 3, 0), fill(14, 3, 10), fill(1, 2, 3), fill(27, 2, 20),
             {{'w', 1, 0}, {'d', 1, 0}, {'r', 14, 0}, {'r', 27, 0}, {'d', 1, 0}, {'r', 1, 0}, {'r', 1, 0}},
             fill(14, 2, 30), {{'d', 1, 0}, {'r', 1, -1}, {'r', 14, -1}, {'r', 27, 0}}})},
      {"predecessors dropped while adds go on, then removals",
       join({fill(1, 2, 0), {{'w', 1, 0}, {'d', 1, 0}}, fill(14, 2, 10), fill(27, 1, 20), fill(1, 1, 2),
             {{'r', 27, 0}, {'r', 14, 1}, {'r', 1, 2}, {'r', 14, 0}}})},
      {"a sparse key value gives the index up", join({fill(1, 3, 0), {{'w', 1, 0}, {'a', 4000000, 1}}, fill(1, 2, 3),
                                                      {{'r', 1, 1}, {'r', 4000000, -1}}})},
  };
  for (const Case& t : cases) {
    PlainRuns p;
    Runs x;
    std::vector<uint32_t> keys;
    for (size_t s = 0; s < t.ops.size(); ++s) {
      const Op& op = t.ops[s];
      const std::string when = std::string(t.name) + ", step " + std::to_string(s);
      if (op.what == 'a') {
        ASSERT_EQ(*p.Add(op.key, uint32_t(op.n)), *x.Add(op.key, uint32_t(op.n))) << when;
      } else if (op.what == 'r') {
        ASSERT_EQ(p.Remove(op.key, op.n), x.Remove(op.key, op.n)) << when;
      } else if (op.what == 'v') {
        ASSERT_EQ(p.RemoveValue(op.key, uint32_t(op.n)), x.RemoveValue(op.key, uint32_t(op.n))) << when;
      } else if (op.what == 'd') {
        x.DropRunPredecessors();
      } else {
        (void)x.Count(op.key);
      }
      if (std::find(keys.begin(), keys.end(), op.key) == keys.end()) keys.push_back(op.key);
      ASSERT_EQ(WholeWalk(p), WholeWalk(x)) << when;
      ASSERT_EQ(ChainLinks(p), ChainLinks(x)) << when;
      for (uint32_t k : keys) ExpectSameKey(p, x, k, when);
    }
    std::vector<uint8_t> a, b;
    p.Save(a);
    x.Save(b);
    EXPECT_EQ(a, b) << t.name;
  }
}

// Random operations on dense keys (many sharing each bucket), with cursor walks that add to the key they
// walk (the cursor's count of the first run must notice), live walks by element index, index drops, resets,
// clears and loads: every answer, chain and key walk the plain table's.
TEST(UniHashRunsTest, RandomOperationsMatchThePlainTable) {
  PlainRuns p;
  Runs x;
  SeededPick rnd{58};
  auto value = [](uint32_t* v) { return v ? int64_t(*v) : int64_t(-1); };
  for (int step = 0; step < 40000; ++step) {
    const uint32_t k = rnd(80);
    const uint32_t v = rnd(4);
    const uint32_t op = rnd(100);
    const std::string when = "step " + std::to_string(step);
    if (op < 40) {
      // Mostly a few entries of one key in a row, as faces are listed.
      for (uint32_t r = rnd(4); r-- > 0;) ASSERT_EQ(value(p.Add(k, v + r)), value(x.Add(k, v + r))) << when;
    } else if (op < 52) {
      const int32_t n = int32_t(rnd(4)) - 1;
      ASSERT_EQ(p.Remove(k, n), x.Remove(k, n)) << when;
    } else if (op < 60) {
      ASSERT_EQ(p.RemoveValue(k, v), x.RemoveValue(k, v)) << when;
    } else if (op < 64) {
      ASSERT_EQ(value(p.Replace(k, v)), value(x.Replace(k, v))) << when;
      ASSERT_EQ(value(p.AddUnique(k, v + 1)), value(x.AddUnique(k, v + 1))) << when;
    } else if (op < 72) {
      const int32_t n = int32_t(rnd(3));
      const bool add = rnd(2) == 0;
      ASSERT_EQ(value(p.Find(k, n, add)), value(x.Find(k, n, add))) << when;
      uint32_t* a[3];
      uint32_t* b[3];
      const int32_t na = p.FindValues(k, a, 3);
      ASSERT_EQ(na, x.FindValues(k, b, 3)) << when;
      for (int32_t i = 0; i < na; ++i) ASSERT_EQ(*a[i], *b[i]) << when;
      ASSERT_NO_FATAL_FAILURE(ExpectSameKey(p, x, k, when));
    } else if (op < 84) {
      // A cursor walk (as ForEachOfKey) that adds to its key or to another key of the bucket as it goes.
      const uint32_t other = rnd(2) ? k : (k + 13) % 80;
      auto walkAdding = [&](auto& h) {
        std::vector<std::array<uint32_t, 2>> seen;
        typename std::remove_reference_t<decltype(h)>::Cursor c;
        h.FindFirst(k, c);
        int added = 0;
        for (int32_t i; (i = h.NextIndex(c)) >= 0;) {
          seen.push_back({uint32_t(i), h.GetElement(i)->value});
          if (added < 2 && h.GetElement(i)->value == v) {
            h.Add(other, v + 10);
            ++added;
          }
        }
        return seen;
      };
      ASSERT_EQ(walkAdding(p), walkAdding(x)) << when;
    } else if (op < 92) {
      // A live walk by element index that appends to its key (the subdivision's split pass).
      auto live = [&](auto& h) {
        std::vector<uint32_t> seen;
        typename std::remove_reference_t<decltype(h)>::Cursor c;
        h.FindFirst(k, c);
        int added = 0;
        for (int32_t i = c.index; i >= 0; i = h.ChainNextIndex(i)) {
          auto* el = h.ElementAt(i);
          if (el->key.k1 != k) continue;
          seen.push_back(el->value);
          if (added < 2 && el->value == v) {
            h.Add(k, v + 20);
            ++added;
          }
        }
        return seen;
      };
      ASSERT_EQ(live(p), live(x)) << when;
    } else if (op < 93) {
      const uint32_t what = rnd(40);
      if (what == 0) {
        p.Reset();
        x.Reset();
      } else if (what == 1) {
        p.Clear();
        x.Clear();
      } else if (what < 6) {
        x.DropKeyIndex();
      } else if (what < 8) {
        std::vector<uint8_t> a;
        p.Save(a);
        ASSERT_EQ(x.Load(a.data(), int32_t(a.size())), int32_t(a.size())) << when;
        ASSERT_EQ(p.Load(a.data(), int32_t(a.size())), int32_t(a.size())) << when;
      } else if (what < 12) {
        x.ReserveKeys(int64_t(rnd(200)));
      } else if (what < 16) {
        x.DropRunPredecessors();
      }
    }
    if (step % 5 == 0) {
      ASSERT_EQ(WholeWalk(p), WholeWalk(x)) << when;
      ASSERT_EQ(ChainLinks(p), ChainLinks(x)) << when;
    }
  }
  EXPECT_EQ(WholeWalk(p), WholeWalk(x));
  for (uint32_t k = 0; k < 80; ++k) ExpectSameKey(p, x, k, "end");
  // The run index costs per key value and per later run, not per element.
  EXPECT_LT(x.GetMemoryUse().index, 16 * 1024);
}

// ---------------------------------------------------------------------------------------------------------
// Packed elements (12 bytes: key numbers below 2^24, 24-bit values, 24-bit links)

// Each field written last keeps the others: the fields share words, so a wrong mask or shift shows as a
// neighbour changed. The numbers are the ends of each field's range and patterns of alternating bits.
TEST(UniHashPackedTest, EachFieldIsWrittenWithoutTouchingItsNeighbours) {
  using E = UniHashPackedElement<UniKey2<>>;
  static_assert(sizeof(E) == 12);
  struct Case {
    uint32_t k1, k2;
    int32_t value, next;
  };
  const Case cases[] = {
      {0, 0, 0, -1},
      {0xFFFFFF, 0xFFFFFF, E::kValueEnd - 1, E::kIndexEnd - 1},
      {0xFFFFFF, 0, E::kValueMin, E::kFree},
      {0, 0xFFFFFF, -1, 0},
      {0xAAAAAA, 0x555555, 0x2AAAAA, 0x555555},
      {0x555555, 0xAAAAAA, -0x2AAAAB, 0xAAAAAA},
      {0x123456, 0xABCDEF, -2, 0xFEDCBA - 2},
  };
  for (const Case& c : cases) {
    const UniKey2<> key(c.k1, c.k2);
    ASSERT_TRUE(E::Fits(key, c.value));
    for (const Case& before : cases) {
      // Every field first holds another case's number, then each is overwritten in turn.
      E el(UniKey2<>(before.k1, before.k2), before.value, before.next);
      el.next = c.next;
      el.value = c.value;
      el.key = key;
      EXPECT_EQ(UniKey2<>(el.key), key) << c.k1 << " " << before.k1;
      EXPECT_EQ(uint32_t(el.key.k1), c.k1);
      EXPECT_EQ(uint32_t(el.key.k2), c.k2);
      EXPECT_EQ(el.key.KeyValue(), key.KeyValue());
      EXPECT_TRUE(el.key == key);
      EXPECT_EQ(int32_t(el.value), c.value);
      EXPECT_EQ(int32_t(el.next), c.next);
      el.key = UniKey2<>(before.k1, before.k2);
      EXPECT_EQ(int32_t(el.value), c.value);
      EXPECT_EQ(int32_t(el.next), c.next);
      el.value = before.value;
      EXPECT_EQ(UniKey2<>(el.key), UniKey2<>(before.k1, before.k2));
      EXPECT_EQ(int32_t(el.next), c.next);
    }
  }
  // A key with a number of 2^24 or more is never equal to a packed key (its low bits may be).
  const E el(UniKey2<>(0, 1), 0, -1);
  EXPECT_FALSE(el.key == UniKey2<>(1u << 24, 0));
  EXPECT_FALSE(el.key == UniKey2<>(0, 1u | 1u << 24));
  EXPECT_FALSE(E::Fits(UniKey2<>(1u << 24, 0), 0));
  EXPECT_FALSE(E::Fits(UniKey2<>(0, 0), E::kValueEnd));
  EXPECT_FALSE(E::Fits(UniKey2<>(0, 0), E::kValueMin - 1));
}

// The packed table against the plain one through every operation, plain and indexed: the same answers, the
// same entries at the same indices in the same chains, the same free list (what later adds reuse).
TEST(UniHashPackedTest, PackedTablesMatchThePlainOnesThroughEveryOperation) {
  auto run = [](auto packed, auto plain, uint32_t seed) {
    auto& x = *packed;
    auto& p = *plain;
    SeededPick rnd{seed};
    auto key = [&]() {
      const uint32_t a = rnd(60);
      // Every fifth key has the key value of (a, 1) with other numbers; some use the numbers' top bits.
      return rnd(5) == 0 ? UniKey2<>(a + 123761u, 0) : UniKey2<>(a | (rnd(4) == 0 ? 0xFFFF00u : 0u), rnd(3));
    };
    auto walk = [](auto& h) { return PairWalk(h); };
    auto keyWalk = [](auto& h, const UniKey2<>& k) { return KeyWalk(h, k); };
    auto value = [](const auto* v) { return v ? int64_t(*v) : int64_t(INT64_MIN); };
    for (int step = 0; step < 20000; ++step) {
      const UniKey2<> k = key();
      const int32_t v = int32_t(rnd(8)) - 4 + (rnd(3) == 0 ? 0x7FFFF0 : 0);
      const uint32_t op = rnd(100);
      if (op < 70) {
        ASSERT_TRUE(SameAnswerToEdit(p, x, op, k, v, rnd, value)) << "step " << step;
      } else if (op < 80) {
        const int32_t n = int32_t(rnd(3));
        ASSERT_EQ(value(p.Find(k, n)), value(x.Find(k, n)));
        ASSERT_EQ(p.Count(k), x.Count(k));
        typename std::remove_reference_t<decltype(p)>::ValueSlot* a[4];
        typename std::remove_reference_t<decltype(x)>::ValueSlot* b[4];
        const int32_t na = p.FindValues(k, a, 4);
        ASSERT_EQ(na, x.FindValues(k, b, 4));
        for (int32_t i = 0; i < na; ++i) ASSERT_EQ(*a[i], int32_t(*b[i]));
        // A value written through its address reads back, and only there.
        if (na > 0) {
          *a[0] = v;
          *b[0] = v;
        }
      } else if (op < 90) {
        ASSERT_EQ(keyWalk(p, k), keyWalk(x, k));
      } else if (op < 91 && rnd(100) == 0) {
        p.Clear();
        x.Clear();
      }
      if (step % 7 == 0) {
        ASSERT_EQ(walk(p), walk(x)) << "step " << step;
      }
    }
    EXPECT_EQ(walk(p), walk(x));
    EXPECT_EQ(p.freeList.released.GetAmount(), x.freeList.released.GetAmount());
    for (int32_t i = 0; i < p.freeList.released.GetAmount(); ++i)
      EXPECT_EQ(p.freeList.released.Values[i], x.freeList.released.Values[i]);
    EXPECT_EQ(p.freeList.untouched, x.freeList.untouched);
  };
  using E = UniHashPackedElement<UniKey2<>>;
  run(std::make_unique<UniHash<UniKey2<>, int32_t, 13, 8, kIndexNone, E>>(),
      std::make_unique<UniHash<UniKey2<>, int32_t, 13, 8>>(), 7);
  run(std::make_unique<UniHash<UniKey2<>, int32_t, 13, 8, kIndexLinks, E>>(),
      std::make_unique<UniHash<UniKey2<>, int32_t, 13, 8, kIndexLinks>>(), 11);
}

// A packed table moves to the plain form on the first entry that does not fit, at any point of a history
// of adds and removals, and then goes on exactly as a table that was plain throughout: same entries at the
// same indices, same chains, same reuse of freed elements.
TEST(UniHashPackedTest, TheFirstNumberThatDoesNotFitMovesTheTableToThePlainFormUnchanged) {
  struct Case {
    const char* name;
    UniKey2<> key;
    int32_t value;
  };
  const Case cases[] = {
      {"first key number of 2^24", UniKey2<>(1u << 24, 3), 5},
      {"second key number far past", UniKey2<>(3, 0x7FFFFFF1u), 5},
      {"value of 2^23", UniKey2<>(3, 4), 1 << 23},
      {"value below -2^23", UniKey2<>(3, 4), -(1 << 23) - 1},
  };
  using Packed = UniHashPacked<UniKey2<>, 13, 8, kIndexLinks>;
  using Plain = UniHash<UniKey2<>, int32_t, 13, 8, kIndexLinks>;
  auto dump = [](auto& h) {
    std::vector<std::array<int64_t, 4>> out = PairWalk(h);
    // The free list's order is what the next adds show.
    for (int32_t i = 0; i < h.freeList.released.GetAmount(); ++i)
      out.push_back({-1, -1, -1, h.freeList.released.Values[i]});
    out.push_back({-2, -2, -2, h.freeList.untouched});
    return out;
  };
  for (const Case& c : cases)
    for (int at : {0, 1, 150, 999}) {
      auto x = std::make_unique<Packed>();
      auto p = std::make_unique<Plain>();
      SeededPick rnd{uint32_t(at) * 31 + 5};
      for (int step = 0; step < 1000; ++step) {
        if (step == at) {
          // Freed elements waiting for reuse, in an order the move must keep.
          for (uint32_t a : {7u, 3u, 19u, 11u, 23u})
            for (uint32_t b : {0u, 1u, 2u}) ASSERT_EQ(x->Remove(UniKey2<>(a, b), -1), p->Remove(UniKey2<>(a, b), -1));
          ASSERT_TRUE(x->IsPacked());
          ASSERT_TRUE(x->Add(c.key, c.value));
          p->Add(c.key, c.value);
          ASSERT_FALSE(x->IsPacked()) << c.name;
          ASSERT_EQ(x->Visit(dump), dump(*p)) << c.name << " at " << at;
        }
        const UniKey2<> k(rnd(40), rnd(3));
        const int32_t v = int32_t(rnd(6));
        if (rnd(3) == 0) {
          ASSERT_EQ(x->RemoveValue(k, v), p->RemoveValue(k, v));
        } else {
          x->Add(k, v);
          p->Add(k, v);
        }
        if (rnd(5) == 0) {
          ASSERT_EQ(x->Count(k), p->Count(k));
        }
      }
      EXPECT_EQ(x->Visit(dump), dump(*p)) << c.name << " at " << at;
      EXPECT_EQ(x->Count(c.key), p->Count(c.key)) << c.name;
      // Emptied, the table takes packed entries again.
      x->Clear();
      x->Add(UniKey2<>(1, 2), 3);
      EXPECT_TRUE(x->IsPacked());
    }
}
