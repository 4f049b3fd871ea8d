// The sculpt engine's pen passes (displacing, smoothing), the drag pass, and the surface rebuild on the
// 3 x 3 grid (vertex (x, y) at grid index y * 4 + x, all in the plane z = 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/win/Thread.h"

#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"
#include "tools/sculpt/SculptFixtures.h"
#include "tools/sculpt/SculptTool.h"
#include "model/LayerDisplacements.h"

using namespace sculpt_test;

namespace {

class SculptPassTest : public SculptTest {
 protected:
  void SetUp() override {
    SculptTest::SetUp();
    model.ViewScale = 1.0f;
    Clear();
  }
  void TearDown() override {
    Clear();
    SculptTest::TearDown();
  }
  void Clear() {
    RegionPoints.NValues = RegionVertices.NValues = RegionFaces.NValues = 0;
    VertexSnapshots.Reset();
  }
  // A pen region of the given vertices over every face of the grid.
  void Region(const std::vector<int32_t>& vertices, Vector3D normal = Vector3D(0, 0, 1)) {
    Clear();
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) RegionFaces.Add(f);
    for (int32_t v : vertices) {
      RegionPoint p;
      p.Vertex = v;
      p.Position = P(v) * model.ViewScale;
      p.Normal = normal;
      RegionPoints.Add(p);
      RegionVertices.Add(v);
    }
  }
  int32_t NormalOf(int32_t v) {
    for (int32_t c = 0; c < model.Corners.GetAmount(); ++c)
      if (model.Corners[c].PosIndex == v) return model.Corners[c].NIndex;
    return -1;
  }
};

Vector3D LastDirection;
float WeightOut = 2.0f;

float Lift(VertexRecord& v, float&, Vector3D d, PolyMesh&) {
  LastDirection = d;
  v.Pos += d;
  return 0;
}
float SetWeight(VertexRecord&, float& w, Vector3D, PolyMesh&) {
  w = WeightOut;
  return 0;
}
void Follow(VertexRecord& v, Vector3D base, float w, PolyMesh&) { v.Pos = base + Vector3D(0, 0, 1) * w; }
void Still(VertexRecord&, Vector3D, float, PolyMesh&) {}

}  // namespace

