/*
 * Checks the hash table that gives each distinct key a dense index, counting from 0 in order of
 * insertion, and keeps that index while the entry storage grows by half. Text keys and a small
 * integer key with a payload field run through the same Add, Find and GetEntry calls, and
 * PointerHash adds an object per key. Clear restarts the indices, out-of-range access is reported
 * through the captured assertions, and owned text copies are measured against the live allocation
 * count.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ClassEngine/kHash.h"
#include "app_base/Utils.h"
#include "support/TestSupport.h"

namespace {

using TextTable = Hash<Str_for_hash, 257, 256>;

int32_t Add(TextTable& t, const char* text) { return t.Add(Str_for_hash(text)); }
int32_t Find(const TextTable& t, const char* text) { return t.Find(Str_for_hash(text)); }

// An integer key as the engine's edge tables build them: the numbers combined, then mixed.
struct Edge {
  // owner takes no part in hash or equal. It is data carried by the key, so a lookup may pass -1
  // for it and still find the entry.
  int32_t a = -1, b = -1, owner = -1;
  uint32_t hash() const { return HashMix(uint32_t(b) * 541u + uint32_t(a)); }
  bool equal(const Edge& o) const { return a == o.a && b == o.b; }
};

}  // namespace

TEST(Hash, TextKeysGetDenseIndicesInOrderOfFirstInsertion) {
  TextTable t;
  EXPECT_EQ(Add(t, "alpha"), 0);
  EXPECT_EQ(Add(t, "beta"), 1);
  EXPECT_EQ(Add(t, "alpha"), 0);
  EXPECT_EQ(t.m_NEntries, 2);
  EXPECT_EQ(Find(t, "beta"), 1);
  EXPECT_EQ(Find(t, "gamma"), -1);
  EXPECT_STREQ(t.GetEntry(1).text, "beta");
  EXPECT_EQ(t.GetEntry(1).owned, 1);
}

// Bytes above 0x7F count as negative. "\xC3\xA9" is -61 - 87 = -148, which wraps to 0xFFFFFF6C;
// unsigned bytes would give 364.
TEST(Hash, TextHashIsTheSumOfSignedBytes) {
  struct Case {
    const char* text;
    uint32_t hash;
  } cases[] = {
      {"", 0u}, {"A", 65u}, {"ab", 195u}, {"\xFF", 0xFFFFFFFFu}, {"\x80\x01", 0xFFFFFF81u}, {"\xC3\xA9", 0xFFFFFF6Cu},
  };
  for (const Case& c : cases) EXPECT_EQ(Str_for_hash(c.text).hash(), c.hash) << c.text;

  TextTable t;
  Add(t, "x");
  EXPECT_EQ(Add(t, "caf\xC3\xA9"), 1);
  EXPECT_EQ(Find(t, "caf\xC3\xA9"), 1);
  EXPECT_EQ(Find(t, "caf\xC3"), -1);
}

TEST(Hash, KeysSharingABucketStayApart) {
  TextTable t;
  // Both orders add up to 97 + 98 = 195, so only the comparison of the texts can tell the keys
  // apart.
  ASSERT_EQ(Str_for_hash("ab").hash(), Str_for_hash("ba").hash());
  EXPECT_EQ(Add(t, "ab"), 0);
  EXPECT_EQ(Add(t, "ba"), 1);
  EXPECT_EQ(Find(t, "ab"), 0);
  EXPECT_EQ(Find(t, "ba"), 1);
  EXPECT_EQ(Add(t, "ab"), 0);
}

TEST(Hash, GrowthByHalfKeepsEveryIndex) {
  TextTable t;
  char name[16];
  for (int i = 0; i < 256; ++i) {
    std::snprintf(name, sizeof name, "key%d", i);
    ASSERT_EQ(Add(t, name), i);
  }
  EXPECT_EQ(t.m_MaxEntries, 256);
  // The 257th key exceeds the capacity, which grows from 256 to 256 + 128 = 384. The 385th key,
  // "key384", then raises it to 384 + 192 = 576.
  EXPECT_EQ(Add(t, "key256"), 256);
  EXPECT_EQ(t.m_MaxEntries, 384);
  for (int i = 257; i < 385; ++i) {
    std::snprintf(name, sizeof name, "key%d", i);
    ASSERT_EQ(Add(t, name), i);
  }
  EXPECT_EQ(t.m_MaxEntries, 576);
  for (int i = 0; i < 385; ++i) {
    std::snprintf(name, sizeof name, "key%d", i);
    ASSERT_EQ(Find(t, name), i) << name;
    ASSERT_STREQ(t.GetEntry(i).text, name);
  }
}

TEST(Hash, IntegerKeysKeepTheirDataThroughGrowth) {
  EXPECT_EQ(HashMix(0), 15731u);
  EXPECT_EQ(HashMix(1), 23924u);
  EXPECT_EQ(HashMix(0x80000u), 540019u);  // the shifted bits fall off the 32-bit word

  auto t = std::make_unique<Hash<Edge, 12997, 4>>();
  for (int32_t i = 0; i < 20; ++i) {
    int32_t idx = t->Add(Edge{i + 1, i, i * 10});
    ASSERT_EQ(idx, i);
  }
  // Each step adds half the capacity, rounded down. Twenty entries no longer fit in 19, so the
  // last step is 19 + 9 = 28.
  EXPECT_EQ(t->m_MaxEntries, 4 + 2 + 3 + 4 + 6 + 9);  // 4, 6, 9, 13, 19, 28
  // The key {6, 5} exists already, so its index comes back and the new owner 999 is dropped; the
  // loop below still finds 50.
  EXPECT_EQ(t->Add(Edge{6, 5, 999}), 5);
  for (int32_t i = 0; i < 20; ++i) {
    EXPECT_EQ(t->Find(Edge{i + 1, i, -1}), i);
    EXPECT_EQ(t->GetEntry(i).owner, i * 10);
  }
  // {1, 0} was added, but the order of the two numbers is part of the key.
  EXPECT_EQ(t->Find(Edge{0, 1, -1}), -1);
}

TEST(Hash, ClearHandsOutIndexZeroAgain) {
  TextTable t;
  Add(t, "one");
  Add(t, "two");
  t.Clear();
  EXPECT_EQ(t.m_NEntries, 0);
  EXPECT_EQ(Find(t, "one"), -1);
  EXPECT_EQ(Add(t, "two"), 0);
  EXPECT_EQ(Find(t, "two"), 0);
  EXPECT_EQ(Add(t, "one"), 1);
}

TEST(Hash, GetEntryOutOfRangeIsReportedAndYieldsAnEmptyEntry) {
  // Reports left from earlier are taken first, so that each pass of the loop counts exactly its
  // own one.
  testing_support::TakeAssertions();
  TextTable t;
  Add(t, "alpha");
  for (int32_t idx : {1, -1}) {
    auto& entry = t.GetEntry(idx);
    EXPECT_EQ(entry.text, nullptr);
    EXPECT_EQ(entry.owned, 0);
    auto reports = testing_support::TakeAssertions();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].expression, "idx >= 0 && idx < m_NEntries");
    EXPECT_NE(reports[0].file.find("ClassEngine/kHash"), std::string::npos);
  }
  EXPECT_STREQ(t.GetEntry(0).text, "alpha");
}

// Text copies that entries own are freed with the table, also those left in entries by a Clear, and those
// that the users already released themselves are not freed twice.
TEST(Hash, DestroyingATextTableFreesItsCopies) {
  int32_t live = GetLiveAllocationCount();
  {
    auto t = std::make_unique<Hash<Str_for_hash, 1027, 1024>>();
    for (const char* s : {"alpha", "beta", "gamma", "delta"}) t->Add(Str_for_hash(s));
    t->Clear();
    t->Add(Str_for_hash("epsilon"));
    // Clear restarted the indices, so entry 0 is now "epsilon". Releasing it by hand makes the
    // destructor meet an entry that is already released.
    t->GetEntry(0).release();
  }
  EXPECT_EQ(GetLiveAllocationCount(), live);
}

// Adding a known key again returns its index and leaves the stored pointer as it was. A null
// object is accepted and takes an index like any other.
TEST(Hash, PointerHashKeepsTheFirstObjectOfAKey) {
  int first = 1, second = 2;
  PointerHash<int, Edge, 7919, 2> t;
  EXPECT_EQ(t.Add(Edge{1, 2, 0}, &first), 0);
  EXPECT_EQ(t.Add(Edge{3, 4, 0}, &second), 1);
  EXPECT_EQ(t.Add(Edge{1, 2, 0}, &second), 0);
  EXPECT_EQ(t.Add(Edge{5, 6, 0}, nullptr), 2);  // grows past the initial two entries
  EXPECT_EQ(t.GetObject(0), &first);
  EXPECT_EQ(t.GetObject(1), &second);
  EXPECT_EQ(t.Find(Edge{3, 4, 0}), 1);
  EXPECT_EQ(t.Find(Edge{4, 3, 0}), -1);
}
