// The sculpt tool's keys, member masks, vertex functions, mirrored drags and the selection file; the
// handles' selection, deletion and file. On the 3 x 3 grid (vertex (x, y) = index y * 4 + x, z = 0).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/KeyState.h"
#include "support/TestSupport.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/RegionCollection.h"
#include "tools/sculpt/SculptFixtures.h"
#include "tools/sculpt/SculptTool.h"

using namespace sculpt_test;

namespace {

std::string Bytes(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(w >> (8 * i))));
  return out;
}
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

class SculptToolTest : public SculptTest {
 protected:
  void SetUp() override {
    SculptTest::SetUp();
    model.ViewScale = 1.0f;
    SculptTool::CurrentMode = 3;
    SculptTool::SelMode = 0;
    SculptTool::MoveMode = 1;
    SculptTool::Hardness = 1.0f;
    SculptTool::Dragging = false;
  }
  void TearDown() override {
    for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) platform::SetKeyDown(vk, false);
    SymmetryMask = 0;
    SculptTool::CurrentMode = 3;
    SculptTool::DragVector = Vector3D(0, 0, 0);
    SculptTool::GrabPoint = Vector3D(0, 0, 0);
    RegionPoints.NValues = RegionVertices.NValues = RegionFaces.NValues = 0;
    SculptTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    dir.Write(name, bytes);
    return dir / name;
  }
  testing_support::ScratchDir dir;
  SculptTool& tool = SculptTool::Instance;
};

}  // namespace

// ---- keys and masks ----

TEST_F(SculptToolTest, KeyTable) {
  struct Case {
    int mode;
    int key;
    int held;  // 0 or a modifier virtual key
    bool consumed;
    int mode2, sel, move;  // expected CurrentMode, SelMode, MoveMode afterwards
  };
  const Case cases[] = {
      {1, 'A', 0, true, 1, 0, 1},       {1, 'Q', 0, true, 1, 1, 1},       {1, 'W', 0, true, 1, 2, 1},
      {1, 'E', 0, true, 1, 3, 1},       {1, 'R', 0, true, 1, 4, 1},       {1, 'W', VK_SHIFT, false, 1, 0, 1},
      {2, 'W', 0, true, 2, 0, 0},       {2, 'R', 0, true, 2, 0, 2},       {2, 'E', VK_MENU, false, 2, 0, 1},
      {2, VK_DELETE, 0, true, 2, 0, 1}, {3, 'W', 0, false, 3, 0, 1},      {3, VK_F1, 0, true, 0, 0, 1},
      {0, VK_F1 + 9, 0, true, 9, 0, 1}, {2, VK_F1 + 2, VK_CONTROL, true, 2, 0, 1}, {5, 'X', 0, false, 5, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " key " << c.key << " held " << c.held);
    SculptTool::CurrentMode = c.mode;
    SculptTool::SelMode = 0;
    SculptTool::MoveMode = 1;
    if (c.held) platform::SetKeyDown(c.held, true);
    EXPECT_EQ(tool.OnKey(c.key), c.consumed);
    if (c.held) platform::SetKeyDown(c.held, false);
    EXPECT_EQ(SculptTool::CurrentMode, c.mode2);
    EXPECT_EQ(SculptTool::SelMode, c.sel);
    EXPECT_EQ(SculptTool::MoveMode, c.move);
  }
}

TEST_F(SculptToolTest, CtrlDClearsTheSelectionInTheSelectionMode) {
  SetWeights({{5, 1.0f}});
  SculptTool::CurrentMode = 1;
  platform::SetKeyDown(VK_CONTROL, true);
  EXPECT_TRUE(tool.OnKey('D'));
  EXPECT_EQ(engine.Weights[5], 0.0f);
}

