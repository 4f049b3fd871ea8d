// The pickers of property-panel rows, answered by a stand-in of the platform's file dialog and by the font
// dialog's test queue.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ClassEngine/ValueTypes.h"
#include "app_options/RememberedState.h"
#include "platform/win/FontChooser.h"
#include "ui/FileDialogHelper.h"
#include "ui/PropertyPanel.h"
#include "widgets/FileDialog.h"

namespace {

// Show is static and can reach only static state, so the requests and the answer outlive a test;
// SetUp clears both.
struct FakeDialog {
  static inline std::vector<FileDialogRequest> requests;
  static inline std::string answer;  // empty: Cancel
  static bool Show(const FileDialogRequest& request, std::string* chosen) {
    // Recorded before the answer is looked at, so a cancelled dialog can be inspected too.
    requests.push_back(request);
    if (answer.empty()) return false;
    *chosen = answer;
    return true;
  }
};

class PanelPickersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeDialog::requests.clear();
    FakeDialog::answer.clear();
    SetFileDialogBackend(&FakeDialog::Show);
    // The process id keeps test processes running at the same time out of each other's folders.
    dir = std::filesystem::temp_directory_path() / ("morvane_pickers_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "models");
  }
  void TearDown() override {
    SetFileDialogBackend(nullptr);
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing out of
    // TearDown.
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  ButtonManager& bm = GetButtonManager();
};

using Filters = std::vector<std::pair<std::string, std::string>>;

TEST_F(PanelPickersTest, SaveFilterGivesOneFilterPerPatternAndTheFirstExtension) {
  _str value("old.obj");
  // The "save:" prefix selects a save dialog, and the rest is split at the semicolon. The default
  // extension comes from the first pattern, "obj", although the file chosen here ends in .lwo.
  const char* filter = "save:*.obj;*.lwo";
  const std::string chosen = (dir / "models" / "new.lwo").string();
  FakeDialog::answer = chosen;
  bm.PickFileName(CallbackArg(GetPrototype<_str>()), CallbackArg(&value), CallbackArg(filter));
  ASSERT_EQ(FakeDialog::requests.size(), 1u);
  const FileDialogRequest& r = FakeDialog::requests[0];
  EXPECT_TRUE(r.save);
  EXPECT_EQ(r.filters, (Filters{{"*.obj", "*.obj"}, {"*.lwo", "*.lwo"}}));
  EXPECT_EQ(r.defaultExt, "obj");
  EXPECT_EQ(std::string(value.c_str()), chosen);
  // The folder is remembered under the whole filter text, and the next dialog starts there.
  char folder[kRememberedFolderSize] = {};
  GetRememberedFolder(filter, folder, sizeof folder);
  // The remembered folder ends in a separator. Path comparison tells "models/" from "models", so
  // the slash has to be part of the expected value.
  EXPECT_EQ(std::filesystem::path(folder), std::filesystem::path((dir / "models").string() + "/"));
  // An empty answer cancels the second dialog, whose request still shows the folder it was to
  // start in.
  FakeDialog::answer.clear();
  bm.PickFileName(CallbackArg(GetPrototype<_str>()), CallbackArg(&value), CallbackArg(filter));
  ASSERT_EQ(FakeDialog::requests.size(), 2u);
  EXPECT_EQ(std::filesystem::path(FakeDialog::requests[1].initialDir), std::filesystem::path(folder));
  EXPECT_EQ(std::string(value.c_str()), chosen);  // Cancel keeps the value
}

TEST_F(PanelPickersTest, AnOpenFilterIsItsOwnDescription) {
  _str value;
  const char* filter = "*.exe";
  FakeDialog::answer = (dir / "tool.exe").string();
  bm.PickFileName(CallbackArg(GetPrototype<_str>()), CallbackArg(&value), CallbackArg(filter));
  ASSERT_EQ(FakeDialog::requests.size(), 1u);
  EXPECT_FALSE(FakeDialog::requests[0].save);
  EXPECT_EQ(FakeDialog::requests[0].filters, (Filters{{"*.exe", "*.exe"}}));
  // Without the "save:" prefix no default extension is passed on.
  EXPECT_EQ(FakeDialog::requests[0].defaultExt, "");
  EXPECT_EQ(std::string(value.c_str()), FakeDialog::answer);
}

TEST_F(PanelPickersTest, APathTheValueDoesNotTakeKeepsTheOldValue) {
  // The chosen path is not a number, so the row's integer type refuses it and 12 must survive a
  // dialog that was answered, not cancelled.
  int32_t number = 12;
  FakeDialog::answer = (dir / "not-a-number.txt").string();
  bm.PickFileName(CallbackArg(GetPrototype<_int>()), CallbackArg(&number), CallbackArg("*.txt"));
  EXPECT_EQ(number, 12);
}

TEST_F(PanelPickersTest, TexturePickerFilterAndCancel) {
  int32_t id = 3;
  // The answer is still empty from SetUp, so this pick is cancelled: the filter is recorded and id
  // stays 3.
  bm.PickTexture(CallbackArg(&id));
  ASSERT_EQ(FakeDialog::requests.size(), 1u);
  EXPECT_EQ(FakeDialog::requests[0].filters, (Filters{{"tga,bmp,jpg,abr,obj,lwo - files", "*.tga;*.bmp;*.png;*.jpg"}}));
  EXPECT_EQ(id, 3);
}

TEST_F(PanelPickersTest, TheFileDialogStartsInTheFolderAndReportsWhereItEnded) {
  char folder[kRememberedFolderSize] = {};
  // The buffer goes both ways: it holds the starting folder before the call and the chosen file's
  // folder after a successful one.
  std::snprintf(folder, sizeof folder, "%s", dir.string().c_str());
  FakeDialog::answer = (dir / "models" / "a.obj").string();
  OpenFileDialog dialog;
  ASSERT_TRUE(ShowFileDialogIn(&dialog, folder));
  EXPECT_EQ(std::filesystem::path(FakeDialog::requests[0].initialDir), dir);
  EXPECT_EQ(std::filesystem::path(folder), std::filesystem::path((dir / "models").string() + "/"));
  EXPECT_STREQ(dialog.FileName, FakeDialog::answer.c_str());
  // Cancel leaves the buffer.
  FakeDialog::answer.clear();
  // Any text serves here, since the check is only that a cancelled dialog writes nothing over it.
  std::snprintf(folder, sizeof folder, "%s", "kept");
  EXPECT_FALSE(ShowFileDialogIn(&dialog, folder));
  EXPECT_STREQ(folder, "kept");
}

TEST_F(PanelPickersTest, FontPickerTakesTheChosenFontOrPutsTheRecordBack) {
  const std::vector<std::string> families = platform::ListFontFamilies();
  // The face has to be one the machine really has, so the case depends on the installed fonts.
  if (families.empty()) GTEST_SKIP() << "no installed fonts";
  LOGFONTA font;
  std::strcpy(font.lfFaceName, "NoSuchFace");
  font.lfHeight = -16;
  font.lfWeight = FW_NORMAL;
  platform::ClearDialogAnswers();
  // Answers are taken in the order queued: the first presses the bold button, the second enters
  // face and size and confirms. Bold therefore has to come before IDOK, which ends the dialog.
  platform::QueueDialogAnswer(platform::kFontBoldId);
  platform::QueueDialogAnswer(IDOK, {{platform::kFontFaceId, families[0]}, {platform::kFontSizeId, "14"}});
  bm.PickFont(CallbackArg(&font));
  EXPECT_EQ(std::string(font.lfFaceName), families[0]);
  // 14 * 96 / 72 is 18.67, rounded to 19; the minus sign marks a character height rather than a
  // cell height.
  EXPECT_EQ(font.lfHeight, -19);  // 14 points at 96 pixels per inch
  EXPECT_EQ(font.lfWeight, FW_BOLD);

  const LOGFONTA before = font;
  // The cancelled dialog is given a size of 30 points, which would make the height -40, so an edit
  // left in the record would show in the byte comparison.
  platform::QueueDialogAnswer(IDCANCEL, {{platform::kFontFaceId, families[0]}, {platform::kFontSizeId, "30"}});
  bm.PickFont(CallbackArg(&font));
  EXPECT_EQ(std::memcmp(&font, &before, sizeof font), 0);
  // Empties the queue so that no answer left over reaches a later font dialog in this process.
  platform::ClearDialogAnswers();
}

}  // namespace
