// The real program end to end, on an X server of its own (Xvfb): it is found by its window title, shows
// the splash and then the scene, and ends with code 0 when its window is closed by Alt+F4 or destroyed by
// another client. Driven with xdotool (XTEST) and read back with ImageMagick's import; skipped when one of
// them is missing.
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
#include "support/XSession.h"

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

using testing_support::OwnXServer;
using testing_support::Picture;
using testing_support::ReadPpm;
using testing_support::Spawn;
using testing_support::WaitFor;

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
    return testing_support::RunXClient(server_->display(), argv, dir_ / "client.txt", out);
  }

  // The first window whose title matches the pattern whole; empty while there is none.
  std::string FindWindow(const std::string& title) {
    return testing_support::FindWindowByTitle(server_->display(), title, dir_ / "client.txt");
  }

  template <class Condition>
  bool Eventually(Condition condition, std::chrono::milliseconds limit = 60000ms) {
    return testing_support::PollUntil(condition, limit);
  }

  testing_support::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
  fs::path data_ = dir_ / "data";
  std::unique_ptr<OwnXServer> server_;
};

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
  // The particle effects run in the scene: the manager in the root's frame group, its shaders compiled.
  EXPECT_NE(log.find("\"Frame\" holds the effect manager \"EffectManager\""), std::string::npos) << log;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    EXPECT_FALSE(line.find("Error in shader") != std::string::npos && line.find("ps_") != std::string::npos) << line;
  EXPECT_EQ(log.find("Impossible loop in the particle system."), std::string::npos) << log;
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
