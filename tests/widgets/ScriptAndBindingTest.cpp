// Widget scripts (".ui") and property bindings as the widgets use them: children by class name, members
// from attributes, "<=" bindings of data members, signal members connected to methods, reloading into the
// same children; bindings refreshed per drawn widget, exact comparison, and links gone with their objects.
#include <gtest/gtest.h>

#include "engine/SNode.h"
#include "widgets/Buttons.h"
#include "widgets/WidgetTestSupport.h"

namespace {

using namespace widget_test;

// Scripts and bindings are tested through two fixtures. ScriptTest writes kPanel to a folder, lets
// the probe load it and finds the resulting children by name; its teardown deletes them. The
// BindingTest cases link members through the shared property binder, change the source, refresh by
// Update or RenderTree and compare the target. Assigning a source member does not reach the target
// until one of those refreshes runs.
const char* const kPanel =
    "<Probe Name=\"Main\" Left=\"5\" Width=\"300\" Height=\"200\" HAlign=\"Center\">\n"
    "  <Label name=\"Caption\" Text=\"<=Count\" Top=\"3\" Caption=\"Count:\"/>\n"
    "  <Button name=\"Quit\" pressed=\"Exit\" Text=\"Quit\" Width=\"40\"/>\n"
    "  <Button name=\"Lost\" pressed=\"NoSuchCommand\"/>\n"
    "  <Label name=\"Wrong\" Text=\"<=Exit\"/>\n"
    "</Probe>\n";

class ScriptTest : public WidgetTest {
 protected:
  void TearDown() override {
    // Deleting a widget also takes it out of its parent's list, so the loop runs from the last
    // index down to keep the remaining indices valid. Whatever is still linked here must have been
    // created with new.
    for (int i = probe.GetNChildren() - 1; i >= 0; --i) delete probe.GetChild(i);
    WidgetTest::TearDown();
  }
  // Searches direct children only and returns the first match, or null when no name fits.
  Widget* Child(const char* name) {
    for (Widget* c : probe.Children)
      if (c->Name == name) return c;
    return nullptr;
  }
  ScriptFolder folder;
  Probe probe;
};

TEST_F(ScriptTest, ScriptBuildsChildrenSetsMembersAndBinds) {
  folder.Write("panel.ui", kPanel);
  ASSERT_TRUE(probe.LoadScript("panel.txt"));  // the extension becomes "ui"
  EXPECT_EQ(probe.Name, "Main");
  EXPECT_EQ(probe.Width, 300.0f);
  // The script's Left of 5 does not survive the alignment: with Width already 300, (1024 - 300) /
  // 2 gives 362.
  EXPECT_EQ(probe.Left, 362.0f);  // InitTree aligned it: centred in 1024
  ASSERT_EQ(probe.GetNChildren(), 4);
  auto* caption = dynamic_cast<Label*>(Child("Caption"));
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->Caption, "Count:");
  EXPECT_EQ(caption->Top, 3.0f);
  probe.Count = 42;
  // Drawing is what carries 42 into the label; the assignment above only changes the member.
  probe.RenderTree();
  EXPECT_EQ(caption->Text, "42");

  auto* quit = dynamic_cast<Button*>(Child("Quit"));
  ASSERT_NE(quit, nullptr);
  quit->Pressed.Fire();
  EXPECT_EQ(probe.Exits, 1);
  // An unknown method name does not fail the load, which returned true above; the signal simply
  // ends up with no slot.
  EXPECT_EQ(dynamic_cast<Button*>(Child("Lost"))->Pressed.GetNSlots(), 0);
  // "<=" binds data members only: nothing links the label to the method.
  EXPECT_EQ(GetPropertyBinder()->Find(Child("Wrong")), -1);
  std::string script = GetResourceManager() == IRM ? "" : IRM->GetNameOf(&probe);
  EXPECT_EQ(script, "panel.ui");
}

TEST_F(ScriptTest, ChangedFileReloadsIntoTheSameChildren) {
  folder.Write("panel.ui", kPanel);
  ASSERT_TRUE(probe.LoadScript("panel"));
  Widget* quit = Child("Quit");
  std::string changed = kPanel;
  // The 11 characters cover the attribute name as well, so name="Quit" stays untouched and the
  // child can still be looked up after the reload.
  changed.replace(changed.find("Text=\"Quit\""), 11, "Text=\"Stop\"");
  folder.Write("panel.ui", changed);
  EXPECT_TRUE(probe.Reload());
  EXPECT_EQ(probe.GetNChildren(), 4);
  // The same address means the child was updated in place, so pointers held elsewhere stay valid
  // across a reload.
  EXPECT_EQ(Child("Quit"), quit);
  EXPECT_EQ(quit->Text, "Stop");
}

TEST_F(ScriptTest, MissingScriptLeavesTheWidgetAsItWas) {
  // 9 is a marker: a failed load that reset the members first would lose it.
  probe.Width = 9;
  EXPECT_FALSE(probe.LoadScript("absent"));
  EXPECT_FALSE(probe.Reload());
  EXPECT_EQ(probe.Width, 9.0f);
}

