/*
 * Turns each log call into one line of text appended to the log file. The formatting calls print
 * into a buffer of the calling thread, then take the one lock, fill the shared entry and have it
 * assembled and written by Append. The first entry opens the log if nothing has done so yet, and
 * the session header and footer travel the same path as ordinary messages. Error additionally
 * raises a report and acts on its verdict, while a static object at the end opens and closes the
 * session.
 */
#include "engine_base/kLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "app_base/ErrorReport.h"
#include "engine_base/FilePath.h"
#include "platform/win/Debugger.h"
#include "platform/win/File.h"

namespace {

constexpr size_t kFormatSize = 2048;
// Characters of an entry's text that reach the file.
constexpr int kPrintedText = 255;
// The line of the log's own source that error reports name.
constexpr int32_t kReportLine = 254;

const char kAsterisks[] = "**********************************************************************************";
static_assert(sizeof kAsterisks - 1 == 82);

// Shared by all threads and guarded by the mutex. It is recursive because calls nest: an entry
// that holds the lock may open the log, and Open locks again and writes its header through Write.
struct LogState {
  std::recursive_mutex mutex;
  std::string path;
  bool open = false;
  LogEntry entry;
  Logger::Clock clock = &platform::GetLocalTime;
  // The log's own "ask no more" flag for error reports.
  bool askNoMore = false;
};

// Never destroyed: static destructors of other units may still log after this unit's statics are gone.
LogState& State() {
  static LogState* s = new LogState;
  return *s;
}

thread_local char t_format[kFormatSize];

const char* FormatInto(const char* format, va_list args) {
  if (!format) {
    t_format[0] = 0;
    return t_format;
  }
  int n = std::vsnprintf(t_format, kFormatSize, format, args);
  // A negative result is a formatting failure, so the text becomes empty. A result of 2048 or more
  // only means the text was cut to 2047 characters, which is kept.
  if (n < 0) t_format[0] = 0;
  return t_format;
}

// The local time in asctime form without the year ("Wed Jun  5 07:08:09").
std::string SessionTimeText(const platform::LocalTime& t) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* day = t.weekday >= 0 && t.weekday < 7 ? kDays[t.weekday] : "???";
  const char* month = t.month >= 1 && t.month <= 12 ? kMonths[t.month - 1] : "???";
  char text[64];
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", day, month, t.day, t.hour, t.minute,
                t.second, t.year);
  // The first 19 characters end with the seconds: 3 + 1 + 3 for the names, 3 for the day, 1 + 8
  // for the time. The year and line break fall away.
  return std::string(text).substr(0, 19);
}

void StampTime(LogState& s) {
  platform::LocalTime t = s.clock();
  s.entry.HasTime = true;
  s.entry.Hour = t.hour;
  s.entry.Minute = t.minute;
  s.entry.Second = t.second;
}

void Append(LogState& s) {
  HANDLE h = platform::OpenFileForWrite(s.path.c_str(), /*truncate=*/false);
  if (h == INVALID_HANDLE_VALUE) return;
  const LogEntry& e = s.entry;
  std::string line;
  // Large enough for the longest part: a 259-character file name plus labels and number stays
  // below 300.
  char part[400];
  if (e.HasTime) {
    std::snprintf(part, sizeof part, "%02d:%02d:%02d | ", e.Hour, e.Minute, e.Second);
    line += part;
  }
  if (e.Level != LOG_MESSAGE) {
    // Padding keeps the columns aligned: "Error" is followed by three spaces before " | ".
    std::snprintf(part, sizeof part, "%-8s | ", Logger::LevelName(e.Level));
    line += part;
  }
  if (e.HasFile) {
    std::snprintf(part, sizeof part, "File: %s Line:%5d | ", e.File, e.Line);
    line += part;
  }
  line.append(e.Text, std::min<size_t>(std::char_traits<char>::length(e.Text), kPrintedText));
  line += '\n';
  DWORD written = 0;
  // The line goes out in a single call; its result is not checked, so a failed write is silent.
  platform::WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written);
  platform::CloseHandle(h);
}

void EnsureOpen(LogState& s) {
  if (!s.open) Logger::Open();
}

// One entry: reset, level and text, the time unless it is a plain message, then the line.
void Write(LogState& s, int32_t level, const char* text) {
  // Must come before the reset: opening writes header lines through this same entry and would
  // overwrite a half-filled one.
  EnsureOpen(s);
  s.entry.Reset();
  s.entry.Level = level;
  CopyTextBounded(s.entry.Text, text, sizeof s.entry.Text);
  if (level != LOG_MESSAGE) StampTime(s);
  Append(s);
}

