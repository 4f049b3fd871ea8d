// The real program on an X server of its own, for the end-to-end tests: a copy of the data folder, the
// program's dialogs answered from a file (MORVANE_DIALOG_ANSWERS), input through xdotool (XTEST) and the
// window read back with ImageMagick's import. Tests skip when Xvfb, xdotool or import is missing.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "platform/win/Process.h"
#include "support/TestSupport.h"
#include "support/XSession.h"

namespace milestone {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Picture;
using testing_support::ReadWholeFile;

// The default main colour of the options, as the screen shows it lit: green well above red and blue.
inline bool LooksMainColour(uint32_t rgb) {
  const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
  return g > r + 40 && g > b + 40;
}

inline bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

// A flat square of 8 x 8 quads with texture coordinates, written as other programs write mesh files: y up,
// its corners counter-clockwise seen from its front, which faces up (+y). The import turns the file's up into
// the model's +Z, towards the default camera, and its faces into the model's clockwise ones.
inline std::string PlaneObj() {
  std::ostringstream out;
  const int n = 8;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) out << "v " << (i - n / 2) * 0.25 << " 0 " << (j - n / 2) * 0.25 << "\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) out << "vt " << double(i) / n << " " << double(j) / n << "\n";
  out << "vn 0 1 0\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
      out << "f " << a << "/" << a << "/1 " << d << "/" << d << "/1 " << c << "/" << c << "/1 " << b << "/" << b
          << "/1\n";
    }
  return out.str();
}

