// Feeding the widgets as the main loop does: a message goes to HandleWidgetMessage with the cursor and the
// button state that the platform layer answers updated first (GetCursorPos, GetKeyState), and time moves
// on through the test clock. Without a render system the client area is the screen.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "platform/win/Time.h"
#include "simple_widgets/SimpleWidgets.h"

namespace widget_test {

inline bool Send(UINT message, int x, int y, WPARAM wParam = 0) {
  if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) platform::SetCursorPos(x, y);
  if (message == WM_LBUTTONDOWN) platform::SetMouseButton(VK_LBUTTON, true);
  if (message == WM_LBUTTONUP) platform::SetMouseButton(VK_LBUTTON, false);
  if (message == WM_RBUTTONDOWN) platform::SetMouseButton(VK_RBUTTON, true);
  if (message == WM_RBUTTONUP) platform::SetMouseButton(VK_RBUTTON, false);
  MSG m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = MAKELPARAM(x, y);
  return HandleWidgetMessage(m);
}
inline bool Move(int x, int y) { return Send(WM_MOUSEMOVE, x, y); }
inline bool Down(int x, int y) { return Send(WM_LBUTTONDOWN, x, y, MK_LBUTTON); }
inline bool Up(int x, int y) { return Send(WM_LBUTTONUP, x, y); }
inline bool Key(int vk, bool down = true) {
  platform::SetKeyDown(vk, down);
  return Send(down ? WM_KEYDOWN : WM_KEYUP, 0, 0, WPARAM(vk));
}
// Lays out the trees as a frame does, without drawing (no render system).
inline void Layout() {
  for (int32_t i = 0; i < ActiveWidgets.NValues; ++i) {
    BaseWidget* w = ActiveWidgets.Values[i];
    w->AbsX = w->Rect.x + w->lMargin;
    w->AbsY = w->Rect.y + w->tMargin;
    w->UpdateLayout();
  }
}
inline void Advance(uint32_t ms) { platform::AdvanceTestClock(ms); }

inline BaseWidget* Box(BaseWidget* parent, float x, float y, float w, float h) {
  auto* b = new BaseWidget;
  b->Rect = Rct(x, y, w, h);
  if (parent)
    parent->AddSubWidget(b);
  else
    AddActiveWidget(b);
  return b;
}

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearActiveWidgets();
    ResetWidgetInput();
    platform::ClearKeyState();
    // Delays (a popup's closing, a hint's showing) are measured on the clock: only Advance moves it.
    platform::FreezeTestClock();
    WidgetShell() = WidgetShellHooks();
    WidgetScreenRect = Rct(0, 0, 1000, 800);
    KeepOutRect = Rct(-100, -100, 0, 0);
  }
  void TearDown() override {
    ClearActiveWidgets();
    ResetWidgetInput();
    platform::ClearKeyState();
    platform::ResetTestClock();
    WidgetShell() = WidgetShellHooks();
  }
};

// Records which widgets were offered a message and answers as told.
struct Probe : BaseWidget {
  std::vector<std::string>* log = nullptr;
  std::string name;
  bool answer = false;
  bool Seen() {
    log->push_back(name);
    return answer;
  }
};

inline Probe* MakeProbe(BaseWidget* parent, std::vector<std::string>* log, const char* name, Rct r, int message,
                        bool answer = false) {
  auto* p = new Probe;
  p->log = log;
  p->name = name;
  p->answer = answer;
  p->Rect = r;
  p->AddCallback(message, Callback<Probe>(p, &Probe::Seen));
  if (parent)
    parent->AddSubWidget(p);
  else
    AddActiveWidget(p);
  return p;
}

}  // namespace widget_test
