// Topological symmetry on generated mirror-symmetric meshes: the matching pairs every face with its true
// mirror image and the right rotation code from either seed, whatever the vertex, polygon and corner order
// and however one half is posed; a deviating polygon is reported; the face table; picking and keys; the
// stored picks (file and document block, goldens, refusals); the pairing cleared with the model.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "simple_widgets/LocalText.h"
#include "model/ModelFixtures.h"
#include "support/TestSupport.h"
#include "painting/PaintingServices.h"
#include "tools/PickTool.h"
#include "tools/masks/SymmFixtures.h"
#include "tools/masks/TopoSymmTool.h"
#include "tool_framework/TopoSymmetry.h"

using namespace symm_test;

namespace {

struct Shown {
  std::string text;
  int32_t ms = 0;
  int count = 0;
} LastMessage;

void RecordMessage(const char* text, int32_t ms) {
  LastMessage.text = text;
  LastMessage.ms = ms;
  ++LastMessage.count;
}

class TopoSymmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastMessage = Shown();
    ShowHudMessageHook = &RecordMessage;
    previousHost = SetModelHost(&ThePaintingModelHost());
    Forget();
  }
  void TearDown() override {
    SetModelHost(previousHost);
    ShowHudMessageHook = nullptr;
    Forget();
    GetPolyMesh().Clear(true);
    CursorOnModel = false;
  }
  static void Forget() {
    ResetSymmetryModelData();
    PickedPairList.NValues = 0;
    SymmPickState = 0;
    TopoSymmTool::Instance.Deactivate();
  }
  // The painted model from the options and an unposed reference of the same topology.
  void Build(const MeshOptions& o) {
    MeshOptions plain = o;
    plain.Posed = plain.Tilt = false;
    ref.Clear(true);
    BuildSymmetricModel(ref, plain);
    PolyMesh& m = GetPolyMesh();
    m.Clear(true);
    BuildSymmetricModel(m, o);
    ASSERT_EQ(m.FaceRecords.GetAmount(), ref.FaceRecords.GetAmount());
  }
  void Pick(float x, float y) {
    PickedPairList.NValues = 0;
    PickedPairList.Add(PickedPair{PolygonAt(ref, x, y), PolygonAt(ref, -x, y)});
  }
  // Every face of the model is paired with its true mirror image, with a rotation code that carries
  // corner k onto the partner's corner (R - k - 1) mod 4.
  void ExpectTrueMirrorMap() {
    const std::vector<int32_t> truth = TrueMirrorMap(ref);
    const int32_t F = ref.FaceRecords.GetAmount();
    int32_t paired = 0;
    for (int32_t f = 0; f < F; ++f) {
      SCOPED_TRACE(testing::Message() << "face " << f);
      ASSERT_NE(truth[size_t(f)], -1);
      const SymmetryPartner* p = FindSymmetryPartner(f);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->Face, truth[size_t(f)]);
      // The model's partner tables answer the same pairing both ways.
      EXPECT_EQ(GetPolyMesh().GetSymmetryPartner(f), p->Face);
      EXPECT_EQ(GetPolyMesh().GetSymmetryPartnerInv(p->Face), f);
      const std::vector<int32_t> a = FaceVertices(ref, f), b = FaceVertices(ref, p->Face);
      for (int k = 0; k < 4; ++k) {
        Vector3D A = ref.Vertices[a[size_t(k)]].Pos;
        A.x = -A.x;
        const Vector3D B = ref.Vertices[b[size_t((p->Rotation - k - 1 + 8) % 4)]].Pos;
        EXPECT_LT(A.distance(B), 1e-4f) << "corner " << k;
      }
      ++paired;
    }
    EXPECT_EQ(RedFaceList.GetAmount() * 2, paired);
    EXPECT_EQ(BlueFaceList.GetAmount(), RedFaceList.GetAmount());
    for (int32_t k = 0; k < RedFaceList.GetAmount(); ++k) {
      EXPECT_GT(CornerCentre(ref, RedFaceList[k]).x, 0.0f);
      EXPECT_LT(CornerCentre(ref, BlueFaceList[k]).x, 0.0f);
    }
  }

  PolyMesh ref;
  ModelHost* previousHost = nullptr;
};

