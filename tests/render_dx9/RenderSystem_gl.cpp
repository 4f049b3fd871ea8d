// The render system on the OpenGL device: a frame that clears, draws a texture of the table and reads the
// pixels back; the lost-device cycle through BeginFrame; the state caches and the values each setter leaves
// on the device (a directional light node's among them); the texture table's creation, saving, loading and
// copying; window messages reaching the input root through the real window.
//
// The render system is the process's one object: the first test initialises it (a 128 x 128 window placed
// from "window.txt") and later tests of the same process share it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/EngineLogCapture.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dtexture.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/Messages.h"
#include "platform/win/Path.h"
#include "scene/LightSource.h"
#include "support/GlRenderFixture.h"
#include "support/TestSupport.h"
#include "render_dx9/IInputDispatcher.h"

namespace {

constexpr int kSize = render_test::kSize;

// The fixture's helper starts the render system when it is first needed, so whichever test runs
// first pays for the window and the device.
RenderSystemDX9& RS() { return render_test::StartedRenderSystem(); }

using render_test::Near;
using render_test::ReadBackBuffer;

// Writes width x height words into level 0 of a texture of the table.
bool Fill(int id, int width, int height, const uint32_t* texels) {
  // The pitch is the distance between rows in bytes and may be larger than width x 4, so rows are
  // copied one by one. The 4 limits this helper and Read to formats with 32 bits per texel.
  int pitch = 0;
  auto* bits = static_cast<char*>(IRS->LockTexture(id, &pitch, 0));
  // A null pointer means nothing was locked, so there is nothing to unlock either.
  if (!bits) return false;
  for (int y = 0; y < height; ++y) std::memcpy(bits + y * pitch, texels + y * width, size_t(width) * 4);
  IRS->UnlockTexture(id, 0);
  return true;
}

// The counterpart of Fill. If the lock fails the result is empty, so a comparison with expected
// texels fails cleanly instead of reading through null.
std::vector<uint32_t> Read(int id, int width, int height) {
  std::vector<uint32_t> texels;
  int pitch = 0;
  auto* bits = static_cast<const char*>(IRS->LockTexture(id, &pitch, 0));
  if (!bits) return texels;
  texels.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y) std::memcpy(&texels[size_t(y) * width], bits + y * pitch, size_t(width) * 4);
  IRS->UnlockTexture(id, 0);
  return texels;
}

DWORD RenderState(D3DRENDERSTATETYPE state) {
  // The start value remains if the device does not write the state, so a failed query shows up as
  // a mismatch and not as a random number.
  DWORD value = 0xDEADBEEF;
  GetD3DDevice()->GetRenderState(state, &value);
  return value;
}

DWORD FloatBits(float f) {
  DWORD bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

class RenderSystemGl : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can use rs and device
  // without checking them.
  void SetUp() override {
    rs = &RS();
    ASSERT_NE(rs->GetHWND(), nullptr);
    ASSERT_NE(GetD3DDevice(), nullptr);
    device = GetD3DDevice();
    rs->active = true;  // whatever activation messages the desktop sent meanwhile
  }

  RenderSystemDX9* rs = nullptr;
  IDirect3DDevice9* device = nullptr;
};

// ---- Init and frames ----

TEST_F(RenderSystemGl, InitMakesTheWindowDeviceAndBackBufferOnce) {
  EXPECT_EQ(rs->presentParams.BackBufferWidth, UINT(kSize));
  EXPECT_EQ(rs->presentParams.BackBufferHeight, UINT(kSize));
  // The viewport is taken from a record made right after the start, because tests that ran earlier
  // in this process may have changed the current one.
  EXPECT_EQ(render_test::StateRightAfterStart().viewport, Rct(0, 0, kSize, kSize));

  engine_test::LogCapture log;
  HWND window = rs->GetHWND();
  // Null arguments will do because an initialised system turns the call down. What matters is that
  // window and device stay the same objects and a warning is logged.
  IRS->Init(nullptr, nullptr);
  EXPECT_EQ(rs->GetHWND(), window);
  EXPECT_EQ(GetD3DDevice(), device);
  const std::vector<std::string> lines = log.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Warning  | RenderSystemDX9: trying to initialize twice.");
}

