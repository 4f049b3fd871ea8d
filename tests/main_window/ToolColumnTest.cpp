// The stroke-mode picture's choice of cell and the swatch colour pairs, without a window: both read shared
// state and write the widget being drawn.
#include <gtest/gtest.h>

#include "main_window/MainWindowShared.h"
#include "pens/PenLists.h"
#include "tool_framework/PenTexels.h"
#include "simple_widgets/PanelWidget.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/PenState.h"
#include "main_window/ToolColumn.h"

namespace {

class ColumnCallbacks : public ::testing::Test {
 protected:
  void SetUp() override { savedColours[0] = PrimaryColor, savedColours[1] = SecondaryColor; }
  void TearDown() override {
    PenMode = 0;
    ResetAreaSelection();
    PrimaryColor = savedColours[0], SecondaryColor = savedColours[1];
  }
  Vector4D savedColours[2];
};

TEST_F(ColumnCallbacks, ThePictureShowsTheStrokeModeElseTheAreaMode) {
  struct Case {
    int32_t penMode, areaMode;
    int cell, areaAfter;
  };
  const Case cases[] = {
      {0, 0, 14, 0}, {4, 0, 36, 0}, {6, 0, 61, 0},
      {0, 1, 49, 1}, {0, 3, 41, 3}, {0, 4, 51, 4},
      {5, 2, 46, 0},  // a stroke mode wins and clears the area mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.penMode << " " << c.areaMode);
    PenMode = c.penMode;
    AreaMode = c.areaMode;
    DrawTexRect picture(17, 0, 4, 16);
    DrawTexRect expected(0, c.cell, 4, 16);  // the base sheet, as the picture shows it
    SetCurrentWidget(&picture);
    EXPECT_FALSE(GetPenInterface()->DrawStrokeModeIcon());
    RestoreCurrentWidget();
    EXPECT_EQ(AreaMode, c.areaAfter);
    EXPECT_FLOAT_EQ(picture.uv.x, expected.uv.x);
    EXPECT_FLOAT_EQ(picture.uv.y, expected.uv.y);
  }
}

TEST_F(ColumnCallbacks, SwatchColourPairsComeFromTheSlotTheFlagsChoose) {
  PrimaryColor = Vector4D(0.0f, 0.0f, 1.0f, 0.2f);    // red, nearly transparent
  SecondaryColor = Vector4D(1.0f, 0.0f, 0.0f, 0.0f);  // blue
  struct Case {
    int first, second;
    uint32_t top, bottom;
  };
  for (const Case& c : {Case{1, 1, 0xFFFF0000, 0xFFFF0000}, Case{1, 0, 0xFFFF0000, 0xFF0000FF},
                        Case{0, 1, 0xFF0000FF, 0xFFFF0000}, Case{0, 0, 0xFF0000FF, 0xFF0000FF}}) {
    SCOPED_TRACE(testing::Message() << c.first << c.second);
    DrawTexRect swatch;
    SetCurrentWidget(&swatch);
    EXPECT_FALSE(GetPenInterface()->SetSwatchColours(c.first, c.second));
    RestoreCurrentWidget();
    EXPECT_EQ(swatch.CornerColors[0], c.top);
    EXPECT_EQ(swatch.CornerColors[1], c.top);
    EXPECT_EQ(swatch.CornerColors[2], c.bottom);
    EXPECT_EQ(swatch.CornerColors[3], c.bottom);
  }
}

}  // namespace
