// The standard pen's stroke and the eraser: which modifier a frame applies, for which mirror copies and in
// which order, what Ctrl and the depth variation do to the depth (and that it comes back), which frames do
// nothing, the preview pen mode, the area application, and the eraser's per-texel rules and strokes on a
// painted 3 x 3 quad sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PenFixtures.h"
#include "math/Random.h"
#include "math/Rct.h"
#include "model/LayerDisplacements.h"
#include "model/ModelDescriptions.h"
#include "model/ModelRecords.h"
#include "model/PolyMesh.h"
#include "model/SurfaceFixtures.h"
#include "tool_framework/PenShapes.h"
#include "platform/win/KeyState.h"
#include "tools/EraserTool.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/StandardPenSettings.h"
#include "tools/StandardPenStroke.h"
#include "tool_framework/SurfaceModifiers.h"

using pen_test::PenStateTest;

namespace {

// One Apply of a recording modifier: which modifier, where the pen was and with what depth.
struct Application {
  int Kind;  // 0 smoothing, 1 additive, 2 drawing
  Vector3D Point;
  float Depth;
};
std::vector<Application> Applied;

class RecordingModifier : public SurfaceModificator {
 public:
  explicit RecordingModifier(int kind) : kind_(kind) {}
  void Apply() override { Applied.push_back({kind_, PenPoint, PenDepth}); }

 private:
  int kind_;
};

// World units: the sheet spans 0..3000 in x and y (3 x 3 quads, refined once: 36 faces).
constexpr float kScale = 1000.0f;

class StrokeTest : public PenStateTest {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    Applied.clear();
    for (int i = 0; i < 3; ++i) savedChoices_[i] = StrokeModifierChoices[i];
    CursorOnModel = true;
    PenPressed = true;
    AltHeld = false;
    StrokeStarted = false;
    ERASE_DEGREE = 1.0f;
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) StrokeModifierChoices[i] = savedChoices_[i];
    for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) platform::SetKeyDown(vk, false);
    CursorOnModel = PenPressed = AltHeld = false;
    StrokeStarted = false;
    ERASE_DEGREE = 1.0f;
    VertexSnapshots.Reset();
    GetPolyMesh().ClearBackups();
    GetPolyMesh().Clear(true);
    PenStateTest::TearDown();
  }

  // Recorders in place of the three modifiers.
  void Record() {
    for (int i = 0; i < 3; ++i) StrokeModifierChoices[i] = &recorders_[i];
  }
  // Distinct points for the pen and its seven copies; the copies' points as UpdatePenHit leaves them.
  void MarkCopies() {
    PenPoint = PenPrevPoint = Vector3D(1, 2, 3);
    for (int m = 1; m < 8; ++m) MirrorPoint[m] = MirrorPrevPoint[m] = Vector3D(100.0f * m, 0, 0);
  }

  // The painted sheet as the painted model, seen along +z over a 100 x 100 viewport.
  PolyMesh& Sheet(int32_t samples) {
    return PaintedModelSheet(samples, &pen_);
  }
  // One frame as the frame routine runs it: the pen hit at (x, y), the region, then the tool.
  void Frame(BasicTool& tool, float x, float y, float radius) {
    PolyMesh& m = GetPolyMesh();
    int32_t face = -1;
    m.CursorPoint = m.PickRay(Vector3D(x, y, 10.0f), Vector3D(0, 0, -1), face, nullptr);
    m.CursorFace = face;
    m.CursorHit = face >= 0;
    UpdatePenHit(&m, radius);
    Vector3D n;
    CollectPenRegion(n);
    tool.OnFrame();
  }
  // The current layer's texel whose sample lies nearest to the world point (x, y) on the sheet.
  LayerTexel* TexelAt(float x, float y, const Vector3D** displacement = nullptr) {
    PolyMesh& m = GetPolyMesh();
    int32_t face = -1;
    m.PickRay(Vector3D(x, y, 10.0f), Vector3D(0, 0, -1), face, nullptr);
    if (face < 0) return nullptr;
    FaceLayerRecord* layer = m.GetFaceCurrentLayerData(face, true);
    if (!layer) return nullptr;
    const FaceRecord& f = m.FaceRecords[face];
    int32_t best = 0;
    float bestDistance = 1e30f;
    for (int32_t j = 0; j < f.GridW * f.GridH; ++j) {
      const float d = (f.Samples[j].Pos * kScale).distance(Vector3D(x, y, 0));
      if (d < bestDistance) bestDistance = d, best = j;
    }
    if (displacement) *displacement = &DisplacementAt(f, *layer, best);
    return &layer->Texels[best];
  }
  // The displacement of that texel (zero where the point misses the sheet).
  Vector3D DisplacementNear(float x, float y) {
    const Vector3D* d = nullptr;
    return TexelAt(x, y, &d) ? *d : Vector3D(0, 0, 0);
  }

  StdPenTool& pen = StdPenTool::Instance;
  AirbrushTool& airbrush = AirbrushTool::Instance;

 private:
  RecordingModifier recorders_[3] = {RecordingModifier(0), RecordingModifier(1), RecordingModifier(2)};
  SurfaceModificator* savedChoices_[3] = {};
  BasicPenShape pen_;
};

