// The simple widgets: the toolkit from which the painting tool's panels, menus, sliders and folders are
// built.
//
// A widget is a rectangle in screen pixels with a tree of sub-widgets, a few layout and state flags, a
// colour, a hint and a list of callbacks. It has no virtual drawing or input operations: all it does is
// done by callbacks bound to message codes (the Windows message numbers, 15 for the once-per-frame draw,
// and the widget events below), which the message hook and the per-frame pass run.
//
// Ownership: ActiveWidgets owns the top-level widgets, a widget's SubWidgets owns its children, its
// Callbacks own their records. A widget is removed by flagging it Destroyed (it turns invisible at once);
// the next per-frame pass (WidgetsFrame / ProcessWidgets) deletes it with its subtree. A callback that
// has widgets deleted at once sets WidgetTreeChanged, which stops every walk of the running dispatch.
//
// Coordinates: Rect.x, Rect.y relative to the parent's inner origin (its AbsX, AbsY plus its left and top
// margins); AbsX, AbsY absolute client pixels, recomputed by the layout every frame.
//
// Callback arguments are pointer-wide words (intptr_t), so widget pointers pass through them whole.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ValueTypes.h"
#include "math/Rct.h"
#include "simple_widgets/WidgetShell.h"
#include "platform/win/KeyState.h"

struct MSG;
class BaseWidget;
class FrameWidget;
class VScroller;

// Widget events.
constexpr int kWidgetChanged = 0x12340001;  // a value or check state was changed by the user
constexpr int kWidgetHovered = 0x12340002;  // drawn while the cursor is over the widget
constexpr int kWidgetResized = 0x12340003;  // resized by the user
constexpr int kWidgetDraw = 15;

using CallbackArg = intptr_t;

// ---------------------------------------------------------------------------------------------------------
// Callback records: one message code bound to a member function of a target with up to five fixed words.
class WBaseCallback : public BaseClass {
 public:
  static constexpr uint32_t kGuard = 0xABCDEFAB;

  int Message = 0;
  int CallKind = 1;  // arguments + 1
  CallbackArg Args[5] = {0, 0, 0, 0, 0};
  uint32_t HotKey = 0;  // bits 0-7 virtual key, bit 8 Ctrl, bit 9 Alt, bit 10 Shift; 0 = no key condition
  uint32_t Guard = kGuard;

  virtual bool Call() { return false; }
  // Same target, function, call kind, message and arguments (HotKey and Guard do not count).
  virtual bool SameBinding(WBaseCallback* other) = 0;

 protected:
  // The key condition of HotKey against CurrentKey and the modifier state now.
  bool KeyConditionHolds() const;
};

template <class T>
class wpcallback : public WBaseCallback {
 public:
  using F0 = bool (T::*)();
  using F1 = bool (T::*)(CallbackArg);
  using F2 = bool (T::*)(CallbackArg, CallbackArg);
  using F3 = bool (T::*)(CallbackArg, CallbackArg, CallbackArg);
  using F4 = bool (T::*)(CallbackArg, CallbackArg, CallbackArg, CallbackArg);
  using F5 = bool (T::*)(CallbackArg, CallbackArg, CallbackArg, CallbackArg, CallbackArg);

  T* Target = nullptr;

  wpcallback(T* target, F0 f) : Target(target), f0_(f) { CallKind = 1; }
  wpcallback(T* target, F1 f, CallbackArg a) : Target(target), f1_(f) { Set(2, a); }
  wpcallback(T* target, F2 f, CallbackArg a, CallbackArg b) : Target(target), f2_(f) { Set(3, a, b); }
  wpcallback(T* target, F3 f, CallbackArg a, CallbackArg b, CallbackArg c) : Target(target), f3_(f) {
    Set(4, a, b, c);
  }
  wpcallback(T* target, F4 f, CallbackArg a, CallbackArg b, CallbackArg c, CallbackArg d)
      : Target(target), f4_(f) {
    Set(5, a, b, c, d);
  }
  wpcallback(T* target, F5 f, CallbackArg a, CallbackArg b, CallbackArg c, CallbackArg d, CallbackArg e)
      : Target(target), f5_(f) {
    Set(6, a, b, c, d, e);
  }
  // The first argument word is overwritten so a stale record is recognisable in a debugger.
  ~wpcallback() override { Args[0] = CallbackArg(0xBAADFEED); }

  bool Call() override {
    if (!Target || !KeyConditionHolds()) return false;
    CallbackArg* a = Args;
    switch (CallKind) {
      case 1: return (Target->*f0_)();
      case 2: return (Target->*f1_)(a[0]);
      case 3: return (Target->*f2_)(a[0], a[1]);
      case 4: return (Target->*f3_)(a[0], a[1], a[2]);
      case 5: return (Target->*f4_)(a[0], a[1], a[2], a[3]);
      case 6: return (Target->*f5_)(a[0], a[1], a[2], a[3], a[4]);
      default: return false;
    }
  }
  bool SameBinding(WBaseCallback* other) override {
    auto* o = dynamic_cast<wpcallback*>(other);
    if (!o || o->Target != Target || o->CallKind != CallKind || o->Message != Message) return false;
    for (int i = 0; i < 5; ++i)
      if (o->Args[i] != Args[i]) return false;
    switch (CallKind) {
      case 1: return o->f0_ == f0_;
      case 2: return o->f1_ == f1_;
      case 3: return o->f2_ == f2_;
      case 4: return o->f3_ == f3_;
      case 5: return o->f4_ == f4_;
      case 6: return o->f5_ == f5_;
      default: return true;
    }
  }

