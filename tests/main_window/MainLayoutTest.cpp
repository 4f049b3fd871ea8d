// The layout values of a build and the shared widgets made once.
#include <gtest/gtest.h>

#include "app_options/AppOptions.h"
#include "main_window/MainWindowShared.h"
#include "simple_widgets/SimpleWidgets.h"
#include "main_window/MainLayout.h"

namespace {

// One row of the table below: the window height and interface size go in, the expected cell edge
// and column width come out.
struct LayoutCase {
  int height;
  bool small;
  int cell, column;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of LayoutCase.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << "height " << c.height << (c.small ? ", small" : ""); }

class LayoutValues : public ::testing::TestWithParam<LayoutCase> {
 protected:
  // The options are globals that the test body writes, so each row puts them back for whatever
  // runs next.
  void TearDown() override {
    AppOptions::SmallInterface = false;
    AppOptions::InterfaceColor = 0xFF808080;
  }
};

TEST_P(LayoutValues, NineCellsFitTheWindow) {
  const LayoutCase& c = GetParam();
  AppOptions::SmallInterface = c.small;
  // Set before the call and different from the grey of TearDown, so the PanelColor check proves
  // that SetLayoutValues read it.
  AppOptions::InterfaceColor = 0xFF406080;
  SetLayoutValues(c.height);
  EXPECT_EQ(CellSize, c.cell);
  EXPECT_EQ(ColumnWidth, c.column);
  EXPECT_EQ(RowHeight, 18);
  EXPECT_EQ(CellMargin, 4);
  EXPECT_EQ(CellMargin2, 8);
  EXPECT_EQ(FrameTitleHeight, 16);
  EXPECT_EQ(PanelColor, 0xFF406080u);
}

// With 739 the division gives 575 / 9 = 63.9, cut to 63. At 1200 it would give 115, so the cap
// decides: 64, or 40 when small. At 236 it gives exactly the minimum, 72 / 9 = 8.
INSTANTIATE_TEST_SUITE_P(Heights, LayoutValues,
                         ::testing::Values(LayoutCase{600, false, 48, 104},   // (600 - 164) / 9
                                           LayoutCase{740, false, 64, 104},   // exactly nine of 64
                                           LayoutCase{739, false, 63, 104},
                                           LayoutCase{1200, false, 64, 104},
                                           LayoutCase{1200, true, 40, 40},
                                           LayoutCase{400, true, 26, 40},
                                           // Lower than the column's reserve and then some: the smallest cell.
                                           LayoutCase{236, false, 8, 104}, LayoutCase{200, false, 8, 104},
                                           LayoutCase{100, true, 8, 40}));

TEST(SharedWidgets, TheColumnIsMadeOnceAndAgainWhenTheLoopDroppedIt) {
  ClearActiveWidgets();
  BaseWidget* column = EnsureMainColumn();
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(MainColumn, column);
  EXPECT_EQ(EnsureMainColumn(), column);
  EXPECT_EQ(ActiveWidgets.NValues, 1);
  BaseWidget* viewport = EnsureViewportWidget();
  EXPECT_NE(viewport, column);
  EXPECT_EQ(ActiveWidgets.NValues, 2);
  ClearActiveWidgets();
  BaseWidget* again = EnsureMainColumn();
  EXPECT_TRUE(SeekW(again));
  EXPECT_EQ(ActiveWidgets.NValues, 1);
  ClearActiveWidgets();
  // The widgets were dropped from the active list, so no later test may reach them through these
  // globals.
  MainColumn = ViewportWidget = nullptr;
}

TEST(SharedWidgets, ChannelGroupsCollectWidgetsAndEmptyWhole) {
  BaseWidget a, b;
  AddToWidgetGroup(0, &a);
  AddToWidgetGroup(5, &b);
  AddToWidgetGroup(6, &b);
  // Indices 6 and -1 and the null widget must leave the counts as they were.
  AddToWidgetGroup(-1, &b);
  AddToWidgetGroup(3, nullptr);
  EXPECT_EQ(ChannelWidgetGroups[0].GetAmount(), 1);
  EXPECT_EQ(ChannelWidgetGroups[5].GetAmount(), 1);
  EXPECT_EQ(ChannelWidgetGroups[3].GetAmount(), 0);
  // The groups hold pointers to two locals, so they must be emptied before the test returns.
  ClearChannelWidgetGroups();
  for (const DynArray<BaseWidget*>& g : ChannelWidgetGroups) {
    EXPECT_EQ(g.NValues, 0);
    EXPECT_EQ(g.MaxValues, 0);
    EXPECT_EQ(g.Values, nullptr);
  }
}

}  // namespace
