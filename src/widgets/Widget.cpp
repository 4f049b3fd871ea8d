/*
 * Gives a tree of GUI elements its common behaviour: publishing members by name, routing input,
 * placing rectangles and drawing. Input and drawing both recurse through Children, working on a
 * copy of the list so that handlers may change the tree meanwhile. A handler that returns true
 * stops an event; firing a signal does not, so an unhandled event goes on to the parent's handler
 * and signal. Parent and Children are raw pointers that must agree, which linking, unlinking and
 * destruction take care of. The focus holder and cursor positions are globals shared by all
 * widgets.
 */
#include "widgets/Widget.h"

#include <algorithm>
#include <cstdio>

#include "engine_base/FilePath.h"
#include "engine/MemberBinding.h"
#include "engine/kClassRegistry.h"
#include "math/IRenderSystem.h"
#include "widgets/MainFrame.h"

// Not owned. SetFocus changes it, and the destructor clears it when the holder dies.
Widget* KeyboardFocus = nullptr;
// DispatchMouse moves a dragged widget by the difference between the two pairs, so both must be up
// to date before a mouse move is dispatched.
int CursorX = 0, CursorY = 0, PrevCursorX = 0, PrevCursorY = 0;
uint32_t DragButtons = 0;
uint32_t GuiBackgroundColor = 0xFF2B2D3B;

// Indexed by WidgetInput, so the order must match that enum. Note that the right double click
// comes before the middle one, unlike in the down and up groups.
const char* const WidgetInputNames[WI_COUNT] = {
    "mouse_wheel",  "mouse_move",  "mouse_lb_down", "mouse_mb_down", "mouse_rb_down",
    "mouse_lb_up",  "mouse_mb_up", "mouse_rb_up",   "mouse_lb_dbl",  "mouse_rb_dbl",
    "mouse_mb_dbl", "key_down",    "char",          "key_up",
};

void EnumTraits<WidgetHAlignment>::Fill(EnumValueTable& table) {
  table.Add(WHA_None, "None");
  table.Add(WHA_Left, "Left");
  table.Add(WHA_Center, "Center");
  table.Add(WHA_Right, "Right");
  table.Add(WHA_Parent, "Parent");
  table.Add(WHA_ViewPort, "ViewPort");
}

void EnumTraits<WidgetVAlignment>::Fill(EnumValueTable& table) {
  table.Add(WVA_None, "None");
  table.Add(WVA_Top, "Top");
  table.Add(WVA_Center, "Center");
  table.Add(WVA_Bottom, "Bottom");
  table.Add(WVA_Parent, "Parent");
  table.Add(WVA_ViewPort, "ViewPort");
}

namespace {

// "Ext": the rectangle as "%f %f %f %f"; read back only when all four numbers are there, through SetExt.
class ExtMember : public ClassMember {
 public:
  ExtMember() : ClassMember("Ext") {
    typeName = "Rct";
    // The static draws one type code on first use, so the Ext members of all widgets share it.
    static const int32_t code = NextRuntimeTypeCode();
    typeCode = code;
  }
  bool ToString(IReflected* object, char* buffer, int32_t size) override {
    Widget* w = AsWidget(object);
    if (!w || !buffer || size <= 0) return false;
    int n = std::snprintf(buffer, size_t(size), "%f %f %f %f", double(w->Left), double(w->Top), double(w->Width),
                          double(w->Height));
    // snprintf returns the length the full text needs, without the terminator. The rectangle 0, 0,
    // 100, 20 takes 38 characters, so a buffer of 38 reports failure and one of 39 succeeds.
    return n >= 0 && n < size;
  }
  bool FromString(IReflected* object, const char* text) override {
    Widget* w = AsWidget(object);
    if (!w || !text) return false;
    float v[4];
    const char* p = text;
    // All four numbers are parsed before the widget is touched, so text that fails at the third
    // leaves the rectangle as it was.
    for (float& f : v)
      if (!ScanFloat(p, &f, &p)) return false;
    w->SetExt(v[0], v[1], v[2], v[3]);
    return true;
  }
  bool GetValue(IReflected* object, void* value) override {
    Widget* w = AsWidget(object);
    if (!w || !value) return false;
    *static_cast<Rct*>(value) = w->GetExt();
    return true;
  }
  // The value must point to an Rct, as the cast cannot check it. Going through SetExt respects the
  // size locks and runs Layout.
  bool SetValue(IReflected* object, const void* value) override {
    Widget* w = AsWidget(object);
    if (!w || !value) return false;
    const Rct& r = *static_cast<const Rct*>(value);
    w->SetExt(r.x, r.y, r.w, r.h);
    return true;
  }

