// Popup menus and frames: a hidden FrameWidget owned by the widget that was right-clicked, shown at the
// cursor on the right-button release, closed by a click on an item or once cursor and popup have been apart
// for PopupCloseDelay. Frames the user may keep open get a pin button; pinned frames are never closed
// automatically and take their saved position from the shell.
#include <algorithm>

#include "app_services/ShellFunctions.h"
#include "math/IRenderSystem.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "platform/win/Time.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextWidget.h"

FrameWidget* BaseWidget::CreatePopupMenu() {
  auto* popup = new FrameWidget;
  popup->Visible = false;
  popup->BackTexture = -3;
  AddSubWidget(popup);
  popup->Rect = Rct(0, 0, 0, 0);
  AddCallback(517, Callback<BaseWidget>(this, &BaseWidget::OpenPopupAtCursor, popup));
  AddCallback(516, Callback<BaseWidget>(this, &BaseWidget::ReleaseRightButton));
  popup->AddCallback(kWidgetDraw, Callback<BaseWidget>(this, &BaseWidget::PopupAutoClose, popup));
  popup->AddCallback(514, Callback<BaseWidget>(popup, &BaseWidget::CloseCurrentPopup));
  return popup;
}

bool BaseWidget::OpenPopupAtCursor(CallbackArg widget) {
  auto* popup = reinterpret_cast<BaseWidget*>(widget);
  POINT p;
  if (!GetCursorClientPos(&p)) return true;
  float x = float(p.x) - popup->Rect.w / 2, y = float(p.y) - popup->Rect.h / 2;
  const Rct v = WidgetViewport();
  x = std::max(x, 0.0f);
  x = std::min(x, v.w - popup->Rect.w);
  y = std::max(y, 0.0f);
  y = std::min(y, v.h - popup->Rect.h);
  popup->FloatX = x;
  popup->FloatY = y;
  popup->Visible = true;
  popup->MouseOver = true;
  popup->OverTime = platform::GetTickCount();
  popup->Floating = true;
  popup->AbsX = x;
  popup->AbsY = y;
  popup->OnTop = true;
  popup->Modal = true;
  return true;
}

// Run on the popup's draw with the owner as target; the popup is CurrentWidget.
bool BaseWidget::PopupAutoClose(CallbackArg widget) {
  auto* argument = reinterpret_cast<BaseWidget*>(widget);
  BaseWidget* popup = CurrentWidget;
  if (!popup || LeftButtonDown) return false;
  if ((!popup->Visible && !popup->Floating) || popup->MouseOver || IsHoveredTree(this) || argument->MouseOver)
    return false;
  const uint32_t now = platform::GetTickCount();
  if (now - argument->OverTime <= PopupCloseDelay) return false;
  if (popup->Pinned) return false;
  if (now - popup->OverTime <= PopupCloseDelay) return false;
  popup->Visible = false;
  popup->Floating = false;
  return false;
}

bool BaseWidget::CloseCurrentPopupOnEscape() {
  BaseWidget* popup = CurrentWidget;
  if (CurrentKey != VK_ESCAPE || !popup || !popup->Visible || popup->Pinned) return false;
  return CloseCurrentPopup();
}

bool BaseWidget::CloseCurrentPopup() {
  BaseWidget* popup = CurrentWidget;
  if (popup && !popup->Pinned) {
    popup->MouseOver = false;
    popup->Floating = false;
    popup->Visible = false;
  }
  return true;
}

namespace {
// A separator is a one-pixel pushed frame; the skin draws a frame's border centred on its edges, so the
// bar reaches this far above and below the separator's rectangle: it gets that much room on both sides
// instead of covering the items next to it.
constexpr float kSeparatorRoom = 7;

bool IsSeparator(const BaseWidget* w) {
  const auto* f = dynamic_cast<const FrameWidget*>(w);
  return f && f->Text.len == 0 && f->PushedLook;
}
}  // namespace

