// The region engine on a painted sheet of 4 x 4 faces (2 x 2 quads refined once) with 4 x 4 sample grids:
// the pen region and its reach, the rectangle and box collections and their rims, the pen and rectangle
// applications with their guards, mirror copies, composition, vertex averages, undo backups and the commit.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "math/AABoundBox.h"
#include "math/Random.h"
#include "math/Rct.h"
#include "model/LayerDisplacements.h"
#include "model/SurfaceBackups.h"
#include "tool_framework/PenShapes.h"
#include "tools/PenFixtures.h"
#include "tool_framework/StoredToolData.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"

using pen_test::PenStateTest;

namespace {

// What a callback saw, one entry per call.
struct TexelCall {
  int32_t Face, X, Y;
  float PenU, PenV, Radius, Falloff;
  int32_t Edit;   // SurfaceEditCount at the call
  int32_t Draw;   // RandomInt() drawn by the callback
  BasicPenShape* Pen;
};
std::vector<TexelCall>& Calls() {
  static std::vector<TexelCall> calls;
  return calls;
}

// Records the call, raises the texel by 0.01 model units along z and answers 1.
float RecordingTexel(float, StrokeTarget* t, float radius, float falloff) {
  Calls().push_back({t->Face, t->GridX, t->GridY, t->PenU, t->PenV, radius, falloff, SurfaceEditCount, RandomInt(),
                     CurrentPen});
  TargetDisplacement(*t).z += 0.01f;
  return 1.0f;
}

float NegativeTexel(float, StrokeTarget*, float, float) { return -5.0f; }

int WarningCount = 0;
int AreaRebuilds = 0;

class RegionTest : public PenStateTest {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    model_test::BuildPaintedSheet(model, 2, 2, 256);  // 16 faces of 4 x 4 samples
    model.ViewScale = 1000.0f;
    model.RebuildCells();
    PenModel = &model;  // the rectangle and box collections read the pen's model
    CurrentPen = &pen;
    Calls().clear();
    WarningCount = AreaRebuilds = 0;
    InvisibleLayerWarning = [] { ++WarningCount; };
    RebuildAreaBuffers = [] { ++AreaRebuilds; };
    SurfaceEditCount = 0;
    // The sheet's normals point along -z; the camera looks at them along +z.
    PenViewDir = Vector3D(0, 0, 1);
    PenViewUp = Vector3D(0, 1, 0);
    PenViewRight = Vector3D(1, 0, 0);
    PenNormal = Vector3D(0, 0, -1);
    // World (0..2000) onto the 100 x 100 viewport: pixel x = X / 20, pixel y = 100 - Y / 20.
    ProjectWorldSquare(2000.0f);
  }
  void TearDown() override {
    VertexSnapshots.Reset();
    model.ClearBackups();
    InvisibleLayerWarning = nullptr;
    RebuildAreaBuffers = nullptr;
    AreaMaskValueAt = nullptr;
    PenStateTest::TearDown();
  }

  // A pen point at (x, y) of radius r, as one frame of a stroke leaves it.
  void PenAt(float x, float y, float r) {
    CursorAt(x, y);
    UpdatePenHit(&model, r);
  }
  Vector3D Collect() {
    Vector3D n;
    return CollectPenRegion(n);
  }
  Vector3D FaceCentre(int32_t f) {
    Vector3D c;
    for (int32_t k = 0; k < 4; ++k) c += model.Vertices[model.Corners[model.FaceEntry(f, k)].PosIndex].Pos;
    return c * (0.25f * model.ViewScale);
  }
  float FaceRadius(int32_t f) {
    Vector3D c;
    for (int32_t k = 0; k < 4; ++k) c += model.Vertices[model.Corners[model.FaceEntry(f, k)].PosIndex].Pos;
    c *= 0.25f;
    float r = 0;
    for (int32_t k = 0; k < 4; ++k)
      r = std::max(r, c.distance(model.Vertices[model.Corners[model.FaceEntry(f, k)].PosIndex].Pos));
    return r * model.ViewScale;
  }
  int32_t NearestVertex(float x, float y) {
    int32_t best = 0;
    for (int32_t v = 1; v < model.Vertices.GetAmount(); ++v)
      if ((model.Vertices[v].Pos * model.ViewScale).distance(Vector3D(x, y, 0)) <
          (model.Vertices[best].Pos * model.ViewScale).distance(Vector3D(x, y, 0)))
        best = v;
    return best;
  }
  std::set<int32_t> Faces() { return std::set<int32_t>(RegionFaces.Values, RegionFaces.Values + RegionFaces.NValues); }
  std::set<int32_t> Vertices() {
    return std::set<int32_t>(RegionVertices.Values, RegionVertices.Values + RegionVertices.NValues);
  }
  BasicPenShape pen;
  int32_t BackupCount() {
    int32_t n = 0;
    decltype(model.FaceLayerBackups)::Cursor c;
    model.FaceLayerBackups.FindAll(c);
    while (model.FaceLayerBackups.Next(c)) ++n;
    return n;
  }
  int32_t SnapshotCount() {
    int32_t n = 0;
    decltype(VertexSnapshots)::Cursor c;
    VertexSnapshots.FindAll(c);
    while (VertexSnapshots.Next(c)) ++n;
    return n;
  }
};

}  // namespace

