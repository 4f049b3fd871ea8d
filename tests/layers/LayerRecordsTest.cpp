// Layer settings and a face's layer records: new layers, lookup and repair of a layer by ID, where a new
// record goes in a face's stack, what its texels start with, and the settings in the document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/XmlNode.h"
#include "layers/LayerFixtures.h"
#include "layers/LayerOperations.h"
#include "model/LayerDisplacements.h"

using namespace layers_test;

namespace {

std::vector<int32_t> StackOf(PolyMesh& m, int32_t face) {
  std::vector<int32_t> ids;
  FaceLayerList& list = m.FaceRecords[face].Layers;
  for (int32_t k = 0; k < list.GetAmount(); ++k) ids.push_back(list[k].LayerID);
  return ids;
}

class LayerRecords : public ::testing::Test {
 protected:
  void SetUp() override { BuildLayerSheet(m); }
  PolyMesh m;
};

TEST(NewLayer, NumbersAfterTheHighestIdAndTakesDefaults) {
  PolyMesh m;
  EXPECT_EQ(m.NewLayer(false), 0) << "the first layer of an empty list";
  EXPECT_EQ(m.NewLayer(false), 1);
  m.FindOrAddLayer(5);
  const int32_t id = m.NewLayer(true);
  EXPECT_EQ(id, 6);
  EXPECT_EQ(m.CurrentLayerID, 6);
  OneLayerInfo& L = *m.Layers.Values[m.Layers.GetAmount() - 1];
  EXPECT_STREQ(L.Name.c_str(), "Layer 6");
  EXPECT_TRUE(L.Visible);
  EXPECT_FALSE(L.LockTransparency);
  EXPECT_EQ(L.ColorOp, 0);
  EXPECT_EQ(L.DepthTransparency, 1.0f);
  EXPECT_EQ(L.ColorTransparency, 1.0f);
  EXPECT_EQ(L.EmbossPower + L.Contrast + L.Brightness + L.SpecContrast + L.SpecBrightness, 0.0f);
  EXPECT_STREQ(L.GetClassName(), "OneLayerInfo");
}

// No layer is ever given an ID the document and the undo records refuse: once one above the highest would
// pass the limit, a new layer takes the lowest free ID (never the base layer's 0) and still goes on top.
TEST(NewLayer, PastTheHighestAllowedIdTakesTheLowestFreeOne) {
  const int32_t kTop = PolyMesh::kMaxLayerId;
  const struct {
    std::vector<int32_t> ids;
    int32_t expected;
  } cases[] = {
      {{0, 1, 2}, 3},
      {{0, 1, kTop - 1}, kTop},
      {{0, 1, 3, kTop}, 2},
      {{1, kTop}, 2},
      {{0, kTop, 1, 2}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.ids));
    PolyMesh m;
    for (int32_t id : c.ids) m.FindOrAddLayer(id);
    const int32_t id = m.NewLayer(true);
    EXPECT_EQ(id, c.expected);
    EXPECT_EQ(m.CurrentLayerID, c.expected);
    ASSERT_EQ(m.Layers.GetAmount(), int32_t(c.ids.size()) + 1);
    const OneLayerInfo& L = *m.Layers.Values[m.Layers.GetAmount() - 1];
    EXPECT_EQ(L.LayerID, c.expected) << "on top of the stack";
    EXPECT_EQ(std::string(L.Name.c_str()), "Layer " + std::to_string(c.expected));
    for (int32_t below : c.ids) EXPECT_GT(m.LayerOrder[id], m.LayerOrder[below]) << below;
  }
}

