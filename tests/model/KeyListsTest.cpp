// Lists by key made in one piece: a key's walk gives its made values in order, then the ones added later;
// keys without a list (beyond the dense range, unknown sparse keys) give nothing; a walk stops when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "model/KeyLists.h"
#include "model/PolyMesh.h"

namespace {
template <class Lists, class Key>
std::vector<int32_t> Walk(Lists& lists, const Key& key, size_t most = 100) {
  std::vector<int32_t> out;
  ForEachOfKey(lists, key, [&](auto& el) {
    EXPECT_TRUE(el.key == key);
    out.push_back(el.value);
    return out.size() < most;
  });
  return out;
}
}  // namespace

TEST(KeyListsTest, WalksGiveMadeThenAddedValuesInOrder) {
  const CellKeyT a(1, 2, 3), b(uint32_t(-1), 0, 7), unknown(1, 2, 4);
  KeyLists<CellKeyT, int32_t, false> sparse;
  EXPECT_TRUE(HashIsEmpty(sparse));
  EXPECT_TRUE(Walk(sparse, a).empty());
  EXPECT_EQ(sparse.Find(a), nullptr);
  // Lists a: 5 9 2, b: (none), c: 4.
  sparse.Assign({a, b, CellKeyT(0, 0, 0)}, {0, 3, 3, 4}, {5, 9, 2, 4});
  sparse.Add(b, 8);
  sparse.Add(a, 1);
  sparse.Add(unknown, 6);
  KeyLists<UniKey1, int32_t, true> dense;
  dense.Assign({}, {0, 2, 2, 3}, {7, 3, 1});
  dense.Add(UniKey1(1), 4);
  dense.Add(UniKey1(9), 5);
  // Coded: the values by their numbers in a table of distinct ones.
  KeyLists<UniKey1, CellKeyT, true, true> coded;
  coded.Assign({}, {0, 0, 3}, {1, 0, 1}, {a, b});
  coded.Add(UniKey1(0), unknown);
  std::vector<CellKeyT> codedWalk;
  ForEachOfKey(coded, UniKey1(1), [&](auto& el) {
    codedWalk.push_back(el.value);
    return true;
  });
  EXPECT_EQ(codedWalk, (std::vector<CellKeyT>{b, a, b}));
  ASSERT_NE(coded.Find(UniKey1(0)), nullptr);
  EXPECT_TRUE(*coded.Find(UniKey1(0)) == unknown);
  EXPECT_TRUE(*coded.Find(UniKey1(1)) == b);
  struct Case {
    const char* what;
    std::vector<int32_t> walked, expected;
  } cases[] = {
      {"made, then added", Walk(sparse, a), {5, 9, 2, 1}},
      {"added to an empty made list", Walk(sparse, b), {8}},
      {"added to a key with no list", Walk(sparse, unknown), {6}},
      {"stopped after two", Walk(sparse, a, 2), {5, 9}},
      {"dense made", Walk(dense, UniKey1(0)), {7, 3}},
      {"dense added to an empty list", Walk(dense, UniKey1(1)), {4}},
      {"dense beyond the lists", Walk(dense, UniKey1(9)), {5}},
      {"dense unknown", Walk(dense, UniKey1(uint32_t(-1))), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.walked, c.expected) << c.what;
  ASSERT_NE(sparse.Find(b), nullptr);
  EXPECT_EQ(*sparse.Find(b), 8);
  EXPECT_EQ(*dense.Find(UniKey1(2)), 1);
  EXPECT_EQ(dense.Find(UniKey1(7)), nullptr);
  // Every entry once: made lists in order, then the added ones.
  std::vector<int32_t> all;
  dense.ForEachEntry([&](const UniKey1& k, int32_t v) { all.push_back(int32_t(k.k1) * 10 + v); });
  EXPECT_EQ(all, (std::vector<int32_t>{7, 3, 21, 14, 95}));
  // Swapped and cleared, nothing is left behind.
  KeyLists<CellKeyT, int32_t, false> other;
  other.Swap(sparse);
  EXPECT_TRUE(HashIsEmpty(sparse));
  EXPECT_EQ(Walk(other, a), (std::vector<int32_t>{5, 9, 2, 1}));
  other.Clear();
  EXPECT_TRUE(HashIsEmpty(other));
  EXPECT_TRUE(Walk(other, a).empty());
  EXPECT_TRUE(Walk(other, unknown).empty());
}

// Coded lists keep their value numbers in 16 bits while the table has at most 65536 values, in 32 past that:
// either way a walk gives the table's values at the numbers given, the last one included.
TEST(KeyListsTest, CodedWalksReadEveryValueOfSmallAndLargeTables) {
  for (const int32_t distinct : {1, 65536, 65537, 70000}) {
    std::vector<CellKeyT> table;
    for (int32_t k = 0; k < distinct; ++k) table.push_back(CellKeyT(uint32_t(k), uint32_t(k * 3), 5));
    // List 0: the last value, the first; list 1: empty; list 2: the middle value, the last again.
    const int32_t last = distinct - 1;
    KeyLists<UniKey1, CellKeyT, true, true> coded;
    coded.Assign({}, {0, 2, 2, 4}, {last, 0, distinct / 2, last}, table);
    auto walk = [&](uint32_t key) {
      std::vector<uint32_t> firsts;
      ForEachOfKey(coded, UniKey1(key), [&](auto& el) {
        EXPECT_EQ(el.value.k2, el.value.k1 * 3) << distinct;
        firsts.push_back(el.value.k1);
        return true;
      });
      return firsts;
    };
    EXPECT_EQ(walk(0), (std::vector<uint32_t>{uint32_t(last), 0})) << distinct;
    EXPECT_TRUE(walk(1).empty()) << distinct;
    EXPECT_EQ(walk(2), (std::vector<uint32_t>{uint32_t(distinct / 2), uint32_t(last)})) << distinct;
    ASSERT_NE(coded.Find(UniKey1(2)), nullptr);
    EXPECT_EQ(coded.Find(UniKey1(2))->k1, uint32_t(distinct / 2)) << distinct;
    EXPECT_FALSE(HashIsEmpty(coded));
    coded.Clear();
    EXPECT_TRUE(HashIsEmpty(coded));
    EXPECT_TRUE(walk(0).empty());
  }
}

// Dense lists keep a start per group of lists and each list's length while every list has at most 255
// entries, and a start per list otherwise: every list, the last of a group and the first of the next, gives
// its entries either way, and the whole walk gives them all in order.
TEST(KeyListsTest, DenseListsOfAnyLengthWalkTheirOwnEntries) {
  struct Case {
    const char* what;
    std::vector<int32_t> lengths;
  } cases[] = {
      {"one entry each, over several groups", std::vector<int32_t>(21, 1)},
      {"empty lists around the groups' ends", {0, 2, 0, 0, 3, 0, 1, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 2}},
      {"the longest short list", {1, 255, 2, 0, 0, 0, 0, 0, 255, 1}},
      {"one list too long for a byte", {1, 2, 256, 1, 0, 0, 0, 0, 3}},
      {"a single list", {3}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> start{0}, values;
    for (const int32_t n : c.lengths) {
      for (int32_t k = 0; k < n; ++k) values.push_back(int32_t(values.size()) * 7 + 1);
      start.push_back(int32_t(values.size()));
    }
    KeyLists<UniKey1, int32_t, true> dense;
    dense.Assign({}, start, values);
    std::vector<std::pair<uint32_t, int32_t>> all, want;
    for (size_t g = 0; g < c.lengths.size(); ++g)
      for (int32_t i = start[g]; i < start[g + 1]; ++i) want.push_back({uint32_t(g), values[size_t(i)]});
    dense.ForEachEntry([&](const UniKey1& k, int32_t v) { all.push_back({k.k1, v}); });
    EXPECT_EQ(all, want) << c.what;
    for (size_t g = 0; g < c.lengths.size(); ++g) {
      const std::vector<int32_t> want(values.begin() + start[g], values.begin() + start[g + 1]);
      EXPECT_EQ(Walk(dense, UniKey1(uint32_t(g)), 1000), want) << c.what << " list " << g;
      const int32_t* first = dense.Find(UniKey1(uint32_t(g)));
      ASSERT_EQ(first != nullptr, !want.empty()) << c.what << " list " << g;
      if (first) {
        EXPECT_EQ(*first, want[0]) << c.what << " list " << g;
      }
    }
    EXPECT_TRUE(Walk(dense, UniKey1(uint32_t(c.lengths.size()))).empty()) << c.what;
  }
}

// Delta lists keep each value as its difference from the one before it: a walk gives every value back,
// whatever the differences' sizes (one coded byte up to five, both signs, the ends of the 32-bit range) and
// wherever a list starts; Find gives a list's first value; added entries follow as in plain lists; and the
// coded lists take fewer bytes than the numbers when the differences are small.
TEST(KeyListsTest, DeltaListsGiveBackEveryValue) {
  const int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  const std::vector<std::vector<int32_t>> lists = {
      {5, 6, 4, 4, 200, 63, 64, -64, -65, 8191, 8192, -8193},
      {},
      {kMax, kMin, kMax, 0, kMin},
      {1 << 20, (1 << 20) + 1, (1 << 28) + 3, -(1 << 28)},
      {7},
  };
  std::vector<CellKeyT> keys;
  std::vector<int32_t> start{0}, values;
  for (size_t g = 0; g < lists.size(); ++g) {
    keys.push_back(CellKeyT(uint32_t(g), 1, 2));
    values.insert(values.end(), lists[g].begin(), lists[g].end());
    start.push_back(int32_t(values.size()));
  }
  KeyLists<CellKeyT, int32_t, false, false, true> delta;
  delta.Assign(keys, start, values);
  delta.Add(keys[1], 9);
  delta.Add(keys[0], -3);
  std::vector<int32_t> all, want;
  for (size_t g = 0; g < lists.size(); ++g) {
    std::vector<int32_t> list = lists[g];
    if (g == 0) list.push_back(-3);
    if (g == 1) list.push_back(9);
    EXPECT_EQ(Walk(delta, keys[g], 1000), list) << "list " << g;
    ASSERT_NE(delta.Find(keys[g]), nullptr) << "list " << g;
    EXPECT_EQ(*delta.Find(keys[g]), list[0]) << "list " << g;
    want.insert(want.end(), lists[g].begin(), lists[g].end());
  }
  want.push_back(9);
  want.push_back(-3);
  std::sort(want.end() - 2, want.end());
  delta.ForEachEntry([&](const CellKeyT&, int32_t v) { all.push_back(v); });
  std::sort(all.end() - 2, all.end());  // the added entries come in the chained table's order
  EXPECT_EQ(all, want);
  EXPECT_EQ(Walk(delta, keys[0], 3), (std::vector<int32_t>{5, 6, 4}));
  EXPECT_TRUE(Walk(delta, CellKeyT(9, 9, 9)).empty());

  // A cell's vertices: near numbers, one byte or two each where a number takes four.
  std::vector<int32_t> near(1000);
  for (size_t i = 0; i < near.size(); ++i) near[i] = 3000000 + int32_t(i % 2 ? i * 3 : i);
  KeyLists<CellKeyT, int32_t, false, false, true> small;
  small.Assign({CellKeyT(0, 0, 0)}, {0, int32_t(near.size())}, near);
  EXPECT_EQ(Walk(small, CellKeyT(0, 0, 0), 2000), near);
  EXPECT_EQ(small.GetMemoryUse().entries, int64_t(near.size()));
  EXPECT_LT(small.GetMemoryUse().elements, int64_t(near.size() * 2 + 8));
  KeyLists<CellKeyT, int32_t, false, false, true> other;
  other.Swap(small);
  EXPECT_TRUE(HashIsEmpty(small));
  EXPECT_EQ(Walk(other, CellKeyT(0, 0, 0), 2000), near);
  other.Clear();
  EXPECT_TRUE(HashIsEmpty(other));
}
