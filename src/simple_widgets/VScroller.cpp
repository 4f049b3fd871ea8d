/*
 * Runs the scroll bar and ties it to the widget whose content it moves. GetParts gives both
 * drawing and presses the same rectangles, so what is seen is what is hit. A press sets DragState;
 * mouse moves then drag the thumb and hover ticks repeat the arrows, until Draw finds the button
 * up. User input ends in Changed, which makes ScrollerMoveContent shift the owner's sub-widgets.
 * On the owner's next draw ScrollerFollowContent reads range and position back from where those
 * widgets stand, so their places are the lasting state.
 */
#include "simple_widgets/VScroller.h"

#include <algorithm>

#include "app_services/MainWindowUtils.h"
#include "math/IRenderSystem.h"
#include "math/rsDraw.h"
#include "platform/win/Time.h"
#include "simple_widgets/SkinRect.h"

VScroller::VScroller() { InitFields(); }

void VScroller::InitFields() {
  Position = 0;
  Range = 100;
  Page = 50;
  Step = 1;
  DragState = 0;
  AddCallback(kWidgetDraw, Callback(this, &VScroller::Draw));
  // The numbers are window messages, passed on unchanged by the message hook: 512 mouse move, 513
  // left press, 514 left release, 522 wheel.
  AddCallback(513, Callback(this, &VScroller::OnLeftDown));
  AddCallback(514, Callback<BaseWidget>(this, &BaseWidget::ReleaseLeftButton));
  AddCallback(522, Callback(this, &VScroller::OnWheel));
  AddCallback(512, Callback(this, &VScroller::OnMouseMove));
  // Called from drawing while the cursor is over the scroller, which gives a held arrow its repeat
  // without a timer.
  AddCallback(kWidgetHovered, Callback(this, &VScroller::OnHoverTick));
}

void VScroller::Reset(void* data) {
  // Works on the object in data, not on this one; an object of another class is left alone.
  if (auto* w = dynamic_cast<VScroller*>(AsObject(data))) w->VScroller::InitFields();
}

void VScroller::RegisterMembers() {
  if (!BeginRegistration()) return;
  LinkParentClass(this, GetPrototype<BaseWidget>());
}

void VScroller::Changed() { RunCallbacks(kWidgetChanged); }

// The thumb's place divides by range + page; an empty scroller (both 0) has no thumb and a zero track.
void VScroller::GetParts(Rct* up, Rct* thumb, Rct* down) {
  const float w = Rect.w, h = Rect.h, X = AbsX, Y = AbsY;
  // Arrows are as high as the bar is wide, but at most half its height. A 15 by 200 bar has a = 15
  // and t = 170; with Range 100 and Page 50 the thumb is 56.7 high, and at Position 100 it ends at
  // 185, where the down arrow's area begins.
  const float a = std::min(w, h / 2), t = h - 2 * a;
  const float total = Range + Page;
  *up = Rct(X + 1, Y + 1, w - 2, a - 1);
  if (total > 0)
    *thumb = Rct(X + 1, Y + a + Position * t / total, w - 2, t * Page / total);
  else
    *thumb = Rct(X + 1, Y + a, w - 2, 0);
  *down = Rct(X + 1, Y + h - a, w - 2, a - 1);
}