// A list of every ID (a document may hold one) takes no new layer, and a copy of a layer is not made.
TEST(NewLayer, WithEveryIdTakenNoneIsAdded) {
  PolyMesh m;
  RegisterModelClasses();
  for (int32_t id = 0; id <= PolyMesh::kMaxLayerId; ++id) {
    auto* L = new OneLayerInfo;
    L->LayerID = id;
    m.Layers.Add(L);
  }
  m.RebuildLayerSlots();
  m.CurrentLayerID = 7;
  EXPECT_EQ(m.NewLayer(true), -1);
  EXPECT_EQ(m.Layers.GetAmount(), PolyMesh::kMaxLayerId + 1);
  EXPECT_EQ(m.CurrentLayerID, 7);
  EXPECT_EQ(m.Layers.Values[m.Layers.GetAmount() - 1]->LayerID, PolyMesh::kMaxLayerId) << "the list is unchanged";
  EXPECT_EQ(DuplicateLayer(m, 3), -1) << "no copy without an ID for it";
  EXPECT_EQ(m.Layers.GetAmount(), PolyMesh::kMaxLayerId + 1);
  EXPECT_EQ(m.FindLayer(-1), nullptr);
}

TEST(NewLayer, SetDefaultsResetsEverySettingButNameAndId) {
  OneLayerInfo L;
  L.Name = "kept";
  L.LayerID = 3;
  L.Visible = false;
  L.LockTransparency = true;
  L.ColorOp = 4;
  L.DepthTransparency = L.ColorTransparency = 0.25f;
  L.EmbossPower = L.Contrast = L.Brightness = L.SpecContrast = L.SpecBrightness = 7;
  L.SetDefaults();
  EXPECT_STREQ(L.Name.c_str(), "kept");
  EXPECT_EQ(L.LayerID, 3);
  EXPECT_TRUE(L.Visible);
  EXPECT_FALSE(L.LockTransparency);
  EXPECT_EQ(L.ColorOp, 0);
  EXPECT_EQ(L.DepthTransparency, 1.0f);
  EXPECT_EQ(L.ColorTransparency, 1.0f);
  EXPECT_EQ(L.EmbossPower + L.Contrast + L.Brightness + L.SpecContrast + L.SpecBrightness, 0.0f);
}

// A missing ID is made on first use: named after the number NewLayer gave it, then renumbered, and every
// face record of that ID points at it.
TEST_F(LayerRecords, MissingIdIsCreatedAndRecordsRepaired) {
  FaceLayerRecord orphan;
  orphan.Texels = new LayerTexel[16];
  orphan.LayerID = 9;
  ASSERT_TRUE(InsertFaceLayerRecord(m.FaceRecords[2].Layers, 1, orphan));

  OneLayerInfo* L = m.FindOrAddLayer(9);
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->LayerID, 9);
  EXPECT_STREQ(L->Name.c_str(), "Layer 2");
  EXPECT_EQ(m.Layers.GetAmount(), 3);
  EXPECT_EQ(m.Layers.Values[2], L) << "on top of the stack";
  EXPECT_EQ(m.LayerOfId(m.GetFaceLayerData(2, 9, false)->LayerID), L);
  EXPECT_GT(m.LayerOrder[9], m.LayerOrder[1]);
  EXPECT_EQ(m.FindOrAddLayer(9), L) << "found, not made again";
  EXPECT_EQ(m.Layers.GetAmount(), 3);

  FaceLayerRecord* r = m.GetFaceLayerData(0, 12, true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(m.LayerOfId(r->LayerID), m.FindOrAddLayer(12));
  EXPECT_EQ(m.Layers.GetAmount(), 4);
}