 private:
  // An object that is not a widget gives null here, which the accessors turn into a false result.
  static Widget* AsWidget(IReflected* o) { return o ? dynamic_cast<Widget*>(o) : nullptr; }
};

// The lambdas outlive this call, so they capture the mask by value. A read-only property keeps an
// empty setter.
ClassMember* FlagProperty(const char* name, uint32_t mask, bool readOnly = false) {
  Property<Widget, bool>::Setter set = nullptr;
  if (!readOnly) set = [mask](Widget& w, bool on) { w.SetFlag(mask, on); };
  return new Property<Widget, bool>(
      name, nullptr, [mask](Widget& w) { return w.GetFlag(mask); }, set);
}

}  // namespace

// Meant for classes derived from Widget. The qualified call bypasses the virtual Expose, which
// would recurse if an override called this method. SetClass has to come second, because
// Widget::Expose sets the class to "Widget".
void PropertyMap::SetWidgetClass(const char* name, Widget* owner) {
  if (owner) owner->Widget::Expose(this);
  SetClass(name, owner);
}

Widget::Widget() = default;

Widget::~Widget() {
  ReflectedDestroyed(this);
  // The focus is dropped silently here: neither OnFocusLost nor the FocusLost signal runs for a
  // dying widget.
  if (KeyboardFocus == this) KeyboardFocus = nullptr;
  if (Parent) {
    auto& siblings = Parent->Children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    Parent = nullptr;
  }
  // The Parent test leaves alone a listed child that already names another widget as its parent.
  for (Widget* c : Children)
    if (c && c->Parent == this) c->Parent = nullptr;
  Children.clear();
}

// The members are bound to this instance, many by the address of a field, so the map must not be
// used after the widget is gone.
void Widget::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetClass("Widget", this);
  map->Add(new Property<Widget, const char*>("Class", "cstring", [](Widget& w) { return w.GetClassName(); }));
  map->Add(new Property<Widget, const char*>(
      "Name", "cstring", [](Widget& w) { return w.GetName(); }, [](Widget& w, const char* t) { w.SetName(t); }));
  map->Add(new Property<Widget, const char*>(
      "Text", "cstring", [](Widget& w) { return w.GetText(); }, [](Widget& w, const char* t) { w.SetText(t); }));
  // Read-only: the name under which the resource manager knows this widget, or an empty string
  // when it has none.
  map->Add(new Property<Widget, const char*>("Script", "cstring", [](Widget& w) -> const char* {
    IResourceManager* rm = IRM ? IRM : GetResourceManager();
    const char* name = rm->GetNameOf(&w);
    return name ? name : "";
  }));
  map->AddULongField("TextColor", &TextColor, "color");
  map->AddULongField("DisabledTextColor", &DisabledTextColor, "color");
  map->AddULongField("BgColor", &BgColor, "color");
  map->Add(FlagProperty("RelativeUnits", WF_RELATIVE_UNITS, true));
  map->Add(FlagProperty("Visible", WF_VISIBLE));
  map->Add(FlagProperty("Draggable", WF_DRAGGABLE));
  map->Add(FlagProperty("Enabled", WF_ENABLED));
  map->Add(FlagProperty("TrackOutside", WF_TRACK_OUTSIDE));
  map->Add(FlagProperty("ClippedToExt", WF_CLIPPED_TO_EXT));
  map->Add(FlagProperty("KeptAligned", WF_KEPT_ALIGNED));
  map->Add(FlagProperty("LockWidth", WF_LOCK_WIDTH));
  map->Add(FlagProperty("LockHeight", WF_LOCK_HEIGHT));
  map->Add(new ExtMember);
  // These four are bound straight to the fields, unlike Ext, which goes through SetExt.
  map->AddFloatField("Left", &Left);
  map->AddFloatField("Top", &Top);
  map->AddFloatField("Width", &Width);
  map->AddFloatField("Height", &Height);
  map->Add(new Field<WidgetHAlignment>("HAlign", nullptr, this, &HAlign, false));
  map->Add(new Field<WidgetVAlignment>("VAlign", nullptr, this, &VAlign, false));
  map->AddMethod<Widget>("ToggleVisible", &Widget::ToggleVisible);
  map->AddMethod<Widget>("ToggleEnabled", &Widget::ToggleEnabled);
  map->AddMethod<Widget>("LoadFromScript", &Widget::LoadFromScript);
  map->AddMethod<Widget>("SaveToScript", &Widget::SaveToScript);
  // Each input signal is published under its operation's name, so the name table and InputSignals
  // must share one index order.
  for (int i = 0; i < WI_COUNT; ++i) map->Add(new SignalMember(WidgetInputNames[i], this, &InputSignals[i]));
}

