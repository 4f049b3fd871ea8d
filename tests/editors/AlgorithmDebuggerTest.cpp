// The algorithm debugger over recording doubles of the sky, the ground and the shadows (a real shadow
// manager underneath, whose map sizes follow the quality): how it is built and what it exposes, the order
// of its drawing with the backdrop and the debug drawing on and off, the light direction it hands on, the
// shadow quality, and freezing the camera's frustum with C.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editors/AlgorithmDebugger.h"
#include "scene/BasicNodes.h"
#include "engine_root/Camera.h"
#include "engine/ISkyRenderer.h"
#include "math/rsDraw.h"
#include "DrawOrderRecorders.h"
#include "support/NullRenderSystem.h"
#include "world/ShadowManager.h"

namespace {

using draw_order::Log;
using draw_order::RecordingSky;

// Flat ground at height 0 with its normal along +z. Drawing is the one call it logs, so height
// queries don't disturb the expected order.
class RecordingGround : public ITerrain {
 public:
  explicit RecordingGround(Log* log) : log_(log) {}
  void Render() override { log_->push_back("terrain"); }
  Vector3D& GetNormal(Vector3D& out, float, float) override { return out = Vector3D(0, 0, 1); }
  float GetHeight(float, float) override { return 0.0f; }

 private:
  Log* log_;
};

// Drawing and the light are replaced by log entries, while the quality is logged and passed on to
// the real manager, which then chooses the map size that MapWidth() reports.
class RecordingShadows : public ShadowManager {
 public:
  explicit RecordingShadows(Log* log) : log_(log) {}
  void Render() override { log_->push_back("shadows"); }
  void DrawDebug() override { log_->push_back("debug"); }
  void SetLightDir(const Vector3D& d) override {
    log_->push_back("light");
    light = d;
  }
  void SetQuality(int32_t q) override {
    log_->push_back("quality " + std::to_string(q));
    ShadowManager::SetQuality(q);
  }
  Vector3D light;

 private:
  Log* log_;
};

// Render targets exist, so the shadow map takes the size asked for.
class RecordingRenderSystem : public draw_order::RecordingRenderSystem {
 public:
  using draw_order::RecordingRenderSystem::RecordingRenderSystem;
  // Gives a new id for each texture, counting from 1, so no id is 0.
  int CreateTexture(const char*, int, int, int, int, int, bool, int, bool) override { return ++textures_; }

 private:
  int textures_ = 0;
};

// Puts the recording doubles into the engine's global pointers for one test. All of them write to
// the same log, which is what makes the order between sky, ground, shadows and render system
// comparable.
class AlgorithmDebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IRS = &rs;
    ActiveTerrain = &ground;
    ActiveSkyRenderer = &sky;
    ActiveShadowManager = &shadows;
    SetCurrentCamera(&camera);
  }
  // Runs before the fixture's members are destroyed, so no global is left pointing at a dead
  // double.
  void TearDown() override {
    SetCurrentCamera(previousCamera_);
    ActiveShadowManager = previousShadows_;
    ActiveSkyRenderer = previousSky_;
    ActiveTerrain = previousTerrain_;
    IRS = previousRs_;
  }

  // Declared before the doubles, which keep its address, so it also outlives them.
  Log log;
  RecordingGround ground{&log};
  RecordingSky sky{&log};
  RecordingShadows shadows{&log};
  RecordingRenderSystem rs{&log};
  PerspCamera camera;
  // Built before SetUp() installs the doubles, so these tests work only if the debugger looks up
  // the globals when it draws, not when it is constructed.
  AlgorithmDebugger debugger;

 private:
  // These initialisers run during construction, before SetUp() replaces the globals, and so hold
  // the values to restore.
  IRenderSystem* previousRs_ = IRS;
  ITerrain* previousTerrain_ = ActiveTerrain;
  ISkyRenderer* previousSky_ = ActiveSkyRenderer;
  IShadowManager* previousShadows_ = ActiveShadowManager;
  ICamera* previousCamera_ = GetCurrentCamera();
};

