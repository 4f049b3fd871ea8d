#include "platform/win/Process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace platform {

int StartProcess(const std::vector<std::string>& argv, bool wait, int* processId) {
  if (processId) *processId = 0;
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child keeps standard input, output and error only: no file, socket or device of ours stays open
  // in a program that may outlive us.
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  if (processId) *processId = int(pid);
  if (!wait) {
    // Nobody waits for a detached program: a thread of its own reaps it when it ends, so no zombie stays.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return 0;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) {
    // posix_spawnp reports a missing program through the child's exit code 127.
    return WEXITSTATUS(status) == 127 && !IsOnPath(argv[0]) ? -1 : WEXITSTATUS(status);
  }
  return -1;
}

int (*DesktopOpenHook)(const std::vector<std::string>& argv) = nullptr;

bool OpenWithDesktop(const std::string& target, std::function<void(int)> done) {
  std::vector<std::string> argv{"xdg-open", target};
  if (DesktopOpenHook) {
    const int status = DesktopOpenHook(argv);
    if (done) done(status);
    return true;
  }
  if (!IsOnPath(argv[0])) return false;
  // The opener may wait for a browser to start: its status is collected on a thread of its own.
  std::thread([argv = std::move(argv), done = std::move(done)] {
    const int status = StartProcess(argv, true);
    if (done) done(status);
  }).detach();
  return true;
}

bool IsOnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p(path);
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find(':', i);
    if (j == std::string::npos) j = p.size();
    // An empty entry of PATH means the current directory.
    std::string full = j > i ? p.substr(i, j - i) : std::string(".");
    full += '/';
    full += program;
    struct stat st;
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0) return true;
    i = j + 1;
  }
  return false;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace platform