class ProgramSession : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!platform::IsOnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(fs::exists(MORVANE_EXECUTABLE)) << MORVANE_EXECUTABLE << " has not been built";
    fs::copy(fs::path(MORVANE_SOURCE_DIR) / "data", data_, fs::copy_options::recursive);
    PrepareData();
    server_ = std::make_unique<testing_support::OwnXServer>(dir_ / "xvfb.txt", screen_);
    ASSERT_FALSE(server_->display().empty()) << ReadWholeFile(dir_ / "xvfb.txt");
  }
  // What the painting checks add to the copied data folder: the plane to import, and options that keep
  // the pictures comparable. A fixture that checks the program as shipped keeps the copy as it is.
  virtual void PrepareData() {
    std::ofstream(dir_ / "plane.obj") << PlaneObj();
    // Without the ground grid: the plane lies where the grid does, and which of the two wins a pixel there
    // changes from run to run. And a colour stroke without relief: relief turns the sample normals, which a
    // stroke refreshes on the faces it touches and a load on every face, so the two views could differ by
    // its shading where it crosses a face's border. The options keep every other value.
    std::ofstream(data_ / "Options.xml")
        << "<AppOptions>\n <ShowGrid>false</ShowGrid>\n <EnableChannels[0]>false</EnableChannels[0]>\n</AppOptions>\n";
  }
  void TearDown() override {
    if (morvane_ > 0) testing_support::WaitFor(morvane_, 0ms);
    // A program that crashed where the test did not expect it: its report tells where (the test's folder
    // goes with the test).
    if (HasFailure() && fs::exists(data_ / "crash.txt"))
      std::cerr << "The program's crash report:\n" << ReadWholeFile(data_ / "crash.txt") << "\n";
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
    ASSERT_TRUE(Eventually([&] { return !(window_ = FindWindow(title_)).empty(); }))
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
    void Add(int x, int y) {
      ++count;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  };
  // With `even`, only the pixels where a is even are compared: the colours of an edge depend on where
  // the texture sampling falls, and those of a soft stroke edge on the order its faces were drawn in.
  static Box Changed(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1, int tolerance = 2,
                     bool even = false) {
    Box box;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (even ? Even(a, x, y) && !Near(a.At(x, y), b.At(x, y), tolerance)
                 : !Near(a.At(x, y), b.At(x, y), tolerance))
          box.Add(x, y);
    return box;
  }

  // The box of the view's pixels lit near white: the imported model under the default light. White
  // labels (the options bar's second row on a narrow screen, a panel's texts) are lit too, but each glyph
  // is a small patch of its own: only the patches of at least an eighth of the largest one count, so the
  // box is the model's and a text beside it neither widens the box nor moves its middle.
  static Box LitModel(const Picture& p) {
    const int left = 60, top = 60, w = p.width - 240 - left, h = p.height - 60 - top;
    if (w <= 0 || h <= 0) return {};
    auto lit = [&](int i) {
      const uint32_t c = p.At(left + i % w, top + i / w);
      return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 200;
    };
    // Patches of side-by-side lit pixels, each filled from its first pixel.
    std::vector<int> patchOf(size_t(w) * size_t(h), -1);
    std::vector<Box> patches;
    std::vector<int> front;
    for (int start = 0; start < w * h; ++start) {
      if (patchOf[size_t(start)] >= 0 || !lit(start)) continue;
      Box patch;
      patchOf[size_t(start)] = int(patches.size());
      front.assign(1, start);
      while (!front.empty()) {
        const int i = front.back();
        front.pop_back();
        const int x = i % w, y = i / w;
        patch.Add(left + x, top + y);
        for (const int n : {x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1, y > 0 ? i - w : -1, y + 1 < h ? i + w : -1})
          if (n >= 0 && patchOf[size_t(n)] < 0 && lit(n)) {
            patchOf[size_t(n)] = int(patches.size());
            front.push_back(n);
          }
      }
      patches.push_back(patch);
    }
    int largest = 0;
    for (const Box& patch : patches) largest = std::max(largest, patch.count);
    Box model;
    for (const Box& patch : patches)
      if (patch.count * 8 >= largest) {
        model.x0 = std::min(model.x0, patch.x0), model.y0 = std::min(model.y0, patch.y0);
        model.x1 = std::max(model.x1, patch.x1), model.y1 = std::max(model.y1, patch.y1);
        model.count += patch.count;
      }
    return model;
  }
  static bool ModelIn(const Picture& shot, Box* box = nullptr) {
    const Box model = LitModel(shot);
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
    const size_t steps = UndoSteps();
    Drag(cx - half, cy, cx + half, cy);
    MoveTo(8, model.y1 + 20);
    WaitForStrokeEnd(steps);
  }
  // The undo steps on disk: the program writes one as a stroke ends, in the frame after the release, and
  // from then on its work counts as unsaved (a quit asks, a crash or a lost window keeps a copy).
  size_t UndoSteps() const {
    std::error_code error;
    size_t n = 0;
    for (fs::directory_iterator i(data_ / "Undo", error), end; !error && i != end; i.increment(error))
      n += i->is_regular_file();
    return n;
  }
  // Waits until the stroke painted after `steps` undo steps has ended: a loaded machine's program can be
  // many frames behind the input sent to it.
  void WaitForStrokeEnd(size_t steps) {
    EXPECT_TRUE(Eventually([&] { return UndoSteps() > steps; }, 120000ms)) << "the stroke ends\n" << Log();
  }
  bool Running() {
    int status = 0;
    return morvane_ > 0 && ::waitpid(morvane_, &status, WNOHANG) == 0;
  }
  // Ends the run through Alt+F4, whose question the answer file answers; the exit code (-1 when the program
  // is still running after a minute: a loaded machine running a sanitizer build can take many seconds).
  int Quit() {
    X({"xdotool", "key", "alt+F4"});
    const int code = testing_support::WaitFor(morvane_, 60000ms);
    morvane_ = -1;
    return code;
  }
  fs::path UserData(const char* name) const { return data_ / "UserData" / name; }

  // Ctrl+Shift+O with the answers "plane.obj", "Ok" first in the answer file: waits until the plane shows
  // lit near white and the bar holds the menus of a loaded model; the plane's box on the screen.
  Box ImportPlane(const Picture& before) {
    EXPECT_EQ(X({"xdotool", "key", "ctrl+shift+o"}), 0);
    Box model;
    auto shown = [&] {
      const Picture now = Shot();
      if (now.width == 0) return false;
      return ModelIn(now, &model) && Changed(before, now, now.width / 4, 0, now.width / 2, 24, 8).count > 50;
    };
    EXPECT_TRUE(Eventually(shown, 120000ms)) << "the model shows\n" << Log();
    Settle();
    return model;
  }

  // A picture of the window once two looks a moment apart agree within the area (a frame of the full-size
  // model can take longer than a settle on a loaded machine).
  Picture SteadyShot(const Box& area) {
    Picture picture = Shot();
    for (int look = 0; look < 40; ++look) {
      std::this_thread::sleep_for(700ms);
      Picture again = Shot();
      const bool steady = Changed(picture, again, area.x0, area.y0, area.x1, area.y1, 0).empty();
      picture = std::move(again);
      if (steady) break;
    }
    return picture;
  }

  // The X server's screen, set by a fixture's constructor when it needs more room than the default.
  std::string screen_ = "1024x768x24";
  std::string title_ = "Morvane 1\\.0";  // the program's window, as xdotool's pattern
  testing_support::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
  fs::path data_ = dir_ / "data";
  std::unique_ptr<testing_support::OwnXServer> server_;
  pid_t morvane_ = -1;
  std::string window_;
};

}  // namespace milestone
