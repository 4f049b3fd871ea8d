// The undo record types against a small painted model: golden bodies, round trips through the store,
// the surface edit's backups, and damaged records that must leave the model as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ClassEngine/XmlNode.h"
#include "model/PenStrokeState.h"
#include "model/SurfaceBackups.h"
#include "model/SurfaceFixtures.h"
#include "ClassEngine/unihash.h"
#include "tools/UndoFixtures.h"

using namespace undo_test;

namespace {

// Each test writes a record to the undo store, changes the model and then checks what PopUndo
// brings back, or it hands a malformed body to a restore function and checks that nothing moved.
// The model is a small painted sheet held in the one global mesh, and the undo hooks and the links
// flag are global too, so SetUp and TearDown both reset state around every test. The base fixture
// is set up first and torn down last, which keeps the store available while the mesh is cleared.
// Paint, Backups and TotalSamples are the helpers through which the tests edit and measure that
// mesh.
class UndoRecordsTest : public UndoStoreFixture {
 protected:
  void SetUp() override {
    UndoStoreFixture::SetUp();
    model_test::BuildPaintedSheet(m, 2, 2, 256);
    // Paint and Texels work on the current layer, while the tests count backups under layer 0, so
    // the two must agree from the start.
    m.CurrentLayerID = 0;
    ResetPenStrokeState();
    SurfaceLinksDirty = false;
  }
  void TearDown() override {
    m.ClearBackups();
    m.Clear(true);
    SurfaceLinksDirty = false;
    // The hooks are global pointers that tests aim at the fake tools and lambdas below. Left in
    // place, they would make a later test's undo go through another test's fakes.
    CurveUndoHooks = CurveUndoAccess{};
    VertexSelectionHooks = VertexSelectionAccess{};
    CurrentToolEditsVertices = nullptr;
    UndoStoreFixture::TearDown();
  }

  int32_t Samples(int32_t f) { return m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; }
  // The result is dereferenced at once, so the face must have, or be given, a record on the
  // current layer. Which texels come back depends on CurrentLayerID at the time of the call.
  LayerTexel* Texels(int32_t f) { return m.GetFaceCurrentLayerData(f, true)->Texels; }
  // A stroke step on face f: its backup first, then every texel of the current layer coloured.
  void Paint(int32_t f, uint32_t color) {
    // The touch has to come before the colour loop: a backup taken afterwards would hold the new
    // colours and undo would restore nothing.
    m.TouchFaceLayer(f);
    for (int32_t j = 0; j < Samples(f); ++j) Texels(f)[j].Color = color;
    m.ComposeFaceLayers(f);
  }
  // The table can hold several backups under one face and layer key, so this is a real count and
  // not a yes or no: it reaches 2 when an open stroke is painted again after a commit.
  int32_t Backups(int32_t f, int32_t layer) {
    return m.FaceLayerBackups.Count(UniKey2<>(uint32_t(f), uint32_t(layer)));
  }
  // Counts one per grid sample and skips faces that have no sample array. The freeze tests use it
  // as the expected body length, since that record stores one byte per sample.
  int64_t TotalSamples() {
    int64_t n = 0;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) n += m.FaceRecords[f].Samples ? Samples(f) : 0;
    return n;
  }

  PolyMesh& m = GetPolyMesh();
};

// ---- 'MESH' ----

