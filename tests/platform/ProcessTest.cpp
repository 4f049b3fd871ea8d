// Programs started by argument vector: they inherit none of our descriptors beyond the standard three,
// and a program nobody waits for is reaped when it ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win/Process.h"
#include "support/TestSupport.h"

namespace {


TEST(ProcessTest, AStartedProgramInheritsNoDescriptorOfOurs) {
  testing_support::ScratchDir dir;
  // A descriptor without close-on-exec, as a library might leave one.
  const int fd = ::open((dir / "held").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_GE(::dup2(fd, 47), 0);
  const std::string out = dir / "fds";
  ASSERT_EQ(platform::StartProcess({"sh", "-c", "test -e /proc/$$/fd/47 && echo open > \"$0\" || echo closed > \"$0\"", out},
                                   true),
            0);
  EXPECT_EQ(testing_support::ReadWholeFile(out), "closed\n");
  ::close(47);
  ::close(fd);
}

TEST(ProcessTest, AProgramNobodyWaitsForIsReaped) {
  int pid = 0;
  ASSERT_EQ(platform::StartProcess({"true"}, false, &pid), 0);
  ASSERT_GT(pid, 0);
  // Once it has ended, its process entry goes away (a zombie would keep it with state Z).
  bool gone = false;
  for (int t = 0; t < 500 && !gone; ++t) {
    struct stat st;
    gone = ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
  EXPECT_EQ(platform::StartProcess({"no-such-program-here"}, false, &pid), -1);
  EXPECT_EQ(pid, 0);
}

// The desktop opener is "xdg-open" found on PATH, given the target as its one argument; its exit status
// arrives on a thread of its own. A stand-in opener records its arguments.
TEST(ProcessTest, TheDesktopOpenerGetsTheTargetAsOneArgumentAndReportsItsStatus) {
  testing_support::ScratchDir dir;
  const std::string log = dir / "args";
  dir.Write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"" + log + ".tmp\"\n"
                            "mv \"" + log + ".tmp\" \"" + log + "\"\nexit 3\n");
  ASSERT_EQ(::chmod((dir / "bin/xdg-open").c_str(), 0755), 0);
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  ::setenv("PATH", (dir.path() + "/bin:" + saved).c_str(), 1);
  std::atomic<int> status{-100};
  const bool started = platform::OpenWithDesktop("https://example.org/a b;$(touch x)", [&](int s) { status = s; });
  for (int t = 0; t < 1500 && status == -100; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::setenv("PATH", "/nonexistent-folder", 1);
  const bool withoutOpener = platform::OpenWithDesktop("https://example.org/", nullptr);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(started);
  EXPECT_FALSE(withoutOpener);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(testing_support::ReadWholeFile(log), "https://example.org/a b;$(touch x)|");
  EXPECT_FALSE(std::ifstream("x").good());
}

}  // namespace
