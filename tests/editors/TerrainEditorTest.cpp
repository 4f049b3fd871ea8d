// The terrain editor over a recording ground: its members and enumerations, the brush following the
// pointer, the outline it draws (seen through the ground heights it asks for, two per segment), scattering
// templates in "Objects" mode, the buttons and the wheel, the ground command, and what a missing ground,
// a stale template and a huge radius do.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "editors/TerrainEditor.h"
#include "scene/BasicNodes.h"
#include "platform/win/KeyState.h"
#include "engine_root/SceneLibrary.h"
#include "scene/TransformNode.h"
#include "support/NullRenderSystem.h"

namespace {

// Exercises a TerrainEditor through its property map, its mouse handlers and its drawing, with the
// global ground and render system replaced for each test. The ground answers picks and heights by
// simple formulas, so expected positions can be worked out by hand, and it records the height
// queries and rebuild calls. The fixture reads the brush outline from those queries, taking them
// in pairs as segment ends. Templates linked under the editor's group note where they are drawn in
// a list the fixture owns. Tests that need a brush position move the mouse first, and those that
// need the group draw once or add it themselves.
class RecordingGround : public ITerrain {
 public:
  Vector3D& GetNormal(Vector3D& out, float, float) override { return out = Vector3D(0, 0, 1); }
  // A tilted plane, so a height reveals which point was asked for: (100, 200) gives 50 + 50 = 100.
  // Each query is recorded, whoever makes it.
  float GetHeight(float x, float y) override {
    heights.emplace_back(x, y);
    return 0.5f * x + 0.25f * y;
  }
  // A miss leaves out unchanged. On a hit the pixel is scaled by ten, so (10, 20) becomes (100,
  // 200, 7).
  bool PickScreen(int x, int y, Vector3D& out) override {
    if (!hit) return false;
    out = Vector3D(float(x) * 10.0f, float(y) * 10.0f, 7.0f);
    return true;
  }
  // The three rebuild calls note whether a rectangle came with them; null is recorded as "all".
  void ResetBounds(const Rct* r) override { calls.push_back(r ? "bounds rect" : "bounds all"); }
  void InvalidateGeometry(const Rct* r) override { calls.push_back(r ? "geometry rect" : "geometry all"); }
  void InvalidateSurfaces(const Rct* r) override { calls.push_back(r ? "surfaces rect" : "surfaces all"); }

  bool hit = true;
  std::vector<std::pair<float, float>> heights;
  std::vector<std::string> calls;
};

// A template that records the world matrix it is drawn under.
class RecordingModel : public SNode {
 public:
  explicit RecordingModel(std::vector<Vector3D>* drawn) : drawn_(drawn) {}
  void Render() override { drawn_->push_back(WorldTMStack.Top().getTranslation()); }

 private:
  std::vector<Vector3D>* drawn_;
};

class TerrainEditorTest : public ::testing::Test {
 protected:
  // Saves the two globals before replacing them, and clears the key state so that no Alt or Ctrl
  // is left over from another test.
  void SetUp() override {
    RegisterSceneClasses();  // the "ObjectTypes" group is made by its class name
    previousTerrain_ = ActiveTerrain;
    previousRs_ = IRS;
    ActiveTerrain = &ground;
    IRS = &rs;
    platform::ClearKeyState();
  }
  // Puts the globals back while the doubles still exist, which also undoes a test that set
  // ActiveTerrain to null.
  void TearDown() override {
    platform::ClearKeyState();
    ActiveTerrain = previousTerrain_;
    IRS = previousRs_;
  }
  // Templates under the editor's "ObjectTypes" group, found by the first draw.
  void AddTemplates(int n) {
    // The group pointer is null until the editor has drawn once, so drawing comes before linking.
    editor.Render();
    ASSERT_NE(editor.ObjectTypes, nullptr);
    for (int i = 0; i < n; ++i) editor.ObjectTypes->LinkChild(new RecordingModel(&drawn));
  }
  // The outline's segments: the ground heights it asked for, in pairs.
  std::vector<std::pair<Vector3D, Vector3D>> Outline() {
    // Discards earlier queries, such as those made by scattering, so that the pairs belong to this
    // outline alone.
    ground.heights.clear();
    editor.DrawBrush();
    std::vector<std::pair<Vector3D, Vector3D>> segments;
    // Written as i + 1 < size so that an empty list ends the loop at once; size() - 1 would wrap
    // round for an unsigned zero.
    for (size_t i = 0; i + 1 < ground.heights.size(); i += 2)
      segments.emplace_back(Vector3D(ground.heights[i].first, ground.heights[i].second, 0),
                            Vector3D(ground.heights[i + 1].first, ground.heights[i + 1].second, 0));
    EXPECT_EQ(ground.heights.size() % 2, 0u);
    return segments;
  }