TEST_F(UndoRecordsTest, SurfaceEditBecomesOneRecordAndUndoPutsTheTexelsBack) {
  const uint32_t before0 = Texels(0)[0].Color, before3 = Texels(3)[5].Color;
  const uint32_t composed = m.FaceRecords[3].Samples[5].Color;
  Paint(0, 0xFF112233);
  Paint(3, 0xFF445566);
  Paint(3, 0xFF778899);  // a second touch of the same face keeps the first backup
  m.PushSurfaceUndo();   // the end of the edit, through the model host
  ASSERT_EQ(UndoCounter, 1);
  EXPECT_EQ(Backups(0, 0) + Backups(3, 0), 0) << "the table is emptied";
  const std::string bytes = RecordBytes(0);
  // The tag is written as a little-endian 32-bit number, so 'MESH' appears in the bytes back to
  // front. The other golden strings read backwards for the same reason.
  EXPECT_EQ(bytes.substr(0, 4), "HSEM");
  // 4 bytes of tag, 476 of header, then 120 per face backup and 28 per texel. Two faces give 4 +
  // 476 + 240 = 720 bytes before the texels; if the second touch of face 3 had made another
  // backup, the size would be larger.
  EXPECT_EQ(bytes.size(), size_t(4 + 476 + 2 * 120 + 28 * (Samples(0) + Samples(3))));

  PopUndo();
  EXPECT_EQ(UndoCounter, 0);
  EXPECT_EQ(Texels(0)[0].Color, before0);
  EXPECT_EQ(Texels(3)[5].Color, before3);
  // Samples holds the composed colours, not a layer's own, so restoring the texels alone would
  // leave this value at the painted result.
  EXPECT_EQ(m.FaceRecords[3].Samples[5].Color, composed) << "the face is recomposed";
}

TEST_F(UndoRecordsTest, TwoSurfaceUndosRestoreTheOlderState) {
  const uint32_t original = Texels(2)[1].Color;
  Paint(2, 0xFFAA0000);
  m.PushSurfaceUndo();
  // The first push emptied the backup table, so this touch takes a fresh backup holding
  // 0xFFAA0000. That is why the first undo stops at the middle colour and only the second reaches
  // the original.
  Paint(2, 0xFF00BB00);
  m.PushSurfaceUndo();
  ASSERT_EQ(UndoCounter, 2);
  PopUndo();
  EXPECT_EQ(Texels(2)[1].Color, 0xFFAA0000u);
  PopUndo();
  EXPECT_EQ(Texels(2)[1].Color, original);
}

TEST_F(UndoRecordsTest, AnEditWithoutBackupsWritesNothing) {
  EXPECT_FALSE(WriteSurfaceUndo(m));
  EXPECT_EQ(UndoCounter, 0);
  EXPECT_FALSE(PushPendingSurfaceUndo(m));
  EXPECT_EQ(UndoCounter, 0);
}

// The open stroke of the pen modes that commit while the button is up: each commit records the new
// backups and keeps the older ones as the faces' links, so the stroke keeps painting relative to its start.
TEST_F(UndoRecordsTest, PendingCommitsKeepTheStrokeStartAsTheFacesLink) {
  const uint32_t original = Texels(0)[0].Color;
  Paint(0, 0xFF000001);
  ASSERT_TRUE(PushPendingSurfaceUndo(m));
  ASSERT_EQ(Backups(0, 0), 1);
  // Find yields a pointer to the table's entry, which is itself a pointer, hence the extra
  // dereference. The count asserted just before guarantees that there is an entry to read.
  FaceLayerTexels* start = *m.FaceLayerBackups.Find(UniKey2<>(0, 0));
  EXPECT_EQ(start->Saved, 1);
  EXPECT_EQ(m.BackupPins.Of(0), start);
  EXPECT_TRUE(SurfaceLinksDirty);
  // The only backup left is already marked as saved, and saved backups alone do not make a record.
  EXPECT_FALSE(PushPendingSurfaceUndo(m)) << "nothing new to record";

  Paint(0, 0xFF000002);
  Paint(0, 0xFF000003);
  EXPECT_EQ(Backups(0, 0), 2) << "one new backup after the commit, however often the face is touched";
  EXPECT_EQ(m.FindFaceLayer(0), start->Texels) << "the stroke still paints relative to its start";
  EXPECT_EQ(start->Texels[0].Color, original);
  // At this point the table holds the saved stroke start and one unsaved backup with colour
  // 0xFF000001. Both matter to the undo below: the unsaved one gives the texels back, the saved
  // one becomes the link again.
  ASSERT_TRUE(PushPendingSurfaceUndo(m));
  ASSERT_EQ(UndoCounter, 2);

  // The button is released for good: everything is recorded already, so the end writes nothing more.
  EXPECT_FALSE(WriteSurfaceUndo(m));
  EXPECT_EQ(Backups(0, 0), 0);
  EXPECT_EQ(m.BackupPins.Of(0), nullptr);
  EXPECT_FALSE(SurfaceLinksDirty);

  PopUndo();
  EXPECT_EQ(Texels(0)[0].Color, 0xFF000001u);
  ASSERT_EQ(Backups(0, 0), 1) << "the record's saved backup is the open stroke's start again";
  // The backup is looked up afresh because ending the stroke emptied the table; the earlier start
  // pointer must not be used from there on.
  FaceLayerTexels* relinked = *m.FaceLayerBackups.Find(UniKey2<>(0, 0));
  EXPECT_EQ(m.BackupPins.Of(0), relinked);
  EXPECT_EQ(relinked->Texels[0].Color, original);
  PopUndo();
  EXPECT_EQ(Texels(0)[0].Color, original);
  EXPECT_EQ(UndoCounter, 0);
}

