// The hide-faces tool and the hidden set: the file (golden bytes, round trip, refusals), growing and
// shrinking by a ring, inverting, the flood and its redraw of the start faces, strokes with and without
// Ctrl over faces of visible and invisible sub-objects, the double click, and the keys that never consume.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "MaskFixtures.h"
#include "math/FakeCamera.h"
#include "math/rsDraw.h"
#include "model/ModelDescriptions.h"
#include "model/ModelFixtures.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tools/masks/CutFace.h"
#include "tools/masks/HiddenFaces.h"

using mask_test::MaskTest;
using undo_test::U32;

namespace {

class HideFacesTest : public MaskTest {
 protected:
  void TearDown() override {
    PenPressed = false;
    tool.Deactivate();
    CutFace::ReachHidden = true;
    MaskTest::TearDown();
  }
  static std::vector<bool> Shown(PolyMesh& m) {
    std::vector<bool> out;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) out.push_back(m.FaceRecords[f].IsVisible());
    return out;
  }
  static int32_t CountHidden(PolyMesh& m) {
    int32_t n = 0;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) n += !m.FaceRecords[f].IsVisible();
    return n;
  }
  static std::set<int32_t> EdgeNeighbours(PolyMesh& m, int32_t f) {
    const FaceRecord& r = m.FaceRecords[f];
    std::set<int32_t> out;
    for (int32_t n : {r.NbrV0, r.NbrV1, r.NbrU0, r.NbrU1})
      if (n >= 0) out.insert(n);
    return out;
  }
  // A face all of whose four sides have neighbours.
  static int32_t InnerFace(PolyMesh& m) {
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
      if (EdgeNeighbours(m, f).size() == 4) return f;
    return -1;
  }
  // The face whose centre is nearest to world (x, y).
  static int32_t FaceAt(PolyMesh& m, float x, float y) {
    int32_t face = -1;
    m.PickRay(Vector3D(x, y, 10.0f), Vector3D(0, 0, -1), face, nullptr);
    return face;
  }
  // Whether every cell of the face's corner vertices is valid.
  static bool CellsValid(PolyMesh& m, int32_t f) {
    DynArray<int32_t, 15> corners;
    m.GetFaceCorners(f, corners);
    for (int32_t i = 0; i < corners.GetAmount(); ++i) {
      const CellKeyT* cell = m.VertexCells.Find(UniKey1(uint32_t(m.Corners[corners.Values[i]].PosIndex)));
      if (!cell) continue;
      const CellBox* box = m.CellBoxes.Find(*cell);
      if (box && !box->Valid) return false;
    }
    return true;
  }

  CutFace& tool = CutFace::Instance;
};

TEST_F(HideFacesTest, ListedWithItsValues) {
  EXPECT_EQ(FindToolByName("CutFace"), &tool);
  EXPECT_EQ(tool.GetOrder(), 9.0f);
  EXPECT_EQ(tool.GetIcon().Index, 62);
  EXPECT_TRUE(tool.IncludesHiddenFaces());
  EXPECT_EQ(tool.GetCommandCount(), 2);
  EXPECT_STREQ(tool.GetCommandNameKey(0), "UNHIDE_ALL");
  EXPECT_STREQ(tool.GetCommandHintKey(1), "INVERT_HIDDEN_HINT");
  _str name, extension;
  tool.GetDataNames(name, extension);
  EXPECT_STREQ(name.c_str(), "HideMask");
  EXPECT_STREQ(extension.c_str(), "hide");
}

TEST_F(HideFacesTest, FileGoldenBytesRoundTripAndRefusals) {
  PolyMesh& m = Sheet(36 * 16);
  const int32_t F = m.FaceRecords.GetAmount();
  m.FaceRecords[1].SetVisible(false);
  m.FaceRecords[F - 1].SetVisible(false);
  MemoryBinStream out;
  WriteHiddenSetFile(out, m);
  std::string expected = std::string("\x45\x44\x49\x48", 4) + U32(uint32_t(F));
  for (int32_t f = 0; f < F; ++f) expected += (f == 1 || f == F - 1) ? '\0' : '\x01';
  const std::string bytes(reinterpret_cast<const char*>(out.GetData()), size_t(out.Size()));
  ASSERT_EQ(bytes, expected);

  auto load = [&](const std::string& b) {
    std::string error;
    return ReadHiddenSetFile(reinterpret_cast<const uint8_t*>(b.data()), int64_t(b.size()), m, &error);
  };
  for (int32_t f = 0; f < F; ++f) m.FaceRecords[f].SetVisible(f % 2 == 0);
  const std::vector<bool> before = Shown(m);
  const std::string refused[] = {
      "", bytes.substr(0, 7), bytes.substr(0, bytes.size() - 1), U32(0x46524932) + bytes.substr(4),
      U32(0x48494445) + U32(uint32_t(F + 1)) + std::string(size_t(F + 1), '\x01')};
  for (const std::string& b : refused) {
    EXPECT_FALSE(load(b)) << b.size();
    ASSERT_EQ(Shown(m), before);
  }
  // Any non-zero byte shows the face.
  std::string other = bytes;
  other[8] = '\x07';
  ASSERT_TRUE(load(other));
  EXPECT_TRUE(m.FaceRecords[0].IsVisible());
  EXPECT_FALSE(m.FaceRecords[1].IsVisible());
  EXPECT_TRUE(m.FaceRecords[2].IsVisible());
  EXPECT_FALSE(m.FaceRecords[F - 1].IsVisible());
}

