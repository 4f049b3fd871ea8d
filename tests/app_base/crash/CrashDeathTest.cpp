// A real fault, on the main thread and on a worker: the process ends by the fault's own signal and leaves
// the crash log, the dump and the report whole. The report runs in the real program started as the helper;
// with no window system its box answers itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <string>

#include "app_base/CrashHandler.h"
#include "app_base/CrashReport.h"
#include "support/TestSupport.h"

// Under the address sanitizer the fault signals stay ours: its own handlers would end the process first.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0";
}

namespace {

using testing_support::ScratchDir;

// Hooks as the higher subsystems fill them: plain copies, no allocation.
void ModelFacts(CrashModelFacts& out) {
  std::strcpy(out.Name, "cube");
  std::strcpy(out.Path, "/home/u/cube.mvn");
  out.Vertices = 8, out.Polygons = 6, out.TextureWidth = 256, out.TextureHeight = 128;
}
void UndoText(char* out, int32_t size) { std::snprintf(out, static_cast<size_t>(size), "%s", "Brush stroke"); }
bool Tool(char* name, int32_t size) {
  std::snprintf(name, static_cast<size_t>(size), "%s", "Airbrush");
  return true;
}
// The recovery copy, last: it notes itself after the report's own notes.
void RecoveryCopy() {
  int fd = ::open("crash_in_crash.log", O_WRONLY | O_APPEND | O_CREAT, 0644);
  static const char note[] = "recovery copy written\n";
  if (fd >= 0) {
    (void)!::write(fd, note, sizeof note - 1);
    ::close(fd);
  }
}

// The store through a null pointer is the fault under test: the undefined-behaviour check must let it
// reach the processor instead of ending the process itself.
__attribute__((noinline, no_sanitize_undefined)) void FaultingFunction(volatile int* p) {
  *p = 1;
  asm volatile("");
}

volatile int g_keepGoing = 1;
__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  if (!g_keepGoing) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

// The temporary folder of the crashing process, where the report helper's own folder is made.
void Install(const std::string& dir, const char* sender = nullptr) {
  if (::chdir(dir.c_str()) != 0) std::abort();
  std::filesystem::create_directory(dir + "/tmp");
  ::setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  SetCrashModelFactsHook(&ModelFacts);
  SetDescribeUndoRecordsHook(&UndoText);
  SetCurrentToolHook(&Tool);
  SetOfferSaveAfterCrash(&RecoveryCopy);
  InstallCrashHandler(MORVANE_EXECUTABLE, sender);
}

// The helper ran in a folder of its own (its engine log did not land beside the crash files) and that
// folder went with the helper's end.
void CheckHelperFolderGone(const ScratchDir& dir) {
  EXPECT_FALSE(std::filesystem::exists(dir / "log.txt")) << "the helper's log is not in the working directory";
  ASSERT_TRUE(std::filesystem::is_directory(dir / "tmp"));
  for (const auto& entry : std::filesystem::directory_iterator(dir / "tmp"))
    ADD_FAILURE() << entry.path() << " is left in the temporary folder";
}

void CheckCrashFiles(const ScratchDir& dir) {
  std::string log = dir.Read("!!crash!!.log");
  EXPECT_EQ(log.rfind("Morvane 1.0\nMemory status before run:\n\n", 0), 0u) << log.substr(0, 200);
  size_t stack = log.find("\n[EBP_CALLSTACK]\n");
  ASSERT_NE(stack, std::string::npos) << "the log is whole";
  EXPECT_NE(log.find("Module found "), std::string::npos);
  EXPECT_LT(stack + 17, log.size()) << "the walk lists the fault address at least";

  std::string dump = dir.Read("!!crash!!.dmp");
  ASSERT_GE(dump.size(), 8u);
  EXPECT_EQ(dump.substr(0, 4), "FEXD");
  size_t at = 4;
  uint32_t type = 0, size = 0;
  while (at + 8 <= dump.size()) {
    std::memcpy(&type, dump.data() + at, 4);
    std::memcpy(&size, dump.data() + at + 4, 4);
    at += 8 + size;
  }
  EXPECT_EQ(at, dump.size()) << "records fill the dump";
  EXPECT_EQ(type, 16u) << "the last record is the user information";

  std::string report = dir.Read("crash.txt");
  EXPECT_NE(report.find(":CRASH!!!\n\nVersion:Morvane 1.0\nMemory status: OK\n"), std::string::npos) << report;
  EXPECT_NE(report.find("object: cube (/home/u/cube.mvn)\nvert: 8 poly: 6 rt:256x128\nundo: Brush stroke\n"
                        "tool: Airbrush\n\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("FaultingFunction"), std::string::npos) << "the helper names the faulting function\n" << report;
  EXPECT_EQ(dir.Read("crash_in_crash.log"), "recovery copy written\nfastcrash dump: done\n");
  CheckHelperFolderGone(dir);
}

class CrashDeath : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("Bugreport/start.html", "<pre>\n");
    dir_.Write("Bugreport/end.html", "</pre>\n");
  }
  ScratchDir dir_;
};

TEST_F(CrashDeath, FaultOnTheMainThread) {
  const std::string dir = dir_.path();
  EXPECT_EXIT(
      {
        Install(dir);
        FaultingFunction(nullptr);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  CheckCrashFiles(dir_);
  std::string page = dir_.Read("Bugreport/bug.html");
  EXPECT_EQ(page.rfind("<pre>\nVersion:Morvane 1.0\n", 0), 0u);
  EXPECT_NE(page.find("\nGeneral information:\n\nMorvane 1.0\nMemory status before run:"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 7), "</pre>\n");
}

TEST_F(CrashDeath, FaultOnAWorkerThread) {
  const std::string dir = dir_.path();
  EXPECT_EXIT(
      {
        Install(dir);
        std::thread worker = platform::StartCrashSafeThread([] { FaultingFunction(nullptr); });
        worker.join();
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  CheckCrashFiles(dir_);
}

TEST_F(CrashDeath, AbortEndsByItsOwnSignal) {
  const std::string dir = dir_.path();
  EXPECT_EXIT(
      {
        Install(dir);
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_NE(dir_.Read("!!crash!!.log").find("[EBP_CALLSTACK]"), std::string::npos);
  EXPECT_NE(dir_.Read("crash.txt").find("Version:Morvane 1.0"), std::string::npos);
}

// The stack is used up: the handler runs on its own stack and still leaves whole files.
TEST_F(CrashDeath, StackOverflow) {
  const std::string dir = dir_.path();
  EXPECT_EXIT(
      {
        Install(dir);
        Recurse(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::string log = dir_.Read("!!crash!!.log");
  EXPECT_NE(log.find("\n[EBP_CALLSTACK]\n"), std::string::npos);
  std::string report = dir_.Read("crash.txt");
  EXPECT_NE(report.find("Recurse(int)"), std::string::npos) << report;
  EXPECT_EQ(dir_.Read("crash_in_crash.log"), "recovery copy written\nfastcrash dump: done\n");
}

// The bug sender gets the log's full path as its one argument, with no shell between.
TEST_F(CrashDeath, BugSenderGetsTheLogPath) {
  dir_.Write("sender/sendbug", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$1.sent\"\n");
  std::filesystem::permissions(dir_ / "sender/sendbug", std::filesystem::perms::owner_all);
  const std::string dir = dir_.path();
  const std::string sender = dir_ / "sender/sendbug";
  EXPECT_EXIT(
      {
        Install(dir, sender.c_str());
        FaultingFunction(nullptr);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  // It is not awaited: give it a moment to write.
  for (int i = 0; i < 500 && !std::filesystem::exists(dir_ / "!!crash!!.log.sent"); ++i) ::usleep(10000);
  EXPECT_EQ(dir_.Read("!!crash!!.log.sent"), dir_ / "!!crash!!.log|");
}

// A fault while the recovery copy is written ends only the child process that writes it: the report is
// still made, and the program ends by its own signal.
TEST_F(CrashDeath, FaultInTheRecoveryCopyEndsOnlyItsChild) {
  const std::string dir = dir_.path();
  EXPECT_EXIT(
      {
        Install(dir);
        SetOfferSaveAfterCrash([] { FaultingFunction(nullptr); });
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_NE(dir_.Read("!!crash!!.log").find("[EBP_CALLSTACK]"), std::string::npos);
  EXPECT_EQ(dir_.Read("crash_in_crash.log"), "fastcrash dump: done\n");
  EXPECT_NE(dir_.Read("crash.txt").find(":CRASH!!!"), std::string::npos) << "the report was made";
  CheckHelperFolderGone(dir_);
}

TEST_F(CrashDeath, RemovedHandlerLeavesTheDefaultAction) {
  const std::string dir = dir_.path();
  EXPECT_EXIT(
      {
        Install(dir);
        RemoveCrashHandler();
        FaultingFunction(nullptr);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "!!crash!!.log"));
  CheckHelperFolderGone(dir_);
}

// The program's window close ends it by exit, with the handler still in place; a kill ends it with none of
// its code run. Neither leaves anything in the temporary folder.
TEST_F(CrashDeath, RunEndedWithoutACrashLeavesNoFolder) {
  const std::string dir = dir_.path();
  EXPECT_EXIT(
      {
        Install(dir);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  CheckHelperFolderGone(dir_);
  EXPECT_EXIT(
      {
        Install(dir);
        ::raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  CheckHelperFolderGone(dir_);
}

}  // namespace
