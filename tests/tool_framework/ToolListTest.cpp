// The tool list: ordering, registration, the current tool, selection, the key chain through the shell's
// input engine, the panels and the document blocks that reach the tools through the painted model.
#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app_shell/ToolEventEngine.h"
#include "engine_base/kLog.h"
#include "model/ModelFixtures.h"
#include "model/PolyMesh.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Path.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextMenu.h"
#include "support/NullRenderSystem.h"
#include "support/TestSupport.h"
#include "tool_framework/BasicTool.h"
#include "painting/PaintingServices.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/UndoRecords.h"

namespace {

// What the stub tools were asked, in order ("<name>:<operation>").
std::vector<std::string> Calls;

// A tool whose answers are plain fields a case can set. Operations are appended to Calls under the
// tool's registered name, while questions such as GetOrder or IsActive leave no entry, so a case
// can compare Calls with an exact sequence.
class StubTool : public BasicTool {
 public:
  StubTool(float order = 0, int group = 0, bool available = true)
      : Order(order), Group(group), Available(available) {}
  // Changed only by Activate and Deactivate. A case may call Activate directly, which bypasses the
  // list's selection and leaves SelectedToolIndex alone.
  bool Active = false;
  float Order;
  int Group;
  bool Available;
  // The three Consumes flags are what the handlers return. The handler logs first, so a tool that
  // was offered a message and refused it still shows in Calls.
  bool ConsumesKey = false;
  bool ConsumesHotKey = false;
  bool ConsumesLeftDown = false;
  bool Curves = true;
  bool Vertices = false;
  // Zero means the tool has no document block.
  uint32_t Tag = 0;
  // Written is the payload handed over on saving, ReadBack the payload received on loading. They
  // are kept apart so that a round trip can't pass merely because the old value is still there.
  std::string Written, ReadBack;