 private:
  void Set(int kind, CallbackArg a = 0, CallbackArg b = 0, CallbackArg c = 0, CallbackArg d = 0,
           CallbackArg e = 0) {
    CallKind = kind;
    Args[0] = a, Args[1] = b, Args[2] = c, Args[3] = d, Args[4] = e;
  }
  F0 f0_ = nullptr;
  F1 f1_ = nullptr;
  F2 f2_ = nullptr;
  F3 f3_ = nullptr;
  F4 f4_ = nullptr;
  F5 f5_ = nullptr;
};

// Record builders: Callback(target, &T::Function, words...).
template <class T, class U, class... A>
wpcallback<T>* Callback(T* target, bool (U::*f)(A...), auto... args) {
  static_assert(sizeof...(A) == sizeof...(args), "one word per argument");
  return new wpcallback<T>(target, static_cast<bool (T::*)(A...)>(f), CallbackArg(args)...);
}

// ---------------------------------------------------------------------------------------------------------
class BaseWidget : public BaseClass {
  CLASS_ENGINE_CLASS(BaseWidget)

  _str Name;
  ClassArray<BaseWidget> SubWidgets;
  bool Visible;
  bool Enabled;
  bool Destroyed;
  bool ClipSubWidgets;
  bool MouseOver;
  bool KeysFirst;
  bool MouseCapture;
  uint32_t OverTime;
  uint32_t OutTime = 0;
  Rct Rect;
  float lMargin, rMargin, tMargin, bMargin;
  bool AutoSetWidth, AutoSetHeight;
  bool Modal;
  bool OnTop;
  bool Pinned;
  int32_t HotKey;
  bool HotKeyShift, HotKeyAlt, HotKeyCtrl;
  bool LayoutExempt;
  bool Resizable;
  int32_t MinWidth = 0, MaxWidth = 0, MinHeight = 0, MaxHeight = 0;
  int32_t Cursor;
  float AbsX = 0, AbsY = 0;
  uint32_t Color;
  _str Hint;
  bool Floating;
  float FloatX = 0, FloatY = 0;
  // A panel the window pushed to keep it inside (a place kept from a larger window): the place it had before
  // (Kept) and the one it was pushed to (Pushed). While it stays where it was pushed, the options store the
  // place it had, so a session ended in a small window does not lose the places of the larger one.
  bool PushedInside = false;
  float KeptX = 0, KeptY = 0, PushedX = 0, PushedY = 0;
  ClassArray<WBaseCallback> Callbacks;

  BaseWidget();
  ~BaseWidget() override;
  void InitFields();

  void Reset(void* data) override;
  void RegisterMembers() override;
  bool IsReflected() override { return true; }

  // Binds, on host, a key-down callback that pops this widget up at the cursor on the key with exactly
  // these modifiers.
  virtual void SetHotKey(BaseWidget* host, int key, bool shift, bool ctrl, bool alt);

  // --- Tree ---
  void AddSubWidget(BaseWidget* w);
  void Destroy();
  void DestroyTree();
  void DestroySubWidgets();
  void SetHint(const char* key);
  // The parent widget (the owner of the list that holds this one); null for a top-level widget.
  BaseWidget* GetParentWidget();

  // --- Callbacks ---
  void AddCallback(int code, WBaseCallback* record);
  void InsertCallback(int code, WBaseCallback* record);
  void RemoveCallbacks(int code);
  bool RunCallbacks(int code);

  // --- Layout and drawing ---
  void UpdateLayout();
  void DrawTree();
  void DrawOnTop();
  // (min x, min y, max x, max y) of the widget and its sub-widgets under 10000 wide, inner coordinates.
  void GetContentExtent(float out[4]);

  // --- Composite operations ---
  void MakeResizable(int minWidth, int maxWidth, int minHeight, int maxHeight);
  VScroller* AddVScroller();
  FrameWidget* CreatePopupMenu();

  // --- Stock callbacks (target: the widget bound on unless stated) ---
  bool ReleaseLeftButton();
  bool ReleaseRightButton();
  bool MatchCurrentWidth(CallbackArg widget, CallbackArg d);
  bool MatchCurrentHeight(CallbackArg widget, CallbackArg d);
  bool CopyWidthToCurrent(CallbackArg widget);
  bool HotKeyPopup(CallbackArg widget, CallbackArg key, CallbackArg shift, CallbackArg ctrl, CallbackArg alt);
  bool DragGrab(CallbackArg widget);
  bool DragMove(CallbackArg widget);
  bool ResizeGrab(CallbackArg widget);
  bool ResizeMove(CallbackArg widget);
  bool OpenPopupAtCursor(CallbackArg popup);
  bool PopupAutoClose(CallbackArg widget);
  bool CloseCurrentPopup();
  // Key-down callback of a panel that opens like a menu: a press of Escape closes the current widget
  // unless pinned, and is spent there (the window behind the widgets reads Escape as its own key).
  bool CloseCurrentPopupOnEscape();
  bool TogglePinned(CallbackArg frame);
  bool ScrollerFollowContent(CallbackArg scroller);
  bool ScrollerMoveContent(CallbackArg owner);
};

