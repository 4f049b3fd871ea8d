// The scene editor over recording doubles of the ground, the sky and the render system: how it is built
// and what it exposes, the order of its drawing with and without sky, ground and camera, the cursor patch
// it queues under the mouse, and its keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editors/SceneEditor.h"
#include "scene/BasicNodes.h"
#include "engine_root/Camera.h"
#include "engine/ISkyRenderer.h"
#include "engine_base/kResourceManager.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "DrawOrderRecorders.h"
#include "support/NullRenderSystem.h"

namespace {

using draw_order::Log;
using draw_order::RecordingRenderSystem;
using draw_order::RecordingSky;

// Drives a SceneEditor by direct calls to Render, OnMouseMove and OnKeyDown, with the global
// ground, sky, render system, resource manager and camera replaced for each test. The ground, sky
// and render doubles share one log, so the order of a whole frame is compared as a list of
// strings. A mouse position goes in through OnMouseMove and shows up in the log as a pick during
// the next Render. Two parameterised suites build on the same fixture, one for combinations of
// drawing switches and one for keys with and without Ctrl.
class RecordingTerrain : public ITerrain {
 public:
  explicit RecordingTerrain(Log* log) : log_(log) {}
  void Render() override { log_->push_back("terrain"); }
  Vector3D& GetNormal(Vector3D& out, float, float) override { return out = Vector3D(0, 0, 1); }
  float GetHeight(float, float) override { return 0.0f; }
  // Hits at every pixel, with different factors for x and y so that swapped coordinates would
  // show: (12, 34) gives (120, 680, 5).
  bool PickScreen(int x, int y, Vector3D& out) override {
    log_->push_back("pick " + std::to_string(x) + " " + std::to_string(y));
    out = Vector3D(float(x) * 10.0f, float(y) * 20.0f, 5.0f);
    return true;
  }
  void DrawPatch(float x, float y, float w, float h, float angle, const float* uv, float px, float py, int texture,
                 uint32_t color, bool additive) override {
    log_->push_back("patch");
    // Copies the four uv values, since the caller's array need not outlive the call.
    patch = {x, y, w, h, angle, uv[0], uv[1], uv[2], uv[3], px, py};
    patchTexture = texture;
    patchColor = color;
    patchAdditive = additive;
  }
  void FlushPatches() override { log_->push_back("flush patches"); }

  std::vector<float> patch;
  // Starts below zero, so a check for a texture of at least 0 cannot pass unless a patch was
  // drawn.
  int patchTexture = -2;
  uint32_t patchColor = 0;
  bool patchAdditive = false;

 private:
  Log* log_;
};

// Replaces just the reload, so a test can count the requests without any file being looked at.
class CountingResources : public ResourceManager {
 public:
  int32_t ReloadChanged() override {
    ++reloads;
    return 0;
  }
  int reloads = 0;
};

class SceneEditorTest : public ::testing::Test {
 protected:
  // The members, the editor among them, are built before this runs, so the editor's constructor
  // still sees the former globals. Key state is shared by the whole process and is cleared here
  // and again at the end.
  void SetUp() override {
    IRS = &rs;
    IRM = &resources;
    ActiveTerrain = &terrain;
    ActiveSkyRenderer = &sky;
    SetCurrentCamera(&camera);
    platform::ClearKeyState();
  }
  // Runs before the members are destroyed, so the globals no longer point at the doubles when
  // those go away.
  void TearDown() override {
    platform::ClearKeyState();
    SetCurrentCamera(previousCamera_);
    ActiveSkyRenderer = previousSky_;
    ActiveTerrain = previousTerrain_;
    IRM = previousRm_;
    IRS = previousRs_;
  }

  // Comes before the doubles because each of them is given its address.
  Log log;
  RecordingTerrain terrain{&log};
  RecordingSky sky{&log};
  RecordingRenderSystem rs{&log};
  CountingResources resources;
  PerspCamera camera;
  SceneEditor editor;

