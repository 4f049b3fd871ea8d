// The bake command: the dialog's answer, the preset file it reads and writes, the mesh file it loads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/SurfaceFixtures.h"
#include "platform/win/File.h"
#include "platform/win/MessageBox.h"
#include "tools/BakeTool.h"

using namespace model_test;

namespace {

// Answers every modal dialog with a fixed button and records what it was shown.
class AnswerShell : public OptionsShell {
 public:
  // Records the call before changing anything: the entry is text|caption|button count, so two
  // buttons give "BAKE_TOOL_HINT|BAKE_TOOL|2". The return value is the button the command believes
  // was pressed.
  int ShowModalDialog(const char* text, const char* caption, const std::vector<std::string>& buttons, int,
                      BaseClass* object) override {
    shown.push_back(std::string(text) + "|" + caption + "|" + std::to_string(buttons.size()));
    // Read before edit runs, so seenDepth holds the value the dialog opened with, not the one the
    // simulated user leaves behind.
    if (auto* p = dynamic_cast<BakeParams*>(object)) seenDepth = p->InScanDepth;
    if (edit) edit(*static_cast<BakeParams*>(object));
    return answer;
  }
  // The tests use 1 to accept the dialog and 2 to cancel it.
  int answer = 1;
  // Stays -1 until a dialog is shown with a BakeParams object.
  float seenDepth = -1;
  void (*edit)(BakeParams&) = nullptr;
  std::vector<std::string> shown;
};

// Gives each test its own working folder, dialog shell and empty mesh, because the command works
// on process-wide state.
class BakeToolTest : public ::testing::Test {
 protected:
  // The old directory must be read before the switch. Relative names such as the preset path or
  // "disp.tif" then resolve inside dir. Taking the message boxes discards leftovers, so later
  // counts cover this test alone.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("bake_tool_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    keptDir = platform::GetCurrentDirectory();
    platform::SetCurrentDirectory(dir.string().c_str());
    SetOptionsShell(&shell);
    platform::TakeShownMessageBoxes();
    GetPolyMesh().Clear(true);
  }
  // The shell is unregistered here because it is a member and dies with the fixture. The working
  // directory is restored before dir is deleted, so the process is not left in a removed folder.
  void TearDown() override {
    GetPolyMesh().Clear(true);
    SetOptionsShell(nullptr);
    platform::TakeShownMessageBoxes();
    platform::SetCurrentDirectory(keptDir.c_str());
    // With an error code, remove_all reports a failed cleanup here instead of throwing.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path Preset() const { return dir / "ToolsPresets" / "BakeTexture.xml"; }
  // A file that cannot be opened reads as an empty string, so a missing preset fails the text
  // comparison.
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  AnswerShell shell;
  std::filesystem::path dir;
  std::string keptDir;
};

TEST_F(BakeToolTest, OkWritesThePresetAndMakesItsFolder) {
  BakeParams p;
  // Differs from the default depth of 12, so finding 7.5 later proves it came from the file.
  p.InScanDepth = 7.5f;
  EXPECT_EQ(RunBakeCommand(p), BakeCommandResult::Empty);  // no model: nothing to bake
  ASSERT_EQ(shell.shown.size(), 1u);
  EXPECT_EQ(shell.shown[0], "BAKE_TOOL_HINT|BAKE_TOOL|2");
  ASSERT_TRUE(std::filesystem::exists(Preset()));
  EXPECT_NE(Read(Preset()).find("<InScanDepth>7.500000<"), std::string::npos) << Read(Preset());
  // The next dialog starts from the written preset.
  BakeParams q;
  // q still has its default depth, and only the preset written by the first run can supply 7.5.
  RunBakeCommand(q);
  EXPECT_FLOAT_EQ(shell.seenDepth, 7.5f);
}

TEST_F(BakeToolTest, CancelWritesNothing) {
  shell.answer = 2;
  BakeParams p;
  EXPECT_EQ(RunBakeCommand(p), BakeCommandResult::DialogCancelled);
  EXPECT_FALSE(std::filesystem::exists(Preset()));
  // An existing preset stays byte for byte.
  std::filesystem::create_directories(Preset().parent_path());
  const std::string before = "<BakeParams><InScanDepth>3.000000</InScanDepth></BakeParams>";
  std::ofstream(Preset()) << before;
  // The edit to 9 happens inside the cancelled dialog, so it must not reach the file, while
  // seenDepth still shows the 3 loaded from it.
  shell.edit = [](BakeParams& p) { p.InScanDepth = 9; };
  EXPECT_EQ(RunBakeCommand(p), BakeCommandResult::DialogCancelled);
  EXPECT_EQ(Read(Preset()), before);
  EXPECT_FLOAT_EQ(shell.seenDepth, 3.0f);
}

TEST_F(BakeToolTest, ADamagedPresetIsReportedAndTheSettingsKept) {
  std::filesystem::create_directories(Preset().parent_path());
  // The valid depth of 3 precedes the unreadable TexSizeX. Seeing 12 in the dialog shows that a
  // preset failing partway is dropped whole, not applied up to the error.
  std::ofstream(Preset()) << "<BakeParams><InScanDepth>3</InScanDepth><TexSizeX>big</TexSizeX></BakeParams>";
  shell.answer = 2;
  BakeParams p;
  RunBakeCommand(p);
  EXPECT_FLOAT_EQ(shell.seenDepth, 12.0f);
  const auto boxes = platform::TakeShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("TexSizeX"), std::string::npos) << boxes[0].text;
}

