// Render targets and post effects of the render system on the OpenGL device: nested targets set and restored
// surface by surface, refusals reported, read-back of what was drawn into a target, and the post-effect
// pass: its buffers, the brightness measure and the tint that follows it over time, the composite blended
// onto the back buffer by the time share of the blend factor, and the scene drawing still queued when the
// pass starts ending up in the composite.
//
// The post effects' clock is the test's own, so every time step is exact. The stack of targets is empty
// between tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_base/kResourceManager.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dtexture.h"
#include "math/rsDraw.h"
#include "platform/d3d/D3D9.h"
#include "support/GlRenderFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSize = render_test::kSize;

RenderSystemDX9& RS() { return render_test::StartedRenderSystem(); }

// The effects the application ships, copied once into "Shaders" under the resource manager's root (the
// test process's own folder).
void CopyShippedEffects() {
  const fs::path target = fs::path(IRM->GetRootDir()) / "Shaders";
  if (fs::exists(target / "FORMAT.txt")) return;
  const fs::path data = MORVANE_SOURCE_DIR;
  fs::create_directories(target);
  fs::copy(data / "data" / "Shaders", target, fs::copy_options::recursive | fs::copy_options::skip_existing);
}

int Channel(uint32_t color, int shift) { return int((color >> shift) & 0xFF); }

using render_test::Near;

// The device's current colour target and depth buffer (no reference kept).
IDirect3DSurface9* DeviceTarget() {
  IDirect3DSurface9* s = nullptr;
  if (FAILED(GetD3DDevice()->GetRenderTarget(0, &s))) return nullptr;
  s->Release();
  return s;
}
IDirect3DSurface9* DeviceDepth() {
  IDirect3DSurface9* s = nullptr;
  if (FAILED(GetD3DDevice()->GetDepthStencilSurface(&s))) return nullptr;
  s->Release();
  return s;
}
// The device's second colour target, or null (no reference kept).
IDirect3DSurface9* DeviceSecond() {
  IDirect3DSurface9* s = nullptr;
  if (FAILED(GetD3DDevice()->GetRenderTarget(1, &s))) return nullptr;
  s->Release();
  return s;
}
// The surface of a texture of the table (no reference kept).
IDirect3DSurface9* SurfaceOf(int id) {
  TextureDX9* texture = RenderSystemDX9::Get()->TextureAt(id);
  IDirect3DSurface9* s = texture ? texture->GetSurface(0) : nullptr;
  if (s && !texture->HasUsage()) s->Release();
  return s;
}

// Texels of level 0 of a texture of the table as 0xAARRGGBB words, row by row.
std::vector<uint32_t> Texels(int id) {
  const int width = IRS->GetTextureWidth(id), height = IRS->GetTextureHeight(id);
  std::vector<uint32_t> texels;
  int pitch = 0;
  auto* bits = static_cast<const char*>(IRS->LockTexture(id, &pitch, 0));
  if (!bits) return texels;
  texels.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y) std::memcpy(&texels[size_t(y) * width], bits + y * pitch, size_t(width) * 4);
  IRS->UnlockTexture(id, 0);
  return texels;
}

// The back buffer's pixel (x, y).
uint32_t BackBufferPixel(int x, int y) {
  const render_test::BackBuffer pixels(GetD3DDevice());
  return pixels.Valid() ? pixels.At(x, y) : 0xDEADBEEF;
}

// A flat quad over pixels [x0, x1) x [y0, y1) of the current target, with the immediate-drawing effect.
void DrawQuad(float x0, float y0, float x1, float y1, uint32_t color) {
  struct Vertex {
    float x, y, z, rhw;
    uint32_t color;
  };
  x0 -= 0.5f, y0 -= 0.5f, x1 -= 0.5f, y1 -= 0.5f;
  const Vertex quad[4] = {{x0, y0, 0.5f, 1, color}, {x1, y0, 0.5f, 1, color}, {x0, y1, 0.5f, 1, color},
                          {x1, y1, 0.5f, 1, color}};
  IDirect3DDevice9* device = GetD3DDevice();
  IRS->SetShader(IRS->GetShaderID("lines"), 0);
  IRS->CommitShaderParams(false);
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  device->BeginScene();
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
  device->EndScene();
  IRS->SetShader(-1, 0);
}

