// The painting application end to end: the real program on an X server of its own, on a copy of the data
// folder, its dialogs answered from a file (MORVANE_DIALOG_ANSWERS), driven with xdotool and read back with
// ImageMagick's import. One run imports an OBJ written here, paints a stroke with the standard pen and
// saves the document; a second run opens that document, shows the same picture and ends from FILE -> EXIT.
// Skipped when Xvfb, xdotool or import is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

#include "model/ModelRecords.h"
#include "model/PolyMesh.h"
#include "platform/win/Process.h"
#include "support/TestSupport.h"
#include "support/XSession.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Picture;
using testing_support::ReadWholeFile;

// The default main colour of the options, as the screen shows it lit: green well above red and blue.
bool LooksMainColour(uint32_t rgb) {
  const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
  return g > r + 40 && g > b + 40;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

// A flat square of 8 x 8 quads with texture coordinates, facing +Z (towards the default camera): the painted
// model takes the side from which a face's corners run clockwise as its front.
std::string PlaneObj() {
  std::ostringstream out;
  const int n = 8;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) out << "v " << (i - n / 2) * 0.25 << " " << (j - n / 2) * 0.25 << " 0\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) out << "vt " << double(i) / n << " " << double(j) / n << "\n";
  out << "vn 0 0 1\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
      out << "f " << a << "/" << a << "/1 " << d << "/" << d << "/1 " << c << "/" << c << "/1 " << b << "/" << b
          << "/1\n";
    }
  return out.str();
}

