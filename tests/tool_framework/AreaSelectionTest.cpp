// Area selection built from injected input: the cursor and the left button fed into the key state, the
// messages passed through the shell's input engine to the current tool, and the per-frame service run
// between them as the main frame would. A stub tool records what each finished shape hands it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "app_shell/ToolEventEngine.h"
#include "platform/win/KeyState.h"
#include "simple_widgets/SimpleWidgets.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/BasicTool.h"
#include "painting/PaintingServices.h"
#include "tool_framework/PenState.h"
#include "tool_framework/StoredToolData.h"

namespace {

struct Applied {
  Rct rect;
  int32_t points;  // AreaPoints during the call
};

class AreaStubTool : public BasicTool {
 public:
  bool Active = true;
  bool Areas = true;
  std::vector<Applied> applied;
  std::vector<std::string> loaded;
  std::string dataName;

  bool IsActive() override { return Active; }
  bool SupportsAreaMode() override { return Areas; }
  void ApplyToArea(float x, float y, float w, float h) override {
    Rct r;
    r.Set(x, y, w, h);
    applied.push_back({r, AreaPoints.GetAmount()});
  }
  void GetDataNames(_str& name, _str& extension) override {
    name = dataName.c_str();
    extension = "dat";
  }
  bool LoadData(const char* path) override {
    loaded.push_back(path);
    return true;
  }
};

class AreaSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ToolList;
    ToolList.Del(0, ToolList.GetAmount());
    InstallPaintingServices();
    RegisterTool(&tool, "AreaStub");
    platform::ClearKeyState();
    ResetAreaSelection();
    PendingRestoreIndex = 0;
    TheToolEventEngine().Blocked = 0;
  }
  void TearDown() override {
    ToolList = saved_;
    platform::ClearKeyState();
    ResetAreaSelection();
    PenMode = 0;
    PendingRestoreIndex = 0;
  }

  // Input as the message loop delivers it: the key state first, then the callback.
  static void Move(int x, int y) {
    platform::SetCursorPos(x, y);
    TheToolEventEngine().OnMouseMove();
  }
  static void Press() {
    platform::SetMouseButton(VK_LBUTTON, true);
    TheToolEventEngine().OnLButtonDown();
  }
  static void Release() {
    platform::SetMouseButton(VK_LBUTTON, false);
    TheToolEventEngine().OnLButtonUp();
  }
  static void DoubleClick() {
    platform::SetMouseButton(VK_LBUTTON, true);
    TheToolEventEngine().OnLButtonDblClk();
  }
  static void Key(int key) {
    CurrentKey = key;
    TheToolEventEngine().OnKeyDown();
  }
  static void Frame() { ServiceCurrentTool(); }
  // A click of the lasso: press (a frame sees it), release.
  static void Click(int x, int y) {
    Move(x, y);
    Press();
    Frame();
    Release();
    Frame();
  }

  AreaStubTool tool;

 private:
  DynArray<BasicTool*> saved_;
};

void ExpectRect(const Rct& r, float x, float y, float w, float h) {
  EXPECT_FLOAT_EQ(r.x, x);
  EXPECT_FLOAT_EQ(r.y, y);
  EXPECT_FLOAT_EQ(r.w, w);
  EXPECT_FLOAT_EQ(r.h, h);
}

TEST_F(AreaSelectionTest, RectangleDraggedUpAndLeftArrivesPositive) {
  SelectPenUsage(7);
  Move(50, 60);
  Press();
  Frame();
  EXPECT_TRUE(AreaInProgress);
  Move(30, 45);
  Frame();
  Move(20, 10);
  EXPECT_FLOAT_EQ(AreaRect.w, -30);
  Release();
  ASSERT_EQ(tool.applied.size(), 1u);
  ExpectRect(tool.applied[0].rect, 20, 10, 30, 50);
  EXPECT_FALSE(AreaInProgress);
}

TEST_F(AreaSelectionTest, RectangleReleasedOutsideTheViewIsAbandoned) {
  SelectPenUsage(7);
  Move(50, 60);
  Press();
  Frame();
  // The release happened elsewhere: the view sees a move without the button.
  platform::SetMouseButton(VK_LBUTTON, false);
  Move(70, 80);
  EXPECT_FALSE(AreaInProgress);
  EXPECT_FLOAT_EQ(AreaRect.x, 70);
  EXPECT_FLOAT_EQ(AreaRect.y, 80);
  TheToolEventEngine().OnLButtonUp();
  EXPECT_TRUE(tool.applied.empty());
}

