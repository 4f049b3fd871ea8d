// The real program end to end, on an X server of its own (Xvfb): it is found by its window title, shows
// the splash and then the scene, and ends with code 0 when its window is closed by Alt+F4 or destroyed by
// another client. Driven with xdotool (XTEST) and read back with ImageMagick's import; skipped when one of
// them is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/milestone/ProgramSession.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Picture;
using testing_support::ReadPpm;
using testing_support::ReadWholeFile;
namespace fs = std::filesystem;

struct CloseCase {
  const char* name;
  std::vector<std::string> (*command)(const std::string& window);
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

// The program as shipped: its data folder copied as it is, with its own options.
class EndToEnd : public milestone::ProgramSession, public ::testing::WithParamInterface<CloseCase> {
 protected:
  void PrepareData() override {}
};

TEST_P(EndToEnd, ShowsTheSceneAfterTheSplashAndEndsWithCodeZeroWhenClosed) {
  // The program starts in its data folder, as ./run starts it; its window is titled "Morvane" until the
  // painting application's first frame names it with the version. Its temporary folder is one of the
  // test's own, to see what the run leaves there.
  const fs::path tmp = dir_ / "tmp";
  fs::create_directory(tmp);
  Start({}, {{"TMPDIR", tmp.string()}});
  ASSERT_TRUE(Eventually([&] { return FindWindow("Morvane start-up").empty(); })) << "the splash goes";

  // The painting application: its view cleared to the default background colour of the options, the
  // model editor's grid and the interface drawn over it, and no splash.
  ASSERT_EQ(X({"import", "-window", "root", "-depth", "8", (dir_ / "shot.ppm").string()}), 0);
  const Picture shot = ReadPpm(ReadWholeFile(dir_ / "shot.ppm"));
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

  // Nor while it runs: a run killed now would leave nothing behind either.
  EXPECT_TRUE(fs::is_empty(tmp)) << "the running program keeps nothing in the temporary folder";

  ASSERT_EQ(X(GetParam().command(window_)), 0);
  EXPECT_EQ(testing_support::WaitFor(morvane_, 60000ms), 0) << ReadWholeFile(dir_ / "morvane.txt");
  morvane_ = -1;
  const std::string log = Log();
  EXPECT_NE(log.find("IRS init successful"), std::string::npos) << log;
  EXPECT_NE(log.find("Logger session end"), std::string::npos) << "the program ended the normal way\n" << log;
  // The particle effects run in the scene: the manager in the root's frame group, its shaders compiled.
  EXPECT_NE(log.find("\"Frame\" holds the effect manager \"EffectManager\""), std::string::npos) << log;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    EXPECT_FALSE(line.find("Error in shader") != std::string::npos && line.find("ps_") != std::string::npos) << line;
  EXPECT_EQ(log.find("Impossible loop in the particle system."), std::string::npos) << log;
  // Nothing of the run is left in the temporary folder (the crash report's folder is made at a crash only).
  for (const auto& entry : fs::directory_iterator(tmp)) ADD_FAILURE() << entry.path() << " is left behind";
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
