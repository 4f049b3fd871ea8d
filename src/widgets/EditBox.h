// EditBox: the one-line text field. It edits its Text in place: caret, mouse selection, typing of letters,
// digits and "-._|", Backspace, Delete, Left, Right, Enter and Escape (both leave the field; Escape keeps the
// edits). Every change fires TextChanged at once. The text does not scroll; the box clips it at its edges.
//
// Caret, SelStart and SelEnd are character positions kept within 0..length of Text; a Text replaced from
// outside (a binding, a script) clamps them before the next edit or draw. The caret blinks BlinkOn ms shown
// and BlinkOff ms hidden, from one start time shared by all boxes, restarted by every action.
#pragma once
#include "platform/win/Types.h"
#include "widgets/Widget.h"

class EditBox : public Widget {
 public:
  // Transparent when not focused, clipped to its rectangle.
  EditBox();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "EditBox"; }
  void Render() override;
  bool OnFocus() override;
  bool OnChar(int ch, int flags) override;
  bool OnKeyDown(int key, int flags) override;
  bool OnLButtonDown(int x, int y) override;
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonDbl(int x, int y) override;

  // The first character boundary at or right of x (own coordinates; the text starts 2 pixels in).
  int32_t PositionFromX(int x);
  // True while the caret is drawn (the focused box only).
  bool CaretShown() const;

  uint32_t FocusedColor = 0xAAFFFFFF;
  bool Editable = true;
  int32_t Caret = 0;
  int32_t SelStart = 0;
  int32_t SelEnd = 0;
  uint32_t SelectionColor = 0xAA3333FF;
  uint32_t CaretColor = 0xFF000000;
  uint32_t BlinkOn = 800;
  uint32_t BlinkOff = 600;

  // The millisecond clock of the caret blink (the system tick count; tests put their own clock here).
  static DWORD (*TickSource)();
  static void RestartBlink();

 protected:
  void ClampPositions();
  // Erases the selection (ends ordered); the caret and both ends go to its start.
  void EraseSelection();
};