TEST_F(TopoSymmTest, FacePolygonTableFindsTheImportedPolygonOfEveryFace) {
  Build(MeshOptions{.N = 4, .Seed = 3});
  PolyMesh& m = GetPolyMesh();
  DynArray<int32_t, 15> table;
  BuildFacePolygonTable(m, table);
  ASSERT_EQ(table.GetAmount(), m.FaceRecords.GetAmount());
  const int32_t P = CountPolygons(m);
  std::vector<int> faces(size_t(P), 0);
  for (int32_t f = 0; f < table.GetAmount(); ++f) {
    const int32_t p = table[f];
    ASSERT_GE(p, 0);
    ASSERT_LT(p, P);
    ++faces[size_t(p)];
    // The face's original corner (entry 2 of a subdivided face) is a corner of its polygon.
    const int32_t v = FaceVertices(m, f)[2];
    bool found = false;
    ForEachOfKey(m.PolyCorners, UniKey1(uint32_t(p)), [&](auto& el) {
      found = found || m.Corners[el.value].PosIndex == v;
      return true;
    });
    EXPECT_TRUE(found) << "face " << f;
  }
  // An n-gon is refined into n faces.
  for (int32_t p = 0; p < P; ++p) {
    int n = -1;
    ForEachOfKey(m.PolyCorners, UniKey1(uint32_t(p)), [&](auto&) {
      ++n;
      return true;
    });
    EXPECT_EQ(faces[size_t(p)], n) << "polygon " << p;
  }
  // The corner weights were compacted: no record without a blend, no repeated pair.
  for (int32_t i = 0; i < m.CornerParents.GetAmount(); ++i) {
    EXPECT_GT(m.CornerParents[i].Weight, 0.001f);
    EXPECT_LT(m.CornerParents[i].Weight, 0.999f);
  }
}

TEST_F(TopoSymmTest, MatchingPairsEveryFaceWithItsTrueMirrorImage) {
  struct Case {
    unsigned seed;
    bool posed;
    bool adjacent;  // picks that touch across the symmetry line; otherwise the nearest-vertex seed
    unsigned rotateFaces;
  };
  const Case cases[] = {{0, false, true, 0},     {0, false, false, 0},  {7, true, true, 0},
                        {7, true, false, 0},     {12345, true, true, 0}, {12345, true, false, 0},
                        {99, false, true, 5},    {99, true, false, 5},  {4242, true, false, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << " posed " << c.posed << " adjacent " << c.adjacent
                                    << " rotated " << c.rotateFaces);
    Forget();
    LastMessage = Shown();
    Build(MeshOptions{.N = 6, .Seed = c.seed, .Posed = c.posed, .RotateFaces = c.rotateFaces});
    if (c.adjacent)
      Pick(0.5f, 4.5f);
    else
      Pick(2.5f, 5.5f);
    TopoSymmTool::MatchHalves();
    EXPECT_EQ(LastMessage.count, 1);
    EXPECT_EQ(LastMessage.text, GetLocalText("SYMM_SUCCESS"));
    EXPECT_EQ(LastMessage.ms, 800);
    // The seed is the picked pair's own faces.
    ASSERT_GT(RedFaceList.GetAmount(), 0);
    EXPECT_EQ(FacePolygonTable[RedFaceList[0]], PickedPairList[0].First);
    EXPECT_EQ(FacePolygonTable[BlueFaceList[0]], PickedPairList[0].Second);
    ExpectTrueMirrorMap();
    // Every polygon the walk reached lies on its side.
    std::remove_reference_t<decltype(PolygonSideMap)>::Cursor cur;
    PolygonSideMap.FindAll(cur);
    int sides = 0;
    for (int32_t i; (i = PolygonSideMap.NextIndex(cur)) >= 0;) {
      const auto* el = PolygonSideMap.GetElement(i);
      int32_t face = -1;
      for (int32_t f = 0; f < FacePolygonTable.GetAmount() && face < 0; ++f)
        if (FacePolygonTable[f] == int32_t(el->key.k1)) face = f;
      ASSERT_GE(face, 0);
      EXPECT_EQ(el->value == 0, CornerCentre(ref, face).x > 0);
      ++sides;
    }
    EXPECT_EQ(sides, CountPolygons(ref));  // the seed pair too, through their other faces
  }
}

TEST_F(TopoSymmTest, OneDeviatingPolygonIsReportedAsNotFull) {
  for (unsigned seed : {0u, 31u}) {
    SCOPED_TRACE(seed);
    Forget();
    LastMessage = Shown();
    Build(MeshOptions{.N = 16, .Seed = seed, .Posed = true, .Deviating = true, .Samples = 40000});
    Pick(0.5f, 8.5f);
    const SymmetryMatchResult r = MatchSymmetricHalves(GetPolyMesh());
    EXPECT_GT(r.Mismatches, 0);
    EXPECT_LT(r.Mismatches, r.Pairs / 30) << r.Mismatches << " of " << r.Pairs;
    TopoSymmTool::MatchHalves();
    EXPECT_EQ(LastMessage.text, GetLocalText("SYMM_NOTFULL"));
    EXPECT_EQ(LastMessage.ms, 1500);
  }
}

