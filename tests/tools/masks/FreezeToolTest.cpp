// The freeze tool: its place in the tool list and its panel members, a stroke that freezes under the pen only
// and is one undo step, keys and hot keys, the pending command of the panel, the
// area application, and the store files through SaveData / LoadData.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "MaskFixtures.h"
#include "model/ModelHost.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/UndoStore.h"
#include "tools/masks/FreezeMask.h"
#include "tools/masks/FreezeTool.h"

using mask_test::MaskOf;
using mask_test::MaskTest;
using mask_test::SetFaceMask;

namespace {

// Drives the one shared FreezeTool through simulated pen frames, keys, panel commands and files,
// and reads the result back from the model's mask. Pen, key and panel state are globals that the
// tool looks at when a frame or key arrives, so each test sets them before the call. A stroke ends
// with a frame in which the pen is up, and CommitTouchedVertices must follow before its undo
// record is counted. This list collects the message keys the tool reports; it is a global because
// the message hook is a plain function pointer and its lambda cannot capture.
std::vector<std::string> Messages;

// The tool and its settings outlive a test, so SetUp gives them known values and TearDown puts
// back the message hook, the display flag and the area callback.
class FreezeToolTest : public MaskTest {
 protected:
  void SetUp() override {
    MaskTest::SetUp();
    FreezeMode = 0;
    FreezeCommand = 0;
    FREEZE_DIFF = 0.8f;
    FreezeTool::DetailsSlider = 2.0f;
    ShowFreeze() = true;
    Messages.clear();
    previousMessage = FreezeToolMessage;
    FreezeToolMessage = [](const char* key) { Messages.push_back(key); };
  }
  // The press is ended first, while the model and the test's message hook are still in place; the
  // base class is torn down last.
  void TearDown() override {
    PenPressed = false;
    tool.OnFrame();  // ends any press
    FreezeToolMessage = previousMessage;
    FreezeCommand = 0;
    ShowFreeze() = true;
    AreaMaskValueAt = nullptr;
    MaskTest::TearDown();
  }
  // The mask of the sample nearest to world (x, y).
  float MaskAt(float x, float y) {
    // Shoots a ray straight down to find the face, then searches its samples for the nearest one.
    // The point must lie over the sheet, because the face index is used without a check for a
    // miss.
    PolyMesh& m = GetPolyMesh();
    int32_t face = -1;
    m.PickRay(Vector3D(x, y, 10.0f), Vector3D(0, 0, -1), face, nullptr);
    const FaceRecord& f = m.FaceRecords[face];
    int32_t best = 0;
    float bestDistance = 1e30f;
    for (int32_t j = 0; j < f.GridW * f.GridH; ++j) {
      // Sample positions are in model units; kScale brings them to the world units of x and y.
      const float d = (f.Samples[j].Pos * mask_test::kScale).distance(Vector3D(x, y, 0));
      if (d < bestDistance) bestDistance = d, best = j;
    }
    return SampleFreeze(m, face, best);
  }
  // Counts only the records that IsFreezeRecord recognises, which sets whole-model commands apart
  // from strokes.
  int FreezeRecords() {
    int n = 0;
    for (const std::string& r : Records()) n += IsFreezeRecord(r);
    return n;
  }