TEST_F(UndoRecordsTest, ADamagedSurfaceRecordChangesNothingAndTheOlderRecordsStay) {
  Paint(1, 0xFF010203);
  m.PushSurfaceUndo();
  const uint32_t painted = Texels(1)[0].Color;
  ASSERT_TRUE(PushBytes(U32(kUndoTagSurface) + std::string(300, '\x7F')));  // cut inside the header
  MemoryBinStream big;
  big.WriteDWORD(kUndoTagSurface);
  // 472 zero bytes plus the count that follows make up the full 476-byte header, so this record
  // passes the length check for the header and fails only on its missing face.
  big.Write(std::string(476, '\0').data(), 472);
  big.WriteDWORD(1);  // one face backup announced, none there
  ASSERT_TRUE(PushUndo(big));
  // Set after both pushes, so a header applied before its faces were checked would overwrite the
  // 42 and be noticed.
  PenPoint = Vector3D(42, 0, 0);
  PopUndo();
  PopUndo();
  // Three records were pushed and two popped: a refused record is still used up, otherwise it
  // would block the good one beneath it.
  EXPECT_EQ(UndoCounter, 1);
  EXPECT_EQ(Texels(1)[0].Color, painted);
  EXPECT_EQ(PenPoint.x, 42.0f) << "the pen state is left as it was";
  EXPECT_TRUE(RecordExists(0));
  PopUndo();
  EXPECT_NE(Texels(1)[0].Color, painted) << "the good record below still undoes";
}

// ---- 'FRIZ' ----

TEST_F(UndoRecordsTest, FreezeValuesAreStoredAsRoundedBytes) {
  struct Case {
    float value;
    uint8_t byte;
  };
  // Values are clamped to 0..1, scaled by 255 and rounded: 0.5 gives 127.5 and so 128, -0.25 gives
  // 0 and 7 gives 255. NaN becomes 0. The last case shows that a value already restored from a
  // byte maps to the same byte again.
  const Case cases[] = {{0.0f, 0}, {1.0f, 255}, {0.5f, 128}, {-0.25f, 0}, {7.0f, 255}, {NAN, 0}, {128.0f / 255, 128}};
  for (const Case& c : cases) EXPECT_EQ(FreezeToByte(c.value), c.byte) << c.value;
}

TEST_F(UndoRecordsTest, FreezeRecordGoldenBytesAndRestore) {
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    for (int32_t j = 0; j < Samples(f); ++j) SetSampleFreeze(m, f, j, 0.5f);
  ASSERT_TRUE(WriteFreezeUndo(m));
  EXPECT_EQ(RecordBytes(0), "ZIRF" + std::string(size_t(TotalSamples()), '\x80'));
  // Cleared to zero so that the values checked after the undo can only have come from the record.
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    for (int32_t j = 0; j < Samples(f); ++j) SetSampleFreeze(m, f, j, 0.0f);
  PopUndo();
  // The restored value is 128/255, about 0.502, and not the 0.5 that was set: one trip through a
  // byte loses that much.
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    for (int32_t j = 0; j < Samples(f); ++j) ASSERT_EQ(SampleFreeze(m, f, j), 128.0f / 255.0f);
}