TEST_F(TopoSymmTest, ANeighbourAcrossNoEdgeIsCountedNotPairedWithAMadeUpRotation) {
  Build(MeshOptions{.N = 6});
  PolyMesh& m = GetPolyMesh();
  Pick(0.5f, 4.5f);
  TopoSymmTool::MatchHalves();
  ASSERT_EQ(LastMessage.text, GetLocalText("SYMM_SUCCESS"));
  // One grid neighbour slot of the red seed face is made to name a face that shares no edge with it, in the
  // polygon of the true neighbour there (so the shapes are alike and a rotation is asked for).
  const int32_t fa = RedFaceList[0];
  FaceRecord& ra = m.FaceRecords[fa];
  int32_t* slots[4] = {&ra.NbrU0, &ra.NbrV0, &ra.NbrU1, &ra.NbrV1};
  bool corrupted = false;
  for (int i = 0; i < 4 && !corrupted; ++i) {
    const int32_t na = *slots[i];
    if (na < 0 || FacePolygonTable[na] == FacePolygonTable[fa]) continue;
    for (int32_t g = 0; g < m.FaceRecords.GetAmount() && !corrupted; ++g)
      if (g != na && FacePolygonTable[g] == FacePolygonTable[na] && AdjacentFaceRotation(m, fa, g) == -1) {
        *slots[i] = g;
        corrupted = true;
      }
  }
  ASSERT_TRUE(corrupted);
  LastMessage = Shown();
  TopoSymmTool::MatchHalves();
  // The far face is paired later through its own neighbours, with the right code; the slot is a mismatch.
  ExpectTrueMirrorMap();
  EXPECT_EQ(LastMessage.text, GetLocalText("SYMM_NOTFULL"));
}

TEST_F(TopoSymmTest, UnrelatedPicksFailOrSeedNothing) {
  Build(MeshOptions{.N = 6});
  // Two polygons of one half: the walk pairs the half with itself and mostly fails.
  PickedPairList.Add(PickedPair{PolygonAt(ref, 0.5f, 0.5f), PolygonAt(ref, 4.5f, 4.5f)});
  TopoSymmTool::MatchHalves();
  EXPECT_EQ(LastMessage.text, GetLocalText("SYMM_FAILURE"));
  // No polygon picked: nothing paired, no message.
  LastMessage = Shown();
  PickedPairList.NValues = 0;
  PickedPairList.Add(PickedPair{});
  TopoSymmTool::MatchHalves();
  EXPECT_EQ(LastMessage.count, 0);
  EXPECT_EQ(RedFaceList.GetAmount(), 0);
  EXPECT_TRUE(HashIsEmpty(SymmetryFaceMap));
}

TEST_F(TopoSymmTest, PicksFollowTheButtonAndTheStateAndKeysStopOrMatch) {
  Build(MeshOptions{.N = 4});
  PolyMesh& m = GetPolyMesh();
  TopoSymmTool& tool = TopoSymmTool::Instance;
  tool.Activate();
  EXPECT_EQ(SymmPickState, 1);
  EXPECT_EQ(FacePolygonTable.GetAmount(), m.FaceRecords.GetAmount());
  EXPECT_EQ(RedFaceList.GetAmount(), 0);  // activation does not match
  const int32_t red = PolygonAt(ref, 0.5f, 1.5f), blue = PolygonAt(ref, -0.5f, 1.5f);
  auto faceOf = [&](int32_t polygon) {
    for (int32_t f = 0; f < FacePolygonTable.GetAmount(); ++f)
      if (FacePolygonTable[f] == polygon) return f;
    return -1;
  };
  CursorOnModel = true;
  // Right button in state 1 writes the second field.
  m.CursorFace = faceOf(blue);
  EXPECT_FALSE(tool.OnRButtonDown());
  ASSERT_EQ(PickedPairList.GetAmount(), 1);
  EXPECT_EQ(PickedPairList[0].First, -1);
  EXPECT_EQ(PickedPairList[0].Second, blue);
  EXPECT_EQ(SymmPickState, 2);
  // Right button in state 2 writes the first field and matches.
  m.CursorFace = faceOf(red);
  EXPECT_FALSE(tool.OnRButtonDown());
  EXPECT_EQ(PickedPairList[0].First, red);
  EXPECT_EQ(SymmPickState, 1);
  EXPECT_EQ(LastMessage.text, GetLocalText("SYMM_SUCCESS"));
  // Left button in state 1 writes the first field.
  m.CursorFace = faceOf(PolygonAt(ref, 2.5f, 2.5f));
  tool.OnLButtonDown();
  EXPECT_EQ(PickedPairList[0].First, PolygonAt(ref, 2.5f, 2.5f));
  EXPECT_EQ(SymmPickState, 2);
  // Off the model nothing happens.
  CursorOnModel = false;
  tool.OnLButtonDown();
  EXPECT_EQ(SymmPickState, 2);
  // Esc stops picking; clicks are then ignored but Enter still matches.
  CursorOnModel = true;
  EXPECT_TRUE(tool.OnKey(27));
  EXPECT_EQ(SymmPickState, 0);
  m.CursorFace = faceOf(blue);
  tool.OnLButtonDown();
  EXPECT_EQ(PickedPairList[0].Second, blue);
  PickedPairList[0] = PickedPair{red, blue};
  const int shown = LastMessage.count;
  EXPECT_TRUE(tool.OnKey(13));
  EXPECT_EQ(LastMessage.count, shown + 1);
  EXPECT_FALSE(tool.OnKey('A'));
}

