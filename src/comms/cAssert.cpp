#include "comms/cAssert.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "comms/cMessage.h"

namespace comms {

namespace {

// The text after the last '\' or '/' (the whole text when there is none).
const char* AfterLastSeparator(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

// The running program's path, at most 260 characters; empty when it cannot be told.
std::string ProgramPath() {
  std::error_code error;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error) return {};
  if (path.size() > 260) path.resize(260);
  return path;
}

int Show(int kind, bool exitAllowed, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int answer = cShowMessageBox(kind, exitAllowed, format, args);
  va_end(args);
  return answer;
}

}  // namespace

bool cAssertFailed(const char* expression, const char* message, const char* sourceFile, int line, bool* ignoreAlways) {
  const std::string program = ProgramPath();
  char report[1024];
  std::snprintf(report, sizeof report,
                "--------------------------------------------------\r\nAssertion failed!\r\n\r\nProgram: %s\r\n"
                "File: %s\r\nLine: %d\r\n\r\nExpression: %s\r\nMessage: %s\r\n\r\n",
                AfterLastSeparator(program.c_str()), sourceFile ? AfterLastSeparator(sourceFile) : "", line,
                expression ? expression : "", message ? message : "");
  // The finished text goes through "%s": a '%' in a path or expression is not a format.
  const int answer = Show(kMessageAssert, true, "%s", report);
  if (answer == kMessageIgnore) return false;
  if (answer == kMessageIgnoreAlways) {
    if (ignoreAlways) *ignoreAlways = true;
    return false;
  }
  if (answer == kMessageExit) return false;
  return true;
}

}  // namespace comms
