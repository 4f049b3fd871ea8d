// Held sculpt strokes leave exactly the bytes they always left: every frame's pen region (its points in
// order, its faces in order, its mean normal), and after the stroke every vertex record and normal, the
// spatial cells marked for rebuilding in table order, the first-touch snapshots and the positions recorded
// for undo in table order, and the undo record's file. The golden hashes were taken from the plain
// one-thread engine before it kept anything of a stroke from frame to frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "model/ModelFixtures.h"
#include "model/RenderCell.h"
#include "model/SurfaceFixtures.h"
#include "platform/win/Thread.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/StrokeFixtures.h"
#include "tools/UndoFixtures.h"
#include "tools/sculpt/SculptEngine.h"
#include "tools/sculpt/SculptTool.h"

using namespace undo_test;

namespace {

using stroke_test::ByteHash;

// The benchmark's round pen: height 1 - r^2 over the unit disc.
class DomePen : public BasicPenShape {
 public:
  float GetHeight(float u, float v) override { return std::max(0.0f, 1.0f - (u * u + v * v)); }
};

struct SculptStrokeCase {
  const char* Name;
  int32_t Mode;        // SculptTool::CurrentMode
  int32_t Mirror;      // SymmetryMask
  bool CommitAfter6;   // the button goes up after frame 6 and a second stroke follows
  uint64_t Regions;    // every frame's pen regions
  uint64_t Sculpted;   // vertices, normals, cells, snapshots and undo entries after the stroke
  uint64_t Records;    // the undo records' files
};
// By name: printed as raw bytes the case would show its padding, which holds no set value.
void PrintTo(const SculptStrokeCase& c, std::ostream* os) { *os << c.Name; }

class SculptStrokeBytesTest : public UndoStoreFixture, public ::testing::WithParamInterface<std::tuple<SculptStrokeCase, int32_t>> {
 protected:
  void SetUp() override {
    UndoStoreFixture::SetUp();
    ResetPenState();
    InstallSculptEngine();
    CurrentToolAllowsCurvedStroke = nullptr;
    CurrentToolEditsVertices = [] { return true; };
    // A 24 x 24 sheet with a bump and a ripple, refined once (2,304 quads) with small texel grids, in the
    // painted model emptied of what earlier tests left (cells of one model unit).
    m.Clear(true);
    m.CellSize = 1.0f;
    comms::cMesh* mesh = model_test::MakeBumpySheet(24, 24, 10.0f, 12.0f, 3.2f, 0.0625f, 0.1f);
    // The grids give the faces their neighbours across their sides, which the pen region grows through.
    model_test::BuildPaintedSheet(m, mesh, 2304 * 16);
    m.ViewScale = 25.0f;
    m.RebuildCells();
    pen.DepthModulator = 1.0f;
    CurrentPen = &pen;
    PenDepth = 0.05f;  // the surface rises less than the cell boxes' margin, so every frame picks it
    PenSmooth = 0.7f;
    PenViewDir = Vector3D(0, 0, -1);
    PenViewUp = Vector3D(0, 1, 0);
    PenViewRight = Vector3D(1, 0, 0);
    PenNormal = Vector3D(0, 0, 1);
    GetSculptEngine().Reset();
    GetSculptEngine().LoadFromModel();
  }
  void TearDown() override {
    PenPressed = false;
    GetSculptEngine().CommitUndo();
    CommitTouchedVertices();
    GetSculptEngine().Reset();
    VertexSnapshots.Reset();
    m.Clear(true);
    SculptTool::CurrentMode = 3;
    CurrentToolEditsVertices = nullptr;
    VertexSelectionHooks = VertexSelectionAccess{};
    platform::SetProcessorCountForTests(0);
    ResetPenState();
    UndoStoreFixture::TearDown();
  }