TEST_F(RegionTest, SheetHasSixteenFacesOfFourByFourSamples) {
  ASSERT_EQ(model.FaceRecords.GetAmount(), 16);
  for (int32_t f = 0; f < 16; ++f) {
    EXPECT_EQ(model.FaceRecords[f].GridW, 4);
    EXPECT_EQ(model.FaceRecords[f].GridH, 4);
  }
  EXPECT_EQ(model.Vertices.GetAmount(), 25);
}

// ---- pen region ----

TEST_F(RegionTest, PenRegionGrowsFromTheHitFaceAndLeavesTheModelClean) {
  PenAt(1000, 1000, 10);
  PenAt(1010, 1000, 300);
  const Vector3D n = Collect();
  ASSERT_GT(RegionFaces.GetAmount(), 1);
  EXPECT_EQ(RegionFaces[0], model.CursorFace);
  EXPECT_EQ(Faces().size(), size_t(RegionFaces.GetAmount())) << "a face is listed once";
  EXPECT_NEAR(n.z, -1.0f, 1e-4f);
  // A vertex shared by several reached faces is listed once, and every vertex ends with weight 1.
  std::set<int32_t> seen;
  for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) {
    const RegionPoint& p = RegionPoints[i];
    EXPECT_TRUE(seen.insert(p.Vertex).second) << "vertex " << p.Vertex;
    EXPECT_LT(p.Distance, 300.0f);
    EXPECT_NEAR(p.Distance, PenDistance(p.Position), 1e-3f);
    EXPECT_EQ(RegionVertices[i], p.Vertex);
  }
  EXPECT_GE(seen.size(), 1u);
  EXPECT_TRUE(seen.count(NearestVertex(1000, 1000))) << "the centre vertex is within the pen";
  for (int32_t v = 0; v < model.Vertices.GetAmount(); ++v) EXPECT_EQ(model.Vertices[v].W, 1.0f);
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) EXPECT_EQ(model.FaceRecords[f].RegionFlag, 0);

  // Missing the model: nothing collected, the normal points up.
  model.CursorHit = false;
  UpdatePenHit(&model, 300);
  const Vector3D miss = Collect();
  EXPECT_EQ(RegionFaces.GetAmount(), 0);
  EXPECT_EQ(RegionPoints.GetAmount(), 0);
  EXPECT_EQ(miss.y, 1.0f);
}

// The normal update reads a pen region's corner lists from the collection instead of the face table; they
// must be the face table's own lists, and must not be handed out for a region the pen collection did not
// make or that changed since.
TEST_F(RegionTest, PenRegionCornerListsAreTheFaceTablesAndOnlyForThatRegion) {
  PenAt(1000, 1000, 10);
  PenAt(1010, 1000, 300);
  Collect();
  ASSERT_GT(RegionFaces.GetAmount(), 1);
  for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
    int32_t n = 0;
    const int32_t* corners = RegionFaceCorners(i, n);
    ASSERT_NE(corners, nullptr) << "face " << i;
    const int32_t f = RegionFaces[i];
    ASSERT_EQ(n, model.CountFaceEntries(f));
    for (int32_t k = 0; k < n; ++k) EXPECT_EQ(corners[k], model.FaceEntry(f, k)) << "face " << f << " entry " << k;
  }
  int32_t n = 0;
  EXPECT_EQ(RegionFaceCorners(-1, n), nullptr);
  EXPECT_EQ(RegionFaceCorners(RegionFaces.GetAmount(), n), nullptr);

  // A list another pass changed: an entry replaced, then one added.
  const int32_t first = RegionFaces[0];
  RegionFaces[0] = RegionFaces[1];
  EXPECT_EQ(RegionFaceCorners(0, n), nullptr);
  EXPECT_NE(RegionFaceCorners(1, n), nullptr);
  RegionFaces[0] = first;
  RegionFaces.Add(first);
  EXPECT_EQ(RegionFaceCorners(1, n), nullptr);
  EXPECT_EQ(n, 0);

  // Regions of the rectangle and box collections, and a pen that misses the model, have none.
  Collect();
  ASSERT_NE(RegionFaceCorners(0, n), nullptr);
  CollectRectRegion(Rct(0, 0, 100, 100));
  ASSERT_GT(RegionFaces.GetAmount(), 0);
  EXPECT_EQ(RegionFaceCorners(0, n), nullptr);
  Collect();
  model.CursorHit = false;
  UpdatePenHit(&model, 300);
  Collect();
  EXPECT_EQ(RegionFaceCorners(0, n), nullptr);
}

TEST_F(RegionTest, ReachIsAtLeastTwoInRadiusModesAndThePenRadiusOtherwise) {
  // The centre vertex lies 1.5 world units from the pen.
  struct Case {
    int32_t mode;
    float frameRadius, penRadius;
    bool listed;
  } cases[] = {
      {0, 0.5f, 100, true},   // reach 2 for a tiny pen
      {4, 0.5f, 100, true},
      {5, 1.0f, 100, true},
      {1, 100, 1.0f, false},  // reach = PenRadius whatever the frame's radius
      {2, 100, 1.0f, false},
      {3, 0.5f, 1.6f, true},
      {6, 0.5f, 1.6f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ResetPenState();
    PenViewDir = Vector3D(0, 0, 1);
    PenNormal = Vector3D(0, 0, -1);
    PenModel = &model;
    PenMode = c.mode;
    PenRadius = c.penRadius;
    PenAt(1001.5f, 1000, c.frameRadius);
    Collect();
    bool listed = false;
    for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) listed |= RegionPoints[i].Vertex == NearestVertex(1000, 1000);
    EXPECT_EQ(listed, c.listed);
  }
}

