// A held stroke applied with its mirror copies (ApplyToPenRegionSymmetric: each copy's region collected after
// the application before it) leaves on eight processors, where the copies' collections spread their wide
// levels over the workers and the applications their faces, the bytes of one processor: the same layer
// texels, composed samples, vertices, normals, faces waiting to be redrawn and backups, the same stroke slot
// number in every face record, and frame by frame the same region lists (faces, points with every float,
// vertices, the faces' stroke slot numbers). Cases where a copy's region reads what the application before
// it wrote: a stroke that comes near the mirror plane, one that crosses it, one near both planes of a
// mirror in X and Y (four regions that overlap), and one near the plane on a model whose corners all share
// one normal (every application writes the normal each collection after it reads).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "model/StrokeSlots.h"
#include "platform/win/Thread.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/PenFixtures.h"
#include "tools/StrokeFixtures.h"

namespace {

using stroke_test::ByteHash;

struct MirrorCase {
  const char* Name;
  int32_t Mirror;                // SymmetryMask
  float FromX, FromY, ToX, ToY;  // the stroke's path in world units; the mirror planes at 1200
  // Every corner names one normal (as an import may share a normal over a flat area).
  bool OneNormal = false;
};
void PrintTo(const MirrorCase& c, std::ostream* os) { *os << c.Name; }

struct MirroredStroke {
  uint64_t Texels = 0, Surface = 0, Dirty = 0, Backups = 0, Regions = 0, Slots = 0;
  int32_t MostWorkers = 0;  // the most workers a frame's last application used
};

class MirroredStrokeTest : public stroke_test::BumpySheetStrokeTest,
                           public ::testing::WithParamInterface<MirrorCase> {
 protected:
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
      const int32_t number = s ? PenModel->FaceSlots->NumberOf(RegionFaces.Values[i]) : -1;
      h.Add(&number, sizeof number);
    }
  }

  // Ten frames along the case's path with a pen of radius 420 world units, then the commit, on `processors`.
  MirroredStroke Stroke(int32_t processors) {
    const MirrorCase& c = GetParam();
    platform::SetProcessorCountForTests(processors);
    BuildModel();
    if (c.OneNormal)
      for (int32_t k = 0; k < model.Corners.GetAmount(); ++k) model.Corners[k].NIndex = 0;
    SymmetryMask = c.Mirror;
    SymmetryCentre = Vector3D(1200, 1200, 0);
    MirroredStroke out;
    ByteHash regions;
    for (int i = 0; i < 10; ++i) {
      const float t = float(i) / 9.0f;
      PointAt(c.FromX + (c.ToX - c.FromX) * t, c.FromY + (c.ToY - c.FromY) * t);
      UpdatePenHit(&model, 420.0f);
      Vector3D n;
      PenNormal = CollectPenRegion(n);
      if (!PenModel) continue;
      ApplyToPenRegionSymmetric(&stroke_test::RoundRedTexel, true);
      out.MostWorkers = std::max(out.MostWorkers, ApplicationWorkers);
      // The last copy's region, as its application read it.
      AddRegion(regions);
    }
    out.Regions = regions.value;
    ByteHash slots;
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
      const int32_t number = model.FaceSlots->NumberOf(f);
      slots.Add(&number, sizeof number);
    }
    out.Slots = slots.value;
    out.Dirty = stroke_test::DirtyHash(model);
    out.Backups = stroke_test::BackupHash(model);
    CommitTouchedVertices();
    out.Texels = stroke_test::TexelHash(model);
    out.Surface = stroke_test::SurfaceHash(model);
    return out;
  }
};

TEST_P(MirroredStrokeTest, EightProcessorsLeaveTheBytesOfOne) {
  const MirroredStroke one = Stroke(1);
  const MirroredStroke eight = Stroke(8);
  EXPECT_EQ(one.MostWorkers, 1);
  EXPECT_GT(eight.MostWorkers, 1);
  EXPECT_EQ(eight.Regions, one.Regions);
  EXPECT_EQ(eight.Slots, one.Slots);
  EXPECT_EQ(eight.Texels, one.Texels);
  EXPECT_EQ(eight.Surface, one.Surface);
  EXPECT_EQ(eight.Dirty, one.Dirty);
  EXPECT_EQ(eight.Backups, one.Backups);
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, MirroredStrokeTest,
    ::testing::Values(MirrorCase{"ApproachingThePlane", 1, 700, 400, 820, 1900},
                      MirrorCase{"CrossingThePlane", 1, 900, 700, 1500, 1300},
                      MirrorCase{"NearBothPlanesMirroredInXAndY", 3, 800, 900, 1000, 1100},
                      MirrorCase{"ApproachingThePlaneOneNormal", 1, 700, 400, 820, 1900, true}),
    [](const ::testing::TestParamInfo<MirrorCase>& info) { return std::string(info.param.Name); });

}  // namespace
