// Import and deletion of image pens and strips (see PenImport.h).
#include "main_window/PenImport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>

#include "app_options/RememberedState.h"
#include "app_shell/ShellServices.h"
#include "engine_base/FilePath.h"
#include "engine_base/kLog.h"
#include "pens/AbrTipImport.h"
#include "tool_framework/ItemFolders.h"
#include "pens/ObjectPen.h"
#include "tool_framework/PenImage.h"
#include "platform/win/File.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Path.h"
#include "simple_widgets/LocalText.h"
#include "tool_framework/PenState.h"
#include "ui/FileDialogHelper.h"
#include "main_window/ItemFolderCommands.h"
#include "widgets/FileDialog.h"

namespace {

// Shared by the pen and the strip import, as the user expects one folder for both.
char PenShapeFolder[kRememberedFolderSize] = "ObjPens\\";

// Holds converted tips only until ImportAbr moves them on. File names are appended to it directly,
// so the trailing backslash must stay.
constexpr const char* kAbrTempFolder = "Temp\\AbrImport\\";

// Pointers to the globals of one kind, so a write through `*list.current` or `*list.currentItem`
// changes the real selection. The struct itself owns nothing.
struct ItemList {
  DynArray<BasicPenShape*, 15>* items;
  int32_t* current;
  BasicPenShape** currentItem;
  ItemsFolder* folder;
};

// Any kind other than 1 yields the pen list; there is no error result for an unknown kind.
ItemList ListOfKind(int kind) {
  if (kind == 1) return {&StripList, &CurrentStripIndex, &CurrentStrip, &StripFolder};
  return {&PenList, &CurrentPenIndex, &CurrentPen, &PenFolder};
}

// Directories have attributes too, so a folder bearing the name also counts as taken when
// UnusedItemPath looks for a free one.
bool FileExists(const std::string& path) {
  return platform::GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The cast keeps bytes above 127 from reaching toupper as negative values, for which its behaviour
// is undefined.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A new image pen of the kind from `path`; appended when its image loads, else dropped.
bool AddLoadedPen(int kind, const std::string& path) {
  // This function owns the pen until it is added. After that the list holds the raw pointer and
  // DeleteListItem is what deletes it.
  PatternPen* pen = kind == 1 ? new StripPen : new PatternPen;
  pen->Init();
  if (!pen->Image.LoadFile(path.c_str())) {
    Logger::Warning("pen image %s could not be loaded", path.c_str());
    delete pen;
    return false;
  }
  pen->DrawBySpots = true;
  pen->FreeImage();  // loaded again when the pen is chosen
  ListOfKind(kind).items->Add(pen);
  return true;
}

// AddPenFromObject has already put the pen in the list, so only its drawing flag is left to set.
// An empty path counts as no pen added.
int ImportObject(int kind, const char* chosen) {
  const std::string path = AddPenFromObject(chosen, kind == 1);
  if (path.empty()) return 0;
  // The folder listed the new file as the last item.
  DynArray<BasicPenShape*, 15>& items = *ListOfKind(kind).items;
  if (items.GetAmount() > 0) items[items.GetAmount() - 1]->DrawBySpots = true;
  return 1;
}

int ImportAbr(int kind, const char* chosen, const std::string& target) {
  // The tips are converted apart from the pens, then each moves in under a free name, so an import never
  // replaces a pen of an earlier set with the same name.
  platform::CreateDirectory("Temp");
  // CreateDirectory makes one level only, so the parent has to come first. The results are
  // ignored, as both folders may exist from an earlier import.
  platform::CreateDirectory(kAbrTempFolder);
  int count = 0;
  try {
    count = ConvertAbrToTga(chosen, kAbrTempFolder);
  } catch (const std::exception& e) {
    Logger::Warning("ABR file %s could not be converted: %s", chosen, e.what());
    count = 0;
  }
  // The names built below must match those the converter writes: for "oak.abr" the tip with index
  // 3 is looked up as "oak_003.tga".
  const std::string name = SplitPath(chosen).name;
  int added = 0;
  for (int i = 0; i < count; ++i) {
    char tip[16];
    std::snprintf(tip, sizeof tip, "_%03d", i);
    const std::string from = kAbrTempFolder + name + tip + ".tga";
    if (!FileExists(from)) continue;  // a tip without a sample wrote no image
    const std::string to = UnusedItemPath(target, name + tip, ".tga");
    if (!platform::MoveFile(from.c_str(), to.c_str())) {
      Logger::Warning("tip %s could not be moved to %s", from.c_str(), to.c_str());
      // Removed so that the tip does not stay behind in the temporary folder; the remaining tips
      // are still imported.
      platform::DeleteFile(from.c_str());
      continue;
    }
    if (AddLoadedPen(kind, to)) ++added;
  }
  return added;
}

int ImportImage(int kind, const char* chosen, const std::string& target) {
  const PathParts parts = SplitPath(chosen);
  const std::string copy = UnusedItemPath(target, parts.name, parts.ext);
  // The last argument makes the copy fail rather than overwrite, should the name have been taken
  // since UnusedItemPath found it free.
  if (!platform::CopyFileA(chosen, copy.c_str(), true)) {
    Logger::Warning("image %s could not be copied to %s", chosen, copy.c_str());
    platform::MessageBox(GetLocalText("PEN_IMPORT_COPY_FAILED"), GetLocalText("PEN_IMPORT"), MB_OK | MB_ICONWARNING);
    return 0;
  }
  return AddLoadedPen(kind, copy) ? 1 : 0;
}

// The main window's Yes/No question, or a plain message box while there is none.
bool AskYesNo(const char* textKey, const char* captionKey) {
  if (ShellServices.MsgBoxYesNo) return ShellServices.MsgBoxYesNo(textKey, captionKey);
  return platform::MessageBox(GetLocalText(textKey), GetLocalText(captionKey), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The empty test is needed because all_of is true for an empty range.
bool IsDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// With "leaf.xml" and "leaf_1.png" present, stem "leaf" and extension ".png" give "leaf_2.png".
// The extension must bring its own dot.
std::string UnusedItemPath(const std::string& folder, const std::string& stem, const std::string& ext) {
  for (int n = 0;; ++n) {
    const std::string base = folder + (n == 0 ? stem : stem + "_" + std::to_string(n));
    if (!FileExists(base + ext) && !FileExists(base + ".mclp") && !FileExists(base + ".xml")) return base + ext;
  }
}

// For "oak_012.tga" the name "oak_012" has '_' fourth from the end and three digits after it,
// which leaves the stem "oak". At least five characters are required so that the stem is not
// empty: "_012" is refused.
bool AbrSetStem(const std::string& fileName, std::string* stem) {
  const std::string name = SplitPath(fileName.c_str()).name;
  if (name.size() < 5 || name[name.size() - 4] != '_' || !IsDigits(name.substr(name.size() - 3))) return false;
  if (stem) *stem = name.substr(0, name.size() - 4);
  return true;
}

int ImportItemFile(int kind, const char* chosen) {
  if (!chosen || !*chosen) return 0;
  ItemList list = ListOfKind(kind);
  const std::string target = list.folder->CurrentFolderPath();
  const std::string ext = Upper(SplitPath(chosen).ext);
  int added = 0;
  if (ext == ".OBJ" || ext == ".LWO")
    added = ImportObject(kind, chosen);
  else if (ext == ".ABR")
    added = ImportAbr(kind, chosen, target);
  else
    added = ImportImage(kind, chosen, target);
  // Saved once after the whole import, however many tips it added, and only for the pen list.
  if (added > 0 && kind == 0) SavePatternPenParams();
  return added;
}

void ImportItemFiles(int kind) {
  OpenFileDialog dialog;
  dialog.AddFilter("tga,bmp,jpg,abr,obj,lwo - files", "*.tga;*.bmp;*.png;*.jpg;*.abr;*.obj;*.lwo");
  dialog.SetDefaultExt("tga");
  GetRememberedFolder("PENSHAPEDIR", PenShapeFolder, int(sizeof PenShapeFolder));
  if (!ShowFileDialogIn(&dialog, PenShapeFolder)) return;
  SetRememberedFolder("PENSHAPEDIR", PenShapeFolder);
  ImportItemFile(kind, dialog.FileName);
}

bool DeleteListItem(int kind, int index, bool ask) {
  ItemList list = ListOfKind(kind);
  DynArray<BasicPenShape*, 15>& items = *list.items;
  if (index < 0 || index >= items.GetAmount()) return false;
  if (kind == 1 && index == 0) return false;  // "no strip" is not a strip to delete
  if (ask && !AskYesNo(kind == 1 ? "ARE_YOU_SURE_DELETE_STRIP" : "ARE_YOU_SURE_DELETE_PEN",
                          kind == 1 ? "DELETING_STRIP" : "DELETING_PEN"))
    return false;
  // Freed before anything is deleted, because the current pen may be the one at `index`, and its
  // pointer would dangle afterwards.
  if (*list.currentItem) (*list.currentItem)->FreeImage();
  BasicPenShape* pen = items[index];
  pen->DeletePenFiles();
  delete pen;
  items.Del(index, 1);
  if (kind == 0) {
    // The random set names list positions: drop the deleted pen and renumber the later ones.
    RandomPenSet.erase(std::remove(RandomPenSet.begin(), RandomPenSet.end(), index), RandomPenSet.end());
    // With the set {1, 3, 5} and pen 3 deleted, the erase leaves {1, 5} and this loop turns it
    // into {1, 4}.
    for (int32_t& k : RandomPenSet)
      if (k > index) --k;
  }
  // If the last of four entries was current and is deleted, 3 >= 3 moves the index to 2. An
  // emptied list gives -1, which the next line raises to 0, and the current item becomes null.
  if (*list.current >= items.GetAmount()) *list.current = items.GetAmount() - 1;
  if (*list.current < 0) *list.current = 0;
  *list.currentItem = items.GetAmount() > 0 ? items[*list.current] : nullptr;
  if (*list.currentItem) (*list.currentItem)->LoadImage();
  return true;
}

void DeleteListItemGroup(int kind, int index) {
  ItemList list = ListOfKind(kind);
  DynArray<BasicPenShape*, 15>& items = *list.items;
  if (index < 0 || index >= items.GetAmount()) return;
  if (!AskYesNo(kind == 1 ? "ARE_YOU_SURE_DELETE_STRIP_GRP" : "ARE_YOU_SURE_DELETE_PEN_GRP",
                   kind == 1 ? "DELETING_STRIP_GRP" : "DELETING_PEN_GRP"))
    return;
  auto* chosen = dynamic_cast<PatternPen*>(items[index]);
  if (!chosen) return;
  // A std::string must not be built from a null pointer, hence the test. The copy also outlives
  // the chosen pen, which the loop below may delete before the rest of its set has been compared.
  const std::string file = chosen->Image.FileName.c_str() ? chosen->Image.FileName.c_str() : "";
  if (Upper(file).find("ABRBRUSHES\\") == std::string::npos) return;
  std::string stem;
  if (!AbrSetStem(file, &stem)) return;
  const std::string folder = SplitPath(file.c_str()).dir;
  // `j` advances only past a pen that stays. If 2 and 3 belong to the set, deleting 2 brings the
  // other to position 2, where it is tested next. A refused deletion advances too, so the loop
  // ends.
  for (int j = 0; j < items.GetAmount();) {
    auto* pen = dynamic_cast<PatternPen*>(items[j]);
    std::string other, otherStem;
    if (pen && pen->Image.FileName.c_str()) other = pen->Image.FileName.c_str();
    const bool member = pen && AbrSetStem(other, &otherStem) && platform::SameNameIgnoringCase(otherStem, stem) &&
                        platform::SameNameIgnoringCase(SplitPath(other.c_str()).dir, folder);
    if (member && DeleteListItem(kind, j, false)) continue;  // the same position holds the next pen now
    ++j;
  }
}
