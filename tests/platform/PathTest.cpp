#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/File.h"
#include "platform/win/Path.h"
#include "support/TestSupport.h"

using testing_support::ChangeDir;
using testing_support::ScratchDir;

TEST(ResolvePath, WindowsPathFindsFilesWhateverTheirLetterCase) {
  ScratchDir dir;
  dir.Write("shaders/HUD.fx", "x");
  dir.Write("Textures/a.dds", "x");
  ChangeDir cd(dir.path());
  struct Case {
    const char* asked;
    const char* found;
  } cases[] = {
      {"Shaders\\hud.fx", "shaders/HUD.fx"},
      {"textures\\A.DDS", "Textures/a.dds"},
      {"Textures\\a.dds", "Textures/a.dds"},
      {"C:Textures\\a.dds", "Textures/a.dds"},
      // A new file in an existing folder keeps its own name; the folder is found.
      {"SHADERS\\new.fx", "shaders/new.fx"},
      // A missing folder stops the look-up; the rest stays as given.
      {"Missing\\Sub\\x.txt", "Missing/Sub/x.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ResolvePath(c.asked), c.found) << c.asked;
  EXPECT_EQ(platform::ResolvePath(dir.path() + "\\SHADERS\\hud.FX"), dir.path() + "/shaders/HUD.fx");
}

TEST(MatchesWildcard, FollowsWindowsPatterns) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"hud.fx", "*.*", true},     {"README", "*.*", true},     {"hud.FX", "*.fx", true},
      {"hud.fxo", "*.fx", false},  {"a1.dds", "a?.dds", true},   {"a12.dds", "a?.dds", false},
      {"name", "name.*", true},    {"x.tar.gz", "*.gz", true},   {"Undo", "undo", true},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::MatchesWildcard(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

std::vector<std::string> Scan(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = platform::FindFirstFile(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.push_back(fd.cFileName);
  while (platform::FindNextFile(h, &fd));
  platform::FindClose(h);
  return names;
}

TEST(FindFile, ScansTheNamedFolderOnly) {
  ScratchDir dir;
  dir.Write("models/a.obj", "1");
  dir.Write("models/B.OBJ", "22");
  dir.Write("models/c.lwo", "333");
  dir.Write("current.obj", "x");
  ChangeDir cd(dir.path());
  std::vector<std::string> objs = Scan("Models\\*.obj");
  std::sort(objs.begin(), objs.end());
  EXPECT_EQ(objs, (std::vector<std::string>{"B.OBJ", "a.obj"}));
  // A missing folder yields nothing, never the current directory's entries.
  EXPECT_TRUE(Scan("nowhere\\*.*").empty());
  EXPECT_EQ(platform::GetLastError(), ERROR_PATH_NOT_FOUND);
  std::vector<std::string> all = Scan("models\\*.*");
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0], ".");  // "." and ".." come first, as the Parts' scanners expect to skip them
  EXPECT_EQ(all[1], "..");
}

// Numbered item files (0001.xml ...) are read back in listing order and written again by index: the
// listing must not depend on the order the folder happens to keep its entries in.
TEST(FindFile, ListsNamesInCaseBlindOrderWhateverTheCreationOrder) {
  ScratchDir dir;
  for (const char* name : {"0010.xml", "b.xml", "0002.xml", "A.xml", "0001.xml", "c.XML", "0003.xml"})
    dir.Write(std::string("items/") + name, "x");
  ChangeDir cd(dir.path());
  EXPECT_EQ(Scan("items\\*.xml"),
            (std::vector<std::string>{"0001.xml", "0002.xml", "0003.xml", "0010.xml", "A.xml", "b.xml", "c.XML"}));
}

TEST(FileHandles, WriteReadSeekAndAttributes) {
  ScratchDir dir;
  ChangeDir cd(dir.path());
  HANDLE w = platform::OpenFileForWrite("Data.bin");
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(platform::WriteFile(w, "0123456789", 10, &n));
  EXPECT_EQ(n, 10u);
  EXPECT_TRUE(platform::CloseHandle(w));

  HANDLE r = platform::OpenFileForRead("data.BIN");
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::GetFileSize(r), 10u);
  EXPECT_EQ(platform::SetFilePointer(r, 6, FILE_BEGIN), 6u);
  char buf[8] = {};
  ASSERT_TRUE(platform::ReadFile(r, buf, 8, &n));
  EXPECT_EQ(n, 4u);  // a short read at the end is a success with fewer bytes
  EXPECT_STREQ(buf, "6789");
  platform::CloseHandle(r);

  EXPECT_EQ(platform::GetFileAttributes("Data.bin") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(platform::GetFileAttributes(".") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(platform::GetFileAttributes("nothing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(platform::OpenFileForRead("nothing"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::OpenFileForRead("."), INVALID_HANDLE_VALUE);  // a folder is not a file
  EXPECT_TRUE(platform::DeleteFile("DATA.bin"));
  EXPECT_FALSE(platform::DeleteFile("Data.bin"));
}

TEST(Folders, CreateRenameAndRemoveThroughWindowsPaths) {
  ScratchDir dir;
  dir.Write("Textures/Patterns/Rocks/rock.mclp", "pen");
  dir.Write("Textures/Patterns/Moss/keep.txt", "k");
  ChangeDir cd(dir.path());
  // Names are found whatever their letter case: "rocks" is the folder "Rocks".
  EXPECT_FALSE(platform::CreateDirectory("textures\\patterns\\rocks"));
  EXPECT_TRUE(platform::CreateDirectory("textures\\patterns\\New"));
  EXPECT_EQ(platform::GetFileAttributes("TEXTURES\\PATTERNS\\new") & FILE_ATTRIBUTE_DIRECTORY,
            FILE_ATTRIBUTE_DIRECTORY);
  // A rename never replaces what is there.
  EXPECT_FALSE(platform::MoveFile("textures\\patterns\\rocks", "textures\\patterns\\MOSS"));
  EXPECT_EQ(dir.Read("Textures/Patterns/Rocks/rock.mclp"), "pen");
  EXPECT_EQ(dir.Read("Textures/Patterns/Moss/keep.txt"), "k");
  // Another name, then only another letter case.
  EXPECT_TRUE(platform::MoveFile("textures\\patterns\\rocks", "textures\\patterns\\Stones"));
  EXPECT_EQ(dir.Read("Textures/Patterns/Stones/rock.mclp"), "pen");
  EXPECT_TRUE(platform::MoveFile("textures\\patterns\\Stones", "textures\\patterns\\stones\\"));
  EXPECT_EQ(dir.Read("Textures/Patterns/stones/rock.mclp"), "pen");
  EXPECT_TRUE(platform::MoveFile("textures\\patterns\\stones", "textures\\patterns\\stones"));
  EXPECT_FALSE(platform::MoveFile("textures\\patterns\\nothing", "textures\\patterns\\x"));
  // Only an empty folder is removed.
  EXPECT_FALSE(platform::RemoveDirectory("textures\\patterns\\STONES"));
  EXPECT_EQ(dir.Read("Textures/Patterns/stones/rock.mclp"), "pen");
  EXPECT_TRUE(platform::DeleteFile("textures\\patterns\\stones\\ROCK.MCLP"));
  EXPECT_TRUE(platform::RemoveDirectory("textures\\patterns\\STONES\\"));
  EXPECT_EQ(platform::GetFileAttributes("textures\\patterns\\stones"), INVALID_FILE_ATTRIBUTES);
}

TEST(Folders, CopyOverwritesOnlyWhenAskedTo) {
  ScratchDir dir;
  dir.Write("a/rock.tga", "new");
  dir.Write("B/rock.tga", "old");
  ChangeDir cd(dir.path());
  EXPECT_FALSE(platform::CopyFileA("A\\ROCK.TGA", "b\\rock.tga", true));
  EXPECT_EQ(dir.Read("B/rock.tga"), "old");
  EXPECT_TRUE(platform::CopyFileA("A\\ROCK.TGA", "b\\rock.tga", false));
  EXPECT_EQ(dir.Read("B/rock.tga"), "new");
  // A copy that cannot be made leaves the target as it was.
  EXPECT_FALSE(platform::CopyFileA("a\\missing.tga", "b\\rock.tga", false));
  EXPECT_EQ(dir.Read("B/rock.tga"), "new");
}