class PaintingMilestone : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!platform::IsOnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(fs::exists(MORVANE_EXECUTABLE)) << MORVANE_EXECUTABLE << " has not been built";
    fs::copy(fs::path(MORVANE_SOURCE_DIR) / "data", data_, fs::copy_options::recursive);
    std::ofstream(dir_ / "plane.obj") << PlaneObj();
    // Without the ground grid: the plane lies where the grid does, and which of the two wins a pixel there
    // changes from run to run. And a colour stroke without relief: relief turns the sample normals, which a
    // stroke refreshes on the faces it touches and a load on every face, so the two views could differ by
    // its shading where it crosses a face's border. The options keep every other value.
    std::ofstream(data_ / "Options.xml")
        << "<AppOptions>\n <ShowGrid>false</ShowGrid>\n <EnableChannels[0]>false</EnableChannels[0]>\n</AppOptions>\n";
    server_ = std::make_unique<testing_support::OwnXServer>(dir_ / "xvfb.txt");
    ASSERT_FALSE(server_->display().empty()) << ReadWholeFile(dir_ / "xvfb.txt");
  }
  void TearDown() override {
    if (morvane_ > 0) testing_support::WaitFor(morvane_, 0ms);
  }

  // Starts the program in its data folder with the answer file holding these lines; waits for its window
  // and its first frame.
  void Start(const std::vector<std::string>& answers, std::map<std::string, std::string> env = {}) {
    {
      std::ofstream out(dir_ / "answers.txt");
      for (const std::string& line : answers) out << line << "\n";
    }
    fs::remove(data_ / "log.txt");
    testing_support::ChangeDir into(data_.string());
    env["DISPLAY"] = server_->display();
    env["SDL_VIDEODRIVER"] = "x11";
    env["MORVANE_DIALOG_ANSWERS"] = (dir_ / "answers.txt").string();
    morvane_ = testing_support::Spawn({MORVANE_EXECUTABLE}, env, dir_ / "morvane.txt");
    ASSERT_GT(morvane_, 0);
    ASSERT_TRUE(Eventually([&] { return !(window_ = FindWindow("Morvane 1\\.0")).empty(); }))
        << ReadWholeFile(dir_ / "morvane.txt");
    ASSERT_TRUE(Eventually([&] { return Log().find("First frame drawn") != std::string::npos; })) << Log();
    Settle();
  }

  std::string Log() const { return ReadWholeFile(data_ / "log.txt"); }

  int X(const std::vector<std::string>& argv, std::string* out = nullptr) {
    return testing_support::RunXClient(server_->display(), argv, dir_ / "client.txt", out);
  }

  std::string FindWindow(const std::string& title) {
    return testing_support::FindWindowByTitle(server_->display(), title, dir_ / "client.txt");
  }

  // Polls the condition; between polls the pointer moves by one pixel and back, so that a program that
  // draws its frames as input arrives keeps drawing.
  template <class Condition>
  bool Eventually(Condition condition, std::chrono::milliseconds limit = 60000ms) {
    return testing_support::PollUntil(condition, limit, [&] {
      if (window_.empty()) return;
      X({"xdotool", "mousemove_relative", "--", "1", "0"});
      X({"xdotool", "mousemove_relative", "--", "-1", "0"});
    });
  }

  // A few frames of the program pass.
  void Settle() { std::this_thread::sleep_for(600ms); }

  // Pointer moves and keys go through XTEST to where the pointer is, in window coordinates.
  void MoveTo(int x, int y) {
    ASSERT_EQ(X({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)}), 0);
  }
  // The press comes a moment after the pointer arrived and lasts a moment: widgets act on hover first.
  void Click(int x, int y) {
    MoveTo(x, y);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(X({"xdotool", "mousedown", "1"}), 0);
    std::this_thread::sleep_for(150ms);
    ASSERT_EQ(X({"xdotool", "mouseup", "1"}), 0);
    Settle();
  }
  void Key(const std::string& keys) {
    ASSERT_EQ(X({"xdotool", "key", keys}), 0);
    Settle();
  }
  // The pen rests at the start for a few frames first, so the stroke begins where the press is.
  void Drag(int x0, int y0, int x1, int y1) {
    MoveTo(x0 - 2, y0);
    Settle();
    MoveTo(x0, y0);
    Settle();
    ASSERT_EQ(X({"xdotool", "mousedown", "1"}), 0);
    std::this_thread::sleep_for(100ms);
    const int steps = 16;
    for (int i = 1; i <= steps; ++i) {
      MoveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
      std::this_thread::sleep_for(40ms);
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

  // Whether the picture is even around (x, y): its eight neighbours within 8 levels of it.
  static bool Even(const Picture& a, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int u = std::clamp(x + dx, 0, a.width - 1), v = std::clamp(y + dy, 0, a.height - 1);
        if (!Near(a.At(x, y), a.At(u, v), 8)) return false;
      }
    return true;
  }

  // The bounding box of the pixels that differ (beyond the tolerance) between two pictures; empty when none.
  struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int count = 0;
    bool empty() const { return x1 < 0; }
  };
  // With `even`, only the pixels where a is even are compared: the colours of an edge depend on where
  // the texture sampling falls, and those of a soft stroke edge on the order its faces were drawn in.
  static Box Changed(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1, int tolerance = 2,
                     bool even = false) {
    Box box;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (even ? Even(a, x, y) && !Near(a.At(x, y), b.At(x, y), tolerance)
                 : !Near(a.At(x, y), b.At(x, y), tolerance)) {
          ++box.count;
          box.x0 = std::min(box.x0, x);
          box.y0 = std::min(box.y0, y);
          box.x1 = std::max(box.x1, x);
          box.y1 = std::max(box.y1, y);
        }
    return box;
  }

  // The imported plane in `shot`: the box of its pixels lit near white, over the view between the bars and
  // the column.
  static Box FindModel(const Picture& shot) {
    Box model;
    for (int y = 60; y < shot.height - 60; ++y)
      for (int x = 60; x < shot.width - 240; ++x) {
        const uint32_t c = shot.At(x, y);
        if ((c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 200) {
          ++model.count;
          model.x0 = std::min(model.x0, x);
          model.y0 = std::min(model.y0, y);
          model.x1 = std::max(model.x1, x);
          model.y1 = std::max(model.y1, y);
        }
      }
    return model;
  }
  static bool ModelIn(const Picture& shot, Box* box = nullptr) {
    const Box model = FindModel(shot);
    if (box) *box = model;
    return model.count > shot.width * shot.height / 20;
  }

  // Imports plane.obj (the answer file holds its path and the import options' Ok) and paints one stroke
  // across the middle of it; the model's box in `model`.
  void ImportAndPaint(Box* model) {
    Key("ctrl+shift+o");
    ASSERT_TRUE(Eventually([&] { return ModelIn(Shot(), model); }, 120000ms)) << Log();
    Settle();
    PaintStroke(*model);
  }
  void PaintStroke(const Box& model) {
    const int cx = (model.x0 + model.x1) / 2, cy = (model.y0 + model.y1) / 2;
    const int half = std::max(8, (model.x1 - model.x0) / 4);
    Drag(cx - half, cy, cx + half, cy);
    MoveTo(8, model.y1 + 20);
    Settle();
  }
  bool Running() {
    int status = 0;
    return morvane_ > 0 && ::waitpid(morvane_, &status, WNOHANG) == 0;
  }
  // Ends the run through Alt+F4, whose question the answer file answers; the exit code.
  int Quit() {
    X({"xdotool", "key", "alt+F4"});
    const int code = testing_support::WaitFor(morvane_, 20000ms);
    morvane_ = -1;
    return code;
  }
  fs::path UserData(const char* name) const { return data_ / "UserData" / name; }

  testing_support::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
  fs::path data_ = dir_ / "data";
  std::unique_ptr<testing_support::OwnXServer> server_;
  pid_t morvane_ = -1;
  std::string window_;
};

