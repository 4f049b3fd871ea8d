// The model's stroke slots: a slot holds its face's corner list and corners as the tables give them, is
// found again while it lasts, is not believed for a face whose entry names another face's slot, ends with
// every change the slots must not outlive, and is had by every face of a model that grew.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "model/StrokeSlots.h"
#include "model/SurfaceFixtures.h"

namespace {

class StrokeSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_test::BuildPaintedSheet(m, 3, 3, 256);
    m.ViewScale = 100.0f;
    m.RebuildCells();
  }
  void TearDown() override { m.Clear(true); }

  // Slots for every face; answers their number.
  int32_t SlotEveryFace() {
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) EXPECT_NE(m.StrokeSlotOf(f), nullptr);
    return m.FaceSlots->Count();
  }
  bool NoRecordNamesASlot() {
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
      if (m.FaceSlots->NumberOf(f) != 0) return false;
    return true;
  }

  PolyMesh m;
};

}  // namespace

TEST_F(StrokeSlotsTest, ASlotHoldsItsFacesCornerListAndCorners) {
  ASSERT_GT(m.FaceRecords.GetAmount(), 4);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const StrokeFaceSlot* s = m.StrokeSlotOf(f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Face, f);
    const std::vector<int32_t> loop = model_test::Loop(m, f);
    ASSERT_EQ(s->EntryCount, int32_t(loop.size()));
    const int32_t* entries = m.FaceSlots->EntriesOf(*s);
    for (size_t k = 0; k < loop.size(); ++k) {
      EXPECT_EQ(entries[k], loop[k]);
      if (k < 4) {
        EXPECT_EQ(s->Vertex[k], m.Corners[loop[k]].PosIndex);
        EXPECT_EQ(s->Normal[k], m.Corners[loop[k]].NIndex);
      }
    }
    EXPECT_EQ(m.StrokeSlotOf(f), s) << "found again, not made again";
  }
  EXPECT_EQ(m.FaceSlots->Count(), m.FaceRecords.GetAmount());
  EXPECT_EQ(m.StrokeSlotOf(-1), nullptr);
  EXPECT_EQ(m.StrokeSlotOf(m.FaceRecords.GetAmount()), nullptr);
}

TEST_F(StrokeSlotsTest, ALongCornerListIsKeptWhole) {
  // A pentagon and a hexagon beside a quad.
  PolyMesh p;
  const std::vector<Vector3D> pos = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {2, 2, 0}, {0, 2, 0}, {-1, 1, 0},
                                     {4, 0, 0}, {5, 1, 0}, {4, 2, 0}};
  model_test::Build(p, model_test::MakeMesh(pos, {}, {{{0, 1, 2, 3, 4, 5}}, {{1, 6, 7, 8, 3}}, {{1, 6, 8, 3}}}));
  for (int32_t f = 0; f < p.FaceRecords.GetAmount(); ++f) {
    const StrokeFaceSlot* s = p.StrokeSlotOf(f);
    ASSERT_NE(s, nullptr);
    const std::vector<int32_t> loop = model_test::Loop(p, f);
    ASSERT_EQ(s->EntryCount, int32_t(loop.size()));
    for (size_t k = 0; k < loop.size(); ++k) EXPECT_EQ(p.FaceSlots->EntriesOf(*s)[k], loop[k]) << "face " << f;
  }
}

TEST_F(StrokeSlotsTest, ARecordNamingAnotherFacesSlotIsNotBelieved) {
  StrokeFaceSlot* s0 = m.StrokeSlotOf(0);
  ASSERT_NE(s0, nullptr);
  m.FaceSlots->SetNumber(1, m.FaceSlots->NumberOf(0));  // a number left from face 0
  StrokeFaceSlot* s1 = m.StrokeSlotOf(1);
  ASSERT_NE(s1, nullptr);
  EXPECT_NE(s1, s0);
  EXPECT_EQ(s1->Face, 1);
  EXPECT_EQ(m.StrokeSlotOf(0), s0);
  m.FaceSlots->SetNumber(2, 1000);  // past the slots made
  EXPECT_EQ(m.StrokeSlotOf(2)->Face, 2);
}

