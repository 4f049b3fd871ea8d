// Item folder commands and the pen PSD exchange (see ItemFolderCommands.h).
#include "main_window/ItemFolderCommands.h"

#include <cstring>

#include "app_options/RememberedState.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "main_window/MainWindowShared.h"
#include "tool_framework/ItemFolders.h"
#include "pens/PenConnector.h"
#include "tool_framework/PenImage.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/SimpleWidgets.h"
#include "ui/FileDialogHelper.h"
#include "widgets/FileDialog.h"

// One entry per item kind, in the order of ItemsFolderOfKind. -1 is the starting value, and
// Invalidate puts it back after a command.
int32_t ItemPanelSignature[kItemKindCount] = {-1, -1, -1};

namespace {

constexpr int kNameBufferSize = 512;

// The remembered folders of the PSD dialogs share one buffer; a key seen for the first time starts from
// what it holds.
char PsdFolder[kRememberedFolderSize] = "UserData\\";

// A kind outside the table is ignored, so the commands can pass their argument on unchecked.
void Invalidate(CallbackArg kind) {
  if (kind >= 0 && kind < kItemKindCount) ItemPanelSignature[kind] = -1;
}

// Asks for a folder name centred on the widget, starting from `initial`. True with an acceptable name in
// `name`; a refused name is reported.
bool AskFolderName(BaseWidget* widget, const char* initial, char (&name)[kNameBufferSize]) {
  // Clearing the buffer and copying at most 511 characters keeps the name terminated even when the
  // initial text is longer.
  std::memset(name, 0, sizeof name);
  std::strncpy(name, initial ? initial : "", sizeof name - 1);
  int x = 0, y = 0;
  if (widget) {
    // The widget's centre: a left edge at 100 and a width of 40 give x 120. Without a widget the
    // position stays 0, 0.
    x = int(widget->AbsX + widget->Rect.w / 2);
    y = int(widget->AbsY + widget->Rect.h / 2);
  }
  // The dialog is an optional hook. A missing hook acts like a cancelled dialog: false, with no
  // message.
  if (!WidgetShell().InputTextDialog || !WidgetShell().InputTextDialog(x, y, name, int(sizeof name))) return false;
  // The hook has written into the buffer, so termination is enforced before the name is read as a
  // string.
  name[sizeof name - 1] = '\0';
  if (IsAcceptableFolderName(name)) return true;
  Logger::Warning("folder name \"%s\" refused", name);
  platform::MessageBox(GetLocalText("BAD_FOLDER_NAME"), GetLocalText("FOLDER_NAME"), MB_OK | MB_ICONWARNING);
  return false;
}

// Callbacks carry the pen as an integer, which must hold a BasicPenShape pointer or 0. The cast
// yields null for 0 and for a pen of another type, and both PSD commands then return false before
// opening a dialog.
PatternPen* ImagePen(CallbackArg pen) {
  return dynamic_cast<PatternPen*>(reinterpret_cast<BasicPenShape*>(pen));
}

// Runs the PSD file dialog in the folder remembered under `key`; true with the chosen path in the dialog.
bool RunPsdDialog(FileDialog& dialog, const char* key) {
  dialog.AddFilter("psd - files", "*.psd");
  dialog.SetDefaultExt("psd");
  GetRememberedFolder(key, PsdFolder, int(sizeof PsdFolder));
  if (!ShowFileDialogIn(&dialog, PsdFolder)) return false;
  // Stored only after a confirmed dialog, so cancelling leaves the folder remembered under this
  // key as it was.
  SetRememberedFolder(key, PsdFolder);
  return true;
}

}  // namespace

// Null for an unknown kind, which the callers test before using the folder.
ItemsFolder* ItemsFolderOfKind(int kind) {
  switch (kind) {
    case 0: return &PenFolder;
    case 1: return &StripFolder;
    case 2: return &MaterialsFolder;
    default: return nullptr;
  }
}

