/*
 * Supplies the do-nothing defaults that let a dispatcher override just the events it handles, and
 * holds the two hooks, both null at start, by which the widget GUI attaches its input and its
 * drawing.
 */
#include "render_dx9/IInputDispatcher.h"

IInputDispatcher* InputRoot = nullptr;

bool IInputDispatcher::mouse_wheel(int) { return false; }
bool IInputDispatcher::mouse_move(int, int, int) { return false; }
bool IInputDispatcher::mouse_lb_down(int, int) { return false; }
bool IInputDispatcher::mouse_mb_down(int, int) { return false; }
bool IInputDispatcher::mouse_rb_down(int, int) { return false; }
bool IInputDispatcher::mouse_lb_up(int, int) { return false; }
bool IInputDispatcher::mouse_mb_up(int, int) { return false; }
bool IInputDispatcher::mouse_rb_up(int, int) { return false; }
bool IInputDispatcher::mouse_lb_dbl(int, int) { return false; }
bool IInputDispatcher::mouse_rb_dbl(int, int) { return false; }
bool IInputDispatcher::mouse_mb_dbl(int, int) { return false; }
bool IInputDispatcher::key_down(int, int) { return false; }
bool IInputDispatcher::char_(int, int) { return false; }
bool IInputDispatcher::key_up(int, int) { return false; }

namespace {
void (*g_mainFrameRenderer)() = nullptr;
}

void SetMainFrameRenderer(void (*render)()) { g_mainFrameRenderer = render; }

void RenderMainFrame() {
  // The hook is read anew on each call, so installing or removing one takes effect at the next
  // call.
  if (g_mainFrameRenderer) g_mainFrameRenderer();
}
