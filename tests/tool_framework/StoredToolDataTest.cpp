// Stored tool data: free file names, the store and restore commands through the common dialogs (answered
// by a test backend), the remembered files per data name, the region's mean normal, and the progress box's
// layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "simple_widgets/SimpleWidgets.h"
#include "support/TestSupport.h"
#include "tool_framework/BasicTool.h"
#include "painting/PaintingServices.h"
#include "tool_framework/ProgressBox.h"
#include "tool_framework/StoredToolData.h"
#include "widgets/FileDialog.h"

namespace {

namespace fs = std::filesystem;

// The dialog backend's answer and what it was asked.
struct DialogScript {
  bool confirm = true;
  std::string answer;
  std::vector<FileDialogRequest> asked;
};
// Global because the dialog backend is a plain function and has no object to keep its state in;
// SetUp resets it for each case.
DialogScript Script;

bool ScriptedDialog(const FileDialogRequest& request, std::string* chosen) {
  // Recorded before the cancel check, so a test can also inspect what a cancelled dialog was
  // asked. On cancel, chosen is left untouched.
  Script.asked.push_back(request);
  if (!Script.confirm) return false;
  *chosen = Script.answer;
  return true;
}

// A tool with stored "Clip" data in ".clp" files; it records what it saved and loaded.
class ClipTool : public BasicTool {
 public:
  bool LoadAnswers = true;
  std::vector<std::string> Saved, Loaded;
  int Panels = 0;
  bool Active = true;
  bool IsActive() override { return Active; }
  // The name shows up in three places the tests check: the remembered-files table "Clip", the
  // folder "Clips" and the proposed "Head_Clip0.clp". The extension carries no dot.
  void GetDataNames(_str& name, _str& extension) override {
    name = "Clip";
    extension = "clp";
  }
  void SaveData(const char* path) override {
    // The path is kept as it was passed in, before the separators are changed for the file system,
    // so tests compare exactly what the command handed over.
    Saved.push_back(path);
    std::ofstream(platform_path(path)) << "clip";
  }
  bool LoadData(const char* path) override {
    Loaded.push_back(path);
    return LoadAnswers;
  }
  void BuildParamsPanel(BaseWidget*) override { ++Panels; }
  static std::string platform_path(const char* path) {
    std::string p = path;
    for (char& c : p)
      if (c == '\\') c = '/';
    return p;
  }
};

class StoredDataFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_.path() + "/UserData/StoreData");
    // The store commands use relative paths such as UserData\StoreData\Clips\, so the working
    // directory must be the scratch folder.
    cd_ = std::make_unique<testing_support::ChangeDir>(root_.path());
    Script = DialogScript();
    SetFileDialogBackend(&ScriptedDialog);
    // The list is saved before it is emptied, leaving ClipTool as the only registered tool;
    // TearDown puts the saved list back before tool_ is destroyed, so no pointer to it stays
    // behind.
    saved_ = ToolList;
    ToolList.Del(0, ToolList.GetAmount());
    RegisterTool(&tool_, "ClipTool");
    ToolParamsPanel = &panel_;
    GetPolyMesh().FileName = "C:\\models\\Head.mvn";
    // Each case starts with no file remembered under its data name.
    EnumeratorTable::Get("Clip")->Clear();
  }
  void TearDown() override {
    SetFileDialogBackend(nullptr);
    ToolList = saved_;
    ToolParamsPanel = nullptr;
    GetPolyMesh().FileName = "";
    cd_.reset();
  }
  void Touch(const std::string& relative) {
    fs::create_directories(fs::path(root_.path() + "/" + relative).parent_path());
    std::ofstream(root_.path() + "/" + relative) << "x";
  }

  // Members are destroyed in reverse order, so the scratch folder must be declared before cd_ and
  // outlive the stay in it. TearDown already leaves it by resetting cd_.
  testing_support::ScratchDir root_;
  std::unique_ptr<testing_support::ChangeDir> cd_;
  ClipTool tool_;
  BaseWidget panel_;
  DynArray<BasicTool*> saved_;
};

