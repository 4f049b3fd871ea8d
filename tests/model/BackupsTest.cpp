// Surface backups: when a backup is taken, what restoring puts back, and the surface undo record body.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ClassEngine/BinStream.h"
#include "model/FaceBackupFill.h"
#include "model/FaceBackupPins.h"
#include "model/PenStrokeState.h"
#include "model/SurfaceBackups.h"
#include "model/SurfaceFixtures.h"

using namespace model_test;

namespace {

// Tests the life of a face's layer backup on a small painted sheet. A touch records the face
// before it is painted, Scribble then changes what the record holds, and a OneBackupItem given
// that record puts it back. The tests further down write such items to a byte stream together with
// the pen stroke globals and read them back, and follow the pins that choose which record a face
// answers with. The records, pins and faces belong to the fixture's model m, but the pen state is
// global, so tests set or reset the pen values they check.
class BackupFixture : public PaintedSheetTest {
 protected:
  int32_t Count(int32_t face, int32_t layer) { return m.FaceLayerBackups.Count(UniKey2<>(uint32_t(face), uint32_t(layer))); }
  // Records of one face and layer share a key, and n picks among them in the order they were made.
  // The answer is null when there are fewer than n + 1, so a test can ask for a record that may
  // not exist.
  FaceLayerTexels* Backup(int32_t face, int32_t layer, int32_t n = 0) {
    FaceLayerTexels** p = m.FaceLayerBackups.Find(UniKey2<>(uint32_t(face), uint32_t(layer)), n);
    return p ? *p : nullptr;
  }
  int32_t Samples(int32_t face) { return m.FaceRecords[face].GridW * m.FaceRecords[face].GridH; }
  // A face with all four neighbours.
  int32_t InnerFace() {
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      if (r.NbrV0 != -1 && r.NbrV1 != -1 && r.NbrU0 != -1 && r.NbrU1 != -1) return f;
    }
    return -1;
  }
  // Paints face f in the current layer and moves its first corner.
  void Scribble(int32_t f) {
    // Changes each kind of data a restore is expected to put back: layer texels, freeze values,
    // base normals and a corner position. The face must have samples. The composed sample colours
    // are not recomposed here.
    FaceLayerRef* ref = m.GetFaceCurrentLayerData(f, true);
    for (int32_t j = 0; j < Samples(f); ++j) {
      ref->Texels[j].Color = 0x11223344;
      ref->Texels[j].Weight = 0.75f;
      SetSampleFreeze(m, f, j, 0.5f);
      SplitBaseNormals(m.FaceRecords[f])[j] = Vector3D(9, 9, 9);
    }
    // Added rather than assigned, so a second Scribble moves the corner further. The vertex is
    // reached through the corner table, so other faces using the same vertex move too.
    m.Vertices[m.Corners[m.FaceEntry(f, 0)].PosIndex].Pos += Vector3D(0, 0, 1);
  }
};

TEST_F(BackupFixture, TouchesBeforeAndAfterASave) {
  m.CurrentLayerID = 1;
  // Read before the touch and the paint, as this is the colour the first record has to hold.
  const uint32_t before = m.GetFaceCurrentLayerData(0, true)->Texels[3].Color;
  m.TouchFaceLayer(0);
  Scribble(0);
  m.TouchFaceLayer(0);
  ASSERT_EQ(Count(0, 1), 1);
  EXPECT_EQ(Backup(0, 1)->Texels[3].Color, before) << "the backup holds the state of the first touch";
  EXPECT_EQ(m.FindFaceLayer(0), Backup(0, 1)->Texels);
  EXPECT_EQ(Count(0, 0), 0) << "only the current layer is backed up";

  // Saved closes the record: with the flag at 0 a touch leaves the record alone, with 1 the next
  // touch appends a new one that captures the face as it is by then, here already scribbled.
  Backup(0, 1)->Saved = 1;
  m.TouchFaceLayer(0);
  EXPECT_EQ(Count(0, 1), 2) << "the first record is saved, so the touch appends one more";
  EXPECT_EQ(Backup(0, 1, 1)->Texels[3].Color, 0x11223344u);
  Scribble(0);
  m.TouchFaceLayer(0);
  EXPECT_EQ(Count(0, 1), 2) << "the new record is pending: later touches keep it";
  Backup(0, 1, 1)->Saved = 1;
  m.TouchFaceLayer(0);
  EXPECT_EQ(Count(0, 1), 3);
}

TEST_F(BackupFixture, FaceWithoutSamplesGetsNoBackup) {
  // The pointer is nulled as well as released, because a null Samples is how a face without
  // samples is told from one with them.
  ReleaseFaceSamples(m.FaceRecords[2].Samples);
  m.FaceRecords[2].Samples = nullptr;
  m.TouchFaceLayer(2);
  EXPECT_EQ(Count(2, 0), 0);
}

TEST_F(BackupFixture, BaseNormalsOnlyWhileSculpting) {
  for (bool sculpt : {false, true}) {
    SCOPED_TRACE(sculpt);
    // Without this the pending record of the first pass would be kept by the second pass's touch,
    // and its missing base normals would fail the sculpting case.
    m.ClearBackups();
    scoped.host.sculpt = sculpt;
    const Vector3D original = BaseNormalAt(m.FaceRecords[1], 0);
    m.TouchFaceLayer(1);
    FaceLayerTexels* b = Backup(1, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->BaseNormals != nullptr, sculpt);
    Scribble(1);
    OneBackupItem item;
    item.Model = &m;
    item.Items.Add(*b);
    item.Restore();
    const Vector3D now = BaseNormalAt(m.FaceRecords[1], 0);
    if (sculpt) {
      EXPECT_EQ(now.x, original.x);
      EXPECT_EQ(now.z, original.z);
    } else {
      EXPECT_EQ(now.x, 9.0f) << "a backup without base normals leaves them as they are";
    }
    // The pass without sculpting leaves 9 in this normal. Unless it is put back, the next pass
    // would take 9 as its original and could not tell a restored normal from a scribbled one.
    SplitBaseNormals(m.FaceRecords[1])[0] = original;
  }
}

TEST_F(BackupFixture, RestorePutsTheFaceBackAndMarksItsNeighbours) {
  const int32_t f = InnerFace();
  ASSERT_GE(f, 0) << "the refined sheet has an inner face";
  m.CurrentLayerID = 1;
  FaceLayerRef* ref = m.GetFaceCurrentLayerData(f, true);
  // A copy, since ref points at the live texels that Scribble is about to overwrite.
  std::vector<LayerTexel> texels(ref->Texels, ref->Texels + Samples(f));
  const Vector3D corner = m.Vertices[m.Corners[m.FaceEntry(f, 0)].PosIndex].Pos;
  const uint32_t composed = m.FaceRecords[f].Samples[0].Color;
  m.TouchFaceLayer(f);
  Scribble(f);
  // Scribble touches only the layer's texels. Composing carries the new colour into the samples,
  // so that the later check on the composed colour can fail if the restore does not recompose.
  m.ComposeFaceLayers(f);
  ASSERT_NE(m.FaceRecords[f].Samples[0].Color, composed);
  // Emptied so that the marks found afterwards can only come from Restore.
  m.DirtyFaces.Clear();

  OneBackupItem item;
  item.Model = &m;
  item.Items.Add(*Backup(f, 1));
  item.Restore();
  // Fetched again instead of reusing the old pointer, so the check reads the array the face holds
  // after the restore.
  ref = m.GetFaceCurrentLayerData(f, false);
  for (int32_t j = 0; j < Samples(f); ++j) {
    EXPECT_EQ(ref->Texels[j].Color, texels[size_t(j)].Color);
    EXPECT_EQ(ref->Texels[j].Weight, texels[size_t(j)].Weight);
    EXPECT_EQ(SampleFreeze(m, f, j), 0.0f);
  }
  EXPECT_EQ(m.Vertices[m.Corners[m.FaceEntry(f, 0)].PosIndex].Pos.z, corner.z);
  EXPECT_EQ(m.FaceRecords[f].Samples[0].Color, composed) << "the face is recomposed from the restored texels";
  const FaceRecord& r = m.FaceRecords[f];
  for (int32_t g : {f, r.NbrV0, r.NbrV1, r.NbrU0, r.NbrU1})
    EXPECT_NE(m.DirtyFaces.Find(UniKey1(uint32_t(g))), nullptr) << "face " << g;
  // The face itself is listed once, even though both it and its neighbours are marked.
  EXPECT_EQ(m.DirtyFaces.Count(UniKey1(uint32_t(f))), 1);
  item.Items.Free();
}

