// The widget model: reflection (the saved members), callbacks (rebinding, results, records added or
// rebound while running) and the destroy-and-purge life cycle.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ClassEngine/XmlNode.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextWidget.h"
#include "support/TestSupport.h"

namespace {

// Saves the widget's reflected members into a node and writes that node from indent 0. An empty
// DString may have a null buffer, which std::string must not be built from, so it becomes "".
std::string XmlOf(BaseWidget* w) {
  XmlNode node;
  w->Save(&node, AsData(w), nullptr);
  DString out;
  node.Write(out, 0);
  return out.buf ? out.buf : "";
}

// The active list and the input state are shared by the whole process, so they are cleared on both
// sides of a test. Widgets put into a tree here are made with new; those on the stack are never
// added to one.
class WidgetModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearActiveWidgets();
    ResetWidgetInput();
  }
  void TearDown() override {
    ClearActiveWidgets();
    ResetWidgetInput();
  }
};

TEST_F(WidgetModelTest, NewWidgetDefaults) {
  BaseWidget w;
  EXPECT_TRUE(w.Visible);
  EXPECT_TRUE(w.Enabled);
  EXPECT_EQ(w.Rect, Rct(0, 0, 0, 0));
  EXPECT_EQ(w.Color, 0xFF808080u);
  EXPECT_EQ(w.Cursor, -1);
  EXPECT_EQ(w.SubWidgets.NValues, 0);
  EXPECT_EQ(w.Callbacks.NValues, 0);
}

// The whole text is compared, so adding, renaming or reordering a reflected member fails here.
// Name and the callback are set below as well, and neither appears in the output.
TEST_F(WidgetModelTest, BaseWidgetSavesItsSixteenMembersInOrder) {
  BaseWidget w;
  w.Rect = Rct(10, 20, 30, 40);
  w.Color = 0xFF112233;
  w.lMargin = 5;
  w.Modal = w.OnTop = true;  // not members: not saved
  w.Name = "panel";
  w.Hint = "tip";
  w.AddCallback(15, Callback(&w, &BaseWidget::ReleaseLeftButton));
  EXPECT_EQ(XmlOf(&w),
            "<BaseWidget>\n"
            " <Visible>true</Visible>\n"
            " <Enabled>true</Enabled>\n"
            " <ClipSubWidgets>false</ClipSubWidgets>\n"
            " <Rect.x>10.000000</Rect.x>\n"
            " <Rect.y>20.000000</Rect.y>\n"
            " <Rect.w>30.000000</Rect.w>\n"
            " <Rect.h>40.000000</Rect.h>\n"
            " <Color>FF112233</Color>\n"
            " <AutoSetWidth>false</AutoSetWidth>\n"
            " <AutoSetHeight>false</AutoSetHeight>\n"
            " <lMargin>5.000000</lMargin>\n"
            " <rMargin>0.000000</rMargin>\n"
            " <tMargin>0.000000</tMargin>\n"
            " <bMargin>0.000000</bMargin>\n"
            " <SubWidgets></SubWidgets>\n"
            " <Hint>tip</Hint>\n"
            "</BaseWidget>\n");
  // A child is written inside SubWidgets with its own tag and members, each level one space
  // deeper.
  w.AddSubWidget(new BaseWidget);
  EXPECT_NE(XmlOf(&w).find(" <SubWidgets>\n  <BaseWidget>\n   <Visible>true</Visible>\n"), std::string::npos);
}

TEST_F(WidgetModelTest, FrameWidgetSavesBaseMembersAndFrameButNoTextOrAlign) {
  FrameWidget f;
  f.Text = "caption";
  const std::string xml = XmlOf(&f);
  // rfind with position 0 tests only the start of the text, so this checks that the root tag is
  // the derived class's name.
  EXPECT_EQ(xml.rfind("<FrameWidget>", 0), 0u) << xml;
  for (const char* m : {"<Visible>", "<Hint>", "<FrameTexture>", "<uv.x>", "<uv.y>", "<uv.w>", "<uv.h>"})
    EXPECT_NE(xml.find(m), std::string::npos) << m;
  EXPECT_EQ(xml.find("<Text>"), std::string::npos);
  EXPECT_EQ(xml.find("<Align>"), std::string::npos);
  // The base class's members come first; Hint is the last of them.
  EXPECT_LT(xml.find("<Hint>"), xml.find("<FrameTexture>"));
}

