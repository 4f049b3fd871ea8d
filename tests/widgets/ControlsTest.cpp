// The controls' behaviour under input: buttons and radio groups, check buttons, the edit box's keys, the
// numeric and colour boxes, lists and the combo, the slider and the progress bar's ticks.
#include <gtest/gtest.h>

#include "platform/win/Time.h"
#include "widgets/Buttons.h"
#include "widgets/CheckButton.h"
#include "widgets/ListWidget.h"
#include "widgets/NumericEdit.h"
#include "widgets/Slider.h"
#include "widgets/WidgetTestSupport.h"

namespace {

using namespace widget_test;

using ControlsTest = WidgetTest;

// Presses and releases at the same point. Sent to a panel, the pair travels down to whichever
// child lies there.
void Click(Widget& w, int x, int y) {
  w.mouse_lb_down(x, y);
  w.mouse_lb_up(x, y);
}

TEST_F(ControlsTest, ButtonReleasedOutsideStaysDownAndFiresNothing) {
  Button b;
  b.SetExt(0, 0, 40, 20);
  int pressed = 0;
  b.Pressed.Connect([&] { ++pressed; });
  EXPECT_TRUE(b.mouse_lb_down(5, 5));
  // The release misses the button, so it is not consumed and the button neither fires nor comes
  // up. The full click below brings it back to normal.
  EXPECT_FALSE(b.mouse_lb_up(80, 5));
  EXPECT_TRUE(b.Down);
  EXPECT_EQ(pressed, 0);
  Click(b, 5, 5);
  EXPECT_EQ(pressed, 1);
  EXPECT_FALSE(b.Down);
}

TEST_F(ControlsTest, RadioGroupsWithAndWithoutNonePressed) {
  for (bool allowNone : {false, true}) {
    Widget panel;
    panel.SetExt(0, 0, 300, 20);
    RadioGroup group;
    panel.LinkChild(&group);
    group.AllowNonePressed = allowNone;
    group.Align();
    RadioButton r[3];
    int fired[3] = {};
    for (int i = 0; i < 3; ++i) {
      // The buttons start at x 0, 100 and 200 and are 90 wide, so clicks at 105 and 205 hit the
      // second and third.
      r[i].SetExt(float(i * 100), 0, 90, 20);
      ASSERT_TRUE(group.AddChild(&r[i]));
      r[i].Pressed.Connect([&fired, i] { ++fired[i]; });
    }
    Click(panel, 105, 5);
    EXPECT_TRUE(r[1].Down);
    // A second click on the pressed button releases it only if the group allows none pressed;
    // otherwise it stays down.
    Click(panel, 105, 5);
    EXPECT_EQ(r[1].Down, !allowNone) << allowNone;
    Click(panel, 205, 5);
    EXPECT_TRUE(r[2].Down);
    EXPECT_FALSE(r[1].Down);
    EXPECT_FALSE(r[0].Down);
    // Both clicks on the second button fire, even the one that released it or left it as it was.
    EXPECT_EQ(fired[1], 2);
    EXPECT_EQ(fired[2], 1);
  }
}

TEST_F(ControlsTest, CheckButtonSignalsOnlyOnChange) {
  CheckButton c;
  c.SetExt(0, 0, 100, 14);
  int checked = 0, unchecked = 0;
  c.CheckedSignal.Connect([&] { ++checked; });
  c.UncheckedSignal.Connect([&] { ++unchecked; });
  c.Check();
  c.Check();
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(c.mouse_lb_down(90, 7));  // over the text, right of the box
  EXPECT_FALSE(c.Checked);
  EXPECT_EQ(unchecked, 1);
  PropertyMap* map = GetClassRegistry()->GetPropertyMap("CheckButton");
  // Setting the property through the map changes the state without a signal, so the count stays at
  // 1.
  EXPECT_TRUE(map->FindMember("Checked")->FromString(&c, "true"));
  EXPECT_TRUE(c.Checked);
  EXPECT_EQ(checked, 1);
}

TEST_F(ControlsTest, BoolPropEditorKeepsTextAndStateInStep) {
  BoolPropEditor e;
  e.SetExt(0, 0, 50, 11);
  int textChanges = 0;
  e.TextChanged.Connect([&] { ++textChanges; });
  // Case is ignored on input and the stored text is normalised to lower case, with a single
  // TextChanged for the whole step.
  e.SetText("TRUE");
  EXPECT_TRUE(e.Checked);
  EXPECT_EQ(e.Text, "true");
  EXPECT_EQ(textChanges, 1);
  // A click flips the state and rewrites the text to match, but does not fire TextChanged.
  e.mouse_lb_down(3, 3);
  EXPECT_FALSE(e.Checked);
  EXPECT_EQ(e.Text, "false");
  EXPECT_EQ(textChanges, 1);
  for (const char* t : {"1", "yes", ""}) {
    // Checked first each time, so the false below must come from SetText: these texts all count as
    // false, including 1 and yes.
    e.Check();
    e.SetText(t);
    EXPECT_FALSE(e.Checked) << t;
  }
}

// Gives each test a focused box and a counter of TextChanged.
class EditKeys : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    box.SetExt(0, 0, 100, 14);
    box.TextChanged.Connect([this] { ++changes; });
  }
  void Focus(const char* text) {
    box.StoreText(text);
    box.SetFocus(true);
    // Reset last, so that storing the text and taking the focus are not counted as changes.
    changes = 0;
  }
  EditBox box;
  int changes = 0;
};