TEST_F(RenderSystemGl, AFrameClearsDrawsATableTextureAndPresents) {
  // Four texels: red, green / blue, yellow.
  const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
  const int id = IRS->CreateTexture("frame_checker", 2, 2, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(Fill(id, 2, 2, texels));

  ASSERT_TRUE(IRS->BeginFrame());
  // Read after BeginFrame, so the difference checked at the end is what EndFrame alone adds.
  const int framesBefore = IRS->GetFrameCount();
  const Rct whole(0, 0, kSize, kSize);
  IRS->SetViewport(&whole, 0.0f, 1.0f, false);
  IRS->ClearDevice(0xFF336699u, true, true, false);
  render_test::PlainTextureStates(device);
  IRS->BindTexture(id, 0, 0);
  EXPECT_EQ(IRS->GetBoundTexture(0), id);
  // The texture is stretched from 2 to 16 pixels. With point sampling each texel is a solid block
  // of 8 x 8 pixels; linear filtering would blend the colours at the places sampled below.
  IRS->EnableTextureFiltering(false);

  // A screen-space quad over pixels 8..23 (pixel centres at integer coordinates), clockwise.
  struct Vertex {
    float x, y, z, rhw, u, v;
  } quad[4] = {{7.5f, 7.5f, 0.5f, 1, 0, 0},
               {23.5f, 7.5f, 0.5f, 1, 1, 0},
               {7.5f, 23.5f, 0.5f, 1, 0, 1},
               {23.5f, 23.5f, 0.5f, 1, 1, 1}};
  // Vertices of this format are already in screen space, so the transforms that other tests left
  // on the device have no influence.
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // Four vertices of a strip make two triangles.
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
  device->EndScene();

  UINT width = 0;
  // The pixels are read before EndFrame, since presenting does not have to keep the content of the
  // back buffer.
  const std::vector<uint32_t> pixels = ReadBackBuffer(device, &width);
  ASSERT_EQ(pixels.size(), size_t(kSize) * kSize);
  // Rows are stepped by the width the read-back reported.
  auto at = [&](int x, int y) { return pixels[size_t(y) * width + size_t(x)]; };
  EXPECT_TRUE(Near(at(2, 2), 0x336699));
  EXPECT_TRUE(Near(at(100, 100), 0x336699));
  EXPECT_TRUE(Near(at(7, 12), 0x336699));   // just outside the quad
  EXPECT_TRUE(Near(at(24, 12), 0x336699));
  // The quad spans 7.5 to 23.5, so it covers 8..23. Pixels 8..15 belong to the first texel and
  // 16..23 to the second, in both directions: (12, 12) is red, (20, 12) green, (12, 20) blue and
  // (23, 23) yellow.
  EXPECT_TRUE(Near(at(8, 8), 0xFF0000));    // first covered pixel
  EXPECT_TRUE(Near(at(12, 12), 0xFF0000));
  EXPECT_TRUE(Near(at(20, 12), 0x00FF00));
  EXPECT_TRUE(Near(at(12, 20), 0x0000FF));
  EXPECT_TRUE(Near(at(23, 23), 0xFFFF00));  // last covered pixel

  EngineGuiEnabled = false;
  IRS->EndFrame();
  EXPECT_EQ(IRS->GetFrameCount(), framesBefore + 1);
  EXPECT_FALSE(rs->deviceLost);
}

TEST_F(RenderSystemGl, ViewportReachesTheDeviceTruncatedAndClearsOnlyItsPixels) {
  ASSERT_TRUE(IRS->BeginFrame());
  IRS->ClearDevice(0xFF000000u, true, true, false);
  // Each number is cut to an integer by itself. Taking the width from the cut edges would give 111
  // - 10 = 101 instead of the expected 100.
  const Rct area(10.7f, 20.2f, 100.9f, 50.5f);
  IRS->SetViewport(&area, 0.0f, 1.0f, false);
  D3DVIEWPORT9 vp;
  ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.X, 10u);
  EXPECT_EQ(vp.Y, 20u);
  EXPECT_EQ(vp.Width, 100u);
  EXPECT_EQ(vp.Height, 50u);
  // A clear is limited to the current viewport, so the white area makes the device's rectangle
  // visible against the black clear of the whole target.
  IRS->ClearDevice(0xFFFFFFFFu, true, false, false);

  UINT width = 0;
  const std::vector<uint32_t> pixels = ReadBackBuffer(device, &width);
  ASSERT_FALSE(pixels.empty());
  auto at = [&](int x, int y) { return pixels[size_t(y) * width + size_t(x)]; };
  // The last white column is 10 + 100 - 1 = 109 and the last white row is 20 + 50 - 1 = 69. The
  // three black samples lie one pixel left, right and below.
  EXPECT_TRUE(Near(at(10, 20), 0xFFFFFF));
  EXPECT_TRUE(Near(at(109, 69), 0xFFFFFF));
  EXPECT_TRUE(Near(at(9, 20), 0x000000));
  EXPECT_TRUE(Near(at(110, 69), 0x000000));
  EXPECT_TRUE(Near(at(10, 70), 0x000000));

  // Clipped to the client area when asked.
  const Rct beyond(-5.0f, 100.0f, 200.0f, 50.0f);
  // x runs from -5 to 195 and is cut to the 128 pixels of the window; y runs from 100 to 150 and
  // is cut at 128, which leaves a height of 28.
  IRS->SetViewport(&beyond, 0.0f, 1.0f, true);
  EXPECT_EQ(IRS->GetViewport(), Rct(0, 100, kSize, 28));
  device->GetViewport(&vp);
  EXPECT_EQ(vp.X, 0u);
  EXPECT_EQ(vp.Width, UINT(kSize));
  EXPECT_EQ(vp.Height, 28u);

  // Unclipped it is stored as given; the device refuses what lies outside its target, which is logged.
  engine_test::LogCapture log;
  IRS->SetViewport(&beyond, 0.0f, 1.0f, false);
  // The stored rectangle and the device's can differ after a refusal: the getter reports what was
  // asked for.
  EXPECT_EQ(IRS->GetViewport(), beyond);
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // Searching backwards from position 0 tests whether the text starts with the prefix. The prefix
  // names the place in d3drender.cpp that reports the refusal, so code added above that place
  // changes the text expected here.
  EXPECT_EQ(lines[0].rfind("Error    | File: d3drender.cpp Line: 1158 | ", 0), 0u) << lines[0];
  IRS->EndFrame();
}

// ---- Device loss ----

class CountingClient : public IDeviceClient {
 public:
  // The two counters tell whether a notification came, and whether it came more than once.
  int restored = 0, lost = 0;
  void DeviceRestored() override { ++restored; }
  void DeviceLost() override { ++lost; }
};