// Where the first menu title of the bar sits (the bar runs along the top of the window).
constexpr int kFileMenuX = 24, kFileMenuY = 10;

TEST_F(PaintingMilestone, ImportPaintSaveReopenAndExit) {
  const fs::path saved = dir_ / "painted.mvn";
  Start({(dir_ / "plane.obj").string(), "Ok", saved.string()});

  // (1) The bars, the tool strip and the column are drawn over the view; FILE opens its list. The pointer
  // rests over the bare view first, so that no widget shows its hover look.
  const Picture first = Shot();
  ASSERT_GT(first.width, 0);
  const int w = first.width, h = first.height;
  const int restX = w / 3, restY = h - 120;
  MoveTo(restX, restY);
  Settle();
  const Picture empty = Shot();
  std::map<uint32_t, int> counts;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ++counts[empty.At(x, y)];
  EXPECT_GT(counts.size(), 16u) << "bars, tool buttons and the column are drawn";
  // The menu bar along the top, the tool strip down the left and the column on the right each differ from
  // the view's background colour, which fills the middle.
  const uint32_t background = empty.At(w / 3, h - 60);
  auto drawn = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += !Near(empty.At(x, y), background, 8);
    return n > (x1 - x0) * (y1 - y0) / 10;
  };
  EXPECT_TRUE(drawn(0, 0, w / 2, 30)) << "menu bar";
  EXPECT_TRUE(drawn(0, 60, 36, h / 2)) << "tool strip";
  EXPECT_TRUE(drawn(w - 110, 60, w, h / 2)) << "right-hand column";
  EXPECT_NE(Log().find("Dialog answers: 3 read from"), std::string::npos) << Log();

  // The list opens under the bar, over the left part of the view; the lines near the bottom (the hint
  // line, the statistics) are left out of the comparison.
  Click(kFileMenuX, kFileMenuY);
  Box list;
  EXPECT_TRUE(Eventually([&] { return (list = Changed(empty, Shot(), 0, 40, w / 2, h - 100)).count > 2000; }, 10000ms))
      << "FILE opens a list under the bar";
  // Without a model the list holds only the items that need none.
  EXPECT_LT(list.y1 - list.y0, h / 2) << "the no-model list is short";
  // The list closes once the pointer has left it.
  MoveTo((list.x0 + list.x1) / 2, (list.y0 + list.y1) / 2);
  MoveTo(restX, restY);
  EXPECT_TRUE(Eventually([&] { return Changed(empty, Shot(), 0, 40, w / 2, h - 100).count < 200; }, 5000ms))
      << "the FILE list closes";

  // (2) Ctrl+Shift+O, the OBJ and the import options' Ok: the model shows, lit near white, once the
  // import has built its samples; the bar then holds the menus of a loaded model.
  Key("ctrl+shift+o");
  ASSERT_TRUE(Eventually([&] { return Log().find("Dialog answered: modal dialog") != std::string::npos; }))
      << Log();
  Picture imported;
  Box model;
  auto modelShown = [&] {
    imported = Shot();
    return ModelIn(imported, &model) && Changed(empty, imported, w / 4, 0, w / 2, 24, 8).count > 50;
  };
  ASSERT_TRUE(Eventually(modelShown, 120000ms)) << "the model shows and the bar gets its menus\n" << Log();
  Settle();
  imported = Shot();
  const int cx = (model.x0 + model.x1) / 2, cy = (model.y0 + model.y1) / 2;
  const int half = std::max(8, (model.x1 - model.x0) / 4);

  // (3) A standard-pen drag across the middle paints the main colour along its path only. The wheel over
  // the view widens the pen first (each notch by e^(1/16)), so that the stroke has a core of even colour.
  MoveTo(cx - half, cy);
  ASSERT_EQ(X({"xdotool", "click", "--repeat", "24", "--delay", "150", "4"}), 0);
  Settle();
  Drag(cx - half, cy, cx + half, cy);
  // The pointer leaves the model, taking the pen cursor with it.
  MoveTo(restX, restY);
  Settle();
  // On a loaded machine a frame of the full-size model can take longer than a settle: the picture is taken
  // once two looks a moment apart agree.
  Picture painted = Shot();
  for (int look = 0; look < 40; ++look) {
    std::this_thread::sleep_for(700ms);
    Picture again = Shot();
    const bool steady = Changed(painted, again, model.x0, model.y0, model.x1, model.y1, 0).empty();
    painted = std::move(again);
    if (steady) break;
  }
  int along = 0;
  for (int x = cx - half + 4; x <= cx + half - 4; ++x) along += LooksMainColour(painted.At(x, cy));
  EXPECT_GT(along, (2 * half - 8) * 3 / 4) << "the path shows the main colour";
  const int away = std::min(cy - model.y0, model.y1 - cy) * 3 / 4;
  ASSERT_GT(away, 20) << "the model is large enough to look beside the stroke";
  const Box stroke = Changed(imported, painted, model.x0, model.y0, model.x1, model.y1, 8);
  EXPECT_LT(stroke.y1 - stroke.y0, away * 2) << "nothing far from the path changed";
  int core = 0;
  for (int y = stroke.y0; y <= stroke.y1; ++y)
    for (int x = stroke.x0; x <= stroke.x1; ++x) core += Even(painted, x, y) && LooksMainColour(painted.At(x, y));
  EXPECT_GT(core, 200) << "the stroke has a core of even colour, which step 5 compares";

  // (4) Ctrl+S asks for a path (a new document): the file holds faces and painted texels.
  Key("ctrl+s");
  ASSERT_TRUE(Eventually([&] { return fs::exists(saved); })) << Log();
  std::this_thread::sleep_for(500ms);
  {
    const std::string bytes = ReadWholeFile(saved);
    PolyMesh back;
    std::string error;
    ASSERT_TRUE(back.ReadDocument(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()),
                                  saved.c_str(), &error, nullptr))
        << error;
    EXPECT_GE(back.FaceRecords.GetAmount(), 64);
    int green = 0;
    for (int32_t f = 0; f < back.FaceRecords.GetAmount(); ++f) {
      FaceRecord& face = back.FaceRecords[f];
      for (int32_t l = 0; l < face.Layers.GetAmount(); ++l) {
        const FaceLayerRef& layer = face.Layers[l];
        if (!layer.Texels) continue;
        for (int32_t t = 0; t < face.GridW * face.GridH; ++t)
          green += layer.Texels[t].Weight > 0 && (layer.Texels[t].Color & 0xFFFFFF) == 0x40CC40;
      }
    }
    EXPECT_GT(green, 0) << "texels of the main colour are stored";
  }
  Key("alt+F4");
  ASSERT_EQ(testing_support::WaitFor(morvane_, 20000ms), 0) << Log();
  morvane_ = -1;

  // (5) A new run opens the document: once it is drawn, the view matches the painted one within 2 levels
  // per channel wherever the painted view is even (the model, the stroke's core).
  Start({saved.string()});
  MoveTo(restX, restY);
  Key("ctrl+o");
  ASSERT_TRUE(Eventually([&] { return Log().find("Dialog answered: open file") != std::string::npos; })) << Log();
  Box differs;
  EXPECT_TRUE(Eventually(
      [&] {
        differs = Changed(painted, Shot(), model.x0, model.y0, model.x1, model.y1, 2, true);
        return differs.empty();
      },
      120000ms))
      << differs.count << " pixels of the reopened view differ within " << differs.x0 << "," << differs.y0 << " - "
      << differs.x1 << "," << differs.y1;

  // (6) FILE -> EXIT (the last entry of the list) ends the program with code 0.
  const Picture closedMenu = Shot();
  Click(kFileMenuX, kFileMenuY);
  Box items;
  ASSERT_TRUE(Eventually([&] { return (items = Changed(closedMenu, Shot(), 0, 30, w / 2, h - 100)).count > 2000; },
                         10000ms));
  Click(items.x0 + 24, items.y1 - 8);
  EXPECT_EQ(testing_support::WaitFor(morvane_, 20000ms), 0) << Log();
  morvane_ = -1;
  EXPECT_NE(Log().find("Logger session end"), std::string::npos) << Log();
}

