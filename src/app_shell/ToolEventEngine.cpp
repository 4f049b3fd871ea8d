#include "app_shell/ToolEventEngine.h"

#include "app_shell/ShellServices.h"
#include "app_shell/ToolInput.h"
#include "simple_widgets/SimpleWidgets.h"

namespace {

constexpr int kScreenshotKey = 0x7A;  // F11
constexpr int kEscapeKey = 0x1B;
constexpr int kF10Key = 0x79;

ToolInput* CurrentTool() { return ShellServices.GetCurrentTool ? ShellServices.GetCurrentTool() : nullptr; }

// One input operation of the current tool, looked up for this call.
template <class Op>
bool ToCurrentTool(Op op) {
  ToolInput* tool = CurrentTool();
  return tool ? op(*tool) : false;
}

}  // namespace

ToolEventEngine& TheToolEventEngine() {
  static ToolEventEngine engine;
  return engine;
}

bool ToolEventEngine::OnLButtonDown() {
  if (Blocked) return false;
  return ToCurrentTool([](ToolInput& t) { return t.OnLButtonDown(); });
}

bool ToolEventEngine::OnLButtonUp() {
  if (Blocked) return false;
  ToCurrentTool([](ToolInput& t) { return t.AreaLButtonUp(); });
  return ToCurrentTool([](ToolInput& t) { return t.OnLButtonUp(); });
}

bool ToolEventEngine::OnRButtonDown() {
  if (Blocked) return false;
  return ToCurrentTool([](ToolInput& t) { return t.OnRButtonDown(); });
}

bool ToolEventEngine::OnRButtonUp() {
  if (Blocked) return false;
  ToCurrentTool([](ToolInput& t) { return t.AreaRButtonUp(); });
  return ToCurrentTool([](ToolInput& t) { return t.OnRButtonUp(); });
}

bool ToolEventEngine::OnMButtonDown() {
  if (Blocked) return false;
  return ToCurrentTool([](ToolInput& t) { return t.OnMButtonDown(); });
}

bool ToolEventEngine::OnMButtonUp() {
  if (Blocked) return false;
  return ToCurrentTool([](ToolInput& t) { return t.OnMButtonUp(); });
}

bool ToolEventEngine::OnMouseMove() {
  if (Blocked) return false;
  ToCurrentTool([](ToolInput& t) { return t.AreaMouseMove(); });
  return ToCurrentTool([](ToolInput& t) { return t.OnMouseMove(); });
}

bool ToolEventEngine::OnLButtonDblClk() {
  if (Blocked) return false;
  ToCurrentTool([](ToolInput& t) { return t.AreaLButtonDblClk(); });
  return ToCurrentTool([](ToolInput& t) { return t.OnLButtonDblClk(); });
}

bool ToolEventEngine::OnKeyDown() {
  if (Blocked) return false;
  const int key = CurrentKey & 0xFF;  // the tools see the low 8 bits of the virtual-key code
  if (key == kScreenshotKey && ShellServices.SaveScreenshot) ShellServices.SaveScreenshot();
  // An Escape that cancelled a running area selection is spent: one press does one thing, and the shell
  // behind the view reads Escape as its own key (the editor menu).
  if (ToCurrentTool([key](ToolInput& t) { return t.AreaKey(key); }) && key == kEscapeKey) return true;
  if (ToCurrentTool([key](ToolInput& t) { return t.OnKeyDown(key); })) return true;
  if (ToCurrentTool([key](ToolInput& t) { return t.OnHotKey(key); })) return true;
  if (!ShellServices.ToolCount || !ShellServices.ToolAt) return false;
  ToolInput* current = CurrentTool();
  const int count = ShellServices.ToolCount();
  for (int i = 0; i < count; ++i) {
    ToolInput* tool = ShellServices.ToolAt(i);
    if (!tool || tool == current) continue;
    if (tool->OnHotKey(key)) return true;
  }
  return false;
}

bool ToolEventEngine::OnSysKeyDown() {
  if (Blocked) return false;
  // F10 arrives as a system key; of the system keys only it is a tool key (the sculpt tool's tenth mode),
  // and it goes to the current tool's key-down alone: no other tool's hot key and no area key reads it.
  if ((CurrentKey & 0xFF) != kF10Key) return false;
  return ToCurrentTool([](ToolInput& t) { return t.OnKeyDown(kF10Key); });
}
