// The link to the image editor, against a stand-in editor script: how the editor is started (one argument,
// no shell), the editor question, the 300 ms polling gate and the replacement of links, and the read-back
// of layers through a connector, good files and bad ones.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LayerExchangeFixtures.h"
#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"
#include "export/EditorLink.h"
#include "export/ExchangeFile.h"
#include "export/FaceSampling.h"
#include "export/LayerImages.h"
#include "imagefiles/psd_Image.h"
#include "platform/win/CommonDialog.h"
#include "platform/win/Dialog.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace exchange_test;

namespace {

const std::string kStandIn = std::string(MORVANE_TESTS_DIR) + "/export/fake_image_editor.sh";

// The link's outside world, driven by the test.
DWORD FakeNow = 1000;
// The link services are plain function pointers and cannot capture a fixture, so their state lives
// in these globals, which SetUp puts back before each test.
std::string Root;
int TimeQueries = 0;
std::string Chosen;
int Choices = 0;
DWORD Now() { return FakeNow; }
const char* RootOf() { return Root.c_str(); }
// Counts, then asks the platform for the real time; a count that stays put proves that the polling
// gate closed before the disk was touched.
bool CountedFileTime(const char* path, FILETIME* t) {
  ++TimeQueries;
  return platform::GetFileLastWriteTime(path, t);
}
// Returning false stands for a cancelled dialog. A path as long as the buffer is refused too,
// because strcpy also writes the terminating zero.
bool Choose(char* path, int size) {
  ++Choices;
  if (Chosen.empty() || int(Chosen.size()) >= size) return false;
  std::strcpy(path, Chosen.c_str());
  return true;
}

// Records the modal dialogs ("text|buttons") and answers from a list (then 2, Cancel).
class AnsweringShell : public OptionsShell {
 public:
  // An answer is the number of the button counted from 1, so with "Ok,Cancel" 1 is Ok. A dialog
  // the test did not plan for gets 2 and still shows up in `shown`.
  int ShowModalDialog(const char* text, const char*, const std::vector<std::string>& buttons, int,
                      BaseClass*) override {
    std::string line = std::string(text) + "|";
    for (size_t i = 0; i < buttons.size(); ++i) line += (i ? "," : "") + buttons[i];
    shown.push_back(line);
    if (answers.empty()) return 2;
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  std::vector<std::string> shown;
  std::vector<int> answers;
};

// The counter is a local of the test body, so no poll may run after the body has returned;
// TearDown just clears the links.
class CountingConnector : public BaseConnector {
 public:
  explicit CountingConnector(int* calls) : calls_(calls) {}
  void OnFileChanged() override { ++*calls_; }

