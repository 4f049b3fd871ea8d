// The standard pen and the airbrush: their registration, flags, class identity, reflected member, panel and
// pen-channel answers.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/StandardPenSettings.h"

namespace {

// Gives the position in the list rather than the tool itself, so that a test can compare the order
// of two tools. The first entry with exactly this name wins; -1 means that none has it, so check
// the result before indexing with it.
int32_t FindTool(const char* name) {
  for (int32_t i = 0; i < ToolList.GetAmount(); ++i)
    if (std::strcmp(ToolList[i]->Name.c_str(), name) == 0) return i;
  return -1;
}

TEST(StandardPenSettings, BothInstancesRegisteredInOrderWithTheirFlags) {
  const int32_t pen = FindTool("StdPen"), air = FindTool("Airbrush");
  // These two checks end the test on failure, because a -1 would be used as an index into the list
  // just below.
  ASSERT_GE(pen, 0);
  ASSERT_GE(air, 0);
  EXPECT_EQ(ToolList[pen], static_cast<BasicTool*>(&StdPenTool::Instance));
  EXPECT_EQ(ToolList[air], static_cast<BasicTool*>(&AirbrushTool::Instance));
  // Only the relative order counts: other tools may stand between the two.
  EXPECT_LT(pen, air);
  EXPECT_FALSE(StdPenTool::Instance.IsAdditive);
  EXPECT_FALSE(StdPenTool::Instance.PaintsOnlyWhenMoved);
  EXPECT_TRUE(AirbrushTool::Instance.IsAdditive);
  EXPECT_TRUE(AirbrushTool::Instance.PaintsOnlyWhenMoved);
  EXPECT_STREQ(AirbrushTool::Instance.GetNameKey(), "PENOP_ADD");
  EXPECT_EQ(StdPenTool::Instance.GetIcon().Index, 10);
  EXPECT_EQ(AirbrushTool::Instance.GetIcon().Index, 11);
  // A further object of the class leaves the list as it was.
  const int32_t count = ToolList.GetAmount();
  { AirbrushTool extra; }
  // Counted after `extra` is destroyed, so an entry it left behind would show, and so would a
  // registered tool removed by its destructor.
  EXPECT_EQ(ToolList.GetAmount(), count);
}

TEST(StandardPenSettings, EachClassHasItsOwnActiveFlag) {
  AirbrushTool::Instance.Activate();
  EXPECT_TRUE(AirbrushTool::Instance.IsActive());
  EXPECT_FALSE(AirbrushTool::Instance.Active) << "the inherited flag stays false";
  EXPECT_FALSE(StdPenTool::Instance.IsActive());
  EXPECT_EQ(GetCurrentTool(), static_cast<BasicTool*>(&AirbrushTool::Instance));
  // The instance is shared by the whole process, so it must not stay active for later tests.
  AirbrushTool::Instance.Deactivate();
  EXPECT_FALSE(AirbrushTool::Instance.IsActive());
}

TEST(StandardPenSettings, ClassEngineSeesBothAsThePen) {
  EXPECT_STREQ(StdPenTool::Instance.GetClassName(), "StdPenTool");
  EXPECT_STREQ(AirbrushTool::Instance.GetClassName(), "StdPenTool");
  EXPECT_TRUE(AirbrushTool::Instance.IsReflected());
  // The test owns the new object and deletes it below.
  BaseClass* made = StdPenTool::Instance.New();
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetClassName(), "StdPenTool");
  delete made;
}

TEST(StandardPenSettings, UseFillParamsIsTheFillToolsFlag) {
  StdPenTool::Instance.RegisterMembers();
  StdPenTool::Instance.RegisterMembers();  // registering again declares nothing new
  BaseClass* type = nullptr;
  void* address = nullptr;
  void* extra = nullptr;
  // Through either instance (the airbrush is a pen too): a member bound by its offset in the object would
  // read and write the airbrush's own bytes instead of the flag.
  for (StdPenTool* tool : {&StdPenTool::Instance, static_cast<StdPenTool*>(&AirbrushTool::Instance)}) {
    // A failed lookup ends the test here, since `type` may still be null and is dereferenced
    // below.
    ASSERT_TRUE(tool->FindMember("UseFillParams", &type, &address, &extra, tool)) << tool->Name.c_str();
    EXPECT_EQ(address, static_cast<void*>(&UseInOtherTools)) << tool->Name.c_str();
    EXPECT_STREQ(type->GetClassName(), "_bool");
  }
}

// The hook's lambda captures nothing, so it records its arguments in these two variables.
BaseClass* PanelObject = nullptr;
const char* PanelTitle = nullptr;

TEST(StandardPenSettings, PanelOnlyWhileTheFillFlagIsSet) {
  PanelObject = nullptr;
  CreateToolPanel = [](const char* title, BaseClass* object) {
    PanelTitle = title;
    PanelObject = object;
  };
  UseInOtherTools = false;
  AirbrushTool::Instance.BuildParamsPanel(nullptr);
  // Still null means that the hook was not called with an object while the flag was off.
  EXPECT_EQ(PanelObject, nullptr);
  UseInOtherTools = true;
  AirbrushTool::Instance.BuildParamsPanel(nullptr);
  EXPECT_EQ(PanelObject, static_cast<BaseClass*>(&AirbrushTool::Instance));
  EXPECT_STREQ(PanelTitle, "ADD_PARAMS");
  // The flag and the hook outlive the test, so both are put back.
  UseInOtherTools = false;
  CreateToolPanel = nullptr;
}

TEST(StandardPenSettings, PenChannelsWhileAColourOperationIsChosen) {
  // Expects that no colour operation is chosen on entry; the test does not set this itself.
  for (int g : {0, 1, 3}) EXPECT_TRUE(StdPenTool::Instance.UsesPenChannel(g));
  ActiveColorOperation = 2;
  EXPECT_FALSE(StdPenTool::Instance.UsesPenChannel(0));
  EXPECT_TRUE(StdPenTool::Instance.UsesPenChannel(1));
  EXPECT_FALSE(AirbrushTool::Instance.UsesPenChannel(3));
  // Cleared before the cursor checks, which therefore run with no operation chosen, and for the
  // tests that follow.
  ActiveColorOperation = 0;
  EXPECT_TRUE(StdPenTool::Instance.CursorShowsMaterial());
  EXPECT_FALSE(StdPenTool::Instance.CursorShowsGenericProfile());
}

}  // namespace