TEST_F(EditKeys, TypingRefusesBlanksAndOtherPunctuation) {
  Focus("");
  EXPECT_TRUE(box.char_('a', 0));
  EXPECT_FALSE(box.char_(' ', 0));
  EXPECT_FALSE(box.char_('!', 0));
  EXPECT_TRUE(box.char_('_', 0));
  EXPECT_TRUE(box.char_('7', 0));
  EXPECT_EQ(box.Text, "a_7");
  // One change for each accepted character; the two refused ones fire nothing.
  EXPECT_EQ(changes, 3);
}

TEST_F(EditKeys, TypingReplacesTheSelectionInEitherOrder) {
  // Either way round the selection covers "bc". Typing removes it and puts x at index 1, which
  // leaves the caret at 2 and the selection empty.
  for (auto ends : {std::pair{1, 3}, std::pair{3, 1}}) {
    Focus("abcde");
    box.SelStart = ends.first;
    box.SelEnd = ends.second;
    box.char_('x', 0);
    EXPECT_EQ(box.Text, "axde");
    EXPECT_EQ(box.Caret, 2);
    EXPECT_EQ(box.SelStart, box.SelEnd);
  }
}

TEST_F(EditKeys, EditingKeyTable) {
  struct Case {
    const char* text;
    int caret, selStart, selEnd, key;
    const char* expectText;
    int expectCaret;
    int expectChanges;
  };
  // Equal selection ends mean no selection. In the "abcd" row the selection from 1 to 3 is removed
  // as a whole and the caret goes back to its start at 1.
  const Case cases[] = {
      {"abc", 0, 1, 2, VK_BACK, "abc", 0, 0},    // Backspace at 0: nothing, also with a selection
      {"abc", 2, 0, 0, VK_BACK, "ac", 1, 1},
      {"abc", 3, 0, 0, VK_DELETE, "abc", 3, 1},  // Delete at the end still fires
      {"abc", 1, 0, 0, VK_DELETE, "ac", 1, 1},
      {"abcd", 3, 1, 3, VK_DELETE, "ad", 1, 1},
      {"abc", 3, 0, 0, VK_RIGHT, "abc", 3, 0},
      {"abc", 0, 0, 0, VK_LEFT, "abc", 0, 0},
  };
  for (const Case& c : cases) {
    Focus(c.text);
    // Set after Focus, because gaining the focus moves the caret to the end of the text.
    box.Caret = c.caret;
    box.SelStart = c.selStart;
    box.SelEnd = c.selEnd;
    // The box consumes these keys even when they change nothing, such as Left at the start.
    EXPECT_TRUE(box.key_down(c.key, 0));
    EXPECT_EQ(box.Text, c.expectText) << c.text << " key " << c.key;
    EXPECT_EQ(box.Caret, c.expectCaret) << c.text << " key " << c.key;
    EXPECT_EQ(changes, c.expectChanges) << c.text << " key " << c.key;
  }
}

