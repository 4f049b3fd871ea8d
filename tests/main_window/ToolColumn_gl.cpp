// The tool column in the real 800 x 600 render window: its size for the tools of group 0, the buttons
// pressed through the desktop queue choosing tools, the stroke-mode pop-up opened by hovering and by its
// hot key, its items choosing stroke and area modes, and the veil over the area items.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "main_window/MainWindowShared.h"
#include "tool_framework/AreaMasks.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextWidget.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/PenState.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/MainLayout.h"
#include "main_window/ToolColumn.h"
#include "support/SdlMouse.h"

namespace {

class ColumnTool : public BasicTool {
 public:
  ColumnTool(float order, int group, bool available, int icon, const char* key)
      : order_(order), group_(group), available_(available), icon_(icon), key_(key) {}
  float GetOrder() override { return order_; }
  int GetGroup() override { return group_; }
  bool IsAvailable() override { return available_; }
  const char* GetNameKey() override { return key_; }
  ToolIcon GetIcon() override {
    ToolIcon icon;
    icon.Columns = 4, icon.Rows = 16, icon.Index = icon_;
    return icon;
  }
  bool IsActive() override { return active; }
  void Activate() override { active = true; }
  void Deactivate() override { active = false; }
  bool SupportsAreaMode() override { return areas; }
  bool active = false;
  bool areas = true;

 private:
  float order_;
  int group_;
  bool available_;
  int icon_;
  const char* key_;
};

class ToolColumnWindow : public DialogWindowTest {
 protected:
  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    for (int32_t i = 0; i < ToolList.GetAmount(); ++i) savedTools.push_back(ToolList[i]);
    ToolList.Free();
    savedSelected = SelectedToolIndex;
    SelectedToolIndex = 0;
    PenMode = 0;
    ResetAreaSelection();
    SetLayoutValues(600);
    EnsureMainColumn()->Rect = Rct(float(800 - ColumnWidth), 0, float(ColumnWidth), float(9 * CellSize));
  }
  void TearDown() override {
    DialogWindowTest::TearDown();
    DeactivateActiveTools();
    ToolList.Free();
    for (BasicTool* t : savedTools) ToolList.Add(t);
    SelectedToolIndex = savedSelected;
    PenMode = 0;
    ResetAreaSelection();
    MainColumn = nullptr;
  }
  // Registers tools of group 0, all available, then builds the column at the window's left edge.
  FrameWidget* Build(int groupZeroTools) {
    for (int i = 0; i < groupZeroTools; ++i) Add(float(i), 0, true, 20 + i % 8, "TOOL");
    return BuildToolColumn(ColumnWidth - 800);
  }
  ColumnTool* Add(float order, int group, bool available, int icon, const char* key) {
    tools.push_back(std::make_unique<ColumnTool>(order, group, available, icon, key));
    RegisterTool(tools.back().get(), key);
    return tools.back().get();
  }
  static DrawTexRect* Picture(FrameWidget* frame) { return static_cast<DrawTexRect*>(frame->SubWidgets.Values[0]); }
  static FrameWidget* Popup(FrameWidget* frame) {
    return static_cast<FrameWidget*>(Picture(frame)->SubWidgets.Values[0]);
  }
  // The pop-up's items in order (the veils of the area items left out).
  static std::vector<DrawTexRect*> Items(FrameWidget* popup) {
    std::vector<DrawTexRect*> items, all;
    for (int32_t i = 0; i < popup->SubWidgets.NValues; ++i)
      if (auto* t = dynamic_cast<DrawTexRect*>(popup->SubWidgets.Values[i])) all.push_back(t);
    for (size_t i = 0; i < all.size(); ++i) {
      items.push_back(all[i]);
      if (items.size() > 7) ++i;  // an area item is followed by its veil
    }
    return items;
  }
  static std::vector<DrawTexRect*> Veils(FrameWidget* popup) {
    std::vector<DrawTexRect*> veils;
    int seen = 0;
    for (int32_t i = 0; i < popup->SubWidgets.NValues; ++i)
      if (auto* t = dynamic_cast<DrawTexRect*>(popup->SubWidgets.Values[i]); t && ++seen > 8 && seen % 2 == 1)
        veils.push_back(t);
    return veils;
  }
  // The tool buttons and their background frames, in order.
  static void Buttons(FrameWidget* frame, std::vector<DrawTexRect*>& buttons, std::vector<FrameWidget*>& backs) {
    for (int32_t i = 1; i < frame->SubWidgets.NValues; ++i) {
      BaseWidget* w = frame->SubWidgets.Values[i];
      if (auto* b = dynamic_cast<DrawTexRect*>(w)) buttons.push_back(b);
      else if (auto* f = dynamic_cast<FrameWidget*>(w)) backs.push_back(f);
    }
  }
  static Rct OnScreen(BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); }
  // Rests the cursor on the widget past the pop-up delay.
  void Hover(BaseWidget* w) {
    const Rct r = OnScreen(w);
    Push(SDL_MOUSEMOTION, int(r.x + r.w / 2), int(r.y + r.h / 2));
    Frame();
    SDL_Delay(PopupOpenDelay + 60);
    Frame();
    Frame();  // a pop-up opened while drawing is laid out in the next frame
  }
  static Rct Cell(int index) { return Rct(float(index % 4) / 4, float(index / 4) / 16, 0.25f, 1.0f / 16); }

  std::vector<BasicTool*> savedTools;
  std::vector<std::unique_ptr<ColumnTool>> tools;
  int32_t savedSelected = 0;
};

