// Test main shared by every test executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/win/Assert.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"

namespace testing_support {
platform::AssertAnswer RecordAndIgnore(const char* expression, const char* file, int line);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::SetAssertHandler(&testing_support::RecordAndIgnore);
  // Message boxes must never wait for a person in a test run.
  setenv("SDL_VIDEODRIVER", std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "offscreen", 0);
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("morvane-test-" + std::to_string(::getpid())), ec);
  return rc;
}
