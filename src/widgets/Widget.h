// Widget: the base of every element of the engine widget GUI. A widget is a reflected object (its members
// are listed by name for scripts, bindings and the object inspector), an input dispatcher (mouse and key
// events travel down the tree from the main frame) and a resource (a widget loaded from a ".ui" script is
// bound to the script and reloads from it).
//
// Tree: at most one parent and an ordered list of children; `Left`/`Top` are relative to the parent's
// top-left corner, y downwards, in pixels of the render window. A parent neither owns nor deletes its
// children: whoever created a widget deletes it. A deleted widget leaves its parent's list and its children
// lose it as parent, so nothing keeps a pointer to it.
//
// Drawing: RenderTree draws the subtree every frame (bindings refreshed just before each Render, the
// focused child last, children outside a clipping parent skipped). Input: the fourteen IInputDispatcher
// operations below; mouse events go to the children first in their own coordinates, keys to the widget
// first; an event nobody consumed fires the widget's signal of the same name.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/kPropertyMap.h"
#include "engine_base/kResourceManager.h"
#include "math/Rct.h"
#include "render_dx9/IInputDispatcher.h"
#include "widgets/Signal.h"

enum WidgetHAlignment : int32_t {
  WHA_None = 0,
  WHA_Left = 1,
  WHA_Center = 2,
  WHA_Right = 3,
  WHA_Parent = 4,
  WHA_ViewPort = 5,
};
enum WidgetVAlignment : int32_t {
  WVA_None = 0,
  WVA_Top = 1,
  WVA_Center = 2,
  WVA_Bottom = 3,
  WVA_Parent = 4,
  WVA_ViewPort = 5,
};
template <>
struct EnumTraits<WidgetHAlignment> {
  static const char* DisplayName() { return "WidgetHAlignment"; }
  static void Fill(EnumValueTable& table);
};
template <>
struct EnumTraits<WidgetVAlignment> {
  static const char* DisplayName() { return "WidgetVAlignment"; }
  static void Fill(EnumValueTable& table);
};

// Bits of Widget::Flags.
enum : uint32_t {
  WF_RELATIVE_UNITS = 0x1,
  WF_VISIBLE = 0x2,
  WF_ENABLED = 0x4,
  WF_TRACK_OUTSIDE = 0x8,
  WF_DRAGGABLE = 0x10,
  WF_DRAGGING = 0x20,
  WF_FOCUSED = 0x40,
  WF_RAISE_FOCUSED = 0x80,
  // Kept in the defaults for derived classes to clear; nothing reads it.
  WF_RESERVED = 0x100,
  WF_CLIPPED_TO_EXT = 0x200,
  WF_KEPT_ALIGNED = 0x400,
  WF_LOCK_WIDTH = 0x800,
  WF_LOCK_HEIGHT = 0x1000,
  WF_DEFAULT = 0x18E,
};

// The fourteen input operations, in IInputDispatcher order; also the index of their signals.
enum WidgetInput : int32_t {
  WI_MOUSE_WHEEL,
  WI_MOUSE_MOVE,
  WI_MOUSE_LB_DOWN,
  WI_MOUSE_MB_DOWN,
  WI_MOUSE_RB_DOWN,
  WI_MOUSE_LB_UP,
  WI_MOUSE_MB_UP,
  WI_MOUSE_RB_UP,
  WI_MOUSE_LB_DBL,
  WI_MOUSE_RB_DBL,
  WI_MOUSE_MB_DBL,
  WI_KEY_DOWN,
  WI_CHAR,
  WI_KEY_UP,
  WI_COUNT,
};
// "mouse_wheel" ... "key_up".
extern const char* const WidgetInputNames[WI_COUNT];

class Widget : public IReflected, public IInputDispatcher, public IResource {
 public:
  Widget();
  // Unbinds the widget, clears the focus holder when it is the widget, and unlinks it from its parent and
  // its children.
  ~Widget() override;
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  // --- IReflected ---
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Widget"; }
  uint32_t GetClassID() const override { return 0; }
  const char* GetName() const override { return Name.c_str(); }
  IReflected* GetParent() const override;
  int32_t GetNChildren() const override { return static_cast<int32_t>(Children.size()); }
  IReflected* GetChild(int32_t i) const override;
  // Links a widget child; false (nothing linked) for anything that is not a widget.
  bool AddChild(IReflected* child) override;
  IReflected* Clone() override { return nullptr; }
  // The child's position among the children, -1 when it is not one (script loading asks it).
  int32_t GetChildIndex(const IReflected* child) const override;
  bool SetChild(int32_t, IReflected*) override { return false; }
  bool RemoveChildAt(int32_t) override { return false; }

