// HUD and flare drawing on the OpenGL device (128 x 128), read back: a pressed push button is drawn one
// pixel lower and keeps its stored position; the sample lens flare, with the shipped flare shader and
// textures, brightens the screen around the sun's place when the sun is ahead and draws nothing when it is
// behind the viewer.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/kClassRegistry.h"
#include "render_dx9/d3drender.h"
#include "math/FakeCamera.h"
#include "math/Frustum.h"
#include "math/ICamera.h"
#include "math/Line3D.h"
#include "math/Vector4D.h"
#include "math/rsDraw.h"
#include "platform/d3d/D3D9.h"
#include "scene/LensFlare.h"
#include "engine_root/SceneLibrary.h"
#include "hud/HudNode.h"
#include "support/GlRenderFixture.h"

namespace {

constexpr uint32_t kBackground = 0xFF102030u;
constexpr int kSize = render_test::kSize;

RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  static const bool once = [] {
    for (const char* f : {"flare1.dds", "flare2.dds", "flare3.dds", "flare5.dds"}) {
      const std::filesystem::path to = data.root.path() + "/Textures/flares/" + f;
      std::filesystem::create_directories(to.parent_path());
      std::filesystem::copy_file(render_test::ShippedDataFolder() / "Textures" / "flares" / f, to);
    }
    InstallSceneLibrary();
    InstallHudLibrary();
    ForceLinkSceneClasses();
    return true;
  }();
  (void)once;
  return render_test::StartedRenderSystem();
}

// Looks along +y from the origin; every world point lands on the middle of the picture.
class SunCamera : public PinnedPointCamera {
 public:
  SunCamera() : PinnedPointCamera(Rct(kSize, kSize)) { Screen = Vector4D(64, 64, 0.5f, 1); }
};

class HudGl : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderSystemDX9& rs = RS();
    ASSERT_NE(GetD3DDevice(), nullptr);
    rs.active = true;
  }

  template <class Draw>
  testing_support::BackBuffer Frame(Draw draw) {
    EXPECT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, kSize, kSize);
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(kBackground, true, true, false);
    draw();
    rsFlush(true);
    testing_support::BackBuffer pixels(GetD3DDevice());
    IRS->EndFrame();
    return pixels;
  }
};

int FirstDrawnRow(const testing_support::BackBuffer& pixels, int x) {
  for (int y = 0; y < kSize; ++y)
    if (!render_test::Near(pixels.At(x, y), kBackground)) return y;
  return -1;
}

TEST_F(HudGl, APressedButtonIsDrawnOnePixelLower) {
  PushButton button;
  button.SetRect(Rct(20, 20, 40, 20));
  const testing_support::BackBuffer up = Frame([&] { button.Render(); });
  button.State = 2;
  const testing_support::BackBuffer pressed = Frame([&] { button.Render(); });
  ASSERT_TRUE(up.Valid());
  EXPECT_EQ(FirstDrawnRow(up, 40), 20);
  EXPECT_EQ(FirstDrawnRow(pressed, 40), 21);
  EXPECT_EQ(button.PosY, 20.0f);  // the stored position is the same after the frame
  EXPECT_TRUE(render_test::Near(pressed.At(40, 30), 0xD6D3CE)) << std::hex << pressed.At(40, 30);
}

TEST_F(HudGl, TheSampleFlareBrightensAroundTheSunAndNothingBehind) {
  SunCamera camera;
  ICamera* previous = SetCurrentCamera(&camera);
  LensFlare flare;
  flare.SetName("Sun");
  flare.CreateSample();  // the sun towards (1, -1, 0.4)
  camera.Dir = Vector3D(1, -1, 0.4f);
  const testing_support::BackBuffer ahead = Frame([&] { flare.Render(); });
  camera.Dir = Vector3D(-1, 1, -0.4f);
  const testing_support::BackBuffer behind = Frame([&] { flare.Render(); });
  SetCurrentCamera(previous);
  ASSERT_TRUE(ahead.Valid());
  const uint32_t centre = ahead.At(64, 64);
  for (int s = 0; s < 24; s += 8)
    EXPECT_GT((centre >> s) & 0xFF, ((kBackground >> s) & 0xFF) + 0x40) << std::hex << centre;
  for (int y = 0; y < kSize; y += 16)
    for (int x = 0; x < kSize; x += 16) EXPECT_TRUE(render_test::Near(behind.At(x, y), kBackground)) << x << "," << y;
}

}  // namespace