TEST_F(UndoRecordsTest, AFreezeRecordOfOtherGridsIsRefused) {
  // The record carries no count, so its length is what reveals a different grid. One byte too few
  // and one too many are both refused, and the 0xFF filling would show up as a freeze of 1 if any
  // of it were applied.
  for (int64_t delta : {-1, 1}) {
    SCOPED_TRACE(delta);
    MemoryBinStream body;
    const std::string bytes(size_t(TotalSamples() + delta), '\xFF');
    body.Write(bytes.data(), int32_t(bytes.size()));
    std::string error;
    EXPECT_FALSE(RestoreFreezeRecord(m, body, &error));
    EXPECT_EQ(error, "the body does not match the model's samples");
    EXPECT_EQ(SampleFreeze(m, 0, 0), 0.0f);
  }
}

// ---- 'LR01' ----

TEST_F(UndoRecordsTest, LayerRecordHoldsTheLayerAndTheListWithItsZero) {
  ASSERT_TRUE(WriteLayersUndo(m, 1));
  const std::string bytes = RecordBytes(0);
  ASSERT_GT(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 8), "10RL" + U32(1));
  // The layout is the tag at 0, the layer ID at 4, the text length at 8 and the text from 12 on,
  // which is where the 8 and the 12 below come from.
  uint32_t n;
  std::memcpy(&n, bytes.data() + 8, 4);
  EXPECT_EQ(n, bytes.size() - 12) << "the record ends with the text";
  EXPECT_EQ(bytes.back(), '\0');
  EXPECT_EQ(std::strlen(bytes.c_str() + 12) + 1, n) << "n counts the terminating zero";
  EXPECT_NE(bytes.find("Layer 1"), std::string::npos);
}

TEST_F(UndoRecordsTest, LayerUndoRestoresTheListAndOrdersEveryFacesRecords) {
  const int32_t two = m.NewLayer(false);
  ASSERT_EQ(two, 2);
  for (int32_t id : {0, 1, 2}) m.GetFaceLayerData(0, id, true);
  // The record holds the order 2, 0, 1 and the layer 2.
  std::swap(m.Layers.Values[0], m.Layers.Values[2]);  // 2 1 0
  std::swap(m.Layers.Values[1], m.Layers.Values[2]);  // 2 0 1
  m.Layers.Values[0]->Name = "Top";
  ASSERT_TRUE(WriteLayersUndo(m, 2));
  // Then the layers are put back in ID order, renamed, and a layer 3 is painted on face 0.
  std::swap(m.Layers.Values[0], m.Layers.Values[1]);  // 0 2 1
  std::swap(m.Layers.Values[1], m.Layers.Values[2]);  // 0 1 2
  m.Layers.Values[2]->Name = "Renamed";
  m.RebuildLayerSlots();
  // This layer gets ID 3 and is missing from the record. Because face 0 now has data on it, the
  // undo may not simply drop it and appends it after the three recorded layers.
  m.GetFaceLayerData(0, m.NewLayer(false), true);
  m.CurrentLayerID = 0;

  PopUndo();
  ASSERT_EQ(m.Layers.GetAmount(), 4) << "the layer a face still refers to is made again";
  const int32_t listOrder[] = {2, 0, 1, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.Layers.Values[i]->LayerID, listOrder[i]) << i;
  EXPECT_EQ(std::string(m.Layers.Values[0]->Name.c_str()), "Top");
  FaceLayerList& face = m.FaceRecords[0].Layers;
  ASSERT_EQ(face.GetAmount(), 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(face[k].LayerID, listOrder[k]) << k;
    // Comparing pointers shows that the ID lookup leads to the layers now in the list and not to
    // objects from before the undo.
    EXPECT_EQ(m.LayerOfId(face[k].LayerID), m.Layers.Values[k]) << "the record's layer is the new list's";
  }
  EXPECT_EQ(m.CurrentLayerID, 2);
}

