/*
 * Draws the background panel and records a middle-button drag in the widget flags and DragButtons;
 * the code here does not move the window itself.
 */
#include "widgets/Window.h"

#include "math/rsDraw.h"

Window::Window() { SetFlag(WF_DRAGGABLE, true); }

void Window::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("Window", this);
  map->AddBoolField("DrawBackground", &DrawBackground);
}

void Window::Render() {
  if (!DrawBackground) return;
  rsColoredPanel(GetScreenRect(), 0.0f, BgColor);
  rsFlush(true);
}

bool Window::OnMButtonDown(int x, int y) {
  if (GetFlag(WF_DRAGGABLE) && HitTest(float(x), float(y))) {
    SetFlag(WF_DRAGGING, true);
    DragButtons = 2;
  }
  return false;
}

bool Window::OnMButtonUp(int, int) {
  if (GetFlag(WF_DRAGGABLE) && GetFlag(WF_DRAGGING)) {
    SetFlag(WF_DRAGGING, false);
    // Clears only the middle button's bit and leaves the others.
    DragButtons &= ~2u;
  }
  return false;
}