TEST_F(AlgorithmDebuggerTest, IsBuiltAsTheShellsDebuggerAndExposesOnlyItsOwnMembers) {
  EXPECT_EQ(debugger.Name, "Debugger");
  EXPECT_FALSE(debugger.GetFlag(WF_DRAGGABLE));
  EXPECT_TRUE(debugger.GetFlag(WF_KEPT_ALIGNED));
  EXPECT_EQ(debugger.Children, std::vector<Widget*>({&debugger.Inspector, &debugger.Controller, &debugger.Toolbar}));

  PropertyMap map;
  debugger.Expose(&map);
  EXPECT_EQ(map.className, "AlgorithmDebugger");
  struct Row {
    const char* name;
    const char* type;
    // Null where no text is compared: Color is checked as a number below, and Reset is a method
    // without a value.
    const char* text;
  };
  const Row rows[] = {
      {"Backdrop", "bool", "true"},        {"Number", "int", "0"},          {"Scale", "float", "1"},
      {"PosX", "float", "0"},              {"PosY", "float", "0"},          {"PosZ", "float", "0"},
      {"DirX", "float", "-1.5"},           {"DirY", "float", "-1"},         {"DirZ", "float", "-1.5"},
      {"FocusDistance", "float", "1000"},  {"FocusRatio", "float", "0.8"},  {"DebugStuff", "bool", "false"},
      {"Color", "DWORD", nullptr},         {"LOD", "int", "0"},             {"Reset", "method", nullptr},
  };
  // Asserted before the loop, so that a missing member ends the test instead of being looked up,
  // and an additional one fails it.
  ASSERT_EQ(map.GetNMembers(), int(std::size(rows)));
  for (size_t i = 0; i < std::size(rows); ++i) {
    ClassMember* m = map.GetMember(int(i));
    EXPECT_EQ(m->name, rows[i].name);
    EXPECT_EQ(m->typeName, rows[i].type) << rows[i].name;
    if (!rows[i].text) continue;
    char text[32] = {};
    // The map describes the class; the value is read from the instance passed in.
    ASSERT_TRUE(m->ToString(&debugger, text, sizeof text));
    EXPECT_STREQ(text, rows[i].text) << rows[i].name;
  }
  EXPECT_EQ(debugger.Color, 0x77000000u);
  // The frozen frustum starts all zero.
  const Frustum zero{};
  EXPECT_EQ(std::memcmp(&debugger.FrozenFrustum, &zero, sizeof zero), 0);
}

// One combination of switches with the full log of one Render() call. With camera false there is
// no current camera while drawing.
struct DrawCase {
  const char* name;
  bool backdrop, debug, camera;
  Log expected;
};

class AlgorithmDebuggerDraw : public AlgorithmDebuggerTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(AlgorithmDebuggerDraw, DrawsInItsOrder) {
  const DrawCase& c = GetParam();
  debugger.Backdrop = c.backdrop;
  debugger.DebugStuff = c.debug;
  if (!c.camera) SetCurrentCamera(nullptr);
  debugger.Render();
  EXPECT_EQ(log, c.expected);
  // Render() is what hands the debugger to its inspector, and without a camera it stops before
  // that.
  EXPECT_EQ(debugger.Inspector.GetInspected(), c.camera ? &debugger : nullptr);
}