bool IsAcceptableFolderName(const char* name) {
  if (!name || !*name || std::strlen(name) > size_t(kMaxFolderNameLength)) return false;
  // The unsigned cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would
  // be negative and be refused as control characters.
  for (const char* p = name; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  return ItemsFolder::IsValidFolderName(name);
}

bool PenInterface::InvalidateItemPanels(CallbackArg kind) {
  Invalidate(kind);
  return false;
}

bool PenInterface::SelectItemsSubfolder(CallbackArg kind, CallbackArg folder) {
  if (ItemsFolder* f = ItemsFolderOfKind(int(kind))) f->ScanFiles(int(folder));
  Invalidate(kind);
  return true;
}

bool PenInterface::AddItemsSubfolder(CallbackArg kind, CallbackArg widget) {
  ItemsFolder* f = ItemsFolderOfKind(int(kind));
  if (!f) return true;
  char name[kNameBufferSize];
  if (!AskFolderName(reinterpret_cast<BaseWidget*>(widget), "NewFolder", name)) return true;
  const int index = f->AddFolder(name);
  // Scans the folder just added, by the index AddFolder returned.
  f->ScanFiles(index);
  Invalidate(kind);
  return true;
}

bool PenInterface::RenameItemsSubfolder(CallbackArg kind, CallbackArg widget, CallbackArg folder) {
  ItemsFolder* f = ItemsFolderOfKind(int(kind));
  // Folder 0 cannot be renamed: with three folders only indices 1 and 2 pass.
  if (!f || folder <= 0 || folder >= f->FolderCount()) return true;
  char name[kNameBufferSize];
  if (!AskFolderName(reinterpret_cast<BaseWidget*>(widget), f->FolderName(int(folder)).c_str(), name)) return true;
  // The scan below uses the index returned here, not the old one, since the renamed folder may
  // have a different place in the list.
  const int index = f->RenameFolder(int(folder), name);
  f->ScanFiles(index);
  Invalidate(kind);
  return true;
}

bool PenInterface::DeleteItemsSubfolder(CallbackArg kind, CallbackArg folder) {
  if (ItemsFolder* f = ItemsFolderOfKind(int(kind))) f->DeleteFolder(int(folder));
  Invalidate(kind);
  return true;
}

bool PenInterface::MoveItemToSubfolder(CallbackArg kind, CallbackArg item, CallbackArg folder) {
  if (ItemsFolder* f = ItemsFolderOfKind(int(kind))) f->MoveItem(int(item), int(folder));
  Invalidate(kind);
  return true;
}

bool PenInterface::ExportPenPsd(CallbackArg penArg) {
  PatternPen* pen = ImagePen(penArg);
  if (!pen) return false;
  SaveFileDialog dialog;
  if (!RunPsdDialog(dialog, "PSD1")) return false;
  // Loaded only once a path is chosen, so a cancelled dialog does no image work, and before
  // SavePsd, which writes from Image.
  pen->LoadImage();
  if (!pen->Image.SavePsd(dialog.FileName)) {
    Logger::Error("pen image could not be written to %s", dialog.FileName);
    platform::MessageBox(GetLocalText("PSD_NOT_SAVED"), GetLocalText("SAVE_TO_PSD"), MB_OK | MB_ICONWARNING);
  }
  // A failed save also returns true, as the user has already been told.
  return true;
}

bool PenInterface::ImportPenPsd(CallbackArg penArg) {
  PatternPen* pen = ImagePen(penArg);
  if (!pen) return false;
  OpenFileDialog dialog;
  // Export uses the key "PSD1" and import "PSD2", so each remembers its own folder.
  if (!RunPsdDialog(dialog, "PSD2")) return false;
  pen->Image.LoadPsd(dialog.FileName);
  // The previews show the old image: released here, they are made again on their next use.
  for (int* id : {&pen->ReliefPreviewID, &pen->ColorPreviewID}) {
    // -1 means there is no texture to delete. The id is reset even without a render system.
    if (*id != -1 && IRS) IRS->DeleteTexture(*id);
    *id = -1;
  }
  return true;
}

bool PenInterface::EditPenInPsdEditor(CallbackArg pen) {
  EditPenInImageEditor(reinterpret_cast<BasicPenShape*>(pen));
  return true;
}
