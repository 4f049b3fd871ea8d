// The particle shaders and the overlay on the OpenGL device: a renderer's full-screen quad through each of
// the six blend shaders over a grey background, the highlight of a selected emitter, the neutral second
// texture, and an overlay facing the camera that scrolls its texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ParticleTestSupport.h"
#include "engine_root/Camera.h"
#include "render_dx9/d3drender.h"
#include "math/rsDraw.h"
#include "particles/PInitializers.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/Time.h"
#include "support/GlRenderFixture.h"
#include "support/TestSupport.h"

using render_test::kSize;
using render_test::Near;

namespace {

constexpr uint32_t kBackground = 0xFF808080;

RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  static const bool textures = [] {
    data.root.Write("white.tga", testing_support::TgaBytes(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
    data.root.Write("halves.tga", testing_support::TgaBytes(2, 1, {0xFF000000, 0xFFFFFFFF}));
    const std::string grey = testing_support::ReadWholeFile(MORVANE_SOURCE_DIR "/data/Textures/grey2x2.dds");
    data.root.Write("grey2x2.dds", grey);
    return !grey.empty();
  }();
  EXPECT_TRUE(textures);
  return render_test::StartedRenderSystem();
}

uint8_t Channel(uint32_t c, int shift) { return uint8_t(c >> shift & 0xFF); }

// Blending of the particle shaders, per channel: the source (colour x intensity, clamped) weighted by the
// alpha, added to the background (Add) or laid over it (Mod).
uint32_t Expected(uint32_t colour, float intensity, bool add) {
  const float a = float(colour >> 24) / 255.0f;
  uint32_t out = 0xFF000000u;
  for (int s = 0; s < 24; s += 8) {
    const float src = std::min(1.0f, float(Channel(colour, s)) / 255.0f * intensity);
    const float dst = float(Channel(kBackground, s)) / 255.0f;
    const float v = add ? std::min(1.0f, dst + src * a) : src * a + dst * (1.0f - a);
    out |= uint32_t(std::lround(v * 255.0f)) << s;
  }
  return out;
}

class ParticlesGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    device = GetD3DDevice();
    ASSERT_NE(device, nullptr);
    rs->active = true;
    IRS = rs;
    // The camera at the origin looks along +y with +z up, 90 degrees wide: at y = 100 the screen spans
    // -100..100 across and up.
    camera.SetPerspective(3.14159265f / 2.0f, 10.0f, 10000.0f, 1.0f);
    camera.SetViewport(Rct(0, 0, float(kSize), float(kSize)));
  }

  void BeginFrame() {
    ASSERT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, float(kSize), float(kSize));
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(kBackground, true, true, false);
    camera.Render();
  }
  std::vector<uint32_t> EndFrame() {
    return render_test::EndFrameReadingPixels(device);
  }

  // One frame with a particle of the colour filling the screen, drawn by a renderer set up by `configure`.
  uint32_t ParticleFrame(uint32_t colour, const std::function<void(PRenderer&, PEmitter&)>& configure) {
    particle_test::ManagerScope scope;
    IRS = rs;
    ResetRendererLookups();
    ResetHighlightShader();
    PStaticEmitter e;
    e.WorldSpace = true;
    auto* size = particle_test::Child<PSizeInit>(&e);
    size->SizeX = size->SizeY = size->SizeZ = 120.0f;
    auto* col = particle_test::Child<PColorInit>(&e);
    col->SetColor(colour);
    auto* r = particle_test::Child<particle_test::QuadRenderer>(&e);
    r->SetTextureFile("white.tga");
    configure(*r, e);
    Matrix4D at = Matrix4D::identity;
    at.setTranslation(Vector3D(0, 100, 0));
    scope.SpawnUnder(1, &e, &at);
    scope.manager->Update(0.01f);
    BeginFrame();
    IEM->RenderNullLayer();
    IEM->Render();
    const std::vector<uint32_t> pixels = EndFrame();
    EXPECT_EQ(pixels.size(), size_t(kSize * kSize));
    return pixels.empty() ? 0 : pixels[size_t(kSize / 2 * kSize + kSize / 2)];
  }

  RenderSystemDX9* rs = nullptr;
  IDirect3DDevice9* device = nullptr;
  PerspCamera camera;
};

}  // namespace

