// A layer record's displacements read back as they were written, bit for bit, whatever moves the samples'
// positions afterwards: the bottom layer's record starts as the positions themselves and keeps them when the
// composition, a working copy in the samples or a record copied from it moves on; a negative zero stays one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "ModelFixtures.h"
#include "model/LayerDisplacements.h"

using namespace model_test;

namespace {
// Compares bytes because == on floats calls 0 and -0 equal; here a lost sign of zero counts as a
// difference.
bool SameBits(const Vector3D& a, const Vector3D& b) { return std::memcmp(&a, &b, sizeof(Vector3D)) == 0; }

// A record without samples counts as 0 whatever its grid size, so loops over it do nothing.
int32_t Samples(const FaceRecord& r) { return r.Samples ? r.GridW * r.GridH : 0; }

// A 4 x 4 sheet has 16 quads, which leaves room for the face numbers the tests use, 5 at most.
void BuildBumps(PolyMesh& m) {
  Build(m, MakeBumpySheet(4, 4, 0.5f, 0.5f, 0.2f, 0.3f, 0.05f), "bumps");
  m.ComputeVertexNormals();
  m.BuildTexelGrids(64, false);
}

// Reads a layer's record through DisplacementAt, one value per sample. A null record gives an
// empty list, which AllSameBits tells apart from the positions of a face that has samples.
std::vector<Vector3D> DisplacementsOf(PolyMesh& m, int32_t f, int32_t layerId) {
  std::vector<Vector3D> out;
  const FaceLayerRef* ref = m.GetFaceLayerData(f, layerId, false);
  if (!ref) return out;
  for (int32_t i = 0; i < Samples(m.FaceRecords[f]); ++i) out.push_back(DisplacementAt(m.FaceRecords[f], *ref, i));
  return out;
}

std::vector<Vector3D> PositionsOf(const FaceRecord& r) {
  std::vector<Vector3D> out;
  for (int32_t i = 0; i < Samples(r); ++i) out.push_back(r.Samples[i].Pos);
  return out;
}

// Lists of different lengths differ, which also keeps b[i] in range; two empty lists count as the
// same.
bool AllSameBits(const std::vector<Vector3D>& a, const std::vector<Vector3D>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameBits(a[i], b[i])) return false;
  return true;
}
}  // namespace

TEST(LayerDisplacementsTest, TheBottomLayerStartsAsThePositionsAndKeepsThemWhenTheSamplesMove) {
  struct Case {
    const char* what;
    std::function<void(PolyMesh&, int32_t)> move;
  };
  const Case cases[] = {
      {"relief composed from the layer above",
       [](PolyMesh& m, int32_t f) {
         FaceRecord& r = m.FaceRecords[f];
         FaceLayerRef* top = m.GetFaceLayerData(f, 1, true);
         // The offsets repeat as 0, 0.01, 0.02 along z, so sample 4 gets 0.01 while every third
         // sample, from 0 on, gets none.
         for (int32_t i = 0; i < Samples(r); ++i) SetDisplacementAt(r, *top, i, Vector3D(0, 0, 0.01f * float(i % 3)));
         m.ComposeFaceLayers(f);
       }},
      {"the bottom layer composed at half depth",
       [](PolyMesh& m, int32_t f) {
         m.LayerOfId(0)->DepthTransparency = 0.5f;
         m.ComposeFaceLayers(f);
       }},
      {"a working copy written into the samples",
       [](PolyMesh& m, int32_t f) {
         FaceRecord& r = m.FaceRecords[f];
         // Has to come before the loop: the bottom record starts as the positions themselves, so
         // writing straight into Samples first would change what it reads back.
         KeepDisplacements(r);
         for (int32_t i = 0; i < Samples(r); ++i) r.Samples[i].Pos = Vector3D(float(i), 2, 3);
       }},
      {"one composed position changed",
       [](PolyMesh& m, int32_t f) { SetComposedPos(m.FaceRecords[f], 1, Vector3D(7, 8, 9)); }},
  };
  for (const Case& c : cases) {
    PolyMesh m;
    BuildBumps(m);
    const int32_t f = 3;
    // Copied by value before the move, since the samples themselves are about to change.
    const std::vector<Vector3D> before = PositionsOf(m.FaceRecords[f]);
    ASSERT_TRUE(AllSameBits(DisplacementsOf(m, f, 0), before)) << c.what;
    c.move(m, f);
    // Without this check a move that did nothing would let the next one pass even if the record
    // still followed the samples.
    EXPECT_FALSE(AllSameBits(PositionsOf(m.FaceRecords[f]), before)) << c.what << ": the samples moved";
    EXPECT_TRUE(AllSameBits(DisplacementsOf(m, f, 0), before)) << c.what;
    // Another face's bottom layer is still its positions.
    EXPECT_TRUE(AllSameBits(DisplacementsOf(m, 5, 0), PositionsOf(m.FaceRecords[5]))) << c.what;
  }
}