TEST_F(EditKeys, EscapeKeepsTheTextAndEnterFires) {
  Focus("ab");
  box.char_('c', 0);
  // Escape only gives up the focus; the character typed before it is not undone.
  EXPECT_TRUE(box.key_down(VK_ESCAPE, 0));
  EXPECT_FALSE(box.IsFocused());
  EXPECT_EQ(box.Text, "abc");
  Focus("ab");
  // Enter fires TextChanged once even though nothing was edited.
  EXPECT_TRUE(box.key_down(VK_RETURN, 0));
  EXPECT_FALSE(box.IsFocused());
  EXPECT_EQ(changes, 1);
  // Unfocused: keys are left to others.
  EXPECT_FALSE(box.key_down(VK_BACK, 0));
  EXPECT_FALSE(box.char_('x', 0));
}

TEST_F(EditKeys, FirstClickFocusesAndSecondPlacesTheCaret) {
  box.StoreText("hello");
  // The focusing click is reported as not consumed and puts the caret at the end, wherever it
  // landed. Only the next click places the caret by x.
  EXPECT_FALSE(box.mouse_lb_down(50, 5));
  EXPECT_TRUE(box.IsFocused());
  EXPECT_EQ(box.Caret, 5);
  EXPECT_TRUE(box.mouse_lb_down(1, 5));
  EXPECT_EQ(box.Caret, 0);
  EXPECT_FALSE(box.mouse_lb_down(150, 5));  // outside: gives the focus up
  EXPECT_FALSE(box.IsFocused());
}

TEST_F(EditKeys, TextShortenedFromOutsideClampsTheCaret) {
  Focus("abcdef");
  // The caret still stands at 6 from the longer text. Backspace must bring it back to 2 before
  // erasing, which removes the b.
  box.StoreText("ab");
  EXPECT_TRUE(box.key_down(VK_BACK, 0));
  EXPECT_EQ(box.Text, "a");
}

TEST_F(EditKeys, CaretBlinksFromTheLastAction) {
  // Static so that the lambda below can read it without a capture.
  static DWORD now;
  now = 1000;
  EditBox::TickSource = [] { return now; };
  Focus("ab");
  EXPECT_TRUE(box.CaretShown());
  // The caret is still on after 799 ms and off at 900 ms. Typing restarts the cycle, so it shows
  // again at once.
  now += 799;
  EXPECT_TRUE(box.CaretShown());
  now += 101;  // 900 ms after the focus
  EXPECT_FALSE(box.CaretShown());
  box.char_('c', 0);
  EXPECT_TRUE(box.CaretShown());
  // 1400 ms after the typed character the hidden phase is over again.
  now += 1400;
  EXPECT_TRUE(box.CaretShown());
  // TickSource is shared by every edit box, so the real clock has to be put back for later tests.
  EditBox::TickSource = &platform::GetTickCount;
}

