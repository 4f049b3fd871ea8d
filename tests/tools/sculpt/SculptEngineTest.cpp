// The sculpt engine's lifecycle on small meshes: activation, adjacency, the selection lists, the undo tables
// and their records, the neighbour-mean normals, the guard against a model changed under the engine, Reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "math/Random.h"
#include "tools/sculpt/SculptFixtures.h"

using namespace sculpt_test;
using undo_test::F32;
using undo_test::U32;

namespace {

using model_test::MakeMesh;
using model_test::Poly;

// Every (vertex, neighbour) pair of the table in its whole-table order.
std::vector<std::pair<uint32_t, int32_t>> Pairs(UniHash<UniKey1, int32_t, 65536>& hash) {
  std::vector<std::pair<uint32_t, int32_t>> out;
  UniHash<UniKey1, int32_t, 65536>::Cursor c;
  hash.FindAll(c);
  for (int32_t i; (i = hash.NextIndex(c)) >= 0;) out.emplace_back(hash.GetElement(i)->key.k1, hash.GetElement(i)->value);
  return out;
}

std::set<int32_t> NeighbourSet(SculptEngine& e, int32_t v) {
  int32_t k;
  const int32_t* n = e.Neighbours(v, k);
  return std::set<int32_t>(n, n + k);
}

}  // namespace

TEST_F(SculptTest, ActivationTakesTheModelAndKeepsTheSelection) {
  ASSERT_EQ(model.Vertices.GetAmount(), 16);
  ASSERT_EQ(model.FaceRecords.GetAmount(), 9);
  EXPECT_TRUE(engine.MatchesModel());
  EXPECT_EQ(engine.BasePositions.GetAmount(), 16);
  EXPECT_EQ(engine.ReferencePositions.GetAmount(), 16);
  EXPECT_EQ(engine.Touched.GetAmount(), 16);
  EXPECT_EQ(WeightsNow(), std::vector<float>(16, 0.0f));
  for (int32_t i = 0; i < model.Normals.GetAmount(); ++i) EXPECT_NEAR(model.Normals[i].norm(), 1.0f, 1e-6f);

  engine.Weights[5] = 0.5f;
  engine.Touched[5] = 1;
  P(5).z = 2.0f;
  engine.LoadFromModel();  // the tool activated a second time
  EXPECT_EQ(engine.Weights[5], 0.5f);
  EXPECT_EQ(engine.Touched[5], 0);
  EXPECT_EQ(engine.BasePositions[5].z, 2.0f);
  EXPECT_EQ(engine.ReferencePositions[5].z, 2.0f);
  EXPECT_EQ(engine.SelectedVertices.GetAmount(), 1);
}