TEST_F(RenderSystemGl, LostDeviceSkipsFramesUntilTheResetFrameThenDraws) {
  static CountingClient client;  // clients are never removed: it lives as long as the render system
  IRS->AddDeviceClient(&client);
  const uint32_t texels[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
  // The two kinds behave differently in a device reset. Direct3D restores managed textures from
  // its system memory copy, while those in default memory have to be released before the reset and
  // created again after it.
  const int managed = IRS->CreateTexture("lost_managed", 2, 2, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  const int onDevice = IRS->CreateTexture("lost_device", 2, 2, CF_ARGB8888, 1, TEXKIND_DEVICE, false, 0, true);
  ASSERT_GE(managed, 0);
  ASSERT_GE(onDevice, 0);
  ASSERT_TRUE(Fill(managed, 2, 2, texels));
  ASSERT_TRUE(IRS->BeginFrame());
  // Cleared first, so the 1 checked later must come from this reset.
  DeviceResetFlag = 0;

  // The argument fits the calls that follow: two BeginFrame calls still find the device lost and
  // the third can reset it.
  platform::d3d::SimulateDeviceLost(2);
  IRS->EndFrame();  // Present finds the device lost
  EXPECT_TRUE(rs->deviceLost);
  EXPECT_FALSE(IRS->BeginFrame());  // still lost
  EXPECT_FALSE(IRS->BeginFrame());  // still lost
  EXPECT_EQ(client.restored, 0);
  EXPECT_FALSE(IRS->BeginFrame());  // reset now; drawing starts with the next frame
  // The client hears of the restoration in the very call that resets, before that call returns
  // false, so its resources are back when drawing starts. DeviceLost is not called anywhere in
  // this cycle.
  EXPECT_EQ(client.restored, 1);
  EXPECT_EQ(client.lost, 0);
  EXPECT_EQ(DeviceResetFlag, 1);
  EXPECT_TRUE(IRS->BeginFrame());
  EXPECT_FALSE(rs->deviceLost);
  // The first good frame must not notify the clients a second time.
  EXPECT_EQ(client.restored, 1);

  // Ids and names survive; the managed texture keeps its texels, the device texture is there again.
  EXPECT_STREQ(IRS->GetTextureName(managed), "lost_managed");
  EXPECT_EQ(Read(managed, 2, 2), std::vector<uint32_t>(texels, texels + 4));
  EXPECT_EQ(IRS->GetTextureWidth(onDevice), 2);
  // Only the existence of the device texture is checked, because its texels do not survive a
  // reset.
  EXPECT_NE(rs->TextureAt(onDevice)->GetD3DTexture2D(), nullptr);
  Rct viewport;
  // The frame after the reset starts with a viewport over the whole window.
  EXPECT_EQ(*IRS->GetViewport(&viewport), Rct(0, 0, kSize, kSize));
  IRS->EndFrame();
}

TEST_F(RenderSystemGl, FramesBeforeTheWindowIsActiveAreSkipped) {
  // The flag stands in for a window that has not been activated. BeginFrame answers false without
  // the device being lost, and recovers as soon as the flag is set.
  rs->active = false;
  EXPECT_FALSE(IRS->BeginFrame());
  rs->active = true;
  EXPECT_TRUE(IRS->BeginFrame());
  IRS->EndFrame();
}

// ---- State caches ----

TEST_F(RenderSystemGl, RepeatedTextureFactorIsNotSentAgainButBeginFrameForcesWhite) {
  IRS->SetTextureFactor(0x11223344u);
  EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), 0x11223344u);
  // Writing straight to the device makes the cache and the device disagree, so the value read back
  // tells whether the setter really made a device call.
  device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xAABBCCDDu);  // behind the cache's back
  IRS->SetTextureFactor(0x11223344u);
  EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), 0xAABBCCDDu);  // not sent again
  IRS->SetTextureFactor(0x55667788u);
  EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), 0x55667788u);

  // The cache now holds white while the device is given another value. A BeginFrame that went
  // through the cache would see no change and leave the wrong colour; it has to write past the
  // cache.
  IRS->SetTextureFactor(0xFFFFFFFFu);
  device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x12345678u);
  ASSERT_TRUE(IRS->BeginFrame());
  EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), 0xFFFFFFFFu);
  EXPECT_EQ(IRS->GetTextureFactor(), 0xFFFFFFFFu);
  IRS->EndFrame();
}

TEST_F(RenderSystemGl, AFrameWithoutElapsedTimeTouchesNothing) {
  ASSERT_TRUE(rs->frameMoving);
  const Rct small(1, 2, 3, 4);
  // BeginFrame normally resets the viewport and the texture factor. Both get unusual values here,
  // so any reset would be visible.
  IRS->SetViewport(&small, 0.0f, 1.0f, false);
  device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x0BADF00Du);
  // The clock is shared by the process, so it runs again right after the one call under test and
  // before the results are checked.
  AppClock(CLOCK_STOP);  // the clock stands: no time passes between frames
  const bool began = IRS->BeginFrame();
  AppClock(CLOCK_START);
  // The frame counts as begun although nothing was reset, and it still needs its EndFrame.
  EXPECT_TRUE(began);
  EXPECT_EQ(IRS->GetViewport(), small);
  EXPECT_EQ(RenderState(D3DRS_TEXTUREFACTOR), 0x0BADF00Du);
  IRS->EndFrame();
}

TEST_F(RenderSystemGl, IdentityWorldIsNotSentTwice) {
  // The identity with a translation of 7: the device can hold it while the render system still
  // believes the world matrix is the identity.
  D3DMATRIX marker{};
  marker.m[0][0] = marker.m[1][1] = marker.m[2][2] = marker.m[3][3] = 1.0f;
  marker.m[3][0] = 7.0f;
  D3DMATRIX got;

  // Brings the stored matrix to a known identity first, whatever an earlier test left, so the
  // second reset has nothing to do.
  IRS->ResetWorldTM();
  device->SetTransform(D3DTS_WORLD, &marker);
  IRS->ResetWorldTM();  // already the identity: no device call
  device->GetTransform(D3DTS_WORLD, &got);
  EXPECT_EQ(got.m[3][0], 7.0f);

  Matrix4D scale = Matrix4D::identity;
  scale.m[0][0] = 2.0f;
  // Any other world matrix must end the shortcut, so the reset after it really sends the identity
  // and replaces the scale.
  IRS->SetWorldTM(scale);
  device->GetTransform(D3DTS_WORLD, &got);
  EXPECT_EQ(got.m[0][0], 2.0f);
  IRS->ResetWorldTM();
  device->GetTransform(D3DTS_WORLD, &got);
  EXPECT_EQ(std::memcmp(got.m, Matrix4D::identity.getBuf(), sizeof(got.m)), 0);
}

