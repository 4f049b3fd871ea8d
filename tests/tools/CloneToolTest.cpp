// The clone tool: the screen mapping of every mode, placing the anchor, centre and mirror line, the member
// groups, the per-texel copy from the screen store, and a stroke on the painted sheet copying one half of
// it onto the other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app_services/TexImage.h"
#include "model/ModelDescriptions.h"
#include "model/ModelRecords.h"
#include "model/PixStorage.h"
#include "tool_framework/PenShapes.h"
#include "simple_widgets/SimpleWidgets.h"
#include "platform/win/KeyState.h"
#include "tool_framework/AreaSelection.h"
#include "tools/CloneTool.h"
#include "painting/PaintingServices.h"
#include "tools/PenFixtures.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/StandardPenSettings.h"

using pen_test::PenStateTest;

namespace {

// Answers the same height wherever it is asked, so the strength of a copy in these tests does not
// depend on where the texel lies under the pen.
class HalfPen : public BasicPenShape {
 public:
  float Height = 0.5f;
  float GetHeight(float, float) override { return Height; }
};

// The clone settings and state reset around each test.
class CloneState : public PenStateTest {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    InstallPaintingServices();
    ResetCloneTool();
    ResetAreaSelection();
    platform::ClearKeyState();
    CurrentPen = nullptr;
    CtrlHeld = AltHeld = false;
    // No region left over from another test: a stroke frame applies to whatever was collected last.
    RegionPoints.Free();
    RegionVertices.Free();
    RegionFaces.Free();
  }
  // CloneStorage is global and keeps the address of the model a test gave it, so the pointer is
  // cleared before the base fixture is torn down.
  void TearDown() override {
    CtrlHeld = AltHeld = false;
    PenPressed = false;
    platform::ClearKeyState();
    ResetAreaSelection();
    ResetCloneTool();
    CloneStorage.Model = nullptr;
    PenStateTest::TearDown();
  }
};

using CloneMapping = CloneState;

// The turned rows rotate the offset from the centre. For (60, 65) about (50, 60) the offset (10,
// 5) becomes (-5, 10) with CCW set, giving (45, 70), and (5, -10) without it, giving (55, 50). A
// sixth of a turn takes (10, 0) to (10 cos 60, 10 sin 60) = (5, 8.66).
TEST_F(CloneMapping, CloneSourcePointTable) {
  struct Case {
    const char* what;
    int32_t type;
    float dx, dy;       // translation
    float cx, cy;       // centre
    int32_t sectors;
    bool ccw;
    bool symmetryCopy;  // SymmetryCopyActive
    float x, y;         // the painted point
    float sx, sy;       // its source
  } cases[] = {
      {"translate", 0, 100, 0, 0, 0, 4, true, false, 10, 20, 110, 20},
      {"translate up", 0, 0, -5000, 0, 0, 4, true, false, 10, 20, 10, -4980},
      {"invert: the centre is its own source", 2, 0, 0, 50, 60, 4, true, false, 50, 60, 50, 60},
      {"invert", 2, 0, 0, 50, 60, 4, true, false, 60, 65, 40, 55},
      {"quarter turn", 3, 0, 0, 50, 60, 4, true, false, 60, 65, 45, 70},
      {"quarter turn back", 3, 0, 0, 50, 60, 4, false, false, 60, 65, 55, 50},
      {"sixth of a turn", 3, 0, 0, 0, 0, 6, true, false, 10, 0, 5, 8.6602540f},
      {"quarter turn again after the sixth", 3, 0, 0, 0, 0, 4, true, false, 10, 0, 0, 10},
      {"a sector count of 0 from a damaged file turns by half", 3, 0, 0, 50, 60, 0, true, false, 60, 65, 40, 55},
      {"symmetry copy: the point itself", 0, 100, 0, 0, 0, 4, true, true, 10, 20, 10, 20},
      {"symmetry copy in sector mode", 3, 0, 0, 50, 60, 4, true, true, 60, 65, 60, 65},
  };
  // The rows share the same globals and their order matters: the quarter turn after the sixth
  // fails if a rotation worked out for 6 sectors is still in use when NumSectors is back at 4, as
  // it would give (5, 8.66) instead of (0, 10).
  for (const Case& c : cases) {
    CloneTool::CloneType = c.type;
    CloneTool::Dx = c.dx;
    CloneTool::Dy = c.dy;
    CloneTool::SymmCx = c.cx;
    CloneTool::SymmCy = c.cy;
    CloneTool::NumSectors = c.sectors;
    CloneTool::CCW = c.ccw;
    // Set by hand because no frame runs here; in use the tool's frame derives it from the symmetry
    // mask and SymmetryCopyMode.
    SymmetryCopyActive = c.symmetryCopy;
    const Vector2D s = CloneSourcePoint(c.x, c.y);
    EXPECT_NEAR(s.x, c.sx, 1e-4f) << c.what;
    EXPECT_NEAR(s.y, c.sy, 1e-4f) << c.what;
  }
}

