// A pen stroke through the undo store: the applications back each face up once, the commit writes one
// surface record of exactly those faces, and undo puts the texels and the composed samples back; an undo
// during the stroke first ends it.
#include <gtest/gtest.h>

#include <set>

#include "model/LayerDisplacements.h"
#include "model/PenStrokeState.h"
#include "model/SurfaceFixtures.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/UndoFixtures.h"

using namespace undo_test;

namespace {

// Raises the texel and paints it red; answers 1.
float RaiseAndPaint(float, StrokeTarget* t, float, float) {
  // The lift adds to what the texel already holds, while colour and weight are simply set, so
  // painting a texel again changes only its height.
  TargetDisplacement(*t).z += 0.01f;
  t->Texel->Color = 0xFF0000FFu;
  t->Texel->Weight = 1.0f;
  return 1.0f;
}

class RegionUndoTest : public UndoStoreFixture {
 protected:
  void SetUp() override {
    UndoStoreFixture::SetUp();
    ResetPenState();
    model_test::BuildPaintedSheet(m, 2, 2, 256);
    m.ViewScale = 1000.0f;
    m.CurrentLayerID = 0;
    m.RebuildCells();
    PenViewDir = Vector3D(0, 0, 1);
    PenViewUp = Vector3D(0, 1, 0);
    PenNormal = Vector3D(0, 0, -1);
  }
  void TearDown() override {
    // The model is the shared one from GetPolyMesh, so a test that stops at a failed ASSERT in
    // mid-stroke must leave nothing pending: snapshots and backups go first, then the model they
    // describe.
    VertexSnapshots.Reset();
    m.ClearBackups();
    m.Clear(true);
    ResetPenState();
    UndoStoreFixture::TearDown();
  }
  // One frame of a held stroke at (x, y) world units: pen hit, region, application.
  void StrokeFrame(float x, float y) {
    int32_t face = -1;
    m.CursorPoint = m.PickRay(Vector3D(x, y, 10.0f), Vector3D(0, 0, -1), face, nullptr);
    m.CursorFace = face;
    // The hit is set without a look at the face, so the points passed in must lie on the sheet.
    m.CursorHit = true;
    UpdatePenHit(&m, 300);
    // The returned normal and n go unused here: PenNormal keeps the value SetUp gave it.
    Vector3D n;
    CollectPenRegion(n);
    // Overlapping frames reach the same faces again; the set counts each once, which is the number
    // the backups and the record size are checked against.
    for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) touched.insert(RegionFaces[i]);
    ApplyToPenRegion(&RaiseAndPaint, true);
  }
  int32_t FaceAt(float x, float y) {
    int32_t face = -1;
    m.PickRay(Vector3D(x, y, 10.0f), Vector3D(0, 0, -1), face, nullptr);
    return face;
  }
  int32_t BackupCount() {
    int32_t n = 0;
    decltype(m.FaceLayerBackups)::Cursor c;
    m.FaceLayerBackups.FindAll(c);
    while (m.FaceLayerBackups.Next(c)) ++n;
    return n;
  }

  PolyMesh& m = GetPolyMesh();
  std::set<int32_t> touched;
};

}  // namespace

TEST_F(RegionUndoTest, AStrokeBecomesOneRecordAndUndoPutsItBack) {
  const int32_t f = FaceAt(1000, 1000);
  ASSERT_GE(f, 0);
  // Texel and sample are copied, not referenced, because the stroke overwrites them in place and a
  // reference would compare the new value with itself.
  const LayerTexel before = m.GetFaceCurrentLayerData(f, true)->Texels[3];
  const Vector3D displacementBefore = DisplacementAt(m.FaceRecords[f], *m.GetFaceCurrentLayerData(f, true), 3);
  const SurfaceSample sample = m.FaceRecords[f].Samples[3];
  StrokeFrame(900, 900);
  StrokeFrame(1000, 1000);
  StrokeFrame(1100, 1100);
  ASSERT_FALSE(touched.empty());
  EXPECT_EQ(BackupCount(), int32_t(touched.size())) << "one backup per face however often it is painted";
  EXPECT_EQ(UndoCounter, 0) << "nothing is written while the stroke is held";

  CommitTouchedVertices();
  ASSERT_EQ(UndoCounter, 1);
  // Each face takes 120 + 16 * 28 = 568 bytes, where 28 is a 24-byte texel and its 4-byte freeze
  // value; three faces would give 480 + 1704 = 2184.
  const std::string bytes = RecordBytes(0);
  EXPECT_EQ(bytes.substr(0, 4), "HSEM");
  // 16 texels of 24 bytes and 16 freeze values per face.
  EXPECT_EQ(bytes.size(), size_t(4 + 476) + touched.size() * size_t(120 + 16 * 28));
  EXPECT_EQ(BackupCount(), 0);

  // If the stroke had missed f, the comparisons after the undo would hold without proving
  // anything.
  ASSERT_TRUE(touched.count(f));
  EXPECT_NE(m.FaceRecords[f].Samples[3].Pos.z, sample.Pos.z);
  PopUndo();
  EXPECT_EQ(UndoCounter, 0);
  const LayerTexel& after = m.GetFaceCurrentLayerData(f, true)->Texels[3];
  EXPECT_EQ(after.Color, before.Color);
  EXPECT_EQ(DisplacementAt(m.FaceRecords[f], *m.GetFaceCurrentLayerData(f, true), 3).z, displacementBefore.z);
  EXPECT_EQ(m.FaceRecords[f].Samples[3].Pos.z, sample.Pos.z) << "the face is recomposed";
}

TEST_F(RegionUndoTest, UndoDuringAStrokeEndsItFirst) {
  // PopUndo ends a pending edit through this hook; the other test commits by itself and does not
  // set it.
  CommitSurfaceEditHook = &CommitTouchedVertices;
  const int32_t f = FaceAt(1000, 1000);
  ASSERT_GE(f, 0);
  const uint32_t before = m.GetFaceCurrentLayerData(f, true)->Texels[3].Color;
  StrokeFrame(1000, 1000);
  ASSERT_TRUE(touched.count(f));
  EXPECT_FALSE(HashIsEmpty(VertexSnapshots));
  PopUndo();
  EXPECT_TRUE(HashIsEmpty(VertexSnapshots));
  // The forced commit raises the counter to 1 and the undo takes that same record off again.
  EXPECT_EQ(UndoCounter, 0);
  EXPECT_EQ(m.GetFaceCurrentLayerData(f, true)->Texels[3].Color, before);
}
