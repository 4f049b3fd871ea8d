// The error-report record of the crash and assertion reporting. The engine log's error entry describes each
// error in one and hands it to ShowErrorReport, whose verdict says whether the caller goes on (0 or 3),
// ends the process (1) or breaks into the debugger (2). This handler shows nothing: it keeps the report as
// the last one and always lets the caller go on.
#pragma once
#include <cstdint>

struct ErrorReport {
  char SourceFile[260];
  int32_t Line;
  char Expression[64];
  char Message[128];

  ErrorReport() { Clear(); }
  // Copies each text into its field, cut to the field size less one; a null text stores an empty one.
  void Set(const char* expression, const char* message, const char* file, int32_t line);
  void Clear();
};

// Copies `text` into a field of `size` bytes, cut to size - 1 characters and always terminated.
void CopyTextBounded(char* field, const char* text, int32_t size);

enum ErrorVerdict : int32_t { VerdictContinue = 0, VerdictEnd = 1, VerdictDebug = 2, VerdictIgnore = 3 };

// Records `report` as the last one and answers the verdict. `askNoMore` is the reporting place's own flag:
// it is set by the first report, and later reports from that place are only recorded.
int32_t ShowErrorReport(const ErrorReport& report, bool* askNoMore);

// The last report handed to ShowErrorReport (empty until the first).
const ErrorReport& GetLastErrorReport();
