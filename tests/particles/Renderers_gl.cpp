// The particle renderers on the OpenGL device: billboards facing the camera and laid flat at the projected
// points of their particles, a chain ribbon, a cone, the shipped box model at a particle, the highlight of
// a selected emitter and a null-layer renderer drawn only in its pass; the mouse bind following the pointer
// moved through the window's message loop.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "OperatorTestSupport.h"
#include "engine_root/Camera.h"
#include "engine_root/MediaManager.h"
#include "render_dx9/d3drender.h"
#include "math/Vector4D.h"
#include "math/rsDraw.h"
#include "particles/PModelRenderers.h"
#include "particles/PRenderers.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/Messages.h"
#include "support/GlRenderFixture.h"
#include "support/SdlMouse.h"

using render_test::kSize;
using render_test::Near;

namespace {

constexpr uint32_t kBackground = 0xFF808080;
constexpr uint32_t kRed = 0xFFFF0000;
// Red added over the grey background.
constexpr uint32_t kRedOverGrey = 0xFFFF8080;

std::string WhiteTga() {
  std::string bytes(18, '\0');
  bytes[2] = 2;
  bytes[12] = 2;
  bytes[14] = 2;
  bytes[16] = 32;
  bytes[17] = 0x28;
  for (int i = 0; i < 16; ++i) bytes.push_back(char(0xFF));
  return bytes;
}

// The scratch data folder of these tests: "white.tga" and the model placer's default model, one box 100
// units wide around its origin.
render_test::ScratchData& Data() {
  static render_test::ScratchData data;
  static const bool written = [] {
    data.root.Write("white.tga", WhiteTga());
    std::filesystem::create_directories(data.root.path() + "/Models");
    std::filesystem::copy_file(render_test::ShippedDataFolder() / "Models" / "model.c2m",
                               data.root.path() + "/Models/model.c2m");
    // Models are looked up through a registered folder (the render system registers its own on the
    // resource manager current when it starts, which may be another suite's).
    data.resources->RegisterPath("Models", "Models", 0);
    return true;
  }();
  EXPECT_TRUE(written);
  return data;
}

RenderSystemDX9& RS() {
  Data();
  return render_test::StartedRenderSystem();
}

// A model cache of its own over the scratch folder, installed for one test.
struct ScratchModelCache {
  ScratchModelCache() : previousResources(IRM), previous(IMM) {
    // Files are found from the scratch folder (other suites of this program move the current folder).
    std::filesystem::current_path(Data().root.path());
    IRM = Data().resources.get();
    IMM = &models;
  }
  ~ScratchModelCache() {
    IMM = previous;
    IRM = previousResources;
  }
  IResourceManager* previousResources;
  IMediaManager* previous;
  MediaManager models;
};

class RenderersGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    device = GetD3DDevice();
    ASSERT_NE(device, nullptr);
    rs->active = true;
    // At the origin looking along +y with +z up, 90 degrees wide: at y = 100 the screen spans -100..100.
    camera.SetPerspective(3.14159265f / 2.0f, 10.0f, 10000.0f, 1.0f);
    camera.SetViewport(Rct(0, 0, float(kSize), float(kSize)));
  }
  void TearDown() override { SetCurrentCamera(nullptr); }

  // One frame of the fixture's instance: both passes (or only the one asked for) after `setUp`.
  std::vector<uint32_t> Frame(particle_test::InstanceFixture& f, bool nullLayerPass = true, bool mainPass = true) {
    IRS = rs;
    f.I().Flags |= INSTANCE_TOUCHED;
    EXPECT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, float(kSize), float(kSize));
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(kBackground, true, true, false);
    camera.Render();
    IEffectManager* effects = f.scope.manager.get();
    if (nullLayerPass) effects->RenderNullLayer();
    if (mainPass) effects->Render();
    std::vector<uint32_t> pixels = render_test::EndFrameReadingPixels(device);
    EXPECT_EQ(pixels.size(), size_t(kSize * kSize));
    return pixels;
  }

  // A live red particle of the size at the point.
  static Particle& Live(particle_test::InstanceFixture& f, const Vector3D& at, float size) {
    Particle& p = f.Add(at);
    p.Flags &= ~PARTICLE_NEWBORN;
    p.Age = 0.5f;
    p.Size = Vector3D(size, size, size);
    p.Color = kRed;
    return p;
  }

  // The pixel where the camera projects the point.
  void Projected(const Vector3D& p, int& x, int& y) {
    Vector4D v(p.x, p.y, p.z, 1.0f);
    camera.Transform(ICamera::World, ICamera::Screen, v);
    x = int(std::floor(v.x));
    y = int(std::floor(v.y));
  }
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) {
    return px.empty() ? 0 : px[size_t(std::clamp(y, 0, kSize - 1) * kSize + std::clamp(x, 0, kSize - 1))];
  }
  // The projected point and its eight neighbours in the colour.
  void ExpectAround(const std::vector<uint32_t>& px, const Vector3D& p, uint32_t colour) {
    int x = 0, y = 0;
    Projected(p, x, y);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        EXPECT_TRUE(Near(At(px, x + dx, y + dy), colour, 3)) << x + dx << ", " << y + dy;
  }

  // One frame of a model renderer with the shipped box at a green particle at `at` (scaled by its Size to 30
  // units), through a model cache of its own that loads the model ahead of the frame or inside it.
  std::vector<uint32_t> ModelFrame(const Vector3D& at, bool loadAhead) {
    ScratchModelCache cache;
    particle_test::InstanceFixture f;
    IRS = rs;
    auto* r = particle_test::Child<PModelRenderer>(&f.emitter);
    r->SetModelObject("Models/model.c2m");
    if (loadAhead) EXPECT_NE(cache.models.GetModelRoot(cache.models.GetModelID("Models/model.c2m")), nullptr);
    Live(f, at, 0.3f).Color = 0xFF00FF00;
    SetCurrentCamera(&camera);
    // The model holds no shader of its own: it draws in the markers' one, which shades the texture factor,
    // the particle's colour.
    IRS->SetShader(IRS->GetShaderID("sphere"), 0);
    std::vector<uint32_t> px = Frame(f);
    EXPECT_GE(r->ModelID, 0) << "the shipped model loads";
    return px;
  }

  // The shipped box scaled to 30 units around `at` in green, and the background just past its sides and
  // across the view.
  void ExpectGreenBoxAloneAt(const std::vector<uint32_t>& px, const Vector3D& at) {
    int x = 0, y = 0;
    for (const Vector3D& inside : {at, at + Vector3D(12, 0, 12), at + Vector3D(-12, 0, -12)}) {
      Projected(inside, x, y);
      const uint32_t c = At(px, x, y);
      EXPECT_GT(int((c >> 8) & 0xFF), 100) << "green box at " << x << ", " << y;
      EXPECT_LT(int((c >> 16) & 0xFF), 20) << "green box at " << x << ", " << y;
    }
    for (const Vector3D& outside : {at + Vector3D(25, 0, 0), at + Vector3D(0, 0, 25), Vector3D(40, 100, 0)}) {
      Projected(outside, x, y);
      EXPECT_TRUE(Near(At(px, x, y), kBackground, 1)) << "background at " << x << ", " << y;
    }
  }

  // A renderer of the instance's emitter, additive, on "white.tga", its ids looked up on the device.
  template <class R>
  R* Renderer(particle_test::InstanceFixture& f) {
    IRS = rs;
    ResetRendererLookups();
    ResetHighlightShader();
    auto* r = particle_test::Child<R>(&f.emitter);
    r->SetTextureFile("white.tga");
    r->BlendMode = EffectBlendMode::Additive;
    r->SelectShader();
    return r;
  }

  RenderSystemDX9* rs = nullptr;
  IDirect3DDevice9* device = nullptr;
  PerspCamera camera;
};

}  // namespace