IReflected* Widget::GetParent() const { return Parent; }

IReflected* Widget::GetChild(int32_t i) const {
  if (i < 0 || i >= GetNChildren()) return nullptr;
  return Children[size_t(i)];
}

bool Widget::AddChild(IReflected* child) {
  Widget* w = child ? dynamic_cast<Widget*>(child) : nullptr;
  if (!w) return false;
  LinkChild(w);
  return true;
}

int32_t Widget::GetChildIndex(const IReflected* child) const {
  for (size_t i = 0; i < Children.size(); ++i)
    if (Children[i] == child) return int32_t(i);
  return -1;
}

// All four edges count as inside. Two siblings 100 wide at Left 0 and 100 therefore both contain x
// = 100, and DispatchMouse asks the one listed first.
bool Widget::HitTest(float x, float y) { return x >= 0 && x <= Width && y >= 0 && y <= Height; }

bool Widget::HitTestShown(float x, float y) {
  if (!HitTest(x, y)) return false;
  // Clipping ancestors may be several levels up, so the point is compared with them in screen
  // coordinates.
  const Rct own = GetScreenRect();
  const float sx = own.x + x, sy = own.y + y;
  for (const Widget* p = Parent; p; p = p->Parent) {
    // An ancestor that does not clip is passed over, but the walk goes on, since one further up
    // may still cut the point off.
    if (!p->GetFlag(WF_CLIPPED_TO_EXT)) continue;
    const Rct clip = p->GetScreenRect();
    if (sx < clip.x || sx > clip.x + clip.w || sy < clip.y || sy > clip.y + clip.h) return false;
  }
  return true;
}

bool Widget::Move(float dx, float dy) {
  Left += dx;
  Top += dy;
  return false;
}

// The default handlers return false, meaning not consumed, so dispatch carries on and can reach
// the signal.
bool Widget::OnMouseWheel(int) { return false; }
bool Widget::OnMouseMove(int, int, int) { return false; }
bool Widget::OnLButtonDown(int, int) { return false; }
bool Widget::OnMButtonDown(int, int) { return false; }
bool Widget::OnRButtonDown(int, int) { return false; }
bool Widget::OnLButtonUp(int, int) { return false; }
bool Widget::OnMButtonUp(int, int) { return false; }
bool Widget::OnRButtonUp(int, int) { return false; }
bool Widget::OnLButtonDbl(int, int) { return false; }
bool Widget::OnRButtonDbl(int, int) { return false; }
bool Widget::OnMButtonDbl(int, int) { return false; }
bool Widget::OnKeyDown(int, int) { return false; }
bool Widget::OnChar(int, int) { return false; }
bool Widget::OnKeyUp(int, int) { return false; }