TEST_F(BackupFixture, RestoreSkipsSavedRecordsAndDropRestoredKeepsThem) {
  m.TouchFaceLayer(0);
  m.TouchFaceLayer(1);
  Scribble(0);
  Scribble(1);
  OneBackupItem item;
  item.Model = &m;
  // The flag is set on this copy of the record, so only the item sees face 0 as saved while face 1
  // stays pending.
  FaceLayerTexels saved = *Backup(0, 0);
  saved.Saved = 1;
  item.Items.Add(saved);
  item.Items.Add(*Backup(1, 0));
  // The item now owns the records' arrays: the table lets go of them.
  m.FaceLayerBackups.Clear();
  item.Restore();
  EXPECT_EQ(m.GetFaceLayerData(0, 0, false)->Texels[0].Color, 0x11223344u) << "a saved record is never written back";
  EXPECT_NE(m.GetFaceLayerData(1, 0, false)->Texels[0].Color, 0x11223344u);
  // Drops the record that was written back, face 1, and keeps the saved one with its arrays, which
  // are then freed by hand.
  item.DropRestored();
  ASSERT_EQ(item.Items.GetAmount(), 1);
  EXPECT_EQ(item.Items[0].Face, 0);
  EXPECT_NE(item.Items[0].Texels, nullptr);
  item.Items[0].Free();
}

TEST_F(BackupFixture, PinOfAnotherLayerFallsBackToTheCurrentLayersRecord) {
  m.CurrentLayerID = 0;
  m.TouchFaceLayer(0);
  m.CurrentLayerID = 1;
  m.TouchFaceLayer(0);
  // The pin holds a record of layer 0 and counts only while layer 0 is current. In layer 1 the
  // lookup passes over it to that layer's own record, and in layer 5, which has no record, it
  // answers null.
  m.BackupPins.Pin(0, Backup(0, 0));
  EXPECT_EQ(m.FindFaceLayer(0), Backup(0, 1)->Texels);
  m.CurrentLayerID = 0;
  EXPECT_EQ(m.FindFaceLayer(0), Backup(0, 0)->Texels);
  m.CurrentLayerID = 5;
  EXPECT_EQ(m.FindFaceLayer(0), nullptr);
}

// The two-step touch answers the record the face is painted relative to from its own walk of the face's
// entries: what FaceLayerBackupRecord answers once the touch is done. The record just made is that only when
// nothing older of the face and layer is listed and no pin of the layer holds the face.
TEST_F(BackupFixture, UnfilledTouchAnswersTheRecordTheFacePaintsRelativeTo) {
  // Negative, so that they cannot clash with a record index, which starts at 0.
  constexpr int32_t kMade = -2, kNone = -1;  // else the n-th entry of face 0 in layer 1
  struct Case {
    const char* name;
    std::function<void()> before;  // layer 1 current, no backups
    bool makes;
    int32_t answer;
  };
  // Each call appends a record, as the one before it is already saved, and then closes the newest.
  // Two calls leave entries 0 and 1, both saved.
  auto savedTouch = [&] {
    m.TouchFaceLayer(0);
    Backup(0, 1, Count(0, 1) - 1)->Saved = 1;
  };
  auto dropSamples = [&] {
    ReleaseFaceSamples(m.FaceRecords[0].Samples);
    m.FaceRecords[0].Samples = nullptr;
  };
  const Case cases[] = {
      {"first touch", [] {}, true, kMade},
      {"an older saved record", savedTouch, true, 0},
      {"a pending record", [&] { m.TouchFaceLayer(0); }, false, 0},
      {"a pin of the layer on the second of two saved records",
       [&] {
         savedTouch();
         savedTouch();
         // The pin moves the answer from entry 0 to entry 1. The touch still appends entry 2,
         // because both older ones are saved.
         m.BackupPins.Pin(0, Backup(0, 1, 1));
       },
       true, 1},
      {"a pin of another layer",
       [&] {
         m.CurrentLayerID = 0;
         m.TouchFaceLayer(0);
         // Pinned while layer 0 is current, then layer 1 is made current. The pin does not match
         // that layer, so the new record is the answer.
         m.BackupPins.Pin(0, Backup(0, 0));
         m.CurrentLayerID = 1;
       },
       true, kMade},
      {"an older saved record of a face that lost its samples",
       [&] {
         savedTouch();
         dropSamples();
       },
       false, 0},
      {"a face without samples", dropSamples, false, kNone},
  };
  // The order matters: nothing gives face 0 its samples back, so the cases that drop them have to
  // come last.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the records and the pins of the previous case, so entry numbers start from 0 again.
    m.ClearBackups();
    m.CurrentLayerID = 1;
    c.before();
    FaceLayerTexels other;
    // Starts at a dummy rather than null, so a touch that forgets to write its answer is caught in
    // the case that expects null.
    FaceLayerTexels* record = &other;  // overwritten by the touch
    FaceLayerTexels* const made = TouchFaceLayerUnfilled(m, 0, &record);
    EXPECT_EQ(made != nullptr, c.makes);
    if (made) EXPECT_EQ(made, Backup(0, 1, Count(0, 1) - 1)) << "appended behind the older records";
    EXPECT_EQ(record, c.answer == kMade ? made : c.answer == kNone ? nullptr : Backup(0, 1, c.answer));
    EXPECT_EQ(record, FaceLayerBackupRecord(m, 0));
    // The second step of the touch, which fills in the record that the first step only listed.
    if (made) FillFaceBackup(m, 0, *made);
  }
}