TEST_F(RenderersGl, CameraFacingBillboardAtItsProjectedPoint) {
  particle_test::InstanceFixture f;
  Renderer<PBillboardRenderer>(f);
  const Vector3D at(30, 100, 20);
  Live(f, at, 30.0f);
  SetCurrentCamera(&camera);
  const std::vector<uint32_t> px = Frame(f);
  ExpectAround(px, at, kRedOverGrey);
  // Half the quad is 15 units, about 10 pixels: 20 pixels away is background.
  int x = 0, y = 0;
  Projected(at, x, y);
  EXPECT_TRUE(Near(At(px, x + 20, y), kBackground, 1));
  EXPECT_TRUE(Near(At(px, x, y - 20), kBackground, 1));
  EXPECT_TRUE(Near(At(px, 5, 5), kBackground, 1));
}

TEST_F(RenderersGl, PlaneBillboardSeenFromAbove) {
  camera.SetAxes(Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, -1));
  camera.SetPos(Vector3D(0, 0, 100));
  particle_test::InstanceFixture f;
  auto* r = Renderer<PBillboardRenderer>(f);
  r->Align = BillboardAlignment::Plane;
  const Vector3D at(-25, 15, 0);
  Live(f, at, 30.0f);
  SetCurrentCamera(&camera);
  const std::vector<uint32_t> px = Frame(f);
  ExpectAround(px, at, kRedOverGrey);
  int x = 0, y = 0;
  Projected(at, x, y);
  EXPECT_TRUE(Near(At(px, x + 25, y), kBackground, 1));
}