// The matrices go over without being transposed: the same 16 floats, 64 bytes, in the same order,
// with the translation in the fourth row.
TEST_F(RenderSystemGl, TransformsReachTheDeviceAsRowVectorMatrices) {
  Matrix4D view = Matrix4D::identity, proj = Matrix4D::identity, tex = Matrix4D::identity;
  view.m[3][2] = 5.0f;
  proj.m[2][3] = 1.0f;
  tex.m[2][0] = 0.5f;
  IRS->SetViewTM(view);
  IRS->SetProjTM(proj);
  IRS->SetTextureTM(tex, 5);
  D3DMATRIX got;
  device->GetTransform(D3DTS_VIEW, &got);
  EXPECT_EQ(std::memcmp(got.m, view.getBuf(), 64), 0);
  device->GetTransform(D3DTS_PROJECTION, &got);
  EXPECT_EQ(std::memcmp(got.m, proj.getBuf(), 64), 0);
  device->GetTransform(D3DTS_TEXTURE5, &got);
  EXPECT_EQ(std::memcmp(got.m, tex.getBuf(), 64), 0);
}

TEST_F(RenderSystemGl, SettersLeaveTheirValuesOnTheDevice) {
  // The lambdas capture nothing, so they convert to plain function pointers; they reach the render
  // system through the global IRS.
  struct Case {
    const char* what;
    void (*set)();
    D3DRENDERSTATETYPE state;
    DWORD expected;
  };
  // Each switch is tried both ways, so whatever value the device held before, at least one row has
  // to change it. The second row of each pair leaves depth test and depth writes on, dithering off
  // and solid fill for later tests. The alpha reference keeps its low byte only: 0x180 becomes
  // 0x80.
  const Case cases[] = {
      {"EnableZ(false)", [] { IRS->EnableZ(false); }, D3DRS_ZENABLE, 0},
      {"EnableZ(true)", [] { IRS->EnableZ(true); }, D3DRS_ZENABLE, 1},
      {"EnableZWrite(false)", [] { IRS->EnableZWrite(false); }, D3DRS_ZWRITEENABLE, 0},
      {"EnableZWrite(true)", [] { IRS->EnableZWrite(true); }, D3DRS_ZWRITEENABLE, 1},
      {"EnableDither(true)", [] { IRS->EnableDither(true); }, D3DRS_DITHERENABLE, 1},
      {"EnableDither(false)", [] { IRS->EnableDither(false); }, D3DRS_DITHERENABLE, 0},
      {"SetWireframe(true)", [] { IRS->SetWireframe(true); }, D3DRS_FILLMODE, D3DFILL_WIREFRAME},
      {"SetWireframe(false)", [] { IRS->SetWireframe(false); }, D3DRS_FILLMODE, D3DFILL_SOLID},
      {"SetAlphaRef(0x180)", [] { IRS->SetAlphaRef(0x180); }, D3DRS_ALPHAREF, 0x80},  // a byte
      {"SetAlphaRef(7)", [] { IRS->SetAlphaRef(7); }, D3DRS_ALPHAREF, 7},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(RenderState(c.state), c.expected) << c.what;
  }
}

TEST_F(RenderSystemGl, TextureFilteringSwitchesSamplerZeroOnly) {
  // Anisotropic differs from both filters the switch can choose, so any write that spills over to
  // sampler 1 is seen.
  device->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
  device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
  for (bool on : {false, true}) {
    IRS->EnableTextureFiltering(on);
    DWORD mag = 0, min = 0;
    device->GetSamplerState(0, D3DSAMP_MAGFILTER, &mag);
    device->GetSamplerState(0, D3DSAMP_MINFILTER, &min);
    EXPECT_EQ(mag, DWORD(on ? D3DTEXF_LINEAR : D3DTEXF_POINT));
    EXPECT_EQ(min, DWORD(on ? D3DTEXF_LINEAR : D3DTEXF_POINT));
    device->GetSamplerState(1, D3DSAMP_MAGFILTER, &mag);
    device->GetSamplerState(1, D3DSAMP_MINFILTER, &min);
    EXPECT_EQ(mag, DWORD(D3DTEXF_ANISOTROPIC));
    EXPECT_EQ(min, DWORD(D3DTEXF_ANISOTROPIC));
  }
}

TEST_F(RenderSystemGl, BumpMatrixBecomesStageStatesAsFloatBits) {
  // The elements that have no stage state are 9.0, so a wrong pick shows at once. The upper left 2
  // x 2 block becomes the four matrix states, the third row's first element, 5.5, the luminance
  // offset and its last, 6.5, the luminance scale.
  const Matrix3D bump(1.5f, 2.5f, 9.0f, 3.5f, 4.5f, 9.0f, 5.5f, 9.0f, 6.5f);
  IRS->SetBumpMatrix(bump, 2);
  const struct {
    D3DTEXTURESTAGESTATETYPE state;
    float value;
  } expected[] = {{D3DTSS_BUMPENVMAT00, 1.5f}, {D3DTSS_BUMPENVMAT01, 2.5f}, {D3DTSS_BUMPENVMAT10, 3.5f},
                  {D3DTSS_BUMPENVMAT11, 4.5f}, {D3DTSS_BUMPENVLSCALE, 6.5f}, {D3DTSS_BUMPENVLOFFSET, 5.5f}};
  for (const auto& e : expected) {
    DWORD value = 0;
    device->GetTextureStageState(2, e.state, &value);
    EXPECT_EQ(value, FloatBits(e.value)) << e.state;
  }
  EXPECT_EQ(IRS->GetBumpMatrix(2).m[1][0], 3.5f);
}