TEST_F(CloneMapping, MirrorLineFromAPointRightOfTheCentreIsVertical) {
  CloneTool::CloneType = 1;
  CloneSetAnchor(50, 60);
  EXPECT_EQ(CloneTool::SymmCx, 50.0f);
  EXPECT_EQ(CloneTool::SymmCy, 60.0f);
  CloneSetSecond(80, 60);
  // The axis is perpendicular to the step from the centre to the second point: (30, 0) becomes the
  // unit vector (0, -1). Its sign has no effect on a reflection, but it is pinned here together
  // with the direction.
  EXPECT_NEAR(CloneMirrorAxis.x, 0.0f, 1e-7f);
  EXPECT_NEAR(CloneMirrorAxis.y, -1.0f, 1e-7f);
  Vector2D s = CloneSourcePoint(60, 60);
  EXPECT_NEAR(s.x, 40.0f, 1e-5f) << "10 pixels right copies from 10 pixels left";
  EXPECT_NEAR(s.y, 60.0f, 1e-5f);
  s = CloneSourcePoint(50, 90);
  EXPECT_NEAR(s.x, 50.0f, 1e-5f) << "points on the line are their own source";
  EXPECT_NEAR(s.y, 90.0f, 1e-5f);

  // A diagonal line: (x, y) about the line through C at 45 degrees swaps the offsets.
  CloneSetSecond(60, 50);
  // The second point is (10, -10) from the centre, so the line runs along (1, 1). The offset (10,
  // 5) of the painted point becomes (5, 10), which gives the source (55, 70).
  s = CloneSourcePoint(60, 65);
  EXPECT_NEAR(s.x, 55.0f, 1e-4f);
  EXPECT_NEAR(s.y, 70.0f, 1e-4f);

  // The second point on the centre leaves no line: every point is its own source.
  CloneSetSecond(50, 60);
  // Exact zeros are expected because a step of length 0 cannot be normalised without producing
  // NaN. The mapping has to treat the zero axis as a case of its own: the plain reflection formula
  // would negate the offset (20, -40) and give (30, 100) instead of (70, 20).
  EXPECT_EQ(CloneMirrorAxis.x, 0.0f);
  EXPECT_EQ(CloneMirrorAxis.y, 0.0f);
  s = CloneSourcePoint(70, 20);
  EXPECT_EQ(s.x, 70.0f);
  EXPECT_EQ(s.y, 20.0f);

  // The getters answer by mode alone. The axis is still (0, 0) from the step above and
  // CloneGetMirrorAxis returns true all the same, so a caller must cope with an axis that has no
  // direction.
  Vector2D centre, axis;
  EXPECT_TRUE(CloneGetCentre(centre));
  EXPECT_TRUE(CloneGetMirrorAxis(axis));
  CloneTool::CloneType = 0;
  EXPECT_FALSE(CloneGetCentre(centre));
  EXPECT_FALSE(CloneGetMirrorAxis(axis));
  CloneTool::CloneType = 3;
  EXPECT_TRUE(CloneGetCentre(centre));
  EXPECT_FALSE(CloneGetMirrorAxis(axis));
}