TEST_F(TopoSymmTest, ReplacingTheModelDropsThePairing) {
  Build(MeshOptions{.N = 4});
  Pick(0.5f, 1.5f);
  TopoSymmTool::MatchHalves();
  ASSERT_GT(RedFaceList.GetAmount(), 0);
  TopoSymmTool::Instance.ResetModelData();
  EXPECT_EQ(RedFaceList.GetAmount(), 0);
  EXPECT_EQ(BlueFaceList.GetAmount(), 0);
  EXPECT_EQ(FacePolygonTable.GetAmount(), 0);
  EXPECT_TRUE(HashIsEmpty(PolygonSideMap));
  // The face map's indices would name faces of the new model.
  EXPECT_TRUE(HashIsEmpty(SymmetryFaceMap));
  EXPECT_EQ(PickedPairList.GetAmount(), 1);  // the picks stay
}

std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
  return out;
}

TEST_F(TopoSymmTest, StoredPicksFileAndDocumentBlock) {
  Build(MeshOptions{.N = 4});
  PolyMesh& m = GetPolyMesh();
  const uint32_t F = uint32_t(m.FaceRecords.GetAmount());
  const int32_t red = PolygonAt(ref, 0.5f, 1.5f), blue = PolygonAt(ref, -0.5f, 1.5f);
  PickedPairList.Add(PickedPair{red, blue});
  PickedPairList.Add(PickedPair{-1, 7});
  TopoSymmTool& tool = TopoSymmTool::Instance;
  EXPECT_EQ(tool.GetDocBlockTag(), 0x53594D4Du);
  _str name, ext;
  tool.GetDataNames(name, ext);
  EXPECT_STREQ(name.c_str(), "SymmState");
  EXPECT_STREQ(ext.c_str(), "symm");

  // The document block: face count, pair count, pairs.
  MemoryBinStream block;
  tool.WriteDocBlock(block);
  const std::vector<uint8_t> blockBytes(block.GetData(), block.GetData() + block.Size());
  EXPECT_EQ(blockBytes, Bytes({F, 2, uint32_t(red), uint32_t(blue), 0xFFFFFFFFu, 7}));

  // The file: the tag's bytes 4D 4D 59 53 first.
  testing_support::ScratchDir dir;
  const std::string path = dir.path() + "/picks.symm";
  tool.SaveData(path.c_str());
  std::vector<uint8_t> file;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) file.push_back(uint8_t(c));
    std::fclose(f);
  }
  EXPECT_EQ(file, Bytes({0x53594D4Du, F, 2, uint32_t(red), uint32_t(blue), 0xFFFFFFFFu, 7}));
  EXPECT_EQ(file[0], 0x4D);
  EXPECT_EQ(file[3], 0x53);

  // Loading replaces the picks and matches.
  PickedPairList.NValues = 0;
  EXPECT_TRUE(tool.LoadData(path.c_str()));
  ASSERT_EQ(PickedPairList.GetAmount(), 2);
  EXPECT_EQ(PickedPairList[0].First, red);
  EXPECT_EQ(PickedPairList[1].First, -1);
  EXPECT_EQ(PickedPairList[1].Second, 7);
  EXPECT_GT(RedFaceList.GetAmount(), 0);
  EXPECT_EQ(LastMessage.count, 1);

  // Refused, picks kept: another face count, a wrong tag, a pair count the bytes do not hold, short files.
  auto write = [&](const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // An empty vector's data() may be null, which fwrite must not be given even for no bytes.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  const std::vector<std::vector<uint8_t>> refused = {
      Bytes({0x53594D4Du, F + 1, 1, 3, 4}), Bytes({0x4D4D5953u, F, 1, 3, 4}), Bytes({0x53594D4Du, F, 2, 3, 4}),
      Bytes({0x53594D4Du, F, 0x20000000u, 3, 4}), Bytes({0x53594D4Du, F}), Bytes({0x53594D4Du}), {}};
  for (const auto& bytes : refused) {
    SCOPED_TRACE(bytes.size());
    write(bytes);
    EXPECT_FALSE(tool.LoadData(path.c_str()));
    EXPECT_EQ(PickedPairList.GetAmount(), 2);
    EXPECT_EQ(PickedPairList[0].First, red);
  }
  EXPECT_FALSE(tool.LoadData((dir.path() + "/missing.symm").c_str()));

  // The document block: a matching face count replaces the picks; another count or a pair count beyond
  // the block's bytes reads nothing.
  auto readBlock = [&](const std::vector<uint8_t>& bytes) {
    MemoryBinStream in;
    in.Write(bytes.data(), int32_t(bytes.size()));
    in.SetReadPos(0);
    tool.ReadDocBlock(in);
  };
  readBlock(Bytes({F, 1, uint32_t(blue), uint32_t(red)}));
  ASSERT_EQ(PickedPairList.GetAmount(), 1);
  EXPECT_EQ(PickedPairList[0].First, blue);
  for (const auto& bytes : {Bytes({F + 1, 1, 1, 2}), Bytes({F, 3, 1, 2}), Bytes({F, 0xFFFFFFFFu}), Bytes({F})}) {
    readBlock(bytes);
    ASSERT_EQ(PickedPairList.GetAmount(), 1);
    EXPECT_EQ(PickedPairList[0].First, blue);
  }
}

