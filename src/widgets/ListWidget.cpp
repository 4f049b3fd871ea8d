/*
 * Implements a panel, a list of text labels on it and a drop-down chooser built around that list.
 * The list positions and colours its labels each time it renders, and hit tests use the rectangles
 * left by the last layout. A click stores the item's text in the list and then fires ItemPicked,
 * which the chooser answers by copying the text to itself and closing. The chooser's DropActive
 * flag decides whether its list is visible.
 */
#include "widgets/ListWidget.h"

#include "math/rsDraw.h"
#include "math/TextOutput.h"

void ScrollBox::Render() {
  rsPanel(GetScreenRect(), 0.0f, 0xFFFFFFFF, BgColor, 0xFF848284);
  rsFlushPoly2D(true);
}

ListWidget::~ListWidget() {
  // Unlinked first, so that the labels do not look for a parent that is going away.
  for (auto& item : items_) UnlinkChild(item.get());
}

void ListWidget::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("ListWidget", this);
}

void ListWidget::AddItem(const char* text) {
  const float L = Left, T = Top, W = Width;
  float H = Height;
  // An empty list starts at y = 2 with height 13. With AutoHeight the first item makes the list 2
  // + 13 + 2 = 17 high, and the second, at y = 15, makes it 30.
  float y = 2, h = 13;
  for (Widget* c : Children) {
    h = c->Height;
    y += h;
  }
  if (AutoHeight) H = y + h + 2;
  auto label = std::make_unique<Label>();
  label->SetExt(0, y, W, h);
  label->SetFlag(WF_DRAGGABLE, false);
  label->SetText(text ? text : "");
  // The child list holds a plain pointer while items_ owns the label; moving the unique_ptr does
  // not move the label, so the pointer stays valid.
  LinkChild(label.get());
  items_.push_back(std::move(label));
  SetExt(L, T, W, H);
}

int32_t ListWidget::ItemAt(int x, int y) const {
  for (size_t i = 0; i < Children.size(); ++i) {
    const Widget* c = Children[i];
    // Edges count as inside, so a point on the line shared by two items belongs to the upper one,
    // which is found first.
    if (float(x) >= c->Left && float(x) <= c->Left + c->Width && float(y) >= c->Top && float(y) <= c->Top + c->Height)
      return int32_t(i);
  }
  return -1;
}

void ListWidget::Render() {
  Rct r = GetScreenRect();
  FlushText();
  rsFlush(true);
  rsInnerPanel(r, 0.0f, BgColor);
  float y = 2;
  for (size_t i = 0; i < Children.size(); ++i) {
    Widget* item = Children[i];
    // Selected is -1 while nothing is chosen; the cast keeps the comparison signed, and no index
    // equals it.
    const bool sel = int32_t(i) == Selected;
    item->TextColor = sel ? SelTextColor : TextColor;
    item->BgColor = sel ? SelBgColor : BgColor;
    // Heights are cut to whole pixels, so 14.6 becomes 14 and the items below stay on whole pixels
    // too.
    float h = float(int(item->Height));
    item->SetExt(2, y, r.w - 4, h);
    y += h;
  }
  rsFlush(true);
  FlushText();
}

bool ListWidget::OnMouseMove(int x, int y, int) {
  int32_t i = ItemAt(x, y);
  // Moving off the items keeps the last highlight.
  if (i != -1) Selected = i;
  return false;
}

bool ListWidget::OnLButtonDown(int x, int y) {
  int32_t i = ItemAt(x, y);
  if (i == -1) return false;
  Selected = i;
  // The text is stored before the signals fire, because ComboWidget::OnItemPicked reads it from
  // the list.
  StoreText(Children[size_t(i)]->GetText());
  TextChanged.Fire();
  ItemPicked.Fire();
  return true;
}

void FileBrowser::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetClass("FileBrowser", this);
}

ComboWidget::ComboWidget() {
  Thumb.SetName("Thumb");
  Thumb.SpritePack = "Scripts\\kestrune_interface";
  Thumb.SpriteID = 6;
  DropList.SetName("DropList");
  DropList.AutoHeight = true;
  Selection.SetName("Selection");
  AppendChild(&Thumb);
  AppendChild(&DropList);
  AppendChild(&Selection);
  DropList.SetFlag(WF_RESERVED, false);
  Selection.SetFlag(WF_RESERVED, false);
  // The button toggles the list, a picked item closes it through OnItemPicked, and losing the
  // focus closes it as well.
  Thumb.Pressed.Connect(MakeSlot(this, &ComboWidget::ToggleDrop));
  DropList.ItemPicked.Connect(MakeSlot(this, &ComboWidget::OnItemPicked));
  FocusLost.Connect(MakeSlot(this, &ComboWidget::CloseDrop));
}

void ComboWidget::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("ComboWidget", this);
  map->AddFloatField("ThumbWidth", &ThumbWidth);
  map->AddBoolField("DropActive", &DropActive);
}

void ComboWidget::AddItem(const char* text) { DropList.AddItem(text); }

void ComboWidget::ToggleDrop() {
  DropActive = !DropActive;
  // The chooser takes the focus so that a later FocusLost can close the list.
  SetFocus(true);
}

void ComboWidget::CloseDrop() { DropActive = false; }

void ComboWidget::OnItemPicked() {
  // The new text is in place before TextChanged fires, so handlers read the picked item; the list
  // closes after them.
  StoreText(DropList.GetText());
  TextChanged.Fire();
  CloseDrop();
}

bool ComboWidget::OnLButtonDown(int x, int y) {
  // A press outside closes the list but is reported as not handled, so it can still serve another
  // widget.
  if (!HitTest(float(x), float(y))) {
    CloseDrop();
    return false;
  }
  SetFocus(true);
  ToggleDrop();
  return true;
}

void ComboWidget::Render() {
  DropList.SetFlag(WF_VISIBLE, DropActive);
  // The label gets what the button leaves, in whole pixels: a width of 100 with ThumbWidth 13
  // gives 87, which is also where the button starts.
  const float w = float(int(Width - ThumbWidth));
  const float h = float(int(Height));
  Thumb.SetExt(w, 0, ThumbWidth, h);
  Selection.SetExt(0, 0, w, Height);
  // The list starts one pixel above the lower edge, overlapping it, and keeps the height that
  // AddItem gave it.
  Rct list(0, h - 1, Width, DropList.Height);
  DropList.SetExt(list.x, list.y, list.w, list.h);
  Selection.SetFlag(WF_ENABLED, IsEnabled());
  Thumb.SetFlag(WF_VISIBLE, IsEnabled());
  // The label is refreshed from Text on every frame, so a Text set from elsewhere shows without
  // any connection.
  Selection.StoreText(Text.c_str());
  Selection.TextChanged.Fire();
}
