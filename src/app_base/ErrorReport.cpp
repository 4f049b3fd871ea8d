/*
 * Fills fixed-size error records by bounded copying and keeps the latest in one static record,
 * which GetLastErrorReport returns by reference, so what a caller sees through it changes with the
 * next recorded report.
 */
#include "app_base/ErrorReport.h"

#include <cstring>

namespace {
ErrorReport g_lastReport;
bool g_reportInProgress = false;
}  // namespace

void CopyTextBounded(char* field, const char* text, int32_t size) {
  if (size <= 0) return;
  if (!text) {
    field[0] = 0;
    return;
  }
  size_t n = std::strlen(text);
  // One byte is kept for the terminator: 100 characters into a field of 64 copy 63, and the zero
  // goes to field[63].
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(field, text, n);
  field[n] = 0;
}

void ErrorReport::Set(const char* expression, const char* message, const char* file, int32_t line) {
  CopyTextBounded(Expression, expression, sizeof Expression);
  CopyTextBounded(Message, message, sizeof Message);
  CopyTextBounded(SourceFile, file, sizeof SourceFile);
  Line = line;
}

void ErrorReport::Clear() {
  SourceFile[0] = Expression[0] = Message[0] = 0;
  Line = 0;
}

int32_t ShowErrorReport(const ErrorReport& report, bool* askNoMore) {
  if (g_reportInProgress) return VerdictContinue;  // a report raised while one is being handled
  // Stored before the flag is looked at, so a muted place still updates the last report.
  g_lastReport = report;
  if (askNoMore && *askNoMore) return VerdictIgnore;
  g_reportInProgress = true;
  if (askNoMore) *askNoMore = true;
  g_reportInProgress = false;
  return VerdictIgnore;
}

const ErrorReport& GetLastErrorReport() { return g_lastReport; }
