#include "model/ShowProgress.h"

namespace {
ProgressDisplay g_display = nullptr;
bool g_suppressed = false;
ProgressRecord g_record;
}  // namespace

void ShowProgress(int32_t done, int32_t total, const char* caption) {
  if (g_suppressed || total == 0) return;
  ++g_record.Calls;
  g_record.Done = done;
  g_record.Total = total;
  g_record.Caption = caption ? caption : "";
  if (g_display) g_display(done, total, caption ? caption : "");
}

ProgressDisplay SetProgressDisplay(ProgressDisplay display) {
  ProgressDisplay old = g_display;
  g_display = display;
  return old;
}

void SuppressProgress(bool suppress) { g_suppressed = suppress; }
const ProgressRecord& GetProgressRecord() { return g_record; }
void ResetProgressRecord() { g_record = ProgressRecord(); }