TEST_F(HideFacesTest, GrowAndShrinkByOneRing) {
  PolyMesh& m = Sheet(36 * 16);
  EXPECT_EQ(GrowHidden(m, true), 0);  // nothing hidden: nothing to grow
  EXPECT_EQ(CountHidden(m), 0);
  const int32_t f = InnerFace(m);
  ASSERT_GE(f, 0);
  m.FaceRecords[f].SetVisible(false);
  GrowHidden(m, true);
  std::set<int32_t> hidden;
  for (int32_t g = 0; g < m.FaceRecords.GetAmount(); ++g)
    if (!m.FaceRecords[g].IsVisible()) hidden.insert(g);
  std::set<int32_t> ring = EdgeNeighbours(m, f);
  ring.insert(f);
  EXPECT_EQ(hidden, ring);
  GrowHidden(m, false);
  EXPECT_EQ(CountHidden(m), 1);
  EXPECT_FALSE(m.FaceRecords[f].IsVisible());
  GrowHidden(m, false);
  EXPECT_EQ(CountHidden(m), 0);
}

TEST_F(HideFacesTest, InvertTwiceRestoresAndKeepsInvisibleSubObjects) {
  PolyMesh& m = Sheet(36 * 16);
  ASSERT_GT(m.SubObjects.GetAmount(), 0);
  m.FaceRecords[2].SetVisible(false);
  m.FaceRecords[3].SetVisible(false);
  const std::vector<bool> before = Shown(m);
  InvertHidden(m);
  EXPECT_TRUE(m.FaceRecords[2].IsVisible());
  EXPECT_FALSE(m.FaceRecords[0].IsVisible());
  InvertHidden(m);
  EXPECT_EQ(Shown(m), before);
  m.SubObjects.Values[0]->Visible = false;
  InvertHidden(m);
  EXPECT_EQ(Shown(m), before);
  m.SubObjects.Values[0]->Visible = true;
}

TEST_F(HideFacesTest, FloodRedrawsItsStartFaces) {
  PolyMesh& m = Sheet(36 * 16);
  const int32_t F = m.FaceRecords.GetAmount();
  const int32_t f = InnerFace(m);
  // Everything but f is hidden already: the flood changes no neighbour, only f itself.
  for (int32_t g = 0; g < F; ++g) m.FaceRecords[g].SetVisible(g == f);
  m.RebuildCells();
  ASSERT_TRUE(CellsValid(m, f));
  EXPECT_EQ(FloodHidden(m, {f}, false), 0);
  EXPECT_FALSE(m.FaceRecords[f].IsVisible());
  EXPECT_FALSE(CellsValid(m, f));
  // Showing from one face reaches the whole connected sheet.
  EXPECT_EQ(FloodHidden(m, {f}, true), F - 1);
  EXPECT_EQ(CountHidden(m), 0);
}

TEST_F(HideFacesTest, StrokeHidesByFaceCentreAndCtrlShowsOnlyVisibleSubObjects) {
  PolyMesh& m = Sheet(36 * 16);
  tool.Activate();
  PenPressed = true;
  Frame(tool, 1250, 1250, 600);
  const int32_t centre = FaceAt(m, 1250, 1250);
  EXPECT_FALSE(m.FaceRecords[centre].IsVisible());
  EXPECT_TRUE(m.FaceRecords[FaceAt(m, 250, 250)].IsVisible());
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    if (!m.FaceRecords[f].IsVisible()) { EXPECT_LT(PenDistance(FaceCentre(m, f)), 600.0f) << f; }
  }
  // The face under the pen and its four edge neighbours (500 away); the diagonal ones lie 707 away.
  const int32_t hidden = CountHidden(m);
  EXPECT_EQ(hidden, 5);
  // Ctrl over a hidden part of an invisible sub-object shows nothing.
  platform::SetKeyDown(VK_CONTROL, true);
  m.SubObjects.Values[0]->Visible = false;
  Frame(tool, 1250, 1250, 600);
  EXPECT_EQ(CountHidden(m), hidden);
  m.SubObjects.Values[0]->Visible = true;
  Frame(tool, 1250, 1250, 600);
  EXPECT_EQ(CountHidden(m), 0);
  // Without Ctrl a stroke hides whatever the sub-object.
  platform::SetKeyDown(VK_CONTROL, false);
  m.SubObjects.Values[0]->Visible = false;
  Frame(tool, 1250, 1250, 600);
  EXPECT_EQ(CountHidden(m), hidden);
  m.SubObjects.Values[0]->Visible = true;
}

