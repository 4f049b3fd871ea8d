// The world's passes on the OpenGL device, read back: a box caster's footprint and a blob darken the water
// that receives the shadow map by the shadow colour; the reflection map shows the clouds, the mirror image
// of a box above the water and nothing of a box below it, and draws after the pass are not clipped.
//
// The render system is the process's one object (a 128 x 128 window) over a scratch data folder holding the
// shipped shaders and the world's textures. Models are stood in for by a model cache whose "models" are
// vertex-coloured boxes drawn through the immediate batches, so the passes' own transforms, clip planes and
// shader variants act on them.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine_root/Camera.h"
#include "engine/IMediaManager.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dtexture.h"
#include "math/Vector4D.h"
#include "math/rsDraw.h"
#include "platform/d3d/Device.h"
#include "support/GlRenderFixture.h"
#include "support/RenderTargetRead.h"
#include "support/TestSupport.h"
#include "world/ReflectionMap.h"
#include "world/ShadowManager.h"
#include "world/Waterscape.h"
#include "world/WorldTestSupport.h"

namespace {

constexpr int kSize = render_test::kSize;
constexpr uint32_t kBackground = 0xFF000000u;
constexpr uint32_t kWater = 0xFF2233BBu;  // the depth colour of deep water, opaque

RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  static bool started = [] {
    const std::filesystem::path textures = std::filesystem::path(data.root.path()) / "Textures";
    std::filesystem::create_directories(textures);
    for (const char* name : {"ShadowPalette.dds", "oblaka1.dds", "simplenoise3d.dds"})
      std::filesystem::copy_file(render_test::ShippedDataFolder() / "Textures" / name, textures / name);
    render_test::StartedRenderSystem();
    return true;
  }();
  (void)started;
  return *RenderSystemDX9::Get();
}

// An axis-aligned box of one colour through the immediate 3D polygons.
void DrawBox(const Vector3D& lo, const Vector3D& hi, uint32_t colour) {
  const Vector3D c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                         {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
  const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}};
  for (const auto& f : faces) rsQuad(c[f[0]], c[f[1]], c[f[2]], c[f[3]], colour);
  rsFlushPoly3D(true);
}

int WhiteTexture() {
  static int white = render_test::SolidTexture("world_test_white", 0xFFFFFFFFu);
  return white;
}

// "Models" of this cache are boxes 20 units wide centred on the started matrix's translation; model id n
// draws in colour kBoxColours[n].
const uint32_t kBoxColours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u};
class BoxModels : public IMediaManager {
 public:
  void StartModel(int32_t id, const Matrix4D& world, int32_t) override {
    id_ = id;
    at_ = world.getTranslation();
  }
  void DrawModel() override {
    if (id_ < 0 || id_ > 2) return;
    IRS->ResetWorldTM();
    rsSetTexture(WhiteTexture(), 0);
    DrawBox(at_ - Vector3D(10, 10, 10), at_ + Vector3D(10, 10, 10), kBoxColours[id_]);
    rsSetTexture(-1, 0);
  }

 private:
  int32_t id_ = -1;
  Vector3D at_;
};

// A camera `height` units above the origin looking straight down, covering the window.
struct TopCamera {
  PerspCamera camera;
  explicit TopCamera(float height) {
    camera.SetPerspective(1.2f, 1.0f, 5000.0f, 1.0f);
    camera.SetAxes(Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, -1));
    camera.SetPos(Vector3D(0, 0, height));
    camera.SetViewport(Rct(0, 0, kSize, kSize));
    camera.Render();
  }
  ~TopCamera() { SetCurrentCamera(nullptr); }
  // The pixel a world point lands on.
  void Pixel(const Vector3D& p, int& x, int& y) const {
    Vector4D v(p.x, p.y, p.z, 1.0f);
    camera.Transform(0, 3, v);
    x = int(v.x / v.w);
    y = int(v.y / v.w);
  }
};

class WorldPassesGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    ASSERT_NE(GetD3DDevice(), nullptr);
    rs->active = true;
    ASSERT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, kSize, kSize);
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(kBackground, true, true, false);
    rsEnableZ(false);
  }
  void TearDown() override { IRS->EndFrame(); }
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kSize + size_t(x)]; }
  static uint32_t Scaled(uint32_t c, float k) {
    auto ch = [&](int s) { return uint32_t(float((c >> s) & 0xFF) * k + 0.5f) << s; };
    return 0xFF000000u | ch(16) | ch(8) | ch(0);
  }
  RenderSystemDX9* rs = nullptr;
  BoxModels models;
  world_test::UseModelCache useModels{&models};
};

// The caster callback: a box at (0, 0, 50), drawn by the pass into the map.
void CastBox(ShadowCaster*) {
  rsSetTexture(WhiteTexture(), 0);
  DrawBox(Vector3D(-10, -10, 40), Vector3D(10, 10, 60), 0xFFFFFFFFu);
  rsSetTexture(-1, 0);
}

