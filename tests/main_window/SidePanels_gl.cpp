// The side panels' hover frame in the real render window: input pushed into the desktop queue, widgets drawn
// by the widget pass, pixels read back.
#include <gtest/gtest.h>

#include <vector>

#include "main_window/MainWindowShared.h"
#include "main_window/SidePanels.h"
#include "simple_widgets/TextWidget.h"
#include "ui/DialogWindowFixture.h"

namespace {

using SidePanelsWindowTest = DialogWindowTest;

int Brightness(uint32_t c) { return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF); }

TEST_F(SidePanelsWindowTest, AHoverFrameLightsTheLabelUnderTheCursor) {
  MainColumn = nullptr;
  FrameWidget* panel = CreateSidePanel("PRESETS", "Presets", 100, 100, 240, 80, true, 80, 240, 80, 2500);
  auto* label = new TextWidget;
  label->Rect = Rct(10, 10, 120, 24);
  label->Text = "LAYERS";
  label->AddCallback(kWidgetDraw, Callback(GetPenInterface(), &PenInterface::DrawHoverFrame));
  panel->AddSubWidget(label);
  int width = 0;
  TakeInputDrawAndRead(&width);  // laid out before the cursor moves: hits are found at the widgets' drawn places
  Push(SDL_MOUSEMOTION, 20, 20);
  TakeInputDrawAndRead(&width);
  ASSERT_FALSE(label->MouseOver);
  const int x = int(label->AbsX + label->Rect.w - 6), y = int(label->AbsY + label->Rect.h / 2);
  const std::vector<uint32_t> away = TakeInputDrawAndRead(&width);
  Push(SDL_MOUSEMOTION, x, y);
  TakeInputDrawAndRead(&width);
  ASSERT_TRUE(label->MouseOver);
  const std::vector<uint32_t> over = TakeInputDrawAndRead(&width);
  const uint32_t before = away[size_t(y) * size_t(width) + size_t(x)], after = over[size_t(y) * size_t(width) + size_t(x)];
  // White at alpha 0x60 over the panel: every channel gains about 0x60 / 255 of the way to white.
  EXPECT_GT(Brightness(after), Brightness(before) + 3 * 40) << std::hex << before << " " << after;
  // Outside the label nothing changes.
  const size_t outside = size_t(label->AbsY + label->Rect.h + 10) * size_t(width) + size_t(x);
  EXPECT_EQ(over[outside], away[outside]);
  // The caption bar above the panel follows the panel's width.
  panel->Rect.w = 200;
  TakeInputDrawAndRead(&width);
  EXPECT_EQ(panel->SubWidgets.Values[0]->Rect.w, 200);
}

}  // namespace
