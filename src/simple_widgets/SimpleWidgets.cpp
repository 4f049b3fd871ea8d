// The widget base: fields, reflection, the tree, the destroy-and-purge life cycle and the callbacks.
#include "simple_widgets/SimpleWidgets.h"

#include <algorithm>
#include <vector>

#include "app_services/MainWindowUtils.h"
#include "app_services/ShellFunctions.h"
#include "platform/win/Assert.h"
#include "platform/win/KeyState.h"
#include "platform/win/Time.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/WidgetsFolder.h"

ClassArray<BaseWidget> ActiveWidgets;
BaseWidget* CurrentWidget = nullptr;
BaseWidget* SavedCurrentWidget = nullptr;

WidgetShellHooks& WidgetShell() {
  static WidgetShellHooks hooks;
  return hooks;
}

// ---------------------------------------------------------------------------------------------------------
// Callback records

bool WBaseCallback::KeyConditionHolds() const {
  if (HotKey == 0) return true;
  if (int(HotKey & 0xFF) != CurrentKey) return false;
  const bool ctrl = platform::GetKeyState(VK_CONTROL) < 0, alt = platform::GetKeyState(VK_MENU) < 0,
             shift = platform::GetKeyState(VK_SHIFT) < 0;
  return ctrl == bool(HotKey & 0x100) && alt == bool(HotKey & 0x200) && shift == bool(HotKey & 0x400);
}

// ---------------------------------------------------------------------------------------------------------
// Construction and reflection

// The list of sub-widgets gets its owner when the first sub-widget is added (its class name is made from a
// temporary widget, so it cannot be asked for while a widget is being constructed).
BaseWidget::BaseWidget() {
  Hint.SetParent(this);
  Callbacks.SetParent(this);
  InitFields();
}

namespace {
// Never destroyed: widgets still held at exit are deleted after static destruction has begun.
std::vector<TrackedWidgetPointer>& TrackedWidgetPointers() {
  static auto* pointers = new std::vector<TrackedWidgetPointer>;
  return *pointers;
}
}  // namespace

void TrackWidgetSlot(const TrackedWidgetPointer& pointer) {
  std::vector<TrackedWidgetPointer>& all = TrackedWidgetPointers();
  for (const TrackedWidgetPointer& p : all)
    if (p.Slot == pointer.Slot) return;
  all.push_back(pointer);
}

void UntrackWidgetSlot(void* slot) {
  std::vector<TrackedWidgetPointer>& all = TrackedWidgetPointers();
  all.erase(std::remove_if(all.begin(), all.end(), [slot](const TrackedWidgetPointer& p) { return p.Slot == slot; }),
            all.end());
}

// Members delete callbacks, hint, subtree and name in reverse order after this.
BaseWidget::~BaseWidget() {
  for (const TrackedWidgetPointer& p : TrackedWidgetPointers())
    if (p.Read(p.Slot) == static_cast<void*>(this)) p.Clear(p.Slot);
}

void BaseWidget::InitFields() {
  Visible = true;
  Enabled = true;
  Destroyed = false;
  ClipSubWidgets = false;
  MouseOver = false;
  KeysFirst = false;
  MouseCapture = false;
  OverTime = platform::GetTickCount() - 10000;
  Rect = Rct();
  lMargin = rMargin = tMargin = bMargin = 0;
  AutoSetWidth = AutoSetHeight = false;
  Modal = OnTop = Pinned = false;
  HotKey = 0;
  HotKeyShift = HotKeyAlt = HotKeyCtrl = false;
  LayoutExempt = false;
  Resizable = false;
  Cursor = -1;
  Color = 0xFF808080;
  Floating = false;
}

void BaseWidget::Reset(void* data) {
  if (auto* w = dynamic_cast<BaseWidget*>(AsObject(data))) w->BaseWidget::InitFields();
}