TEST_F(RegionTest, OffsetAlongThePreviousNormalCountsHalf) {
  PenAt(600, 600, 10);
  const int32_t hit = model.CursorFace;
  const int32_t nb = model.FaceRecords[hit].NbrU1 != -1 ? model.FaceRecords[hit].NbrU1 : model.FaceRecords[hit].NbrU0;
  ASSERT_NE(nb, -1);
  const Vector3D c = FaceCentre(nb);
  const float reach = FaceRadius(nb) + 10.0f;
  // The pen sits 1.9 reaches from the neighbour's centre; the previous normal points along that offset.
  Vector3D dir = c - FaceCentre(hit);
  dir.z = 0;
  dir.normalize();
  PenPoint = PenPrevPoint = PenPointBefore = c - dir * (1.9f * reach);
  for (const bool alongNormal : {true, false}) {
    SCOPED_TRACE(alongNormal);
    PenNormal = alongNormal ? dir : Vector3D(0, 0, -1);
    Collect();
    EXPECT_EQ(Faces().count(nb), alongNormal ? 1u : 0u);
  }
}

// A small pen resting at the middle of a face reaches no neighbour near enough to count in the mean normal:
// the normal is the hit face's own, whatever the previous normal was. (It was the fixed (0,1,0), which as
// the next previous normal kept it so: a text along a curve with a point placed there fanned out across the
// model.)
TEST_F(RegionTest, APenInsideOneFaceTakesThatFacesNormal) {
  for (const Vector3D previous : {Vector3D(0, 0, -1), Vector3D(0, 1, 0), Vector3D(1, 0, 0)}) {
    SCOPED_TRACE(testing::Message() << previous.x << " " << previous.y << " " << previous.z);
    PenAt(750, 750, 2);
    const Vector3D centre = FaceCentre(model.CursorFace);
    ASSERT_NEAR(centre.x, 750.0f, 1.0f);
    ASSERT_NEAR(centre.y, 750.0f, 1.0f);
    PenNormal = previous;
    const Vector3D n = Collect();
    EXPECT_NEAR(n.z, -1.0f, 1e-4f);
    EXPECT_EQ(Faces().count(model.CursorFace), 1u);
    EXPECT_EQ(RegionPoints.GetAmount(), 0);
  }
}

TEST_F(RegionTest, NormalsSeenFromBehindStillGiveTheRegionANormal) {
  PenViewDir = Vector3D(0, 0, -1);  // every normal of the sheet faces away
  PenAt(1000, 1000, 200);
  const Vector3D n = Collect();
  EXPECT_NEAR(n.z, -1.0f, 1e-4f);
  EXPECT_GT(RegionFaces.GetAmount(), 1);
}

TEST_F(RegionTest, HiddenFacesAreNotReached) {
  PenAt(1000, 1000, 600);
  Collect();
  const std::set<int32_t> all = Faces();
  int32_t hidden = -1;
  for (int32_t f : all)
    if (f != model.CursorFace) hidden = f;
  ASSERT_NE(hidden, -1);
  model.FaceRecords[hidden].SetVisible(false);
  Collect();
  EXPECT_EQ(Faces().count(hidden), 0u);
  EXPECT_EQ(Faces().size(), all.size() - 1);
}

TEST_F(RegionTest, SnapshotsHoldTheRegionWhereTheEditFoundIt) {
  PenAt(1000, 1000, 200);
  PenAt(1000, 1000, 200);
  Collect();
  const std::set<int32_t> before = Faces();
  ApplyToPenRegion(&RecordingTexel, true);
  EXPECT_EQ(SnapshotCount(), RegionPoints.GetAmount());
  // Moving the region's vertices away does not move the region while their snapshots exist.
  for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) model.Vertices[RegionPoints[i].Vertex].Pos.z += 5.0f;
  Collect();
  EXPECT_EQ(Faces(), before);
  CommitTouchedVertices();
  EXPECT_EQ(SnapshotCount(), 0);
  Collect();
  EXPECT_EQ(RegionPoints.GetAmount(), 0) << "the surface moved 5000 units off the pen";
}

// ---- rectangle and box regions ----