// The quality is set ahead of all drawing. Switching the backdrop off drops the sky, light,
// shadows and terrain together but keeps both flushes. The debug drawing comes after the terrain
// and before the last flush.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlgorithmDebuggerDraw,
    ::testing::Values(
        DrawCase{"Backdrop", true, false, true, {"quality 0", "sky", "flush", "light", "shadows", "terrain", "flush"}},
        DrawCase{"BackdropOffLeavesOnlyTheFrustum", false, false, true, {"quality 0", "flush", "flush"}},
        DrawCase{"DebugStuff", true, true, true,
                 {"quality 0", "sky", "flush", "light", "shadows", "terrain", "debug", "flush"}},
        DrawCase{"NoCameraNothing", true, true, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlgorithmDebuggerTest, TheLightDirectionIsNormalisedAndAZeroOneStaysZero) {
  struct Case {
    float x, y, z;
    Vector3D expected;
  };
  // The first row has length sqrt(2.25 + 1 + 2.25) = 2.345, so -1.5 becomes -0.6396 and -1 becomes
  // -0.4264. The zero row follows one that left (0, 0, 1) in the recorder, so it passes only if a
  // zero vector is really handed on.
  const Case cases[] = {{-1.5f, -1.0f, -1.5f, Vector3D(-0.6396f, -0.4264f, -0.6396f)},
                        {0.0f, 0.0f, 3.0f, Vector3D(0, 0, 1)},
                        {0.0f, 0.0f, 0.0f, Vector3D(0, 0, 0)}};
  for (const Case& c : cases) {
    debugger.DirX = c.x, debugger.DirY = c.y, debugger.DirZ = c.z;
    debugger.Render();
    EXPECT_NEAR(shadows.light.x, c.expected.x, 1e-3f);
    EXPECT_NEAR(shadows.light.y, c.expected.y, 1e-3f);
    EXPECT_NEAR(shadows.light.z, c.expected.z, 1e-3f);
    EXPECT_EQ(debugger.DirX, c.x) << "the members keep their values";
  }
}

TEST_F(AlgorithmDebuggerTest, TheLevelOfDetailSetsTheShadowMapSize) {
  struct Case {
    int32_t lod;
    int32_t side;
  };
  // 5 keeps the size the previous level gave.
  const Case cases[] = {{0, 1024}, {1, 512}, {2, 256}, {4, 256}, {0, 1024}, {5, 1024}, {1, 512}, {-1, 512}};
  // The rows share one shadow manager, so their order matters: -1 gives 512 because the row before
  // it set that size.
  for (const Case& c : cases) {
    debugger.LOD = c.lod;
    debugger.Render();
    EXPECT_EQ(shadows.MapWidth(), c.side) << c.lod;
  }
}

TEST_F(AlgorithmDebuggerTest, CFreezesTheCurrentCamerasFrustum) {
  camera.SetProjection(1.0f, 10.0f, 1000.0f, 1.0f);
  camera.Render();
  const Frustum zero{};
  // Both keys give false, so the return value doesn't tell whether a frustum was frozen; the bytes
  // are compared instead.
  EXPECT_FALSE(debugger.OnKeyDown('D', 0));
  EXPECT_EQ(std::memcmp(&debugger.FrozenFrustum, &zero, sizeof zero), 0);
  EXPECT_FALSE(debugger.OnKeyDown('C', 0));
  EXPECT_EQ(std::memcmp(&debugger.FrozenFrustum, &camera.GetFrustum(), sizeof(Frustum)), 0);
  // Without this, a camera whose frustum was still all zero would pass the comparison above.
  EXPECT_NE(std::memcmp(&debugger.FrozenFrustum, &zero, sizeof zero), 0);
  // Moving the camera afterwards leaves the frozen copy as it was.
  const Frustum frozen = debugger.FrozenFrustum;
  camera.SetPos(Vector3D(500, 0, 0));
  camera.Render();
  EXPECT_EQ(std::memcmp(&debugger.FrozenFrustum, &frozen, sizeof frozen), 0);
  SetCurrentCamera(nullptr);
  // Cleared first, so that anything written by the key press without a camera would show.
  debugger.FrozenFrustum = zero;
  EXPECT_FALSE(debugger.OnKeyDown('C', 0));
  EXPECT_EQ(std::memcmp(&debugger.FrozenFrustum, &zero, sizeof zero), 0) << "no camera: nothing";
}

TEST_F(AlgorithmDebuggerTest, TheToolbarsLevelButtonStepsRoundTheFiveQualities) {
  std::vector<int32_t> seen;
  // Six presses from level 0: the fifth wraps from 4 to 0 and the sixth shows the stepping go on
  // from there.
  for (int i = 0; i < 6; ++i) {
    debugger.NextLOD();
    seen.push_back(debugger.LOD);
  }
  EXPECT_EQ(seen, std::vector<int32_t>({1, 2, 3, 4, 0, 1}));
  // A level beyond the five, as a property edit could leave it, comes back into range at 0.
  debugger.LOD = 9;
  debugger.NextLOD();
  EXPECT_EQ(debugger.LOD, 0);
}

}  // namespace