TEST_F(StoredDataFixture, FreeNamesFollowTheDocumentTitle) {
  struct Case {
    std::vector<std::string> present;
    const char* fileName;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "C:\\models\\Head.mvn", "Head_Clip0.clp"},
      {{"Head_Clip0.clp", "Head_Clip1.clp"}, "C:\\models\\Head.mvn", "Head_Clip2.clp"},
      {{"Head_Clip1.clp"}, "C:\\models\\Head.mvn", "Head_Clip0.clp"},
      {{}, "", "_Clip0.clp"},  // no file name and no document path
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own folder, or the files of earlier cases would take numbers. The lowest
    // free number wins: with only Head_Clip1.clp present the answer is 0, not 2.
    const std::string folder = "free" + std::to_string(n++) + "/";
    fs::create_directories(root_.path() + "/" + folder);
    for (const std::string& f : c.present) Touch(folder + f);
    GetPolyMesh().FileName = c.fileName;
    // With the document path empty too, the last case has no title to fall back on and its name
    // starts at the underscore.
    CurrentDocPath.clear();
    _str out;
    EXPECT_TRUE(MakeFreeFileName(out, folder.c_str(), "Clip", "clp"));
    EXPECT_EQ(std::string(out.c_str()), c.expected);
  }
}

TEST_F(StoredDataFixture, AllTenThousandNamesTakenProposesNoName) {
  const std::string folder = root_.path() + "/full";
  fs::create_directories(folder);
  for (int i = 0; i <= 9999; ++i) std::ofstream(folder + "/Head_Clip" + std::to_string(i) + ".clp");
  // Starts with old text to show that a failed search empties the output instead of leaving it as
  // it was.
  _str out("stale");
  EXPECT_FALSE(MakeFreeFileName(out, "full\\", "Clip", "clp"));
  EXPECT_STREQ(out.c_str(), "");
  // The save dialog then opens with an empty name field: the last file is never offered for overwriting.
  Script.confirm = false;
  _str chosen;
  EXPECT_FALSE(ChooseSaveFile(chosen, "full\\", "Clip", "clp"));
  ASSERT_EQ(Script.asked.size(), 1u);
  EXPECT_EQ(Script.asked[0].initialFile, "");
}

TEST_F(StoredDataFixture, StoringSavesTheChosenFileAndRemembersItOnce) {
  // Takes number 0, so the dialog must propose Head_Clip1.clp. The user's answer, mine.clp,
  // differs from the proposal, which shows that the answer is what gets saved.
  Touch("UserData/StoreData/Clips/Head_Clip0.clp");
  Script.answer = root_.path() + "/UserData/StoreData/Clips/mine.clp";
  tool_.StoreData();
  ASSERT_EQ(Script.asked.size(), 1u);
  const FileDialogRequest& r = Script.asked[0];
  EXPECT_TRUE(r.save);
  EXPECT_EQ(r.initialDir, "UserData\\StoreData\\Clips\\");
  EXPECT_EQ(r.initialFile, "Head_Clip1.clp");
  EXPECT_EQ(r.defaultExt, "clp");
  ASSERT_EQ(r.filters.size(), 1u);
  EXPECT_EQ(r.filters[0].first, "clp - files");
  EXPECT_EQ(r.filters[0].second, "*.clp");
  EXPECT_EQ(tool_.Saved, std::vector<std::string>{Script.answer});
  EXPECT_TRUE(fs::exists(Script.answer));

  // The first remembered file brings two entries: the fixed SELECT_FILE line and the title with a
  // "#" in front. The value of the second is an index into StoredFiles, hence the check that it is
  // not negative before it is used.
  Enumerator* clips = EnumeratorTable::Get("Clip");
  ASSERT_EQ(clips->GetAmount(), 2);
  EXPECT_STREQ(clips->GetStr(0), "SELECT_FILE");
  EXPECT_EQ(clips->GetVal(0), 1);
  EXPECT_STREQ(clips->GetStr(1), "#mine");
  ASSERT_GE(clips->GetVal(1), 0);
  EXPECT_STREQ(StoredFiles[clips->GetVal(1)], Script.answer.c_str());
  EXPECT_EQ(tool_.Panels, 1);  // the panel was refreshed

  // The same title stored again (another folder) keeps one entry.
  const int32_t remembered = StoredFiles.GetAmount();
  // Another folder but the same title "mine": the file is saved again, yet neither the table nor
  // StoredFiles grows.
  Script.answer = root_.path() + "/elsewhere/mine.clp";
  fs::create_directories(root_.path() + "/elsewhere");
  tool_.StoreData();
  EXPECT_EQ(clips->GetAmount(), 2);
  EXPECT_EQ(StoredFiles.GetAmount(), remembered);
  EXPECT_EQ(tool_.Saved.size(), 2u);
}