// A target whose functions record their calls and answer as told.
struct Recorder : BaseWidget {
  // The ids in the order the callbacks ran; 100 and 200 mark the two functions that change the
  // list.
  std::vector<int> calls;
  bool Answer(CallbackArg id, CallbackArg result) {
    calls.push_back(int(id));
    return result != 0;
  }
  // Appends another callback of the same code to itself while running.
  bool AddAnother(CallbackArg) {
    calls.push_back(100);
    // The new record goes onto the list that RunCallbacks is walking at this moment.
    AddCallback(256, Callback<Recorder>(this, &Recorder::Answer, 101, 0));
    return false;
  }
  // Rebinds itself (the same binding moves to the end) while running.
  bool Rebind(CallbackArg) {
    calls.push_back(200);
    // The size limit ends the rebinding. Without it each run would put a new record at the end for
    // the same pass to reach, and the pass would not finish.
    if (calls.size() < 3) AddCallback(256, Callback<Recorder>(this, &Recorder::Rebind, 7));
    return false;
  }
};

// Target, function and stored arguments decide whether two bindings are the same. The third record
// equals the first and replaces it, leaving argument 2 first and argument 1 last.
TEST_F(WidgetModelTest, RebindingLeavesOneBindingAtTheEnd) {
  Recorder r;
  r.AddCallback(256, Callback<Recorder>(&r, &Recorder::Answer, 1, 0));
  r.AddCallback(256, Callback<Recorder>(&r, &Recorder::Answer, 2, 0));
  auto* again = Callback<Recorder>(&r, &Recorder::Answer, 1, 0);
  again->HotKey = 0x41;  // the key condition does not make a binding different
  r.AddCallback(256, again);
  ASSERT_EQ(r.Callbacks.NValues, 2);
  // Compares pointers: the list keeps the record it was given, not a copy, and it is the newer of
  // the two equal ones that stays.
  EXPECT_EQ(r.Callbacks[1], again);
}

// The answers 0, 1, 0 give true, and the third callback still runs after the second has answered
// true. Id 9 is bound to code 257 and must not show up.
TEST_F(WidgetModelTest, ResultIsTheOrOfAllCallbacksAndAllRun) {
  Recorder r;
  r.AddCallback(256, Callback<Recorder>(&r, &Recorder::Answer, 1, 0));
  r.AddCallback(256, Callback<Recorder>(&r, &Recorder::Answer, 2, 1));
  r.AddCallback(256, Callback<Recorder>(&r, &Recorder::Answer, 3, 0));
  r.AddCallback(257, Callback<Recorder>(&r, &Recorder::Answer, 9, 1));
  EXPECT_TRUE(r.RunCallbacks(256));
  EXPECT_EQ(r.calls, (std::vector<int>{1, 2, 3}));
  // A code without callbacks answers false.
  EXPECT_FALSE(r.RunCallbacks(999));
  EXPECT_EQ(CurrentWidget, &r);
}

// The list grows from one record to two during the pass. A count taken before the loop would stop
// after 100 and miss 101.
TEST_F(WidgetModelTest, CallbackAddedWhileRunningRunsInThatPass) {
  Recorder r;
  r.AddCallback(256, Callback<Recorder>(&r, &Recorder::AddAnother, 0));
  r.RunCallbacks(256);
  EXPECT_EQ(r.calls, (std::vector<int>{100, 101}));
}

// The record being replaced is the one whose call is still running, so it has to outlive that
// call. When Rebind first checks the size, calls holds 1 and 200, so it rebinds; on its second run
// calls holds four entries and it stops.
TEST_F(WidgetModelTest, CallbackRebindingItselfWhileRunningIsNotFreedUnderIt) {
  Recorder r;
  r.AddCallback(256, Callback<Recorder>(&r, &Recorder::Answer, 1, 0));
  r.AddCallback(256, Callback<Recorder>(&r, &Recorder::Rebind, 7));
  r.AddCallback(256, Callback<Recorder>(&r, &Recorder::Answer, 3, 0));
  r.RunCallbacks(256);
  // The rebound record moved to the end and ran there again; the one after it still ran once.
  EXPECT_EQ(r.calls, (std::vector<int>{1, 200, 3, 200}));
  // Rebinding replaced the old record, so the count is still three.
  ASSERT_EQ(r.Callbacks.NValues, 3);
}

TEST_F(WidgetModelTest, CallKindOneIgnoresStoredWords) {
  Recorder r;
  bool ran = false;
  struct T : BaseWidget {
    bool* flag = nullptr;
    bool F() { return *flag = true; }
  } t;
  t.flag = &ran;
  // This record is never passed to AddCallback, so the test owns it and deletes it at the end.
  auto* record = Callback<T>(&t, &T::F);
  // F takes no arguments, so a value left in Args must not affect the call.
  record->Args[0] = 42;
  EXPECT_TRUE(record->Call());
  EXPECT_TRUE(ran);
  delete record;
}

// Destroy hides a widget at once but only marks it; WidgetsFrame takes it out of its parent's
// list. The pointers to a and grandchild must not be used after that pass.
TEST_F(WidgetModelTest, DestroyedWidgetsAreGoneAfterWidgetsFrame) {
  auto* top = new BaseWidget;
  auto* a = new BaseWidget;
  auto* b = new BaseWidget;
  auto* grandchild = new BaseWidget;
  AddActiveWidget(top);
  top->AddSubWidget(a);
  top->AddSubWidget(b);
  b->AddSubWidget(grandchild);
  a->Destroy();
  // A marked widget deeper in the tree is purged too, though its parent b stays.
  grandchild->Destroy();
  EXPECT_FALSE(a->Visible);
  EXPECT_EQ(top->SubWidgets.NValues, 2);  // still listed and valid until the pass
  WidgetsFrame();
  ASSERT_EQ(top->SubWidgets.NValues, 1);
  EXPECT_EQ(top->SubWidgets[0], b);
  EXPECT_EQ(b->SubWidgets.NValues, 0);
  // The pass clears the flag once the marked widgets are gone.
  EXPECT_FALSE(WidgetTreeChanged);
  // Marks the children only: top stays visible and listed, while b goes in the next pass.
  top->DestroySubWidgets();
  EXPECT_TRUE(top->Visible);
  WidgetsFrame();
  EXPECT_EQ(top->SubWidgets.NValues, 0);
  // Marks top itself, so the next pass removes it from the active list.
  top->DestroyTree();
  WidgetsFrame();
  EXPECT_EQ(ActiveWidgets.NValues, 0);
}

TEST_F(WidgetModelTest, AddingTwiceOrToItselfIsRefusedAndReported) {
  // Drops reports left from earlier code, so that the count below covers only this test.
  testing_support::TakeAssertions();
  auto* top = new BaseWidget;
  auto* second = new BaseWidget;
  auto* child = new BaseWidget;
  AddActiveWidget(top);
  AddActiveWidget(second);
  second->AddSubWidget(child);
  // SeekW finds child because its parent is in the active list; the second refusal below rests on
  // this.
  EXPECT_TRUE(SeekW(child));
  top->AddSubWidget(top);
  top->AddSubWidget(child);  // already in an active tree
  EXPECT_EQ(top->SubWidgets.NValues, 0);
  const auto reports = testing_support::TakeAssertions();
  ASSERT_EQ(reports.size(), 2u);
  // Each refused call gives one report, in call order. The expression, file and line are compared
  // exactly, so changing them where they are reported means changing them here.
  EXPECT_EQ(reports[0].expression, "W!=this");
  EXPECT_EQ(reports[1].expression, "!SeekW(W)");
  EXPECT_EQ(reports[1].file, "SimpleWidgets");
  EXPECT_EQ(reports[1].line, 97);
}

}  // namespace
