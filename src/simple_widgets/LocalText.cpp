#include "simple_widgets/LocalText.h"

#include <cstring>

#include "engine/kLog.h"
#include "platform/win/Cursor.h"
#include "platform/win/File.h"

namespace {

const char* const kTextFile = "text.xml";

// The table saves every entry with both children, empty texts included.
class TextTable : public ClassArray<TextItem> {
 public:
  bool GetSaveFlag() override { return false; }
};

TextTable& Table() {
  static TextTable table;
  return table;
}

HCURSOR g_cursors[11];
// Set when "text.xml" exists with content but could not be read as a table: the file is then never
// overwritten by the few keys asked for since (a translator's file would be lost).
bool g_loadFailed = false;

bool FileHasContent(const char* path) {
  HANDLE h = platform::OpenFileForRead(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD size = platform::GetFileSize(h);
  platform::CloseHandle(h);
  return size != 0 && size != 0xFFFFFFFF;
}

void LoadTable() {
  TextTable& t = Table();
  {
    BaseClass* temporary = new TextItem;
    RegisterClass<TextItem>(temporary, nullptr);
    delete temporary;
  }
  const bool present = FileHasContent(kTextFile);
  const bool ok = t.LoadFromFile(kTextFile);
  g_loadFailed = present && !ok && t.NValues == 0;
  for (int32_t i = 0; i < t.NValues; ++i) t.Values[i]->SetParent(&t);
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
  if (Table().NValues > 0) return;
  const char* const ids[11] = {IDC_ARROW, IDC_SIZEALL, IDC_SIZEWE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZENWSE,
                               IDC_NO,    IDC_WAIT,    IDC_HAND,   IDC_CROSS,  IDC_UPARROW};
  for (int i = 0; i < 11; ++i) g_cursors[i] = platform::LoadCursorA(nullptr, ids[i]);
  LoadTable();
}

void ReloadLocalTexts() {
  Table().Reset(&Table());
  LoadTable();
}

void ClearLocalTexts() {
  Table().Reset(&Table());
  g_loadFailed = false;
}

const char* GetLocalText(const char* key) {
  if (!key) return "";
  if (key[0] == '#') return key + 1;
  LoadLocalTexts();
  TextTable& t = Table();
  for (int32_t i = 0; i < t.NValues; ++i) {
    TextItem* item = t.Values[i];
    if (std::strcmp(item->ID.c_str(), key) == 0) return item->Text.c_str();
  }
  auto* item = new TextItem;
  item->ID = key;
  item->Text = key;
  item->SetParent(&t);
  t.Add(item);
  if (g_loadFailed) {
    Logger::Warning("text.xml could not be read; the new key \"%s\" is kept in memory only", key);
  } else if (!t.WriteToFile(kTextFile)) {
    Logger::Error("Could not save %s (new key \"%s\")", kTextFile, key);
  }
  return item->Text.c_str();
}

const char* GetLocalTextKey(const char* text) {
  LoadLocalTexts();
  if (!text) return text;
  TextTable& t = Table();
  for (int32_t i = 0; i < t.NValues; ++i)
    if (std::strcmp(t.Values[i]->Text.c_str(), text) == 0) return t.Values[i]->ID.c_str();
  return text;
}