TEST_F(RegionTest, RectangleTakesFacesOnScreenAndLeavesItsRimOut) {
  struct Case {
    Rct rect;
    size_t faces, points, interior;
  } cases[] = {
      {Rct(0, 0, 100, 100), 16, 25, 9},  // the whole sheet: only its 3 x 3 inner vertices are averaged
      {Rct(-50, -50, 30, 30), 0, 0, 0},  // off the sheet
  };
  for (const Case& c : cases) {
    CollectRectRegion(c.rect);
    EXPECT_EQ(Faces().size(), c.faces);
    EXPECT_EQ(size_t(RegionPoints.GetAmount()), c.points);
    EXPECT_EQ(Vertices().size(), c.interior);
  }
  EXPECT_EQ(AreaRebuilds, 2);

  // A rectangle over a corner of the sheet: the outline of the patch stays out of RegionVertices.
  CollectRectRegion(Rct(0, 60, 40, 40));  // world x 0..800, y 0..800
  ASSERT_GT(RegionFaces.GetAmount(), 0);
  ASSERT_LT(RegionFaces.GetAmount(), 16);
  std::map<std::pair<int32_t, int32_t>, int> edges;
  for (int32_t f : Faces())
    for (int32_t k = 0; k < 4; ++k) {
      int32_t a = model.Corners[model.FaceEntry(f, k)].PosIndex, b = model.Corners[model.FaceEntry(f, k + 1)].PosIndex;
      ++edges[{std::min(a, b), std::max(a, b)}];
    }
  std::set<int32_t> rim;
  for (auto& [e, n] : edges)
    if (n != 2) rim.insert({e.first, e.second});
  std::set<int32_t> points;
  for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) points.insert(RegionPoints[i].Vertex);
  for (int32_t v : rim) {
    EXPECT_TRUE(points.count(v));
    EXPECT_FALSE(Vertices().count(v)) << "rim vertex " << v;
  }
  EXPECT_EQ(Vertices().size() + rim.size(), points.size());
  // The tools' mean normal of the region is the sheet's.
  Vector3D (*const previousSum)() = RegionNormalSum;
  RegionNormalSum = &RegionPointNormalSum;
  EXPECT_NEAR(RegionMeanNormal().z, -1.0f, 1e-5f);
  RegionNormalSum = previousSum;
  EXPECT_EQ(size_t(RegionPoints.GetAmount()), points.size()) << "each vertex recorded once";
}

TEST_F(RegionTest, BoxTakesHiddenFacesRectangleDoesNot) {
  model.FaceRecords[5].SetVisible(false);
  CollectRectRegion(Rct(0, 0, 100, 100));
  EXPECT_EQ(Faces().count(5), 0u);
  EXPECT_EQ(Faces().size(), 15u);

  const int32_t rebuilds = AreaRebuilds;
  CollectBoxRegion(AABoundBox(Vector3D(-10, -10, -10), Vector3D(2010, 2010, 10)));
  EXPECT_EQ(Faces().size(), 16u);
  EXPECT_EQ(Vertices().size(), 9u);
  EXPECT_EQ(AreaRebuilds, rebuilds) << "the box leaves the area buffers alone";
  CollectBoxRegion(AABoundBox(Vector3D(5000, 5000, 5000), Vector3D(6000, 6000, 6000)));
  EXPECT_EQ(RegionFaces.GetAmount(), 0);
  EXPECT_EQ(RegionPoints.GetAmount(), 0);
}

TEST_F(RegionTest, RectangleWithoutAPenModelUsesThePaintedModel) {
  PenModel = nullptr;
  PolyMesh& global = GetPolyMesh();
  model_test::BuildPaintedSheet(global, 2, 2, 256);
  global.ViewScale = 1000.0f;
  global.RebuildCells();
  CollectRectRegion(Rct(0, 0, 100, 100));
  EXPECT_EQ(Faces().size(), 16u);
  global.Clear(true);
}

// ---- pen application ----

TEST_F(RegionTest, PenApplicationVisitsEveryTexelOfTheRegionAndRecomposes) {
  PenAt(1000, 1000, 250);
  PenAt(1000, 1000, 250);
  Collect();
  ApplyToPenRegion(&RecordingTexel, true);
  EXPECT_EQ(SurfaceEditCount, 1);
  std::map<int32_t, int> perFace;
  for (const TexelCall& c : Calls()) {
    ++perFace[c.Face];
    EXPECT_NEAR(c.Radius, 0.25f, 1e-6f);       // R / scale
    EXPECT_NEAR(c.Falloff, 0.25f, 1e-6f);      // h = 1 on the flat sheet
  }
  EXPECT_EQ(perFace.size(), size_t(RegionFaces.GetAmount()));
  for (int32_t f : Faces()) {
    EXPECT_EQ(perFace[f], 16);
    EXPECT_EQ(model.ExportCoefOf(f), 16.0f) << "the callback sums go to the stroke total";
    // Recomposed: the raise shows in the samples.
    for (int32_t j = 0; j < 16; ++j) EXPECT_NEAR(model.FaceRecords[f].Samples[j].Pos.z, 0.01f, 1e-6f);
    EXPECT_TRUE(model.DirtyFaces.Find(UniKey1(uint32_t(f))));
  }
  // Every vertex leaves with weight 1 and its touched flag clear; the reached ones rose toward the samples.
  for (int32_t v = 0; v < model.Vertices.GetAmount(); ++v) {
    EXPECT_EQ(model.Vertices[v].W, 1.0f);
    EXPECT_EQ(model.Vertices[v].ScratchFlag, 0);
  }
  EXPECT_GT(model.Vertices[NearestVertex(1000, 1000)].Pos.z, 0.005f);
  EXPECT_NEAR(model.Normals[RegionPoints[0].NormalIndex].norm(), 1.0f, 1e-4f);

  // Negative sums never lower the stroke total.
  const float total = model.ExportCoefOf(RegionFaces[0]);
  ApplyToPenRegion(&NegativeTexel, true);
  EXPECT_EQ(model.ExportCoefOf(RegionFaces[0]), total);
}