// The translation is the anchor minus the second point, (30 - 70, 40 - 90) = (-40, -50), and the
// mapping adds it to the painted point. The second point therefore copies exactly from the anchor.
TEST_F(CloneMapping, TranslationFromTheAnchorToTheSecondPoint) {
  CloneSetAnchor(30, 40);
  EXPECT_EQ(CloneAnchor.x, 30.0f);
  EXPECT_EQ(CloneTool::SymmCx, 0.0f) << "translate mode leaves the centre";
  CloneSetSecond(70, 90);
  EXPECT_EQ(CloneTool::Dx, -40.0f);
  EXPECT_EQ(CloneTool::Dy, -50.0f);
  const Vector2D s = CloneSourcePoint(70, 90);
  EXPECT_EQ(s.x, 30.0f);
  EXPECT_EQ(s.y, 40.0f);
  // Were the second point still used here, Dx would become 30 - 5 = 25.
  CloneTool::CloneType = 2;
  CloneSetSecond(5, 5);
  EXPECT_EQ(CloneTool::Dx, -40.0f) << "the second point means nothing in invert mode";
}

// A frame of the tool with the cursor at (x, y).
void Frame(float x, float y, bool left, bool ctrl) {
  // OnFrame takes the cursor, the button and the Ctrl flag from global state, so all three are set
  // before the call. The position is cut to whole pixels. AltHeld is left as it is, so a test sets
  // it beforehand.
  platform::SetCursorPos(int(x), int(y));
  PenPressed = left;
  CtrlHeld = ctrl;
  CloneTool::Instance.OnFrame();
}

// Walks through one placement in order, each frame building on the state the last one left. After
// the reset the placement is pending with the anchor at the origin, which is why the first frame
// at (10, 10) already gives 0 - 10 = -10.
TEST_F(CloneMapping, CtrlClickSetsTheAnchorAndTheNextClickFixesTheTranslation) {
  Frame(10, 10, false, false);
  EXPECT_EQ(CloneTool::Dx, -10.0f) << "before the first click the source follows from (0, 0)";
  EXPECT_EQ(CloneTool::Dy, -10.0f);
  // An area shape under way must not swallow the Ctrl click: the anchor is placed even with an
  // area mode on, and the shape is cancelled.
  AreaMode = 1;
  AreaInProgress = true;
  Frame(30, 40, true, true);  // Ctrl + click: the anchor; the area shape is dropped
  EXPECT_EQ(CloneAnchor.x, 30.0f);
  EXPECT_EQ(CloneAnchor.y, 40.0f);
  EXPECT_TRUE(CloneAnchorPending);
  EXPECT_FALSE(AreaInProgress);
  AreaMode = 0;
  Frame(70, 90, false, false);  // Ctrl released: the second point follows the cursor
  EXPECT_EQ(CloneTool::Dx, -40.0f);
  EXPECT_EQ(CloneTool::Dy, -50.0f);
  // The frame of the click still takes its own cursor position before the translation is fixed: 30
  // - 75 = -45, not the -40 of the move before it.
  Frame(75, 95, true, false);  // the click fixes it
  EXPECT_FALSE(CloneAnchorPending);
  EXPECT_EQ(CloneTool::Dx, -45.0f);
  EXPECT_EQ(CloneTool::Dy, -55.0f);
  Frame(20, 20, false, false);  // later moves keep it
  EXPECT_EQ(CloneTool::Dx, -45.0f);
  // Alt wins over Ctrl: without it this frame would move the anchor to (90, 90) and make the
  // placement pending again.
  AltHeld = true;
  Frame(90, 90, true, true);  // Alt: nothing is placed
  EXPECT_EQ(CloneAnchor.x, 30.0f);
  EXPECT_FALSE(CloneAnchorPending);
}