int MakeTarget(const char* name, int size) {
  return IRS->CreateTexture(name, size, size, CF_ARGB8888, 1, TEXKIND_DEVICE, true, 0, false);
}
int MakeMemory(const char* name, int size) {
  return IRS->CreateTexture(name, size, size, CF_ARGB8888, 1, TEXKIND_SYSTEMMEM, false, 0, false);
}
int MakeDepth(const char* name, int size) {
  return IRS->CreateTexture(name, size, size, CF_Unknown, 1, TEXKIND_DEVICE, false, 5, false);
}

class RenderTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    ASSERT_NE(GetD3DDevice(), nullptr);
    rs->active = true;
    CopyShippedEffects();
    backBuffer = DeviceTarget();
    ownDepth = DeviceDepth();
    ASSERT_NE(backBuffer, nullptr);
    ASSERT_NE(ownDepth, nullptr);
  }
  void TearDown() override {
    // Nothing may stay pushed for the next test.
    EXPECT_FALSE(IRS->RestoreRenderTarget());
    EXPECT_EQ(DeviceTarget(), backBuffer);
  }

  RenderSystemDX9* rs = nullptr;
  IDirect3DSurface9* backBuffer = nullptr;
  IDirect3DSurface9* ownDepth = nullptr;
};

// ---- Targets ----

TEST_F(RenderTargets, NestedTargetsAreSetAndRestoredSurfaceBySurface) {
  const int a = MakeTarget("rt_nest_a", 32), b = MakeTarget("rt_nest_b", 16), depth = MakeDepth("rt_nest_z", 32);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(depth, 0);

  EXPECT_TRUE(IRS->SetRenderTarget(a, 0));
  EXPECT_EQ(DeviceTarget(), SurfaceOf(a));
  EXPECT_EQ(DeviceDepth(), ownDepth);
  EXPECT_TRUE(IRS->SetRenderTarget(b, -1));
  EXPECT_EQ(DeviceTarget(), SurfaceOf(b));
  EXPECT_EQ(DeviceDepth(), nullptr);
  EXPECT_TRUE(IRS->SetRenderTarget(a, depth));
  EXPECT_EQ(DeviceTarget(), SurfaceOf(a));
  EXPECT_EQ(DeviceDepth(), SurfaceOf(depth));

  EXPECT_TRUE(IRS->RestoreRenderTarget());
  EXPECT_EQ(DeviceTarget(), SurfaceOf(b));
  EXPECT_EQ(DeviceDepth(), nullptr);
  EXPECT_TRUE(IRS->RestoreRenderTarget());
  EXPECT_EQ(DeviceTarget(), SurfaceOf(a));
  EXPECT_EQ(DeviceDepth(), ownDepth);
  EXPECT_TRUE(IRS->RestoreRenderTarget());
  EXPECT_EQ(DeviceTarget(), backBuffer);
  EXPECT_EQ(DeviceDepth(), ownDepth);
  EXPECT_FALSE(IRS->RestoreRenderTarget());  // empty
}

TEST_F(RenderTargets, DrawingGoesToTheTargetOnTopAndNotBelowIt) {
  const int outer = MakeTarget("rt_draw_outer", 32), inner = MakeTarget("rt_draw_inner", 32);
  const int memory = MakeMemory("rt_draw_memory", 32);
  ASSERT_TRUE(IRS->SetRenderTarget(outer, -1));
  IRS->ClearDevice(0xFF102030u, true, false, false);
  ASSERT_TRUE(IRS->SetRenderTarget(inner, -1));
  IRS->ClearDevice(0xFF405060u, true, false, false);
  ASSERT_TRUE(IRS->RestoreRenderTarget());
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFFu);  // into the outer target again
  ASSERT_TRUE(IRS->RestoreRenderTarget());

  ASSERT_TRUE(IRS->ReadRenderTarget(outer, memory));
  std::vector<uint32_t> texels = Texels(memory);
  ASSERT_EQ(texels.size(), 32u * 32u);
  EXPECT_TRUE(Near(texels[0], 0xFFFFFF));
  EXPECT_TRUE(Near(texels[31 * 32 + 31], 0x102030));
  ASSERT_TRUE(IRS->ReadRenderTarget(inner, memory));
  texels = Texels(memory);
  EXPECT_TRUE(Near(texels[0], 0x405060));
}

