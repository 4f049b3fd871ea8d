// Drop-down menus: an invisible click area (usually over a label) that opens a drop list of text items
// below, above or beside itself; the list is laid out every frame and scrolled when taller than its maximum.
// A ComboBox shows the selected item in a display field with an arrow button and reports selections.
#pragma once
#include "simple_widgets/TextWidget.h"

class TextMenu : public BaseWidget {
  CLASS_ENGINE_CLASS(TextMenu)

  int32_t Inset;
  int32_t Direction;  // 0 left, 1 right (side chosen at each opening), 2 up, 3 down
  int32_t ItemAlign;
  int32_t MaxListHeight;
  bool ScrollerAdded;
  bool OpenOnClick;
  FrameWidget* DropList = nullptr;
  bool FillParent;

  TextMenu();
  TextMenu(int direction, int unused);
  void InitFields();
  void Reset(void* data) override;
  void RegisterMembers() override;

  TextWidget* AddItem(const char* name, const char* hintKey, BaseWidget* container = nullptr);
  BaseWidget* AddPanel();
  void AddSeparator();
  void RemoveItem(int index);
  void Layout();

  bool OpenList(CallbackArg force);
  bool OnLeftDown();
  bool Draw();
  bool ListAutoClose(CallbackArg menu);
  bool HideList(CallbackArg list);
  bool ItemHighlight(CallbackArg menu);
  bool SeparatorWidth(CallbackArg list);
};

class ComboBox : public TextMenu {
  CLASS_ENGINE_CLASS(ComboBox)

  FrameWidget* Display = nullptr;
  FrameWidget* ArrowButton = nullptr;
  BaseWidget* ArrowIcon = nullptr;
  int32_t Selected;
  int32_t* SelectionVar;
  int32_t ComboFont;
  _str CaptionOverride;

  ComboBox();
  void InitFields();
  void Reset(void* data) override;
  void RegisterMembers() override;

  TextWidget* AddItem(const char* name, const char* hintKey);
  // The width at which every item shows whole in the display: the widest item's text in ComboFont, the
  // display's margins and the square arrow button (Rect.h wide).
  float FittingWidth();
  bool Select(CallbackArg index);
  bool Update();
};
