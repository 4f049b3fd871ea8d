// The displacement map commands: the history file's lines, the coefficient carried from a save to the
// next load's prompt, and the prompt's text refused when it is no number. File dialogs are answered by a
// stand-in of the platform's dialog, the prompt through the dialog layer's queue.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"
#include "app_options/EdgeFill.h"
#include "export/ExportDriver.h"
#include "main_window/MainWindowShared.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "platform/win/ColorChooser.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"
#include "main_window/DisplacementCommands.h"
#include "main_window/MaterialChoice.h"
#include "widgets/FileDialog.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

constexpr int kValueFieldId = 1026;  // the edit field of the value prompt

// The backend is set as a plain function pointer, so the queue has to be static. An empty queue
// cancels the dialog, and so does an empty text, which is used up by it.
struct AnswerDialog {
  static inline std::vector<std::string> answers;
  static bool Show(const FileDialogRequest&, std::string* chosen) {
    if (answers.empty() || answers.front().empty()) {
      if (!answers.empty()) answers.erase(answers.begin());
      return false;
    }
    *chosen = answers.front();
    answers.erase(answers.begin());
    return true;
  }
};

// One unit quad. The vertices are listed row by row, so the face goes round them as 1, 2, 4, 3;
// each texture coordinate equals its vertex's x and y.
const char* kSheetObj =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nf 1/1 2/2 4/4 3/3\n";

class DisplacementCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFileDialogBackend(&AnswerDialog::Show);
    AnswerDialog::answers.clear();
    platform::SetExternalDialogsAllowed(false);
    platform::ClearDialogAnswers();
    // Taking the records and dropping them empties them, so the counts a test reads cover its own
    // dialogs and messages only.
    platform::TakeShownDialogs();
    platform::TakeShownMessageBoxes();
    DisplacementCoefficient = 1.0f;
    savedFillMode = AppOptions::FILL_BORDERS_MODE;
    AppOptions::FILL_BORDERS_MODE = 2;  // the maps' edges are left: no question
    ImportOptionDefaults() = ImportOptions();
    ImportOptionDefaults().MeshResolution = 0.01f;
    dir.Write("sheet.obj", kSheetObj);
    ASSERT_TRUE(GetPolyMesh().ImportMesh((dir / "sheet.obj").c_str()));
    GetPolyMesh().RenderTexW = GetPolyMesh().RenderTexH = 64;
  }
  void TearDown() override {
    SetFileDialogBackend(nullptr);
    AppOptions::FILL_BORDERS_MODE = savedFillMode;
    platform::ClearDialogAnswers();
    platform::TakeShownMessageBoxes();
    GetPolyMesh().Clear(false);
  }
  // Each line keeps its newline, and text after the last newline is dropped, so an entry counts
  // only once it is written to its end. The tests with a failed save rely on a missing file giving
  // no lines.
  std::vector<std::string> HistoryLines() const {
    std::vector<std::string> lines;
    const std::string text = testing_support::ReadWholeFile(dir / "ExportDispHistory.txt");
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(text.substr(start, nl + 1 - start));
    return lines;
  }

  // This must stay above the next member: members are constructed in this order and the folder
  // change needs the path. The history file has a relative name, so the change is what brings it
  // into this folder, where HistoryLines reads it.
  ScratchDir dir;
  testing_support::ChangeDir in{dir.path()};
  int savedFillMode = 0;
  PenInterface* pi = GetPenInterface();
};

