/*
 * Lookups search one static list of key and text pairs from front to back, and the first of them
 * fills the list. Loading tries the remembered language file, then the default, and g_source
 * records which one was used. A switch of language empties the list before it reads the new file,
 * so it keeps the previous name to reload from if the read fails. Callers receive pointers into
 * the items themselves, so emptying the list ends their validity.
 */
#include "simple_widgets/LocalText.h"

#include <cctype>
#include <cstring>
#include <string>

#include "ClassEngine/DString.h"
#include "engine_base/kLog.h"
#include "platform/win/Cursor.h"
#include "platform/win/File.h"

namespace {

const char* const kTextFile = "text.xml";
const char* const kLanguageChoice = "UserData\\language.txt";
const char* const kLanguageFolder = "Languages\\";

class TextTable : public ClassArray<TextItem> {};

TextTable& Table() {
  static TextTable table;
  return table;
}

HCURSOR g_cursors[11];
std::string g_source = kTextFile;

// A language file name as the choice may hold it: a plain file name with the extension ".xml" inside
// "Languages\" (the remembered line is outside input: it never leads elsewhere).
bool IsLanguageFileName(const std::string& path) {
  const std::string folder = kLanguageFolder;
  if (path.compare(0, folder.size(), folder) != 0) return false;
  const std::string name = path.substr(folder.size());
  // Five characters are the extension plus at least one more. With separators, colons and a
  // leading dot refused, "Languages\..\x.xml" fails, while "Languages\German.XML" passes because
  // the extension is compared in lower case.
  if (name.size() < 5 || name.find_first_of("\\/:") != std::string::npos || name[0] == '.') return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".xml";
}

bool FileHasContent(const char* path) {
  HANDLE h = platform::OpenFileForRead(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD size = platform::GetFileSize(h);
  platform::CloseHandle(h);
  // 0xFFFFFFFF is what GetFileSize returns on failure.
  return size != 0 && size != 0xFFFFFFFF;
}

// The remembered language file, when it names one that is there; empty otherwise.
std::string ChosenLanguage() {
  DString line;
  if (!line.ReadFromFile(kLanguageChoice)) return {};
  std::string path = line.buf ? std::string(line.buf, size_t(line.len)) : std::string();
  while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
  if (!IsLanguageFileName(path) || !FileHasContent(path.c_str())) return {};
  return path;
}

void RegisterTextItem() {
  BaseClass* temporary = new TextItem;
  RegisterClass<TextItem>(temporary, nullptr);
  delete temporary;
}

// Fills the empty table from `path`; false when nothing could be read.
bool LoadTableFrom(const std::string& path) {
  TextTable& t = Table();
  RegisterTextItem();
  // A file that loads but holds no item counts as a failure, so the caller falls back.
  const bool ok = t.LoadFromFile(path.c_str()) && t.NValues > 0;
  for (int32_t i = 0; i < t.NValues; ++i) t.Values[i]->SetParent(&t);
  return ok;
}

void LoadTable() {
  const std::string chosen = ChosenLanguage();
  if (!chosen.empty() && LoadTableFrom(chosen)) {
    g_source = chosen;
    return;
  }
  // A failed attempt may have left items behind, so the table is emptied before the default file
  // is read.
  Table().Reset(&Table());
  g_source = kTextFile;
  LoadTableFrom(kTextFile);
}

}  // namespace

void TextItem::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterObjectMember<_str>(this, &ID, "ID");
  RegisterObjectMember<_str>(this, &Text, "Text");
}

ClassArray<TextItem>& LocalTextTable() { return Table(); }

HCURSOR WidgetCursorAt(int index) { return index >= 0 && index < 11 ? g_cursors[index] : nullptr; }

void LoadLocalTexts() {
  // A filled table is the only sign of an earlier load. When no file gave any text, each lookup
  // tries again until GetLocalText adds its first missing key.
  if (Table().NValues > 0) return;
  const char* const ids[11] = {IDC_ARROW, IDC_SIZEALL, IDC_SIZEWE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZENWSE,
                               IDC_NO,    IDC_WAIT,    IDC_HAND,   IDC_CROSS,  IDC_UPARROW};
  for (int i = 0; i < 11; ++i) g_cursors[i] = platform::LoadCursorA(nullptr, ids[i]);
  LoadTable();
}

void ReloadLocalTexts() {
  // Keys added for missing texts go too, so they are looked up afresh and may be logged once more.
  Table().Reset(&Table());
  LoadTable();
}

void ClearLocalTexts() {
  Table().Reset(&Table());
  g_source = kTextFile;
}

const char* LocalTextSource() { return g_source.c_str(); }

bool UseLanguageFile(const char* path) {
  // The name and the file's content are both checked before the table is touched, so these
  // refusals leave earlier returned texts valid.
  if (!path || !IsLanguageFileName(path)) {
    Logger::Error("\"%s\" is not a language file of %s", path ? path : "", kLanguageFolder);
    return false;
  }
  if (!FileHasContent(path)) {
    Logger::Error("Could not read the language file %s; the current texts stay", path);
    return false;
  }
  const std::string previous = g_source;
  Table().Reset(&Table());
  if (!LoadTableFrom(path)) {
    Logger::Error("Could not read the language file %s; the current texts stay", path);
    // Drops whatever the failed read left, then reloads the former file. g_source has not changed
    // yet and needs no restoring, but pointers handed out before the call are no longer valid.
    Table().Reset(&Table());
    LoadTableFrom(previous);
    return false;
  }
  g_source = path;
  if (platform::GetFileAttributes("UserData") == INVALID_FILE_ATTRIBUTES) platform::CreateDirectory("UserData");
  // A failed write only warns: the new language is already in use and the call still succeeds.
  if (!DString(path).WriteToFile(kLanguageChoice))
    Logger::Warning("Could not remember the language in %s; the next start shows the texts of %s", kLanguageChoice,
                    kTextFile);
  return true;
}

const char* FindLocalText(const char* key) {
  if (!key) return nullptr;
  LoadLocalTexts();
  TextTable& t = Table();
  for (int32_t i = 0; i < t.NValues; ++i) {
    TextItem* item = t.Values[i];
    // The comparison is case-sensitive, and of duplicate keys the first one answers.
    if (std::strcmp(item->ID.c_str(), key) == 0) return item->Text.c_str();
  }
  return nullptr;
}

const char* GetLocalText(const char* key) {
  if (!key) return "";
  // "#12 km" gives "12 km". The result points into the caller's own string and lives only as long
  // as that does.
  if (key[0] == '#') return key + 1;
  if (const char* text = FindLocalText(key)) return text;
  TextTable& t = Table();
  // Kept for this run only: the shipped table is never rewritten.
  auto* item = new TextItem;
  item->ID = key;
  item->Text = key;
  item->SetParent(&t);
  t.Add(item);
  Logger::Warning("%s has no text for the key \"%s\"; the key is shown", g_source.c_str(), key);
  // The table holds pointers to items, so this text stays in place when later keys are added.
  return item->Text.c_str();
}

// The reverse search: when two keys share a text the first one is returned, and a text not in the
// table comes back unchanged.
const char* GetLocalTextKey(const char* text) {
  LoadLocalTexts();
  if (!text) return text;
  TextTable& t = Table();
  for (int32_t i = 0; i < t.NValues; ++i)
    if (std::strcmp(t.Values[i]->Text.c_str(), text) == 0) return t.Values[i]->ID.c_str();
  return text;
}
