// File dialogs over a recording backend, the file-picking edit and the palette sample.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine_base/FilePath.h"
#include "platform/win/CommonDialog.h"
#include "platform/win/Dialog.h"
#include "scene/Shader.h"
#include "widgets/ExtendedEdit.h"
#include "widgets/FileDialog.h"
#include "widgets/ObjectInspector.h"
#include "widgets/WidgetTestSupport.h"

namespace {

using namespace widget_test;

// The tests show dialogs and read back both sides of the exchange: Backend keeps the request a
// dialog sent, and g_answer decides what the dialog gets back. The fixture installs Backend,
// zeroes the call count and empties the answer before each test, then removes the backend
// afterwards. g_lastRequest is not reset, so it means something only after a Show or BrowseForFile
// in the same test. Two tests swap in PlatformFileDialog instead and must queue its answers before
// calling Show.
FileDialogRequest g_lastRequest;
std::string g_answer;
int g_calls = 0;
bool Backend(const FileDialogRequest& request, std::string* chosen) {
  ++g_calls;
  g_lastRequest = request;
  // An empty answer plays a cancelled dialog. The request has been recorded by this point, so a
  // test can read what was asked even when Show returns false.
  if (g_answer.empty()) return false;
  *chosen = g_answer;
  return true;
}

class FileControlsTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    SetFileDialogBackend(&Backend);
    g_calls = 0;
    g_answer.clear();
  }
  void TearDown() override {
    // The backend is set globally, not per dialog, so it is taken out here lest dialogs in later
    // tests end up in Backend.
    SetFileDialogBackend(nullptr);
    WidgetTest::TearDown();
  }
};

TEST_F(FileControlsTest, FilterListHoldsThePairsAndRefusesWhatDoesNotFit) {
  OpenFileDialog d;
  ASSERT_TRUE(d.AddFilter("Effects", "*.fx"));
  ASSERT_TRUE(d.AddFilter("All", "*.*"));
  // The pairs take 7+1 + 4+1 = 13 and 3+1 + 3+1 = 8 bytes, 21 in all. FilterLength leaves out the
  // closing zero, while sizeof counts it and compares 22 bytes.
  const char expected[] = "Effects\0*.fx\0All\0*.*\0";  // and the literal's own zero ends the list
  EXPECT_EQ(d.FilterLength, 21);
  EXPECT_EQ(std::memcmp(d.Filter, expected, sizeof expected), 0);
  // This pair would need 5 + 501 more bytes. A refused pair must leave the length at 21 and the
  // closing zero at index 21, so that the list still ends properly.
  const std::string longPattern(500, 'x');
  EXPECT_FALSE(d.AddFilter("Long", longPattern.c_str()));
  EXPECT_EQ(d.FilterLength, 21);
  EXPECT_EQ(d.Filter[21], 0);
  // A refused extension does not spoil the dialog: the short one is accepted right after it.
  EXPECT_FALSE(d.SetDefaultExt(std::string(256, 'e').c_str()));
  EXPECT_TRUE(d.SetDefaultExt("fx"));
}

TEST_F(FileControlsTest, SavingANewFileAddsTheExtensionAndTheNextDialogStartsThere) {
  // The working directory is compared before and after, because showing dialogs must not move the
  // process to another folder.
  FilePath before;
  before.SetFromCwd();
  SaveFileDialog save;
  save.AddFilter("Effects", "*.fx");
  save.SetDefaultExt("fx");
  g_answer = "C:\\work\\shaders\\glow";  // a name that does not exist yet
  ASSERT_TRUE(save.Show());
  EXPECT_STREQ(save.FileName, "C:\\work\\shaders\\glow.fx");
  EXPECT_TRUE(g_lastRequest.save);
  ASSERT_EQ(g_lastRequest.filters.size(), 1u);
  EXPECT_EQ(g_lastRequest.filters[0].second, "*.fx");
  // This is a separate dialog with no InitialDir of its own, so the folder it asks for can only
  // come from the save confirmed above. The empty answer makes it fail, yet its request is still
  // recorded.
  OpenFileDialog next;
  g_answer.clear();
  EXPECT_FALSE(next.Show());
  EXPECT_EQ(g_lastRequest.initialDir, "C:\\work\\shaders\\");
  FilePath after;
  after.SetFromCwd();
  EXPECT_STREQ(before.c_str(), after.c_str());
}

TEST_F(FileControlsTest, WithoutABackendNothingIsChosen) {
  SetFileDialogBackend(nullptr);
  OpenFileDialog d;
  EXPECT_FALSE(d.Show());
  EXPECT_EQ(d.FileName[0], 0);
}

TEST_F(FileControlsTest, EditLaysOutItsButtonAndStartsInTheHintedFolder) {
  ScriptFolder folder;
  ExtendedEdit edit;
  edit.SetExt(0, 0, 120, 20);
  // The 120 pixels are split without gap or overlap: the path edit takes 0 to 96 and the button 96
  // to 120.
  EXPECT_EQ(edit.BrowseButton.Left, 96.0f);
  EXPECT_EQ(edit.BrowseButton.Width, 24.0f);
  EXPECT_EQ(edit.PathEdit.Left, 0.0f);
  EXPECT_EQ(edit.PathEdit.Width, 96.0f);
  // The hint is given in capitals and still finds the Textures folder. It chooses only the folder,
  // while the model hint below brings a filter as well.
  edit.TypeHint = "TEXTURE";
  edit.BrowseForFile();
  ASSERT_EQ(g_calls, 1);
  const std::string dir = g_lastRequest.initialDir;
  EXPECT_EQ(dir.substr(dir.size() - 9), "\\Textures");
  EXPECT_TRUE(g_lastRequest.filters.empty());
  edit.TypeHint = "model";
  edit.BrowseForFile();
  ASSERT_EQ(g_lastRequest.filters.size(), 1u);
  EXPECT_EQ(g_lastRequest.filters[0].second, "*.c2m");
}