TEST_F(ToolColumnWindow, ButtonSizeShrinksSoThatEveryToolFitsOnScreen) {
  struct Case {
    int tools, size;
  };
  // The frame runs from y 48 to the bottom of the 600-pixel viewport: 552 high, room for 552 / (n + 1).
  for (const Case& c : {Case{4, 40}, Case{12, 40}, Case{13, 39}, Case{30, 17}}) {
    SCOPED_TRACE(c.tools);
    DeactivateActiveTools();
    ToolList.Free();
    tools.clear();
    MainColumn->DestroySubWidgets();
    Add(-1, 2, true, 3, "FILE_TOOL");  // group 2 takes no button and no room
    FrameWidget* frame = Build(c.tools);
    ASSERT_NE(frame, nullptr);
    Frame();
    EXPECT_EQ(ToolButtonSize, c.size);
    EXPECT_EQ(frame->AbsX, 0.0f);
    EXPECT_EQ(frame->AbsY, 48.0f);
    EXPECT_EQ(frame->Rect.w, float(c.size));
    EXPECT_EQ(frame->Rect.h, 552.0f);
    std::vector<DrawTexRect*> buttons;
    std::vector<FrameWidget*> backs;
    Buttons(frame, buttons, backs);
    ASSERT_EQ(int(buttons.size()), c.tools);
    EXPECT_LE(buttons.back()->AbsY + buttons.back()->Rect.h, 600.0f) << "the last button stays on screen";
    EXPECT_EQ(buttons[0]->Rect.y, float(c.size));
    FrameWidget* popup = Popup(frame);
    EXPECT_FALSE(popup->Visible);
    EXPECT_EQ(popup->Rect.x, float(c.size));
    EXPECT_EQ(popup->Rect.w, float(11 * c.size + 8));
    EXPECT_EQ(popup->Rect.h, float(c.size + 8 + 48));
  }
}

TEST_F(ToolColumnWindow, PressingAButtonChoosesItsToolAndMarksIt) {
  ColumnTool* first = Add(1, 0, true, 21, "FIRST_TOOL");
  Add(2, 0, false, 22, "HIDDEN_TOOL");  // not available: no button, the later buttons shift down
  ColumnTool* third = Add(3, 0, true, 23, "THIRD_TOOL");
  FrameWidget* frame = BuildToolColumn(ColumnWidth - 800);
  Frame();
  std::vector<DrawTexRect*> buttons;
  std::vector<FrameWidget*> backs;
  Buttons(frame, buttons, backs);
  ASSERT_EQ(buttons.size(), 2u);
  ASSERT_EQ(backs.size(), 2u);
  EXPECT_EQ(std::string(buttons[1]->Hint.c_str()), "THIRD_TOOL");
  EXPECT_FLOAT_EQ(buttons[1]->uv.x, Cell(23).x);  // the tool's own sheet size: 4 x 16
  EXPECT_FLOAT_EQ(buttons[1]->uv.y, Cell(23).y);
  EXPECT_TRUE(backs[0]->Visible);
  EXPECT_FALSE(backs[1]->Visible);

  Click(OnScreen(buttons[1]));
  Frame();
  EXPECT_EQ(SelectedToolIndex, 1);
  EXPECT_FALSE(LeftButtonDown);
  ApplySelectedTool();
  EXPECT_EQ(GetCurrentTool(), third);
  Frame();
  EXPECT_FALSE(backs[0]->Visible);
  EXPECT_TRUE(backs[1]->Visible);

  Click(OnScreen(buttons[0]));
  Frame();
  ApplySelectedTool();
  EXPECT_EQ(GetCurrentTool(), first);
}