TEST_F(BackupFixture, BackupLayerFaceTouchesNeighboursInTheGivenLayer) {
  const int32_t f = InnerFace();
  ASSERT_GE(f, 0);
  m.CurrentLayerID = 0;
  // The layer is passed in and differs from the current one. The records must land under layer 1,
  // with none under layer 0, and the current layer must read 0 again afterwards.
  m.BackupLayerFace(1, f, true);
  EXPECT_EQ(m.CurrentLayerID, 0);
  const FaceRecord& r = m.FaceRecords[f];
  for (int32_t g : {f, r.NbrV0, r.NbrV1, r.NbrU0, r.NbrU1}) EXPECT_EQ(Count(g, 1), 1) << "face " << g;
  EXPECT_EQ(Count(f, 0), 0);
}

// ---- the surface undo record body ----

float FloatAt(const uint8_t* p) {
  float f;
  // Copied rather than read through a cast pointer, which would break the aliasing rules and could
  // be misaligned.
  std::memcpy(&f, p, 4);
  return f;
}

// The header is a float, four points of 12 bytes, four arrays of eight points (96 bytes each), a
// strip length, eight mirror strip lengths and the record count: 4 + 48 + 384 + 4 + 32 + 4 = 476.
TEST_F(BackupFixture, EmptyBodyIs476BytesWithTheFieldsAtTheirOffsets) {
  PenPrevRadius = 1.5f;
  PenPointBefore = Vector3D(1, 2, 3);
  PenPrevPoint = Vector3D(4, 5, 6);
  PenPoint = Vector3D(7, 8, 9);
  PenCentre = Vector3D(10, 11, 12);
  MirrorPointBefore[1] = Vector3D(13, 0, 0);
  MirrorPrevPoint[2] = Vector3D(0, 14, 0);
  MirrorPoint[3] = Vector3D(0, 0, 15);
  MirrorCentre[7] = Vector3D(16, 17, 18);
  StripLengthAtSegment = 19;
  StripLength = 99;  // the current length is not stored
  MirrorStripLengthAtSegment[7] = 20;
  OneBackupItem item;
  item.Model = &m;
  MemoryBinStream out;
  WriteSurfaceUndoRecord(item, out);
  ASSERT_EQ(out.Size(), 476);
  const uint8_t* b = out.GetData();
  // Offsets are array start + element + component. For example 148 + 24 + 4 is the y of element 2
  // in the array at 148, and 340 + 84 is the x of element 7, the last one, in the array at 340.
  const std::pair<int, float> fields[] = {{0, 1.5f},    {4, 1},        {12, 3},      {16, 4},
                                          {28, 7},      {40, 10},      {48, 12},     {52 + 12, 13},
                                          {148 + 24 + 4, 14}, {244 + 36 + 8, 15}, {340 + 84, 16}, {340 + 92, 18},
                                          {436, 19},    {440 + 28, 20}};
  for (auto [offset, value] : fields) EXPECT_EQ(FloatAt(b + offset), value) << "offset " << offset;
  uint32_t count;
  std::memcpy(&count, b + 472, 4);
  EXPECT_EQ(count, 0u);
}

