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

// Where every face holds the same number of entries and every chain holds its faces in number order (an
// opened model), the flat lists keep no positions and no ranks; a table that differs in either keeps what
// it needs. Each reads, saves and goes back into the table as a table that never was flat.
TEST(CornerTableTest, FlatListsKeepOnlyTheIndexTheyNeed) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int32_t keys;
    int64_t index;  // bytes of positions and ranks the flat lists keep
  };
  auto quads = [](std::vector<uint32_t> faces) {
    std::vector<Step> steps;
    for (uint32_t f : faces)
      for (int32_t k = 0; k < 5; ++k) steps.push_back({f, int32_t(f * 4 + k % 4)});
    return steps;
  };
  const int32_t keys = int32_t(2 * kStride + 2);
  std::vector<uint32_t> inOrder, outOfOrder;
  for (uint32_t f = 0; f < uint32_t(keys); ++f) inOrder.push_back(f);
  outOfOrder = inOrder;
  std::swap(outOfOrder[1], outOfOrder[kStride + 1]);  // chain 1 holds face kStride + 1 before face 1
  std::vector<Step> shortFace = quads(inOrder);
  shortFace.erase(shortFace.begin() + 5 * 7 + 4);  // face 7: four entries
  std::vector<uint32_t> gap = inOrder;
  gap.erase(gap.begin() + 3);  // face 3: none
  const int64_t positions = (int64_t(keys) + 1) * 4, ranks = int64_t(keys) * 2;
  const Case cases[] = {
      {"quads in order", quads(inOrder), keys, 0},
      {"a chain out of order", quads(outOfOrder), keys, ranks},
      {"a face of another length", shortFace, keys, positions},
      {"a face without entries", quads(gap), keys, positions},
      {"faces past the last with entries", quads({0, 1, 2}), keys, 0},
  };
  for (const Case& c : cases) {
    CornerTable reference, flat;
    Apply(reference, c.steps);
    Apply(flat, c.steps);
    ASSERT_TRUE(flat.Freeze(c.keys)) << c.name;
    EXPECT_EQ(flat.GetMemoryUse().index, c.index) << c.name;
    EXPECT_EQ(Saved(flat), Saved(reference)) << c.name;
    EXPECT_EQ(flat.EntryCount(), int64_t(c.steps.size())) << c.name;
    EXPECT_EQ(flat.KeyEnd(), reference.KeyEnd()) << c.name;
    for (uint32_t key : {0u, 1u, 3u, 7u, kStride + 1, 2 * kStride + 1, 2 * kStride + 2, 5 * kStride}) {
      EXPECT_EQ(Walk(flat, key), Walk(reference, key)) << c.name << " " << key;
      EXPECT_EQ(flat.Count(UniKey1(key)), reference.Count(UniKey1(key))) << c.name << " " << key;
      for (int32_t n = 0; n < 6; ++n) {
        const int32_t* a = flat.Find(UniKey1(key), n);
        const int32_t* b = reference.Find(UniKey1(key), n);
        ASSERT_EQ(a != nullptr, b != nullptr) << c.name << " " << key << " " << n;
        if (a) EXPECT_EQ(*a, *b) << c.name << " " << key << " " << n;
      }
    }
    // Back into the table by a change: the same chains as the table that took the same change.
    const std::vector<Step> change = {{1, 0, 0}, {1, 99}, {3 * kStride, 7}};
    Apply(reference, change);
    Apply(flat, change);
    EXPECT_FALSE(flat.IsFlat()) << c.name;
    EXPECT_EQ(Saved(flat), Saved(reference)) << c.name;
    for (uint32_t key : {0u, 1u, kStride + 1, 3 * kStride}) EXPECT_EQ(Walk(flat, key), Walk(reference, key)) << c.name;
  }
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