// Comparing the rows gives the bits: 2 shows SymmetryCopyMode, 4 CloneType, 8 the translation, 16
// the centre, and 32 the sector count and direction; 1 is set in each row and adds no name. Sector
// mode without symmetry is thus 1 + 4 + 16 + 32 = 53. Mirror mode uses a centre but shows no
// fields for it.
TEST_F(CloneMapping, MemberGroupsFollowTheModeAndTheSymmetry) {
  struct Case {
    int32_t symmetryMask;
    bool copyMode;
    int32_t type;
    uint32_t mask;
    std::vector<std::string> shown;
  } cases[] = {
      {0, false, 0, 1 + 4 + 8, {"CloneType", "Dx", "Dy"}},
      {0, false, 1, 1 + 4, {"CloneType"}},
      {0, false, 2, 1 + 4 + 16, {"CloneType", "SymmCx", "SymmCy"}},
      {0, false, 3, 1 + 4 + 16 + 32, {"CloneType", "SymmCx", "SymmCy", "NumSectors", "CCW"}},
      {1, false, 1, 1 + 2 + 4, {"CloneType", "SymmetryCopyMode"}},
      {4, true, 3, 1 + 2, {"SymmetryCopyMode"}},
      // The copy mode left on without a symmetry does not hide the mode that applies.
      {0, true, 0, 1 + 4 + 8, {"CloneType", "Dx", "Dy"}},
  };
  CloneTool& tool = CloneTool::Instance;
  // One registration serves all rows: the count and the indexed access are filtered by the current
  // mask at each call, so the indices of the members shift when the mode changes.
  tool.RegisterMembers();
  for (const Case& c : cases) {
    SymmetryMask = c.symmetryMask;
    CloneTool::SymmetryCopyMode = c.copyMode;
    CloneTool::CloneType = c.type;
    EXPECT_EQ(tool.GetMemberMask(), c.mask) << c.symmetryMask << " " << c.copyMode << " " << c.type;
    std::vector<std::string> shown;
    for (int i = 0; i < tool.GetAmountOfElements(); ++i) shown.push_back(tool.GetMemberAt(i)->Name);
    EXPECT_EQ(shown, c.shown) << c.symmetryMask << " " << c.copyMode << " " << c.type;
  }
  // CloneState's own teardown does not touch the mask, so the test puts it back itself.
  SymmetryMask = 0;
}

// CreateToolPanel is a plain function pointer, so the lambda put in its place cannot capture
// anything; the calls are recorded at namespace scope instead.
std::vector<std::string> PanelCalls;

TEST_F(CloneMapping, PanelIsRebuiltWhenTheShownGroupsChange) {
  // The hooks, the panel pointer and the panel creator are shared by the whole process. The checks
  // below are EXPECT and not ASSERT, so a failed one still reaches the lines that put them back.
  const ToolPanelHooks savedHooks = ToolPanelServices;
  BaseWidget* const savedPanel = ToolParamsPanel;
  void (*const savedCreate)(const char*, BaseClass*) = CreateToolPanel;
  PanelCalls.clear();
  ToolPanelServices.AddRadiusSliders = [] { PanelCalls.push_back("radius"); };
  ToolPanelServices.AddPenToggleButton = [](int channel) { PanelCalls.push_back("toggle " + std::to_string(channel)); };
  CreateToolPanel = [](const char* title, BaseClass* object) {
    PanelCalls.push_back(std::string("panel ") + title + " " + object->GetClassName());
  };
  CloneTool& tool = CloneTool::Instance;
  tool.AddPenControls();
  EXPECT_EQ(PanelCalls, (std::vector<std::string>{"radius", "toggle 0", "toggle 1", "toggle 2"}));

  BaseWidget panel;
  ToolParamsPanel = &panel;
  tool.Activate();
  // Drops the four pen control entries and anything Activate may have recorded, so that only calls
  // made by the frames are counted.
  PanelCalls.clear();
  Frame(10, 10, false, false);  // the first frame builds the panel for its mask
  Frame(10, 10, false, false);  // same mask: nothing
  // The mask goes from 1 + 4 + 8 = 13 to 1 + 4 = 5, which is what causes the second build; three
  // frames therefore give two entries.
  CloneTool::CloneType = 1;
  Frame(10, 10, false, false);  // mirror mode: the rows change
  EXPECT_EQ(PanelCalls, (std::vector<std::string>{"panel CLONE_TOOL CloneTool", "panel CLONE_TOOL CloneTool"}));
  tool.Deactivate();
  // The pointer refers to a local widget and must be replaced before that widget goes out of
  // scope.
  ToolParamsPanel = savedPanel;
  CreateToolPanel = savedCreate;
  ToolPanelServices = savedHooks;
}

