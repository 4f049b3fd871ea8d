// Lists by key made in one piece: a key's walk gives its made values in order, then the ones added later;
// keys without a list (beyond the dense range, unknown sparse keys) give nothing; a walk stops when asked.
#include <gtest/gtest.h>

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
