// The editors' node classes without a window: the texture gluer's members and its save-then-free command,
// the registrations of the editor node classes, the physics group and the physics editor's frame, and the
// widget editor's and system explorer's trees with their inspectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/EditorRegistrations.h"
#include "editors/Gluer.h"
#include "editors/Kestrune.h"
#include "editors/Utilities.h"
#include "scene/BasicNodes.h"
#include "engine_root/Root.h"
#include "engine/kClassRegistry.h"
#include "support/NullRenderSystem.h"

namespace {

// Checks editor nodes and widgets largely through reflection: members are exposed into a
// PropertyMap, read as text here and in AllMembers, and commands are run by calling SetValue on
// their member. GluerTest puts a recording render system into IRS, so the order of texture calls
// can be compared. In the widget tests a selection in a tree reaches the inspector only when the
// editor renders, hence the pairs of SelectNode and Render. The class registry, Root and the shell
// from GetKestrune are shared by the process; the other shells are local to their test.
std::string Text(IReflected* object, const char* member) {
  PropertyMap map;
  object->Expose(&map);
  ClassMember* m = map.FindMember(member);
  if (!m) return "<missing>";
  char buffer[64] = {};
  return m->ToString(object, buffer, sizeof buffer) ? buffer : "<refused>";
}

// Records the texture calls; the save answers SaveAnswer.
class TextureCallsRenderSystem : public NullRenderSystem {
 public:
  // The call is logged before the answer is given, so a refused save shows up in Calls too.
  bool SaveTexture(int id, const char* path) override {
    Calls.push_back("Save " + std::to_string(id) + " " + path);
    return SaveAnswer;
  }
  bool DeleteTexture(int id) override {
    Calls.push_back("Delete " + std::to_string(id));
    return true;
  }
  bool SaveAnswer = true;
  std::vector<std::string> Calls;
};

class GluerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // IRS is global: it is put back in TearDown because rs is destroyed together with the fixture.
    previous_ = IRS;
    IRS = &rs;
  }
  void TearDown() override { IRS = previous_; }
  TextureCallsRenderSystem rs;

 private:
  IRenderSystem* previous_ = nullptr;
};

TEST_F(GluerTest, ANewGluerShowsItsDefaultsWithTheirTypes) {
  Gluer g;
  struct Case {
    const char *member, *text, *type;
    // -1 leaves the type code unchecked, as for the enum members.
    int32_t code;
  };
  // ResultID starts at -1, which the texture member prints as eight hex digits, FFFFFFFF. A
  // command has no text form, so ToString answers false and Text turns that into "<refused>".
  const Case cases[] = {
      {"Source", "", "file", 7},
      {"Destination", "", "file", 7},
      {"Result", "FFFFFFFF", "texture", 5},
      {"Width", "256", "enum_PowerOfTwo", -1},
      {"Height", "256", "enum_PowerOfTwo", -1},
      {"Rows", "4", "int", 3},
      {"Columns", "4", "int", 3},
      {"ColorFormat", "ARGB8888", "enum_Color Format", -1},
      {"Glue!", "<refused>", "method", 1},
  };
  PropertyMap map;
  g.Expose(&map);
  EXPECT_STREQ(map.GetMember(0)->name.c_str(), "Name");  // the SNode members come first
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    ClassMember* m = map.FindMember(c.member);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Text(&g, c.member), c.text);
    EXPECT_EQ(m->typeName, c.type);
    if (c.code >= 0) EXPECT_EQ(m->typeCode, c.code);
  }
  EXPECT_STREQ(g.GetClassName(), "Gluer");
  EXPECT_EQ(g.GetClassID(), MakeClassTag("GLUE"));
}

TEST_F(GluerTest, ResultIgnoresWrittenTextAndTheSizesStayPowersOfTwo) {
  Gluer g;
  PropertyMap map;
  g.Expose(&map);
  // The text would be 123 in hex; the id must stay at -1 all the same, since it is only shown by
  // this member and not set through it.
  map.FindMember("Result")->FromString(&g, "7B");
  EXPECT_EQ(g.ResultID, -1);
  EXPECT_TRUE(map.FindMember("Width")->FromString(&g, "65536"));
  EXPECT_EQ(g.Width, PowerOfTwo::P65536);
  ASSERT_TRUE(map.FindMember("Height")->FromString(&g, "1"));
  // 1 is the smallest size in the list, so Decrement answers false and leaves the member instead
  // of wrapping to the largest.
  EXPECT_FALSE(map.FindMember("Height")->Decrement(&g));
  EXPECT_EQ(g.Height, PowerOfTwo::P1);
  map.FindMember("Source")->FromString(&g, "Textures\\parts.tga");
  EXPECT_EQ(g.Source, "Textures\\parts.tga");
}

