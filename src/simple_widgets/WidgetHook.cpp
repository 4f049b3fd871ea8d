// The window-message hook, the per-frame pass, layout and tree drawing.
//
// Every mouse message recomputes the hit list (visible widgets under the cursor in drawing order, OnTop
// subtrees after all others), MouseOver, OverTime / OutTime, the cursor and the hint; walks from the end of
// the list offer the message to the topmost widget first. Keys (key-down, key-up and system key-down) go to
// KeysFirst widgets first, then to every visible widget. A visible Modal widget keeps everything outside its
// tree from being offered anything.
// Mouse and key messages pass the widgets by while the main loop's last frame did not draw them
// (EndWidgetFrame).
#include <algorithm>
#include <vector>

#include "simple_widgets/RichText.h"
#include "math/IRenderSystem.h"
#include "math/rsDraw.h"
#include "platform/win/Cursor.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "platform/win/Time.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/MessageLoop.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/SkinRect.h"
#include "simple_widgets/UnicodeFonts.h"

uint32_t LastMessageTime = 0;
int MouseX = 0, MouseY = 0;
bool LeftButtonDown = false, RightButtonDown = false, MiddleButtonDown = false;
int WheelDelta = 0;
int CurrentKey = 0;
_str HintText;
bool WidgetTreeChanged = false;
Rct WidgetScreenRect(0, 0, 100000, 100000);

namespace {

DynArray<BaseWidget*> g_hitList;
// Whether the current frame drew the active widgets, and whether the last frame of the main loop did.
bool g_drawnThisFrame = false;
bool g_onScreen = true;
// The window's viewport while the active widgets are drawn (empty otherwise): the bounds of every clip.
Rct g_drawingWindow(0, 0, 0, 0);

bool LeftButtonPressedNow() { return platform::GetKeyState(VK_LBUTTON) < 0; }

void ClearMouseOver(BaseWidget* w) {
  w->MouseOver = false;
  for (int32_t i = 0; i < w->SubWidgets.NValues; ++i) ClearMouseOver(w->SubWidgets.Values[i]);
}

void CollectHitWidgets(BaseWidget* w, int x, int y, int pass) {
  if (w->OnTop) {
    if (pass == 0) return;
    pass = 0;
  }
  if (!w->Visible) return;
  const bool hit = w->MouseCapture || (float(x) >= w->AbsX && float(y) >= w->AbsY && w->AbsX + w->Rect.w > float(x) &&
                                       w->AbsY + w->Rect.h > float(y));
  if (hit) {
    if (pass == 0) g_hitList.Add(w);
    w->MouseOver = true;
    w->OverTime = LastMessageTime;
    for (int32_t i = 0; i < w->SubWidgets.NValues; ++i) CollectHitWidgets(w->SubWidgets.Values[i], x, y, pass);
  } else {
    w->OutTime = LastMessageTime;
    for (int32_t i = 0; i < w->SubWidgets.NValues; ++i) {
      BaseWidget* s = w->SubWidgets.Values[i];
      if (pass == 1 || s->MouseCapture || !w->ClipSubWidgets) CollectHitWidgets(s, x, y, pass);
    }
  }
}

void CollectHitRoots(int x, int y, int pass) {
  for (int32_t i = 0; i < ActiveWidgets.NValues; ++i) ClearMouseOver(ActiveWidgets.Values[i]);
  if (BaseWidget* modal = FindModalWidget()) {
    CollectHitWidgets(modal, x, y, pass);
  } else {
    for (int32_t i = 0; i < ActiveWidgets.NValues; ++i) CollectHitWidgets(ActiveWidgets.Values[i], x, y, pass);
  }
  HintText.Clear();
  if (WidgetShell().ShowHints)
    for (int32_t i = g_hitList.NValues - 1; i >= 0; --i)
      if (g_hitList.Values[i]->Hint.len > 0) {
        HintText = g_hitList.Values[i]->Hint.c_str();
        break;
      }
}

void CollectWidgetsAt(int x, int y) {
  CollectHitRoots(x, y, 0);
  CollectHitRoots(x, y, 1);
  int cursor = -1;
  if (ResizeEdges != 0) {
    if (!LeftButtonPressedNow()) ResizeEdges = 0;
    cursor = EdgeCursors[ResizeEdges];
  } else {
    for (int32_t i = g_hitList.NValues - 1; i >= 0; --i)
      if (g_hitList.Values[i]->Cursor != -1) {
        cursor = g_hitList.Values[i]->Cursor;
        break;
      }
  }
  SetWidgetCursor(cursor);
}

void CollectVisible(BaseWidget* w) {
  if (!w->Visible) return;
  g_hitList.Add(w);
  for (int32_t i = 0; i < w->SubWidgets.NValues; ++i) CollectVisible(w->SubWidgets.Values[i]);
}

// Offers the message to the hit list from its end; true when consumed or when the trees were purged.
bool WalkHitList(int message) {
  for (int32_t i = g_hitList.NValues - 1; i >= 0; --i) {
    if (g_hitList.Values[i]->RunCallbacks(message)) return true;
    if (WidgetTreeChanged) return true;
  }
  return false;
}

void PurgeDestroyed(BaseWidget* w) {
  for (int32_t i = 0; i < w->SubWidgets.NValues;) {
    BaseWidget* s = w->SubWidgets.Values[i];
    PurgeDestroyed(s);
    if (s->Destroyed)
      w->SubWidgets.DelElement(i);
    else
      ++i;
  }
}

void ClearKeysFirstIn(BaseWidget* w) {
  w->KeysFirst = false;
  for (int32_t i = 0; i < w->SubWidgets.NValues; ++i) ClearKeysFirstIn(w->SubWidgets.Values[i]);
}

}  // namespace