// A record's layer is looked up by its ID: the first list entry of that ID, whatever state the slot table
// was left in by a change of the list it was not remade for.
TEST_F(LayerRecords, RecordsFindTheFirstLayerOfTheirId) {
  struct Case {
    const char* name;
    void (*change)(PolyMesh&);
  };
  const Case cases[] = {
      {"slots current", [](PolyMesh&) {}},
      {"entries swapped, slots not remade",
       [](PolyMesh& p) { std::swap(p.Layers.Values[0], p.Layers.Values[2]); }},
      {"an entry taken out, slots not remade", [](PolyMesh& p) { p.Layers.DelElement(1); }},
      {"an ID listed twice",
       [](PolyMesh& p) {
         p.Layers.Values[2]->LayerID = 1;
         p.RebuildLayerSlots();
       }},
      {"an ID listed twice, then swapped",
       [](PolyMesh& p) {
         p.Layers.Values[0]->LayerID = 1;
         p.RebuildLayerSlots();
         std::swap(p.Layers.Values[0], p.Layers.Values[1]);
       }},
  };
  for (const Case& c : cases) {
    PolyMesh p;
    BuildLayerSheet(p);
    p.NewLayer(false);  // 2
    c.change(p);
    for (int32_t id = -1; id < 5; ++id) {
      OneLayerInfo* first = nullptr;
      for (int32_t j = 0; j < p.Layers.GetAmount() && !first; ++j)
        if (p.Layers.Values[j]->LayerID == id) first = p.Layers.Values[j];
      EXPECT_EQ(p.LayerOfId(id), first) << c.name << ", ID " << id;
    }
  }
}

TEST_F(LayerRecords, LookupWithoutCreateGivesNull) {
  EXPECT_EQ(m.GetFaceLayerData(0, 1, false), nullptr);
  EXPECT_EQ(m.GetFaceLayerData(0, 1, false), nullptr);
  EXPECT_EQ(StackOf(m, 0), std::vector<int32_t>{0});
  EXPECT_EQ(m.GetFaceLayerData(-1, 0, true), nullptr);
  EXPECT_EQ(m.GetFaceLayerData(4, 0, true), nullptr);
}

TEST_F(LayerRecords, NewTexelsStartWithTheVisibleColourAndNoPaint) {
  FaceRecord& face = m.FaceRecords[1];
  for (int32_t i = 0; i < 16; ++i) face.Samples[i].Color = 0x11000000u + uint32_t(i);
  FaceLayerRecord* r = m.GetFaceLayerData(1, 1, true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->LayerID, 1);
  for (int32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(r->Texels[i].Color, 0x11000000u + uint32_t(i));
    EXPECT_EQ(r->Texels[i].Weight, 0.0f);
    const Vector3D& d = DisplacementAt(face, *r, i);
    EXPECT_EQ(d.x + d.y + d.z, 0.0f);
  }
  EXPECT_EQ(m.GetFaceLayerData(1, 1, true), r) << "the second lookup finds the same record";
}

TEST_F(LayerRecords, CurrentLayerRecord) {
  m.CurrentLayerID = 1;
  EXPECT_EQ(m.GetFaceCurrentLayerData(3, false), nullptr);
  FaceLayerRecord* r = m.GetFaceCurrentLayerData(3, true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->LayerID, 1);
  EXPECT_EQ(m.GetFaceLayerData(3, 1, false), r);
}

TEST_F(LayerRecords, RecordsLieInStackingOrder) {
  m.NewLayer(false);  // 2
  m.NewLayer(false);  // 3
  m.GetFaceLayerData(0, 3, true);
  m.GetFaceLayerData(0, 1, true);
  m.GetFaceLayerData(0, 2, true);
  EXPECT_EQ(StackOf(m, 0), (std::vector<int32_t>{0, 1, 2, 3}));
}

