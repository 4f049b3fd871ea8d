// Programs started by argument vector: they inherit none of our descriptors beyond the standard three,
// and a program nobody waits for is reaped when it ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace
