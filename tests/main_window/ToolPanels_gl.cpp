// Tool option panels and the hover pop-ups in the real 800 x 600 render window: panels built as a tool
// change builds them, the cursor moved through the desktop queue and taken by the widget message hook, the
// hover delay measured on the test clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_options/AppOptions.h"
#include "main_window/MainWindowShared.h"
#include "platform/win/File.h"
#include "platform/win/Time.h"
#include "simple_widgets/VScroller.h"
#include "tool_framework/BasicTool.h"
#include "tools/StandardPenSettings.h"
#include "tools/fill/FillSettings.h"
#include "main_window/MainWindowServices.h"
#include "ui/DialogWindowFixture.h"
#include "ui/FileDialogHelper.h"
#include "main_window/MainLayout.h"
#include "main_window/ToolPanels.h"
#include "widgets/FileDialog.h"

namespace {

// A tool's reflected object with `Count` integer members (one row each). Each count is a class of its own
// name: the class table keeps one description, with its members, per name, and a run of several of these
// tests in one process would otherwise give every count the members of the first one made.
template <int Count>
class MembersObject : public BaseClass {
 public:
  const char* GetClassName() override {
    static const std::string name = "MembersObject" + std::to_string(Count);
    return name.c_str();
  }
  BaseClass* New() override { return new MembersObject; }
  ClassDescriptor* GetClassDescriptor() override {
    static ClassDescriptor* descriptor = ClassTable::Get(GetClassName());
    return descriptor;
  }
  int32_t values[Count] = {};
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    static const std::string* names = [] {
      auto* n = new std::string[Count];
      for (int i = 0; i < Count; ++i) n[i] = "#Member " + std::to_string(i);
      return n;
    }();
    for (int i = 0; i < Count; ++i) RegisterValueMember<_int>(this, &values[i], names[i].c_str());
  }
};

class ToolPanelWindow : public DialogWindowTest {
 protected:
  BaseWidget* column = nullptr;

  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    column = new BaseWidget;
    column->Rect = Rct(500, 60, 240, 500);
    AddActiveWidget(column);
    ToolParamsPanel = column;
    platform::ResetTestClock();
  }
  void TearDown() override {
    ToolParamsPanel = nullptr;
    platform::ResetTestClock();
    DialogWindowTest::TearDown();
  }
  FrameWidget* Header(int i = 0) { return dynamic_cast<FrameWidget*>(column->SubWidgets.Values[i]); }
  FrameWidget* Body(FrameWidget* header) {
    for (int32_t i = 0; i < header->SubWidgets.NValues; ++i)
      if (auto* f = dynamic_cast<FrameWidget*>(header->SubWidgets.Values[i])) return f;
    return nullptr;
  }
  static VScroller* Scroller(BaseWidget* w) {
    for (int32_t i = 0; i < w->SubWidgets.NValues; ++i)
      if (auto* s = dynamic_cast<VScroller*>(w->SubWidgets.Values[i])) return s;
    return nullptr;
  }
};

TEST_F(ToolPanelWindow, ManyMembersOnA600PixelScreenGetAScrolledBody504High) {
  ASSERT_EQ(IRS->GetViewport().h, 600);
  MembersObject<60> tool;
  CreateStandardToolPanel("FILL_TOOL", &tool);
  FrameWidget* header = Header();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(std::string(header->Name.c_str()), "FILL_TOOL_TOOL_PANEL");
  EXPECT_EQ(header->Rect.y, 0);
  EXPECT_EQ(header->Rect.w, 230);
  EXPECT_EQ(header->Rect.h, 16);
  FrameWidget* body = Body(header);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->Rect.y, 16);
  EXPECT_EQ(body->Rect.w, 230);
  EXPECT_EQ(body->Rect.h, 504);
  EXPECT_EQ(body->rMargin, 4);
  ASSERT_NE(Scroller(body), nullptr);
  Frame();
  // The rows below the fold are reachable: the scroller's range covers what the body cuts off.
  EXPECT_GT(Scroller(body)->Range, 0);
  EXPECT_EQ(ToolPanelsHeight(), 16 + 504);
}

TEST_F(ToolPanelWindow, ToolsReachThePanelThroughTheirHook) {
  void (*saved)(const char*, BaseClass*) = CreateToolPanel;
  const bool savedFill = UseInOtherTools;
  InstallMainWindowServices();
  UseInOtherTools = true;
  StdPenTool::Instance.BuildParamsPanel(column);
  ASSERT_GT(column->SubWidgets.NValues, 0);
  EXPECT_EQ(std::string(Header()->Name.c_str()), "ADD_PARAMS_TOOL_PANEL");
  EXPECT_GT(ToolPanelsHeight(), 16);
  UseInOtherTools = savedFill;
  CreateToolPanel = saved;
}

TEST_F(ToolPanelWindow, FewMembersKeepThePanel210WideAndAsHighAsItsRows) {
  MembersObject<2> tool;
  CreateStandardToolPanel("PLANE_TOOL", &tool);
  FrameWidget* body = Body(Header());
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(Header()->Rect.w, 210);
  EXPECT_EQ(body->Rect.w, 210);
  EXPECT_EQ(Scroller(body), nullptr);
  EXPECT_GT(body->Rect.h, 8);
  EXPECT_LT(body->Rect.h, 504);
  EXPECT_EQ(ToolPanelsHeight(), int(16 + body->Rect.h));
  // No reflected members: an empty body of 8.
  column->DestroySubWidgets();
  CreateStandardToolPanel("UV_TOOL", nullptr);
  FrameWidget* empty = nullptr;
  for (int32_t i = 0; i < column->SubWidgets.NValues; ++i)
    if (!column->SubWidgets.Values[i]->Destroyed) empty = dynamic_cast<FrameWidget*>(column->SubWidgets.Values[i]);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(Body(empty)->Rect.h, 8);
}