TEST_F(StrokeSlotsTest, SlotsEndWithEveryChangeTheyMustNotOutlive) {
  struct Change {
    const char* Name;
    std::function<void(PolyMesh&)> Apply;
  };
  const std::vector<Change> changes = {
      {"drop", [](PolyMesh& p) { p.DropStrokeSlots(); }},
      {"backups cleared", [](PolyMesh& p) { p.ClearBackups(); }},
      {"model cleared and built again", [](PolyMesh& p) {
         p.Clear(true);
         model_test::BuildPaintedSheet(p, 3, 3, 256);
       }},
      {"layer record removed", [](PolyMesh& p) { p.RemoveFaceLayerRecord(0, 0); }},
      {"vertex added", [](PolyMesh& p) {
         p.AddVertex(Vector3D(9, 9, 9));
         p.CheckStrokeSlots();
       }},
      {"corner added", [](PolyMesh& p) {
         p.AddCorner(CornerRecord());
         p.CheckStrokeSlots();
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.Name);
    m.Clear(true);
    model_test::BuildPaintedSheet(m, 3, 3, 256);
    m.CheckStrokeSlots();
    ASSERT_GT(SlotEveryFace(), 0);
    const uint32_t generation = m.FaceSlots->Generation();
    c.Apply(m);
    EXPECT_EQ(m.FaceSlots->Count(), 0);
    EXPECT_NE(m.FaceSlots->Generation(), generation);
    EXPECT_TRUE(NoRecordNamesASlot());
  }
  // Nothing changed: the check keeps them.
  m.CheckStrokeSlots();
  const int32_t n = SlotEveryFace();
  m.CheckStrokeSlots();
  EXPECT_EQ(m.FaceSlots->Count(), n);
}

// The faces' entries are made for the faces the model had at the first slot: a model built again with more
// faces gives each of them an entry of its own, read as none until its slot is made.
TEST_F(StrokeSlotsTest, EveryFaceOfAModelThatGrewTakesASlotOfItsOwn) {
  ASSERT_GT(SlotEveryFace(), 0);
  const int32_t before = m.FaceRecords.GetAmount();
  for (const bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "checked before the first slot" : "first slot without a check");
    m.Clear(true);
    model_test::BuildPaintedSheet(m, 7, 5, 256);
    ASSERT_GT(m.FaceRecords.GetAmount(), before);
    if (checked) m.CheckStrokeSlots();
    EXPECT_TRUE(NoRecordNamesASlot());
    EXPECT_EQ(SlotEveryFace(), m.FaceRecords.GetAmount());
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      EXPECT_EQ(m.FaceSlots->NumberOf(f), f + 1) << "numbered in the order the faces took them";
      EXPECT_EQ(m.FaceSlots->Of(m.FaceRecords, f)->Face, f);
    }
  }
}

TEST_F(StrokeSlotsTest, EmptyingTheDirtyFacesStartsANewEpoch) {
  const uint32_t e0 = m.DirtyFacesEpoch;
  m.MarkFaceDirty(3);
  EXPECT_EQ(m.DirtyFacesEpoch, e0) << "listing a face keeps the epoch";
  m.Render(false);  // without a device the list is emptied
  EXPECT_TRUE(HashIsEmpty(m.DirtyFaces));
  EXPECT_NE(m.DirtyFacesEpoch, e0);
  const uint32_t e1 = m.DirtyFacesEpoch;
  PolyMesh other;
  m.SwapContent(other);
  EXPECT_NE(m.DirtyFacesEpoch, e1);
  m.SwapContent(other);
}