// Smoothing: strength x weight (capped at 1) of the way to the face-neighbour mean, the cap holding a weight
// above 1 at 1; the flag and weight bytes are cleared afterwards.
TEST_F(SculptPassTest, SmoothingMovesTowardTheFaceNeighbourMean) {
  struct Case {
    float weight, strength, expectedZ;
  };
  const Case cases[] = {{2.0f, 1.0f, 0.0f}, {7.0f, 1.0f, 0.0f}, {1.0f, 0.5f, 0.5f}, {0.0f, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    P(5) = Vector3D(1, 1, 1);
    engine.LoadFromModel();
    Region({5});
    WeightOut = c.weight;
    engine.ApplyPenSmoothing(&SetWeight, c.strength);
    // (1, 1) sits amid four quads: every edge neighbour is met twice, the mean is the plane z = 0.
    EXPECT_NEAR(P(5).z, c.expectedZ, 1.0f / 255.0f);
    EXPECT_NEAR(P(5).x, 1.0f, 1e-6f);
    EXPECT_EQ(model.Vertices[5].ScratchFlag, 0);
    EXPECT_EQ(model.Vertices[5].WeightByte, 0);
  }
  // No function: full weight.
  P(5) = Vector3D(1, 1, 1);
  engine.LoadFromModel();
  Region({5});
  engine.ApplyPenSmoothing(nullptr, 1.0f);
  EXPECT_NEAR(P(5).z, 0.0f, 1e-6f);
}

// On the rim (0, 1) the faces of the region's face set are two quads: neighbours (0, 0) and (0, 2) once
// each, (1, 1) of the inner edge... the mean over the prev/next pairs, shared neighbours twice.
TEST_F(SculptPassTest, SmoothingCountsASharedNeighbourTwice) {
  P(GridVertex(1, 1)).z = 3.0f;  // the neighbour the two faces of (0, 1) share
  engine.LoadFromModel();
  Region({GridVertex(0, 1)});
  engine.ApplyPenSmoothing(nullptr, 1.0f);
  // Pairs: face (0,0): (0,0)+(1,1); face (0,1): (1,1)+(0,2) -> z sum 6 over 4 entries.
  EXPECT_NEAR(P(GridVertex(0, 1)).z, 1.5f, 1e-6f);
}

// The stroke direction is the normal recorded when the stroke first met each vertex: holding the pen on one
// spot keeps it, although the pass turns the normals.
TEST_F(SculptPassTest, StrokeDirectionKeepsTheFirstTouchNormal) {
  Region({5, 6}, Vector3D(0, 0, 1));
  engine.ApplyPenFunction(&Lift);
  EXPECT_NEAR(LastDirection.z, 1.0f, 1e-6f);
  ASSERT_NE(VertexSnapshots.Find(UniKey1(5)), nullptr);
  EXPECT_EQ(VertexSnapshots.Find(UniKey1(5))->Position.z, 0.0f);
  // Next frame the region reports tilted normals; the table still answers (0, 0, 1).
  Region({5, 6}, Vector3D(1, 0, 0));
  VertexSnapshots.Add(UniKey1(5), VertexSnapshot{Vector3D(), Vector3D(0, 0, 1), Vector3D(0, 0, 1)});
  VertexSnapshots.Add(UniKey1(6), VertexSnapshot{Vector3D(), Vector3D(0, 0, 1), Vector3D(0, 0, 1)});
  engine.ApplyPenFunction(&Lift);
  EXPECT_NEAR(LastDirection.z, 1.0f, 1e-6f);
  EXPECT_NEAR(P(5).z, 2.0f, 1e-6f);
  // A point new to the table adds its own normal.
  Region({5, 9}, Vector3D(1, 0, 0));
  VertexSnapshots.Add(UniKey1(5), VertexSnapshot{Vector3D(), Vector3D(0, 0, 1), Vector3D(0, 0, 1)});
  engine.ApplyPenFunction(nullptr);
  ASSERT_NE(VertexSnapshots.Find(UniKey1(9)), nullptr);
  EXPECT_NEAR(VertexSnapshots.Find(UniKey1(9))->Normal.x, 1.0f, 1e-6f);
}

// A displacing pass records each vertex once with its value from before the stroke and updates the normals
// of the flagged corners from the moved positions; flags are cleared afterwards.
TEST_F(SculptPassTest, PenPassRecordsOldPositionsAndUpdatesNormals) {
  const float facing = model.Normals[NormalOf(5)].z;  // the sheet's side, by its winding
  ASSERT_NEAR(std::fabs(facing), 1.0f, 1e-6f);
  for (int frame = 0; frame < 3; ++frame) {
    Region({5});
    engine.ApplyPenFunction(&Lift);
  }
  EXPECT_NEAR(P(5).z, 3.0f, 1e-5f);
  EXPECT_EQ(Entries(engine.PositionUndo), 1);
  EXPECT_EQ(engine.PositionUndo.Find(UniKey1(5))->z, 0.0f);
  EXPECT_EQ(engine.Touched[5], 1);
  EXPECT_EQ(model.Vertices[5].ScratchFlag, 0);
  // A raised centre of four quads: the normal sum of its corners is symmetric about the axis, so it still
  // points up; a neighbour's normal (not flagged) is left alone.
  const Vector3D n5 = model.Normals[NormalOf(5)];
  EXPECT_NEAR(n5.z, facing, 1e-5f);
  model.Normals[NormalOf(6)] = Vector3D(0, 1, 0);
  Region({5});
  engine.ApplyPenFunction(nullptr);
  EXPECT_EQ(model.Normals[NormalOf(6)].y, 1.0f);
  // An empty region changes nothing.
  Region({});
  engine.ApplyPenFunction(&Lift);
  EXPECT_NEAR(P(5).z, 3.0f, 1e-5f);
}

// Each frame records a vertex's old position only the first time since the last write of the table: after a
// commit, or after the table was emptied from outside, the next pass records it again (from where it is then).
TEST_F(SculptPassTest, OldPositionsAreRecordedOncePerCommit) {
  for (int frame = 0; frame < 2; ++frame) {
    Region({5, 6});
    engine.ApplyPenFunction(&Lift);
  }
  EXPECT_EQ(Entries(engine.PositionUndo), 2);
  EXPECT_EQ(engine.PositionUndo.Find(UniKey1(5))->z, 0.0f);
  engine.CommitUndo();
  EXPECT_EQ(Entries(engine.PositionUndo), 0);
  Region({5});
  engine.ApplyPenFunction(&Lift);
  ASSERT_EQ(Entries(engine.PositionUndo), 1);
  EXPECT_NEAR(engine.PositionUndo.Find(UniKey1(5))->z, 2.0f, 1e-6f);
  engine.PositionUndo.Clear();
  Region({6, 5});
  engine.ApplyPenFunction(&Lift);
  EXPECT_EQ(Entries(engine.PositionUndo), 2);
  EXPECT_NEAR(engine.PositionUndo.Find(UniKey1(5))->z, 3.0f, 1e-6f);
  EXPECT_NEAR(engine.PositionUndo.Find(UniKey1(6))->z, 2.0f, 1e-6f);
}

// The stroke direction of a region large enough for the workers: the first-touch normals found on the workers
// and the new ones added on the calling thread sum, in region order, to what one thread sums, and the table
// gains the new vertices in region order; a region that lists a vertex twice adds it once.
TEST_F(SculptPassTest, TheStrokeDirectionOfALargeRegionIsTheOneThreadSum) {
  for (const int32_t workers : {1, 3, 8}) {
    SCOPED_TRACE(workers);
    platform::SetProcessorCountForTests(workers);
    Use(model_test::MakeSheet(24, 24));  // 625 vertices
    std::vector<int32_t> vertices;
    for (int32_t v = 0; v < 600; ++v) vertices.push_back((v * 7) % 625);
    Region(vertices);  // every point reports (0, 0, 1)
    // Every third vertex met before, with a normal of its own; the table then gains the others in region order.
    Vector3D expected(0, 0, 0);
    std::vector<uint32_t> added;
    for (size_t i = 0; i < vertices.size(); i += 3) {
      Vector3D n(float(i % 5) - 2.0f, 1.0f, float(i % 7) + 0.5f);
      n.normalize();
      VertexSnapshots.Add(UniKey1(uint32_t(vertices[i])), VertexSnapshot{Vector3D(), n, n});
      added.push_back(uint32_t(vertices[i]));
    }
    for (size_t i = 0; i < vertices.size(); ++i) {
      if (i % 3 == 0) {
        expected += VertexSnapshots.Find(UniKey1(uint32_t(vertices[i])))->Normal;
      } else {
        expected += Vector3D(0, 0, 1);
        added.push_back(uint32_t(vertices[i]));
      }
    }
    expected.normalize();
    engine.ApplyPenFunction(&Lift);
    EXPECT_EQ(LastDirection.x, expected.x);
    EXPECT_EQ(LastDirection.y, expected.y);
    EXPECT_EQ(LastDirection.z, expected.z);
    // Elements are handed out in increasing index order: by index, the keys in the order they were added.
    std::vector<std::pair<int32_t, uint32_t>> byIndex;
    decltype(VertexSnapshots)::Cursor c;
    VertexSnapshots.FindAll(c);
    for (int32_t i; (i = VertexSnapshots.NextIndex(c)) >= 0;)
      if (const auto* el = VertexSnapshots.GetElement(i)) byIndex.emplace_back(i, el->key.k1);
    std::sort(byIndex.begin(), byIndex.end());
    std::vector<uint32_t> order;
    for (const auto& e : byIndex) order.push_back(e.second);
    EXPECT_EQ(order, added);
    // A vertex listed twice: its second listing finds the snapshot its first one added.
    std::vector<int32_t> twice(vertices.begin(), vertices.begin() + 300);
    twice.push_back(vertices[1]);
    Region(twice);
    engine.ApplyPenFunction(&Lift);
    EXPECT_EQ(Entries(VertexSnapshots), 300);
  }
  platform::SetProcessorCountForTests(0);
}

// The drag pass runs from the base positions over the selected vertices; a vertex left in place is still
// recorded.
TEST_F(SculptPassTest, DragPassMovesSelectedVerticesFromTheirBase) {
  SetWeights({{5, 1.0f}, {6, 0.5f}});
  engine.CaptureBasePositions();
  engine.ApplyToSelection(&Follow);
  engine.ApplyToSelection(&Follow);  // twice in a frame: the same result
  EXPECT_FLOAT_EQ(P(5).z, 1.0f);
  EXPECT_FLOAT_EQ(P(6).z, 0.5f);
  EXPECT_FLOAT_EQ(P(7).z, 0.0f);
  EXPECT_EQ(Entries(engine.PositionUndo), 2);
  engine.PositionUndo.Clear();
  engine.ApplyToSelection(&Still);
  EXPECT_EQ(Entries(engine.PositionUndo), 2);
}

// ---- surface rebuild ----

class SculptRebuildTest : public SculptPassTest {
 protected:
  void SetUp() override {
    SculptPassTest::SetUp();
    model.RenderTexW = model.RenderTexH = 1024;
    model.BuildTexelGrids(9 * 4, false);
    engine.LoadFromModel();
  }
  void TearDown() override {
    model.ClearBackups();  // the backups a committed rebuild left pending
    SculptPassTest::TearDown();
  }
  LayerTexel* Texels(int32_t face) {
    FaceLayerRef* r = model.GetFaceCurrentLayerData(face, false);
    return r ? r->Texels : nullptr;
  }
  // The face's displacements in the current layer; zeros where it has no texels yet (a new record starts
  // at zero).
  std::vector<Vector3D> Displacements(int32_t face) {
    const FaceRecord& r = model.FaceRecords[face];
    std::vector<Vector3D> out(size_t(r.GridW * r.GridH), Vector3D(0, 0, 0));
    FaceLayerRef* ref = model.GetFaceCurrentLayerData(face, false);
    if (ref && ref->Texels)
      for (size_t i = 0; i < out.size(); ++i) out[i] = DisplacementAt(r, *ref, int32_t(i));
    return out;
  }
};

TEST_F(SculptRebuildTest, NothingMovedChangesNothing) {
  std::vector<std::vector<Vector3D>> before;
  for (int32_t f = 0; f < 9; ++f) before.push_back(Displacements(f));
  std::vector<Vector3D> positions;
  for (int32_t v = 0; v < 16; ++v) positions.push_back(P(v));
  engine.RebuildSurface(true);
  for (int32_t v = 0; v < 16; ++v) EXPECT_EQ(P(v).distance(positions[size_t(v)]), 0.0f) << v;
  for (int32_t f = 0; f < 9; ++f) {
    const std::vector<Vector3D> now = Displacements(f);
    ASSERT_EQ(now.size(), before[size_t(f)].size());
    for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i].distance(before[size_t(f)][i]), 0.0f);
  }
}