// A layer added to a list that holds the highest layer ID is one the undo records can name: a paint on it
// and a change of its settings are both undone.
TEST_F(UndoRecordsTest, ALayerAddedAtTheHighestIdHasItsPaintAndSettingsUndone) {
  // With the highest ID taken, one above it would be out of range, so NewLayer has to find another
  // ID that the records accept.
  m.FindOrAddLayer(PolyMesh::kMaxLayerId);
  const int32_t added = m.NewLayer(true);
  ASSERT_GE(added, 0);
  const uint32_t before = Texels(1)[2].Color;
  Paint(1, 0xFF123456);
  m.PushSurfaceUndo();
  ASSERT_TRUE(WriteLayersUndo(m, added));
  // Changed after the settings record was written, so that record still holds the visible state.
  // Being the newest, it is also the first to be undone.
  m.FindOrAddLayer(added)->Visible = false;
  ASSERT_EQ(UndoCounter, 2);

  PopUndo();
  EXPECT_TRUE(m.FindOrAddLayer(added)->Visible) << "the settings record is restored";
  EXPECT_EQ(m.CurrentLayerID, added);
  PopUndo();
  EXPECT_EQ(Texels(1)[2].Color, before) << "the paint is undone";
}

TEST_F(UndoRecordsTest, DamagedLayerRecordsLeaveTheLayersAsTheyWere) {
  RegisterModelClasses();
  const std::string goodXml = [&] {
    ClassArray<OneLayerInfo>& list = m.Layers;
    XmlNode node;
    list.Save(&node, &list, nullptr);
    DString text;
    node.Write(text, 0);
    return std::string(text.buf);
  }();
  std::string badId = goodXml;
  const size_t at = badId.find("<LayerID>1<");
  ASSERT_NE(at, std::string::npos) << goodXml;
  // The 11 characters replaced are exactly the search text. The XML stays well formed, so the
  // refusal can only come from the ID itself.
  badId.replace(at, 11, "<LayerID>-5<");
  struct Case {
    const char* name;
    std::string body;
    const char* error;
  };
  const std::string text = goodXml + '\0';
  // Bodies start after the tag: layer ID, text length, text. The length includes the terminating
  // zero, so the empty list counts 6 + 1 + 7 characters plus the zero, 15 in all. Each case breaks
  // one rule, so each error names its own check.
  const Case cases[] = {
      {"header cut", U32(1), "the body is shorter than its header"},
      {"layer beyond any", U32(70000) + U32(uint32_t(text.size())) + text, "the layer ID cannot exist"},
      {"text beyond the body", U32(1) + U32(uint32_t(text.size()) + 1) + text, "the text length exceeds the body"},
      {"empty text", U32(1) + U32(1) + std::string(1, '\0'), "the layer list is not readable"},
      {"no layers", U32(1) + U32(15) + std::string("<List>\n</List>\0", 15), "the layer list is empty"},
      {"negative layer ID", U32(1) + U32(uint32_t(badId.size() + 1)) + badId + '\0', "a layer has an ID that cannot exist"},
  };
  // Kept to compare by address: a list that was replaced by an equal copy would fail the check as
  // well.
  OneLayerInfo* first = m.Layers.Values[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBinStream in;
    in.Write(c.body.data(), int32_t(c.body.size()));
    std::string error;
    EXPECT_FALSE(RestoreLayersRecord(m, in, &error));
    EXPECT_EQ(error, c.error);
    ASSERT_EQ(m.Layers.GetAmount(), 2);
    EXPECT_EQ(m.Layers.Values[0], first);
    EXPECT_EQ(m.CurrentLayerID, 0);
  }
}

// ---- 'CURV' ----

struct FakeCurveTool {
  // The hooks are plain function pointers without a context argument, so the fake keeps its state
  // in static members. These outlive a test, and each test sets the ones it relies on.
  static inline bool current = true;
  static inline CurvePointLists lists;
  static inline uint32_t restoredIdentity = 0;
  static inline CurvePointLists restored;
  static bool Current(uint32_t* identity, CurvePointLists* out) {
    if (!current) return false;
    *identity = 7;
    *out = lists;
    return true;
  }
  static bool Restore(uint32_t identity, const CurvePointLists& in) {
    // A false result here is what turns into the error about the record's identity. The body with
    // identity 8 and no points is otherwise valid and gets as far as this call.
    if (identity != 7) return false;
    restoredIdentity = identity;
    restored = in;
    return true;
  }
};

