// The tree's model files and parameter-file commands: free names, the S key, the C2M and OBJ files read
// back, the save and load dialogs, and what the user is told.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <filesystem>
#include <fstream>
#include <memory>

#include "TreesGenerator/TreeDrawing.h"
#include "TreesGenerator/TreesGenInterface.h"
#include "TreesGenerator/WholeTree.h"
#include "engine_root/MediaManager.h"
#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine/SNode.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kResourceManager.h"
#include "platform/win/KeyState.h"
#include "engine_root/SceneLibrary.h"
#include "simple_widgets/SimpleWidgets.h"
#include "support/NullRenderSystem.h"
#include "support/TestSupport.h"
#include "widgets/FileDialog.h"

namespace {

namespace fs = std::filesystem;

// These lists are globals because the dialog backend and the message hook are plain functions
// without captures. SetUp empties them for each test.
std::vector<std::string> g_messages;
std::vector<std::string> g_answers;  // the dialog's chosen paths, in order; "" cancels
std::vector<FileDialogRequest> g_requests;

// Stands in for the file dialog. The request is recorded before anything else, so cancelled
// dialogs can be inspected too. An exhausted answer list counts as a cancel, and a cancel leaves
// the output path untouched.
bool AnswerDialog(const FileDialogRequest& request, std::string* chosen) {
  g_requests.push_back(request);
  if (g_answers.empty()) return false;
  const std::string answer = g_answers.front();
  g_answers.erase(g_answers.begin());
  if (answer.empty()) return false;
  *chosen = answer;
  return true;
}

class TreeCommands : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  // Declared after dir because it uses its path. Members are destroyed in reverse order, so this
  // one goes before the scratch directory does.
  testing_support::ChangeDir into{dir.path()};
  NullRenderSystem rs;
  std::unique_ptr<ResourceManager> resources;
  std::unique_ptr<MediaManager> cache;
  // The three previous globals are stored when the fixture is constructed, before SetUp replaces
  // them, so TearDown can put them back.
  IRenderSystem* previousRs = IRS;
  IResourceManager* previousRm = IRM;
  IMediaManager* previousMm = IMM;
  WholeTree tree;

  void SetUp() override {
    // The static's initializer runs once per process, so the scene classes are registered a single
    // time however many tests use the fixture.
    static const bool registered = [] {
      InstallSceneLibrary();
      ForceLinkSceneClasses();
      return true;
    }();
    (void)registered;
    IRS = &rs;
    resources = std::make_unique<ResourceManager>();
    IRM = resources.get();
    cache = std::make_unique<MediaManager>();
    IMM = cache.get();
    RegisterTreeClasses();
    g_messages.clear();
    g_answers.clear();
    g_requests.clear();
    ShowTreeMessage = [](const std::string& text) { g_messages.push_back(text); };
    SetFileDialogBackend(&AnswerDialog);
    platform::ClearKeyState();
    TreeFileFolder[0] = 0;
    // The current meshes are shared by the whole process; clearing them lets each test begin as if
    // nothing had been built.
    CurrentTreeMeshes() = TreeMeshes();
    BuildDefaultTree(tree);
    TreeSet = &tree;
  }
  void TearDown() override {
    SetFileDialogBackend(nullptr);
    CurrentTreeMeshes() = TreeMeshes();
    TreeSet = nullptr;
    // The global is restored before the cache is destroyed, so it never points to a dead object.
    // The cache goes while the test's resource manager and render system are still installed.
    IMM = previousMm;
    cache.reset();
    IRM = previousRm;
    IRS = previousRs;
  }
  fs::path Generate() const { return fs::path(dir.path()) / "models" / "trees" / "generate"; }
  // Writes a single known byte, so a test can tell later whether the file was overwritten.
  void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
};

TEST_F(TreeCommands, NothingIsSavedBeforeTheFirstBuild) {
  EXPECT_EQ(AutoSaveTreeC2M(), "");
  EXPECT_EQ(AutoSaveTreeObj(), "");
  // Each of the two refused saves reports itself once, and neither creates the output folder.
  EXPECT_EQ(g_messages.size(), 2u);
  EXPECT_FALSE(fs::exists(Generate()));
}