  float GetOrder() override { return Order; }
  bool AllowsCurvedStroke() override { return Curves; }
  bool EditsVertices() override { return Vertices; }
  int GetGroup() override { return Group; }
  bool IsAvailable() override { return Available; }
  bool IsActive() override { return Active; }
  void Activate() override {
    Active = true;
    Calls.push_back(std::string(Name.c_str()) + ":activate");
  }
  void Deactivate() override {
    Active = false;
    Calls.push_back(std::string(Name.c_str()) + ":deactivate");
  }
  bool OnLButtonDown() override {
    Calls.push_back(std::string(Name.c_str()) + ":ldown");
    return ConsumesLeftDown;
  }
  bool OnKey(int key) override {
    Calls.push_back(std::string(Name.c_str()) + ":key " + std::to_string(key));
    return ConsumesKey;
  }
  bool OnHotKey(int key) override {
    Calls.push_back(std::string(Name.c_str()) + ":hot " + std::to_string(key));
    return ConsumesHotKey;
  }
  // Adds one widget per call and hands it to the panel, so a panel rebuilt without being emptied
  // would show two.
  void BuildParamsPanel(BaseWidget* panel) override {
    Calls.push_back(std::string(Name.c_str()) + ":params");
    panel->AddSubWidget(new BaseWidget);
  }
  // Logged before the base version runs, so whatever that call adds to Calls comes after this
  // entry.
  void AddPenControls() override {
    Calls.push_back(std::string(Name.c_str()) + ":pen controls");
    BasicTool::AddPenControls();
  }
  void ResetModelData() override { Calls.push_back(std::string(Name.c_str()) + ":reset"); }
  void BeforeSave() override { Calls.push_back(std::string(Name.c_str()) + ":before save"); }
  void AfterSave() override { Calls.push_back(std::string(Name.c_str()) + ":after save"); }
  uint32_t GetDocBlockTag() override { return Tag; }
  // Writes the bare characters, with neither a length nor a terminator. An empty Written therefore
  // produces a block of no bytes.
  void WriteDocBlock(MemoryBinStream& out) override { out.Write(Written.data(), int32_t(Written.size())); }
  // Read fills the buffer and its result sets the string's length, so no terminator is needed:
  // "mirror" comes back as 6 characters. A payload over 64 bytes would be cut at 64.
  void ReadDocBlock(MemoryBinStream& in) override {
    char buffer[64] = {};
    ReadBack = std::string(buffer, size_t(in.Read(buffer, int32_t(sizeof buffer))));
  }
};

// The number of "Unknown block found!" lines in the log so far.
int UnknownBlockWarnings() {
  // The log is read from its start on each call and also holds the lines of earlier cases, so
  // callers compare two counts instead of expecting a fixed one. A log that can't be opened counts
  // as 0.
  std::ifstream log(platform::ResolvePath(Logger::GetPath()));
  int n = 0;
  for (std::string line; std::getline(log, line);) n += line.find("Unknown block found!") != std::string::npos;
  return n;
}

// Empties the process-wide list for each case and puts it back afterwards.
class ToolListFixture : public ::testing::Test {
 protected:
  // The list is copied before it is emptied, because that copy is the only record of the tools
  // registered outside these cases. The panel hooks start out default-constructed, so a case sets
  // just those it wants to observe.
  void SetUp() override {
    saved_ = ToolList;
    ToolList.Del(0, ToolList.GetAmount());
    savedIndex_ = SelectedToolIndex;
    savedHooks_ = ToolPanelServices;
    ToolPanelServices = ToolPanelHooks();
    Calls.clear();
    InstallPaintingServices();
  }
  // Runs before the fixture's members are destroyed, so the shared list no longer points at the
  // stubs when tools_ frees them. The panel pointers are cleared because cases aim them at local
  // widgets, and Blocked is reset even if a case ended early.
  void TearDown() override {
    ToolList = saved_;
    SelectedToolIndex = savedIndex_;
    ToolPanelServices = savedHooks_;
    ToolParamsPanel = PenControlsPanel = nullptr;
    TheToolEventEngine().Blocked = 0;
  }
  // The fixture owns the stub and the list gets a bare pointer. The returned reference survives
  // later calls, since a growing vector moves the unique_ptrs and not the stubs they point to.
  StubTool& Add(const char* name, float order, int group = 0, bool available = true) {
    tools_.push_back(std::make_unique<StubTool>(order, group, available));
    RegisterTool(tools_.back().get(), name);
    return *tools_.back();
  }
  static std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < ToolList.GetAmount(); ++i) names.push_back(ToolList[i]->Name.c_str());
    return names;
  }

  std::vector<std::unique_ptr<StubTool>> tools_;

 private:
  DynArray<BasicTool*> saved_;
  int32_t savedIndex_ = 0;
  ToolPanelHooks savedHooks_;
};

// The program's tools in the order the static initialisers build them: name, order, group, shown in the
// selector (the topological symmetry and UV tools are hidden without a model).
struct ToolRow {
  const char* name;
  // A float, so that a tool can be placed between two whole numbers: 7.5 puts TextTool after
  // CurveTool (7) and before EraserTool (8).
  float order;
  int group;
  bool available;
};
// The rows are deliberately not in sorted order, and registration order matters where orders tie
// (15 twice, 100000 three times). Sorting this table would leave the insertion with nothing to
// prove.
constexpr ToolRow kBuilt[] = {
    {"StdPen", 0, 0, true},           {"Airbrush", 1, 0, true},         {"ChangeColor", 2, 0, true},
    {"BakeTexture", 100000, 2, false}, {"ChangeHeight", 3, 0, true},     {"CloneTool", 5, 0, true},
    {"ResizeTool", 100000, 0, false}, {"CopyPaste", 6, 0, true},        {"CurveTool", 7, 0, true},
    {"CutFace", 9, 0, true},          {"EraserTool", 8, 0, true},       {"FillTool", 11, 0, true},
    {"FreezeTool", 10, 0, true},      {"OcclusionTool", 100000, 0, false}, {"PickTool", 12, 0, true},
    {"PlaneTool", 13, 0, true},       {"SculptTool", 14, 0, true},      {"TextTool", 7.5f, 0, true},
    {"TopoSymmTool", 15, 0, false},   {"RectTransformTool", 5.5f, 0, true}, {"uv_mapper_tool", 15, 0, false},
};