// The day is not padded, while month, hour and minute take two digits. The coefficient is rounded
// to four decimals, 12.34567 to 12.3457. An empty and a null name print alike: the two spaces on
// either side of the name remain, which makes four before the colon.
TEST(DispHistory, LineFormat) {
  struct Case {
    platform::LocalTime when;
    const char* name;
    float coefficient;
    const char* line;
  } cases[] = {
      {{2009, 3, 5, 9, 7, 0, 4}, "head.obj", 0.5f, "5.03.2009 09:07  head.obj  : 0.5000\n"},
      {{2026, 12, 31, 23, 59, 0, 4}, "", 12.34567f, "31.12.2026 23:59    : 12.3457\n"},
      {{2010, 1, 1, 0, 0, 0, 5}, nullptr, 2.0f, "1.01.2010 00:00    : 2.0000\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(DispHistoryLine(c.when, c.name, c.coefficient), c.line);
}

// Leading blanks and trailing text are accepted, so "3x" gives 3. The words "nan" and "inf" are
// refused, although the C library's own number parsing would take them. The output is compared
// only when parsing succeeds.
TEST(DispHistory, CoefficientTextMustStartWithANumber) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  } cases[] = {{"2.500", true, 2.5f}, {"  0.25", true, 0.25f}, {"3x", true, 3.0f}, {"-1", true, -1.0f},
               {"abc", false, 0},     {"", false, 0},          {"nan", false, 0},   {"inf", false, 0}};
  for (const Case& c : cases) {
    float v = 99;
    EXPECT_EQ(ParseDispCoefficient(c.text, &v), c.ok) << c.text;
    if (c.ok) EXPECT_FLOAT_EQ(v, c.value) << c.text;
  }
}

TEST_F(DisplacementCommands, ASaveStoresTheCoefficientAndAppendsOneLinePerMap) {
  GetPolyMesh().FileName = "head.obj";
  // Two saves show that the second line is added after the first and does not replace it.
  for (int round = 1; round <= 2; ++round) {
    AnswerDialog::answers = {dir / ("relief" + std::to_string(round) + ".tif")};
    EXPECT_TRUE(pi->SaveLayersDispCommand());
  }
  ASSERT_TRUE(fs::exists(dir / "relief2.tif"));
  EXPECT_GT(DisplacementCoefficient, 0.0f);
  const std::vector<std::string> lines = HistoryLines();
  ASSERT_EQ(lines.size(), 2u);
  char tail[64];
  // Only the end of the line is compared, because it begins with the time of the save. The
  // coefficient is the one the second save stored, so it belongs to the second line.
  std::snprintf(tail, sizeof tail, "  head.obj  : %.04f\n", double(DisplacementCoefficient));
  EXPECT_EQ(lines[1].substr(lines[1].size() - std::strlen(tail)), tail);
}

TEST_F(DisplacementCommands, AFailedSaveLeavesTheCoefficientAndTheHistory) {
  DisplacementCoefficient = 2.5f;
  AnswerDialog::answers = {dir / "no/such/folder/relief.tif"};
  // The answer is true even though nothing was written: it tells that a file was chosen, not that
  // the save succeeded.
  EXPECT_TRUE(pi->SaveLayerDispCommand());
  EXPECT_FLOAT_EQ(DisplacementCoefficient, 2.5f);
  EXPECT_TRUE(HistoryLines().empty());
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u) << "the writer reports its failure";
}

TEST_F(DisplacementCommands, AnUnopenableHistoryIsSkipped) {
  fs::create_directory(dir / "ExportDispHistory.txt");  // a folder where the file would be
  AnswerDialog::answers = {dir / "relief.tif"};
  // The history is secondary: when it cannot be opened, the map is still written and the
  // coefficient still stored.
  EXPECT_TRUE(pi->SaveLayersDispCommand());
  EXPECT_TRUE(fs::exists(dir / "relief.tif"));
  EXPECT_GT(DisplacementCoefficient, 0.0f);
}

TEST_F(DisplacementCommands, TheLoadPromptProposesTheLastCoefficient) {
  DisplacementCoefficient = 2.5f;
  AnswerDialog::answers = {dir / "relief.tif"};
  // Cancelling the prompt keeps the coefficient, and the command still answers true because a file
  // had been chosen.
  platform::QueueDialogAnswer(IDCANCEL);
  EXPECT_TRUE(pi->LoadLayerDispCommand());
  const auto shown = platform::TakeShownDialogs();
  ASSERT_EQ(shown.size(), 1u);
  bool proposed = false;
  // The prompt shows three decimals, so 2.5 is proposed as "2.500".
  for (const auto& control : shown[0].controls) proposed |= control.text == "2.500";
  EXPECT_TRUE(proposed);
  EXPECT_FLOAT_EQ(DisplacementCoefficient, 2.5f);
  // A cancelled file dialog asks nothing more and answers false.
  AnswerDialog::answers = {""};
  EXPECT_FALSE(pi->LoadLayerDispCommand());
  EXPECT_TRUE(platform::TakeShownDialogs().empty());
}

