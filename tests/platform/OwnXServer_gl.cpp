// The X server a test starts for itself goes with the test program, however the program ends: a run killed
// by a timeout or a crash must not leave its server holding a display and its files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/win/Process.h"
#include "support/TestSupport.h"
#include "support/XSession.h"

namespace {

using namespace std::chrono_literals;

// Whether `pid` is still an Xvfb that runs (neither gone nor a zombie waiting for its reaper).
bool XServerRuns(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  if (testing_support::ReadWholeFile(proc + "/cmdline").find("Xvfb") == std::string::npos) return false;
  const std::string stat = testing_support::ReadWholeFile(proc + "/stat");
  const size_t state = stat.rfind(')');
  return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z' && stat[state + 2] != 'X';
}

TEST(OwnXServer, GoesWithATestProgramKilledBySignal) {
  for (const char* tool : {"Xvfb", "setpriv"})
    if (!platform::IsOnPath(tool)) GTEST_SKIP() << tool << " is not installed";
  testing_support::ScratchDir dir;
  const std::string pidFile = dir / "server.pid";
  // The dying program is a copy of this one: it starts its server, says which it is, and is killed as a
  // timeout kills, with no chance to stop the server itself.
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    testing_support::OwnXServer server(dir / "xvfb.txt");
    if (server.display().empty()) ::_exit(1);
    testing_support::WriteWholeFile(pidFile, std::to_string(server.pid()));
    ::kill(::getpid(), SIGKILL);
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the program ended with " << WEXITSTATUS(status) << "\n"
                                   << testing_support::ReadWholeFile(dir / "xvfb.txt");
  const pid_t server = pid_t(std::stol(testing_support::ReadWholeFile(pidFile)));
  const bool gone = testing_support::PollUntil([&] { return !XServerRuns(server); }, 20000ms);
  if (!gone) ::kill(server, SIGTERM);
  EXPECT_TRUE(gone) << "the X server " << server << " outlived the program that started it";
}

}  // namespace