// Runs the bound script into this same object. A widget without a script name returns false.
// Unlike LoadScript, it does not run InitTree afterwards.
bool Widget::Reload() {
  IResourceManager* rm = IRM ? IRM : GetResourceManager();
  const char* name = rm->GetNameOf(this);
  if (!name || !*name) return false;
  std::string script = name;  // the entry's text may move while the script loads
  return GetClassRegistry()->CreateFromScript(script.c_str(), this) != nullptr;
}

// ---- dispatch ----

bool Widget::OwnHandler(WidgetInput op, int a, int b, int c) {
  // The meaning of a, b and c depends on the operation: the wheel uses a as delta, a move uses x,
  // y and state, buttons use x and y, and keys use the code and flags.
  switch (op) {
    case WI_MOUSE_WHEEL: return OnMouseWheel(a);
    case WI_MOUSE_MOVE: return OnMouseMove(a, b, c);
    case WI_MOUSE_LB_DOWN: return OnLButtonDown(a, b);
    case WI_MOUSE_MB_DOWN: return OnMButtonDown(a, b);
    case WI_MOUSE_RB_DOWN: return OnRButtonDown(a, b);
    case WI_MOUSE_LB_UP: return OnLButtonUp(a, b);
    case WI_MOUSE_MB_UP: return OnMButtonUp(a, b);
    case WI_MOUSE_RB_UP: return OnRButtonUp(a, b);
    case WI_MOUSE_LB_DBL: return OnLButtonDbl(a, b);
    case WI_MOUSE_RB_DBL: return OnRButtonDbl(a, b);
    case WI_MOUSE_MB_DBL: return OnMButtonDbl(a, b);
    case WI_KEY_DOWN: return OnKeyDown(a, b);
    case WI_CHAR: return OnChar(a, b);
    case WI_KEY_UP: return OnKeyUp(a, b);
    default: return false;
  }
}

bool Widget::ChildDispatch(Widget* child, WidgetInput op, int a, int b, int c) {
  // Mirrors the switch in OwnHandler. A new operation needs a case in both, or it falls to the
  // default and counts as not consumed.
  switch (op) {
    case WI_MOUSE_WHEEL: return child->mouse_wheel(a);
    case WI_MOUSE_MOVE: return child->mouse_move(a, b, c);
    case WI_MOUSE_LB_DOWN: return child->mouse_lb_down(a, b);
    case WI_MOUSE_MB_DOWN: return child->mouse_mb_down(a, b);
    case WI_MOUSE_RB_DOWN: return child->mouse_rb_down(a, b);
    case WI_MOUSE_LB_UP: return child->mouse_lb_up(a, b);
    case WI_MOUSE_MB_UP: return child->mouse_mb_up(a, b);
    case WI_MOUSE_RB_UP: return child->mouse_rb_up(a, b);
    case WI_MOUSE_LB_DBL: return child->mouse_lb_dbl(a, b);
    case WI_MOUSE_RB_DBL: return child->mouse_rb_dbl(a, b);
    case WI_MOUSE_MB_DBL: return child->mouse_mb_dbl(a, b);
    case WI_KEY_DOWN: return child->key_down(a, b);
    case WI_CHAR: return child->char_(a, b);
    case WI_KEY_UP: return child->key_up(a, b);
    default: return false;
  }
}