TEST_F(RenderSystemGl, FogStatesFollowTheColour) {
  // Fog is enabled and the start distance set to -1 directly on the device, so the checks can tell
  // an untouched state from one that SetFog wrote.
  device->SetRenderState(D3DRS_FOGENABLE, 1);
  device->SetRenderState(D3DRS_FOGSTART, FloatBits(-1.0f));
  // No colour: parameters stored, no device state changed; DisableFog then turns fog off.
  IRS->SetFog(0, 5.0f, 50.0f, 0.5f, 1);
  EXPECT_EQ(RenderState(D3DRS_FOGENABLE), 1u);
  EXPECT_EQ(RenderState(D3DRS_FOGSTART), FloatBits(-1.0f));
  EXPECT_EQ(IRS->GetFloatParam134(), 0.5f);
  // DisableFog acts here because the stored colour is 0; further down, with a colour set, the same
  // call leaves the state alone.
  IRS->DisableFog();
  EXPECT_EQ(RenderState(D3DRS_FOGENABLE), 0u);

  IRS->SetFog(0xFF808080u, 10.0f, 100.0f, 0.01f, 3);
  EXPECT_EQ(RenderState(D3DRS_FOGCOLOR), 0xFF808080u);
  EXPECT_EQ(RenderState(D3DRS_FOGSTART), FloatBits(10.0f));
  EXPECT_EQ(RenderState(D3DRS_FOGEND), FloatBits(100.0f));
  EXPECT_EQ(RenderState(D3DRS_FOGDENSITY), FloatBits(0.01f));
  // The last argument goes to both the table mode and the vertex mode; 3 is Direct3D's linear fog.
  EXPECT_EQ(RenderState(D3DRS_FOGTABLEMODE), 3u);
  EXPECT_EQ(RenderState(D3DRS_FOGVERTEXMODE), 3u);
  EXPECT_EQ(RenderState(D3DRS_FOGENABLE), 0u);  // the effects compute fog
  device->SetRenderState(D3DRS_FOGENABLE, 1);
  IRS->DisableFog();  // with a fog colour set, nothing
  EXPECT_EQ(RenderState(D3DRS_FOGENABLE), 1u);
  // Puts the colour back to 0, so that DisableFog works again for later tests, and the next line
  // clears the enable state left by the check above.
  IRS->SetFog(0, 0.0f, 0.0f, 2e-5f, 0);
  device->SetRenderState(D3DRS_FOGENABLE, 0);
}

