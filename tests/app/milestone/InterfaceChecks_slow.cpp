// The painting application as a user sees it, end to end: the real program on an X server of its own, on a
// copy of the data folder, driven with xdotool and read back with ImageMagick's import.
//   - Start-up writes nothing to the standard output, draws the frame-rate counter where no menu title
//     is and the hint line whole above the statistics line, and leaves the shipped text table as it was.
//   - With a model, the keypad's top view (7) shows the model, and so does the choice "Back" after it; the
//     wireframe (4) draws the polygons' sides over it; a stroke of the freeze tool shows as a darker band.
//   - The colour picker kept below the column in the whole screen shows whole in a smaller window.
//   - No label is cut short anywhere a user walks on a common desktop's screen.
//   - Escape over an open menu list closes the list, and Escape in a dialog opened from a menu closes the
//     dialog; each does nothing more: no editor menu shows and the menu is not left drawn behind. A press on
//     the Layers or the Tools title opens its panel.
// Skipped when Xvfb, xdotool or import is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/milestone/ProgramSession.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Picture;
using testing_support::ReadWholeFile;

// A flat square facing up, written as mesh files are (y up, its corners counter-clockwise seen from above);
// the import turns it into the model's +Z, towards a top view.
std::string UpFacingSquare() {
  return "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 1 0\n"
         "f 1/1/1 4/4/1 3/3/1 2/2/1\n";
}

// The model, lit near white (the sample-model pictures and the panels are darker).
bool Bright(uint32_t c) { return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 200; }
bool White(uint32_t c) { return (c >> 16 & 0xFF) > 230 && (c >> 8 & 0xFF) > 230 && (c & 0xFF) > 230; }
// A mid grey: the lit model where it is frozen.
bool Grey(uint32_t c) {
  const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
  return r > 60 && r < 200 && std::abs(r - g) < 16 && std::abs(r - b) < 16;
}
bool Yellow(uint32_t c) { return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) < 80; }
// The white model under a faint yellow line: red and green high, blue well below them.
bool YellowTinted(uint32_t c) {
  const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
  return r > 200 && g > 200 && b < std::min(r, g) - 40;
}

int Count(const Picture& p, int x0, int y0, int x1, int y1, bool (*test)(uint32_t)) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) n += test(p.At(x, y));
  return n;
}

class InterfaceChecks : public milestone::ProgramSession {
 protected:
  InterfaceChecks() { screen_ = "1280x1024x24"; }
  void SetUp() override {
    ProgramSession::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::ofstream(dir_ / "square.obj") << UpFacingSquare();
  }

  void Key(const std::string& key) {
    ASSERT_EQ(X({"xdotool", "key", key}), 0);
    std::this_thread::sleep_for(800ms);
  }
  void Rest() {
    ASSERT_EQ(X({"xdotool", "mousemove", "--window", window_, "400", "900"}), 0);
    std::this_thread::sleep_for(800ms);
  }
  // The bright pixels of the model in the middle of the view (away from the bars and the column).
  int ModelPixels(const Picture& p) { return Count(p, 80, 80, p.width - 360, p.height - 80, &Bright); }
};

TEST_F(InterfaceChecks, StartUpKeepsToItsWindowAndTheKeypadViewsShowTheModel) {
  const std::string shippedTexts = ReadWholeFile(data_ / "text.xml");
  Start({(dir_ / "square.obj").string(), "Ok"});
  Rest();
  const Picture start = Shot();
  ASSERT_GT(start.width, 0);
  // The frame-rate counter (yellow) is drawn, and not over the menu bar's titles.
  EXPECT_EQ(Count(start, 0, 0, start.width / 2, 24, &Yellow), 0) << "nothing yellow over the menu titles";
  EXPECT_GT(Count(start, 0, 0, start.width, start.height, &Yellow), 10) << "the frame-rate counter is drawn";
  // The hint line (white on blue) sits whole above the statistics line (the bottom 16 rows): the lower
  // half of its letters shows too.
  EXPECT_GT(Count(start, 0, start.height - 22, start.width / 2, start.height - 16, &White), 20)
      << "the foot of the hint line's letters";

  // The model: imported through the dialog answers, shown in the view.
  Key("ctrl+shift+o");
  ASSERT_TRUE(Eventually([&] { return Log().find("Dialog answered: modal dialog") != std::string::npos; })) << Log();
  Rest();
  ASSERT_TRUE(Eventually([&] { return ModelPixels(Shot()) > 20000; }, 120000ms)) << "the model shows\n" << Log();

  // The top view (keypad 7) and then "back" (keypad 1 turns to the bottom, where the square shows its back,
  // which is not drawn): the top view shows the square face-on, larger than the slanted start view.
  const int slanted = ModelPixels(Shot());
  Key("KP_7");
  Rest();
  const int top = ModelPixels(Shot());
  EXPECT_GT(top, slanted) << "the top view looks at the model";
  Key("KP_1");
  Key("KP_7");
  Rest();
  EXPECT_NEAR(ModelPixels(Shot()), top, top / 20) << "back to the top view, the model in the same place";

  // The wireframe (4) draws the polygons' sides in yellow over the model, and 4 again takes them away.
  auto sides = [&] { const Picture p = Shot(); return Count(p, 80, 80, p.width - 360, p.height - 80, &YellowTinted); };
  EXPECT_LT(sides(), 50) << "no sides drawn at first";
  Key("4");
  Rest();
  EXPECT_GT(sides(), 500) << "the wireframe shows the sides over the model";
  Key("4");
  Rest();
  EXPECT_LT(sides(), 50) << "and is taken away again";

  ASSERT_EQ(X({"xdotool", "key", "--window", window_, "alt+F4"}), 0);
  ASSERT_EQ(testing_support::WaitFor(morvane_, 60000ms), 0) << Log();
  morvane_ = -1;
  EXPECT_EQ(ReadWholeFile(dir_ / "morvane.txt").find("1111"), std::string::npos)
      << "the standard output holds no registration marks:\n"
      << ReadWholeFile(dir_ / "morvane.txt");
  EXPECT_EQ(ReadWholeFile(data_ / "text.xml"), shippedTexts) << "the shipped text table is not written";
}

// A stroke of the freeze tool (the twelfth tool button) across the middle of the model leaves a band that
// draws darker than the model beside it: the user sees what is frozen. (The lit views made every stored
// normal unit length again, and frozen texels looked free.)
// A strongly coloured pixel: the colour picker's field, the palette's swatches, the colour swatch.
bool Colourful(uint32_t c) {
  const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
  return std::max({r, g, b}) - std::min({r, g, b}) > 120;
}

// The longest run of side-by-side strongly coloured pixels along a row of the window's lower third: the
// width of the colour picker's field as far as it shows (the sample models' window covers the middle).
int WidestColourRow(const Picture& p) {
  int widest = 0;
  for (int y = p.height * 2 / 3; y < p.height; ++y)
    for (int x = 0, run = 0; x < p.width; ++x) {
      run = Colourful(p.At(x, y)) ? run + 1 : 0;
      widest = std::max(widest, run);
    }
  return widest;
}

// The colour picker keeps its place below the column's swatches in the whole screen; started again in a
// smaller window, where there is no room below them, it comes back whole beside the column and not under
// its cells: its field shows as wide as before.
TEST_F(InterfaceChecks, ThePickerOfALargerWindowShowsWholeInASmallerOne) {
  Start({});
  const Picture large = Shot();
  ASSERT_EQ(large.width, 1280);
  const int field = WidestColourRow(large);
  EXPECT_GT(field, 150) << "the picker's field in the whole screen";
  EXPECT_EQ(Quit(), 0) << Log();
  ASSERT_NE(ReadWholeFile(data_ / "Options.xml").find("COLOR_PICKER"), std::string::npos) << "its place is kept";

  std::ofstream(data_ / "window.txt") << "0 0 900 700\n";
  Start({});
  const Picture small = Shot();
  ASSERT_EQ(small.width, 900);
  EXPECT_GE(WidestColourRow(small), field - 4) << "the picker's field shows whole";
}

TEST_F(InterfaceChecks, AFreezeStrokeDrawsTheFrozenBandDarker) {
  Start({(dir_ / "square.obj").string(), "Ok", "Yes"});  // the last answer quits without saving
  Rest();
  Key("ctrl+shift+o");
  ASSERT_TRUE(Eventually([&] { return ModelPixels(Shot()) > 20000; }, 120000ms)) << "the model shows\n" << Log();
  Rest();
  const Picture before = Shot();
  int left = before.width, right = 0, top = before.height, bottom = 0;
  for (int y = 80; y < before.height - 80; ++y)
    for (int x = 80; x < before.width - 360; ++x)
      if (Bright(before.At(x, y))) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_LT(left + 100, right);
  const int row = (top + bottom) / 2, from = left + (right - left) / 4, to = right - (right - left) / 4;
  ASSERT_LT(Count(before, from + 10, row - 2, to - 10, row + 3, &Grey), 20) << "no grey band before the stroke";
  Click(20, 48 + 40 * 12 + 20);
  Drag(from, row, to, row);
  Rest();
  const Picture frozen = Shot();
  EXPECT_GT(Count(frozen, from + 10, row - 2, to - 10, row + 3, &Grey), (to - from) * 2)
      << "the frozen band is drawn darker";
  EXPECT_LT(Count(frozen, from + 10, row - 40, to - 10, row - 35, &Grey), 20) << "the model beside it is not";
  ASSERT_EQ(X({"xdotool", "key", "--window", window_, "alt+F4"}), 0);
  EXPECT_EQ(testing_support::WaitFor(morvane_, 60000ms), 0) << Log();
  morvane_ = -1;
}

