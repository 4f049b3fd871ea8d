// The cells and render cells made on every core equal the ones one thread makes: the cell tables with the
// same entries in the same order, each face's cell, and the same render cells in the same order, each with
// the same pieces and vertex sources.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "ModelFixtures.h"
#include "model/RenderCell.h"
#include "platform/win/Thread.h"

using namespace model_test;

namespace {
struct ThreadLimit {
  explicit ThreadLimit(int32_t n) { platform::SetProcessorCountForTests(n); }
  ~ThreadLimit() { platform::SetProcessorCountForTests(0); }
};

// What a model's render cells hold, in the table's order.
struct CellsSeen {
  std::vector<uint8_t> tables;  // every cell table's entries in cursor order, and each face's cell key
  std::vector<CellKeyT> keys;
  std::vector<std::vector<int32_t>> pieces, sources;
};

template <class T>
void Append(std::vector<uint8_t>& out, const T& v) {
  const size_t at = out.size();
  out.resize(at + sizeof v);
  std::memcpy(out.data() + at, &v, sizeof v);
}

// The entries in cursor order: element index, key and value (a cell box by its fields: no padding read).
template <class Hash>
void AppendTable(Hash& hash, std::vector<uint8_t>& out) {
  typename Hash::Cursor c;
  hash.FindAll(c);
  for (int32_t i; (i = hash.NextIndex(c)) >= 0;) {
    const auto* el = hash.GetElement(i);
    Append(out, i);
    Append(out, el->key);
    if constexpr (std::is_same_v<std::decay_t<decltype(el->value)>, CellBox>) {
      Append(out, el->value.Box.minv);
      Append(out, el->value.Box.maxv);
      Append(out, el->value.Valid);
    } else {
      Append(out, el->value);
    }
  }
}

// The lists in their order: each entry's key and value.
template <class Key, class Value, bool Dense, bool Coded, bool Delta>
void AppendTable(KeyLists<Key, Value, Dense, Coded, Delta>& lists, std::vector<uint8_t>& out) {
  lists.ForEachEntry([&](const Key& key, const Value& value) {
    Append(out, key);
    Append(out, value);
  });
}

// A render cell's faces in their order: the render cell's key and each face.
template <class Key>
void AppendTable(RenderCellFaceLists<Key>& lists, std::vector<uint8_t>& out) {
  lists.ForEachEntry([&](const Key& key, int32_t face) {
    Append(out, key);
    Append(out, face);
  });
}

CellsSeen SeeCells(PolyMesh& m) {
  CellsSeen seen;
  AppendTable(m.CellFaces, seen.tables);
  AppendTable(m.CellBoxes, seen.tables);
  AppendTable(m.VertexCells, seen.tables);
  AppendTable(m.CellVertices, seen.tables);
  AppendTable(m.RenderCellFaces, seen.tables);
  AppendTable(m.RenderCellKeys, seen.tables);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const CellKeyT k = m.ListedCellKey(f);
    for (const uint32_t c : {k.k1, k.k2, k.k3}) Append(seen.tables, int32_t(c));
  }
  decltype(m.RenderCells)::Cursor c;
  m.RenderCells.FindAll(c);
  for (int32_t i; (i = m.RenderCells.NextIndex(c)) >= 0;) {
    auto* el = m.RenderCells.GetElement(i);
    const RenderCell& cell = *el->value;
    seen.keys.push_back(el->key);
    seen.pieces.push_back(cell.PieceVertices);
    seen.sources.emplace_back(cell.VertexSources.Values, cell.VertexSources.Values + cell.VertexSources.GetAmount());
    EXPECT_EQ(cell.Extra.size() + 1, cell.PieceVertices.size());
  }
  return seen;
}

// A 260 x 260 sheet (more faces than the cells take in one block, 65536), waved, some faces hidden; cells
// of `cellSize`, render cells made at `quality`.
CellsSeen MakeCells(int32_t threads, float cellSize, int quality) {
  ThreadLimit limit(threads);
  PolyMesh m;
  Build(m, MakeSheet(260, 260), "sheet");
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) {
    Vector3D& p = m.Vertices[i].Pos;
    p.z = std::sin(p.x * 0.3f) * std::cos(p.y * 0.2f);
  }
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); f += 7) m.FaceRecords[f].SetVisible(false);
  m.ComputeVertexNormals();
  m.CellSize = cellSize;
  m.RebuildCells();
  GetModelView().MeshViewQuality = quality;
  m.RefreshCells();
  GetModelView().MeshViewQuality = 0;
  CellsSeen seen = SeeCells(m);
  m.Clear(true);
  return seen;
}
}  // namespace

TEST(CellMeshesTest, CellsAndRenderCellsOnEveryCoreEqualOneThread) {
  struct Case {
    float cellSize;
    int quality;
    size_t leastCells;
    bool split;  // a cell too large for 16-bit indices, in several pieces
  } cases[] = {{1000, 1, 1, true}, {1000, 0, 1, true}, {3, 1, 40, false}, {3, 0, 40, false}, {0.7f, 1, 400, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell size " << c.cellSize << ", quality " << c.quality);
    const CellsSeen one = MakeCells(1, c.cellSize, c.quality);
    const CellsSeen spread = MakeCells(4, c.cellSize, c.quality);
    ASSERT_FALSE(one.tables.empty());
    EXPECT_TRUE(one.tables == spread.tables);
    ASSERT_GE(one.keys.size(), c.leastCells);
    ASSERT_EQ(one.keys.size(), spread.keys.size());
    bool split = false;
    for (size_t i = 0; i < one.keys.size(); ++i) {
      EXPECT_TRUE(one.keys[i] == spread.keys[i]) << i;
      EXPECT_EQ(one.pieces[i], spread.pieces[i]) << i;
      EXPECT_EQ(one.sources[i], spread.sources[i]) << i;
      split = split || one.pieces[i].size() > 1;
      // Every vertex of a piece has its source; a high-quality face adds its centre (~face).
      int64_t total = 0;
      for (int32_t n : one.pieces[i]) total += n;
      EXPECT_EQ(total, int64_t(one.sources[i].size())) << i;
    }
    EXPECT_EQ(split, c.split);
  }
}
