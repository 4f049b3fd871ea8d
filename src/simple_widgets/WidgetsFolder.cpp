/*
 * Expands and collapses a group of child widgets under a header. SetOpen shifts and shows or hides
 * the children, then moves the siblings below and resizes the parent by the body's height; Draw
 * sizes the frame from the children's current positions. Both rely on BoxHeight, the closed
 * height, taken from Rect.h by whichever runs first.
 */
#include "simple_widgets/WidgetsFolder.h"

#include <algorithm>

#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SkinRect.h"

WidgetsFolder::WidgetsFolder() { InitFields(); }

void WidgetsFolder::InitFields() {
  LayoutParent = nullptr;
  Open = false;
  KeepLayout = false;
  Border = 4;
  Color = WidgetShell().InterfaceColor;
  Cursor = 3;
  AddCallback(kWidgetDraw, Callback(this, &WidgetsFolder::Draw));
  AddCallback(kWidgetDraw, Callback<TextWidget>(this, &TextWidget::Draw));
  AddCallback(514, Callback(this, &WidgetsFolder::Toggle));
  AddCallback(513, Callback<BaseWidget>(this, &BaseWidget::ReleaseLeftButton));
  AddCallback(513, Callback<BaseWidget>(this, &BaseWidget::ReleaseRightButton));
}

void WidgetsFolder::Reset(void* data) {
  if (auto* w = dynamic_cast<WidgetsFolder*>(AsObject(data))) w->WidgetsFolder::InitFields();
}

void WidgetsFolder::RegisterMembers() {
  if (!BeginRegistration()) return;
  LinkParentClass(this, GetPrototype<TextWidget>());
}

void WidgetsFolder::SetOpen(bool open) {
  // Repeating the current state must change nothing, since the offsets below are added to present
  // positions and heights.
  if (Open == open) return;
  Open = open;
  if (BoxHeight == 0) BoxHeight = Rect.h;
  const float h = BoxHeight;
  int c = 0;
  for (int32_t i = 0; i < SubWidgets.NValues; ++i) {
    BaseWidget* s = SubWidgets.Values[i];
    if (s->LayoutExempt) continue;
    s->Visible = open;
    // Child positions count from the body's top while closed and from the folder's top while open;
    // c is measured in open coordinates either way.
    if (open) s->Rect.y += h;
    c = std::max(c, int(s->Rect.y + s->Rect.h));
    if (!open) s->Rect.y -= h;
  }
  // Body height: with h 20, Border 4 and the lowest child ending at 70, g is 54 and the open
  // folder is 74 high.
  const int g = c - int(h) + Border;
  // The bottom edge before Rect.h changes, which decides the siblings that move.
  const int l = int(Rect.y + Rect.h);
  BaseWidget* p = LayoutParent ? LayoutParent : GetParentWidget();
  if (!KeepLayout && p) {
    const int delta = open ? g : -g;
    for (int32_t i = 0; i < p->SubWidgets.NValues; ++i) {
      BaseWidget* s = p->SubWidgets.Values[i];
      if (s->LayoutExempt || s == this) continue;
      if (int(s->Rect.y) > l) s->Rect.y += float(delta);
    }
    p->Rect.h += float(delta);
    p->MinHeight += delta;
    p->MaxHeight += delta;
  }
  Rect.h = open ? float(g) + h : h;
}

bool WidgetsFolder::Toggle() {
  SetOpen(!Open);
  return true;
}

bool WidgetsFolder::Draw() {
  if (BoxHeight == 0) BoxHeight = Rect.h;
  float bottom = BoxHeight;
  if (Open) {
    bottom = BoxHeight;
    for (int32_t i = 0; i < SubWidgets.NValues; ++i) {
      BaseWidget* s = SubWidgets.Values[i];
      if (!s->LayoutExempt) bottom = std::max(bottom, s->Rect.y + s->Rect.h);
    }
    bottom += float(Border);
  } else {
    // Repeated at every draw, so a child shown while the folder is closed gets hidden again.
    for (int32_t i = 0; i < SubWidgets.NValues; ++i)
      if (!SubWidgets.Values[i]->LayoutExempt) SubWidgets.Values[i]->Visible = false;
  }
  Rct header(AbsX, AbsY, Rect.w, bottom);
  DrawSkinRect(header, -1, Rct(0, 0, 1, 1), Color, -2, 1, 1);
  if (Open) {
    Rct body(AbsX + float(Border), AbsY + BoxHeight, Rect.w - 2 * float(Border), bottom - float(Border) - BoxHeight);
    DrawSkinRect(body, -2, Rct(0, 0, 1, 1), Color, -1, 1, 1);
  }
  const int state = Open ? 1 : 0;
  DrawSmallIconCell(Rct(AbsX, AbsY, BoxHeight, BoxHeight), state, 0xFFFFFFFF);
  DrawSmallIconCell(Rct(AbsX + Rect.w - BoxHeight, AbsY, BoxHeight, BoxHeight), state, 0xFFFFFFFF);
  return false;
}