  // --- main interface ---
  virtual void Init() {}
  // 0 <= x <= Width and 0 <= y <= Height, own coordinates.
  virtual bool HitTest(float x, float y);
  // HitTest, and the point (own coordinates) lies inside every ancestor that clips its children
  // ("ClippedToExt"): the part of a widget its parent cuts away is not drawn and takes no clicks.
  bool HitTestShown(float x, float y);
  virtual void Render() {}
  virtual void Hook0() {}
  virtual void Hook1(int32_t) {}
  virtual void Hook2(int32_t) {}
  // Adds (dx, dy) to Left and Top; false.
  virtual bool Move(float dx, float dy);
  virtual bool OnMouseWheel(int delta);
  virtual bool OnMouseMove(int x, int y, int state);
  virtual bool OnLButtonDown(int x, int y);
  virtual bool OnMButtonDown(int x, int y);
  virtual bool OnRButtonDown(int x, int y);
  virtual bool OnLButtonUp(int x, int y);
  virtual bool OnMButtonUp(int x, int y);
  virtual bool OnRButtonUp(int x, int y);
  virtual bool OnLButtonDbl(int x, int y);
  virtual bool OnRButtonDbl(int x, int y);
  virtual bool OnMButtonDbl(int x, int y);
  virtual bool OnKeyDown(int key, int flags);
  virtual bool OnChar(int ch, int flags);
  virtual bool OnKeyUp(int key, int flags);
  virtual bool OnFocus() { return false; }
  virtual bool OnFocusLost() { return false; }
  // Run by SetExt after the rectangle changed.
  virtual bool Layout() { return false; }
  // A drag source answers true when a right-button drag starts at (x, y), own coordinates.
  virtual bool BeginDrag(int, int) { return false; }
  virtual IReflected* TakeDragged() { return nullptr; }
  // A drop target takes the payload (may be null) at (x, y), own coordinates.
  virtual void Drop(int, int, IReflected*) {}

  // --- IResource ---
  // Loads the bound script into the widget again; true when it loaded.
  bool Reload() override;
  bool Unload() override { return false; }

  // --- IInputDispatcher: the dispatch through the tree ---
  bool mouse_wheel(int delta) override;
  bool mouse_move(int x, int y, int state) override;
  bool mouse_lb_down(int x, int y) override;
  bool mouse_mb_down(int x, int y) override;
  bool mouse_rb_down(int x, int y) override;
  bool mouse_lb_up(int x, int y) override;
  bool mouse_mb_up(int x, int y) override;
  bool mouse_rb_up(int x, int y) override;
  bool mouse_lb_dbl(int x, int y) override;
  bool mouse_rb_dbl(int x, int y) override;
  bool mouse_mb_dbl(int x, int y) override;
  bool key_down(int key, int flags) override;
  bool char_(int ch, int flags) override;
  bool key_up(int key, int flags) override;

  // --- tree ---
  // Null is ignored; sets the child's parent and appends it unless it is listed already. A child linked
  // elsewhere leaves its previous parent's list (one parent per widget).
  void LinkChild(Widget* child);
  // The same for a child not yet listed; a listed child keeps its parent as it is.
  void AppendChild(Widget* child);
  // Empties the list; the children keep their Parent.
  void ClearChildren();
  // Removes the child from the list and clears its parent when it is this widget; false when not listed.
  bool UnlinkChild(Widget* child);

  // --- geometry ---
  void GetScreenRect(Rct* out) const;
  Rct GetScreenRect() const;
  // Width unless LockWidth, Height unless LockHeight, then Left and Top; answers Layout.
  bool SetExt(float left, float top, float width, float height);
  Rct GetExt() const { return Rct{Left, Top, Width, Height}; }
  void Align();
  void AlignToParent(bool on);
  void AlignToViewPort(bool on);

  // --- text and name ---
  // Stores the text and fires TextChanged (also when it is the same).
  void SetText(const char* text);
  // Stores the text without firing TextChanged.
  void StoreText(const char* text) { Text = text ? text : ""; }
  const char* GetText() const { return Text.c_str(); }
  void SetName(const char* name) { Name = name ? name : ""; }

  // --- life of the tree ---
  void InitTree();
  void RenderTree();
  // Loads "<name>.ui" (extension replaced) into this widget and initialises the tree; false when it cannot
  // be found or read (the widget keeps its state).
  bool LoadScript(const char* name);
  void LoadFromScript();
  void SaveToScript();

  // --- focus ---
  void SetFocus(bool on);

  // --- flags ---
  bool GetFlag(uint32_t mask) const { return (Flags & mask) != 0; }
  void SetFlag(uint32_t mask, bool on) { Flags = on ? (Flags | mask) : (Flags & ~mask); }
  bool IsVisible() const { return GetFlag(WF_VISIBLE); }
  bool IsEnabled() const { return GetFlag(WF_ENABLED); }
  bool IsFocused() const { return GetFlag(WF_FOCUSED); }
  void ToggleVisible() { Flags ^= WF_VISIBLE; }
  void ToggleEnabled() { Flags ^= WF_ENABLED; }

  Signal InputSignals[WI_COUNT];
  Signal TextChanged;
  Signal FocusGained;
  Signal FocusLost;
  std::string Text;
  std::string Name;
  float Left = 0, Top = 0, Width = 0, Height = 0;
  uint32_t Flags = WF_DEFAULT;
  uint32_t TextColor = 0xFF000000;
  uint32_t DisabledTextColor = 0xFFCCCCCF;
  uint32_t BgColor = 0xAAD6D3CE;
  WidgetHAlignment HAlign = WHA_None;
  WidgetVAlignment VAlign = WVA_None;
  Widget* Parent = nullptr;
  std::vector<Widget*> Children;

 protected:
  // The own handler of an input operation.
  bool OwnHandler(WidgetInput op, int a, int b, int c);
  // The child's dispatch operation (virtual, so a child's own dispatch overrides take part).
  static bool ChildDispatch(Widget* child, WidgetInput op, int a, int b, int c);
  bool DispatchMouse(WidgetInput op, int x, int y, int state);
  bool DispatchKey(WidgetInput op, int key, int flags);

 private:
  void LeaveOldParent(Widget* child);
};

// The widget GUI's globals of input dispatch.
extern Widget* KeyboardFocus;
extern int CursorX, CursorY, PrevCursorX, PrevCursorY;
// The mouse button that drags a widget: 1 left, 2 middle, 4 right.
extern uint32_t DragButtons;
// The main frame's clearing colour.
extern uint32_t GuiBackgroundColor;