// Options for the runs that keep work: the grid off as above, and autosave on.
void WriteAutosaveOptions(const fs::path& data) {
  std::ofstream(data / "Options.xml") << "<AppOptions>\n <ShowGrid>false</ShowGrid>\n <Autosave>true</Autosave>\n"
                                         " <AutosaveTime>5</AutosaveTime>\n</AppOptions>\n";
}

// Painted work autosaved, then Alt+F4: the quit question still comes (the autosave saved only a copy), and
// "No" keeps the program running. The run is then killed; the next start offers the autosave copy, which
// opens as unsaved work, so that its Alt+F4 asks again.
TEST_F(PaintingMilestone, AutosaveThenQuitAsksAndTheCopyIsOfferedAtTheNextStart) {
  WriteAutosaveOptions(data_);
  // The autosave interval, in seconds, for a run driven from outside.
  Start({(dir_ / "plane.obj").string(), "Ok", "No"}, {{"MORVANE_AUTOSAVE_SECONDS", "2"}});
  Box model;
  ImportAndPaint(&model);
  ASSERT_TRUE(Eventually([&] { return fs::exists(UserData("autosave.mvn.source")); }, 30000ms))
      << "the autosave copy is recorded as holding unsaved work\n" << Log();
  ASSERT_TRUE(fs::exists(UserData("autosave.mvn")));

  X({"xdotool", "key", "alt+F4"});
  ASSERT_TRUE(Eventually([&] { return Log().find("modal dialog \"Quit\" -> \"No\"") != std::string::npos; }, 20000ms))
      << "the quit question is asked after an autosave\n" << Log();
  Settle();
  EXPECT_TRUE(Running()) << "No keeps the program and the work";

  ::kill(morvane_, SIGKILL);
  testing_support::WaitFor(morvane_, 20000ms);
  morvane_ = -1;

  Start({"Open it", "Yes"});
  ASSERT_TRUE(Eventually([&] { return Log().find("Recovery copy opened: UserData\\autosave.mvn") != std::string::npos; }))
      << Log();
  EXPECT_TRUE(Eventually([&] { return ModelIn(Shot()); }, 120000ms)) << "the recovered work shows";
  EXPECT_EQ(Quit(), 0) << Log();
  EXPECT_NE(Log().find("modal dialog \"Quit\" -> \"Yes\""), std::string::npos) << "the recovered work is unsaved";
}