TEST_F(SculptToolTest, MemberMaskDataNamesAndDragModes) {
  struct Case {
    int mode, sel;
    uint32_t mask;
    const char* name;
    bool drags, area;
  };
  const Case cases[] = {{0, 0, 1, "VertSelection", true, false}, {1, 0, 2, "VertSelection", false, true},
                        {1, 1, 2, "VertSelection", false, false}, {1, 3, 2, "VertSelection", true, false},
                        {2, 0, 4, "Handler", true, false},       {8, 0, 1, "VertSelection", false, false}};
  for (const Case& c : cases) {
    SculptTool::CurrentMode = c.mode;
    SculptTool::SelMode = c.sel;
    EXPECT_EQ(tool.GetMemberMask(), c.mask) << c.mode;
    _str name, ext;
    tool.GetDataNames(name, ext);
    EXPECT_STREQ(name.c_str(), c.name);
    EXPECT_EQ(SculptTool::CanDrag(), c.drags) << c.mode;
    EXPECT_EQ(tool.SupportsAreaMode(), c.area) << c.mode;
  }
  SculptTool::CurrentMode = 8;
  EXPECT_STREQ(tool.GetWorkHintKey(), "SCULP_PLANE_HINT");
  SculptTool::CurrentMode = 1;
  SculptTool::SelMode = 2;
  EXPECT_STREQ(tool.GetWorkHintKey(), "SELTRANSFORM_MOVE_HINT");
}

// ---- vertex functions ----

// The plane function pulls toward the plane through the pen whatever the depth; with depth off it still
// flattens. The collapse mode (depth negated once more) with Ctrl therefore expands.
TEST_F(SculptToolTest, VertexFunctions) {
  PenSpotMode = true;
  PenPoint = PenPrevPoint = Vector3D(0, 0, 0);
  PenCurRadius = 2.0f;
  const Vector3D D(0, 0, 1);
  for (float depth : {0.0f, 1.0f, -3.0f}) {
    PenDepth = depth;
    VertexRecord v;
    v.Pos = Vector3D(0, 0, 1);  // f = 1 - (1/2)^2 = 0.75, k = 1 - 0.28125
    float w = 1;
    SculptPlaneVertex(v, w, D, model);
    EXPECT_NEAR(v.Pos.z, 1.0f - 0.75f * 0.75f / 2.0f, 1e-6f) << depth;
    EXPECT_NEAR(w, 0.75f * 0.75f * 0.2f, 1e-6f);
  }
  // Outside the footprint nothing moves and the weight becomes 0.
  VertexRecord far;
  far.Pos = Vector3D(3, 0, 0);
  float w = 1;
  SculptPlaneVertex(far, w, D, model);
  EXPECT_EQ(far.Pos.x, 3.0f);
  EXPECT_EQ(w, 0.0f);
  // Spread: positive depth pushes away from the axis, negative pulls in.
  for (float depth : {1.0f, -1.0f}) {
    PenDepth = depth;
    VertexRecord v;
    v.Pos = Vector3D(1, 0, 0);
    float weight = 1;
    SculptSpreadVertex(v, weight, D, model);
    EXPECT_EQ(v.Pos.x > 1.0f, depth > 0.0f);
  }
  PenSpotMode = false;
}

