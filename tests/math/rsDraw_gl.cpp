// Immediate drawing and text on the OpenGL device: a rectangle, a line and a string drawn through the
// batches and the font manager appear in the back buffer; a font rasterised in one run is drawn from its
// cache files by the next.
//
// The render system is the process's one object, initialised by the first test (a 128 x 128 window) over
// a scratch data folder holding copies of the engine's shaders and a text shader of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "render_dx9/d3drender.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/Path.h"
#include "support/GlRenderFixture.h"
#include "support/TestSupport.h"
#include "world/FontManager.h"

namespace {

constexpr int kSize = render_test::kSize;
constexpr uint32_t kBackground = 0xFF203040u;

RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  return render_test::StartedRenderSystem();
}

using render_test::Near;
using render_test::ReadBackBuffer;

class ImmediateGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    ASSERT_NE(GetD3DDevice(), nullptr);
    rs->active = true;
    ASSERT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, kSize, kSize);
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    IRS->ClearDevice(kBackground, true, true, false);
  }
  void TearDown() override {
    IRS->EnableEngineGui(false);
    IRS->EndFrame();
  }

  uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const { return pixels[size_t(y) * kSize + size_t(x)]; }
  // Pixels of the box that differ from the background.
  int Marked(const std::vector<uint32_t>& pixels, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += !Near(At(pixels, x, y), kBackground);
    return n;
  }

  RenderSystemDX9* rs = nullptr;
};

TEST_F(ImmediateGl, RectangleAndLineAppearWhereTheyWereQueued) {
  rsRect(Rct(10, 10, 20, 20), 0.0f, 0xFFFF0000u);
  rsLine(5, 60, 100, 60, 0.0f, 0xFF00FF00u);
  rsFlush(true);
  const std::vector<uint32_t> pixels = ReadBackBuffer(GetD3DDevice());
  ASSERT_EQ(pixels.size(), size_t(kSize) * kSize);
  EXPECT_TRUE(Near(At(pixels, 11, 11), 0xFF0000));
  EXPECT_TRUE(Near(At(pixels, 20, 20), 0xFF0000));
  EXPECT_TRUE(Near(At(pixels, 28, 28), 0xFF0000));
  EXPECT_TRUE(Near(At(pixels, 5, 5), kBackground));
  EXPECT_TRUE(Near(At(pixels, 32, 20), kBackground));
  EXPECT_TRUE(Near(At(pixels, 50, 60), 0x00FF00));
  EXPECT_TRUE(Near(At(pixels, 50, 58), kBackground));
  EXPECT_TRUE(Near(At(pixels, 50, 62), kBackground));
  EXPECT_TRUE(Near(At(pixels, 110, 60), kBackground));
}

TEST_F(ImmediateGl, StringAppearsAndItsCacheDrawsTheSameOnTheNextStart) {
  auto drawString = [&](FontManager& fonts) {
    const int font = fonts.CreateSystemFont("Tahoma", 8, 1, false, false);
    EXPECT_GE(font, 0);
    IRS->ClearDevice(kBackground, true, true, false);
    EXPECT_TRUE(fonts.DrawString(font, "WWW", Vector3D(20, 40, 0), 0xFFFFFFFFu, 1));
    fonts.Flush(font);
    return ReadBackBuffer(GetD3DDevice());
  };
  FontManager first;
  const std::vector<uint32_t> drawn = drawString(first);
  const int width = first.GetTextWidth(0, "WWW", 1);
  ASSERT_GT(width, 6);
  // Ink inside the string's box, none around it.
  EXPECT_GT(Marked(drawn, 20, 40, 20 + width, 40 + 11), 20);
  EXPECT_EQ(Marked(drawn, 0, 0, kSize, 38), 0);
  EXPECT_EQ(Marked(drawn, 0, 53, kSize, kSize), 0);
  EXPECT_EQ(Marked(drawn, 20 + width + 2, 0, kSize, kSize), 0);
  ASSERT_TRUE(std::ifstream(platform::ResolvePath("Textures\\fonts\\Tahoma8.txt")).good());
  ASSERT_TRUE(std::ifstream(platform::ResolvePath("Textures\\fonts\\Tahoma8.dds")).good());

  FontManager next;
  const std::vector<uint32_t> again = drawString(next);
  EXPECT_EQ(next.GetFont(0)->firstChar, 0);  // loaded, not rasterised
  int differing = 0;
  for (size_t i = 0; i < drawn.size(); ++i) differing += !Near(drawn[i], again[i]);
  EXPECT_EQ(differing, 0);
}

TEST_F(ImmediateGl, TextOutputDrawsWithTheDefaultFont) {
  DrawTextA(30, 90, 0xFFFFFF00u, "%d", 1234);
  FlushText();
  const std::vector<uint32_t> pixels = ReadBackBuffer(GetD3DDevice());
  const int width = GetTextWidth("%d", 1234);
  EXPECT_GT(Marked(pixels, 30, 90, 30 + width, 90 + GetTextHeight()), 10);
  EXPECT_EQ(Marked(pixels, 0, 0, kSize, 88), 0);
}

}  // namespace