TEST_F(RenderersGl, PlaneBillboardIsEdgeOnFromTheSide) {
  particle_test::InstanceFixture f;
  auto* r = Renderer<PBillboardRenderer>(f);
  r->Align = BillboardAlignment::Plane;
  // At eye height the flat quad is seen exactly edge-on.
  const Vector3D at(0, 100, 0);
  Live(f, at, 30.0f);
  SetCurrentCamera(&camera);
  const std::vector<uint32_t> px = Frame(f);
  int x = 0, y = 0;
  Projected(at + Vector3D(0, 0, 8), x, y);
  EXPECT_TRUE(Near(At(px, x, y), kBackground, 1));
}

TEST_F(RenderersGl, ChainRibbonJoinsItsParticles) {
  particle_test::InstanceFixture f;
  auto* r = Renderer<PChainRenderer>(f);
  r->ChainFlags = 0;
  Live(f, Vector3D(-40, 100, 0), 20.0f);
  Live(f, Vector3D(40, 100, 0), 20.0f);
  SetCurrentCamera(&camera);
  const std::vector<uint32_t> px = Frame(f);
  // Across the screen between the two, 20 units high; nothing beyond their ends.
  for (float x : {-30.0f, 0.0f, 30.0f}) ExpectAround(px, Vector3D(x, 100, 0), kRedOverGrey);
  int x = 0, y = 0;
  Projected(Vector3D(70, 100, 0), x, y);
  EXPECT_TRUE(Near(At(px, x, y), kBackground, 1));
  Projected(Vector3D(0, 100, 25), x, y);
  EXPECT_TRUE(Near(At(px, x, y), kBackground, 1));
}

TEST_F(RenderersGl, ConeStandsOnItsParticle) {
  particle_test::InstanceFixture f;
  Renderer<PConeRenderer>(f);
  Live(f, Vector3D(0, 100, -20), 20.0f);  // radius 20 at the base, 40 high
  SetCurrentCamera(&camera);
  const std::vector<uint32_t> px = Frame(f);
  ExpectAround(px, Vector3D(0, 100, -10), kRedOverGrey);
  int x = 0, y = 0;
  Projected(Vector3D(0, 100, -35), x, y);
  EXPECT_TRUE(Near(At(px, x, y), kBackground, 1)) << "below the base";
  Projected(Vector3D(30, 100, 15), x, y);
  EXPECT_TRUE(Near(At(px, x, y), kBackground, 1)) << "beside the narrow top";
}


