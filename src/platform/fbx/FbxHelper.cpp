#include "platform/fbx/FbxHelper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace platform::fbx {

namespace {

std::mutex g_mutex;
std::string g_path;
HelperLimits g_limits;
InProcessReader g_inProcess = nullptr;

using Clock = std::chrono::steady_clock;

std::string SignalName(int sig) {
  const char* name = nullptr;
  switch (sig) {
    case SIGSEGV: name = "SIGSEGV"; break;
    case SIGABRT: name = "SIGABRT"; break;
    case SIGBUS: name = "SIGBUS"; break;
    case SIGFPE: name = "SIGFPE"; break;
    case SIGILL: name = "SIGILL"; break;
    case SIGKILL: name = "SIGKILL"; break;
    case SIGTERM: name = "SIGTERM"; break;
    case SIGXCPU: name = "SIGXCPU, out of processor time"; break;
    case SIGPIPE: name = "SIGPIPE"; break;
    default: break;
  }
  return "signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : std::string());
}

std::string ErrnoText(int e) {
  char buffer[128];
  // The GNU form returns the text, which need not be in the buffer.
  return strerror_r(e, buffer, sizeof buffer);
}

// The reader's process, ended and waited for when it goes out of scope, whatever happened.
class Child {
 public:
  ~Child() {
    if (pid_ > 0) Kill();
    if (readEnd_ >= 0) ::close(readEnd_);
  }
  pid_t pid_ = -1;
  int readEnd_ = -1;
  int status_ = 0;

  // Kills the reader and everything it started (its own process group), then waits for it.
  void Kill() {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  // Waits for the reader; false when it is still running (when not blocking).
  bool Reap(bool block) {
    for (;;) {
      const pid_t r = ::waitpid(pid_, &status_, block ? 0 : WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return true;
      }
      if (r == 0) return false;
      if (errno == EINTR) continue;
      // ECHILD: someone else reaped it (or children are reaped automatically); it is gone.
      status_ = 0;
      pid_ = -1;
      return true;
    }
  }
};

}  // namespace

void SetHelperPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_path = path;
}

std::string HelperPath() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_path.empty()) return g_path;
  }
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without the program's own path there is nowhere safe to look (never the working folder).
  if (ec || !self.is_absolute()) return {};
  return (self.parent_path() / kReaderName).string();
}

void SetHelperLimits(const HelperLimits& limits) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_limits = limits;
}

HelperLimits GetHelperLimits() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_limits;
}

void SetInProcessReader(InProcessReader reader) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_inProcess = reader;
}

bool RunHelper(const std::string& path, size_t fileSize, int format, std::string& reply, std::string& error) {
  reply.clear();
  error.clear();
  InProcessReader inProcess;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    inProcess = g_inProcess;
  }
  if (inProcess) {
    reply = inProcess(path, format);
    return true;
  }
  if (format != 0 && format != 1) {
    error = "unknown file format";
    return false;
  }

  const HelperLimits limits = GetHelperLimits();
  const double mib = double(fileSize) / (1024.0 * 1024.0);
  const double seconds = limits.baseSeconds + limits.secondsPerMiB * mib;
  const uint64_t cpuSeconds = uint64_t(std::ceil(seconds));
  uint64_t memoryMiB = limits.baseMemoryMiB + uint64_t(double(limits.memoryPerFileByte) * mib);
  if (memoryMiB > limits.maxMemoryMiB) memoryMiB = limits.maxMemoryMiB;

  const std::string helper = HelperPath();
  if (helper.empty()) {
    error = "the FBX reader cannot be found: the program's own folder is unknown";
    return false;
  }
  const std::string cpu = std::to_string(cpuSeconds), memory = std::to_string(memoryMiB);
  const char* argv[] = {helper.c_str(), "--format",   format == 0 ? "binary" : "ascii",
                        "--cpu-seconds", cpu.c_str(), "--memory-mib",
                        memory.c_str(),  "--",         path.c_str(),
                        nullptr};

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = "the FBX reader cannot be started: " + ErrnoText(errno);
    return false;
  }
  Child child;
  child.readEnd_ = fds[0];

  // The reader's output goes to the pipe, its input comes from nothing, its error output is the program's;
  // signals the program catches or
  // ignores are back to their defaults and none is blocked; it leads a process group of its own, so that it
  // and anything it started can be killed together.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // None of the program's other open files goes to the reader.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, helper.c_str(), &actions, &attr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[1]);
  if (spawned != 0) {
    error = "the FBX reader \"" + helper + "\" cannot be started: " + ErrnoText(spawned);
    return false;
  }
  child.pid_ = pid;

  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  auto timedOut = [&] {
    child.Kill();
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", seconds);
    error = std::string("the FBX reader took longer than ") + text + " seconds and was stopped";
    reply.clear();
    return false;
  };

  // The reply, read as it comes until the reader closes its output.
  std::vector<char> chunk(1 << 16);
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return timedOut();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    pollfd p{child.readEnd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(ms < INT_MAX ? ms + 1 : INT_MAX));
    if (ready < 0) {
      if (errno == EINTR) continue;
      error = "the FBX reader's reply cannot be read: " + ErrnoText(errno);
      return false;  // the reader is killed and waited for by `child`
    }
    if (ready == 0) continue;
    const ssize_t n = ::read(child.readEnd_, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      error = "the FBX reader's reply cannot be read: " + ErrnoText(errno);
      return false;
    }
    if (n == 0) break;
    if (reply.size() + size_t(n) > limits.maxReplyBytes) {
      error = "the FBX reader's reply is larger than " + std::to_string(limits.maxReplyBytes) + " bytes";
      reply.clear();
      return false;
    }
    reply.append(chunk.data(), size_t(n));
  }

  // The output is closed: the reader should be ending. It is given what is left of its time.
  auto wait = std::chrono::microseconds(200);
  while (!child.Reap(false)) {
    if (Clock::now() >= deadline) return timedOut();
    std::this_thread::sleep_for(wait);
    if (wait < std::chrono::milliseconds(20)) wait *= 2;
  }
  const int status = child.status_;
  if (WIFSIGNALED(status)) {
    error = "the FBX reader crashed on the file (" + SignalName(WTERMSIG(status)) + ")";
    reply.clear();
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    error = "the FBX reader failed on the file (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
    reply.clear();
    return false;
  }
  if (reply.empty()) {
    error = "the FBX reader ended without a reply";
    return false;
  }
  return true;
}

}  // namespace platform::fbx