// Registers the whole table and checks the sorted list, then the lookups by group. The tied tools
// keep their table order: TopoSymmTool before uv_mapper_tool, and BakeTexture, ResizeTool,
// OcclusionTool at the end.
TEST_F(ToolListFixture, TheProgramsToolsSortIntoTheirListOrder) {
  for (const ToolRow& r : kBuilt) Add(r.name, r.order, r.group, r.available);
  const std::vector<std::string> expected = {
      "StdPen",    "Airbrush",   "ChangeColor", "ChangeHeight", "CloneTool",    "RectTransformTool",
      "CopyPaste", "CurveTool",  "TextTool",    "EraserTool",   "CutFace",      "FreezeTool",
      "FillTool",  "PickTool",   "PlaneTool",   "SculptTool",   "TopoSymmTool", "uv_mapper_tool",
      "BakeTexture", "ResizeTool", "OcclusionTool"};
  EXPECT_EQ(ListedNames(), expected);
  // The selector: the sixteen available tools of group 0, StdPen first and SculptTool last.
  EXPECT_EQ(GetAvailableToolInGroup(0, 0)->Name.c_str(), std::string("StdPen"));
  EXPECT_EQ(GetAvailableToolInGroup(0, 15)->Name.c_str(), std::string("SculptTool"));
  EXPECT_EQ(GetAvailableToolInGroup(0, 16), nullptr);
  // Counting by group ignores availability: 21 rows less BakeTexture in group 2 give 20, of which
  // 4 are hidden, leaving the 16 that GetAvailableToolInGroup can reach.
  EXPECT_EQ(CountToolsInGroup(0), 20);
  EXPECT_EQ(CountToolsInGroup(2), 1);
  // BakeTexture is unavailable and still found, since GetToolInGroup, unlike
  // GetAvailableToolInGroup, doesn't filter on availability.
  EXPECT_EQ(GetToolInGroup(2, 0)->Name.c_str(), std::string("BakeTexture"));
  EXPECT_EQ(GetToolInGroup(2, 1), nullptr);
  SelectToolByName("SculptTool");
  EXPECT_EQ(SelectedToolIndex, 15);
  EXPECT_EQ(GetCurrentTool(), FindToolByName("SculptTool"));
}

// Each case registers its tools from left to right into an emptied list. A new tool goes before
// the first one of higher order and after those of equal order, so "half" (7.5) lands between 7
// and 8, and "second15" behind "first15".
TEST_F(ToolListFixture, InsertionIsBetweenAndAfterEqualOrders) {
  struct Case {
    std::vector<std::pair<const char*, float>> registered;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {{{"seven", 7}, {"eight", 8}, {"half", 7.5f}}, {"seven", "half", "eight"}},
      {{{"first15", 15}, {"second15", 15}, {"zero", 0}}, {"zero", "first15", "second15"}},
      {{{"late", 100000}, {"a", 1}, {"later", 100000}, {"b", 2}}, {"a", "b", "late", "later"}},
  };
  for (const Case& c : cases) {
    // Empties only the list; the stubs of the previous case stay alive in tools_ until the fixture
    // goes.
    ToolList.Del(0, ToolList.GetAmount());
    for (const auto& [name, order] : c.registered) Add(name, order);
    EXPECT_EQ(ListedNames(), c.listed);
  }
}

// Registering the same object again adds no second entry and doesn't rename it, so the new name
// can't be found either.
TEST_F(ToolListFixture, ASecondRegistrationKeepsOneEntryAndTheFirstName) {
  StubTool& pen = Add("StdPen", 0);
  RegisterTool(&pen, "Other");
  ASSERT_EQ(ToolList.GetAmount(), 1);
  EXPECT_STREQ(pen.Name.c_str(), "StdPen");
  EXPECT_EQ(FindToolByName("Other"), nullptr);
}