TEST_F(RenderersGl, ModelRendererDrawsTheModelAtItsParticle) {
  const Vector3D at(-40, 100, 0);
  ExpectGreenBoxAloneAt(ModelFrame(at, true), at);
}

TEST_F(RenderersGl, ModelLoadedInsideTheFrameShowsOnlyAtItsParticle) {
  // The cache loads the model during the frame's first draw and measures it then: a measure that drew it
  // would put the whole 100-unit box around the camera at the origin, over the view.
  const Vector3D at(-40, 100, 0);
  const std::vector<uint32_t> px = ModelFrame(at, false);
  ExpectGreenBoxAloneAt(px, at);
  for (const int x : {2, kSize / 2, kSize - 3})
    for (const int y : {2, kSize / 2, kSize - 3})
      EXPECT_TRUE(Near(At(px, x, y), kBackground, 1)) << "background at " << x << ", " << y;
}

// The pointer moves over the render window through SDL's queue and the message loop; the next update puts
// every particle of the instance where the camera sees that pixel, at Depth of its depth range.
TEST_F(RenderersGl, MouseBindPutsTheParticlesUnderThePointerMovedThroughTheMessageLoop) {
  auto pump = [] {
    MSG m;
    while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      platform::TranslateMessage(&m);
      platform::DispatchMessage(&m);
    }
  };
  Uint32 window = 0;
  for (Uint32 i = 1; i < 256 && !window; ++i)
    if (SDL_GetWindowFromID(i)) window = i;
  ASSERT_NE(window, 0u);

  particle_test::InstanceFixture f;
  auto* bind = particle_test::Child<PMouseBind>(&f.emitter);
  bind->Depth = 0.25f;
  for (int i = 0; i < 3; ++i) f.Add(Vector3D(float(i) * 10.0f, 50.0f, 0.0f));
  SetCurrentCamera(&camera);
  struct Case {
    int x, y;
  } cases[] = {{96, 40}, {20, 110}, {64, 64}};
  for (const Case& c : cases) {
    pump();
    ASSERT_TRUE(test_support::PushMouseEvent(window, SDL_MOUSEMOTION, 0, c.x, c.y));
    pump();
    // The real render system answers the window the pointer is converted against.
    IRS = rs;
    f.I().Flags |= INSTANCE_TOUCHED;
    f.scope.manager->Update(1.0f / 60.0f);
    for (Particle* p : f.Particles()) {
      Vector4D v(p->Position.x, p->Position.y, p->Position.z, 1.0f);
      camera.Transform(ICamera::World, ICamera::Screen, v);
      EXPECT_NEAR(v.x, float(c.x), 0.5f) << c.x << ", " << c.y;
      EXPECT_NEAR(v.y, float(c.y), 0.5f) << c.x << ", " << c.y;
      EXPECT_NEAR(v.z, 0.25f, 1e-3f) << c.x << ", " << c.y;
    }
  }
}

TEST_F(RenderersGl, SelectedEmitterHighlightsItsBillboards) {
  particle_test::InstanceFixture f;
  Renderer<PBillboardRenderer>(f);
  const Vector3D at(0, 100, 0);
  Live(f, at, 30.0f).Color = 0x80FFFFFF;
  f.emitter.Selected = true;
  f.scope.manager->SetHighlightSelected(true);
  SetCurrentCamera(&camera);
  ExpectAround(Frame(f), at, 0xFFFFC080);
}

TEST_F(RenderersGl, NullLayerRendererDrawsOnlyInItsPass) {
  particle_test::InstanceFixture f;
  auto* r = Renderer<PBillboardRenderer>(f);
  r->SetRenderFlag(RENDER_NULL_LAYER, true);
  const Vector3D at(0, 100, 0);
  Live(f, at, 30.0f);
  SetCurrentCamera(&camera);
  ExpectAround(Frame(f, false, true), at, kBackground);
  ExpectAround(Frame(f, true, false), at, kRedOverGrey);
}