bool Widget::DispatchMouse(WidgetInput op, int x, int y, int state) {
  // The shift comes from the global cursor because x and y are relative to the widget, which is
  // itself moving. A cursor going from 100 to 108 adds 8 to Left.
  if (op == WI_MOUSE_MOVE && GetFlag(WF_DRAGGING)) Move(float(CursorX - PrevCursorX), float(CursorY - PrevCursorY));
  // A copy: a handler may link or unlink children while the event travels.
  std::vector<Widget*> children = Children;
  for (Widget* child : children) {
    // A hidden or disabled child is skipped together with its whole subtree.
    if (!child->IsVisible() || !child->IsEnabled()) continue;
    // The conversion truncates toward zero: x = 50 with Left = 30.5 becomes 19, and x = 30 becomes
    // 0 rather than -0.5, so it still passes the hit test.
    int cx = int(float(x) - child->Left);
    int cy = int(float(y) - child->Top);
    // A child with WF_TRACK_OUTSIDE gets the event wherever the point lies, so its handlers must
    // accept negative coordinates and ones beyond its size.
    if (!child->GetFlag(WF_TRACK_OUTSIDE) && !child->HitTest(float(cx), float(cy))) continue;
    if (ChildDispatch(child, op, cx, cy, state)) return true;
  }
  if (OwnHandler(op, x, y, state)) return true;
  InputSignals[op].Fire();
  // A drag can start only when no child and no own handler consumed the press.
  if (op == WI_MOUSE_RB_DOWN && BeginDrag(x, y)) SetFlag(WF_DRAGGING, true);
  if (op == WI_MOUSE_RB_UP && GetFlag(WF_DRAGGING)) {
    // The drop ends the drag: a widget left dragging would follow every later mouse move.
    SetFlag(WF_DRAGGING, false);
    IReflected* payload = TakeDragged();
    // Drop is given screen coordinates: a release at (5, 8) in a widget at (200, 100) is reported
    // as (205, 108). The payload may be null, which is what the default TakeDragged returns.
    Rct r = GetScreenRect();
    GetMainFrame()->Drop(int(float(x) + r.x), int(float(y) + r.y), payload);
  }
  return false;
}

bool Widget::DispatchKey(WidgetInput op, int key, int flags) {
  if (OwnHandler(op, key, flags, 0)) return true;
  std::vector<Widget*> children = Children;
  for (Widget* child : children) {
    // A focused child is passed over along with its subtree, so this path does not bring it the
    // key.
    if (!child->IsVisible() || !child->IsEnabled() || child->IsFocused()) continue;
    if (ChildDispatch(child, op, key, flags, 0)) return true;
  }
  InputSignals[op].Fire();
  return false;
}

// The wheel carries no point, so there is no hit test: visible, enabled children are asked in list
// order until one consumes it. The own handler comes after them.
bool Widget::mouse_wheel(int delta) {
  std::vector<Widget*> children = Children;
  for (Widget* child : children) {
    if (!child->IsVisible() || !child->IsEnabled()) continue;
    if (child->mouse_wheel(delta)) return true;
  }
  if (OnMouseWheel(delta)) return true;
  InputSignals[WI_MOUSE_WHEEL].Fire();
  return false;
}

// Only a move carries a state; the other mouse operations pass 0 for it.
bool Widget::mouse_move(int x, int y, int state) { return DispatchMouse(WI_MOUSE_MOVE, x, y, state); }
bool Widget::mouse_lb_down(int x, int y) { return DispatchMouse(WI_MOUSE_LB_DOWN, x, y, 0); }
bool Widget::mouse_mb_down(int x, int y) { return DispatchMouse(WI_MOUSE_MB_DOWN, x, y, 0); }
bool Widget::mouse_rb_down(int x, int y) { return DispatchMouse(WI_MOUSE_RB_DOWN, x, y, 0); }
bool Widget::mouse_lb_up(int x, int y) { return DispatchMouse(WI_MOUSE_LB_UP, x, y, 0); }
bool Widget::mouse_mb_up(int x, int y) { return DispatchMouse(WI_MOUSE_MB_UP, x, y, 0); }
bool Widget::mouse_rb_up(int x, int y) { return DispatchMouse(WI_MOUSE_RB_UP, x, y, 0); }
bool Widget::mouse_lb_dbl(int x, int y) { return DispatchMouse(WI_MOUSE_LB_DBL, x, y, 0); }
bool Widget::mouse_rb_dbl(int x, int y) { return DispatchMouse(WI_MOUSE_RB_DBL, x, y, 0); }
bool Widget::mouse_mb_dbl(int x, int y) { return DispatchMouse(WI_MOUSE_MB_DBL, x, y, 0); }
bool Widget::key_down(int key, int flags) { return DispatchKey(WI_KEY_DOWN, key, flags); }
bool Widget::char_(int ch, int flags) { return DispatchKey(WI_CHAR, ch, flags); }
bool Widget::key_up(int key, int flags) { return DispatchKey(WI_KEY_UP, key, flags); }