 private:
  int* calls_;
};



// Our children that have ended but were not reaped (with `all`, every child of ours).
int ZombieChildren(bool all = false) {
  // Walks the process folders in /proc and picks those whose parent is this process; without /proc
  // the answer is 0.
  int zombies = 0;
  DIR* d = opendir("/proc");
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const std::string stat = testing_support::ReadWholeFile(std::string("/proc/") + e->d_name + "/stat");
    // The program name stands in brackets and may itself hold blanks or brackets, so the fields
    // are counted from the last ')'. In "12 (a) b) Z 7" the text after it gives state Z and parent
    // 7.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == long(getpid()) && (all || state == 'Z')) ++zombies;
  }
  closedir(d);
  return zombies;
}

class EditorLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A root folder whose name a shell would split or run: blanks, quotes, ';' and '$(...)'.
    Root = dir / "my \"edits\" 'x'; $(touch pwned) `touch pwned2`";
    fs::create_directories(Root + "/Temp");
    FakeNow = 1000;
    TimeQueries = 0;
    Chosen.clear();
    Choices = 0;
    EditorLinkServices s;
    s.rootFolder = &RootOf;
    s.tickCount = &Now;
    s.fileTime = &CountedFileTime;
    s.chooseEditor = &Choose;
    // The call hands back the services that were installed before, which TearDown puts back.
    old_ = SetEditorLinkServices(s);
    // The clock restarts at 1000 for each test, so a poll time kept from an earlier test would
    // spoil the interval.
    ResetConnectorPolling();
    SetOptionsShell(&shell);
    AppOptions::EditorPath = kStandIn.c_str();
    log = dir / "editor.log";
    // A started editor inherits the environment as it is at that moment, so a test that wants
    // another mode must set it before it opens the file.
    setenv("FAKE_EDITOR_LOG", log.c_str(), 1);
    setenv("FAKE_EDITOR_MODE", "record", 1);
  }
  // Waits at most 1000 times 10 ms, about ten seconds. Counting every child, not just ended ones,
  // also covers an editor that is still writing into the folder.
  void TearDown() override {
    // Stand-ins still running finish before their folder goes.
    for (int t = 0; t < 1000 && ZombieChildren(true) > 0; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ClearConnectors();
    SetEditorLinkServices(old_);
    ResetConnectorPolling();
    // The shell is a member of the fixture and dies with it, so the global pointer must be dropped
    // first.
    SetOptionsShell(nullptr);
    AppOptions::EditorPath = AppOptions::kDefaultEditorPath;
    for (const char* v : {"FAKE_EDITOR_LOG", "FAKE_EDITOR_MODE", "FAKE_EDITOR_SOURCE", "FAKE_EDITOR_LAYER"})
      unsetenv(v);
  }
  // Tests open the link with "Temp\\Layers.psd" but reach the same file here with forward slashes,
  // the form in which the editor receives it.
  std::string File(const char* name = "Layers.psd") { return Root + "/Temp/" + name; }
  void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  // Moves the file's write time on by a second (as a save by the editor would).
  void Touch(const std::string& path) {
    // Two writes in quick succession can carry the same time stamp; a whole second makes the
    // change certain to be seen.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
  }
  // A poll after the gate has opened.
  void PollLater() {
    // The gate opens at more than 300 ms, so 301 is the smallest step that passes it.
    FakeNow += 301;
    PollConnectors();
  }

  testing_support::ScratchDir dir;
  AnsweringShell shell;
  std::string log;
  EditorLinkServices old_;
};

TEST_F(EditorLinkTest, TheEditorGetsThePathAsItsOneArgumentAndNoShellRunsIt) {
  WriteFile(File(), "x");
  int calls = 0;
  OpenInPsdEditor(kLayersLinkId, new CountingConnector(&calls), "Temp\\Layers.psd");
  ASSERT_TRUE(testing_support::WaitForFile(log));
  // The log holds the number of arguments and then the argument itself. A shell would have split
  // the folder name at its blanks and given a count above 1.
  EXPECT_EQ(testing_support::ReadWholeFile(log), "1\n" + File() + "\n");
  ASSERT_EQ(ConnectorList.GetAmount(), 1);
  // The connector keeps the backslashes of the relative name; the conversion to slashes concerns
  // just the path given to the process.
  EXPECT_EQ(std::string(ConnectorList[0]->fileName.c_str()), Root + "\\Temp\\Layers.psd");
  EXPECT_EQ(ConnectorList[0]->linkId, kLayersLinkId);
  EXPECT_TRUE(shell.shown.empty());
  EXPECT_FALSE(fs::exists(dir / "pwned") || fs::exists("pwned") || fs::exists("pwned2"));
  // The editor is reaped once it has ended.
  int zombies = 0;
  // Reaping happens some time after the editor ends, so this allows up to five seconds before the
  // count must be zero.
  for (int t = 0; t < 500 && (zombies = ZombieChildren()) > 0; ++t)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(zombies, 0);
}