// Vertex (1, 1) raised by 1: it ends at R + (e - f) = 0.5625 (the Catmull-Clark vertex rule over four
// neighbours and four faces); its unmoved neighbours follow a little; the one face that touches neither the
// vertex nor a neighbour of it is not rebuilt.
TEST_F(SculptRebuildTest, OneMovedVertexEndsAtItsSmoothedChange) {
  ASSERT_EQ(model.FaceRecords[0].GridW, 2);
  ASSERT_EQ(model.FaceRecords[0].GridH, 2);
  const int32_t far = 8;  // the face of (2, 2) .. (3, 3)
  std::vector<std::vector<Vector3D>> before;
  for (int32_t f = 0; f < 9; ++f) before.push_back(Displacements(f));
  Region({5});
  engine.ApplyPenFunction(&Lift);
  engine.RebuildSurface(false);
  struct Expect {
    int32_t vertex;
    float z;
  };
  const Expect table[] = {{5, 0.5625f}, {1, 0.5f / 3.0f}, {4, 0.5f / 3.0f}, {0, 0.0625f}, {10, 1.0f / 64.0f}, {15, 0.0f}};
  for (const Expect& e : table) EXPECT_NEAR(P(e.vertex).z, e.z, 1e-5f) << e.vertex;
  for (int32_t f = 0; f < 9; ++f) {
    const std::vector<Vector3D> now = Displacements(f);
    ASSERT_EQ(now.size(), 4u);
    float change = 0;
    for (size_t i = 0; i < 4; ++i) change += now[i].distance(before[size_t(f)][i]);
    if (f == far)
      EXPECT_EQ(change, 0.0f);
    else
      EXPECT_GT(change, 0.0f) << "face " << f;
  }
  // The face (0,0)..(1,1) holds (1, 1) at grid corner (1, 1): its sample at u = v = 0.75 rose more than the
  // one at u = v = 0.25.
  const std::vector<Vector3D> f0 = Displacements(0), b0 = before[0];
  EXPECT_GT(f0[3].z - b0[3].z, f0[0].z - b0[0].z);
  // Without commit the next rebuild starts from here: nothing more moves.
  const float z5 = P(5).z;
  const std::vector<Vector3D> mid = Displacements(0);
  engine.RebuildSurface(false);
  EXPECT_NEAR(P(5).z, z5, 1e-6f);
  const std::vector<Vector3D> again = Displacements(0);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(again[i].distance(mid[i]), 0.0f, 1e-5f);
}