TEST_F(BackupFixture, BodyOfTwoRecordsRoundTripsAndStepsThePenBack) {
  m.CurrentLayerID = 1;
  m.TouchFaceLayer(0);
  // Switched on between the two touches, so face 3 is backed up with base normals and face 0
  // without, and one body covers both record sizes.
  scoped.host.sculpt = true;
  m.TouchFaceLayer(3);
  FaceLayerTexels* a = Backup(0, 1);
  FaceLayerTexels* b = Backup(3, 1);
  a->Texels[2].Color = 0xCAFEBABE;
  a->FreezeValues[1] = 0.25f;
  a->CornerPos[2] = Vector3D(1, 2, 3);
  b->BaseNormals[4] = Vector3D(0, 1, 0);
  b->Saved = 1;
  OneBackupItem item;
  item.Model = &m;
  item.Items.Add(*a);
  item.Items.Add(*b);
  PenPrevRadius = 2.0f;
  PenCurRadius = 3.0f;
  PenPointBefore = Vector3D(1, 1, 1);
  PenPrevPoint = Vector3D(2, 2, 2);
  PenPoint = Vector3D(3, 3, 3);
  MirrorPointBefore[4] = Vector3D(5, 5, 5);
  MirrorPrevPoint[4] = Vector3D(6, 6, 6);
  StripLengthAtSegment = 7;
  MemoryBinStream out;
  WriteSurfaceUndoRecord(item, out);
  const int32_t n0 = Samples(0), n3 = Samples(3);
  // Each record has 120 fixed bytes. A sample then takes 24 bytes of texel and 4 of freeze value,
  // 28 in all, and 12 more for a base normal, which makes 40.
  EXPECT_EQ(out.Size(), 476 + 120 + 28 * n0 + 120 + 40 * n3);

  // Clears the pen globals, so the values checked below must have come out of the body.
  ResetPenStrokeState();
  OneBackupItem back;
  back.Model = &m;
  out.SetReadPos(0);
  std::string error;
  ASSERT_TRUE(ReadSurfaceUndoRecord(back, out, &error)) << error;
  ASSERT_EQ(back.Items.GetAmount(), 2);
  const FaceLayerTexels &ra = back.Items[0], &rb = back.Items[1];
  EXPECT_EQ(ra.Face, 0);
  EXPECT_EQ(ra.LayerID, 1);
  EXPECT_EQ(ra.Saved, 0);
  EXPECT_EQ(ra.BaseNormals, nullptr);
  EXPECT_EQ(0, std::memcmp(ra.Texels, a->Texels, sizeof(LayerTexel) * size_t(n0)));
  EXPECT_EQ(0, std::memcmp(ra.FreezeValues, a->FreezeValues, 4 * size_t(n0)));
  EXPECT_EQ(ra.CornerPos[2].y, 2.0f);
  EXPECT_EQ(rb.Face, 3);
  EXPECT_EQ(rb.Saved, 1);
  ASSERT_NE(rb.BaseNormals, nullptr);
  EXPECT_EQ(rb.BaseNormals[4].y, 1.0f);
  // One step back: the current radius and point are the stored previous ones.
  EXPECT_EQ(PenCurRadius, 2.0f);
  // Each stored point moves one place on: the previous point, 2, becomes the current one, and the
  // point before it, 1, becomes the previous one. The stored current point, 3, is not taken over.
  EXPECT_EQ(PenPoint.x, 2.0f);
  EXPECT_EQ(PenPrevPoint.x, 1.0f);
  EXPECT_EQ(MirrorPoint[4].x, 6.0f);
  EXPECT_EQ(MirrorPrevPoint[4].x, 5.0f);
  EXPECT_EQ(StripLength, 7.0f) << "the stored length is read into the current one";
  for (int i = 0; i < 2; ++i) back.Items[i].Free();
  item.Items.Free();
}