TEST_F(EditorLinkTest, ARootEndingInASeparatorGetsNoSecondOne) {
  Root += "/";
  // This is the layers file, not the pen file, so the first open below still finds nothing to
  // link.
  WriteFile(File(), "x");
  int calls = 0;
  OpenInPsdEditor(kPenLinkId, new CountingConnector(&calls), "Temp\\pen.psd");
  ASSERT_EQ(ConnectorList.GetAmount(), 0);  // no pen file: nothing linked
  WriteFile(Root + "Temp/pen.psd", "x");
  OpenInPsdEditor(kPenLinkId, new CountingConnector(&calls), "Temp\\pen.psd");
  ASSERT_EQ(ConnectorList.GetAmount(), 1);
  EXPECT_EQ(std::string(ConnectorList[0]->fileName.c_str()), Root + "Temp\\pen.psd");
  ASSERT_TRUE(testing_support::WaitForFile(log));
}

TEST_F(EditorLinkTest, AMissingFileStartsNothingAndSaysSo) {
  int calls = 0;
  OpenInPsdEditor(kLayersLinkId, new CountingConnector(&calls), "Temp\\Layers.psd");
  EXPECT_EQ(ConnectorList.GetAmount(), 0);
  EXPECT_EQ(shell.shown, std::vector<std::string>{"PSD_FILE_MISSING|Ok"});
  // An editor started by mistake would write its log a little later, so the check waits before it
  // looks for one.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(log));
}

TEST_F(EditorLinkTest, PollsWithinThreeHundredMillisecondsQueryNothing) {
  WriteFile(File(), "x");
  int calls = 0;
  OpenInPsdEditor(kLayersLinkId, new CountingConnector(&calls), "Temp\\Layers.psd");
  // Opening the link may ask for the file's time itself, so the count starts here. The change made
  // next is already there to be found, and only the gate holds it back.
  TimeQueries = 0;
  Touch(File());
  PollConnectors();  // the first poll only notes the time
  FakeNow += 300;
  PollConnectors();  // 300 ms is not more than 300 ms
  EXPECT_EQ(TimeQueries, 0);
  EXPECT_EQ(calls, 0);
  // Now 301 ms have passed since the poll at 1000. The refused poll at 1300 must not have
  // restarted the interval, or this one would be refused as well.
  FakeNow += 1;
  PollConnectors();
  EXPECT_EQ(TimeQueries, 1);
  EXPECT_EQ(calls, 1);
  // Measured from the last poll, and across the wrap of the millisecond counter.
  FakeNow = 0xFFFFFF00u;
  PollConnectors();
  EXPECT_EQ(TimeQueries, 2);
  // The difference is taken in unsigned 32-bit arithmetic: 0x20 - 0xFFFFFF00 wraps to 0x120, which
  // is 288, and 0x2D gives 0x12D, which is 301.
  FakeNow = 0x20;  // 288 ms later
  PollConnectors();
  EXPECT_EQ(TimeQueries, 2);
  FakeNow = 0x2D;  // 301 ms
  PollConnectors();
  EXPECT_EQ(TimeQueries, 3);
}

TEST_F(EditorLinkTest, TwoSavesInOneIntervalGiveOneCallAndAnUnreadableFileKeepsItsLink) {
  WriteFile(File(), "x");
  int calls = 0;
  OpenInPsdEditor(kLayersLinkId, new CountingConnector(&calls), "Temp\\Layers.psd");
  PollConnectors();
  Touch(File());
  Touch(File());
  PollLater();
  EXPECT_EQ(calls, 1);
  PollLater();
  EXPECT_EQ(calls, 1);
  // With the file gone its time cannot be read. The link must survive this, and the final count of
  // 2 shows that this poll made no call.
  fs::remove(File());
  PollLater();
  EXPECT_EQ(ConnectorList.GetAmount(), 1);
  WriteFile(File(), "again");
  // The old file was moved on by two seconds and the new one by one, so the new time can lie
  // before the last one seen. Any difference has to count as a change, not just a later time.
  Touch(File());
  PollLater();
  EXPECT_EQ(calls, 2);
}

