// The item folder commands on a scratch data folder, with the text-input dialog and the file dialogs
// answered by stand-ins, and the PSD exchange of an image pen.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_options/RememberedState.h"
#include "engine_base/kResourceManager.h"
#include "main_window/MainWindowShared.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImage.h"
#include "tool_framework/PenImages.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/SimpleWidgets.h"
#include "support/TestSupport.h"
#include "tool_framework/PenState.h"
#include "main_window/ItemFolderCommands.h"
#include "widgets/FileDialog.h"

namespace {

namespace fs = std::filesystem;

// The text-input dialog: records where and with what it opened, answers with a name or Cancel.
struct NameDialog {
  static inline std::string answer;
  static inline bool ok = true;
  static inline std::vector<std::string> shown;
  static inline int x = 0, y = 0;
  // text is both input and output: the proposed name is recorded before the answer overwrites it.
  // On Cancel the buffer stays as it was; a long answer is cut to size - 1 characters.
  static bool Show(int atX, int atY, char* text, int size) {
    shown.push_back(text);
    x = atX, y = atY;
    if (!ok) return false;
    std::snprintf(text, size_t(size), "%s", answer.c_str());
    return true;
  }
};

// The request is recorded before the answer is looked at, so a cancelled dialog still counts as
// asked; chosen is then left untouched.
struct FileDialogs {
  static inline std::vector<FileDialogRequest> requests;
  static inline std::string answer;  // empty: Cancel
  static bool Show(const FileDialogRequest& request, std::string* chosen) {
    requests.push_back(request);
    if (answer.empty()) return false;
    *chosen = answer;
    return true;
  }
};

// Runs each case in a scratch folder with its own resource manager and with the text and file
// dialogs replaced. The members save the process-wide values as they are built, the constructor
// body replaces them and the destructor puts them back, so one case does not see another's
// folders, answers or messages.
class ItemFolderCommands : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into{dir.path()};
  std::unique_ptr<ResourceManager> resources = std::make_unique<ResourceManager>();
  // Read while the members are initialised, before the constructor body points IRM at the scratch
  // manager; the same holds for savedInput.
  IResourceManager* previous = IRM;
  bool (*savedInput)(int, int, char*, int) = WidgetShell().InputTextDialog;
  PenInterface* pen = GetPenInterface();
  BaseWidget cell;

  ItemFolderCommands() {
    IRM = resources.get();
    fs::create_directories(dir / "patterns");
    MaterialsFolder.ScanFolders();
    MaterialsFolder.current = 0;
    WidgetShell().InputTextDialog = &NameDialog::Show;
    NameDialog::shown.clear();
    NameDialog::ok = true;
    NameDialog::answer = "NewFolder";
    SetFileDialogBackend(&FileDialogs::Show);
    FileDialogs::requests.clear();
    FileDialogs::answer.clear();
    platform::TakeShownMessageBoxes();
    cell.AbsX = 100, cell.AbsY = 40, cell.Rect = Rct(0, 0, 64, 20);
    // 7 is just a marker: a command that asks for a rebuild writes -1 over it, and an untouched
    // slot still reads 7.
    for (int32_t& s : ItemPanelSignature) s = 7;
  }
  // The body runs before the members are destroyed, so IRM goes back to previous while resources
  // still exists and is not left dangling. The materials are deleted before that, with the scratch
  // manager still in place, and CurrentMaterial is cleared because it may point to one of them.
  ~ItemFolderCommands() override {
    SetFileDialogBackend(nullptr);
    WidgetShell().InputTextDialog = savedInput;
    for (int i = 0; i < MaterialList.GetAmount(); ++i) delete MaterialList[i];
    MaterialList.Free();
    CurrentMaterial = nullptr;
    CurrentMaterialIndex = 0;
    MaterialsFolder.current = 0;
    MaterialsFolder.folders.DeleteElements();
    IRM = previous;
    platform::TakeShownMessageBoxes();
  }
  // Lists direct subfolders and skips files. directory_iterator gives no fixed order, so comparing
  // with a list works for the single entries expected here but would not for several.
  std::vector<std::string> SubFolders(const char* root) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir / root))
      if (e.is_directory()) out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(ItemFolderCommands, AcceptingTheProposedNameCreatesNewFolderAndRebuildsThePanel) {
  EXPECT_TRUE(pen->AddItemsSubfolder(2, CallbackArg(&cell)));
  ASSERT_EQ(NameDialog::shown.size(), 1u);
  EXPECT_EQ(NameDialog::shown[0], "NewFolder");
  // The dialog opens at the middle of the cell: 100 + 64 / 2 = 132 and 40 + 20 / 2 = 50.
  EXPECT_EQ(NameDialog::x, 132);
  EXPECT_EQ(NameDialog::y, 50);
  EXPECT_EQ(SubFolders("patterns"), std::vector<std::string>{"NewFolder"});
  EXPECT_EQ(ItemPanelSignature[2], -1);
  EXPECT_EQ(ItemPanelSignature[0], 7);
  // The new folder is the one on view.
  EXPECT_EQ(MaterialsFolder.FolderName(MaterialsFolder.current), "NewFolder");
}

