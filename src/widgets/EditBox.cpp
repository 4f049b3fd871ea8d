/*
 * Edits a single line of text from key, character and mouse events and draws it with its selection
 * and caret. The event handlers change Text, Caret and the two selection ends directly, and those
 * that index into Text clamp the positions first, since Text may have been replaced in between.
 * Edits then fire TextChanged. Drawing reads the same fields, and the caret's blink is computed
 * from a start time common to all boxes.
 */
#include "widgets/EditBox.h"

#include <algorithm>
#include <cctype>

#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "platform/win/Time.h"
#include "widgets/WidgetDraw.h"

DWORD (*EditBox::TickSource)() = &platform::GetTickCount;

namespace {

DWORD g_BlinkStart = 0;

bool Accepted(int ch) {
  // std::isalnum is defined only for unsigned char values and EOF, so the range must be checked
  // before calling it.
  if (ch < 0 || ch > 255) return false;
  return std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '|';
}

}  // namespace

void EditBox::RestartBlink() { g_BlinkStart = TickSource(); }

EditBox::EditBox() {
  BgColor = 0;
  SetFlag(WF_CLIPPED_TO_EXT, true);
}

void EditBox::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("EditBox", this);
  map->AddULongField("FocusedColor", &FocusedColor);
}

void EditBox::ClampPositions() {
  const int32_t n = int32_t(Text.size());
  Caret = std::clamp(Caret, 0, n);
  SelStart = std::clamp(SelStart, 0, n);
  SelEnd = std::clamp(SelEnd, 0, n);
}

void EditBox::EraseSelection() {
  // The ends may be reversed after a drag to the left: SelStart 5 and SelEnd 2 erase the three
  // characters 2 to 4 and leave the caret at 2. Both must already lie within Text.
  int32_t a = std::min(SelStart, SelEnd), b = std::max(SelStart, SelEnd);
  Text.erase(size_t(a), size_t(b - a));
  Caret = SelStart = SelEnd = a;
}

bool EditBox::OnFocus() {
  if (Editable) {
    Caret = int32_t(Text.size());
    RestartBlink();
  }
  return false;
}

bool EditBox::OnChar(int ch, int) {
  if (!Editable || !IsEnabled() || !IsFocused()) return false;
  if (!Accepted(ch)) return false;
  ClampPositions();
  // Typing replaces a selection; erasing first also moves Caret to the place where the new
  // character belongs.
  if (SelStart != SelEnd) EraseSelection();
  Text.insert(size_t(Caret), 1, char(ch));
  ++Caret;
  RestartBlink();
  TextChanged.Fire();
  return true;
}

bool EditBox::OnKeyDown(int key, int) {
  if (!Editable || !IsEnabled() || !IsFocused()) return false;
  ClampPositions();
  const int32_t n = int32_t(Text.size());
  switch (key) {
    case VK_RETURN:
      // Enter gives up the focus before TextChanged fires, so handlers run after the field has
      // been left. Escape fires no TextChanged.
      SetFocus(false);
      TextChanged.Fire();
      return true;
    case VK_ESCAPE:
      SetFocus(false);
      return true;
    case VK_DELETE:
      if (SelStart != SelEnd)
        EraseSelection();
      else if (Caret < n)
        Text.erase(size_t(Caret), 1);
      // Delete fires TextChanged even with the caret at the end, where nothing was erased.
      RestartBlink();
      TextChanged.Fire();
      return true;
    case VK_BACK:
      // There is nothing before position 0; without this test the erase below would start at -1.
      // The key still counts as handled.
      if (Caret == 0) return true;
      if (SelStart != SelEnd) {
        EraseSelection();
      } else {
        Text.erase(size_t(Caret - 1), 1);
        --Caret;
      }
      TextChanged.Fire();
      RestartBlink();
      return true;
    case VK_LEFT:
      Caret = std::max(Caret - 1, 0);
      RestartBlink();
      return true;
    case VK_RIGHT:
      Caret = std::min(Caret + 1, n);
      RestartBlink();
      return true;
    default:
      // Keys that type characters are kept from the parents' key handlers.
      return (key >= 0 && key <= 255 && std::isalnum(key)) || key == 0x5F || key == 0x7C;
  }
}

int32_t EditBox::PositionFromX(int x) {
  int32_t p = 0;
  float a = 2;
  const int32_t n = int32_t(Text.size());
  // Adds up character widths from the 2 pixel margin. With characters 6 wide, x = 10 passes the
  // boundaries 2 and 8, stops at 14 and gives position 2; x of 2 or less gives 0, and x past the
  // text gives its length.
  while (p < n && float(x) > a) {
    char one[2] = {Text[size_t(p)], 0};
    a += float(WidgetTextWidth(one));
    ++p;
  }
  return p;
}

bool EditBox::OnLButtonDown(int x, int y) {
  if (!HitTest(float(x), float(y)) || !IsEnabled()) {
    SetFocus(false);
    return false;
  }
  // The first click only takes the focus and is reported as not handled; a click in a box that
  // already has it places the caret.
  if (!IsFocused()) {
    SetFocus(true);
    return false;
  }
  ClampPositions();
  Caret = PositionFromX(x);
  // Both ends meet at the caret, which clears the old selection and sets the anchor for a drag.
  SelStart = SelEnd = Caret;
  RestartBlink();
  return true;
}

bool EditBox::OnMouseMove(int x, int, int) {
  // A negative key state means the button is down. The drag moves SelEnd alone; SelStart stays
  // where the press put it.
  if (platform::GetKeyState(VK_LBUTTON) < 0 && IsFocused()) {
    ClampPositions();
    SelEnd = PositionFromX(x);
  }
  return false;
}

bool EditBox::OnLButtonDbl(int x, int y) {
  if (!HitTest(float(x), float(y)) || !IsEnabled()) return false;
  SelStart = 0;
  SelEnd = int32_t(Text.size());
  return true;
}

bool EditBox::CaretShown() const {
  if (!IsFocused()) return false;
  const DWORD period = BlinkOn + BlinkOff;
  // With both times 0 the caret stays lit, and the remainder below never divides by zero.
  if (period == 0) return true;
  // With 800 on and 600 off, 900 ms after the start is hidden, and 1500 ms is 100 into the next
  // period, so shown. The unsigned subtraction stays right when the tick count wraps around.
  return (TickSource() - g_BlinkStart) % period < BlinkOn;
}

void EditBox::Render() {
  ClampPositions();
  const bool focused = IsFocused();
  const uint32_t bg = focused ? FocusedColor : BgColor;
  Rct r = GetScreenRect();
  rsFlush(true);
  FlushText();
  if (focused)
    rsPanel(r, 0.0f, 0xFF848284, bg, 0xFFFFFFFF);
  else
    rsRect(r, 0.0f, bg);
  if (focused && SelStart != SelEnd) {
    float w1 = float(WidgetTextWidth(Text, size_t(SelStart)));
    float w2 = float(WidgetTextWidth(Text, size_t(SelEnd)));
    rsRect(Rct(r.x + w1, r.y, w2 - w1, r.h), 0.0f, SelectionColor);
  }
  WidgetDrawText(int(r.x + 2), int(r.y), IsEnabled() ? TextColor : DisabledTextColor, Text.c_str());
  rsFlush(true);
  FlushText();
  if (CaretShown()) {
    float cx = r.x + float(WidgetTextWidth(Text, size_t(Caret)));
    rsLine(cx, r.y + 1, cx, r.y + float(GetTextHeight()) - 1, 0.0f, CaretColor);
  }
  rsFlush(true);
}
