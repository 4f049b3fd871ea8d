// The generator's mode loop and interface, frame by frame on a test render system: set-up, change
// detection with its writes and rebuilds, tabs and new levels, Reset, layout, and mode 1 left alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "TreesGenerator/TreeDrawing.h"
#include "TreesGenerator/TreesGenInterface.h"
#include "TreesGenerator/TreesGeneratorMode.h"
#include "app_view/ModelEditor.h"
#include "engine_base/AppConfig.h"
#include "engine_base/kResourceManager.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextMenu.h"
#include "support/NullRenderSystem.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The generator keeps its state in globals: the two system pointers, the interface with its tree,
// the tree set and the meshes. Start points them at test objects and TearDown clears them, so that
// one test does not see another's tree. The previous pointers are saved when the fixture is built,
// before Start replaces them.
class TreesGeneratorMode : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into{dir.path()};
  NullRenderSystem rs;
  std::unique_ptr<ResourceManager> resources;
  IRenderSystem* previousRs = IRS;
  IResourceManager* previousRm = IRM;

  void Start(const char* mode) {
    // The mode is written to the scratch directory before the app mode is reset, so that the next
    // look at the mode finds this file.
    std::ofstream(dir / "config.txt") << mode << "\n";
    ResetAppModeForTests();
    rs.Viewport = Rct(0, 0, 1000, 700);
    IRS = &rs;
    resources = std::make_unique<ResourceManager>();
    IRM = resources.get();
    ResetTreesGeneratorForTests();
    // Messages are swallowed, so that a damaged file does not interrupt the run.
    ShowTreeMessage = [](const std::string&) {};
  }
  void TearDown() override {
    // The widgets go first, while IRS and IRM still point to the test's own objects; those
    // pointers are put back last. One test also calls TearDown by hand, so it must bear running
    // twice.
    DestroyTreeInterface();
    ClearActiveWidgets();
    TreesGenUI.Tree.Reset(AsData(&TreesGenUI.Tree));
    // Resetting the tree removes its levels, and this pointer would otherwise still lead to one of
    // them.
    TreesGenUI.CurrentBranch = nullptr;
    TreesGenUI.SelectedTab = TreesGenUI.ShownTab = 0;
    CurrentTreeMeshes() = TreeMeshes();
    TreeSet = nullptr;
    ResetAppModeForTests();
    IRM = previousRm;
    IRS = previousRs;
  }
  fs::path LastTree() const { return fs::path(dir.path()) / "LastTree.tree.xml"; }
  // Reads the tab names from the widgets of the drop list, thus what the user would see. Without a
  // list the answer is empty.
  std::vector<std::string> Tabs() const {
    std::vector<std::string> items;
    ComboBox* list = TreesGenUI.TabList;
    if (!list || !list->DropList) return items;
    for (int32_t i = 0; i < list->DropList->SubWidgets.GetAmount(); ++i)
      if (auto* t = dynamic_cast<TextWidget*>(list->DropList->SubWidgets[i])) items.push_back(t->Text.c_str());
    return items;
  }
};

TEST_F(TreesGeneratorMode, PaintingModeIsLeftAlone) {
  Start("morvane");
  ModelEditorKeysEnabled = true;
  RunTreesGenerator();
  // In another mode the frame must leave no trace: no tree, no widgets, no file, no counted
  // change, and the editor's keys stay as they were.
  EXPECT_EQ(TreeSet, nullptr);
  EXPECT_EQ(TreesGenUI.RootWidget, nullptr);
  EXPECT_FALSE(fs::exists(LastTree()));
  EXPECT_TRUE(ModelEditorKeysEnabled);
  EXPECT_EQ(TreeParameterChanges(), 0);
}

TEST_F(TreesGeneratorMode, FirstFrameBuildsTheDefaultTreeAndWritesTheFile) {
  Start("TreesGenerator");
  ModelEditorKeysEnabled = true;
  RunTreesGenerator();
  EXPECT_FALSE(ModelEditorKeysEnabled);  // S and L belong to the generator here
  EXPECT_EQ(TreeSet, &TreesGenUI.Tree);
  ASSERT_NE(TreesGenUI.RootWidget, nullptr);
  EXPECT_EQ(TreesGenUI.CurrentBranch, TreesGenUI.Tree.MainBranch());
  EXPECT_TRUE(fs::exists(LastTree()));
  EXPECT_TRUE(HaveTreeMeshes());
  // Building the first tree counts as a change, so later tests start counting from 1.
  EXPECT_EQ(TreeParameterChanges(), 1);
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"MainBranch", "Roots", "Branches_Level_1", "<new>"}));
  // Unchanged frames neither write nor rebuild.
  fs::remove(LastTree());
  const BaseMesh* mesh = CurrentTreeMeshes().Branches[0].get();
  for (int i = 0; i < 3; ++i) RunTreesGenerator();
  EXPECT_FALSE(fs::exists(LastTree()));
  EXPECT_EQ(CurrentTreeMeshes().Branches[0].get(), mesh);
  EXPECT_EQ(TreeParameterChanges(), 1);
}

