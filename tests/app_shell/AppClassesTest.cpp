// The exit question over fake document, undo and pen hooks, in a scratch folder: options saved whatever is
// answered, No keeping the undo records and the program, Yes clearing them; the class registration's
// button lists and classes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_options/AppOptions.h"
#include "app_shell/AppClasses.h"
#include "app_shell/ShellServices.h"
#include "ClassEngine/ClassEngine.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"
#include "support/TestSupport.h"

namespace {

// Runs QueryExit and RegisterAppClasses against hooks put into the global ShellServices. A test
// sets modified and answerYes, the hooks read them when called and report back through the
// counters and questions. SetUp returns this shared state and the options to a known start, and
// TearDown empties the hooks so that none outlives its test.
bool modified = false;
bool answerYes = false;
int undoClears = 0, penSaves = 0;
std::vector<std::string> questions;

class ExitQuestion : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLocalTexts();
    AppOptions::RestoreDefaults();
    TheAppOptions().Load();
    // Removed after Load, so a file found later was written by the QueryExit under test.
    std::filesystem::remove(dir / AppOptions::kOptionsFile);
    modified = answerYes = false;
    undoClears = penSaves = 0;
    questions.clear();
    ExitUnderway = false;
    ShellServices.IsDocumentModified = [] { return modified; };
    ShellServices.ClearUndo = [] { ++undoClears; };
    ShellServices.SavePatternPenParams = [] { ++penSaves; };
    ShellServices.MsgBoxYesNo = [](const char* text, const char* caption) {
      questions.push_back(std::string(text) + "/" + caption);
      return answerYes;
    };
  }
  void TearDown() override {
    ShellServices = ShellHooks{};
    ExitUnderway = false;
    AppOptions::RestoreDefaults();
    ClearLocalTexts();
    platform::ClearMessageBoxAnswers();
  }
  // Declared before into, whose initialiser reads its path; members are destroyed in reverse
  // order, so into goes first.
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into{dir.path()};
};

TEST_F(ExitQuestion, AnswersAndTheirEffects) {
  struct Case {
    const char* name;
    bool modified, yes;
    // QueryExit answers true when the exit is refused: modified with No gives true and leaves
    // ExitUnderway false.
    bool refused;
    int questions, undoClears;
  } cases[] = {
      {"unmodified", false, false, false, 0, 0},
      {"modified, No", true, false, true, 1, 0},
      {"modified, Yes", true, true, false, 1, 1},
  };
  for (const Case& c : cases) {
    // Run again for each case to zero the counters and delete the options file the previous case
    // wrote; the two inputs must be set after it, since it clears them.
    SetUp();
    modified = c.modified;
    answerYes = c.yes;
    EXPECT_EQ(QueryExit(), c.refused) << c.name;
    EXPECT_EQ(int(questions.size()), c.questions) << c.name;
    if (!questions.empty()) {
      EXPECT_EQ(questions[0], "WANT_TO_EXIT/EXIT_PROGRAM");
    }
    EXPECT_EQ(undoClears, c.undoClears) << c.name << ": undo records kept unless the exit goes ahead";
    EXPECT_EQ(ExitUnderway, !c.refused) << c.name;
    EXPECT_EQ(penSaves, 1) << c.name;
    EXPECT_TRUE(std::filesystem::exists(dir / AppOptions::kOptionsFile)) << c.name << ": options saved";
  }
}

TEST_F(ExitQuestion, WithoutTheMainWindowsDialogAPlainBoxStillAsks) {
  ShellServices.MsgBoxYesNo = nullptr;
  modified = true;
  // Drains boxes recorded earlier, so the single one counted below is QueryExit's.
  platform::TakeShownMessageBoxes();
  platform::QueueMessageBoxAnswer(IDNO);
  EXPECT_TRUE(QueryExit()) << "unsaved work is not dropped unasked";
  auto shown = platform::TakeShownMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(undoClears, 0);
}

class FakeLayerRecord : public BaseClass {
  CLASS_ENGINE_CLASS(FakeLayerRecord)
};

std::vector<std::string> Names(ClassArray<_str>& list) {
  std::vector<std::string> names;
  // A null buf becomes an empty string, because building a std::string from a null pointer is
  // undefined.
  for (int i = 0; i < list.GetAmount(); ++i) names.push_back(list.At(i)->buf ? list.At(i)->buf : "");
  return names;
}

TEST(AppClassRegistration, FillsTheButtonListsAndRegistersTheClassesByName) {
  // Must be in place before RegisterAppClasses, which takes the record class through it; the
  // checks after the reset need no hooks.
  ShellServices.NewOneLayerInfo = []() -> BaseClass* { return new FakeLayerRecord; };
  RegisterAppClasses();
  ShellServices = ShellHooks{};
  EXPECT_EQ(Names(OkCancelButtons), (std::vector<std::string>{"Ok", "Cancel"}));
  EXPECT_EQ(Names(OkButtons), (std::vector<std::string>{"Ok"}));
  EXPECT_EQ(Names(YesNoButtons), (std::vector<std::string>{"Yes", "No"}));
  EXPECT_NE(FindPrototype("CtrlFSlider"), nullptr);
  EXPECT_NE(FindPrototype("CtrlISlider"), nullptr);
  EXPECT_NE(FindPrototype("FakeLayerRecord"), nullptr) << "an installed record class";
}

}  // namespace
