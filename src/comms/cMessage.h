// The comms runtime's message log and its message dialog.
//
// Everything the runtime reports joins one process-wide log (cMessageLog, never trimmed). Warnings, errors
// and assertions also show the log in a dialog and wait for an answer; the dialog runs on a thread of its
// own, the only thread the runtime starts, and one message waits for an answer at a time (a second
// reporter waits its turn, and its message joins the log only after the first was answered). Any thread
// may report. The dialog shows while a message waits and offers, by kind:
//   warning: Ignore, Copy, Exit   error: Copy, Exit   assertion: Debug, Ignore, Ignore Always, Copy, Exit
// Copy puts the whole log on the clipboard and keeps the dialog open. Exit, where allowed, does not end the
// process from the dialog: the reporter gets 105 and the exit request goes to the handler the application
// installed (which asks its user-interface thread to shut down, offering to save); with no handler the
// reporting thread ends the process with exit code 1. Without a window system (or when the dialog cannot
// be made) the message goes to stderr and the reporter goes on: Ignore for warnings and assertions, 105
// for errors, with no exit request since nobody pressed Exit.
#pragma once
#include <cstdarg>

#include "comms/cStr.h"
#include "comms/cWin32Utils.h"
#include "platform/win/Dialog.h"

namespace comms {

extern cStr cMessageLog;
// A copy of the log, safe while other threads report.
cStr cGetMessageLog();

// Kinds of messages that wait for an answer (bit 0x1000 marks a waiting message).
constexpr int kMessageWarning = 0x1001;
constexpr int kMessageError = 0x1002;
constexpr int kMessageAssert = 0x1003;
// Controls of the dialog; the button ids are the answers.
constexpr int kMessageDebug = 101;
constexpr int kMessageIgnore = 102;
constexpr int kMessageIgnoreAlways = 103;
constexpr int kMessageCopy = 104;
constexpr int kMessageExit = 105;
constexpr int kMessageLogEdit = 106;
constexpr int kMessageStatusBar = 107;
// The dialog's title while nothing waits, and the first part of it while something does.
extern const char* const cMessageBanner;

// Appends the formatted text to the log (ending it with CR LF); shows nothing.
void cMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void cMessageV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// Ignore (102), or Exit (105) after which the exit request has been made.
int cWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Exit (105), after which the exit request has been made when a person pressed Exit: the caller goes on to
// its fallback while the application shuts down.
int cError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Exit returns 105 without an exit request.
int cErrorNoExit(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The core of the three: shows the message of the given kind and returns the answer (101, 102, 103, 105).
// A finished text is passed as ("%s", text), never as the format itself.
int cShowMessageBox(int kind, bool exitAllowed, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
// Starts the dialog thread if needed and gives the dialog this icon (kept by the caller).
void cSetMessageIcon(const platform::IconImage* icon);
// Starts the dialog thread once; true once the dialog is ready, false when it could not be made ready
// within a few seconds (reporters then write to stderr and take the default answer).
bool cStartMessageThread();

// While one lives on a thread, the warnings that thread reports are not shown: each joins the log as it
// would (the log keeps the detail) and is kept here, and the reporter gets Ignore at once. An application
// that tells its user about a failed read in its own words puts one around the reader. Scopes nest; the
// innermost one keeps the warnings. Errors and assertions are shown as always.
class cWarningCapture {
 public:
  cWarningCapture();
  ~cWarningCapture();
  cWarningCapture(const cWarningCapture&) = delete;
  cWarningCapture& operator=(const cWarningCapture&) = delete;
  // The first warning reported in the scope, as logged; empty when there was none.
  const cStr& First() const { return first_; }
  // That warning without the name of the operation that reported it ("cIO::LoadMesh(): "), as a person
  // reads it.
  cStr Reason() const;
  // Called by the reporting functions.
  void Keep(const cStr& text);
  static cWarningCapture* Current();

 private:
  cWarningCapture* outer_ = nullptr;
  cStr first_;
};

// Receives an exit request from the dialog's Exit button; returns the previous handler. Null restores
// the default, which ends the process from the reporting thread.
using cExitRequestHandler = void (*)(int exitCode);
cExitRequestHandler cSetExitRequestHandler(cExitRequestHandler handler);

// Parts of the dialog, shared with its tests.
void cBuildMessageDialogTemplate(cDialogTemplate& t);
// Places the log and the buttons for a client area of width x height pixels.
void cLayoutMessageDialog(platform::DialogControls& controls, int width, int height);
// Enables the buttons that answer a message of the given kind.
void cEnableMessageButtons(platform::DialogControls& controls, int pendingKind);

}  // namespace comms