// A 2 x 2 grid is sampled at u, v in {0.25, 0.75}: with the whole sheet lifted by 1 the inner vertices and
// every sample of the centre face rise by exactly 1 (both patches are the same surface shifted). The rim's
// vertex rule weighs less than 1 in all (8/9 on a side, 3/4 at a corner), so the rim lags behind.
TEST_F(SculptRebuildTest, AUniformLiftShiftsTheInnerSurfaceByIt) {
  const int32_t centre = 4;
  const std::vector<Vector3D> before = Displacements(centre);
  std::vector<int32_t> all;
  for (int32_t v = 0; v < 16; ++v) all.push_back(v);
  Region(all);
  engine.ApplyPenFunction(&Lift);
  engine.RebuildSurface(true);
  for (int32_t v : {5, 6, 9, 10}) EXPECT_NEAR(P(v).z, 1.0f, 1e-5f);
  EXPECT_NEAR(P(GridVertex(1, 0)).z, 8.0f / 9.0f, 1e-5f);
  EXPECT_NEAR(P(GridVertex(0, 0)).z, 0.75f, 1e-5f);
  const std::vector<Vector3D> now = Displacements(centre);
  for (size_t i = 0; i < now.size(); ++i) {
    EXPECT_NEAR(now[i].z - before[i].z, 1.0f, 1e-4f);
    EXPECT_NEAR(now[i].x - before[i].x, 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(BaseNormalAt(model.FaceRecords[centre], i).z), 1.0f, 1e-5f);
  }
  for (int32_t v = 0; v < 16; ++v) EXPECT_EQ(model.Vertices[v].W, 1.0f);
}

