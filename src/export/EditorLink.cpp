// The external editor link; see EditorLink.h.
#include "export/EditorLink.h"

#include <cstring>
#include <string>

#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "platform/win/CommonDialog.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"
#include "platform/win/Time.h"

// Keeps a list of files handed to an external image editor and tells each one's connector when the
// file's write time changes. Opening a link replaces those with the same id, records the current
// write time and starts the editor, asking for another program if that fails. Polling later
// compares recorded times with those on disk. Root folder, clock, file times and program picker go
// through a replaceable table of functions.
ClassArray<BaseConnector> ConnectorList;

namespace {
EditorLinkServices Services;
bool Polled = false;
DWORD LastPoll = 0;
// The folder the editor question's file dialog showed last; kept until exit.
char EditorFolder[512] = "";

// Polls closer together than this query no file.
constexpr DWORD kPollInterval = 300;

// Without a service or a resource manager the root is empty, and LinkedFilePath then returns the
// bare relative name.
const char* RootFolder() {
  if (Services.rootFolder) return Services.rootFolder();
  return IRM ? IRM->GetRootDir() : "";
}
DWORD Ticks() { return Services.tickCount ? Services.tickCount() : platform::GetTickCount(); }
bool FileTime(const char* path, FILETIME* t) {
  return Services.fileTime ? Services.fileTime(path, t) : platform::GetFileLastWriteTime(path, t);
}

bool ChooseWithDialog(char* path, int size) {
  OPENFILENAMEA ofn;
  ofn.lStructSize = kOpenFileNameSize;
  ofn.hwndOwner = GetOptionsShell().RenderWindow();
  // Programs carry no extension here: every file is listed, and only an executable one is taken.
  ofn.lpstrFilter = "*\0*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path;
  ofn.nMaxFile = DWORD(size);
  ofn.lpstrInitialDir = EditorFolder[0] ? EditorFolder : nullptr;
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_HIDEREADONLY;
  if (!platform::GetOpenFileNameA(&ofn)) return false;
  // nFileOffset is where the file name starts, so the bytes before it are the folder with its
  // separator: "/opt/edit" has offset 5 and leaves "/opt/". The strict bound keeps room for the
  // terminator; a longer folder leaves the remembered one as it was.
  if (ofn.nFileOffset > 0 && ofn.nFileOffset < sizeof EditorFolder) {
    std::memcpy(EditorFolder, path, ofn.nFileOffset);
    EditorFolder[ofn.nFileOffset] = 0;
  }
  return true;
}
bool ChooseEditor(char* path, int size) {
  return Services.chooseEditor ? Services.chooseEditor(path, size) : ChooseWithDialog(path, size);
}

// The editor on the file, by argument vector: the path is one argument whatever it holds.
bool StartEditor(const std::string& file) {
  const char* program = AppOptions::EditorPath.c_str();
  // An unset editor counts as a failed start, which leads the caller to ask for a program.
  if (!*program) return false;
  return platform::StartProcess({program, platform::ResolvePath(file)}, false) == 0;
}

void Tell(const char* textKey) { GetOptionsShell().ShowModalDialog(textKey, "FIND_PSD_HEADER", {"Ok"}, 0, nullptr); }
}  // namespace

EditorLinkServices SetEditorLinkServices(const EditorLinkServices& services) {
  EditorLinkServices old = Services;
  Services = services;
  return old;
}

void ResetConnectorPolling() { Polled = false; }

void RemoveConnectorsWithId(int32_t linkId) {
  for (int32_t i = 0; i < ConnectorList.GetAmount();) {
    // Null entries are removed along with the matches. After a removal the index stays, because
    // the next entry has moved into this place.
    if (ConnectorList[i] && ConnectorList[i]->linkId != linkId) {
      ++i;
      continue;
    }
    ConnectorList.DelElement(i);
  }
}

void ClearConnectors() { ConnectorList.DeleteElements(); }

std::string LinkedFilePath(const char* relativeName) {
  std::string path = RootFolder();
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += relativeName ? relativeName : "";
  return path;
}

void OpenInPsdEditor(int32_t linkId, BaseConnector* connector, const char* relativeName) {
  if (!connector) return;
  const std::string path = LinkedFilePath(relativeName);
  RemoveConnectorsWithId(linkId);
  connector->linkId = linkId;
  FILETIME time;
  if (!FileTime(path.c_str(), &time)) {
    // The connector is not in the list yet, so it must be freed here. The older links of this id
    // are already gone by now.
    delete connector;
    Logger::Warning("The exchange file %s is missing; the image editor is not started", path.c_str());
    Tell("PSD_FILE_MISSING");
    return;
  }
  // From here the list owns the connector. The returns below leave it linked, so saves are noticed
  // even if no editor could be started from here.
  ConnectorList.Add(connector);
  // Starting from the present time keeps the export just written from being reported as a change.
  connector->lastWriteTime = time;
  connector->fileName = path.c_str();
  if (StartEditor(path)) return;
  Logger::Warning("The image editor \"%s\" could not be started", AppOptions::EditorPath.c_str());
  if (GetOptionsShell().ShowModalDialog("FIND_PSD_EDITOR", "FIND_PSD_HEADER", {"Ok", "Cancel"}, 0, nullptr) != 1)
    return;
  char chosen[512] = "";
  if (!ChooseEditor(chosen, int(sizeof chosen)) || !chosen[0]) return;
  // Tested before the setting is assigned, so a wrong pick does not overwrite the previous editor.
  if (!platform::IsExecutableFile(platform::ResolvePath(chosen))) {
    Logger::Warning("%s is not a program; the editor setting is unchanged", chosen);
    Tell("PSD_EDITOR_FAILED");
    return;
  }
  // The choice is kept even if the start below fails; there is no second question.
  AppOptions::EditorPath = chosen;
  if (!StartEditor(path)) {
    Logger::Warning("The image editor \"%s\" could not be started", chosen);
    Tell("PSD_EDITOR_FAILED");
  }
}

void PollConnectors() {
  const DWORD now = Ticks();
  // The first poll only sets the starting time: the difference below is then 0 and no file is
  // queried.
  if (!Polled) {
    Polled = true;
    LastPoll = now;
  }
  // Unsigned difference: right across the wrap of the millisecond counter.
  if (DWORD(now - LastPoll) <= kPollInterval) return;
  for (int32_t i = 0; i < ConnectorList.GetAmount(); ++i) {
    BaseConnector* c = ConnectorList[i];
    if (!c) continue;
    FILETIME t;
    // A file whose time cannot be read keeps its link and is tried again at the next poll.
    if (!FileTime(c->fileName.c_str(), &t)) continue;
    if (t.dwLowDateTime == c->lastWriteTime.dwLowDateTime && t.dwHighDateTime == c->lastWriteTime.dwHighDateTime)
      continue;
    // Stored before the handler runs, so one that writes the file itself will see that write
    // reported at a later poll.
    c->lastWriteTime = t;
    c->OnFileChanged();
  }
  LastPoll = now;
}
