/*
 * Holds the top of the widget tree: mouse, key and drop input passes through here, and each
 * frame's drawing starts here. DrawMainFrame runs the one-time hook and InitTree on its first
 * call, then renders the tree, with Render clearing the screen. Keys go to the focus holder first
 * and to the tree if it declines them. The button and move handlers only record state and answer
 * false.
 */
#include "widgets/MainFrame.h"

#include "engine/SNode.h"
#include "math/IRenderSystem.h"
#include "math/ICamera.h"
#include "math/rsDraw.h"

void (*MainFrameFirstDrawHook)(MainFrame* frame) = nullptr;

namespace {
bool g_FirstDraw = true;

// All four edges count as inside, so a point on the border shared by two widgets is in both.
bool Contains(const Rct& r, int x, int y) {
  return float(x) >= r.x && float(x) <= r.x + r.w && float(y) >= r.y && float(y) <= r.y + r.h;
}
}  // namespace

MainFrame::MainFrame() {
  AlignToViewPort(true);
  SetFlag(WF_DRAGGABLE, false);
  SetFlag(WF_KEPT_ALIGNED, true);
}

void MainFrame::Render() {
  if (!IRS) return;
  IRS->ClearDevice(GuiBackgroundColor, true, true, false);
  Rct viewport;
  IRS->GetViewport(&viewport);
  IRS->SetShader(-1, 0);
  if (ICamera* camera = GetCurrentCamera()) camera->SetViewport(viewport);
}

bool MainFrame::OnMouseMove(int x, int y, int) {
  PrevCursorX = CursorX;
  PrevCursorY = CursorY;
  CursorX = x;
  CursorY = y;
  return false;
}

bool MainFrame::OnLButtonUp(int, int) {
  DragButtons &= ~1u;
  return false;
}

bool MainFrame::OnMButtonUp(int, int) {
  DragButtons &= ~2u;
  return false;
}

bool MainFrame::OnRButtonUp(int, int) {
  DragButtons &= ~4u;
  return false;
}

void MainFrame::Drop(int x, int y, IReflected* payload) {
  // Collected first: a drop target may change the tree.
  std::vector<Widget*> targets;
  SNodeIterator it;
  for (it.Start(this); it.Current(); it.Next()) {
    Widget* w = dynamic_cast<Widget*>(it.Current());
    if (!w || w == this) continue;
    if (Contains(w->GetScreenRect(), x, y)) targets.push_back(w);
  }
  for (Widget* w : targets) {
    // The rectangle is read again because an earlier target's drop may have moved this widget.
    Rct r = w->GetScreenRect();
    w->Drop(int(float(x) - r.x), int(float(y) - r.y), payload);
  }
}

bool MainFrame::key_down(int key, int flags) {
  // The test against this stops the frame from calling its own key_down without end when it holds
  // the focus itself.
  if (KeyboardFocus && KeyboardFocus != this && KeyboardFocus->key_down(key, flags)) return true;
  return DispatchKey(WI_KEY_DOWN, key, flags);
}

bool MainFrame::char_(int ch, int flags) {
  if (KeyboardFocus && KeyboardFocus != this && KeyboardFocus->char_(ch, flags)) return true;
  return DispatchKey(WI_CHAR, ch, flags);
}

bool MainFrame::key_up(int key, int flags) {
  if (KeyboardFocus && KeyboardFocus != this && KeyboardFocus->key_up(key, flags)) return true;
  return DispatchKey(WI_KEY_UP, key, flags);
}

Widget* MainFrame::WidgetAt(int x, int y) {
  SNodeIterator it;
  for (it.Start(this); it.Current(); it.Next()) {
    Widget* w = dynamic_cast<Widget*>(it.Current());
    if (w && Contains(w->GetScreenRect(), x, y)) return w;
  }
  return nullptr;
}

MainFrame* GetMainFrame() {
  static MainFrame frame;
  return &frame;
}

void DrawMainFrame() {
  MainFrame* frame = GetMainFrame();
  if (g_FirstDraw) {
    // Cleared before the hook runs, so a DrawMainFrame call made from the hook or InitTree does
    // not start the first-time work again.
    g_FirstDraw = false;
    if (MainFrameFirstDrawHook) MainFrameFirstDrawHook(frame);
    frame->InitTree();
  }
  frame->RenderTree();
}

void ResetMainFrameFirstDraw() { g_FirstDraw = true; }