// With nothing active, GetCurrentTool returns a stand-by object that is the same on each call and
// never null, so callers need no null check. It isn't the registered StdPen, and being returned
// doesn't make it active.
TEST_F(ToolListFixture, WithNoActiveToolTheSameDefaultToolConsumesNothing) {
  Add("StdPen", 0);
  BasicTool* first = GetCurrentTool();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetCurrentTool(), first);
  EXPECT_EQ(FindToolByName("StdPen") == first, false);
  EXPECT_FALSE(IsAnyToolActive());
  EXPECT_FALSE(TheToolEventEngine().OnLButtonDown());
  // The key travels in this global and not as an argument, so it must be set before OnKeyDown.
  CurrentKey = 'A';
  EXPECT_FALSE(TheToolEventEngine().OnKeyDown());
  EXPECT_FALSE(first->IsActive());
}

// B sits at position 3 of the list, but the index counts only available tools of group 0: Hidden
// is unavailable and Menu is in group 2, so B gets 1. Tools that weren't active receive no
// Deactivate. Names are matched by case, which makes "b" unknown.
TEST_F(ToolListFixture, SelectingByNameDeactivatesTheOthersAndCountsAvailableTools) {
  StubTool& a = Add("A", 0);
  Add("Hidden", 1, 0, false);
  Add("Menu", 2, 2, true);
  StubTool& b = Add("B", 3);
  a.Activate();
  Calls.clear();
  SelectToolByName("B");
  EXPECT_EQ(Calls, (std::vector<std::string>{"A:deactivate", "B:activate"}));
  EXPECT_EQ(GetCurrentTool(), &b);
  EXPECT_EQ(SelectedToolIndex, 1);  // only A is an available tool of group 0 before B
  EXPECT_EQ(GetAvailableToolInGroup(0, SelectedToolIndex), &b);
  // An unknown name leaves no tool active and the index as it was.
  SelectToolByName("b");
  EXPECT_FALSE(IsAnyToolActive());
  EXPECT_EQ(SelectedToolIndex, 1);
}

// SelectedToolIndex is only a request; ApplySelectedTool carries it out. The old tool is
// deactivated before the new one is activated, and the panels are filled after that, so they are
// built for the new tool. The hooks log as well, which fixes their place among the tool's own
// calls.
TEST_F(ToolListFixture, TheFrameToolChangeRebuildsBothPanelsInOrder) {
  StubTool& a = Add("A", 0);
  Add("B", 1);
  BaseWidget params, bar;
  ToolParamsPanel = &params;
  PenControlsPanel = &bar;
  ToolPanelServices.AddViewRow = [] { Calls.push_back("view row"); };
  ToolPanelServices.AddRadiusSliders = [] { Calls.push_back("radius"); };
  ToolPanelServices.BuildNavigationPanel = [] { Calls.push_back("navigation"); };
  a.Activate();
  Calls.clear();
  SelectedToolIndex = 1;
  ApplySelectedTool();
  EXPECT_EQ(Calls, (std::vector<std::string>{"A:deactivate", "B:activate", "B:params", "view row", "B:pen controls",
                                             "radius", "navigation"}));
  Calls.clear();
  ApplySelectedTool();  // already current: nothing
  // Only A and B exist, so index 7 matches no tool. The empty Calls below shows that neither a
  // deactivation nor a panel rebuild happened.
  SelectedToolIndex = 7;
  ApplySelectedTool();  // no such tool: the current one stays
  EXPECT_TRUE(Calls.empty());
  EXPECT_STREQ(GetCurrentTool()->Name.c_str(), "B");
}

