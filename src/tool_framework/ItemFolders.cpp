// The item folders (see ItemFolders.h): the folder list and its commands, and the three item lists.
//
// Moves copy, check the copy byte for byte, and only then delete the source; a copy that fails leaves both
// places as they were for that file. Paths are Windows-style throughout and resolved, ignoring letter case,
// by the platform layer.
#include "tool_framework/ItemFolders.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ClassEngine/XmlNode.h"
#include "app_services/FolderScan.h"
#include "app_shell/ShellServices.h"
#include "engine_base/kLog.h"
#include "tool_framework/PenImage.h"
#include "tool_framework/PenImages.h"
#include "platform/win/File.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Path.h"
#include "simple_widgets/LocalText.h"
#include "tool_framework/PenState.h"

// Both lists start out empty. The matching ClearItems puts entry 0 in place and sets the current
// index and pointer together, and ScanFiles calls it before it adds a file.
DynArray<BasicPenShape*, 15> StripList;
DynArray<MtlImages*, 15> MaterialList;
int32_t CurrentMaterialIndex = 0;
MtlImages* CurrentMaterial = nullptr;

// These objects hold just a folder list and the folder on view; the items themselves live in the
// global lists, which the overridden methods reach.
PensFolder PenFolder;
StripsFolder StripFolder;
MtlsFolder MaterialsFolder;

BasicPenShape* StripListEntry(int32_t i) { return i >= 0 && i < StripList.GetAmount() ? StripList[i] : nullptr; }

