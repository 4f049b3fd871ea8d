// The localised text table: every text a user reads is looked up here by key.
//
// The table is read from the current language: the language file that "UserData\language.txt" names
// (a file "Languages\<name>.xml", chosen in the Language menu), else the shipped English "text.xml". The
// program never writes into these shipped files: a key the table lacks answers with itself, is kept in
// memory for the rest of the run (asked again, it costs the search only) and is named once in the log, so
// that a missing text shows up there rather than in a rewritten data folder. A key beginning with '#' is
// no key: the rest is the text. Returned texts stay valid until the table is reloaded. The same first
// load also loads the eleven cursors of the widgets (0 arrow ... 10 up-arrow, see SetWidgetCursor).
#pragma once
#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ValueTypes.h"
#include "platform/win/Window.h"

class TextItem : public BaseClass {
  CLASS_ENGINE_CLASS(TextItem)
  _str ID;
  _str Text;
  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

const char* GetLocalText(const char* key);
// The key's text, or null when the table has none (nothing is added or logged): for optional texts.
const char* FindLocalText(const char* key);
void LoadLocalTexts();
void ReloadLocalTexts();
const char* GetLocalTextKey(const char* text);
// The table (for tests and the language switch).
ClassArray<TextItem>& LocalTextTable();
// The cursor of the widget cursor table at index 0..10, null when none.
HCURSOR WidgetCursorAt(int index);
// Empties the table (tests start from a fresh state with it).
void ClearLocalTexts();
// Makes the language file `path` ("Languages\<name>.xml") the current table and remembers the choice in
// "UserData\language.txt" for the next start. False, with the current table kept, when the file cannot be
// read as a table or the name is not a file of "Languages\".
bool UseLanguageFile(const char* path);
// The file the table was read from ("text.xml" or the chosen language file).
const char* LocalTextSource();