TEST_F(AreaSelectionTest, EllipseAppliesItsBox) {
  SelectPenUsage(10);
  EXPECT_EQ(AreaMode, 4);
  Move(100, 100);
  Press();
  Frame();
  Move(80, 130);
  EXPECT_FLOAT_EQ(AreaRadii.x, 20);
  EXPECT_FLOAT_EQ(AreaRadii.y, 30);
  Release();
  ASSERT_EQ(tool.applied.size(), 1u);
  ExpectRect(tool.applied[0].rect, 80, 70, 40, 60);
}

TEST_F(AreaSelectionTest, LassoClickWithinTwoPixelsAddsNothing) {
  SelectPenUsage(8);
  Click(10, 10);
  Click(11, 11);  // squared distance 2
  Click(12, 10);  // squared distance 4 from the last vertex, (10, 10)
  EXPECT_EQ(AreaPoints.GetAmount(), 1);
  Click(13, 10);  // squared distance 9
  EXPECT_EQ(AreaPoints.GetAmount(), 2);
  EXPECT_TRUE(AreaInProgress);
}

TEST_F(AreaSelectionTest, LassoDoubleClickAppliesTheClosedPolygonsBounds) {
  SelectPenUsage(8);
  Click(10, 20);
  // A double click on a lasso of one vertex does nothing.
  DoubleClick();
  Release();
  EXPECT_TRUE(tool.applied.empty());
  EXPECT_TRUE(AreaInProgress);
  Click(60, 25);
  Click(40, 70);
  EXPECT_EQ(AreaPoints.GetAmount(), 3);
  // The double click's first click adds its vertex; the double click closes.
  Move(15, 50);
  Press();
  Frame();
  Release();
  DoubleClick();
  ASSERT_EQ(tool.applied.size(), 1u);
  ExpectRect(tool.applied[0].rect, 10, 20, 50, 50);
  EXPECT_EQ(tool.applied[0].points, 5);  // four vertices and the first again
  EXPECT_EQ(AreaPoints.GetAmount(), 0);
  // The release after the double click starts no new lasso.
  Release();
  Frame();
  EXPECT_FALSE(AreaInProgress);
  EXPECT_EQ(AreaPoints.GetAmount(), 0);
}

TEST_F(AreaSelectionTest, PressingNearTheFirstVertexClosesOnlyWithTwoVerticesPlaced) {
  SelectPenUsage(8);
  Click(10, 10);
  Move(11, 11);
  Press();
  Frame();
  EXPECT_TRUE(tool.applied.empty());
  Release();  // within 2 pixels of the vertex: nothing added
  Frame();
  Click(50, 10);
  Move(11, 10);
  Press();
  Frame();
  ASSERT_EQ(tool.applied.size(), 1u);
  ExpectRect(tool.applied[0].rect, 10, 10, 40, 0);
  EXPECT_FALSE(AreaInProgress);
  Release();
  EXPECT_EQ(AreaPoints.GetAmount(), 0);
  EXPECT_FALSE(AreaInProgress);
  // Closed again, the release lost outside the view: the next click starts a new lasso all the same.
  Click(10, 10);
  Click(50, 10);
  Move(11, 10);
  Press();
  Frame();
  ASSERT_EQ(tool.applied.size(), 2u);
  platform::SetMouseButton(VK_LBUTTON, false);
  Frame();
  Click(30, 30);
  EXPECT_EQ(AreaPoints.GetAmount(), 1);
  EXPECT_TRUE(AreaInProgress);
}

TEST_F(AreaSelectionTest, EscWithShiftHeldDoesNothing) {
  SelectPenUsage(8);
  Click(10, 10);
  Click(50, 10);
  Click(50, 50);
  platform::SetKeyDown(VK_SHIFT, true);
  Key(VK_ESCAPE);
  Key(VK_BACK);
  EXPECT_EQ(AreaPoints.GetAmount(), 3);
  EXPECT_TRUE(AreaInProgress);
  platform::SetKeyDown(VK_SHIFT, false);
  Key(VK_BACK);
  EXPECT_EQ(AreaPoints.GetAmount(), 2);
  Key(VK_ESCAPE);
  EXPECT_EQ(AreaPoints.GetAmount(), 0);
  EXPECT_FALSE(AreaInProgress);
}

// The Escape that cancels a selection is consumed (the editor shell behind reads Escape as its menu key);
// with no selection running Escape is left to the others.
TEST_F(AreaSelectionTest, TheEscapeThatCancelsASelectionIsConsumed) {
  SelectPenUsage(8);
  Click(10, 10);
  Click(50, 10);
  ASSERT_TRUE(AreaInProgress);
  CurrentKey = VK_ESCAPE;
  EXPECT_TRUE(TheToolEventEngine().OnKeyDown());
  EXPECT_FALSE(AreaInProgress);
  EXPECT_FALSE(TheToolEventEngine().OnKeyDown()) << "a second Escape finds nothing to cancel";
}