// The current tool is offered the key through OnKey, then through OnHotKey, and after it the other
// tools get OnHotKey in list order, although they are inactive. B takes the key, so C is never
// asked, even though it would take it too.
TEST_F(ToolListFixture, TheKeyChainStopsAtTheFirstToolThatTakesTheKey) {
  StubTool& current = Add("Cur", 0);
  StubTool& a = Add("A", 1);
  StubTool& b = Add("B", 2);
  StubTool& c = Add("C", 3);
  current.Activate();
  b.ConsumesHotKey = c.ConsumesHotKey = true;
  Calls.clear();
  // 0x141 & 0xFF is 0x41, which is the 65 expected in the log.
  CurrentKey = 0x141;  // the tools see the low 8 bits of the key code
  EXPECT_TRUE(TheToolEventEngine().OnKeyDown());
  EXPECT_EQ(Calls, (std::vector<std::string>{"Cur:key 65", "Cur:hot 65", "A:hot 65", "B:hot 65"}));
  // The current tool's own key handler ends the search.
  current.ConsumesKey = true;
  Calls.clear();
  CurrentKey = 'Q';
  EXPECT_TRUE(TheToolEventEngine().OnKeyDown());
  EXPECT_EQ(Calls, (std::vector<std::string>{"Cur:key 81"}));
  (void)a;
}

// The tool would take both messages, so the false results can only come from Blocked, and the
// empty Calls shows it wasn't even asked. Once Blocked is 0 the same tool takes the click.
TEST_F(ToolListFixture, AltBlocksEveryMessage) {
  StubTool& t = Add("T", 0);
  t.Activate();
  t.ConsumesLeftDown = t.ConsumesKey = true;
  Calls.clear();
  TheToolEventEngine().Blocked = 1;
  CurrentKey = 'A';
  EXPECT_FALSE(TheToolEventEngine().OnLButtonDown());
  EXPECT_FALSE(TheToolEventEngine().OnKeyDown());
  EXPECT_TRUE(Calls.empty());
  TheToolEventEngine().Blocked = 0;
  EXPECT_TRUE(TheToolEventEngine().OnLButtonDown());
}

// The pen controls bar: a screen 1024 wide has 1024 - 8 x 24 = 832 pixels beside its buttons.
struct ArrangeCase {
  const char* name;
  int viewportWidth;
  // 's' slider, 'c' combo, 'p' plain, 'h' hidden slider, 'g' plain that starts a group; width
  std::vector<std::pair<char, float>> controls;
  // One entry per control in the order they were added, hidden ones included, because the check
  // walks the bar's widgets by index.
  std::vector<std::array<float, 3>> placed;  // x, y, width after arranging
  float barHeight;
};