TEST_F(TreeCommands, ModelFilesTakeTheFirstFreeNumber) {
  tree.ReCreateTree();
  for (int i : {0, 1, 2}) Touch(Generate() / ("tree_000" + std::to_string(i) + ".c2m"));
  EXPECT_EQ(fs::path(AutoSaveTreeC2M()).filename(), "tree_0003.c2m");
  // Now 0, 2 and 3 are taken. The next save must fill the gap at 1, so the search starts from zero
  // and does not continue after the highest number.
  fs::remove(Generate() / "tree_0001.c2m");
  EXPECT_EQ(fs::path(AutoSaveTreeC2M()).filename(), "tree_0001.c2m");
  // The written model reads back through the node stream: the colour record and the two meshes.
  SNode* read = LoadNodeFile((Generate() / "tree_0001.c2m").c_str());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetNChildren(), 3);
  NodePool::Release(read);
}

TEST_F(TreeCommands, AnExistingFileIsNeverOverwrittenEvenWhenUnreadable) {
  tree.ReCreateTree();
  Touch(Generate() / "tree_0000.c2m");
  // With no permissions the file can't be opened by an ordinary user, so a search that takes a
  // failed open for a free name would pick 0000 here.
  fs::permissions(Generate() / "tree_0000.c2m", fs::perms::none);
  EXPECT_EQ(fs::path(AutoSaveTreeC2M()).filename(), "tree_0001.c2m");
  // Access is given back so that the content can be read and compared.
  fs::permissions(Generate() / "tree_0000.c2m", fs::perms::owner_all);
  EXPECT_EQ(testing_support::ReadWholeFile(Generate() / "tree_0000.c2m"), "x");
}

TEST_F(TreeCommands, ObjPairTakesTheNextNumberAndReadsBack) {
  // Billboards are turned on so that the leaf file has faces to read back.
  tree.Branches[0]->SubBranches[0]->EnableBillboards = true;
  tree.ReCreateTree();
  // Only the branch file of number 0 exists, yet both new files move on to 1: the pair shares one
  // number.
  Touch(Generate() / "obj" / "tree_0000.obj");
  EXPECT_EQ(fs::path(AutoSaveTreeObj()).filename(), "tree_0001.obj");
  for (const char* name : {"tree_0001.obj", "tree_0001_leafs.obj"}) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile((Generate() / "obj" / name).string(), 0);
    ASSERT_NE(scene, nullptr) << name << ": " << importer.GetErrorString();
    unsigned faces = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) faces += scene->mMeshes[m]->mNumFaces;
    EXPECT_GT(faces, 0u) << name;
  }
  // A tree this small is written as one file, without numbered parts.
  EXPECT_FALSE(fs::exists(Generate() / "obj" / "tree_0001_part1.obj"));
}

TEST_F(TreeCommands, HoldingSSavesOneModelPerPress) {
  // Passing false reports a change and builds the meshes; without them there would be nothing for
  // the S key to save.
  DrawTree(false);
  platform::SetKeyDown('S', true);
  for (int frame = 0; frame < 3; ++frame) DrawTree(true);
  EXPECT_TRUE(fs::exists(Generate() / "tree000.c2m"));
  EXPECT_FALSE(fs::exists(Generate() / "tree001.c2m"));
  platform::SetKeyDown('S', false);
  // A frame has to see the key up before the next press counts as a new one.
  DrawTree(true);
  platform::SetKeyDown('S', true);
  DrawTree(true);
  EXPECT_TRUE(fs::exists(Generate() / "tree001.c2m"));
  platform::SetKeyDown('S', false);
  DrawTree(true);
  // A tap whose press and release both came between two frames saves too, once.
  platform::SetKeyDown('S', true);
  platform::SetKeyDown('S', false);
  DrawTree(true);
  // The second frame shows that the tap was used up by the first: tree002 is written and tree003
  // is not.
  DrawTree(true);
  EXPECT_TRUE(fs::exists(Generate() / "tree002.c2m"));
  EXPECT_FALSE(fs::exists(Generate() / "tree003.c2m"));
}