TEST_F(ControlsTest, FloatBoxStepsWithDigitAndCtrlKeysWhileFocused) {
  FloatEditBox f;
  f.SetExt(0, 0, 100, 14);
  f.Value = 1.5f;
  // Init writes the value into the text.
  f.Init();
  EXPECT_EQ(f.Text, "1.5");
  EXPECT_FALSE(f.key_down(VK_RIGHT, 0));  // not focused: the value stays
  EXPECT_EQ(f.Value, 1.5f);
  f.SetFocus(true);
  f.key_down(VK_RIGHT, 0);
  EXPECT_EQ(f.Text, "2.5");
  // Holding 2 raises the step to 100, so 2.5 becomes 102.5.
  platform::SetKeyDown('2', true);
  f.key_down(VK_RIGHT, 0);
  EXPECT_EQ(f.Text, "102.5");
  platform::SetKeyDown('2', false);
  f.Value = 1.5f;
  platform::SetKeyDown(VK_CONTROL, true);
  // Ctrl without a digit leaves the step at 1 here: 1.5 - 1 = 0.5. Ctrl stays down for the calls
  // that follow.
  f.key_down(VK_LEFT, 0);
  EXPECT_EQ(f.Text, "0.5");
  EXPECT_FALSE(f.char_('5', 0));
  EXPECT_TRUE(f.key_down(VK_BACK, 0));  // erasing parses the rest
  // The value is parsed from what is left, but the text is not rewritten from it, so the point
  // remains.
  EXPECT_EQ(f.Text, "0.");
  EXPECT_EQ(f.Value, 0.0f);
}

TEST_F(ControlsTest, IntBoxIgnoresCtrlAndTheRatchetStepsEveryTwoPixels) {
  IntEditBox i;
  i.SetExt(0, 0, 100, 14);
  i.SetFocus(true);
  platform::SetKeyDown(VK_CONTROL, true);
  i.key_down(VK_RIGHT, 0);
  EXPECT_EQ(i.Value, 1);
  platform::SetKeyDown(VK_CONTROL, false);
  // Single pixels add up between calls: four turns of 1 make two steps, and 1 + 2 = 3.
  for (int step = 0; step < 4; ++step) i.Wheel.Turn(1);
  EXPECT_EQ(i.Value, 3);
  EXPECT_EQ(i.Text, "3");
  FloatEditBox f;
  // The float box's wheel counts one unit per pixel, so 10 pixels give 10.
  f.Wheel.Turn(10);
  EXPECT_EQ(f.Value, 10.0f);
}

// The wheel is as wide as its box and starts near the box's right end (as the box's Render places it);
// the part the box cuts away must leave the clicks beside the box to what lies there, as a toolbar's
// check box beside an inspector's number row.
TEST_F(ControlsTest, TheRatchetTakesClicksOnlyWhereItIsShown) {
  struct Case {
    int x, y;
    bool held, checked;
  } cases[] = {
      {94, 7, true, false},    // on the wheel's shown part
      {150, 7, false, true},   // beside the box, where only the hidden part of the wheel lies
      {5, 7, false, false},    // the box's text
      {150, 20, false, false}, // under both
  };
  for (const Case& c : cases) {
    Widget panel;
    panel.SetExt(0, 0, 300, 30);
    IntEditBox box;
    box.SetExt(0, 0, 100, 14);
    // The wheel spans x 88 to 188 but the box ends at 100, so only 88 to 100 is shown. The click
    // at 150 falls on the hidden part and on the check box, which spans 120 to 180.
    box.Wheel.SetExt(88, 1, 100, 14);
    CheckButton check;
    check.SetExt(120, 0, 60, 14);
    // The box is linked first and so is offered the click first. If its hidden wheel took it, the
    // check box would never see it.
    panel.LinkChild(&box);
    panel.LinkChild(&check);
    panel.mouse_lb_down(c.x, c.y);
    EXPECT_EQ(box.Wheel.Held, c.held) << c.x << "," << c.y;
    EXPECT_EQ(check.Checked, c.checked) << c.x << "," << c.y;
    panel.mouse_lb_up(c.x, c.y);
    EXPECT_FALSE(box.Wheel.Held) << c.x << "," << c.y;
  }
}