  FreezeTool& tool = FreezeTool::Instance;
  void (*previousMessage)(const char*) = nullptr;
};

TEST_F(FreezeToolTest, ListedWithItsValuesAndPanelChoices) {
  EXPECT_EQ(FindToolByName("FreezeTool"), &tool);
  EXPECT_EQ(tool.GetOrder(), 10.0f);
  EXPECT_EQ(tool.GetIcon().Index, 19);
  _str name, extension;
  tool.GetDataNames(name, extension);
  EXPECT_STREQ(name.c_str(), "FreezeMask");
  EXPECT_STREQ(extension.c_str(), "friz");
  // Registration has to come first, as it fills the two lists looked up by name below.
  tool.RegisterMembers();
  Enumerator* modes = EnumeratorTable::Get("FREEZE_MODE_ENUM");
  Enumerator* commands = EnumeratorTable::Get("FREEZE_COMMAND_ENUM");
  ASSERT_TRUE(modes && commands);
  EXPECT_EQ(modes->GetAmount(), 5);
  EXPECT_STREQ(modes->GetStrByValue(4), "FREEZE_BY_INVERSE_COLOR_MSG");
  // The position of a text is the value the panel stores: FreezeCommand 6 sharpens, and 0 is the
  // heading that stands for no command.
  EXPECT_EQ(commands->GetAmount(), 7);
  EXPECT_STREQ(commands->GetStrByValue(0), "MENU_FREEZE_SELECT");
  EXPECT_STREQ(commands->GetStrByValue(6), "MENU_SHARPEN_FREEZE");
  tool.RegisterMembers();  // a second registration adds no texts
  EXPECT_EQ(modes->GetAmount(), 5);
}

TEST_F(FreezeToolTest, AStrokeFreezesUnderThePenAndIsOneUndoStep) {
  Sheet(36 * 64);
  tool.Activate();
  PenPressed = true;
  Frame(tool, 1500, 1500, 200);
  Frame(tool, 1600, 1500, 200);
  Frame(tool, 1700, 1500, 200);
  EXPECT_GT(MaskAt(1600, 1500), 0.9f);
  // Both points lie more than 1000 units from the pen's path, so they must stay untouched.
  EXPECT_EQ(MaskAt(300, 300), 0.0f);
  EXPECT_EQ(MaskAt(2700, 2700), 0.0f);
  // The frame routine ends the stroke: one record, the touched faces with their mask as it was.
  PenPressed = false;
  Frame(tool, 1700, 1500, 200);
  CommitTouchedVertices();
  ASSERT_EQ(Records().size(), 1u);
  // The stroke's record is of the touched-face kind, not the whole-model mask record the commands
  // write.
  EXPECT_EQ(FreezeRecords(), 0);
  PopUndo();
  EXPECT_EQ(MaskAt(1600, 1500), 0.0f);
  EXPECT_EQ(MaskAt(1500, 1500), 0.0f);

  // A new press is a new step of its own.
  PenPressed = true;
  Frame(tool, 600, 600, 200);
  PenPressed = false;
  Frame(tool, 600, 600, 200);
  CommitTouchedVertices();
  EXPECT_GT(MaskAt(600, 600), 0.9f);
  // The first stroke's record was popped above, so one record means that the second press wrote
  // exactly its own.
  EXPECT_EQ(Records().size(), 1u);
  tool.Deactivate();
}

TEST_F(FreezeToolTest, CtrlStrokeUnfreezesAndAltStrokeDoesNothing) {
  PolyMesh& m = Sheet(36 * 64);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) SetFaceMask(m, f, 1.0f);
  PenPressed = true;
  platform::SetKeyDown(VK_CONTROL, true);
  Frame(tool, 1500, 1500, 200);
  EXPECT_LT(MaskAt(1500, 1500), 0.1f);
  EXPECT_EQ(MaskAt(300, 300), 1.0f);
  // The pen stays down while Ctrl is exchanged for Alt, and the mask is copied only after that, so
  // the comparison covers the Alt frames alone.
  platform::SetKeyDown(VK_CONTROL, false);
  AltHeld = true;
  const std::vector<float> before = MaskOf(m);
  Frame(tool, 500, 2500, 200);
  PenPressed = false;
  Frame(tool, 500, 2500, 200);
  EXPECT_EQ(MaskOf(m), before);
}

TEST_F(FreezeToolTest, KeysAndHotKeys) {
  PolyMesh& m = Sheet(36 * 16);
  EXPECT_FALSE(tool.OnKey('A'));
  EXPECT_TRUE(tool.OnKey(13));  // freezes everything by the pen condition
  for (float v : MaskOf(m)) ASSERT_EQ(v, 1.0f);
  EXPECT_FALSE(tool.OnHotKey(0x44));  // D without Ctrl
  platform::SetKeyDown(VK_CONTROL, true);
  EXPECT_FALSE(tool.OnHotKey(0x49));  // I without Shift
  // 0x144 & 0xFF is 0x44. Ctrl is held by now, so D is accepted and clears the mask.
  EXPECT_TRUE(tool.OnHotKey(0x144));  // compared as a byte: D
  for (float v : MaskOf(m)) ASSERT_EQ(v, 0.0f);
  platform::SetKeyDown(VK_SHIFT, true);
  EXPECT_TRUE(tool.OnHotKey(0x49));
  for (float v : MaskOf(m)) ASSERT_EQ(v, 1.0f);
  platform::SetKeyDown(VK_SHIFT, false);
  platform::SetKeyDown(VK_CONTROL, false);
  // 0x90 is Num Lock, which works without Ctrl and switches the display of the mask off and on
  // again.
  EXPECT_TRUE(tool.OnHotKey(0x90));
  EXPECT_FALSE(ShowFreeze());
  EXPECT_FALSE(GetModelView().ViewModeShading);
  EXPECT_TRUE(tool.OnHotKey(0x90));
  EXPECT_TRUE(ShowFreeze());
  EXPECT_EQ(tool.GetCommandCount(), 1);
  tool.RunCommand(0);
  for (float v : MaskOf(m)) ASSERT_EQ(v, 0.0f);
}