void BaseWidget::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterValueMember<_bool>(this, &Visible, "Visible");
  RegisterValueMember<_bool>(this, &Enabled, "Enabled");
  RegisterValueMember<_bool>(this, &ClipSubWidgets, "ClipSubWidgets");
  RegisterValueMember<_float>(this, &Rect.x, "Rect.x");
  RegisterValueMember<_float>(this, &Rect.y, "Rect.y");
  RegisterValueMember<_float>(this, &Rect.w, "Rect.w");
  RegisterValueMember<_float>(this, &Rect.h, "Rect.h");
  RegisterValueMember<_color>(this, &Color, "Color");
  RegisterValueMember<_bool>(this, &AutoSetWidth, "AutoSetWidth");
  RegisterValueMember<_bool>(this, &AutoSetHeight, "AutoSetHeight");
  RegisterValueMember<_float>(this, &lMargin, "lMargin");
  RegisterValueMember<_float>(this, &rMargin, "rMargin");
  RegisterValueMember<_float>(this, &tMargin, "tMargin");
  RegisterValueMember<_float>(this, &bMargin, "bMargin");
  RegisterObjectMember<ClassArray<BaseWidget>>(this, &SubWidgets, "SubWidgets");
  RegisterObjectMember<_str>(this, &Hint, "Hint");
}

// ---------------------------------------------------------------------------------------------------------
// Tree

// A failed precondition is reported under the toolkit's source name; the widget is then not added.
static bool Holds(bool condition, const char* expression, int line) {
  if (!condition) platform::ReportAssertion(expression, "SimpleWidgets", line);
  return condition;
}

void BaseWidget::AddSubWidget(BaseWidget* w) {
  if (!Holds(SubWidgets.find(w) == -1, "SubWidgets.find(W)==-1", 95) || !Holds(w != this, "W!=this", 96) ||
      !Holds(!SeekW(w), "!SeekW(W)", 97))
    return;
  SubWidgets.SetParent(this);
  w->SetParent(&SubWidgets);
  SubWidgets.Add(w);
}

void AddActiveWidget(BaseWidget* w) {
  if (!Holds(!w->Destroyed, "!W->Destroyed", 627) ||
      !Holds(ActiveWidgets.find(w) == -1, "ActiveWidgets.find(W)==-1", 628))
    return;
  w->SetParent(&ActiveWidgets);
  ActiveWidgets.Add(w);
}

bool SeekWInTree(BaseWidget* root, BaseWidget* w) {
  if (!root) return false;
  if (root == w) return true;
  for (int32_t i = 0; i < root->SubWidgets.NValues; ++i)
    if (SeekWInTree(root->SubWidgets.Values[i], w)) return true;
  return false;
}

bool SeekW(BaseWidget* w) {
  for (int32_t i = 0; i < ActiveWidgets.NValues; ++i)
    if (SeekWInTree(ActiveWidgets.Values[i], w)) return true;
  return false;
}

void BaseWidget::Destroy() {
  Visible = false;
  Destroyed = true;
}

void BaseWidget::DestroyTree() {
  Destroy();
  for (int32_t i = 0; i < SubWidgets.NValues; ++i) SubWidgets.Values[i]->DestroyTree();
}

void BaseWidget::DestroySubWidgets() {
  for (int32_t i = 0; i < SubWidgets.NValues; ++i) SubWidgets.Values[i]->DestroyTree();
}

void BaseWidget::SetHint(const char* key) {
  LoadLocalTexts();
  if (key && *key)
    Hint = GetLocalText(key);
  else
    Hint.Clear();
}

BaseWidget* BaseWidget::GetParentWidget() {
  BaseClass* list = GetParent();
  if (!list || list == &ActiveWidgets) return nullptr;
  return dynamic_cast<BaseWidget*>(list->GetParent());
}

// ---------------------------------------------------------------------------------------------------------
// Callbacks

// Records whose Call is running (innermost last), and records taken out of their list while running: a
// callback that rebinds or removes itself must not free the record it runs in. They are freed once no
// callback runs any more.
static DynArray<WBaseCallback*> g_running;
static DynArray<WBaseCallback*> g_deferred;

static void FreeDeferred() {
  for (int32_t i = 0; i < g_deferred.NValues; ++i) delete g_deferred.Values[i];
  g_deferred.Free();
}

static void DropCallback(ClassArray<WBaseCallback>& list, int32_t i) {
  WBaseCallback* record = list.Values[i];
  if (g_running.find(record) >= 0) {
    list.Del(i, 1);
    record->Message = -1;
    g_deferred.Add(record);
  } else {
    list.DelElement(i);
  }
}

void BaseWidget::AddCallback(int code, WBaseCallback* record) {
  record->Message = code;
  for (int32_t i = 0; i < Callbacks.NValues;) {
    if (Callbacks.Values[i]->SameBinding(record))
      DropCallback(Callbacks, i);
    else
      ++i;
  }
  record->SetParent(&Callbacks);
  Callbacks.Add(record);
}

