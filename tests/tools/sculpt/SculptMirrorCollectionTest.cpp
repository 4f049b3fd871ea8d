// A mirrored held sculpt stroke whose copies are collected side by side with the passes before them leaves
// the bytes of the stroke that collects each copy after those passes: frame by frame the same region lists
// (faces, points with every float, vertices, the faces' stroke slot numbers), and after the stroke the same
// vertex records, normals, cells marked for rebuilding, first-touch snapshots, positions recorded for undo
// and undo record files. Cases: draw and smooth strokes far from the mirror plane (every copy after the
// first frame collected side by side), approaching it (some copies given up within the stroke), crossing it
// (given up), mirrored in X and Y (each copy collected beside the passes of the copy before), and a stroke
// beside a band of hidden faces with corners of their own, whose normals the mirror image of the band
// shares: the pass writes the normals of the hidden faces' corners at its vertices, which no face of the
// region names, and the copy's region reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

namespace {

using stroke_test::ByteHash;

class RoundDomePen : public BasicPenShape {
 public:
  float GetHeight(float u, float v) override { return std::max(0.0f, 1.0f - (u * u + v * v)); }
};

struct SculptMirrorCase {
  const char* Name;
  int32_t Mode;                  // SculptTool::CurrentMode: 3 draw, 9 smooth
  int32_t Mirror;                // SymmetryMask; the mirror planes at 300 world units
  float FromX, FromY, ToX, ToY;  // the stroke's path in world units (the sheet spans 0 .. 600)
  float Radius;
  bool Alongside;  // some copy is collected side by side
  bool GivenUp;    // some copy's collection is given up (and made after the passes)
  // Faces whose centre lies between these x (world units) are hidden, and each shares one normal with its
  // mirror image in x (both 0: none).
  float HiddenFromX = 0, HiddenToX = 0;
};

struct MirrorStrokeResult {
  uint64_t Regions = 0, Sculpted = 0, Records = 0;
  int32_t Collected = 0, GivenUp = 0;
};

class SculptMirrorCollectionTest : public undo_test::UndoStoreFixture,
                                   public ::testing::WithParamInterface<SculptMirrorCase> {
 protected:
  void SetUp() override {
    UndoStoreFixture::SetUp();
    InstallSculptEngine();
    platform::SetProcessorCountForTests(8);
  }
  void TearDown() override {
    CollectMirrorCopiesAlongside = true;
    SculptTool::CollectCopiesAlongside = true;
    PenPressed = false;
    GetSculptEngine().CommitUndo();
    CommitTouchedVertices();
    GetSculptEngine().Reset();
    VertexSnapshots.Reset();
    m.Clear(true);
    SculptTool::CurrentMode = 3;
    CurrentToolAllowsCurvedStroke = nullptr;
    CurrentToolEditsVertices = nullptr;
    VertexSelectionHooks = VertexSelectionAccess{};
    platform::SetProcessorCountForTests(0);
    ResetPenState();
    UndoStoreFixture::TearDown();
  }

  // The bumpy 24 x 24 sheet refined once (2,304 quads), 25 world units to the model unit, as the painted
  // model, made anew for every run.
  void BuildModel() {
    ClearUndo();  // each run's records numbered from the first
    VertexSnapshots.Reset();
    GetSculptEngine().Reset();
    m.Clear(true);
    ResetPenState();
    CurrentToolAllowsCurvedStroke = nullptr;
    CurrentToolEditsVertices = [] { return true; };
    m.CellSize = 1.0f;
    comms::cMesh* mesh = model_test::MakeBumpySheet(24, 24, 10.0f, 12.0f, 3.2f, 0.0625f, 0.1f);
    model_test::BuildPaintedSheet(m, mesh, 2304 * 16);
    m.ViewScale = 25.0f;
    const SculptMirrorCase& c = GetParam();
    if (c.HiddenToX > c.HiddenFromX) HideBand(c.HiddenFromX, c.HiddenToX);
    m.RebuildCells();
    pen.DepthModulator = 1.0f;
    CurrentPen = &pen;
    PenDepth = 0.05f;
    PenSmooth = 0.7f;
    PenViewDir = Vector3D(0, 0, -1);
    PenViewUp = Vector3D(0, 1, 0);
    PenViewRight = Vector3D(1, 0, 0);
    PenNormal = Vector3D(0, 0, 1);
    GetSculptEngine().LoadFromModel();
  }

  // Hides the faces whose centre lies between x0 and x1 and gives each, and its mirror image in x about
  // 300, one new normal for all their corners.
  void HideBand(float x0, float x1) {
    std::map<std::pair<int32_t, int32_t>, int32_t> byCentre;
    std::vector<Vector3D> centres(size_t(m.FaceRecords.GetAmount()));
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      Vector3D sum;
      int32_t k = 0;
      ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
        if (k++ > 0) sum += m.Vertices[m.Corners[el.value].PosIndex].Pos;
        return true;
      });
      centres[size_t(f)] = sum * (m.ViewScale / float(std::max(1, k - 1)));
      byCentre[{int32_t(std::lround(centres[size_t(f)].x)), int32_t(std::lround(centres[size_t(f)].y))}] = f;
    }
    // Face f's corners made its own (a corner record is shared by the faces around its vertex), all naming
    // normal n; the closing repeat names the first one again.
    auto share = [&](int32_t f, int32_t n) {
      std::map<int32_t, int32_t> own;
      ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
        auto [at, added] = own.emplace(el.value, m.Corners.GetAmount());
        if (added) {
          CornerRecord c = m.Corners[el.value];
          c.NIndex = n;
          m.Corners.Add(c);
        }
        el.value = at->second;
        return true;
      });
    };
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const Vector3D& p = centres[size_t(f)];
      if (p.x < x0 || p.x > x1) continue;
      const auto mirror = byCentre.find({int32_t(std::lround(600.0f - p.x)), int32_t(std::lround(p.y))});
      ASSERT_NE(mirror, byCentre.end()) << f;
      m.FaceRecords[f].Visible = false;
      const int32_t n = m.Normals.GetAmount();
      m.Normals.Add(Vector3D(0, 0, 1));
      share(f, n);
      share(mirror->second, n);
    }
  }

  // The region as the passes read it, and its faces' stroke slot numbers.
  void AddRegion() {
    regions.Add(RegionFaces.Values, size_t(RegionFaces.GetAmount()) * sizeof(int32_t));
    regions.Add(RegionVertices.Values, size_t(RegionVertices.GetAmount()) * sizeof(int32_t));
    for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) {
      const RegionPoint& p = RegionPoints.Values[i];
      for (const int32_t v : {p.Vertex, p.Corner, p.NormalIndex, p.Slot}) regions.Add(&v, sizeof v);
      regions.Add(&p.Position, sizeof p.Position);
      regions.Add(&p.Normal, sizeof p.Normal);
      regions.Add(&p.Distance, sizeof p.Distance);
    }
    for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
      const int32_t number = RegionFaceSlot(m, i) ? m.FaceRecords[RegionFaces.Values[i]].StrokeSlot : -1;
      regions.Add(&number, sizeof number);
    }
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

  // Ten frames along the case's path, then the commit.
  MirrorStrokeResult Stroke(bool alongside) {
    const SculptMirrorCase& c = GetParam();
    CollectMirrorCopiesAlongside = alongside;
    SculptTool::CollectCopiesAlongside = true;
    BuildModel();
    SculptTool::CurrentMode = c.Mode;
    SymmetryMask = c.Mirror;
    SymmetryCentre = Vector3D(300, 300, 0);
    PenHitRecord = nullptr;
    PenPressed = true;
    regions = ByteHash{};
    const PenCollectionAlongsideTimes before = AlongsideTimes;
    // The cursors picked on the surface before the stroke (the pick's cell boxes are not refreshed while
    // the stroke moves the surface).
    Vector3D points[10];
    int32_t faces[10];
    for (int i = 0; i < 10; ++i) {
      const float t = float(i) / 9.0f;
      faces[i] = -1;
      points[i] = m.PickRay(Vector3D(c.FromX + (c.ToX - c.FromX) * t, c.FromY + (c.ToY - c.FromY) * t, 1000.0f),
                            Vector3D(0, 0, -1), faces[i], nullptr);
    }
    for (int i = 0; i < 10; ++i) {
      if (faces[i] < 0) continue;
      m.CursorPoint = points[i];
      m.CursorFace = faces[i];
      m.CursorHit = true;
      UpdatePenHit(&m, c.Radius);
      Vector3D n;
      PenNormal = CollectPenRegion(n);
      if (!PenModel) continue;
      SculptTool::Instance.ApplyStep();
      // The last copy's region, as its passes read it.
      AddRegion();
    }
    MirrorStrokeResult out;
    out.Regions = regions.value;
    out.Collected = AlongsideTimes.Collected - before.Collected;
    out.GivenUp = AlongsideTimes.GivenUp - before.GivenUp;
    out.Sculpted = SculptedHash();
    PenPressed = false;
    GetSculptEngine().CommitUndo();
    CommitTouchedVertices();
    out.Records = stroke_test::FolderFilesHash(undo_test::FakeDisk::Folder);
    return out;
  }

  PolyMesh& m = GetPolyMesh();
  RoundDomePen pen;
  ByteHash regions;
};