 private:
  // These initialisers run while the fixture is constructed, ahead of SetUp, and so catch the
  // globals before they are replaced.
  IRenderSystem* previousRs_ = IRS;
  IResourceManager* previousRm_ = IRM;
  ITerrain* previousTerrain_ = ActiveTerrain;
  ISkyRenderer* previousSky_ = ActiveSkyRenderer;
  ICamera* previousCamera_ = GetCurrentCamera();
};

TEST_F(SceneEditorTest, IsBuiltWithAHiddenModelPaletteUnderTheSpritePaletteAndTheCameraController) {
  EXPECT_EQ(editor.Name, "SceneEditor");
  EXPECT_FALSE(editor.GetFlag(WF_DRAGGABLE));
  EXPECT_TRUE(editor.GetFlag(WF_KEPT_ALIGNED));
  // Must hold before the three children are indexed below.
  ASSERT_EQ(editor.Children.size(), 3u);
  EXPECT_EQ(editor.Children[0], &editor.Models);
  EXPECT_EQ(editor.Children[1], &editor.Sprites);
  EXPECT_EQ(editor.Children[2], &editor.Controller);
  EXPECT_FALSE(editor.Models.IsVisible());
  EXPECT_TRUE(editor.Models.GetFlag(WF_DRAGGABLE));
  const Rct models = editor.Models.GetExt();
  EXPECT_EQ(std::vector<float>({models.x, models.y, models.w, models.h}), std::vector<float>({0, 0, 100, 600}));
  EXPECT_TRUE(editor.Sprites.IsVisible());
  EXPECT_EQ(editor.PatchSize, 1000.0f);
  EXPECT_EQ(editor.PatchColor, 0x550000FFu);

  // Only the editor's own two switches are listed, both on.
  PropertyMap map;
  editor.Expose(&map);
  ASSERT_EQ(map.GetNMembers(), 2);
  const char* names[] = {"DrawTerrain", "DrawSkybox"};
  for (int i = 0; i < 2; ++i) {
    ClassMember* m = map.GetMember(i);
    EXPECT_EQ(m->name, names[i]);
    EXPECT_EQ(m->typeName, "bool");
    char text[16] = {};
    ASSERT_TRUE(m->ToString(&editor, text, sizeof text));
    EXPECT_STREQ(text, "true") << names[i];
  }
  // Writing through the member must reach the editor's own field, which the next line reads
  // directly.
  EXPECT_TRUE(map.GetMember(0)->FromString(&editor, "false"));
  EXPECT_FALSE(editor.DrawTerrain);

  PropertyMap palette;
  editor.Models.Expose(&palette);
  EXPECT_EQ(palette.GetNMembers(), 0);
}

// One combination of switches and the complete log it must produce; an extra call fails the test
// as much as a lacking one.
struct DrawCase {
  const char* name;
  bool terrain, skybox, camera;
  Log expected;
};
// GoogleTest picks this overload up by argument type and prints the case's name in messages in
// place of its raw bytes.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class SceneEditorDraw : public SceneEditorTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(SceneEditorDraw, DrawsTheSkyTheGroundAndTheCursorPatchInOrder) {
  const DrawCase& c = GetParam();
  editor.DrawTerrain = c.terrain;
  editor.DrawSkybox = c.skybox;
  if (!c.camera) SetCurrentCamera(nullptr);
  // The expected log has the pick after the ground, so the move itself must not pick. It only
  // supplies the position that Render uses.
  EXPECT_FALSE(editor.OnMouseMove(12, 34, 0));
  editor.Render();
  EXPECT_EQ(log, c.expected);
}

// The pick text repeats the position passed to OnMouseMove in the test above, so the two have to
// change together.
const Log kPatch = {"pick 12 34", "patch", "flush patches"};
// Takes the first list by value, so extending it leaves the caller's list untouched.
Log Concat(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneEditorDraw,
    ::testing::Values(DrawCase{"Everything", true, true, true, Concat({"sky", "flush", "terrain"}, kPatch)},
                      DrawCase{"NoTerrainStillQueuesThePatch", false, true, true, Concat({"sky", "flush"}, kPatch)},
                      DrawCase{"NoSky", true, false, true, Concat({"terrain"}, kPatch)},
                      DrawCase{"NoCameraNoPatch", true, true, false, {"sky", "flush", "terrain"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneEditorTest, TheCursorPatchIsABlueTranslucentSquareOfTheBrushUnderTheMouse) {
  editor.OnMouseMove(3, 4, 0);
  editor.Render();
  // Drawn a second time so that a texture lookup made per frame would appear as a second request.
  editor.Render();
  // The double's pick turns (3, 4) into (30, 80). Then come the size 1000 twice, angle 0, the uv
  // values 0, 0, 1, 1 and finally 0.5 twice.
  EXPECT_EQ(terrain.patch, std::vector<float>({30, 80, 1000, 1000, 0, 0, 0, 1, 1, 0.5f, 0.5f}));
  EXPECT_EQ(terrain.patchColor, 0x550000FFu);
  EXPECT_TRUE(terrain.patchAdditive);
  // The texture is looked up once for the whole run (possibly by an earlier test), never per frame.
  EXPECT_LE(rs.TextureRequests.size(), 1u);
  // The list may be empty when an earlier test already caused the lookup; the loop then checks
  // nothing.
  for (const std::string& name : rs.TextureRequests) EXPECT_EQ(name, "Models\\kestrune\\brush.tga");
  EXPECT_GE(terrain.patchTexture, 0);
}

TEST_F(SceneEditorTest, WithoutAGroundOnlyTheSkyIsDrawn) {
  ActiveTerrain = nullptr;
  editor.Render();
  // The camera is still set, so it is the absent ground that keeps the pick and the patch out of
  // the log.
  EXPECT_EQ(log, Log({"sky", "flush"}));
}

// Both switches start on, so terrainAfter is false exactly for the keys that toggle the ground.
struct KeyCase {
  const char* name;
  bool ctrl;
  int key;
  bool terrainAfter;
  int reloads;
};

class SceneEditorKeys : public SceneEditorTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SceneEditorKeys, NeverConsumesAKey) {
  const KeyCase& c = GetParam();
  // Ctrl is set in the shared key state, while the key itself is passed as an argument.
  platform::SetKeyDown(VK_CONTROL, c.ctrl);
  EXPECT_FALSE(editor.OnKeyDown(c.key, 0));
  EXPECT_EQ(editor.DrawTerrain, c.terrainAfter);
  EXPECT_EQ(resources.reloads, c.reloads);
  EXPECT_TRUE(editor.DrawSkybox);
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneEditorKeys,
                         ::testing::Values(KeyCase{"THidesTheGround", false, 'T', false, 0},
                                           KeyCase{"CtrlTAlsoToggles", true, 'T', false, 0},
                                           KeyCase{"CtrlQReloads", true, 'Q', true, 1},
                                           KeyCase{"QAloneDoesNothing", false, 'Q', true, 0},
                                           KeyCase{"OtherKeysDoNothing", true, 'R', true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneEditorTest, TPressedTwiceShowsTheGroundAgain) {
  editor.OnKeyDown('T', 0);
  editor.OnKeyDown('T', 0);
  EXPECT_TRUE(editor.DrawTerrain);
}

}  // namespace