TEST_F(ToolColumnWindow, PopUpItemsChooseStrokeAndAreaModes) {
  FrameWidget* frame = Build(3);
  Frame();
  DrawTexRect* picture = Picture(frame);
  FrameWidget* popup = Popup(frame);
  Hover(picture);
  ASSERT_TRUE(popup->Visible) << "resting on the picture opens the pop-up";
  const std::vector<DrawTexRect*> items = Items(popup);
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(std::string(items[8]->Hint.c_str()), "DRAW_BY_LASSO_HINT");
  // The pictures are cells of the base sheet; without the sheet's file its size is unknown, so the cells are
  // compared with the items that show the same cell.

  // The lasso: area mode 2, no stroke mode, the points of an earlier lasso dropped.
  PenMode = 3;
  AreaPoints.Add(Vector2D(1, 2));
  AreaPoints.Add(Vector2D(3, 4));
  Click(OnScreen(items[8]));
  Frame();
  EXPECT_EQ(AreaMode, 2);
  EXPECT_EQ(PenMode, 0);
  EXPECT_EQ(AreaPoints.GetAmount(), 0);
  EXPECT_FALSE(popup->Visible) << "a release on the pop-up closes it";
  Frame();
  EXPECT_FLOAT_EQ(picture->uv.x, items[8]->uv.x);
  EXPECT_FLOAT_EQ(picture->uv.y, items[8]->uv.y);

  // "PENPRESS_LINES" afterwards: stroke mode 4, no area.
  Hover(picture);
  ASSERT_TRUE(popup->Visible);
  Click(OnScreen(items[4]));
  Frame();
  Frame();
  EXPECT_EQ(PenMode, 4);
  EXPECT_EQ(AreaMode, 0);
  EXPECT_FLOAT_EQ(picture->uv.x, items[4]->uv.x);
  EXPECT_FLOAT_EQ(picture->uv.y, items[4]->uv.y);

  // The border slider and the back-face check edit the area settings.
  SimpleSlider* slider = nullptr;
  TextWidget* check = nullptr;
  for (int32_t i = 0; i < popup->SubWidgets.NValues; ++i) {
    if (auto* s = dynamic_cast<SimpleSlider*>(popup->SubWidgets.Values[i])) slider = s;
    if (auto* t = dynamic_cast<TextWidget*>(popup->SubWidgets.Values[i]); t && t->CheckTarget) check = t;
  }
  ASSERT_NE(slider, nullptr);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(slider->FloatVar, &BorderWidth);
  EXPECT_EQ(slider->Maximum, 100.0f);
  EXPECT_EQ(check->CheckTarget, &IgnoreBackfaces);
}

TEST_F(ToolColumnWindow, AreaItemsAreVeiledForToolsWithoutAreasButStayClickable) {
  ColumnTool* tool = Add(0, 0, true, 20, "TOOL");
  tool->active = true;
  FrameWidget* frame = BuildToolColumn(ColumnWidth - 800);
  Frame();
  FrameWidget* popup = Popup(frame);
  Hover(Picture(frame));
  ASSERT_TRUE(popup->Visible);
  const std::vector<DrawTexRect*> veils = Veils(popup);
  ASSERT_EQ(veils.size(), 4u);
  for (DrawTexRect* v : veils) EXPECT_EQ(v->Color, 0u) << "the tool takes areas: no veil";
  tool->areas = false;
  Frame();
  for (DrawTexRect* v : veils) EXPECT_EQ(v->Color, 0x40FFFFFFu);
  Click(OnScreen(veils[3]));  // the circle item under its veil
  Frame();
  EXPECT_EQ(AreaMode, 4);
}

TEST_F(ToolColumnWindow, KeyEOpensThePopUpAtTheCursor) {
  FrameWidget* frame = Build(2);
  Frame();
  Push(SDL_MOUSEMOTION, 300, 300);
  Frame();
  ASSERT_TRUE(test_support::PushKeyTap(SDL_GetWindowID(window), SDL_SCANCODE_E, SDLK_e));
  Frame();
  FrameWidget* popup = Popup(frame);
  EXPECT_TRUE(popup->Visible);
  EXPECT_NEAR(popup->AbsX + popup->Rect.w / 2, 300, 1);
}

}  // namespace