TEST_P(SculptMirrorCollectionTest, SideBySideLeavesTheBytesOfCollectingInTurn) {
  const SculptMirrorCase& c = GetParam();
  const MirrorStrokeResult inTurn = Stroke(false);
  EXPECT_EQ(inTurn.Collected + inTurn.GivenUp, 0);
  const MirrorStrokeResult alongside = Stroke(true);
  EXPECT_EQ(alongside.Collected > 0, c.Alongside) << alongside.Collected;
  EXPECT_EQ(alongside.GivenUp > 0, c.GivenUp) << alongside.GivenUp;
  EXPECT_EQ(alongside.Regions, inTurn.Regions);
  EXPECT_EQ(alongside.Sculpted, inTurn.Sculpted);
  EXPECT_EQ(alongside.Records, inTurn.Records);
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, SculptMirrorCollectionTest,
    ::testing::Values(SculptMirrorCase{"DrawFarFromThePlane", 3, 1, 100, 150, 140, 450, 100, true, false},
                      SculptMirrorCase{"SmoothFarFromThePlane", 9, 1, 100, 150, 140, 450, 100, true, false},
                      SculptMirrorCase{"DrawApproachingThePlane", 3, 1, 100, 150, 240, 450, 100, true, true},
                      SculptMirrorCase{"SmoothApproachingThePlane", 9, 1, 100, 150, 240, 450, 100, true, true},
                      SculptMirrorCase{"DrawCrossingThePlane", 3, 1, 260, 150, 340, 450, 100, false, true},
                      SculptMirrorCase{"DrawMirroredInXAndY", 3, 3, 100, 100, 160, 200, 80, true, false},
                      SculptMirrorCase{"SmoothBesideHiddenFacesSharingNormals", 9, 1, 120, 150, 120, 450, 100, false,
                                       true, 190, 240},
                      SculptMirrorCase{"DrawBesideHiddenFacesSharingNormals", 3, 1, 120, 150, 120, 450, 100, false,
                                       true, 190, 240}),
    [](const ::testing::TestParamInfo<SculptMirrorCase>& info) { return std::string(info.param.Name); });

}  // namespace
