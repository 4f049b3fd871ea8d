// Drag handles and resizing, built from widgets and callbacks: a full-screen catcher (20000 pixels wide,
// layout-exempt) sees every mouse move; a grip over a resizable panel grabs its left, right and bottom
// bands of ResizeBorder pixels. Moves keep the panel inside WidgetScreenRect and out of KeepOutRect; a
// release over the handle or grip saves the options (the shell remembers panel positions).
#include "app_services/ShellFunctions.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextWidget.h"

BaseWidget* DragWidget = nullptr;
POINT DragStart;
BaseWidget* ResizeWidget = nullptr;
int ResizeEdges = 0;
POINT ResizeStart;
Rct KeepOutRect;
// Indexed by the EdgeMask bits and giving an index of the widget cursor table: 2 is the horizontal
// arrow, 3 the vertical one, 4 and 5 the diagonals for the bottom left (mask 5) and bottom right
// (mask 6) corners. -1 stands for no edge.
const int EdgeCursors[8] = {-1, 2, 2, 2, 3, 4, 5, 3};

namespace {

bool LeftButtonPressedNow() { return platform::GetKeyState(VK_LBUTTON) < 0; }

BaseWidget* MakeCatcher() {
  auto* c = new BaseWidget;
  // Starts 10000 pixels left of and above its parent and reaches as far to the other side, so
  // moves arrive wherever the panel stands.
  c->Rect = Rct(-10000, -10000, 20000, 20000);
  c->LayoutExempt = true;
  return c;
}

void SaveOptions() {
  if (WidgetShell().SaveOptions) WidgetShell().SaveOptions();
}

// Confines the widget's absolute position to the screen area and moves Rect.x, Rect.y by the same amount.
void ConfineMoved(BaseWidget* w) {
  // Example: an AbsX of -12 confined to 0 adds 12 to Rect.x, so both positions stay in agreement.
  const float x = w->AbsX, y = w->AbsY;
  ConfineWidgetToScreen(w);
  w->Rect.x -= x - w->AbsX;
  w->Rect.y -= y - w->AbsY;
}

// Bit 1 is the left band, 2 the right, 4 the bottom. Corners combine, so bottom right is 6, and a
// panel narrower than two bands can give left and right together.
int EdgeMask(int px, int py, const Rct& r) {
  int edges = 0;
  const float b = float(ResizeBorder);
  if (r.x <= px && px <= r.x + b) edges |= 1;
  if (r.x + r.w - b <= px && px <= r.x + r.w) edges |= 2;
  if (r.y + r.h - b <= py && py <= r.y + r.h) edges |= 4;
  return edges;
}

}  // namespace

void AvoidKeepOutRect(BaseWidget* w) {
  Rct r(w->Floating ? w->FloatX : w->AbsX, w->Floating ? w->FloatY : w->AbsY, w->Rect.w, w->Rect.h);
  const Rct& k = KeepOutRect;
  if (!r.IsOutside(k) && !k.IsOutside(r)) {
    // dx is the shift left that clears the area's left edge, dy the shift down that clears its
    // bottom; the smaller one is taken, and down on a tie. A widget overlapping by 50 across and
    // 30 down moves down 30.
    const int dx = int(r.x + r.w - k.x), dy = int(k.y + k.h - r.y);
    if (dx > 0 && dy > 0) {
      if (dx < dy)
        r.x -= float(dx);
      else
        r.y += float(dy);
    }
  }
  if (w->Floating) {
    w->FloatX = r.x;
    w->FloatY = r.y;
  } else {
    w->AbsX = r.x;
    w->AbsY = r.y;
  }
}

// The numbers are the Windows mouse messages: 513 left button down, 512 move, 514 left button up.
// Press and release share DragGrab, where a null target means release. The moves go to the
// catcher, so the drag goes on when the cursor outruns the handle.
void FrameWidget::MakeDragHandle(BaseWidget* target) {
  Cursor = 1;
  BaseWidget* catcher = MakeCatcher();
  AddSubWidget(catcher);
  AddCallback(513, Callback<BaseWidget>(this, &BaseWidget::DragGrab, target));
  catcher->AddCallback(512, Callback<BaseWidget>(catcher, &BaseWidget::DragMove, target));
  AddCallback(514, Callback<BaseWidget>(this, &BaseWidget::DragGrab, nullptr));
}

bool BaseWidget::DragGrab(CallbackArg widget) {
  // Stored before the test, so the release's null also ends the drag.
  DragWidget = reinterpret_cast<BaseWidget*>(widget);
  GetCursorClientPos(&DragStart);
  if (DragWidget) return false;
  SaveOptions();
  return true;
}

