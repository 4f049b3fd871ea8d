// The face corner lists held flat: every read gives what the table gives, the save form keeps the table's bytes,
// the first change makes the table again with its chains as they were, and lists that do not fit stay a table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/CornerTable.h"
#include "model/PolyMesh.h"

namespace {

constexpr uint32_t kStride = CornerTable::kBuckets;  // keys a stride apart share a chain

struct Step {
  uint32_t key;
  int32_t value;
  int32_t remove = -2;  // >= -1: Remove (key, remove) instead of an Add
};

void Apply(CornerTable& t, const std::vector<Step>& steps) {
  for (const Step& s : steps)
    if (s.remove >= -1)
      t.Remove(UniKey1(s.key), s.remove);
    else
      t.Add(UniKey1(s.key), s.value);
}

std::vector<uint8_t> Saved(CornerTable& t) {
  std::vector<uint8_t> out;
  t.Save(out);
  return out;
}

std::vector<int32_t> Walk(CornerTable& t, uint32_t key) {
  std::vector<int32_t> values;
  ForEachOfKey(t, UniKey1(key), [&](auto& el) {
    values.push_back(el.value);
    return true;
  });
  return values;
}

// Faces of one chain added out of key order, a face emptied and filled again (it moves to its chain's end),
// faces without entries, and a first face after a later one in the same chain.
const std::vector<Step> kShared = {
    {2 * kStride, 10}, {2 * kStride, 11}, {2 * kStride, 12}, {2 * kStride, 10},
    {0, 1},            {0, 2},            {0, 3},            {0, 1},
    {kStride, 5},      {kStride, 6},      {kStride, 7},      {kStride, 8},       {kStride, 5},
    {3, 30},           {3, 31},           {3, 30},
    {0, 0, -1},        {0, 4},            {0, 9},            {0, 4},
    {kStride + 3, 40}, {kStride + 3, 41}, {kStride + 3, 40},
};

TEST(CornerTableTest, FlatListsReadAndSaveAsTheTable) {
  CornerTable reference, flat;
  Apply(reference, kShared);
  Apply(flat, kShared);
  const int32_t keys = int32_t(2 * kStride + 1);
  ASSERT_TRUE(flat.Freeze(keys));
  ASSERT_TRUE(flat.IsFlat());
  EXPECT_EQ(Saved(flat), Saved(reference));
  EXPECT_EQ(flat.EntryCount(), 18);
  for (uint32_t key : {0u, 1u, 3u, kStride, kStride + 3, 2 * kStride, 2 * kStride + 5}) {
    EXPECT_EQ(Walk(flat, key), Walk(reference, key)) << key;
    EXPECT_EQ(flat.Count(UniKey1(key)), reference.Count(UniKey1(key))) << key;
    for (int32_t n = 0; n < 6; ++n) {
      const int32_t* a = flat.Find(UniKey1(key), n);
      const int32_t* b = reference.Find(UniKey1(key), n);
      ASSERT_EQ(a != nullptr, b != nullptr) << key << " " << n;
      if (a) EXPECT_EQ(*a, *b) << key << " " << n;
    }
    std::vector<int32_t> values;
    flat.ForEachValueOf(key, [&](int32_t v) { values.push_back(v); });
    EXPECT_EQ(values, Walk(reference, key)) << key;
  }
  EXPECT_TRUE(flat.IsFlat()) << "reads keep the lists flat";
}

// After the lists go back into the table, the same changes on both leave the same chains: the document
// bytes, and every key's walk, are those of a table that never was flat.
TEST(CornerTableTest, ChangesAfterTheFlatListsGoAsInTheTable) {
  const std::vector<std::vector<Step>> afters = {
      {{kStride, 9}},                                  // appended to a face in the middle of its chain
      {{0, 0, -1}, {0, 7}, {0, 8}, {0, 7}},            // a face replaced
      {{2 * kStride, 0, 1}, {4 * kStride, 3}},         // one entry taken out, a new face
      {{3, 0, -1}, {kStride + 3, 0, 0}, {3, 33}},      // a face emptied, its neighbour's first entry removed
  };
  for (size_t k = 0; k < afters.size(); ++k) {
    CornerTable reference, flat;
    Apply(reference, kShared);
    Apply(flat, kShared);
    ASSERT_TRUE(flat.Freeze(int32_t(2 * kStride + 1)));
    Apply(reference, afters[k]);
    Apply(flat, afters[k]);
    EXPECT_FALSE(flat.IsFlat()) << k;
    EXPECT_EQ(Saved(flat), Saved(reference)) << k;
    for (uint32_t key : {0u, 3u, kStride, kStride + 3, 2 * kStride, 4 * kStride})
      EXPECT_EQ(Walk(flat, key), Walk(reference, key)) << k << " " << key;
  }
}

// A value written through a walk of the flat lists is what the table holds after they go back.
TEST(CornerTableTest, ValuesWrittenWhileFlatAreKept) {
  CornerTable t;
  Apply(t, kShared);
  ASSERT_TRUE(t.Freeze(int32_t(2 * kStride + 1)));
  ForEachOfKey(t, UniKey1(kStride), [&](auto& el) {
    el.value += 100;
    return true;
  });
  *t.Find(UniKey1(3), 1) = 77;
  *t.Find(UniKey1(1), 0, true) = 5;  // a missing entry asked for is added to the table the lists go back into
  EXPECT_FALSE(t.IsFlat());
  EXPECT_EQ(Walk(t, kStride), (std::vector<int32_t>{105, 106, 107, 108, 105}));
  EXPECT_EQ(Walk(t, 3), (std::vector<int32_t>{30, 77, 30}));
  EXPECT_EQ(Walk(t, 1), (std::vector<int32_t>{5}));
}

// Lists that the flat form cannot hold in the table's order, or keys past the faces asked for, stay a table.
TEST(CornerTableTest, ListsThatDoNotFitStayATable) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int32_t keys;
  };
  const Case cases[] = {
      {"a face's entries between another's", {{0, 1}, {kStride, 2}, {0, 3}}, int32_t(kStride + 1)},
      {"a key past the faces", {{0, 1}, {5, 2}}, 5},
      {"no entries", {}, 4},
  };
  for (const Case& c : cases) {
    CornerTable reference, t;
    Apply(reference, c.steps);
    Apply(t, c.steps);
    EXPECT_FALSE(t.Freeze(c.keys)) << c.name;
    EXPECT_FALSE(t.IsFlat()) << c.name;
    EXPECT_EQ(Saved(t), Saved(reference)) << c.name;
    EXPECT_EQ(Walk(t, 0), Walk(reference, 0)) << c.name;
  }
}

}  // namespace
