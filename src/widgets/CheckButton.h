// CheckButton: a small box toggled by a click anywhere in the widget, its text beside the box; "checked"
// and "unchecked" fire on each change made by a click or the Toggle, Check and Uncheck methods (writing
// "Checked" through the member list fires nothing). BoolPropEditor: the inspector's editor of "bool"
// members, keeping the state and its Text ("true"/"false") in step.
#pragma once
#include "widgets/Widget.h"

class CheckButton : public Widget {
 public:
  CheckButton();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "CheckButton"; }
  void Render() override;
  bool OnLButtonDown(int x, int y) override;

  void Toggle();
  void Check();
  void Uncheck();

  bool Checked = false;
  int32_t ThumbW = 12;
  int32_t ThumbH = 12;
  // Scripts of plain check buttons show their text unless they say otherwise.
  bool ShowText = true;
  Signal CheckedSignal;
  Signal UncheckedSignal;
};

class BoolPropEditor : public CheckButton {
 public:
  BoolPropEditor();
  const char* GetClassName() const override { return "BoolPropEditor"; }
  // Drawn in a band one pixel lower and four pixels smaller than the row.
  void Render() override;
};