std::vector<Vector3D> Points() {
  std::vector<Vector3D> p;
  for (const Application& a : Applied) p.push_back(a.Point);
  return p;
}

// ---- the modifier and the mirror copies ----

TEST_F(StrokeTest, EachCopyAppliesBetweenTheMirroringOfItsIndex) {
  struct Case {
    int32_t mask;
    int32_t kind;  // SymmetryKind
    std::vector<int> copies;
  };
  const Case cases[] = {
      {0, 0, {}}, {1, 0, {1}}, {2, 0, {2}}, {5, 0, {4, 1, 5}}, {7, 0, {4, 2, 6, 1, 5, 3, 7}}, {1, -1, {1}},
  };
  Record();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    Applied.clear();
    MarkCopies();
    SymmetryMask = c.mask;
    SymmetryKind = c.kind;
    pen.OnFrame();
    std::vector<Vector3D> expected = {Vector3D(1, 2, 3)};
    for (int m : c.copies) expected.push_back(Vector3D(100.0f * m, 0, 0));
    const std::vector<Vector3D> seen = Points();
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(pen_test::SameBits(seen[i], expected[i])) << i;
    EXPECT_TRUE(pen_test::SameBits(PenPoint, Vector3D(1, 2, 3))) << "restored after the last copy";
  }
  SymmetryMask = 0;
  SymmetryKind = 0;
}

TEST_F(StrokeTest, ShiftSmoothsAnAdditiveToolAddsOtherwiseItDraws) {
  struct Case {
    bool airbrush, shift;
    int kind;
  };
  Record();
  int x = 10;
  for (const Case& c : {Case{false, false, 2}, Case{false, true, 0}, Case{true, false, 1}, Case{true, true, 0}}) {
    Applied.clear();
    platform::SetKeyDown(VK_SHIFT, c.shift);
    platform::SetCursorPos(x += 5, 20);  // the airbrush paints only when the cursor moved
    (c.airbrush ? static_cast<StdPenTool&>(airbrush) : pen).OnFrame();
    ASSERT_EQ(Applied.size(), 1u) << c.airbrush << c.shift;
    EXPECT_EQ(Applied[0].Kind, c.kind) << c.airbrush << c.shift;
  }
}

// ---- depth: Ctrl and the depth variation ----

TEST_F(StrokeTest, CtrlNegatesTheDepthOfEveryCopyForOneFrame) {
  Record();
  MarkCopies();
  SymmetryMask = 1;
  PenDepth = 0.4f;
  platform::SetKeyDown(VK_CONTROL, true);
  pen.OnFrame();
  ASSERT_EQ(Applied.size(), 2u);
  for (const Application& a : Applied) EXPECT_EQ(a.Depth, -0.4f);
  EXPECT_EQ(PenDepth, 0.4f);
  SymmetryMask = 0;
}

TEST_F(StrokeTest, DepthVariationFactorSpansAboutItsPerCent) {
  struct Case {
    int r;
    float variation, factor;
  };
  for (const Case c : {Case{0, 10, 0.90004f}, Case{32767, 10, 1.09996f}, Case{16384, 10, 1.0f},
                       Case{0, 100, 0.00037f}, Case{32767, 100, 1.99957f}, Case{5000, 0, 1.0f}})
    EXPECT_NEAR(DepthVariationFactor(c.r, c.variation), c.factor, 1e-5f) << c.r << " " << c.variation;
}