  // The cursor of frame i of twelve, from (151, 183) to (421, 403) world units, on the surface before the
  // stroke (the pick's cell boxes are not refreshed while the stroke moves the surface).
  void PickCursors() {
    for (int i = 0; i < 12; ++i) {
      const float t = float(i) / 11.0f;
      cursorFaces[i] = -1;
      cursorPoints[i] =
          m.PickRay(Vector3D(151 + 270 * t, 183 + 220 * t, 1000.0f), Vector3D(0, 0, -1), cursorFaces[i], nullptr);
      ASSERT_GE(cursorFaces[i], 0) << i;
    }
  }
  // Frame i with a pen of radius 150 (a few hundred vertices).
  void Frame(int i) {
    m.CursorPoint = cursorPoints[i];
    m.CursorFace = cursorFaces[i];
    m.CursorHit = true;
    UpdatePenHit(&m, 150.0f);
    Vector3D n;
    PenNormal = CollectPenRegion(n);
    AddRegion(n);
    if (PenModel) SculptTool::Instance.ApplyStep();
  }
  // The region as the pass reads it (the points' slot numbers are the collection's own bookkeeping).
  void AddRegion(const Vector3D& normal) {
    for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) {
      const RegionPoint& p = RegionPoints.Values[i];
      regions.Add(&p.Vertex, sizeof p.Vertex);
      regions.Add(&p.Corner, sizeof p.Corner);
      regions.Add(&p.NormalIndex, sizeof p.NormalIndex);
      regions.Add(&p.Position, sizeof p.Position);
      regions.Add(&p.Normal, sizeof p.Normal);
      regions.Add(&p.Distance, sizeof p.Distance);
    }
    regions.Add(RegionFaces.Values, size_t(RegionFaces.GetAmount()) * sizeof(int32_t));
    regions.Add(&normal, sizeof normal);
  }

  uint64_t SculptedHash() {
    ByteHash h;
    h.Add(m.Vertices.Values, size_t(m.Vertices.GetAmount()) * sizeof(VertexRecord));
    h.Add(m.Normals.Values, size_t(m.Normals.GetAmount()) * sizeof(Vector3D));
    {
      decltype(m.CellBoxes)::Cursor c;
      m.CellBoxes.FindAll(c);
      for (int32_t i; (i = m.CellBoxes.NextIndex(c)) >= 0;) {
        const auto* el = m.CellBoxes.GetElement(i);
        h.Add(&el->key, sizeof el->key);
        h.Add(&el->value.Valid, 1);
      }
    }
    {
      decltype(m.RenderCells)::Cursor c;
      m.RenderCells.FindAll(c);
      for (int32_t i; (i = m.RenderCells.NextIndex(c)) >= 0;) {
        const auto* el = m.RenderCells.GetElement(i);
        h.Add(&el->key, sizeof el->key);
        h.Add(&el->value->Valid, 1);
      }
    }
    {
      decltype(VertexSnapshots)::Cursor c;
      VertexSnapshots.FindAll(c);
      for (int32_t i; (i = VertexSnapshots.NextIndex(c)) >= 0;) {
        const auto* el = VertexSnapshots.GetElement(i);
        h.Add(&el->key, sizeof el->key);
        h.Add(&el->value, sizeof el->value);
      }
    }
    {
      SculptEngine& e = GetSculptEngine();
      decltype(e.PositionUndo)::Cursor c;
      e.PositionUndo.FindAll(c);
      for (int32_t i; (i = e.PositionUndo.NextIndex(c)) >= 0;) {
        const auto* el = e.PositionUndo.GetElement(i);
        h.Add(&el->key, sizeof el->key);
        h.Add(&el->value, sizeof el->value);
      }
    }
    return h.value;
  }
  // Every file of the undo folder, in name order.
  uint64_t RecordsHash() { return stroke_test::FolderFilesHash(FakeDisk::Folder); }

  PolyMesh& m = GetPolyMesh();
  DomePen pen;
  Vector3D cursorPoints[12];
  int32_t cursorFaces[12];
  ByteHash regions;
};

// The stroke on one worker, on three (uneven shares of the chunks) and on eight: the same bytes.
TEST_P(SculptStrokeBytesTest, TheStrokeLeavesTheSameBytes) {
  const SculptStrokeCase& c = std::get<0>(GetParam());
  platform::SetProcessorCountForTests(std::get<1>(GetParam()));
  SculptTool::CurrentMode = c.Mode;
  SymmetryMask = c.Mirror;
  SymmetryCentre = Vector3D(300, 300, 0);
  PenHitRecord = nullptr;
  PenPressed = true;
  PickCursors();
  for (int i = 0; i < 12; ++i) {
    if (i == 6 && c.CommitAfter6) {
      GetSculptEngine().CommitUndo();
      CommitTouchedVertices();
      PenHitRecord = nullptr;  // the button went up: the next frame starts a stroke
    }
    Frame(i);
  }
  EXPECT_EQ(regions.value, c.Regions) << std::hex << regions.value;
  EXPECT_EQ(SculptedHash(), c.Sculpted) << std::hex << SculptedHash();
  PenPressed = false;
  GetSculptEngine().CommitUndo();
  CommitTouchedVertices();
  EXPECT_EQ(RecordsHash(), c.Records) << std::hex << RecordsHash();
}