// Runs without a fixture on the shared instance. The work hint follows SymmetryCopyActive, the
// state in effect, so the test sets that flag directly and leaves it false.
TEST(CloneToolAnswers, ListPlaceAndCursor) {
  CloneTool& tool = CloneTool::Instance;
  EXPECT_EQ(FindToolByName("CloneTool"), &tool);
  EXPECT_STREQ(tool.GetClassName(), "CloneTool");
  EXPECT_EQ(tool.GetOrder(), 5.0f);
  EXPECT_EQ(tool.GetIcon().Index, 40);
  EXPECT_STREQ(tool.GetHintKey(), "CLONE_TOOL_HINT");
  EXPECT_TRUE(tool.CursorShowsPenPreview());
  EXPECT_TRUE(tool.CursorShowsDepthProfile());
  EXPECT_FALSE(tool.CursorShowsMaterial());
  EXPECT_FALSE(tool.UsesStrips());
  EXPECT_FALSE(tool.UsesMaterials());
  EXPECT_FALSE(tool.OnKey('C'));
  SymmetryCopyActive = true;
  EXPECT_STREQ(tool.GetWorkHintKey(), "CLONE_SYMM_TOOL_WORK_HINT");
  SymmetryCopyActive = false;
  EXPECT_STREQ(tool.GetWorkHintKey(), "CLONE_TOOL_WORK_HINT");
  // New hands over a separate object that the caller owns, unlike the static Instance used above.
  BaseClass* made = tool.New();
  EXPECT_STREQ(made->GetClassName(), "CloneTool");
  delete made;
}

// ---- the per-texel copy ----

// One texel at the model origin, which the identity projection puts at screen (50, 50); the store holds
// the source texel at (60, 50), ten pixels to the right.
class ClonePenTexelTest : public CloneState {
 protected:
  void SetUp() override {
    CloneState::SetUp();
    PenModel = &model;  // ViewScale 1, no faces
    CloneStorage.Model = &model;
    CloneStorage.Projector.Set(Matrix4D::identity, 1.0f, 100, 100);
    // All four texels of a 2 x 2 block get the same values, so a read that blends (60, 50) with
    // its right and lower neighbours still returns exactly these numbers.
    for (uint32_t y = 50; y <= 51; ++y)
      for (uint32_t x = 60; x <= 61; ++x) {
        StoredTexel* t = CloneStorage.TileAt(x, y);
        t->Height = 0.3f;
        t->Depth = 0.5f;
        t->Color[0] = 10, t->Color[1] = 20, t->Color[2] = 30, t->Color[3] = 40;
        t->Weight = 0.8f;
      }
    (*CloneStorage.Tiles.Find(UniKey2<>(1, 1)))->Filled = true;
    CloneTool::Dx = 10;
    CloneTool::Dy = 0;
    CloneAnchorPending = false;
    sample.Pos = Vector3D(0, 0, 0);
    sample.Normal = Vector3D(0, 0, -1);  // and so the base normal (the sample has no face)
    layer.LayerID = 1;
    target.Sample = &sample;
    target.Freeze = &freeze;
    target.Texel = &texel;
    // The saved and the present texel are one object here, so a copy changes both. Start() has to
    // run before each call that expects the original state.
    target.BaseTexel = &texel;
    target.Layer = &layer;
  }
  void Start() {
    // A relief of 0.1: the sample normal is (0, 0, -1), so raising the surface means a negative z.
    texel.Displacement = Vector3D(0, 0, -0.1f);
    texel.Color = Vector4DToColor(Vector4D(110, 120, 130, 140));
    texel.Weight = 0.4f;
  }

  SurfaceSample sample;
  float freeze = 0.0f;  // the sample's freeze value
  LayerTexel texel;
  OneLayerInfo layer;
  StrokeTarget target;
};