bool BaseWidget::DragMove(CallbackArg widget) {
  auto* w = reinterpret_cast<BaseWidget*>(widget);
  // Each handle has its own catcher and they all may see the move; only the one whose target was
  // grabbed goes on.
  if (DragWidget != w || !w) return false;
  // A release away from the handle does not reach its callback, so the button is polled here. A
  // drag that ends this way saves no options.
  if (!LeftButtonPressedNow()) {
    DragWidget = nullptr;
    return false;
  }
  POINT p;
  GetCursorClientPos(&p);
  const float dx = float(p.x - DragStart.x), dy = float(p.y - DragStart.y);
  if (w->Floating) {
    w->FloatX += dx;
    w->FloatY += dy;
  } else {
    w->Rect.x += dx;
    w->Rect.y += dy;
  }
  // The absolute position is moved by hand because the two corrections below work on it before any
  // new layout.
  w->AbsX += dx;
  w->AbsY += dy;
  ConfineMoved(w);
  AvoidKeepOutRect(w);
  // Each move is measured from the previous one, so the start point has to advance with it.
  DragStart = p;
  return false;
}

void BaseWidget::MakeResizable(int minWidth, int maxWidth, int minHeight, int maxHeight) {
  auto* grip = new BaseWidget;
  grip->Rect = Rct(0, 0, Rect.w, Rect.h);
  grip->LayoutExempt = true;
  AddSubWidget(grip);
  BaseWidget* catcher = MakeCatcher();
  AddSubWidget(catcher);
  grip->AddCallback(513, Callback<BaseWidget>(grip, &BaseWidget::ResizeGrab, this));
  // A null argument makes ResizeMove only choose the hover cursor; the catcher passes the panel
  // and does the resizing.
  grip->AddCallback(512, Callback<BaseWidget>(grip, &BaseWidget::ResizeMove, nullptr));
  grip->AddCallback(514, Callback<BaseWidget>(grip, &BaseWidget::ResizeGrab, nullptr));
  catcher->AddCallback(512, Callback<BaseWidget>(catcher, &BaseWidget::ResizeMove, this));
  // Both run at each draw of the panel and keep the grip as large as the panel, so its bands stay
  // on the edges after a resize.
  AddCallback(kWidgetDraw, Callback<BaseWidget>(grip, &BaseWidget::MatchCurrentWidth, grip, 0));
  AddCallback(kWidgetDraw, Callback<BaseWidget>(grip, &BaseWidget::MatchCurrentHeight, grip, 0));
  for (BaseWidget* w : {static_cast<BaseWidget*>(this), grip}) {
    w->MinWidth = minWidth;
    w->MaxWidth = maxWidth;
    w->MinHeight = minHeight;
    w->MaxHeight = maxHeight;
  }
  Resizable = true;
}

bool BaseWidget::ResizeGrab(CallbackArg widget) {
  auto* w = reinterpret_cast<BaseWidget*>(widget);
  // Release. ResizeWidget is left set here; the next ResizeMove finds the button up and clears it.
  if (!w) {
    if (!ResizeWidget) return false;
    SaveOptions();
    return true;
  }
  if (ResizeWidget) return false;
  POINT p;
  GetCursorClientPos(&p);
  ResizeEdges = EdgeMask(p.x, p.y, Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h));
  if (ResizeEdges != 0) {
    ResizeWidget = w;
    LeftButtonDown = false;
  }
  ResizeStart = p;
  return ResizeEdges != 0;
}

bool BaseWidget::ResizeMove(CallbackArg widget) {
  auto* w = reinterpret_cast<BaseWidget*>(widget);
  if (!w) {
    BaseWidget* grip = CurrentWidget;
    if (grip)
      grip->Cursor = EdgeCursors[EdgeMask(MouseX, MouseY, Rct(grip->AbsX, grip->AbsY, grip->Rect.w, grip->Rect.h))];
    return false;
  }
  if (ResizeWidget != w) return false;
  if (!LeftButtonPressedNow()) {
    ResizeWidget = nullptr;
    ResizeEdges = 0;
    return false;
  }
  POINT p;
  GetCursorClientPos(&p);
  const float dx = float(p.x - ResizeStart.x), dy = float(p.y - ResizeStart.y);
  // Taken before the width changes, since a left-edge drag has to hold this edge still.
  const float right = w->AbsX + w->Rect.w;
  if (ResizeEdges & 1) {
    w->Rect.w -= dx;
  }
  if (ResizeEdges & 2) w->Rect.w += dx;
  if (ResizeEdges & 4) w->Rect.h += dy;
  // The minimum is applied after the maximum, so it wins if the two ever cross.
  if (w->Rect.w > float(w->MaxWidth)) w->Rect.w = float(w->MaxWidth);
  if (w->Rect.w < float(w->MinWidth)) w->Rect.w = float(w->MinWidth);
  if (w->Rect.h > float(w->MaxHeight)) w->Rect.h = float(w->MaxHeight);
  if (w->Rect.h < float(w->MinHeight)) w->Rect.h = float(w->MinHeight);
  // Example: left 100, width 200, minimum 150, cursor 80 to the right. The width is held at 150,
  // so the left edge moves 50, to 150, and the right edge stays at 300.
  if (ResizeEdges & 1) {
    // The left edge follows the cursor only as far as the limits allow: the right edge stays where it was.
    const float moved = (right - w->Rect.w) - w->AbsX;
    if (w->Floating)
      w->FloatX += moved;
    else
      w->Rect.x += moved;
    w->AbsX += moved;
  }
  ConfineMoved(w);
  AvoidKeepOutRect(w);
  // Runs last, so the callbacks see the final size and position.
  w->RunCallbacks(kWidgetResized);
  ResizeStart = p;
  return false;
}
