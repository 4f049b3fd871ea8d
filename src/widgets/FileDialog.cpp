// File dialogs of FileDialog.h.
#include "widgets/FileDialog.h"

#include <cstring>

#include "engine_base/FilePath.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "platform/win/CommonDialog.h"

namespace {

FileDialogBackend g_backend = nullptr;
// Shared by open and save dialogs alike, so a folder confirmed in one is where the next starts if
// it has no InitialDir.
std::string g_lastFolder;

std::string CurrentDirectory() {
  FilePath cwd;
  cwd.SetFromCwd();
  return cwd.c_str();
}

}  // namespace

// The filter is one block of zero-terminated strings closed by an extra zero: "Effects" with
// "*.fx" becomes Effects, 0, *.fx, 0, 0. The block and the file buffer are locals that the record
// only points to, so they must live until the dialog call returns.
bool PlatformFileDialog(const FileDialogRequest& request, std::string* chosen) {
  std::string filter;
  for (const auto& [description, patterns] : request.filters) {
    filter += description;
    filter += '\0';
    filter += patterns;
    filter += '\0';
  }
  filter += '\0';
  char file[260] = {};
  const std::string& proposed = request.initialFile;
  // A proposed name of 260 characters or more is left out and the field starts empty. A shorter
  // one needs no terminator copied, as the buffer is already zeroed.
  if (proposed.size() < sizeof file) std::memcpy(file, proposed.c_str(), proposed.size());
  OPENFILENAMEA ofn;
  ofn.lStructSize = kOpenFileNameSize;
  ofn.hwndOwner = IRS ? IRS->GetHWND() : nullptr;
  ofn.lpstrFilter = request.filters.empty() ? nullptr : filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = request.initialDir.c_str();
  ofn.lpstrDefExt = request.defaultExt.empty() ? nullptr : request.defaultExt.c_str();
  // A file to save need not exist yet: the save dialog goes without OFN_FILEMUSTEXIST.
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
  if (!request.save) ofn.Flags |= OFN_FILEMUSTEXIST;
  if (!(request.save ? platform::GetSaveFileNameA(&ofn) : platform::GetOpenFileNameA(&ofn))) return false;
  *chosen = file;
  return true;
}

void SetFileDialogBackend(FileDialogBackend backend) { g_backend = backend; }

const std::string& FileDialog::LastFolder() { return g_lastFolder; }

// "DirectX Effect Files" with "*.fx" takes 21 + 5 = 26 bytes, zeros included. The size is checked
// before anything is copied, so a refused pair leaves no half entry.
bool FileDialog::AddFilter(const char* description, const char* pattern) {
  if (!description || !pattern) return false;
  const size_t d = std::strlen(description) + 1, p = std::strlen(pattern) + 1;
  // Both strings with their zeros and the list's final zero must fit.
  if (static_cast<size_t>(FilterLength) + d + p + 1 > sizeof Filter) return false;
  std::memcpy(Filter + FilterLength, description, d);
  FilterLength += static_cast<int>(d);
  std::memcpy(Filter + FilterLength, pattern, p);
  FilterLength += static_cast<int>(p);
  // The closing zero is not counted in FilterLength, so the next pair overwrites it and the list
  // stays in one piece.
  Filter[FilterLength] = 0;
  return true;
}

bool FileDialog::SetDefaultExt(const char* ext) {
  if (!ext || std::strlen(ext) >= sizeof DefaultExt) return false;
  std::strcpy(DefaultExt, ext);
  return true;
}

bool FileDialog::Run(bool save) {
  if (!save) Logger::Info("OpenFileDialog::Show");
  FileDialogRequest request;
  request.save = save;
  // Turns the packed list back into pairs, stepping over each string and its zero; an empty
  // description ends the walk.
  for (int i = 0; i < FilterLength && Filter[i];) {
    const char* description = Filter + i;
    i += static_cast<int>(std::strlen(description)) + 1;
    // A description without a pattern after it is dropped.
    if (i >= FilterLength) break;
    const char* pattern = Filter + i;
    i += static_cast<int>(std::strlen(pattern)) + 1;
    request.filters.emplace_back(description, pattern);
  }
  request.initialDir = !InitialDir.empty() ? InitialDir : (!g_lastFolder.empty() ? g_lastFolder : CurrentDirectory());
  request.defaultExt = DefaultExt;
  request.initialFile = FileName;
  std::string chosen;
  // A missing backend, a cancelled dialog and an empty answer all end alike, with FileName and the
  // remembered folder unchanged.
  if (!g_backend || !g_backend(request, &chosen) || chosen.empty()) return false;
  // Split before the extension is added, which changes only the name; drive and folder stay valid
  // for the last line.
  PathParts parts = SplitPath(chosen.c_str());
  if (save && parts.ext.empty() && DefaultExt[0]) {
    chosen += '.';
    chosen += DefaultExt;
  }
  if (chosen.size() >= sizeof FileName) return false;  // a path the record cannot hold is no answer
  std::strcpy(FileName, chosen.c_str());
  // Reached only once the path has been accepted, so a refused one does not move the starting
  // folder.
  g_lastFolder = parts.drive + parts.dir;
  return true;
}
