#include "simple_widgets/MessageLoop.h"

#include "math/IRenderSystem.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "platform/win/Time.h"
#include "simple_widgets/SimpleWidgets.h"

namespace {

constexpr DWORD kNoFrameSleepMs = 100;

bool IsKeyPress(UINT m) { return m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_CHAR || m == WM_SYSCHAR; }

// A key press left by the dialog's widgets that closes the dialog: a fresh Escape, or Alt+F4.
bool CancelsDialog(const MSG& m) {
  const uint32_t data = uint32_t(m.lParam);
  if (m.message == WM_KEYDOWN) return m.wParam == WPARAM(VK_ESCAPE) && !(data & kKeyDataWasDown);
  return m.message == WM_SYSKEYDOWN && m.wParam == WPARAM(VK_F4) && (data & kKeyDataAltHeld);
}

// Answers whether it closed any.
bool CloseOpenLists(BaseWidget* w) {
  bool closed = false;
  for (int32_t i = 0; i < w->SubWidgets.NValues; ++i) {
    BaseWidget* s = w->SubWidgets.Values[i];
    if (!s) continue;
    if (s->Visible && s->Modal && !s->Pinned) {
      s->Visible = false;
      s->Floating = false;
      s->MouseOver = false;
      closed = true;
    }
    closed |= CloseOpenLists(s);
  }
  return closed;
}

bool pointerInputSinceFrame = false;
bool wheelSinceFrame = false;

bool IsPointerMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK; }
bool ChangesLeftButton(UINT message) { return message == WM_LBUTTONDOWN || message == WM_LBUTTONUP; }

}  // namespace

bool TakeMessageBeforeFrame(MSG* msg) {
  MSG next;
  if (!platform::PeekMessage(&next, nullptr, 0, 0, PM_NOREMOVE)) return false;
  if (pointerInputSinceFrame && ChangesLeftButton(next.message)) return false;
  if (wheelSinceFrame && next.message == WM_MOUSEWHEEL) return false;
  platform::PeekMessage(msg, nullptr, 0, 0, PM_REMOVE);
  if (IsPointerMessage(msg->message)) pointerInputSinceFrame = true;
  if (msg->message == WM_MOUSEWHEEL) wheelSinceFrame = true;
  return true;
}

void BeginFrameInput() { pointerInputSinceFrame = wheelSinceFrame = false; }

bool CloseOpenMenus() {
  bool closed = false;
  for (int32_t i = 0; i < ActiveWidgets.NValues; ++i)
    if (BaseWidget* w = ActiveWidgets.Values[i]) closed |= CloseOpenLists(w);
  return closed;
}

MessageLoopEnd RunMessageLoop(const MessageLoopSteps& steps) {
  if (steps.Modal) CloseOpenMenus();
  MSG m{};
  platform::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
  BeginFrameInput();
  while (!steps.Finished || !steps.Finished()) {
    if (TakeMessageBeforeFrame(&m)) {
      if (m.message == WM_QUIT) {
        const MessageLoopEnd end{true, int(m.wParam)};
        if (steps.Modal) platform::PostQuitMessage(end.ExitCode);
        return end;
      }
      if (HandleWidgetMessage(m)) continue;
      if (steps.Modal && IsKeyPress(m.message)) {
        if (CancelsDialog(m) && steps.Cancel) steps.Cancel();
        continue;
      }
      platform::TranslateMessage(&m);
      platform::DispatchMessage(&m);
      continue;
    }
    // A frame the device cannot begin still ends the held input's wait, so a lost device never holds a
    // button's message back for good.
    BeginFrameInput();
    if (IRS && IRS->BeginFrame()) {
      if (steps.Frame)
        steps.Frame();
      else
        IRS->EndFrame();
      // The main loop's frames tell whether the widgets are on screen (a modal loop offers its dialog alone).
      EndWidgetFrame(!steps.Modal);
    } else {
      platform::Sleep(kNoFrameSleepMs);
    }
  }
  return {};
}