TEST_F(StoredDataFixture, RestoringRemembersOnlyWhatLoaded) {
  struct Case {
    bool confirm;
    bool loads;
    int loadCalls;
    int entries;
  };
  // Cancelled: no load and no entry. Confirmed but failing to load: one call, still no entry.
  // Loaded: one call and two entries, SELECT_FILE and the file.
  const Case cases[] = {{false, true, 0, 0}, {true, false, 1, 0}, {true, true, 1, 2}};
  for (const Case& c : cases) {
    EnumeratorTable::Get("Clip")->Clear();
    tool_.Loaded.clear();
    Script.confirm = c.confirm;
    Script.answer = root_.path() + "/old.clp";
    tool_.LoadAnswers = c.loads;
    tool_.RestoreData();
    EXPECT_FALSE(Script.asked.back().save);
    EXPECT_EQ(Script.asked.back().initialFile, "");
    EXPECT_EQ(int(tool_.Loaded.size()), c.loadCalls);
    EXPECT_EQ(EnumeratorTable::Get("Clip")->GetAmount(), c.entries);
  }
}

TEST_F(StoredDataFixture, AStoredDataFolderThatCannotBeMadeStillOpensTheDialog) {
  // The parent goes as well, so the Clips folder has nothing to be made in.
  fs::remove_all(root_.path() + "/UserData");
  Script.confirm = false;
  tool_.StoreData();
  EXPECT_EQ(Script.asked.size(), 1u);
  EXPECT_TRUE(tool_.Saved.empty());
}

TEST(RegionMeanNormal, IsTheNormalisedSumOrZero) {
  RegionNormalSum = nullptr;
  const Vector3D none = RegionMeanNormal();
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
  EXPECT_EQ(none.z, 0);
  // The sum (3, 0, 4) has length 5, which gives 0.6 and 0.8.
  RegionNormalSum = [] { return Vector3D(3, 0, 4); };
  const Vector3D n = RegionMeanNormal();
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  RegionNormalSum = nullptr;
}

TEST(ProgressBox, LayoutOfTheBoxAndTheBar) {
  struct Case {
    int done, total;
    Rct box, bar;
    int percent;
  };
  const Case cases[] = {
      {5, 10, Rct(382, 374, 260, 21), Rct(390, 376, 122, 12), 50},
      {0, 10, Rct(382, 374, 260, 21), Rct(390, 376, 10, 12), 0},   // never shorter than 10
      {10, 10, Rct(382, 374, 260, 21), Rct(390, 376, 244, 12), 100},
      {1, 1000, Rct(382, 374, 260, 21), Rct(390, 376, 10, 12), 0},
  };
  for (const Case& c : cases) {
    // The box is centred: (1024 - 260) / 2 = 382, and (768 - 21) / 2 = 373.5 is expected as 374.
    // The full bar is 244 wide, so 5 of 10 gives 122, while 1 of 1000 gives 0.244 and is raised to
    // 10.
    const ProgressBoxLayout l = LayoutProgressBox(c.done, c.total, nullptr, 1024, 768);
    EXPECT_EQ(l.Percent, c.percent);
    EXPECT_FLOAT_EQ(l.Box.x, c.box.x);
    EXPECT_FLOAT_EQ(l.Box.y, c.box.y);
    EXPECT_FLOAT_EQ(l.Box.w, c.box.w);
    EXPECT_FLOAT_EQ(l.Box.h, c.box.h);
    EXPECT_FLOAT_EQ(l.Bar.x, c.bar.x);
    EXPECT_FLOAT_EQ(l.Bar.y, c.bar.y);
    EXPECT_FLOAT_EQ(l.Bar.w, c.bar.w) << c.done << "/" << c.total;
    EXPECT_FLOAT_EQ(l.Bar.h, c.bar.h);
  }
}

TEST(ProgressBox, SuppressedOrEmptyWorkShowsNothing) {
  InstallPaintingServices();
  int shown = 0;
  // The display is a plain function pointer, so its lambda cannot capture shown; it reaches the
  // count through this static, set anew on each run.
  static int* counter = nullptr;
  counter = &shown;
  ProgressDisplay old = SetProgressDisplay([](int32_t, int32_t, const char*) { ++*counter; });
  ShowProgress(0, 0, "caption");
  ProgressSuppressed = true;
  ShowProgress(5, 10, "caption");
  ProgressSuppressed = false;
  EXPECT_EQ(shown, 0);
  // The flag is down again and there is work, so this call must get through even without a
  // caption.
  ShowProgress(5, 10, nullptr);
  EXPECT_EQ(shown, 1);
  // The old display must come back, since the test's own one counts into a local that ends here.
  SetProgressDisplay(old);
}

}  // namespace
