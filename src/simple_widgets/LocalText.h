// The localised text table "text.xml": every text a user reads is looked up here by key.
//
// A key the table lacks is appended with itself as its text and the file is rewritten at once, so the file
// lists every key the application asked for. A key beginning with '#' is no key: the rest is the text.
// Returned texts stay valid until the table is reloaded. The same first load also loads the eleven cursors
// of the widgets (0 arrow ... 10 up-arrow, see SetWidgetCursor).
//
// A "text.xml" that exists but cannot be read as a table is never overwritten: lookups then answer with
// their keys and nothing is saved until a reload succeeds.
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
void LoadLocalTexts();
void ReloadLocalTexts();
const char* GetLocalTextKey(const char* text);
// The table (for tests and the language switch).
ClassArray<TextItem>& LocalTextTable();
// The cursor of the widget cursor table at index 0..10, null when none.
HCURSOR WidgetCursorAt(int index);
// Empties the table and forgets a failed load (tests start from a fresh state with it).
void ClearLocalTexts();
