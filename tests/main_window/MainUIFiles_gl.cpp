// The whole main interface in the real 800 x 600 render window driven as the user drives it: clicks on the
// FILE menu import a small mesh, save the document and open it again, each file dialog answered from the
// test's queue.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "main_window/MainWindowShared.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/TextMenu.h"
#include "support/TestSupport.h"
#include "tool_framework/BasicTool.h"
#include "painting/PaintingServices.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/MainLayout.h"
#include "main_window/MainUI.h"
#include "widgets/FileDialog.h"

namespace {

// The file dialogs' answers, in order; an empty queue cancels. Each request is kept.
struct DialogQueue {
  static inline std::deque<std::string> answers;
  static inline std::vector<FileDialogRequest> shown;
  static bool Show(const FileDialogRequest& request, std::string* chosen) {
    shown.push_back(request);
    if (answers.empty()) return false;
    *chosen = answers.front();
    answers.pop_front();
    return true;
  }
};

class MainUIFiles : public DialogWindowTest {
 protected:
  static void SetUpTestSuite() {
    DialogWindowTest::SetUpTestSuite();
    InstallPaintingServices();
  }
  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    SetFileDialogBackend(&DialogQueue::Show);
    DialogQueue::answers.clear();
    DialogQueue::shown.clear();
    platform::TakeShownMessageBoxes();
    savedOptions = ImportOptionDefaults();
    ImportOptionDefaults().MeshResolution = 0.01f;
    GetPolyMesh().Clear(false);
  }
  void TearDown() override {
    SetFileDialogBackend(nullptr);
    GetPolyMesh().Clear(false);
    ImportOptionDefaults() = savedOptions;
    platform::ClearMessageBoxAnswers();
    platform::TakeShownMessageBoxes();
    DialogWindowTest::TearDown();
    // The interface's widgets are gone: the next test's model clearing rebuilds no panel of theirs.
    MainColumn = nullptr;
    ToolParamsPanel = PenControlsPanel = nullptr;
  }

  // The interface as the frame routine keeps it: built again when something asked for it.
  void Build() {
    RebuildUIRequest = false;
    BuildMainUI();
    Frame();
  }
  static Rct OnScreen(BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); }
  static TextWidget* MenuHeader(const char* key) {
    const std::string text = GetLocalText(key);
    for (int32_t i = 0; i < MenuBar->SubWidgets.NValues; ++i)
      if (auto* t = dynamic_cast<TextWidget*>(MenuBar->SubWidgets.Values[i]);
          t && !t->Destroyed && t->Text.c_str() == text)
        return t;
    return nullptr;
  }
  static TextMenu* ListOf(BaseWidget* header) {
    for (int32_t i = 0; header && i < header->SubWidgets.NValues; ++i)
      if (auto* m = dynamic_cast<TextMenu*>(header->SubWidgets.Values[i])) return m;
    return nullptr;
  }
  static TextWidget* Item(TextMenu* menu, const char* key) {
    const std::string text = GetLocalText(key);
    ClassArray<BaseWidget>& list = menu->DropList->SubWidgets;
    for (int32_t i = 0; i < list.NValues; ++i)
      if (auto* t = dynamic_cast<TextWidget*>(list.Values[i]); t && t->Text.c_str() == text) return t;
    return nullptr;
  }
  // Opens the FILE menu with a click on its header and clicks the item; the command runs in that frame.
  void ChooseFileItem(const char* key) {
    TextWidget* header = MenuHeader("FILE");
    ASSERT_NE(header, nullptr);
    TextMenu* menu = ListOf(header);
    ASSERT_NE(menu, nullptr);
    const Rct r = OnScreen(header);
    Push(SDL_MOUSEMOTION, int(r.x + r.w / 2), int(r.y + r.h / 2));
    Frame();
    if (!menu->DropList->Visible) {
      Click(r);
      Frame();
    }
    ASSERT_TRUE(menu->DropList->Visible);
    Frame();
    TextWidget* item = Item(menu, key);
    ASSERT_NE(item, nullptr) << key;
    // Items are as wide as their list or wider (clipped by it): clicked near their left end.
    Click(Rct(item->AbsX, item->AbsY, 30, item->Rect.h));
    Frame();
  }

  testing_support::ScratchDir dir;
  ImportOptions savedOptions;
};

TEST_F(MainUIFiles, ImportSaveAndReopenThroughTheFileMenu) {
  dir.Write("sheet.obj",
            "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\n"
            "vt 0 0\nvt 0.5 0\nvt 1 0\nvt 0 1\nvt 0.5 1\nvt 1 1\n"
            "f 1/1 2/2 5/5 4/4\nf 2/2 3/3 6/6 5/5\n");
  Build();
  ASSERT_NE(MenuBar, nullptr);

  DialogQueue::answers = {dir / "sheet.obj"};
  ChooseFileItem("OPENOBJ");
  ASSERT_EQ(DialogQueue::shown.size(), 1u);
  EXPECT_FALSE(DialogQueue::shown[0].save);
  PolyMesh& m = GetPolyMesh();
  ASSERT_GT(m.FaceRecords.GetAmount(), 0);
  const int32_t faces = m.FaceRecords.GetAmount(), vertices = m.Vertices.GetAmount();
  Build();  // with a model the interface is built again

  const std::string document = dir / "sheet.mvn";
  DialogQueue::answers = {document};
  ChooseFileItem("SAVE_FILE");
  ASSERT_EQ(DialogQueue::shown.size(), 2u);
  EXPECT_TRUE(DialogQueue::shown[1].save);
  ASSERT_TRUE(std::filesystem::exists(document));

  m.Clear(false);
  ASSERT_EQ(m.FaceRecords.GetAmount(), 0);
  Build();
  DialogQueue::answers = {document};
  ChooseFileItem("OPEN_FILE");
  ASSERT_EQ(DialogQueue::shown.size(), 3u);
  EXPECT_EQ(m.FaceRecords.GetAmount(), faces);
  EXPECT_EQ(m.Vertices.GetAmount(), vertices);
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

TEST_F(MainUIFiles, ACancelledImportLeavesTheEmptyModel) {
  Build();
  ChooseFileItem("OPENOBJ");  // nothing queued: the dialog is cancelled
  ASSERT_EQ(DialogQueue::shown.size(), 1u);
  EXPECT_EQ(GetPolyMesh().FaceRecords.GetAmount(), 0);
}

}  // namespace