TEST_F(EditorLinkTest, TheSameIdReplacesTheOtherLayersIdKeepsBoth) {
  WriteFile(File(), "x");
  int first = 0, second = 0, third = 0;
  OpenInPsdEditor(kLayersLinkId, new CountingConnector(&first), "Temp\\Layers.psd");
  OpenInPsdEditor(kLayersLinkId, new CountingConnector(&second), "Temp\\Layers.psd");
  EXPECT_EQ(ConnectorList.GetAmount(), 1);
  // Links are told apart by their id and not by their file, so this one joins the list although
  // the path is the same, and a single save reaches both connectors.
  OpenInPsdEditor(kCurrentLayerLinkId, new CountingConnector(&third), "Temp\\Layers.psd");
  EXPECT_EQ(ConnectorList.GetAmount(), 2);
  PollConnectors();
  Touch(File());
  PollLater();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(third, 1);
  ClearConnectors();
  EXPECT_EQ(ConnectorList.GetAmount(), 0);
}

TEST_F(EditorLinkTest, AMissingEditorAsksForTheProgramStoresItAndStartsItOnce) {
  WriteFile(File(), "x");
  AppOptions::EditorPath = (dir / "no-such-editor").c_str();
  shell.answers = {1};
  Chosen = kStandIn;
  int calls = 0;
  OpenInPsdEditor(kLayersLinkId, new CountingConnector(&calls), "Temp\\Layers.psd");
  EXPECT_EQ(shell.shown, std::vector<std::string>{"FIND_PSD_EDITOR|Ok,Cancel"});
  EXPECT_EQ(Choices, 1);
  EXPECT_EQ(std::string(AppOptions::EditorPath.c_str()), kStandIn);
  ASSERT_TRUE(testing_support::WaitForFile(log));
  EXPECT_EQ(testing_support::ReadWholeFile(log), "1\n" + File() + "\n");
  EXPECT_EQ(ConnectorList.GetAmount(), 1);
}

TEST_F(EditorLinkTest, CancelOrAFileThatIsNoProgramLeavesTheSettingAndTheLink) {
  WriteFile(File(), "x");
  const std::string missing = dir / "no-such-editor";
  // Each case gives the answer to the question, the path the chooser returns, the dialogs expected
  // and how often the chooser is opened. Cancelling the question must skip the chooser altogether.
  struct Case {
    int answer;
    std::string chosen;
    std::vector<std::string> shown;
    int choices;
  } cases[] = {
      {2, kStandIn, {"FIND_PSD_EDITOR|Ok,Cancel"}, 0},
      {1, "", {"FIND_PSD_EDITOR|Ok,Cancel"}, 1},  // the dialog cancelled
      {1, File(), {"FIND_PSD_EDITOR|Ok,Cancel", "PSD_EDITOR_FAILED|Ok"}, 1},  // not executable
  };
  for (const Case& c : cases) {
    AppOptions::EditorPath = missing.c_str();
    shell.shown.clear();
    shell.answers = {c.answer};
    Chosen = c.chosen;
    Choices = 0;
    int calls = 0;
    OpenInPsdEditor(kLayersLinkId, new CountingConnector(&calls), "Temp\\Layers.psd");
    EXPECT_EQ(shell.shown, c.shown) << c.chosen;
    EXPECT_EQ(Choices, c.choices);
    EXPECT_EQ(std::string(AppOptions::EditorPath.c_str()), missing);
    // The file itself exists, so the link is made even though no editor starts. It stays at one
    // through all cases because each pass reuses the same id.
    EXPECT_EQ(ConnectorList.GetAmount(), 1);
  }
}

