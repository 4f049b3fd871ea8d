// The edge table let go after a model is made, and made again from the faces at its next use.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "model/ModelFixtures.h"
#include "model/PolyMesh.h"

using namespace model_test;

namespace {

using EdgeLists = std::map<std::pair<uint32_t, uint32_t>, std::vector<int32_t>>;

// Every edge with its faces in chain order, read through the table's walk of every entry and of each key.
EdgeLists EdgesOf(PolyMesh& m) {
  EdgeLists keys;
  m.EdgeFaces.Visit([&](auto& table) {
    typename std::remove_reference_t<decltype(table)>::Cursor c;
    table.FindAll(c);
    for (int32_t i; (i = table.NextIndex(c)) >= 0;) {
      const UniKey2<> key = table.GetElement(i)->key;
      keys[{key.k1, key.k2}];
    }
  });
  for (auto& [key, faces] : keys)
    ForEachOfKey(m.EdgeFaces, UniKey2<>(key.first, key.second), [&](auto& el) {
      faces.push_back(el.value);
      return true;
    });
  return keys;
}

// What the table made again must give: the same faces on every edge, in the same order where three faces or
// more meet; two faces may come in either order.
void ExpectSameEdges(const EdgeLists& made, const EdgeLists& kept) {
  ASSERT_EQ(made.size(), kept.size());
  for (const auto& [key, faces] : kept) {
    const auto it = made.find(key);
    ASSERT_NE(it, made.end()) << key.first << "-" << key.second;
    if (faces.size() >= 3) {
      EXPECT_EQ(it->second, faces) << key.first << "-" << key.second;
    } else {
      std::vector<int32_t> a = it->second, b = faces;
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b) << key.first << "-" << key.second;
    }
  }
}

// The first face of the edge other than `face` (as the topological symmetry asks an edge).
int32_t FirstOtherFace(PolyMesh& m, int32_t face, uint32_t a, uint32_t b) {
  int32_t other = -1;
  ForEachOfKey(m.EdgeFaces, UniKey2<>(a, b), [&](auto& el) {
    if (el.value == face) return true;
    other = el.value;
    return false;
  });
  return other;
}

// Three quads on one edge (0-1) and a fourth beside them: the edge's halves keep three faces each through
// the refinement.
comms::cMesh* MakeFinOfQuads() {
  std::vector<Vector3D> pos = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},  {0, -1, 0.2f},
                               {1, -1, 0.1f}, {1, 0.3f, 1}, {0, 0.2f, 1}, {2, 1, 0.1f}, {2, 0, 0}};
  std::vector<Poly> polys = {{{0, 1, 2, 3}, {}}, {{1, 0, 4, 5}, {}}, {{0, 1, 6, 7}, {}}, {{1, 9, 8, 2}, {}}};
  return MakeMesh(pos, {}, polys);
}

// Four triangles round the edge 0-1 (a fin of three and one more), their edges added out of face order.
void MakeFin(PolyMesh& m) {
  for (int i = 0; i < 6; ++i) m.AddVertex(Vector3D(float(i % 3), float(i / 3), float(i % 2)));
  for (int i = 0; i < 6; ++i) {
    CornerRecord c;
    c.PosIndex = i;
    m.AddCorner(c);
  }
  const int tips[] = {2, 3, 4, 5};
  for (int f = 0; f < 4; ++f)
    for (int c : {0, 1, tips[f], 0}) m.AddFaceCorner(f, c);
  for (int f : {2, 0, 3, 1}) m.AddFaceEdges(f);
}

}  // namespace

TEST(EdgeFaceTableTest, ALetGoTableIsMadeAgainWithTheOrderOfAnEdgeOfManyFaces) {
  PolyMesh m;
  MakeFin(m);
  const EdgeLists kept = EdgesOf(m);
  ASSERT_EQ(kept.at({0u, 1u}), (std::vector<int32_t>{2, 0, 3, 1}));
  const int32_t across = FirstOtherFace(m, 3, 0, 1);

  ASSERT_TRUE(m.EdgeFaces.LetGo());
  EXPECT_TRUE(m.EdgeFaces.IsLetGo());
  EXPECT_EQ(m.EdgeFaces.GetMemoryUse().entries, 0);
  EXPECT_EQ(m.EdgeFaces.SetAsideEdges(), 1);
  // The next reader makes it again: the same edges, the fin's faces in their order.
  EXPECT_EQ(FirstOtherFace(m, 3, 0, 1), across);
  EXPECT_FALSE(m.EdgeFaces.IsLetGo());
  ExpectSameEdges(EdgesOf(m), kept);

  // Edits go on from the table made again as from the one kept.
  m.RemoveFaceEdges(2);
  EXPECT_EQ(EdgesOf(m).at({0u, 1u}), (std::vector<int32_t>{0, 3, 1}));
}