TEST_F(GluerTest, GlueSavesTheResultBeforeFreeingIt) {
  struct Case {
    int32_t result;
    bool saveWorks;
    std::vector<std::string> calls;
    int32_t resultAfter;
  };
  // The calls are compared as a list, so freeing before saving would fail the first case even
  // though both calls were made.
  const Case cases[] = {
      {12, true, {"Save 12 Textures\\glued.dds", "Delete 12"}, -1},
      // A failed save keeps the texture: nothing is lost, the user can save again.
      {12, false, {"Save 12 Textures\\glued.dds"}, 12},
      // Nothing to save.
      {-1, true, {}, -1},
  };
  for (const Case& c : cases) {
    // The recorder is shared by the cases, so the calls of the case before must go first.
    rs.Calls.clear();
    rs.SaveAnswer = c.saveWorks;
    Gluer g;
    g.Destination = "Textures\\glued.dds";
    g.ResultID = c.result;
    PropertyMap map;
    g.Expose(&map);
    // A command takes no value: setting its member with null runs it.
    ASSERT_TRUE(map.FindMember("Glue!")->SetValue(&g, nullptr));
    EXPECT_EQ(rs.Calls, c.calls) << c.result << " " << c.saveWorks;
    EXPECT_EQ(g.ResultID, c.resultAfter);
  }
}

TEST(EditorRegistrationsTest, TheEditorNodeClassesAreMadeByNameAndRegisteredOnce) {
  RegisterEditorClasses();
  struct Case {
    const char* name;
    // Registers the same class once more; it answers false when the name is already taken.
    bool (*registerAgain)();
  };
  const Case cases[] = {
      {"Gluer", &RegisterGluerClass}, {"Utilities", &RegisterUtilitiesClass}, {"TerrainEditor", &RegisterTerrainEditorClass}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SClassCreator create = GetClassRegistry()->CreatorByName(c.name);
    ASSERT_NE(create, nullptr);
    // The creator gives ownership to the caller, hence the delete below.
    IReflected* made = create();
    ASSERT_NE(dynamic_cast<SNode*>(made), nullptr);
    EXPECT_STREQ(made->GetClassName(), c.name);
    delete made;
    EXPECT_FALSE(c.registerAgain());
  }
}

TEST(EditorRegistrationsTest, TheDebuggerPanelIsMadeByName) {
  RegisterEditorClasses();
  // A build without the panel skips this test instead of failing it.
  if (!GetClassRegistry()->CreatorByName("Debugger")) GTEST_SKIP() << "the class Debugger is not built in";
  IReflected* debugger = GetClassRegistry()->CreatorByName("Debugger")();
  EXPECT_STREQ(debugger->GetClassName(), "Debugger");
  delete debugger;
}

TEST(EditorRegistrationsTest, ThePhysicsGroupIsANewUnlinkedGroup) {
  SNode* group = CreatePhysicsGroup();
  ASSERT_NE(dynamic_cast<Group*>(group), nullptr);
  EXPECT_EQ(group->name, "Physics");
  EXPECT_EQ(group->parent, nullptr);
  // With no parent and no reference nobody else owns the group, so the test deletes it directly.
  EXPECT_EQ(group->refCount, 0);
  EXPECT_TRUE(group->children.empty());
  SNode* second = CreatePhysicsGroup();
  EXPECT_NE(second, group);
  delete second;
  delete group;
}

// Every member of an object as text, to see that a command changed nothing.
std::vector<std::string> AllMembers(IReflected* object) {
  PropertyMap map;
  object->Expose(&map);
  std::vector<std::string> out;
  for (int32_t i = 0; i < map.GetNMembers(); ++i) {
    // Cleared for each member, so one that writes no text gives "Play=" and not the text of the
    // member before it.
    char buffer[128] = {};
    map.GetMember(i)->ToString(object, buffer, sizeof buffer);
    out.push_back(map.GetMember(i)->name + "=" + buffer);
  }
  return out;
}