TEST(LayerDisplacementsTest, ACopiedRecordKeepsThePositionsItWasCopiedWith) {
  PolyMesh m;
  BuildBumps(m);
  const int32_t f = 2;
  FaceRecord& r = m.FaceRecords[f];
  const std::vector<Vector3D> before = PositionsOf(r);
  FaceLayerRef* copy = m.GetFaceLayerData(f, 1, true);
  CopyDisplacements(r, *m.GetFaceLayerData(f, 0, false), *copy);
  // The two layers get different depths, 0 and 0.25, so that composing moves the samples; both
  // records must still read as the old positions.
  m.LayerOfId(1)->DepthTransparency = 0.0f;
  m.LayerOfId(0)->DepthTransparency = 0.25f;
  m.ComposeFaceLayers(f);
  EXPECT_FALSE(AllSameBits(PositionsOf(r), before));
  EXPECT_TRUE(AllSameBits(DisplacementsOf(m, f, 1), before));
  EXPECT_TRUE(AllSameBits(DisplacementsOf(m, f, 0), before));
}

TEST(LayerDisplacementsTest, WrittenValuesReadBackBitForBitNegativeZeroIncluded) {
  PolyMesh m;
  BuildBumps(m);
  const int32_t f = 1;
  FaceRecord& r = m.FaceRecords[f];
  FaceLayerRef* top = m.GetFaceLayerData(f, 1, true);
  // Zero follows negative zero on purpose: a write skipped because the values compare equal would
  // leave the sign bit behind and fail SameBits.
  const Vector3D values[] = {Vector3D(-0.0f, 0, 0), Vector3D(0, 0, 0), Vector3D(1e-30f, -2, 3), r.Samples[2].Pos};
  for (const Vector3D& v : values) {
    SetDisplacementAt(r, *top, 2, v);
    EXPECT_TRUE(SameBits(DisplacementAt(r, *top, 2), v)) << v.x << " " << v.y << " " << v.z;
    EXPECT_TRUE(SameBits(DisplacementAt(r, *top, 3), Vector3D(0, 0, 0))) << "a neighbour stays zero";
  }
  // Writes through the returned reference; sample 3 is still zero here, so adding 0.5 gives
  // exactly 0.5.
  DisplacementToWrite(r, *top, 3).z += 0.5f;
  EXPECT_EQ(DisplacementAt(r, *top, 3).z, 0.5f);
  ClearDisplacements(r, *top);
  // Cleared means positive zero in every component, as the comparison is by bits.
  for (int32_t i = 0; i < Samples(r); ++i) EXPECT_TRUE(SameBits(DisplacementAt(r, *top, i), Vector3D(0, 0, 0)));
  FaceLayerRef* bottom = m.GetFaceLayerData(f, 0, false);
  // Writing one sample of the bottom record must leave its others reading as positions, which
  // sample 1 shows below.
  SetDisplacementAt(r, *bottom, 0, Vector3D(-0.0f, -0.0f, -0.0f));
  EXPECT_TRUE(SameBits(DisplacementAt(r, *bottom, 0), Vector3D(-0.0f, -0.0f, -0.0f)));
  EXPECT_TRUE(SameBits(DisplacementAt(r, *bottom, 1), r.Samples[1].Pos));
}