TEST(EdgeFaceTableTest, ATableThatIsNotWhatTheFacesGiveIsKept) {
  struct Case {
    const char* name;
    void (*spoil)(PolyMesh&);
  };
  const Case cases[] = {
      {"an entry too many", [](PolyMesh& m) { m.EdgeFaces.Add(UniKey2<>(1, 4), 0); }},
      {"an entry missing", [](PolyMesh& m) { m.EdgeFaces.RemoveValue(UniKey2<>(0, 2), 0); }},
      {"an entry of another face", [](PolyMesh& m) {
         m.EdgeFaces.RemoveValue(UniKey2<>(0, 2), 0);
         m.EdgeFaces.Add(UniKey2<>(0, 2), 1);
       }},
  };
  for (const Case& c : cases) {
    PolyMesh m;
    MakeFin(m);
    c.spoil(m);
    const EdgeLists before = EdgesOf(m);
    EXPECT_FALSE(m.EdgeFaces.LetGo()) << c.name;
    EXPECT_FALSE(m.EdgeFaces.IsLetGo()) << c.name;
    EXPECT_EQ(EdgesOf(m), before) << c.name;
  }
}

// A model made as the open makes it (two passes of refinement, then the grids): the table let go and made
// again holds the same edges with the same faces, and the grids made from it find the same neighbours.
TEST(EdgeFaceTableTest, AModelsRefinedEdgesAreMadeAgainAsTheyWere) {
  for (auto mesh : {+[] { return MakeFinOfQuads(); }, +[] { return MakeBumpySheet(4, 3, 1.5f, 1, 0.8f, 0.7f, 0.01f); }}) {
    PolyMesh m;
    Build(m, mesh());
    m.ComputeVertexNormals();
    for (int pass = 0; pass < 2; ++pass) SubdividePass(m, true);
    m.BuildTexelGrids(400, false);
    const EdgeLists kept = EdgesOf(m);
    std::vector<std::array<int32_t, 4>> neighbours;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      neighbours.push_back({r.NbrU0, r.NbrU1, r.NbrV0, r.NbrV1});
    }
    ASSERT_TRUE(m.EdgeFaces.LetGo());
    EXPECT_EQ(m.EdgeFaces.GetMemoryUse().entries, 0);
    // The open's grids: they let the table go again once they have read it.
    m.BuildTexelGrids(400, false, true);
    EXPECT_TRUE(m.EdgeFaces.IsLetGo());
    ExpectSameEdges(EdgesOf(m), kept);
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      EXPECT_EQ((std::array<int32_t, 4>{r.NbrU0, r.NbrU1, r.NbrV0, r.NbrV1}), neighbours[size_t(f)]) << f;
    }
  }
}

// A cleared table is simply empty, not made again from the faces; a swapped one stays with its contents.
TEST(EdgeFaceTableTest, ClearingOrSwappingALetGoTable) {
  PolyMesh m;
  MakeFin(m);
  ASSERT_TRUE(m.EdgeFaces.LetGo());
  m.EdgeFaces.Clear();
  EXPECT_FALSE(m.EdgeFaces.IsLetGo());
  EXPECT_TRUE(EdgesOf(m).empty());

  PolyMesh a, b;
  MakeFin(a);
  const EdgeLists kept = EdgesOf(a);
  ASSERT_TRUE(a.EdgeFaces.LetGo());
  a.SwapContent(b);
  EXPECT_TRUE(b.EdgeFaces.IsLetGo());
  EXPECT_FALSE(a.EdgeFaces.IsLetGo());
  EXPECT_TRUE(EdgesOf(a).empty());
  ExpectSameEdges(EdgesOf(b), kept);
}

// A document read lets the table go without filling it: made at its first use, it is what adding every
// face's edges in face order gives, entry for entry and in the same order for every edge.
TEST(EdgeFaceTableTest, ADocumentReadMakesItsEdgesAtTheirFirstUse) {
  PolyMesh m;
  Build(m, MakeFinOfQuads());
  m.ComputeVertexNormals();
  SubdividePass(m);
  m.BuildTexelGrids(400, false);
  MemoryBinStream out;
  std::string error;
  ASSERT_TRUE(m.WriteDocument(out, &error)) << error;
  PolyMesh back;
  ASSERT_TRUE(back.ReadDocument(out.GetData(), out.Size(), "fin.mvn", &error, nullptr)) << error;
  EXPECT_TRUE(back.EdgeFaces.IsLetGo());
  EXPECT_EQ(back.EdgeFaces.GetMemoryUse().entries, 0);

  PolyMesh built;
  for (int32_t i = 0; i < back.Vertices.GetAmount(); ++i) built.AddVertex(back.Vertices[i].Pos);
  for (int32_t i = 0; i < back.Corners.GetAmount(); ++i) built.AddCorner(back.Corners[i]);
  for (int32_t f = 0; f < back.FaceRecords.GetAmount(); ++f)
    ForEachOfKey(back.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      built.AddFaceCorner(f, el.value);
      return true;
    });
  for (int32_t f = 0; f < built.FaceRecords.GetAmount(); ++f) built.AddFaceEdges(f);
  const EdgeLists expected = EdgesOf(built);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(EdgesOf(back), expected);
  EXPECT_FALSE(back.EdgeFaces.IsLetGo());
}
