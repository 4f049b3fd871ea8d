// File dialogs as the widgets use them: OpenFileDialog and SaveFileDialog on the stack for one question,
// filters added as description and pattern pairs, an optional default extension, an optional proposed
// name in FileName, Show, then FileName.
//
// Filters live in a 512-byte list of zero-terminated strings ending with an empty one; a pair that does not
// fit is refused (AddFilter answers false, the list stays as it was), as is a default extension of 256 bytes
// or more. The process's current directory never changes: a dialog starts in InitialDir when set, else in
// the folder of the last confirmed dialog, else in the current directory, and a confirmed dialog
// remembers its folder. A save dialog takes a name that does not exist yet, and adds the default
// extension when the name has none.
//
// The platform's common dialogs are reached through FileDialogBackend (SetFileDialogBackend; the widget
// library installs PlatformFileDialog); while none is installed Show answers false.
#pragma once
#include <string>
#include <vector>

struct FileDialogRequest {
  bool save = false;
  std::vector<std::pair<std::string, std::string>> filters;  // description, patterns ("*.a;*.b")
  std::string initialDir;
  std::string defaultExt;
  std::string initialFile;  // the name proposed in the name field (FileName when set before Show)
};
// Answers true with the chosen full path when the user confirmed a file.
using FileDialogBackend = bool (*)(const FileDialogRequest& request, std::string* chosen);
void SetFileDialogBackend(FileDialogBackend backend);
// The platform's common open or save dialog (the widget library installs it).
bool PlatformFileDialog(const FileDialogRequest& request, std::string* chosen);

class FileDialog {
 public:
  FileDialog() = default;
  virtual ~FileDialog() = default;
  bool AddFilter(const char* description, const char* pattern);
  bool SetDefaultExt(const char* ext);
  virtual bool Show() = 0;

  // The folder of the last confirmed dialog, empty before one.
  static const std::string& LastFolder();

  char FileName[260] = {};
  char DefaultExt[256] = {};
  char Filter[512] = {};
  int FilterLength = 0;
  std::string InitialDir;

 protected:
  bool Run(bool save);
};

class OpenFileDialog : public FileDialog {
 public:
  bool Show() override { return Run(false); }
};

class SaveFileDialog : public FileDialog {
 public:
  bool Show() override { return Run(true); }
};
