// The import options dialog's object as the property panel shows it: its rows, the header first and the
// limit angle last, and the angle shared by every instance.
#include <gtest/gtest.h>

#include <vector>

#include "ClassEngine/Enumerator.h"
#include "main_window/ImportOptionsDialog.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextWidget.h"
#include "ui/PropertyPanel.h"

namespace {

// Reads the import options object through its property rows, in the view numbered 7, and builds a
// real panel from it to see which widgets the rows become. The enumerators are filled before that,
// and the limit angle is a static member, so both tests touch values that outlast them.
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
    // The table is shared by the process; a list already filled is kept, so its entries are not
    // added twice.
    if (e->GetAmount() > 0) continue;
    for (size_t i = 0; i < l.entries.size(); ++i) e->Add(l.entries[i], int32_t(i));
  }
}

TEST(ImportOptionsClass, ObjReadingOptionsShowTenRowsHeaderFirstAngleLast) {
  FillReadingEnumerators();
  AskAboutUV_class options;
  ASSERT_EQ(options.GetShownCount(&options, kPanelView), 10);
  EXPECT_STREQ(options.GetShownLabel(0, &options, "AskAboutUV_class", kPanelView), "OBJ_READING_HEADER");
  EXPECT_STREQ(options.GetShownLabel(9, &options, "AskAboutUV_class", kPanelView), "AUTO_SMOOTH_LIMIT_ANGLE");
  BaseWidget panel;
  Rct r(4, 0, 500, 0);
  BuildPropertyPanel(&panel, &r, "", &options, nullptr, 0);
  // The rectangle starts with height 0 and the build grows it by 20 for each of the 10 rows, to
  // 200.
  EXPECT_EQ(r.h, 10 * 20);
  ASSERT_GT(panel.SubWidgets.NValues, 0);
  auto* header = dynamic_cast<TextWidget*>(panel.SubWidgets.Values[0]);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->Align, 1);
  EXPECT_EQ(header->Rect.w, 500);
  auto* angle = dynamic_cast<SimpleSlider*>(panel.SubWidgets.Values[panel.SubWidgets.NValues - 1]);
  ASSERT_NE(angle, nullptr);
  // The slider edits the static member itself, not a copy held by options.
  EXPECT_EQ(angle->FloatVar, &AskAboutUV_class::AutoSmoothLimitAngle);
  EXPECT_EQ(angle->Minimum, 0);
  EXPECT_EQ(angle->Maximum, 180);
}

TEST(ImportOptionsClass, TheLimitAngleIsOneValueForEveryInstance) {
  AskAboutUV_class first, second;
  EXPECT_EQ(first.GetShownPtr(9, &first, kPanelView), second.GetShownPtr(9, &second, kPanelView));
  *static_cast<float*>(first.GetShownPtr(9, &first, kPanelView)) = 45;
  EXPECT_EQ(second.AutoSmoothLimitAngle, 45);
  // Instance members stay apart.
  EXPECT_NE(first.GetShownPtr(1, &first, kPanelView), second.GetShownPtr(1, &second, kPanelView));
  // Puts back 30; the 45 written above would otherwise carry over into later tests.
  AskAboutUV_class::AutoSmoothLimitAngle = 30;
}

}  // namespace