// Binds ReleaseLeftButton to 514 and ReleaseRightButton to 517 on the widget.
void BindButtonReleases(BaseWidget* w);

// ---------------------------------------------------------------------------------------------------------
// Globals of the toolkit.
extern ClassArray<BaseWidget> ActiveWidgets;
extern BaseWidget* CurrentWidget;
extern BaseWidget* SavedCurrentWidget;
extern uint32_t LastMessageTime;
extern int MouseX, MouseY;
extern bool LeftButtonDown, RightButtonDown, MiddleButtonDown;
extern int WheelDelta;
extern int CurrentKey;
extern _str HintText;
extern bool WidgetTreeChanged;
// Area for floating, dragged and resized widgets (set by the main window builder) and the area they are
// pushed out of.
extern Rct WidgetScreenRect;
extern Rct KeepOutRect;
// Drag and resize state.
extern BaseWidget* DragWidget;
extern POINT DragStart;
extern BaseWidget* ResizeWidget;
extern int ResizeEdges;
extern POINT ResizeStart;
constexpr int ResizeBorder = 6;
extern const int EdgeCursors[8];
// Popup delays, milliseconds.
constexpr uint32_t PopupOpenDelay = 150;
constexpr uint32_t PopupCloseDelay = 100;

void AddActiveWidget(BaseWidget* w);
// A widget pointer kept from frame to frame outside the widget tree (a panel's window, the interface's
// column), which the widget loop may delete: tracked, it is set to null when its widget is deleted, so a
// later look-up (SeekW) never takes a widget made afterwards at the same address for the deleted one. Track
// a pointer before it is first set; a tracked pointer that itself goes away (a member) is untracked first.
// The user-interface thread only. Every widget class derives from BaseWidget alone, so a widget's address
// is its BaseWidget part's: a deleted widget is recognised by its address, without a cast of a widget whose
// own class's destructor has already run.
struct TrackedWidgetPointer {
  void* Slot;
  void* (*Read)(void* slot);
  void (*Clear)(void* slot);
};
void TrackWidgetSlot(const TrackedWidgetPointer& pointer);
void UntrackWidgetSlot(void* slot);
template <class W>
bool TrackWidgetPointer(W*& pointer) {
  TrackWidgetSlot({&pointer, [](void* s) -> void* { return *static_cast<W**>(s); },
                   [](void* s) { *static_cast<W**>(s) = nullptr; }});
  return true;
}
template <class W>
void UntrackWidgetPointer(W*& pointer) {
  UntrackWidgetSlot(&pointer);
}
bool SeekW(BaseWidget* w);
bool SeekWInTree(BaseWidget* root, BaseWidget* w);
void SetCurrentWidget(BaseWidget* w);
void RestoreCurrentWidget();

// --- Message hook and per-frame pass ---
bool HandleWidgetMessage(const MSG& message);
bool DispatchWidgetMessage(const MSG& message);
void DrawActiveWidgets();
// Ends a frame of a message loop. A frame of the main loop (`mainLoop`) tells whether the active widgets are
// on screen: whether it drew them (DrawActiveWidgets). One that did not (another editor window of the shell
// fills the screen) leaves them off screen, and until a frame draws them again mouse and key messages pass
// them by, unless a modal widget is open. A modal loop's frame tells nothing. Before the first frame of the main
// loop they count as shown.
void EndWidgetFrame(bool mainLoop);
bool ActiveWidgetsOnScreen();
void WidgetsFrame();
void ProcessWidgets();
void SetWidgetCursor(int index);
BaseWidget* FindModalWidget(BaseWidget* widget = nullptr);
void ClearActiveWidgets();
void ClearKeysFirst(BaseWidget* widget = nullptr);
bool IsHoveredTree(BaseWidget* w);
// Keeps the widget's content (its extent) inside WidgetScreenRect by moving AbsX, AbsY.
void ConfineWidgetToScreen(BaseWidget* w);
// Pushes a dragged or resized widget out of KeepOutRect (left or down, whichever is shorter).
void AvoidKeepOutRect(BaseWidget* w);
// The hot-key text of a widget (its HotKey with the three modifier flags).
const char* HotkeyText(BaseWidget* w);
// The render system's viewport; 1024 x 768 while there is no render system (the toolkit runs headless in
// tests and tools).
Rct WidgetViewport();
// Forgets the toolkit's input state (buttons, drag, resize, hint); for a fresh start in tests.
void ResetWidgetInput();