// In the first case the visible controls use 600 of 832 pixels; the 232 left are split among three
// sliders and a combo, 58 each, so 100 becomes 158. The hidden slider takes no share and keeps its
// width of 50, but is still moved to the end of the row at 674 + 158 = 832.
TEST_F(ToolListFixture, ArrangingHandsSpareWidthToSlidersAndCombosAndWrapsWhatDoesNotFit) {
  // In the group case the combo (520) and the first group (8 + 24 + 300 = 332) need 852 pixels,
  // more than 832, so the whole group starts a new row. The second group needs 308 and fits behind
  // it, ending at 640. Rows are 24 high, so two rows make a bar of 48. Controls on wrapped rows
  // keep their widths.
  const ArrangeCase cases[] = {
      {"free 232, four stretchable: +58 each",
       1024,
       {{'p', 100}, {'s', 100}, {'c', 100}, {'p', 100}, {'s', 100}, {'s', 100}, {'h', 50}},
       {{{0, 0, 100}}, {{100, 0, 158}}, {{258, 0, 158}}, {{416, 0, 100}}, {{516, 0, 158}}, {{674, 0, 158}},
        {{832, 0, 50}}},
       24},
      {"free 488 on 1280: nothing moves",
       1280,
       {{'p', 100}, {'s', 100}, {'c', 100}, {'p', 100}, {'s', 100}, {'s', 100}},
       {{{0, 0, 100}}, {{100, 0, 100}}, {{200, 0, 100}}, {{300, 0, 100}}, {{400, 0, 100}}, {{500, 0, 100}}},
       24},
      {"free 300, one slider: capped at 100", 1024, {{'p', 532}, {'s', 0}}, {{{0, 0, 532}}, {{532, 0, 100}}}, 24},
      {"40 short, two sliders: the second takes a row of its own, neither shrinks",
       1024,
       {{'s', 436}, {'s', 436}},
       {{{0, 0, 436}}, {{0, 24, 436}}},
       48},
      {"a group that does not fit moves to the next row whole",
       1024,
       {{'c', 520}, {'g', 8}, {'p', 24}, {'s', 300}, {'g', 8}, {'s', 300}},
       {{{0, 0, 520}}, {{0, 24, 8}}, {{8, 24, 24}}, {{32, 24, 300}}, {{332, 24, 8}}, {{340, 24, 300}}},
       48},
      {"three rows", 1024, {{'s', 800}, {'s', 800}, {'s', 800}}, {{{0, 0, 800}}, {{0, 24, 800}}, {{0, 48, 800}}}, 72},
      {"no stretchable control", 1024, {{'p', 200}}, {{{0, 0, 200}}}, 24},
  };
  for (const ArrangeCase& c : cases) {
    // The screen width reaches the arranging code through IRS, so each case installs its own
    // render system and puts the old one back before this local one is gone.
    NullRenderSystem rs;
    rs.Viewport = Rct(0, 0, float(c.viewportWidth), 768);
    IRenderSystem* old = IRS;
    IRS = &rs;
    BaseWidget bar;
    float x = 0;
    for (const auto& [kind, width] : c.controls) {
      BaseWidget* w = kind == 'c' ? static_cast<BaseWidget*>(new ComboBox)
                      : kind == 'p' || kind == 'g' ? new BaseWidget
                                                   : static_cast<BaseWidget*>(new SimpleSlider);
      // All controls start in a single row, even past the screen's edge; the wrapping is left to
      // ArrangeToolPanel. A hidden control doesn't advance x.
      w->Rect = Rct(x, 0, width, 24);
      w->Visible = kind != 'h';
      // A group has no object of its own: it is marked by the name of its first control and runs
      // until the next control with that name.
      if (kind == 'g') w->Name = kBarGroupStart;
      bar.AddSubWidget(w);
      if (w->Visible) x += width;
    }
    PenControlsPanel = &bar;
    ArrangeToolPanel();
    for (size_t i = 0; i < c.placed.size(); ++i) {
      const BaseWidget* w = bar.SubWidgets.Values[i];
      EXPECT_FLOAT_EQ(w->Rect.x, c.placed[i][0]) << c.name << ", control " << i;
      EXPECT_FLOAT_EQ(w->Rect.y, c.placed[i][1]) << c.name << ", control " << i;
      EXPECT_FLOAT_EQ(w->Rect.w, c.placed[i][2]) << c.name << ", control " << i;
    }
    EXPECT_FLOAT_EQ(bar.Rect.h, c.barHeight) << c.name;
    // The bar is local to this pass of the loop, so the global pointer must not outlive it.
    PenControlsPanel = nullptr;
    IRS = old;
  }
}

// The pen hit and undo code ask through function pointers, which must be set before use.
// Registering PlaneTool doesn't change their answers; activating it does.
TEST_F(ToolListFixture, ThePenHitAndTheUndoAskTheCurrentTool) {
  StubTool& plane = Add("PlaneTool", 13);
  plane.Curves = false;
  plane.Vertices = true;
  ASSERT_NE(CurrentToolAllowsCurvedStroke, nullptr);
  ASSERT_NE(CurrentToolEditsVertices, nullptr);
  EXPECT_TRUE(CurrentToolAllowsCurvedStroke());  // the default tool bends strokes
  EXPECT_FALSE(CurrentToolEditsVertices());      // and edits no vertices
  plane.Activate();
  EXPECT_FALSE(CurrentToolAllowsCurvedStroke());
  EXPECT_TRUE(CurrentToolEditsVertices());
}