// A menu list closed with Escape, the panels of the Layers and Tools titles, then a dialog opened from a menu
// item, closed with Escape.
class DialogFromMenu : public milestone::ProgramSession {
 protected:
  // The pixels that differ between two pictures, leaving out the hint and statistics lines at the foot and
  // the frame-rate counter (yellow), which change on their own.
  static int Differing(const Picture& a, const Picture& b) {
    int n = 0;
    for (int y = 0; y < std::min(a.height, b.height) - 30; ++y)
      for (int x = 0; x < std::min(a.width, b.width); ++x)
        n += !Yellow(a.At(x, y)) && !Yellow(b.At(x, y)) && !milestone::Near(a.At(x, y), b.At(x, y), 24);
    return n;
  }
  static int DifferingIn(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
    return Changed(a, b, x0, y0, x1, y1, 24).count;
  }
};

TEST_F(DialogFromMenu, EscapeClosesTheListOrTheDialogAndNothingElse) {
  // The import's file and options, then a line that names no button of the resize dialog (which is then
  // left to the user, as without an answer file), then the exit question's answer.
  Start({(dir_ / "plane.obj").string(), "Ok", "to the user", "Yes"});
  const Picture start = Shot();
  ASSERT_GT(start.width, 0);
  ImportPlane(start);
  // The pointer rests on the backdrop, away from the model (its pen footprint) and from every widget.
  MoveTo(100, 700);
  const Picture before = SteadyShot(Box{0, 0, start.width, start.height - 30});

  // Escape over an open menu list closes the list and does nothing more: no editor menu shows (it would lie
  // over the list's place). The pointer stays on the menu's title, which keeps the list open until then.
  Click(83, 11);
  ASSERT_TRUE(Eventually([&] { return DifferingIn(before, Shot(), 45, 28, 425, 195) > 5000; }))
      << "the Commands menu opens";
  Key("Escape");
  ASSERT_TRUE(Eventually([&] { return DifferingIn(before, Shot(), 0, 28, 425, 320) < 500; }))
      << "Escape closes the list, and no editor menu shows";
  MoveTo(100, 700);

  // A press on the "Layers" title opens the layers panel under it, and the "Tools" title the tools'
  // pictures; each closes once the pointer has left it.
  for (const int title : {296, 374}) {
    Click(title, 11);
    ASSERT_TRUE(Eventually([&] { return DifferingIn(before, Shot(), title - 20, 28, title + 100, 100) > 1500; }))
        << "the panel of the title at " << title << " opens";
    MoveTo(100, 700);
    ASSERT_TRUE(Eventually([&] { return DifferingIn(before, Shot(), title - 20, 28, title + 100, 100) < 300; }))
        << "and closes";
  }

  // "Commands", then its item "Resize textures..." (the seventh), which opens the resize dialog.
  Click(83, 11);
  ASSERT_TRUE(Eventually([&] { return DifferingIn(before, Shot(), 45, 28, 425, 195) > 5000; }))
      << "the Commands menu opens";
  Click(120, 150);
  const int middle = start.height / 2;
  ASSERT_TRUE(Eventually([&] {
    const Picture now = Shot();
    return DifferingIn(before, now, 250, middle - 40, 770, middle + 40) > 10000 &&
           DifferingIn(before, now, 45, 28, 240, 195) < 500;
  })) << "the dialog shows, the menu that opened it closed";

  MoveTo(100, 700);
  Key("Escape");
  ASSERT_TRUE(Eventually([&] { return Differing(before, Shot()) < 300; }))
      << "the dialog closes, no editor menu shows and no menu is left drawn";
  EXPECT_LT(Differing(before, SteadyShot(Box{0, 0, start.width, start.height - 30})), 300)
      << "and nothing shows a moment later";
  EXPECT_EQ(Quit(), 0) << Log();
}

// The labels a user reads, whole: the widgets log the first cut of every text they had to shorten to fit
// ("Text cut to fit: ..."); a walk through the tools' option bars, the panels, the layers window, the menus
// and the dialogs the menus open, on the screens of common desktops, leaves no such line.
struct Screen {
  const char* size;
  int stripTop;  // where the tool strip starts: below the two bars, or three when the options take two rows
  int stripEnd;  // the last icons of the strip end above this
};

class EveryLabelWhole : public milestone::ProgramSession, public ::testing::WithParamInterface<Screen> {
 protected:
  EveryLabelWhole() { screen_ = GetParam().size; }

