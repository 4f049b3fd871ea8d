#include "ui/FileDialogHelper.h"

#include <cstdio>
#include <string>

#include "engine/FilePath.h"
#include "engine/kResourceManager.h"
#include "platform/win/Path.h"
#include "widgets/FileDialog.h"

namespace {

bool IsAbsolute(const std::string& p) {
  return (!p.empty() && (p[0] == '/' || p[0] == '\\')) || (p.size() > 1 && p[1] == ':');
}

}  // namespace

bool ShowFileDialogIn(FileDialog* dialog, char* folder) {
  if (!dialog) return false;
  std::string start = folder ? folder : "";
  if (!IsAbsolute(start) && IRM && IRM->GetRootDir() && *IRM->GetRootDir()) {
    std::string root = IRM->GetRootDir();
    if (root.back() != '\\' && root.back() != '/') root += '\\';
    start = root + start;
  }
  dialog->InitialDir = start.empty() ? std::string() : platform::ResolvePath(start);
  if (!dialog->Show()) return false;
  if (folder) {
    const PathParts parts = SplitPath(dialog->FileName);
    std::snprintf(folder, kRememberedFolderSize, "%s", (parts.drive + parts.dir).c_str());
  }
  return true;
}