// Quads give four edges, triangles three; an edge two faces share is stored once in each direction; a
// vertex of no face has no neighbour.
TEST_F(SculptTest, AdjacencyHoldsEachEdgeOncePerDirection) {
  struct Case {
    const char* name;
    std::vector<Vector3D> positions;
    std::vector<Poly> polys;
    int32_t entries;
    std::vector<std::set<int32_t>> neighbours;
  };
  const std::vector<Vector3D> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {5, 5, 5}};
  const Case cases[] = {
      {"one quad", square, {Poly({0, 1, 2, 3})}, 8, {{1, 3}, {0, 2}, {1, 3}, {0, 2}, {}, {}}},
      {"one triangle", square, {Poly({0, 1, 2})}, 6, {{1, 2}, {0, 2}, {0, 1}, {}, {}, {}}},
      {"quad and triangle sharing 1-2", square, {Poly({0, 1, 2, 3}), Poly({1, 4, 2})}, 12,
       {{1, 3}, {0, 2, 4}, {1, 3, 4}, {0, 2}, {1, 2}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(MakeMesh(c.positions, {}, c.polys));
    ASSERT_EQ(model.Vertices.GetAmount(), 6);
    EXPECT_EQ(int32_t(Pairs(engine.Adjacency).size()), c.entries);
    for (int32_t v = 0; v < 6; ++v) {
      EXPECT_EQ(NeighbourSet(engine, v), c.neighbours[size_t(v)]) << "vertex " << v;
      EXPECT_EQ(engine.Adjacency.Count(UniKey1(uint32_t(v))), int32_t(c.neighbours[size_t(v)].size()));
    }
  }
}

// The table is what adding both directions of every ring edge "unless the pair exists" gives, in the same
// chain order; the flat copy that the algorithms walk lists each vertex's neighbours in that order.
TEST_F(SculptTest, AdjacencyMatchesAddingEveryRingEdgeUnlessPresent) {
  UniHash<UniKey1, int32_t, 65536> reference;
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
    const std::vector<int32_t> loop = model_test::Loop(model, f);
    for (size_t i = 0; i + 1 < loop.size(); ++i) {
      const uint32_t a = uint32_t(model.Corners[loop[i]].PosIndex), b = uint32_t(model.Corners[loop[i + 1]].PosIndex);
      reference.AddUnique(UniKey1(a), int32_t(b));
      reference.AddUnique(UniKey1(b), int32_t(a));
    }
  }
  EXPECT_EQ(Pairs(engine.Adjacency), Pairs(reference));
  EXPECT_EQ(Pairs(engine.Adjacency).size(), 48u);  // 24 grid edges, both ways
  for (int32_t v = 0; v < 16; ++v) {
    std::vector<int32_t> chain;
    ForEachOfKey(engine.Adjacency, UniKey1(uint32_t(v)), [&](auto& el) {
      chain.push_back(el.value);
      return true;
    });
    int32_t k;
    const int32_t* n = engine.Neighbours(v, k);
    EXPECT_EQ(std::vector<int32_t>(n, n + k), chain);
  }
  EXPECT_EQ(NeighbourSet(engine, GridVertex(1, 1)),
            (std::set<int32_t>{GridVertex(0, 1), GridVertex(2, 1), GridVertex(1, 0), GridVertex(1, 2)}));
  EXPECT_EQ(NeighbourSet(engine, GridVertex(0, 0)).size(), 2u);
}