// The share copied is the pen height times (1 - freeze). At 0.5 the relief goes from 0.1 half way
// to 0.3 = 0.2, blue from 110 half way to 10 = 60, and the weight from 0.4 half way to 0.8 = 0.6.
// Half pen and half frozen therefore expect the same numbers.
TEST_F(ClonePenTexelTest, CopiesTheChosenChannelsWeightedByPenAndFreeze) {
  HalfPen half;
  struct Case {
    const char* what;
    bool halfPen;
    float freeze;
    int32_t layerId;
    bool depth, colour, specular;
    // The share that was applied, returned even where a channel is skipped: the base layer row
    // keeps its relief and still returns 1.
    float result;
    float relief;          // along the normal
    Vector4D colourAfter;  // blue, green, red, specular
    // The weight moves towards the source's when colour or specular is copied; with relief alone
    // it stays at 0.4.
    float weight;
  } cases[] = {
      {"all channels", false, 0, 1, true, true, true, 1, 0.3f, {10, 20, 30, 40}, 0.8f},
      {"default channels keep the specular byte", false, 0, 1, true, true, false, 1, 0.3f, {10, 20, 30, 140}, 0.8f},
      {"half pen", true, 0, 1, true, true, true, 0.5f, 0.2f, {60, 70, 80, 90}, 0.6f},
      {"half frozen", false, 0.5f, 1, true, true, true, 0.5f, 0.2f, {60, 70, 80, 90}, 0.6f},
      {"frozen", false, 1, 1, true, true, true, 0, 0.1f, {110, 120, 130, 140}, 0.4f},
      {"specular only", false, 0, 1, false, false, true, 1, 0.1f, {110, 120, 130, 40}, 0.8f},
      {"colour only", false, 0, 1, false, true, false, 1, 0.1f, {10, 20, 30, 140}, 0.8f},
      {"no relief on the base layer", false, 0, 0, true, true, false, 1, 0.1f, {10, 20, 30, 140}, 0.8f},
      {"relief only", false, 0, 1, true, false, false, 1, 0.3f, {110, 120, 130, 140}, 0.4f},
  };
  for (const Case& c : cases) {
    CurrentPen = c.halfPen ? &half : nullptr;
    freeze = c.freeze;
    layer.LayerID = c.layerId;
    PenChannels[0] = c.depth;
    PenChannels[1] = c.colour;
    PenChannels[3] = c.specular;
    Start();
    // The first argument is deliberately far from 1: the results stay between 0 and 1, so it must
    // not scale the copy.
    EXPECT_NEAR(ClonePenTexel(123.0f, &target, 1, 1), c.result, 1e-6f) << c.what;
    EXPECT_NEAR(-texel.Displacement.z, c.relief, 1e-6f) << c.what;
    const Vector4D after = ColorToVector4D(texel.Color);
    EXPECT_EQ(after.x, c.colourAfter.x) << c.what;
    EXPECT_EQ(after.y, c.colourAfter.y) << c.what;
    EXPECT_EQ(after.z, c.colourAfter.z) << c.what;
    EXPECT_EQ(after.w, c.colourAfter.w) << c.what;
    EXPECT_NEAR(texel.Weight, c.weight, 1e-6f) << c.what;
  }
}

TEST_F(ClonePenTexelTest, OutsideThePenOrFromNoPixelNothingIsCopied) {
  Start();
  const uint32_t colour = texel.Color;
  // 0.8 squared plus 0.6 squared is 1, a point on the rim of the unit circle, which already counts
  // as outside the pen.
  target.PenU = 0.8f;
  target.PenV = 0.6f;
  EXPECT_EQ(ClonePenTexel(1, &target, 1, 1), 0.0f);
  // Back to the pen's centre, so that the zeros below can come only from the source position.
  target.PenU = target.PenV = 0;
  // A value this large does not fit an integer, and converting it would be undefined behaviour, so
  // the range has to be tested while the coordinate is still a float.
  CloneTool::Dx = 1e30f;  // read from a damaged settings file
  EXPECT_EQ(ClonePenTexel(1, &target, 1, 1), 0.0f);
  // Every ordered comparison with NaN is false, so a check that only rejects values below or above
  // the limits would let it through.
  CloneTool::Dx = std::nanf("");
  EXPECT_EQ(ClonePenTexel(1, &target, 1, 1), 0.0f);
  EXPECT_EQ(texel.Color, colour);
  EXPECT_EQ(texel.Weight, 0.4f);
}