// A pen region's cells listed range by range (as a pass lists them on its workers) and marked list by list are
// the cells of the region's vertices, whatever the ranges: on the stroke's first frame (each vertex's cells
// read from the model's table and kept in its vertex slot) and on the next ones (read from the slots).
TEST_F(SculptStrokeBytesTest, CellsListedInRangesAreTheCellsOfTheRegion) {
  SymmetryMask = 0;
  PenHitRecord = nullptr;
  PenPressed = true;
  PickCursors();
  for (int frame = 0; frame < 3; ++frame) {
    m.CursorPoint = cursorPoints[frame];
    m.CursorFace = cursorFaces[frame];
    m.CursorHit = true;
    UpdatePenHit(&m, 150.0f);
    Vector3D n;
    CollectPenRegion(n);
    const int32_t points = RegionPoints.GetAmount();
    ASSERT_GT(points, 64);
    std::vector<int32_t> vertices;
    for (int32_t i = 0; i < points; ++i) vertices.push_back(RegionPoints.Values[i].Vertex);
    const auto expected = model_test::CellBoxesOfVertices(m, vertices);
    ASSERT_FALSE(expected.empty());
    // The first split of a frame reads what the frames before left in the slots.
    for (const int32_t range : {frame == 0 ? 7 : 64, 1, 64, points}) {
      SCOPED_TRACE(testing::Message() << "frame " << frame << ", ranges of " << range);
      model_test::ValidateAllCellBoxes(m);
      std::vector<std::vector<CellKeyT>> lists;
      for (int32_t begin = 0; begin < points; begin += range) {
        lists.emplace_back();
        ListRegionPointCells(m, begin, begin + range, lists.back());
      }
      for (const auto& list : lists) InvalidateListedCells(m, list);
      EXPECT_EQ(model_test::InvalidCellBoxes(m), expected);
    }
    model_test::ValidateAllCellBoxes(m);
  }
}

