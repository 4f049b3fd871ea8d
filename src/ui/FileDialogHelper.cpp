/*
 * Opens a file dialog in a remembered folder, resolved against the resource root when relative,
 * and stores the chosen file's folder back after a confirmed choice.
 */
#include "ui/FileDialogHelper.h"

#include <cstdio>
#include <string>

#include "engine_base/FilePath.h"
#include "engine_base/kResourceManager.h"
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
  // An empty or null folder counts as relative too, so the dialog then starts in the root itself.
  if (!IsAbsolute(start) && IRM && IRM->GetRootDir() && *IRM->GetRootDir()) {
    std::string root = IRM->GetRootDir();
    if (root.back() != '\\' && root.back() != '/') root += '\\';
    start = root + start;
  }
  dialog->InitialDir = start.empty() ? std::string() : platform::ResolvePath(start);
  if (!dialog->Show()) return false;
  if (folder) {
    // A folder that does not fit the buffer would be remembered cut, naming another folder: keep the old.
    const PathParts parts = SplitPath(dialog->FileName);
    const std::string ended = parts.drive + parts.dir;
    // The strict comparison leaves room for the terminating zero; the caller's buffer must hold
    // kRememberedFolderSize bytes.
    if (ended.size() < size_t(kRememberedFolderSize)) std::snprintf(folder, kRememberedFolderSize, "%s", ended.c_str());
  }
  return true;
}