// ---- tree ----

void Widget::LeaveOldParent(Widget* child) {
  // A widget has one parent: a list it stays in after moving would keep it after it is deleted.
  if (child->Parent && child->Parent != this) child->Parent->UnlinkChild(child);
}

void Widget::LinkChild(Widget* child) {
  if (!child) return;
  // Must run before Parent is overwritten, because the old list is found through child->Parent.
  LeaveOldParent(child);
  child->Parent = this;
  if (std::find(Children.begin(), Children.end(), child) == Children.end()) Children.push_back(child);
}

void Widget::AppendChild(Widget* child) {
  if (!child || std::find(Children.begin(), Children.end(), child) != Children.end()) return;
  LeaveOldParent(child);
  child->Parent = this;
  Children.push_back(child);
}

void Widget::ClearChildren() { Children.clear(); }

bool Widget::UnlinkChild(Widget* child) {
  auto it = std::find(Children.begin(), Children.end(), child);
  if (it == Children.end()) return false;
  Children.erase(it);
  // Parent is cleared only if it still points here, so a link to another widget survives.
  if (child->Parent == this) child->Parent = nullptr;
  return true;
}

// ---- geometry ----

void Widget::GetScreenRect(Rct* out) const {
  // Sums the offsets up to the root: a widget at (10, 5) in a panel at (100, 50) under a root at
  // (0, 0) gives (110, 55). The size is taken over unchanged.
  Rct r;
  r.x = Left;
  r.y = Top;
  r.w = Width;
  r.h = Height;
  // Bounds the walk to 4096 ancestors, so a cycle of parents cannot hang it.
  int guard = 0;
  for (const Widget* p = Parent; p && guard < 4096; p = p->Parent, ++guard) {
    r.x += p->Left;
    r.y += p->Top;
  }
  *out = r;
}

Rct Widget::GetScreenRect() const {
  Rct r;
  GetScreenRect(&r);
  return r;
}

// The locks hold only the size; the position is always taken. Layout runs last so that it sees the
// final rectangle.
bool Widget::SetExt(float left, float top, float width, float height) {
  if (!GetFlag(WF_LOCK_WIDTH)) Width = width;
  if (!GetFlag(WF_LOCK_HEIGHT)) Height = height;
  Left = left;
  Top = top;
  return Layout();
}

// Computes the rectangle from the parent's current size, so the parent must be aligned first. It
// writes the fields directly: the size locks do not apply and Layout is not run.
void Widget::Align() {
  if (HAlign == WHA_None && VAlign == WVA_None) return;
  // A widget without a parent is aligned within a fixed area of 1024 by 768.
  float W = Parent ? Parent->Width : 1024.0f;
  float H = Parent ? Parent->Height : 768.0f;
  Rct vp;
  bool haveViewport = false;
  if ((HAlign == WHA_ViewPort || VAlign == WVA_ViewPort) && IRS) {
    IRS->GetViewport(&vp);
    haveViewport = true;
  }
  // In a parent 800 wide, a widget 200 wide goes to Left 300 for Center and 600 for Right. Parent
  // and ViewPort also change the width; without a render system ViewPort leaves the axis as it is.
  switch (HAlign) {
    case WHA_Left: Left = 0; break;
    case WHA_Center: Left = (W - Width) * 0.5f; break;
    case WHA_Right: Left = W - Width; break;
    case WHA_Parent: Left = 0; Width = W; break;
    case WHA_ViewPort:
      if (haveViewport) {
        Left = vp.x;
        Width = vp.w;
      }
      break;
    default: break;
  }
  switch (VAlign) {
    case WVA_Top: Top = 0; break;
    case WVA_Center: Top = (H - Height) * 0.5f; break;
    case WVA_Bottom: Top = H - Height; break;
    case WVA_Parent: Top = 0; Height = H; break;
    case WVA_ViewPort:
      if (haveViewport) {
        Top = vp.y;
        Height = vp.h;
      }
      break;
    default: break;
  }
}