TEST_F(RenderSystemGl, MaterialColoursAreConvertedToFloats) {
  // The colours are given as ambient, diffuse, specular, emissive, while the device structure
  // begins with diffuse. Each channel is divided by 255: the alpha of 0x80FF0000 is 128 / 255,
  // about 0.502. Ambient and diffuse differ in red and alpha, so a swap would fail.
  IRS->SetMaterial(0xFF000000u, 0x80FF0000u, 0xFF00FF00u, 0x000000FFu, 12.0f);
  D3DMATERIAL9 m;
  ASSERT_EQ(device->GetMaterial(&m), D3D_OK);
  EXPECT_FLOAT_EQ(m.Diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(m.Diffuse.a, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(m.Ambient.a, 1.0f);
  EXPECT_FLOAT_EQ(m.Ambient.r, 0.0f);
  EXPECT_FLOAT_EQ(m.Specular.g, 1.0f);
  EXPECT_FLOAT_EQ(m.Emissive.b, 1.0f);
  EXPECT_FLOAT_EQ(m.Emissive.a, 0.0f);
  EXPECT_FLOAT_EQ(m.Power, 12.0f);
}

TEST_F(RenderSystemGl, DirectionalLightReachesTheDeviceWithItsColoursAndDirection) {
  DirectionalLight light;
  ILight& part = light;
  part.SetDiffuse(0x80FF0000u);
  part.SetSpecular(0xFF00FF00u);
  part.SetAmbient(0x000000FFu);
  // The vector has length 5 and the light keeps it at length 1, so it reads back as (0, -0.6,
  // 0.8). The device is compared with this normalised direction below.
  part.SetDirection(Vector3D(0.0f, -3.0f, 4.0f));
  const Vector3D direction = part.GetDirection();
  ASSERT_NEAR(direction.y, -0.6f, 1e-6f);

  struct Case {
    int index;     // the caller's variable before the call
    int expected;  // the device light used, and the caller's variable after
  };
  // Covers both index rules: -1 is given light 0 and written back to the caller, while 3 is used
  // as it is.
  for (const Case c : {Case{-1, 0}, Case{3, 3}}) {
    // Switched off first, so finding the light enabled afterwards proves that the call enabled it.
    device->LightEnable(DWORD(c.expected), FALSE);
    int index = c.index;
    IRS->AddDirectionalLight(&light, &index);
    EXPECT_EQ(index, c.expected);
    D3DLIGHT9 got;
    ASSERT_EQ(device->GetLight(DWORD(c.expected), &got), D3D_OK);
    BOOL enabled = FALSE;
    ASSERT_EQ(device->GetLightEnable(DWORD(c.expected), &enabled), D3D_OK);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(got.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(got.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(got.Diffuse.a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(got.Diffuse.g, 0.0f);
    EXPECT_FLOAT_EQ(got.Specular.g, 1.0f);
    EXPECT_FLOAT_EQ(got.Specular.r, 0.0f);
    EXPECT_FLOAT_EQ(got.Ambient.b, 1.0f);
    EXPECT_FLOAT_EQ(got.Ambient.a, 0.0f);
    EXPECT_EQ(got.Position.x, 0.0f);
    EXPECT_EQ(got.Position.y, 0.0f);
    EXPECT_EQ(got.Position.z, 0.0f);
    EXPECT_FLOAT_EQ(got.Direction.x, direction.x);
    EXPECT_FLOAT_EQ(got.Direction.y, direction.y);
    EXPECT_FLOAT_EQ(got.Direction.z, direction.z);
    // Direct3D does not use range, falloff, attenuation or cone angles for a directional light.
    // The checks pin the constants written all the same, so the structure holds no leftover
    // values.
    EXPECT_EQ(got.Range, 100000.0f);
    EXPECT_EQ(got.Falloff, 1.0f);
    EXPECT_EQ(got.Attenuation0, 1.0f);
    EXPECT_EQ(got.Attenuation1, 0.0f);
    EXPECT_EQ(got.Attenuation2, 0.0f);
    EXPECT_FLOAT_EQ(got.Theta, 3.1415927f);
    EXPECT_FLOAT_EQ(got.Phi, 3.1415927f);
    // Leaves the light off again; the null case below relies on light 0 being dark before its
    // call.
    device->LightEnable(DWORD(c.expected), FALSE);
  }

  // No node: the caller's index stays as it was and no light is switched on.
  int index = -1;
  IRS->AddDirectionalLight(nullptr, &index);
  EXPECT_EQ(index, -1);
  BOOL enabled = TRUE;
  device->GetLightEnable(0, &enabled);
  EXPECT_FALSE(enabled);
}

TEST_F(RenderSystemGl, ClipPlaneIsSetOrReportedAsRefused) {
  // The plane y = 2, given as the factors a, b, c, d of ax + by + cz + d = 0.
  const float plane[4] = {0, 1, 0, -2};
  EXPECT_TRUE(IRS->SetClipPlane(1, plane));
  float got[4] = {};
  device->GetClipPlane(1, got);
  EXPECT_EQ(std::memcmp(got, plane, sizeof(plane)), 0);

  engine_test::LogCapture log;
  // An index beyond the device's planes must come back as false with a log entry, not pass
  // silently.
  EXPECT_FALSE(IRS->SetClipPlane(99, plane));
  const std::vector<std::string> lines = log.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Could not set user clipping plane 99"), std::string::npos) << lines.back();
}

// ---- Texture table ----

TEST_F(RenderSystemGl, CreatingANameAgainKeepsItsIdAndLetterCaseMakesAnother) {
  // Names of this run: the table outlives the test, and a run after it must not find them made.
  static int run = 0;
  const std::string n = std::to_string(run++);
  const std::string surf = "surf" + n, upperName = "SURF" + n, mixed = "Surf" + n, bad = "surf_bad_format" + n;
  const int id = IRS->CreateTexture(surf.c_str(), 8, 8, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  ASSERT_GE(id, 0);
  const int size = IRS->GetNumTextures();
  // Creating an existing name again replaces size and format in place and keeps the id, so ids
  // held elsewhere stay valid. The memory follows the new texture: 16 x 4 texels of 2 bytes are
  // 128 bytes.
  EXPECT_EQ(IRS->CreateTexture(surf.c_str(), 16, 4, CF_ARGB4444, 1, TEXKIND_MANAGED, false, 0, false), id);
  EXPECT_EQ(IRS->GetNumTextures(), size);
  EXPECT_EQ(IRS->GetTextureWidth(id), 16);
  EXPECT_EQ(IRS->GetTextureHeight(id), 4);
  EXPECT_EQ(IRS->GetTextureFormat(id), int(CF_ARGB4444));
  EXPECT_EQ(IRS->GetTextureMemorySize(id), 16 * 4 * 2);

  // CreateTexture compares names exactly, while GetTextureID ignores case. So the upper-case name
  // becomes a second entry, yet a mixed-case request finds the older one.
  const int upper = IRS->CreateTexture(upperName.c_str(), 4, 4, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  EXPECT_EQ(upper, size);  // a second entry
  EXPECT_EQ(IRS->GetTextureID(mixed.c_str()), id);  // the first one matching without case
  // A format the device cannot make is refused: no id, though the name keeps its entry.
  const int entries = IRS->GetNumTextures();
  // The entry for the refused name is the last in the table, which is why it is looked up by the
  // count taken just before.
  EXPECT_EQ(IRS->CreateTexture(bad.c_str(), 4, 4, 99, 1, TEXKIND_MANAGED, false, 0, false), -1);
  EXPECT_EQ(IRS->GetNumTextures(), entries + 1);
  EXPECT_EQ(rs->TextureAt(entries)->GetD3DTexture(), nullptr);
  // A deleted surface frees its device texture and keeps its slot.
  EXPECT_TRUE(IRS->DeleteTexture(upper));
  // TextureAt still finds the deleted entry; only its device texture is gone.
  EXPECT_EQ(rs->TextureAt(upper)->GetD3DTexture(), nullptr);
}

TEST_F(RenderSystemGl, TransparentTextureIsMadeOnceAndBoundToTheStage) {
  IRS->BindTransparentTexture(3);
  const int id = IRS->GetStageTexture(3);
  ASSERT_GE(id, 0);
  EXPECT_STREQ(IRS->GetTextureName(id), "transtex");
  EXPECT_EQ(IRS->GetBoundTexture(3), id);
  EXPECT_EQ(IRS->GetTextureWidth(id), 2);
  EXPECT_EQ(IRS->GetTextureFormat(id), int(CF_ARGB4444));
  int pitch = 0;
  const auto* bits = static_cast<const unsigned char*>(IRS->LockTexture(id, &pitch, 0));
  ASSERT_NE(bits, nullptr);
  // Two texels of 16 bits are 4 bytes per row, hence the limit of 4 for x. The bytes beyond them,
  // up to the pitch, are not checked.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bits[y * pitch + x], 0) << x << "," << y;
  IRS->UnlockTexture(id, 0);

  const int size = IRS->GetNumTextures();
  // The second call finds the texture by its name and only binds it, so the table does not grow.
  IRS->BindTransparentTexture(5);
  EXPECT_EQ(IRS->GetStageTexture(5), id);
  EXPECT_EQ(IRS->GetNumTextures(), size);
}

TEST_F(RenderSystemGl, SavedTextureLoadsBackWithItsTexels) {
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into(dir.path());
  // The alpha values vary from 0 to 255, so a loader that dropped or premultiplied alpha would be
  // caught. PNG is lossless, which allows an exact comparison.
  const uint32_t texels[16] = {0xFF000000u, 0xFFFFFFFFu, 0x80FF0000u, 0x4000FF00u,  //
                               0xFF0000FFu, 0xFF123456u, 0xFF654321u, 0x00000000u,  //
                               0xFFFF00FFu, 0xFF00FFFFu, 0xFFFFFF00u, 0xC0808080u,  //
                               0xFF010203u, 0xFFFDFEFFu, 0x7F7F7F7Fu, 0xFF1F2F3Fu};
  const int id = IRS->CreateTexture("saved_source", 4, 4, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  ASSERT_TRUE(Fill(id, 4, 4, texels));
  // The relative name puts the file into the scratch folder, where the later request by name looks
  // for it.
  ASSERT_TRUE(IRS->SaveTexture(id, "saved_roundtrip.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "saved_roundtrip.png"));

  const int loaded = IRS->GetTextureID("saved_roundtrip.png");
  EXPECT_EQ(IRS->GetTextureWidth(loaded), 4);  // read from the file's header
  EXPECT_EQ(IRS->GetTextureFormat(loaded), int(CF_ARGB8888));
  EXPECT_EQ(Read(loaded, 4, 4), std::vector<uint32_t>(texels, texels + 16));
  // Loading may visit other folders but has to return to the one it started in.
  EXPECT_TRUE(std::filesystem::equivalent(platform::GetCurrentDirectory(), dir.path()));
}

TEST_F(RenderSystemGl, AMissingFileFallsBackToOtherExtensionsAndWarnsOnce) {
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into(dir.path());
  const uint32_t texels[4] = {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu};
  const int source = IRS->CreateTexture("fallback_source", 2, 2, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  ASSERT_TRUE(Fill(source, 2, 2, texels));
  // The image is saved as .dds only, so the .png request below can succeed solely by trying
  // another extension.
  ASSERT_TRUE(IRS->SaveTexture(source, "fallback_stone.dds"));

  engine_test::LogCapture log;
  const int stone = IRS->GetTextureID("fallback_stone.png");  // only the .dds exists
  IRS->BindTexture(stone, 0, 0);
  EXPECT_EQ(Read(stone, 2, 2), std::vector<uint32_t>(texels, texels + 4));

  const int ghost = IRS->GetTextureID("fallback_ghost.png");
  EXPECT_GE(ghost, 0);  // entered all the same
  // Two binds and a lock each meet the texture that could not be loaded. The failure is
  // remembered, so they add up to one warning.
  IRS->BindTexture(ghost, 0, 0);
  IRS->BindTexture(ghost, 1, 0);
  EXPECT_EQ(IRS->LockTexture(ghost, nullptr, 0), nullptr);
  EXPECT_EQ(IRS->GetTextureFormat(ghost), 0);
  int warnings = 0;
  for (const std::string& line : log.Lines()) {
    // Other messages may appear in the log, so only this kind is counted. Its text ends in .bmp
    // although .png was requested.
    if (line.find("Could not load texture") == std::string::npos) continue;
    ++warnings;
    EXPECT_EQ(line, "Warning  | Could not load texture <fallback_ghost.bmp>");
  }
  EXPECT_EQ(warnings, 1);
}

TEST_F(RenderSystemGl, CopyTextureMovesSystemMemoryContentToTheDevice) {
  const uint32_t texels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Direct3D 9 copies texture content from system memory to default memory, so the source and the
  // target are made as these two kinds.
  const int from = IRS->CreateTexture("copy_from", 4, 4, CF_ARGB8888, 1, TEXKIND_SYSTEMMEM, false, 0, false);
  const int to = IRS->CreateTexture("copy_to", 4, 4, CF_ARGB8888, 1, TEXKIND_DEVICE, false, 0, true);
  ASSERT_GE(from, 0);
  ASSERT_GE(to, 0);
  ASSERT_TRUE(Fill(from, 4, 4, texels));
  IRS->CopyTexture(to, from, nullptr, 0);  // the whole source
  EXPECT_EQ(Read(to, 4, 4), std::vector<uint32_t>(texels, texels + 16));

  uint32_t second[16];
  // The blue channel rises by 16 per texel, from 0 to 240, so the new content differs from the
  // first one in every texel.
  for (int i = 0; i < 16; ++i) second[i] = 0xFF000000u | uint32_t(i * 16);
  ASSERT_TRUE(Fill(from, 4, 4, second));
  // The second area has fractions: 2.9 is cut to 2, and its far edge, 4.1, to 4.
  const Rct areas[2] = {Rct(0, 0, 2, 2), Rct(2.9f, 2.9f, 1.2f, 1.2f)};
  IRS->CopyTexture(to, from, areas, 2);
  // The complete new content is expected, also in texels such as (3, 0) that lie in neither area.
  EXPECT_EQ(Read(to, 4, 4), std::vector<uint32_t>(second, second + 16));

  // A bad source and then a bad target, the first id past the end, must both leave the target
  // unchanged.
  IRS->CopyTexture(to, -1, nullptr, 0);  // a bad id: nothing
  IRS->CopyTexture(IRS->GetNumTextures(), from, nullptr, 0);
  EXPECT_EQ(Read(to, 4, 4), std::vector<uint32_t>(second, second + 16));
}

TEST_F(RenderSystemGl, NormalMapIsMadeUnderItsOwnNameAndWrittenNowhere) {
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into(dir.path());
  uint32_t heights[16];
  // The red channel is 0, 60, 120, 180 along each row and the same in all rows, so the heights
  // slope in x only.
  for (int i = 0; i < 16; ++i) heights[i] = 0xFF000000u | (uint32_t((i % 4) * 60) << 16);  // a ramp in red
  // Id 0 is never taken as a height map: make sure the map gets another id.
  if (IRS->GetNumTextures() == 0) IRS->GetTextureID("placeholder_at_id_0.dds");
  const int height = IRS->CreateTexture("bumps", 4, 4, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  ASSERT_TRUE(Fill(height, 4, 4, heights));

  const std::filesystem::path dump = std::filesystem::temp_directory_path() / "temp.dds";
  // A file left by something else would make the check below fail, so it is removed before the
  // call under test.
  std::filesystem::remove(dump);
  const int normal = IRS->CreateNormalMap(height, 1.0f);
  ASSERT_GE(normal, 0);
  EXPECT_STREQ(IRS->GetTextureName(normal), "bumps_normalmap");
  EXPECT_EQ(IRS->GetTextureWidth(normal), 4);
  // The normal map is a device texture although its height map is a managed one.
  EXPECT_EQ(IRS->GetTextureKind(normal), TEXKIND_DEVICE);
  // No copy is written under a fixed name, in the current folder or the shared temporary one.
  EXPECT_FALSE(std::filesystem::exists(dir / "temp.dds"));
  EXPECT_FALSE(std::filesystem::exists(dump));
  // The name derived from the height map is found again, so another scale gives the same id
  // instead of a second entry.
  EXPECT_EQ(IRS->CreateNormalMap(height, 2.0f), normal);  // made again in place

  // A long name is no limit.
  const std::string longName(400, 'n');
  const int longId = IRS->CreateTexture(longName.c_str(), 4, 4, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  ASSERT_TRUE(Fill(longId, 4, 4, heights));
  const int longNormal = IRS->CreateNormalMap(longId, 1.0f);
  ASSERT_GE(longNormal, 0);
  EXPECT_EQ(std::string(IRS->GetTextureName(longNormal)), longName + "_normalmap");

  EXPECT_EQ(IRS->CreateNormalMap(0, 1.0f), -1);  // id 0 is never a height map
  // The count is the first id past the end of the table.
  EXPECT_EQ(IRS->CreateNormalMap(IRS->GetNumTextures(), 1.0f), -1);
}

TEST_F(RenderSystemGl, AvailableTextureMemoryComesFromTheDevice) {
  EXPECT_EQ(IRS->GetAvailableTextureMem(), device->GetAvailableTextureMem());
  EXPECT_EQ(GetTextureSurface(-1), nullptr);
  const int id = IRS->CreateTexture("surface_probe", 4, 4, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  // The surface comes with a reference of its own, so the caller has to release it, as the end of
  // the test does. A bad id gives null and needs no release.
  IDirect3DSurface9* surface = GetTextureSurface(id);
  ASSERT_NE(surface, nullptr);
  D3DSURFACE_DESC desc;
  surface->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 4u);
  surface->Release();
}

// ---- Window messages through the window ----

class RecordingRoot : public IInputDispatcher {
 public:
  std::vector<std::string> calls;
  bool mouse_move(int x, int y, int state) override {
    calls.push_back("move " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(state));
    return true;
  }
  bool mouse_wheel(int delta) override {
    calls.push_back("wheel " + std::to_string(delta));
    return true;
  }
  bool key_down(int key, int) override {
    calls.push_back("key " + std::to_string(key));
    return true;
  }
};

TEST_F(RenderSystemGl, WindowMessagesReachTheInputRoot) {
  if (D3DApplication::Instance() != rs)
    GTEST_SKIP() << "another D3DApplication made in this process took over the window procedure";
  RecordingRoot root;
  // The root lives on the stack, so the global has to be cleared before the test returns. That is
  // why no fatal check stands between here and the reset.
  InputRoot = &root;
  HWND window = IRS->GetHWND();
  // Posted messages wait in the queue until the loop below dispatches them. This one also checks
  // the sign of the coordinates on the way through a real window: x must arrive as -3.
  platform::PostMessage(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-3, 4));
  platform::PostMessage(window, WM_MOUSEWHEEL, MAKEWPARAM(0, -240), 0);
  platform::PostMessage(window, WM_KEYDOWN, 0x25, 0x014B0001);
  MSG msg;
  // PeekMessage does not wait, so the loop ends once the queue is empty. Whatever else the desktop
  // sent is removed without being dispatched, which keeps it out of the recorded calls.
  while (platform::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.hwnd != window) continue;
    if (msg.message != WM_MOUSEMOVE && msg.message != WM_MOUSEWHEEL && msg.message != WM_KEYDOWN) continue;
    platform::DispatchMessage(&msg);
  }
  // SendMessage calls the window procedure directly and returns its answer, so this result does
  // not depend on the queue.
  EXPECT_EQ(platform::SendMessage(window, WM_ERASEBKGND, 0, 0), 1);
  InputRoot = nullptr;
  // The calls come in the order they were posted. The flag MK_LBUTTON is 1, and the key code 0x25
  // is 37.
  const std::vector<std::string> expected = {"move -3 4 1", "wheel -240", "key 37"};
  EXPECT_EQ(root.calls, expected);
}

}  // namespace