// ---- a stroke on the painted sheet ----

class CloneStrokeTest : public CloneState {
 protected:
  void SetUp() override {
    CloneState::SetUp();
    model_test::BuildPaintedSheet(model, 2, 2, 256);
    model.ViewScale = 1000.0f;
    model.RebuildCells();
    PenModel = &model;
    CloneStorage.Model = &model;
    InvisibleLayerWarning = [] {};
    PenViewDir = Vector3D(0, 0, 1);
    PenNormal = Vector3D(0, 0, -1);
    // World (0..2000) onto the 100 x 100 viewport: pixel x = X / 20, pixel y = 100 - Y / 20; the sheet at
    // depth 0.5, in front of the camera (the store skips faces at or behind depth 0).
    Matrix4D wvp = Matrix4D::identity;
    // Points are row vectors, so the translation sits in row 3. World x = 500 gives 0.5 - 1 =
    // -0.5, a quarter of the way across the viewport, which is pixel 25.
    wvp.m[0][0] = wvp.m[1][1] = wvp.m[2][2] = 0.001f;
    wvp.m[3][0] = wvp.m[3][1] = -1.0f;
    wvp.m[3][2] = 0.5f;
    rs.WorldViewProj = wvp;
    // The left half red, the right half blue.
    ForEachTexel([](const SurfaceSample& s, const Vector3D& world, LayerTexel& t) {
      (void)s;
      t.Color = world.x < 1000.0f ? 0x00FF0000u : 0x000000FFu;
      t.Weight = 1.0f;
    });
    // The loop above wrote straight into the layer texels, so each face is composed again to bring
    // its combined result up to date with the new colours.
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) model.ComposeFaceLayers(f);
  }
  // The snapshots and backups made by a stroke belong to this model and are dropped before the
  // base fixture goes.
  void TearDown() override {
    VertexSnapshots.Reset();
    model.ClearBackups();
    InvisibleLayerWarning = nullptr;
    CloneState::TearDown();
  }
  // Sample j and texel j describe the same grid point, and the position is scaled by ViewScale
  // into world units. A failed ASSERT leaves only this helper and not the test, so callers count
  // the texels they visited to prove that the checks ran.
  template <class F>
  void ForEachTexel(F f) {
    for (int32_t face = 0; face < model.FaceRecords.GetAmount(); ++face) {
      FaceRecord& fr = model.FaceRecords[face];
      FaceLayerRef* layer = model.GetFaceCurrentLayerData(face, true);
      ASSERT_NE(layer, nullptr);
      for (int32_t j = 0; j < fr.GridW * fr.GridH; ++j)
        f(fr.Samples[j], fr.Samples[j].Pos * model.ViewScale, layer->Texels[j]);
    }
  }
  void PenAt(float x, float y, float r) {
    CursorAt(x, y);
    UpdatePenHit(&model, r);
  }
};

TEST_F(CloneStrokeTest, ATranslatedStrokeCopiesTheRightHalfOntoTheLeft) {
  // 50 pixels to the right on screen is 1000 world units to the right on the sheet.
  CloneTool::Dx = 50;
  CloneTool::Dy = 0;
  CloneAnchorPending = false;
  PenRadius = 250;
  PenAt(500, 1000, 250);
  PenAt(500, 1000, 250);
  Vector3D n;
  CollectPenRegion(n);
  ASSERT_GT(RegionFaces.GetAmount(), 0);

  // World (500, 1000) is pixel 500 / 20 = 25 across and 100 - 1000 / 20 = 50 down, so the cursor
  // agrees with the pen hit. The region must be collected before this frame, which applies the
  // copy to it.
  Frame(25, 50, true, false);
  EXPECT_FALSE(HashIsEmpty(CloneStorage.Tiles)) << "the store filled the tiles it was read from";
  EXPECT_EQ(CloneStorage.Projector.Scale, 2.0f);
  int32_t copied = 0, kept = 0;
  ForEachTexel([&](const SurfaceSample&, const Vector3D& world, LayerTexel& t) {
    const float d = world.distance(Vector3D(500, 1000, 0));
    // The pen's radius is 250. Inside 200 the copy must be complete and beyond 300 nothing may
    // change; the ring between is left unchecked because the rim falls there. The sources of the
    // inner disc span x = 1300 to 1700, wholly within the blue half.
    if (d < 200.0f) {
      EXPECT_EQ(t.Color & 0xFFFFFF, 0x0000FFu) << world.x << ", " << world.y;
      ++copied;
    } else if (d > 300.0f) {
      const uint32_t expected = world.x < 1000.0f ? 0xFF0000u : 0x0000FFu;
      EXPECT_EQ(t.Color & 0xFFFFFF, expected) << world.x << ", " << world.y;
      ++kept;
    }
  });
  EXPECT_GT(copied, 0);
  EXPECT_GT(kept, 0);

  // Releasing the button ends the stroke, so the next one reads the screen afresh instead of
  // reusing tiles from before this copy.
  Frame(25, 50, false, false);
  EXPECT_TRUE(HashIsEmpty(CloneStorage.Tiles)) << "the first frame without the button empties the store";
}

