// The ground on the OpenGL device, read back: the flat ground's lit grey over a white texture, a grazing
// view with no clear colour left below the horizon, multiplied and added patches, crops seen from the
// side, and a caster's shadow on the ground.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TerrainTestSupport.h"
#include "render_dx9/d3drender.h"
#include "platform/d3d/D3D9.h"
#include "support/GlRenderFixture.h"
#include "support/TestSupport.h"
#include "support/RenderTargetRead.h"
#include "math/Vector4D.h"
#include "math/rsDraw.h"
#include "world/FieldMesh.h"
#include "world/ShadowManager.h"

using render_test::kSize;
using render_test::Near;

namespace {

constexpr uint32_t kClear = 0xFFFF00FF;

// A 24-bit BMP of one colour, bottom row first (rows padded to 4 bytes).
std::string Bmp(int side, uint32_t rgb) {
  const int row = (side * 3 + 3) / 4 * 4;
  const int size = 54 + row * side;
  std::string b(size_t(size), '\0');
  auto put = [&b](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + size_t(i)] = char(v >> (8 * i) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, uint32_t(size), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(side), 4);
  put(22, uint32_t(side), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) put(54 + size_t(y * row + x * 3), rgb, 3);
  return b;
}

RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  static const bool files = [] {
    // A white ground, so the pixels show the vertex colour alone; the shipped crop blades.
    data.root.Write("defground.bmp", Bmp(4, 0xFFFFFF));
    data.root.Write("white.tga", testing_support::TgaBytes(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
    const std::string blades = testing_support::ReadWholeFile(MORVANE_SOURCE_DIR "/data/Textures/pole1.tga");
    data.root.Write("pole1.tga", blades);
    return !blades.empty();
  }();
  EXPECT_TRUE(files);
  RenderSystemDX9& rs = render_test::StartedRenderSystem();
  // A render system started by another suite of this binary registered its folders with that suite's
  // resource manager: the ground's effects include "terrain.fxh" from the shader folder of this one.
  static const bool shaderFolder = IRM->RegisterPath("Shaders", "Shaders", 1);
  (void)shaderFolder;
  return rs;
}

// One renderer for the whole binary: its dynamic buffers live as long as the render system.
TerrainRenderer& Ground() {
  static TerrainRenderer* terrain = new TerrainRenderer;
  return *terrain;
}

class TerrainGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    device = GetD3DDevice();
    ASSERT_NE(device, nullptr);
    rs->active = true;
    IRS = rs;
    ActiveTerrain = &Ground();
  }

  void BeginFrame() {
    ASSERT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, float(kSize), float(kSize));
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(kClear, true, true, false);
    camera.SetViewport(whole);
    camera.Render();
  }
  std::vector<uint32_t> EndFrame() {
    return render_test::EndFrameReadingPixels(device);
  }
  // A frame of the ground seen from `pos` towards `at`, with `extra` drawn after it.
  std::vector<uint32_t> GroundFrame(const Vector3D& pos, const Vector3D& at, const std::function<void()>& extra = {}) {
    terrain_test::Aim(camera, pos, at);
    BeginFrame();
    Ground().Render();
    if (extra) extra();
    return EndFrame();
  }
  static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y * kSize + x)]; }

  terrain_test::Scope scope;
  RenderSystemDX9* rs = nullptr;
  IDirect3DDevice9* device = nullptr;
  PerspCamera camera;
};

TEST_F(TerrainGl, FlatGroundIsTheLitGreyTimesItsTexture) {
  const std::vector<uint32_t> p = GroundFrame(Vector3D(0, 0, 2000), Vector3D(0, 1, 0));
  ASSERT_EQ(p.size(), size_t(kSize * kSize));
  for (int y : {4, 64, 120})
    for (int x : {4, 64, 120}) EXPECT_TRUE(Near(At(p, x, y), 0xFF898989)) << x << "," << y << std::hex << " " << At(p, x, y);
  EXPECT_GT(Ground().QuadsDrawn(), 0);
}

TEST_F(TerrainGl, GrazingViewLeavesNoClearColourBelowTheHorizon) {
  const std::vector<uint32_t> p = GroundFrame(Vector3D(0, -20000, 60), Vector3D(0, 0, 40));
  ASSERT_EQ(p.size(), size_t(kSize * kSize));
  int clearBelow = 0, clearAbove = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const bool clear = Near(At(p, x, y), kClear);
      (y > kSize / 2 + 2 ? clearBelow : clearAbove) += clear;
    }
  EXPECT_EQ(clearBelow, 0);
  EXPECT_GT(clearAbove, 0);  // the sky side stays clear
}