TEST_F(SculptTest, SelectionListsHoldFacesAscendingAndVerticesOnce) {
  SetWeights({{GridVertex(1, 1), 0.5f}, {GridVertex(2, 1), -0.25f}});
  // Vertex (1, 1) is a corner of faces 0, 1, 3, 4; vertex (2, 1) of faces 1, 2, 4, 5.
  EXPECT_EQ(std::vector<int32_t>(engine.SelectedFaces.Values, engine.SelectedFaces.Values + engine.SelectedFaces.NValues),
            (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  std::vector<int32_t> vertices(engine.SelectedVertices.Values,
                                engine.SelectedVertices.Values + engine.SelectedVertices.NValues);
  EXPECT_EQ(vertices, (std::vector<int32_t>{GridVertex(1, 1), GridVertex(2, 1)}));
  SetWeights({{GridVertex(1, 1), 0.0f}, {GridVertex(2, 1), 0.0f}});
  EXPECT_EQ(engine.SelectedFaces.GetAmount(), 0);
  EXPECT_EQ(engine.SelectedVertices.GetAmount(), 0);
}

TEST_F(SculptTest, AVertexMovedManyTimesGivesOneEntryWithItsValueFromBeforeTheStroke) {
  const Vector3D before = P(5);
  for (int frame = 1; frame <= 5; ++frame) {
    engine.RememberPosition(5);
    P(5).z = float(frame);
  }
  engine.RememberPosition(6);
  P(6).z = 9.0f;
  EXPECT_EQ(engine.Touched[5], 1);
  EXPECT_EQ(engine.Touched[6], 1);
  EXPECT_EQ(engine.Touched[4], 0);
  engine.CommitUndo();
  ASSERT_EQ(UndoCounter, 1);
  // Whole-table order: bucket 5 before bucket 6.
  EXPECT_EQ(RecordBytes(0), "TREV" + U32(2) + U32(5) + F32(before.x) + F32(before.y) + F32(before.z) + U32(6) +
                                F32(P(6).x) + F32(P(6).y) + F32(0.0f));
  EXPECT_EQ(Entries(engine.PositionUndo), 0);
  PopUndo();
  EXPECT_EQ(P(5).z, before.z);
  EXPECT_EQ(P(6).z, 0.0f);
}

// Positions and weights changed in the same stroke: both are recorded, positions first; each undo step
// restores its part (weights first, being newer).
TEST_F(SculptTest, AStrokeThatMovesAndReselectsWritesBothRecordsPositionsFirst) {
  const Vector3D before = P(5);
  engine.RememberPosition(5);
  P(5).z = 3.0f;
  engine.RememberWeight(5);
  engine.Weights[5] = 0.75f;
  engine.CommitUndo();
  ASSERT_EQ(UndoCounter, 2);
  EXPECT_EQ(RecordBytes(0), "TREV" + U32(1) + U32(5) + F32(before.x) + F32(before.y) + F32(before.z));
  EXPECT_EQ(RecordBytes(1), "LESV" + U32(1) + U32(5) + F32(0.0f));
  EXPECT_EQ(Entries(engine.WeightUndo), 0);

  PopUndo();
  EXPECT_EQ(engine.Weights[5], 0.0f);
  EXPECT_EQ(P(5).z, 3.0f);
  PopUndo();
  EXPECT_EQ(P(5).z, before.z);
}

TEST_F(SculptTest, CommitWritesNothingWithoutChangesAndSelectionAloneAsVSEL) {
  engine.CommitUndo();
  EXPECT_EQ(UndoCounter, 0);
  SetWeights({{2, 0.5f}});
  engine.RememberWeight(2);
  engine.RememberWeight(2);
  engine.Weights[2] = 1.0f;
  engine.UpdateSelectionLists();
  engine.CommitUndo();
  ASSERT_EQ(UndoCounter, 1);
  EXPECT_EQ(RecordBytes(0), "LESV" + U32(1) + U32(2) + F32(0.5f));
  engine.CommitUndo();
  EXPECT_EQ(UndoCounter, 1);

  engine.Weights[2] = 0.0f;
  engine.UpdateSelectionLists();
  PopUndo();  // the restore writes the weight and rebuilds the lists
  EXPECT_EQ(engine.Weights[2], 0.5f);
  EXPECT_EQ(engine.SelectedVertices.GetAmount(), 1);
}

// The model replaced under the engine (more or fewer vertices): nothing is indexed with the old counts,
// the recorded entries are dropped, and the next press reloads.
TEST_F(SculptTest, AModelChangedUnderTheEngineIsNotIndexed) {
  for (int size : {2, 4}) {
    SCOPED_TRACE(size);
    Use(model_test::MakeSheet(3, 3));
    SetWeights({{15, 1.0f}, {3, 0.5f}});
    engine.RememberPosition(15);
    Use(model_test::MakeSheet(size, size), false);
    EXPECT_FALSE(engine.MatchesModel());
    const Vector3D p0 = P(0);
    engine.MoveSelection(Vector3D(0, 0, 0), Vector3D(0, 0, 1));
    engine.RotateSelection(Vector3D(1, 0, 0), Vector3D(0, 1, 0));
    engine.ScaleSelection(Vector3D(1, 0, 0), Vector3D(1, 0, 0));
    engine.ExpandWeights();
    engine.GradientSelect(Vector3D(0, 0, 0), Vector3D(1, 0, 0));
    engine.UpdateSelectionNormals();
    EXPECT_EQ(P(0).z, p0.z);
    EXPECT_EQ(engine.Weights.GetAmount(), 16);
    engine.UpdateSelectionLists();
    EXPECT_EQ(engine.SelectedVertices.GetAmount(), 0);
    engine.CommitUndo();
    EXPECT_EQ(UndoCounter, 0);
    EXPECT_EQ(Entries(engine.PositionUndo), 0);

    engine.CaptureBasePositions();  // a press starts work: the engine reloads
    EXPECT_TRUE(engine.MatchesModel());
    const int32_t V = model.Vertices.GetAmount();
    EXPECT_EQ(engine.Weights.GetAmount(), V);
    EXPECT_EQ(engine.BasePositions.GetAmount(), V);
    EXPECT_GT(engine.SelectedVertices.GetAmount(), 0);
    for (int32_t i = 0; i < engine.SelectedVertices.GetAmount(); ++i) EXPECT_LT(engine.SelectedVertices[i], V);
  }
}

TEST_F(SculptTest, ResetDropsTheModelDataButKeepsTheUndoTables) {
  SetWeights({{5, 1.0f}});
  engine.RememberPosition(5);
  engine.Handles.Add(SculptHandle{Vector3D(0, 0, 0), 1.0f, 5, new DynArray<float, 15>});
  engine.CurrentHandle = 0;
  engine.HandleSelection.Add(0);
  engine.MeanNormal = Vector3D(0, 0, 1);
  engine.Reset();
  EXPECT_EQ(engine.Weights.GetAmount(), 0);
  EXPECT_EQ(engine.BasePositions.GetAmount(), 0);
  EXPECT_EQ(engine.SelectedVertices.GetAmount(), 0);
  EXPECT_EQ(engine.SelectedFaces.GetAmount(), 0);
  EXPECT_EQ(engine.Handles.GetAmount(), 0);
  EXPECT_EQ(engine.CurrentHandle, -1);
  EXPECT_EQ(engine.HandleSelection.GetAmount(), 0);
  EXPECT_EQ(Pairs(engine.Adjacency).size(), 0u);
  EXPECT_EQ(Entries(engine.PositionUndo), 1);
  EXPECT_EQ(engine.MeanNormal.z, 1.0f);
  // Before the next activation nothing is selected and nothing moves.
  const Vector3D p5 = P(5);
  engine.MoveSelection(Vector3D(0, 0, 0), Vector3D(1, 1, 1));
  EXPECT_EQ(P(5).x, p5.x);
  int32_t k;
  EXPECT_EQ(engine.Neighbours(5, k), nullptr);
  EXPECT_EQ(k, 0);
}

// Each corner's edges start at the neighbour mean of its vertex: a raised vertex whose neighbours stay in
// the plane keeps the plane's normal, and a vertex of no face gets a zero mean (its normal stays zero).
TEST_F(SculptTest, NeighbourMeanNormals) {
  DynArray<Vector3D, 15> positions, normals;
  for (int32_t v = 0; v < 16; ++v) positions.Add(P(v));
  const Vector3D planeNormal = model.Normals[model.Corners[0].NIndex];
  ASSERT_NEAR(std::fabs(planeNormal.z), 1.0f, 1e-6f);
  positions[GridVertex(1, 1)].z = 0.7f;
  engine.ComputeNormals(positions, normals);
  ASSERT_EQ(normals.GetAmount(), model.Normals.GetAmount());
  for (int32_t c = 0; c < model.Corners.GetAmount(); ++c) {
    if (model.Corners[c].PosIndex != GridVertex(1, 1)) continue;
    const Vector3D n = normals[model.Corners[c].NIndex];
    EXPECT_NEAR(n.x, 0.0f, 1e-6f);
    EXPECT_NEAR(n.y, 0.0f, 1e-6f);
    EXPECT_NEAR(n.z, planeNormal.z, 1e-6f);
  }

  // A vertex of no face: no neighbours; the others' normals are unchanged by it. (A corner whose only
  // neighbours are its two ring neighbours, as at the grid's corners, has its edges on one line and adds 0.)
  comms::cMesh* mesh = model_test::MakeSheet(3, 3);
  mesh->Positions.Add(comms::cVec3(9, 9, 9));
  Use(mesh);
  ASSERT_EQ(model.Vertices.GetAmount(), 17);
  int32_t k;
  EXPECT_EQ(engine.Neighbours(16, k), nullptr);
  EXPECT_EQ(k, 0);
  positions.NValues = 0;
  for (int32_t v = 0; v < 17; ++v) positions.Add(P(v));
  engine.ComputeNormals(positions, normals);
  for (int32_t c = 0; c < model.Corners.GetAmount(); ++c) {
    const int32_t v = model.Corners[c].PosIndex;
    const bool gridCorner = v == GridVertex(0, 0) || v == GridVertex(3, 0) || v == GridVertex(0, 3) || v == GridVertex(3, 3);
    EXPECT_NEAR(normals[model.Corners[c].NIndex].z, gridCorner ? 0.0f : planeNormal.z, 1e-6f) << "corner " << c;
  }
}

TEST(RandomSigned, DrawsUniformlyInTheHalfOpenRange) {
  for (float x : {1.0f, 2.5f}) {
    SetRandomSeed(77);
    std::vector<int> draws;
    for (int i = 0; i < 200; ++i) draws.push_back(RandomInt());
    SetRandomSeed(77);
    for (int r : draws) {
      const float v = RandomSigned(x);
      EXPECT_EQ(v, float(r - 16384) * x / 16384.0f);
      EXPECT_GE(v, -x);
      EXPECT_LT(v, x);
    }
  }
}
