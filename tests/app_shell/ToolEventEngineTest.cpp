// The tool input callbacks over fake tools: what each callback asks of the current tool and in which
// order, Alt blocking all nine, F11 saving a screenshot before the tools see it, and hot keys of the other
// tools tried in list order with the current tool skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_shell/ShellServices.h"
#include "app_shell/ToolEventEngine.h"
#include "app_shell/ToolInput.h"
#include "simple_widgets/SimpleWidgets.h"

namespace {

std::vector<std::string> calls;

// Records every call as "<name>.<operation>"; consumes what `takes` names, and hot key `hotKey`.
class FakeTool : public ToolInput {
 public:
  FakeTool(std::string name, std::string takes = "", int hotKey = -1)
      : name_(std::move(name)), takes_(std::move(takes)), hotKey_(hotKey) {}
  bool OnLButtonDown() override { return Call("OnLButtonDown"); }
  bool OnLButtonUp() override { return Call("OnLButtonUp"); }
  bool OnRButtonDown() override { return Call("OnRButtonDown"); }
  bool OnRButtonUp() override { return Call("OnRButtonUp"); }
  bool OnMButtonDown() override { return Call("OnMButtonDown"); }
  bool OnMButtonUp() override { return Call("OnMButtonUp"); }
  bool OnMouseMove() override { return Call("OnMouseMove"); }
  bool OnLButtonDblClk() override { return Call("OnLButtonDblClk"); }
  bool OnKeyDown(int) override { return Call("OnKeyDown"); }
  bool OnHotKey(int key) override { return Call("OnHotKey") || key == hotKey_; }
  bool AreaLButtonUp() override { return Call("AreaLButtonUp") || true; }
  bool AreaRButtonUp() override { return Call("AreaRButtonUp") || true; }
  bool AreaMouseMove() override { return Call("AreaMouseMove") || true; }
  bool AreaLButtonDblClk() override { return Call("AreaLButtonDblClk") || true; }
  bool AreaKey(int) override { return Call("AreaKey") || areaKeyAnswer; }

  bool areaKeyAnswer = true;

 private:
  bool Call(const std::string& op) {
    calls.push_back(name_ + "." + op);
    return takes_ == op;
  }
  std::string name_, takes_;
  int hotKey_;
};

std::vector<ToolInput*> toolList;
ToolInput* current = nullptr;
int screenshots = 0;

class ToolEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    toolList.clear();
    current = nullptr;
    screenshots = 0;
    ShellServices.GetCurrentTool = [] { return current; };
    ShellServices.ToolCount = [] { return int(toolList.size()); };
    ShellServices.ToolAt = [](int i) { return toolList[size_t(i)]; };
    ShellServices.SaveScreenshot = [] {
      ++screenshots;
      calls.push_back("screenshot");
    };
    engine.Blocked = 0;
  }
  void TearDown() override {
    ShellServices = ShellHooks{};
    CurrentKey = 0;
  }
  ToolEventEngine engine;
};

using Callback = bool (ToolEventEngine::*)();

struct MouseCase {
  const char* name;
  Callback callback;
  std::vector<std::string> asked;  // of the current tool, in order; the last one's answer is the result
};

const MouseCase kMouseCases[] = {
    {"LButtonDown", &ToolEventEngine::OnLButtonDown, {"OnLButtonDown"}},
    {"LButtonUp", &ToolEventEngine::OnLButtonUp, {"AreaLButtonUp", "OnLButtonUp"}},
    {"RButtonDown", &ToolEventEngine::OnRButtonDown, {"OnRButtonDown"}},
    {"RButtonUp", &ToolEventEngine::OnRButtonUp, {"AreaRButtonUp", "OnRButtonUp"}},
    {"MButtonDown", &ToolEventEngine::OnMButtonDown, {"OnMButtonDown"}},
    {"MButtonUp", &ToolEventEngine::OnMButtonUp, {"OnMButtonUp"}},
    {"MouseMove", &ToolEventEngine::OnMouseMove, {"AreaMouseMove", "OnMouseMove"}},
    {"LButtonDblClk", &ToolEventEngine::OnLButtonDblClk, {"AreaLButtonDblClk", "OnLButtonDblClk"}},
};

