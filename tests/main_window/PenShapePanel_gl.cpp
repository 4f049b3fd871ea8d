// The pen-shape panel in the real 800 x 600 render window: built by its own draw callback, cells clicked
// (with and without Ctrl) through the desktop queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_window/MainWindowShared.h"
#include "tool_framework/PenImage.h"
#include "tool_framework/PenTexels.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/WidgetsFolder.h"
#include "tool_framework/PenState.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/ItemFolderCommands.h"
#include "main_window/PenShapePanel.h"
#include "support/SdlMouse.h"

namespace {

class PenPanelWindow : public DialogWindowTest {
 protected:
  FrameWidget* panel = nullptr;
  int32_t savedMode = ColorDependence;

  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    for (int i = 0; i < 6; ++i) PenList.Add(new SimplePen);
    for (int i = 6; i < 11; ++i) PenList.Add(new PatternPen);
    CurrentPenIndex = 0;
    CurrentPen = PenList[0];
    RandomPenSet.clear();
    ColorDependence = 0;
    ItemPanelSignature[0] = -1;
    auto* owner = new BaseWidget;
    owner->Rect = Rct(780, 40, 20, 500);
    AddActiveWidget(owner);
    panel = new FrameWidget;
    panel->Rect = Rct(0, 20, 10, 10);
    owner->AddSubWidget(panel);
    panel->AddCallback(kWidgetDraw, Callback(GetPenInterface(), &PenInterface::RebuildPenShapePanel));
  }
  void TearDown() override {
    DialogWindowTest::TearDown();
    for (int i = 0; i < PenList.GetAmount(); ++i) delete PenList[i];
    PenList.Free();
    CurrentPen = nullptr;
    CurrentPenIndex = 0;
    RandomPenSet.clear();
    ColorDependence = savedMode;
    ItemPanelSignature[0] = -1;
  }
  std::vector<DrawTexRect*> Cells() {
    std::vector<DrawTexRect*> out;
    for (int32_t i = 0; i < panel->SubWidgets.NValues; ++i)
      if (auto* c = dynamic_cast<DrawTexRect*>(panel->SubWidgets.Values[i]); c && !c->Destroyed && c->Rect.y >= 0)
        out.push_back(c);  // the pin button sits in the header row
    return out;
  }
  SimpleSlider* Threshold() {
    for (int32_t i = 0; i < panel->SubWidgets.NValues; ++i)
      if (auto* s = dynamic_cast<SimpleSlider*>(panel->SubWidgets.Values[i]); s && !s->Destroyed && s->Rect.y == 116)
        return s;
    return nullptr;
  }
  void Ctrl(bool down) {
    ASSERT_TRUE(test_support::PushKeyEvent(SDL_GetWindowID(window), SDL_SCANCODE_LCTRL, SDLK_LCTRL, down,
                                           down ? KMOD_LCTRL : KMOD_NONE));
  }
  static Rct OnScreen(BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); }
};

TEST_F(PenPanelWindow, ElevenPensPutTheAddCellLeftmostInTheSecondRow) {
  Frame();
  const std::vector<DrawTexRect*> cells = Cells();
  ASSERT_EQ(cells.size(), 12u);
  EXPECT_EQ(panel->Rect.x, -248);
  EXPECT_EQ(panel->Rect.w, 248);
  EXPECT_EQ(panel->Rect.h, 2 * 40 + 8 + 136);
  const float gridTop = 24 * 3 + 44 + 16 + 4;
  EXPECT_EQ(cells[0]->Rect.x, 204);
  EXPECT_EQ(cells[0]->Rect.y, gridTop);
  EXPECT_EQ(cells[11]->Rect.x, 4);
  EXPECT_EQ(cells[11]->Rect.y, gridTop + 40);
  EXPECT_EQ(Threshold(), nullptr);
}

