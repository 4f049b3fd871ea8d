// The 3D mouse's head-up display on the OpenGL device: in the pen-parameter mode the square at the top
// centre of the viewport shows the idle picture with no axis pushed, else the icon of the strongest axis,
// blended at alpha 0xCF; it sits lower while a material is current. The HUD textures here are solid colours
// of the test's own (one per icon), so the read-back names the icon that was drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app_devices/FakeSpaceNavDaemon.h"
#include "app_devices/SpaceMouse.h"
#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dtexture.h"
#include "math/rsDraw.h"
#include "support/GlRenderFixture.h"

namespace {

constexpr int kSize = render_test::kSize;
constexpr uint32_t kBackground = 0xFF203040u;
constexpr uint32_t kIdle = 0xFFE0E0E0u;
// Icons in texture order: opacity, depth, radius, focal shift, rotation, specular.
constexpr uint32_t kIcons[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};

RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  return render_test::StartedRenderSystem();
}

void SolidTexture(const char* name, int w, int h, const std::vector<uint32_t>& columnsColour) {
  const int id = IRS->CreateTexture(name, w, h, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  ASSERT_GE(id, 0);
  int pitch = 0;
  auto* bits = static_cast<uint8_t*>(IRS->LockTexture(id, &pitch, 0));
  ASSERT_NE(bits, nullptr);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * pitch);
    for (int x = 0; x < w; ++x) row[x] = columnsColour[size_t(x)];
  }
  IRS->UnlockTexture(id, 0);
}

// The texel blended over the background at the HUD's alpha.
uint32_t Blended(uint32_t texel) {
  const float a = 0xCF / 255.0f;
  uint32_t out = 0xFF000000u;
  for (int shift : {0, 8, 16}) {
    const float t = float((texel >> shift) & 0xFF), b = float((kBackground >> shift) & 0xFF);
    out |= uint32_t(t * a + b * (1 - a) + 0.5f) << shift;
  }
  return out;
}

class MaterialShell : public OptionsShell {
 public:
  int material = 0;
  int CurrentMaterial() override { return material; }
};

class SpaceMouseHudGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RS();
    SolidTexture("SpaceMouse.dds", 128, 128, std::vector<uint32_t>(128, kIdle));
    std::vector<uint32_t> strip(512, 0);
    for (int x = 0; x < 480; ++x) strip[size_t(x)] = kIcons[x / 80];
    SolidTexture("3D-Mouse-icons.dds", 512, 64, strip);
    daemon = new FakeSpaceNavDaemon;
    ConnectSpaceMouse();
  }
  static void TearDownTestSuite() {
    TheSpaceMouse().Disconnect();
    delete daemon;
    daemon = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(TheSpaceMouse().IsAvailable());
    ASSERT_TRUE(daemon->Accepted());
    AppOptions::RestoreDefaults();
    SetOptionsShell(&shell);
    SpaceMouseMode = 2;
    RS().active = true;
  }
  void TearDown() override { SetOptionsShell(nullptr); }

  // One frame with the given raw axes; the back buffer after it.
  std::vector<uint32_t> Frame(int x, int y, int z, int rx, int ry, int rz) {
    static uint32_t clock = 5000;
    return render_test::ClearedFrame(kBackground, [&] {
      daemon->Motion(x, y, z, rx, ry, rz);
      UpdateSpaceMouseAt(clock += 100);
    });
  }
  static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kSize + size_t(x)]; }

  MaterialShell shell;
  static FakeSpaceNavDaemon* daemon;
};
FakeSpaceNavDaemon* SpaceMouseHudGl::daemon = nullptr;

TEST_F(SpaceMouseHudGl, SquareShowsTheIdlePictureOrTheStrongestAxissIcon) {
  struct Case {
    const char* what;
    int axes[6];  // raw x y z rx ry rz
    uint32_t texel;
  };
  const Case cases[] = {
      {"no axis", {0, 0, 0, 0, 0, 0}, kIdle},
      {"zoom: radius", {0, 0, -175, 0, 0, 0}, kIcons[2]},
      {"up-down: depth", {0, 175, 0, 0, 0, 0}, kIcons[1]},
      {"left-right: opacity", {175, 0, 0, 0, 0, 0}, kIcons[0]},
      {"spin: rotation", {0, 0, 0, 0, 175, 0}, kIcons[4]},
      {"tilt: focal shift", {0, 0, 0, 175, 0, 0}, kIcons[3]},
      {"roll: specular", {0, 0, 0, 0, 0, 175}, kIcons[5]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> p = Frame(c.axes[0], c.axes[1], c.axes[2], c.axes[3], c.axes[4], c.axes[5]);
    ASSERT_EQ(p.size(), size_t(kSize) * kSize);
    // The square spans x 0..64 (the icon 80 wide from -8), y 48..112.
    EXPECT_TRUE(render_test::Near(At(p, 32, 80), Blended(c.texel), 2));
    EXPECT_TRUE(render_test::Near(At(p, 4, 50), Blended(c.texel), 2));
    EXPECT_TRUE(render_test::Near(At(p, 32, 40), kBackground));
    EXPECT_TRUE(render_test::Near(At(p, 32, 116), kBackground));
  }
}

TEST_F(SpaceMouseHudGl, SquareMovesDownWhileAMaterialIsCurrent) {
  shell.material = 1;
  const std::vector<uint32_t> p = Frame(0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(render_test::Near(At(p, 32, 100), Blended(kIdle), 2));
  EXPECT_TRUE(render_test::Near(At(p, 32, 80), kBackground));
}

TEST_F(SpaceMouseHudGl, CameraModeDrawsNoHud) {
  SpaceMouseMode = 0;
  const std::vector<uint32_t> p = Frame(0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(render_test::Near(At(p, 32, 80), kBackground));
}

}  // namespace