TEST_F(EditorLinkTest, TheQuestionsFileDialogTakesAProgram) {
  WriteFile(File(), "x");
  // Installing an empty set is just a way to read the current one, which goes back in below with
  // the chooser removed. The set saved by SetUp is not affected.
  EditorLinkServices s = SetEditorLinkServices({});
  s.chooseEditor = nullptr;  // the platform's open-file dialog
  SetEditorLinkServices(s);
  AppOptions::EditorPath = "";
  shell.answers = {1};
  // The answer must be queued before the dialog opens, as the open call below runs it to its end;
  // what is left over is cleared afterwards so that no later test meets it.
  platform::QueueDialogAnswer(IDOK, {{kFileNameId, kStandIn}});
  int calls = 0;
  OpenInPsdEditor(kLayersLinkId, new CountingConnector(&calls), "Temp\\Layers.psd");
  platform::ClearDialogAnswers();
  platform::TakeShownDialogs();
  EXPECT_EQ(std::string(AppOptions::EditorPath.c_str()), kStandIn);
  ASSERT_TRUE(testing_support::WaitForFile(log));
}

TEST_F(EditorLinkTest, AnEditorThatFailsChangesNothing) {
  WriteFile(File(), "x");
  setenv("FAKE_EDITOR_MODE", "fail", 1);
  int calls = 0;
  OpenInPsdEditor(kLayersLinkId, new CountingConnector(&calls), "Temp\\Layers.psd");
  // The log shows that the editor did start. A failure after that point raises no dialog, unlike a
  // program that cannot be started.
  ASSERT_TRUE(testing_support::WaitForFile(log));
  PollConnectors();
  PollLater();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(shell.shown.empty());
}

// ---- layers read back through a connector ----

// Exports layer 1 of a model to "Temp\Layers.psd" and reads it back when it changes, as the layers
// connector does, through the checked read-back.
class TestLayersConnector : public BaseConnector {
 public:
  // Keeps a reference to the model, so the link must be cleared before the model is replaced or
  // freed.
  TestLayersConnector(PolyMesh& m, std::vector<uint32_t> sent) : model_(m), sent_(std::move(sent)) {}
  void OnFileChanged() override {
    // Counted before the file is opened, so a rejected save shows as one read with nothing
    // applied.
    ++reads;
    ExchangeFile file;
    // "Layer 1" has to be in the file, while "Wireframe" may be absent, as it is in the good saves
    // of these tests. A failed read returns before the model is touched.
    if (!file.Read(fileName.c_str(), model_.RenderTexW, model_.RenderTexH, {"Layer 1"}, {"Wireframe"})) return;
    for (const ExchangeLayer& L : file.layers)
      if (L.name == "Layer 1")
        applied += LoadLayerColor(model_, 1, false, L.pixels.data(), file.width, file.height, sent_.data());
  }
  int reads = 0, applied = 0;

 private:
  PolyMesh& model_;
  std::vector<uint32_t> sent_;
};