TEST_F(ControlsTest, ColorBoxTextAndParsing) {
  ColorBox c;
  c.SetExt(0, 0, 100, 20);
  c.SetColorValue(0xFF00FF00);
  EXPECT_EQ(c.Text, "FF00FF00");
  // The text is plain hex without leading zeros.
  c.SetColorValue(0x10);
  EXPECT_EQ(c.Text, "10");
  c.StoreText("FF");
  c.SetFocus(true);
  // The G is accepted as text, but parsing stops at it, so FFG still means FF.
  c.char_('G', 0);
  EXPECT_EQ(c.Text, "FFG");
  EXPECT_EQ(c.ColorValue, 0xFFu);
  c.SetText("");
  EXPECT_EQ(c.ColorValue, 0u);
}

TEST_F(ControlsTest, ColorSwatchIsTheOnlyDialogZoneAndKeepsAlpha) {
  ColorBox c;
  c.SetExt(0, 0, 100, 20);
  c.SetColorValue(0x80112233);
  // Static so that the hook, a lambda without captures, can count its calls. It is zeroed below
  // because statics outlive a run of the test.
  static int opened;
  opened = 0;
  ColorBoxDialog = [](uint32_t, uint32_t* chosen) {
    ++opened;
    *chosen = 0x00ABCDEF;
    return true;
  };
  c.mouse_lb_down(76, 5);  // left of the swatch: an edit-box click
  EXPECT_EQ(opened, 0);
  // The swatch begins at x 77 in a box 100 wide. The dialog's colour has a zero top byte, so the
  // 80 in the result is the box's own alpha.
  EXPECT_TRUE(c.mouse_lb_down(77, 5));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(c.ColorValue, 0x80ABCDEFu);
  ColorBoxDialog = nullptr;
  EXPECT_FALSE(c.mouse_lb_down(90, 5) && c.ColorValue != 0x80ABCDEFu);  // cancelled: as an edit click
}

TEST_F(ControlsTest, ListStacksItemsAndPicksThem) {
  ListWidget list;
  list.AutoHeight = true;
  list.SetExt(0, 0, 80, 5);
  for (const char* t : {"one", "two", "three"}) list.AddItem(t);
  ASSERT_EQ(list.GetNChildren(), 3);
  EXPECT_EQ(list.Children[0]->Top, 2.0f);
  EXPECT_EQ(list.Children[1]->Top, 15.0f);
  EXPECT_EQ(list.Children[2]->Top, 28.0f);
  // Items are 13 high and start 2 below the top: 2 + 3 * 13 + 2 = 43. AutoHeight grew the list
  // from its initial 5.
  EXPECT_EQ(list.Height, 43.0f);
  list.mouse_move(10, 20, 0);
  EXPECT_EQ(list.Selected, 1);
  // Moving below the last item keeps the previous selection instead of clearing it.
  list.mouse_move(10, 100, 0);
  EXPECT_EQ(list.Selected, 1);
  int picked = 0;
  list.ItemPicked.Connect([&] { ++picked; });
  EXPECT_TRUE(list.mouse_lb_down(10, 30));
  EXPECT_EQ(list.Text, "three");
  EXPECT_EQ(picked, 1);
  EXPECT_FALSE(list.mouse_lb_down(10, 100));
}

TEST_F(ControlsTest, ComboLaysOutAndPicks) {
  Widget panel;
  panel.SetExt(0, 0, 300, 300);
  ComboWidget combo;
  panel.LinkChild(&combo);
  combo.SetExt(10, 10, 100, 20);
  for (const char* t : {"None", "Left", "Center"}) combo.AddItem(t);
  combo.Render();
  // The thumb sits flush with the right end: 87 + 13 = 100.
  EXPECT_EQ(combo.Thumb.Left, 87.0f);
  EXPECT_EQ(combo.Thumb.Width, 13.0f);
  EXPECT_EQ(combo.DropList.Top, 19.0f);
  EXPECT_EQ(combo.DropList.Width, 100.0f);
  int changes = 0;
  combo.TextChanged.Connect([&] { ++changes; });
  panel.mouse_lb_down(30, 15);  // on the selection label: opens
  EXPECT_TRUE(combo.DropActive);
  panel.RenderTree();
  // The y adds up the combo's top, the drop list's top in the combo, the second item's top in the
  // list, and 5 pixels into that item.
  panel.mouse_lb_down(30, 10 + 19 + 15 + 5);  // the second item
  EXPECT_EQ(combo.Text, "Left");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(combo.DropActive);
  combo.Render();
  EXPECT_EQ(combo.Selection.Text, "Left");
  combo.ToggleDrop();
  Widget other;
  other.SetFocus(true);  // losing the focus closes the list
  EXPECT_FALSE(combo.DropActive);
  combo.SetFlag(WF_ENABLED, false);
  // The thumb's visibility is updated in Render, so disabling the combo shows only after the next
  // one.
  combo.Render();
  EXPECT_FALSE(combo.Thumb.IsVisible());
}

