// The tree generator end to end: the real program on an X server of its own, on a copy of the data folder
// whose config.txt names the generator, driven with xdotool and read back with ImageMagick's import and the
// files it writes. One run shows the tree and its column, follows a slider drag, adds a level through
// "<new>", saves a model with S and an OBJ pair with its button; a second run shows the same tree again.
// Skipped when Xvfb, xdotool or import is missing.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Process.h"
#include "support/TestSupport.h"
#include "support/XSession.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Picture;
using testing_support::ReadWholeFile;

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

int SidesIn(const std::string& text) {
  std::smatch m;
  return std::regex_search(text, m, std::regex("<Sides>([0-9]+)</Sides>")) ? std::stoi(m[1]) : -1;
}

// The column's geometry: 360 pixels wide at the right edge; the command rows start at 5, 18 apart; the
// parameter rows start at 136 + 8, 20 high, with 3-pixel separators.
constexpr int kColumn = 360;
int ButtonY(int row) { return 5 + 18 * row + 8; }
constexpr int kTabListY = 121;
int ParameterY(int rows, int separators) { return 144 + 20 * rows + 3 * separators + 10; }

class TreesMilestone : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!platform::IsOnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(fs::exists(MORVANE_EXECUTABLE)) << MORVANE_EXECUTABLE << " has not been built";
    fs::copy(fs::path(MORVANE_SOURCE_DIR) / "data", data_, fs::copy_options::recursive);
    std::ofstream(data_ / "config.txt") << "TreesGenerator\n";
    fs::remove(data_ / "LastTree.tree.xml");
    server_ = std::make_unique<testing_support::OwnXServer>(dir_ / "xvfb.txt", "1280x1024x24");
    ASSERT_FALSE(server_->display().empty()) << ReadWholeFile(dir_ / "xvfb.txt");
  }
  void TearDown() override { Stop(); }

  void Start() {
    std::ofstream(dir_ / "answers.txt") << "";
    fs::remove(data_ / "log.txt");
    testing_support::ChangeDir into(data_.string());
    morvane_ = testing_support::Spawn({MORVANE_EXECUTABLE},
                                      {{"DISPLAY", server_->display()},
                                       {"SDL_VIDEODRIVER", "x11"},
                                       {"MORVANE_DIALOG_ANSWERS", (dir_ / "answers.txt").string()}},
                                      dir_ / "morvane.txt");
    ASSERT_GT(morvane_, 0);
    ASSERT_TRUE(Eventually([&] { return !(window_ = FindWindow("Morvane")).empty(); }))
        << ReadWholeFile(dir_ / "morvane.txt");
    ASSERT_TRUE(Eventually([&] { return Log().find("First frame drawn") != std::string::npos; })) << Log();
    ASSERT_TRUE(Eventually([&] { return fs::exists(LastTree()); })) << Log();
    Settle();
  }
  void Stop() {
    if (morvane_ > 0) testing_support::WaitFor(morvane_, 0ms);
    morvane_ = -1;
    window_.clear();
  }

  fs::path LastTree() const { return data_ / "LastTree.tree.xml"; }
  fs::path Generated() const { return data_ / "Models" / "trees" / "generate"; }
  std::string Log() const { return ReadWholeFile(data_ / "log.txt"); }
  int X(const std::vector<std::string>& argv) {
    return testing_support::RunXClient(server_->display(), argv, dir_ / "client.txt");
  }
  std::string FindWindow(const std::string& title) {
    return testing_support::FindWindowByTitle(server_->display(), title, dir_ / "client.txt");
  }
  template <class Condition>
  bool Eventually(Condition condition, std::chrono::milliseconds limit = 60000ms) {
    return testing_support::PollUntil(condition, limit, [&] {
      if (window_.empty()) return;
      X({"xdotool", "mousemove_relative", "--", "1", "0"});
      X({"xdotool", "mousemove_relative", "--", "-1", "0"});
    });
  }
  void Settle() { std::this_thread::sleep_for(600ms); }
  void MoveTo(int x, int y) {
    ASSERT_EQ(X({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)}), 0);
  }
  void Click(int x, int y) {
    MoveTo(x, y);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(X({"xdotool", "mousedown", "1"}), 0);
    std::this_thread::sleep_for(150ms);
    ASSERT_EQ(X({"xdotool", "mouseup", "1"}), 0);
    Settle();
  }
  void Drag(int x0, int y, int x1) {
    MoveTo(x0, y);
    Settle();
    ASSERT_EQ(X({"xdotool", "mousedown", "1"}), 0);
    std::this_thread::sleep_for(150ms);
    for (int i = 1; i <= 8; ++i) {
      MoveTo(x0 + (x1 - x0) * i / 8, y);
      std::this_thread::sleep_for(60ms);
    }
    ASSERT_EQ(X({"xdotool", "mouseup", "1"}), 0);
    Settle();
  }
  Picture Shot() {
    const std::string file = (dir_ / "shot.ppm").string();
    fs::remove(file);
    if (X({"import", "-window", window_, "-depth", "8", file}) != 0) return {};
    return testing_support::ReadPpm(ReadWholeFile(file));
  }
  // The pointer rests over the empty bottom of the column, where nothing hovers, and a steady picture is
  // taken (two looks a moment apart agree).
  Picture RestingShot(int w, int h) {
    MoveTo(w - 60, h - 8);
    Settle();
    Picture a = Shot();
    for (int look = 0; look < 20; ++look) {
      std::this_thread::sleep_for(400ms);
      Picture b = Shot();
      if (Differing(a, b, 0, 30, b.width - kColumn, b.height, 0) == 0) return b;
      a = std::move(b);
    }
    return a;
  }
  static int Differing(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1, int tolerance) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += !Near(a.At(x, y), b.At(x, y), tolerance);
    return n;
  }

  testing_support::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
  fs::path data_ = dir_ / "data";
  std::unique_ptr<testing_support::OwnXServer> server_;
  pid_t morvane_ = -1;
  std::string window_;
};