TEST_F(AreaSelectionTest, ContourIsRecordedWhileHeldAndAppliedOnRelease) {
  SelectPenUsage(9);
  Press();
  Frame();
  Move(10, 10);
  Move(11, 11);  // squared distance 2 from the last point: dropped
  Move(20, 10);
  Move(20, 30);
  Frame();
  EXPECT_EQ(AreaPoints.GetAmount(), 3);
  ExpectRect(AreaRect, 10, 10, 10, 20);
  Release();
  ASSERT_EQ(tool.applied.size(), 1u);
  ExpectRect(tool.applied[0].rect, 10, 10, 10, 20);
  EXPECT_EQ(tool.applied[0].points, 3);
  // One point only: the release abandons it.
  Move(5, 5);
  Press();
  Frame();
  Move(40, 40);
  Release();
  EXPECT_EQ(tool.applied.size(), 1u);
  EXPECT_FALSE(AreaInProgress);
  EXPECT_EQ(AreaPoints.GetAmount(), 0);
}

TEST_F(AreaSelectionTest, WithAltHeldNoShapeStarts) {
  SelectPenUsage(7);
  platform::SetKeyDown(VK_MENU, true);
  Move(50, 60);
  Press();
  Frame();
  EXPECT_FALSE(AreaInProgress);
  platform::SetKeyDown(VK_MENU, false);
  Frame();
  EXPECT_TRUE(AreaInProgress);
}

TEST_F(AreaSelectionTest, AToolWithoutAreasSwitchesTheAreaModeOff) {
  SelectPenUsage(8);
  tool.Areas = false;
  Frame();
  EXPECT_EQ(AreaMode, 0);
}

TEST_F(AreaSelectionTest, PenUsageEntriesChooseThePenModeOrAnAreaMode) {
  struct Case {
    int entry, penMode, areaMode;
  } cases[] = {{0, 0, 0}, {3, 3, 0}, {6, 6, 0}, {7, 0, 1}, {8, 0, 2}, {9, 0, 3}, {10, 0, 4}};
  for (const Case& c : cases) {
    PenMode = 5;
    AreaMode = 2;
    AreaPoints.Add(Vector2D(1, 1));
    SelectPenUsage(c.entry);
    EXPECT_EQ(PenMode, c.penMode) << c.entry;
    EXPECT_EQ(AreaMode, c.areaMode) << c.entry;
    EXPECT_EQ(GetPenUsage(), c.entry);
    if (c.entry >= 7) {
      EXPECT_EQ(AreaPoints.GetAmount(), 0);
    }
    AreaPoints.Free();
  }
  EXPECT_STREQ(PenUsageHintKey(8), "DRAW_BY_LASSO_HINT");
  EXPECT_STREQ(PenUsageHintKey(3), "");
}

TEST_F(AreaSelectionTest, PendingRestoreLoadsTheChosenFileOnceAndIsAlwaysConsumed) {
  tool.dataName = "AreaStubData";
  Enumerator* files = EnumeratorTable::Get("AreaStubData");
  files->Clear();
  const int32_t first = StoredFiles.GetAmount();
  files->Add("SELECT_FILE", 1);
  const char pathA[] = "UserData/StoreData/AreaStubDatas/a.dat";
  char* copy = new char[sizeof pathA];  // the list owns its paths
  std::memcpy(copy, pathA, sizeof pathA);
  StoredFiles.Add(copy);
  files->Add("#a", first);
  files->Add("#stale", first + 1000);

  Frame();  // index 0: nothing
  EXPECT_TRUE(tool.loaded.empty());
  PendingRestoreIndex = 1;
  Frame();
  ASSERT_EQ(tool.loaded.size(), 1u);
  EXPECT_EQ(tool.loaded[0], pathA);
  EXPECT_EQ(PendingRestoreIndex, 0);
  Frame();
  EXPECT_EQ(tool.loaded.size(), 1u);
  // An entry naming no remembered file, and a tool without a data name, load nothing and are consumed.
  PendingRestoreIndex = 2;
  Frame();
  EXPECT_EQ(PendingRestoreIndex, 0);
  tool.dataName.clear();
  PendingRestoreIndex = 1;
  Frame();
  EXPECT_EQ(PendingRestoreIndex, 0);
  EXPECT_EQ(tool.loaded.size(), 1u);
  files->Clear();
}

}  // namespace
