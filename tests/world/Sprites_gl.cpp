// Sprites on the OpenGL device: every package kind drawn through the sprite manager appears where it was
// placed with its colours (read back, within 1 per channel); reduced levels, tints, the depth test, a lost
// device and more full frames than surfaces all keep the pixels right.
//
// The render system is the process's one object (a 128 x 128 window) over a scratch data folder holding
// the shipped shaders and a "config.txt" that selects the application mode (4 surfaces, a GP2 ring of 4).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_dx9/d3drender.h"
#include "platform/d3d/D3D9.h"
#include "platform/d3d/Device.h"
#include "support/GlRenderFixture.h"
#include "sprites/SpritePackageWriter.h"
#include "support/TestSupport.h"
#include "world/GP2Package.h"
#include "world/SpriteManager.h"
#include "world/SpriteSurfaces.h"

namespace {

constexpr int kSize = render_test::kSize;
constexpr uint32_t kBackground = 0xFF203040u;

RenderSystemDX9& RS() {
  static render_test::ScratchData data({{"config.txt", "morvane\n"}});
  static bool started = [] {
    ResetAppModeForTests();
    render_test::StartedRenderSystem();
    return true;
  }();
  (void)started;
  return *RenderSystemDX9::Get();
}

using render_test::Near;
using render_test::ReadBackBuffer;

class SpritesGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    ASSERT_NE(GetD3DDevice(), nullptr);
    rs->active = true;
    manager = GetSpriteManagerObject();
    manager->InitDevice();
    ASSERT_EQ(GetSpriteSurfaces().SurfaceCount(), 4);
    Begin();
  }
  void TearDown() override { IRS->EndFrame(); }
  void Begin() {
    ASSERT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, kSize, kSize);
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(kBackground, true, true, false);
    manager->SetScale(1.0f);
    manager->SetColor(0xFFFFFFFF);
    manager->EnableZ(false);
  }
  int Package(const std::string& name, const Bytes& bytes) {
    std::string path = dir / name;
    WriteFileBytes(path, bytes);
    int id = manager->GetPackageID(name.c_str());
    manager->SetGPPath(id, path.c_str());
    return id;
  }
  std::vector<uint32_t> DrawAndRead() {
    manager->Flush(true);
    return ReadBackBuffer(GetD3DDevice());
  }
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kSize + size_t(x)]; }
  // A quad package of one frame per pixel value, each one quad of exponent e at (0, 0).
  Bytes Quads(const std::string& magic, std::vector<uint16_t> pixels, int e) {
    QuadPackageSpec spec;
    spec.magic = magic;
    if (magic == "GN16") spec.segmentFrames = {int(pixels.size())};
    spec.framesPerSegment = int(pixels.size());
    for (uint16_t p : pixels) {
      QuadFrameSpec f;
      f.quads.push_back(SolidQuad(e, 0, 0, p));
      f.width = f.height = 1 << e;
      spec.frames.push_back(f);
    }
    return WriteQuadPackage(spec);
  }

  RenderSystemDX9* rs = nullptr;
  SpriteManager* manager = nullptr;
  testing_support::ScratchDir dir;
};

TEST_F(SpritesGl, EveryPackageKindDrawsItsPixels) {
  const int gu16 = Package("green.g16", Quads("GU16", {0xF0F0}, 3));
  const int gn16 = Package("blue.g16", Quads("GN16", {0xF00F}, 3));
  MeshPackageSpec mesh;
  MeshPageSpec page;
  page.width = page.height = 8;
  page.pixels.assign(64, 0xFF00);
  mesh.pages.push_back(page);
  mesh.frames.push_back(QuadMeshFrame(0, 8, 0, 0));
  const int gu2d = Package("red.g2D", WriteMeshPackage(mesh));
  MeshPackageSpec gp2;
  gp2.gp2 = true;
  MeshPageSpec dxt;
  dxt.width = dxt.height = 256;
  for (int b = 0; b < 4096; ++b) {
    const uint8_t block[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0xFF, 0xE0, 0xFF, 0, 0, 0, 0};
    dxt.raw.insert(dxt.raw.end(), block, block + 16);  // opaque yellow (RGB565 0xFFE0)
  }
  gp2.pages.push_back(dxt);
  gp2.frames.push_back(QuadMeshFrame(0, 8, 0, 0));
  const int gp = Package("yellow.gp2", WriteMeshPackage(gp2));

  const struct {
    int pkg;
    float x;
    uint32_t colour;
  } cases[] = {{gu16, 8, 0xFF00FF00}, {gn16, 24, 0xFF0000FF}, {gu2d, 40, 0xFFFF0000}, {gp, 56, 0xFFFFFF00}};
  for (const auto& c : cases) {
    Vector3D at(c.x, 8, 0);
    ASSERT_TRUE(manager->DrawFrameAt(c.pkg, 0, &at, false, 0)) << c.x;
  }
  const std::vector<uint32_t> px = DrawAndRead();
  for (const auto& c : cases) {
    const int x = int(c.x);
    // Mesh pages carry their stored half-texel offset: the sprite's last column and row sample the texel
    // edge, so only the inner pixels are compared.
    EXPECT_TRUE(Near(At(px, x + 1, 9), c.colour)) << x;
    EXPECT_TRUE(Near(At(px, x + 6, 14), c.colour)) << x;
    EXPECT_TRUE(Near(At(px, x + 8, 8), kBackground)) << x;   // just right of it
    EXPECT_TRUE(Near(At(px, x, 7), kBackground)) << x;       // just above it
  }
}