TEST_F(ParticlesGl, EachBlendShaderOverGrey) {
  const uint32_t colour = 0x80402010;
  struct Case {
    EffectBlendMode blend;
    EffectIntensity intensity;
    float k;
  } cases[] = {
      {EffectBlendMode::Additive, EffectIntensity::Normal, 1.0f},
      {EffectBlendMode::Additive, EffectIntensity::Intense, 2.0f},
      {EffectBlendMode::Additive, EffectIntensity::SuperIntense, 4.0f},
      {EffectBlendMode::Multiplicative, EffectIntensity::Normal, 1.0f},
      {EffectBlendMode::Multiplicative, EffectIntensity::Intense, 2.0f},
      {EffectBlendMode::Multiplicative, EffectIntensity::SuperIntense, 4.0f},
  };
  for (const Case& c : cases) {
    const uint32_t got = ParticleFrame(colour, [&](PRenderer& r, PEmitter&) {
      r.BlendMode = c.blend;
      r.Intensity = c.intensity;
      r.SelectShader();
    });
    EXPECT_TRUE(Near(got, Expected(colour, c.k, c.blend == EffectBlendMode::Additive)))
        << "blend " << int(c.blend) << " x" << c.k;
  }
}

TEST_F(ParticlesGl, GreySecondTextureChangesNothing) {
  const uint32_t colour = 0xC0206080;
  const uint32_t plain = ParticleFrame(colour, [](PRenderer&, PEmitter&) {});
  const uint32_t grey = ParticleFrame(colour, [](PRenderer& r, PEmitter&) { r.SetTexture2File("grey2x2.dds"); });
  EXPECT_TRUE(Near(plain, Expected(colour, 1.0f, false)));
  EXPECT_TRUE(Near(grey, plain));
}

TEST_F(ParticlesGl, SelectedEmitterDrawsOrangeAdded) {
  const uint32_t colour = 0x80FFFFFF;
  const uint32_t got = ParticleFrame(colour, [](PRenderer&, PEmitter& e) {
    e.Selected = true;
    ActiveEffectManager()->SetHighlightSelected(true);
  });
  // Background + orange x alpha 128/255.
  EXPECT_TRUE(Near(got, 0xFFFFC080)) << std::hex << got;
}

TEST_F(ParticlesGl, OverlayFacesTheCameraAndScrolls) {
  particle_test::ManagerScope scope;
  IRS = rs;
  ResetOverlayShader();
  const int halves = IRS->GetTextureID("halves.tga");
  const int white = IRS->GetTextureID("white.tga");
  Overlay o;
  o.SizeX = o.SizeY = 100.0f;
  o.Color = 0xFFFF8040;
  o.USpeed = 0.5f;
  Matrix4D at = Matrix4D::identity;
  at.setTranslation(Vector3D(0, 100, 0));
  auto frame = [&]() {
    BeginFrame();
    ResetWorldTMStack(&at);
    IRS->BindTexture(halves, 0, 0);
    IRS->BindTexture(white, 1, 0);
    o.Render();
    ResetWorldTMStack(nullptr);
    return EndFrame();
  };
  std::vector<uint32_t> still = frame();
  ASSERT_EQ(still.size(), size_t(kSize * kSize));
  const size_t left = size_t(kSize / 2 * kSize + kSize / 4), right = size_t(kSize / 2 * kSize + 3 * kSize / 4);
  EXPECT_TRUE(Near(still[left], 0xFF000000, 6)) << std::hex << still[left];
  EXPECT_TRUE(Near(still[right], 0xFFFF8040, 6)) << std::hex << still[right];

  // Animated at half a cycle per second: a second later the texture has moved by half its width.
  o.OverlayFlags = OVERLAY_ANIMATE;
  platform::ResetTestClock();
  const DWORD now = platform::GetTickCount();
  platform::AdvanceTestClock(2000 - now % 2000);  // a whole number of cycles: no shift
  std::vector<uint32_t> start = frame();
  platform::AdvanceTestClock(1000);
  std::vector<uint32_t> later = frame();
  platform::ResetTestClock();
  // The clock also runs on by itself between the frames: the halves come out nearly, not exactly, swapped.
  auto red = [](uint32_t c) { return int(c >> 16 & 0xFF); };
  EXPECT_LT(red(start[left]), 0x30) << std::hex << start[left];
  EXPECT_GT(red(later[left]), 0xD0) << std::hex << later[left];
  EXPECT_LT(red(later[right]), 0x30) << std::hex << later[right];
}