TEST_F(TopoSymmTest, AdjacentRotationOfFacesThatDoNotTouchIsMinusOne) {
  Build(MeshOptions{.N = 4});
  PolyMesh& m = GetPolyMesh();
  const int32_t F = m.FaceRecords.GetAmount();
  int checked = 0;
  for (int32_t f = 0; f < F; ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    for (int32_t nb : {r.NbrU0, r.NbrV0, r.NbrU1, r.NbrV1}) {
      if (nb < 0) continue;
      const int32_t a = AdjacentFaceRotation(m, f, nb), b = AdjacentFaceRotation(m, nb, f);
      EXPECT_GE(a, 0);
      EXPECT_EQ(a, b);  // the same edge seen from both faces
      ++checked;
    }
    EXPECT_EQ(AdjacentFaceRotation(m, f, f), -1);
  }
  EXPECT_GT(checked, 0);
  // Faces far apart.
  EXPECT_EQ(AdjacentFaceRotation(m, RedFaceList.GetAmount(), F - 1), -1);
  EXPECT_EQ(OtherFaceAcrossEdge(m, 0, -5, -6), -1);
}

// An edge that the edge-face table lists with more than two faces answers with the first other face in the
// order of the edge's own entries, not in the order the entries happen to sit in the table: the seed faces'
// shared edge gets a third face whose entry sits before (or after) the partner's in the table but after
// (or before) it in the edge's order. The rotation of the seed faces finds the partner across the edge
// wherever its entry is.
TEST_F(TopoSymmTest, AnEdgeOfThreeFacesAnswersInItsOwnEntryOrder) {
  for (const bool strangerFirst : {false, true}) {
    SCOPED_TRACE(strangerFirst ? "stranger first" : "partner first");
    Forget();
    Build(MeshOptions{.N = 6, .Seed = 7});
    PolyMesh& m = GetPolyMesh();
    Pick(0.5f, 4.5f);
    ASSERT_GT(MatchSymmetricHalves(m).Pairs, 0);
    const int32_t red = RedFaceList[0], blue = BlueFaceList[0];
    const int32_t code = FindSymmetryPartner(red)->Rotation;
    const std::vector<int32_t> v = FaceVertices(m, red);
    int32_t edge = -1;
    for (size_t i = 1; i < v.size() && edge < 0; ++i)
      if (OtherFaceAcrossEdge(m, red, v[i], v[i - 1]) == blue) edge = int32_t(i);
    ASSERT_GE(edge, 1);
    const EdgeKey e = EdgeKey::Make(uint32_t(v[size_t(edge)]), uint32_t(v[size_t(edge) - 1]));
    const UniKey2<> key(e.a, e.b);
    int32_t stranger = -1;
    for (int32_t f = 0; f < FacePolygonTable.GetAmount() && stranger < 0; ++f)
      if (FacePolygonTable[f] == PolygonAt(ref, 4.5f, 0.5f)) stranger = f;
    ASSERT_GE(stranger, 0);
    // Freed entries are reused last-freed first: with the higher slot freed first, a placeholder keeps the
    // lower one while the edge's first entry takes the higher, and the second entry lands in the lower.
    int32_t redSlot = -1, blueSlot = -1;
    ForEachOfKey(m.EdgeFaces, key, [&](auto& el) {
      (el.value == red ? redSlot : blueSlot) = m.EdgeFaces.IndexOf(&el);
      return true;
    });
    ASSERT_TRUE(m.EdgeFaces.RemoveValue(key, redSlot > blueSlot ? red : blue));
    ASSERT_TRUE(m.EdgeFaces.RemoveValue(key, redSlot > blueSlot ? blue : red));
    const UniKey2<> aside(0x7FFFFFF0u, 0x7FFFFFF1u);
    m.EdgeFaces.Add(aside, -1);
    m.EdgeFaces.Add(key, strangerFirst ? stranger : blue);
    ASSERT_TRUE(m.EdgeFaces.RemoveValue(aside, -1));
    m.EdgeFaces.Add(key, strangerFirst ? blue : stranger);
    m.EdgeFaces.Add(key, red);
    std::vector<int32_t> order, slots;
    ForEachOfKey(m.EdgeFaces, key, [&](auto& el) {
      order.push_back(el.value);
      slots.push_back(m.EdgeFaces.IndexOf(&el));
      return true;
    });
    const std::vector<int32_t> expected =
        strangerFirst ? std::vector<int32_t>{stranger, blue, red} : std::vector<int32_t>{blue, stranger, red};
    ASSERT_EQ(order, expected);
    ASSERT_GT(slots[0], slots[1]);

    ResetSymmetryModelData();
    ASSERT_GT(MatchSymmetricHalves(m).Pairs, 0);
    const int32_t seedCode = FindSymmetryPartner(RedFaceList[0])->Rotation;
    EXPECT_EQ(seedCode, AdjacentFaceRotation(m, RedFaceList[0], BlueFaceList[0]));
    // The first other face is the edge's first entry that is not red; the blue face is across the edge
    // either way, so the seed and its code stay.
    EXPECT_EQ(OtherFaceAcrossEdge(m, red, v[size_t(edge)], v[size_t(edge) - 1]), strangerFirst ? stranger : blue);
    EXPECT_EQ(AdjacentFaceRotation(m, red, blue), code);
    EXPECT_EQ(RedFaceList[0], red);
    EXPECT_EQ(BlueFaceList[0], blue);
    EXPECT_EQ(seedCode, code);
  }
}


