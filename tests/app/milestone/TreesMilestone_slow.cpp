// The tree generator end to end: the real program on an X server of its own, on a copy of the data folder
// whose config.txt names the generator, driven with xdotool and read back with ImageMagick's import and the
// files it writes. One run shows the tree and its column, follows a slider drag and a value typed into its
// number box, adds a level through "<new>", saves a model with S and an OBJ pair with its button, leaves
// the tree alone while another editor window of the shell is shown; a second run shows the same tree again.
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

#include "app/milestone/ProgramSession.h"

namespace {

using milestone::Near;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Picture;
using testing_support::ReadWholeFile;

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

class TreesMilestone : public milestone::ProgramSession {
 protected:
  TreesMilestone() {
    screen_ = "1280x1024x24";
    title_ = "Morvane";  // the painting frame, which names the window with its version, does not run
  }
  void SetUp() override {
    ProgramSession::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::ofstream(data_ / "config.txt") << "TreesGenerator\n";
    fs::remove(data_ / "LastTree.tree.xml");
  }
  void TearDown() override { Stop(); }

  // Starts the program in the generator mode and waits for its first tree to be kept.
  void Start() {
    ProgramSession::Start({});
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
  // Drags along one row in eight steps, as a hand does.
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
  // The pointer rests over the empty bottom of the column, where nothing hovers, and a steady picture is
  // taken (two looks a moment apart agree).
  Picture RestingShot(int w, int h) {
    MoveTo(w - 60, h - 8);
    Settle();
    Picture a = Shot();
    for (int look = 0; look < 20; ++look) {
      std::this_thread::sleep_for(400ms);
      Picture b = Shot();
      if (Changed(a, b, 0, 30, b.width - kColumn, b.height, 0).empty()) return b;
      a = std::move(b);
    }
    return a;
  }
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
  EXPECT_GT(Changed(first, dragged, 0, 30, viewW, h, 8).count, 50) << "the tree changed";
  const auto written = fs::last_write_time(LastTree());
  const std::string afterDrag = ReadWholeFile(LastTree());
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(fs::last_write_time(LastTree()), written) << "unchanged frames do not write";
  EXPECT_EQ(ReadWholeFile(LastTree()), afterDrag);

  // (2b) A click on the number box of the row opens the text dialog: a typed value takes and the file
  // follows.
  const int boxX = w - 180 + 147;  // the right half of the row; its number box is the last 45 pixels
  Click(boxX, sidesY);
  for (int i = 0; i < 6; ++i) Key("BackSpace");
  ASSERT_EQ(X({"xdotool", "type", "5"}), 0);
  Key("Return");
  ASSERT_TRUE(Eventually([&] { return SidesIn(ReadWholeFile(LastTree())) == 5; }, 10000ms))
      << ReadWholeFile(LastTree()) << Log();
  // "nan" typed into the noise strength is no number: the value stays, the tree with it.
  Click(boxX, ParameterY(4, 0));
  for (int i = 0; i < 6; ++i) Key("BackSpace");
  ASSERT_EQ(X({"xdotool", "type", "nan"}), 0);
  Key("Return");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(ReadWholeFile(LastTree()).find("<NoiseDegree>nan"), std::string::npos) << ReadWholeFile(LastTree());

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

  // (5b) The shell's menu (Escape) shows another editor window in place of the generator: a click where the
  // generator's GenerateRandom button stood reaches that window, and the tree is the same once the model
  // editor, with the generator, shows again.
  const std::string beforeOther = ReadWholeFile(LastTree());
  MoveTo(viewW / 2, h / 2);
  Key("Escape");
  Click(100, 58 + 24 * 5);  // the menu's "Effect editor"
  Click(w - 180, ButtonY(5));
  MoveTo(viewW / 2, h / 2);
  Key("Escape");
  Click(100, 58);  // the menu's "Model editor"
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(ReadWholeFile(LastTree()), beforeOther) << "the hidden GenerateRandom button took the click";

  // (6) A new run reads LastTree.tree.xml and shows the same tree.
  const Picture before = RestingShot(w, h);
  const std::string kept = ReadWholeFile(LastTree());
  Stop();
  Start();
  const Picture again = RestingShot(w, h);
  EXPECT_LT(Changed(before, again, 0, 30, viewW, h, 2).count, 40) << "the same tree";
  EXPECT_EQ(ReadWholeFile(LastTree()), kept);
}

}  // namespace