// One test, since the tree is attached by the first physics editor drawn in the process.
TEST(PhysicsEditorTest, TheShellsEditorFramesItsTreeOverTheModelViewAndASecondNeverDoes) {
  Kestrune& shell = *GetKestrune();
  PhysicsEditor& editor = shell.Physics;
  EXPECT_EQ(editor.sceneNode, nullptr);
  EXPECT_EQ(editor.GetClassID(), MakeClassTag("PHED"));
  shell.ActivatePhysics();
  // Activating the physics editor hides the model editor like the others; RenderTree then shows it
  // again, so that the model view is drawn beneath the tree.
  EXPECT_FALSE(shell.ModelEditorWidget->IsVisible());
  editor.RenderTree();
  EXPECT_TRUE(shell.ModelEditorWidget->IsVisible());
  ASSERT_EQ(editor.tree.Parent, &editor);
  EXPECT_EQ(editor.tree.GetRoot(), editor.physicsRoot);
  EXPECT_TRUE(editor.tree.RightHand);
  EXPECT_TRUE(editor.tree.DragLeafsOnly);
  auto* group = dynamic_cast<Group*>(editor.physicsRoot);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->name, "Physics");
  EXPECT_EQ(group->GetNChildren(), 0);

  // Taken before the commands run and compared afterwards: the six commands must be found and
  // accepted but leave the members as they were.
  const std::vector<std::string> before = AllMembers(&editor);
  PropertyMap map;
  editor.Expose(&map);
  for (const char* command : {"Play", "Stop", "Reset", "Load", "Save", "SaveAs"}) {
    ClassMember* m = map.FindMember(command);
    ASSERT_NE(m, nullptr) << command;
    EXPECT_EQ(m->typeName, "method");
    EXPECT_TRUE(m->SetValue(&editor, nullptr));
  }
  EXPECT_EQ(AllMembers(&editor), before);
  EXPECT_EQ(group->GetNChildren(), 0);

  RegisterEditorClasses();
  IReflected* made = GetClassRegistry()->CreatorByName("PhysicsEditor")();
  auto* second = dynamic_cast<PhysicsEditor*>(made);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->sceneNode, nullptr);
  second->RenderTree();
  // Drawn twice, to show that a later frame does not attach the tree either.
  second->RenderTree();
  EXPECT_EQ(second->tree.Parent, nullptr);
  EXPECT_EQ(second->tree.GetRoot(), nullptr);
  delete made;
}

TEST(WidgetEditorTest, ListsTheShellAndShowsTheSelectedWidgetOnTheNextFrame) {
  Kestrune shell;
  WidgetEditor& editor = shell.Widgets;
  ASSERT_EQ(editor.Children.size(), 2u);
  EXPECT_EQ(editor.Children[0], &editor.inspector);
  EXPECT_EQ(editor.Children[1], &editor.tree);
  EXPECT_EQ(editor.inspector.HAlign, WHA_Center);
  EXPECT_EQ(editor.inspector.VAlign, WVA_Top);
  EXPECT_FALSE(editor.GetFlag(WF_DRAGGABLE));
  EXPECT_TRUE(editor.GetFlag(WF_KEPT_ALIGNED));
  EXPECT_STREQ(editor.Name.c_str(), "WidgetEditor");

  editor.InitTree();
  ASSERT_EQ(editor.tree.GetRoot(), &shell);
  // The tree lists the shell through GetChild, so each editor must be reachable that way to be
  // selectable.
  std::vector<IReflected*> listed;
  for (int32_t i = 0; i < shell.GetNChildren(); ++i) listed.push_back(shell.GetChild(i));
  for (Widget* w : shell.Editors)
    EXPECT_NE(std::find(listed.begin(), listed.end(), w), listed.end()) << w->GetClassName();

  editor.tree.SelectNode(&shell.Scene);
  // Still empty: selecting marks the node in the tree, and the inspector takes it over in Render.
  EXPECT_EQ(editor.inspector.GetInspected(), nullptr);
  editor.Render();
  EXPECT_EQ(editor.inspector.GetInspected(), &shell.Scene);
  EXPECT_FALSE(editor.inspector.Rows.empty());
  // An empty selection path selects the root itself; a tree without nodes selects nothing.
  editor.tree.SelectNode(nullptr);
  editor.Render();
  EXPECT_EQ(editor.inspector.GetInspected(), &shell);
  // Without a root there is no selected node, and the inspector must let go of the shell it was
  // showing.
  editor.tree.SetRoot(nullptr);
  editor.Render();
  EXPECT_EQ(editor.inspector.GetInspected(), nullptr);
  EXPECT_TRUE(editor.inspector.Rows.empty());
}

TEST(SystemExplorerTest, ShowsRootAndInspectsTheSelectedNode) {
  // Must come before MakeRegisteredNode, which finds the class through the registry.
  RegisterEditorClasses();
  Root* root = GetRoot();
  SNode* utilities = MakeRegisteredNode("Utilities", "Utilities");
  ASSERT_NE(utilities, nullptr);
  root->LinkChild(utilities);
  Kestrune shell;
  SystemExplorer& explorer = shell.Explorer;
  ASSERT_EQ(explorer.Children.size(), 2u);
  EXPECT_EQ(explorer.Children[0], &explorer.tree);
  EXPECT_EQ(explorer.Children[1], &explorer.inspector);
  explorer.Render();
  EXPECT_EQ(explorer.tree.GetRoot(), root);
  explorer.tree.SelectNode(utilities);
  explorer.Render();
  ASSERT_EQ(explorer.inspector.GetInspected(), utilities);
  bool command = false;
  // Member is tested first, since a row may stand without one.
  for (const InspectorRow& row : explorer.inspector.Rows)
    if (row.Member && row.Member->name == "ArrangeTextures") command = true;
  EXPECT_TRUE(command);
  // Root outlives the test, so the node is taken off it again.
  root->RemoveChild(utilities);
}

}  // namespace
