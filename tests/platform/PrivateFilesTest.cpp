// Files written where someone else may have planted a name: the crash files and the report helper's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/crash/CrashSignals.h"
#include "platform/win/FileChecks.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;
using testing_support::ScratchDir;

TEST(PrivateFiles, EachTemporaryFolderIsNewAndClosedToOthers) {
  const std::string a = platform::MakePrivateTempFolder("morvane-test"), b = platform::MakePrivateTempFolder("morvane-test");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  for (const std::string& folder : {a, b}) {
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::path(folder).filename().string().starts_with("morvane-test-"));
    fs::remove(folder);
  }
}

// A crash file never writes through a link planted under its name: made anew, the link is replaced by a
// file of its own; appended to, it is not opened at all. The link's target is untouched either way.
TEST(PrivateFiles, CrashFilesNeverFollowALink) {
  ScratchDir dir;
  dir.Write("victim.txt", "the user's file");
  fs::create_symlink(dir / "victim.txt", dir / "crash.log");
  {
    platform::CrashFile file;
    ASSERT_TRUE(file.Open((dir / "crash.log").c_str()));
    file.Text("report");
  }
  EXPECT_FALSE(fs::is_symlink(dir / "crash.log"));
  EXPECT_EQ(ReadWholeFile(dir / "crash.log"), "report");
  EXPECT_EQ(ReadWholeFile(dir / "victim.txt"), "the user's file");

  fs::create_symlink(dir / "victim.txt", dir / "append.log");
  platform::CrashFile appended;
  EXPECT_FALSE(appended.Open((dir / "append.log").c_str(), /*append=*/true));
  EXPECT_EQ(ReadWholeFile(dir / "victim.txt"), "the user's file");
}

}  // namespace
