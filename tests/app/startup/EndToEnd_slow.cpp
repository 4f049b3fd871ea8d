// The real program end to end, on an X server of its own (Xvfb): it is found by its window title, shows
// the splash and then the scene, and ends with code 0 when its window is closed by Alt+F4 or destroyed by
// another client. Driven with xdotool (XTEST) and read back with ImageMagick's import; skipped when one of
// them is missing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Process.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path MorvaneExecutable() {
#ifdef MORVANE_EXECUTABLE
  return MORVANE_EXECUTABLE;
#else
  return fs::canonical("/proc/self/exe").parent_path().parent_path().parent_path() / "morvane";
#endif
}

// A child process started by argument vector, with extra environment entries, its output to a file and,
// when `fd3` is not -1, that descriptor as its descriptor 3.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& output, int fd3 = -1) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    if (!env.count(entry.substr(0, entry.find('=')))) envText.push_back(entry);
  }
  for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit code, or -1 when the child has not ended within the time (it is then killed) or was killed.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(50ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}


// An X server on a free display, for the life of the object.
class OwnXServer {
 public:
  explicit OwnXServer(const std::string& logPath) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, logPath, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~OwnXServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      WaitFor(pid_, 5000ms);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct CloseCase {
  const char* name;
  std::vector<std::string> (*command)(const std::string& window);
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class EndToEnd : public ::testing::TestWithParam<CloseCase> {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!platform::IsOnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(fs::exists(MorvaneExecutable())) << MorvaneExecutable() << " has not been built";
    fs::copy(fs::path(MORVANE_SOURCE_DIR) / "data", data_, fs::copy_options::recursive);
    server_ = std::make_unique<OwnXServer>(dir_ / "xvfb.txt");
    ASSERT_FALSE(server_->display().empty()) << testing_support::ReadWholeFile(dir_ / "xvfb.txt");
  }

  // Runs an X client to its end on our display; its exit code, its output in `out`.
  int X(const std::vector<std::string>& argv, std::string* out = nullptr) {
    const std::string file = dir_ / "client.txt";
    pid_t pid = Spawn(argv, {{"DISPLAY", server_->display()}}, file);
    const int code = pid > 0 ? WaitFor(pid, 20000ms) : -1;
    if (out) *out = testing_support::ReadWholeFile(file);
    return code;
  }

  // The first window whose title is exactly the text; empty while there is none.
  std::string FindWindow(const std::string& title) {
    std::string out;
    if (X({"xdotool", "search", "--name", "^" + title + "$"}, &out) != 0) return {};
    return out.substr(0, out.find('\n'));
  }

  template <class Condition>
  bool Eventually(Condition condition, std::chrono::milliseconds limit = 30000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  testing_support::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
  fs::path data_ = dir_ / "data";
  std::unique_ptr<OwnXServer> server_;
};

// The screen as 24-bit pixels from a binary PPM.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  uint32_t At(int x, int y) const {
    const size_t i = (size_t(y) * width + x) * 3;
    return uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[i + 1])) << 8 | uint8_t(rgb[i + 2]);
  }
};

Picture ReadPpm(const std::string& bytes) {
  Picture p;
  std::istringstream in(bytes);
  std::string magic;
  int maxValue = 0;
  in >> magic >> p.width >> p.height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255 || p.width <= 0 || p.height <= 0) return Picture{};
  p.rgb.resize(size_t(p.width) * p.height * 3);
  in.read(p.rgb.data(), std::streamsize(p.rgb.size()));
  if (size_t(in.gcount()) != p.rgb.size()) return Picture{};
  return p;
}

TEST_P(EndToEnd, ShowsTheSceneAfterTheSplashAndEndsWithCodeZeroWhenClosed) {
  pid_t morvane = -1;
  {
    testing_support::ChangeDir into(data_.string());  // the program starts in its data folder, as ./run starts it
    morvane = Spawn({MorvaneExecutable().string()}, {{"DISPLAY", server_->display()}, {"SDL_VIDEODRIVER", "x11"}},
                    dir_ / "morvane.txt");
  }
  ASSERT_GT(morvane, 0);
  std::string window;
  // The window is titled "Morvane" until the painting application's first frame names it with the version.
  ASSERT_TRUE(Eventually([&] {
    if ((window = FindWindow("Morvane")).empty()) window = FindWindow("Morvane 1\\.0");
    return !window.empty();
  }))
      << testing_support::ReadWholeFile(dir_ / "morvane.txt");
  ASSERT_TRUE(Eventually([&] { return FindWindow("Morvane start-up").empty(); })) << "the splash goes";
  ASSERT_TRUE(Eventually([&] { return testing_support::ReadWholeFile(data_ / "log.txt").find("First frame drawn") != std::string::npos; }))
      << testing_support::ReadWholeFile(data_ / "log.txt");
  std::this_thread::sleep_for(300ms);

  // The painting application: its view cleared to the default background colour of the options, the
  // model editor's grid and the interface drawn over it, and no splash.
  ASSERT_EQ(X({"import", "-window", "root", "-depth", "8", (dir_ / "shot.ppm").string()}), 0);
  const Picture shot = ReadPpm(testing_support::ReadWholeFile(dir_ / "shot.ppm"));
  ASSERT_GT(shot.width, 0);
  std::map<uint32_t, int> counts;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) ++counts[shot.At(x, y)];
  auto most = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
  EXPECT_EQ(most->first, 0x202020u) << "the painting view's background fills most of the screen";
  EXPECT_GT(counts.size(), 8u) << "something is drawn over the background";
  EXPECT_EQ(counts.count(0xDE602Cu), 0u) << "the splash's colour is gone";
  // Texts are drawn: the statistics line along the bottom of the view writes white on its grey bar.
  int white = 0;
  for (int y = std::max(0, shot.height - 16); y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) white += shot.At(x, y) == 0xFFFFFFu;
  EXPECT_GT(white, 50) << "the statistics line's text";

  ASSERT_EQ(X(GetParam().command(window)), 0);
  EXPECT_EQ(WaitFor(morvane, 20000ms), 0) << testing_support::ReadWholeFile(dir_ / "morvane.txt");
  const std::string log = testing_support::ReadWholeFile(data_ / "log.txt");
  EXPECT_NE(log.find("IRS init successful"), std::string::npos) << log;
  EXPECT_NE(log.find("Logger session end"), std::string::npos) << "the program ended the normal way\n" << log;
}

std::vector<std::string> AltF4(const std::string& window) { return {"xdotool", "key", "--window", window, "alt+F4"}; }
std::vector<std::string> DestroyedByAnotherClient(const std::string& window) {
  return {"xdotool", "windowclose", window};
}

INSTANTIATE_TEST_SUITE_P(Closes, EndToEnd,
                         ::testing::Values(CloseCase{"AltF4", &AltF4},
                                           CloseCase{"DestroyedByAnotherClient", &DestroyedByAnotherClient}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