TEST_F(TreeCommands, DrawTreeBuildsOnlyWhenChanged) {
  // True means nothing changed, so no build happens even though no meshes exist yet.
  DrawTree(true);
  EXPECT_FALSE(HaveTreeMeshes());
  DrawTree(false);
  ASSERT_TRUE(HaveTreeMeshes());
  const BaseMesh* first = CurrentTreeMeshes().Branches[0].get();
  DrawTree(true);
  // The same object is still there, so the unchanged frame did not rebuild it.
  EXPECT_EQ(CurrentTreeMeshes().Branches[0].get(), first);
}

TEST_F(TreeCommands, SavedNamesGetTheExtensionUnlessTheyHoldIt) {
  struct Case {
    const char* chosen;
    const char* written;
  };
  // The extension is looked for anywhere in the name, not just at its end, so the .bak name is
  // kept as it is.
  const Case cases[] = {{"oak", "oak.tree.xml"}, {"oak.tree.xml", "oak.tree.xml"},
                        {"elm.tree.xml.bak", "elm.tree.xml.bak"}};
  const fs::path cwd = fs::current_path();
  for (const Case& c : cases) {
    g_answers = {(dir / c.chosen)};
    tree.SaveParametersToXML();
    EXPECT_EQ(fs::current_path(), cwd);  // the dialog never moves the working directory
    EXPECT_TRUE(fs::exists(dir / c.written)) << c.chosen;
    ASSERT_FALSE(g_requests.empty());
    EXPECT_TRUE(g_requests.back().save);
    ASSERT_EQ(g_requests.back().filters.size(), 1u);
    EXPECT_EQ(g_requests.back().filters[0].first, "Tree state file");
    EXPECT_EQ(g_requests.back().filters[0].second, "*.tree.xml");
  }
  // The folder of the chosen file is remembered with its trailing slash, ready for a file name to
  // be appended.
  EXPECT_EQ(std::string(TreeFileFolder), dir.path() + "/");
}

TEST_F(TreeCommands, CancelledDialogsChangeNothing) {
  // A marker value that no real dialog would produce, so any write to the folder shows up.
  std::strcpy(TreeFileFolder, "kept");
  const std::string before = TreeParameterBytes(tree);
  g_answers = {""};
  tree.SaveParametersToXML();
  g_answers = {""};
  tree.LoadParametersFromXML();
  EXPECT_STREQ(TreeFileFolder, "kept");
  EXPECT_EQ(TreeParameterBytes(tree), before);
  // A cancel is the user's own choice and is not reported as an error.
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(TreeCommands, ADamagedFileIsNamedAndLeavesTheTree) {
  const std::string before = TreeParameterBytes(tree);
  // The elements are never closed, so parsing fails partway, after a branch has already begun. The
  // comparison below shows that nothing of it reached the live tree.
  std::ofstream(dir / "broken.tree.xml") << "<WholeTree><Branches><OneTreeBranch><Sides>";
  g_answers = {(dir / "broken.tree.xml")};
  tree.LoadParametersFromXML();
  EXPECT_EQ(TreeParameterBytes(tree), before);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_NE(g_messages[0].find("broken.tree.xml"), std::string::npos);
}

TEST_F(TreeCommands, LoadingReplacesTheTreeAndAsksForANewInterface) {
  WholeTree other;
  BuildDefaultTree(other);
  other.Branches[0]->Sides = 5;
  AppendLevel(other.Branches[0]->SubBranches[0]->SubBranches);
  ASSERT_TRUE(other.WriteToFile((dir / "other.tree.xml").c_str()));
  // The interface gets a root widget first, so that the null pointer after loading shows it was
  // dropped by the load and not missing from the start.
  TreesGenUI.RootWidget = new BaseWidget;
  AddActiveWidget(TreesGenUI.RootWidget);
  g_answers = {(dir / "other.tree.xml")};
  tree.LoadParametersFromXML();
  EXPECT_EQ(tree.Branches[0]->Sides, 5);
  // The appended level arrives as well, so the load replaces the structure of the tree and not
  // just the values of its existing levels.
  EXPECT_EQ(tree.Branches[0]->SubBranches[0]->SubBranches.GetAmount(), 1);
  EXPECT_EQ(TreesGenUI.RootWidget, nullptr);
  EXPECT_TRUE(g_messages.empty());
}

}  // namespace
