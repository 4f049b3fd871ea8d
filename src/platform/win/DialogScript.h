// Answers for the program's dialogs read from a file, for runs driven from outside (the end-to-end tests):
// when the environment variable MORVANE_DIALOG_ANSWERS names a file at start, each of its lines answers
// one dialog, in order. A file dialog takes its line as the path chosen, or "cancel"; a modal dialog or
// message box takes it as the label of the button to press ("cancel" also presses the dialog's cancel).
// Lines are data only: a path is taken as written (nothing in it is expanded or run). Each answered dialog
// is logged with its kind, filters and start folder. When the file is missing or unreadable that is logged
// and the dialogs show as they normally do; they also do once the lines run out.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform {

constexpr const char* kDialogAnswersVariable = "MORVANE_DIALOG_ANSWERS";

struct ScriptedAnswer {
  bool cancel = false;  // the line is "cancel" (any case)
  std::string text;     // the path or button label, as written
};

// One line of the file (a trailing '\r' is dropped): empty when it answers nothing (an empty line, or one
// holding a control character or longer than 4096 bytes; `error` then says why for the latter two).
std::optional<ScriptedAnswer> ParseAnswerLine(const std::string& line, std::string* error = nullptr);

// Replaces the waiting answers with the file's lines; false (logged) when it cannot be read.
bool LoadDialogAnswers(const std::string& path);
// Reads the file named by MORVANE_DIALOG_ANSWERS, if set; meant to run once at start.
void LoadDialogAnswersFromEnvironment();
// Replaces the waiting answers (tests in-process).
void SetDialogAnswers(std::vector<ScriptedAnswer> answers);
bool ScriptedAnswerWaiting();
// The next answer for a dialog, logged as "Dialog answered: <kind> <details> -> <answer>"; empty when
// none is waiting.
std::optional<ScriptedAnswer> TakeScriptedAnswer(const std::string& kind, const std::string& details);

// The index of the button whose label matches the answer (case and '&' ignored), or of the one labelled
// "Cancel" for "cancel"; -1 when none matches (that is logged).
int MatchAnswerButton(const ScriptedAnswer& answer, const std::vector<std::string>& labels);

// Writes a line where the answers are logged.
void LogDialogScript(const std::string& line);
// Where the log lines go (the program's log); stderr while none is set.
void SetDialogScriptLog(void (*log)(const char* line));

}  // namespace platform