TEST_F(RegionTest, BackupsAreTakenOncePerFaceUntilTheCommit) {
  PenAt(1000, 1000, 250);
  PenAt(1000, 1000, 250);
  Collect();
  const int32_t faces = RegionFaces.GetAmount();
  const Vector3D before =
      DisplacementAt(model.FaceRecords[RegionFaces[0]], *model.GetFaceCurrentLayerData(RegionFaces[0], true), 0);
  ApplyToPenRegion(&RecordingTexel, true);
  EXPECT_EQ(BackupCount(), faces);
  ApplyToPenRegion(&RecordingTexel, true);
  EXPECT_EQ(BackupCount(), faces) << "a face is backed up when first touched only";
  // The backup holds the texels as they were before the edit, and the callback sees them as BaseTexel.
  LayerTexel* saved = model.FindFaceLayer(RegionFaces[0]);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved[0].Displacement.z, before.z);
  // Without touchLayer nothing is backed up.
  model.ClearBackups();
  ApplyToPenRegion(&RecordingTexel, false);
  EXPECT_EQ(BackupCount(), 0);
}

TEST_F(RegionTest, TexelsAtThePenRadiusAlongTheNormalAreSkipped) {
  PenAt(1000, 1000, 10);
  Collect();
  // The pen normal lies in the sheet; the radius reaches exactly the first texel of the hit face.
  PenNormal = Vector3D(1, 0, 0);
  const int32_t f = model.CursorFace;
  // The texel farthest along +x sits exactly at the radius; the others lie within it.
  int32_t far = 0;
  for (int32_t j = 1; j < 16; ++j)
    if (model.FaceRecords[f].Samples[j].Pos.x > model.FaceRecords[f].Samples[far].Pos.x) far = j;
  const Vector3D p = model.FaceRecords[f].Samples[far].Pos * model.ViewScale;
  PenPoint = PenPrevPoint = Vector3D(p.x - 100.0f, p.y, 0.0f);
  PenPrevRadius = PenCurRadius = (p - PenPoint).x;
  RegionFaces.NValues = 0;
  RegionFaces.Add(f);
  ApplyToPenRegion(&RecordingTexel, false);
  bool firstSeen = false;
  for (const TexelCall& c : Calls()) {
    if (c.Y * 4 + c.X == far) firstSeen = true;
    EXPECT_GT(c.Falloff, 0.0f);
  }
  EXPECT_FALSE(firstSeen) << "e = 1 is not reached";
  EXPECT_FALSE(Calls().empty()) << "texels nearer along the normal are";
}

TEST_F(RegionTest, PenCoordinatesUseThePenRadiusOutsideTheRadiusModes) {
  for (const int32_t mode : {0, 1, 2, 3, 6}) {
    SCOPED_TRACE(mode);
    PenMode = mode;
    PenRadius = 400;
    PenAt(1000, 1000, 200);
    PenPrevPoint = PenPoint;
    Collect();
    Calls().clear();
    ApplyToPenRegion(&RecordingTexel, false);
    ASSERT_FALSE(Calls().empty());
    const float R = (mode == 0 ? 200.0f : 400.0f) / model.ViewScale;
    for (const TexelCall& c : Calls()) {
      EXPECT_NEAR(c.Radius, R, 1e-6f);
      EXPECT_NEAR(c.Falloff, 0.2f, 1e-6f) << "the falloff keeps the stroke's radius";
    }
  }
}

TEST_F(RegionTest, GuardsStopTheApplication) {
  PenAt(1000, 1000, 200);
  PenAt(1000, 1000, 200);
  Collect();
  // A strip needs the pen to move.
  CurrentStripIndex = 1;
  ApplyToPenRegion(&RecordingTexel, true);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(SurfaceEditCount, 0);
  CurrentStripIndex = 0;
  ApplyToPenRegion(&RecordingTexel, true);
  EXPECT_FALSE(Calls().empty());

  // A hidden current layer: the warning, nothing written, nothing backed up.
  model.ClearBackups();
  Calls().clear();
  const int32_t edits = SurfaceEditCount;
  model.FindOrAddLayer(model.CurrentLayerID)->Visible = false;
  const float z = model.FaceRecords[RegionFaces[0]].Samples[0].Pos.z;
  ApplyToPenRegion(&RecordingTexel, true);
  ApplyToPenRegionSymmetric(&RecordingTexel, true);
  ApplyToRectRegion(&RecordingTexel, Rct(0, 0, 100, 100), 0, true);
  EXPECT_EQ(WarningCount, 3);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(SurfaceEditCount, edits);
  EXPECT_EQ(BackupCount(), 0);
  EXPECT_EQ(model.FaceRecords[RegionFaces[0]].Samples[0].Pos.z, z);
}