// The normals a pen pass writes, on the workers, are those of the plain sum: for every corner of the face
// set (each region face, then its four edge neighbours, each face once in the order met) whose vertex is
// a region vertex, its FaceCornerNormal added in that order to its normal's sum from zero, each sum
// normalised; every other normal keeps its value. Checked bit for bit after each pass of the pen and of its
// mirror copies, over strokes starting at several pen positions, with each mirror axis and two at once.
TEST_F(SculptStrokeBytesTest, PassNormalsAreTheFaceSetSumsInOrder) {
  struct Case {
    int First;       // the stroke's first cursor (of PickCursors' twelve)
    int32_t Mirror;  // SymmetryMask
  };
  const Case cases[] = {{0, 0}, {6, 1}, {5, 2}, {8, 3}, {8, 1}, {9, 2}, {4, 0}};
  SculptEngine& e = GetSculptEngine();
  PickCursors();
  SymmetryCentre = Vector3D(300, 300, 0);
  // Answers the number of normals the pass wrote.
  const auto expectNormalsOfThePlainSum = [&](const std::vector<Vector3D>& before) -> int32_t {
    const int32_t F = m.FaceRecords.GetAmount(), V = m.Vertices.GetAmount();
    std::vector<uint8_t> inSet(size_t(F), 0), flagged(size_t(V), 0);
    std::vector<int32_t> faces;
    const auto add = [&](int32_t f) {
      if (f < 0 || f >= F || inSet[size_t(f)]) return;
      inSet[size_t(f)] = 1;
      faces.push_back(f);
    };
    for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
      const int32_t f = RegionFaces.Values[i];
      if (f < 0 || f >= F) continue;
      add(f);
      const FaceRecord& r = m.FaceRecords.Values[f];
      for (const int32_t g : {r.NbrV0, r.NbrV1, r.NbrU0, r.NbrU1}) add(g);
    }
    for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) {
      const int32_t v = RegionPoints.Values[i].Vertex;
      if (v >= 0 && v < V) flagged[size_t(v)] = 1;
    }
    std::vector<Vector3D> sums(before.size(), Vector3D(0, 0, 0));
    std::vector<uint8_t> summed(before.size(), 0);
    for (const int32_t f : faces) {
      const int32_t* ring;
      const int32_t n = e.FaceRing(f, ring);
      for (int32_t k = 0; k < n; ++k) {
        const CornerRecord& c = m.Corners.Values[ring[k]];
        if (!flagged[size_t(c.PosIndex)]) continue;
        const Vector3D& prev = m.Vertices.Values[m.Corners.Values[ring[(k + n - 1) % n]].PosIndex].Pos;
        const Vector3D& next = m.Vertices.Values[m.Corners.Values[ring[(k + 1) % n]].PosIndex].Pos;
        sums[size_t(c.NIndex)] += FaceCornerNormal(prev, m.Vertices.Values[c.PosIndex].Pos, next);
        summed[size_t(c.NIndex)] = 1;
      }
    }
    std::vector<Vector3D> expected = before;
    int32_t written = 0;
    for (size_t i = 0; i < expected.size(); ++i)
      if (summed[i]) {
        expected[i] = sums[i];
        expected[i].normalize();
        ++written;
      }
    EXPECT_EQ(size_t(m.Normals.GetAmount()), expected.size());
    for (size_t i = 0; i < expected.size() && i < size_t(m.Normals.GetAmount()); ++i)
      if (std::memcmp(&m.Normals.Values[i], &expected[i], sizeof(Vector3D)) != 0) {
        ADD_FAILURE() << "normal " << i << " of " << written << " written";
        break;
      }
    return written;
  };
  for (const int32_t workers : {3, 8}) {
    platform::SetProcessorCountForTests(workers);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "workers " << workers << ", first cursor " << c.First << ", mirror "
                                      << c.Mirror);
      SymmetryMask = c.Mirror;
      PenHitRecord = nullptr;
      PenPressed = true;
      // The widest pass of the pen and of its copies: enough faces for the workers in each.
      int32_t widest[2] = {0, 0};
      for (int i = c.First; i < c.First + 3; ++i) {
        m.CursorPoint = cursorPoints[i];
        m.CursorFace = cursorFaces[i];
        m.CursorHit = true;
        UpdatePenHit(&m, 250.0f);
        const auto pass = [&](int32_t& wide) {
          Vector3D n;
          CollectPenRegion(n);
          std::vector<Vector3D> before(m.Normals.Values, m.Normals.Values + m.Normals.GetAmount());
          e.ApplyStrokeFunction(&SculptDrawVertex, true);
          wide = std::max(wide, expectNormalsOfThePlainSum(before));
        };
        pass(widest[0]);
        ForEachSymmetryCopy([&] { pass(widest[1]); });
      }
      EXPECT_GT(widest[0], 512);
      if (c.Mirror) EXPECT_GT(widest[1], 512);
      PenPressed = false;
      e.CommitUndo();
      CommitTouchedVertices();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, SculptStrokeBytesTest,
    ::testing::Combine(::testing::Values(SculptStrokeCase{"Draw", 3, 0, false,
                                                          0xda948cc7a979052full, 0xf3bb0e35d815ae24ull, 0xecfd7a0650cd96b7ull},
                                         SculptStrokeCase{"DrawMirrorX", 3, 1, false,
                                                          0x6b72fd8c14ded462ull, 0xd07c6be1560e6bd6ull, 0x84ce62b4c13cafc7ull},
                                         SculptStrokeCase{"DrawTwoStrokesMirrorXY", 3, 3, true,
                                                          0x1bdb21907ecb9a52ull, 0x2bd2ee4cc591a44full, 0x04c3a8ef522aa317ull},
                                         SculptStrokeCase{"Smooth", 9, 0, false,
                                                          0xa8a409b41de78323ull, 0x9a3c410b1bcc3601ull, 0xecfd7a0650cd96b7ull},
                                         SculptStrokeCase{"SmoothMirrorX", 9, 1, false,
                                                          0x6d148b446b63c7b0ull, 0xde1e1e5ea3f14001ull, 0x84ce62b4c13cafc7ull},
                                         SculptStrokeCase{"Plane", 8, 0, false,
                                                          0x06c03c5cdc384f65ull, 0x35e9ef8a55ec9c9eull, 0xecfd7a0650cd96b7ull},
                                         SculptStrokeCase{"ExpandMirrorX", 5, 1, false,
                                                          0xdee72fc8914a1107ull, 0x30c6e85bcf2581fcull, 0x84ce62b4c13cafc7ull},
                                         SculptStrokeCase{"FollowTangent", 7, 0, false,
                                                          0xb1a3f6fedfd595a5ull, 0x783b860d317f5386ull, 0xecfd7a0650cd96b7ull}),
                       ::testing::Values(1, 3, 8)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).Name) + "On" + std::to_string(std::get<1>(info.param));
    });

}  // namespace
