// The dialog parameter classes.
#include <gtest/gtest.h>

#include <vector>

#include "ClassEngine/Enumerator.h"
#include "app_options/AppOptions.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextWidget.h"
#include "ui/DialogClasses.h"
#include "ui/PropertyPanel.h"

namespace {

constexpr int kPanelView = 7;

TEST(DialogClassesTest, UvSourceChoiceHasTwoEntriesAndStartsAtTheOriginal) {
  uv_set_class choice;
  // This call also registers the members, which fills UV_SOURCE_ENUM, so it has to come before the
  // table lookup below.
  ASSERT_EQ(choice.GetShownCount(&choice, kPanelView), 1);
  Enumerator* sources = EnumeratorTable::Get("UV_SOURCE_ENUM");
  ASSERT_EQ(sources->GetAmount(), 2);
  EXPECT_STREQ(sources->GetStr(0), "UV_CURRENT");
  EXPECT_STREQ(sources->GetStr(1), "UV_ORIGINAL");
  // The member holds an index into the enumerator, so 1 means UV_ORIGINAL.
  EXPECT_EQ(choice.UV_SOURCE, 1);
  // Registering again (a second class use) adds nothing.
  uv_set_class other;
  other.GetShownCount(&other, kPanelView);
  EXPECT_EQ(sources->GetAmount(), 2);
}

TEST(DialogClassesTest, PooledCountIsBlocksTimesSixtyFourLessTheFree) {
  EXPECT_EQ(PooledCount(0, 0), 0);
  EXPECT_EQ(PooledCount(1, 64), 0);
  // Three blocks hold 3 * 64 = 192 items; with 10 free, 182 are in use.
  EXPECT_EQ(PooledCount(3, 10), 182);
}

}  // namespace