TEST_F(SculptToolTest, CollapseWithCtrlExpandsAndDrawWithCtrlDigs) {
  PenSpotMode = true;
  PenPoint = PenPrevPoint = Vector3D(1, 1, 0);
  PenCurRadius = 1.5f;
  PenDepth = 1.0f;
  auto region = [&] {
    RegionPoints.NValues = RegionVertices.NValues = RegionFaces.NValues = 0;
    for (int32_t f = 0; f < 9; ++f) RegionFaces.Add(f);
    for (int32_t v : {5, 6}) {
      RegionPoint p;
      p.Vertex = v;
      p.Position = P(v);
      p.Normal = Vector3D(0, 0, 1);
      RegionPoints.Add(p);
    }
  };
  struct Case {
    int mode;
    bool ctrl;
    bool outward;  // vertex 6 moves away from the pen
  };
  for (const Case c : {Case{4, false, false}, Case{4, true, true}, Case{5, false, true}, Case{5, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.mode << " ctrl " << c.ctrl);
    Use(model_test::MakeSheet(3, 3));
    model.ViewScale = 1.0f;
    region();
    VertexSnapshots.Reset();
    SculptTool::CurrentMode = c.mode;
    platform::SetKeyDown(VK_CONTROL, c.ctrl);
    tool.ApplyStep();
    platform::SetKeyDown(VK_CONTROL, false);
    EXPECT_EQ(P(6).x > 2.0f, c.outward);
    EXPECT_EQ(PenDepth, 1.0f);  // put back
  }
  // Draw: Ctrl digs against the stroke direction.
  pen.DepthModulator = 1.0f;
  for (bool ctrl : {false, true}) {
    Use(model_test::MakeSheet(3, 3));
    model.ViewScale = 1.0f;
    region();
    VertexSnapshots.Reset();
    SculptTool::CurrentMode = 3;
    platform::SetKeyDown(VK_CONTROL, ctrl);
    tool.ApplyStep();
    platform::SetKeyDown(VK_CONTROL, false);
    EXPECT_EQ(P(5).z < 0.0f, ctrl);
    EXPECT_NE(P(5).z, 0.0f);
  }
  VertexSnapshots.Reset();
  PenSpotMode = false;
}

// ---- mirrored drags ----

// Two mirror axes: every copy of the selection moves by the drag mirrored on the axes on which it lies
// opposite the grab point, not all by one vector.
TEST_F(SculptToolTest, MirroredDragMovesEachCopyByItsOwnMirrorImage) {
  SymmetryMask = 3;
  SymmetryCentre = Vector3D(1.5f, 1.5f, 0);
  SculptTool::GrabPoint = Vector3D(0, 0, 0);
  SculptTool::DragVector = Vector3D(0.1f, 0.2f, 0.3f);
  struct Case {
    int32_t vertex;
    float weight;
    Vector3D move;
  };
  const Case cases[] = {{GridVertex(0, 0), 1.0f, {0.1f, 0.2f, 0.3f}},
                        {GridVertex(3, 0), -1.0f, {-0.1f, 0.2f, 0.3f}},
                        {GridVertex(0, 3), -1.0f, {0.1f, -0.2f, 0.3f}},
                        {GridVertex(3, 3), -0.5f, {-0.05f, -0.1f, 0.15f}}};
  for (const Case& c : cases) {
    VertexRecord v;
    const Vector3D base = P(c.vertex);
    SculptDragVertex(v, base, c.weight, model);
    EXPECT_NEAR(v.Pos.distance(base + c.move), 0.0f, 1e-6f) << c.vertex;
  }
  // Ctrl: the drag goes along the mean normal only.
  SetWeights({{GridVertex(0, 0), 1.0f}, {GridVertex(3, 3), -1.0f}});
  engine.CaptureBasePositions();
  engine.UpdateSelectionNormals();
  SculptTool::CurrentMode = 0;
  SculptTool::Dragging = true;
  platform::SetKeyDown(VK_CONTROL, true);
  tool.ApplyStep();
  platform::SetKeyDown(VK_CONTROL, false);
  EXPECT_NEAR(std::fabs(P(GridVertex(0, 0)).z), 0.3f, 1e-5f);
  EXPECT_NEAR(P(GridVertex(0, 0)).x, 0.0f, 1e-6f);
  EXPECT_NEAR(P(GridVertex(3, 3)).x, 3.0f, 1e-6f);
  EXPECT_NEAR(P(GridVertex(3, 3)).z, P(GridVertex(0, 0)).z, 1e-6f);
}

// ---- selection file ----

TEST_F(SculptToolTest, SelectionFileRoundTripAndGoldenBytes) {
  SetWeights({{0, 1.0f}, {5, -0.5f}});
  const std::string path = dir / "a.vsel";
  ASSERT_TRUE(WriteVertexSelectionFile(path.c_str()));
  std::string expected = Bytes({kVertexSelectionTag, 16});
  for (int32_t v = 0; v < 16; ++v) expected += Bytes({Bits(v == 0 ? 1.0f : v == 5 ? -0.5f : 0.0f)});
  const std::string written = dir.Read("a.vsel");
  EXPECT_EQ(written, expected);
  EXPECT_EQ(written.substr(0, 4), std::string("LESV"));
  engine.ClearWeights();
  engine.CommitUndo();
  ASSERT_TRUE(ReadVertexSelectionFile(path.c_str()));
  EXPECT_EQ(engine.Weights[0], 1.0f);
  EXPECT_EQ(engine.Weights[5], -0.5f);
  EXPECT_EQ(engine.SelectedVertices.GetAmount(), 2);
  EXPECT_EQ(Entries(engine.WeightUndo), 16);  // the load can be undone
}

// A wrong tag, another vertex count, a file shorter than its count or a missing file is refused with the
// weights untouched.
TEST_F(SculptToolTest, BadSelectionFilesAreRefusedWhole) {
  SetWeights({{3, 0.25f}});
  std::string full = Bytes({kVertexSelectionTag, 16});
  for (int32_t v = 0; v < 16; ++v) full += Bytes({Bits(1.0f)});
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"tag", Bytes({0x12345678, 16}) + full.substr(8)},
      {"count", Bytes({kVertexSelectionTag, 15}) + full.substr(8, 60)},
      {"short", full.substr(0, full.size() - 1)},
      {"header only", full.substr(0, 8)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    const std::string path = Write(std::string(c.name) + ".vsel", c.bytes);
    EXPECT_FALSE(ReadVertexSelectionFile(path.c_str())) << c.name;
    EXPECT_EQ(engine.Weights[3], 0.25f) << c.name;
    EXPECT_EQ(engine.Weights[0], 0.0f) << c.name;
  }
  EXPECT_FALSE(ReadVertexSelectionFile((dir / "missing.vsel").c_str()));
  EXPECT_EQ(Entries(engine.WeightUndo), 0);
}