namespace {

// Stands in for a null buffer, so the result can go straight into a std::string or a "%s". The
// pointer belongs to `s` and must not outlive it.
const char* Text(const _str& s) { return s.buf ? s.buf : ""; }

// True for a directory as well as a file, so MoveItem also treats a folder bearing the target's
// name as an existing target.
bool Exists(const std::string& path) { return platform::GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const std::string& path) {
  const DWORD a = platform::GetFileAttributes(path.c_str());
  // The first test is needed: INVALID_FILE_ATTRIBUTES has all bits set, so a missing path would
  // otherwise pass the directory test.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The Yes/No question of the main window, or a plain message box without one.
bool AskYesNo(const char* textKey, const char* captionKey) {
  // The hook takes the text keys as they are, while the plain message box needs them looked up
  // first.
  if (ShellServices.MsgBoxYesNo) return ShellServices.MsgBoxYesNo(textKey, captionKey);
  return platform::MessageBox(GetLocalText(textKey), GetLocalText(captionKey), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Both files read and hold the same bytes.
bool SameContents(const std::string& a, const std::string& b) {
  HANDLE fa = platform::OpenFileForRead(a.c_str());
  if (fa == INVALID_HANDLE_VALUE) return false;
  HANDLE fb = platform::OpenFileForRead(b.c_str());
  if (fb == INVALID_HANDLE_VALUE) {
    platform::CloseHandle(fa);
    return false;
  }
  // Files of different size skip the loop and go straight to closing both handles.
  bool same = platform::GetFileSize(fa) == platform::GetFileSize(fb);
  std::vector<char> ba(65536), bb(65536);
  while (same) {
    DWORD na = 0, nb = 0;
    // A read error counts as a difference, so MoveOneFile keeps the source whenever the copy can't
    // be read back.
    if (!platform::ReadFile(fa, ba.data(), DWORD(ba.size()), &na) ||
        !platform::ReadFile(fb, bb.data(), DWORD(bb.size()), &nb) || na != nb) {
      same = false;
      break;
    }
    // Zero bytes from both files is the end, reached with `same` still true. A file of 100000
    // bytes takes reads of 65536, 34464 and 0.
    if (na == 0) break;
    same = std::memcmp(ba.data(), bb.data(), na) == 0;
  }
  platform::CloseHandle(fa);
  platform::CloseHandle(fb);
  return same;
}

// Copies `from` over `to`, checks the copy, then deletes `from`. False (the source kept) when the copy
// failed or differs.
bool MoveOneFile(const std::string& from, const std::string& to) {
  // The `false` lets the copy overwrite an existing target; MoveItem has asked the user about that
  // beforehand. The comparison runs after a successful copy, and a failure of either returns
  // before the delete.
  if (!platform::CopyFileA(from.c_str(), to.c_str(), false) || !SameContents(from, to)) {
    Logger::Warning("could not copy %s to %s; the file stays where it is", from.c_str(), to.c_str());
    return false;
  }
  // A source that can't be deleted still counts as moved, since the verified copy is in place; the
  // file then exists in both folders.
  if (!platform::DeleteFile(from.c_str())) Logger::Warning("%s was copied but could not be removed", from.c_str());
  return true;
}

// The name and extension of a path's last component.
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives the part an item shares with its companions: "textures\patterns\rock.tga" becomes
// "textures\patterns\rock", to which MoveItem appends ".xml".
std::string WithoutExtension(const std::string& path) {
  _str s(path.c_str());
  s.RemoveExtension();
  return Text(s);
}

int FindFolder(const ClassArray<_str>& folders, const std::string& path) {
  // Starts at 1 because entry 0 holds the word "default", not a path.
  for (int i = 1; i < folders.GetAmount(); ++i)
    if (platform::SameNameIgnoringCase(Text(*folders[i]), path)) return i;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// ItemsFolder

bool ItemsFolder::IsValidFolderName(const char* name) {
  if (!name || !*name) return false;
  // These two would name the root itself and its parent. Other characters Windows forbids are left
  // for the directory calls to refuse.
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strpbrk(name, "\\/") == nullptr;
}

void ItemsFolder::ScanFolders() {
  // Destroys the old entries, so pointers into them and indexes found earlier don't carry over;
  // callers copy the paths they need and search again afterwards.
  folders.DeleteElements();
  _str* first = new _str("default");
  first->SetParent(&folders);
  folders.Add(first);
  // "default" sorts first: every root begins with a letter after 'd'.
  if (const char* root = RootPath()) ScanSubfolders(root, &folders);
}

std::string ItemsFolder::FolderPath(int i) {
  const char* root = RootPath();
  if (i <= 0 || i >= folders.GetAmount()) return root ? root : "";
  return std::string(Text(*folders[i])) + "\\";
}

std::string ItemsFolder::FolderName(int i) {
  if (i == 0) return "default";
  if (i < 0 || i >= folders.GetAmount()) return std::string();
  // Works on a copy, because KeepFileName cuts the string down in place and the list needs the
  // full path.
  _str name(Text(*folders[i]));
  name.KeepFileName();
  return Text(name);
}

void ItemsFolder::ScanFiles(int i) {
  // Must come before `current` changes and new files are added: for pens it also writes the
  // parameters of the items about to go.
  ClearItems();
  current = i >= 0 && i < folders.GetAmount() ? i : 0;
  const std::string path = CurrentFolderPath();
  std::vector<std::string> files;
  // Files are gathered extension by extension in the order of ItemExtension, and that order
  // decides which of two pens with the same base name is kept.
  for (int k = 0; const char* extension = ItemExtension(k); ++k) {
    ClassArray<_str> found;
    ScanFolder(path.c_str(), (std::string("*.") + extension).c_str(), &found, false);
    for (int n = 0; n < found.GetAmount(); ++n)
      if (!IsDirectory(Text(*found[n]))) files.push_back(Text(*found[n]));
  }
  for (const std::string& file : files) AddItem(file.c_str());
  AfterScan();
}

int ItemsFolder::AddFolder(const char* name) {
  const char* root = RootPath();
  if (!root || !IsValidFolderName(name)) return 0;
  const std::string path = std::string(root) + name;
  // Creation also fails when the folder exists already; that is no error here, and the search
  // below then finds the existing entry.
  if (!platform::CreateDirectory(path.c_str()) && !IsDirectory(path))
    Logger::Warning("folder %s could not be created", path.c_str());
  ScanFolders();
  const int index = FindFolder(folders, path);
  return index < 0 ? 0 : index;
}

int ItemsFolder::RenameFolder(int i, const char* name) {
  if (i <= 0 || i >= folders.GetAmount()) return 0;
  const char* root = RootPath();
  if (!root || !IsValidFolderName(name)) return i;
  // Copied, because ScanFolders destroys the entry before the function is done.
  const std::string from = Text(*folders[i]);
  const std::string to = std::string(root) + name;
  const bool onView = i == current;
  // The items on view keep their settings in memory until they are saved: save them under the old path.
  if (onView) SaveItems();
  if (!platform::MoveFile(from.c_str(), to.c_str())) {
    Logger::Warning("folder %s could not be renamed to %s", from.c_str(), to.c_str());
    return i;
  }
  ScanFolders();
  // The list is sorted, so a new name can change the index: in default, ant, bee, cat, renaming
  // "ant" to "zoo" moves it from 1 to 3.
  const int index = FindFolder(folders, to);
  const int result = index < 0 ? i : index;
  // The items on view name files under the old path: load them again from the new one.
  if (onView) ScanFiles(result);
  return result;
}

bool ItemsFolder::DeleteFolder(int i) {
  if (i <= 0 || i >= folders.GetAmount()) return false;
  if (!AskYesNo("ARE_YOU_SURE_DELETE_FOLDER", "DELETING_FOLDER")) return false;
  const std::string folder = std::string(Text(*folders[i])) + "\\";
  // The items on view are written and released first, so nothing writes into the folder afterwards.
  if (i == current) ClearItems();
  WIN32_FIND_DATAA found;
  HANDLE h = platform::FindFirstFile((folder + "*.*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      // Skips "." and "..", and with them any file whose name starts with '.' or '%'. Such a file
      // stays, and the folder then stays too, since RemoveDirectory takes empty folders only.
      if (found.cFileName[0] == '%' || found.cFileName[0] == '.') continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      if (!platform::DeleteFile((folder + found.cFileName).c_str()))
        Logger::Warning("%s%s could not be deleted", folder.c_str(), found.cFileName);
    } while (platform::FindNextFile(h, &found));
    // Closed before the removal, because an open search keeps the directory in use.
    platform::FindClose(h);
  }
  const bool removed = platform::RemoveDirectory(folder.c_str());
  if (!removed) Logger::Warning("folder %s still holds entries and stays", folder.c_str());
  ScanFolders();
  // Deleting the last of five entries while it is on view leaves `current` at 4 in a list of four,
  // so it becomes 3.
  if (current >= folders.GetAmount()) current = folders.GetAmount() - 1;
  // Needed even when the folder stayed, because the items on view may have been released above.
  ScanFiles(current);
  return removed;
}

bool ItemsFolder::MoveItem(int item, int folder) {
  const char* itemPath = ItemPath(item);
  if (!itemPath || !*itemPath || folder < 0 || folder >= folders.GetAmount()) return false;
  // Copied, because `itemPath` points into the item, which RemoveItem destroys.
  const std::string src = itemPath;
  const std::string dst = FolderPath(folder) + FileNameOf(src);
  // Into its own folder the copy would land on the source, and the delete would then lose the file.
  if (platform::ResolvePath(src) == platform::ResolvePath(dst)) return false;

  std::vector<std::string> companions;
  for (int k = 0; const char* extension = CompanionExtension(k); ++k) companions.push_back(extension);
  const std::string srcBase = WithoutExtension(src), dstBase = WithoutExtension(dst);
  // A companion alone is enough to ask: with no rock.tga but a rock.xml in the target folder, the
  // move would overwrite that rock.xml. One answer covers all the files, before anything is
  // written.
  bool targetExists = Exists(dst);
  for (const std::string& e : companions) targetExists = targetExists || Exists(dstBase + "." + e);
  if (targetExists && !AskYesNo("ARE_YOU_SURE_REPLACE_ITEM", "MOVING_ITEM")) return false;

  SaveItems();  // the companions then hold the item's settings as they are now
  // The item's own file goes first, so a failure here leaves the companions and the list as they
  // were.
  if (!MoveOneFile(src, dst)) return false;
  for (const std::string& e : companions) {
    const std::string from = srcBase + "." + e;
    if (Exists(from)) MoveOneFile(from, dstBase + "." + e);
  }
  RemoveItem(item);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Pens and strips

const char* PensFolder::ItemExtension(int k) {
  // The order is a priority: of several files with one base name, AddItem keeps the first it is
  // given, so "tga" wins over the rest.
  static const char* const kExtensions[] = {"tga", "bmp", "jpg", "mclp"};
  return k >= 0 && k < 4 ? kExtensions[k] : nullptr;
}

// Through these four accessors AddItem, ItemPath and RemoveItem serve pens and strips alike. The
// index and current item come back as references, so assigning to them changes the globals.
DynArray<BasicPenShape*, 15>& PensFolder::Items() { return PenList; }
BasicPenShape* PensFolder::NewItem() { return new PatternPen; }
int32_t& PensFolder::CurrentIndex() { return CurrentPenIndex; }
BasicPenShape*& PensFolder::CurrentItem() { return CurrentPen; }

DynArray<BasicPenShape*, 15>& StripsFolder::Items() { return StripList; }
BasicPenShape* StripsFolder::NewItem() { return new StripPen; }
int32_t& StripsFolder::CurrentIndex() { return CurrentStripIndex; }
BasicPenShape*& StripsFolder::CurrentItem() { return CurrentStrip; }

void PensFolder::ClearItems() {
  // Has to run while the pens still exist, as their settings may be in memory only.
  SavePatternPenParams();
  for (int i = 0; i < PenList.GetAmount(); ++i) {
    PenList[i]->FreeImage();
    delete PenList[i];
  }
  PenList.Free();
  // The six built-in pens are rebuilt with the rest and take positions 0 to 5, so pens made from
  // files start at 6.
  PenList.Add(new SimplePen);
  PenList.Add(new ConePen);
  PenList.Add(new SharpPen);
  PenList.Add(new SpherePen);
  PenList.Add(new VolcanoPen);
  PenList.Add(new PlanePen);
  CurrentPenIndex = 0;
  CurrentPen = PenList[0];
  // The set names pens of the list just destroyed.
  RandomPenSet.clear();
}

void StripsFolder::ClearItems() {
  for (int i = 0; i < StripList.GetAmount(); ++i) {
    StripList[i]->FreeImage();
    delete StripList[i];
  }
  StripList.Free();
  // Not a PatternPen, so ItemPath answers null for it and MoveItem refuses it.
  StripList.Add(new BasicPenShape);
  CurrentStripIndex = 0;
  CurrentStrip = StripList[0];
}

void PensFolder::AddItem(const char* path) {
  if (!path || !*path) return;
  DynArray<BasicPenShape*, 15>& items = Items();
  // Compared without extension because pens of one base name would share the same ".xml" parameter
  // file.
  const std::string base = WithoutExtension(path);
  for (int i = 0; i < items.GetAmount(); ++i)
    if (auto* pen = dynamic_cast<PatternPen*>(items[i]))
      if (platform::SameNameIgnoringCase(WithoutExtension(Text(pen->Image.FileName)), base)) return;
  // The cast is unchecked: an override of NewItem must return a PatternPen or a type derived from
  // it.
  auto* pen = static_cast<PatternPen*>(NewItem());
  pen->Image.FileName = path;
  items.Add(pen);
  pen->FreeImage();  // loaded when the pen is chosen
}

const char* PensFolder::ItemPath(int i) {
  DynArray<BasicPenShape*, 15>& items = Items();
  if (i < 0 || i >= items.GetAmount()) return nullptr;
  // The built-in pens fail this cast and so have no path. The pointer returned for other pens
  // belongs to the pen.
  auto* pen = dynamic_cast<PatternPen*>(items[i]);
  return pen ? Text(pen->Image.FileName) : nullptr;
}

void PensFolder::RemoveItem(int i) {
  DynArray<BasicPenShape*, 15>& items = Items();
  if (i <= 0 || i >= items.GetAmount()) return;
  int32_t& index = CurrentIndex();
  if (i == index) {
    // The current item is switched to entry 0 before the pen is destroyed, and its image is loaded
    // because listed items are kept with their images freed.
    index = 0;
    CurrentItem() = items[0];
    items[0]->LoadImage();
  } else if (i < index) {
    --index;  // the current entry moves down with the list
  }
  // StripsFolder runs this code on its own list, whose positions have nothing to do with the pen
  // set. For pens, removing 7 turns a set of 2, 7, 9 into 2, 8.
  if (&items == &PenList) {
    // The random set names list positions: drop the removed pen and renumber the later ones.
    RandomPenSet.erase(std::remove(RandomPenSet.begin(), RandomPenSet.end(), i), RandomPenSet.end());
    for (int32_t& k : RandomPenSet)
      if (k > i) --k;
  }
  items[i]->FreeImage();
  delete items[i];
  items.Del(i, 1);
}

void PensFolder::AfterScan() { LoadPatternPenParams(); }

void PensFolder::SaveItems() { SavePatternPenParams(); }

void StripsFolder::AfterScan() {
  SavePatternPenParams();
  LoadPatternPenParams();
}

// ---------------------------------------------------------------------------------------------------------
// Materials

void MtlsFolder::ClearItems() {
  for (int i = 0; i < MaterialList.GetAmount(); ++i) {
    MaterialList[i]->FreeImages();
    delete MaterialList[i];
  }
  MaterialList.Free();
  // A fresh empty material keeps entry 0 present, so CurrentMaterial is valid again after the old
  // ones are destroyed.
  MaterialList.Add(new MtlImages);
  CurrentMaterialIndex = 0;
  CurrentMaterial = MaterialList[0];
}

void MtlsFolder::AddItem(const char* path) {
  if (!path || !*path) return;
  XmlNode xml;
  if (!xml.ReadFromFile(path)) {
    Logger::Warning("material %s could not be read", path);
    return;
  }
  auto* material = new MtlImages;
  // The hook may be unset; the material then keeps its default values apart from the file name.
  if (MaterialFromXml) MaterialFromXml(*material, xml);
  // Set after the hook, so the scanned path stands whatever the hook stored.
  material->fileName = path;
  material->MakePreview();
  // A preview of -1 means none could be made; the material is dropped before it reaches the list.
  if (material->preview == -1) {
    delete material;
    return;
  }
  MaterialList.Add(material);
}

const char* MtlsFolder::ItemPath(int i) {
  if (i < 0 || i >= MaterialList.GetAmount()) return nullptr;
  return Text(MaterialList[i]->fileName);
}

void MtlsFolder::RemoveItem(int i) {
  if (i <= 0 || i >= MaterialList.GetAmount()) return;
  if (i == CurrentMaterialIndex) {
    // Falls back to the empty material before the removed one is destroyed, so CurrentMaterial
    // doesn't dangle.
    CurrentMaterialIndex = 0;
    CurrentMaterial = MaterialList[0];
    MaterialList[0]->LoadImages();
  } else if (i < CurrentMaterialIndex) {
    // The pointer needs no change, as the same material is just one place lower: with 5 current,
    // removing 2 makes the index 4.
    --CurrentMaterialIndex;
  }
  MaterialList[i]->FreeImages();
  delete MaterialList[i];
  MaterialList.Del(i, 1);
}