TEST_F(StrokeTest, OneRandomFactorPerFrameServesEveryCopyButNotThePreviewMode) {
  Record();
  MarkCopies();
  SymmetryMask = 3;
  PenDepth = 0.5f;
  pen_test::TestPenSettings().DepthVariation = 10;
  SetRandomSeed(77);
  const int r = RandomInt();
  SetRandomSeed(77);
  pen.OnFrame();
  ASSERT_EQ(Applied.size(), 4u);
  for (const Application& a : Applied) EXPECT_FLOAT_EQ(a.Depth, 0.5f * DepthVariationFactor(r, 10));
  EXPECT_EQ(PenDepth, 0.5f);

  Applied.clear();
  SymmetryMask = 0;
  PenMode = 6;
  pen.OnFrame();
  ASSERT_EQ(Applied.size(), 1u);
  EXPECT_EQ(Applied[0].Depth, 0.5f);
  PenMode = 0;
}

// ---- frames that do nothing ----

TEST_F(StrokeTest, FramesOffTheModelUnpressedWithAltOrHeldStillApplyNothing) {
  struct Case {
    const char* what;
    bool onModel, pressed, alt, rotates, still;
    size_t applications;
  };
  const Case cases[] = {
      {"painting", true, true, false, false, false, 1},
      {"off the model", false, true, false, false, false, 0},
      {"not pressed", true, false, false, false, false, 0},
      {"Alt held", true, true, true, false, false, 0},
      {"turning pen held still", true, true, false, true, true, 0},
      {"turning pen moved", true, true, false, true, false, 1},
      {"plain pen held still", true, true, false, false, true, 1},
  };
  Record();
  for (const Case& c : cases) {
    Applied.clear();
    CursorOnModel = c.onModel;
    PenPressed = c.pressed;
    AltHeld = c.alt;
    pen_test::TestPenSettings().RotateAlongMotion = c.rotates;
    PenPrevPoint = Vector3D(5, 5, 5);
    PenPoint = c.still ? PenPrevPoint : Vector3D(6, 5, 5);
    pen.OnFrame();
    EXPECT_EQ(Applied.size(), c.applications) << c.what;
  }
}

TEST_F(StrokeTest, AMovedOnlyToolHeldStillAppliesNothingEvenWhilePressed) {
  Record();
  platform::SetCursorPos(40, 41);
  airbrush.OnFrame();
  EXPECT_EQ(Applied.size(), 1u);
  airbrush.OnFrame();
  airbrush.OnFrame();
  EXPECT_EQ(Applied.size(), 1u);
  // The position is followed while the pen is up, too.
  PenPressed = false;
  platform::SetCursorPos(50, 41);
  airbrush.OnFrame();
  PenPressed = true;
  airbrush.OnFrame();
  EXPECT_EQ(Applied.size(), 1u);
  platform::SetCursorPos(51, 41);
  airbrush.OnFrame();
  EXPECT_EQ(Applied.size(), 2u);
}

// ---- on the painted sheet ----

TEST_F(StrokeTest, ThePreviewModeShowsOnlyTheLatestImprint) {
  Sheet(576);  // 4 x 4 texels per face
  PenMode = 6;
  PenRadius = 300;  // outside the radius modes the pen's footprint has the set radius
  PenDepth = 0.5f;
  Frame(pen, 700, 700, 300);
  LayerTexel* first = TexelAt(700, 700);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(DisplacementNear(700, 700).norm(), 0.0f);
  EXPECT_TRUE(StrokeStarted);
  Frame(pen, 2300, 2300, 300);
  EXPECT_EQ(DisplacementNear(700, 700).norm(), 0.0f) << "the first frame's imprint was put back";
  EXPECT_NE(DisplacementNear(2300, 2300).norm(), 0.0f);
  // A new stroke starts afresh.
  PenPressed = false;
  pen.OnFrame();
  EXPECT_FALSE(StrokeStarted);
  PenMode = 0;
}

TEST_F(StrokeTest, CtrlWithTheDepthChannelOffErasesTheMirroredSidesToo) {
  PolyMesh& m = Sheet(144);  // 2 x 2 texels per face
  m.CurrentLayerID = 1;
  SymmetryMask = 1;
  SymmetryCentre = Vector3D(1500, 0, 0);
  PenDepth = 0.5f;
  // Colour painted first (the depth channel off), then erased with Ctrl, and Shift held: Shift changes
  // nothing in an erasing frame.
  PenChannels[0] = false;
  Frame(pen, 700, 1500, 400);
  ASSERT_GT(TexelAt(700, 1500)->Weight, 0.5f);
  ASSERT_GT(TexelAt(2300, 1500)->Weight, 0.5f);
  // A new stroke: the eraser measures against the painted state.
  VertexSnapshots.Reset();
  m.ClearBackups();
  platform::SetKeyDown(VK_CONTROL, true);
  platform::SetKeyDown(VK_SHIFT, true);
  Frame(pen, 700, 1500, 400);
  EXPECT_LT(TexelAt(700, 1500)->Weight, 0.05f);
  EXPECT_LT(TexelAt(2300, 1500)->Weight, 0.05f);
  EXPECT_EQ(PenDepth, 0.5f);
  PenChannels[0] = true;
  SymmetryMask = 0;
}