class LayerExchangeTest : public EditorLinkTest {
 public:
  void SetUp() override {
    EditorLinkTest::SetUp();
    Fresh();
  }
  // A newly painted model and its exported layer.
  void Fresh() {
    // The old connector refers to the old model, so it goes before the model does.
    ClearConnectors();
    holder = std::make_unique<PolyMesh>();
    MakePaintedSheet(*holder, 2, 2, 32, 64);
    before = Snapshot(*holder);
    // The picture comes as an array the caller must free, hence the array form of unique_ptr. Its
    // 32 x 32 pixels are copied, as the export and the later read-back both need them.
    std::unique_ptr<uint32_t[]> image(RenderLayerColor(*holder, 1, false));
    sent.assign(image.get(), image.get() + 32 * 32);
  }
  PolyMesh& model() { return *holder; }
  // Writes a PSD file of layers named and filled as given, w x h.
  void WritePsd(const std::string& path, int w, int h, const std::vector<std::pair<std::string, uint32_t>>& layers) {
    // ASSERT_TRUE needs a function returning void and leaves this helper alone, not the test that
    // called it. Export returns a pointer and therefore uses EXPECT_TRUE.
    psd_Image image;
    image.width = w;
    image.height = h;
    for (auto& [name, color] : layers) {
      std::vector<uint32_t> px(size_t(w) * size_t(h), color);
      ASSERT_TRUE(image.AddLayerFromArgb(px.data(), name.c_str()));
    }
    ASSERT_TRUE(image.Write(path.c_str()));
  }
  TestLayersConnector* Export() {
    psd_Image image;
    image.width = image.height = 32;
    EXPECT_TRUE(image.AddLayerFromArgb(sent.data(), "Layer 1"));
    EXPECT_TRUE(image.Write(File().c_str()));
    auto* c = new TestLayersConnector(model(), sent);
    // A log from an earlier pass would end the wait for the editor at once, before the new one had
    // run.
    fs::remove(log);
    OpenInPsdEditor(kLayersLinkId, c, "Temp\\Layers.psd");
    // Uses up the first poll, which just notes the time, so that the next PollLater really looks
    // at the file.
    PollConnectors();
    return c;
  }
  bool Magick(const std::vector<std::string>& argv) { return platform::StartProcess(argv, true) == 0; }

  std::unique_ptr<PolyMesh> holder;
  TexelSnapshot before;
  std::vector<uint32_t> sent;
};

TEST_F(LayerExchangeTest, ALayerRepaintedByImageMagickLandsOnItsTexels) {
  if (!platform::IsOnPath("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  setenv("FAKE_EDITOR_MODE", "repaint", 1);
  setenv("FAKE_EDITOR_LAYER", "Layer 1", 1);
  TestLayersConnector* c = Export();
  ASSERT_TRUE(testing_support::WaitForFile(log));
  PollLater();
  ASSERT_EQ(c->applied, 1) << (shell.shown.empty() ? "" : shell.shown[0]);
  // The top half of the picture (texture t above one half) is red and opaque, the rest transparent: faces
  // there lose their record of the layer.
  int red = 0, dropped = 0;
  PolyMesh& model = this->model();
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = model.FaceRecords[f];
    const FaceLayerRef* L = model.GetFaceLayerData(f, 1, false);
    Vector3D p;
    SampleFace(model, f, 0.5f, 0.5f, &p, nullptr, nullptr, nullptr);
    if (p.y > 1.0f) {
      ASSERT_TRUE(L);
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
        // The top byte 0x5A is not taken from the picture: red, green and blue come from the file
        // (C8, 1E, 3C) and its full opacity appears as weight 1.
        EXPECT_EQ(L->Texels[i].Color, 0x5A000000u | 0xC81E3Cu) << f << " " << i;
        EXPECT_FLOAT_EQ(L->Texels[i].Weight, 1.0f);
        ++red;
      }
    } else {
      EXPECT_FALSE(L) << f;
      ++dropped;
    }
  }
  // Both counts must be above zero, or the loop could pass without having met one of the two kinds
  // of face.
  EXPECT_GT(red, 0);
  EXPECT_GT(dropped, 0);
}