bool VScroller::Draw() {
  // The owner's draw callback runs before this and may have shrunk Range, so Position is brought
  // back inside before the thumb is placed.
  if (Position < 0) Position = 0;
  if (Position > Range) Position = Range;
  Rct up, thumb, down;
  GetParts(&up, &thumb, &down);
  const float mx = float(MouseX), my = float(MouseY);
  const uint32_t hover = ScaleColor(Color, 384);
  Rct whole(AbsX, AbsY, Rect.w, Rect.h);
  DrawSkinRect(whole, -2, Rct(0, 0, 1, 1), Color, -1, 1, 1);
  auto partColour = [&](const Rct& r) {
    // With nothing to scroll, the mask leaves only the top alpha bit: a solid 0xFF becomes 0x80,
    // and hovering changes nothing.
    if (Range <= 0) return Color & 0x80FFFFFF;
    return r.PtIn(mx, my) ? hover : Color;
  };
  Rct u = up, d = down;
  DrawSkinRect(u, -1, Rct(0, 0, 1, 1), partColour(up), -1, 1, 1);
  DrawSkinRect(d, -1, Rct(0, 0, 1, 1), partColour(down), -1, 1, 1);
  if (thumb.h > 0 && Range > 0) {
    Rct t = thumb;
    DrawSkinRect(t, -1, Rct(0, 0, 1, 1), partColour(thumb), -1, 1, 1);
  }
  if (IRS) {
    // Shared by all scrollers and looked up once; -2 means not yet.
    static int arrows = -2, shader = -2;
    if (arrows == -2) arrows = IRS->GetTextureID("smallicons.dds");
    if (shader == -2) shader = IRS->GetShaderID("hud2mod");
    Rct a1(up.x + 1, up.y + 1, up.w - 3, up.h - 2), a2(down.x + 1, down.y + 1, down.w - 3, down.h - 2);
    rsSetShader(shader);
    rsSetTexture(arrows, 0);
    // The left half of the texture is the up arrow, the right half the down arrow.
    rsRect(a1, Rct(0, 0, 0.5f, 1), 0, 0xFFFFFFFF);
    rsRect(a2, Rct(0.5f, 0, 0.5f, 1), 0, 0xFFFFFFFF);
    rsFlush(true);
    rsRestoreShader();
  }
  // A drag ends by the button's state, so it also ends when the release went to another widget.
  // The capture must go with it, or the scroller would go on counting as hit wherever the cursor
  // is.
  if (!LeftButtonDown) DragState = 0;
  if (DragState == 0) MouseCapture = false;
  return false;
}

bool VScroller::OnLeftDown() {
  Rct up, thumb, down;
  GetParts(&up, &thumb, &down);
  const float mx = float(MouseX), my = float(MouseY);
  if (up.PtIn(mx, my)) DragState = 1;
  if (down.PtIn(mx, my)) DragState = 3;
  if (thumb.PtIn(mx, my) && thumb.h > 0) {
    DragState = 2;
    // Keeps the scroller in the hit list when the cursor leaves it, so the drag goes on receiving
    // moves.
    MouseCapture = true;
  }
  if (DragState != 0) {
    // An arrow press moves nothing by itself: the first step comes from OnHoverTick, more than 50
    // ms later.
    LastRepeatTime = platform::GetTickCount();
    LastCursorY = MouseY;
    return true;
  }
  if (Range <= 0) return true;
  if (my > up.y + up.h && my < thumb.y) {
    // A press on the track moves a page less one step, so a strip of the old view stays visible:
    // Page 200 and Step 16 move 184.
    Position = std::max(0.0f, Position - (Page - Step));
    Changed();
  } else if (my > thumb.y + thumb.h && my < down.y) {
    Position = std::min(Range, Position + (Page - Step));
    Changed();
  }
  return true;
}

bool VScroller::OnMouseMove() {
  if (DragState != 2 || MouseY == LastCursorY) return false;
  const float track = Rect.h - 2 * std::min(Rect.w, Rect.h / 2);
  if (track > 0) {
    // The inverse of the thumb placement in GetParts: with a track of 170 and Range + Page 150, 17
    // pixels move Position by 15.
    Position += float(MouseY - LastCursorY) * (Range + Page) / track;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    Position = std::clamp(Position, 0.0f, std::max(Range, 0.0f));
  }
  LastCursorY = MouseY;
  Changed();
  return false;
}

bool VScroller::OnHoverTick() {
  if (DragState == 0) return true;
  const uint32_t now = platform::GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps round to 0.
  if (now - LastRepeatTime <= 50) return true;
  if (DragState == 1) Position = std::max(0.0f, Position - Step);
  if (DragState == 3) Position = std::min(Range, Position + Step);
  LastRepeatTime = now;
  Changed();
  return true;
}