// A face's loop is read in the order of its chain wherever its entries lie in the face table: entries
// taken out and put back (the freed slots are reused last-freed first, so memory order runs backwards),
// and entries that lie among another key's entries in their chain (another key of the same bucket added
// after each of them, or after one of them) give the same face table, pairs and codes as the untouched
// model.
TEST_F(TopoSymmTest, FaceLoopsAreReadInChainOrderWhereverTheirEntriesLie) {
  auto run = [&]() {
    ResetSymmetryModelData();
    Pick(0.5f, 4.5f);
    const SymmetryMatchResult r = MatchSymmetricHalves(GetPolyMesh());
    std::vector<int32_t> out{r.Pairs, r.Mismatches};
    for (int32_t k = 0; k < RedFaceList.GetAmount(); ++k) {
      out.push_back(RedFaceList[k]);
      out.push_back(BlueFaceList[k]);
      out.push_back(FindSymmetryPartner(RedFaceList[k])->Rotation);
    }
    for (int32_t f = 0; f < FacePolygonTable.GetAmount(); ++f) out.push_back(FacePolygonTable[f]);
    return out;
  };
  Build(MeshOptions{.N = 10, .Seed = 13, .Posed = true});
  const std::vector<int32_t> untouched = run();
  ASSERT_GT(untouched[0], 100);
  PolyMesh& m = GetPolyMesh();
  const int32_t F = m.FaceRecords.GetAmount();
  ASSERT_LT(F, 47993);  // so face f + 47993 is no face, and shares f's bucket
  for (int32_t f = 0; f < F; f += 2) {
    const std::vector<int32_t> loop = Loop(m, f);
    ASSERT_TRUE(m.Faces.Remove(UniKey1(uint32_t(f)), -1));
    const UniKey1 stranger(uint32_t(f + 47993));
    for (size_t k = 0; k < loop.size(); ++k) {
      m.Faces.Add(UniKey1(uint32_t(f)), loop[k]);
      if ((f % 6 == 2) || (f % 6 == 4 && k == 1)) m.Faces.Add(stranger, 0);
    }
    ASSERT_EQ(Loop(m, f), loop);
  }
  EXPECT_EQ(run(), untouched);
}