TEST_F(ControlsTest, SliderDragsByTrackScaleAndClampsClicks) {
  Slider s;
  s.SetExt(0, 0, 120, 20);
  s.MinPos = 10;
  s.MaxPos = 20;
  s.Position = 10;
  s.Render();
  EXPECT_EQ(s.TrackRect.x, 5.0f);
  EXPECT_EQ(s.TrackRect.w, 110.0f);
  EXPECT_EQ(s.ThumbRect.x, 2.0f);
  s.mouse_lb_down(4, 5);
  ASSERT_TRUE(s.Held);
  // The track is 110 wide for a range of 10, so a drag of 11 pixels moves the position by 1, from
  // 10 to 11.
  s.mouse_move(15, 5, 0);
  EXPECT_FLOAT_EQ(s.Position, 11.0f);
  s.mouse_move(900, 5, 0);
  EXPECT_FLOAT_EQ(s.Position, 20.0f);
  s.mouse_lb_up(900, 5);
  // Moves the thumb to the right end. Without it the next press would still find the thumb's old
  // place at the left and start a drag instead of hitting the track.
  s.Render();
  EXPECT_EQ(s.ThumbRect.x, 110.0f);
  s.mouse_lb_down(5, 5);  // the track's left end
  EXPECT_FLOAT_EQ(s.Position, 10.0f);
  s.Position = 20;
  s.Render();
  s.mouse_lb_down(3, 5);  // two pixels left of the track: clamped to the range
  EXPECT_FLOAT_EQ(s.Position, 10.0f);
  PropertyMap* map = GetClassRegistry()->GetPropertyMap("Slider");
  // 25 lies outside 10 to 20. The setter ignores it instead of clamping, yet FromString still
  // reports success.
  EXPECT_TRUE(map->FindMember("Position")->FromString(&s, "25"));
  EXPECT_FLOAT_EQ(s.Position, 10.0f);  // refused by the setter
  // With equal ends the range is 0, so the thumb's place cannot come from dividing by it.
  s.MinPos = s.MaxPos = 5;
  s.Render();  // an empty range draws at the left end
  EXPECT_EQ(s.ThumbRect.x, 2.0f);
}

TEST_F(ControlsTest, ProgressTicks) {
  Progress p;
  p.SetFraction(0.5f);
  auto ticks = p.TickSpans(100);
  // Half of 100 is 50 pixels, covered by ticks starting at 0, 6 and so on up to 48. The last is
  // not cut short: it ends at 54.
  ASSERT_EQ(ticks.size(), 9u);
  EXPECT_EQ(ticks.front(), std::make_pair(0, 6));
  EXPECT_EQ(ticks.back(), std::make_pair(48, 6));
  // A fraction above 1 is refused and the old one stays.
  p.SetFraction(1.5f);
  EXPECT_EQ(p.Fraction, 0.5f);
  p.SetFraction(0);
  ticks = p.TickSpans(100);
  // At zero there is still one span, of width 0, so front() and back() stay valid.
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].second, 0);
  // A tick width of 0 turns the ticks into one solid bar: 0.25 * 100 = 25.
  p.TickWidth = 0;
  p.SetFraction(0.25f);
  ticks = p.TickSpans(100);
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0], std::make_pair(0, 25));
}

}  // namespace