TEST_F(WorldPassesGl, WaterDarkensUnderACastersFootprintAndABlobByTheShadowColour) {
  auto deep = world_test::Flat(-200.0f);
  world_test::UseTerrain useGround(&deep);
  IReflectionMap* previousMap = IRMap;
  IRMap = nullptr;
  ShadowManager shadows;
  IShadowManager* previousShadows = ActiveShadowManager;
  ActiveShadowManager = &shadows;
  TopCamera camera(400.0f);

  shadows.SetQuality(1);
  ASSERT_NE(shadows.GetShadowMap(), -1);
  EXPECT_EQ(IRS->GetTextureFormat(shadows.GetShadowMap()), CF_R32F);
  ASSERT_NE(shadows.DepthMap(), -1) << "the map's depth surface";

  shadows.AddCustomCaster(&CastBox);
  shadows.AddPoint(0, 0, 50);
  shadows.AddBlob(60, 40, 0.5f, 1, 0, 0, 40, 40, 0, false, 0xFFFFFFFFu);
  shadows.Render();
  Waterscape water;
  water.Render();
  rsFlush(true);
  const std::vector<uint32_t> px = render_test::ReadBackBuffer(GetD3DDevice());
  ASSERT_EQ(px.size(), size_t(kSize) * kSize);

  // The light (-0.5, -0.1, -0.5) carries the box's centre at height 50 to (-50, -10) on the water.
  const float k = 1.0f - ShadowManager::Darkening(shadows.GetShadowColor());
  int x, y;
  camera.Pixel(Vector3D(-50, -10, 0), x, y);
  EXPECT_TRUE(render_test::Near(At(px, x, y), Scaled(kWater, k), 2)) << "footprint at " << x << "," << y;
  camera.Pixel(Vector3D(59.5f, 39.9f, 0), x, y);
  EXPECT_TRUE(render_test::Near(At(px, x, y), Scaled(kWater, k), 2)) << "blob at " << x << "," << y;
  camera.Pixel(Vector3D(-60, 80, 0), x, y);
  EXPECT_TRUE(render_test::Near(At(px, x, y), kWater, 1)) << "lit water at " << x << "," << y;
  camera.Pixel(Vector3D(50, -60, 0), x, y);
  EXPECT_TRUE(render_test::Near(At(px, x, y), kWater, 1)) << "lit water at " << x << "," << y;

  ActiveShadowManager = previousShadows;
  IRMap = previousMap;
}

// Without a reflection map or a shadow map the water reads transparent black on their stages in its own
// draws (lit water, nothing mirrored) and leaves no texture forced onto those stages: every later draw,
// the ground's shadowed one among them, binds and reads its own.
TEST_F(WorldPassesGl, WaterWithoutMapsDrawsLitAndLeavesLaterDrawsTheirOwnStages) {
  auto deep = world_test::Flat(-200.0f);
  world_test::UseTerrain useGround(&deep);
  IReflectionMap* previousMap = IRMap;
  IRMap = nullptr;
  IShadowManager* previousShadows = ActiveShadowManager;
  ActiveShadowManager = nullptr;
  TopCamera camera(400.0f);
  const int forced1 = rs->GetStageTexture(1), forced2 = rs->GetStageTexture(2);

  Waterscape water;
  water.Render();
  rsFlush(true);
  const std::vector<uint32_t> px = render_test::ReadBackBuffer(GetD3DDevice());
  ASSERT_EQ(px.size(), size_t(kSize) * kSize);
  EXPECT_TRUE(render_test::Near(At(px, kSize / 2, kSize / 2), kWater, 1)) << std::hex << At(px, kSize / 2, kSize / 2);
  EXPECT_EQ(rs->GetStageTexture(1), forced1);
  EXPECT_EQ(rs->GetStageTexture(2), forced2);

  ActiveShadowManager = previousShadows;
  IRMap = previousMap;
}

TEST_F(WorldPassesGl, ReflectionShowsCloudsAndTheBoxAboveMirroredAndClipsTheBoxBelow) {
  TopCamera camera(400.0f);
  ReflectionMap map;
  // A target as large as the window, shown over it after the pass (the node's debug view), 1:1.
  map.SetSide(kSize);
  map.SetDebugInfo(true);
  map.CreateTargets();
  ASSERT_NE(map.GetTexture(), -1);
  Matrix4D above = Matrix4D::identity, below = Matrix4D::identity;
  above.translation(-40, 0, 100);
  below.translation(40, 0, -100);
  map.AddObject(0, &above);
  map.AddObject(1, &below);
  map.Render();
  const std::vector<uint32_t> shown = render_test::ReadBackBuffer(GetD3DDevice());
  ASSERT_EQ(shown.size(), size_t(kSize) * kSize);
  auto texel = [&](const Vector3D& p) {
    int x, y;
    camera.Pixel(p, x, y);
    return At(shown, x, y);
  };
  // The box above shows where its mirror image (below the water) would be seen.
  EXPECT_TRUE(render_test::Near(texel(Vector3D(-40, 0, -100)), kBoxColours[0], 8));
  // The box below is cut away: its mirror image spot shows the backdrop, neither the box nor the clear colour.
  const uint32_t cut = texel(Vector3D(40, 0, 100));
  EXPECT_FALSE(render_test::Near(cut, kBoxColours[1], 40));
  EXPECT_FALSE(render_test::Near(cut, 0xFF8888FFu, 4));
  const uint32_t sky = texel(Vector3D(0, 120, 0));
  EXPECT_FALSE(render_test::Near(sky, 0xFF8888FFu, 4)) << "clouds cover the cleared target";
  EXPECT_GE(sky & 0xFF, (sky >> 16) & 0xFF) << "blue sky or white cloud";

  // After the pass nothing is clipped: the box below the water draws on the screen.
  IRS->ClearDevice(kBackground, true, true, false);
  IRS->ResetWorldTM();
  models.StartModel(1, below, 0);
  models.DrawModel();
  const std::vector<uint32_t> px = render_test::ReadBackBuffer(GetD3DDevice());
  int x, y;
  camera.Pixel(Vector3D(40, 0, -100), x, y);
  EXPECT_TRUE(render_test::Near(At(px, x, y), kBoxColours[1], 1));
}

}  // namespace
