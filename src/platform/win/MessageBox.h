// Modal message boxes with the Win32 button sets and answers. With a window system the box is a window of
// the dialog layer (Dialog.h): it takes the keys as it opens, Enter presses the default button, Esc and the
// close box answer Cancel (OK in a box with OK alone; nothing in a question without Cancel), and the
// application's windows are kept painted behind it; a text of many lines scrolls. On a thread other than the
// process's first (which runs the windows), or should that window fail, the desktop's message box (SDL)
// shows. Without a window system the text goes to stderr and the default button answers.
// Tests queue the answers they want; a queued answer is taken before anything is shown.
#pragma once
#include <string>
#include <vector>

#include "platform/win/Types.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_TOPMOST = 0x40000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

namespace platform {

// Shows a modal box; returns the ID* of the button chosen.
int MessageBox(const char* text, const char* caption, UINT type);

// Test hooks: answers taken in order by the next boxes, and a record of what was shown.
void QueueMessageBoxAnswer(int answer);
void ClearMessageBoxAnswers();
struct ShownMessageBox {
  std::string text, caption;
  UINT type;
};
// Every box shown since the last call, oldest first; the record is emptied.
std::vector<ShownMessageBox> TakeShownMessageBoxes();

}  // namespace platform
