// The painting application end to end: the real program on an X server of its own, on a copy of the data
// folder, its dialogs answered from a file (MORVANE_DIALOG_ANSWERS), driven with xdotool and read back with
// ImageMagick's import. One run imports an OBJ written here, paints a stroke with the standard pen and
// saves the document; a second run opens that document, shows the same picture and ends from FILE -> EXIT.
// Skipped when Xvfb, xdotool or import is missing.
#include <gtest/gtest.h>

#include <signal.h>

#include "app/milestone/ProgramSession.h"
#include "model/ModelRecords.h"
#include "model/PolyMesh.h"

namespace {

using namespace milestone;

class PaintingMilestone : public ProgramSession {
 protected:
  // A list that hangs from the bar, found as the rows of `shot` that differ from `reference` within x0..x1,
  // from the row `top` down to the first row that does not. What differs further down is no part of it: on a
  // loaded machine the reference can still show a hover look from where the pointer was, the program not
  // having drawn its next frame between the two looks that found it steady, and the bounding box of every
  // change would then reach down to that look.
  static Box ListBelowTheBar(const Picture& reference, const Picture& shot, int x0, int x1, int top, int bottom) {
    Box list;
    if (std::min(reference.width, shot.width) < x1 || std::min(reference.height, shot.height) < bottom) return list;
    for (int y = top; y < bottom; ++y) {
      int changed = 0;
      for (int x = x0; x < x1; ++x)
        if (!Near(reference.At(x, y), shot.At(x, y), 2)) {
          list.Add(x, y);
          ++changed;
        }
      if (changed == 0) break;
    }
    return list;
  }