TEST_F(ScriptTest, SignalMemberSetTwiceEndsWithoutConnection) {
  Button button;
  probe.LinkChild(&button);
  PropertyMap* map = GetClassRegistry()->GetPropertyMap("Button");
  ClassMember* pressed = map->FindMember("pressed");
  // Exit is a method of the probe, not of the button, so the button has to be linked before the
  // name can be resolved.
  EXPECT_TRUE(pressed->FromString(&button, "Exit"));
  EXPECT_EQ(button.Pressed.GetNSlots(), 1);
  // The old connection is dropped even though the new name is not found: the slot count goes from
  // 1 to 0.
  EXPECT_FALSE(pressed->FromString(&button, "Nothing"));
  EXPECT_EQ(button.Pressed.GetNSlots(), 0);
  EXPECT_TRUE(pressed->SetValue(&button, nullptr));  // fires, nobody listens
  // A signal member never connects to a value member.
  EXPECT_FALSE(pressed->FromString(&button, "Count"));
  // This name does exist among the widget members, so the refusal is not a matter of a missing
  // name.
  EXPECT_FALSE(pressed->FromString(&button, "mouse_move"));
  EXPECT_EQ(probe.Exits, 0);
  probe.UnlinkChild(&button);
}

using BindingTest = WidgetTest;

TEST_F(BindingTest, CaseOnlyEditPropagates) {
  Label source, target;
  ASSERT_TRUE(GetPropertyBinder()->BindByName(&source, "Text", &target, "Text"));
  source.SetText("abc");
  GetPropertyBinder()->Update(&source);
  EXPECT_EQ(target.Text, "abc");
  // With a comparison that ignored case, the two texts would count as equal and the target would
  // keep "abc".
  source.SetText("ABC");
  GetPropertyBinder()->Update(&source);
  EXPECT_EQ(target.Text, "ABC");
}

TEST_F(BindingTest, HiddenWidgetIsNotRefreshed) {
  Probe parent;
  Label shown, hidden;
  parent.LinkChild(&shown);
  parent.LinkChild(&hidden);
  hidden.SetFlag(WF_VISIBLE, false);
  GetPropertyBinder()->BindByName(&parent, "Count", &shown, "Text");
  GetPropertyBinder()->BindByName(&parent, "Count", &hidden, "Text");
  // Both labels receive 7 first, so a 7 left in the hidden one later shows a skipped refresh and
  // not a missing binding.
  parent.Count = 7;
  shown.RenderTree();
  hidden.RenderTree();  // drawn directly, so refreshed too
  parent.Count = 8;
  parent.SetFlag(WF_VISIBLE, true);
  // A tree pass from a widget that is not the source refreshes only the visible bound widgets.
  Widget top;
  // Linking moves the labels away from parent, but their bindings still read parent.Count.
  top.LinkChild(&shown);
  top.LinkChild(&hidden);
  top.RenderTree();
  EXPECT_EQ(shown.Text, "8");
  EXPECT_EQ(hidden.Text, "7");
  top.ClearChildren();
  parent.ClearChildren();
}

TEST_F(BindingTest, DeletingAWidgetBoundThreeWaysLeavesNoLink) {
  Probe object;
  Label watcher;
  PropertyBinder* binder = GetPropertyBinder();
  // The binder is shared, so the test compares with the count at its start instead of with zero.
  const int32_t before = binder->GetNBindings();
  auto* editor = new Label;
  ASSERT_TRUE(binder->BindByName(&object, "Count", editor, "Text"));
  ASSERT_TRUE(binder->BindByName(editor, "Text", &object, "Count"));
  ASSERT_TRUE(binder->BindByName(editor, "Text", &watcher, "Text"));
  // The editor is the target of one link and the source of two; its deletion has to remove all
  // three.
  delete editor;
  EXPECT_EQ(binder->GetNBindings(), before);
  EXPECT_EQ(binder->Find(&object), -1);
  EXPECT_EQ(binder->Find(&watcher), -1);
  EXPECT_FALSE(binder->Update(&object));
}

TEST_F(BindingTest, DestroyedSceneNodeTakesItsLinksAlong) {
  Label text;
  auto* node = new SNode;
  node->SetName("box");
  PropertyMap nodeMembers;
  node->Expose(&nodeMembers);
  ClassMember* textMember = GetClassRegistry()->GetPropertyMap("Label")->FindMember("Text");
  ASSERT_TRUE(GetPropertyBinder()->Bind(node, nodeMembers.FindMember("Name"), &text, textMember));
  // Update is given the target here and the source in CaseOnlyEditPropagates; a link can be
  // refreshed from either end.
  GetPropertyBinder()->Update(&text);
  EXPECT_EQ(text.Text, "box");
  delete node;
  EXPECT_EQ(GetPropertyBinder()->Find(&text), -1);
}

}  // namespace