TEST_F(UndoRecordsTest, CurveRecordGoldenBytesAndRestore) {
  CurveUndoHooks.CurrentCurve = &FakeCurveTool::Current;
  CurveUndoHooks.RestoreCurve = &FakeCurveTool::Restore;
  FakeCurveTool::current = true;
  FakeCurveTool::lists = {{{1, 2, 3}, {4, 5, 6}}, {{0, 0, 1}, {0, 1, 0}}, {10, 20}, {0.5f, 0.25f}};
  FakeCurveTool::restored = {};
  ASSERT_TRUE(WriteCurveUndo());
  // After identity and point count come four separate arrays: all positions, all normals, all
  // radii, all depths. That is 8 floats, or 32 bytes, per point.
  const std::string golden = "VRUC" + U32(7) + U32(2) + F32(1) + F32(2) + F32(3) + F32(4) + F32(5) + F32(6) +
                             F32(0) + F32(0) + F32(1) + F32(0) + F32(1) + F32(0) + F32(10) + F32(20) + F32(0.5f) +
                             F32(0.25f);
  EXPECT_EQ(RecordBytes(0), golden);
  PopUndo();
  EXPECT_EQ(FakeCurveTool::restoredIdentity, 7u);
  ASSERT_EQ(FakeCurveTool::restored.Positions.size(), 2u);
  EXPECT_EQ(FakeCurveTool::restored.Positions[1].y, 5.0f);
  EXPECT_EQ(FakeCurveTool::restored.Normals[1].y, 1.0f);
  EXPECT_EQ(FakeCurveTool::restored.Radii[1], 20.0f);
  EXPECT_EQ(FakeCurveTool::restored.Depths[0], 0.5f);

  FakeCurveTool::current = false;
  EXPECT_FALSE(WriteCurveUndo()) << "no curve tool is current";
  EXPECT_EQ(UndoCounter, 0);

  struct Case {
    std::string body;
    const char* error;
  };
  // Three points need 96 bytes and only the 64 of two are given. The count 0x08000000 times 32 is
  // 2^32, which wraps to 0 in 32-bit arithmetic and would then match the empty rest of the body.
  const Case damaged[] = {{U32(7), "the body is shorter than its header"},
                          {U32(7) + U32(3) + std::string(64, '\0'), "the point count does not match the body"},
                          {U32(7) + U32(0x08000000), "the point count does not match the body"},
                          {U32(8) + U32(0), "no curve tool has the record's identity"}};
  for (const Case& c : damaged) {
    MemoryBinStream in;
    in.Write(c.body.data(), int32_t(c.body.size()));
    std::string error;
    EXPECT_FALSE(RestoreCurveRecord(in, &error));
    EXPECT_EQ(error, c.error);
  }
}

// ---- 'VERT' and 'VSEL' ----

TEST_F(UndoRecordsTest, VertexRecordGoldenBytesAndRestore) {
  // Vertex records are restored only while this answers true; otherwise the undo drops them and
  // goes on to the record below.
  CurrentToolEditsVertices = [] { return true; };
  const VertexPositionEntry one{5, Vector3D(1, 2, 3)};
  ASSERT_TRUE(WriteVertexUndo(&one, 1));
  EXPECT_EQ(RecordBytes(0), "TREV" + U32(1) + U32(5) + F32(1) + F32(2) + F32(3));
  // This record served only for its bytes. Undoing it would move vertex 5, so it is discarded
  // before the round trip.
  ClearUndo();

  // The sculpting engine's hash of the positions before a stroke.
  UniHash<UniKey1, Vector3D, 97> before;
  for (uint32_t v : {0u, 4u}) before.Add(UniKey1(v), m.Vertices[int32_t(v)].Pos);
  ASSERT_TRUE(WriteVertexUndo(before));
  const Vector3D p0 = m.Vertices[0].Pos, p4 = m.Vertices[4].Pos;
  m.Vertices[0].Pos += Vector3D(0, 0, 2);
  m.Vertices[4].Pos += Vector3D(0, 0, 3);
  PopUndo();
  EXPECT_EQ(m.Vertices[0].Pos.z, p0.z);
  EXPECT_EQ(m.Vertices[4].Pos.z, p4.z);
}