TEST_F(ToolListFixture, RebuildingTheParameterPanelEmptiesItFirst) {
  StubTool& a = Add("A", 0);
  a.Activate();
  BaseWidget params;
  ToolParamsPanel = &params;
  GetOptionsShell().RebuildToolPanel();
  GetOptionsShell().RebuildToolPanel();
  // Slots may be null or hold widgets already marked Destroyed, so only the rest count as live.
  // The stub adds one widget per rebuild: two rebuilds must leave 1, not 2.
  int live = 0;
  for (int32_t i = 0; i < params.SubWidgets.NValues; ++i)
    if (params.SubWidgets.Values[i] && !params.SubWidgets.Values[i]->Destroyed) ++live;
  EXPECT_EQ(live, 1);
}

// The model reaches the tools through its host interface. ConcludeToolEdit goes to the current
// tool alone, as its BeforeSave, while ResetToolsModelData goes to each listed tool in list order,
// active or not.
TEST_F(ToolListFixture, TheModelsToolServicesReachTheList) {
  StubTool& pen = Add("StdPen", 0);
  StubTool& sculpt = Add("SculptTool", 14);
  ModelHost& host = GetModelHost();
  sculpt.Activate();
  EXPECT_TRUE(host.IsSculptTool());
  Calls.clear();
  host.ConcludeToolEdit();
  host.ResetToolsModelData();
  EXPECT_EQ(Calls, (std::vector<std::string>{"SculptTool:before save", "StdPen:reset", "SculptTool:reset"}));
  host.SelectToolByName("StdPen");
  EXPECT_EQ(GetCurrentTool(), &pen);
  EXPECT_FALSE(host.IsSculptTool());
  EXPECT_EQ(host.GetToolCount(), 2);
  EXPECT_EQ(host.GetToolDocTag(5), 0u);  // outside the list: no block
}

TEST_F(ToolListFixture, DocumentBlocksReachTheirToolWhateverToolIsCurrent) {
  testing_support::ScratchDir dir;
  StubTool& pen = Add("StdPen", 0);
  StubTool& symm = Add("TopoSymmTool", 15);
  StubTool& empty = Add("Empty", 16);
  // The tag is stored low byte first, so the file holds the bytes "MMYS", which the search below
  // looks for. In the same way 0x454D5054 would appear as "TPME".
  symm.Tag = 0x53594D4D;  // 'SYMM'
  symm.Written = "mirror";
  empty.Tag = 0x454D5054;  // a block with no bytes is not written
  PolyMesh& model = GetPolyMesh();
  model_test::Build(model, model_test::MakeSheet(2, 1), "sheet");
  const std::string path = dir / "doc.mvn";
  ASSERT_TRUE(model.SaveDocument(path.c_str()));

  // Two blocks that no tool claims, before the tool block: skipped with one warning, and the rest still
  // loads.
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Closed before the same path is written again below.
  in.close();
  const size_t symmAt = size_t(std::search(bytes.begin(), bytes.end(), std::begin("MMYS"), std::end("MMYS") - 1) -
                               bytes.begin());
  ASSERT_LT(symmAt, bytes.size());
  // Each block is a 4-byte tag, a 4-byte length with the low byte first, and the payload: ZZZZ
  // with 3 bytes, then YYYY with 1. The lengths must match the payloads, since they are what lets
  // the loader step over a block it doesn't know.
  const char unknown[] = {'Z', 'Z', 'Z', 'Z', 3, 0, 0, 0, 1, 2, 3, 'Y', 'Y', 'Y', 'Y', 1, 0, 0, 0, 9};
  bytes.insert(bytes.begin() + std::ptrdiff_t(symmAt), std::begin(unknown), std::end(unknown));
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("TPME"), std::end("TPME") - 1), bytes.end());
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // LoadDocument opens it.
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

  // The pen is current during loading, so "mirror" can reach TopoSymmTool only by its tag.
  pen.Activate();
  Calls.clear();
  const int warningsBefore = UnknownBlockWarnings();
  ASSERT_TRUE(model.LoadDocument(path.c_str()));
  EXPECT_EQ(UnknownBlockWarnings(), warningsBefore + 1);
  EXPECT_EQ(symm.ReadBack, "mirror");
  EXPECT_EQ(empty.ReadBack, "");
  // Emptying the model selected the standard pen and reset every tool's model data.
  EXPECT_EQ(GetCurrentTool(), &pen);
  EXPECT_NE(std::find(Calls.begin(), Calls.end(), "TopoSymmTool:reset"), Calls.end());
  // The model is shared by the whole process, so the sheet is removed for the cases that follow.
  model.Clear(true);
}