// Saving in the middle of sculpting (the user's save or the timed autosave) writes the rebuilt surface
// into the file but leaves the live work as the stroke left it: leaving the tool afterwards and undoing
// brings back the untouched sheet. A save that left its rebuild in the model made the stroke impossible to
// undo: the displacement it added stayed after every undo.
TEST_F(SculptRebuildTest, ASaveWhileSculptingLeavesTheStrokeUndoable) {
  testing_support::ScratchDir dir;
  SculptTool& tool = SculptTool::Instance;
  tool.Activate();
  ASSERT_EQ(GetCurrentTool(), &tool);
  auto positions = [&] {
    std::vector<Vector3D> out;
    for (int32_t v = 0; v < 16; ++v) out.push_back(P(v));
    return out;
  };
  auto displacements = [&] {
    std::vector<std::vector<Vector3D>> out;
    for (int32_t f = 0; f < 9; ++f) out.push_back(Displacements(f));
    return out;
  };
  auto expectSame = [&](const std::vector<Vector3D>& p, const std::vector<std::vector<Vector3D>>& d, const char* when) {
    const std::vector<Vector3D> pNow = positions();
    for (int32_t v = 0; v < 16; ++v) EXPECT_EQ(pNow[size_t(v)].distance(p[size_t(v)]), 0.0f) << when << ", vertex " << v;
    const std::vector<std::vector<Vector3D>> dNow = displacements();
    for (int32_t f = 0; f < 9; ++f)
      for (size_t i = 0; i < dNow[size_t(f)].size(); ++i)
        EXPECT_NEAR(dNow[size_t(f)][i].distance(d[size_t(f)][i]), 0.0f, 1e-5f) << when << ", face " << f;
  };
  const std::vector<Vector3D> flat = positions();
  const std::vector<std::vector<Vector3D>> untouched = displacements();

  Region({5});
  engine.ApplyPenFunction(&Lift);
  engine.CommitUndo();
  const std::vector<Vector3D> stroked = positions();
  ASSERT_EQ(stroked[5].z, 1.0f);

  const std::string path = dir / "sculpting.mvn";
  ASSERT_TRUE(model.SaveDocument(path.c_str()));
  expectSame(stroked, untouched, "after the save");
  EXPECT_FALSE(IsDocumentModified());

  tool.Deactivate();
  model.PushSurfaceUndo();
  PopUndo();  // the rebuild of leaving the tool
  PopUndo();  // the stroke
  expectSame(flat, untouched, "after undoing everything");

  // The file holds the surface rebuilt at the save: the lifted vertex at its smoothed change.
  ASSERT_TRUE(model.LoadDocument(path.c_str()));
  EXPECT_NEAR(P(5).z, 0.5625f, 1e-5f);
}