TEST_F(StrokeTest, AreaWithShiftSmoothsOtherwiseDrawsEvenForTheAirbrush) {
  Record();
  SymmetryMask = 1;
  MarkCopies();
  platform::SetKeyDown(VK_SHIFT, true);
  airbrush.ApplyToArea(10, 10, 30, 30);
  ASSERT_EQ(Applied.size(), 2u);
  EXPECT_EQ(Applied[0].Kind, 0);
  EXPECT_TRUE(pen_test::SameBits(Applied[1].Point, Vector3D(100, 0, 0)));
  EXPECT_TRUE(pen_test::SameBits(PenPoint, Vector3D(1, 2, 3)));
  SymmetryMask = 0;

  // Without Shift the drawing texel function paints the area, additive tool or not, with Ctrl's depth.
  Applied.clear();
  platform::SetKeyDown(VK_SHIFT, false);
  PolyMesh& m = Sheet(144);
  AreaMaskValueAt = [](float, float) { return 1.0f; };
  PenCurRadius = 300;  // the area's depth scale: the pen radius on the model
  PenDepth = 0.5f;
  platform::SetKeyDown(VK_CONTROL, true);
  airbrush.ApplyToArea(0, 0, 100, 100);
  AreaMaskValueAt = nullptr;
  EXPECT_TRUE(Applied.empty());
  EXPECT_EQ(PenDepth, 0.5f);
  int painted = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    if (FaceLayerRecord* l = m.GetFaceCurrentLayerData(f, false))
      if (DisplacementAt(m.FaceRecords[f], *l, 0).z * BaseNormalAt(m.FaceRecords[f], 0).z < 0) ++painted;  // dug in
  EXPECT_GT(painted, 0);
}

// ---- the eraser ----

class EraserTexelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPenState();
    CurrentPen = &pen;
    ERASE_DEGREE = 1.0f;
  }
  void TearDown() override {
    ResetPenState();
    ERASE_DEGREE = 1.0f;
  }
  BasicPenShape pen;  // height 1 over the whole footprint
};

constexpr uint32_t kPainted = 0xC8112233;  // specular 0xC8 over a colour