TEST_F(RenderTargets, AnInvalidColourIdIsRefusedWithNothingPushed) {
  for (int bad : {-1, IRS->GetNumTextures(), 1 << 30}) {
    EXPECT_FALSE(IRS->SetRenderTarget(bad, 0)) << bad;
    EXPECT_EQ(DeviceTarget(), backBuffer);
    EXPECT_FALSE(IRS->RestoreRenderTarget()) << bad;  // nothing to pop
  }
}

TEST_F(RenderTargets, DeviceRefusalsAreReportedAndTheStackStaysPaired) {
  // A depth texture cannot be a colour target: refused, but pushed, so the caller's restore pops it.
  const int depth = MakeDepth("rt_refused_z", 32);
  ASSERT_GE(depth, 0);
  EXPECT_FALSE(IRS->SetRenderTarget(depth, 0));
  EXPECT_EQ(DeviceTarget(), backBuffer);
  EXPECT_TRUE(IRS->RestoreRenderTarget());
  EXPECT_EQ(DeviceTarget(), backBuffer);

  // A target deleted while below the top cannot be gone back to.
  const int doomed = MakeTarget("rt_doomed", 16), top = MakeTarget("rt_doomed_top", 16);
  ASSERT_TRUE(IRS->SetRenderTarget(doomed, 0));
  ASSERT_TRUE(IRS->SetRenderTarget(top, 0));
  ASSERT_TRUE(IRS->DeleteTexture(doomed));
  EXPECT_FALSE(IRS->RestoreRenderTarget());
  EXPECT_TRUE(IRS->RestoreRenderTarget());
  EXPECT_EQ(DeviceTarget(), backBuffer);
}

// A pair of colour targets is one entry of the stack: nested targets above it take the second target off
// the device, and going back puts it on again; a clear covers both.
TEST_F(RenderTargets, APairIsOneEntrySetAndRestoredWithTheStack) {
  ASSERT_GE(IRS->GetRenderTargetCount(), 2);
  const int a = MakeTarget("rt_pair_a", 32), b = MakeTarget("rt_pair_b", 32), c = MakeTarget("rt_pair_c", 32);
  const int memory = MakeMemory("rt_pair_memory", 32);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);

  ASSERT_TRUE(IRS->SetRenderTargetPair(a, b, -1));
  EXPECT_EQ(DeviceTarget(), SurfaceOf(a));
  EXPECT_EQ(DeviceSecond(), SurfaceOf(b));
  EXPECT_EQ(DeviceDepth(), nullptr);
  IRS->ClearDevice(0xFF304050u, true, false, false);
  EXPECT_TRUE(IRS->SetRenderTarget(c, 0));
  EXPECT_EQ(DeviceTarget(), SurfaceOf(c));
  EXPECT_EQ(DeviceSecond(), nullptr);
  EXPECT_EQ(DeviceDepth(), ownDepth);
  IRS->ClearDevice(0xFF000000u, true, false, false);  // c alone
  // The same two the other way round: each surface moves to the other index.
  EXPECT_TRUE(IRS->SetRenderTargetPair(b, a, 0));
  EXPECT_EQ(DeviceTarget(), SurfaceOf(b));
  EXPECT_EQ(DeviceSecond(), SurfaceOf(a));

  EXPECT_TRUE(IRS->RestoreRenderTarget());
  EXPECT_EQ(DeviceTarget(), SurfaceOf(c));
  EXPECT_EQ(DeviceSecond(), nullptr);
  EXPECT_TRUE(IRS->RestoreRenderTarget());
  EXPECT_EQ(DeviceTarget(), SurfaceOf(a));
  EXPECT_EQ(DeviceSecond(), SurfaceOf(b));
  EXPECT_EQ(DeviceDepth(), nullptr);
  EXPECT_TRUE(IRS->RestoreRenderTarget());
  EXPECT_EQ(DeviceTarget(), backBuffer);
  EXPECT_EQ(DeviceSecond(), nullptr);
  EXPECT_EQ(DeviceDepth(), ownDepth);

  for (int target : {a, b}) {
    ASSERT_TRUE(IRS->ReadRenderTarget(target, memory));
    const std::vector<uint32_t> texels = Texels(memory);
    ASSERT_EQ(texels.size(), 32u * 32u);
    EXPECT_EQ(texels[5 * 32 + 7], 0xFF304050u) << target;
  }
}