TEST_F(UndoRecordsTest, AVertexRecordOutsideAVertexToolUndoesTheRecordBelow) {
  Paint(1, 0xFF0000FF);
  m.PushSurfaceUndo();
  const VertexPositionEntry moved{0, Vector3D(9, 9, 9)};
  ASSERT_TRUE(WriteVertexUndo(&moved, 1));
  const VertexSelectionEntry selected{0, 7};
  ASSERT_TRUE(WriteVertexSelectionUndo(&selected, 1));
  // Switched only after all three records are written, since the answer matters when a record is
  // undone.
  CurrentToolEditsVertices = [] { return false; };
  PopUndo();  // one command: both vertex records are dropped and the surface record is undone
  EXPECT_EQ(UndoCounter, 0);
  EXPECT_NE(Texels(1)[0].Color, 0xFF0000FFu);
  EXPECT_NE(m.Vertices[0].Pos.x, 9.0f);
}

TEST_F(UndoRecordsTest, VertexRecordsNamingMissingVerticesChangeNothing) {
  const uint32_t V = uint32_t(m.Vertices.GetAmount());
  const Vector3D p0 = m.Vertices[0].Pos;
  struct Case {
    const char* name;
    std::string body;
    const char* error;
  };
  // If this valid entry were applied, vertex 0 would move to (7, 7, 7). All entries must therefore
  // be checked before the first one is written.
  const std::string good = U32(0) + F32(7) + F32(7) + F32(7);
  const Case cases[] = {
      {"vertex beyond the model", U32(2) + good + U32(V) + F32(0) + F32(0) + F32(0),
       "an entry names a vertex the model does not have"},
      {"count beyond the body", U32(3) + good, "the count exceeds the body"},
      {"huge count", U32(0xFFFFFFFF) + good, "the count exceeds the body"},
      {"no count", std::string(2, '\0'), "the body is shorter than its count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBinStream in;
    in.Write(c.body.data(), int32_t(c.body.size()));
    std::string error;
    EXPECT_FALSE(RestoreVertexRecord(m, in, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(m.Vertices[0].Pos.x, p0.x) << "the valid entry before the bad one is not applied either";
  }
}

// Stands in for an engine array of six 32-bit slots, one per vertex index, and counts resets so
// that a test can tell a completed restore from a refused one.
struct FakeSelection {
  static inline uint32_t values[6] = {};
  static inline int resets = 0;
  static uint32_t* Values(int32_t* count) {
    *count = 6;
    return values;
  }
  static void Reset() { ++resets; }
};

TEST_F(UndoRecordsTest, SelectionRecordGoldenBytesAndRestore) {
  CurrentToolEditsVertices = [] { return true; };
  VertexSelectionHooks.Values = &FakeSelection::Values;
  VertexSelectionHooks.Reset = &FakeSelection::Reset;
  FakeSelection::resets = 0;
  std::fill(std::begin(FakeSelection::values), std::end(FakeSelection::values), 0u);
  UniHash<UniKey1, float, 97> selection;
  selection.Add(UniKey1(3), 0.75f);
  ASSERT_TRUE(WriteVertexSelectionUndo(selection));
  EXPECT_EQ(RecordBytes(0), "LESV" + U32(1) + U32(3) + F32(0.75f));
  PopUndo();
  float restored;
  // The slots are unsigned integers that hold the bits of a float, so the value is copied
  // bytewise; a numeric conversion would give a different number.
  std::memcpy(&restored, &FakeSelection::values[3], 4);
  EXPECT_EQ(restored, 0.75f);
  EXPECT_EQ(FakeSelection::resets, 1);

  // An index inside the model but beyond the engine's array is refused.
  MemoryBinStream in;
  // One entry for vertex 6 with value 1. The array has six slots, 0 to 5, so 6 is the first index
  // outside it.
  const std::string body = U32(1) + U32(6) + U32(1);
  in.Write(body.data(), int32_t(body.size()));
  std::string error;
  EXPECT_FALSE(RestoreVertexSelectionRecord(m, in, &error));
  EXPECT_EQ(error, "an entry names a vertex the model does not have");
  // Still 1 from the successful undo: the refusal comes before the selection is reset, so the
  // existing selection survives.
  EXPECT_EQ(FakeSelection::resets, 1);
}

}  // namespace
