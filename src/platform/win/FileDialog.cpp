// The common open- and save-file dialogs: an outside chooser (zenity, kdialog) by argument vector when the caller
// needs no hook or template, else the in-engine dialog on the dialog layer (see CommonDialog.h).
#include <sys/wait.h>
#include <unistd.h>
#include <spawn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win/CommonDialog.h"
#include "platform/win/DialogModel.h"
#include "platform/win/DialogScript.h"
#include "platform/win/DialogTemplate.h"
#include "platform/win/File.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"

extern char** environ;

namespace platform {

namespace {

constexpr int kFolderLabelId = 1091;
// Filters read from the caller's list: at most this many pairs of at most this many characters each.
constexpr int kMaxFilters = 64;
constexpr size_t kMaxFilterText = 1024;

struct Filter {
  std::string description, patterns;
};

// The description/pattern pairs, each zero-terminated, the list ending with an extra zero.
std::vector<Filter> ParseFilters(const char* list) {
  std::vector<Filter> out;
  if (!list) return out;
  auto field = [](const char*& p, std::string* s) {
    const size_t n = strnlen(p, kMaxFilterText + 1);
    if (n == 0 || n > kMaxFilterText) return false;
    s->assign(p, n);
    p += n + 1;
    return true;
  };
  const char* p = list;
  while (static_cast<int>(out.size()) < kMaxFilters) {
    Filter f;
    if (!field(p, &f.description) || !field(p, &f.patterns)) break;
    out.push_back(f);
  }
  return out;
}

bool MatchesPatterns(const std::string& name, const std::string& patterns) {
  size_t i = 0;
  while (i <= patterns.size()) {
    size_t j = patterns.find(';', i);
    if (j == std::string::npos) j = patterns.size();
    std::string one = patterns.substr(i, j - i);
    one.erase(0, one.find_first_not_of(' '));
    if (!one.empty() && MatchesWildcard(name, one)) return true;
    i = j + 1;
  }
  return false;
}

bool IsFolder(const std::string& path) {
  const DWORD a = GetFileAttributes(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool IsFile(const std::string& path) {
  const DWORD a = GetFileAttributes(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string ParentOf(const std::string& folder) {
  const size_t cut = folder.find_last_of('/');
  if (cut == std::string::npos) return folder;
  return cut == 0 ? "/" : folder.substr(0, cut);
}

// A chosen path into the caller's buffer with its name and extension offsets; false when it does not fit.
bool ReturnPath(OPENFILENAMEA* ofn, const std::string& path) {
  if (!ofn->lpstrFile || path.size() + 1 > ofn->nMaxFile || path.size() > 0xFFFF) return false;
  std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
  const size_t slash = path.find_last_of("/\\");
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  ofn->nFileOffset = static_cast<WORD>(nameAt);
  ofn->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot > nameAt ? dot + 1 : path.size());
  return true;
}

// What the caller's buffer holds when the dialog opens: the name proposed for the answer, perhaps with a
// folder; empty when the buffer holds no terminated text.
std::string ProposedPath(const OPENFILENAMEA& ofn) {
  if (!ofn.lpstrFile || ofn.nMaxFile == 0) return "";
  const size_t n = strnlen(ofn.lpstrFile, ofn.nMaxFile);
  if (n >= ofn.nMaxFile) return "";
  std::string path(ofn.lpstrFile, n);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// ---- The outside choosers ----

// The default extension the caller asks for, without a leading dot; empty when there is none or it could
// not be part of a file name (too long, or holding a folder separator).
std::string DefaultExtension(const OPENFILENAMEA& ofn) {
  if (!ofn.lpstrDefExt) return "";
  const size_t n = strnlen(ofn.lpstrDefExt, 256);
  if (n >= 256) return "";
  std::string ext(ofn.lpstrDefExt, n);
  while (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  if (ext.find_first_of("/\\") != std::string::npos) return "";
  return ext;
}

// The one extension a file type's pattern names ("tif" of "*.tif"); empty for a list of patterns or a
// pattern with wildcards in its extension ("*.*").
std::string FilterExtension(const Filter& filter) {
  const std::string& p = filter.patterns;
  if (p.size() < 3 || p.compare(0, 2, "*.") != 0) return "";
  const std::string ext = p.substr(2);
  if (ext.find_first_of("*?;/\\. ") != std::string::npos) return "";
  return ext;
}

// A save answer without an extension gains one: the extension of the file type chosen in the dialog when
// it is given and names one (a name saved as "png - files" is a .png), as the desktop's save dialog does,
// else the caller's default extension. Without a default extension nothing is added.
std::string WithDefaultExtension(const OPENFILENAMEA& ofn, const std::string& path, const Filter* chosen = nullptr) {
  std::string ext = DefaultExtension(ofn);
  if (!ext.empty() && chosen && !FilterExtension(*chosen).empty()) ext = FilterExtension(*chosen);
  const size_t slash = path.find_last_of("/\\");
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  if (ext.empty() || nameAt >= path.size() || path.find('.', nameAt) != std::string::npos) return path;
  return path + "." + ext;
}

// `name`: the file name proposed in the chooser, or empty.
std::vector<std::string> ChooserArgv(const std::string& program, const std::string& title,
                                     const std::vector<Filter>& filters, const std::string& folder,
                                     const std::string& name, bool save, bool overwritePrompt) {
  std::vector<std::string> argv;
  if (program == "zenity") {
    argv = {"zenity", "--file-selection", "--title=" + title, "--filename=" + Join(folder, name)};
    if (save) argv.insert(argv.begin() + 2, "--save");
    if (save && overwritePrompt) argv.insert(argv.begin() + 3, "--confirm-overwrite");
    for (const Filter& f : filters) {
      std::string patterns = f.patterns;
      std::replace(patterns.begin(), patterns.end(), ';', ' ');
      argv.push_back("--file-filter=" + f.description + " | " + patterns);
    }
  } else if (program == "kdialog") {
    std::string filter;
    for (const Filter& f : filters) {
      std::string patterns = f.patterns;
      std::replace(patterns.begin(), patterns.end(), ';', ' ');
      filter += (filter.empty() ? "" : "\n") + patterns + "|" + f.description;
    }
    // kdialog's save chooser asks before replacing a file on its own.
    argv = {"kdialog", "--title", title, save ? "--getsavefilename" : "--getopenfilename",
            name.empty() ? folder : Join(folder, name), filter};
  }
  return argv;
}

std::string TitleOf(const OPENFILENAMEA& ofn, bool save) {
  return ofn.lpstrTitle ? ofn.lpstrTitle : save ? "Save As" : "Open";
}

bool ExternalChooser(OPENFILENAMEA* ofn, const std::vector<Filter>& filters, const std::string& folder, bool save,
                     int* result) {
  if (DialogAnswersWaiting()) return false;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
  const std::string program = IsOnPath("zenity") ? "zenity" : IsOnPath("kdialog") ? "kdialog" : "";
  if (program.empty()) return false;
  const std::vector<std::string> argv = ChooserArgv(program, TitleOf(*ofn, save), filters, folder,
                                                    NameOf(ProposedPath(*ofn)), save,
                                                    (ofn->Flags & OFN_OVERWRITEPROMPT) != 0);
  std::string out;
  const int code = RunProcessForOutput(argv, &out);
  if (code < 0) return false;  // could not start: the in-engine dialog shows instead
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (save && !out.empty()) out = WithDefaultExtension(*ofn, out);
  *result = code == 0 && !out.empty() && ReturnPath(ofn, out) ? 1 : 0;
  return true;
}

// ---- The in-engine dialog ----

struct Entry {
  std::string name;
  bool folder = false;
};

struct OpenState {
  OPENFILENAMEA* ofn = nullptr;
  std::vector<Filter> filters;
  int filter = 0;
  std::string folder;  // resolved, without a trailing '/'
  std::string proposed;  // the name the name field starts with
  std::vector<Entry> entries;
  std::vector<int> childIds;
  HWND dialog = nullptr;
  HWND hook = nullptr;
  bool save = false;
  bool chosen = false;
};

// The file type chosen in the dialog; null when the caller gave none.
const Filter* ChosenFilter(const OpenState& s) {
  return s.filter >= 0 && size_t(s.filter) < s.filters.size() ? &s.filters[size_t(s.filter)] : nullptr;
}

thread_local std::vector<OpenState*> g_open;
thread_local std::map<HWND, LPOFNHOOKPROC> g_hooks;

OpenState* StateOf(HWND dialog) {
  for (OpenState* s : g_open)
    if (s->dialog == dialog) return s;
  return nullptr;
}

LRESULT HookWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = g_hooks.find(window);
  return it != g_hooks.end() && it->second ? static_cast<LRESULT>(it->second(window, message, wParam, lParam)) : 0;
}

UINT_PTR Notify(OpenState& s, UINT code) {
  if (!s.hook) return 0;
  OFNOTIFYA n;
  n.hdr.hwndFrom = s.dialog;
  n.hdr.code = code;
  n.lpOFN = s.ofn;
  return static_cast<UINT_PTR>(SendMessage(s.hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n)));
}

std::string ControlText(HWND dialog, int id) {
  char buffer[MAX_PATH * 4] = {};
  SendDlgItemMessage(dialog, id, WM_GETTEXT, sizeof(buffer), reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

void SetControlText(HWND dialog, int id, const std::string& text) {
  SendDlgItemMessage(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void FillList(OpenState& s) {
  s.entries.clear();
  std::vector<Entry> folders, files;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFile(Join(s.folder, "*").c_str(), &data);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = data.cFileName;
      if (name == "." || name == ".." || name.empty() || name[0] == '.') continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        folders.push_back({name, true});
      else if (s.filters.empty() || MatchesPatterns(name, s.filters[static_cast<size_t>(s.filter)].patterns))
        files.push_back({name, false});
    } while (FindNextFile(h, &data));
    FindClose(h);
  }
  auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  if (s.folder != "/") s.entries.push_back({"..", true});
  s.entries.insert(s.entries.end(), folders.begin(), folders.end());
  s.entries.insert(s.entries.end(), files.begin(), files.end());
  SendDlgItemMessage(s.dialog, kFileListId, CB_RESETCONTENT, 0, 0);
  for (const Entry& e : s.entries) {
    const std::string shown = e.folder ? e.name + "\\" : e.name;
    SendDlgItemMessage(s.dialog, kFileListId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  }
  SetControlText(s.dialog, kFolderLabelId, s.folder);
}

void EnterFolder(OpenState& s, const std::string& folder) {
  s.folder = folder;
  FillList(s);
  SetControlText(s.dialog, kFileNameId, "");
  Notify(s, CDN_FOLDERCHANGE);
}

// What the dialog tells of a name it cannot take: a file to open that does not exist, or a file in a folder
// that does not exist; null when the name can be taken.
const char* MissingPathMessage(const OPENFILENAMEA& ofn, bool save, const std::string& path) {
  if (!save && (ofn.Flags & OFN_FILEMUSTEXIST) && !IsFile(path))
    return "File not found.\nCheck the file name and try again.";
  if ((ofn.Flags & OFN_PATHMUSTEXIST) && !IsFolder(ParentOf(path)))
    return "Path does not exist.\nCheck the path and try again.";
  return nullptr;
}

// Load or Save (IDOK): a typed folder is entered; an existing file (or any name without OFN_FILEMUSTEXIST)
// ends the open dialog once the hook has seen CDN_FILEOK. The save dialog takes names that do not exist
// yet, adds the default extension to a name without one, and with OFN_OVERWRITEPROMPT asks before it
// answers an existing file (No keeps the dialog open).
void Accept(OpenState& s) {
  std::string name = ControlText(s.dialog, kFileNameId);
  if (name.empty()) return;
  std::replace(name.begin(), name.end(), '\\', '/');
  std::string path = name[0] == '/' ? ResolvePath(name) : ResolvePath(Join(s.folder, name));
  if (IsFolder(path)) {
    EnterFolder(s, path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path);
    return;
  }
  if (s.save) path = WithDefaultExtension(*s.ofn, path, ChosenFilter(s));
  if (const char* missing = MissingPathMessage(*s.ofn, s.save, path)) {
    const std::string text = name + "\n" + missing;
    MessageBox(text.c_str(), TitleOf(*s.ofn, s.save).c_str(), MB_OK | MB_ICONWARNING);
    return;
  }
  if (s.save && IsFolder(path)) return;
  if (s.save && (s.ofn->Flags & OFN_OVERWRITEPROMPT) && IsFile(path)) {
    const std::string question = path.substr(path.find_last_of('/') + 1) + " already exists.\nDo you want to replace it?";
    if (MessageBox(question.c_str(), TitleOf(*s.ofn, true).c_str(), MB_YESNO | MB_ICONWARNING) != IDYES) return;
  }
  Notify(s, CDN_FILEOK);
  s.chosen = ReturnPath(s.ofn, path);
  EndDialog(s.dialog, s.chosen ? IDOK : IDCANCEL);
}

INT_PTR OpenDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  OpenState* s = StateOf(dialog);
  if (message == WM_INITDIALOG) {
    s = reinterpret_cast<OpenState*>(lParam);
    s->dialog = dialog;
    for (const Filter& f : s->filters)
      SendDlgItemMessage(dialog, kFileTypeId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.description.c_str()));
    if (!s->filters.empty()) SendDlgItemMessage(dialog, kFileTypeId, CB_SETCURSEL, s->filter, 0);
    FillList(*s);
    // The keys go to the name field, which starts with the caller's proposal: a name can be typed (or
    // taken) at once, as the dialog's users expect.
    SetControlText(dialog, kFileNameId, s->proposed);
    SetFocus(GetDlgItem(dialog, kFileNameId));
    if (s->ofn->Flags & OFN_ENABLEHOOK) {
      WindowDesc desc;
      desc.proc = &HookWndProc;
      desc.style = WS_CHILD | WS_VISIBLE;
      s->hook = AddWindow(desc);
      g_hooks[s->hook] = s->ofn->lpfnHook;
      SetControlParent(s->hook, dialog);
      for (int id : s->childIds) SetControlParent(GetDlgItem(dialog, id), s->hook);
      SendMessage(s->hook, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(s->ofn));
      Notify(*s, CDN_INITDONE);
      Notify(*s, CDN_FOLDERCHANGE);
    }
    return FALSE;  // the focus is set
  }
  if (!s) return 0;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kFileListId && code == CBN_SELCHANGE) {
        const auto pick = SendDlgItemMessage(dialog, kFileListId, CB_GETCURSEL, 0, 0);
        if (pick < 0 || pick >= static_cast<LRESULT>(s->entries.size())) return TRUE;
        const Entry e = s->entries[static_cast<size_t>(pick)];
        if (e.folder) {
          EnterFolder(*s, e.name == ".." ? ParentOf(s->folder) : Join(s->folder, e.name));
        } else {
          SetControlText(dialog, kFileNameId, e.name);
          Notify(*s, CDN_SELCHANGE);
        }
      } else if (id == kFileTypeId && code == CBN_SELCHANGE) {
        const auto pick = SendDlgItemMessage(dialog, kFileTypeId, CB_GETCURSEL, 0, 0);
        if (pick >= 0 && pick < static_cast<LRESULT>(s->filters.size())) s->filter = static_cast<int>(pick);
        FillList(*s);
      } else if (id == IDOK && code == BN_CLICKED) {
        Accept(*s);
      } else if (id == IDCANCEL && code == BN_CLICKED) {
        EndDialog(dialog, IDCANCEL);
      }
      return TRUE;
    }
    case CDM_GETSPEC:
    case CDM_GETFOLDERPATH:
    case CDM_GETFILEPATH: {
      const std::string spec = ControlText(dialog, kFileNameId);
      const std::string text =
          message == CDM_GETSPEC ? spec : message == CDM_GETFOLDERPATH ? s->folder : Join(s->folder, spec);
      // The size needed with the terminator; the text is copied when the buffer holds it.
      if (lParam && wParam >= text.size() + 1)
        std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
      return static_cast<INT_PTR>(text.size() + 1);
    }
    case CDM_SETCONTROLTEXT:
      SetControlText(dialog, static_cast<int>(wParam), lParam ? reinterpret_cast<const char*>(lParam) : "");
      return TRUE;
    default: return 0;
  }
}

// The standard controls in the rectangle x, y, w, h (dialog units).
void AddStandardControls(DialogTemplateBuilder& b, int x, int y, int w, int h, bool save) {
  constexpr DWORD child = WS_CHILD | WS_VISIBLE;
  b.AddItem(DLG_CLASS_STATIC, "", kFolderLabelId, child | SS_LEFT, x, y, w, 10);
  b.AddItem(DLG_CLASS_COMBOBOX, "Look in", kFileListId, child | WS_TABSTOP | 0x3, x, y + 12, w, 14);
  b.AddItem(DLG_CLASS_COMBOBOX, "Files of type", kFileTypeId, child | WS_TABSTOP | 0x3, x, y + 28, w, 14);
  b.AddItem(DLG_CLASS_STATIC, "File name:", 0xFFFF, child | SS_LEFT, x, y + 46, w, 10);
  b.AddItem(DLG_CLASS_COMBOBOX, "", kFileNameId, child | WS_TABSTOP | CBS_DROPDOWN, x, y + 57, w, 14);
  const int by = std::max(y + 75, y + h - 16), bw = (w - 4) / 2;
  b.AddItem(DLG_CLASS_BUTTON, save ? "Save" : "Open", IDOK, child | WS_TABSTOP | BS_DEFPUSHBUTTON, x, by, bw, 14);
  b.AddItem(DLG_CLASS_BUTTON, "Cancel", IDCANCEL, child | WS_TABSTOP | BS_PUSHBUTTON, x + bw + 4, by, bw, 14);
}

int InEngineDialog(OPENFILENAMEA* ofn, OpenState& s) {
  const std::string title = TitleOf(*ofn, s.save);
  constexpr DWORD style = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  dialog_detail::Template child;
  const bool hasChild = (ofn->Flags & OFN_ENABLETEMPLATEHANDLE) && ofn->hInstance &&
                        dialog_detail::ParseTemplate(ofn->hInstance, 1 << 16, &child);
  std::vector<uint8_t> bytes;
  if (hasChild) {
    // The child template's controls keep their places; the standard ones go where 1119 marks, or below.
    int px = 0, py = child.cy, pw = std::max(child.cx, 140), ph = 92;
    for (const auto& item : child.items)
      if (item.id == kPlacementId) px = item.x, py = item.y, pw = item.cx, ph = item.cy;
    const int cx = std::max(child.cx, px + pw) + 8, cy = std::max(child.cy, py + ph) + 8;
    // The child's fixed font becomes the layer's fixed-pitch face.
    std::string face = child.face;
    if (face.empty() || face == "Fixedsys" || face == "System") face = "DejaVu Sans Mono";
    DialogTemplateBuilder b(title, style, 0, 0, cx, cy, child.hasFont ? std::max(child.pointSize, 8) : 8, face);
    for (const auto& item : child.items) {
      if (item.id == kPlacementId) continue;
      b.AddItem(item.className, item.text, item.id, item.style, item.x + 4, item.y + 4, item.cx, item.cy);
      s.childIds.push_back(item.id);
    }
    AddStandardControls(b, px + 4, py + 4, pw, ph, s.save);
    bytes = b.Bytes();
  } else {
    DialogTemplateBuilder b(title, style, 0, 0, 160, 108, 8, "DejaVu Sans");
    AddStandardControls(b, 6, 6, 148, 96, s.save);
    bytes = b.Bytes();
  }
  g_open.push_back(&s);
  const INT_PTR r = DialogBoxIndirectParam(nullptr, bytes.data(), bytes.size(), ofn->hwndOwner, &OpenDialogProc,
                                           reinterpret_cast<LPARAM>(&s));
  g_open.erase(std::find(g_open.begin(), g_open.end(), &s));
  if (s.hook) {
    g_hooks.erase(s.hook);
    RemoveWindow(s.hook);
  }
  return r == IDOK && s.chosen ? 1 : 0;
}

BOOL RunFileDialog(OPENFILENAMEA* ofn, bool save) {
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
  OpenState s;
  s.ofn = ofn;
  s.save = save;
  s.filters = ParseFilters(ofn->lpstrFilter);
  const bool indexValid = ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= s.filters.size();
  s.filter = indexValid ? static_cast<int>(ofn->nFilterIndex) - 1 : 0;
  std::string folder = ofn->lpstrInitialDir && *ofn->lpstrInitialDir ? ResolvePath(ofn->lpstrInitialDir) : "";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || !IsFolder(folder)) folder = GetCurrentDirectory();
  // A proposal with a folder of its own that exists opens there.
  const std::string proposed = ProposedPath(*ofn);
  const size_t slash = proposed.find_last_of('/');
  if (slash != std::string::npos) {
    std::string in = proposed.substr(0, slash + 1);
    in = ResolvePath(in[0] == '/' ? in : Join(folder, in));
    while (in.size() > 1 && in.back() == '/') in.pop_back();
    if (IsFolder(in)) folder = in;
  }
  s.folder = folder;
  s.proposed = NameOf(proposed);

  if (ScriptedAnswerWaiting()) {
    std::string details = "filters [";
    for (size_t i = 0; i < s.filters.size(); ++i)
      details += (i ? "; " : "") + s.filters[i].description + " (" + s.filters[i].patterns + ")";
    details += "] folder \"" + folder + "\"";
    if (auto answer = TakeScriptedAnswer(save ? "save file" : "open file", details)) {
      if (answer->cancel) return FALSE;
      // The path is taken as written: relative to the current folder, nothing in it expanded.
      std::string path = answer->text;
      std::replace(path.begin(), path.end(), '\\', '/');
      if (save) path = WithDefaultExtension(*ofn, path);
      if (!save && (ofn->Flags & OFN_FILEMUSTEXIST) && !IsFile(path)) {
        // Told as the dialog tells it; the script has no second name to give, so the dialog is cancelled.
        LogDialogScript("Dialog answers: \"" + path + "\" does not exist: the open dialog is cancelled");
        const std::string text = path + "\n" + MissingPathMessage(*ofn, save, path);
        MessageBox(text.c_str(), TitleOf(*ofn, save).c_str(), MB_OK | MB_ICONWARNING);
        return FALSE;
      }
      return ReturnPath(ofn, path) ? TRUE : FALSE;
    }
  }

  const bool custom = (ofn->Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) != 0;
  int result = 0;
  if (!custom && ExternalChooser(ofn, s.filters, folder, save, &result)) return result;
  return InEngineDialog(ofn, s);
}

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return RunFileDialog(ofn, false); }

BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return RunFileDialog(ofn, true); }