// All or nothing: a pair that cannot be drawn into pushes nothing and leaves the targets as they were.
TEST_F(RenderTargets, APairThatCannotBeSetLeavesTheTargetsAsTheyWere) {
  const int a = MakeTarget("rt_nopair_a", 32), b = MakeTarget("rt_nopair_b", 32), c = MakeTarget("rt_nopair_c", 32);
  const int small = MakeTarget("rt_nopair_small", 16), depth = MakeDepth("rt_nopair_z", 32);
  ASSERT_GE(small, 0);
  ASSERT_GE(depth, 0);
  struct Case {
    const char* what;
    int first, second;
    int limit;  // LimitRenderTargets while it is tried
  };
  const Case cases[] = {
      {"a bad first id", -1, b, 0},        {"a bad second id", a, IRS->GetNumTextures(), 0},
      {"one texture twice", a, a, 0},      {"another size", a, small, 0},
      {"a depth texture second", a, depth, 0}, {"a device of one target", a, b, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(IRS->SetRenderTarget(c, 0));
    const int previous = RenderSystemDX9::LimitRenderTargets(k.limit);
    if (k.limit == 1) EXPECT_EQ(IRS->GetRenderTargetCount(), 1);
    EXPECT_FALSE(IRS->SetRenderTargetPair(k.first, k.second, -1));
    RenderSystemDX9::LimitRenderTargets(previous);
    EXPECT_EQ(DeviceTarget(), SurfaceOf(c));
    EXPECT_EQ(DeviceSecond(), nullptr);
    EXPECT_EQ(DeviceDepth(), ownDepth);
    EXPECT_TRUE(IRS->RestoreRenderTarget());  // c's own entry: the pair left none
    EXPECT_EQ(DeviceTarget(), backBuffer);
  }
  EXPECT_GE(IRS->GetRenderTargetCount(), 2);
}

TEST_F(RenderTargets, ReadBackGivesWhatWasDrawnIntoTheTarget) {
  const int target = MakeTarget("rt_read", 32), memory = MakeMemory("rt_read_memory", 32);
  ASSERT_GE(target, 0);
  ASSERT_GE(memory, 0);
  ASSERT_TRUE(IRS->SetRenderTarget(target, -1));
  IRS->ClearDevice(0xFF204060u, true, false, false);
  DrawQuad(0, 0, 16, 32, 0xFFC08040u);  // the left half
  ASSERT_TRUE(IRS->RestoreRenderTarget());

  ASSERT_TRUE(IRS->ReadRenderTarget(target, memory));
  const std::vector<uint32_t> texels = Texels(memory);
  ASSERT_EQ(texels.size(), 32u * 32u);
  auto at = [&](int x, int y) { return texels[size_t(y) * 32 + size_t(x)]; };
  EXPECT_TRUE(Near(at(0, 0), 0xC08040));
  EXPECT_TRUE(Near(at(15, 31), 0xC08040));
  EXPECT_TRUE(Near(at(16, 0), 0x204060));
  EXPECT_TRUE(Near(at(31, 31), 0x204060));
}

TEST_F(RenderTargets, ReadBackThatCannotBeDoneAnswersFalse) {
  const int target = MakeTarget("rt_fail", 32), memory = MakeMemory("rt_fail_memory", 32);
  const int small = MakeMemory("rt_fail_small", 16), depth = MakeDepth("rt_fail_z", 32);
  const int plain = IRS->CreateTexture("rt_fail_plain", 32, 32, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  const struct {
    const char* what;
    int from, into;
  } cases[] = {
      {"no target", -1, memory},          {"no memory", target, -1},
      {"sizes differ", target, small},    {"not a render target", plain, memory},
      {"into a depth buffer", target, depth}, {"from a depth buffer", depth, memory},
  };
  for (const auto& c : cases) EXPECT_FALSE(IRS->ReadRenderTarget(c.from, c.into)) << c.what;
  EXPECT_TRUE(IRS->ReadRenderTarget(target, memory));
}

// ---- Post effects ----

DWORD Now = 0;
DWORD TestClock() { return Now; }

class PostEffects : public RenderTargets {
 protected:
  void SetUp() override {
    RenderTargets::SetUp();
    previousClock = RenderSystemDX9::SetPostEffectClock(&TestClock);
    Now += 1000000;  // far from any earlier run of the pass
    D3DDISPLAYMODE mode;
    ASSERT_EQ(GetD3DDevice()->GetDisplayMode(0, &mode), D3D_OK);
    screenWidth = int(mode.Width);
    screenHeight = int(mode.Height);
  }
  void TearDown() override {
    IRS->BeginPostEffects(false, 1.0f, 1.0f, 0.0f, 0.6f);
    RenderSystemDX9::SetPostEffectClock(previousClock);
    IRS->SetShader(-1, 0);
    const Rct whole(0, 0, kSize, kSize);
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    RenderTargets::TearDown();
  }

  // One pass over a scene of one colour, at the test clock's time.
  void Pass(uint32_t scene) {
    IRS->BindPostEffectTarget();
    IRS->ClearDevice(scene, true, true, false);
    IRS->ApplyPostEffects();
  }

  RenderSystemDX9::PostEffectClock previousClock = nullptr;
  int screenWidth = 0, screenHeight = 0;
};

TEST_F(PostEffects, BuffersFollowTheScreenAndTheTargetIsBoundUntilTheEffectsAreApplied) {
  IRS->BeginPostEffects(true, 1.0f, 1.0f, 0.0f, 0.6f);
  const int color = IRS->GetTextureID("PostEffBackbuffer"), depth = IRS->GetTextureID("PostEffectZBuffer");
  ASSERT_GE(color, 0);
  ASSERT_GE(depth, 0);
  EXPECT_EQ(IRS->GetTextureWidth(color), screenWidth);
  EXPECT_EQ(IRS->GetTextureHeight(color), screenHeight);
  EXPECT_EQ(IRS->GetTextureFormat(color), int(CF_ARGB8888));
  EXPECT_EQ(IRS->GetTextureKind(color), TEXKIND_DEVICE);
  EXPECT_EQ(IRS->GetTextureWidth(depth), screenWidth);
  // Switching on again keeps the buffers.
  IRS->BeginPostEffects(true, 2.0f, 3.0f, 0.0f, 0.5f);
  EXPECT_EQ(IRS->GetTextureID("PostEffBackbuffer"), color);

  IRS->BindPostEffectTarget();
  EXPECT_EQ(DeviceTarget(), SurfaceOf(color));
  EXPECT_EQ(DeviceDepth(), SurfaceOf(depth));
  IRS->ApplyPostEffects();
  EXPECT_EQ(DeviceTarget(), backBuffer);
  EXPECT_EQ(DeviceDepth(), ownDepth);

  // Off: the buffers go, and binding does nothing.
  IRS->BeginPostEffects(false, 1.0f, 1.0f, 0.0f, 0.6f);
  EXPECT_STREQ(IRS->GetTextureName(color), "");
  EXPECT_STREQ(IRS->GetTextureName(depth), "");
  IRS->BindPostEffectTarget();
  EXPECT_EQ(DeviceTarget(), backBuffer);
  IRS->ClearDevice(0xFF123456u, true, false, false);
  IRS->ApplyPostEffects();  // nothing to apply: the back buffer keeps its pixels
  EXPECT_TRUE(Near(BackBufferPixel(5, 5), 0x123456));
}

// The bright part of a scene colour c (0..255 per channel), as the bright pass keeps it: what lies above
// 0.6, stretched over 0..1.
int Bright(int c) { return std::max(0, int(std::lround((c / 255.0 - 0.6) / 0.4 * 255.0))); }

TEST_F(PostEffects, TheTintJumpsToTheMeasuredColourStaysWithoutTimeAndHalvesItsWayInOneStep) {
  const uint32_t scene = 0xFFFFE6CCu;
  const uint32_t measured = 0xFF000000u | uint32_t(Bright(0xFF)) << 16 | uint32_t(Bright(0xE6)) << 8 | Bright(0xCC);

  IRS->BeginPostEffects(true, 1.0f, 1.0f, 0.0f, 0.6f);  // adaptation 1: the whole way at once
  Pass(scene);
  const uint32_t first = IRS->GetTextureFactor();
  EXPECT_TRUE(Near(first, measured, 2)) << std::hex << first;
  DWORD onDevice = 0;
  GetD3DDevice()->GetRenderState(D3DRS_TEXTUREFACTOR, &onDevice);
  EXPECT_EQ(onDevice, first);

  // A black scene weighs nothing: the measurement is black. No time passed: the tint stays.
  IRS->BeginPostEffects(true, 1.0f, 2.0f, 0.0f, 0.6f);
  Pass(0xFF000000u);
  EXPECT_EQ(IRS->GetTextureFactor(), first);
  // 30 ms at adaptation 2: half of the way to black.
  Now += 30;
  Pass(0xFF000000u);
  const uint32_t half = IRS->GetTextureFactor();
  for (int s = 0; s < 24; s += 8) EXPECT_NEAR(Channel(half, s), Channel(first, s) / 2, 1) << s;
  EXPECT_EQ(half >> 24, 0xFFu);
}

TEST_F(PostEffects, TheMeasureCoversTheWholeImageWeightedByGreen) {
  // Bright only in the bottom-right quarter of the screen; a high exponent lets the brightest texels decide.
  IRS->BeginPostEffects(true, 8.0f, 1.0f, 0.0f, 0.6f);
  IRS->BindPostEffectTarget();
  IRS->ClearDevice(0xFF000000u, true, true, false);
  const Rct quarter(float(screenWidth / 2), float(screenHeight / 2), float(screenWidth / 2), float(screenHeight / 2));
  IRS->SetViewport(&quarter, 0.0f, 1.0f, false);
  IRS->ClearDevice(0xFFFFE6CCu, true, false, false);
  IRS->ApplyPostEffects();
  const uint32_t tint = IRS->GetTextureFactor();
  EXPECT_TRUE(Near(tint, 0xFF000000u | uint32_t(Bright(0xFF)) << 16 | uint32_t(Bright(0xE6)) << 8 | Bright(0xCC), 4))
      << std::hex << tint;
}

TEST_F(PostEffects, TheCompositeIsBlendedByTheTimeShareOfTheBlendFactor) {
  // A white scene composites as white (its bloom only adds); the vertex alpha is 1 - (1 - blend)^(dt / 30).
  const struct {
    float blend;
    DWORD dt;
    int grey;  // over a black back buffer
  } cases[] = {
      {0.6f, 30, 152}, {0.6f, 0, 0}, {1.0f, 30, 255}, {0.0f, 30, 0}, {0.6f, 60, 214},
  };
  IRS->BeginPostEffects(true, 1.0f, 1.0f, 0.0f, 0.6f);
  Pass(0xFF000000u);  // the time of the last pass is now
  for (const auto& c : cases) {
    IRS->BeginPostEffects(true, 1.0f, 1.0f, 0.0f, c.blend);
    IRS->ClearDevice(0xFF000000u, true, true, false);
    Now += c.dt;
    Pass(0xFFFFFFFFu);
    const uint32_t grey = uint32_t(c.grey) * 0x010101u;
    EXPECT_TRUE(Near(BackBufferPixel(10, 10), grey)) << "blend " << c.blend << " dt " << c.dt << " gives 0x" << std::hex
                                                     << BackBufferPixel(10, 10);
    EXPECT_TRUE(Near(BackBufferPixel(kSize - 1, kSize - 1), grey));
  }
}

TEST_F(PostEffects, SceneDrawingStillQueuedIsCompositedWithTheScene) {
  // The same frame three times: a square drawn at once, queued as immediate drawing, queued as a draw call.
  // Blend 1 and adaptation 1 over 30 ms: the composite replaces the back buffer, the tint is the measure.
  IRS->BeginPostEffects(true, 1.0f, 1.0f, 0.0f, 1.0f);
  constexpr uint32_t kSquare = 0xFF806040u;
  enum class Way { Direct, Immediate, DrawCall };
  auto frame = [&](Way way) {
    Now += 30;
    IRS->BindPostEffectTarget();
    IRS->ClearDevice(0xFF000000u, true, true, false);
    switch (way) {
      case Way::Direct: DrawQuad(16, 16, 48, 48, kSquare); break;
      case Way::Immediate: rsRect(Rct(16, 16, 32, 32), 0.5f, kSquare); break;
      case Way::DrawCall: {
        struct Vertex {
          float x, y, z, rhw;
          uint32_t diffuse, specular;
          float u, v;
        };
        const int vb = IRS->FindVB("SharedDynamic");
        const int format = int(VertexFormat::VertexTnL);
        EXPECT_TRUE(IRS->SetVB(vb, format, 0, 1));
        int first = -1, stamp = 0;
        auto* v = static_cast<Vertex*>(IRS->AppendVB(vb, 4, &first, &stamp));
        EXPECT_NE(v, nullptr);
        if (!v) return std::vector<uint32_t>{};
        const float xs[4] = {15.5f, 47.5f, 15.5f, 47.5f}, ys[4] = {15.5f, 15.5f, 47.5f, 47.5f};
        for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 0.5f, 1.0f, kSquare, 0, 0, 0};
        IRS->UnlockVB(vb);
        DrawCall* rec = IRS->AllocDrawCall();
        rec->shader = IRS->GetShaderID("lines");
        rec->vertexBuffer = vb;
        rec->vertexFormat = format;
        rec->firstVertex = first;
        rec->vertexCount = 4;
        rec->indexCount = 0;
        rec->primitiveType = kDrawTypeQuadList;
        break;
      }
    }
    IRS->ApplyPostEffects();
    IRS->SetShader(-1, 0);
    return std::vector<uint32_t>{BackBufferPixel(24, 24), BackBufferPixel(40, 40), BackBufferPixel(90, 90)};
  };
  const std::vector<uint32_t> direct = frame(Way::Direct);
  ASSERT_EQ(direct.size(), 3u);
  // The square is in the composite (brightened by the eye adaptation, still its hue), the rest is black.
  EXPECT_GT(Channel(direct[0], 16), Channel(direct[0], 8));
  EXPECT_GT(Channel(direct[0], 8), Channel(direct[0], 0));
  EXPECT_TRUE(Near(direct[2], 0));
  for (const Way way : {Way::Immediate, Way::DrawCall}) {
    const std::vector<uint32_t> queued = frame(way);
    ASSERT_EQ(queued.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_TRUE(Near(queued[i], direct[i], 2)) << "way " << int(way) << " pixel " << i;
  }
}

}  // namespace