TEST_F(TerrainGl, PatchesMultiplyOrAddOntoTheGround) {
  const int white = IRS->GetTextureID("white.tga");
  const float uv[4] = {0, 0, 1, 1};
  struct Case {
    bool additive;
    uint32_t colour, expected;
  } cases[] = {{false, 0xFF808080, 0xFF454545}, {true, 0xFF202020, 0xFFA9A9A9}};
  for (const Case& c : cases) {
    const std::vector<uint32_t> p = GroundFrame(Vector3D(0, 0, 2000), Vector3D(0, 1, 0), [&] {
      Ground().DrawPatch(0, 0, 1000, 1000, 30.0f, uv, 0.5f, 0.5f, white, c.colour, c.additive);
      Ground().FlushPatches();
    });
    ASSERT_EQ(p.size(), size_t(kSize * kSize));
    EXPECT_TRUE(Near(At(p, 64, 64), c.expected, 2)) << std::hex << At(p, 64, 64);
    EXPECT_TRUE(Near(At(p, 2, 2), 0xFF898989)) << std::hex << At(p, 2, 2);  // outside the patch
  }
}

TEST_F(TerrainGl, CropsStandOnTheGroundSeenFromTheSide) {
  FieldMesh crops;
  auto field = [&] {
    for (int row = 0; row < 8; ++row) {
      const float y = float(row) * 20.0f;
      crops.AddStrips(Vector3D(-200, y + 20, 0), Vector3D(200, y + 20, 0), Vector3D(-200, y, 0), Vector3D(200, y, 0),
                      1.0f);
    }
    crops.AnimateAndDraw();
  };
  const Vector3D eye(0, -300, 20), at(0, 0, 15);
  const std::vector<uint32_t> bare = GroundFrame(eye, at);
  const std::vector<uint32_t> grown = GroundFrame(eye, at, field);
  ASSERT_EQ(grown.size(), size_t(kSize * kSize));
  int green = 0;
  for (size_t i = 0; i < grown.size(); ++i) {
    const uint32_t c = grown[i];
    const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
    if (g > r + 40 && g > b + 40) ++green;
    EXPECT_FALSE(bare[i] != kClear && (int(bare[i] >> 8 & 0xFF) > int(bare[i] >> 16 & 0xFF) + 40)) << i;
  }
  EXPECT_GT(green, 200);
}

// The shadow pass's callback caster: a white box 20 units wide whose centre stands 50 above the ground.
void CastBox(ShadowCaster*) {
  static const int white = render_test::SolidTexture("terrain_test_white", 0xFFFFFFFFu);
  rsSetTexture(white, 0);
  const Vector3D lo(-10, -10, 40), hi(10, 10, 60);
  const Vector3D c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                         {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
  const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}};
  for (const auto& f : faces) rsQuad(c[f[0]], c[f[1]], c[f[2]], c[f[3]], 0xFFFFFFFFu);
  rsFlushPoly3D(true);
  rsSetTexture(-1, 0);
}

TEST_F(TerrainGl, GroundDarkensUnderACastersFootprintByTheShadowColour) {
  ShadowManager shadows;
  IShadowManager* previous = ActiveShadowManager;
  ActiveShadowManager = &shadows;
  terrain_test::Aim(camera, Vector3D(0, -1, 400), Vector3D(0, 0, 0));
  BeginFrame();
  shadows.SetQuality(1);
  ASSERT_NE(shadows.GetShadowMap(), -1);
  shadows.AddCustomCaster(&CastBox);
  shadows.AddPoint(0, 0, 50);
  shadows.Render();
  Ground().Render();
  const std::vector<uint32_t> p = EndFrame();
  ActiveShadowManager = previous;
  ASSERT_EQ(p.size(), size_t(kSize * kSize));

  auto pixel = [&](const Vector3D& w) {
    Vector4D v(w.x, w.y, w.z, 1.0f);
    camera.Transform(0, 3, v);
    return At(p, std::clamp(int(v.x / v.w), 0, kSize - 1), std::clamp(int(v.y / v.w), 0, kSize - 1));
  };
  // The light (-0.5, -0.1, -0.5) carries the box's centre to (-50, -10) on the ground: the lit grey there
  // times one less the shadow colour's darkening; well away from it the ground stays lit.
  const float k = 1.0f - ShadowManager::Darkening(shadows.GetShadowColor());
  const uint32_t g = uint32_t(float(0x89) * k + 0.5f);
  const uint32_t shaded = 0xFF000000u | g << 16 | g << 8 | g;
  EXPECT_TRUE(Near(pixel(Vector3D(-50, -10, 0)), shaded, 3)) << std::hex << pixel(Vector3D(-50, -10, 0));
  EXPECT_TRUE(Near(pixel(Vector3D(60, 80, 0)), 0xFF898989, 1)) << std::hex << pixel(Vector3D(60, 80, 0));
  EXPECT_TRUE(Near(pixel(Vector3D(50, -80, 0)), 0xFF898989, 1)) << std::hex << pixel(Vector3D(50, -80, 0));
}

}  // namespace
