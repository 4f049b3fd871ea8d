// Running the real program on an X server of its own: child processes by argument vector, an Xvfb on a
// free display, and the screen read back as 24-bit pixels (ImageMagick's import writes a binary PPM).
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A child started by argument vector with extra environment entries, its output (both streams) to a
// file and, when `fd3` is not -1, that descriptor as its descriptor 3; -1 when it could not start (a
// program missing from the path then shows as a child that ends at once with a failure code). The child
// gets SIGTERM when the thread that spawned it ends, the test program's end included (a crash, a
// timeout's kill): nothing it started outlives it.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& output, int fd3 = -1);

// The exit code, or -1 when the child has not ended within the time (it is then killed) or was killed.
int WaitFor(pid_t pid, std::chrono::milliseconds limit);

// An X server on a free display, for the life of the object; `display()` is empty when it did not start.
class OwnXServer {
 public:
  explicit OwnXServer(const std::string& logPath, const std::string& screen = "1024x768x24");
  ~OwnXServer();
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The desktop video subsystem on an X server of its own, for tests of real windows, their keys and focus.
// A video subsystem an earlier test of the process left up (the device tests' offscreen driver stays up for
// the process's life) is shut down first: started again, it would keep its driver and its display, and the
// windows made here would not be on this server. When the object goes, the subsystem (however often it was
// started on this server), DISPLAY and SDL_VIDEODRIVER are as they were before it. `display()` is empty when the server did not start;
// `started()` says whether the subsystem is up on it, `error()` why not.
class OwnXVideo {
 public:
  explicit OwnXVideo(const std::string& logPath);
  ~OwnXVideo();
  OwnXVideo(const OwnXVideo&) = delete;
  OwnXVideo& operator=(const OwnXVideo&) = delete;
  const std::string& display() const { return server_.display(); }
  bool started() const { return started_; }
  const std::string& error() const { return error_; }

 private:
  OwnXServer server_;
  int earlierStarts_ = 0;
  bool started_ = false;
  std::string error_;
  std::map<std::string, std::pair<bool, std::string>> environment_;
};

// Runs an X client on `display` to its end (at most 20 s), its output going to `outputFile`; its exit
// code (-1 when it could not start or was stopped), and its output in `out` when given.
int RunXClient(const std::string& display, const std::vector<std::string>& argv, const std::string& outputFile,
               std::string* out = nullptr);
// The first window on `display` whose title matches `titlePattern` whole (an extended regular expression);
// empty while there is none. `outputFile` takes xdotool's output.
std::string FindWindowByTitle(const std::string& display, const std::string& titlePattern,
                              const std::string& outputFile);

// Polls `condition` every 100 ms until it holds (true) or `limit` has passed (false); `between` runs after
// each poll that failed (a program that draws as input arrives can be kept drawing with it).
template <class Condition, class Between>
bool PollUntil(Condition condition, std::chrono::milliseconds limit, Between between) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    between();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}
template <class Condition>
bool PollUntil(Condition condition, std::chrono::milliseconds limit) {
  return PollUntil(condition, limit, [] {});
}

struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  // 0xRRGGBB
  uint32_t At(int x, int y) const {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[i + 1])) << 8 | uint8_t(rgb[i + 2]);
  }
};

// A binary PPM of depth 8; an empty picture when the bytes are not one.
Picture ReadPpm(const std::string& bytes);

}  // namespace testing_support
