// Outside readers and writers of image files for the tests: libtiff's tiffinfo and tiffdump, ImageMagick's
// convert and identify, each started by argument vector with its output captured.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_base/kLog.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"

extern char** environ;

namespace image_tools {

struct Run {
  int code = -1;
  std::string out;  // standard output and standard error together
};

// Runs argv[0] from PATH with its standard output and error in a file of the working directory.
inline Run RunTool(const std::vector<std::string>& argv) {
  Run result;
  const std::string capture = "tool-output-" + std::to_string(::getpid()) + ".txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(capture, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  result.out = text.str();
  std::remove(capture.c_str());
  return result;
}

inline bool Have(const char* program) { return platform::IsOnPath(program); }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The engine log as written so far.
inline std::string LogText() { return ReadFile(platform::ResolvePath(Logger::GetPath())); }

}  // namespace image_tools

#define REQUIRE_TOOL(program) \
  if (!image_tools::Have(program)) GTEST_SKIP() << program << " is not installed (scripts/install-deps)"
