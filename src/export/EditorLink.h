// The link to the user's own image editor: layers, pens and rectangles are written as PSD files under the
// root folder's "Temp", opened in the editor, and read back every time the editor saves them.
//
// `OpenInPsdEditor` registers a connector for a file already written and starts the editor on it;
// `PollConnectors` (once per frame) compares each linked file's last-write time with the one last seen and
// calls `BaseConnector::OnFileChanged` of a connector whose file changed, at most once per 300 ms poll
// interval; `ClearConnectors` drops every link when the painted model is cleared. What a connector writes
// and reads back belongs to the part that owns the data.
//
// The editor is `AppOptions::EditorPath`, started with an argument vector {EditorPath, the file's full
// Linux path}: never through a shell, so the path is one argument whatever characters it holds. It
// inherits none of our descriptors and is reaped when it ends. A start that fails asks "FIND_PSD_EDITOR";
// on Ok the user picks the program (executables only), which is stored in the options and started once
// more; when that fails too, or the exchange file is missing, a message says so.
//
// Everything runs on the user-interface thread; the connector list has no lock.
#pragma once
#include <cstdint>
#include <string>

#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ValueTypes.h"
#include "platform/win/File.h"

class BaseConnector : public BaseClass {
 public:
  BaseConnector() = default;
  ~BaseConnector() override = default;
  // Reads `fileName` back and applies it; the base does nothing. Called between frames; may run long.
  virtual void OnFileChanged() {}

  _str fileName;           // full path of the linked file
  FILETIME lastWriteTime;  // the file's last-write time when it was last seen
  int32_t linkId = 0;      // a new link with the same id replaces this one
};

// The link ids of the system's connectors.
constexpr int32_t kPenLinkId = int32_t(0xABCD9876u);
constexpr int32_t kLayersLinkId = int32_t(0xABCD1211u);
constexpr int32_t kCurrentLayerLinkId = int32_t(0xABCD1212u);
constexpr int32_t kLayersDepthLinkId = int32_t(0xABCD1231u);
constexpr int32_t kTransformLinkId = int32_t(0xCFEA3543u);

// The one list of live connectors; it owns them.
extern ClassArray<BaseConnector> ConnectorList;

// `connector` (ownership passes here) is linked to `relativeName` under the root folder ("Temp\Layers.psd")
// with `linkId`, replacing the links of that id, and the editor is started on the file.
void OpenInPsdEditor(int32_t linkId, BaseConnector* connector, const char* relativeName);
// The full path a link gives `relativeName`: the root folder, a backslash, the name (resolve it with the
// path helper before opening). Exports write their files there before they call OpenInPsdEditor.
std::string LinkedFilePath(const char* relativeName);
// Called once per frame: hands changed files to their connectors (see the top of this file).
void PollConnectors();
// Deletes every connector (the painted model was cleared).
void ClearConnectors();
// Deletes every connector whose link id equals `linkId`.
void RemoveConnectorsWithId(int32_t linkId);

// What the link asks of the outside world; tests and the main window replace parts of it. Null entries
// fall back to the defaults: the resource manager's root folder, the platform clock and file times, and
// the platform's open-file dialog (all files shown, in a folder remembered until exit).
struct EditorLinkServices {
  const char* (*rootFolder)() = nullptr;
  DWORD (*tickCount)() = nullptr;
  bool (*fileTime)(const char* path, FILETIME* time) = nullptr;
  // Lets the user pick the editor program; false when cancelled. `path` holds `size` bytes.
  bool (*chooseEditor)(char* path, int size) = nullptr;
};
// Installs the services; returns the ones before.
EditorLinkServices SetEditorLinkServices(const EditorLinkServices& services);
// The next poll counts as the first one again (its time only remembered).
void ResetConnectorPolling();
