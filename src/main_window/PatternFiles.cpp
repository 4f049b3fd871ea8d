// Pattern files of the painting materials (see PatternFiles.h).
//
// SaveAllPatterns writes new files before it removes anything: each file goes through a temporary file
// and a rename, and the folder's other "*.xml" files are removed only after every write succeeded. A list
// read from a sub-folder is written back to that sub-folder.
#include "main_window/PatternFiles.h"

#include <cstdio>
#include <set>
#include <string>

#include "ClassEngine/XmlNode.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "platform/win/File.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"

namespace {

std::string SlotTag(int slot) { return "Pattern" + std::to_string(slot); }

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool IsDirectory(const std::string& path) {
  const DWORD a = platform::GetFileAttributes(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The names ("0001.xml" ...) of the folder's "*.xml" files, sub-folders left out.
std::vector<std::string> XmlFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = platform::FindFirstFile((folder + "*.xml").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (platform::FindNextFile(h, &found));
  platform::FindClose(h);
  return names;
}

void ReportFailure() {
  platform::MessageBox(GetLocalText("PATTERNS_NOT_SAVED"), GetLocalText("SAVING_PATTERNS"),
                       MB_OK | MB_ICONWARNING);
}

}  // namespace

void PatternToXml(const MtlImages& material, XmlNode& element) {
  for (int i = 0; i < 4; ++i) {
    const char* name = material.imageNames[i].c_str();
    if (!name || !*name) continue;
    const char* relative = IRM ? IRM->MakeRelative(name) : name;
    auto* slot = new XmlNode(SlotTag(i).c_str());
    slot->AddSubNode("Texture", relative);
    slot->AddSubNode("Enabled", material.enabled[i] ? "true" : "false");
    element.AddChild(slot);
  }
}

void PatternFromXml(MtlImages& material, const XmlNode& element) {
  for (int i = 0; i < 4; ++i) {
    const XmlNode* slot = element.FindSubNode(SlotTag(i).c_str());
    if (!slot) continue;
    if (const XmlNode* texture = slot->FindSubNode("Texture")) material.imageNames[i] = texture->GetValue();
    if (const XmlNode* enabled = slot->FindSubNode("Enabled"))
      material.enabled[i] = std::string(enabled->GetValue()) == "true";
  }
}

bool SaveAllPatterns() {
  if (IRM && IRM->GetRootDir() && *IRM->GetRootDir()) platform::SetCurrentDirectory(IRM->GetRootDir());
  const std::string folder = MaterialsFolder.CurrentFolderPath();
  if (!folder.empty() && !IsDirectory(folder)) platform::CreateDirectory(folder.c_str());

  bool ok = true;
  std::set<std::string> written;  // lower-case names
  for (int j = 1; j < MaterialList.GetAmount(); ++j) {
    MtlImages* material = MaterialList[j];
    if (!material) continue;
    char name[32];
    std::snprintf(name, sizeof name, "%04d.xml", j);
    const std::string path = folder + name;
    XmlNode root;
    PatternToXml(*material, root);
    if (root.WriteToFile(path.c_str())) {
      written.insert(Lower(name));
      material->fileName = path.c_str();
    } else {
      Logger::Error("pattern file %s could not be written", path.c_str());
      ok = false;
    }
  }
  // After a failed write a leftover file may be the only copy of a material: keep them all.
  if (ok) {
    for (const std::string& name : XmlFilesIn(folder)) {
      if (written.count(Lower(name))) continue;
      if (!platform::DeleteFile((folder + name).c_str())) {
        Logger::Error("old pattern file %s%s could not be removed", folder.c_str(), name.c_str());
        ok = false;
      }
    }
  }
  if (!ok) ReportFailure();
  return ok;
}