TEST_F(SpritesGl, HalfScaleDrawsTheReducedLevel) {
  const int pkg = Package("half.g16", Quads("GU16", {0xFF00}, 4));
  manager->SetScale(0.5f);
  Vector3D at(32, 32, 0);
  ASSERT_TRUE(manager->DrawFrameAt(pkg, 0, &at, false, 0));
  const std::vector<uint32_t> px = DrawAndRead();
  EXPECT_TRUE(Near(At(px, 32, 32), 0xFFFF0000));
  EXPECT_TRUE(Near(At(px, 39, 39), 0xFFFF0000));
  EXPECT_TRUE(Near(At(px, 40, 40), kBackground));
}

TEST_F(SpritesGl, TintColoursTheOddAlphaPixels) {
  const int pkg = Package("tint.g16", Quads("GU16", {0xF123}, 2));
  Vector3D at(10, 10, 0);
  ASSERT_TRUE(manager->DrawFrameAt(pkg, 0, &at, false, 0x00F00000));
  const std::vector<uint32_t> px = DrawAndRead();
  // Red 1 becomes min(255, 16 + 240 * 16 * 14 / 256) >> 4 = 14.
  EXPECT_TRUE(Near(At(px, 11, 11), 0xFFEE2233));
}

TEST_F(SpritesGl, DepthTestHidesSpritesBehindTheDepthBuffer) {
  const int pkg = Package("depth.g16", Quads("GU16", {0xF0F0}, 3));
  // Depth cleared to 0.25: a sprite at depth 0.5 is behind it.
  IRS->ClearDevice(kBackground, false, true, false);
  GetD3DDevice()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0);
  Vector3D at(20, 20, 0.54f);  // 0.5 after the depth bias
  manager->EnableZ(true);
  ASSERT_TRUE(manager->DrawFrameAt(pkg, 0, &at, false, 0));
  std::vector<uint32_t> px = DrawAndRead();
  EXPECT_TRUE(Near(At(px, 24, 24), kBackground));
  manager->EnableZ(false);
  ASSERT_TRUE(manager->DrawFrameAt(pkg, 0, &at, false, 0));
  px = DrawAndRead();
  EXPECT_TRUE(Near(At(px, 24, 24), 0xFF00FF00));
}

TEST_F(SpritesGl, FramesAreRebuiltAfterALostDevice) {
  const int pkg = Package("lost.g16", Quads("GU16", {0xF0FF}, 3));
  Vector3D at(30, 30, 0);
  ASSERT_TRUE(manager->DrawFrameAt(pkg, 0, &at, false, 0));
  EXPECT_TRUE(Near(At(DrawAndRead(), 31, 31), 0xFF00FFFF));
  platform::d3d::SimulateDeviceLost(1);
  IRS->EndFrame();
  while (!IRS->BeginFrame()) {
  }
  const Rct whole(0, 0, kSize, kSize);
  IRS->SetViewport(&whole, 0.0f, 1.0f, false);
  IRS->ClearDevice(kBackground, true, true, false);
  ASSERT_TRUE(manager->DrawFrameAt(pkg, 0, &at, false, 0));
  EXPECT_TRUE(Near(At(DrawAndRead(), 31, 31), 0xFF00FFFF));
}

TEST_F(SpritesGl, MoreFullFramesThanSurfacesRecycleCleanly) {
  const std::vector<uint16_t> colours = {0xFF00, 0xF0F0, 0xF00F, 0xFFF0, 0xF0FF, 0xFF0F};
  const uint32_t argb[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  // Each frame fills a whole surface; one frame per segment so each is decoded on its own.
  QuadPackageSpec spec;
  spec.framesPerSegment = 1;
  for (uint16_t c : colours) {
    QuadFrameSpec f;
    f.quads.push_back(SolidQuad(8, 0, 0, c));
    spec.frames.push_back(f);
  }
  const int pkg = Package("full.g16", WriteQuadPackage(spec));
  for (int round = 0; round < 2; ++round)
    for (int f = 0; f < int(colours.size()); ++f) {
      Vector3D at(-100, -100, 0);
      ASSERT_TRUE(manager->DrawFrameAt(pkg, f, &at, false, 0)) << f;
      const std::vector<uint32_t> px = DrawAndRead();
      EXPECT_TRUE(Near(At(px, 60, 60), argb[f])) << "round " << round << " frame " << f;
    }
}

}  // namespace
