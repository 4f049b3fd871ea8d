// The cells of a list of vertices made invalid at once (each cell looked up once) end exactly as when each
// vertex's cells are made invalid one by one, for lists read as a field of larger records.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "model/ModelFixtures.h"
#include "model/PolyMesh.h"

using namespace model_test;

namespace {

// A vertex number inside a larger record, as the region keeps it.
struct Record {
  float Before = 0;
  int32_t Vertex = 0;
  double After = 0;
};

using CellSet = std::set<std::tuple<uint32_t, uint32_t, uint32_t>>;

class CellInvalidationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Build(model, MakeSheet(8, 8), "sheet");
    model.CellSize = 1.0f;  // one quad a cell: 64 cells
    model.ViewScale = 1.0f;
    model.RebuildCells();
  }
  void ValidateAll() {
    decltype(model.CellBoxes)::Cursor c;
    model.CellBoxes.FindAll(c);
    while (CellBox* box = model.CellBoxes.Next(c)) box->Valid = true;
  }
  CellSet Invalid() {
    CellSet out;
    decltype(model.CellBoxes)::Cursor c;
    model.CellBoxes.FindAll(c);
    for (int32_t i; (i = model.CellBoxes.NextIndex(c)) >= 0;)
      if (const auto* el = model.CellBoxes.GetElement(i); el && !el->value.Valid)
        out.insert({el->key.k1, el->key.k2, el->key.k3});
    return out;
  }
  PolyMesh model;
};

TEST_F(CellInvalidationTest, OneCallMakesTheSameCellsInvalidAsOneCallPerVertex) {
  const int32_t V = model.Vertices.GetAmount();
  std::vector<int32_t> all;
  for (int32_t v = 0; v < V; ++v) all.push_back(v);
  // A walk over more cells than the call remembers, coming back to the first ones; repeats; one vertex.
  std::vector<int32_t> wander;
  for (int32_t v = 0; v < V; v += 7) wander.push_back(v);
  for (int32_t v = 0; v < V; v += 5) wander.push_back(v);
  const std::vector<std::vector<int32_t>> lists = {all, wander, {40, 40, 41, 40}, {80}};
  for (const std::vector<int32_t>& list : lists) {
    ValidateAll();
    for (const int32_t v : list) model.InvalidateElementCells(uint32_t(v));
    const CellSet expected = Invalid();
    ASSERT_FALSE(expected.empty());

    ValidateAll();
    model.InvalidateElementCells(list.data(), int32_t(list.size()), sizeof(int32_t));
    EXPECT_EQ(Invalid(), expected);

    std::vector<Record> records(list.size());
    for (size_t i = 0; i < list.size(); ++i) records[i].Vertex = list[i];
    ValidateAll();
    model.InvalidateElementCells(&records[0].Vertex, int32_t(records.size()), sizeof(Record));
    EXPECT_EQ(Invalid(), expected);
  }
  ValidateAll();
  model.InvalidateElementCells(nullptr, 0, sizeof(int32_t));
  EXPECT_TRUE(Invalid().empty());
}

// A cell's place in the box table is remembered from one marking to the next; after the tables are made
// anew (other places, other cells) or on another model, each marking still reaches exactly its own cell.
TEST_F(CellInvalidationTest, ACellIsFoundAgainAfterItsTableChanged) {
  PolyMesh other;
  Build(other, MakeSheet(8, 8), "other");
  other.ViewScale = 1.0f;
  other.CellSize = 2.0f;  // four quads a cell: other keys at the same places
  other.RebuildCells();
  auto keys = [](PolyMesh& m) {
    std::vector<CellKeyT> out;
    decltype(m.CellBoxes)::Cursor c;
    m.CellBoxes.FindAll(c);
    for (int32_t i; (i = m.CellBoxes.NextIndex(c)) >= 0;) out.push_back(m.CellBoxes.GetElement(i)->key);
    return out;
  };
  auto markEach = [&](PolyMesh& m, const std::vector<CellKeyT>& list) {
    for (const CellKeyT& k : list) {
      decltype(m.CellBoxes)::Cursor c;
      m.CellBoxes.FindAll(c);
      while (CellBox* box = m.CellBoxes.Next(c)) box->Valid = true;
      m.InvalidateCell(k);
      CellSet invalid;
      m.CellBoxes.FindAll(c);
      for (int32_t i; (i = m.CellBoxes.NextIndex(c)) >= 0;)
        if (const auto* el = m.CellBoxes.GetElement(i); !el->value.Valid)
          invalid.insert({el->key.k1, el->key.k2, el->key.k3});
      const bool listed = m.CellBoxes.Find(k) != nullptr;
      CellSet expected;
      if (listed) expected.insert({k.k1, k.k2, k.k3});
      EXPECT_EQ(invalid, expected) << k.k1 << " " << k.k2 << " " << k.k3;
    }
  };
  const std::vector<CellKeyT> fine = keys(model), coarse = keys(other);
  ASSERT_EQ(fine.size(), 64u);
  ASSERT_EQ(coarse.size(), 16u);
  markEach(model, fine);
  markEach(model, fine);    // every place remembered
  markEach(other, fine);    // the places of another model's cells: most keys missing here
  markEach(other, coarse);
  markEach(model, coarse);
  // The same model's tables made anew with other cells, then with the first ones again.
  model.CellSize = 2.0f;
  model.RebuildCells();
  markEach(model, fine);
  markEach(model, keys(model));
  model.CellSize = 1.0f;
  model.RebuildCells();
  markEach(model, fine);
  // An entry removed and its key added again elsewhere.
  CellBox moved = *model.CellBoxes.Find(fine[3]);
  model.CellBoxes.Remove(fine[3]);
  model.CellBoxes.Add(CellKeyT(99, 99, 99), moved);
  model.CellBoxes.Add(fine[3], moved);
  markEach(model, {fine[3], CellKeyT(99, 99, 99), fine[4]});
}

}  // namespace