  // The next start offers the crash recovery copy, which opens ("Open it") and shows the recovered work;
  // that work is unsaved, so Alt+F4 asks ("Yes") before the program ends with code 0.
  void OpenTheCrashRecoveryCopyAtTheNextStart() {
    Start({"Open it", "Yes"});
    ASSERT_TRUE(Eventually(
        [&] { return Log().find("Recovery copy opened: UserData\\crash_recovery.mvn") != std::string::npos; },
        120000ms))
        << Log();
    EXPECT_TRUE(Eventually([&] { return ModelIn(Shot()); }, 120000ms)) << "the recovered work shows";
    EXPECT_EQ(Quit(), 0) << Log();
  }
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
  // The reference the list is found against: the view once it no longer changes above the bottom lines (a
  // hover look or a tooltip from where the pointer was can last past a settle on a loaded machine).
  const Picture empty = SteadyShot(Box{0, 40, w / 2, h - 100});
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
  EXPECT_TRUE(Eventually([&] { return (list = ListBelowTheBar(empty, Shot(), 0, w / 2, 40, h - 100)).count > 2000; },
                         10000ms))
      << "FILE opens a list under the bar";
  // Without a model the list holds only the items that need none.
  EXPECT_LT(list.y1 - list.y0, h / 2) << "the no-model list is short";
  // The list closes once the pointer has left it.
  MoveTo((list.x0 + list.x1) / 2, (list.y0 + list.y1) / 2);
  MoveTo(restX, restY);
  EXPECT_TRUE(
      Eventually([&] { return Changed(empty, Shot(), list.x0, list.y0, list.x1 + 1, list.y1 + 1).count < 200; }, 5000ms))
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
    model = LitModel(imported);
    return model.count > w * h / 20 && Changed(empty, imported, w / 4, 0, w / 2, 24, 8).count > 50;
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
  const size_t steps = UndoSteps();
  Drag(cx - half, cy, cx + half, cy);
  // The pointer leaves the model, taking the pen cursor with it.
  MoveTo(restX, restY);
  WaitForStrokeEnd(steps);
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
  ASSERT_EQ(testing_support::WaitFor(morvane_, 60000ms), 0) << Log();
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
  ASSERT_TRUE(Eventually(
      [&] { return (items = ListBelowTheBar(closedMenu, Shot(), 0, w / 2, 30, h - 100)).count > 2000; }, 10000ms));
  Click(items.x0 + 24, items.y1 - 8);
  EXPECT_EQ(testing_support::WaitFor(morvane_, 60000ms), 0) << Log();
  morvane_ = -1;
  EXPECT_NE(Log().find("Logger session end"), std::string::npos) << Log();
  // Nothing on the way was logged as an error, the ending's release of the device objects included.
  EXPECT_EQ(Log().find("| Error"), std::string::npos) << Log();
}

// Files that cannot be imported, a broken FBX and an empty OBJ, are told in a plain message each (answered
// OK), never in the mesh library's log window, and the program goes on: the next import paints.
TEST_F(PaintingMilestone, BrokenFilesAreToldAndPaintingGoesOn) {
  std::ofstream(dir_ / "broken.fbx") << "; FBX 7.4.0 project file\nObjects:  {\n\tGeometry: 1, \"Geometry::A\", "
                                        "\"Mesh\" {\n\t\tVertices: *9 {\n\t\t\ta: 0,0,";
  std::ofstream(dir_ / "empty.obj") << "";
  // The last answer quits without saving the stroke.
  Start({(dir_ / "broken.fbx").string(), "OK", (dir_ / "empty.obj").string(), "OK", (dir_ / "plane.obj").string(),
         "Ok", "Yes"});
  const Picture first = Shot();
  ASSERT_GT(first.width, 0);
  const int w = first.width, h = first.height;
  MoveTo(w / 3, h - 120);
  Settle();
  auto told = [&](size_t times) {
    size_t n = 0;
    const std::string log = Log();
    for (size_t at = 0; (at = log.find("Dialog answered: message box \"Import mesh\"", at)) != std::string::npos; ++at)
      ++n;
    return n >= times;
  };
  for (size_t times : {1u, 2u}) {
    Key("ctrl+shift+o");
    ASSERT_TRUE(Eventually([&] { return told(times); }, 30000ms)) << Log();
    EXPECT_TRUE(FindWindow("Comms Runtime Library.*").empty()) << "no log window";
  }
  EXPECT_NE(Log().find("Can't read file"), std::string::npos) << "the log keeps the reader's words\n" << Log();
  EXPECT_NE(Log().find("is empty"), std::string::npos) << Log();

  // The program goes on: the plane imports and a stroke paints it.
  Key("ctrl+shift+o");
  Box model;
  ASSERT_TRUE(Eventually([&] { return (model = LitModel(Shot())).count > w * h / 20; }, 120000ms)) << Log();
  Settle();
  const int cx = (model.x0 + model.x1) / 2, cy = (model.y0 + model.y1) / 2;
  const int half = std::max(8, (model.x1 - model.x0) / 4);
  MoveTo(cx - half, cy);
  ASSERT_EQ(X({"xdotool", "click", "--repeat", "24", "--delay", "150", "4"}), 0);
  Settle();
  Drag(cx - half, cy, cx + half, cy);
  MoveTo(w / 3, h - 120);
  int along = 0;
  EXPECT_TRUE(Eventually(
      [&] {
        const Picture painted = Shot();
        along = 0;
        for (int x = cx - half + 4; x <= cx + half - 4; ++x) along += LooksMainColour(painted.At(x, cy));
        return along > (2 * half - 8) * 3 / 4;
      },
      30000ms))
      << along << " pixels of the path show the main colour";
  Key("alt+F4");
  EXPECT_EQ(testing_support::WaitFor(morvane_, 60000ms), 0) << Log();
  morvane_ = -1;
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
  testing_support::WaitFor(morvane_, 60000ms);
  morvane_ = -1;

  Start({"Open it", "Yes"});
  // Opening the copy rebuilds the model's layers, as long as the import's first showing on a slow build.
  ASSERT_TRUE(Eventually(
      [&] { return Log().find("Recovery copy opened: UserData\\autosave.mvn") != std::string::npos; }, 120000ms))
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
  ASSERT_TRUE(fs::exists(UserData("crash_recovery.mvn")))
      << "the crash copy is written\n" << Log() << ReadWholeFile(data_ / "crash.txt");
  EXPECT_TRUE(fs::exists(UserData("crash_recovery.mvn.source")));
  EXPECT_LE(fs::last_write_time(UserData("crash_recovery.mvn")), fs::last_write_time(data_ / "crash.txt"))
      << "the copy was written before the report";

  OpenTheCrashRecoveryCopyAtTheNextStart();
}

// Another client destroys the window over painted work (a window manager's kill): the window cannot stay
// and nobody may be there to answer the quit question, so the program ends with code 0 without it, the work
// kept in the recovery copy, which the next start offers.
TEST_F(PaintingMilestone, WindowDestroyedOverUnsavedWorkKeepsItForTheNextStart) {
  Start({(dir_ / "plane.obj").string(), "Ok"});
  Box model;
  ImportAndPaint(&model);
  ASSERT_EQ(X({"xdotool", "windowclose", window_}), 0);
  EXPECT_EQ(testing_support::WaitFor(morvane_, 60000ms), 0) << Log();
  morvane_ = -1;
  const std::string log = Log();
  EXPECT_NE(log.find("Logger session end"), std::string::npos) << "the program ended the normal way\n" << log;
  EXPECT_EQ(log.find("modal dialog \"Quit\""), std::string::npos) << "no question\n" << log;
  ASSERT_TRUE(fs::exists(UserData("crash_recovery.mvn"))) << log;
  EXPECT_TRUE(fs::exists(UserData("crash_recovery.mvn.source")));

  OpenTheCrashRecoveryCopyAtTheNextStart();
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
