// The kept listings of folders: case-blind look-ups answer as a fresh read of the folder would, after
// changes made through the platform, changes made outside it, a folder put in another's place, more
// folders than are kept, and a flood of changes that overflows the kernel's reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/File.h"
#include "platform/win/FolderIndex.h"
#include "platform/win/Path.h"
#include "platform/win/ReplacementFile.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::FindNameIgnoringCase;
using testing_support::ScratchDir;

class FolderIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ForgetFolderIndexesForTests(); }
  void TearDown() override { platform::ForgetFolderIndexesForTests(); }
  ScratchDir dir;
};

TEST_F(FolderIndexTest, FindsANameIgnoringCase) {
  dir.Write("Textures/Rock.TGA", "1");
  dir.Write("Textures/rock.tga", "2");
  dir.Write("Textures/Grass.dds", "3");
  dir.Write("Textures/doc.mvn.part-a1B2c3", "");
  dir.Write("Textures/DOC.MVN.part-xxxxxx", "");
  const std::string textures = dir / "Textures";
  struct Case {
    std::string folder, name, found;
  } cases[] = {
      {textures, "ROCK.tga", "Rock.TGA"},  // of two spellings, the byte-wise smallest
      {textures, "grass.DDS", "Grass.dds"},
      {textures, "none.tga", ""},
      {textures, ".", ""},
      {dir / "Missing", "rock.tga", ""},
      {textures + "/Rock.TGA", "x", ""},  // a file is no folder
  };
  for (int pass = 0; pass < 2; ++pass)  // the read and the kept listing answer alike
    for (const Case& c : cases) EXPECT_EQ(FindNameIgnoringCase(c.folder, c.name), c.found) << c.name;
  EXPECT_EQ(platform::NamesStartingWith(textures, "doc.mvn.part-"), std::vector<std::string>{"doc.mvn.part-a1B2c3"});
  EXPECT_EQ(platform::NamesStartingWith(textures, "r"), std::vector<std::string>{"rock.tga"});
}

TEST_F(FolderIndexTest, ChangesThroughThePlatformAreSeenWithoutReadingTheFolderAgain) {
  dir.Write("set/a.tga", "a");
  dir.Write("set/c.tga", "c");
  const std::string set = dir / "set";
  ASSERT_EQ(FindNameIgnoringCase(set, "A.TGA"), "a.tga");
  const uint64_t reads = platform::FolderReadsForTests();

  ASSERT_TRUE(platform::CopyFileA((set + "/a.tga").c_str(), (set + "/New.TGA").c_str(), true));
  EXPECT_EQ(FindNameIgnoringCase(set, "new.tga"), "New.TGA");
  // The copy asked for a taken name in another spelling is refused: the name is found ignoring case.
  EXPECT_FALSE(platform::CopyFileA((set + "/c.tga").c_str(), (set + "/NEW.tga").c_str(), true));
  EXPECT_EQ(dir.Read("set/New.TGA"), "a");
  ASSERT_TRUE(platform::MoveFile((set + "/a.tga").c_str(), (set + "/b.tga").c_str()));
  EXPECT_EQ(FindNameIgnoringCase(set, "A.tga"), "");
  EXPECT_EQ(FindNameIgnoringCase(set, "B.tga"), "b.tga");
  ASSERT_TRUE(platform::DeleteFile((set + "/c.tga").c_str()));
  EXPECT_EQ(FindNameIgnoringCase(set, "C.TGA"), "");
  ASSERT_TRUE(platform::CreateDirectory((set + "/Sub").c_str()));
  EXPECT_EQ(FindNameIgnoringCase(set, "SUB"), "Sub");
  EXPECT_EQ(platform::FolderReadsForTests(), reads);
  EXPECT_EQ(platform::ResolvePath(set + "/SUB/x.tga"), set + "/Sub/x.tga");
}

TEST_F(FolderIndexTest, ChangesMadeOutsideThePlatformAreSeen) {
  dir.Write("set/a.tga", "a");
  const std::string set = dir / "set";
  struct Step {
    const char* what;
    void (*change)(const std::string& set);
    const char* asked;
    const char* found;
  } steps[] = {
      {"a new file", [](const std::string& s) { std::ofstream(s + "/Rock.TGA") << "r"; }, "rock.tga", "Rock.TGA"},
      {"renamed", [](const std::string& s) { fs::rename(s + "/Rock.TGA", s + "/stone.tga"); }, "ROCK.tga", ""},
      {"the new name", [](const std::string&) {}, "Stone.TGA", "stone.tga"},
      {"removed", [](const std::string& s) { fs::remove(s + "/stone.tga"); }, "STONE.tga", ""},
      {"a folder", [](const std::string& s) { fs::create_directory(s + "/Common"); }, "common", "Common"},
      {"moved in", [](const std::string& s) { fs::rename(s + "/../out.tga", s + "/Out.tga"); }, "OUT.TGA", "Out.tga"},
  };
  dir.Write("out.tga", "o");
  ASSERT_EQ(FindNameIgnoringCase(set, "A.TGA"), "a.tga");
  for (const Step& s : steps) {
    s.change(set);
    EXPECT_EQ(FindNameIgnoringCase(set, s.asked), s.found) << s.what;
  }
}

