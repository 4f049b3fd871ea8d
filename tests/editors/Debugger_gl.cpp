// The debugger panel on the OpenGL device: the value 3 ("Animation") draws the red 500 x 500 outline of
// the child "Math" from the window's top left corner; the start-up value ("Gui") and the values that
// select no child leave the frame as it was.
#include <gtest/gtest.h>

#include <vector>

#include "editors/Debugger.h"
#include "math/rsDraw.h"
#include "support/GlRenderFixture.h"

namespace {

using render_test::kSize;
constexpr uint32_t kBackground = 0xFF203040;

std::vector<uint32_t> Draw(Debugger& panel) {
  static render_test::ScratchData data;
  render_test::StartedRenderSystem();
  return render_test::ClearedFrame(kBackground, [&] {
    panel.Render();
    rsFlush(true);
  });
}

uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kSize + size_t(x)]; }

TEST(DebuggerGl, TheMathViewDrawsItsRedFrameAndTheOthersNothing) {
  struct Case {
    DebuggerType value;
    bool red;
  };
  const Case cases[] = {{DebuggerType::Gui, false},      {DebuggerType::Animation, true},
                        {DebuggerType::VIPM, false},     {DebuggerType::Current, false},
                        {DebuggerType::Reflection, false}, {DebuggerType::SkinCache, false}};
  Debugger panel;
  for (const Case& c : cases) {
    panel.CurDebugger = c.value;
    const std::vector<uint32_t> p = Draw(panel);
    const uint32_t edge = c.red ? 0xFFFF0000 : kBackground;
    // The top row and the left column are the frame's; inside and the far corner stay background.
    for (int i : {0, 30, 127}) {
      EXPECT_TRUE(render_test::Near(At(p, i, 0), edge)) << int(c.value) << " x " << i;
      EXPECT_TRUE(render_test::Near(At(p, 0, i), edge)) << int(c.value) << " y " << i;
    }
    EXPECT_TRUE(render_test::Near(At(p, 10, 10), kBackground)) << int(c.value);
    EXPECT_TRUE(render_test::Near(At(p, 127, 127), kBackground)) << int(c.value);
  }
}

}  // namespace
