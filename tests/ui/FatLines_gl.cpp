// Fat lines and HUD spheres on the OpenGL device: a circle and a segment drawn with the shipped strip
// shader and texture, a sphere with the shipped sphere shader, read back from the back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "render_dx9/d3drender.h"
#include "math/rsDraw.h"
#include "support/GlRenderFixture.h"
#include "math/Matrix4D.h"
#include "ui/FatLines.h"
#include "ui/HudSphere.h"

namespace {

using render_test::kSize;
constexpr uint32_t kBackground = 0xFF000000;

RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  static bool copied = [] {
    std::filesystem::create_directories(data.root.path() + "/Textures");
    std::filesystem::copy_file(render_test::ShippedDataFolder() / "Textures" / "fatline.tga",
                               data.root.path() + "/Textures/fatline.tga");
    return true;
  }();
  (void)copied;
  return render_test::StartedRenderSystem();
}

uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kSize + size_t(x)]; }

template <class Draw>
std::vector<uint32_t> Frame(Draw draw) {
  RS();
  return render_test::ClearedFrame(kBackground, [&] {
    draw();
    rsFlush(true);
    rsRestoreShader();
  });
}

TEST(FatLinesGl, ACircleIsARingOfItsColour) {
  const auto p = Frame([] { DrawFatCircle2D(64, 64, 40, 0xFF00FF00, 8); });
  // On the ring midway between corners (40 segments of 9 degrees) at four angles: green; the centre and the
  // corners stay background.
  for (int q = 0; q < 4; ++q) {
    const float a = (4.5f + 90.0f * float(q)) * 3.1415927f / 180.0f;
    const int x = int(std::lround(64 + 40 * std::cos(a))), y = int(std::lround(64 + 40 * std::sin(a)));
    EXPECT_TRUE(render_test::Near(At(p, x, y), 0xFF00FF00, 8)) << x << "," << y;
  }
  EXPECT_TRUE(render_test::Near(At(p, 64, 64), kBackground));
  EXPECT_TRUE(render_test::Near(At(p, 2, 2), kBackground));
}

TEST(FatLinesGl, ASegmentBlendsFromOneEndsColourToTheOther) {
  const auto p = Frame([] { DrawFatLine2D(10, 64, 118, 64, 0xFFFF0000, 0xFF0000FF, 10); });
  const uint32_t left = At(p, 20, 64), right = At(p, 108, 64);
  EXPECT_GT((left >> 16) & 0xFF, 200u);
  EXPECT_LT(left & 0xFF, 60u);
  EXPECT_GT(right & 0xFF, 200u);
  EXPECT_LT((right >> 16) & 0xFF, 60u);
  EXPECT_TRUE(render_test::Near(At(p, 64, 30), kBackground));
}

// With identity view and projection the world is clip space: a sphere of radius 0.4 at the middle covers
// the middle of the window in its colour, shaded brightest where it faces the viewer.
TEST(FatLinesGl, AHudSphereIsADiscInItsColour) {
  const auto p = Frame([] {
    Matrix4D identity;
    identity.setIdentity();
    IRS->SetViewTM(identity);
    IRS->SetProjTM(identity);
    DrawHudSphere(Vector3D(0, 0, 0.5f), 0.4f, 0xFFFF8000);
  });
  const uint32_t middle = At(p, 64, 64);
  EXPECT_TRUE(render_test::Near(middle, 0xFFFF8000, 8)) << std::hex << middle;
  const uint32_t rim = At(p, 64 + 24, 64);
  EXPECT_NE(rim, kBackground) << std::hex << rim;
  EXPECT_LT((rim >> 16) & 0xFF, (middle >> 16) & 0xFF);
  EXPECT_TRUE(render_test::Near(At(p, 64 + 30, 64 + 30), kBackground));
  EXPECT_TRUE(render_test::Near(At(p, 4, 4), kBackground));
}

}  // namespace