// A save brackets the file's writing with the current tool's before and after, also when it fails: what
// the tool put into the model for the file is always taken back.
TEST_F(ToolListFixture, ASaveLetsTheCurrentToolTakeItsWorkUpAgain) {
  testing_support::ScratchDir dir;
  Add("StdPen", 0);
  StubTool& sculpt = Add("SculptTool", 14);
  sculpt.Activate();
  PolyMesh& model = GetPolyMesh();
  model_test::Build(model, model_test::MakeSheet(2, 1), "sheet");
  const std::vector<std::string> bracket = {"SculptTool:before save", "SculptTool:after save"};
  struct Case {
    std::string path;
    bool saved;
  };
  // The second path lies in a folder that doesn't exist, so the file can't be created and the save
  // fails.
  const Case cases[] = {{dir / "doc.mvn", true}, {(dir / "no such folder") + "/doc.mvn", false}};
  for (const Case& c : cases) {
    Calls.clear();
    // Queued before the save, so that the failure box is answered at once instead of waiting for a
    // user.
    if (!c.saved) platform::QueueMessageBoxAnswer(IDOK);  // the box that reports the failure
    EXPECT_EQ(model.SaveDocument(c.path.c_str()), c.saved) << c.path;
    EXPECT_EQ(Calls, bracket) << c.path;
  }
  // Drops unused answers and the record of shown boxes, so that neither carries over into another
  // case.
  platform::ClearMessageBoxAnswers();
  platform::TakeShownMessageBoxes();
  model.Clear(true);
}

// A render system whose every texture has one size.
class SizedTextures : public NullRenderSystem {
 public:
  int W = 0, H = 0;
  // A negative id stands for no texture and has no size.
  int GetTextureWidth(int id) override { return id >= 0 ? W : 0; }
  int GetTextureHeight(int id) override { return id >= 0 ? H : 0; }
};

// The expected cells are 64 pixels square: 256 x 1024 gives 4 columns and 16 rows, 512 x 512 gives
// 8 and 8. A sheet of size 0 x 0 can't be divided that way and gets 4 x 16.
TEST(ToolIcon, CellsFollowTheIconSheetsSize) {
  struct Case {
    int w, h, columns, rows;
  };
  const Case cases[] = {{256, 1024, 4, 16}, {512, 512, 8, 8}, {0, 0, 4, 16}};
  for (const Case& c : cases) {
    SizedTextures rs;
    rs.W = c.w, rs.H = c.h;
    IRenderSystem* old = IRS;
    IRS = &rs;
    const ToolIcon icon = BasicTool().GetIcon();
    // Put back before the checks, because a failing ASSERT leaves the function and would otherwise
    // leave IRS pointing at a dead local.
    IRS = old;
    EXPECT_STREQ(icon.Atlas, "icons\\baseicons.dds");
    EXPECT_EQ(icon.Columns, c.columns) << c.w << " x " << c.h;
    EXPECT_EQ(icon.Rows, c.rows) << c.w << " x " << c.h;
    EXPECT_EQ(icon.Index, 0);
    // Guards the back() below, which must not be called on an empty list.
    ASSERT_FALSE(rs.TextureRequests.empty());
    EXPECT_EQ(rs.TextureRequests.back(), "icons\\baseicons.dds");
  }
}

}  // namespace