// Only records the choice; the rectangle changes at the next Align. Turning it off keeps the
// current rectangle.
void Widget::AlignToParent(bool on) {
  HAlign = on ? WHA_Parent : WHA_None;
  VAlign = on ? WVA_Parent : WVA_None;
}

void Widget::AlignToViewPort(bool on) {
  HAlign = on ? WHA_ViewPort : WHA_None;
  VAlign = on ? WVA_ViewPort : WVA_None;
}

void Widget::SetText(const char* text) {
  Text = text ? text : "";
  TextChanged.Fire();
}

// ---- life of the tree ----

void Widget::InitTree() {
  // Init comes before Align so that it can still set the size or alignment, and both precede the
  // children, whose alignment reads this widget's final size.
  Init();
  Align();
  std::vector<Widget*> children = Children;
  for (Widget* c : children) c->InitTree();
}

void Widget::RenderTree() {
  // Must precede the screen rectangle below, which would otherwise describe the old position.
  if (GetFlag(WF_KEPT_ALIGNED)) Align();
  const float W = Width, H = Height;
  Rct screen = GetScreenRect();
  const bool clipped = GetFlag(WF_CLIPPED_TO_EXT);
  Rct savedViewport;
  // The viewport is narrowed to this widget for its whole subtree and restored at the end, so
  // later siblings draw in the viewport they expect.
  if (clipped && IRS) {
    IRS->GetViewport(&savedViewport);
    IRS->SetViewport(&screen, 0.0f, 1.0f, true);
  }
  GetPropertyBinder()->Update(this);
  Render();
  Widget* raised = nullptr;
  std::vector<Widget*> children = Children;
  for (Widget* c : children) {
    // Aligned before the clipping test, so that a child is not skipped because of an outdated
    // rectangle.
    if (c->GetFlag(WF_KEPT_ALIGNED)) c->Align();
    // Skips children wholly outside a clipping widget. With a width of 200, a child at Left 210 is
    // skipped, and so is one 20 wide at Left -30, which ends at -10.
    if (clipped && (W < c->Left || H < c->Top || c->Left + c->Width < 0 || c->Top + c->Height < 0)) continue;
    // The focused child is held back to be drawn over its siblings. It is raised only within this
    // list, not above widgets elsewhere in the tree.
    if (c->IsFocused() && c->GetFlag(WF_RAISE_FOCUSED))
      raised = c;
    else if (c->IsVisible())
      c->RenderTree();
  }
  // Visibility is tested here because the branch that holds the child back does not test it.
  if (raised && raised->IsVisible()) raised->RenderTree();
  if (clipped && IRS) IRS->SetViewport(&savedViewport, 0.0f, 1.0f, true);
}

bool Widget::LoadScript(const char* name) {
  if (!name) return false;
  FilePath path;
  path.Set(name);
  path.SetExtension("ui");
  // The tree is initialised only after the script has loaded into this widget; a failure returns
  // before Init can run.
  if (!GetClassRegistry()->CreateFromScript(path.c_str(), this)) return false;
  InitTree();
  return true;
}

void Widget::LoadFromScript() { Reload(); }

void Widget::SaveToScript() {
  // Widget scripts are written by hand; the registry has no writer, so nothing is saved.
}

// ---- focus ----

void Widget::SetFocus(bool on) {
  // Asking for the state the widget already has runs no handlers and fires no signals.
  if (IsFocused() == on) return;
  // The old holder is another widget when focus is being taken, or this one when it is being given
  // up. Its flag is cleared first, so its handlers already see it as unfocused.
  if (Widget* old = KeyboardFocus) {
    old->SetFlag(WF_FOCUSED, false);
    // Giving up the focus leaves no holder: keys must not keep going to a widget that let go.
    KeyboardFocus = nullptr;
    old->OnFocusLost();
    old->FocusLost.Fire();
  }
  if (on) {
    // OnFocus runs while there is no holder; FocusGained fires once KeyboardFocus is set. The flag
    // follows last, so IsFocused is still false during both.
    OnFocus();
    KeyboardFocus = this;
    FocusGained.Fire();
  }
  SetFlag(WF_FOCUSED, on);
}