TEST_F(BakeToolTest, AMeshFileThatDoesNotLoadIsReportedAndNothingIsBaked) {
  // The sheet keeps the model from being empty, so the run gets past the Empty result and reaches
  // mesh loading.
  BuildPaintedSheet(GetPolyMesh(), 2, 2, 500);
  shell.edit = [](BakeParams& p) {
    p.UseCurrentLoPolyMesh = false;
    p.MeshName = "missing.obj";
    p.TexSizeX = p.TexSizeY = 0;
    p.ColorMap = "colour.tga";
    p.DisplcementMap = "disp.tif";
  };
  BakeParams p;
  EXPECT_EQ(RunBakeCommand(p), BakeCommandResult::MeshNotLoaded);
  const auto boxes = platform::TakeShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("missing.obj"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "disp.tif"));
}

TEST_F(BakeToolTest, WithoutAMeshNameTheBaseGridIsBakedAndWritten) {
  BuildPaintedSheet(GetPolyMesh(), 2, 2, 500);
  shell.edit = [](BakeParams& p) {
    p.MeshName = "";
    p.TexSizeX = p.TexSizeY = 0;
    p.SmoothMesh = true;
    p.DisplcementMap = "maps_disp.tif";
  };
  BakeParams p;
  EXPECT_EQ(RunBakeCommand(p), BakeCommandResult::Baked);
  EXPECT_TRUE(std::filesystem::exists(dir / "maps_disp.tif"));
}

}  // namespace

namespace {

TEST(BakeTextureToolTest, IsListedAsAFileMenuCommandWithoutAButton) {
  BasicTool* tool = FindToolByName("BakeTexture");
  // Compares addresses, so the lookup must return the shared instance itself. ASSERT stops the
  // test here, before a null tool could be dereferenced below.
  ASSERT_EQ(tool, &BakeTextureTool::Instance);
  EXPECT_FALSE(tool->IsAvailable());
  EXPECT_EQ(tool->GetGroup(), 2);
  EXPECT_FLOAT_EQ(tool->GetOrder(), 100000.0f);
  EXPECT_EQ(tool->GetCommandCount(), 1);
  EXPECT_STREQ(tool->GetCommandNameKey(0), "BAKE_TOOL");
  EXPECT_STREQ(tool->GetCommandHintKey(0), "BAKE_TOOL_HINT");
  EXPECT_STREQ(tool->GetNameKey(), "BAKE_TOOL");
  EXPECT_STREQ(tool->GetHintKey(), "BAKE_TOOL_HINT");
  EXPECT_NE(BakeTextureTool::Instance.Params, nullptr);
}

}  // namespace