TEST_F(RegionTest, RandomPenSetPicksAPenForOneApplicationOnly) {
  BasicPenShape list[2];
  BasicPenShape* pens[2] = {&list[0], &list[1]};
  PenList.Add(pens[0]);
  PenList.Add(pens[1]);
  PenAt(1000, 1000, 100);
  PenAt(1000, 1000, 100);
  Collect();
  BasicPenShape* const own = CurrentPen;
  // One index never changes the pen; an index outside the list neither.
  for (const std::vector<int32_t>& set : {std::vector<int32_t>{1}, std::vector<int32_t>{7, 7}}) {
    RandomPenSet = set;
    Calls().clear();
    ApplyToPenRegion(&RecordingTexel, false);
    for (const TexelCall& c : Calls()) EXPECT_EQ(c.Pen, own);
  }
  RandomPenSet = {1, 1};
  Calls().clear();
  ApplyToPenRegion(&RecordingTexel, false);
  ASSERT_FALSE(Calls().empty());
  for (const TexelCall& c : Calls()) EXPECT_EQ(c.Pen, pens[1]);
  EXPECT_EQ(CurrentPen, own);
  EXPECT_EQ(CurrentPenIndex, 0);
  PenList.Free();
}

TEST_F(RegionTest, MirrorCopiesDrawTheSameRandomSequenceOnTheMirroredSide) {
  SymmetryMask = 1;
  SymmetryCentre = Vector3D(1000, 0, 0);
  PenAt(500, 1000, 10);
  PenAt(520, 1000, 150);
  Collect();
  const Vector3D point = PenPoint;
  ApplyToPenRegionSymmetric(&RecordingTexel, true);
  EXPECT_EQ(SurfaceEditCount, 2);
  std::map<int32_t, std::vector<int32_t>> draws;
  std::map<int32_t, std::set<int32_t>> faces;
  for (const TexelCall& c : Calls()) {
    draws[c.Edit].push_back(c.Draw);
    faces[c.Edit].insert(c.Face);
  }
  ASSERT_EQ(draws.size(), 2u);
  const size_t n = std::min(draws[1].size(), draws[2].size());
  ASSERT_GT(n, 0u);
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(draws[1][i], draws[2][i]) << i;
  for (int32_t f : faces[1]) EXPECT_LT(FaceCentre(f).x, 1000.0f);
  for (int32_t f : faces[2]) EXPECT_GT(FaceCentre(f).x, 1000.0f);
  EXPECT_TRUE(pen_test::SameBits(PenPoint, point)) << "the pen state is restored";
  EXPECT_EQ(PenAxisSign.x, 1.0f);
  EXPECT_EQ(BackupCount(), int32_t(faces[1].size() + faces[2].size()));

  // Mask 0: the symmetric form is the plain one.
  SymmetryMask = 0;
  Collect();
  Calls().clear();
  ApplyToPenRegionSymmetric(&RecordingTexel, false);
  const size_t symmetric = Calls().size();
  Calls().clear();
  ApplyToPenRegion(&RecordingTexel, false);
  EXPECT_EQ(Calls().size(), symmetric);
}

// ---- rectangle application ----

TEST_F(RegionTest, RectangleApplicationWeightsByMaskAndViewAngle) {
  AreaMaskValueAt = [](float x, float) { return x < 50.0f ? 1.0f : 0.25f; };
  PenCurRadius = 100;
  struct Case {
    bool ignoreBackfaces;
    Vector3D view;
    size_t calls;
  } cases[] = {
      {false, Vector3D(1, 0, 0), 256},  // no view weighting: every texel, weight 1
      {true, Vector3D(0, 0, 1), 256},   // facing the view: weight 1
      {true, Vector3D(1, 0, 0), 0},     // perpendicular to the view: weight 0
  };
  for (const Case& c : cases) {
    IgnoreBackfaces = c.ignoreBackfaces;
    PenViewDir = c.view;
    CollectRectRegion(Rct(0, 0, 100, 100));
    Calls().clear();
    ApplyToRectRegion(&RecordingTexel, Rct(0, 0, 100, 100), 0, true);
    EXPECT_EQ(Calls().size(), c.calls);
    for (const TexelCall& call : Calls()) {
      EXPECT_NEAR(call.Radius, 0.1f, 1e-6f);
      EXPECT_NEAR(call.Falloff, 0.1f, 1e-6f);
      EXPECT_TRUE(call.PenU == 0.0f || call.PenU == 0.75f);
      EXPECT_EQ(call.PenV, 0.0f);
    }
    EXPECT_TRUE(SkipBackfaces);
  }
  // Rim vertices are not averaged: the sheet's outline stays where it was.
  for (int32_t v = 0; v < model.Vertices.GetAmount(); ++v) EXPECT_EQ(model.Vertices[v].W, 1.0f);
  AreaMaskValueAt = [](float, float) { return 0.0f; };
  Calls().clear();
  ApplyToRectRegion(&RecordingTexel, Rct(0, 0, 100, 100), 0, true);
  EXPECT_TRUE(Calls().empty()) << "outside the mask nothing is called";
}

// ---- ending an edit ----

TEST_F(RegionTest, CommitInvalidatesTheTouchedCellsAndEmptiesTheSnapshots) {
  PenAt(1000, 1000, 200);
  PenAt(1000, 1000, 200);
  Collect();
  ApplyToPenRegion(&RecordingTexel, true);
  ASSERT_GT(SnapshotCount(), 0);
  decltype(model.CellBoxes)::Cursor c;
  model.CellBoxes.FindAll(c);
  while (CellBox* box = model.CellBoxes.Next(c)) box->Valid = true;
  // Released off the model: the commit still reaches the painted model's cells.
  PenModel = nullptr;
  CommitTouchedVertices();  // the painted model is empty: nothing to invalidate there
  EXPECT_EQ(SnapshotCount(), 0);
  PenModel = &model;
  ApplyToPenRegion(&RecordingTexel, true);
  model.CellBoxes.FindAll(c);
  while (CellBox* box = model.CellBoxes.Next(c)) box->Valid = true;
  CommitTouchedVertices();
  EXPECT_EQ(SnapshotCount(), 0);
  int invalid = 0;
  model.CellBoxes.FindAll(c);
  while (CellBox* box = model.CellBoxes.Next(c)) invalid += box->Valid ? 0 : 1;
  EXPECT_GT(invalid, 0);
}

