// The object inspector: editors by member type, rebuilding only for another object, enumeration names read
// from the table, column widths, selection with the arrows, taller rows, and letting go of a destroyed
// object.
#include <gtest/gtest.h>

#include "engine/SNode.h"
#include "widgets/Buttons.h"
#include "widgets/CheckButton.h"
#include "widgets/EditBox.h"
#include "widgets/ListWidget.h"
#include "widgets/ObjectInspector.h"
#include "widgets/WidgetTestSupport.h"

namespace {

using namespace widget_test;

// Inspecting an object gives one row per exposed member, and EditorOf finds a row's editor by its
// label. Values travel between members and editors during RenderTree, in both directions, so the
// tests change one side, render, and then read the other. Tests that bring their own classes
// register them through a function-local static before calling Inspect, which keeps registration
// to once per process.
class ObjectInspectorTest : public WidgetTest {
 protected:
  Widget* EditorOf(const char* member) {
    for (InspectorRow& r : inspector.Rows)
      if (r.Label == member) return r.Editor;
    return nullptr;
  }
  ObjectInspector inspector;
};

TEST_F(ObjectInspectorTest, EditorClassesByTypeName) {
  // The table covers the near misses: an empty type gets a plain edit, a leading '#' a file edit,
  // and "enum" alone another editor than "enum_" with a name behind it. "Vector3D" ends up with
  // the plain edit too.
  const std::pair<const char*, const char*> cases[] = {
      {"", "EditBox"},           {"#tga", "ExtendedEdit"},      {"BOOL", "BoolPropEditor"},
      {"cstring", "EditBox"},    {"int", "IntEditBox"},         {"double", "FloatEditBox"},
      {"method", "MethodButton"}, {"color", "ColorBox"},         {"enum", "EnumEditor"},
      {"enum_Foo", "ComboWidget"}, {"ColorRamp", "ColorRampEdit"}, {"Vector3D", "EditBox"},
  };
  for (const auto& [type, editor] : cases) EXPECT_STREQ(ObjectInspector::EditorClassForType(type), editor) << type;
}

TEST_F(ObjectInspectorTest, SameObjectTwiceKeepsItsEditors) {
  Probe a, b;
  inspector.Inspect(&a);
  Widget* first = EditorOf("Count");
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetClassName(), "IntEditBox");
  inspector.Inspect(&a);
  // Comparing the pointers shows that the editor was kept, where comparing contents could not tell
  // it from a rebuilt one.
  EXPECT_EQ(EditorOf("Count"), first);
  inspector.Inspect(&b);
  inspector.Inspect(&a);
  // After going to b and back there is still exactly one set of rows, so the old ones are replaced
  // and not added to.
  EXPECT_EQ(inspector.Rows.size(), size_t(GetClassRegistry()->GetPropertyMap("Probe")->GetNMembers()));
}

TEST_F(ObjectInspectorTest, EnumComboListsTheNamesAndLeavesTheMember) {
  Probe p;
  // Set to something other than the first name, so that a combo writing its initial choice into
  // the member while being filled would show up below.
  p.HAlign = WHA_Right;
  inspector.Inspect(&p);
  auto* combo = dynamic_cast<ComboWidget*>(EditorOf("HAlign"));
  ASSERT_NE(combo, nullptr);
  std::vector<std::string> items;
  for (Widget* item : combo->DropList.Children) items.push_back(item->Text);
  EXPECT_EQ(items, (std::vector<std::string>{"None", "Left", "Center", "Right", "Parent", "ViewPort"}));
  EXPECT_EQ(p.HAlign, WHA_Right);
}

TEST_F(ObjectInspectorTest, EditorsFollowAndWriteTheirMembers) {
  Probe p;
  p.Count = 5;
  inspector.Inspect(&p);
  // The first render carries 5 from the member into the editor. After SetText the second one goes
  // the other way and writes 12, so a changed editor wins over the member's old value.
  inspector.RenderTree();
  Widget* count = EditorOf("Count");
  EXPECT_EQ(count->Text, "5");
  count->SetText("12");
  inspector.RenderTree();
  EXPECT_EQ(p.Count, 12);
  // Read-only members: grey labels, disabled editors.
  Widget* cls = EditorOf("Class");
  EXPECT_FALSE(cls->IsEnabled());
  for (const InspectorRow& r : inspector.Rows) {
    if (r.Label == "Class") {
      EXPECT_EQ(r.TextColor, inspector.DisabledFgColor);
    }
  }
  EXPECT_EQ(inspector.Rows[0].BgColor, inspector.BgAltColor);
  EXPECT_EQ(inspector.Rows[1].BgColor, inspector.RowBgColor);
  // A method row's button runs the method on the inspected object.
  auto* exit = dynamic_cast<Button*>(EditorOf("Exit"));
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->Text, "Exit");
  // Fires the button's event directly, without a simulated click, and the counter in the probe
  // shows that its method ran once.
  exit->Pressed.Fire();
  EXPECT_EQ(p.Exits, 1);
}