// A layer moved below the base layer still never displaces the face's first record.
TEST_F(LayerRecords, NewRecordNeverAtPositionZero) {
  m.NewLayer(false);  // 2
  m.GetFaceLayerData(0, 2, true);
  // Move layer 1 to the bottom of the list: its order is now below the base layer's.
  OneLayerInfo* one = m.Layers.Values[1];
  m.Layers.Values[1] = m.Layers.Values[0];
  m.Layers.Values[0] = one;
  m.RebuildLayerSlots();
  ASSERT_LT(m.LayerOrder[1], m.LayerOrder[0]);
  m.GetFaceLayerData(0, 1, true);
  EXPECT_EQ(StackOf(m, 0), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(LayerRecords, FirstRecordOfAFaceWithoutRecordsIsAppended) {
  FaceLayerList& list = m.FaceRecords[3].Layers;
  ReleaseLayerTexels(list[0].Texels);
  list.NValues = 0;
  FaceLayerRecord* r = m.GetFaceLayerData(3, 1, true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(StackOf(m, 3), std::vector<int32_t>{1});
}

// A face's list holds at most kMostRecords records (its count is 16-bit): it grows up to exactly
// that room, never one that has wrapped below its count, and refuses the next record leaving the list whole.
TEST(FaceLayerListTest, GrowsToItsMostRecordsAndRefusesTheNext) {
  FaceLayerList list;
  bool roomBelowCount = false;
  for (int32_t id = 0; id < FaceLayerList::kMostRecords; ++id) {
    FaceLayerRecord r;
    r.LayerID = id;
    ASSERT_TRUE(list.Add(r)) << "record " << id;
    roomBelowCount = roomBelowCount || list.Room() < list.NValues;
  }
  EXPECT_FALSE(roomBelowCount);
  EXPECT_EQ(list.Room(), FaceLayerList::kMostRecords);
  FaceLayerRecord extra;
  extra.LayerID = -7;
  EXPECT_FALSE(list.Add(extra));
  EXPECT_FALSE(InsertFaceLayerRecord(list, 0, extra));
  ASSERT_EQ(list.GetAmount(), FaceLayerList::kMostRecords);
  bool inOrder = true;
  for (int32_t k = 0; k < list.GetAmount(); ++k) inOrder = inOrder && list[k].LayerID == k;
  EXPECT_TRUE(inOrder);
  list.Free();
  FaceLayerRecord buffer[2];
  EXPECT_FALSE(list.UseBuffer(buffer, FaceLayerList::kMostRecords + 1)) << "room the count cannot say";
  EXPECT_EQ(list.Values, nullptr);
}

// A face whose list cannot take another record answers no record (not one of its others) and keeps its stack.
TEST_F(LayerRecords, AFaceListThatCannotTakeARecordAnswersNone) {
  FaceLayerList& list = m.FaceRecords[3].Layers;
  const std::vector<int32_t> before = StackOf(m, 3);
  const int32_t kept = list.GetAmount();
  FaceLayerRecord filler;
  filler.LayerID = 1;
  while (list.GetAmount() < FaceLayerList::kMostRecords) ASSERT_TRUE(list.Add(filler));
  EXPECT_EQ(m.GetFaceLayerData(3, 2, true), nullptr);
  EXPECT_EQ(list.GetAmount(), FaceLayerList::kMostRecords);
  list.NValues = uint16_t(kept);
  EXPECT_EQ(StackOf(m, 3), before);
  ASSERT_NE(m.GetFaceLayerData(2, 2, true), nullptr) << "another face takes the layer";
}

TEST(InsertFaceLayerRecord, OnlyIndicesZeroToCount) {
  FaceLayerList list;
  FaceLayerRecord a, b, c;
  a.LayerID = 1;
  b.LayerID = 2;
  c.LayerID = 3;
  EXPECT_FALSE(InsertFaceLayerRecord(list, 1, a));
  EXPECT_FALSE(InsertFaceLayerRecord(list, -1, a));
  EXPECT_TRUE(InsertFaceLayerRecord(list, 0, a));
  EXPECT_TRUE(InsertFaceLayerRecord(list, 1, c));
  EXPECT_TRUE(InsertFaceLayerRecord(list, 1, b));
  EXPECT_FALSE(InsertFaceLayerRecord(list, 4, a));
  ASSERT_EQ(list.GetAmount(), 3);
  EXPECT_EQ(list[0].LayerID, 1);
  EXPECT_EQ(list[1].LayerID, 2);
  EXPECT_EQ(list[2].LayerID, 3);
  list.Free();
}

TEST(ScaleVec3, SourceTimesScalar) {
  Vector3D d;
  ScaleVec3(d, -2.0f, Vector3D(1, 2, 3));
  EXPECT_EQ(d.x, -2.0f);
  EXPECT_EQ(d.y, -4.0f);
  EXPECT_EQ(d.z, -6.0f);
  ScaleVec3(d, 0.5f, d);
  EXPECT_EQ(d.z, -3.0f);
}

// The document's "LR01" block keeps all twelve settings of every layer and the current layer.
TEST_F(LayerRecords, SettingsRoundTripThroughTheDocument) {
  OneLayerInfo& L = Layer(m, 1);
  L.Name = "Shadows";
  L.Visible = false;
  L.LockTransparency = true;
  L.ColorOp = 5;
  L.DepthTransparency = 0.25f;
  L.ColorTransparency = 0.75f;
  L.EmbossPower = -1.5f;
  L.Contrast = 0.125f;
  L.Brightness = -12;
  L.SpecContrast = -0.5f;
  L.SpecBrightness = 33;
  m.CurrentLayerID = 1;
  MemoryBinStream out;
  std::string error;
  ASSERT_TRUE(m.WriteDocument(out, &error)) << error;
  PolyMesh back;
  ASSERT_TRUE(back.ReadDocument(out.GetData(), int64_t(out.Size()), "C:\\docs\\layers.mvn", &error, nullptr)) << error;
  ASSERT_EQ(back.Layers.GetAmount(), 2);
  EXPECT_EQ(back.CurrentLayerID, 1);
  const OneLayerInfo& B = *back.Layers.Values[1];
  EXPECT_STREQ(B.Name.c_str(), "Shadows");
  EXPECT_EQ(B.LayerID, 1);
  EXPECT_FALSE(B.Visible);
  EXPECT_TRUE(B.LockTransparency);
  EXPECT_EQ(B.ColorOp, 5);
  EXPECT_EQ(B.DepthTransparency, 0.25f);
  EXPECT_EQ(B.ColorTransparency, 0.75f);
  EXPECT_EQ(B.EmbossPower, -1.5f);
  EXPECT_EQ(B.Contrast, 0.125f);
  EXPECT_EQ(B.Brightness, -12.0f);
  EXPECT_EQ(B.SpecContrast, -0.5f);
  EXPECT_EQ(B.SpecBrightness, 33.0f);
  EXPECT_LT(back.LayerOrder[0], back.LayerOrder[1]);
}

}  // namespace

namespace {

// The layer list as the "LR01" block and the layers undo record store it: the twelve members in order.
TEST(LayerListXml, TwelveMembersInRegistrationOrder) {
  RegisterModelClasses();
  ClassArray<OneLayerInfo> list;
  auto* L = new OneLayerInfo;
  L->Name = "Layer 3";
  L->LayerID = 3;
  L->SetDefaults();
  L->ColorOp = 2;
  L->Brightness = -4.5f;
  list.Add(L);
  XmlNode node;
  list.Save(&node, &list, nullptr);
  DString text;
  node.Write(text, 0);
  EXPECT_EQ(std::string(text.buf),
            "<ClassArray.OneLayerInfo>\n"
            " <OneLayerInfo>\n"
            "  <Name>Layer 3</Name>\n"
            "  <LayerID>3</LayerID>\n"
            "  <Visible>true</Visible>\n"
            "  <LockTransparency>false</LockTransparency>\n"
            "  <ColorOp>2</ColorOp>\n"
            "  <DepthTransparency>1.000000</DepthTransparency>\n"
            "  <ColorTransparency>1.000000</ColorTransparency>\n"
            "  <EmbossPower>0.000000</EmbossPower>\n"
            "  <Contrast>0.000000</Contrast>\n"
            "  <Brightness>-4.500000</Brightness>\n"
            "  <SpecContrast>0.000000</SpecContrast>\n"
            "  <SpecBrightness>0.000000</SpecBrightness>\n"
            " </OneLayerInfo>\n"
            "</ClassArray.OneLayerInfo>\n");
}

}  // namespace