TEST_F(RegionTest, RevertPutsTheStrokeBackupsBack) {
  PenAt(1000, 1000, 200);
  PenAt(1000, 1000, 200);
  Collect();
  const int32_t f = RegionFaces[0];
  ApplyToPenRegion(&RecordingTexel, true);
  ApplyToPenRegion(&RecordingTexel, true);
  EXPECT_NEAR(DisplacementAt(model.FaceRecords[f], *model.GetFaceCurrentLayerData(f, false), 5).z, 0.02f, 1e-6f);
  const int32_t backups = BackupCount();
  RevertToStrokeBackups();
  EXPECT_EQ(DisplacementAt(model.FaceRecords[f], *model.GetFaceCurrentLayerData(f, false), 5).z, 0.0f);
  EXPECT_EQ(model.FaceRecords[f].Samples[5].Pos.z, 0.0f);
  EXPECT_EQ(BackupCount(), backups) << "the stroke keeps its backups";
  // A backup already written into an undo record is dropped instead.
  decltype(model.FaceLayerBackups)::Cursor c;
  model.FaceLayerBackups.FindAll(c);
  FaceLayerTexels** first = model.FaceLayerBackups.Next(c);
  ASSERT_TRUE(first);
  (*first)->Saved = 1;
  model.BackupPins.Pin((*first)->Face, *first);
  const int32_t pinned = (*first)->Face;
  RevertToStrokeBackups();
  EXPECT_EQ(BackupCount(), backups - 1);
  EXPECT_EQ(model.BackupPins.Of(pinned), nullptr);
}

TEST_F(RegionTest, CachedBuffersAreFreedAndEmptied) {
  CachedBuffers.Add(UniKey1(3), std::malloc(64));
  CachedBuffers.Add(UniKey1(9), std::malloc(16));
  ClearCachedBuffers();
  EXPECT_TRUE(HashIsEmpty(CachedBuffers));
  ClearCachedBuffers();  // empty: nothing happens
}

TEST_F(RegionTest, EveryCornerOfALargerPolygonCountsInThePenRegion) {
  // A quad (face 0) and, right of it, a pentagon whose fifth corner is the quad's corner (1, 1): only that
  // corner lies within the pen, so it is listed only when the pentagon's fifth corner is read.
  PolyMesh m;
  const Vector3D points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {1.6f, 1.4f, 0}};
  for (const Vector3D& p : points) m.AddVertex(p);
  m.AddNormal(Vector3D(0, 0, -1));
  auto corner = [&](int32_t v) {
    CornerRecord c;
    c.PosIndex = v;
    c.NIndex = 0;
    return m.AddCorner(c);
  };
  for (int32_t v : {0, 1, 2, 3, 0}) m.AddFaceCorner(0, corner(v));
  for (int32_t v : {1, 4, 5, 6, 2, 1}) m.AddFaceCorner(1, corner(v));
  m.FaceRecords[0].NbrU1 = 1;
  m.FaceRecords[1].NbrU0 = 0;
  m.CursorFace = 0;
  m.CursorHit = true;
  PenModel = PenHitRecord = &m;
  PenMode = 1;
  PenRadius = 0.3f;
  PenPoint = PenPrevPoint = PenPointBefore = Vector3D(0.9f, 0.9f, 0);
  Collect();
  EXPECT_EQ(Faces(), (std::set<int32_t>{0, 1}));
  ASSERT_EQ(RegionPoints.GetAmount(), 1);
  EXPECT_EQ(RegionPoints[0].Vertex, 2);
  EXPECT_EQ(m.Vertices[2].W, 1.0f);
  PenModel = PenHitRecord = nullptr;
}

TEST_F(RegionTest, MirrorCopiesAreAppliedInAxisOrder) {
  SymmetryMask = 7;
  SymmetryCentre = Vector3D(1000, 1000, 0);
  PenAt(600, 700, 100);
  PenAt(600, 700, 100);
  Collect();
  static std::vector<Vector3D> signs;
  signs.clear();
  ApplyToPenRegionSymmetric(
      [](float, StrokeTarget*, float, float) {
        if (signs.size() < size_t(SurfaceEditCount)) signs.push_back(PenAxisSign);
        return 0.0f;
      },
      false);
  ASSERT_EQ(signs.size(), 8u);
  const int32_t order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const int32_t m = order[i];
    EXPECT_EQ(signs[size_t(i)].x, (m & 1) ? -1.0f : 1.0f);
    EXPECT_EQ(signs[size_t(i)].y, (m & 2) ? -1.0f : 1.0f);
    EXPECT_EQ(signs[size_t(i)].z, (m & 4) ? -1.0f : 1.0f);
  }
}