TEST_F(ObjectInspectorTest, ArrowsWrapTheSelection) {
  Probe p;
  inspector.Inspect(&p);
  const int32_t n = int32_t(inspector.Rows.size());
  // Starts on the last row so that one press of Down (40) has to wrap to row 0, and Up (38) from
  // there wraps back to n - 1. Left (37) is not handled and answers false.
  inspector.SelectRow(n - 1);
  EXPECT_TRUE(inspector.key_down(40, 0));
  EXPECT_EQ(inspector.SelectedRow(), 0);
  EXPECT_TRUE(inspector.key_down(38, 0));
  EXPECT_EQ(inspector.SelectedRow(), n - 1);
  EXPECT_FALSE(inspector.OnKeyDown(37, 0));
}

// An editor that keeps its own height, standing in for an enumeration editor.
class TallEditor : public Widget {
 public:
  TallEditor() {
    // With this flag the editor keeps its 30 pixels, and its row has to adapt to it instead of the
    // other way round.
    SetFlag(WF_LOCK_HEIGHT, true);
    Height = 30;
  }
  // This is the class name that EditorClassForType answers for "enum", so registering the class
  // under it puts this editor into the Mode row.
  const char* GetClassName() const override { return "EnumEditor"; }
  void Expose(PropertyMap* map) override { map->SetWidgetClass("EnumEditor", this); }
};

class WithEnum : public Widget {
 public:
  const char* GetClassName() const override { return "WithEnum"; }
  // The order of these calls fixes the rows: A is 0, Mode is 1 and B is 2, as the height checks
  // rely on.
  void Expose(PropertyMap* map) override {
    map->SetClass("WithEnum", this);
    map->AddIntField("A", &a);
    map->AddIntField("Mode", &mode, "enum");
    map->AddIntField("B", &b);
  }
  int32_t a = 0, mode = 0, b = 0;
};

TEST_F(ObjectInspectorTest, LockHeightEditorMakesItsRowTaller) {
  static bool registered = RegisterSClass<TallEditor>("EnumEditor") && RegisterSClass<WithEnum>("WithEnum");
  ASSERT_TRUE(registered);
  WithEnum object;
  inspector.Inspect(&object);
  ASSERT_EQ(inspector.Rows.size(), 3u);
  EXPECT_EQ(inspector.Rows[0].Rect.h, 11.0f);
  EXPECT_EQ(inspector.Rows[1].Rect.h, 30.0f);
  // The tall row pushes the next one down: 11 + 30 = 41, and another 11 makes the total height 52.
  EXPECT_EQ(inspector.Rows[2].Rect.y, 41.0f);
  EXPECT_EQ(inspector.Height, 52.0f);
}

// A scene node class of the test's own.
class TNode : public SNode {
 public:
  const char* GetClassName() const override { return "TNode"; }
  void Expose(PropertyMap* map) override { map->SetSNodeClass("TNode", this); }
};

TEST_F(ObjectInspectorTest, EditsASceneNode) {
  static bool registered = RegisterSClass<TNode>("TNode");
  ASSERT_TRUE(registered);
  TNode node;
  node.SetName("box");
  inspector.Inspect(&node);
  inspector.RenderTree();
  auto* name = dynamic_cast<EditBox*>(EditorOf("Name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->Text, "box");
  name->SetFocus(true);
  // The typed character goes behind the existing text, giving "box2", but the node gets its new
  // name only with the next render.
  name->char_('2', 0);
  inspector.RenderTree();
  EXPECT_EQ(node.name, "box2");
  auto* invisible = dynamic_cast<BoolPropEditor*>(EditorOf("Invisible"));
  ASSERT_NE(invisible, nullptr);
  // The click sets the flag on the node at the next render. Clearing the flag from outside then
  // has to uncheck the box, so both directions are tested on one editor.
  invisible->mouse_lb_down(1, 1);
  inspector.RenderTree();
  EXPECT_TRUE(node.GetFlag(NODE_INVISIBLE));
  node.SetFlag(NODE_INVISIBLE, false);
  inspector.RenderTree();
  EXPECT_FALSE(invisible->Checked);
  // The node is a local and dies before the fixture's inspector, so the inspector is told to let
  // go of it first.
  inspector.Inspect(nullptr);
}

TEST_F(ObjectInspectorTest, DestroyedObjectIsLetGo) {
  // Allocated on the heap so that it can be destroyed while it is still being inspected, with no
  // Inspect(nullptr) beforehand.
  auto* node = new SNode;
  inspector.Inspect(node);
  EXPECT_FALSE(inspector.Rows.empty());
  delete node;
  EXPECT_EQ(inspector.GetInspected(), nullptr);
  EXPECT_TRUE(inspector.Rows.empty());
  // Rendering must still work with no object and no rows.
  inspector.RenderTree();
}

}  // namespace