// A crash: the recovery copy is on disk before the crash report is made (the report's box waits for its
// button after that), and the next start offers it.
TEST_F(PaintingMilestone, CrashCopyIsWrittenBeforeTheReportAndOfferedAtTheNextStart) {
  Start({(dir_ / "plane.obj").string(), "Ok"});
  Box model;
  ImportAndPaint(&model);
  ASSERT_FALSE(fs::exists(UserData("crash_recovery.mvn")));
  ::kill(morvane_, SIGSEGV);
  ASSERT_TRUE(Eventually([&] { return fs::exists(data_ / "crash.txt"); }, 60000ms))
      << "the crash report is made\n" << ReadWholeFile(dir_ / "morvane.txt");
  EXPECT_EQ(testing_support::WaitFor(morvane_, 60000ms), -1) << "the program ends by its signal";
  morvane_ = -1;
  ASSERT_TRUE(fs::exists(UserData("crash_recovery.mvn")));
  EXPECT_TRUE(fs::exists(UserData("crash_recovery.mvn.source")));
  EXPECT_LE(fs::last_write_time(UserData("crash_recovery.mvn")), fs::last_write_time(data_ / "crash.txt"))
      << "the copy was written before the report";

  Start({"Open it", "Yes"});
  ASSERT_TRUE(
      Eventually([&] { return Log().find("Recovery copy opened: UserData\\crash_recovery.mvn") != std::string::npos; }))
      << Log();
  EXPECT_TRUE(Eventually([&] { return ModelIn(Shot()); }, 120000ms)) << "the recovered work shows";
  EXPECT_EQ(Quit(), 0) << Log();
}