  RecordingGround ground;
  NullRenderSystem rs;
  TerrainEditor editor;
  std::vector<Vector3D> drawn;

 private:
  ITerrain* previousTerrain_ = nullptr;
  IRenderSystem* previousRs_ = nullptr;
};

TEST_F(TerrainEditorTest, ExposesDialogsMembersThenItsOwnWithTheirDefaults) {
  // A plain Dialog supplies the inherited members, so the test measures where the editor's own
  // begin instead of fixing a number.
  PropertyMap dialog;
  Dialog plain;
  plain.Expose(&dialog);
  PropertyMap map;
  editor.Expose(&map);
  EXPECT_TRUE(map.IsClassOrBase("Dialog"));
  EXPECT_TRUE(map.IsClassOrBase("TerrainEditor"));
  EXPECT_EQ(editor.GetClassID(), MakeClassTag("TERG"));
  const int first = dialog.GetNMembers();
  // A null text means that the value is not compared as text; the numeric defaults are checked as
  // floats further down.
  struct Row {
    const char* name;
    const char* type;
    const char* text;
  };
  const Row rows[] = {
      {"PerlinShiftX", "float", nullptr},  {"PerlinShiftY", "float", nullptr},
      {"PerlinScaleX", "float", nullptr},  {"PerlinScaleY", "float", nullptr},
      {"HeightShift", "float", nullptr},   {"HeightScale", "float", nullptr},
      {"ZeroGroundLevel", "float", nullptr}, {"BrushRadius", "float", nullptr},
      {"BrushColor", "color", nullptr},    {"BrushForm", "enum_BrushForm", "Square"},
      {"BrushDecay", "float", nullptr},    {"BrushRotation", "float", nullptr},
      {"BrushPosX", "float", nullptr},     {"BrushPosY", "float", nullptr},
      {"BrushPosZ", "float", nullptr},     {"EditMode", "enum_TerrainEditMode", "Trees"},
      {"DisturbPerlin", "method", nullptr}, {"ResetGround", "method", nullptr},
      {"FlattenValleys", "method", nullptr}, {"AccentSlopes", "method", nullptr},
  };
  // Guards the indexing below: the inherited members followed by exactly the listed rows.
  ASSERT_EQ(map.GetNMembers(), first + int(std::size(rows)));
  for (int i = 0; i < first; ++i) EXPECT_EQ(map.GetMember(i)->name, dialog.GetMember(i)->name);
  for (size_t i = 0; i < std::size(rows); ++i) {
    ClassMember* m = map.GetMember(first + int(i));
    EXPECT_EQ(m->name, rows[i].name);
    EXPECT_EQ(m->typeName, rows[i].type) << rows[i].name;
    if (!rows[i].text) continue;
    char text[32] = {};
    ASSERT_TRUE(m->ToString(&editor, text, sizeof text));
    EXPECT_STREQ(text, rows[i].text);
  }
  // Runs parallel to the member pointers below, so a value at index i belongs to the pointer at
  // index i. BrushRadius, for example, is eighth in both and defaults to 500.
  const float floats[] = {17.0f, 80.0f, 0.001f, 0.001f, 0.0f, 300.0f, 0.0f, 500.0f, 0.01f, 0.0f};
  const float* members[] = {&editor.PerlinShiftX, &editor.PerlinShiftY, &editor.PerlinScaleX, &editor.PerlinScaleY,
                            &editor.HeightShift,  &editor.HeightScale,  &editor.ZeroGroundLevel, &editor.BrushRadius,
                            &editor.BrushDecay,   &editor.BrushRotation};
  for (size_t i = 0; i < std::size(floats); ++i) EXPECT_EQ(*members[i], floats[i]) << i;
  EXPECT_EQ(editor.BrushColor, 0xFFFF3333u);
}

TEST_F(TerrainEditorTest, EnumerationsTakeOnlyTheirNamesAndStepInTableOrder) {
  PropertyMap map;
  editor.Expose(&map);
  ClassMember* form = map.FindMember("BrushForm");
  ClassMember* mode = map.FindMember("EditMode");
  struct Case {
    ClassMember* member;
    const char* text;
    bool accepted;
    const char* after;
  };
  // The cases run in order on one editor, so each "after" builds on the one before: "2" is refused
  // and leaves the "Round" set by "round". Case does not matter for a name, while numbers, unknown
  // names, empty text and null are refused.
  const Case cases[] = {
      {form, "round", true, "Round"},     {form, "2", false, "Round"},        {form, "Circle", false, "Round"},
      {mode, "Objects", true, "Objects"}, {mode, "5", false, "Objects"},      {mode, "height", true, "Height"},
      {mode, "", false, "Height"},        {mode, nullptr, false, "Height"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.member->FromString(&editor, c.text), c.accepted) << (c.text ? c.text : "null");
    char text[32] = {};
    c.member->ToString(&editor, text, sizeof text);
    EXPECT_STREQ(text, c.after) << (c.text ? c.text : "null");
  }
  // Steps stop at the ends of the tables.
  editor.BrushForm = BrushForm::Square;
  // Square is the first entry, so the step down is refused. One step up reaches Round, the last
  // entry, where the next step up is refused too.
  EXPECT_FALSE(form->Decrement(&editor));
  EXPECT_TRUE(form->Increment(&editor));
  EXPECT_EQ(editor.BrushForm, BrushForm::Round);
  EXPECT_FALSE(form->Increment(&editor));
  editor.EditMode = TerrainEditMode::Objects;
  EXPECT_FALSE(mode->Increment(&editor));
  EXPECT_TRUE(mode->Decrement(&editor));
  // Shows that Trees stands directly before Objects in the table.
  EXPECT_EQ(editor.EditMode, TerrainEditMode::Trees);
  // A null object is refused as well, even with a valid name.
  EXPECT_FALSE(form->FromString(nullptr, "Round"));
}

TEST_F(TerrainEditorTest, TheBrushFollowsThePointerOverTheGround) {
  EXPECT_FALSE(editor.OnMouseMove(3, 4, 0));
  EXPECT_TRUE(editor.BrushOnGround);
  EXPECT_EQ(std::vector<float>({editor.BrushPosX, editor.BrushPosY, editor.BrushPosZ}), std::vector<float>({30, 40, 7}));
  // The same move with a failing pick must clear the flag, and with it the outline.
  ground.hit = false;
  editor.OnMouseMove(5, 6, 0);
  EXPECT_FALSE(editor.BrushOnGround);
  EXPECT_TRUE(Outline().empty()) << "no outline off the ground";
  ActiveTerrain = nullptr;
  // Set by hand after the miss above cleared it, so that a move without a ground would be noticed
  // if it changed the flag.
  editor.BrushOnGround = true;
  editor.OnMouseMove(8, 9, 0);
  EXPECT_TRUE(editor.BrushOnGround) << "no pick without a ground";
  // Still the x from the first move; the later pixel 8 would have given 80.
  EXPECT_EQ(editor.BrushPosX, 30.0f);
}

TEST_F(TerrainEditorTest, TheRoundOutlineIs64SegmentsOnTheCircle) {
  editor.OnMouseMove(10, 20, 0);  // (100, 200)
  editor.BrushForm = BrushForm::Round;
  editor.BrushRadius = 250.0f;
  editor.BrushRotation = 0.3f;
  // A scaled, turned and shifted matrix, so that the reset checked at the end cannot pass merely
  // because the matrix was identity from the start.
  rs.World = Matrix4D(Vector3D(2, 2, 2), Vector3D::oZ, 1.0f, Vector3D(5, 5, 5));
  const auto segments = Outline();
  ASSERT_EQ(segments.size(), 64u);
  for (size_t i = 0; i < segments.size(); ++i) {
    const Vector3D& a = segments[i].first;
    // Every start point lies one radius from the brush's centre, measured in the ground plane.
    EXPECT_NEAR(std::hypot(a.x - 100.0f, a.y - 200.0f), 250.0f, 0.01f);
    // Each segment starts where the previous one ended; the first at the brush's rotation.
    if (i > 0) {
      EXPECT_NEAR(a.x, segments[i - 1].second.x, 0.01f);
      EXPECT_NEAR(a.y, segments[i - 1].second.y, 0.01f);
    }
  }
  // With rotation 0.3 the first point is about (338.8, 273.9), which is the centre plus 250 times
  // the cosine and sine.
  EXPECT_NEAR(segments[0].first.x, 100.0f + 250.0f * std::cos(0.3f), 0.01f);
  EXPECT_NEAR(segments[0].first.y, 200.0f + 250.0f * std::sin(0.3f), 0.01f);
  EXPECT_TRUE(rs.World.equal(Matrix4D::identity)) << "the world matrix is reset for the lines";
}

TEST_F(TerrainEditorTest, TheSquareOutlineStepsOneUnitAlongEachSideOfTheTurnedSquare) {
  editor.OnMouseMove(10, 20, 0);  // (100, 200)
  editor.BrushRotation = 0.5f;
  const auto segments = Outline();
  // The default form is Square and the default radius 500, so a side runs from -500 to 500 in 1000
  // steps, and each step adds one segment per side.
  ASSERT_EQ(segments.size(), 4000u) << "radius 500: 1000 steps of four segments";
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  for (size_t i = 0; i < segments.size(); ++i) {
    // Back into the square's own frame: every end lies on its border.
    for (const Vector3D& p : {segments[i].first, segments[i].second}) {
      const float dx = p.x - 100.0f, dy = p.y - 200.0f;
      // Turns the offset back by the brush's rotation. In that frame a border point has one
      // coordinate at 500 or -500 and the other within that range, so the larger absolute value is
      // 500.
      const float lx = dx * c + dy * s, ly = -dx * s + dy * c;
      EXPECT_NEAR(std::max(std::fabs(lx), std::fabs(ly)), 500.0f, 0.05f) << i;
    }
    // Steps of one unit from -500, each segment 500 / 128 long; the last three stop at the corner.
    const float length = std::hypot(segments[i].second.x - segments[i].first.x,
                                     segments[i].second.y - segments[i].first.y);
    // The integer division gives the four segments of one step the same t. For i = 3999 it is 999,
    // so t = 499 and the segment is cut to length 1; at t = 496 the full 3.90625 still fits.
    const float t = -500.0f + float(i / 4);
    EXPECT_NEAR(length, std::min(3.90625f, 500.0f - t), 0.01f) << i;
  }
}

TEST_F(TerrainEditorTest, AHugeRadiusStillEnds) {
  editor.OnMouseMove(1, 1, 0);
  // At 1e30 a step of one unit is lost in float rounding, so a loop waiting for the far corner
  // would never get there. The step limit ends it, with at most four segments a step.
  for (float radius : {1e7f, 1e30f}) {
    editor.BrushRadius = radius;
    const auto segments = Outline();
    EXPECT_GT(segments.size(), 0u);
    EXPECT_LE(segments.size(), size_t(4 * TerrainEditor::kMaxBrushSteps));
  }
  // An infinite radius has no usable start point, and the editor draws no outline at all.
  editor.BrushRadius = INFINITY;
  EXPECT_TRUE(Outline().empty());
}

// A brush radius and the number of instances one click must leave in the list.
struct ScatterCase {
  float radius;
  size_t placed;
};

class TerrainEditorScatter : public TerrainEditorTest, public ::testing::WithParamInterface<ScatterCase> {};

TEST_P(TerrainEditorScatter, AClickInObjectsModePlacesRadiusSquaredOver10000Instances) {
  // Three templates, so the indices checked below must lie in 0 to 2.
  AddTemplates(3);
  editor.EditMode = TerrainEditMode::Objects;
  editor.OnMouseMove(10, 20, 0);  // (100, 200)
  editor.BrushRadius = GetParam().radius;
  editor.BrushRotation = 0.25f;
  // The click is at (0, 0), yet the instances are expected round (100, 200): scattering uses the
  // brush position from the last move, not the click's own coordinates.
  EXPECT_FALSE(editor.OnLButtonDown(0, 0));
  ASSERT_EQ(editor.PlacedObjects.size(), GetParam().placed);
  const float r = GetParam().radius;
  for (const TerrainEditor::PlacedObject& p : editor.PlacedObjects) {
    EXPECT_GE(p.templateIndex, 0);
    EXPECT_LT(p.templateIndex, 3);
    const Vector3D at = p.world.getTranslation();
    // Each axis is bounded separately, so the corners of the square are allowed. The tolerance is
    // a factor because a fixed one would mean nothing at radius 1e30.
    EXPECT_LE(std::fabs(at.x - 100.0f), r * 1.0001f);
    EXPECT_LE(std::fabs(at.y - 200.0f), r * 1.0001f);
    EXPECT_FLOAT_EQ(at.z, 0.5f * at.x + 0.25f * at.y) << "on the ground";
    // The matrix must have unit scale, a turn about z by the brush's rotation and the instance's
    // own position, with no other part.
    EXPECT_TRUE(p.world.equal(Matrix4D(Vector3D(1, 1, 1), Vector3D::oZ, 0.25f, at)));
  }
}

// The largest radius checks the cap: its square is far beyond what could be placed, so a click
// stops at kMaxScatterPerClick.
INSTANTIATE_TEST_SUITE_P(Cases, TerrainEditorScatter,
                         ::testing::Values(ScatterCase{50.0f, 0}, ScatterCase{150.0f, 3}, ScatterCase{500.0f, 25},
                                           ScatterCase{1e30f, size_t(TerrainEditor::kMaxScatterPerClick)}));

TEST_F(TerrainEditorTest, PlacedInstancesAreDrawnUnderTheirMatricesAndStaleTemplatesSkipped) {
  AddTemplates(2);
  SNode* types = editor.ObjectTypes;
  // A second draw must reuse the group found by the first, or the templates linked to it would be
  // lost from view.
  editor.Render();
  EXPECT_EQ(editor.ObjectTypes, types) << "the group is found once and kept";
  // Filled directly to avoid random placement. With two templates the indices 1 and 0 are valid
  // and 7 is not, so the middle instance must be passed over while the one after it is still
  // drawn.
  editor.PlacedObjects = {{Matrix4D(Vector3D(1, 1, 1), Vector3D::oZ, 0.0f, Vector3D(1, 2, 3)), 1},
                          {Matrix4D(Vector3D(1, 1, 1), Vector3D::oZ, 0.0f, Vector3D(4, 5, 6)), 7},
                          {Matrix4D(Vector3D(1, 1, 1), Vector3D::oZ, 0.0f, Vector3D(7, 8, 9)), 0}};
  editor.Render();
  // Must hold before drawn[0] and drawn[1] are read. The two positions are expected in list order,
  // not in template order.
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(std::vector<float>({drawn[0].x, drawn[0].y, drawn[0].z, drawn[1].x, drawn[1].y, drawn[1].z}),
            std::vector<float>({1, 2, 3, 7, 8, 9}));
  // Each matrix pushed for an instance has to be popped again, or later drawing would inherit its
  // placement.
  EXPECT_TRUE(WorldTMStack.Top().equal(Matrix4D::identity));
  // Without a ground nothing is drawn.
  drawn.clear();
  ActiveTerrain = nullptr;
  editor.Render();
  EXPECT_TRUE(drawn.empty());
}

TEST_F(TerrainEditorTest, AnExistingObjectTypesGroupIsUsed) {
  // Added before the first draw, so the editor has to find it by name. The child count of 1 then
  // proves that no second group was made.
  SNode* existing = editor.AddGroup("ObjectTypes");
  editor.Render();
  EXPECT_EQ(editor.ObjectTypes, existing);
  EXPECT_EQ(editor.GetNChildren(), 1);
}

TEST_F(TerrainEditorTest, NothingIsScatteredWithoutTemplatesOrGroundOrWithAlt) {
  editor.EditMode = TerrainEditMode::Objects;
  // ObjectTypes is still null here, so the click has to cope with a group that does not exist yet.
  editor.OnLButtonDown(0, 0);
  EXPECT_TRUE(editor.PlacedObjects.empty()) << "before the first draw: no group";
  // Links nothing; the call serves to draw once, which creates the group and leaves it empty.
  AddTemplates(0);
  editor.OnLButtonDown(0, 0);
  EXPECT_TRUE(editor.PlacedObjects.empty()) << "an empty group";
  // From here on there is a template to place, so an empty group no longer explains an empty list.
  AddTemplates(1);
  platform::SetKeyDown(VK_MENU, true);
  editor.OnLButtonDown(0, 0);
  EXPECT_TRUE(editor.PlacedObjects.empty()) << "Alt";
  // Alt is let go before the ground is taken away, so the two conditions are not mixed.
  platform::SetKeyDown(VK_MENU, false);
  ActiveTerrain = nullptr;
  editor.OnLButtonDown(0, 0);
  EXPECT_TRUE(editor.PlacedObjects.empty()) << "no ground";
}

TEST_F(TerrainEditorTest, ButtonsSetTheHeightRateOnlyInHeightModeAndNotWithAlt) {
  struct Step {
    TerrainEditMode mode;
    bool alt;
    bool (TerrainEditor::*button)(int, int);
    float rateAfter;
  };
  // Steps share one editor and the rate carries over. Each ignored press follows a rate of 0, so 0
  // afterwards means the press did nothing. The left button raises at 10, the second button lowers
  // at -10, and letting either go returns to 0.
  const Step steps[] = {
      {TerrainEditMode::Height, false, &TerrainEditor::OnLButtonDown, 10.0f},
      {TerrainEditMode::Height, false, &TerrainEditor::OnLButtonUp, 0.0f},
      {TerrainEditMode::Height, false, &TerrainEditor::OnSecondButtonDown, -10.0f},
      {TerrainEditMode::Height, false, &TerrainEditor::OnSecondButtonUp, 0.0f},
      {TerrainEditMode::Height, true, &TerrainEditor::OnLButtonDown, 0.0f},
      {TerrainEditMode::Height, true, &TerrainEditor::OnSecondButtonDown, 0.0f},
      {TerrainEditMode::Texture, false, &TerrainEditor::OnLButtonDown, 0.0f},
      {TerrainEditMode::Trees, false, &TerrainEditor::OnSecondButtonDown, 0.0f},
  };
  for (const Step& s : steps) {
    editor.EditMode = s.mode;
    platform::SetKeyDown(VK_MENU, s.alt);
    // Called through the member pointer held in the step; the false result leaves the event open
    // to other handlers.
    EXPECT_FALSE((editor.*s.button)(0, 0));
    EXPECT_EQ(editor.HeightRate, s.rateAfter) << int(s.mode) << " alt " << s.alt;
  }
  // The dispatch entry points reach the same handlers.
  platform::SetKeyDown(VK_MENU, false);
  editor.EditMode = TerrainEditMode::Height;
  // The right button's dispatch must end in the second button's handler, hence the same -10 as in
  // the table.
  EXPECT_FALSE(editor.mouse_rb_down(0, 0));
  EXPECT_EQ(editor.HeightRate, -10.0f);
  EXPECT_FALSE(editor.mouse_rb_up(0, 0));
  EXPECT_EQ(editor.HeightRate, 0.0f);
}

TEST_F(TerrainEditorTest, TheWheelGrowsTheRadiusInWholeQuartersOrTurnsWithCtrl) {
  struct Case {
    bool ctrl;
    int delta;
    float radius, rotation;
  };
  // The radius grows by a quarter of the delta in integer division, which drops the remainder
  // toward zero: 120 adds 30, -3 adds 0 and -7 takes away 1. With Ctrl the radius stays and the
  // rotation gains a thousandth of the delta, 0.12 for 120.
  const Case cases[] = {{false, 120, 530.0f, 0.0f}, {false, -3, 500.0f, 0.0f},
                        {false, -7, 499.0f, 0.0f},  {true, 120, 500.0f, 0.12f}};
  for (const Case& c : cases) {
    // A new editor for each case, so that every one starts from radius 500 and rotation 0.
    TerrainEditor e;
    platform::SetKeyDown(VK_CONTROL, c.ctrl);
    EXPECT_FALSE(e.mouse_wheel(c.delta));
    EXPECT_EQ(e.BrushRadius, c.radius) << c.delta;
    EXPECT_FLOAT_EQ(e.BrushRotation, c.rotation) << c.delta;
  }
}

TEST_F(TerrainEditorTest, DisturbPerlinRebuildsTheWholeGroundAndTheOtherCommandsNothing) {
  PropertyMap map;
  editor.Expose(&map);
  // DisturbPerlin is run last, through the property map like the others. Setting a method member
  // calls the method, and no value is needed.
  for (const char* name : {"ResetGround", "FlattenValleys", "AccentSlopes", "DisturbPerlin"})
    EXPECT_TRUE(map.FindMember(name)->SetValue(&editor, nullptr)) << name;
  // One list covers all four commands: the first three must add nothing, and the last must reset
  // bounds, geometry and surfaces in that order, each without a rectangle.
  EXPECT_EQ(ground.calls, std::vector<std::string>({"bounds all", "geometry all", "surfaces all"}));
  ActiveTerrain = nullptr;
  editor.DisturbPerlin();  // nothing to rebuild
}

}  // namespace