TEST_F(TreesMilestone, ShowEditSaveAndShowAgain) {
  Start();
  Picture first = Shot();
  ASSERT_GT(first.width, 0);
  const int w = first.width, h = first.height;
  first = RestingShot(w, h);

  // (1) The tree stands in the view and the column runs down the right edge.
  const uint32_t background = first.At(40, h - 40);
  auto drawn = [&](const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += !Near(p.At(x, y), background, 12);
    return n;
  };
  const int viewW = w - kColumn;
  EXPECT_GT(drawn(first, viewW / 3, h / 4, viewW * 2 / 3, h * 3 / 4), 1500) << "the tree is drawn";
  EXPECT_GT(drawn(first, w - kColumn + 10, 150, w - 10, h / 2), (kColumn - 20) * (h / 2 - 150) / 3)
      << "the column is drawn";
  const std::string initial = ReadWholeFile(LastTree());
  EXPECT_EQ(SidesIn(initial), 8);
  EXPECT_EQ(Count(initial, "<OneTreeBranch>"), 3);

  // (2) Dragging the Sides slider of the main branch to the right changes the tree and rewrites the file
  // once: after the drag nothing writes it again.
  const int sidesY = ParameterY(1, 0);
  Drag(w - 180 + 50, sidesY, w - 60);
  ASSERT_TRUE(Eventually([&] { return SidesIn(ReadWholeFile(LastTree())) > 8; }, 10000ms)) << Log();
  const Picture dragged = RestingShot(w, h);
  EXPECT_GT(Differing(first, dragged, 0, 30, viewW, h, 8), 50) << "the tree changed";
  const auto written = fs::last_write_time(LastTree());
  const std::string afterDrag = ReadWholeFile(LastTree());
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(fs::last_write_time(LastTree()), written) << "unchanged frames do not write";
  EXPECT_EQ(ReadWholeFile(LastTree()), afterDrag);

  // (3) The tab list's "<new>" adds level 2 and shows it.
  Click(w - 200, kTabListY);
  Click(w - 280, 198);
  ASSERT_TRUE(Eventually([&] { return Count(ReadWholeFile(LastTree()), "<OneTreeBranch>") == 4; }, 10000ms))
      << ReadWholeFile(LastTree());
  // Its leaves on (the "Leaves" row: 29 rows and 5 separators down).
  Click(w - kColumn + 16, ParameterY(29, 5));
  ASSERT_TRUE(Eventually([&] { return Count(ReadWholeFile(LastTree()), "<EnableBillboards>true") == 1; }, 10000ms))
      << ReadWholeFile(LastTree());

  // (4) S pressed once writes one model and opens no dialog.
  MoveTo(viewW / 2, h / 2);
  ASSERT_EQ(X({"xdotool", "key", "s"}), 0);
  ASSERT_TRUE(Eventually([&] { return fs::exists(Generated() / "tree000.c2m"); }, 10000ms)) << Log();
  std::this_thread::sleep_for(1000ms);
  EXPECT_FALSE(fs::exists(Generated() / "tree001.c2m"));
  EXPECT_EQ(Log().find("Dialog answered"), std::string::npos) << Log();

  // (5) AutoSaveToOBJ writes the branch and leaf meshes, both read by assimp.
  Click(w - 180, ButtonY(4));
  const fs::path obj = Generated() / "obj";
  ASSERT_TRUE(Eventually([&] { return fs::exists(obj / "tree_0000_leafs.obj"); }, 10000ms)) << Log();
  std::this_thread::sleep_for(500ms);
  for (const char* name : {"tree_0000.obj", "tree_0000_leafs.obj"}) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile((obj / name).string(), 0);
    ASSERT_NE(scene, nullptr) << name << ": " << importer.GetErrorString();
    unsigned faces = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) faces += scene->mMeshes[m]->mNumFaces;
    EXPECT_GT(faces, 0u) << name;
  }

  // (6) A new run reads LastTree.tree.xml and shows the same tree.
  const Picture before = RestingShot(w, h);
  const std::string kept = ReadWholeFile(LastTree());
  Stop();
  Start();
  const Picture again = RestingShot(w, h);
  EXPECT_LT(Differing(before, again, 0, 30, viewW, h, 2), 40) << "the same tree";
  EXPECT_EQ(ReadWholeFile(LastTree()), kept);
}

}  // namespace