TEST_F(StrokeSlotsTest, SlotsOfMoreFacesThanOneBlockHoldAndAreMadeAgainInTheSamePlaces) {
  // A sheet of more faces than one block of slots holds: the slots of the second block are found like the
  // first's, none moves while more are made, and after a drop the slots made again reuse the same places.
  PolyMesh p;
  model_test::Build(p, model_test::MakeSheet(100, 100), "sheet");
  const int32_t faces = p.FaceRecords.GetAmount();
  ASSERT_GT(faces, 9000);
  std::vector<StrokeFaceSlot*> made(size_t(faces), nullptr);
  for (int32_t f = 0; f < faces; ++f) made[size_t(f)] = p.StrokeSlotOf(f);
  for (int32_t round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first made" : "made again after a drop");
    for (int32_t f = 0; f < faces; ++f) {
      StrokeFaceSlot* s = p.StrokeSlotOf(f);
      ASSERT_EQ(s, made[size_t(f)]) << "face " << f;
      ASSERT_EQ(s->Face, f);
      const std::vector<int32_t> loop = model_test::Loop(p, f);
      ASSERT_EQ(s->EntryCount, int32_t(loop.size()));
      EXPECT_EQ(s->Vertex[0], p.Corners[loop[0]].PosIndex);
      EXPECT_EQ(s->TexelLayer, -1);
      EXPECT_EQ(s->Measured, 0);
      EXPECT_EQ(s->VertexSlot[3], -1);
    }
    // Leave marks a slot made anew must not keep.
    for (StrokeFaceSlot* s : made) {
      s->TexelLayer = 7;
      s->Measured = 1;
      s->VertexSlot[3] = 5;
    }
    p.DropStrokeSlots();
    for (int32_t f = 0; f < faces; ++f) ASSERT_EQ(p.FaceSlots->NumberOf(f), 0);
    for (int32_t f = 0; f < faces; ++f) ASSERT_EQ(p.StrokeSlotOf(f), made[size_t(f)]) << "face " << f;
  }
  EXPECT_EQ(p.FaceSlots->Count(), faces);
}

// A face of two by two samples keeps the samples just beyond its sides in its slot, so the frames after its
// first update its normals without looking across the sides again. The faces' buffers are carved one after
// another (samples, then texels), so a neighbour's samples need not lie a whole number of samples away: the
// rim must still be kept, and the normals it gives must be the ones the look-up gives.
TEST(StrokeSlotsRimTest, TwoByTwoFacesKeepTheirRimAndItGivesTheLookedUpNormals) {
  PolyMesh m;
  model_test::BuildPaintedSheet(m, 3, 3, 144);
  const int32_t F = m.FaceRecords.GetAmount();
  ASSERT_GT(F, 8);
  auto sameBits = [](const PolyMesh::FaceNormalSums& a, const PolyMesh::FaceNormalSums& b) {
    return a.Valid == b.Valid && !std::memcmp(a.Pos, b.Pos, sizeof a.Pos) && !std::memcmp(a.Normal, b.Normal, sizeof a.Normal);
  };
  int32_t inner = 0;
  for (int32_t f = 0; f < F; ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    ASSERT_EQ(r.GridW, 2);
    ASSERT_EQ(r.GridH, 2);
    PolyMesh::FaceNormalSums first, second, plain;
    StrokeFaceSlot* slot = m.StrokeSlotOf(f);
    ASSERT_NE(slot, nullptr);
    m.UpdateFaceSampleNormals(f, false, first, slot);  // finds the rim and keeps it
    m.UpdateFaceSampleNormals(f, false, second, slot);  // reads the kept rim
    m.UpdateFaceSampleNormals(f, false, plain);         // looks across the sides
    EXPECT_EQ(slot->RimKnown, 1) << "face " << f;
    EXPECT_TRUE(sameBits(second, plain)) << "face " << f;
    EXPECT_TRUE(sameBits(first, plain)) << "face " << f;
    inner += r.NbrU0 != f && r.NbrU1 != f && r.NbrV0 != f && r.NbrV1 != f;
  }
  EXPECT_GT(inner, 0) << "some faces have neighbours on every side";
  m.Clear(true);
}
