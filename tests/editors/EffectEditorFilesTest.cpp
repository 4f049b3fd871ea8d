// The effect editor's file commands on a scratch data folder with answered file dialogs: Load and Save in
// the effects folder, Save after SaveAs elsewhere, roots that are no emitter, unreadable files, failed
// saves, Ctrl+L and Ctrl+S on the selected node, and the texture copies beside a saved effect.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "editors/EffectClasses.h"
#include "editors/EffectEditor.h"
#include "editors/FakeEffectManager.h"
#include "scene/BasicNodes.h"
#include "engine/NodeStream.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kStream.h"
#include "particles/PEmitter.h"
#include "platform/win/Path.h"
#include "particles/PRenderer.h"
#include "particles/ParticleLibrary.h"
#include "engine_root/SceneLibrary.h"
#include "support/NullRenderSystem.h"
#include "support/TestSupport.h"
#include "widgets/FileDialog.h"

namespace {

namespace fs = std::filesystem;

// Drives the editor's file commands through a scripted dialog. A test queues paths in g_answers,
// AnswerDialog hands them out in order and records the requests, and the test then checks the
// editor's state, the files on disk and the log text. The fixture works inside a scratch directory
// that is also the current directory, and puts its own render system, resource manager and effect
// manager behind the global pointers. The queue and the request list outlive a single test, so
// SetUp clears both.
std::deque<std::string> g_answers;
std::vector<FileDialogRequest> g_requests;

// An empty queue acts as a cancelled dialog and leaves *chosen untouched; a queued empty string
// also returns false. The request is recorded first, so cancelled dialogs count in g_requests too.
bool AnswerDialog(const FileDialogRequest& request, std::string* chosen) {
  g_requests.push_back(request);
  if (g_answers.empty()) return false;
  *chosen = g_answers.front();
  g_answers.pop_front();
  return !chosen->empty();
}

// The node file's root, read back; null when it does not read.
SNode* ReadRoot(const std::string& path) {
  FInStream in;
  if (!in.OpenFile(path.c_str())) return nullptr;
  return ReadNodeStream(in);
}

// A failed ASSERT_TRUE returns from this helper only; the calling test is marked as failed but
// runs on.
void WriteRoot(SNode* root, const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  FOutStream out(path.c_str());
  ASSERT_TRUE(root->WriteNodeStream(out));
}

// The whole log is returned, including older messages, so the tests search for a message joined to
// the full path of the file concerned.
std::string LogText() { return testing_support::ReadWholeFile(platform::ResolvePath(Logger::GetPath())); }

class EffectFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterEffectClassesOnce();
    IRS = &rs;
    resources = std::make_unique<ResourceManager>();
    IRM = resources.get();
    g_answers.clear();
    g_requests.clear();
    SetFileDialogBackend(&AnswerDialog);
    fs::create_directories(Effects());
    editor.LockFPS = false;
    editor.ShowBackdrop = false;
    editor.SetRememberedFolder(Effects());
  }
  // Runs before the fixture's members are destroyed, so the globals stop pointing at rs and
  // resources while both still exist.
  void TearDown() override {
    SetFileDialogBackend(nullptr);
    IRM = previousRm;
    IRS = previousRs;
  }
  std::string Effects() const { return dir.path() + "/Models/Effects"; }
  // An emitter file named `name` in the effects folder, its root named `rootName`.
  std::string EmitterFile(const char* name, const char* rootName) {
    // The emitter lives only for this call; what the tests load is the file, never this object.
    PBurstEmitter emitter;
    emitter.SetName(rootName);
    const std::string path = Effects() + "/" + name;
    WriteRoot(&emitter, path);
    return path;
  }
  // The answer must be queued before Load asks for it. A Load that opened no dialog would leave
  // the path in the queue for the next command.
  void LoadAnswering(const std::string& path) {
    g_answers.push_back(path);
    editor.Load();
  }

  // The order of these members matters: into reads dir.path() when it is built, and being
  // destroyed in reverse order, the editor goes before the managers and the scratch directory goes
  // last.
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into{dir.path()};
  NullRenderSystem rs;
  std::unique_ptr<ResourceManager> resources;
  // Captured while the fixture is constructed, before SetUp replaces the globals, so TearDown can
  // put the earlier values back.
  IRenderSystem* previousRs = IRS;
  IResourceManager* previousRm = IRM;
  ScopedFakeEffectManager iem;
  EffectEditor editor;
};

