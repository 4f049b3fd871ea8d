// Test main shared by every test executable.
//
// ctest runs every test suite as a process of its own, many at once, all in the same folder. Files a process
// writes into its working directory at start-up (the engine log "log.txt" is emptied and written before main)
// would be shared and raced over, so each process first moves into a fresh folder of its own and starts
// itself again there; the folder is removed when the tests end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/fbx/FbxHelper.h"
#include "platform/win/Assert.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"
#include "platform/win/LargeMemory.h"

namespace testing_support {
platform::AssertAnswer RecordAndIgnore(const char* expression, const char* file, int line);
}

namespace {

constexpr const char* kWorkDirVariable = "MORVANE_TEST_WORKDIR";

// Starts this program again in a fresh working directory; returns only when that cannot be done. The
// program's name is made absolute first: a name given relative to the folder it was started in would name
// nothing in the new folder, and death tests start the program again by that name.
void RestartInOwnWorkDir(char** argv) {
  namespace fs = std::filesystem;
  std::error_code ec;
  static const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  if (ec || self.empty()) return;
  fs::path dir = fs::temp_directory_path(ec) / ("morvane-wd-" + std::to_string(::getpid()));
  fs::create_directories(dir, ec);
  if (ec || ::chdir(dir.c_str()) != 0) return;
  ::setenv(kWorkDirVariable, dir.c_str(), 1);
  argv[0] = const_cast<char*>(self.c_str());
  ::execv(self.c_str(), argv);
}

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main(int argc, char** argv) {
  if (!std::getenv(kWorkDirVariable)) RestartInOwnWorkDir(argv);
  ::testing::InitGoogleTest(&argc, argv);
  platform::SetAssertHandler(&testing_support::RecordAndIgnore);
  platform::fbx::SetHelperPath(MORVANE_FBX_HELPER);
  // Message boxes must never wait for a person in a test run.
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("OPENBLAS_NUM_THREADS", "1", 1);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  namespace fs = std::filesystem;
  fs::remove_all(fs::temp_directory_path(ec) / ("morvane-test-" + std::to_string(::getpid())), ec);
  if (const char* wd = std::getenv(kWorkDirVariable)) {
    if (::chdir("/") == 0) fs::remove_all(wd, ec);
  }
  return rc;
}