TEST_F(EraserTexelTest, ChannelsLayerMaskAndFootprint) {
  struct Case {
    const char* what;
    bool depth, colour, specular;
    int32_t layer;
    float freeze, u, degree;
    // Expected afterwards.
    float weight;
    uint32_t specularByte;
    float displacement;
    float g;
  };
  const Case cases[] = {
      {"defaults at the centre", true, true, false, 1, 0, 0, 1, 0, 0xC8, 0, 1},
      {"colour off: specular erased", true, false, false, 1, 0, 0, 1, 0.8f, 0, 0, 1},
      {"colour and specular", false, true, true, 1, 0, 0, 1, 0, 0, 2, 1},
      {"everything off but colour-off rule", false, false, false, 1, 0, 0, 1, 0.8f, 0, 2, 1},
      {"first layer keeps its depth", true, true, false, 0, 0, 0, 1, 0, 0xC8, 2, 1},
      {"frozen sample untouched", true, true, true, 1, 1, 0, 1, 0.8f, 0xC8, 2, 0},
      {"outside the footprint", true, true, true, 1, 0, 1, 1, 0.8f, 0xC8, 2, 0},
      {"half strength", true, true, true, 1, 0, 0, 0.5f, 0.3f, 0x64, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PenChannels[0] = c.depth;
    PenChannels[1] = c.colour;
    PenChannels[3] = c.specular;
    ERASE_DEGREE = c.degree;
    OneLayerInfo layer;
    layer.LayerID = c.layer;
    SurfaceSample sample;
    float freeze = c.freeze;
    LayerTexel texel, backup;
    texel.Displacement = backup.Displacement = Vector3D(0, 0, 2);
    texel.Color = backup.Color = kPainted;
    texel.Weight = backup.Weight = 0.8f;
    StrokeTarget t;
    t.Sample = &sample;
    t.Freeze = &freeze;
    t.Texel = &texel;
    t.BaseTexel = &backup;
    t.Layer = &layer;
    t.PenU = c.u;
    EXPECT_FLOAT_EQ(EraserTexel(1000, &t, 0.5f, 0.5f), c.g);
    EXPECT_NEAR(texel.Weight, c.weight, 1e-6f);
    EXPECT_EQ(texel.Color >> 24, c.specularByte);
    EXPECT_EQ(texel.Color & 0xFFFFFF, kPainted & 0xFFFFFF) << "the colour bytes stay";
    EXPECT_NEAR(texel.Displacement.z, c.displacement, 1e-6f);
  }
}

TEST_F(EraserTexelTest, PassesMeasureAgainstTheBackupAndNeverAddPaint) {
  PenChannels[3] = true;
  ERASE_DEGREE = 0.25f;
  OneLayerInfo layer;
  layer.LayerID = 2;
  SurfaceSample sample;
  LayerTexel texel, backup;
  backup.Weight = 0.8f;
  backup.Color = 0x80000000;
  backup.Displacement = Vector3D(4, 0, 0);
  texel = backup;
  StrokeTarget t;
  t.Sample = &sample;
  t.Texel = &texel;
  t.BaseTexel = &backup;
  t.Layer = &layer;
  for (int pass = 0; pass < 5; ++pass) EraserTexel(1, &t, 1, 1);  // the pen held still: one frame's worth
  EXPECT_NEAR(texel.Weight, 0.55f, 1e-6f);
  EXPECT_EQ(texel.Color >> 24, 0x60u);
  EXPECT_NEAR(texel.Displacement.x, 3.0f, 1e-6f);
  // A texel already below what this pass would leave keeps its value; the point weight b / a scales g.
  texel.Weight = 0.1f;
  EXPECT_FLOAT_EQ(EraserTexel(1, &t, 2, 1), 0.5f);
  EXPECT_EQ(texel.Weight, 0.1f);
}

TEST(EraserTool, RegistrationKeysAndIcon) {
  EraserTool& e = EraserTool::Instance;
  EXPECT_EQ(FindToolByName("EraserTool"), &e);
  EXPECT_EQ(e.GetOrder(), 8.0f);
  EXPECT_EQ(e.GetIcon().Index, 45);
  EXPECT_STREQ(e.GetNameKey(), "ERASER_TOOL");
  EXPECT_STREQ(e.GetHintKey(), "ERASER_TOOL_HINT");
  EXPECT_STREQ(e.GetWorkHintKey(), "ERASER_TOOL_WORK_HINT");
  EXPECT_FALSE(e.OnHotKey('E'));
  EXPECT_FALSE(e.IsActive());
  SelectToolByName("EraserTool");
  EXPECT_EQ(GetCurrentTool(), &e);
  e.Deactivate();
}

TEST(EraserTool, PenControlsEndWithTheEraseDegreeSlider) {
  static std::vector<std::string> rows;
  rows.clear();
  ToolPanelHooks saved = ToolPanelServices;
  ToolPanelServices = ToolPanelHooks();
  ToolPanelServices.AddRadiusSliders = [] { rows.push_back("radius"); };
  ToolPanelServices.AddDepthSliders = [] { rows.push_back("depth"); };
  ToolPanelServices.AddPenToggleButton = [](int c) { rows.push_back("toggle " + std::to_string(c)); };
  ToolPanelServices.AddSliderHeader = [](const char* key) { rows.push_back(std::string("header ") + key); };
  ToolPanelServices.AddPanelSlider = [](const char* label, const char* hint, int width, float* value, float lo,
                                        float hi) {
    EXPECT_EQ(value, &ERASE_DEGREE);
    rows.push_back(std::string("slider ") + label + " " + hint + " " + std::to_string(width) + " " +
                   std::to_string(int(lo)) + ".." + std::to_string(int(hi)));
  };
  EraserTool::Instance.AddPenControls();
  ToolPanelServices = saved;
  EXPECT_EQ(rows, (std::vector<std::string>{"radius", "toggle 0", "toggle 1", "toggle 2", "header ERASE_DEGREE",
                                            "slider ERASE_DEGREE ERASE_DEGREE_HINT 200 0..1"}));
}

}  // namespace
