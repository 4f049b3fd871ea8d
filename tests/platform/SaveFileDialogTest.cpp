// The save-file dialog answered from the dialog layer's queue: new names taken, the default extension
// added, the replace question asked only when the caller's flags want it, and the outside choosers' save
// argument vectors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/CommonDialog.h"
#include "platform/win/Dialog.h"
#include "platform/win/File.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"

namespace {

struct SaveFileDialogTest : ::testing::Test {
  void SetUp() override {
    dir.Write("scene.c2m", "old");
    ofn.lStructSize = kOpenFileNameSize;
    ofn.lpstrFilter = "Models\0*.c2m\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof(file);
    ofn.lpstrInitialDir = initial.c_str();
    ofn.lpstrDefExt = "c2m";
    // The widgets' flag set: even with OFN_FILEMUSTEXIST a save dialog takes a name that is new.
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  }
  void TearDown() override {
    platform::ClearDialogAnswers();
    platform::TakeShownDialogs();
    platform::ClearMessageBoxAnswers();
    platform::TakeShownMessageBoxes();
  }
  testing_support::ScratchDir dir;
  std::string initial = dir.path();
  char file[260] = {};
  OPENFILENAMEA ofn;
};

}  // namespace

TEST_F(SaveFileDialogTest, ANewNameGainsTheDefaultExtensionAndTheCurrentDirectoryStays) {
  const std::string cwd = platform::GetCurrentDirectory();
  platform::QueueDialogAnswer(IDOK, {{kFileNameId, "fresh"}});
  ASSERT_TRUE(platform::GetSaveFileNameA(&ofn));
  EXPECT_EQ(std::string(file), dir / "fresh.c2m");
  EXPECT_EQ(std::string(file + ofn.nFileOffset), "fresh.c2m");
  EXPECT_EQ(std::string(file + ofn.nFileExtension), "c2m");
  EXPECT_EQ(platform::GetCurrentDirectory(), cwd);
  const auto shown = platform::TakeShownDialogs();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().title, "Save As");
  bool saveButton = false;
  for (const auto& control : shown.back().controls) saveButton |= control.id == IDOK && control.text == "Save";
  EXPECT_TRUE(saveButton);

  // A typed extension stays; a name in a missing folder is refused with a message naming it.
  platform::QueueDialogAnswer(IDOK, {{kFileNameId, "nowhere/x.c2m"}});
  platform::QueueDialogAnswer(IDOK, {{kFileNameId, "notes.txt"}});
  ASSERT_TRUE(platform::GetSaveFileNameA(&ofn));
  EXPECT_EQ(std::string(file), dir / "notes.txt");
  const auto told = platform::TakeShownMessageBoxes();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].text, "nowhere/x.c2m\nPath does not exist.\nCheck the path and try again.");
}

// The name in the caller's buffer is proposed: the name field shows it and has the keys, so Save (or Enter)
// takes it as it stands; a proposal with a folder that exists opens in that folder.
TEST_F(SaveFileDialogTest, TheCallersNameIsProposedInTheNameFieldWhichHasTheKeys) {
  dir.Write("sub/keep.txt", "");
  const struct {
    const char* proposed;
    const char* shown;
    std::string chosen;
  } cases[] = {{"proposal.c2m", "proposal.c2m", dir / "proposal.c2m"},
               {"proposal", "proposal", dir / "proposal.c2m"},
               {"sub\\deep.c2m", "deep.c2m", dir / "sub/deep.c2m"},
               {"", "", ""}};
  for (const auto& c : cases) {
    std::snprintf(file, sizeof file, "%s", c.proposed);
    platform::QueueDialogAnswer(IDOK);
    platform::QueueDialogAnswer(IDCANCEL);
    EXPECT_EQ(bool(platform::GetSaveFileNameA(&ofn)), !c.chosen.empty()) << c.proposed;
    if (!c.chosen.empty()) EXPECT_EQ(std::string(file), c.chosen);
    const auto shown = platform::TakeShownDialogs();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().focus, kFileNameId) << c.proposed;
    for (const auto& control : shown.front().controls)
      if (control.id == kFileNameId) EXPECT_EQ(control.text, c.shown) << c.proposed;
    platform::ClearDialogAnswers();
  }
}