bool HandleWidgetMessage(const MSG& message) {
  // A message taken by a dialog's own loop is handled while the dispatch of the click or key that opened the
  // dialog is still under way below it. That dispatch goes on once the dialog is closed: it must find its own
  // hit list again (the dialog's messages fill the list anew), and the tree-change notice it had, or one
  // raised while the dialog was up (the interface rebuilt for a resized window), so that it stops its walks
  // where the tree changed under it.
  static int depth = 0;
  const bool nested = depth > 0;
  const bool notice = WidgetTreeChanged;
  std::vector<BaseWidget*> hits;
  if (nested) hits.assign(g_hitList.Values, g_hitList.Values + g_hitList.NValues);
  WidgetTreeChanged = false;
  ++depth;
  const bool result = DispatchWidgetMessage(message);
  --depth;
  if (nested) {
    g_hitList.NValues = 0;
    for (BaseWidget* w : hits) g_hitList.Add(w);
    WidgetTreeChanged = notice || WidgetTreeChanged;
  } else {
    WidgetTreeChanged = false;
  }
  return result;
}

bool DispatchWidgetMessage(const MSG& message) {
  LastMessageTime = platform::GetTickCount();
  g_hitList.NValues = 0;
  const UINT m = message.message;
  if (m == WM_LBUTTONUP && WidgetShell().CameraDragMode && WidgetShell().CameraDragMode() != 0) {
    // The release ends a camera drag: no widget sees it, and the toolkit's button state follows it.
    LeftButtonDown = false;
    return true;
  }
  // Widgets that the last frame did not draw take no input: a click over where a panel of the hidden model
  // editor stood, or a key, belongs to the editor window shown instead. The pointer's state is kept all the
  // same.
  const bool offScreen = !g_onScreen && !FindModalWidget();
  if (m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK) {
    // Client coordinates are signed: a drag beyond the window's left or top edge gives negative ones.
    MouseX = GET_X_LPARAM(message.lParam);
    MouseY = GET_Y_LPARAM(message.lParam);
    if (!offScreen) CollectWidgetsAt(MouseX, MouseY);
    switch (m) {
      case WM_LBUTTONDOWN: LeftButtonDown = true; break;
      case WM_LBUTTONUP: LeftButtonDown = false; break;
      case WM_RBUTTONDOWN: RightButtonDown = true; break;
      case WM_RBUTTONUP: RightButtonDown = false; break;
      case WM_MBUTTONDOWN: MiddleButtonDown = true; break;
      case WM_MBUTTONUP: MiddleButtonDown = false; break;
      default: break;
    }
    return !offScreen && WalkHitList(int(m));
  }
  if (m == WM_MOUSEWHEEL) {
    WheelDelta = GET_WHEEL_DELTA_WPARAM(message.wParam);
    if (offScreen) return false;
    // The wheel message carries screen coordinates: hit-test it where the last mouse message was, in client
    // coordinates like every other message.
    CollectWidgetsAt(MouseX, MouseY);
    return WalkHitList(int(m));
  }
  // A system key-down (F10, or a key with Alt) is offered like a key-down under its own code: only the
  // callbacks bound to that code see it, so what reads key-downs goes on reading ordinary keys alone.
  if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN) {
    CurrentKey = int(message.wParam);
    // Keys too: the hot keys of a panel not on screen belong to the window shown.
    if (offScreen) return false;
    if (BaseWidget* modal = FindModalWidget()) {
      CollectVisible(modal);
    } else {
      for (int32_t i = 0; i < ActiveWidgets.NValues; ++i) CollectVisible(ActiveWidgets.Values[i]);
    }
    for (int32_t i = g_hitList.NValues - 1; i >= 0; --i) {
      BaseWidget* w = g_hitList.Values[i];
      if (w->KeysFirst && w->RunCallbacks(int(m))) return true;
      if (WidgetTreeChanged) return true;
    }
    if (WalkHitList(int(m))) return true;
    // A fresh Escape that no widget took closes the open drop lists and popups and is spent there: one press
    // does one thing, and the window behind the widgets reads Escape as its own key (the editor menu).
    return m == WM_KEYDOWN && message.wParam == WPARAM(VK_ESCAPE) && !(uint32_t(message.lParam) & kKeyDataWasDown) &&
           CloseOpenMenus();
  }
  return false;
}