// The session header and footer lines are plain messages.
void WriteMessage(LogState& s, const char* text) { Write(s, LOG_MESSAGE, text); }

// Formats one entry and writes it as a line of the given level; returns the formatted text.
const char* FormatAndWrite(int32_t level, const char* format, va_list args) {
  const char* text = FormatInto(format, args);
  LogState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Write(s, level, text);
  return text;
}

}  // namespace

void LogEntry::Reset() {
  Level = LOG_MESSAGE;
  Text[0] = 0;
  HasFile = false;
  File[0] = 0;
  Line = 0;
  HasTime = false;
  Hour = Minute = Second = 0;
}

void Logger::Open() {
  LogState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.entry.Reset();
  // When the current directory cannot be read (it was removed), a relative name is the safe fallback.
  std::string cwd = platform::GetCurrentDirectory();
  s.path = cwd.empty() ? std::string("log.txt") : cwd + "\\log.txt";
  // Set before the header is written, since each header line passes through EnsureOpen, which
  // would otherwise call Open again without end.
  s.open = true;
  HANDLE h = platform::OpenFileForWrite(s.path.c_str(), /*truncate=*/true);
  if (h != INVALID_HANDLE_VALUE) platform::CloseHandle(h);
  std::string start = "*    Logger session start: " + SessionTimeText(s.clock());
  WriteMessage(s, kAsterisks);
  WriteMessage(s, start.c_str());
  WriteMessage(s, kAsterisks);
  WriteMessage(s, "");
}

// The open flag stays set, so an entry logged after the footer is still appended instead of
// emptying the file through a new Open.
void Logger::Close() {
  LogState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  std::string end = "*    Logger session end: " + SessionTimeText(s.clock());
  WriteMessage(s, "");
  WriteMessage(s, kAsterisks);
  WriteMessage(s, end.c_str());
  WriteMessage(s, kAsterisks);
}

bool Logger::IsOpen() {
  LogState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.open;
}

const char* Logger::Message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = FormatAndWrite(LOG_MESSAGE, format, args);
  va_end(args);
  return text;
}

const char* Logger::Info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = FormatAndWrite(LOG_INFO, format, args);
  va_end(args);
  return text;
}

const char* Logger::Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = FormatAndWrite(LOG_WARNING, format, args);
  va_end(args);
  return text;
}

const char* Logger::Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = FormatInto(format, args);
  va_end(args);
  LogState& s = State();
  int32_t verdict;
  {
    // The lock is held until the report returns, so other threads' entries wait. The verdict is
    // acted on after release, so a debugger break does not hold up their logging.
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    Write(s, LOG_ERROR, text);
    ErrorReport report;
    report.Set(text, text, __FILE__, kReportLine);
    verdict = ShowErrorReport(report, &s.askNoMore);
  }
  if (verdict == VerdictEnd) std::exit(1);
  if (verdict == VerdictDebug) platform::BreakIntoDebugger();
  return text;
}

const char* Logger::ErrorAt(const char* file, int line, const char* text) {
  LogState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  EnsureOpen(s);
  s.entry.Reset();
  s.entry.Level = LOG_ERROR;
  CopyTextBounded(s.entry.Text, text, sizeof s.entry.Text);
  PathParts parts = SplitPath(file);
  CopyTextBounded(s.entry.File, (parts.name + parts.ext).c_str(), sizeof s.entry.File);
  s.entry.HasFile = true;
  s.entry.Line = line;
  StampTime(s);
  Append(s);
  return text;
}

const char* Logger::GetPath() {
  LogState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  // The pointer refers to the shared string, so a later Open may invalidate it.
  return s.path.c_str();
}

const char* Logger::LevelName(int32_t level) {
  // Indexed by level value, so the order must match LogLevel.
  static const char* const kNames[] = {"Unknown", "Error", "Fatal", "Warning", "Message", "Info"};
  return level >= 0 && level < 6 ? kNames[level] : kNames[0];
}

Logger::Clock Logger::SetClock(Clock clock) {
  LogState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Clock previous = s.clock;
  s.clock = clock ? clock : &platform::GetLocalTime;
  return previous;
}

namespace {

// Opens the log before the application's main function and closes the session at exit.
struct LogSession {
  LogSession() {
    // An earlier static initialiser may already have logged; opening again would empty the file
    // and lose those lines.
    if (!Logger::IsOpen()) Logger::Open();
  }
  ~LogSession() { Logger::Close(); }
} g_logSession;

}  // namespace