// A record's texels take 24 bytes each: the texel's displacement, colour and weight, then the relief its
// layer gives it (emboss power x weight x 2 / unit scale), which reading passes over.
TEST_F(BackupFixture, TexelsAre24BytesWithTheirReliefLast) {
  m.CurrentLayerID = 1;
  m.FindOrAddLayer(1)->EmbossPower = 3.0f;
  m.ViewScale = 4.0f;
  m.TouchFaceLayer(0);
  FaceLayerTexels* a = Backup(0, 1);
  ASSERT_NE(a, nullptr);
  a->Texels[1].Weight = 0.5f;
  a->Texels[1].Color = 0xCAFEBABE;
  OneBackupItem item;
  item.Model = &m;
  item.Items.Add(*a);
  MemoryBinStream out;
  WriteSurfaceUndoRecord(item, out);
  const int32_t n = Samples(0);
  ASSERT_EQ(out.Size(), 476 + 120 + 28 * n);
  // Skips the header, the record's fixed part and texel 0. Within texel 1 the displacement fills
  // bytes 0 to 11, so the colour is at 12, the weight at 16 and the relief at 20.
  const uint8_t* texel = out.GetData() + 476 + 120 + 24;
  uint32_t colour;
  std::memcpy(&colour, texel + 12, 4);
  EXPECT_EQ(colour, 0xCAFEBABEu);
  EXPECT_EQ(FloatAt(texel + 16), 0.5f);
  EXPECT_EQ(FloatAt(texel + 20), 0.75f) << "3 x 0.5 x 2 / 4";

  OneBackupItem back;
  back.Model = &m;
  out.SetReadPos(0);
  std::string error;
  ASSERT_TRUE(ReadSurfaceUndoRecord(back, out, &error)) << error;
  ASSERT_EQ(back.Items.GetAmount(), 1);
  EXPECT_EQ(0, std::memcmp(back.Items[0].Texels, a->Texels, sizeof(LayerTexel) * size_t(n)));
  // The freeze values follow the texels, so they only match if reading steps over the relief of
  // each texel.
  EXPECT_EQ(0, std::memcmp(back.Items[0].FreezeValues, a->FreezeValues, 4 * size_t(n)));
  back.Items[0].Free();
  item.Items.Free();
}