// Ctrl+O over unsaved work asks first: "No" opens nothing. "Yes" then a document cut short at 1020 bytes:
// it is refused by a message naming the file and the byte, and the painted work stays open and unsaved.
TEST_F(PaintingMilestone, OpenOverUnsavedWorkAsksAndACutDocumentIsRefused) {
  const fs::path saved = dir_ / "work.mvn", cut = dir_ / "cut.mvn";
  Start({(dir_ / "plane.obj").string(), "Ok", saved.string(), "No", "Yes", cut.string(), "Ok", "Yes"});
  Box model;
  ImportAndPaint(&model);
  Key("ctrl+s");
  ASSERT_TRUE(Eventually([&] { return fs::exists(saved); })) << Log();
  std::this_thread::sleep_for(500ms);
  std::ofstream(cut, std::ios::binary) << ReadWholeFile(saved).substr(0, 1020);
  PaintStroke(model);  // the work is unsaved again
  Settle();
  const Picture before = Shot();

  auto opens = [&] {
    const std::string log = Log();
    int n = 0;
    for (size_t at = 0; (at = log.find("Dialog answered: open file", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  const int opened = opens();  // the import's
  Key("ctrl+o");
  ASSERT_TRUE(Eventually([&] { return Log().find("\" -> \"No\"") != std::string::npos; }, 20000ms)) << Log();
  Settle();
  EXPECT_EQ(opens(), opened) << "No opens nothing";

  Key("ctrl+o");
  ASSERT_TRUE(Eventually([&] { return Log().find("could not be opened") != std::string::npos; }, 30000ms)) << Log();
  const std::string log = Log();
  const size_t line = log.find("could not be opened");
  const std::string refusal = log.substr(log.rfind('\n', line) + 1, log.find('\n', line) - log.rfind('\n', line));
  EXPECT_NE(refusal.find("cut.mvn"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("at byte "), std::string::npos) << refusal;
  Settle();
  const Box differs = Changed(before, Shot(), model.x0, model.y0, model.x1, model.y1, 2, true);
  EXPECT_TRUE(differs.empty()) << differs.count << " pixels of the open work changed";
  EXPECT_EQ(Quit(), 0) << Log();
  EXPECT_NE(Log().find("modal dialog \"Quit\" -> \"Yes\""), std::string::npos) << "the open work is still unsaved";
}

}  // namespace
