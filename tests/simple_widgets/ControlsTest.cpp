// The composite controls driven through the message hook: drag handles and resizing, popups, text menus
// and their lists, the scroller, the slider, the picture menu's grid and folders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "WidgetInput.h"
#include "simple_widgets/PictMenu.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/VScroller.h"
#include "simple_widgets/WidgetsFolder.h"

namespace {

using namespace widget_test;

class ControlsTest : public WidgetTest {
 protected:
  // One frame: layout and drawing of every tree (no render system: the draw callbacks do their work, their
  // drawing is dropped).
  void Frame() {
    Layout();
    for (int32_t i = 0; i < ActiveWidgets.NValues; ++i) {
      ActiveWidgets.Values[i]->DrawTree();
      ActiveWidgets.Values[i]->DrawOnTop();
    }
    WidgetsFrame();
  }
};

// --- Drag handles ---

TEST_F(ControlsTest, DragStopsAtTheScreenRectAndFollowsBackAtOnce) {
  int saves = 0;
  static int* savesOut;
  savesOut = &saves;
  WidgetShell().SaveOptions = [] { ++*savesOut; };
  BaseWidget* panel = Box(nullptr, 100, 100, 200, 100);
  auto* caption = new FrameWidget;
  caption->Rect = Rct(0, 0, 200, 16);
  panel->AddSubWidget(caption);
  caption->MakeDragHandle(panel);
  Frame();
  Down(150, 105);
  Move(700, 105);  // +550: the right edge would reach 850
  EXPECT_EQ(panel->Rect.x, 650);
  Move(1000, 105);  // against the right edge of the screen rect (1000 - 200 = 800)
  EXPECT_EQ(panel->Rect.x, 800);
  Move(990, 105);  // back by 10: moves back at once
  EXPECT_EQ(panel->Rect.x, 790);
  Frame();
  Up(985, 105);
  Move(986, 105);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(DragWidget, nullptr);
}

TEST_F(ControlsTest, ReleaseAwayFromTheHandleSavesNothing) {
  int saves = 0;
  static int* savesOut;
  savesOut = &saves;
  WidgetShell().SaveOptions = [] { ++*savesOut; };
  BaseWidget* panel = Box(nullptr, 100, 100, 200, 100);
  auto* caption = new FrameWidget;
  caption->Rect = Rct(0, 0, 200, 16);
  panel->AddSubWidget(caption);
  caption->MakeDragHandle(panel);
  Frame();
  Down(150, 105);
  Move(150, 400);
  Frame();
  Up(600, 600);  // the handle moved with the panel, the cursor is elsewhere now
  Move(610, 600);
  EXPECT_EQ(saves, 0);
}

TEST_F(ControlsTest, KeepOutRectPushesTheDraggedPanelOut) {
  KeepOutRect = Rct(500, 0, 200, 800);
  BaseWidget* panel = Box(nullptr, 100, 100, 200, 100);
  auto* caption = new FrameWidget;
  caption->Rect = Rct(0, 0, 200, 16);
  panel->AddSubWidget(caption);
  caption->MakeDragHandle(panel);
  Frame();
  Down(150, 105);
  Move(360, 105);  // the panel's right edge would lie 10 pixels inside the keep-out area
  EXPECT_EQ(panel->AbsX, 300);
}

// --- Resizing ---

TEST_F(ControlsTest, ResizeStartsOnlyWithinSixPixelsOfAnEdge) {
  BaseWidget* panel = Box(nullptr, 100, 100, 200, 100);
  panel->MakeResizable(50, 400, 50, 300);
  Frame();
  EXPECT_FALSE(Down(200, 150));  // inside: not a resize
  EXPECT_EQ(ResizeWidget, nullptr);
  Up(200, 150);
  Move(297, 197);
  EXPECT_TRUE(Down(297, 197));  // right and bottom
  EXPECT_EQ(ResizeEdges, 6);
  EXPECT_FALSE(LeftButtonDown);
  Move(317, 227);
  EXPECT_EQ(panel->Rect.w, 220);
  EXPECT_EQ(panel->Rect.h, 130);
  Up(317, 227);
  Move(318, 227);
  EXPECT_EQ(ResizeWidget, nullptr);
}

TEST_F(ControlsTest, ShrinkingFromTheLeftPastTheMinimumKeepsTheRightEdge) {
  BaseWidget* panel = Box(nullptr, 100, 100, 200, 100);
  panel->MakeResizable(150, 400, 50, 300);
  Frame();
  Move(102, 150);
  ASSERT_TRUE(Down(102, 150));
  EXPECT_EQ(ResizeEdges, 1);
  Move(202, 150);  // 100 to the right: only 50 allowed
  EXPECT_EQ(panel->Rect.w, 150);
  EXPECT_EQ(panel->AbsX + panel->Rect.w, 300);
  EXPECT_EQ(panel->Rect.x, 150);
}

// --- Popups ---

TEST_F(ControlsTest, RightClickOpensThePopupFullyOnScreen) {
  BaseWidget* owner = Box(nullptr, 900, 700, 124, 68);
  FrameWidget* popup = owner->CreatePopupMenu();
  FrameWidget::AddMenuItem(popup, "#one", nullptr);
  Frame();
  Send(WM_RBUTTONDOWN, 1020, 760);
  EXPECT_FALSE(RightButtonDown);
  EXPECT_TRUE(Send(WM_RBUTTONUP, 1020, 760));
  EXPECT_TRUE(popup->Visible && popup->Floating && popup->Modal && popup->OnTop);
  // Without a render system the viewport is 1024 x 768.
  EXPECT_EQ(popup->FloatX, 1024 - popup->Rect.w);
  EXPECT_LE(popup->FloatY + popup->Rect.h, 768);
  Frame();
  EXPECT_TRUE(popup->Visible);
}

TEST_F(ControlsTest, PopupClosesHundredMillisecondsAwayButNotWhileHeldOrPinned) {
  BaseWidget* owner = Box(nullptr, 100, 100, 100, 100);
  FrameWidget* popup = owner->CreatePopupMenu();
  FrameWidget::AddMenuItem(popup, "#one", nullptr);
  popup->Rect.x = 120;
  popup->Visible = true;  // shown by its owner's code
  Layout();
  Move(230, 110);  // into the popup
  Frame();
  Move(10, 10);  // away from both
  Advance(60);
  Frame();
  EXPECT_TRUE(popup->Visible);
  Move(150, 150);  // back over the owner within the delay
  Advance(60);
  Frame();
  Move(10, 10);
  Advance(101);
  LeftButtonDown = true;
  Frame();
  EXPECT_TRUE(popup->Visible);  // not while the button is held
  LeftButtonDown = false;
  popup->Pinned = true;
  Frame();
  EXPECT_TRUE(popup->Visible);  // nor while pinned
  popup->Pinned = false;
  Frame();
  EXPECT_FALSE(popup->Visible);
}

TEST_F(ControlsTest, MenuItemsAndSeparatorMakeThePopupHeight) {
  BaseWidget* owner = Box(nullptr, 0, 0, 100, 100);
  FrameWidget* popup = owner->CreatePopupMenu();
  FrameWidget* a = FrameWidget::AddMenuItem(popup, "#first", nullptr);
  FrameWidget* sep = FrameWidget::AddMenuItem(popup, "", nullptr);
  FrameWidget* c = FrameWidget::AddMenuItem(popup, "#third", nullptr);
  EXPECT_EQ(sep->Rect.h, 1);
  EXPECT_EQ(sep->Color, 0xFF808080u);
  // The skin draws the separator's bar 7 pixels beyond its rectangle on either side: the items keep clear
  // of it, and so does the popup's lower edge after a closing separator.
  EXPECT_EQ(sep->Rect.y - 7, a->Rect.y + a->Rect.h);
  EXPECT_EQ(c->Rect.y, sep->Rect.y + 1 + 7);
  EXPECT_EQ(popup->Rect.h, 4 + a->Rect.h + 7 + 1 + 7 + c->Rect.h + 4);
  FrameWidget* last = FrameWidget::AddMenuItem(popup, "", nullptr);
  EXPECT_EQ(popup->Rect.h, last->Rect.y + 1 + 7);
}

// --- Text menus ---

TEST_F(ControlsTest, SideMenuOpensTowardsTheMiddleOfTheScreen) {
  for (float x : {100.0f, 900.0f}) {
    BaseWidget* label = Box(nullptr, x, 100, 80, 20);
    auto* menu = new TextMenu(1, 0);
    label->AddSubWidget(menu);
    menu->AddItem("#item", nullptr);
    Frame();
    Move(int(x) + 5, 105);
    EXPECT_TRUE(Down(int(x) + 5, 105));
    EXPECT_TRUE(menu->DropList->Visible);
    const float expected = x < 512 ? menu->Rect.w : -menu->DropList->Rect.w;
    EXPECT_EQ(menu->DropList->Rect.x, expected);
    Up(int(x) + 5, 105);
    label->DestroyTree();
    Frame();
  }
}

TEST_F(ControlsTest, DownwardListNearTheBottomOpensUpwardsFromThenOn) {
  BaseWidget* label = Box(nullptr, 100, 700, 80, 20);
  auto* menu = new TextMenu;
  label->AddSubWidget(menu);
  for (int i = 0; i < 5; ++i) menu->AddItem("#item", nullptr);
  Frame();
  Down(105, 705);
  Frame();  // the list has been laid out below the menu, past the bottom
  Up(105, 705);
  Down(105, 705);  // closes
  Up(105, 705);
  Down(105, 705);  // opens again: upwards now
  EXPECT_EQ(menu->Direction, 2);
  EXPECT_EQ(menu->DropList->Rect.y, -menu->DropList->Rect.h);
}

// Escape with a list open closes the list and is spent there (the window behind the widgets reads Escape as
// a key of its own); a held Escape's repeats, a pinned popup and Escape with nothing open are left to it.
TEST_F(ControlsTest, EscapeClosesAnOpenListAndIsSpentThere) {
  BaseWidget* label = Box(nullptr, 100, 100, 80, 20);
  auto* menu = new TextMenu;
  label->AddSubWidget(menu);
  menu->AddItem("#item", nullptr);
  auto* pinned = new FrameWidget;
  pinned->Rect = Rct(0, 300, 50, 50);
  pinned->Modal = pinned->Pinned = true;
  label->AddSubWidget(pinned);
  Frame();
  auto escape = [](bool repeat) {
    platform::SetKeyDown(VK_ESCAPE, true);
    MSG m{};
    m.message = WM_KEYDOWN;
    m.wParam = WPARAM(VK_ESCAPE);
    m.lParam = LPARAM(repeat ? 1u << 30 : 0u);
    return HandleWidgetMessage(m);
  };
  Move(105, 105);
  Down(105, 105);
  Up(105, 105);
  ASSERT_TRUE(menu->DropList->Visible);
  EXPECT_FALSE(escape(true)) << "a repeat of an Escape held from before is not a press";
  EXPECT_TRUE(menu->DropList->Visible);
  EXPECT_TRUE(escape(false)) << "the press that closes the list is spent";
  EXPECT_FALSE(menu->DropList->Visible);
  EXPECT_TRUE(pinned->Visible) << "a pinned popup stays";
  EXPECT_FALSE(escape(false)) << "with no list open, Escape goes on to the window";
  EXPECT_FALSE(Key('A')) << "other keys are not taken";
}

TEST_F(ControlsTest, ListTallerThanItsMaximumIsCutAndScrolled) {
  BaseWidget* label = Box(nullptr, 100, 0, 80, 20);
  auto* menu = new TextMenu;
  label->AddSubWidget(menu);
  for (int i = 0; i < 80; ++i) menu->AddItem("#a long list item", nullptr)->Rect.h = 20;
  Frame();
  FrameWidget* list = menu->DropList;
  EXPECT_EQ(list->Rect.h, 1000);
  EXPECT_TRUE(list->ClipSubWidgets);
  VScroller* scroller = dynamic_cast<VScroller*>(list->SubWidgets[list->SubWidgets.NValues - 1]);
  ASSERT_NE(scroller, nullptr);
  EXPECT_EQ(scroller->Range, 4 + 80 * 20 + 4 - 1000) << "the last item scrolls whole into view";
  EXPECT_EQ(scroller->Page, 1000);
}

TEST_F(ControlsTest, ComboBoxSelectsReportsAndShowsHiddenItemsThroughTheVariable) {
  BaseWidget* panel = Box(nullptr, 0, 0, 300, 300);
  auto* combo = new ComboBox;
  combo->Rect = Rct(10, 10, 120, 20);
  panel->AddSubWidget(combo);
  int32_t selection = 0;
  combo->SelectionVar = &selection;
  combo->AddItem("#zero", nullptr);
  TextWidget* hidden = combo->AddItem("#[hidden]", nullptr);
  combo->AddItem("1 digit first", nullptr);
  EXPECT_FALSE(hidden->Visible);
  selection = 1;
  Frame();
  EXPECT_STREQ(combo->Display->Text.c_str(), "[hidden]");
  combo->Select(2);
  EXPECT_EQ(selection, 2);
  Frame();
  EXPECT_STREQ(combo->Display->Text.c_str(), "1 digit first");
  combo->Rect.w = 15;  // narrower than high
  Frame();
  EXPECT_FALSE(combo->Display->Visible);
}

TEST_F(ControlsTest, RemoveItemInsideTheItemsOwnCallbackIsSafe) {
  BaseWidget* label = Box(nullptr, 100, 100, 80, 20);
  auto* menu = new TextMenu;
  label->AddSubWidget(menu);
  TextWidget* item = menu->AddItem("#remove me", nullptr);
  struct Remover : BaseWidget {
    TextMenu* menu = nullptr;
    bool Remove() {
      menu->RemoveItem(0);
      return false;
    }
  } remover;
  remover.menu = menu;
  item->AddCallback(514, Callback<Remover>(&remover, &Remover::Remove));
  Frame();
  Down(105, 105);
  Frame();
  Up(int(item->AbsX) + 2, int(item->AbsY) + 2);
  Frame();
  EXPECT_EQ(menu->DropList->SubWidgets.NValues, 0);
}

// --- Scroller ---

TEST_F(ControlsTest, ArrowRepeatsEveryFiftyMillisecondsWhileHeld) {
  BaseWidget* panel = Box(nullptr, 0, 0, 200, 100);
  for (int i = 0; i < 10; ++i) Box(panel, 0, float(i) * 30, 100, 30);
  VScroller* s = panel->AddVScroller();
  Frame();
  EXPECT_EQ(s->Range, 200);
  Frame();
  Move(int(s->AbsX) + 7, int(s->AbsY + s->Rect.h) - 5);  // down arrow
  Down(int(s->AbsX) + 7, int(s->AbsY + s->Rect.h) - 5);
  Frame();
  EXPECT_EQ(s->Position, 0);
  Advance(51);
  Frame();
  EXPECT_EQ(s->Position, 16);
  Advance(20);
  Frame();
  EXPECT_EQ(s->Position, 16);
  Advance(31);
  Frame();
  EXPECT_EQ(s->Position, 32);
  EXPECT_EQ(panel->SubWidgets[0]->Rect.y, -32);
  Up(int(s->AbsX) + 7, int(s->AbsY + s->Rect.h) - 5);
  // A wheel notch up brings the content back down by one step.
  Send(WM_MOUSEWHEEL, 0, 0, MAKEWPARAM(0, 120));
  EXPECT_EQ(s->Position, 16);
}

TEST_F(ControlsTest, ThumbDragAndTrackClicks) {
  auto* s = new VScroller;
  s->Rect = Rct(0, 0, 15, 215);  // arrows 15 high: a track of 185
  s->Range = 300;
  s->Page = 70;
  s->Step = 10;
  AddActiveWidget(s);
  Frame();
  Rct up, thumb, down;
  s->GetParts(&up, &thumb, &down);
  EXPECT_NEAR(thumb.h, 185.0f * 70 / 370, 1e-3);
  // A click on the track below the thumb moves by page - step.
  Down(7, 150);
  EXPECT_EQ(s->Position, 60);
  Up(7, 150);
  // Dragging the thumb by the whole track moves by range + page, clamped to the range.
  s->GetParts(&up, &thumb, &down);
  Move(7, int(thumb.y) + 2);
  Down(7, int(thumb.y) + 2);
  EXPECT_EQ(s->DragState, 2);
  EXPECT_TRUE(s->MouseCapture);
  Move(7, int(thumb.y) + 2 + 185);
  EXPECT_EQ(s->Position, 300);
  Up(7, 400);
  Frame();
  EXPECT_EQ(s->DragState, 0);
  EXPECT_FALSE(s->MouseCapture);
  // Above the thumb, never below 0.
  s->Position = 20;
  Frame();
  Down(7, 17);
  EXPECT_EQ(s->Position, 0);
}

TEST_F(ControlsTest, EmptyScrollerDividesByNothing) {
  auto* s = new VScroller;
  s->Rect = Rct(0, 0, 15, 20);  // arrows fill it: an empty track
  s->Range = 0;
  s->Page = 0;
  AddActiveWidget(s);
  Frame();
  Rct up, thumb, down;
  s->GetParts(&up, &thumb, &down);
  EXPECT_EQ(thumb.h, 0);
  s->DragState = 2;
  s->LastCursorY = 0;
  MouseY = 10;
  s->OnMouseMove();
  EXPECT_EQ(s->Position, 0);
}

// --- Slider ---

TEST_F(ControlsTest, SliderDragsToItsEndsAndEqualLimitsDoNotDivideByZero) {
  BaseWidget* panel = Box(nullptr, 0, 0, 400, 100);
  float value = 0.5f;
  auto* slider = new SimpleSlider(0xFF808080, &value, 0, 10);
  slider->Rect = Rct(0, 0, 100, 20);
  panel->AddSubWidget(slider);
  Frame();
  Down(20, 10);  // starts the drag
  EXPECT_TRUE(slider->KeysFirst);
  Move(99, 10);  // past the track's right end
  EXPECT_EQ(value, 10);
  Move(1, 10);
  EXPECT_EQ(value, 0);
  Up(1, 10);
  Move(20, 10);
  EXPECT_FALSE(slider->KeysFirst);
  slider->Minimum = slider->Maximum = 3;
  Frame();
  Down(20, 10);
  Move(40, 10);
  EXPECT_EQ(value, 3);
}

TEST_F(ControlsTest, SliderNumberBoxKeepsTheValueForTextThatIsNoNumber) {
  BaseWidget* panel = Box(nullptr, 0, 0, 400, 100);
  float value = 2.5f;
  auto* slider = new SimpleSlider(0xFF808080, &value, 0, 10);
  slider->Rect = Rct(0, 0, 100, 20);
  panel->AddSubWidget(slider);
  static const char* typed;
  WidgetShell().InputTextDialog = [](int, int, char* text, int size) {
    std::snprintf(text, size_t(size), "%s", typed);
    return true;
  };
  Frame();
  typed = "seven";
  Down(80, 10);  // over the number box (L = 90 > 80: a 45-pixel box)
  EXPECT_EQ(value, 2.5f);
  Up(80, 10);
  typed = "7.25";
  Down(80, 10);
  EXPECT_EQ(value, 7.25f);
  Up(80, 10);
  // Texts that read as no finite number keep the value too: the bound variable never becomes NaN or infinite.
  for (const char* text : {"nan", "-NaN", "inf", "Infinity", "1e999", "1e39"}) {
    typed = text;
    Down(80, 10);
    EXPECT_EQ(value, 7.25f) << text;
    Up(80, 10);
  }
  // An int variable takes the whole number typed, held within the int range.
  int32_t whole = 3;
  slider->IntVar = &whole;
  const std::pair<const char*, int32_t> wholes[] = {
      {"12", 12}, {"-7", -7}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
  for (const auto& [text, expected] : wholes) {
    typed = text;
    Down(80, 10);
    EXPECT_EQ(whole, expected) << text;
    Up(80, 10);
  }
  slider->IntVar = nullptr;
  value = 7.25f;
  WidgetShell().InputTextDialog = nullptr;
  Down(80, 10);  // no dialog installed: cancelled
  EXPECT_EQ(value, 7.25f);
  Up(80, 10);
  // A value too large for the 32-byte text is cut, never written past it.
  static size_t shown;
  WidgetShell().InputTextDialog = [](int, int, char* text, int size) {
    shown = std::strlen(text);
    return size == 32 && false;
  };
  value = 1e30f;
  Down(80, 10);
  EXPECT_EQ(shown, 31u);
}

// --- Picture menu ---

TEST_F(ControlsTest, PictureGridShapes) {
  struct Case {
    int entries, rows, columns;
  } cases[] = {{3, 1, 3}, {5, 2, 3}, {9, 3, 3}, {10, 3, 4}};
  for (const Case& c : cases) {
    int32_t tool = 0;
    auto* menu = new PictMenu;
    AddActiveWidget(menu);
    menu->Init(0, 0, 40, 40, 5, 4, 16, &tool, 3);
    for (int i = 0; i < c.entries; ++i) menu->AddItem(i, "TOOL_HINT");
    Frame();
    FrameWidget* grid = menu->Popup;
    const float s = 40 - 4;
    EXPECT_EQ(grid->Rect.w, 4 + c.columns * s) << c.entries;
    EXPECT_EQ(grid->Rect.h, 4 + c.rows * s) << c.entries;
    BaseWidget* lastCell = grid->SubWidgets[c.entries - 1];
    EXPECT_EQ(lastCell->Rect.y, 2 + float(c.rows - 1) * s) << c.entries;
    menu->DestroyTree();
    Frame();
  }
}

TEST_F(ControlsTest, PictureMenuCopiesItsHintKeysAndChoosesOnClick) {
  int32_t tool = -1;
  auto* menu = new PictMenu;
  AddActiveWidget(menu);
  menu->Init(0, 0, 40, 40, 5, 4, 16, &tool, 3);
  {
    std::string key = "PEN_HINT";
    menu->AddItem(3, key.c_str());
    key = "overwritten";
  }
  menu->AddItem(4, "FILL_HINT");
  Frame();
  EXPECT_STREQ(menu->Popup->SubWidgets[0]->Hint.c_str(), "PEN_HINT");
  menu->Popup->Visible = true;
  Layout();
  BaseWidget* second = menu->Popup->SubWidgets[1];
  Move(int(second->AbsX) + 3, int(second->AbsY) + 3);
  Down(int(second->AbsX) + 3, int(second->AbsY) + 3);
  Up(int(second->AbsX) + 3, int(second->AbsY) + 3);
  EXPECT_EQ(tool, 1);
  EXPECT_FALSE(menu->Popup->Visible);
}

// --- Folders ---

TEST_F(ControlsTest, FolderOpensByItsBodyAndPushesTheWidgetsBelow) {
  BaseWidget* panel = Box(nullptr, 0, 0, 200, 200);
  panel->MinHeight = panel->MaxHeight = 200;
  auto* folder = new WidgetsFolder;
  folder->Rect = Rct(0, 10, 200, 20);
  panel->AddSubWidget(folder);
  BaseWidget* inside = Box(folder, 0, 0, 100, 50);
  BaseWidget* below = Box(panel, 0, 40, 100, 20);
  BaseWidget* catcher = Box(folder, -10000, -10000, 20000, 20000);
  catcher->LayoutExempt = true;
  folder->SetOpen(true);
  EXPECT_EQ(inside->Rect.y, 20);
  EXPECT_TRUE(inside->Visible);
  EXPECT_EQ(folder->Rect.h, 74);
  EXPECT_EQ(below->Rect.y, 94);
  EXPECT_EQ(panel->Rect.h, 254);
  EXPECT_EQ(catcher->Rect.y, -10000);
  folder->SetOpen(true);  // already open: nothing changes
  EXPECT_EQ(below->Rect.y, 94);
  folder->SetOpen(false);
  EXPECT_EQ(inside->Rect.y, 0);
  EXPECT_EQ(folder->Rect.h, 20);
  EXPECT_EQ(below->Rect.y, 40);
  EXPECT_EQ(panel->Rect.h, 200);
  folder->KeepLayout = true;
  folder->SetOpen(true);
  EXPECT_EQ(below->Rect.y, 40);
}

// --- Hot keys and pinned frames ---

TEST_F(ControlsTest, HotKeyPopsTheWidgetUpAtTheCursorOnlyWithExactlyItsModifiers) {
  BaseWidget* host = Box(nullptr, 0, 0, 10, 10);
  auto* folder = new WidgetsFolder;
  folder->Rect = Rct(0, 0, 100, 20);
  folder->Visible = false;
  host->AddSubWidget(folder);
  folder->SetHotKey(host, VK_SPACE, false, true, false);  // Ctrl+Space
  Move(400, 300);
  platform::SetKeyDown(VK_CONTROL, true);
  platform::SetKeyDown(VK_SHIFT, true);
  EXPECT_FALSE(Key(VK_SPACE));  // Ctrl and Shift: not this key
  EXPECT_FALSE(folder->Visible);
  platform::SetKeyDown(VK_SHIFT, false);
  EXPECT_TRUE(Key(VK_SPACE));
  EXPECT_TRUE(folder->Visible && folder->Floating && folder->Open);
  EXPECT_EQ(folder->FloatX, 400 - 50);
  EXPECT_EQ(folder->FloatY, 300 - folder->Rect.h / 2);
}

TEST_F(ControlsTest, PinButtonRestoresANamedFramesSavedState) {
  WidgetShell().FindWindowPos = [](const char* name, SavedWindowPos* out) {
    if (std::string(name) != "Layers") return false;
    out->x = 11, out->y = 22, out->pinned = true, out->floating = true, out->floatX = 300, out->floatY = 200;
    out->hasSize = true, out->width = 150, out->height = 90;
    return true;
  };
  BaseWidget* owner = Box(nullptr, 0, 0, 10, 10);
  FrameWidget* saved = owner->CreatePopupMenu();
  saved->Name = "Layers";
  EXPECT_NE(FrameWidget::AddPinButton(saved, 0, -16), nullptr);
  EXPECT_TRUE(saved->Pinned && saved->Visible && saved->Floating);
  EXPECT_EQ(saved->Rect, Rct(11, 22, 150, 90));
  EXPECT_EQ(saved->FloatX, 300);
  FrameWidget* unnamed = owner->CreatePopupMenu();
  unnamed->Name = "Nobody";
  unnamed->Rect = Rct(1, 2, 3, 4);
  EXPECT_EQ(FrameWidget::AddPinButton(unnamed, 0, 0), nullptr);
  EXPECT_EQ(unnamed->Rect, Rct(1, 2, 3, 4));
  EXPECT_FALSE(unnamed->Pinned);
  // The pin toggles on a click.
  saved->Floating = false;
  saved->Rect.x = 0, saved->Rect.y = 0;
  Frame();
  BaseWidget* pin = saved->SubWidgets[0];
  Move(int(pin->AbsX) + 4, int(pin->AbsY) + 4);
  Down(int(pin->AbsX) + 4, int(pin->AbsY) + 4);
  Up(int(pin->AbsX) + 4, int(pin->AbsY) + 4);
  EXPECT_FALSE(saved->Pinned);
}

}  // namespace
