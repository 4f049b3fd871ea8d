// Deleting the current pen or strip from the commands no control binds: the question, the list, and the
// entry that becomes current when the last one goes.
#include <gtest/gtest.h>

#include <deque>

#include "app_shell/ShellServices.h"
#include "main_window/MainWindowShared.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImage.h"
#include "tool_framework/PenState.h"

namespace {

std::deque<bool> answers;

class CurrentItemDeletion : public ::testing::Test {
 protected:
  bool (*saved)(const char*, const char*) = ShellServices.MsgBoxYesNo;
  CurrentItemDeletion() {
    ShellServices.MsgBoxYesNo = [](const char*, const char*) {
      const bool yes = !answers.empty() && answers.front();
      if (!answers.empty()) answers.pop_front();
      return yes;
    };
  }
  ~CurrentItemDeletion() override {
    ShellServices.MsgBoxYesNo = saved;
    for (auto* list : {&PenList, &StripList}) {
      for (int i = 0; i < list->GetAmount(); ++i) delete (*list)[i];
      list->Free();
    }
    // The entries these pointed to have just been deleted, so the pointers and indexes are reset
    // before another test can follow them.
    CurrentPen = CurrentStrip = nullptr;
    CurrentPenIndex = CurrentStripIndex = 0;
    RandomPenSet.clear();
  }
};

TEST_F(CurrentItemDeletion, TheLastOneGoneMakesEntryZeroCurrent) {
  struct Case {
    const char* what;
    bool strips;
    int current;
    bool yes;
    int currentAfter, countAfter;
  };
  // Each list starts with three entries. Deleting index 2 leaves two, so index 2 is past the end
  // and entry 0 becomes current. Deleting index 1 keeps the index, which now names the former
  // third entry. Entry 0 is kept in the strip list but can be deleted from the pen list.
  for (const Case& c : {Case{"last strip", true, 2, true, 0, 2}, Case{"middle strip", true, 1, true, 1, 2},
                        Case{"no strip is kept", true, 0, true, 0, 3}, Case{"answered No", true, 2, false, 2, 3},
                        Case{"last pen", false, 2, true, 0, 2}, Case{"first pen", false, 0, true, 0, 2}}) {
    SCOPED_TRACE(c.what);
    auto& list = c.strips ? StripList : PenList;
    for (int i = 0; i < list.GetAmount(); ++i) delete list[i];
    list.Free();
    list.Add(new BasicPenShape);
    list.Add(c.strips ? new StripPen : new PatternPen);
    list.Add(c.strips ? new StripPen : new PatternPen);
    (c.strips ? CurrentStripIndex : CurrentPenIndex) = c.current;
    (c.strips ? CurrentStrip : CurrentPen) = list[c.current];
    answers = {c.yes};
    EXPECT_TRUE(c.strips ? GetPenInterface()->DeleteCurrentStrip() : GetPenInterface()->DeleteCurrentPen());
    EXPECT_EQ(list.GetAmount(), c.countAfter);
    EXPECT_EQ(c.strips ? CurrentStripIndex : CurrentPenIndex, c.currentAfter);
    // The pointer is kept apart from the index, so a correct index alone would not show that it
    // moved off the deleted entry.
    EXPECT_EQ(c.strips ? CurrentStrip : CurrentPen, list[c.currentAfter]);
  }
}

}  // namespace