TEST_F(FolderIndexTest, AFolderPutInAnothersPlaceIsReadAfresh) {
  dir.Write("set/a.tga", "a");
  ASSERT_EQ(FindNameIgnoringCase(dir / "set", "A.tga"), "a.tga");
  fs::rename(dir / "set", dir / "old");
  dir.Write("set/B.tga", "b");
  EXPECT_EQ(FindNameIgnoringCase(dir / "set", "A.tga"), "");
  EXPECT_EQ(FindNameIgnoringCase(dir / "set", "b.TGA"), "B.tga");
  // The moved folder keeps its names under its new path.
  EXPECT_EQ(FindNameIgnoringCase(dir / "old", "A.TGA"), "a.tga");
  fs::remove_all(dir / "old");
  EXPECT_EQ(FindNameIgnoringCase(dir / "old", "A.TGA"), "");
}

TEST_F(FolderIndexTest, MoreFoldersThanAreKeptStayCorrect) {
  const int folders = platform::kMaxIndexedFolders + 6;
  for (int i = 0; i < folders; ++i) dir.Write("f" + std::to_string(i) + "/a.tga", "a");
  for (int i = 0; i < folders; ++i) ASSERT_EQ(FindNameIgnoringCase(dir / ("f" + std::to_string(i)), "A.TGA"), "a.tga");
  for (int i : {0, folders / 2, folders - 1}) {
    const std::string f = dir / ("f" + std::to_string(i));
    std::ofstream(f + "/New.tga") << "n";
    fs::remove(f + "/a.tga");
    EXPECT_EQ(FindNameIgnoringCase(f, "NEW.TGA"), "New.tga") << i;
    EXPECT_EQ(FindNameIgnoringCase(f, "A.TGA"), "") << i;
  }
}

// More changes than the kernel queues between two look-ups: the reports of the last ones are lost, so
// every listing is read again.
TEST_F(FolderIndexTest, AFloodOfChangesBetweenLookUpsLosesNone) {
  std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
  int limit = 16384;
  limitFile >> limit;
  if (limit > 200000) GTEST_SKIP() << "the kernel queues " << limit << " reports";
  dir.Write("set/spin", "");
  const std::string set = dir / "set";
  ASSERT_EQ(FindNameIgnoringCase(set, "SPIN"), "spin");
  for (int i = 0; i < limit / 2 + 8; ++i) {
    fs::rename(set + "/spin", set + "/spun");
    fs::rename(set + "/spun", set + "/spin");
  }
  std::ofstream(set + "/Late.tga") << "l";
  EXPECT_EQ(FindNameIgnoringCase(set, "late.TGA"), "Late.tga");
  EXPECT_EQ(FindNameIgnoringCase(set, "SPUN"), "");
}

// Look-ups from several threads while files arrive: each answers as the folder stood (a busy index is
// passed by reading the folder), and the index stays whole.
TEST_F(FolderIndexTest, LookUpsFromSeveralThreadsWhileFilesArrive) {
  dir.Write("set/Base.tga", "b");
  const std::string set = dir / "set";
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!done)
        if (FindNameIgnoringCase(set, "BASE.TGA") != "Base.tga") ++wrong;
    });
  for (int i = 0; i < 200; ++i) {
    const std::string name = "New" + std::to_string(i) + ".tga";
    std::ofstream(set + "/" + name) << "n";
    EXPECT_EQ(FindNameIgnoringCase(set, "new" + std::to_string(i) + ".TGA"), name);
  }
  done = true;
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(FindNameIgnoringCase(set, "NEW199.TGA"), "New199.tga");
}

// The sweep of a replaced file's stale temporaries finds them in the kept listing, those made after it
// was read included; another target's (another spelling is another file here) are left alone.
TEST_F(FolderIndexTest, StaleTemporariesMadeAfterTheFolderWasReadAreSwept) {
  dir.Write("doc.mvn", "old");
  ASSERT_TRUE(platform::ReplaceFileContents((dir / "doc.mvn").c_str(), "one", 3));
  for (const char* name : {"doc.mvn.part-abc123", "doc.mvn.part-ABCDEF", "DOC.MVN.part-abc123", "doc.mvn.part-toolong"})
    dir.Write(name, "stale");
  ASSERT_TRUE(platform::ReplaceFileContents((dir / "doc.mvn").c_str(), "two", 3));
  EXPECT_EQ(dir.Read("doc.mvn"), "two");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"DOC.MVN.part-abc123", "doc.mvn", "doc.mvn.part-toolong"}));
}

}  // namespace