// The exact result of a run, as digests of its words (taken from the matching before its tables were made
// compact): the red and blue lists in walk order with each pair's codes, the face map and the side map in
// element order (their add order), the face table, the compacted corner weights and the counts. Cases: an
// adjacent seed with a deviating polygon, the nearest-vertex seed, several picked pairs, a walk cut short by
// the step limit, neighbour slots that name far faces (mismatches and missing rotations), and neighbour
// slots that name faces past the model.
TEST_F(TopoSymmTest, EveryRunGivesTheSamePairsInTheSameOrder) {
  struct Case {
    const char* name;
    MeshOptions options;
    float x, y;           // the picked pair's red polygon (its mirror image is blue)
    bool unrelatedFirst;  // a pair of two polygons of one half before the real one
    int32_t stepLimit;    // 0: the usual limit
    bool farSlots;        // every 7th face's first slot names a face far away
    uint64_t digest;
    bool pastSlots = false;  // every 5th face's last slot names a face past the model
    // After a first run, a second one on the face table that run left: kept as it is, cut to half the
    // faces, or with odd entries (some naming no polygon of the model, some -1) and entries past the faces.
    enum { Built, Kept, Cut, Odd } table = Built;
    // Before the second run, some faces moved past the model's face records (their loops, edges and the
    // slots naming them renumbered, the kept table extended to them): the walk pairs them and asks their
    // codes, but walks from none of them.
    bool moved = false;
  };
  const Case cases[] = {
      {"adjacent seed, deviating", MeshOptions{.N = 16, .Seed = 31, .Posed = true, .Deviating = true, .Samples = 40000},
       0.5f, 8.5f, false, 0, false, 0x1c421141d4949b32ull},
      {"nearest-vertex seed, turned corners", MeshOptions{.N = 12, .Seed = 5, .Posed = true, .RotateFaces = 3}, 2.5f,
       5.5f, false, 0, false, 0x049474f255189975ull},
      {"several pairs", MeshOptions{.N = 12, .Seed = 9}, 0.5f, 4.5f, true, 0, false, 0x99dedd30ecb33025ull},
      {"step limit", MeshOptions{.N = 16, .Seed = 31, .Posed = true, .Samples = 40000}, 0.5f, 8.5f, false, 300, false,
       0x564f64586be6a4b3ull},
      {"far slots", MeshOptions{.N = 12, .Seed = 17, .Posed = true}, 0.5f, 6.5f, false, 0, true, 0x10b9dee217124ffbull},
      {"slots past the model", MeshOptions{.N = 12, .Seed = 17, .Posed = true}, 0.5f, 6.5f, false, 0, false,
       0xed8aa717a95c0c26ull, true},
      {"kept table", MeshOptions{.N = 16, .Seed = 31, .Posed = true, .Deviating = true, .Samples = 40000}, 0.5f, 8.5f,
       false, 0, false, 0x1c421141d4949b32ull, false, Case::Kept},
      {"cut table", MeshOptions{.N = 12, .Seed = 17, .Posed = true}, 0.5f, 6.5f, false, 0, false,
       0xd5525a1268026dfbull, true, Case::Cut},
      {"odd table", MeshOptions{.N = 12, .Seed = 17, .Posed = true}, 0.5f, 6.5f, false, 0, false,
       0x02186b95e10dfe0eull, true, Case::Odd},
      {"faces past the records", MeshOptions{.N = 12, .Seed = 17, .Posed = true}, 0.5f, 6.5f, false, 0, false,
       0x6cb92913f43d772eull, false, Case::Kept, true},
  };
  const int32_t usualLimit = MatchStepLimit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget();
    Build(c.options);
    PolyMesh& m = GetPolyMesh();
    const int32_t F = m.FaceRecords.GetAmount();
    if (c.farSlots)
      for (int32_t f = 0; f < F; f += 7) m.FaceRecords[f].NbrU0 = int32_t((int64_t(f) * 7919 + 13) % F);
    if (c.pastSlots)
      for (int32_t f = 0; f < F; f += 5) m.FaceRecords[f].NbrV1 = F + f;
    Pick(c.x, c.y);
    if (c.unrelatedFirst)
      PickedPairList.Insert(0, PickedPair{PolygonAt(ref, 0.5f, 0.5f), PolygonAt(ref, 2.5f, 2.5f)});
    MatchStepLimit = c.stepLimit ? c.stepLimit : usualLimit;
    SymmetryMatchResult r = MatchSymmetricHalves(m);
    if (c.table != Case::Built) {
      // The faces of the picked polygons keep their entries, so the second run is seeded as the first.
      auto picked = [&](int32_t f) {
        return FacePolygonTable[f] == PickedPairList[0].First || FacePolygonTable[f] == PickedPairList[0].Second;
      };
      if (c.table == Case::Cut) {
        int32_t keep = F * 3 / 4;
        for (int32_t f = keep; f < F; ++f)
          if (picked(f)) keep = f + 1;
        FacePolygonTable.NValues = keep;
      }
      if (c.table == Case::Odd) {
        const int32_t P = CountPolygons(m);
        for (int32_t f = 0; f < F; ++f) {
          if (picked(f)) continue;
          if (f % 9 == 4) FacePolygonTable[f] = P + f % 3;
          if (f % 11 == 6) FacePolygonTable[f] = -1;
        }
        for (int32_t f = 0; f < F; f += 5) FacePolygonTable.Add(FacePolygonTable[f]);
      }
      if (c.moved) {
        int32_t movedFaces = 0;
        for (int32_t f = 3; f < F; f += 7) {
          if (picked(f)) continue;
          const int32_t g = F + 10 + 3 * movedFaces++;
          const std::vector<int32_t> loop = Loop(m, f);
          ASSERT_TRUE(m.Faces.Remove(UniKey1(uint32_t(f)), -1));
          for (const int32_t corner : loop) m.Faces.Add(UniKey1(uint32_t(g)), corner);
          m.EdgeFaces.Visit([&](auto& edges) {
            for (int32_t i = 0; i < edges.GetCapacity(); ++i)
              if (auto* el = edges.GetElement(i); el && el->value == f) el->value = g;
          });
          for (int32_t h = 0; h < F; ++h)
            for (int32_t* slot : {&m.FaceRecords[h].NbrU0, &m.FaceRecords[h].NbrV0, &m.FaceRecords[h].NbrU1,
                                  &m.FaceRecords[h].NbrV1})
              if (*slot == f) *slot = g;
          while (FacePolygonTable.GetAmount() <= g) FacePolygonTable.Add(-1);
          FacePolygonTable[g] = FacePolygonTable[f];
        }
        ASSERT_GT(movedFaces, 5);
      }
      r = MatchSymmetricHalves(m);
    }
    MatchStepLimit = usualLimit;

    uint64_t h = 1469598103934665603ull;
    auto word = [&](int32_t v) {
      for (int i = 0; i < 4; ++i) {
        h ^= uint8_t(uint32_t(v) >> (8 * i));
        h *= 1099511628211ull;
      }
    };
    word(r.Pairs);
    word(r.Mismatches);
    word(r.MessageMs);
    word(RedFaceList.GetAmount());
    for (int32_t k = 0; k < RedFaceList.GetAmount(); ++k) {
      word(RedFaceList[k]);
      word(BlueFaceList[k]);
      word(FindSymmetryPartner(RedFaceList[k])->Rotation);
    }
    for (int32_t i = 0; i < SymmetryFaceMap.GetCapacity(); ++i)
      if (const auto* el = SymmetryFaceMap.GetElement(i)) {
        word(i);
        word(int32_t(el->key.k1));
        word(el->value.Face);
        word(el->value.Rotation);
      }
    for (int32_t i = 0; i < PolygonSideMap.GetCapacity(); ++i)
      if (const auto* el = PolygonSideMap.GetElement(i)) {
        word(i);
        word(int32_t(el->key.k1));
        word(el->value);
      }
    word(FacePolygonTable.GetAmount());
    for (int32_t f = 0; f < FacePolygonTable.GetAmount(); ++f) word(FacePolygonTable[f]);
    word(m.CornerParents.GetAmount());
    for (int32_t i = 0; i < m.CornerParents.GetAmount(); ++i) {
      word(m.CornerParents[i].Corner);
      word(m.CornerParents[i].Parent);
    }
    EXPECT_GT(r.Pairs, 1);
    EXPECT_EQ(h, c.digest);
    if (c.moved) {
      int32_t pairedPast = 0;
      for (int32_t k = 0; k < RedFaceList.GetAmount(); ++k)
        pairedPast += (RedFaceList[k] >= F) + (BlueFaceList[k] >= F);
      EXPECT_GT(pairedPast, 5);
    }
  }
}

}  // namespace