TEST_F(BackupFixture, DamagedBodiesRestoreNothingAndSaySo) {
  m.TouchFaceLayer(0);
  OneBackupItem item;
  item.Model = &m;
  item.Items.Add(*Backup(0, 0));
  MemoryBinStream good;
  WriteSurfaceUndoRecord(item, good);
  // A valid body to start from; each case below spoils a copy of it in one place.
  const std::vector<uint8_t> body(good.GetData(), good.GetData() + good.Size());
  item.Items.Free();
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"header cut", std::vector<uint8_t>(body.begin(), body.begin() + 300)});
  cases.push_back({"arrays cut", std::vector<uint8_t>(body.begin(), body.end() - 1)});
  {
    auto b = body;
    // Offset 472 holds the record count, and the value claims about 268 million records where the
    // body has one.
    put32(b, 472, 0x10000000u);
    cases.push_back({"count beyond the body", b});
  }
  {
    auto b = body;
    // Offset 112 of a record is its face. The number of faces is the first index past the end, the
    // smallest one that must be refused.
    put32(b, 476 + 112, uint32_t(m.FaceRecords.GetAmount()));
    cases.push_back({"face beyond the model", b});
  }
  {
    auto b = body;
    put32(b, 476 + 112, 0xFFFFFFFFu);
    cases.push_back({"negative face", b});
  }
  {
    auto b = body;
    // Offset 12 of a record is its layer.
    put32(b, 476 + 12, 0x7FFFFFF0u);
    cases.push_back({"layer far beyond the model's", b});
  }
  {
    auto b = body;
    // Offset 4 of a record tells whether base normals follow. This one was made without them, so
    // the claimed 12 bytes per sample run past the end.
    put32(b, 476 + 4, 1);  // base normals claimed, their bytes missing
    cases.push_back({"array claimed without bytes", b});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case. A reader has to check the whole body before it changes the pen
    // globals, or this value would be lost in the cases whose header is intact.
    PenPoint = Vector3D(42, 0, 0);
    MemoryBinStream in;
    in.Write(c.bytes.data(), int32_t(c.bytes.size()));
    OneBackupItem back;
    back.Model = &m;
    std::string error;
    EXPECT_FALSE(ReadSurfaceUndoRecord(back, in, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(back.Items.GetAmount(), 0);
    EXPECT_EQ(PenPoint.x, 42.0f) << "the pen state is left as it was";
  }
}

// A pin belongs to its face: it travels with the face records when two models swap their faces, and goes
// when the faces are freed (a model cleared with its tools kept keeps its backups, not the faces' pins).
TEST_F(BackupFixture, PinsGoWithTheFaceRecords) {
  m.TouchFaceLayer(0);
  Backup(0, 0)->Saved = 1;
  m.TouchFaceLayer(0);
  ASSERT_EQ(Count(0, 0), 2);
  // The second record is pinned because an unpinned lookup answers the first. The two answers
  // differ, which shows whether the pin is in force.
  FaceLayerTexels* const pinned = Backup(0, 0, 1);
  m.BackupPins.Pin(0, pinned);
  ASSERT_EQ(m.FindFaceLayer(0), pinned->Texels);

  PolyMesh other;
  BuildPaintedSheet(other, 3, 3, 900);
  other.CurrentLayerID = 0;  // the swap hands the current layer over with the faces
  m.SwapContent(other);
  // The backup table stays with m while the pins leave with the faces, so the lookup falls back to
  // the first record. Until the swap back, the other model's pin points at a record in m's table.
  EXPECT_EQ(m.FindFaceLayer(0), Backup(0, 0)->Texels) << "the faces came from a model without pins";
  EXPECT_EQ(other.BackupPins.Of(0), pinned);
  m.SwapContent(other);
  EXPECT_EQ(m.FindFaceLayer(0), pinned->Texels);
  EXPECT_EQ(other.BackupPins.Of(0), nullptr);

  m.Clear(true);
  EXPECT_EQ(Count(0, 0), 2) << "the backups stay";
  EXPECT_EQ(m.BackupPins.Of(0), nullptr);
}

// Unpinning a face that holds no pin (or lies past the table) leaves the other faces' pins; the last pin's
// end gives the table back.
TEST(FaceBackupPins, UnpinningOneFaceKeepsTheOthers) {
  FaceLayerTexels a{}, b{};
  FaceBackupPins pins;
  pins.Pin(3, &a);
  pins.Pin(7, &b);
  pins.Pin(3, &b);  // pinned again, to another record
  // Face 5 lies between the pinned ones, 100 is past the table and -1 is below it; none of them
  // may disturb faces 3 and 7.
  for (const int32_t face : {5, 100, -1}) pins.Unpin(face);
  // Pinning null to a face without a pin leaves it unpinned.
  pins.Pin(4, nullptr);
  EXPECT_EQ(pins.Of(3), &b);
  EXPECT_EQ(pins.Of(4), nullptr);
  pins.Unpin(3);
  EXPECT_EQ(pins.Of(3), nullptr);
  EXPECT_EQ(pins.Of(7), &b);
  EXPECT_FALSE(pins.Empty());
  pins.Unpin(7);
  EXPECT_TRUE(pins.Empty());
  // Asking after the last pin is gone must still answer null, though the table has been given
  // back.
  EXPECT_EQ(pins.Of(7), nullptr);
}

TEST_F(BackupFixture, ClearBackupsDropsRecordsAndPins) {
  m.TouchFaceLayer(0);
  m.BackupPins.Pin(0, Backup(0, 0));
  // An undo item is added as well, since ClearBackups has to empty this list along with the
  // records and the pins.
  m.Backups.Add(new OneBackupItem);
  m.ClearBackups();
  EXPECT_EQ(Count(0, 0), 0);
  EXPECT_EQ(m.Backups.GetAmount(), 0);
  EXPECT_EQ(m.BackupPins.Of(0), nullptr);
}

}  // namespace