TEST_F(PenPanelWindow, ColourDistanceModesAddTheThresholdSliderAndMoveTheGridDown) {
  Frame();
  const float before = Cells()[0]->Rect.y;
  ColorDependence = 9;
  Frame();
  ASSERT_NE(Threshold(), nullptr);
  EXPECT_EQ(Threshold()->FloatVar, &ColorDistance);
  EXPECT_EQ(Cells()[0]->Rect.y, before + 24);
  ColorDependence = 3;
  Frame();
  ASSERT_NE(Threshold(), nullptr);
  EXPECT_EQ(Threshold()->FloatVar, &AverageColor);
  ColorDependence = 11;
  Frame();
  EXPECT_EQ(Threshold(), nullptr);
  EXPECT_EQ(Cells()[0]->Rect.y, before);
  // No rebuild while the signature holds.
  DrawTexRect* first = Cells()[0];
  Frame();
  EXPECT_FALSE(first->Destroyed);
}

TEST_F(PenPanelWindow, CtrlClickAddsToTheRandomSetAndKeepsTheCurrentPen) {
  Frame();
  Click(OnScreen(Cells()[7]));
  Frame();
  EXPECT_EQ(CurrentPenIndex, 7);
  EXPECT_EQ(RandomPenSet, std::vector<int32_t>{7});
  Frame();
  // The queue is taken whole each frame: the key goes down a frame before the clicks and up a frame after.
  Ctrl(true);
  Frame();
  Click(OnScreen(Cells()[8]));
  Frame();
  Click(OnScreen(Cells()[2]));
  Frame();
  Ctrl(false);
  Frame();
  EXPECT_EQ(CurrentPenIndex, 7);
  EXPECT_EQ(RandomPenSet, (std::vector<int32_t>{7, 8, 2}));
  const PenPreviewGrid grid = GetPenPreviewGrid(3);
  EXPECT_EQ(grid.rows, 2);
  EXPECT_EQ(grid.columns, 2);
}

// The pens of the random set as a grid of previews centred in the current-pen preview (100, 100, 64 x 64):
// one pen fills it, two share its middle row, three take three places of a 2 x 2 grid (the fourth stays
// empty). A grid of an odd number of columns or rows once sat half a cell off, down and to the right.
TEST_F(PenPanelWindow, ChosenPensShowAGridOfPreviewsCentredInTheCurrentPenPreview) {
  auto* preview = new DrawTexRect;
  preview->Rect = Rct(100, 100, 64, 64);
  AddActiveWidget(preview);
  preview->AddCallback(kWidgetDraw, Callback(GetPenInterface(), &PenInterface::CurrentPenPreviewDraw));
  struct Place {
    int x, y;
    bool lit;
  };
  struct Case {
    std::vector<int32_t> pens;
    std::vector<Place> places;
  };
  // The previews are raised bumps, brightest in the middle of their cells.
  const Case cases[] = {
      {{0}, {{132, 132, true}, {170, 170, false}, {132, 170, false}}},
      {{0, 1}, {{116, 132, true}, {148, 132, true}, {116, 152, false}, {116, 110, false}}},
      {{0, 1, 2}, {{116, 116, true}, {148, 116, true}, {116, 148, true}, {148, 148, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pens.size());
    RandomPenSet = c.pens;
    Frame();  // the first draw clears the widget's own image
    const std::vector<uint32_t> pixels = DrawAndRead();
    ASSERT_FALSE(pixels.empty());
    const size_t w = 800;
    EXPECT_EQ(preview->Textures[0], -1);
    auto at = [&](int x, int y) {
      const uint32_t v = pixels[size_t(y) * w + size_t(x)];
      return int((v >> 16) & 0xFF) + int((v >> 8) & 0xFF) + int(v & 0xFF);
    };
    for (const Place& p : c.places) {
      if (p.lit)
        EXPECT_GT(at(p.x, p.y), 30) << p.x << ", " << p.y;
      else
        EXPECT_LT(at(p.x, p.y), 10) << p.x << ", " << p.y;
    }
  }
}

TEST(PenPreviewGrid, RowsAndColumnsOfTheRandomSetPreview) {
  struct Case {
    int entries, rows, columns;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{3, 2, 2}, Case{5, 2, 3}, Case{8, 3, 3}, Case{9, 3, 3}}) {
    SCOPED_TRACE(c.entries);
    const PenPreviewGrid g = GetPenPreviewGrid(c.entries);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.columns, c.columns);
  }
}

}  // namespace
