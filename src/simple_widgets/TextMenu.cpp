/*
 * Runs drop-down menus and the combo box built on them. A hover or a press leads to OpenList,
 * which picks a side and shows DropList; a release in the list, a second press or the pointer
 * staying away hides it again. Each frame Draw calls Layout, which stacks the items, evens out
 * their widths and limits the height with a scroller. ComboBox adds a numbered release callback to
 * its items, and Update copies the selected item's text into the display.
 */
#include "simple_widgets/TextMenu.h"

#include <algorithm>

#include "app_services/MainWindowUtils.h"
#include "math/IRenderSystem.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "platform/win/Time.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SkinRect.h"
#include "simple_widgets/UnicodeFonts.h"
#include "simple_widgets/VScroller.h"

namespace {

Rct Viewport() { return WidgetViewport(); }

// GetKeyState sets the top bit while the key is down, which makes the signed result negative.
bool LeftButtonPressedNow() { return platform::GetKeyState(VK_LBUTTON) < 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TextMenu

TextMenu::TextMenu() { InitFields(); }

TextMenu::TextMenu(int direction, int) : TextMenu() {
  Direction = direction;
  ItemAlign = 0;
}

// Builds the hidden list and binds the callbacks that drive it: 513 is the left press and 514 the
// release. OpenList is bound to hovering too, but does nothing there as long as OpenOnClick is
// set.
void TextMenu::InitFields() {
  Direction = 3;
  Inset = 4;
  ItemAlign = 0;
  DropList = new FrameWidget;
  DropList->OnTop = true;
  DropList->Modal = true;
  DropList->BackTexture = -3;
  DropList->Visible = false;
  DropList->AddCallback(kWidgetDraw, Callback(this, &TextMenu::ListAutoClose, this));
  AddCallback(kWidgetDraw, Callback(this, &TextMenu::Draw));
  DropList->AddCallback(514, Callback(this, &TextMenu::HideList, DropList));
  AddCallback(kWidgetHovered, Callback(this, &TextMenu::OpenList, 0));
  AddCallback(513, Callback(this, &TextMenu::OnLeftDown));
  AddSubWidget(DropList);
  FillParent = true;
  OpenOnClick = true;
  Cursor = 0;
  MaxListHeight = 1000;
  ScrollerAdded = false;
}

void TextMenu::Reset(void* data) {
  if (auto* w = dynamic_cast<TextMenu*>(AsObject(data))) w->TextMenu::InitFields();
}

void TextMenu::RegisterMembers() {
  if (!BeginRegistration()) return;
  LinkParentClass(this, GetPrototype<BaseWidget>());
}

bool TextMenu::HideList(CallbackArg list) {
  auto* l = reinterpret_cast<BaseWidget*>(list);
  // A MouseOver left standing would keep ListAutoClose from closing the list after it is opened
  // again.
  l->MouseOver = false;
  l->Visible = false;
  return true;
}

// The argument -1000000 forces the opening past the button and delay tests. It doesn't get past
// OpenOnClick, so OnLeftDown lowers that flag around its call.
bool TextMenu::OpenList(CallbackArg force) {
  const bool forced = force == -1000000;
  if (!forced && LeftButtonPressedNow()) return false;
  if (!forced && !(platform::GetTickCount() - OutTime > PopupOpenDelay)) return false;
  if (OpenOnClick) return false;
  const Rct v = Viewport();
  FrameWidget* l = DropList;
  // The list opens towards the roomier side. In a viewport 1000 wide a menu at x = 300 opens to
  // the right and one at 700 to the left; in the lower half the bottom edges are lined up instead
  // of the top ones.
  if (Direction == 0 || Direction == 1) {
    if (AbsX < v.w / 2) {
      Direction = 1;
      l->Rect.x = Rect.w;
    } else {
      Direction = 0;
      l->Rect.x = -l->Rect.w;
    }
    l->Rect.y = AbsY < v.h / 2 ? 0 : Rect.h - l->Rect.h;
  } else {
    // A list that would come within 40 pixels of the viewport's bottom opens upwards. The change
    // is stored in Direction, so later openings go up as well.
    if (Direction == 3 && l->AbsY + l->Rect.h > v.h - 40) Direction = 2;
    l->Rect.y = Direction == 3 ? Rect.h : -l->Rect.h;
    l->Rect.x = AbsX < v.w / 2 ? 0 : Rect.w - l->Rect.w;
  }
  l->Modal = true;
  l->Visible = true;
  // Placed at once where the next layout puts it: a release in the same frame as the opening press must be
  // hit-tested against the open list, not against where the hidden list lay before.
  l->AbsX = AbsX + l->Rect.x + lMargin;
  l->AbsY = AbsY + l->Rect.y + tMargin;
  return false;
}

// A press toggles the list. With OpenOnClick off it does nothing here, and opening is left to
// hovering.
bool TextMenu::OnLeftDown() {
  if (!OpenOnClick) return true;
  if (DropList->Visible) {
    DropList->Visible = false;
  } else {
    OpenOnClick = false;
    OpenList(-1000000);
    OpenOnClick = true;
  }
  LeftButtonDown = false;
  return true;
}

bool TextMenu::ListAutoClose(CallbackArg menu) {
  auto* m = reinterpret_cast<BaseWidget*>(menu);
  FrameWidget* l = DropList;
  const uint32_t now = platform::GetTickCount();
  // Both the menu and the list must have been without the mouse for longer than the delay, which
  // gives the pointer time to cross from one to the other.
  if (!l->MouseOver && !m->MouseOver && now - m->OverTime > PopupCloseDelay && now - l->OverTime > PopupCloseDelay) {
    l->Visible = false;
    l->Floating = false;
  }
  return false;
}

bool TextMenu::Draw() {
  BaseWidget* parent = GetParentWidget();
  if (!parent) return false;
  if (FillParent) {
    // The click area follows the parent's size each frame, so it still covers a label that has
    // been resized.
    Rect = Rct(0, 0, parent->Rect.w, parent->Rect.h);
    if (MouseOver) {
      rsRect(Rct(AbsX, AbsY, Rect.w, Rect.h), 0, 0x40FFFFFF);
      rsFlush(true);
    }
  }
  Layout();
  return false;
}

// Works in passes: the first places the visible items and finds the widest, the second gives them
// a common width, and the rest sets the list's size and scroller. It has to run again after items
// change; the adding methods that don't call it rely on the next Draw.
void TextMenu::Layout() {
  FrameWidget* l = DropList;
  const float left = float(Inset + 8);
  // This makes the list at least as wide as the menu. With Inset 4 and a menu 100 wide, left is 12
  // and right is at least 88, and 4 + 88 + 8 gives 100 again.
  const float minimum = Rect.w - left;
  float right = 0, bottom = 0;
  VScroller* scroller = nullptr;
  for (int32_t i = 0; i < l->SubWidgets.NValues; ++i)
    if (auto* s = dynamic_cast<VScroller*>(l->SubWidgets.Values[i])) scroller = s;
  float position = 0;
  if (scroller) {
    position = scroller->Position;
    // The scroller is moved back to the end, because items added since then stand behind it.
    int32_t at = l->SubWidgets.find(scroller);
    l->SubWidgets.Del(at, 1);
    l->SubWidgets.Add(scroller);
  }
  float y = -position;
  l->rMargin = l->tMargin = l->bMargin = float(Inset);
  for (int32_t i = 0; i < l->SubWidgets.NValues; ++i) {
    BaseWidget* w = l->SubWidgets.Values[i];
    // A hidden item takes no room, so the ones below it move up.
    if (!w->Visible || dynamic_cast<VScroller*>(w)) continue;
    w->Rect.x = left;
    w->Rect.y = y;
    float itemRight;
    if (auto* t = dynamic_cast<TextWidget*>(w)) {
      // The font is set before the hotkey is measured, since the width depends on the current
      // font.
      SetCurrentFont(uint8_t(t->Font));
      const char* k = HotkeyText(t);
      itemRight = left + float(t->GetTextWidth()) + float(*k ? GetTextWidth("%s", k) : 0) + 16;
    } else {
      itemRight = left + w->Rect.w;
    }
    y += w->Rect.h;
    right = std::max(right, itemRight);
    bottom = std::max(bottom, y);
  }
  right = std::max(right, minimum);
  for (int32_t i = 0; i < l->SubWidgets.NValues; ++i) {
    BaseWidget* w = l->SubWidgets.Values[i];
    // With equal widths the hotkeys, which TextWidget::Draw puts at the right edge, form a column.
    if (!dynamic_cast<VScroller*>(w)) w->Rect.w = right - left;
  }
  l->Rect.w = float(Inset) + right + 8;
  // The items start an inset below the list's top and the list clips its content an inset above its bottom
  // edge: the list is an inset taller than its items at either end, or the last item loses its bottom (the
  // letters that reach below the line, a check box's circle).
  l->Rect.h = float(Inset) + bottom + float(Inset);
  // Only a list that has had no scroller may take its natural height. Once ScrollerAdded is set,
  // the height stays at MaxListHeight even if items go.
  if (l->Rect.h <= float(MaxListHeight) && !ScrollerAdded) {
    l->ClipSubWidgets = true;
    return;
  }
  const float range = l->Rect.h - float(MaxListHeight), page = float(MaxListHeight);
  // The local scroller is still null in the pass that creates one, so range and page are set here
  // directly. A list 260 high with a maximum of 200 gets range 60 and page 200.
  if (!ScrollerAdded) {
    ScrollerAdded = true;
    // The scroller is made against the list's final height.
    l->Rect.h = float(MaxListHeight);
    VScroller* s = l->AddVScroller();
    s->Rect.h -= 13;
    s->Range = range;
    s->Page = page;
  }
  if (scroller) {
    scroller->Range = range;
    scroller->Page = page;
  }
  l->Rect.h = float(MaxListHeight);
  l->ClipSubWidgets = true;
}

// Bound first on each item's draw, with the menu as argument; the item is CurrentWidget.
bool TextMenu::ItemHighlight(CallbackArg) {
  BaseWidget* item = CurrentWidget;
  if (!item || !item->MouseOver) return false;
  // Left edge and width come from the list, so the bar also covers the margins beside the item.
  Rct r(DropList->AbsX, item->AbsY, DropList->Rect.w, item->Rect.h + 1);
  DrawSkinRect(r, -1, Rct(0, 0, 1, 1), 0x80FFFFFF, -1, 1, 1);
  return false;
}

// A leading '#' is dropped and the rest shown as it is, a leading digit shows the name unchanged,
// and anything else is a key for GetLocalText: "#Quit" gives "Quit" and "1024x768" stays. A null
// name gives an empty item.
TextWidget* TextMenu::AddItem(const char* name, const char* hintKey, BaseWidget* container) {
  const char* text = "";
  if (name) {
    if (name[0] == '#')
      text = name + 1;
    else if (name[0] >= '0' && name[0] <= '9')
      text = name;
    else
      text = GetLocalText(name);
  }
  auto* item = new TextWidget;
  item->Text = text;
  item->Font = 12;
  item->Align = ItemAlign;
  item->SetHint(hintKey);
  // Measured after Text and Font are set, as both enter the size.
  item->Rect.w = float(item->GetTextWidth());
  item->Rect.h = float(item->GetTextHeight() + 3);
  item->InsertCallback(kWidgetDraw, Callback(this, &TextMenu::ItemHighlight, this));
  if (container) {
    // Layout places only the list's direct children, so an item in a container gets its place
    // here, below the last one.
    if (container->SubWidgets.NValues > 0)
      item->Rect.y = container->SubWidgets.Values[container->SubWidgets.NValues - 1]->Rect.y + item->Rect.h;
    container->AddSubWidget(item);
  } else {
    DropList->AddSubWidget(item);
  }
  Layout();
  return item;
}

// The panel can be passed to AddItem as its container. Layout stacks it by its own Rect.h, which
// is not set here, and overwrites the width.
BaseWidget* TextMenu::AddPanel() {
  auto* panel = new BaseWidget;
  panel->Name = "Panel";
  panel->Rect.w = 10;
  DropList->AddSubWidget(panel);
  return panel;
}

// Bound first on a separator line's draw with the list as argument.
bool TextMenu::SeparatorWidth(CallbackArg list) {
  // Layout stretches the line like an item, to the list's width less 24 with Inset 4; at draw time
  // it is shortened by 4 more.
  if (CurrentWidget) CurrentWidget->Rect.w = reinterpret_cast<BaseWidget*>(list)->Rect.w - 28;
  return false;
}

// Adds three children: a dark line, a light line and a spacer 2 high. Each one counts in the index
// that RemoveItem takes.
void TextMenu::AddSeparator() {
  for (uint32_t colour : {0xFF505050u, 0xFFA0A0A0u}) {
    auto* line = new PanelWidget;
    line->Rect.h = 1;
    line->Color = colour;
    line->InsertCallback(kWidgetDraw, Callback(this, &TextMenu::SeparatorWidth, DropList));
    DropList->AddSubWidget(line);
  }
  auto* spacer = new BaseWidget;
  spacer->Rect = Rct(0, 0, 6, 2);
  DropList->AddSubWidget(spacer);
  Layout();
}

// The item is destroyed, not deleted: RemoveItem may run inside a callback of that very item. It is taken
// out of the layout at once and deleted by the next per-frame pass.
void TextMenu::RemoveItem(int index) {
  if (index < 0 || index >= DropList->SubWidgets.NValues) return;
  DropList->SubWidgets.Values[index]->DestroyTree();
  Layout();
}

// ---------------------------------------------------------------------------------------------------------
// ComboBox

ComboBox::ComboBox() {
  // The TextMenu constructor has already built DropList by now, so the InitFields below only adds
  // the combo box's parts and replaces some menu settings.
  CaptionOverride.SetParent(this);
  InitFields();
}

void ComboBox::InitFields() {
  SelectionVar = nullptr;
  Selected = 0;
  ArrowButton = new FrameWidget;
  // FrameWidget binds its own handlers to the press. They are removed from the button and the
  // display, leaving the press to the menu's OnLeftDown.
  ArrowButton->RemoveCallbacks(513);
  ArrowButton->AddCallback(514, Callback<BaseWidget>(ArrowButton, &BaseWidget::ReleaseLeftButton));
  AddSubWidget(ArrowButton);
  auto* icon = new DrawTexRect;
  icon->SetIcon(-1, 0, 0, 0);
  icon->Color = 0xFFFFFFFF;
  ArrowButton->AddSubWidget(icon);
  ArrowIcon = icon;
  Display = new FrameWidget;
  Display->RemoveCallbacks(513);
  Display->AddCallback(514, Callback<BaseWidget>(Display, &BaseWidget::ReleaseLeftButton));
  Display->HoverColor = 0xFFBBBBBB;
  Display->BackTexture = -2;
  ArrowButton->BackTexture = -2;
  AddSubWidget(Display);
  Display->Rect = Rect;
  Direction = 3;
  ItemAlign = 0;
  FillParent = false;
  OpenOnClick = true;
  ComboFont = 12;
  Cursor = 0;
  AddCallback(kWidgetDraw, Callback(this, &ComboBox::Update));
  // Half the viewport less 50, taken once at setup: a viewport 1000 high allows 450.
  MaxListHeight = int(Viewport().h / 2 - 50);
}

void ComboBox::Reset(void* data) {
  if (auto* w = dynamic_cast<ComboBox*>(AsObject(data))) w->ComboBox::InitFields();
}

void ComboBox::RegisterMembers() {
  if (!BeginRegistration()) return;
  LinkParentClass(this, GetPrototype<TextMenu>());
}

bool ComboBox::Update() {
  // The arrow button is a square at the right: a box of 120 by 20 has a display 100 wide and a
  // button of 20. When nothing is left for the display, both are hidden.
  Display->Rect.Set(0, 0, Rect.w - Rect.h, Rect.h);
  if (Display->Rect.w < 1) {
    Display->Visible = ArrowButton->Visible = false;
    return false;
  }
  Display->Visible = ArrowButton->Visible = true;
  ArrowButton->Rect = Rct(Display->Rect.w, 0, Rect.w - Display->Rect.w, Rect.h);
  ArrowIcon->Rect = Rct(0, 0, Rect.h - 2, Rect.h - 2);
  Display->Font = ComboFont;
  // The outside variable wins, so a value changed by other code shows on the next frame.
  if (SelectionVar && *SelectionVar != Selected) Selected = *SelectionVar;
  if (CaptionOverride.len > 0) {
    if (std::strcmp(Display->Text.c_str(), CaptionOverride.c_str()) != 0) Display->Text = CaptionOverride.c_str();
  } else {
    int index = 0;
    for (int32_t i = 0; i < DropList->SubWidgets.NValues; ++i) {
      auto* t = dynamic_cast<TextWidget*>(DropList->SubWidgets.Values[i]);
      if (!t) continue;
      // Only text items are counted, by the same test as in AddItem, so separators don't shift the
      // numbers. If no item matches, the display keeps its text.
      if (index++ == Selected) {
        if (std::strcmp(Display->Text.c_str(), t->Text.c_str()) != 0) Display->Text = t->Text.c_str();
        break;
      }
    }
  }
  return false;
}

TextWidget* ComboBox::AddItem(const char* name, const char* hintKey) {
  TextWidget* item = TextMenu::AddItem(name, hintKey, nullptr);
  // The new item is already in the list when it is counted, so starting at -1 gives the first one
  // 0.
  int index = -1;
  for (int32_t i = 0; i < DropList->SubWidgets.NValues; ++i)
    if (dynamic_cast<TextWidget*>(DropList->SubWidgets.Values[i])) ++index;
  item->Font = ComboFont;
  item->AddCallback(514, Callback<ComboBox>(this, &ComboBox::Select, index));
  // An item whose text starts with '[' is hidden but keeps its number, so the items after it
  // aren't renumbered.
  if (item->Text.c_str()[0] == '[') item->Visible = false;
  return item;
}

float ComboBox::FittingWidth() {
  int widest = 0;
  for (int32_t i = 0; i < DropList->SubWidgets.NValues; ++i) {
    auto* t = dynamic_cast<TextWidget*>(DropList->SubWidgets.Values[i]);
    if (!t || !t->Visible) continue;
    SetCurrentFont(uint8_t(ComboFont));
    widest = std::max(widest, GetUnicodeTextWidth(t->Text.c_str()));
  }
  SetCurrentFont(8);
  // The display centres its text, which keeps a pixel free on either side.
  return float(widest + 2) + Rect.h;
}

// The variable is written before the callbacks run, so that they read the new choice; left at the
// old value, it would also make Update undo the selection.
bool ComboBox::Select(CallbackArg index) {
  Selected = int32_t(index);
  if (SelectionVar) *SelectionVar = Selected;
  DropList->Visible = false;
  RunCallbacks(kWidgetChanged);
  LeftButtonDown = false;
  return true;
}