TEST_F(SaveFileDialogTest, AnExistingFileIsReplacedOnlyAfterYesWhenTheFlagsAsk) {
  struct Case {
    bool prompt;
    std::vector<int> boxAnswers;
    size_t boxesShown;
  };
  const Case cases[] = {
      {false, {}, 0},             // no flag: the existing file is answered at once
      {true, {IDYES}, 1},         // asked once, Yes
      {true, {IDNO, IDYES}, 2},   // No keeps the dialog open; the second Save asks again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boxesShown);
    ofn.Flags = c.prompt ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_PATHMUSTEXIST;
    file[0] = 0;
    for (int a : c.boxAnswers) platform::QueueMessageBoxAnswer(a);
    for (size_t i = 0; i < std::max<size_t>(c.boxAnswers.size(), 1); ++i)
      platform::QueueDialogAnswer(IDOK, {{kFileNameId, "scene"}});
    ASSERT_TRUE(platform::GetSaveFileNameA(&ofn));
    EXPECT_EQ(std::string(file), dir / "scene.c2m");
    const auto boxes = platform::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), c.boxesShown);
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0].text, "scene.c2m already exists.\nDo you want to replace it?");
      EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
    }
    platform::ClearDialogAnswers();
  }

  // No and then Cancel: nothing is answered.
  ofn.Flags = OFN_OVERWRITEPROMPT;
  file[0] = 0;
  platform::QueueMessageBoxAnswer(IDNO);
  platform::QueueDialogAnswer(IDOK, {{kFileNameId, "scene.c2m"}});
  platform::QueueDialogAnswer(IDCANCEL);
  EXPECT_FALSE(platform::GetSaveFileNameA(&ofn));
  EXPECT_EQ(file[0], 0);
}

TEST_F(SaveFileDialogTest, ADefaultExtensionThatIsNoExtensionIsLeftOut) {
  for (const char* ext : {"../up", "a\\b"}) {
    SCOPED_TRACE(ext);
    ofn.lpstrDefExt = ext;
    platform::QueueDialogAnswer(IDOK, {{kFileNameId, "plain"}});
    ASSERT_TRUE(platform::GetSaveFileNameA(&ofn));
    EXPECT_EQ(std::string(file), dir / "plain");
  }
  const std::string overlong(300, 'e');
  ofn.lpstrDefExt = overlong.c_str();
  platform::QueueDialogAnswer(IDOK, {{kFileNameId, "plain"}});
  ASSERT_TRUE(platform::GetSaveFileNameA(&ofn));
  EXPECT_EQ(std::string(file), dir / "plain");
}

// A name typed without an extension is saved as the chosen file type: the relief map's dialog shows
// "16 bit, *.tif" first with the default extension "tiff", and the name becomes a .tif, not a 32-bit .tiff.
TEST_F(SaveFileDialogTest, ANameWithoutExtensionTakesTheChosenFileTypesExtension) {
  ofn.lpstrFilter = "16 bit\0*.tif\0float\0*.tiff\0pictures\0*.tga;*.png\0all\0*.*\0";
  const struct {
    DWORD type;  // nFilterIndex: the file type the dialog shows
    const char* defaultExt;
    const char* typed;
    const char* saved;
  } cases[] = {
      {1, "tiff", "relief", "relief.tif"},
      {2, "tiff", "relief", "relief.tiff"},
      {3, "tiff", "relief", "relief.tiff"},  // a type of several patterns: the default extension
      {4, "tiff", "relief", "relief.tiff"},  // "*.*" names no extension
      {1, "tiff", "relief.bmp", "relief.bmp"},
      {1, nullptr, "relief", "relief"},  // no default extension: nothing is added
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.typed);
    ofn.nFilterIndex = c.type;
    ofn.lpstrDefExt = c.defaultExt;
    file[0] = 0;
    platform::QueueDialogAnswer(IDOK, {{kFileNameId, c.typed}});
    ASSERT_TRUE(platform::GetSaveFileNameA(&ofn));
    EXPECT_EQ(std::string(file), dir / c.saved);
  }
}

TEST(SaveFileDialog, OutsideChoosersGetTheirSaveArgumentVectors) {
  OPENFILENAMEA ofn;
  ofn.lpstrFilter = "Models\0*.c2m\0";
  ofn.Flags = OFN_OVERWRITEPROMPT;
  EXPECT_EQ(platform::SaveFileChooserArgv("zenity", ofn, "/data/models"),
            (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                      "--title=Save As", "--filename=/data/models/",
                                      "--file-filter=Models | *.c2m"}));
  ofn.Flags = 0;
  EXPECT_EQ(platform::SaveFileChooserArgv("zenity", ofn, "/data/models"),
            (std::vector<std::string>{"zenity", "--file-selection", "--save", "--title=Save As",
                                      "--filename=/data/models/", "--file-filter=Models | *.c2m"}));
  EXPECT_EQ(platform::SaveFileChooserArgv("kdialog", ofn, "/data/models"),
            (std::vector<std::string>{"kdialog", "--title", "Save As", "--getsavefilename", "/data/models",
                                      "*.c2m|Models"}));
  // A proposed name goes with the folder.
  char proposed[32] = "keep.c2m";
  ofn.lpstrFile = proposed;
  ofn.nMaxFile = sizeof proposed;
  EXPECT_EQ(platform::SaveFileChooserArgv("zenity", ofn, "/data/models")[4], "--filename=/data/models/keep.c2m");
  EXPECT_EQ(platform::SaveFileChooserArgv("kdialog", ofn, "/data/models")[4], "/data/models/keep.c2m");
}