TEST_F(FileControlsTest, ThePathSurvivesFocusLossRelativeToTheRoot) {
  ScriptFolder folder;
  const std::string root = IRM->GetRootDir();
  ExtendedEdit edit;
  edit.SetExt(0, 0, 120, 20);
  edit.TypeHint = "texture";
  // The separator is added only when the root does not already end in one, so the path has exactly
  // one there and its root prefix can be matched.
  g_answer = root + (root.back() == '\\' || root.back() == '/' ? "" : "\\") + "Textures\\stone.tga";
  edit.BrowseForFile();
  EXPECT_EQ(std::string(edit.GetText()), g_answer);
  EXPECT_EQ(std::string(edit.PathEdit.GetText()), g_answer);
  // Browsing leaves the whole path in both texts. It is the loss of focus that shortens it, so the
  // edit has to gain focus first.
  edit.PathEdit.SetFocus(true);
  edit.PathEdit.SetFocus(false);
  EXPECT_STREQ(edit.GetText(), "Textures\\stone.tga");
  EXPECT_STREQ(edit.PathEdit.GetText(), "Textures\\stone.tga");
  // A path outside the root stays whole.
  edit.PathEdit.StoreText("D:\\elsewhere\\wood.tga");
  edit.PathEdit.SetFocus(true);
  edit.PathEdit.SetFocus(false);
  EXPECT_STREQ(edit.GetText(), "D:\\elsewhere\\wood.tga");
}

// A class with its own colour.
class Tinted : public Widget {
 public:
  const char* GetClassName() const override { return "Tinted"; }
  uint32_t GetColor() const override { return 0xFF539A42; }
};

TEST_F(FileControlsTest, BadgeTakesTheClassHueAtTwoThirdsOpacity) {
  // The static makes registration happen once per process, even when the test is repeated.
  static bool registered = RegisterSClass<Tinted>("Tinted");
  (void)registered;
  PaletteSample sample;
  sample.SampleClass = "Tinted";
  // The low 24 bits, 539A42, come from the class and its FF alpha gives way to AA: 170 of 255 is
  // two thirds. An unknown class falls back to white at the same alpha.
  EXPECT_EQ(sample.BadgeColor(), 0xAA539A42u);
  sample.SampleClass = "NoSuchClass";
  EXPECT_EQ(sample.BadgeColor(), 0xAAFFFFFFu);
}

}  // namespace

namespace {

// The open dialog through the platform's in-engine dialog, answered from the dialog layer's queue: it starts
// in the dialog's initial folder and keeps the filters.
TEST_F(FileControlsTest, OpenDialogRunsThePlatformDialogInItsInitialFolder) {
  // This replaces the recording Backend from SetUp, so g_calls and g_lastRequest say nothing in
  // this test.
  SetFileDialogBackend(&PlatformFileDialog);
  testing_support::ScratchDir dir;
  dir.Write("glow.fx", "x");
  dir.Write("notes.txt", "x");
  OpenFileDialog d;
  d.InitialDir = dir.path();
  d.AddFilter("Effects", "*.fx");
  // Answers are queued in the order the dialog will use them, before Show runs it. Picking the
  // hidden file has no effect, so the second pick is the one that IDOK confirms.
  platform::QueueDialogAnswer(kFileListId, {{kFileListId, "notes.txt"}});  // hidden by the filter
  platform::QueueDialogAnswer(kFileListId, {{kFileListId, "glow.fx"}});
  platform::QueueDialogAnswer(IDOK);
  ASSERT_TRUE(d.Show());
  EXPECT_EQ(std::string(d.FileName), dir / "glow.fx");
  // The answer queue and the list of shown dialogs outlive the test, so both are emptied to keep
  // leftovers from the next one.
  platform::ClearDialogAnswers();
  platform::TakeShownDialogs();
}

// The save dialog through the platform's save dialog: a new name typed without an extension is answered
// with the default one, in the folder the open dialog confirmed last.
TEST_F(FileControlsTest, SaveDialogRunsThePlatformSaveDialog) {
  SetFileDialogBackend(&PlatformFileDialog);
  testing_support::ScratchDir dir;
  dir.Write("glow.fx", "x");
  OpenFileDialog open;
  open.InitialDir = dir.path();
  platform::QueueDialogAnswer(IDOK, {{kFileNameId, "glow.fx"}});
  ASSERT_TRUE(open.Show());
  // No InitialDir is set here, so a result inside the scratch folder proves that the folder was
  // carried over from the open dialog.
  SaveFileDialog save;
  save.AddFilter("Effects", "*.fx");
  save.SetDefaultExt("fx");
  platform::QueueDialogAnswer(IDOK, {{kFileNameId, "fresh"}});
  ASSERT_TRUE(save.Show());
  EXPECT_EQ(std::string(save.FileName), dir / "fresh.fx");
  platform::ClearDialogAnswers();
  platform::TakeShownDialogs();
}

}  // namespace

namespace {

TEST_F(FileControlsTest, InspectorGivesFileMembersAHintedFileEdit) {
  Shader shader;  // its "Script" member is of type "#shaderscript"
  ObjectInspector inspector;
  inspector.Inspect(&shader);
  ExtendedEdit* edit = nullptr;
  for (InspectorRow& r : inspector.Rows)
    if (r.Label == "Script") edit = dynamic_cast<ExtendedEdit*>(r.Editor);
  // The pointer stays null both when the row is missing and when its editor has another class, so
  // this one check covers both. The hint is the member's type without its leading '#'.
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->TypeHint, "shaderscript");
}

}  // namespace