FrameWidget* FrameWidget::AddMenuItem(FrameWidget* popup, const char* text, const char* hintKey) {
  float y = 4;
  for (int32_t i = 0; i < popup->SubWidgets.NValues; ++i) {
    const BaseWidget* w = popup->SubWidgets.Values[i];
    y = std::max(y, w->Rect.y + w->Rect.h + (IsSeparator(w) ? kSeparatorRoom : 0));
  }
  auto* item = new FrameWidget;
  item->Color = 0x00FFFFFF;
  item->HoverColor = 0x40FFFFFF;
  item->Font = 12;
  item->Align = 0;
  item->Text = text ? text : "";
  item->SetHint(hintKey);
  float width = float(item->GetTextWidth() + 16);
  float height = float(item->GetTextHeight() + 4);
  if (item->Text.len == 0) {
    height = 1;
    item->Color = item->HoverColor = 0xFF808080;
    item->PushedLook = true;
    y += kSeparatorRoom;
  }
  item->Rect = Rct(8, y, width, height);
  popup->AddSubWidget(item);
  popup->Rect.h = y + height + (IsSeparator(item) ? kSeparatorRoom : 4);
  popup->Rect.w = std::max(popup->Rect.w, 16 + width);
  for (int32_t i = 0; i < popup->SubWidgets.NValues; ++i) popup->SubWidgets.Values[i]->Rect.w = popup->Rect.w - 16;
  return item;
}

bool BaseWidget::TogglePinned(CallbackArg frame) {
  auto* f = reinterpret_cast<BaseWidget*>(frame);
  f->Pinned = !f->Pinned;
  return true;
}

void* FrameWidget::AddPinButton(FrameWidget* frame, int right, int top) {
  auto* pin = new DrawTexRect("2knopki.dds", 0, 2, 1);
  pin->Rect = Rct(frame->Rect.w - 16 - float(right), float(top), 16, 16);
  pin->Cursor = 10;
  pin->Color = 0xFFFFFFFF;
  pin->AddCallback(kWidgetDraw, Callback<FrameWidget>(frame, &FrameWidget::DrawPinButton, frame, right, top));
  pin->AddCallback(514, Callback<BaseWidget>(pin, &BaseWidget::TogglePinned, frame));
  frame->AddSubWidget(pin);
  static SavedWindowPos saved;
  if (frame->Name.len == 0 || !WidgetShell().FindWindowPos || !WidgetShell().FindWindowPos(frame->Name.c_str(), &saved))
    return nullptr;
  frame->Rect.x = saved.x;
  frame->Rect.y = saved.y;
  frame->FloatX = saved.floatX;
  frame->FloatY = saved.floatY;
  frame->Pinned = saved.pinned;
  frame->Floating = saved.floating;
  if (frame->Pinned) frame->Visible = true;
  if (saved.hasSize) {
    frame->Rect.w = saved.width;
    frame->Rect.h = saved.height;
  }
  return &saved;
}

// Bound on the pin button with the frame as target; the button is CurrentWidget.
bool FrameWidget::DrawPinButton(CallbackArg frame, CallbackArg right, CallbackArg top) {
  auto* f = reinterpret_cast<FrameWidget*>(frame);
  auto* pin = dynamic_cast<DrawTexRect*>(CurrentWidget);
  if (!pin) return false;
  pin->Rect = Rct(f->Rect.w - 16 - float(right), float(top), 16, 16);
  pin->SetIcon(pin->Textures[0], f->Pinned ? 1 : 0, 2, 1);
  pin->uv.x += 0.015625f;
  pin->uv.y += 0.03125f;
  if (pin->MouseOver) {
    rsRect(Rct(pin->AbsX + 1, pin->AbsY + 1, pin->Rect.w - 2, pin->Rect.h - 2), 0, 0x60FFFFFF);
    rsFlush(true);
  }
  return false;
}
