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

void FillReadingEnumerators() {
  struct {
    const char* name;
    std::vector<const char*> entries;
  } lists[] = {{"TEXTURE_SIZE_ENUM", {"512", "1024", "2048", "4096"}},
               {"UV_MAPPING_ENUM", {"REMAIN_UV", "REMAIN_CLUSTERS", "FULL_UNWRAP"}},
               {"SMOOTH_METHOD_ENUM", {"SUBDIVISION", "ADAPTIVE_SUBDIV"}}};
  for (auto& l : lists) {
    Enumerator* e = EnumeratorTable::Get(l.name);
    if (e->GetAmount() > 0) continue;
    for (size_t i = 0; i < l.entries.size(); ++i) e->Add(l.entries[i], int32_t(i));
  }
}

TEST(DialogClassesTest, ObjReadingOptionsShowTenRowsHeaderFirstAngleLast) {
  FillReadingEnumerators();
  AskAboutUV_class options;
  ASSERT_EQ(options.GetShownCount(&options, kPanelView), 10);
  EXPECT_STREQ(options.GetShownLabel(0, &options, "AskAboutUV_class", kPanelView), "OBJ_READING_HEADER");
  EXPECT_STREQ(options.GetShownLabel(9, &options, "AskAboutUV_class", kPanelView), "AUTO_SMOOTH_LIMIT_ANGLE");
  BaseWidget panel;
  Rct r(4, 0, 500, 0);
  BuildPropertyPanel(&panel, &r, "", &options, nullptr, 0);
  EXPECT_EQ(r.h, 10 * 20);
  ASSERT_GT(panel.SubWidgets.NValues, 0);
  auto* header = dynamic_cast<TextWidget*>(panel.SubWidgets.Values[0]);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->Align, 1);
  EXPECT_EQ(header->Rect.w, 500);
  auto* angle = dynamic_cast<SimpleSlider*>(panel.SubWidgets.Values[panel.SubWidgets.NValues - 1]);
  ASSERT_NE(angle, nullptr);
  EXPECT_EQ(angle->FloatVar, &AskAboutUV_class::AUTO_SMOOTH_LIMIT_ANGLE);
  EXPECT_EQ(angle->Minimum, 0);
  EXPECT_EQ(angle->Maximum, 180);
}

TEST(DialogClassesTest, TheLimitAngleIsOneValueForEveryInstance) {
  AskAboutUV_class first, second;
  EXPECT_EQ(first.GetShownPtr(9, &first, kPanelView), second.GetShownPtr(9, &second, kPanelView));
  *static_cast<float*>(first.GetShownPtr(9, &first, kPanelView)) = 45;
  EXPECT_EQ(second.AUTO_SMOOTH_LIMIT_ANGLE, 45);
  // Instance members stay apart.
  EXPECT_NE(first.GetShownPtr(1, &first, kPanelView), second.GetShownPtr(1, &second, kPanelView));
  AskAboutUV_class::AUTO_SMOOTH_LIMIT_ANGLE = 30;
}

TEST(DialogClassesTest, UvSourceChoiceHasTwoEntriesAndStartsAtTheOriginal) {
  uv_set_class choice;
  ASSERT_EQ(choice.GetShownCount(&choice, kPanelView), 1);
  Enumerator* sources = EnumeratorTable::Get("UV_SOURCE_ENUM");
  ASSERT_EQ(sources->GetAmount(), 2);
  EXPECT_STREQ(sources->GetStr(0), "UV_CURRENT");
  EXPECT_STREQ(sources->GetStr(1), "UV_ORIGINAL");
  EXPECT_EQ(choice.UV_SOURCE, 1);
  // Registering again (a second class use) adds nothing.
  uv_set_class other;
  other.GetShownCount(&other, kPanelView);
  EXPECT_EQ(sources->GetAmount(), 2);
}

TEST(DialogClassesTest, PooledCountIsBlocksTimesSixtyFourLessTheFree) {
  EXPECT_EQ(PooledCount(0, 0), 0);
  EXPECT_EQ(PooledCount(1, 64), 0);
  EXPECT_EQ(PooledCount(3, 10), 182);
}

}  // namespace