TEST_F(DisplacementCommands, ATypedCoefficientLoadsAndNoNumberIsRefused) {
  AnswerDialog::answers = {dir / "relief.tif"};
  // The map is saved first so that the loads below have a real file to read.
  ASSERT_TRUE(pi->SaveLayersDispCommand());
  struct Case {
    const char* typed;
    float coefficient;
    // The order matters: "flat" is refused with one message and must leave the 0.75 stored by the
    // case before it.
    size_t messages;
  } cases[] = {{"0.75", 0.75f, 0}, {"flat", 0.75f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    platform::TakeShownMessageBoxes();
    AnswerDialog::answers = {dir / "relief.tif"};
    platform::QueueDialogAnswer(IDOK, {{kValueFieldId, c.typed}});
    EXPECT_TRUE(pi->LoadLayerDispCommand());
    EXPECT_FLOAT_EQ(DisplacementCoefficient, c.coefficient);
    EXPECT_EQ(platform::TakeShownMessageBoxes().size(), c.messages);
  }
}

// With the source coordinates on and several textured materials the material is asked first: all of them
// write one map each (a history line per map, the coefficient of the last); a cancelled choice asks for no
// file and answers true.
TEST_F(DisplacementCommands, AllMaterialsChosenWriteOneMapAndOneLineEach) {
  // Static, so that the captureless lambda below can use it.
  static std::deque<int32_t> answers;  // the entry chosen (kAll: the last one, "all"), -1 for Cancel
  static constexpr int32_t kAll = 1000;
  decltype(OptionsModalDialog) savedDialog = OptionsModalDialog;
  const bool savedSourceUV = UseSourceUV;
  // Stands in for the modal dialog: 1 is OK and 2 is Cancel, which an empty queue gives too. The
  // choice is written into the object the dialog edits. The index of the last entry is looked up
  // at the time of the call, when the list has been filled.
  OptionsModalDialog = [](const char*, const char*, const std::vector<std::string>&, int, BaseClass* object) {
    if (answers.empty()) return 2;
    const int32_t entry = answers.front();
    answers.pop_front();
    if (entry < 0) return 2;
    const int32_t last = EnumeratorTable::Get("MTLLIST")->GetAmount() - 1;
    if (auto* choice = dynamic_cast<SelMtl*>(object)) choice->MATERIAL = entry == kAll ? last : entry;
    return 1;
  };
  UseSourceUV = true;
  PolyMesh& m = GetPolyMesh();
  for (const char* name : {"a", "b", "c"}) {
    auto* material = new OneMaterial;
    material->Name = name;
    // The texture name makes the material count as textured; materials without one get no map.
    material->TexName = "t.png";
    material->rtSizeX = material->rtSizeY = 64;
    m.Materials.Add(material);
  }
  answers = {kAll};
  // One answer serves all three maps: each material's name is put before the extension, so
  // relief.tif becomes relief_a.tif and so on.
  AnswerDialog::answers = {dir / "relief.tif"};
  EXPECT_TRUE(pi->SaveLayersDispCommand());
  for (const char* file : {"relief_a.tif", "relief_b.tif", "relief_c.tif"}) EXPECT_TRUE(fs::exists(dir / file)) << file;
  EXPECT_EQ(HistoryLines().size(), 3u);
  // The edge answer is shared only within a batch; left set, it would silence the question for the
  // next save.
  EXPECT_FALSE(ReuseEdgeFillAnswer);

  answers = {-1};
  AnswerDialog::answers = {dir / "never.tif"};
  EXPECT_TRUE(pi->SaveLayersDispCommand());
  EXPECT_FALSE(fs::exists(dir / "never.tif"));
  EXPECT_EQ(AnswerDialog::answers.size(), 1u) << "no file dialog after a cancelled choice";
  EXPECT_EQ(HistoryLines().size(), 3u);
  // The checks above are all EXPECTs, which go on after a failure, so these globals are put back
  // in any case. An ASSERT there would return early and leave them changed for later tests.
  OptionsModalDialog = savedDialog;
  UseSourceUV = savedSourceUV;
}

}  // namespace
