/*
 * Checks that the application mode comes from the first word of config.txt in the resource root
 * and is then kept for the process. The tests write and remove that real file, so they also reset
 * the kept mode before and after use; without this, one answer would leak into the next check.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine_base/AppConfig.h"
#include "engine_base/kResourceManager.h"

namespace {

class AppModeTest : public ::testing::Test {
 protected:
  std::string Config() { return std::string(IRM->GetRootDir()) + "/config.txt"; }
  int ModeFor(const char* text) {
    if (text) std::ofstream(Config(), std::ios::binary) << text;
    else std::remove(Config().c_str());
    ResetAppModeForTests();
    int mode = AppModeFromConfig();
    std::remove(Config().c_str());
    ResetAppModeForTests();
    return mode;
  }
};

TEST_F(AppModeTest, FirstWordSelectsTheMode) {
  EXPECT_EQ(ModeFor("TreesGenerator"), 2);
  EXPECT_EQ(ModeFor("  morvane extra words\n"), 1);
  EXPECT_EQ(ModeFor("Morvane"), -1);  // compared with case
  EXPECT_EQ(ModeFor(nullptr), -1);
  EXPECT_EQ(ModeFor(""), -1);
  std::string longWord(4000, 'm');
  // A mode name must match as a whole: neither a 4000-letter word nor a valid name repeated five
  // times may select one.
  EXPECT_EQ(ModeFor(longWord.c_str()), -1);
  EXPECT_EQ(ModeFor("morvanemorvanemorvanemorvanemorvane"), -1);
}

// The word is read once per process: a file that appears or changes later is not looked at again.
TEST_F(AppModeTest, TheModeIsReadOnce) {
  std::remove(Config().c_str());
  ResetAppModeForTests();
  EXPECT_EQ(AppModeFromConfig(), -1);
  std::ofstream(Config(), std::ios::binary) << "morvane";
  EXPECT_EQ(AppModeFromConfig(), -1);
  std::remove(Config().c_str());
  ResetAppModeForTests();
}

}  // namespace