// The current layer gains a texel record on a rebuilt face that had none.
TEST_F(SculptRebuildTest, TheCurrentLayerGainsTexelsWhereItHadNone) {
  const int32_t id = model.NewLayer(true);
  ASSERT_EQ(model.GetFaceCurrentLayerData(0, false), nullptr);
  Region({5});
  engine.ApplyPenFunction(&Lift);
  engine.RebuildSurface(true);
  EXPECT_NE(model.GetFaceCurrentLayerData(0, false), nullptr);
  EXPECT_EQ(model.CurrentLayerID, id);
  EXPECT_EQ(model.GetFaceCurrentLayerData(8, false), nullptr);
}

// A pen pass marks exactly the cells of its region's vertices for rebuilding (none more), frame after frame
// and after the cells were made anew with another size.
TEST_F(SculptPassTest, PenPassesMarkTheCellsOfTheirVertices) {
  const std::vector<std::vector<int32_t>> regions = {{5}, {5, 6, 9, 10}, {0, 15, 5}, {3, 12, 6}};
  for (const float size : {1.0f, 2.0f, 0.5f}) {
    model.CellSize = size;
    model.RebuildCells();
    for (int frame = 0; frame < 2; ++frame)
      for (const std::vector<int32_t>& region : regions) {
        const auto expected = model_test::CellBoxesOfVertices(model, region);
        ASSERT_FALSE(expected.empty());
        Region(region);
        engine.ApplyPenFunction(nullptr);
        EXPECT_EQ(model_test::InvalidCellBoxes(model), expected) << "vertices from " << region[0] << ", cell size " << size;
      }
  }
}

namespace {
// Per-vertex functions that write only their vertex and weight (the passes may spread them over workers).
float RaiseByColumn(const StrokeContext&, VertexRecord& v, float& weight, Vector3D, PolyMesh&) {
  v.Pos.z += 0.25f + 0.03f * v.Pos.x;
  weight = 1.0f;
  return 0;
}
float WeightByRow(const StrokeContext&, VertexRecord& v, float& weight, Vector3D, PolyMesh&) {
  weight = 0.2f + 0.03f * v.Pos.y;
  return 0;
}
}  // namespace