TEST_F(ToolPanelWindow, HeightIsZeroRightAfterTheColumnWasEmptiedAndRowsStackBelow) {
  MembersObject<3> tool;
  CreateStandardToolPanel("FILL_TOOL", &tool);
  ASSERT_GT(ToolPanelsHeight(), 16);
  column->DestroySubWidgets();
  // The destroyed panel is still listed until the next widget pass deletes it.
  ASSERT_GT(column->SubWidgets.NValues, 0);
  EXPECT_EQ(ToolPanelsHeight(), 0);
  CreateStandardToolPanel("PLANE_TOOL", &tool);
  const int panel = ToolPanelsHeight();
  FrameWidget* label = AddToolLabel("PLANE_TOOL");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Rect.y, panel);
  EXPECT_EQ(label->Rect.w, 120);
  float value = 0.5f;
  AddToolSlider(0, 1, &value, 0xFF00FF00, "", "PLANE_TOOL");
  EXPECT_EQ(ToolPanelsHeight(), panel + 16 + 18);
  TextMenu* menu = AddToolIconMenu(3, "PLANE_TOOL");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(ToolPanelsHeight(), panel + 16 + 18 + 48);
}

TEST_F(ToolPanelWindow, HoverOpensThePopupOnlyAfterTheDelayAndPinnedPopupsStayPut) {
  // Only the advances below pass between the frames: on a loaded machine two frames may take longer than
  // the hover delay of real time.
  platform::FreezeTestClock();
  auto* button = new BaseWidget;
  button->Rect = Rct(100, 100, 60, 30);
  AddActiveWidget(button);
  auto* popup = new FrameWidget;
  popup->Rect = Rct(10, 10, 80, 80);
  popup->Visible = false;
  AddActiveWidget(popup);
  button->AddCallback(kWidgetHovered, Callback(GetPenInterface(), &PenInterface::HoverOpenPopup, popup, 300, 200));

  Frame();  // laid out before the cursor comes
  Push(SDL_MOUSEMOTION, 130, 115);
  Frame();
  Frame();
  EXPECT_FALSE(popup->Visible) << "opened before the hover delay";
  platform::AdvanceTestClock(PopupOpenDelay + 1);
  Frame();
  EXPECT_TRUE(popup->Visible);
  EXPECT_EQ(popup->Rect.x, 300);
  EXPECT_EQ(popup->Rect.y, 200);

  // A pinned popup opens where the user left it.
  popup->Visible = false;
  popup->Pinned = true;
  popup->Rect.x = 20, popup->Rect.y = 30;
  Frame();
  EXPECT_TRUE(popup->Visible);
  EXPECT_EQ(popup->Rect.x, 20);
  EXPECT_EQ(popup->Rect.y, 30);

  // No opening during a drag: the left button is held over the button.
  popup->Visible = false;
  popup->Pinned = false;
  Push(SDL_MOUSEBUTTONDOWN, 130, 115);
  Frame();
  platform::AdvanceTestClock(PopupOpenDelay + 1);
  Frame();
  EXPECT_FALSE(popup->Visible);
  Push(SDL_MOUSEBUTTONUP, 130, 115);
  Frame();
}

TEST_F(ToolPanelWindow, SectionHeadersFollowTheSmallInterfaceOption) {
  BaseWidget* savedColumn = MainColumn;
  MainColumn = column;
  const bool savedSmall = AppOptions::SmallInterface;
  AppOptions::SmallInterface = false;
  int y = 40;
  FrameWidget* header = AddPanelHeader(y, "STRIP_SHAPE");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(y, 56);
  EXPECT_EQ(header->Rect.y, 40);
  EXPECT_EQ(header->Rect.w, ColumnWidth);
  EXPECT_EQ(header->FrameTexture, -2);
  AppOptions::SmallInterface = true;
  EXPECT_EQ(AddPanelHeader(y, "STRIP_SHAPE"), nullptr);
  EXPECT_EQ(y, 56);
  EXPECT_EQ(AddPanelHeaderAt(0, 80, "STRIP_SHAPE"), 80);
  AppOptions::SmallInterface = savedSmall;
  MainColumn = savedColumn;
}

// The file dialog helper, answered by a stand-in of the platform's dialog.
struct AnsweringDialog {
  static inline std::string answer;  // empty: Cancel
  static inline std::string startedIn;
  static bool Show(const FileDialogRequest& request, std::string* chosen) {
    startedIn = request.initialDir;
    if (answer.empty()) return false;
    *chosen = answer;
    return true;
  }
};

TEST(FileDialogIn, TheWorkingFolderIsTheSameAfterOkAndCancel) {
  namespace fs = std::filesystem;
  const std::string before = platform::GetCurrentDirectory();
  const fs::path picked = fs::temp_directory_path() / "mw_dialog_pick" / "a.tga";
  SetFileDialogBackend(&AnsweringDialog::Show);
  char folder[kRememberedFolderSize] = "NoSuchFolder\\";
  OpenFileDialog dialog;
  AnsweringDialog::answer = picked.string();
  ASSERT_TRUE(ShowFileDialogIn(&dialog, folder));
  EXPECT_EQ(platform::GetCurrentDirectory(), before);
  EXPECT_EQ(fs::path(folder), fs::path(picked.parent_path().string() + "/"));
  AnsweringDialog::answer.clear();
  std::snprintf(folder, sizeof folder, "%s", "Kept\\");
  EXPECT_FALSE(ShowFileDialogIn(&dialog, folder));
  EXPECT_STREQ(folder, "Kept\\");
  EXPECT_EQ(platform::GetCurrentDirectory(), before);
  SetFileDialogBackend(nullptr);
}

}  // namespace
