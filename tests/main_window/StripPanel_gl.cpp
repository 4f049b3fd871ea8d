// The strip panel in the real 800 x 600 render window: built by its own draw callback, cells clicked through
// the desktop queue, the current-strip preview drawn and read back.
#include <gtest/gtest.h>

#include <vector>

#include "main_window/MainWindowShared.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImage.h"
#include "tool_framework/PenTexels.h"
#include "simple_widgets/PanelWidget.h"
#include "tool_framework/PenState.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/ItemFolderCommands.h"
#include "main_window/MainLayout.h"
#include "main_window/StripPanel.h"

namespace {

class StripPanelWindow : public DialogWindowTest {
 protected:
  BaseWidget* owner = nullptr;
  FrameWidget* panel = nullptr;
  DrawTexRect* preview = nullptr;
  int savedCell = CellSize;

  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    CellSize = 64;
    StripList.Add(new BasicPenShape);  // no strip
    for (int i = 1; i < 9; ++i) StripList.Add(new StripPen);
    CurrentStripIndex = 0;
    CurrentStrip = StripList[0];
    ItemPanelSignature[1] = -1;
    owner = new BaseWidget;
    owner->Rect = Rct(700, 40, 100, 500);
    AddActiveWidget(owner);
    panel = new FrameWidget;
    panel->Rect = Rct(0, 20, 10, 10);
    owner->AddSubWidget(panel);
    panel->AddCallback(kWidgetDraw, Callback(GetPenInterface(), &PenInterface::RebuildStripPanel));
    preview = new DrawTexRect;
    preview->Rect = Rct(20, 400, 64, 64);
    owner->AddSubWidget(preview);
    preview->AddCallback(kWidgetDraw, Callback(GetPenInterface(), &PenInterface::CurrentStripPreviewDraw));
  }
  void TearDown() override {
    DialogWindowTest::TearDown();
    for (int i = 0; i < StripList.GetAmount(); ++i) delete StripList[i];
    StripList.Free();
    CurrentStrip = nullptr;
    CurrentStripIndex = 0;
    CellSize = savedCell;
    ItemPanelSignature[1] = -1;
  }
  std::vector<DrawTexRect*> Cells() {
    std::vector<DrawTexRect*> out;
    for (int32_t i = 0; i < panel->SubWidgets.NValues; ++i)
      if (auto* c = dynamic_cast<DrawTexRect*>(panel->SubWidgets.Values[i]); c && !c->Destroyed && c->Rect.y >= 0)
        out.push_back(c);  // the pin button sits in the header row
    return out;
  }
  static Rct OnScreen(BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); }
};

TEST_F(StripPanelWindow, NineStripsAtCell64MakeFourColumnsAndThreeRows) {
  Frame();
  const std::vector<DrawTexRect*> cells = Cells();
  ASSERT_EQ(cells.size(), 10u);
  EXPECT_EQ(panel->Rect.x, -232);
  EXPECT_EQ(panel->Rect.w, 232);
  // Three rows of 56 and the combo row above them.
  EXPECT_EQ(panel->Rect.h, 3 * 56 + 8 + 18);
  EXPECT_EQ(std::string(panel->Name.c_str()), "STRIP_SHAPE2");
  // Rows fill from the right: the no-strip cell is the top right one, the add cell the second from the
  // right in the third row.
  EXPECT_EQ(cells[0]->Rect.x, 3 * 56 + 4);
  EXPECT_EQ(cells[0]->Rect.y, 4 + 18);
  EXPECT_EQ(cells[0]->Color, 0x60FFFFFFu);
  EXPECT_EQ(cells[9]->Rect.x, 2 * 56 + 4);
  EXPECT_EQ(cells[9]->Rect.y, 2 * 56 + 4 + 18);
  const StripPanelGeometry small = GetStripPanelGeometry(40, 10);
  EXPECT_EQ(small.columns, 6);
  EXPECT_EQ(small.rows, 2);
}

TEST_F(StripPanelWindow, ClickingCellsChoosesTheStripAndTheNoStripPreviewIsDimmed) {
  Frame();
  Frame();
  Click(OnScreen(Cells()[3]));
  Frame();
  EXPECT_EQ(CurrentStripIndex, 3);
  EXPECT_EQ(CurrentStrip, StripList[3]);
  Frame();  // rebuilt for the new current strip
  EXPECT_EQ(preview->Color, 0xFFFFFFFFu);
  Click(OnScreen(Cells()[0]));
  Frame();
  Frame();
  EXPECT_EQ(CurrentStripIndex, 0);
  EXPECT_EQ(preview->Color, 0x60FFFFFFu);
  EXPECT_EQ(preview->Textures[0], IRS->GetTextureID("icons\\baseicons.dds"));
}

TEST_F(StripPanelWindow, PenModesDoNotRebuildTheStripPanel) {
  Frame();
  DrawTexRect* first = Cells()[0];
  const int32_t signature = ItemPanelSignature[1];
  const int32_t savedMode = ColorDependence;
  ColorDependence = 9;
  Frame();
  EXPECT_EQ(ItemPanelSignature[1], signature);
  EXPECT_EQ(Cells()[0], first);
  EXPECT_FALSE(first->Destroyed);
  ColorDependence = savedMode;
  // A folder command's -1 forces the rebuild.
  ItemPanelSignature[1] = -1;
  Frame();
  EXPECT_TRUE(first->Destroyed);
  EXPECT_EQ(ItemPanelSignature[1], signature);
}

}  // namespace