TEST_F(ItemFolderCommands, CancelChangesNothing) {
  NameDialog::ok = false;
  EXPECT_TRUE(pen->AddItemsSubfolder(2, CallbackArg(&cell)));
  EXPECT_TRUE(SubFolders("patterns").empty());
  EXPECT_EQ(ItemPanelSignature[2], 7);
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

TEST_F(ItemFolderCommands, TypedNamesThatAreNoSingleFolderNameAreRefused) {
  // A sibling of patterns: a name that climbs out through .. would leave a folder in it.
  fs::create_directories(dir / "escape");
  const std::string longest(kMaxFolderNameLength, 'n');
  for (const std::string& name : {std::string(""), std::string("a\\b"), std::string("a/b"), std::string(".."),
                                  std::string("."), std::string("..\\escape\\x"), std::string("../escape"),
                                  std::string("tab\there"), longest + "n"}) {
    SCOPED_TRACE(name);
    NameDialog::answer = name;
    EXPECT_TRUE(pen->AddItemsSubfolder(2, CallbackArg(&cell)));
    EXPECT_TRUE(SubFolders("patterns").empty());
    EXPECT_TRUE(SubFolders("escape").empty());
    EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
  }
  // A name of exactly kMaxFolderNameLength characters is still accepted; one more was refused
  // above.
  NameDialog::answer = longest;
  pen->AddItemsSubfolder(2, CallbackArg(&cell));
  EXPECT_EQ(SubFolders("patterns"), std::vector<std::string>{longest});
}

TEST_F(ItemFolderCommands, RenameStartsFromTheCurrentNameAndRefusesBadNames) {
  fs::create_directories(dir / "patterns/Stone");
  // Stone was made after the constructor's scan; without another scan index 1 would not lead to
  // it.
  MaterialsFolder.ScanFolders();
  NameDialog::answer = "Rock";
  EXPECT_TRUE(pen->RenameItemsSubfolder(2, CallbackArg(&cell), 1));
  EXPECT_EQ(NameDialog::shown.back(), "Stone");
  EXPECT_EQ(SubFolders("patterns"), std::vector<std::string>{"Rock"});
  EXPECT_EQ(ItemPanelSignature[2], -1);
  NameDialog::answer = "../Rock";
  pen->RenameItemsSubfolder(2, CallbackArg(&cell), 1);
  EXPECT_EQ(SubFolders("patterns"), std::vector<std::string>{"Rock"});
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
}

TEST_F(ItemFolderCommands, SelectingAndMovingRescanAndInvalidate) {
  fs::create_directories(dir / "patterns/Stone");
  MaterialsFolder.ScanFolders();
  EXPECT_TRUE(pen->SelectItemsSubfolder(2, 1));
  EXPECT_EQ(MaterialsFolder.current, 1);
  EXPECT_EQ(ItemPanelSignature[2], -1);
  // A new marker, since the -1 left by the selection would hide a move that refreshes nothing.
  ItemPanelSignature[2] = 3;
  EXPECT_TRUE(pen->MoveItemToSubfolder(2, 5, 0));  // no item 5: nothing moves, the panel still refreshes
  EXPECT_EQ(ItemPanelSignature[2], -1);
  // Unlike the commands above, this one returns false although it did its work.
  EXPECT_FALSE(pen->InvalidateItemPanels(1));
  EXPECT_EQ(ItemPanelSignature[1], -1);
}

// --- PSD exchange ---

class PenPsd : public ItemFolderCommands {
 protected:
  PatternPen image;
  PenPsd() {
    fs::create_directories(dir / "UserData");
    fs::create_directories(dir / "pens");
    image.Image.FileName = "pens\\p.mclp";
    // EXPECT, because gtest's fatal ASSERT macros return from the function and can't be used in a
    // constructor.
    EXPECT_TRUE(image.Image.Allocate(4, 4));
    // The dialogs start in the data's UserData, not in the folder an earlier case of the process chose.
    for (const char* key : {"PSD1", "PSD2"}) SetRememberedFolder(key, "UserData\\");
  }
};

TEST_F(PenPsd, ExportAsksInTheRememberedFolderAndWritesTheFile) {
  const std::string target = dir / "UserData/pen.psd";
  FileDialogs::answer = target;
  EXPECT_TRUE(pen->ExportPenPsd(CallbackArg(static_cast<BasicPenShape*>(&image))));
  ASSERT_EQ(FileDialogs::requests.size(), 1u);
  const FileDialogRequest& r = FileDialogs::requests[0];
  EXPECT_TRUE(r.save);
  EXPECT_EQ(r.filters, (std::vector<std::pair<std::string, std::string>>{{"psd - files", "*.psd"}}));
  EXPECT_EQ(r.defaultExt, "psd");
  // The folder was remembered as a relative path; the request has to carry it joined to the
  // scratch folder.
  EXPECT_EQ(r.initialDir, dir / "UserData/");
  EXPECT_TRUE(fs::exists(target));
  EXPECT_GT(fs::file_size(target), 0u);
}

TEST_F(PenPsd, CancelledDialogsWriteAndReadNothing) {
  EXPECT_FALSE(pen->ExportPenPsd(CallbackArg(static_cast<BasicPenShape*>(&image))));
  // A made-up id: had the cancelled import discarded the previews, it would no longer be 5.
  image.ReliefPreviewID = 5;
  EXPECT_FALSE(pen->ImportPenPsd(CallbackArg(static_cast<BasicPenShape*>(&image))));
  EXPECT_EQ(image.ReliefPreviewID, 5);
  EXPECT_EQ(FileDialogs::requests.size(), 2u);
  EXPECT_FALSE(FileDialogs::requests[1].save);
  // Not an image pen: no dialog at all.
  BasicPenShape plain;
  EXPECT_FALSE(pen->ExportPenPsd(CallbackArg(&plain)));
  EXPECT_EQ(FileDialogs::requests.size(), 2u);
}

TEST_F(PenPsd, ReadingAPsdDiscardsThePreviews) {
  const std::string file = dir / "UserData/pen.psd";
  // The file comes from the same 4 x 4 image, so the import has a real PSD to read and the width
  // is 4 afterwards.
  ASSERT_TRUE(image.Image.SavePsd(file.c_str()));
  image.ReliefPreviewID = 11;
  image.ColorPreviewID = 12;
  FileDialogs::answer = file;
  EXPECT_TRUE(pen->ImportPenPsd(CallbackArg(static_cast<BasicPenShape*>(&image))));
  EXPECT_EQ(image.ReliefPreviewID, -1);
  EXPECT_EQ(image.ColorPreviewID, -1);
  EXPECT_EQ(image.Image.Width, 4);
}

}  // namespace
