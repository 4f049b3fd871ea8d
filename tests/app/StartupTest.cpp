/*
 * Runs the built program once in a scratch folder and checks its exit code and the exact layout of
 * the log it leaves there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/Process.h"
#include "support/TestSupport.h"

namespace {

using testing_support::ChangeDir;
using testing_support::ScratchDir;

// The executable under test: given by the build, else found next to the tests folder of the build.
std::filesystem::path MorvaneExecutable() {
#ifdef MORVANE_EXECUTABLE
  return MORVANE_EXECUTABLE;
#else
  // Drops the file name and then its folder: /b/tests/t gives /b/morvane.
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "morvane";
#endif
}

TEST(Startup, RunWritesOneLogSessionAndExitsCleanly) {
  std::filesystem::path exe = MorvaneExecutable();
  ASSERT_TRUE(std::filesystem::exists(exe)) << exe << " has not been built";
  ScratchDir dir;
  // If the run appended instead of starting the log afresh, this line would make nine lines, not
  // eight.
  dir.Write("log.txt", "line of an earlier run\n");
  ChangeDir into(dir.path());
  ASSERT_EQ(platform::StartProcess({exe.string()}, /*wait=*/true), 0);

  std::vector<std::string> lines;
  std::istringstream in(dir.Read("log.txt"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string stars(82, '*');
  ASSERT_EQ(lines.size(), 8u) << dir.Read("log.txt");
  EXPECT_EQ(lines[0], stars);
  const std::string start = "*    Logger session start: ", end = "*    Logger session end: ";
  EXPECT_EQ(lines[1].substr(0, start.size()), start);
  // Nineteen characters fit a stamp such as "Mon Jan 05 12:34:56": 3 + 1 + 3 + 1 + 2 + 1 + 8.
  EXPECT_EQ(lines[1].size(), start.size() + 19) << "day, month, date and time, without the year";
  EXPECT_EQ(lines[2], stars);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], stars);
  EXPECT_EQ(lines[6].substr(0, end.size()), end);
  EXPECT_EQ(lines[6].size(), end.size() + 19);
  EXPECT_EQ(lines[7], stars);
}

}  // namespace
