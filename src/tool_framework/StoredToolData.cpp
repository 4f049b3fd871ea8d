/*
 * Lets a tool save and reload its data files through the file dialogs and keeps their paths for
 * the tool panel. StoreData and RestoreData both ask GetDataNames for the data name and extension,
 * derive the folder from the name, let a dialog choose the path and pass it on to AddStoredFile.
 * That function ties two lists together: a copy of the path goes into StoredFiles, and its index
 * there becomes the value of a new enumerator entry. RegionMeanNormal uses none of this.
 */
#include "tool_framework/StoredToolData.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ClassEngine/Enumerator.h"
#include "model/PolyMesh.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"
#include "tool_framework/BasicTool.h"
#include "widgets/FileDialog.h"

DynArray<char*> StoredFiles;
int32_t PendingRestoreIndex = 0;
Vector3D (*RegionNormalSum)() = nullptr;

namespace {

constexpr int kMaxFileNumber = 9999;

// Frees the remembered paths at exit (before the list itself, which is defined earlier).
struct StoredFilesOwner {
  ~StoredFilesOwner() {
    // The array form matches the new char[] in AddStoredFile; a pointer added from elsewhere must
    // be allocated the same way.
    for (int32_t i = 0; i < StoredFiles.GetAmount(); ++i) delete[] StoredFiles[i];
    StoredFiles.Free();
  }
} storedFilesOwner;

bool OpensForReading(const std::string& path) {
  std::FILE* f = std::fopen(platform::ResolvePath(path).c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Filter "<ext> - files" / "*.<ext>" and the default extension.
void PrepareDialog(FileDialog& dialog, const char* folder, const char* extension) {
  char description[300], pattern[300];
  std::snprintf(description, sizeof description, "%s - files", extension);
  std::snprintf(pattern, sizeof pattern, "*.%s", extension);
  dialog.AddFilter(description, pattern);
  dialog.SetDefaultExt(extension);
  dialog.InitialDir = folder;
}

}  // namespace

_str StoredDataFolder(const char* dataName) {
  _str folder("UserData\\StoreData\\");
  folder.Add(dataName);
  // The closing backslash lets MakeFreeFileName append a file name directly: "clip" gives
  // "UserData\StoreData\clips\".
  folder.Add("s\\");
  return folder;
}

bool MakeFreeFileName(_str& out, const char* folder, const char* prefix, const char* extension) {
  const PolyMesh& model = GetPolyMesh();
  _str title(model.FileName.c_str()[0] ? model.FileName.c_str() : CurrentDocPath.c_str());
  title.KeepFileName();
  title.RemoveExtension();
  // With title "head", prefix "clip" and extension "dat", the loop tries "head_clip0.dat", then
  // "head_clip1.dat" if the first one opens.
  const std::string base = std::string(title.c_str()) + "_" + (prefix ? prefix : "");
  const std::string dir = folder ? folder : "";
  const std::string ext = extension ? extension : "";
  for (int i = 0; i <= kMaxFileNumber; ++i) {
    const std::string name = base + std::to_string(i) + "." + ext;
    if (!OpensForReading(dir + name)) {
      out = name.c_str();
      return true;
    }
  }
  out = "";
  return false;
}

bool ChooseSaveFile(_str& out, const char* folder, const char* prefix, const char* extension) {
  _str proposed;
  // The result can be ignored: when no name is free, proposed is empty and the dialog still opens,
  // without a suggestion.
  MakeFreeFileName(proposed, folder, prefix, extension);
  SaveFileDialog dialog;
  PrepareDialog(dialog, folder, extension);
  // The strict comparison leaves room for the terminating zero; a longer name is not proposed at
  // all rather than cut.
  if (std::strlen(proposed.c_str()) < sizeof dialog.FileName) std::strcpy(dialog.FileName, proposed.c_str());
  if (!dialog.Show()) return false;
  out = dialog.FileName;
  return true;
}

bool ChooseOpenFile(_str& out, const char* folder, const char* extension) {
  OpenFileDialog dialog;
  PrepareDialog(dialog, folder, extension);
  if (!dialog.Show()) return false;
  out = dialog.FileName;
  return true;
}

void AddStoredFile(const char* dataName, const char* path) {
  if (!dataName || !path) return;
  _str title(path);
  title.KeepFileName();
  title.RemoveExtension();
  const std::string key = std::string("#") + title.c_str();
  Enumerator* files = EnumeratorTable::Get(dataName);
  if (!files || files->FindStr(key.c_str()) >= 0) return;
  // The placeholder takes position 0, which PendingRestoreIndex reads as no choice, so the first
  // real file lands at position 1.
  if (files->GetAmount() == 0) files->Add("SELECT_FILE", 1);
  const size_t n = std::strlen(path) + 1;
  char* copy = new char[n];
  std::memcpy(copy, path, n);
  // StoredFiles is shared by all data names, so value and position differ: after two clips, the
  // first curve has position 1 but value 2.
  const int32_t index = StoredFiles.Add(copy);
  files->Add(key.c_str(), index);
  RebuildToolPanel();
}

void BasicTool::StoreData() {
  _str name, extension;
  GetDataNames(name, extension);
  const _str folder = StoredDataFolder(name.c_str());
  // One level: "UserData\StoreData\" is expected to exist. A folder that cannot be made does not stop the
  // dialog.
  platform::CreateDirectory(folder.c_str());
  _str path;
  if (!ChooseSaveFile(path, folder.c_str(), name.c_str(), extension.c_str())) return;
  SaveData(path.c_str());
  AddStoredFile(name.c_str(), path.c_str());
}

void BasicTool::RestoreData() {
  _str name, extension;
  GetDataNames(name, extension);
  const _str folder = StoredDataFolder(name.c_str());
  _str path;
  if (!ChooseOpenFile(path, folder.c_str(), extension.c_str())) return;
  // A file that fails to load is not remembered.
  if (LoadData(path.c_str())) AddStoredFile(name.c_str(), path.c_str());
}

Vector3D RegionMeanNormal() {
  Vector3D sum = RegionNormalSum ? RegionNormalSum() : Vector3D(0, 0, 0);
  sum.normalize();
  return sum;
}
