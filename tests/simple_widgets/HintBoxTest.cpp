// The hint box of DrawActiveWidgets: its font follows the viewport's height, its skin box lies along the
// bottom of the screen from the left edge of WidgetScreenRect, and nothing is drawn with hints off.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "WidgetInput.h"
#include "math/RecordingFontManager.h"
#include "support/NullRenderSystem.h"

namespace {

using namespace widget_test;

class SizedRenderSystem : public NullRenderSystem {
 public:
  int GetTextureWidth(int id) override { return id >= 0 ? 64 : 0; }
  int GetTextureHeight(int id) override { return id >= 0 ? 64 : 0; }
};

class HintBoxTest : public WidgetTest {
 protected:
  SizedRenderSystem rs;
  IRenderSystem* previous = IRS;
  RecordingFontManager& fonts = SharedTextFonts();
  ScopedFontManager use{&fonts};
  void SetUp() override {
    WidgetTest::SetUp();
    IRS = &rs;
  }
  void TearDown() override {
    WidgetTest::TearDown();
    IRS = previous;
  }
  // The sizes of the fonts the hint's characters were drawn in.
  std::vector<int> DrawnSizes() {
    std::vector<int> sizes;
    for (const auto& t : fonts.Texts)
      if (t.call == "DrawChar") sizes.push_back(fonts.Fonts[size_t(t.font)].size);
    return sizes;
  }
};

TEST_F(HintBoxTest, FontFollowsTheViewportHeight) {
  BaseWidget* button = Box(nullptr, 0, 0, 50, 50);
  button->Hint = "Hi";
  Layout();
  Move(10, 10);
  for (auto [height, size] : {std::pair{600.0f, 8}, std::pair{768.0f, 12}}) {
    rs.Viewport = Rct(0, 0, 1024, height);
    fonts.Texts.clear();
    DrawActiveWidgets();
    const std::vector<int> sizes = DrawnSizes();
    ASSERT_EQ(sizes.size(), 2u) << height;
    EXPECT_EQ(sizes[0], size) << height;
    // The text starts 10 pixels into the box, whose left edge is the screen rect's.
    for (const auto& t : fonts.Texts)
      if (t.call == "DrawChar") {
        EXPECT_EQ(int(t.pos.x), int(WidgetScreenRect.x) + 10);
        break;
      }
  }
  WidgetShell().ShowHints = false;
  Move(11, 10);
  fonts.Texts.clear();
  DrawActiveWidgets();
  EXPECT_TRUE(DrawnSizes().empty());
}

}  // namespace