TEST_F(TreesGeneratorMode, ASliderStepRebuildsAndWritesOnce) {
  Start("TreesGenerator");
  RunTreesGenerator();
  TreesGenUI.CurrentBranch->Sides += 1;  // what a slider step does to its member
  RunTreesGenerator();
  EXPECT_EQ(TreeParameterChanges(), 2);
  const std::string written = testing_support::ReadWholeFile(LastTree());
  // The default of 8 plus the one step.
  EXPECT_NE(written.find("<Sides>9</Sides>"), std::string::npos);
  RunTreesGenerator();
  RunTreesGenerator();
  EXPECT_EQ(TreeParameterChanges(), 2);
  // The last member of the deepest level is seen like any other.
  OneTreeBranch* roots = TreesGenUI.Tree.MainBranch()->SubBranches[1];
  // Flipping the lowest bit always gives a different value and keeps it within 0 to 32767.
  roots->BillboardSeed ^= 1;
  RunTreesGenerator();
  EXPECT_EQ(TreeParameterChanges(), 3);
}

// The bark and the leaf atlas are one value for every level: a texture picked in the panel rebuilds the tree
// and is written like any other edit, not only with the next change of another member.
TEST_F(TreesGeneratorMode, APickedTextureRebuildsAndWritesOnce) {
  Start("TreesGenerator");
  // Both ids are class members that outlive the test, so they are saved here and put back at the
  // end.
  const int32_t bark = OneTreeBranch::BarkTexture, leaves = OneTreeBranch::BillboardTextureID;
  RunTreesGenerator();
  struct Case {
    int32_t* texture;
    const char* name;
    const char* written;
  } cases[] = {
      {&OneTreeBranch::BarkTexture, "Textures\\white.tga", "<BarkTexture>Textures\\white.tga</BarkTexture>"},
      {&OneTreeBranch::BillboardTextureID, "Textures\\leafs\\birch.dds",
       "<BillboardTextureID>Textures\\leafs\\birch.dds</BillboardTextureID>"},
  };
  int32_t changes = TreeParameterChanges();
  for (const Case& c : cases) {
    *c.texture = rs.GetTextureID(c.name);  // what the texture row's file dialog does
    RunTreesGenerator();
    EXPECT_EQ(TreeParameterChanges(), ++changes) << c.name;
    EXPECT_NE(testing_support::ReadWholeFile(LastTree()).find(c.written), std::string::npos) << c.name;
    RunTreesGenerator();
    // The second frame on the same texture must not count again.
    EXPECT_EQ(TreeParameterChanges(), changes) << c.name;
  }
  OneTreeBranch::BarkTexture = bark;
  OneTreeBranch::BillboardTextureID = leaves;
}

TEST_F(TreesGeneratorMode, LastTreeIsReadAtStartAndADamagedOneKept) {
  Start("TreesGenerator");
  {
    WholeTree tree;
    BuildDefaultTree(tree);
    tree.Branches[0]->Sides = 11;
    ASSERT_TRUE(tree.WriteToFile(LastTree().c_str()));
  }
  RunTreesGenerator();
  EXPECT_EQ(TreesGenUI.Tree.MainBranch()->Sides, 11);
  // Ending and starting by hand stands for a restart of the program. The scratch directory belongs
  // to the fixture and stays, so the next run meets the same files.
  TearDown();
  Start("TreesGenerator");
  std::ofstream(LastTree()) << "<WholeTree><Branches>";
  RunTreesGenerator();
  EXPECT_EQ(TreesGenUI.Tree.MainBranch()->Sides, 8);
  // The damaged text is kept under another name, while the generator goes on with a default tree,
  // whose Sides is 8.
  EXPECT_EQ(testing_support::ReadWholeFile(fs::path(dir.path()) / "LastTree.damaged.xml"), "<WholeTree><Branches>");
}

TEST_F(TreesGeneratorMode, NewTabCreatesTheNextLevelAndShowsIt) {
  Start("TreesGenerator");
  RunTreesGenerator();
  BaseWidget* root = TreesGenUI.RootWidget;
  // The unchanged widget pointer proves that the panel was left standing.
  TreesGenUI.SelectedTab = 0;  // the tab already shown: nothing is rebuilt
  RunTreesGenerator();
  EXPECT_EQ(TreesGenUI.RootWidget, root);
  // The list is main branch, roots, level 1, new, so index 3 asks for a level. It is added below
  // level 1 and shown in the same frame.
  TreesGenUI.SelectedTab = 3;  // "<new>"
  RunTreesGenerator();
  OneTreeBranch* level1 = TreesGenUI.Tree.MainBranch()->SubBranches[0];
  ASSERT_EQ(level1->SubBranches.GetAmount(), 1);
  EXPECT_EQ(TreesGenUI.CurrentBranch, level1->SubBranches[0]);
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"MainBranch", "Roots", "Branches_Level_1", "Branches_Level_2", "<new>"}));
  EXPECT_EQ(TreeParameterChanges(), 2);  // a new level is a change
  TreesGenUI.SelectedTab = 1;
  RunTreesGenerator();
  // Tab 1 leads to the second sub level: the roots come before level 1 among the tabs but after it
  // in the tree.
  EXPECT_EQ(TreesGenUI.CurrentBranch, TreesGenUI.Tree.MainBranch()->SubBranches[1]);
  EXPECT_FALSE(TreesGenUI.CurrentBranch->Enabled);  // the roots level
}