TEST_F(CloneStrokeTest, SymmetryCopyModeCopiesTheMirroredSide) {
  // Mirror about x = 1000: the store is taken through the mirrored view, so the red half under the pen
  // takes the blue half's texels; the pen's own copy on the blue half is not painted.
  SymmetryMask = 1;
  // Mirrored about x = 1000, the pen at 500 has its counterpart at 2000 - 500 = 1500, in the
  // middle of the blue half.
  SymmetryCentre = Vector3D(1000, 0, 0);
  CloneTool::SymmetryCopyMode = true;
  CloneTool::Dx = 50;  // not used in the copy mode
  PenRadius = 250;
  PenAt(500, 1000, 250);
  PenAt(500, 1000, 250);
  Vector3D n;
  CollectPenRegion(n);
  Frame(25, 50, true, false);
  EXPECT_TRUE(SymmetryCopyActive);
  int32_t copied = 0;
  ForEachTexel([&](const SurfaceSample&, const Vector3D& world, LayerTexel& t) {
    if (world.distance(Vector3D(500, 1000, 0)) < 200.0f) {
      EXPECT_EQ(t.Color & 0xFFFFFF, 0x0000FFu) << world.x << ", " << world.y;
      ++copied;
    } else if (world.x > 1000.0f) {
      // Blue that stays blue is the proof that the mirrored pen did not paint: its own mirror
      // source is the red half, so it would have left red here.
      EXPECT_EQ(t.Color & 0xFFFFFF, 0x0000FFu) << world.x << ", " << world.y;
    }
  });
  EXPECT_GT(copied, 0);
  EXPECT_NE(std::memcmp(&CloneStorage.Projector.ViewProj, &rs.WorldViewProj, sizeof(Matrix4D)), 0)
      << "the store keeps the mirrored view; the render system has its own back";
  SymmetryMask = 0;
}

TEST_F(CloneStrokeTest, CtrlAltOrAnAreaModeStopsTheStroke) {
  CloneAnchorPending = false;
  PenRadius = 250;
  PenAt(500, 1000, 250);
  PenAt(500, 1000, 250);
  Vector3D n;
  CollectPenRegion(n);
  struct Case {
    bool ctrl, alt;
    int32_t areaMode;
  } cases[] = {{true, false, 0}, {false, true, 0}, {false, false, 1}};
  // The region collected above serves all three rows, since no row may change the sheet. The Ctrl
  // row also places an anchor, so the rows after it start with the placement pending again.
  for (const Case& c : cases) {
    AltHeld = c.alt;
    AreaMode = c.areaMode;
    Frame(25, 50, true, c.ctrl);
    // An empty store shows that the frame stopped before it read any source pixels, not merely
    // that the copy had no visible effect.
    EXPECT_TRUE(HashIsEmpty(CloneStorage.Tiles));
    ForEachTexel([](const SurfaceSample&, const Vector3D& world, LayerTexel& t) {
      EXPECT_EQ(t.Color & 0xFFFFFF, world.x < 1000.0f ? 0xFF0000u : 0x0000FFu);
    });
  }
  AltHeld = false;
  AreaMode = 0;
}

}  // namespace
