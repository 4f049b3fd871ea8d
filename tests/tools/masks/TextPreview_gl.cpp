// The text tool's ribbon on the OpenGL device with the shipped effects: the text rendered into its texture
// and laid along a straight curve, seen as the program sees the model: the world right-handed with z up,
// the camera looking along +y (its rows right (1, 0, 0), up (0, 0, 1), direction (0, 1, 0)) and the
// projection the identity, so world x is the window's x, world z its height and world y the depth.
// Read back from the back buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "math/Matrix4D.h"
#include "math/rsDraw.h"
#include "model/PolyMesh.h"
#include "support/GlRenderFixture.h"
#include "tool_framework/PenState.h"
#include "tool_framework/PenTexels.h"
#include "tools/CurveStroke.h"
#include "tools/masks/TextTool.h"

namespace {

using render_test::kSize;
constexpr uint32_t kBackground = 0xFF000000;

RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  return render_test::StartedRenderSystem();
}

// White enough in every channel to be the white ribbon's ink (the yellow centre line has no blue).
bool IsInk(uint32_t c) { return (c & 0xFF) > 120 && ((c >> 8) & 0xFF) > 120 && ((c >> 16) & 0xFF) > 120; }

class TextPreviewGl : public ::testing::Test {
 protected:
  void SetUp() override {
    RS();
    savedFont = TextTool::TextFont;
    savedText = TextTool::TypeTextThere;
    savedUsePenColor = UsePenColor;
    UsePenColor = false;  // a white ribbon
    SelectedPoint = HoverPoint = -1;
    GetPolyMesh().CursorHit = false;
    GetPolyMesh().CursorPoint = Vector3D(5, 5, 5);  // far from every point: nothing hovered
    TextTool::TextFont = LOGFONTA{};
    TextTool::TextFont.lfHeight = -32;
    std::strcpy(TextTool::TextFont.lfFaceName, "DejaVu Sans");
  }
  void TearDown() override {
    TextTool::TextFont = savedFont;
    TextTool::TypeTextThere = savedText;
    UsePenColor = savedUsePenColor;
  }

  // The ribbon of `text` along a curve from x = -0.8 to 0.8 at height 0, its normal towards the camera
  // (-y). The points' radius is small, so their spheres hide next to nothing.
  std::vector<uint32_t> Ribbon(const char* text) {
    TextTool::TypeTextThere = text;
    TextTool tool;
    tool.OnFrame();
    EXPECT_GE(TextTexture.Id, 0);
    tool.AppendPoint(Vector3D(-0.8f, 0.5f, 0), Vector3D(0, -1, 0), 0.01f, 0.01f);
    tool.AppendPoint(Vector3D(0.8f, 0.5f, 0), Vector3D(0, -1, 0), 0.01f, 0.01f);
    tool.RebuildPath();
    return render_test::ClearedFrame(kBackground, [&] {
      Matrix4D view;  // the inverse of the camera's rows: (x, y, z) seen as (x, z, y)
      view.setIdentity();
      view.m[1][1] = view.m[2][2] = 0;
      view.m[1][2] = view.m[2][1] = 1;
      Matrix4D identity;
      identity.setIdentity();
      IRS->SetViewTM(view);
      IRS->SetProjTM(identity);
      rsSetShader(-1);
      rsRestoreShader();
      tool.DrawCurve();
      rsFlush(true);
      rsRestoreShader();
    });
  }

  LOGFONTA savedFont{};
  _str savedText;
  bool savedUsePenColor = false;
};

TEST_F(TextPreviewGl, RibbonShowsTheLettersOfTheText) {
  const std::vector<uint32_t> p = Ribbon("Some text");
  // The letters in ink, with the gaps between and inside them dark, all within the ribbon's band around
  // the curve (the text is about four times as wide as high: the band is some 0.4 high).
  int ink = 0, dark = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 16; x < kSize - 16; ++x) {
      const uint32_t c = p[size_t(y) * kSize + size_t(x)];
      if (IsInk(c)) {
        ++ink;
        EXPECT_LT(std::abs(y - kSize / 2), kSize / 4) << x << " " << y;
      } else if (std::abs(y - kSize / 2) < 6 && std::abs(y - kSize / 2) > 1 && render_test::Near(c, kBackground, 8)) {
        ++dark;
      }
    }
  EXPECT_GT(ink, 60);
  EXPECT_GT(dark, 20);
}

// Seen from where the curve's normal points, the text reads upright: a text of apostrophes (ink only near the
// top of its line) shows above the curve, not below it. (The ribbon showed the text upside down: mirrored.)
TEST_F(TextPreviewGl, TheTextReadsUprightSeenFromTheNormal) {
  const std::vector<uint32_t> p = Ribbon("''''''");
  int above = 0, below = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 16; x < kSize - 16; ++x)
      if (IsInk(p[size_t(y) * kSize + size_t(x)])) ++(y < kSize / 2 ? above : below);
  EXPECT_GT(above, 30);
  EXPECT_LT(below, above / 4);
}

}  // namespace