TEST_F(TreesGeneratorMode, FourLevelsEndTheListWithTheFourthLevel) {
  WholeTree tree;
  BuildDefaultTree(tree);
  OneTreeBranch* level = tree.Branches[0]->SubBranches[0];
  // Three more below level 1 reach the fourth level. The list then has six entries, with no place
  // for a new one, and index 6 leads to no level.
  for (int i = 0; i < 3; ++i) level = AppendLevel(level->SubBranches);
  const char* items[6];
  ASSERT_EQ(TabItems(tree, items), 6);
  EXPECT_STREQ(items[5], "Branches_Level_4");
  EXPECT_EQ(TabLevel(tree, 5), level);
  EXPECT_EQ(TabLevel(tree, 6), nullptr);
}

TEST_F(TreesGeneratorMode, ResetShowsTheMainBranchOfANewDefaultTree) {
  Start("TreesGenerator");
  RunTreesGenerator();
  TreesGenUI.SelectedTab = 3;
  // Adds a second level first, so that the empty list checked at the end proves the tree was
  // replaced.
  RunTreesGenerator();
  TreesGenUI.OnReset();
  // The reset takes the widgets down at once, and the next frame builds them again.
  EXPECT_EQ(TreesGenUI.RootWidget, nullptr);
  RunTreesGenerator();
  ASSERT_NE(TreesGenUI.RootWidget, nullptr);
  EXPECT_EQ(TreesGenUI.ShownTab, 0);
  EXPECT_EQ(TreesGenUI.CurrentBranch, TreesGenUI.Tree.MainBranch());
  EXPECT_EQ(TreesGenUI.Tree.MainBranch()->SubBranches[0]->SubBranches.GetAmount(), 0);
  EXPECT_EQ(Tabs().size(), 4u);
}

TEST_F(TreesGeneratorMode, PanelsFollowTheRightEdge) {
  Start("TreesGenerator");
  RunTreesGenerator();
  // The column is 360 wide and ends at the right edge: 1000 - 360 is 640. The parameters start at
  // 136, below the commands, and take the remaining height.
  EXPECT_FLOAT_EQ(TreesGenUI.CommandPanel->Rect.x, 640);
  EXPECT_FLOAT_EQ(TreesGenUI.ParamsPanel->Rect.y, 136);
  EXPECT_FLOAT_EQ(TreesGenUI.ParamsPanel->Rect.h, 700 - 136);
  rs.Viewport = Rct(0, 0, 1200, 900);
  RunTreesGenerator();
  EXPECT_FLOAT_EQ(TreesGenUI.CommandPanel->Rect.x, 840);
  EXPECT_FLOAT_EQ(TreesGenUI.ParamsPanel->Rect.x, 840);
  EXPECT_FLOAT_EQ(TreesGenUI.ParamsPanel->Rect.h, 900 - 136);
  rs.Viewport = Rct(0, 0, 300, 100);  // narrower than the column: still 360 wide, at a negative x
  RunTreesGenerator();
  EXPECT_FLOAT_EQ(TreesGenUI.CommandPanel->Rect.x, -60);
  EXPECT_FLOAT_EQ(TreesGenUI.CommandPanel->Rect.w, 360);
  // The height would be 100 - 136, thus -36. Normalising moves the top from 136 up to 100 and
  // makes the height 36.
  EXPECT_FLOAT_EQ(TreesGenUI.ParamsPanel->Rect.y, 100);  // a negative height is normalised
  EXPECT_FLOAT_EQ(TreesGenUI.ParamsPanel->Rect.h, 36);
}

TEST(TreeStatistics, LineCountsVerticesTrianglesAndBillboards) {
  // Three indices make a triangle and four vertices a billboard: 1200 / 3 is 400 and 40 / 4 is 10.
  // Incomplete ones are dropped, so 2 and 3 both give 0.
  EXPECT_EQ(TreeStatisticsLine(300, 1200, 40), "Verts:300 Triangles:400 Billboards:10");
  EXPECT_EQ(TreeStatisticsLine(0, 2, 3), "Verts:0 Triangles:0 Billboards:0");
}

}  // namespace