TEST_F(FreezeToolTest, PendingCommandRunsOnceInTheNextFrame) {
  PolyMesh& m = Sheet(36 * 16);
  struct Case {
    int32_t command;
    float before, after;
  };
  // Command 1 freezes everything because SetUp chose mode 0, and command 3 turns 0.25 into 0.75.
  // Blur (5) and sharpen (6) leave a uniform mask as it is, since each sample equals its
  // neighbours.
  const Case cases[] = {{1, 0.0f, 1.0f}, {2, 0.5f, 0.0f}, {3, 0.25f, 0.75f}, {5, 0.5f, 0.5f}, {6, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) SetFaceMask(m, f, c.before);
    FreezeCommand = c.command;
    tool.OnFrame();
    EXPECT_EQ(FreezeCommand, 0);
    for (float v : MaskOf(m)) ASSERT_FLOAT_EQ(v, c.after) << c.command;
  }
  // Command 4 toggles the display, so running it again in the second frame would switch it back
  // on.
  FreezeCommand = 4;
  tool.OnFrame();
  EXPECT_FALSE(ShowFreeze());
  tool.OnFrame();
  EXPECT_FALSE(ShowFreeze());
}

TEST_F(FreezeToolTest, AreaFreezesFacingAwaySamplesTooAndCanBeUndone) {
  PolyMesh& m = Sheet(36 * 16);
  AreaMaskValueAt = [](float, float) { return 1.0f; };
  IgnoreBackfaces = true;
  PenCurRadius = 100.0f;
  // Seen from behind: every sample faces away from the viewer.
  PenViewDir = Normalized(m.FaceRecords[0].Samples[0].Normal);
  tool.ApplyToArea(0, 0, 100, 100);
  // The area must reach these samples in spite of the setting, and the user's choice must be the
  // same afterwards.
  EXPECT_TRUE(IgnoreBackfaces);
  EXPECT_GT(MaskAt(1500, 1500), 0.9f);
  CommitTouchedVertices();
  ASSERT_EQ(Records().size(), 1u);
  PopUndo();
  EXPECT_EQ(MaskAt(1500, 1500), 0.0f);
}

TEST_F(FreezeToolTest, StoreFilesRoundTripAndOversizedGridsAreRefusedWithAMessage) {
  PolyMesh& m = Sheet(36 * 16);
  SetFaceMask(m, 2, 1.0f);
  // One frozen face and one face with a single differing value make the file hold a plain code as
  // well as a stored grid.
  SetSampleFreeze(m, 5, 3, 0.5f);
  const std::string path = work / "mask.friz";
  tool.SaveData(path.c_str());
  const std::vector<float> saved = MaskOf(m);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) SetFaceMask(m, f, 0.0f);
  EXPECT_TRUE(tool.LoadData(path.c_str()));
  EXPECT_EQ(MaskOf(m), saved);
  EXPECT_FALSE(tool.LoadData((work / "missing.friz").c_str()));
  // Four bytes end before the face count, so the load must fail and leave the mask alone.
  work.Write("bad.friz", "FRIZ");
  EXPECT_FALSE(tool.LoadData((work / "bad.friz").c_str()));
  EXPECT_EQ(MaskOf(m), saved);
  EXPECT_TRUE(Messages.empty());

  FaceRecord& r = m.FaceRecords[0];
  SurfaceSample* kept = r.Samples;
  const int32_t w = r.GridW, h = r.GridH;
  // A height of 256 is the first that no longer fits into one byte.
  std::vector<SurfaceSample> wide(2 * 256);
  float* keptFreeze = m.FreezeValues.Take(0);
  float* wideFreeze = new float[2 * 256]();
  // Without a differing value the face would be free, its size would not be stored and the save
  // would succeed.
  wideFreeze[1] = 0.5f;
  m.FreezeValues.Put(0, wideFreeze);
  r.Samples = wide.data();
  r.GridW = 2;
  r.GridH = 256;
  const std::string refused = work / "wide.friz";
  tool.SaveData(refused.c_str());
  // The model gets its own arrays back before the checks, as `wide` lives only as long as this
  // test.
  m.FreezeValues.Put(0, keptFreeze);
  r.Samples = kept;
  r.GridW = w;
  r.GridH = h;
  // A refused save must leave no file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(refused));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], "FREEZE_GRID_TOO_LARGE");
}

}  // namespace