// ---- handles ----

class SculptHandleTest : public SculptToolTest {
 protected:
  void TearDown() override {
    engine.DeleteHandles();
    SculptToolTest::TearDown();
  }
  void Add(int32_t vertex, float radius) {
    SculptHandle h;
    h.Vertex = vertex;
    h.Position = P(vertex);
    h.Radius = radius;
    engine.Handles.Add(h);
  }
};

TEST_F(SculptHandleTest, DistanceFieldFollowsTheEdges) {
  DynArray<float, 15> d;
  engine.ComputeDistanceField(0, d);
  ASSERT_EQ(d.GetAmount(), 16);
  EXPECT_NEAR(d[0], 0.0f, 1e-6f);
  EXPECT_GT(d[0], 0.0f);
  EXPECT_NEAR(d[GridVertex(3, 3)], 6.0f, 1e-5f);  // along the edges, not the diagonal
  EXPECT_NEAR(d[GridVertex(1, 1)], 2.0f, 1e-5f);
}

TEST_F(SculptHandleTest, OneHandleSelectsEverythingTwoSplitHalfway) {
  Add(0, 1.0f);
  engine.SelectHandle(0, false);
  for (int32_t v = 0; v < 16; ++v) EXPECT_FLOAT_EQ(engine.Weights[v], 1.0f);
  EXPECT_EQ(engine.CurrentHandle, 0);
  EXPECT_EQ(Entries(engine.WeightUndo), 0);  // no undo record

  Add(GridVertex(3, 3), 1.0f);
  engine.SelectHandle(1, false);
  EXPECT_EQ(engine.HandleSelection.GetAmount(), 1);
  // Four smoothing passes soften the ends on so small a grid.
  EXPECT_GT(engine.Weights[GridVertex(3, 3)], 0.75f);
  EXPECT_LT(engine.Weights[0], 0.25f);
  // Halfway along the mesh (3 edges from each) the ramp is 0.5625 before smoothing; symmetric after it.
  EXPECT_NEAR(engine.Weights[GridVertex(3, 0)], engine.Weights[GridVertex(0, 3)], 1e-5f);
  // Ctrl-selection of the first keeps the second's region at the larger weight.
  const float kept = engine.Weights[GridVertex(3, 3)];
  engine.SelectHandle(0, true);
  EXPECT_EQ(engine.HandleSelection.GetAmount(), 2);
  EXPECT_GE(engine.Weights[GridVertex(3, 3)], kept);
  EXPECT_GT(engine.Weights[0], 0.75f);

  engine.DeleteHandle(0);
  EXPECT_EQ(engine.Handles.GetAmount(), 1);
  EXPECT_EQ(engine.Handles[0].Vertex, GridVertex(3, 3));
  EXPECT_EQ(engine.CurrentHandle, -1);
  EXPECT_EQ(engine.HandleSelection.GetAmount(), 0);
}

