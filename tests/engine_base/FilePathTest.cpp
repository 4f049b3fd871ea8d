/*
 * Pins down path splitting and joining, the FilePath setters, existence checks, folder scans and
 * file handles, mostly against real files in scratch folders. Paths with backslashes, or in
 * another letter case than the one on disk, must still reach their files. The current directory is
 * shared by the whole process, so tests that depend on it set it through ChangeDir, and several
 * compare it through Cwd to show that a call moved it or left it alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine_base/FilePath.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"

namespace {

using testing_support::ChangeDir;
using testing_support::ScratchDir;

std::string Cwd() { return std::filesystem::current_path().string(); }

TEST(SplitPath, PartsFollowTheRunTimeRules) {
  // The drive keeps its colon, the directory its last separator and the extension its dot, so the
  // four parts put together give the path back. Only the last dot after the last separator starts
  // an extension: a/b.tar.gz gives b.tar and .gz, while dir.v2\name has none.
  struct Case {
    const char* path;
    const char *drive, *dir, *name, *ext;
  } cases[] = {
      {"C:\\data\\Models\\box.c2m", "C:", "\\data\\Models\\", "box", ".c2m"},
      {"box", "", "", "box", ""},
      {"a/b.tar.gz", "", "a/", "b.tar", ".gz"},
      {".hidden", "", "", "", ".hidden"},
      {"C:file.txt", "C:", "", "file", ".txt"},
      {"dir.v2\\name", "", "dir.v2\\", "name", ""},
      {"Models\\", "", "Models\\", "", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.drive, c.drive) << c.path;
    EXPECT_EQ(p.dir, c.dir) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.ext, c.ext) << c.path;
  }
  // Null is accepted and gives four empty parts; joining them checks all four at once.
  PathParts none = SplitPath(nullptr);
  EXPECT_EQ(none.drive + none.dir + none.name + none.ext, "");
}

// Empty parts add nothing: no separator for an empty directory, no dot for an empty extension. A
// directory that already ends in a separator of either kind, such as data/, gets no second one.
TEST(MakePath, AddsTheMissingSeparatorAndDot) {
  EXPECT_EQ(MakePath("C:", "\\data", "box", "c2m"), "C:\\data\\box.c2m");
  EXPECT_EQ(MakePath("", "data/", "box", ".c2m"), "data/box.c2m");
  EXPECT_EQ(MakePath("", "", "box", ""), "box");
  EXPECT_EQ(MakePath("C:", "\\data\\", "", ""), "C:\\data\\");
}

// Setters on a path that does not exist, so it is taken as a file path.
TEST(FilePath, SettersRebuildTheFullPath) {
  struct Case {
    const char* start;
    // AppendDirectory uses the text only up to its last separator, so f.txt is dropped, and plain,
    // having no separator, appends nothing. Leading separators of the text are skipped, and a
    // doubled one at the end of the old directory shrinks to one. With no old directory, none is
    // put in front: box.c2m becomes Models\box.c2m.
    std::function<void(FilePath&)> change;
    const char* full;
    const char* fileNameExt;
  } cases[] = {
      {"C:\\nowhere\\Models\\box.c2m", [](FilePath& p) { p.SetExtension(""); }, "C:\\nowhere\\Models\\box", "box"},
      {"C:\\nowhere\\Models\\box.c2m", [](FilePath& p) { p.SetExtension(nullptr); }, "C:\\nowhere\\Models\\box", "box"},
      {"C:\\nowhere\\Models\\box", [](FilePath& p) { p.SetExtension("c2m"); }, "C:\\nowhere\\Models\\box.c2m", "box.c2m"},
      {"C:\\nowhere\\Models\\box.x2m", [](FilePath& p) { p.SetExtension("c2m"); }, "C:\\nowhere\\Models\\box.c2m", "box.c2m"},
      {"C:\\nowhere\\Models\\box.x2m", [](FilePath& p) { p.SetExtension(".c2m"); }, "C:\\nowhere\\Models\\box.c2m", "box.c2m"},
      {"C:\\nowhere\\Models\\box.c2m", [](FilePath& p) { p.SetFileName("D:\\x\\other.txt"); }, "C:\\nowhere\\Models\\other.c2m", "other.c2m"},
      {"C:\\nowhere\\Models\\box.c2m", [](FilePath& p) { p.SetFileName(""); p.SetExtension(""); }, "C:\\nowhere\\Models\\", ""},
      {"C:\\nowhere\\Models\\box.c2m", [](FilePath& p) { p.SetDirectory("D:\\other\\file.x"); }, "D:\\other\\box.c2m", "box.c2m"},
      {"C:\\nowhere\\Models\\box.c2m", [](FilePath& p) { p.SetDirectory("Textures\\"); }, "C:Textures\\box.c2m", "box.c2m"},
      {"C:\\nowhere\\Models\\box.c2m", [](FilePath& p) { p.SetDrive("E:\\x"); }, "E:\\nowhere\\Models\\box.c2m", "box.c2m"},
      {"C:\\nowhere\\Models\\box.c2m", [](FilePath& p) { p.AppendDirectory("Sub\\Deeper\\f.txt"); }, "C:\\nowhere\\Models\\Sub\\Deeper\\box.c2m", "box.c2m"},
      {"C:\\nowhere\\Models\\box.c2m", [](FilePath& p) { p.AppendDirectory("\\\\Sub/"); }, "C:\\nowhere\\Models\\Sub/box.c2m", "box.c2m"},
      {"C:\\nowhere\\Models\\\\box.c2m", [](FilePath& p) { p.AppendDirectory("plain"); }, "C:\\nowhere\\Models\\box.c2m", "box.c2m"},
      {"C:\\nowhere\\Models\\box.c2m", [](FilePath& p) { p.AppendDirectory(""); }, "C:\\nowhere\\Models\\box.c2m", "box.c2m"},
      {"box.c2m", [](FilePath& p) { p.AppendDirectory("Models\\"); }, "Models\\box.c2m", "box.c2m"},
      {"\\box.c2m", [](FilePath& p) { p.AppendDirectory("Models\\"); }, "\\Models\\box.c2m", "box.c2m"},
  };
  for (const Case& c : cases) {
    FilePath p;
    // Set answers 0 for a path that is not an existing folder; for one that is, the folder tests
    // below expect a value above 0.
    EXPECT_EQ(p.Set(c.start), 0) << c.start;
    c.change(p);
    EXPECT_STREQ(p.c_str(), c.full) << c.start;
    EXPECT_STREQ(p.GetFileNameExt(), c.fileNameExt) << c.start;
  }
}

// The request is spelled in another letter case than the file on disk. Set must keep the text as
// given, while Exists must still find the file.
TEST(FilePath, ExistingFileKeepsNameAndExtension) {
  ScratchDir dir;
  dir.Write("Models/box.c2m", "m");
  FilePath p;
  std::string path = dir.path() + "\\MODELS\\Box.C2M";
  EXPECT_EQ(p.Set(path.c_str()), 0);
  EXPECT_STREQ(p.GetName(), "Box");
  EXPECT_STREQ(p.GetExtension(), ".C2M");
  EXPECT_STREQ(p.GetFileNameExt(), "Box.C2M");
  EXPECT_EQ(std::string(p), path);
  EXPECT_TRUE(p.Exists());
}

// By its text alone, Models would be a file name and .v2 an extension. Because the disk has a
// folder there, Set moves the last component into the directory part, so that a later SetFileName
// names a file inside the folder instead of replacing the folder's name.
TEST(FilePath, ExistingFolderMovesItsLastComponentIntoTheDirectory) {
  ScratchDir dir;
  dir.Write("Models/box.c2m", "m");
  dir.Write("Models.v2/box.c2m", "m");
  struct Case {
    std::string path, dir;
  } cases[] = {
      // After a separator the component follows one more backslash; the file system takes the doubled one.
      {dir.path() + "\\Models", dir.path() + "\\\\Models"},
      // A dot in a folder name is part of the folder, not an extension.
      {dir.path() + "/Models.v2", dir.path() + "/\\Models.v2"},
      // A path ending in a separator has no last component to move.
      {dir.path() + "/Models/", dir.path() + "/Models/"},
  };
  for (const Case& c : cases) {
    FilePath p;
    EXPECT_GT(p.Set(c.path.c_str()), 0) << c.path;
    EXPECT_EQ(std::string(p.GetDirectory()), c.dir);
    EXPECT_STREQ(p.GetName(), "");
    EXPECT_STREQ(p.GetExtension(), "");
    // Set does not rebuild the full path from the parts, so the two can differ: in the first case
    // the directory part has a doubled backslash and the full path has not. The setters below do
    // rebuild it.
    EXPECT_EQ(std::string(p.c_str()), c.path) << "the full path stays as given";
    p.SetFileName("box");
    p.SetExtension("c2m");
    EXPECT_TRUE(p.Exists()) << p.c_str();
  }
}

// The directory part is held here without a separator at its end; the rebuild adds the backslash,
// giving models\box.c2m. A separator in front would turn the relative path into a rooted one.
TEST(FilePath, RelativeFolderStaysRelative) {
  ScratchDir dir;
  dir.Write("Models/box.c2m", "m");
  ChangeDir into(dir.path());
  FilePath p;
  EXPECT_GT(p.Set("models"), 0);
  EXPECT_STREQ(p.GetDirectory(), "models");
  p.SetFileName("box");
  p.SetExtension("c2m");
  EXPECT_STREQ(p.c_str(), "models\\box.c2m");
  EXPECT_TRUE(p.Exists());
}

TEST(FilePath, ChDirChangesIntoTheDirectoryPart) {
  ScratchDir dir, elsewhere;
  dir.Write("Models/box.c2m", "m");
  FilePath p;
  p.Set((dir.path() + "\\models\\box.c2m").c_str());
  // Starting in an unrelated folder shows that it is ChDir that brings the process to Models.
  ChangeDir start(elsewhere.path());
  EXPECT_EQ(p.ChDir(), 0);
  // The path asked for models; the current directory then shows the spelling stored on disk.
  EXPECT_EQ(Cwd(), dir.path() + "/Models");

  FilePath missing;
  missing.Set((dir.path() + "\\gone\\box.c2m").c_str());
  // A failed change answers -1 and leaves the current directory where the earlier call put it.
  EXPECT_EQ(missing.ChDir(), -1);
  EXPECT_EQ(Cwd(), dir.path() + "/Models");
}

TEST(FilePath, SetFromCwdComesBackToAFolderWithADot) {
  ScratchDir dir, elsewhere;
  dir.Write("Models.v2/box.c2m", "m");
  FilePath p;
  {
    ChangeDir into(dir.path() + "/Models.v2");
    // p is filled inside this block and used after it, from another folder, so it must hold the
    // whole path. If .v2 were split off as an extension, the directory part would be the parent
    // and ChDir would end there.
    EXPECT_GT(p.SetFromCwd(), 0);
  }
  ChangeDir start(elsewhere.path());
  EXPECT_EQ(p.ChDir(), 0);
  EXPECT_EQ(Cwd(), dir.path() + "/Models.v2");
}

TEST(FileExistence, FilesAndFolders) {
  ScratchDir dir;
  dir.Write("Models/box.c2m", "m");
  ChangeDir into(dir.path());
  // No path is both a file and a folder, and null, the empty string and missing paths are neither.
  // A folder may be given with a separator at its end.
  struct Case {
    const char* path;
    bool file, folder;
  } cases[] = {
      {nullptr, false, false},       {"", false, false},
      {"Models\\box.c2m", true, false}, {"MODELS\\BOX.C2M", true, false},
      {"Models", false, true},       {"models\\", false, true},
      {"missing.txt", false, false}, {"Missing\\box.c2m", false, false},
  };
  for (const Case& c : cases) {
    const char* shown = c.path ? c.path : "(null)";
    EXPECT_EQ(FileExists(c.path), c.file) << shown;
    EXPECT_EQ(DirectoryExists(c.path), c.folder) << shown;
    // An existence check must not move the process, even when the path is a folder.
    EXPECT_EQ(Cwd(), dir.path()) << shown;
  }
}

// The usual scan: files by full path, folders scanned recursively.
void Scan(const char* folder, std::vector<std::string>& files, std::vector<std::string>& folders) {
  // The outer finder stays open while the nested call scans a subfolder, so each finder must keep
  // its own position. If they shared it, the entries after the first subfolder would be lost.
  for (FileFinder f(folder); !f.IsDone(); f.Next()) {
    if (f.IsFile()) {
      files.push_back(f.FullPath());
    } else if (f.IsDirectory()) {
      // Folders are recorded by bare name but files by full path, hence the different forms in the
      // expected lists.
      folders.push_back(f.GetFileName());
      Scan(f.FullPath(), files, folders);
    }
  }
}

TEST(FileFinder, FolderOfSubfoldersReportsOnlyDirectories) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b.d");
  std::set<std::string> seen;
  for (FileFinder f(dir.path().c_str()); !f.IsDone(); f.Next()) {
    EXPECT_TRUE(f.IsDirectory()) << f.GetFileName();
    EXPECT_FALSE(f.IsFile()) << f.GetFileName();
    seen.insert(f.GetFileName());
  }
  // Comparing sets leaves the order of entries open and also rules out . and .. as entries. The
  // folder b.d shows that a dot in the name does not make an entry a file.
  EXPECT_EQ(seen, (std::set<std::string>{"a", "b.d"}));
}

TEST(FileFinder, RecursiveScanGivesFullPaths) {
  ScratchDir dir;
  dir.Write("x.txt", "x");
  dir.Write("Sub/y.c2m", "y");
  dir.Write("Sub/Deeper/z", "z");
  std::vector<std::string> files, folders;
  // The folder is given with its own backslash at the end; the expected paths show that no second
  // one is added.
  std::string windowsStyle = dir.path() + "\\";
  Scan(windowsStyle.c_str(), files, folders);
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"Deeper", "Sub"}));
  ASSERT_EQ(files.size(), 3u);
  // Each folder is the absolute path of the current directory in it, followed by a backslash.
  EXPECT_EQ(files[0], dir.path() + "/Sub/Deeper\\z");
  EXPECT_EQ(files[1], dir.path() + "/Sub\\y.c2m");
  EXPECT_EQ(files[2], dir.path() + "\\x.txt");
  for (const std::string& f : files) EXPECT_TRUE(FileExists(f.c_str())) << f;
}

TEST(FileFinder, NamesOfTheCurrentEntry) {
  ScratchDir dir;
  dir.Write("y.c2m", "y");
  FileFinder f(dir.path().c_str());
  ASSERT_FALSE(f.IsDone());
  EXPECT_STREQ(f.GetName(), "y");
  EXPECT_STREQ(f.GetFileName(), "y.c2m");
  // The folder was given without a separator; GetFolder answers it with a backslash added, ready
  // to be followed by a name.
  EXPECT_EQ(std::string(f.GetFolder()), dir.path() + "\\");
  f.Next();
  EXPECT_TRUE(f.IsDone());
  // With no current entry the names are null, not empty, so a loop has to test IsDone before it
  // uses them.
  EXPECT_EQ(f.GetName(), nullptr);
  EXPECT_EQ(f.GetFileName(), nullptr);
  EXPECT_FALSE(f.IsFile());
  EXPECT_FALSE(f.IsDirectory());
  f.Next();  // past the end stays done
  EXPECT_TRUE(f.IsDone());
}

TEST(FileFinder, MissingOrEmptyFolderHasNoEntries) {
  ScratchDir dir, empty;
  dir.Write("present.txt", "p");  // the current directory has entries, the scanned folder has none
  ChangeDir into(dir.path());
  // A named string keeps the text behind c_str() alive for the whole loop.
  const std::string emptyPath = empty.path();
  // If a finder fell back to the current directory when it could not enter the folder, present.txt
  // would turn up here. Each of these folders, null included, must instead give a finder that is
  // done from the start.
  for (const char* folder : {"missing", "missing\\deeper", "", static_cast<const char*>(nullptr), emptyPath.c_str()}) {
    FileFinder f(folder);
    EXPECT_TRUE(f.IsDone()) << (folder ? folder : "(null)");
    EXPECT_EQ(f.GetFileName(), nullptr);
  }
  EXPECT_EQ(Cwd(), dir.path());
}

TEST(FileHandles, WriteReadSeekAndSize) {
  ScratchDir dir;
  // The old content is longer than the new one, so a write over it without emptying the file would
  // leave a tail after hello.
  dir.Write("out/data.bin", "an older and longer content");
  ChangeDir into(dir.path());
  HANDLE w = FileCreateWrite("OUT\\Data.bin");
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileWrite(w, "hello", 5), 5);
  // A length of zero writes nothing and answers 0, which is no error here.
  EXPECT_EQ(FileWrite(w, "x", 0), 0);
  EXPECT_EQ(FileClose(w), 0);
  // The old file is gone; the new one has the name as given, in the folder found ignoring case.
  EXPECT_FALSE(std::filesystem::exists(dir / "out/data.bin"));
  EXPECT_EQ(dir.Read("out/Data.bin"), "hello");

  HANDLE r = FileOpenRead("out\\DATA.BIN");
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileGetSize(r), 5u);
  FileSeek(r, 1);
  char buf[16] = {};
  // After seeking to offset 1 of 5 bytes, 4 are left, so a request for 16 answers 4. The next
  // read, at the end, answers 0. The buffer was zeroed, which makes the 4 bytes a terminated
  // string.
  EXPECT_EQ(FileRead(r, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "ello");
  EXPECT_EQ(FileRead(r, buf, sizeof buf), 0);
  EXPECT_EQ(FileClose(r), 0);
  // FileClose reports a failure in a message box, so an empty list shows that both closes went
  // through quietly.
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

TEST(FileHandles, FailuresAnswerWithoutData) {
  ScratchDir dir;
  ChangeDir into(dir.path());
  EXPECT_EQ(FileOpenRead("missing.bin"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileOpenRead(nullptr), INVALID_HANDLE_VALUE);
  // Creating a file does not create the folders above it; the call fails instead.
  EXPECT_EQ(FileCreateWrite("no\\such\\folder\\f.bin"), INVALID_HANDLE_VALUE);
  char buf[4];
  // An invalid handle moves no bytes and answers 0. A read at the end of a file answers 0 too, so
  // the count alone does not tell the two apart.
  EXPECT_EQ(FileRead(INVALID_HANDLE_VALUE, buf, 4), 0);
  EXPECT_EQ(FileWrite(INVALID_HANDLE_VALUE, buf, 4), 0);
}

TEST(FileHandles, FailedCloseShowsAMessageAndReturnsItsAnswer) {
  // Boxes left over from earlier tests are taken out first, so that the count of one below belongs
  // to this close alone.
  platform::TakeShownMessageBoxes();
  // The answer has to be queued before the call, because FileClose shows the box and returns what
  // was answered. IDOK is not 0, so the result still differs from a successful close.
  platform::QueueMessageBoxAnswer(IDOK);
  EXPECT_EQ(FileClose(INVALID_HANDLE_VALUE), IDOK);
  auto shown = platform::TakeShownMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Failed to close file!");
  EXPECT_EQ(shown[0].caption, "Strange error");
  EXPECT_EQ(shown[0].type, MB_OK);
}

}  // namespace
