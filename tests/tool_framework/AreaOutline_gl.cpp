// The area outline on the real render window: mouse events pushed into the desktop queue, taken by the
// message loop (which keeps the cursor and the button state) and handed to the shell's input engine as
// the main view would; each frame runs the per-frame tool service and the back buffer is read back.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "app_shell/ToolEventEngine.h"
#include "render_dx9/d3drender.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "simple_widgets/SimpleWidgets.h"
#include "support/SdlMouse.h"
#include "support/GlRenderFixture.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/BasicTool.h"
#include "painting/PaintingServices.h"

namespace {

using render_test::kSize;
constexpr uint32_t kBackground = 0xFF000000;

class OutlineTool : public BasicTool {
 public:
  std::vector<Rct> applied;
  bool IsActive() override { return true; }
  void ApplyToArea(float x, float y, float w, float h) override {
    Rct r;
    r.Set(x, y, w, h);
    applied.push_back(r);
  }
};

class AreaOutlineGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static render_test::ScratchData data;
    render_test::StartedRenderSystem();
  }
  void SetUp() override {
    window = nullptr;
    for (Uint32 i = 1; i < 256 && !window; ++i) window = SDL_GetWindowFromID(i);
    ASSERT_NE(window, nullptr);
    saved_ = ToolList;
    ToolList.Del(0, ToolList.GetAmount());
    InstallPaintingServices();
    RegisterTool(&tool, "OutlineTool");
    platform::ClearKeyState();
    ResetAreaSelection();
    Pump();
  }
  void TearDown() override {
    Pump();
    ToolList = saved_;
    platform::ClearKeyState();
    ResetAreaSelection();
  }

  void Push(Uint32 type, int x, int y) {

    ASSERT_TRUE(test_support::PushLeftMouseEvent(SDL_GetWindowID(window), type, x, y));

  }
  void MoveTo(int x, int y) { Push(SDL_MOUSEMOTION, x, y); }
  void Down(int x, int y) { Push(SDL_MOUSEBUTTONDOWN, x, y); }
  void Up(int x, int y) { Push(SDL_MOUSEBUTTONUP, x, y); }

  // The main view's part of the message loop: mouse messages to the input engine.
  static void Pump() {
    MSG m;
    while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      ToolEventEngine& e = TheToolEventEngine();
      switch (m.message) {
        case WM_MOUSEMOVE: e.OnMouseMove(); break;
        case WM_LBUTTONDOWN: e.OnLButtonDown(); break;
        case WM_LBUTTONUP: e.OnLButtonUp(); break;
        case WM_LBUTTONDBLCLK: e.OnLButtonDblClk(); break;
        default: break;
      }
    }
  }

  // One frame: the queued input, then the tool service over a cleared back buffer, read back.
  std::vector<uint32_t> Frame() {
    Pump();
    return render_test::ClearedFrame(kBackground, [&] {
      ServiceCurrentTool();
      rsFlush(true);
      rsRestoreShader();
    });
  }

  static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kSize + size_t(x)]; }
  // Green on the line through (x, y): one of the three pixels across it (vertical when `across_y`).
  static bool GreenNear(const std::vector<uint32_t>& p, int x, int y, bool acrossY) {
    for (int d = -1; d <= 1; ++d) {
      const uint32_t c = acrossY ? At(p, x, y + d) : At(p, x + d, y);
      if (((c >> 8) & 0xFF) > 60 && ((c >> 16) & 0xFF) < 30 && (c & 0xFF) < 30) return true;
    }
    return false;
  }

  SDL_Window* window = nullptr;
  OutlineTool tool;

 private:
  DynArray<BasicTool*> saved_;
};

TEST_F(AreaOutlineGl, DraggedRectangleIsOutlinedAndAppliedOnRelease) {
  SelectPenUsage(7);
  MoveTo(20, 30);
  Down(20, 30);
  Frame();  // the frame sees the button: the rectangle starts here
  EXPECT_TRUE(AreaInProgress);
  MoveTo(100, 90);
  const auto p = Frame();
  for (int x : {30, 60, 90}) {
    EXPECT_TRUE(GreenNear(p, x, 30, true)) << "top at " << x;
    EXPECT_TRUE(GreenNear(p, x, 90, true)) << "bottom at " << x;
  }
  for (int y : {40, 60, 80}) {
    EXPECT_TRUE(GreenNear(p, 20, y, false)) << "left at " << y;
    EXPECT_TRUE(GreenNear(p, 100, y, false)) << "right at " << y;
  }
  EXPECT_TRUE(render_test::Near(At(p, 60, 60), kBackground));
  EXPECT_TRUE(render_test::Near(At(p, 10, 10), kBackground));
  EXPECT_TRUE(render_test::Near(At(p, 110, 110), kBackground));

  Up(100, 90);
  const auto after = Frame();
  ASSERT_EQ(tool.applied.size(), 1u);
  EXPECT_FLOAT_EQ(tool.applied[0].x, 20);
  EXPECT_FLOAT_EQ(tool.applied[0].y, 30);
  EXPECT_FLOAT_EQ(tool.applied[0].w, 80);
  EXPECT_FLOAT_EQ(tool.applied[0].h, 60);
  // Applied: no outline any more.
  EXPECT_TRUE(render_test::Near(At(after, 60, 30), kBackground));
}

TEST_F(AreaOutlineGl, LassoOutlineRunsThroughItsVerticesToTheCursor) {
  SelectPenUsage(8);
  for (const auto& [x, y] : {std::pair{20, 20}, {100, 20}, {100, 100}}) {
    MoveTo(x, y);
    Down(x, y);
    Frame();
    Up(x, y);
    Frame();
  }
  EXPECT_EQ(AreaPoints.GetAmount(), 3);
  MoveTo(20, 100);
  const auto p = Frame();
  EXPECT_TRUE(GreenNear(p, 60, 20, true));    // first edge
  EXPECT_TRUE(GreenNear(p, 100, 60, false));  // second edge
  EXPECT_TRUE(GreenNear(p, 60, 100, true));   // to the cursor
  // The lasso is still open: no edge back from the cursor to the first vertex.
  EXPECT_TRUE(render_test::Near(At(p, 20, 60), kBackground));
  EXPECT_TRUE(render_test::Near(At(p, 60, 60), kBackground));
  // Esc abandons it: nothing is drawn.
  CurrentKey = VK_ESCAPE;
  TheToolEventEngine().OnKeyDown();
  const auto gone = Frame();
  EXPECT_TRUE(render_test::Near(At(gone, 60, 20), kBackground));
  EXPECT_TRUE(tool.applied.empty());
}

TEST_F(AreaOutlineGl, EllipseIsOutlinedAroundItsCentre) {
  SelectPenUsage(10);
  MoveTo(64, 64);
  Down(64, 64);
  Frame();
  MoveTo(104, 84);
  const auto p = Frame();
  // Two pixels beside each extreme: a line leaves out its last pixel, which at an extreme is where two
  // segments meet.
  EXPECT_TRUE(GreenNear(p, 104, 66, false));
  EXPECT_TRUE(GreenNear(p, 24, 62, false));
  EXPECT_TRUE(GreenNear(p, 62, 84, true));
  EXPECT_TRUE(GreenNear(p, 66, 44, true));
  EXPECT_TRUE(render_test::Near(At(p, 64, 64), kBackground));
  EXPECT_TRUE(render_test::Near(At(p, 104, 84), kBackground));
}

}  // namespace