  std::string CutTexts() {
    std::istringstream log(Log());
    std::string line, cut;
    while (std::getline(log, line))
      if (line.find("Text cut to fit: ") != std::string::npos) cut += line.substr(line.find("Text cut")) + "\n";
    return cut;
  }
  // The middle third of the window, where the dialogs show, differs from the picture by this many pixels.
  int MiddleChanged(const Picture& before) {
    const Picture now = Shot();
    if (now.width == 0) return 0;
    return Changed(before, now, now.width / 4, now.height / 3, now.width * 3 / 4, now.height * 2 / 3, 24).count;
  }
  void Rest(const Picture& screen) { MoveTo(100, screen.height - 70); }
  // Opens a dialog through a menu item, waits until it shows (drawn, so its labels are laid out), and
  // closes it with Escape.
  void OpenAndClose(int menuX, int itemX, int itemY, const char* dialog) {
    Rest(start_);
    const Picture before = Shot();
    Click(menuX, 11);
    Click(itemX, itemY);
    Rest(start_);
    EXPECT_TRUE(Eventually([&] { return MiddleChanged(before) > 5000; })) << dialog << " shows";
    Key("Escape");
    EXPECT_TRUE(Eventually([&] { return MiddleChanged(before) < 500; })) << dialog << " closes";
  }
  Picture start_;
};

TEST_P(EveryLabelWhole, TheToolBarsPanelsMenusAndDialogsShowTheirLabelsWhole) {
  // The answer file gives the import's file; its other lines name no button, so the dialogs wait for the
  // user as without one (the import options, then the options, about and resize dialogs), and the last
  // answers the exit question.
  const std::string user = "left to the user";
  Start({(dir_ / "plane.obj").string(), user, user, user, user, "Yes"});
  start_ = Shot();
  ASSERT_GT(start_.width, 0);
  EXPECT_EQ(CutTexts(), "") << "at the start";
  // The import options dialog, drawn, then its Ok (Enter).
  ASSERT_EQ(X({"xdotool", "key", "ctrl+shift+o"}), 0);
  ASSERT_TRUE(Eventually([&] { return MiddleChanged(start_) > 5000; })) << "the import options show\n" << Log();
  Key("Return");
  ASSERT_TRUE(Eventually([&] { return ModelIn(Shot()); }, 120000ms)) << "the model shows\n" << Log();
  Settle();
  EXPECT_EQ(CutTexts(), "") << "in the import options";

  // Every tool of the strip, each with its own option bar (the strip's icons are 34 pixels apart).
  for (int y = GetParam().stripTop + 17; y < GetParam().stripEnd; y += 34) Click(17, y);
  // The panels of the column's selector cells (pens, strips, materials, depth, colour, specular), each
  // opened and closed by its cell.
  for (int y = 100; y <= 500; y += 80) {
    Click(start_.width - 54, y);
    Click(start_.width - 54, y);
  }
  EXPECT_EQ(CutTexts(), "") << "in the tools' option bars";
  // The layers panel, opened by its title, and the current layer's settings, opened by their bar (the
  // panel's second row, below the blend mode; the panel opens under the title on every screen).
  Click(296, 11);
  MoveTo(350, 68);
  Settle();
  const Picture folded = Shot();
  Click(350, 68);
  EXPECT_TRUE(Eventually([&] {
    const Picture now = Shot();
    return now.width > 0 && Changed(folded, now, 280, 90, 460, 240, 24).count > 2000;
  })) << "the layer's settings show";
  Rest(start_);
  Settle();
  EXPECT_EQ(CutTexts(), "") << "in the layers panel's settings";
  Key("l");
  EXPECT_EQ(CutTexts(), "") << "in the layers window";
  // The menus of a loaded model, each opened and closed by its title.
  for (int x : {16, 84, 156, 224, 296, 374, 444, 510}) {
    Click(x, 11);
    Click(x, 11);
  }
  EXPECT_EQ(CutTexts(), "") << "in the menus";
  // The dialogs that change nothing until answered: View > Options..., Help > About, Commands > Resize
  // textures... (the menus' items lie at the same places on every screen).
  OpenAndClose(156, 185, 352, "the options");
  OpenAndClose(510, 527, 93, "about");
  OpenAndClose(84, 120, 150, "the resize dialog");
  EXPECT_EQ(CutTexts(), "") << "in the dialogs";
  EXPECT_EQ(Quit(), 0) << Log();
}

// A wide desktop, and the smallest common one, where the options bar takes a second row.
INSTANTIATE_TEST_SUITE_P(Screens, EveryLabelWhole,
                         ::testing::Values(Screen{"1600x1000x24", 48, 840}, Screen{"1024x768x24", 72, 700}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                           return std::string(info.param.size).substr(0, std::string(info.param.size).rfind('x'));
                         });

}  // namespace