BaseWidget* FindModalWidget(BaseWidget* widget) {
  auto firstModalChild = [](BaseWidget* w) -> BaseWidget* {
    for (int32_t i = 0; i < w->SubWidgets.NValues; ++i) {
      BaseWidget* s = w->SubWidgets.Values[i];
      if (s->Visible && s->Modal) return s;
    }
    return nullptr;
  };
  if (widget) return firstModalChild(widget);
  BaseWidget* candidate = nullptr;
  for (int32_t i = 0; i < ActiveWidgets.NValues; ++i) {
    BaseWidget* t = ActiveWidgets.Values[i];
    if (!t->Visible || !t->Modal) continue;
    candidate = t;
    if (BaseWidget* child = firstModalChild(t)) candidate = child;
  }
  return candidate;
}

void SetWidgetCursor(int index) {
  if (index < 0 || index > 10) return;
  if (HCURSOR c = WidgetCursorAt(index)) platform::SetCursor(c);
}

void ClearActiveWidgets() { ActiveWidgets.Reset(&ActiveWidgets); }

void ClearKeysFirst(BaseWidget* widget) {
  if (widget) {
    ClearKeysFirstIn(widget);
    return;
  }
  for (int32_t i = 0; i < ActiveWidgets.NValues; ++i) ClearKeysFirstIn(ActiveWidgets.Values[i]);
}

void EndWidgetFrame(bool mainLoop) {
  if (mainLoop) g_onScreen = g_drawnThisFrame;
  g_drawnThisFrame = false;
}

bool ActiveWidgetsOnScreen() { return g_onScreen; }

void WidgetsFrame() {
  ProcessWidgets();
  WidgetTreeChanged = false;
}

void ProcessWidgets() {
  WidgetTreeChanged = true;
  for (int32_t i = 0; i < ActiveWidgets.NValues;) {
    BaseWidget* w = ActiveWidgets.Values[i];
    PurgeDestroyed(w);
    if (w->Destroyed)
      ActiveWidgets.DelElement(i);
    else
      ++i;
  }
}

Rct WidgetViewport() { return IRS ? IRS->GetViewport() : Rct(0, 0, 1024, 768); }