bool VScroller::OnWheel() {
  // One wheel notch is 120, so a notch away from the user with Step 16 lowers Position by 16.
  Position -= float(WheelDelta) * Step / 120.0f;
  Position = std::clamp(Position, 0.0f, std::max(Range, 0.0f));
  // The delta is used up here, so another handler of the same message would add nothing.
  WheelDelta = 0;
  Changed();
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Attaching a scroller to an owner

namespace {

// Top and bottom of the owner's visible, counted sub-widgets other than the scroller; false when none.
bool ContentSpan(BaseWidget* owner, VScroller* scroller, float* top, float* bottom) {
  // With no content the outputs stay untouched; both callers set them to 0 first.
  bool any = false;
  for (int32_t i = 0; i < owner->SubWidgets.NValues; ++i) {
    BaseWidget* s = owner->SubWidgets.Values[i];
    if (!s->Visible || s->LayoutExempt || s == scroller) continue;
    if (!any) {
      *top = s->Rect.y;
      *bottom = s->Rect.y + s->Rect.h;
      any = true;
    } else {
      *top = std::min(*top, s->Rect.y);
      *bottom = std::max(*bottom, s->Rect.y + s->Rect.h);
    }
  }
  return any;
}

}  // namespace

VScroller* BaseWidget::AddVScroller() {
  // Without clipping, content scrolled past the edges would be drawn outside the owner.
  ClipSubWidgets = true;
  auto* s = new VScroller;
  s->Rect = Rct(Rect.w - 15 - rMargin - lMargin, 0, 15, Rect.h - tMargin - bMargin - 1);
  s->Step = 16;
  AddSubWidget(s);
  // Owner and scroller are handed to each other's callbacks as bare pointers, so each must live as
  // long as the other can still call it.
  AddCallback(kWidgetDraw, Callback<BaseWidget>(this, &BaseWidget::ScrollerFollowContent, s));
  // Lets the wheel scroll while the cursor is over the owner's content too.
  AddCallback(522, Callback(s, &VScroller::OnWheel));
  s->AddCallback(kWidgetChanged, Callback<BaseWidget>(s, &BaseWidget::ScrollerMoveContent, this));
  // Applies Position 0 at once: the topmost widget moves to y 0.
  s->Changed();
  return s;
}

// On the owner's draw: the scroller's range and position follow the content.
bool BaseWidget::ScrollerFollowContent(CallbackArg scroller) {
  auto* s = reinterpret_cast<VScroller*>(scroller);
  float top = 0, bottom = 0;
  ContentSpan(this, s, &top, &bottom);
  if (s->GetParentWidget()) s->Rect.x = Rect.w - 15 - rMargin;
  // Content 500 high in an owner 200 high with margins of 5 and 5 gives 310; content that fits
  // gives 0.
  s->Range = std::max(0.0f, (bottom - top) - Rect.h + tMargin + bMargin);
  // A topmost widget at -40 means 40 scrolled; one below the origin counts as 0.
  s->Position = std::max(0.0f, -top);
  s->Page = Rect.h;
  return false;
}

// On the scroller's change, with the owner as argument: the topmost content widget moves to -position.
bool BaseWidget::ScrollerMoveContent(CallbackArg owner) {
  auto* o = reinterpret_cast<BaseWidget*>(owner);
  auto* s = dynamic_cast<VScroller*>(this);
  float top = 0, bottom = 0;
  if (!s || !ContentSpan(o, s, &top, &bottom)) return false;
  for (int32_t i = 0; i < o->SubWidgets.NValues; ++i) {
    BaseWidget* w = o->SubWidgets.Values[i];
    if (!w->Visible || w->LayoutExempt || w == s) continue;
    // All move by the same amount, so their spacing is kept. With top -40 and Position 56 each
    // moves up 16, which puts the topmost at -56; top is measured before the loop and must not be
    // taken anew inside it.
    w->Rect.y -= s->Position + top;
  }
  return false;
}
