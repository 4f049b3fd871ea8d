// Item folders: the pens, strips and painting materials as files on disk, grouped in sub-folders of three
// roots (paths relative to the current folder, the data root):
//   "textures\patterns\"  pens       "*.tga", "*.bmp", "*.jpg", "*.mclp"; beside each, its parameters as
//                                    the same path with ".xml"
//   "textures\strips\"    strips     the same extensions, no companion files
//   "patterns\"           materials  "*.xml"
// Sub-folders are one level deep. Entry 0 of a folder list, "default", stands for the root itself; the
// other entries are the root followed by the sub-folder's name (no trailing backslash), sorted ignoring case.
//
// ItemsFolder is the engine the three share: the folder list, the folder on view (`current`), the scan of
// that folder into the in-memory item list, and the folder commands of the panels. Each subclass turns
// files into items of its list: PensFolder fills PenList (six radial pens first), StripsFolder StripList
// (a plain pen first: no strip), MtlsFolder MaterialList (an empty material first). Entry 0 of each list is
// never removed; a list exists in memory only for the folder on view, with the images of its items freed.
//
// What the file commands guarantee: nothing is deleted before its copy is verified on disk, an existing
// target is replaced only when the user agrees, entry 0 ("default") is never renamed or deleted, and
// folder names holding a path separator, or being "." or "..", are refused. Failures answer as stated per
// operation and are logged; they are not shown.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "ClassEngine/ClassArray.h"
#include "ClassEngine/DynArray.h"
#include "ClassEngine/ValueTypes.h"

class BasicPenShape;
class MtlImages;

// ---- the item lists (PenList, CurrentPen, CurrentPenIndex: tool_framework/PenState.h) ----
extern DynArray<BasicPenShape*, 15> StripList;  // owned; entry 0 a plain pen meaning "no strip"
extern DynArray<MtlImages*, 15> MaterialList;   // owned; entry 0 the empty material
extern int32_t CurrentMaterialIndex;            // 0 = no material
extern MtlImages* CurrentMaterial;              // entry CurrentMaterialIndex; null before the first scan

class ItemsFolder {
 public:
  ClassArray<_str> folders;  // "default", then the sub-folders' paths
  int32_t current = 0;       // the folder whose items are loaded

  virtual ~ItemsFolder() = default;

  // --- What the subclasses supply ---
  // The root folder, with a trailing backslash.
  virtual const char* RootPath() { return nullptr; }
  // The k-th extension of item files; null after the last.
  virtual const char* ItemExtension(int /*k*/) { return nullptr; }
  // The k-th extension of the files that travel with an item; null after the last.
  virtual const char* CompanionExtension(int /*k*/) { return nullptr; }
  // Empties the in-memory list and puts its fixed entry (entries) back.
  virtual void ClearItems() {}
  // Makes an item of one file.
  virtual void AddItem(const char* /*path*/) {}
  // The file of item i; null when item i has no file (or there is no item i).
  virtual const char* ItemPath(int /*i*/) { return nullptr; }
  // Removes item i from the in-memory list (entry 0 stays).
  virtual void RemoveItem(int /*i*/) {}
  // Once after a folder's files were added.
  virtual void AfterScan() {}
  // Writes what the items hold in memory only to their files (before their files move or go).
  virtual void SaveItems() {}

  // --- The folder engine ---
  // Rebuilds the folder list; `current` is kept as it is.
  void ScanFolders();
  int FolderCount() const { return folders.GetAmount(); }
  // The path of folder i with a trailing backslash: the root for 0 (and for an index beyond the list).
  std::string FolderPath(int i);
  std::string CurrentFolderPath() { return FolderPath(current); }
  // The last component of entry i; "default" for entry 0; "" beyond the list.
  std::string FolderName(int i);
  // Makes folder i current (0 for an index beyond the list) and loads its items.
  void ScanFiles(int i);
  // Creates the sub-folder `name` (or finds it, letters in any case); its index, 0 when it is not there.
  int AddFolder(const char* name);
  // Renames sub-folder i; its new index. Entry 0 and bad names are refused (0 for entry 0, else i); a
  // failed rename answers i. When folder i is on view, it stays on view under its new name.
  int RenameFolder(int i, const char* name);
  // After the user's Yes: deletes the files of sub-folder i and the folder itself (one holding folders of
  // its own stays), rescans the list and loads the folder at the current index (clamped to the list).
  // Entry 0 is refused. True when the user agreed and the folder is gone.
  bool DeleteFolder(int i);
  // Moves item `item`'s file and companions into folder `folder`; the item leaves the list on view. False
  // (nothing lost) for an item without a file, a folder beyond the list or the item's own folder, a refused
  // replacement or a copy that failed.
  bool MoveItem(int item, int folder);

  // A sub-folder name may hold no path separator and may not be "." or "..".
  static bool IsValidFolderName(const char* name);
};

class PensFolder : public ItemsFolder {
 public:
  const char* RootPath() override { return "textures\\patterns\\"; }
  const char* ItemExtension(int k) override;
  const char* CompanionExtension(int k) override { return k == 0 ? "xml" : nullptr; }
  // Saves the image pens' parameters, destroys every pen, then SimplePen, ConePen, SharpPen, SpherePen,
  // VolcanoPen and PlanePen; the SimplePen current; the random pen set emptied.
  void ClearItems() override;
  // A pattern pen named after the file, its image not loaded; nothing when a pen of the same path without
  // extension is listed already (rock.tga before rock.mclp).
  void AddItem(const char* path) override;
  const char* ItemPath(int i) override;
  void RemoveItem(int i) override;
  // The pens' parameters from their files.
  void AfterScan() override;
  void SaveItems() override;

 protected:
  virtual DynArray<BasicPenShape*, 15>& Items();
  virtual BasicPenShape* NewItem();
  virtual int32_t& CurrentIndex();
  virtual BasicPenShape*& CurrentItem();
};

class StripsFolder : public PensFolder {
 public:
  const char* RootPath() override { return "textures\\strips\\"; }
  const char* CompanionExtension(int) override { return nullptr; }
  // Destroys every strip, then one plain pen (no strip), current.
  void ClearItems() override;
  // The pens' parameters are written before they are read again, so a strip scan loses no pen setting.
  void AfterScan() override;
  void SaveItems() override {}

 protected:
  DynArray<BasicPenShape*, 15>& Items() override;
  BasicPenShape* NewItem() override;
  int32_t& CurrentIndex() override;
  BasicPenShape*& CurrentItem() override;
};

class MtlsFolder : public ItemsFolder {
 public:
  const char* RootPath() override { return "patterns\\"; }
  const char* ItemExtension(int k) override { return k == 0 ? "xml" : nullptr; }
  // Frees and destroys every material, then one empty material, current.
  void ClearItems() override;
  // A material from the XML file with its preview; nothing when the file does not read or no preview can
  // be made.
  void AddItem(const char* path) override;
  // The material's file name ("" for the empty material).
  const char* ItemPath(int i) override;
  void RemoveItem(int i) override;
};

// The one folder object of each kind.
extern PensFolder PenFolder;
extern StripsFolder StripFolder;
extern MtlsFolder MaterialsFolder;

// Entry i of StripList; null beyond the list.
BasicPenShape* StripListEntry(int32_t i);
