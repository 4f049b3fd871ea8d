/*
 * Records the latest progress call and forwards it to the installed display, with both kept in
 * file globals that no lock guards.
 */
#include "model/ShowProgress.h"

namespace {
ProgressDisplay g_display = nullptr;
ProgressRecord g_record;
}  // namespace

bool ProgressSuppressed = false;

void ShowProgress(int32_t done, int32_t total, const char* caption) {
  if (ProgressSuppressed || total == 0) return;
  ++g_record.Calls;
  g_record.Done = done;
  g_record.Total = total;
  g_record.Caption = caption ? caption : "";
  // The record is filled first, so a display that reads it back sees this call.
  if (g_display) g_display(done, total, caption);
}

ProgressDisplay SetProgressDisplay(ProgressDisplay display) {
  ProgressDisplay old = g_display;
  g_display = display;
  return old;
}

ProgressDisplay GetProgressDisplay() { return g_display; }

void SuppressProgress(bool suppress) { ProgressSuppressed = suppress; }
const ProgressRecord& GetProgressRecord() { return g_record; }
void ResetProgressRecord() { g_record = ProgressRecord(); }
