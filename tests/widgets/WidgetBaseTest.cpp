// The widget base: defaults and their text forms, alignment, the per-frame tree pass, the tree links on
// deletion, and the member lists scripts and the inspector see.
#include <gtest/gtest.h>

#include "engine/SNode.h"
#include "widgets/Buttons.h"
#include "widgets/CheckButton.h"
#include "widgets/ListWidget.h"
#include "widgets/NumericEdit.h"
#include "widgets/Slider.h"
#include "widgets/WidgetTestSupport.h"

namespace {

using namespace widget_test;

// Widgets are checked both through their fields and through the members they expose. Three helpers
// fill a fresh PropertyMap from the object on each call, then read a member as text, set it from
// text or list the names. The early tests cover defaults, alignment, drawing and tree links; the
// later ones pin down the exact member lists, the list name each tested class is registered with
// and the starting flags of the window classes. MemberText returns "<fails>" both for an unknown
// member and for one that cannot be turned into text.
std::string MemberText(IReflected* object, const char* member) {
  PropertyMap map;
  object->Expose(&map);
  ClassMember* m = map.FindMember(member);
  char buffer[256] = "<none>";
  if (!m || !m->ToString(object, buffer, sizeof buffer)) return "<fails>";
  return buffer;
}

// False can mean an unknown member or a rejected text. A test that expects false is therefore only
// conclusive next to a call that succeeds with the same member, as with Ext below.
bool SetMember(IReflected* object, const char* member, const char* text) {
  PropertyMap map;
  object->Expose(&map);
  ClassMember* m = map.FindMember(member);
  return m && m->FromString(object, text);
}

// Keeps the order in which the members were exposed, so comparing the result checks the order as
// well as the names.
std::vector<std::string> MemberNames(IReflected* object) {
  PropertyMap map;
  object->Expose(&map);
  std::vector<std::string> names;
  for (ClassMember* m : map.members) names.push_back(m->name);
  return names;
}

using WidgetBaseTest = WidgetTest;

TEST_F(WidgetBaseTest, NewWidgetDefaults) {
  Widget w;
  EXPECT_EQ(w.Flags, 0x18Eu);
  EXPECT_EQ(MemberText(&w, "Ext"), "0.000000 0.000000 0.000000 0.000000");
  EXPECT_EQ(w.TextColor, 0xFF000000u);
  EXPECT_EQ(w.DisabledTextColor, 0xFFCCCCCFu);
  EXPECT_EQ(w.BgColor, 0xAAD6D3CEu);
  for (const char* on : {"Visible", "Enabled", "TrackOutside"}) EXPECT_EQ(MemberText(&w, on), "true") << on;
  for (const char* off : {"RelativeUnits", "Draggable", "ClippedToExt", "KeptAligned", "LockWidth", "LockHeight"})
    EXPECT_EQ(MemberText(&w, off), "false") << off;
  EXPECT_EQ(MemberText(&w, "HAlign"), "None");
  EXPECT_EQ(MemberText(&w, "Class"), "Widget");
}

TEST_F(WidgetBaseTest, ExtNeedsFourNumbersAndLockedSidesStay) {
  Widget w;
  EXPECT_FALSE(SetMember(&w, "Ext", "1 2 3"));
  // The third number would be the width, so 0 instead of 3 shows that the short text did not write
  // it.
  EXPECT_EQ(w.GetExt().w, 0.0f);
  w.SetFlag(WF_LOCK_HEIGHT, true);
  // The lock does not stop a direct assignment. It only makes the Ext text skip the height: the
  // call still succeeds and sets the other three values, while 7 stays in place of 40.
  w.Height = 7;
  EXPECT_TRUE(SetMember(&w, "Ext", "10 20 30 40"));
  EXPECT_EQ(w.Left, 10.0f);
  EXPECT_EQ(w.Top, 20.0f);
  EXPECT_EQ(w.Width, 30.0f);
  EXPECT_EQ(w.Height, 7.0f);
}

TEST_F(WidgetBaseTest, AlignmentTextsStepAndStopAtTheEnds) {
  Widget w;
  PropertyMap map;
  w.Expose(&map);
  ClassMember* h = map.FindMember("HAlign");
  EXPECT_EQ(h->typeName, "enum_WidgetHAlignment");
  // Names match without regard to case: "viewport" selects WHA_ViewPort.
  EXPECT_TRUE(h->FromString(&w, "viewport"));
  EXPECT_EQ(w.HAlign, WHA_ViewPort);
  // WHA_ViewPort is the last value, and stepping past it fails instead of wrapping round to the
  // first.
  EXPECT_FALSE(h->Increment(&w));
  EXPECT_FALSE(h->FromString(&w, "Sideways"));
  EXPECT_EQ(w.HAlign, WHA_ViewPort);
  // A number is accepted in place of a name, and 2 is the value of WHA_Center.
  EXPECT_TRUE(h->FromString(&w, "2"));
  EXPECT_EQ(w.HAlign, WHA_Center);
}

struct AlignCase {
  WidgetHAlignment h;
  bool withParent;
  float width;
  float expectLeft;
  float expectWidth;
};

TEST_F(WidgetBaseTest, HorizontalAlignmentAgainstParentOrDefaultScreen) {
  // Centred in the parent: (300 - 100) / 2 = 100. Right-aligned without a parent: 1024 - 24 =
  // 1000. WHA_Parent replaces the width of 50 with the parent's 300, and WHA_ViewPort takes both
  // 16 and 640 from the viewport set below.
  const AlignCase cases[] = {
      {WHA_Center, true, 100, 100, 100},   // parent 300 wide
      {WHA_Right, false, 24, 1000, 24},    // no parent: 1024 x 768
      {WHA_Left, true, 50, 0, 50},
      {WHA_Parent, true, 50, 0, 300},
      {WHA_ViewPort, false, 50, 16, 640},  // the render system's viewport
  };
  rs.Viewport = Rct(16, 8, 640, 480);
  for (const AlignCase& c : cases) {
    // The parent is declared first and so destroyed last, which lets the child unlink itself from
    // a parent that still exists.
    Widget parent, w;
    parent.Width = 300;
    parent.Height = 200;
    if (c.withParent) parent.LinkChild(&w);
    // No case expects 77, so a mode that left the position alone would fail.
    w.Left = 77;
    w.Width = c.width;
    w.HAlign = c.h;
    w.Align();
    EXPECT_EQ(w.Left, c.expectLeft) << int(c.h);
    EXPECT_EQ(w.Width, c.expectWidth) << int(c.h);
  }
}

TEST_F(WidgetBaseTest, ClippedParentSkipsChildrenOutsideAndRestoresTheViewport) {
  rs.Viewport = Rct(0, 0, 640, 480);
  Widget parent;
  Probe inside, outside;
  inside.Name = "in";
  outside.Name = "out";
  parent.SetExt(0, 0, 100, 100);
  parent.SetFlag(WF_CLIPPED_TO_EXT, true);
  // A child starting exactly at the parent's width of 100 still counts as inside; one unit
  // further, at 101, it is skipped.
  inside.SetExt(100, 0, 10, 10);
  outside.SetExt(101, 0, 10, 10);
  parent.LinkChild(&inside);
  parent.LinkChild(&outside);
  parent.RenderTree();
  EXPECT_EQ(inside.Events.size(), 1u);
  EXPECT_TRUE(outside.Events.empty());
  // Two viewport changes are recorded: one narrows to the parent's 100 units, the other puts back
  // the 640 that was set before the draw.
  ASSERT_EQ(rs.Viewports.size(), 2u);
  EXPECT_EQ(rs.Viewports[0].w, 100.0f);
  EXPECT_EQ(rs.Viewports[1].w, 640.0f);
  EXPECT_EQ(rs.Viewport.w, 640.0f);
}

TEST_F(WidgetBaseTest, FocusedChildIsDrawnLastUntilItLetsGo) {
  Widget parent;
  Probe a, b;
  std::vector<std::string> order;
  a.Name = "a";
  b.Name = "b";
  // Both probes write to one list, since separate lists could not show which was drawn first.
  a.Shared = b.Shared = &order;
  parent.LinkChild(&a);
  parent.LinkChild(&b);
  a.SetFocus(true);
  // Drops anything logged during the focus change, leaving only the draws to compare.
  order.clear();
  parent.RenderTree();
  EXPECT_EQ(order, (std::vector<std::string>{"b:draw(0,0)", "a:draw(0,0)"}));
  a.SetFocus(false);
  order.clear();
  parent.RenderTree();
  // Link order is back, so focus has no lasting effect on the drawing order.
  EXPECT_EQ(order, (std::vector<std::string>{"a:draw(0,0)", "b:draw(0,0)"}));
}

TEST_F(WidgetBaseTest, DeletedWidgetLeavesNoLinksEitherWay) {
  Widget parent, child;
  auto* middle = new Widget;
  parent.LinkChild(middle);
  middle->LinkChild(&child);
  middle->SetFocus(true);
  // The child survives, so a widget does not delete its children; it only clears their Parent. The
  // global focus pointer has to be reset too, or it would point at freed memory.
  delete middle;
  EXPECT_EQ(parent.GetNChildren(), 0);
  EXPECT_EQ(child.Parent, nullptr);
  EXPECT_EQ(KeyboardFocus, nullptr);
}

TEST_F(WidgetBaseTest, AddChildTakesWidgetsOnly) {
  Widget parent, child;
  SNode node;
  EXPECT_FALSE(parent.AddChild(&node));
  EXPECT_EQ(parent.GetNChildren(), 0);
  EXPECT_TRUE(parent.AddChild(&child));
  // Adding a child that is already listed reports success but does not list it twice.
  EXPECT_TRUE(parent.AddChild(&child));
  EXPECT_EQ(parent.GetNChildren(), 1);
  EXPECT_EQ(parent.GetChildIndex(&child), 0);
  EXPECT_EQ(parent.GetChild(1), nullptr);
  Widget other;
  other.LinkChild(&child);  // one parent per widget: the child moves
  EXPECT_EQ(child.Parent, &other);
  EXPECT_EQ(parent.GetNChildren(), 0);
  other.ClearChildren();  // the list is emptied, the child keeps its parent
  other.AppendChild(&child);  // listed again, and the parent was already this one
  // Pushing by hand creates a state the link calls avoid: the child is listed here while its
  // Parent is other. It shows that AppendChild looks at the list first and leaves Parent alone
  // when it finds the child.
  parent.Children.push_back(&child);
  parent.AppendChild(&child);  // already listed: nothing changes, not even the parent
  EXPECT_EQ(child.Parent, &other);
  // The child is destroyed before parent, and its Parent does not lead to this list, so the entry
  // pushed by hand is removed by hand.
  parent.Children.clear();
}

TEST_F(WidgetBaseTest, TextPropertyFiresOncePerSetEvenWhenUnchanged) {
  Widget w;
  int fired = 0;
  w.TextChanged.Connect([&] { ++fired; });
  EXPECT_TRUE(SetMember(&w, "Text", "a"));
  // The setter does not compare with the old text: two sets give two signals, even though the
  // second changes nothing.
  EXPECT_TRUE(SetMember(&w, "Text", "a"));
  EXPECT_EQ(fired, 2);
}

TEST_F(WidgetBaseTest, GoldenMemberLists) {
  const std::vector<std::string> widget = {
      "Class", "Name", "Text", "Script", "TextColor", "DisabledTextColor", "BgColor", "RelativeUnits", "Visible",
      "Draggable", "Enabled", "TrackOutside", "ClippedToExt", "KeptAligned", "LockWidth", "LockHeight", "Ext",
      "Left", "Top", "Width", "Height", "HAlign", "VAlign", "ToggleVisible", "ToggleEnabled", "LoadFromScript",
      "SaveToScript", "mouse_wheel", "mouse_move", "mouse_lb_down", "mouse_mb_down", "mouse_rb_down",
      "mouse_lb_up", "mouse_mb_up", "mouse_rb_up", "mouse_lb_dbl", "mouse_rb_dbl", "mouse_mb_dbl", "key_down",
      "char", "key_up"};
  Widget w;
  EXPECT_EQ(MemberNames(&w), widget);
  // Appends a class's own members to the common list. A new Widget member therefore needs adding
  // in one place only, and derived classes must expose the inherited members before their own.
  auto with = [&](std::initializer_list<const char*> own) {
    std::vector<std::string> v = widget;
    v.insert(v.end(), own.begin(), own.end());
    return v;
  };
  Window window;
  EXPECT_EQ(MemberNames(&window), with({"DrawBackground"}));
  Button button;
  EXPECT_EQ(MemberNames(&button), with({"Down", "SpritePack", "SpriteID", "DrawBorder", "pressed"}));
  CheckButton check;
  EXPECT_EQ(MemberNames(&check), with({"Checked", "ThumbW", "ThumbH", "ShowText", "Toggle", "Check", "Uncheck",
                                       "checked", "unchecked"}));
  Slider slider;
  EXPECT_EQ(MemberNames(&slider), with({"MinPos", "MaxPos", "Position", "ThumbWidth", "DrawBorder"}));
  FloatEditBox fbox;
  EXPECT_EQ(MemberNames(&fbox), with({"FocusedColor", "Value"}));
  FileBrowser files;
  // FileBrowser exposes nothing at all, not even the common widget members.
  EXPECT_TRUE(MemberNames(&files).empty());
  ListWidget list;
  // ListWidget adds no members of its own, so its list equals the base list.
  EXPECT_EQ(MemberNames(&list), widget);
}

TEST_F(WidgetBaseTest, MemberListNamesFollowTheirClasses) {
  struct Case {
    const char* className;
    // The name the member list carries, which may be that of another class: FrameWindow and
    // MainFrame both carry "Window". It cannot be used to tell classes apart; the prototype's
    // GetClassName can.
    const char* listName;
  };
  const Case cases[] = {
      {"Window", "Window"},
      {"FrameWindow", "Window"},
      {"MainFrame", "Window"},
      {"BoolPropEditor", "CheckButton"},
      {"MethodButton", "Button"},
      {"RadioButton", "RadioButton"},
      {"ColorBox", "ColorWditBox"},
      {"ScrollBox", "Widget"},
      {"ObjectInspector", "ObjectInspector"},
      {"FileBrowser", "FileBrowser"},
  };
  for (const Case& c : cases) {
    PropertyMap* map = GetClassRegistry()->GetPropertyMap(c.className);
    ASSERT_NE(map, nullptr) << c.className;
    EXPECT_EQ(map->className, c.listName) << c.className;
    EXPECT_STREQ(GetClassRegistry()->PrototypeByName(c.className)->GetClassName(), c.className);
  }
  MainFrame frame;
  // Compared with the plain widget's 0x18E, MainFrame adds 0x400 and Window adds 0x10. MainFrame
  // does not have the 0x10 bit, although both use the Window member list.
  EXPECT_EQ(frame.Flags, 0x58Eu);
  Window window;
  EXPECT_EQ(window.Flags, 0x19Eu);
}

}  // namespace

namespace {

// The standard output belongs to whoever started the program: registering the widget classes writes
// nothing there, whether the classes are new or already registered.
TEST(WidgetLibrary, RegisteringTheClassesWritesNothingToTheStandardOutput) {
  // Earlier tests may or may not have registered the classes already; the second pass is certain
  // to find them registered.
  for (int pass = 0; pass < 2; ++pass) {
    // GoogleTest allows one standard output capture at a time, so each pass has to end its own
    // with GetCapturedStdout before the next begins.
    testing::internal::CaptureStdout();
    RegisterWidgetClasses();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "pass " << pass;
  }
}

}  // namespace