void BaseWidget::InsertCallback(int code, WBaseCallback* record) {
  record->Message = code;
  record->SetParent(&Callbacks);
  Callbacks.Insert(0, record);
}

void BaseWidget::RemoveCallbacks(int code) {
  for (int32_t i = 0; i < Callbacks.NValues;) {
    if (Callbacks.Values[i]->Message == code)
      DropCallback(Callbacks, i);
    else
      ++i;
  }
}

// A callback may add callbacks to this widget while it runs (the new ones run in the same pass, the list is
// read anew each step) or have the widget trees purged (WidgetTreeChanged: stop at once, this widget may be
// gone).
bool BaseWidget::RunCallbacks(int code) {
  CurrentWidget = this;
  bool result = false;
  for (int32_t i = 0; i < Callbacks.NValues; ++i) {
    WBaseCallback* record = Callbacks.Values[i];
    if (record->Message == code) {
      g_running.Add(record);
      result |= record->Call();
      g_running.Del(g_running.NValues - 1, 1);
      if (g_running.NValues == 0) FreeDeferred();
    }
    if (WidgetTreeChanged) return false;
    // The callback may have rebound or removed records of this list: go on after the record that ran, or at
    // the place it had when it was taken out.
    if (i < Callbacks.NValues && Callbacks.Values[i] != record) {
      int32_t at = Callbacks.find(record);
      i = at >= 0 ? at : i - 1;
    }
  }
  return result;
}

void SetCurrentWidget(BaseWidget* w) {
  SavedCurrentWidget = CurrentWidget;
  CurrentWidget = w;
}

void RestoreCurrentWidget() { CurrentWidget = SavedCurrentWidget; }

bool BaseWidget::ReleaseLeftButton() {
  LeftButtonDown = false;
  return true;
}

bool BaseWidget::ReleaseRightButton() {
  RightButtonDown = false;
  return true;
}

void BindButtonReleases(BaseWidget* w) {
  w->AddCallback(514, Callback(w, &BaseWidget::ReleaseLeftButton));
  w->AddCallback(517, Callback(w, &BaseWidget::ReleaseRightButton));
}

bool BaseWidget::MatchCurrentWidth(CallbackArg widget, CallbackArg d) {
  if (CurrentWidget) reinterpret_cast<BaseWidget*>(widget)->Rect.w = CurrentWidget->Rect.w + float(d);
  return false;
}

bool BaseWidget::MatchCurrentHeight(CallbackArg widget, CallbackArg d) {
  if (CurrentWidget) reinterpret_cast<BaseWidget*>(widget)->Rect.h = CurrentWidget->Rect.h + float(d);
  return false;
}

bool BaseWidget::CopyWidthToCurrent(CallbackArg widget) {
  if (CurrentWidget) CurrentWidget->Rect.w = reinterpret_cast<BaseWidget*>(widget)->Rect.w;
  return false;
}

void BaseWidget::SetHotKey(BaseWidget* host, int key, bool shift, bool ctrl, bool alt) {
  host->AddCallback(256, Callback(this, &BaseWidget::HotKeyPopup, this, key, shift ? 1 : 0, ctrl ? 1 : 0,
                                  alt ? 1 : 0));
}

bool BaseWidget::HotKeyPopup(CallbackArg widget, CallbackArg key, CallbackArg shift, CallbackArg ctrl,
                             CallbackArg alt) {
  auto* w = reinterpret_cast<BaseWidget*>(widget);
  if (CurrentKey != int(key)) return false;
  if (bool(shift) != (platform::GetKeyState(VK_SHIFT) < 0) || bool(ctrl) != (platform::GetKeyState(VK_CONTROL) < 0) ||
      bool(alt) != (platform::GetKeyState(VK_MENU) < 0))
    return false;
  POINT p;
  if (!GetCursorClientPos(&p)) return false;
  if (auto* folder = dynamic_cast<WidgetsFolder*>(w)) folder->SetOpen(true);
  w->FloatX = float(p.x) - w->Rect.w / 2;
  w->FloatY = float(p.y) - w->Rect.h / 2;
  w->Visible = true;
  w->MouseOver = true;
  w->OverTime = platform::GetTickCount();
  w->Floating = true;
  w->AbsX = w->FloatX;
  w->AbsY = w->FloatY;
  return true;
}

const char* HotkeyText(BaseWidget* w) { return HotkeyText(w->HotKey, w->HotKeyShift, w->HotKeyAlt, w->HotKeyCtrl); }