TEST_F(EffectFilesTest, LoadNamesTheFileAndSaveRewritesItInTheEffectsFolder) {
  const std::string path = EmitterFile("fire.c2m", "Fire");
  LoadAnswering(path);
  ASSERT_EQ(g_requests.size(), 1u);
  EXPECT_EQ(g_requests[0].initialDir, Effects());
  // A file in the effects folder is held by its bare name; one saved elsewhere keeps its full
  // path, as the SaveAs test shows.
  EXPECT_EQ(editor.EffectFile, "fire.c2m");
  ASSERT_NE(editor.CurrentEffect(), nullptr);
  EXPECT_STREQ(editor.CurrentEffect()->GetName(), "Fire");
  EXPECT_EQ(editor.TreeRoot.GetNChildren(), 1);
  EXPECT_EQ(iem.fake.CountOf("Spawn"), 1);  // Load plays

  editor.CurrentEffect()->SetName("Hotter");
  editor.Save();
  EXPECT_EQ(g_requests.size(), 1u);  // no dialog
  // Reading the file again proves that the new name reached the disk and not just the editor's
  // tree.
  SNode* back = ReadRoot(path);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->GetName(), "Hotter");
  EXPECT_NE(dynamic_cast<PBurstEmitter*>(back), nullptr);
}

TEST_F(EffectFilesTest, AfterSaveAsElsewhereSaveWritesThere) {
  LoadAnswering(EmitterFile("fire.c2m", "Fire"));
  const std::string elsewhere = dir.path() + "/mine/smoke.c2m";
  // The folder has to exist beforehand: SaveAs does not create missing folders, as the failed save
  // below checks.
  fs::create_directories(dir.path() + "/mine");
  g_answers.push_back(elsewhere);
  editor.SaveAs();
  EXPECT_EQ(editor.EffectFile, elsewhere);
  ASSERT_NE(ReadRoot(elsewhere), nullptr);
  editor.CurrentEffect()->SetName("Again");
  editor.Save();
  EXPECT_STREQ(ReadRoot(elsewhere)->GetName(), "Again");
  // The first file still holds the old name, so the second Save went only to the new path.
  EXPECT_STREQ(ReadRoot(Effects() + "/fire.c2m")->GetName(), "Fire");
}

TEST_F(EffectFilesTest, RefusedFilesKeepTheTree) {
  LoadAnswering(EmitterFile("fire.c2m", "Fire"));
  // Kept to compare addresses later: a refused load must leave this very node in place, not an
  // equal copy.
  SNode* effect = editor.CurrentEffect();
  Group group;
  group.SetName("Loose");
  WriteRoot(&group, Effects() + "/group.c2m");
  // The temporary stream closes at the end of this statement, so the text is on disk before Load
  // opens the file.
  std::ofstream(Effects() + "/junk.c2m") << "not a node stream at all";
  struct Case {
    std::string file;
    std::string message;
  };
  // A file that reads well but whose root is no emitter gets its own message; an unreadable file
  // and an absent one share the other.
  const Case cases[] = {{Effects() + "/group.c2m", "Bad effect file: "},
                        {Effects() + "/junk.c2m", "Could not find effect file: "},
                        {Effects() + "/absent.c2m", "Could not find effect file: "}};
  for (const Case& c : cases) {
    LoadAnswering(c.file);
    EXPECT_NE(LogText().find(c.message + c.file), std::string::npos) << c.file;
    EXPECT_EQ(editor.CurrentEffect(), effect) << c.file;
    EXPECT_EQ(editor.TreeRoot.GetNChildren(), 1) << c.file;
    EXPECT_EQ(editor.EffectFile, "fire.c2m") << c.file;
  }
}