TEST_F(SculptHandleTest, HandlesFileRoundTripGoldenAndLoadingTwiceAddsNothing) {
  model.ViewScale = 2.0f;
  Add(5, 0.5f);
  Add(10, 1.5f);
  const std::string path = dir / "h.roi";
  engine.SaveHandles(path.c_str());
  const std::string expected = Bytes({0x48414E44, 16, 2, 5, Bits(1.0f), 10, Bits(3.0f)});
  const std::string written = dir.Read("h.roi");
  EXPECT_EQ(written, expected);
  EXPECT_EQ(written.substr(0, 4), std::string("DNAH"));
  engine.DeleteHandles();
  ASSERT_TRUE(engine.LoadHandles(path.c_str()));
  ASSERT_EQ(engine.Handles.GetAmount(), 2);
  EXPECT_EQ(engine.Handles[1].Vertex, 10);
  EXPECT_FLOAT_EQ(engine.Handles[1].Radius, 1.5f);
  EXPECT_NE(engine.Handles[1].DistanceField, nullptr);
  EXPECT_EQ(engine.CurrentHandle, -1);
  ASSERT_TRUE(engine.LoadHandles(path.c_str()));
  EXPECT_EQ(engine.Handles.GetAmount(), 2);
}

// Refused whole: other tag, other vertex count, short header, missing file. Read partly: entries past the
// end of the file, outside vertices and unusable radii are skipped, the rest taken.
TEST_F(SculptHandleTest, BadHandlesFiles) {
  const std::vector<float> before = WeightsNow();
  struct Case {
    const char* name;
    std::string bytes;
    bool read;
    std::vector<int32_t> vertices;
  };
  const std::string head = Bytes({0x48414E44, 16});
  const Case cases[] = {
      {"tag", Bytes({0x12345678, 16, 1, 3, Bits(1.0f)}), false, {}},
      {"count", Bytes({0x48414E44, 15, 1, 3, Bits(1.0f)}), false, {}},
      {"short header", head + "\x01\x00", false, {}},
      {"announces more", head + Bytes({5, 3, Bits(1.0f), 7, Bits(1.0f)}) + "\x09\x00\x00", true, {3, 7}},
      {"outside vertex", head + Bytes({3, 16, Bits(1.0f), 0xFFFFFFFF, Bits(1.0f), 2, Bits(1.0f)}), true, {2}},
      {"bad radius", head + Bytes({3, 4, Bits(0.0f), 6, Bits(NAN), 8, Bits(-1.0f)}), true, {}},
      {"repeated vertex", head + Bytes({2, 4, Bits(1.0f), 4, Bits(2.0f)}), true, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.DeleteHandles();
    const std::string path = Write(std::string(c.name) + ".roi", c.bytes);
    EXPECT_EQ(engine.LoadHandles(path.c_str()), c.read);
    std::vector<int32_t> got;
    for (int32_t i = 0; i < engine.Handles.GetAmount(); ++i) got.push_back(engine.Handles[i].Vertex);
    EXPECT_EQ(got, c.vertices);
    EXPECT_EQ(WeightsNow(), before);
  }
  EXPECT_FALSE(engine.LoadHandles((dir / "missing.roi").c_str()));
}

// The panel follows the mode: the mode selector always, the selection commands in the selection-transform
// mode, the handle commands in the handles mode.
TEST_F(SculptToolTest, PanelMembersByMode) {
  struct Case {
    int mode;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {3, {"CurrentMode"}},
      {1, {"CurrentMode", "SelMode", "D", "2", "Smooth", "Wide", "2", "Expand", "Conract", "2", "ClearSel", "GrowSel",
           "D", "2", "STORE_VSEL", "RESTORE_VSEL", ""}},
      {2, {"CurrentMode", "MoveMode", "DELETE_HANDLERS", "scp.Hardness", "ShowSelection", "D", "2", "STORE_HAND",
           "RESTORE_HAND", ""}},
  };
  for (const Case& c : cases) {
    SculptTool::CurrentMode = c.mode;
    std::vector<std::string> names;
    for (int i = 0; i < tool.GetAmountOfElements(); ++i) names.push_back(tool.GetElementName(i));
    EXPECT_EQ(names, c.names) << c.mode;
  }
}