TEST_F(LayerExchangeTest, BadSavesChangeNoTexelShowOneMessageAndTheNextGoodSaveApplies) {
  const bool magick = platform::IsOnPath("convert");
  struct Case {
    const char* name;
    std::function<void(LayerExchangeTest&, const std::string&)> make;  // the bad file at the path
    bool needsMagick;
  } cases[] = {
      {"truncated", [](LayerExchangeTest& t, const std::string& p) {
         t.WritePsd(p, 32, 32, {{"Layer 1", 0xFF112233u}});
         // Cuts a valid file to a third of its length, so the start is still proper PSD data and
         // the reader runs out later.
         fs::resize_file(p, fs::file_size(p) / 3);
       }, false},
      {"resized", [](LayerExchangeTest& t, const std::string& p) { t.WritePsd(p, 33, 32, {{"Layer 1", 0xFF112233u}}); },
       false},
      {"layer deleted", [](LayerExchangeTest& t, const std::string& p) { t.WritePsd(p, 32, 32, {{"Other", 0xFF112233u}}); },
       false},
      {"grey", [](LayerExchangeTest& t, const std::string& p) {
         EXPECT_TRUE(t.Magick({"convert", "-size", "32x32", "xc:gray50", "(", "-size", "32x32", "xc:graya(20%,0.5)",
                               "-set", "label", "Layer 1", ")", "-depth", "8", "psd:" + p}));
       }, true},
      {"three channels", [](LayerExchangeTest& t, const std::string& p) {
         EXPECT_TRUE(t.Magick({"convert", "-size", "32x32", "xc:orange", "(", "-size", "32x32", "xc:rgb(10,200,30)",
                               "-set", "label", "Layer 1", ")", "-depth", "8", "psd:" + p}));
       }, true},
  };
  for (const Case& c : cases) {
    if (c.needsMagick && !magick) continue;
    SCOPED_TRACE(c.name);
    Fresh();
    shell.shown.clear();
    // The last pass left the mode at "replace"; without this the editor started by Export would
    // overwrite the fresh file with the old bad one.
    setenv("FAKE_EDITOR_MODE", "record", 1);
    TestLayersConnector* connector = Export();
    ASSERT_TRUE(testing_support::WaitForFile(log));
    const std::string bad = dir / "bad.psd";
    c.make(*this, bad);
    setenv("FAKE_EDITOR_MODE", "replace", 1);
    setenv("FAKE_EDITOR_SOURCE", bad.c_str(), 1);
    // The editor saves the bad file.
    ASSERT_EQ(platform::StartProcess({kStandIn, File()}, true), 0);
    Touch(File());
    PollLater();
    EXPECT_EQ(connector->reads, 1);
    EXPECT_EQ(connector->applied, 0);
    // Compares with the snapshot Fresh took for this pass, so even a partly applied layer would be
    // noticed.
    EXPECT_TRUE(Snapshot(model()) == before);
    EXPECT_EQ(shell.shown, std::vector<std::string>{"PSD_READBACK_FAILED|Ok"});
    // The next good save applies.
    WritePsd(File(), 32, 32, {{"Layer 1", 0xFF102030u}});
    Touch(File());
    PollLater();
    EXPECT_EQ(connector->applied, 1);
    EXPECT_EQ(model().GetFaceLayerData(0, 1, false)->Texels[0].Color, 0x5A102030u);
  }
}

TEST_F(LayerExchangeTest, AHalfWrittenSaveChangesNothingUntilItIsComplete) {
  const std::string good = dir / "good.psd";
  WritePsd(good, 32, 32, {{"Layer 1", 0xFF405060u}});
  // Mode and source are set before Export because Export starts the editor.
  setenv("FAKE_EDITOR_MODE", "twostep", 1);
  setenv("FAKE_EDITOR_SOURCE", good.c_str(), 1);
  TestLayersConnector* c = Export();
  // The ".half" marker tells that the first step is done, so the poll meets an incomplete file;
  // the plain log appears once the save is complete.
  ASSERT_TRUE(testing_support::WaitForFile(log + ".half"));
  PollLater();
  EXPECT_EQ(c->applied, 0);
  EXPECT_TRUE(Snapshot(model()) == before);
  EXPECT_EQ(shell.shown, std::vector<std::string>{"PSD_READBACK_FAILED|Ok"});
  ASSERT_TRUE(testing_support::WaitForFile(log));
  PollLater();
  EXPECT_EQ(c->applied, 1);
  // The good read adds no dialog, so the one message from the half-written file is still the only
  // one.
  EXPECT_EQ(shell.shown.size(), 1u);
  EXPECT_EQ(model().GetFaceLayerData(0, 1, false)->Texels[0].Color, 0x5A405060u);
}

}  // namespace
