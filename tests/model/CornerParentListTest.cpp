// The packed corner-parentage list: every record reads back as the very bytes appended (the document stores
// them), whether its block keeps the packed form or not, and subdivision's records take the packed form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "model/CornerParentList.h"

namespace {

// A subdivision pass's records over `faces` triangles: each face's three edge midpoints (two records of
// 0.5 each) and its centre (three of 1 / 3), corners numbered as made.
std::vector<CornerParent> SubdivisionRecords(int32_t faces) {
  std::vector<CornerParent> out;
  int32_t corner = 1000;
  for (int32_t f = 0; f < faces; ++f) {
    const int32_t a = 3 * f, b = 3 * f + 1, c = 3 * f + 2;
    const int32_t ends[3][2] = {{a, b}, {b, c}, {c, a}};
    for (const auto& e : ends) {
      out.push_back({corner, e[0], 0.5f});
      out.push_back({corner, e[1], 0.5f});
      ++corner;
    }
    for (int32_t k : {a, b, c}) out.push_back({corner, k, 1.0f / float(3)});
    ++corner;
  }
  return out;
}

float FromBits(uint32_t bits) {
  float w;
  std::memcpy(&w, &bits, sizeof w);
  return w;
}

struct ListCase {
  const char* name;
  std::vector<CornerParent> records;
};
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name << " (" << c.records.size() << " records)"; }

std::vector<ListCase> Cases() {
  std::vector<ListCase> cases;
  cases.push_back({"Subdivision", SubdivisionRecords(40)});
  // A corner before the block's first one, and one 32 past it: neither fits the block's byte.
  cases.push_back({"CornersOutsideTheSpan", {{50, 1, 0.5f}, {49, 2, 0.5f}, {50, 3, 0.5f}, {82, 4, 0.5f}, {81, 5, 0.5f}}});
  // Negative and extreme numbers, as a damaged or foreign document may hold them.
  cases.push_back({"ExtremeNumbers",
                   {{-5, -7, 0.25f}, {INT32_MAX, INT32_MIN, 0.25f}, {INT32_MIN, INT32_MAX, 0.25f}, {0, 0, 0.0f}}});
  // Weights told apart by their bits only: negative zero, a signalling and a quiet NaN, infinity.
  cases.push_back({"WeightsByTheirBits",
                   {{7, 1, 0.0f},
                    {7, 2, FromBits(0x80000000u)},
                    {7, 3, FromBits(0x7F800001u)},
                    {7, 4, FromBits(0x7FC00000u)},
                    {7, 5, std::numeric_limits<float>::infinity()},
                    {8, 6, FromBits(0x7F800001u)}}});
  // More distinct weights than the packed form numbers: the tessellation's bilinear weights.
  {
    std::vector<CornerParent> many;
    for (int32_t i = 0; i < 200; ++i) many.push_back({100 + i / 4, i, float(i % 17) / 17.0f});
    cases.push_back({"ManyWeights", many});
  }
  // A block that turns plain half-way, then packed blocks again.
  {
    std::vector<CornerParent> mixed = SubdivisionRecords(3);
    mixed.push_back({5, 9, 0.5f});
    const std::vector<CornerParent> more = SubdivisionRecords(10);
    mixed.insert(mixed.end(), more.begin(), more.end());
    cases.push_back({"PlainBlockAmongPacked", mixed});
  }
  return cases;
}

std::vector<uint8_t> StoredBytes(const std::vector<CornerParent>& records) {
  std::vector<uint8_t> bytes(records.size() * sizeof(CornerParent));
  if (!records.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
  return bytes;
}

class CornerParentListCases : public ::testing::TestWithParam<ListCase> {};

TEST_P(CornerParentListCases, ReadsBackTheBytesAppendedAndStored) {
  const std::vector<CornerParent>& records = GetParam().records;
  const std::vector<uint8_t> expected = StoredBytes(records);
  CornerParentList added;
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(added.Add(records[i]), int32_t(i));
  added.FitToContent();
  CornerParentList assigned;
  assigned.AssignStored(expected.data(), int32_t(records.size()));
  for (const CornerParentList* list : {&added, &assigned}) {
    ASSERT_EQ(list->GetAmount(), int32_t(records.size()));
    for (int32_t i = 0; i < list->GetAmount(); ++i) {
      const CornerParent r = (*list)[i];
      EXPECT_EQ(std::memcmp(&r, &records[size_t(i)], sizeof r), 0) << "record " << i;
    }
    std::vector<uint8_t> stored(expected.size());
    list->CopyStored(0, list->GetAmount(), stored.data());
    EXPECT_EQ(stored, expected);
  }
  // Moved whole, as the model's swap and the symmetry tool's compaction move it.
  CornerParentList moved = std::move(added);
  ASSERT_EQ(moved.GetAmount(), int32_t(records.size()));
  for (int32_t i = 0; i < moved.GetAmount(); ++i) {
    const CornerParent r = moved[i];
    EXPECT_EQ(std::memcmp(&r, &records[size_t(i)], sizeof r), 0) << "record " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Records, CornerParentListCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CornerParentList, SubdivisionRecordsTakeAboutFiveBytesEach) {
  // A million-triangle import holds six million such records.
  const std::vector<CornerParent> records = SubdivisionRecords(20000);
  CornerParentList list;
  list.ReserveExactly(int32_t(records.size()));
  for (const CornerParent& r : records) list.Add(r);
  list.FitToContent();
  EXPECT_LE(list.HeldBytes(), int64_t(records.size()) * 11 / 2);
}

TEST(CornerParentList, FreedListStartsAnew) {
  CornerParentList list;
  for (int32_t i = 0; i < 9; ++i) list.Add({i, i, float(i) / 9.0f});  // the weight numbers run out
  list.Free();
  EXPECT_EQ(list.GetAmount(), 0);
  EXPECT_EQ(list.HeldBytes(), 0);
  const std::vector<CornerParent> records = SubdivisionRecords(100);
  for (const CornerParent& r : records) list.Add(r);
  list.FitToContent();
  EXPECT_LE(list.HeldBytes(), int64_t(records.size()) * 11 / 2) << "the weights of the list before were let go";
}

}  // namespace