TEST_F(ToolEvents, MouseCallbacksAskTheCurrentToolAndAnswerWhatItsInputOperationAnswered) {
  for (const MouseCase& c : kMouseCases) {
    for (bool takes : {false, true}) {
      FakeTool tool("t", takes ? c.asked.back() : "");
      current = &tool;
      calls.clear();
      EXPECT_EQ((engine.*c.callback)(), takes) << c.name << " (area answers are not the result)";
      std::vector<std::string> expected;
      for (const std::string& op : c.asked) expected.push_back("t." + op);
      EXPECT_EQ(calls, expected) << c.name;
    }
  }
}

TEST_F(ToolEvents, AltBlocksAllNineCallbacksAndNothingReachesATool) {
  FakeTool tool("t", "OnLButtonDown", 'A');
  current = &tool;
  toolList = {&tool};
  engine.Blocked = 1;
  for (const MouseCase& c : kMouseCases) EXPECT_FALSE((engine.*c.callback)()) << c.name;
  CurrentKey = 0x7A;
  EXPECT_FALSE(engine.OnKeyDown());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(screenshots, 0) << "not even F11 while Alt is held";
}

TEST_F(ToolEvents, WithoutACurrentToolNothingIsConsumed) {
  for (const MouseCase& c : kMouseCases) EXPECT_FALSE((engine.*c.callback)()) << c.name;
  CurrentKey = 'A';
  EXPECT_FALSE(engine.OnKeyDown());
}

TEST_F(ToolEvents, F11SavesAScreenshotAndIsThenOfferedToTheTools) {
  FakeTool tool("t", "OnKeyDown");
  current = &tool;
  toolList = {&tool};
  CurrentKey = 0x7A;
  EXPECT_TRUE(engine.OnKeyDown());
  EXPECT_EQ(calls, (std::vector<std::string>{"screenshot", "t.AreaKey", "t.OnKeyDown"}));
}

TEST_F(ToolEvents, HotKeyOfAnotherToolIsFoundInListOrderSkippingTheCurrentTool) {
  FakeTool first("first"), current_("current"), second("second", "", 'G'), third("third", "", 'G');
  current = &current_;
  toolList = {&first, &current_, &second, &third};
  CurrentKey = 'G';
  EXPECT_TRUE(engine.OnKeyDown());
  EXPECT_EQ(calls, (std::vector<std::string>{"current.AreaKey", "current.OnKeyDown", "current.OnHotKey",
                                             "first.OnHotKey", "second.OnHotKey"}))
      << "the current tool's hot key is asked once; the first other match ends the search";

  calls.clear();
  CurrentKey = 'Q';
  EXPECT_FALSE(engine.OnKeyDown()) << "a key nobody takes";
  EXPECT_EQ(calls.size(), 6u);
}

// Of the area key's answers only an Escape's counts: the press that cancelled an area selection is spent
// there and reaches neither the tools nor the shell behind the view.
TEST_F(ToolEvents, AnEscapeThatCancelledAnAreaSelectionGoesNoFurther) {
  const struct {
    int key;
    bool areaAnswer;
    bool consumed;
    size_t asked;
  } cases[] = {
      {0x1B, true, true, 1},    // cancelled: only the area key was asked
      {0x1B, false, false, 3},  // no selection running: the tool is asked, then the shell has it
      {0x08, true, false, 3},   // Backspace drops a point but is not spent there
      {'G', true, false, 3},
  };
  FakeTool tool("t");
  current = &tool;
  toolList = {&tool};
  for (const auto& c : cases) {
    tool.areaKeyAnswer = c.areaAnswer;
    calls.clear();
    CurrentKey = c.key;
    EXPECT_EQ(engine.OnKeyDown(), c.consumed) << c.key;
    EXPECT_EQ(calls.size(), c.asked) << c.key;
  }
}

}  // namespace