// The pass tells its face set by a bit of the faces' flag byte: faces a collection left flagged (1, 2) are
// still in the set, and every face leaves with the flag it came with. Both passes, the region's faces all
// listed (each face also met as its neighbours' neighbour) or listed twice.
TEST_F(SculptPassTest, PassesLeaveTheFacesFlagsAsTheyFoundThem) {
  for (const bool smoothing : {false, true})
    for (const bool twice : {false, true}) {
      SCOPED_TRACE(testing::Message() << "smoothing " << smoothing << ", twice " << twice);
      std::vector<std::vector<Vector3D>> normals;
      for (const bool flagged : {false, true}) {
        Use(model_test::MakeSheet(6, 6));
        for (int32_t v = 0; v < model.Vertices.GetAmount(); ++v) P(v).z = 0.1f * float((v * 7) % 5);
        engine.LoadFromModel();
        Region({8, 9, 10, 15, 16, 17, 22, 23, 24});
        if (twice)
          for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) RegionFaces.Add(f);
        std::vector<uint8_t> before;
        for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
          model.FaceRecords[f].RegionFlag = flagged ? uint8_t(f % 3) : 0;
          before.push_back(model.FaceRecords[f].RegionFlag);
        }
        if (smoothing)
          engine.ApplyStrokeSmoothing(&WeightByRow, 0.8f, false);
        else
          engine.ApplyStrokeFunction(&RaiseByColumn, false);
        for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f)
          EXPECT_EQ(model.FaceRecords[f].RegionFlag, before[size_t(f)]) << "face " << f;
        normals.emplace_back(model.Normals.Values, model.Normals.Values + model.Normals.GetAmount());
        for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) model.FaceRecords[f].RegionFlag = 0;
      }
      ASSERT_EQ(normals[0].size(), normals[1].size());
      EXPECT_EQ(std::memcmp(normals[0].data(), normals[1].data(), normals[0].size() * sizeof(Vector3D)), 0);
    }
}

// Both pen passes on one worker, three and eight, on a region of 400 vertices (the left 16 columns of a
// 24 x 24 sheet with a ripple): the same positions and normals bit for bit, and exactly the region's cells
// marked. The region listing a vertex twice takes the one-thread path, with the same marks.
TEST_F(SculptPassTest, PassesOnWorkersLeaveTheOneWorkerBytesAndMarkTheRegionCells) {
  for (const bool smoothing : {false, true})
    for (const bool twice : {false, true}) {
      std::vector<Vector3D> firstPositions, firstNormals;
      for (const int32_t workers : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << "smoothing " << smoothing << ", twice " << twice << ", workers " << workers);
        platform::SetProcessorCountForTests(workers);
        Use(model_test::MakeSheet(24, 24));  // 625 vertices, 25 to a row
        for (int32_t v = 0; v < model.Vertices.GetAmount(); ++v) P(v).z = 0.1f * float((v * 7) % 5);
        engine.LoadFromModel();
        model.CellSize = 4.0f;
        model.RebuildCells();
        std::vector<int32_t> region;
        for (int32_t v = 0; v < model.Vertices.GetAmount(); ++v)
          if (v % 25 < 16) region.push_back(v);
        if (twice) region.push_back(region[7]);
        const auto expected = model_test::CellBoxesOfVertices(model, region);
        Region(region);
        if (smoothing)
          engine.ApplyStrokeSmoothing(&WeightByRow, 0.8f, true);
        else
          engine.ApplyStrokeFunction(&RaiseByColumn, true);
        EXPECT_EQ(model_test::InvalidCellBoxes(model), expected);
        std::vector<Vector3D> positions, normals;
        for (int32_t v = 0; v < model.Vertices.GetAmount(); ++v) positions.push_back(P(v));
        for (int32_t n = 0; n < model.Normals.GetAmount(); ++n) normals.push_back(model.Normals[n]);
        if (workers == 1) {
          firstPositions = positions;
          firstNormals = normals;
          continue;
        }
        ASSERT_EQ(positions.size(), firstPositions.size());
        ASSERT_EQ(normals.size(), firstNormals.size());
        EXPECT_EQ(std::memcmp(positions.data(), firstPositions.data(), positions.size() * sizeof(Vector3D)), 0);
        EXPECT_EQ(std::memcmp(normals.data(), firstNormals.data(), normals.size() * sizeof(Vector3D)), 0);
      }
    }
  platform::SetProcessorCountForTests(0);
}
