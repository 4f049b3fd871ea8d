// Replacing a file whole: unique temporary names beside the target, nothing left behind by a failure, stale
// temporary files of killed writers swept, and a file-size limit failing the write like a full disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/ReplacementFile.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;
using testing_support::ScratchDir;

std::vector<std::string> Names(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ReplacementFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.Write("doc.mvn", "old"); }
  std::string Target() const { return dir / "doc.mvn"; }
  ScratchDir dir;
};

TEST_F(ReplacementFileTest, CommitReplacesTheTargetAndLeavesNothingElse) {
  ASSERT_TRUE(platform::ReplaceFileContents(Target().c_str(), "new bytes", 9));
  EXPECT_EQ(ReadWholeFile(Target()), "new bytes");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"doc.mvn"});
  const fs::perms p = fs::status(Target()).permissions();
  EXPECT_EQ(p & (fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // A new file, and an empty content.
  ASSERT_TRUE(platform::ReplaceFileContents((dir / "fresh.txt").c_str(), nullptr, 0));
  EXPECT_EQ(ReadWholeFile(dir / "fresh.txt"), "");
}

TEST_F(ReplacementFileTest, AnAbandonedOrFailedWriteLeavesTheTargetAsItWas) {
  {
    platform::ReplacementFile file(Target().c_str());
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Write("half", 4));
    EXPECT_TRUE(fs::exists(file.TempPath()));
  }  // dropped without Commit
  EXPECT_EQ(ReadWholeFile(Target()), "old");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"doc.mvn"});

  platform::ReplacementFile missing((dir / "no/such/folder/doc.mvn").c_str());
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(platform::GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(missing.Commit());
}

// Two writers of one target at once get names of their own, beside the target; the second's sweep leaves
// the first's file alone, and each replaces the target whole.
TEST_F(ReplacementFileTest, ConcurrentWritersHaveUniqueNamesBesideTheTarget) {
  platform::ReplacementFile a(Target().c_str()), b(Target().c_str());
  ASSERT_TRUE(a.IsOpen());
  ASSERT_TRUE(b.IsOpen());
  EXPECT_NE(a.TempPath(), b.TempPath());
  for (const platform::ReplacementFile* f : {&a, &b}) {
    EXPECT_EQ(fs::path(f->TempPath()).parent_path(), fs::path(dir.path()));
    EXPECT_TRUE(fs::path(f->TempPath()).filename().string().starts_with("doc.mvn.part-"));
  }
  EXPECT_EQ(platform::RemoveStaleReplacements(Target().c_str()), 0) << "both writers are alive";
  ASSERT_TRUE(a.Write("from a", 6));
  ASSERT_TRUE(b.Write("from b", 6));
  ASSERT_TRUE(a.Commit());
  EXPECT_EQ(ReadWholeFile(Target()), "from a");
  ASSERT_TRUE(b.Commit());
  EXPECT_EQ(ReadWholeFile(Target()), "from b");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"doc.mvn"});
}

// A writer killed mid-write leaves its temporary file; the next save of the same document removes it, and
// nothing that is not one of that document's temporary files.
TEST_F(ReplacementFileTest, TheNextSaveRemovesStaleTemporaryFilesOfItsDocument) {
  const std::string target = Target();
  EXPECT_EXIT(
      {
        platform::ReplacementFile file(target.c_str());
        file.Write("cut short", 9);
        std::_Exit(0);  // killed: no commit, no clean-up
      },
      ::testing::ExitedWithCode(0), "");
  ASSERT_EQ(Names(dir).size(), 2u);
  dir.Write("doc.mvn.part-abcdef", "left by a kill");   // the pattern of the document's own files
  dir.Write("doc.mvn.part-abcde", "not six");           // not the pattern
  dir.Write("other.mvn.part-abcdef", "another document's");
  dir.Write("outside/precious.txt", "keep");
  fs::create_symlink(dir / "outside/precious.txt", dir / "doc.mvn.part-linked");

  ASSERT_TRUE(platform::ReplaceFileContents(target.c_str(), "saved", 5));
  EXPECT_EQ(ReadWholeFile(target), "saved");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"doc.mvn", "doc.mvn.part-abcde", "doc.mvn.part-linked",
                                                  "other.mvn.part-abcdef", "outside"}));
  EXPECT_EQ(ReadWholeFile(dir / "outside/precious.txt"), "keep") << "a link is never followed";

  // The sweep alone, as at start.
  dir.Write("doc.mvn.part-123456", "left");
  EXPECT_EQ(platform::RemoveStaleReplacements(target.c_str()), 1);
  EXPECT_FALSE(fs::exists(dir / "doc.mvn.part-123456"));
}

// Under a file-size limit a write that crosses it fails like a full disk, and the process lives on; without
// the signal ignored, the system ends the process mid-save.
TEST_F(ReplacementFileTest, AFileSizeLimitFailsTheWriteLikeAFullDisk) {
  const std::string target = Target();
  const std::string big(64 * 1024, 'x');
  EXPECT_EXIT(
      {
        platform::IgnoreFileSizeLimitSignal();
        if (!platform::SetFileSizeLimit(4096)) std::_Exit(2);
        const bool saved = platform::ReplaceFileContents(target.c_str(), big.data(), big.size());
        const bool diskFull = platform::GetLastError() == ERROR_DISK_FULL;
        std::_Exit(!saved && diskFull ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadWholeFile(target), "old");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"doc.mvn"});

  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_DFL);
        platform::SetFileSizeLimit(4096);
        platform::ReplaceFileContents(target.c_str(), big.data(), big.size());
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(ReadWholeFile(target), "old");
}

}  // namespace