void ResetWidgetInput() {
  MouseX = MouseY = 0;
  LeftButtonDown = RightButtonDown = MiddleButtonDown = false;
  WheelDelta = CurrentKey = 0;
  HintText.Clear();
  WidgetTreeChanged = false;
  DragWidget = ResizeWidget = nullptr;
  ResizeEdges = 0;
  CurrentWidget = SavedCurrentWidget = nullptr;
  g_drawnThisFrame = false;
  g_onScreen = true;
}

// ---------------------------------------------------------------------------------------------------------
// Drawing

void DrawActiveWidgets() {
  // The tree-change notice stops the walks of a dispatch that saw the tree change under it. The drawing
  // starts a walk of its own from the top: a change made before it (the interface rebuilt in this frame
  // after a resize) must not stop it, or every widget would draw its first callback only (frames without
  // their skins, buttons without their texts) until a message cleared the notice, which in a dialog's loop
  // can be long. A dispatch running below this drawing still sees its notice afterwards.
  const bool treeChanged = WidgetTreeChanged;
  WidgetTreeChanged = false;
  g_drawnThisFrame = true;
  // The viewport of the whole window, as the frame set it before any widget clips.
  if (IRS) IRS->GetViewport(&g_drawingWindow);
  for (int32_t i = 0; i < ActiveWidgets.NValues; ++i) {
    BaseWidget* w = ActiveWidgets.Values[i];
    w->AbsX = w->Rect.x + w->lMargin;
    w->AbsY = w->Rect.y + w->tMargin;
    w->UpdateLayout();
  }
  for (int32_t i = 0; i < ActiveWidgets.NValues; ++i) {
    ActiveWidgets.Values[i]->DrawTree();
    ActiveWidgets.Values[i]->DrawOnTop();
  }
  if (HintText.len > 0 && WidgetShell().ShowHints && IRS) {
    const Rct v = IRS->GetViewport();
    const float s = WidgetScreenRect.x;
    const int font = v.h < 700 ? 8 : 12;
    int wrap = int(v.w - 20 - s);
    const int h = -DrawRichTextUp(0, 0, HintText.c_str(), wrap, font, 0xFFFFFFFF, 0, false);
    static int skin = -1;
    if (skin < 0) skin = IRS->GetTextureID("stdbutton.dds");
    Rct box(s, v.h - float(h) - 16, v.w - s, float(h));
    DrawSkinRect(box, skin, Rct(0, 0, 1, 1), 0x80000090, -1, 1, 1);
    DrawRichTextUp(int(s) + 10, int(v.h) - 16, HintText.c_str(), wrap, font, 0xFFFFFFFF, 0, true);
  }
  FlushTextBatch();
  g_drawingWindow = Rct(0, 0, 0, 0);
  WidgetTreeChanged = WidgetTreeChanged || treeChanged;
}

bool IsHoveredTree(BaseWidget* w) {
  if (!w->Visible || w->LayoutExempt) return false;
  if (w->MouseOver) return true;
  for (int32_t i = 0; i < w->SubWidgets.NValues; ++i)
    if (IsHoveredTree(w->SubWidgets.Values[i])) return true;
  return false;
}

void BaseWidget::GetContentExtent(float out[4]) {
  out[0] = 0, out[1] = 0, out[2] = Rect.w, out[3] = Rect.h;
  for (int32_t i = 0; i < SubWidgets.NValues; ++i) {
    const Rct& r = SubWidgets.Values[i]->Rect;
    if (r.w >= 10000) continue;
    out[0] = std::min(out[0], r.x);
    out[1] = std::min(out[1], r.y);
    out[2] = std::max(out[2], r.x + r.w);
    out[3] = std::max(out[3], r.y + r.h);
  }
}