TEST_F(HideFacesTest, DoubleClickFloodsTheConnectedPart) {
  PolyMesh& m = Sheet(36 * 16);
  tool.Activate();
  PenAt(1500, 1500, 100);
  CursorOnModel = false;
  EXPECT_FALSE(tool.OnLButtonDblClk());
  EXPECT_EQ(CountHidden(m), 0);
  CursorOnModel = true;
  EXPECT_TRUE(tool.OnLButtonDblClk());
  EXPECT_EQ(CountHidden(m), m.FaceRecords.GetAmount());
  // Again on the hidden part, with nothing behind it: nothing else changes, the reach is back.
  EXPECT_TRUE(tool.OnLButtonDblClk());
  EXPECT_TRUE(tool.IncludesHiddenFaces());
  EXPECT_EQ(CountHidden(m), m.FaceRecords.GetAmount());
  // Ctrl shows the whole part again.
  PenAt(1500, 1500, 100);
  platform::SetKeyDown(VK_CONTROL, true);
  EXPECT_TRUE(tool.OnLButtonDblClk());
  EXPECT_EQ(CountHidden(m), 0);
}

// The painting host with the cursor at pixel (50, 50), and a camera whose pick ray there goes straight
// down -z through (0.5, 0.5).
struct CursorPaintingHost : PaintingModelHost {
  bool GetCursorClientPos(int32_t& x, int32_t& y) override {
    x = y = 50;
    return true;
  }
};
class DownCamera : public FakeCamera {
 public:
  Line3D GetPickRay(float x, float y) const override {
    return Line3D(Vector3D(x / 100, y / 100, 5), Vector3D(0, 0, -1));
  }
};

TEST_F(HideFacesTest, DoubleClickOnAHiddenPartHidesThePartBehind) {
  // Two separate unit quads, the front one at z = 0 over the back one at z = -1.
  PolyMesh& m = GetPolyMesh();
  model_test::Build(m, model_test::MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                             {0, 0, -1}, {1, 0, -1}, {1, 1, -1}, {0, 1, -1}},
                                            {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                            {{{0, 1, 2, 3}, {0, 1, 2, 3}}, {{4, 5, 6, 7}, {0, 1, 2, 3}}}));
  m.ComputeVertexNormals();
  m.CellSize = 0.5f;
  m.RebuildCells();
  ASSERT_EQ(m.FaceRecords.GetAmount(), 2);
  CursorPaintingHost host;
  ModelHost* previous = SetModelHost(&host);
  DownCamera camera;
  ICamera* previousCamera = GetCurrentCamera();
  SetCurrentCamera(&camera);
  tool.Activate();
  m.FaceRecords[0].SetVisible(false);
  // The tool's pick reaches the hidden front quad.
  CursorState state;
  m.UpdateCursorHit(state);
  ASSERT_TRUE(m.CursorHit);
  ASSERT_EQ(m.CursorFace, 0);
  UpdatePenHit(&m, 0.2f);
  Vector3D normal;
  CollectPenRegion(normal);
  CursorOnModel = true;
  EXPECT_TRUE(tool.OnLButtonDblClk());
  EXPECT_FALSE(m.FaceRecords[1].IsVisible());
  EXPECT_FALSE(m.FaceRecords[0].IsVisible());
  EXPECT_TRUE(tool.IncludesHiddenFaces());
  SetCurrentCamera(previousCamera);
  SetModelHost(previous);
}

TEST_F(HideFacesTest, KeysActButNeverConsume) {
  PolyMesh& m = Sheet(36 * 16);
  const int32_t f = InnerFace(m);
  m.FaceRecords[f].SetVisible(false);
  EXPECT_FALSE(tool.OnKey(0x6B));
  EXPECT_EQ(CountHidden(m), 5);
  EXPECT_FALSE(tool.OnKey(0x6D));
  EXPECT_EQ(CountHidden(m), 1);
  EXPECT_FALSE(tool.OnHotKey(0x58));  // X without Ctrl
  EXPECT_EQ(CountHidden(m), 1);
  platform::SetKeyDown(VK_CONTROL, true);
  EXPECT_FALSE(tool.OnHotKey(0x58));
  EXPECT_EQ(CountHidden(m), 0);
  m.FaceRecords[f].SetVisible(false);
  tool.RunCommand(1);
  EXPECT_EQ(CountHidden(m), m.FaceRecords.GetAmount() - 1);
  tool.RunCommand(0);
  EXPECT_EQ(CountHidden(m), 0);
}

TEST_F(HideFacesTest, StoreFilesRoundTrip) {
  PolyMesh& m = Sheet(36 * 16);
  m.FaceRecords[4].SetVisible(false);
  const std::string path = work / "faces.hide";
  tool.SaveData(path.c_str());
  m.FaceRecords[4].SetVisible(true);
  m.FaceRecords[5].SetVisible(false);
  EXPECT_TRUE(tool.LoadData(path.c_str()));
  EXPECT_FALSE(m.FaceRecords[4].IsVisible());
  EXPECT_TRUE(m.FaceRecords[5].IsVisible());
  EXPECT_FALSE(tool.LoadData((work / "missing.hide").c_str()));
}

}  // namespace
