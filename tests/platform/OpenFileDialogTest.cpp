// The in-engine open-file dialog answered from the dialog layer's queue: browsing folders through the
// list, filters, typed names, the buffer the caller gives, and the current directory left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/CommonDialog.h"
#include "platform/win/Dialog.h"
#include "platform/win/File.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"

namespace {

struct OpenFileDialogTest : ::testing::Test {
  void SetUp() override {
    dir.Write("a.obj", "v 0 0 0\n");
    dir.Write("b.txt", "x");
    dir.Write("models/c.obj", "v 0 0 0\n");
    ofn.lStructSize = kOpenFileNameSize;
    ofn.lpstrFilter = "Meshes\0*.obj\0All\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof(file);
    ofn.lpstrInitialDir = initial.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  }
  void TearDown() override {
    platform::ClearDialogAnswers();
    platform::TakeShownDialogs();
  }
  testing_support::ScratchDir dir;
  std::string initial = dir.path();
  char file[260] = {};
  OPENFILENAMEA ofn;
};

}  // namespace

TEST_F(OpenFileDialogTest, BrowsesIntoAFolderAndPicksAFile) {
  const std::string cwd = platform::GetCurrentDirectory();
  platform::QueueDialogAnswer(kFileListId, {{kFileListId, "models\\"}});
  platform::QueueDialogAnswer(kFileListId, {{kFileListId, "c.obj"}});
  platform::QueueDialogAnswer(IDOK);
  ASSERT_TRUE(platform::GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(file), dir / "models/c.obj");
  EXPECT_EQ(std::string(file + ofn.nFileOffset), "c.obj");
  EXPECT_EQ(std::string(file + ofn.nFileExtension), "obj");
  EXPECT_EQ(platform::GetCurrentDirectory(), cwd);
}

TEST_F(OpenFileDialogTest, FiltersTypedNamesAndRefusals) {
  // The filter hides b.txt: picking it is not possible, so Load with the empty name does nothing.
  platform::QueueDialogAnswer(kFileListId, {{kFileListId, "b.txt"}});
  platform::QueueDialogAnswer(IDOK);
  platform::QueueDialogAnswer(IDCANCEL);
  EXPECT_FALSE(platform::GetOpenFileNameA(&ofn));

  // A typed missing name is refused with a message naming it (the file must exist), and so is a name in a
  // folder that does not exist; the dialog stays, and a typed existing name is taken.
  platform::TakeShownMessageBoxes();
  platform::QueueDialogAnswer(IDOK, {{kFileNameId, "missing.obj"}});
  platform::QueueDialogAnswer(IDOK, {{kFileNameId, "nowhere/c.obj"}});
  platform::QueueDialogAnswer(IDOK, {{kFileNameId, "b.txt"}});
  ASSERT_TRUE(platform::GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(file), dir / "b.txt");
  const std::vector<platform::ShownMessageBox> told = platform::TakeShownMessageBoxes();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].text, "missing.obj\nFile not found.\nCheck the file name and try again.");
  EXPECT_EQ(told[1].text, "nowhere/c.obj\nFile not found.\nCheck the file name and try again.");

  // A path longer than the caller's buffer is not returned.
  char small[8] = {};
  ofn.lpstrFile = small;
  ofn.nMaxFile = sizeof(small);
  platform::QueueDialogAnswer(IDOK, {{kFileNameId, "a.obj"}});
  EXPECT_FALSE(platform::GetOpenFileNameA(&ofn));
  EXPECT_EQ(small[0], 0);
}

TEST(OpenFileDialog, MalformedFilterListsAreCutAtTheFirstBadPair) {
  char file[260] = {};
  OPENFILENAMEA ofn;
  ofn.lStructSize = kOpenFileNameSize;
  std::string filter("Good\0*.a\0", 9);
  filter.append(std::string(2000, 'x'));  // an overlong description, never terminated within the limit
  filter.push_back('\0');
  filter.append("*.b");
  filter.push_back('\0');
  filter.push_back('\0');
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof(file);
  platform::SetDialogAnswerer([&](const platform::ShownDialog&) {
    return platform::DialogAnswer{IDCANCEL, {}};
  });
  EXPECT_FALSE(platform::GetOpenFileNameA(&ofn));
  platform::SetDialogAnswerer(nullptr);
  const auto shown = platform::TakeShownDialogs();
  ASSERT_FALSE(shown.empty());
  bool found = false;
  for (const auto& c : shown.back().controls)
    if (c.id == kFileTypeId) {
      found = true;
      EXPECT_EQ(c.text.rfind("Good ", 0), 0u) << c.text;  // the good pair is kept and chosen
    }
  EXPECT_TRUE(found);
}

TEST(OpenFileDialog, OutsideChoosersGetTheirArgumentVectors) {
  OPENFILENAMEA ofn;
  ofn.lpstrTitle = "Open mesh";
  ofn.lpstrFilter = "All Mesh Files\0*.OBJ;*.LWO\0OBJ\0*.OBJ\0";
  EXPECT_EQ(platform::OpenFileChooserArgv("zenity", ofn, "/data/models"),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Open mesh",
                                      "--filename=/data/models/", "--file-filter=All Mesh Files | *.OBJ *.LWO",
                                      "--file-filter=OBJ | *.OBJ"}));
  EXPECT_EQ(platform::OpenFileChooserArgv("kdialog", ofn, "/data/models"),
            (std::vector<std::string>{"kdialog", "--title", "Open mesh", "--getopenfilename", "/data/models",
                                      "*.OBJ *.LWO|All Mesh Files\n*.OBJ|OBJ"}));
  EXPECT_TRUE(platform::OpenFileChooserArgv("sh", ofn, "/").empty());
}
