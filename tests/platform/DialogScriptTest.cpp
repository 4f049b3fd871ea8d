// Dialog answers read from a file: how lines are read, and one answer for each kind of dialog (file,
// message box, template dialog), with what the log says of each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/CommonDialog.h"
#include "platform/win/Dialog.h"
#include "platform/win/DialogScript.h"
#include "platform/win/DialogTemplate.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"

namespace {

// Checks that dialogs can be answered from a queue of prepared lines instead of by a user. Lines
// are parsed into answers and queued, directly or from a file; each dialog then takes the next
// answer and reports it to a log hook. The queue, the hook and the records of shown dialogs belong
// to the platform layer and outlive a test, so the fixture sets the hook up and clears everything
// afterwards. The log lines gather here, where the tests search them.
std::vector<std::string> g_log;

struct DialogScriptTest : ::testing::Test {
  void SetUp() override {
    g_log.clear();
    // The lambda captures nothing, so it has to write to a global and not to a fixture member.
    // Each line is copied into a string.
    platform::SetDialogScriptLog([](const char* line) { g_log.emplace_back(line); });
  }
  void TearDown() override {
    platform::SetDialogAnswers({});
    platform::SetDialogScriptLog(nullptr);
    // The results are dropped on purpose: taking the records empties them, so the next test starts
    // with none.
    platform::TakeShownDialogs();
    platform::TakeShownMessageBoxes();
  }
  std::string Log() const {
    std::string all;
    for (const std::string& l : g_log) all += l + "\n";
    return all;
  }
  testing_support::ScratchDir dir;
};

struct LineCase {
  const char* line;
  // False with an empty error is a line skipped silently, such as a blank one; false with an error
  // is a line worth reporting.
  bool answers;
  bool cancel;
  const char* text;
  const char* error;
};

// Cancel is recognised in any case, but only as the whole line: with a leading space it is
// ordinary text. A trailing carriage return is dropped, and the text keeps its spelling.
TEST_F(DialogScriptTest, LinesAreReadAsWrittenAndOnlyPlainTextAnswers) {
  const LineCase cases[] = {
      {"/tmp/a b/model.obj", true, false, "/tmp/a b/model.obj", ""},
      {"cancel", true, true, "cancel", ""},
      {"CANCEL\r", true, true, "CANCEL", ""},
      {"Ok\r", true, false, "Ok", ""},
      {"$(rm -rf x) ~/`y`", true, false, "$(rm -rf x) ~/`y`", ""},  // data: nothing expanded
      {" cancel", true, false, " cancel", ""},
      {"", false, false, "", ""},
      {"\r", false, false, "", ""},
      {"a\tb", false, false, "", "holds a control character"},
  };
  for (const LineCase& c : cases) {
    std::string error;
    auto a = platform::ParseAnswerLine(c.line, &error);
    ASSERT_EQ(a.has_value(), c.answers) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
    if (!a) continue;
    EXPECT_EQ(a->cancel, c.cancel) << c.line;
    EXPECT_EQ(a->text, c.text) << c.line;
  }
  std::string error;
  // The limit is inclusive: 4096 bytes still make an answer and 4097 do not. The error pointer may
  // be left out.
  EXPECT_FALSE(platform::ParseAnswerLine(std::string(4097, 'x'), &error));
  EXPECT_EQ(error, "longer than 4096 bytes");
  EXPECT_TRUE(platform::ParseAnswerLine(std::string(4096, 'x')));
  // The explicit length of 3 keeps the NUL and the b. Without it the string would end at "a",
  // which is a valid answer.
  EXPECT_FALSE(platform::ParseAnswerLine(std::string("a\0b", 3), &error)) << "an embedded NUL";
}

TEST_F(DialogScriptTest, AFileIsReadInOrderSkippingLinesThatAnswerNothing) {
  dir.Write("answers.txt", "first\n\ncancel\r\nbad\x01line\nYes");
  ASSERT_TRUE(platform::LoadDialogAnswers(dir / "answers.txt"));
  // Each call takes one answer off the queue, so the loop ends when the queue is empty.
  std::vector<std::string> taken;
  while (auto a = platform::TakeScriptedAnswer("dialog", "")) taken.push_back(a->text);
  EXPECT_EQ(taken, (std::vector<std::string>{"first", "cancel", "Yes"}));
  EXPECT_NE(Log().find("line 4 skipped: holds a control character"), std::string::npos) << Log();
}

TEST_F(DialogScriptTest, AMissingFileIsLoggedAndLeavesNoAnswers) {
  platform::SetDialogAnswers({{false, "stale"}});
  EXPECT_FALSE(platform::LoadDialogAnswers(dir / "none.txt"));
  EXPECT_NE(Log().find("cannot read \"" + (dir / "none.txt") + "\""), std::string::npos) << Log();
  // Nothing queued from the file; what was waiting stays as it was.
  EXPECT_TRUE(platform::ScriptedAnswerWaiting());
}

struct FileCase {
  const char* name;
  bool save;
  const char* answer;
  BOOL result;
  const char* chosen;  // under the scratch folder; empty for none
};

TEST_F(DialogScriptTest, FileDialogsTakeThePathOrCancelAndLogFiltersAndFolder) {
  // The one file that exists; opening any other name must fail, because the flags below demand an
  // existing file.
  dir.Write("model.obj", "v 0 0 0\n");
  const FileCase cases[] = {
      {"open an existing file", false, "model.obj", TRUE, "model.obj"},
      {"open a missing file", false, "absent.obj", FALSE, ""},
      {"open cancelled", false, "cancel", FALSE, ""},
      {"save gains the extension", true, "scene", TRUE, "scene.mvn"},
      {"save keeps its own", true, "scene.v1.mvn", TRUE, "scene.v1.mvn"},
      {"save cancelled", true, "Cancel", FALSE, ""},
  };
  for (const FileCase& c : cases) {
    g_log.clear();
    const bool cancel = std::string(c.answer) == "cancel" || std::string(c.answer) == "Cancel";
    // A cancel passes the bare word; any other answer is a full path in the scratch folder.
    platform::SetDialogAnswers({{cancel, cancel ? c.answer : dir / c.answer}});
    char file[260] = {};
    OPENFILENAMEA ofn;
    ofn.lStructSize = kOpenFileNameSize;
    // Pairs of label and pattern, each ended by a NUL. The last written NUL and the literal's own
    // terminator together form the double NUL that closes the list.
    ofn.lpstrFilter = "Models (*.obj)\0*.obj\0All\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof(file);
    ofn.lpstrInitialDir = dir.path().c_str();
    // Added when the name has no extension: "scene" becomes "scene.mvn", while "scene.v1.mvn"
    // stays as it is.
    ofn.lpstrDefExt = "mvn";
    // The same flags go to both calls, yet saving under a new name must still succeed.
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_EXPLORER;
    const BOOL r = c.save ? platform::GetSaveFileNameA(&ofn) : platform::GetOpenFileNameA(&ofn);
    EXPECT_EQ(r, c.result) << c.name;
    if (c.result) {
      EXPECT_EQ(std::string(file), dir / c.chosen) << c.name;
    }
    EXPECT_TRUE(platform::TakeShownDialogs().empty()) << c.name << ": nothing is shown";
    // The answer is used up even when the dialog refuses it, so a bad path cannot slip through to
    // the next dialog.
    EXPECT_FALSE(platform::ScriptedAnswerWaiting()) << c.name;
    const std::string expected = std::string("Dialog answered: ") + (c.save ? "save file" : "open file") +
                                 " filters [Models (*.obj) (*.obj); All (*.*)] folder \"" + dir.path() + "\"";
    ASSERT_FALSE(g_log.empty()) << c.name;
    // Compares the start of the line; what follows the folder differs from case to case.
    EXPECT_EQ(g_log[0].substr(0, expected.size()), expected) << c.name;
  }
}

TEST_F(DialogScriptTest, MessageBoxesPressTheNamedButton) {
  struct Case {
    UINT type;
    const char* answer;
    int pressed;
  } cases[] = {
      {MB_YESNO, "no", IDNO},
      {MB_YESNOCANCEL, "Cancel", IDCANCEL},
      {MB_OKCANCEL, "OK", IDOK},
      {MB_RETRYCANCEL, "retry", IDRETRY},
  };
  for (const Case& c : cases) {
    auto a = platform::ParseAnswerLine(c.answer);
    // The dereference needs a parsed answer, which every entry in the table gives.
    platform::SetDialogAnswers({*a});
    EXPECT_EQ(platform::MessageBox("Replace?", "Saving", c.type), c.pressed) << c.answer;
  }
  EXPECT_NE(Log().find("Dialog answered: message box \"Saving\" -> \"no\""), std::string::npos) << Log();
}

TEST_F(DialogScriptTest, TemplateDialogsPressTheButtonByItsLabel) {
  platform::DialogTemplateBuilder b("Export", DS_MODALFRAME, 0, 0, 160, 60, 8, "DejaVu Sans");
  // The ampersand marks the access key and is not part of the label to match: "apply" must press
  // this button, whatever the case.
  b.AddItem(DLG_CLASS_BUTTON, "&Apply", 11, WS_CHILD | BS_DEFPUSHBUTTON, 4, 40, 40, 14);
  b.AddItem(DLG_CLASS_BUTTON, "Skip", 12, WS_CHILD | BS_PUSHBUTTON, 50, 40, 40, 14);
  // This button is reached by its id: the answer "cancel" presses IDCANCEL although the label says
  // "Close".
  b.AddItem(DLG_CLASS_BUTTON, "Close", IDCANCEL, WS_CHILD | BS_PUSHBUTTON, 96, 40, 40, 14);
  struct Case {
    const char* answer;
    int id;
  } cases[] = {{"apply", 11}, {"Skip", 12}, {"cancel", IDCANCEL}};
  for (const Case& c : cases) {
    platform::SetDialogAnswers({*platform::ParseAnswerLine(c.answer)});
    EXPECT_EQ(platform::DialogBoxIndirect(b.Bytes().data(), b.Bytes().size(), {}).id, c.id) << c.answer;
  }
  // A label no button has is logged; the dialog then answers as it would unattended (its default button).
  platform::SetDialogAnswers({{false, "Later"}});
  const char* before = std::getenv("SDL_VIDEODRIVER");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = before ? before : "";
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);  // no window: the dialog answers unattended
  EXPECT_EQ(platform::DialogBoxIndirect(b.Bytes().data(), b.Bytes().size(), {}).id, 11);
  // Puts the variable back as it was, or removes it if it was not set, so that later tests in this
  // process get their usual video driver.
  if (before)
    ::setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  else
    ::unsetenv("SDL_VIDEODRIVER");
  EXPECT_NE(Log().find("\"Later\" names no button of [&Apply, Skip, Close]"), std::string::npos) << Log();
}

}  // namespace