// A fin standing on the symmetry line (a strip of quads in the plane x = 0, on the line's edges): after the
// refinement each edge under it belongs to three faces. The face across such an edge, as the neighbour slots
// name it, shares the edge whatever order the edge table lists its three faces in; an import and the same
// model read back from its document (whose edge table is made again from the faces, in face order) pair the
// same faces with the same codes.
TEST_F(TopoSymmTest, AFinOnTheSymmetryLinePairsAlikeAfterImportAndReopen) {
  const MeshOptions o{.N = 4};
  auto fin = [&] {
    comms::cMesh* mesh = MakeSymmetricMesh(o);
    const int N = o.N, V = mesh->Positions.Count();
    auto line = [&](int y) { return y * (2 * N + 1) + N; };  // the vertex (0, y) of the unshuffled grid
    for (int y = 0; y <= N; ++y) {
      mesh->Positions.Add(comms::cVec3(0.0f, float(y), 1.0f + Height(0.0f, float(y))));
      mesh->TexCoords.Add(comms::cVec2{0.5f, float(y) / float(N)});
    }
    for (int y = 0; y < N; ++y) {
      const int loop[4] = {line(y), line(y + 1), V + y + 1, V + y};
      mesh->Polygons.Add(comms::cPolyRecord(4, -1, -1));
      for (const int k : loop) mesh->Polygons.Add(comms::cPolyRecord(k, k, -1));
    }
    return mesh;
  };
  PolyMesh& imported = GetPolyMesh();
  imported.Clear(true);
  BuildModelFromMesh(imported, fin(), o);
  ref.Clear(true);
  BuildModelFromMesh(ref, fin(), o);
  const int32_t F = imported.FaceRecords.GetAmount();

  struct Run {
    std::vector<int32_t> red, blue, codes;
    int32_t linkRotations = 0, missing = 0;  // link neighbours asked; those answered -1
  };
  auto run = [&](PolyMesh& m) {
    Run out;
    for (int32_t f = 0; f < F; ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      for (const int32_t nb : {r.NbrU0, r.NbrV0, r.NbrU1, r.NbrV1}) {
        if (nb < 0) continue;
        ++out.linkRotations;
        if (AdjacentFaceRotation(m, f, nb) < 0) ++out.missing;
      }
    }
    ResetSymmetryModelData();
    BuildFacePolygonTable(m, FacePolygonTable);
    Pick(0.5f, 1.5f);
    MatchSymmetricHalves(m);
    for (int32_t k = 0; k < RedFaceList.GetAmount(); ++k) {
      out.red.push_back(RedFaceList[k]);
      out.blue.push_back(BlueFaceList[k]);
      out.codes.push_back(FindSymmetryPartner(RedFaceList[k])->Rotation);
    }
    return out;
  };
  const Run fromImport = run(imported);
  EXPECT_GT(fromImport.linkRotations, 4 * F - 4 * 2 * o.N * 2);
  EXPECT_EQ(fromImport.missing, 0);
  ASSERT_GT(fromImport.red.size(), size_t(F / 4));

  PolyMesh read;
  ASSERT_NO_FATAL_FAILURE(model_test::ReadBack(imported, read, "fin.mvn"));
  ASSERT_EQ(read.FaceRecords.GetAmount(), F);
  ASSERT_TRUE(read.EdgeFaces.IsLetGo());
  const Run reopened = run(read);
  ResetSymmetryModelData();
  EXPECT_EQ(reopened.missing, 0);
  EXPECT_EQ(reopened.red, fromImport.red);
  EXPECT_EQ(reopened.blue, fromImport.blue);
  EXPECT_EQ(reopened.codes, fromImport.codes);
}