std::vector<std::string> OpenFileChooserArgv(const std::string& program, const OPENFILENAMEA& ofn,
                                             const std::string& folder) {
  return ChooserArgv(program, TitleOf(ofn, false), ParseFilters(ofn.lpstrFilter), folder, NameOf(ProposedPath(ofn)),
                     false, false);
}

std::vector<std::string> SaveFileChooserArgv(const std::string& program, const OPENFILENAMEA& ofn,
                                             const std::string& folder) {
  return ChooserArgv(program, TitleOf(ofn, true), ParseFilters(ofn.lpstrFilter), folder, NameOf(ProposedPath(ofn)),
                     true, (ofn.Flags & OFN_OVERWRITEPROMPT) != 0);
}

DWORD GetModuleFileNameA(HMODULE, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) {
    buffer[0] = 0;
    return 0;
  }
  const size_t copy = std::min(static_cast<size_t>(n), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, path, copy);
  buffer[copy] = 0;
  return static_cast<DWORD>(copy);
}

int RunProcessForOutput(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty() || argv[0].empty()) return -1;
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return -1;
  }
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof(buffer))) != 0) {
    if (n < 0) break;
    if (output && output->size() < (1u << 20)) output->append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 127 && !IsOnPath(argv[0]) ? -1 : WEXITSTATUS(status);
}

}  // namespace platform