TEST_F(EffectFilesTest, CtrlLTakesAnyNodeFileUnderTheSelectedNode) {
  LoadAnswering(EmitterFile("fire.c2m", "Fire"));
  Group group;
  group.SetName("Loose");
  WriteRoot(&group, dir.path() + "/parts/group.c2m");
  // The loaded node becomes a child of the selected node, so the selection must be made before the
  // command runs.
  editor.EffectTree.SelectNode(editor.CurrentEffect());
  g_answers.push_back(dir.path() + "/parts/group.c2m");
  editor.LoadUnderSelected();
  ASSERT_EQ(editor.CurrentEffect()->GetNChildren(), 1);
  EXPECT_STREQ(editor.CurrentEffect()->children[0]->GetName(), "Loose");
  EXPECT_EQ(editor.RememberedFolder(), dir.path() + "/parts/");

  // Ctrl+S writes the selected node's subtree and starts in the remembered folder.
  g_answers.push_back(dir.path() + "/parts/saved.c2m");
  editor.SaveSelected();
  EXPECT_EQ(g_requests.back().initialDir, dir.path() + "/parts/");
  SNode* back = ReadRoot(dir.path() + "/parts/saved.c2m");
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->GetName(), "Fire");
  // The one child is the group loaded above, which shows that the subtree is written and not the
  // selected node alone.
  EXPECT_EQ(back->GetNChildren(), 1);
}

TEST_F(EffectFilesTest, NothingToSaveAsksNothingAndAFailedSaveSaysSo) {
  editor.Save();
  editor.SaveAs();
  EXPECT_TRUE(g_requests.empty());

  LoadAnswering(EmitterFile("fire.c2m", "Fire"));
  const std::string nowhere = dir.path() + "/no/such/folder/x.c2m";
  g_answers.push_back(nowhere);
  editor.SaveAs();
  EXPECT_NE(LogText().find("Could not save effect file: " + nowhere), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() + "/no"));
  // Save of a name that cannot be created falls back to SaveAs (a cancelled dialog here).
  const size_t asked = g_requests.size();
  editor.Save();
  // The answer queue is empty by now, so the dialog is asked for once and reports a cancel.
  EXPECT_EQ(g_requests.size(), asked + 1);
}

TEST_F(EffectFilesTest, SavedTexturesAreCopiedBesideTheEffectButNeverOntoThemselves) {
  LoadAnswering(EmitterFile("fire.c2m", "Fire"));
  fs::create_directories(dir.path() + "/Textures");
  std::ofstream(dir.path() + "/Textures/spark.tga") << "spark pixels";
  std::ofstream(Effects() + "/local.tga") << "local pixels";
  auto* outside = new PRenderer;
  outside->Texture = "spark.tga";
  // Texture holds only the bare name; the folder appears just in the path registered here, which
  // is relative to the scratch directory.
  outside->TextureID = rs.GetTextureID("Textures\\spark.tga");
  auto* beside = new PRenderer;
  beside->Texture = "local.tga";
  beside->TextureID = rs.GetTextureID("Models\\Effects\\local.tga");
  editor.CurrentEffect()->LinkChild(outside);
  editor.CurrentEffect()->LinkChild(beside);
  editor.SaveTextures = true;
  editor.Save();
  EXPECT_EQ(testing_support::ReadWholeFile(Effects() + "/spark.tga"), "spark pixels");
  // For this texture, source and destination are the same file. Opening the destination for
  // writing first would empty it, so the unchanged content shows that no such copy took place.
  EXPECT_EQ(testing_support::ReadWholeFile(Effects() + "/local.tga"), "local pixels");
}

}  // namespace
