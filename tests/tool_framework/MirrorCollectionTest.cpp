// A mirrored held stroke whose copies are collected side by side with the application before them leaves
// the bytes of the stroke that collects each copy after that application: the same layer texels, composed
// samples, vertices, normals, faces waiting to be redrawn and backups, and frame by frame the same region
// lists (faces, points with every float, vertices, the faces' stroke slot numbers). Cases: strokes far from
// the mirror planes (every copy collected side by side), one that comes near the plane (its copy's region
// touches the pen's: given up, collected after), one that crosses it, a stroke mirrored in X and Y (each
// copy collected beside the copy before it), and a stroke far from the plane on a model whose corners all
// share one normal (given up: the copy reads the normal the pen's application writes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "model/SurfaceBackups.h"
#include "platform/win/Thread.h"
#include "tools/PenFixtures.h"
#include "model/SurfaceFixtures.h"
#include "tools/StrokeFixtures.h"
#include "tool_framework/UndoRecords.h"

namespace {

using stroke_test::ByteHash;

struct MirrorCase {
  const char* Name;
  int32_t Mirror;          // SymmetryMask
  float FromX, FromY, ToX, ToY;  // the stroke's path in world units; the mirror planes at 1200
  float Radius;
  bool Alongside;  // some copy is collected side by side
  bool GivenUp;    // some copy's collection is given up (and made after the application)
  // Every corner names one normal (as an import may share a normal over a flat area): the copy's faces,
  // far from the pen's, still read the normal the pen's application writes.
  bool OneNormal = false;
};

struct StrokeResult {
  uint64_t Texels = 0, Surface = 0, Dirty = 0, Backups = 0, Regions = 0, Slots = 0;
  PenCollectionAlongsideTimes Times;
};

class MirrorCollectionTest : public stroke_test::BumpySheetStrokeTest,
                              public ::testing::WithParamInterface<MirrorCase> {
 protected:
  void SetUp() override {
    BumpySheetStrokeTest::SetUp();
    platform::SetProcessorCountForTests(8);
  }
  void TearDown() override {
    CollectMirrorCopiesAlongside = true;
    CurrentToolEditsVertices = nullptr;
    BumpySheetStrokeTest::TearDown();
  }

  // The last collection's lists as the application reads them.
  static void AddRegion(ByteHash& h) {
    h.Add(RegionFaces.Values, size_t(RegionFaces.GetAmount()) * sizeof(int32_t));
    h.Add(RegionVertices.Values, size_t(RegionVertices.GetAmount()) * sizeof(int32_t));
    for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) {
      const RegionPoint& p = RegionPoints.Values[i];
      for (const int32_t v : {p.Vertex, p.Corner, p.NormalIndex, p.Slot}) h.Add(&v, sizeof v);
      h.Add(&p.Position, sizeof p.Position);
      h.Add(&p.Normal, sizeof p.Normal);
      h.Add(&p.Distance, sizeof p.Distance);
    }
    for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i) {
      const StrokeFaceSlot* s = RegionFaceSlot(*PenModel, i);
      const int32_t number = s ? PenModel->FaceRecords[RegionFaces.Values[i]].StrokeSlot : -1;
      h.Add(&number, sizeof number);
    }
  }

  // Ten frames along the case's path, then the commit.
  StrokeResult Stroke(bool alongside) {
    const MirrorCase& c = GetParam();
    CollectMirrorCopiesAlongside = alongside;
    BuildModel();
    if (c.OneNormal)
      for (int32_t k = 0; k < model.Corners.GetAmount(); ++k) model.Corners[k].NIndex = 0;
    SymmetryMask = c.Mirror;
    SymmetryCentre = Vector3D(1200, 1200, 0);
    StrokeResult out;
    const PenCollectionAlongsideTimes before = AlongsideTimes;
    ByteHash regions;
    for (int i = 0; i < 10; ++i) {
      const float t = float(i) / 9.0f;
      PointAt(c.FromX + (c.ToX - c.FromX) * t, c.FromY + (c.ToY - c.FromY) * t);
      UpdatePenHit(&model, c.Radius);
      Vector3D n;
      PenNormal = CollectPenRegion(n);
      if (!PenModel) continue;
      ApplyToPenRegionSymmetric(&stroke_test::RoundRedTexel, true);
      // The last copy's region, as its application read it.
      AddRegion(regions);
    }
    out.Regions = regions.value;
    out.Times.Collected = AlongsideTimes.Collected - before.Collected;
    out.Times.GivenUp = AlongsideTimes.GivenUp - before.GivenUp;
    // Every face's stroke slot number: the slots are made in the same order.
    ByteHash slots;
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f)
      slots.Add(&model.FaceRecords[f].StrokeSlot, sizeof(int32_t));
    out.Slots = slots.value;
    out.Dirty = stroke_test::DirtyHash(model);
    out.Backups = stroke_test::BackupHash(model);
    CommitTouchedVertices();
    out.Texels = stroke_test::TexelHash(model);
    out.Surface = stroke_test::SurfaceHash(model);
    return out;
  }
};

TEST_P(MirrorCollectionTest, SideBySideLeavesTheBytesOfCollectingInTurn) {
  const MirrorCase& c = GetParam();
  const StrokeResult inTurn = Stroke(false);
  EXPECT_EQ(inTurn.Times.Collected + inTurn.Times.GivenUp, 0);
  const StrokeResult alongside = Stroke(true);
  EXPECT_EQ(alongside.Times.Collected > 0, c.Alongside);
  EXPECT_EQ(alongside.Times.GivenUp > 0, c.GivenUp);
  EXPECT_EQ(alongside.Regions, inTurn.Regions);
  EXPECT_EQ(alongside.Slots, inTurn.Slots);
  EXPECT_EQ(alongside.Texels, inTurn.Texels);
  EXPECT_EQ(alongside.Surface, inTurn.Surface);
  EXPECT_EQ(alongside.Dirty, inTurn.Dirty);
  EXPECT_EQ(alongside.Backups, inTurn.Backups);
  // While the current tool moves vertices, every copy is collected in turn (its collections mark no
  // corners), with the same bytes.
  CurrentToolEditsVertices = [] { return true; };
  const StrokeResult editing = Stroke(true);
  EXPECT_EQ(editing.Times.Collected + editing.Times.GivenUp, 0);
  EXPECT_EQ(editing.Regions, inTurn.Regions);
  EXPECT_EQ(editing.Slots, inTurn.Slots);
  EXPECT_EQ(editing.Texels, inTurn.Texels);
  EXPECT_EQ(editing.Surface, inTurn.Surface);
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, MirrorCollectionTest,
    ::testing::Values(MirrorCase{"FarFromThePlane", 1, 300, 500, 600, 1700, 300, true, false},
                      MirrorCase{"ApproachingThePlane", 1, 700, 400, 820, 1900, 420, true, true},
                      MirrorCase{"CrossingThePlane", 1, 900, 700, 1500, 1300, 300, false, true},
                      MirrorCase{"MirroredInXAndY", 3, 300, 300, 600, 500, 250, true, false},
                      MirrorCase{"FarFromThePlaneOneNormal", 1, 300, 500, 600, 1700, 300, false, true, true}),
    [](const ::testing::TestParamInfo<MirrorCase>& info) { return std::string(info.param.Name); });

}  // namespace