TEST_F(RegionTest, StripCoordinatesAndDepthHoldForOneApplication) {
  static float depthSeen = 0;
  static std::vector<float> stripU;
  stripU.clear();
  struct WideStrip : BasicPenShape {
    float GetAspect() override { return 2.0f; }
  } strip;
  pen.DepthModulator = 0.5f;
  CurrentStrip = &strip;
  CurrentStripIndex = 1;
  PenDepth = 0.8f;
  PenAt(900, 1000, 100);
  PenAt(1100, 1000, 100);  // moved 200 world units: L / radius / aspect = 1 strip width
  Collect();
  StripLength = 3.0f;
  ApplyToPenRegion(
      [](float, StrokeTarget* t, float, float) {
        depthSeen = PenDepth;
        stripU.push_back(t->StripU);
        return 0.0f;
      },
      false);
  EXPECT_FLOAT_EQ(depthSeen, 0.4f);
  EXPECT_FLOAT_EQ(PenDepth, 0.8f);
  ASSERT_FALSE(stripU.empty());
  for (float u : stripU) {
    EXPECT_GE(u, 3.0f - 1e-5f);
    EXPECT_LE(u, 4.0f + 1e-5f);
  }
  EXPECT_NEAR(StripLength, 4.0f, 1e-5f);
  EXPECT_GT(TexelsPerMs, 0);
  CurrentStrip = nullptr;
}

// Every texel of an application is handed the one stroke context the application took after choosing its pen
// and depth; the pen state written during the application does not reach the later texels.
TEST_F(RegionTest, AnApplicationHandsItsTexelsTheStrokeItTook) {
  static std::vector<const StrokeContext*> seen;
  static std::vector<float> depths;
  static std::vector<BasicPenShape*> pens;
  seen.clear();
  depths.clear();
  pens.clear();
  BasicPenShape other;
  other.DepthModulator = 0.25f;
  PenList.Add(&pen);
  PenList.Add(&other);
  RandomPenSet = {1, 1};
  PenDepth = 0.8f;
  PenAt(1000, 1000, 250);
  PenAt(1000, 1000, 250);
  Collect();
  ApplyToPenRegion(
      [](float, StrokeTarget* t, float, float) {
        seen.push_back(t->Stroke);
        depths.push_back(t->Stroke ? t->Stroke->Depth : -1.0f);
        pens.push_back(t->Stroke ? t->Stroke->Pen : nullptr);
        PenDepth = 5.0f;  // written during the application: not the stroke's
        CurrentPen = nullptr;
        return 0.0f;
      },
      false);
  ASSERT_GT(seen.size(), 1u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_FLOAT_EQ(depths[i], 0.2f) << "the chosen pen's depth modulator, for every texel";
    EXPECT_EQ(pens[i], &other);
  }
  EXPECT_NE(seen[0], nullptr);
  // The application puts the pen and the depth back as it found them.
  EXPECT_EQ(CurrentPen, &pen);
  EXPECT_FLOAT_EQ(PenDepth, 0.8f);
  RandomPenSet.clear();
  PenList.Free();
}

TEST_F(RegionTest, SpotModeMeasuresFromThePenPointWithThePreviousRadius) {
  PenMode = 3;
  PenRadius = 300;
  PenAt(800, 1000, 100);
  PenAt(1200, 1000, 250);
  Collect();
  static std::vector<TexelCall> seen;
  seen.clear();
  ApplyToPenRegion(
      [](float scale, StrokeTarget* t, float radius, float falloff) {
        seen.push_back({t->Face, t->GridX, t->GridY, t->PenU, t->PenV, radius, falloff, 0, 0, nullptr});
        // The pen coordinates are measured from PenPoint in PenRadius units.
        const Vector3D d = t->Position * scale - PenPoint;
        EXPECT_NEAR(t->PenU * t->PenU + t->PenV * t->PenV, d.norm2() / (300.0f * 300.0f), 1e-3f);
        return 0.0f;
      },
      false);
  ASSERT_FALSE(seen.empty());
  for (const TexelCall& c : seen) {
    EXPECT_NEAR(c.Radius, 0.3f, 1e-6f);
    EXPECT_NEAR(c.Falloff, 0.1f, 1e-6f) << "the previous radius, t staying 0";
  }
}

TEST_F(RegionTest, ABoxStrokeVisitsTheFacesItselfAndEndsLikeAnApplication) {
  std::vector<int32_t> faces;
  CollectBoxRegionFaces(AABoundBox(Vector3D(-10, -10, -10), Vector3D(2010, 2010, 10)), faces);
  ASSERT_EQ(faces.size(), 16u);
  for (int32_t v : Vertices()) EXPECT_EQ(model.Vertices[v].ScratchFlag, 1) << v;
  for (int32_t f : faces) {
    DisplacementToWrite(model.FaceRecords[f], *model.GetFaceCurrentLayerData(f, true), 0).z += 0.02f;
  }
  FinishRegionApplication();
  for (int32_t f : faces) EXPECT_NEAR(model.FaceRecords[f].Samples[0].Pos.z, 0.02f, 1e-6f) << "recomposed";
  for (int32_t v = 0; v < model.Vertices.GetAmount(); ++v) {
    EXPECT_EQ(model.Vertices[v].ScratchFlag, 0);
    EXPECT_EQ(model.Vertices[v].W, 1.0f);
  }
}
