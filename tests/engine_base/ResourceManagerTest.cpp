/*
 * Checks how the resource manager finds, reads, streams, binds and reloads files, makes paths
 * relative and checks out read-only files. FindResource turns a name into an index, which the
 * read, name and bind calls then take. The fixture makes a scratch root current before it creates
 * the manager, which uses that folder as its root. A search on disk moves the process back to the
 * root, so tests that care about the starting folder call ToWork first. The check-out tests put a
 * recorder in place of the process runner, so they start no client.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/EngineLogCapture.h"
#include "engine_base/kResourceManager.h"
#include "platform/win/File.h"
#include "platform/win/Process.h"
#include "support/TestSupport.h"

namespace {

namespace stdfs = std::filesystem;
using testing_support::ChangeDir;
using testing_support::ScratchDir;

// ScratchDir gives paths with forward slashes while the manager answers with backslashes, so
// expected paths pass through here.
std::string Backslashed(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

std::string Cwd() { return stdfs::current_path().string(); }

// A data root with a "work" folder as the current directory and the folder "Models" registered.
class ResourceManagerTest : public ::testing::Test {
 protected:
  ResourceManagerTest() {
    // The same name lies in several folders, a.txt in three and b.txt in two, so the path that is
    // found shows which place was searched first.
    root_.Write("work/a.txt", "work a");
    root_.Write("a.txt", "root a");
    root_.Write("Models/a.txt", "models a");
    root_.Write("b.txt", "root b");
    root_.Write("Models/b.txt", "models b");
    root_.Write("Models/Box.c2m", "0123456789abcdef");
    root_.Write("Textures/wood.dds", "DDS ");
  }
  void SetUp() override {
    rm_ = std::make_unique<ResourceManager>();
    rm_->RegisterPath("Models", "Models", 1);
    rm_->RegisterPath("Textures", nullptr, 7);
  }
  void ToWork() { stdfs::current_path(root_ / "work"); }
  std::string Full(const std::string& rel) { return Backslashed(root_ / rel); }

  ScratchDir root_;
  ChangeDir atRoot_{root_.path()};
  std::unique_ptr<ResourceManager> rm_;
};

TEST_F(ResourceManagerTest, LooksInTheCurrentDirectoryThenTheRootThenTheFolders) {
  struct Case {
    const char* name;
    const char* found;  // relative to the root; null: not found
  } cases[] = {
      {"a.txt", "work/a.txt"},
      {"b.txt", "b.txt"},
      {"Box.c2m", "Models/Box.c2m"},
      {"wood.dds", "Textures/wood.dds"},
      {"Models\\b.txt", "Models/b.txt"},
      {"models\\BOX.C2M", "models/BOX.C2M"},  // found in any letter case, kept as asked
      {"missing.txt", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    // Needed for each case, since the lookup before it left the process at the root. From work,
    // a.txt is found at once, b.txt only in the root, and Box.c2m only in the registered Models.
    ToWork();
    int32_t index = rm_->FindResource(c.name);
    EXPECT_EQ(Cwd(), root_.path()) << c.name;  // every lookup ends at the root
    if (!c.found) {
      EXPECT_EQ(index, -1) << c.name;
      continue;
    }
    ASSERT_GE(index, 0) << c.name;
    EXPECT_STREQ(rm_->GetName(index), c.name);
    EXPECT_EQ(rm_->GetFullPath(index), Full(c.found)) << c.name;
    std::string full = Full(c.found);
    EXPECT_EQ(rm_->GetPath(index), full.substr(0, full.find_last_of('\\') + 1)) << c.name;
  }
  EXPECT_EQ(rm_->FindResource(nullptr), -1);
}

TEST_F(ResourceManagerTest, NamesAreEntriesByExactText) {
  // The key is the text as asked, so two spellings of one file become two entries with their own
  // indices.
  int32_t a = rm_->FindResource("Models\\Box.c2m");
  int32_t b = rm_->FindResource("MODELS\\box.c2m");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  // Asked again, an entry is found without the disk: even a removed file keeps its entry.
  stdfs::remove(root_ / "Models/Box.c2m");
  ToWork();
  EXPECT_EQ(rm_->FindResource("MODELS\\box.c2m"), b);
  // Still in work: an answer from the table skips the search, and with it the return to the root.
  EXPECT_EQ(Cwd(), root_.path() + "/work");
  EXPECT_EQ(rm_->FindResource("Models\\Box.c2m"), a);
  EXPECT_EQ(rm_->GetNumResources(), 2);
}

TEST_F(ResourceManagerTest, NothingIsFoundWithoutARegisteredFolder) {
  ResourceManager bare;
  // b.txt lies in the current directory, which is also the root, yet it is not found: without a
  // registered folder those two places do not count either.
  EXPECT_EQ(bare.FindResource("b.txt"), -1);
}

TEST_F(ResourceManagerTest, ReadsTheWholeFileOrItsFirstBytes) {
  int32_t index = rm_->FindResource("Models\\Box.c2m");
  ASSERT_GE(index, 0);
  // The size works both ways: going in, 0 asks for the whole file and a positive value sets an
  // upper limit; coming out, it is the number of bytes read.
  int32_t size = 0;
  char* data = rm_->ReadResource(index, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(std::string(data, 16), "0123456789abcdef");
  // A zero byte follows the data and is not counted in the size, so a text file can be used as a C
  // string. The same holds for the shortened read below.
  EXPECT_EQ(data[16], '\0');

  size = 10;
  data = rm_->ReadResource(index, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 10);
  EXPECT_STREQ(data, "0123456789");

  size = 1000;  // more than the file holds: what it holds
  data = rm_->ReadResource(index, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 16);

  // Leaving the root first gives the last check of this test its meaning: these failing reads must
  // still end with the process at the root.
  ToWork();
  size = 0;
  EXPECT_EQ(rm_->ReadResource(-1, &size), nullptr);
  EXPECT_EQ(rm_->ReadResource(99, &size), nullptr);
  // A negative size is refused even though the index is good.
  size = -4;
  EXPECT_EQ(rm_->ReadResource(index, &size), nullptr);
  size = 0;
  stdfs::remove(root_ / "Models/Box.c2m");
  // The entry outlives its file, so a valid index does not promise a successful read.
  EXPECT_EQ(rm_->ReadResource(index, &size), nullptr);
  EXPECT_EQ(Cwd(), root_.path());
}

TEST_F(ResourceManagerTest, AnEmptyFileReadsAsNoData) {
  root_.Write("Models/empty.c2m", "");
  int32_t index = rm_->FindResource("empty.c2m");
  ASSERT_GE(index, 0);
  int32_t size = 0;
  // The file is found but gives null, the same pointer as a failed read. Callers must treat null
  // as no data, not as proof that the file is missing.
  EXPECT_EQ(rm_->ReadResource(index, &size), nullptr);
  EXPECT_EQ(size, 0);
}

// A hook is a plain function that gets only the name, so what it saw has to go into a global,
// cleared at the start of the test.
std::vector<std::string> g_hooked;
void Hook(const char* name) { g_hooked.push_back(name); }

TEST_F(ResourceManagerTest, ReadHooksSeeTheNameOnce) {
  g_hooked.clear();
  rm_->AddReadHook(&Hook);
  // Adding the same hook twice must not make it run twice for one read.
  rm_->AddReadHook(&Hook);
  int32_t index = rm_->FindResource("b.txt");
  int32_t size = 0;
  rm_->ReadResource(index, &size);
  EXPECT_EQ(g_hooked, std::vector<std::string>{"b.txt"});
}

TEST_F(ResourceManagerTest, StreamsReadAFreshCopyAndCloseFreesIt) {
  InStream* s = rm_->OpenStream("Models\\Box.c2m", 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetTotalSize(), 16);
  char buf[4] = {};
  EXPECT_EQ(s->Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");

  // Opening again rewinds the same stream over a new read of the file.
  root_.Write("Models/Box.c2m", "ZYXW");
  InStream* again = rm_->OpenStream("Models\\Box.c2m", 0);
  // Both pointers are the same stream, so opening a name again changes what an earlier holder of
  // it reads: s now gives the new 4 bytes and has lost its place in the old 16.
  EXPECT_EQ(again, s);
  EXPECT_EQ(s->GetTotalSize(), 4);
  EXPECT_EQ(s->Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "ZYXW");

  int32_t index = rm_->FindResource("Models\\Box.c2m");
  // A size of 2 limits the stream to the first 2 of the 4 bytes.
  InStream* part = rm_->OpenStream("Models\\Box.c2m", 2);
  EXPECT_EQ(part->GetTotalSize(), 2);
  EXPECT_FALSE(part->Close());
  EXPECT_TRUE(part->IsEndOfStream());  // nothing left to read from freed bytes
  EXPECT_EQ(part->Read(buf, 1), 0u);
  // Close drops the bytes but not the link to the resource.
  EXPECT_EQ(static_cast<ResourceStream*>(part)->GetResourceIndex(), index);
}

TEST_F(ResourceManagerTest, UnknownNamesGiveTheEmptyStream) {
  InStream* s = rm_->OpenStream("nothing.here", 0);
  // An unknown name gives a stream at its end, not null, so callers can read without a null check.
  // To tell a missing file, they can look for the index -1.
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->IsEndOfStream());
  EXPECT_EQ(s->GetTotalSize(), 0);
  EXPECT_FALSE(s->Close());
  EXPECT_EQ(static_cast<ResourceStream*>(s)->GetResourceIndex(), -1);
  // All unknown names share one empty stream object.
  EXPECT_EQ(rm_->OpenStream("other.missing", 0), s);
}

TEST_F(ResourceManagerTest, BadIndicesAndUnboundObjectsGiveEmptyTexts) {
  struct Object : IResource {
    bool Reload() override { return true; }
  } unbound;
  // Nothing has been looked up yet, so even index 0 is out of range. Since BindResource refuses
  // all three, the local object leaves no pointer behind in the manager.
  for (int32_t bad : {-1, 0, 5}) {
    EXPECT_STREQ(rm_->GetPath(bad), "");
    EXPECT_STREQ(rm_->GetFullPath(bad), "");
    EXPECT_STREQ(rm_->GetName(bad), "");
    EXPECT_FALSE(rm_->BindResource(bad, &unbound));
  }
  EXPECT_STREQ(rm_->GetPathOf(&unbound), "");
  EXPECT_STREQ(rm_->GetFullPathOf(&unbound), "");
  EXPECT_STREQ(rm_->GetNameOf(&unbound), "");
  EXPECT_STREQ(rm_->GetNameOf(nullptr), "");
}

// Counts its reloads; may throw from one.
struct Reloadable : IResource {
  explicit Reloadable(ResourceManager* rm) : rm(rm) {}
  // The manager calls bound objects through their pointer, so an object must unbind itself before
  // it goes; otherwise ReloadChanged could call into a destroyed one. The manager must therefore
  // outlive it.
  ~Reloadable() override { rm->UnbindResource(this); }
  bool Reload() override {
    // Counted before the throw, so that a failed reload is seen as an attempt.
    ++reloads;
    if (fail) throw std::runtime_error("bad file");
    return true;
  }
  ResourceManager* rm;
  int reloads = 0;
  bool fail = false;
};

// Shifts the file's own stored time, so a change is visible at once, without waiting for the clock
// or depending on how fine the time stamps are.
void Touch(const stdfs::path& p, int secondsLater) {
  stdfs::last_write_time(p, stdfs::last_write_time(p) + std::chrono::seconds(secondsLater));
}

TEST_F(ResourceManagerTest, OnlyChangedFilesReloadTheirObjects) {
  Reloadable model(rm_.get()), texture(rm_.get());
  int32_t m = rm_->FindResource("Models\\Box.c2m");
  int32_t t = rm_->FindResource("wood.dds");
  int32_t size = 0;
  ASSERT_NE(rm_->ReadResource(m, &size), nullptr);
  ASSERT_TRUE(rm_->BindResource(m, &model));
  ASSERT_TRUE(rm_->BindResource(t, &texture));  // bound without a read: its time now counts
  EXPECT_STREQ(rm_->GetNameOf(&model), "Models\\Box.c2m");
  EXPECT_EQ(rm_->GetFullPathOf(&texture), Full("Textures/wood.dds"));

  // The result is 2 although nothing was reloaded: it goes with the two entries in the table, not
  // with the number of reloads.
  EXPECT_EQ(rm_->ReloadChanged(), 2);
  EXPECT_EQ(model.reloads, 0);
  EXPECT_EQ(texture.reloads, 0);

  Touch(root_ / "Models/Box.c2m", 5);
  rm_->ReloadChanged();
  // The second scan must find the new time already noted; if it were not stored, each scan would
  // reload the object again.
  rm_->ReloadChanged();
  EXPECT_EQ(model.reloads, 1);  // once per change
  EXPECT_EQ(texture.reloads, 0);

  texture.fail = true;
  Touch(root_ / "Textures/wood.dds", 5);
  EXPECT_EQ(rm_->ReloadChanged(), 2);  // the exception does not end the scan
  EXPECT_EQ(texture.reloads, 1);
}

TEST_F(ResourceManagerTest, UnbindingClearsEveryBindingOfTheObject) {
  int32_t a = rm_->FindResource("a.txt");
  int32_t b = rm_->FindResource("b.txt");
  {
    // One object may be bound to several resources. Its destructor unbinds it once, at the end of
    // this block, and that call has to clear both bindings.
    Reloadable shader(rm_.get());
    rm_->BindResource(a, &shader);
    rm_->BindResource(b, &shader);  // a shader and a file it includes
  }
  // The object is gone: a changed file must not reach it.
  Touch(root_ / "b.txt", 5);
  Touch(root_ / "a.txt", 5);
  EXPECT_EQ(rm_->ReloadChanged(), 2);
  // A new object may get the address of the destroyed one. A binding left behind would then give
  // it a name that is not its own.
  Reloadable other(rm_.get());
  EXPECT_STREQ(rm_->GetNameOf(&other), "");
}

TEST_F(ResourceManagerTest, MakeRelativeStripsTheRootWhateverItsCase) {
  std::string root = root_.path();
  std::string upper = root;
  // The cast is needed because toupper is undefined for negative values, which a plain char can
  // hold.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // The root is removed together with the separator after it, of either kind, and what follows
  // keeps its spelling. The root itself becomes empty, while a path outside it or already relative
  // comes back unchanged.
  struct Case {
    std::string path;
    std::string relative;
  } cases[] = {
      {root + "/Models/Box.c2m", "Models/Box.c2m"},
      {upper + "/Models/Box.c2m", "Models/Box.c2m"},
      {Backslashed(root) + "\\Textures\\wood.dds", "Textures\\wood.dds"},
      {root, ""},
      {root + "x/file", root + "x/file"},  // a sibling folder whose name begins like the root's
      {"Models\\Box.c2m", "Models\\Box.c2m"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(rm_->MakeRelative(c.path.c_str())), c.relative) << c.path;
    std::string s = c.path;
    // The string form edits its argument in place and must agree with the pointer form.
    rm_->MakeRelativeString(s);
    EXPECT_EQ(s, c.relative) << c.path;
  }
  EXPECT_EQ(rm_->MakeRelative(nullptr), nullptr);
  EXPECT_EQ(rm_->GetRootDir(), root);
}

TEST_F(ResourceManagerTest, TheTableHoldsAFixedNumberOfEntries) {
  engine_test::LogCapture log;
  // Distinct names of one file: every letter-case spelling of a 14-letter name is its own entry.
  const std::string base = "abcdefghijklmn";
  root_.Write("Models/" + base, "x");
  for (int32_t i = 0; i < ResourceManager::kMaxResources; ++i) {
    std::string name = base;
    // Bit n of i puts letter n in upper case: i = 5 sets bits 0 and 2 and gives AbCdefghijklmn.
    // The 14 letters allow 16384 spellings, for i from 0 to 16383.
    for (size_t bit = 0; bit < base.size(); ++bit)
      if (i & (1 << bit)) name[bit] = char(std::toupper(static_cast<unsigned char>(name[bit])));
    // At 16384 the low 14 bits are zero again, so the name would repeat that of i = 0 and return
    // index 0. The path with its folder is one more distinct text for the same file.
    if (i == (1 << 14)) name = "Models\\" + base;
    ASSERT_EQ(rm_->FindResource(name.c_str()), i) << name;
  }
  // b.txt exists, but a full table refuses it with -1 and a warning, and the count stays as it
  // was.
  EXPECT_EQ(rm_->FindResource("b.txt"), -1);
  EXPECT_EQ(rm_->GetNumResources(), ResourceManager::kMaxResources);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Warning  | Resource table is full: b.txt not added"});
}

// ---------------------------------------------------------------------------------------------------------
// Check-out

class CheckOutTest : public ResourceManagerTest {
 protected:
  void SetUp() override {
    ResourceManagerTest::SetUp();
    // The lambda holds this and fills members of the fixture, so TearDown must put the previous
    // runner back before the fixture is destroyed.
    previous_ = ResourceManager::SetProcessRunner([this](const std::vector<std::string>& argv, uint32_t timeout) {
      runs_.push_back(argv);
      timeout_ = timeout;
      // Plays the client's part: on success the file becomes writable and the exit code is 0,
      // otherwise the file is left alone and the code is 1.
      if (unlocks_) platform::SetFileReadOnly(lastFile_.c_str(), false);
      return unlocks_ ? 0 : 1;
    });
  }
  void TearDown() override { ResourceManager::SetProcessRunner(previous_); }
  int32_t CheckOut(const std::string& file) {
    // Must be stored before the call: the runner gets only the argument vector, where the file may
    // have its depot form, and needs the local path to unlock it.
    lastFile_ = file;
    return rm_->CheckOut(file.c_str());
  }

  ResourceManager::ProcessRunner previous_;
  std::vector<std::vector<std::string>> runs_;
  uint32_t timeout_ = 0;
  bool unlocks_ = true;
  std::string lastFile_;
};

TEST_F(CheckOutTest, WritableAndMissingFilesStartNoProcess) {
  // With nothing to unlock, CheckOut answers the file's attributes as they are, and for a missing
  // file the invalid value.
  EXPECT_EQ(CheckOut("b.txt"), int32_t(platform::GetFileAttributes("b.txt")));
  EXPECT_EQ(CheckOut("nothing.txt"), int32_t(INVALID_FILE_ATTRIBUTES));
  EXPECT_TRUE(runs_.empty());
}

TEST_F(CheckOutTest, ReadOnlyFileRunsTheClientByArgumentVector) {
  ASSERT_TRUE(platform::SetFileReadOnly("Models/Box.c2m", true));
  int32_t result = CheckOut("models\\box.C2M");
  ASSERT_EQ(runs_.size(), 1u);
  // Folder and file in their stored letter case under the built-in depot root.
  EXPECT_EQ(runs_[0], (std::vector<std::string>{"p4", "edit", "//depot/Data/Models/Box.c2m"}));
  EXPECT_EQ(timeout_, ResourceManager::kCheckOutTimeoutMs);
  // The answer is read after the client has run: the runner cleared the read-only flag, so it must
  // be gone here.
  EXPECT_EQ(result & FILE_ATTRIBUTE_READONLY, 0);
  EXPECT_NE(result, CHECKOUT_FAILED);
}

TEST_F(CheckOutTest, ClientRootFileGivesTheDepotRoot) {
  // Only the first word counts: the blanks before it are skipped and the tab ends it. Its own
  // slash at the end is not doubled when the path is added.
  root_.Write("clientroot.xml", "  //ws/root/\tignored words\n");
  root_.Write("Deep/Er/File.TXT", "x");
  // The doubled backslash collapses to one separator, and each part takes the letter case stored
  // on disk.
  EXPECT_EQ(ResourceManager::BuildCheckOutArgs("deep\\er\\\\file.txt"),
            (std::vector<std::string>{"p4", "edit", "//ws/root/Deep/Er/File.TXT"}));
}

TEST_F(CheckOutTest, ArgumentFormsByPathKind) {
  engine_test::LogCapture log;
  std::string abs = root_ / "Models/Box.c2m";
  std::string quoted = root_ / "odd \" name.txt";
  root_.Write("odd \" name.txt", "x");
  // For drive Q only the drive is cut off; the rest, scratch root included, is placed under the
  // depot root.
  std::string depotFromQ = "//depot/Data" + root_.path() + "/Models/Box.c2m";
  struct Case {
    std::string file;
    std::string argument;
  } cases[] = {
      {abs, abs},                                                 // an absolute path goes as it is
      {quoted, quoted},                                           // a quote is just a character
      {"Q:" + Backslashed(abs), depotFromQ},                      // the depot drive takes the depot form
      {"C:" + Backslashed(abs), "C:" + Backslashed(abs)},         // another drive goes as it is
      {"Models\\missing.c2m", "//depot/Data/Models/missing.c2m"},  // a missing file keeps its spelling
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResourceManager::BuildCheckOutArgs(c.file.c_str()),
              (std::vector<std::string>{"p4", "edit", c.argument}))
        << c.file;
  // Nothing is logged here, even for missing.c2m: its folder exists, and only a missing folder is
  // worth a line.
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(CheckOutTest, AMissingFolderIsLoggedAndItsNameKept) {
  engine_test::LogCapture log;
  EXPECT_EQ(ResourceManager::BuildCheckOutArgs("NoSuch\\file.c2m"),
            (std::vector<std::string>{"p4", "edit", "//depot/Data/NoSuch/file.c2m"}));
  // A plain file in the place of a folder counts as a missing folder. In both cases the arguments
  // are still built, with the name as it was asked.
  root_.Write("plain", "a file, not a folder");
  EXPECT_EQ(ResourceManager::BuildCheckOutArgs("plain\\file.c2m"),
            (std::vector<std::string>{"p4", "edit", "//depot/Data/plain/file.c2m"}));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Error    | Can not find directory: NoSuch",
                                                   "Error    | Can not find directory: plain"}));
}

TEST_F(CheckOutTest, AFileThatStaysReadOnlyIsReportedToTheWriter) {
  engine_test::LogCapture log;
  // The runner now exits with 1 and leaves the read-only flag on, so the caller must get
  // CHECKOUT_FAILED instead of attributes.
  unlocks_ = false;
  ASSERT_TRUE(platform::SetFileReadOnly("b.txt", true));
  EXPECT_EQ(CheckOut("b.txt"), CHECKOUT_FAILED);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Error    | Can't check out: edit \"//depot/Data/b.txt\""});
}

TEST(RunProcessAndWait, ProgramsNotOnThePathAreNotStarted) {
  EXPECT_EQ(ResourceManager::RunProcessAndWait({"no-such-program-here"}, 1000), -1);
  // An empty argument vector names no program and answers -1, like one that is not found.
  EXPECT_EQ(ResourceManager::RunProcessAndWait({}, 1000), -1);
}

TEST(RunProcessAndWait, ReturnsTheExitCodeAndEndsAProgramThatRunsTooLong) {
  if (!platform::IsOnPath("sh") || !platform::IsOnPath("sleep")) GTEST_SKIP() << "no shell";
  EXPECT_EQ(ResourceManager::RunProcessAndWait({"sh", "-c", "exit 3"}, 10000), 3);
  // The program would run for 30 seconds but is allowed 1000 ms. The result is -1, the same as for
  // one that never started, so callers cannot tell these apart.
  EXPECT_EQ(ResourceManager::RunProcessAndWait({"sleep", "30"}, 1000), -1);
}

TEST(ResourceManagerGlobal, IRMIsTheProcessManager) {
  // Both ways to reach the manager must give one object, or a folder registered through one would
  // be unknown to the other.
  EXPECT_EQ(IRM, GetResourceManager());
  EXPECT_NE(IRM, nullptr);
}

}  // namespace