// The content spans e[0] .. e[2] across and e[1] .. e[3] down from (AbsX, AbsY); a title strip above the
// widget makes e[1] negative. Its left and top edges are kept at or after the screen rectangle's, its right
// and bottom edges at or before the rectangle's own (not pushed out by the part above or left of the
// origin); where it is larger than the rectangle, its right and bottom edges win.
void ConfineWidgetToScreen(BaseWidget* w) {
  float e[4];
  w->GetContentExtent(e);
  const Rct& s = WidgetScreenRect;
  if (w->AbsX < s.x - e[0]) w->AbsX = s.x - e[0];
  if (w->AbsY < s.y - e[1]) w->AbsY = s.y - e[1];
  if (w->AbsX > s.x + s.w - e[2]) w->AbsX = s.x + s.w - e[2];
  if (w->AbsY > s.y + s.h - e[3]) w->AbsY = s.y + s.h - e[3];
}

void BaseWidget::UpdateLayout() {
  if (!Visible) return;
  float right = -3.4028235e38f, bottom = -3.4028235e38f;
  for (int32_t i = 0; i < SubWidgets.NValues; ++i) {
    BaseWidget* s = SubWidgets.Values[i];
    if (s->Floating) {
      s->AbsX = s->FloatX;
      s->AbsY = s->FloatY;
      ConfineWidgetToScreen(s);
    } else {
      s->AbsX = AbsX + s->Rect.x + lMargin;
      s->AbsY = AbsY + s->Rect.y + tMargin;
    }
    s->UpdateLayout();
    if (!s->LayoutExempt) {
      right = std::max(right, s->AbsX + s->Rect.w);
      bottom = std::max(bottom, s->AbsY + s->Rect.h);
    }
  }
  if (AutoSetWidth) Rect.w = right - AbsX + rMargin;
  if (AutoSetHeight) Rect.h = bottom - AbsY + bMargin;
}

// Draw callbacks, then the subtree clipped to the inner rectangle when asked. The device takes only a
// viewport inside the window: an inner rectangle reaching past the window's edge (a panel pushed partly
// off a smaller window) is cut at the edge, and a subtree whose inner rectangle lies wholly off the window
// is not drawn at all (with the viewport left as it was, it would be drawn without its clip, over the rest).
static void DrawBody(BaseWidget* w) {
  w->RunCallbacks(kWidgetDraw);
  if (w->MouseOver) w->RunCallbacks(kWidgetHovered);
  Rct saved;
  const bool clip = w->ClipSubWidgets && IRS;
  if (clip) {
    IRS->GetViewport(&saved);
    Rct inner(w->AbsX + w->lMargin, w->AbsY + w->tMargin, w->Rect.w - w->lMargin - w->rMargin,
              w->Rect.h - w->tMargin - w->bMargin);
    const Rct window = g_drawingWindow.w > 0 ? g_drawingWindow : saved;
    if (!window.Clip(inner) || int(inner.w) < 1 || int(inner.h) < 1) return;
    rsFlush(true);
    IRS->SetViewport(&inner, 0, 1, false);
  }
  for (int32_t i = 0; i < w->SubWidgets.NValues; ++i) w->SubWidgets.Values[i]->DrawTree();
  if (clip) {
    rsFlush(true);
    FlushTextBatch();
    IRS->SetViewport(&saved, 0, 1, false);
  }
}

void BaseWidget::DrawTree() {
  if (Floating && !MouseOver && !Pinned && !LeftButtonPressedNow() && !IsHoveredTree(this)) {
    OverTime = platform::GetTickCount() - 1000;
    Floating = false;
  }
  if (!Visible) return;
  SubWidgets.SetParent(this);
  if (OnTop) return;
  DrawBody(this);
}

void BaseWidget::DrawOnTop() {
  if (OnTop && !MouseOver && Floating && !Pinned && !LeftButtonPressedNow()) {
    bool childOver = false;
    for (int32_t i = 0; i < SubWidgets.NValues; ++i) childOver |= SubWidgets.Values[i]->MouseOver;
    if (!childOver) {
      OverTime = platform::GetTickCount() - 1000;
      Floating = false;
    }
  }
  if (!Visible) return;
  SubWidgets.SetParent(this);
  if (OnTop) {
    DrawBody(this);
    return;
  }
  for (int32_t i = 0; i < SubWidgets.NValues; ++i) SubWidgets.Values[i]->DrawOnTop();
}
