// What the controls write and where, with a font manager whose glyphs are all 6 pixels wide (7 with the
// text output's spacing) and 11 high: texts go out verbatim, the label's text follows its caption, the
// progress bar writes its percentage, and the inspector's columns follow its widest label.
#include <gtest/gtest.h>

#include "math/RecordingFontManager.h"
#include "widgets/Buttons.h"
#include "widgets/EditBox.h"
#include "widgets/ObjectInspector.h"
#include "widgets/Slider.h"
#include "widgets/WidgetTestSupport.h"

namespace {

using namespace widget_test;

class DrawnTextTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    fonts.Texts.clear();
  }
  std::vector<RecordingFontManager::Text> Drawn() const {
    std::vector<RecordingFontManager::Text> out;
    for (const auto& t : fonts.Texts)
      if (t.call == "DrawString") out.push_back(t);
    return out;
  }
  RecordingFontManager& fonts = SharedTextFonts();
  ScopedFontManager scoped{&fonts};
};

TEST_F(DrawnTextTest, LabelTextFollowsItsCaptionVerbatim) {
  Label label;
  label.SetExt(10, 20, 100, 13);
  label.Caption = "Size:";
  label.SetText("12%d");
  label.Render();
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].text, "Size:");
  EXPECT_EQ(drawn[0].pos.x, 11.0f);
  EXPECT_EQ(drawn[1].text, "12%d");
  EXPECT_EQ(drawn[1].pos.x, 11.0f + 35 + 2);  // five glyphs of 7
}

TEST_F(DrawnTextTest, EditBoxDrawsPercentSignsAsTheyStand) {
  EditBox box;
  box.SetExt(0, 0, 80, 14);
  box.StoreText("%d");
  box.Render();
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, "%d");
  EXPECT_EQ(drawn[0].pos.x, 2.0f);
}

TEST_F(DrawnTextTest, NarrowButtonTextStartsAtItsLeftEdge) {
  Button b;
  b.SetExt(50, 0, 10, 20);
  b.SetText("Cancel");
  b.Render();
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].pos.x, 51.0f);
  EXPECT_EQ(drawn[0].color, b.TextColor);
  b.SetFlag(WF_ENABLED, false);
  fonts.Texts.clear();
  b.Render();
  EXPECT_EQ(Drawn()[0].color, b.DisabledTextColor);
}

TEST_F(DrawnTextTest, ProgressWritesItsPercentage) {
  Progress p;
  p.SetExt(0, 0, 102, 20);
  p.SetFraction(0.5f);
  p.Render();
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, "50%");
  EXPECT_EQ(drawn[0].pos.x, float(1 + 50 - 7));  // the number "50" (14 wide) centred
}

TEST_F(DrawnTextTest, InspectorLabelColumnBetween200And300) {
  Probe p;
  ObjectInspector inspector;
  inspector.Inspect(&p);
  EXPECT_EQ(inspector.LabelColumnWidth(), 200.0f);
  inspector.Render();
  EXPECT_EQ(inspector.Width, 200.0f + 217);
  inspector.Rows[0].Label = std::string(58, 'W');  // 406 pixels
  EXPECT_EQ(inspector.LabelColumnWidth(), 300.0f);
  inspector.Render();
  EXPECT_EQ(inspector.Width, 300.0f + 217);
}

}  // namespace
