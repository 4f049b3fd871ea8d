// The engine's message log: one process-wide log writing text lines to "log.txt" in the directory that is
// current when the process starts (the path is fixed then; later changes of directory do not move it).
//
// The file is emptied at set-up and opened and closed again for every line, so its contents survive a crash
// up to the last complete line. A line holds, in order: the local time "hh:mm:ss | " (not for plain
// messages), the level name padded to 8 columns and " | " (not for plain messages), "File: name Line:%5d | "
// for errors reported with a source position, and the text cut to 255 characters.
//
// Entry points return the formatted text: a per-thread buffer of 2048 bytes that the next entry on the same
// thread overwrites. Lines from several threads are written whole, one after another. The log never fails
// towards its callers: a file that cannot be opened loses the line.
#pragma once
#include <cstdint>

#include "platform/win/Time.h"

enum LogLevel : int32_t {
  LOG_UNKNOWN = 0,
  LOG_ERROR = 1,
  LOG_FATAL = 2,
  LOG_WARNING = 3,
  LOG_MESSAGE = 4,
  LOG_INFO = 5,
};

// The line being built: texts are cut to their field size less one.
struct LogEntry {
  int32_t Level = LOG_MESSAGE;
  char Text[2048] = {};
  bool HasFile = false;
  char File[260] = {};
  int32_t Line = 0;
  bool HasTime = false;
  int32_t Hour = 0, Minute = 0, Second = 0;

  void Reset();
};

class Logger {
 public:
  // Sets the log up: the path becomes the current directory followed by "\log.txt", the file is emptied and
  // the session header is written. Runs from a static initialiser; the first entry made before that (by
  // another static initialiser) sets the log up itself.
  static void Open();
  // Writes the session footer (from the matching static destructor at exit).
  static void Close();
  static bool IsOpen();

  // Plain line: the text alone.
  static const char* Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static const char* Info(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static const char* Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // Writes the line, then hands an error report to the application shell; returns after it.
  static const char* Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // Error line with a source position (only the file's name and extension are printed); the text is not a
  // format. Returns the text as given.
  static const char* ErrorAt(const char* file, int line, const char* text);

  // The log file's path as fixed at set-up (empty before).
  static const char* GetPath();
  // Printed name of a level ("Unknown" for a value outside the table).
  static const char* LevelName(int32_t level);

  // The clock that stamps lines and the session texts; tests put a fixed one in. Null restores the local
  // time. Returns the previous clock.
  using Clock = platform::LocalTime (*)();
  static Clock SetClock(Clock clock);
};
