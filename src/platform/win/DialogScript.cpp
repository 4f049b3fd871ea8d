/*
 * Keeps a first-in, first-out queue of prepared dialog answers, so that dialogs can be answered
 * without a user. The queue is filled from a text file with one answer per line, or directly by a
 * caller, and either way replaces what was queued before. Taking an answer removes it from the
 * front, and matching then turns its text into a button index. The queue is shared state under one
 * mutex, which is not held while a log line is written.
 */
#include "platform/win/DialogScript.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>

namespace platform {

namespace {

constexpr size_t kMaxLine = 4096;

std::mutex g_mutex;
std::deque<ScriptedAnswer> g_answers;
void (*g_log)(const char*) = nullptr;

void Log(const std::string& line) {
  if (g_log)
    g_log(line.c_str());
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A button label as compared: without the '&' of its access key, in lower case.
std::string Plain(const std::string& label) {
  std::string out;
  for (char c : label)
    if (c != '&') out += c;
  return Lower(out);
}

}  // namespace

// An empty result has two meanings: a blank line leaves `error` untouched, while a refused line
// fills it. LoadDialogAnswers relies on this to skip blank lines silently and log the others.
std::optional<ScriptedAnswer> ParseAnswerLine(const std::string& raw, std::string* error) {
  std::string line = raw;
  // The file is opened in binary mode, so a CRLF line still ends in '\r' here.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return std::nullopt;
  if (line.size() > kMaxLine) {
    if (error) *error = "longer than 4096 bytes";
    return std::nullopt;
  }
  // The cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative and being
  // refused where char is signed. A tab (0x09) is refused.
  for (char c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      if (error) *error = "holds a control character";
      return std::nullopt;
    }
  ScriptedAnswer a;
  a.cancel = Lower(line) == "cancel";
  a.text = line;
  return a;
}

bool LoadDialogAnswers(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log("Dialog answers: cannot read \"" + path + "\"; dialogs show as usual");
    return false;
  }
  std::deque<ScriptedAnswer> answers;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string error;
    if (auto a = ParseAnswerLine(line, &error))
      answers.push_back(*a);
    else if (!error.empty())
      Log("Dialog answers: line " + std::to_string(number) + " skipped: " + error);
  }
  if (in.bad()) {
    Log("Dialog answers: reading \"" + path + "\" failed; dialogs show as usual");
    return false;
  }
  Log("Dialog answers: " + std::to_string(answers.size()) + " read from \"" + path + "\"");
  // Reached only after the whole file was read, so a failed load leaves the earlier queue in
  // place.
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers = std::move(answers);
  return true;
}

void LoadDialogAnswersFromEnvironment() {
  const char* path = std::getenv(kDialogAnswersVariable);
  if (path && *path) LoadDialogAnswers(path);
}

void SetDialogAnswers(std::vector<ScriptedAnswer> answers) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers.assign(answers.begin(), answers.end());
}

bool ScriptedAnswerWaiting() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return !g_answers.empty();
}

std::optional<ScriptedAnswer> TakeScriptedAnswer(const std::string& kind, const std::string& details) {
  ScriptedAnswer a;
  {
    // The inner scope releases the mutex before Log, whose callback may then use the queue without
    // deadlocking.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_answers.empty()) return std::nullopt;
    a = std::move(g_answers.front());
    g_answers.pop_front();
  }
  Log("Dialog answered: " + kind + (details.empty() ? "" : " " + details) + " -> " +
      (a.cancel ? std::string("cancel") : "\"" + a.text + "\""));
  return a;
}

// Returns the index of the first equal label, or -1. With labels "&Yes" and "&No", the answer "no"
// gives 1.
int MatchAnswerButton(const ScriptedAnswer& answer, const std::vector<std::string>& labels) {
  const std::string wanted = answer.cancel ? "cancel" : Plain(answer.text);
  for (size_t i = 0; i < labels.size(); ++i)
    if (Plain(labels[i]) == wanted) return int(i);
  std::string shown;
  for (const std::string& l : labels) shown += (shown.empty() ? "" : ", ") + l;
  Log("Dialog answers: \"" + answer.text + "\" names no button of [" + shown + "]");
  return -1;
}

void LogDialogScript(const std::string& line) { Log(line); }

void SetDialogScriptLog(void (*log)(const char* line)) { g_log = log; }

}  // namespace platform
