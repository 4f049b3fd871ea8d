// Property panels: one row of simple widgets per shown member of a reflected object, bound straight to the
// member's storage, so editing a control edits the object. ButtonManager is the target of the rows' and the
// modal dialogs' callbacks (one global object).
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "simple_widgets/SimpleWidgets.h"

class ButtonManager {
 public:
  // The result of the last dialog closed (its button number); each dialog also keeps its own.
  int32_t DialogResult = 0;

  // Rows of texture ids.
  bool DrawTextureName(CallbackArg data);
  // Open-file dialog for an image (folder remembered as "SEL_TEXT"); OK stores its texture id (-1 when it
  // does not load), Cancel changes nothing.
  bool PickTexture(CallbackArg data);
  bool ClearTexture(CallbackArg data);
  // Rows of colours.
  bool DrawColor(CallbackArg data);
  bool PickColor(CallbackArg data);
  // Rows of fonts (a 60-byte font record, face name at byte 28).
  bool DrawFontName(CallbackArg data);
  // The font dialog on the record; Cancel puts the record back as it was.
  bool PickFont(CallbackArg data);
  // Other value rows, through the type's XML text.
  bool DrawValueText(CallbackArg type, CallbackArg data, CallbackArg extra);
  bool EditValueText(CallbackArg type, CallbackArg data, CallbackArg extra);
  bool ClearValue(CallbackArg type, CallbackArg data, CallbackArg extra);
  // Text rows with a file filter (the extra word): an open-file dialog with that filter, or for
  // "save:*.a;*.b" a save dialog with one filter per pattern and the first one's extension as default.
  // The folder is remembered under the filter text; OK loads the chosen path as the value (the old value
  // stays when it does not load).
  bool PickFileName(CallbackArg type, CallbackArg data, CallbackArg extra);
  bool RunCommandMember(CallbackArg type, CallbackArg data, CallbackArg extra);
  // Dialog buttons: stores the number into the dialog's own result, destroys the dialog.
  bool CloseDialog(CallbackArg button, CallbackArg dialog, CallbackArg result);
};

ButtonManager& GetButtonManager();

// Adds the rows of `type` (at the top level the reflected object itself, `data` null, `name` "", `extra` 0)
// to `parent` inside rect (x, y, width); rect->h returns the height used.
void BuildPropertyPanel(BaseWidget* parent, Rct* rect, const char* name, BaseClass* type, void* data, intptr_t extra);

// The value of a value type as its XML text; loading a text back, false (value kept) when it does not load.
std::string ValueText(BaseClass* type, void* data, void* extra);
bool LoadValueText(BaseClass* type, void* data, void* extra, const char* text);
