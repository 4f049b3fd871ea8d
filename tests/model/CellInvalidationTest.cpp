// The cells of a list of vertices made invalid at once (each cell looked up once) end exactly as when each
// vertex's cells are made invalid one by one, for lists read as a field of larger records.
#include <gtest/gtest.h>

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

class CellInvalidationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Build(model, MakeSheet(8, 8), "sheet");
    model.CellSize = 1.0f;  // one quad a cell: 64 cells
    model.ViewScale = 1.0f;
    model.RebuildCells();
  }
  void ValidateAll() { ValidateAllCellBoxes(model); }
  CellKeySet Invalid() { return InvalidCellBoxes(model); }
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
    const CellKeySet expected = CellBoxesOfVertices(model, list);
    ASSERT_FALSE(expected.empty());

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

}  // namespace
