// The application's own modal dialogs, drawn with the simple widgets inside the render window: a caption
// bar, an optional icon, a wrapped text, an optional property panel of a reflected parameter object, an
// optional caller-supplied widget and a centred row of buttons. ShowModalDialog runs a message loop of its
// own until a button is pressed. Each dialog keeps its own result, so a dialog opened from inside another
// (a colour picker inside a parameter dialog) ends only itself.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class BaseClass;
class BaseWidget;
class FrameWidget;

// Builds the dialog, laid out and centred in the viewport, not shown. `result` (may be null) receives the
// number of the pressed button. Texts and caption are shown as given.
FrameWidget* CreateDialogPanel(const char* text, const char* caption, const std::vector<std::string>& buttons,
                               int iconKind, BaseClass* object, BaseWidget* extra, int32_t* result = nullptr);
// Shows the dialog and waits: the number of the pressed button (1 for the first), or 0 when WM_QUIT arrived
// (it is posted again, so the application still quits; the dialog is then left in place). Keys stay with
// the dialog while it is up; Escape presses its "Cancel" button, or closes a dialog without one unanswered
// (0, as after a quit).
int ShowModalDialog(const char* text, const char* caption, const std::vector<std::string>& buttons, int iconKind,
                    BaseClass* object, BaseWidget* extra);

void MsgBoxOk(const char* text, const char* caption);
bool MsgBoxYesNo(const char* textKey, const char* captionKey);
// Buttons from the keys up to the first empty one (an empty first key is skipped).
int MsgBoxChoice(const char* textKey, const char* captionKey, const char* const* buttonKeys);
// Edits a 0xAARRGGBB colour in a dialog; true (colour written back) on Ok.
bool ColorPickerDialog(uint32_t* colour);

// What the dialog loop draws each frame; the default renders the scene root, then the active widgets.
extern void (*DrawModalFrame)();
// One frame drawn after a modal wait ended, so that the closed dialog leaves the window at once.
void DrawModalFrameOnce();

// Installs the dialogs as the options' modal dialog and the shell's Yes/No question.
void InstallDialogServices();
