// The clone tool's markers on the real render window: the cursor is moved by mouse events that the message
// loop takes, each frame runs the tool's frame operation over a cleared back buffer, and the pixels are
// read back. Red marks the source point, green the centre and the mirror line.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "render_dx9/d3drender.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "simple_widgets/SimpleWidgets.h"
#include "support/GlRenderFixture.h"
#include "support/SdlMouse.h"
#include "tool_framework/AreaSelection.h"
#include "tools/CloneTool.h"
#include "painting/PaintingServices.h"
#include "tool_framework/PenState.h"

namespace {

using render_test::kSize;
constexpr uint32_t kBackground = 0xFF000000;

class CloneMarkersGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static render_test::ScratchData data;
    render_test::StartedRenderSystem();
  }
  void SetUp() override {
    window = nullptr;
    for (Uint32 i = 1; i < 256 && !window; ++i) window = SDL_GetWindowFromID(i);
    ASSERT_NE(window, nullptr);
    InstallPaintingServices();
    platform::ClearKeyState();
    ResetAreaSelection();
    ResetCloneTool();
    SymmetryMask = 0;
    CtrlHeld = AltHeld = false;
    PenPressed = false;
    Pump();
  }
  void TearDown() override {
    Pump();
    platform::ClearKeyState();
    ResetAreaSelection();
    ResetCloneTool();
    CtrlHeld = false;
  }

  void MoveTo(int x, int y) {
    ASSERT_TRUE(test_support::PushLeftMouseEvent(SDL_GetWindowID(window), SDL_MOUSEMOTION, x, y));
  }
  static void Pump() {
    MSG m;
    while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // One frame of the tool (button up) over a cleared back buffer, read back.
  std::vector<uint32_t> Frame() {
    Pump();
    return render_test::ClearedFrame(kBackground, [&] {
      CloneTool::Instance.OnFrame();
      rsFlush(true);
      rsRestoreShader();
    });
  }

  static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kSize + size_t(x)]; }
  // Some pixel of the 3 x 3 block around (x, y) is mostly red (green: mostly green).
  static bool ColourNear(const std::vector<uint32_t>& p, int x, int y, bool green) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const uint32_t c = At(p, x + dx, y + dy);
        const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        if (green ? (g > 150 && r < 60 && b < 60) : (r > 150 && g < 60 && b < 60)) return true;
      }
    return false;
  }
  static bool Marked(const std::vector<uint32_t>& p, int x, int y, bool green) {
    return ColourNear(p, x - 4, y, green) && ColourNear(p, x + 4, y, green) && ColourNear(p, x, y - 5, green) &&
           ColourNear(p, x, y + 5, green);
  }

  SDL_Window* window = nullptr;
};

TEST_F(CloneMarkersGl, TheSourceOfTheCursorIsMarkedAndCtrlMarksTheCursor) {
  CloneTool::Dx = 50;
  CloneTool::Dy = 10;
  CloneAnchorPending = false;
  MoveTo(30, 40);
  auto p = Frame();
  EXPECT_TRUE(Marked(p, 80, 50, false)) << "the source, 50 right and 10 down";
  EXPECT_FALSE(ColourNear(p, 34, 40, false)) << "nothing at the cursor";
  EXPECT_TRUE(render_test::Near(At(p, 80, 30), kBackground));

  CtrlHeld = true;  // placing the anchor: the marker follows the cursor itself
  p = Frame();
  EXPECT_TRUE(Marked(p, 30, 40, false));
  EXPECT_FALSE(ColourNear(p, 84, 50, false));
}

TEST_F(CloneMarkersGl, MirrorModeShowsTheCentreAndTheLine) {
  CloneTool::CloneType = 1;
  CloneTool::SymmCx = 64;
  CloneTool::SymmCy = 64;
  CloneMirrorAxis = Vector2D(0, 1);  // a vertical line through the centre
  CloneAnchorPending = false;
  MoveTo(84, 30);
  const auto p = Frame();
  EXPECT_TRUE(Marked(p, 44, 30, false)) << "20 right of the line copies from 20 left";
  for (int y : {10, 30, 100, 120}) EXPECT_TRUE(ColourNear(p, 64, y, true)) << "the line at " << y;
  EXPECT_TRUE(ColourNear(p, 60, 64, true)) << "the centre's marker";
  EXPECT_TRUE(render_test::Near(At(p, 100, 100), kBackground));
}

TEST_F(CloneMarkersGl, SymmetryCopyModeDrawsNoMarkers) {
  SymmetryMask = 1;
  CloneTool::SymmetryCopyMode = true;
  MoveTo(30, 40);
  const auto p = Frame();
  EXPECT_TRUE(SymmetryCopyActive);
  for (int y = 0; y < kSize; y += 4)
    for (int x = 0; x < kSize; x += 4) ASSERT_TRUE(render_test::Near(At(p, x, y), kBackground)) << x << ", " << y;
  SymmetryMask = 0;
}

}  // namespace
