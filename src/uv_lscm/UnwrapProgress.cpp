/*
 * Keeps one process-wide display callback in an atomic pointer and calls it synchronously on the
 * reporting thread.
 */
#include "uv_lscm/UnwrapProgress.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<UnwrapProgressDisplay> installed{nullptr};
}

void SetUnwrapProgressDisplay(UnwrapProgressDisplay display) { installed.store(display); }
UnwrapProgressDisplay GetUnwrapProgressDisplay() { return installed.load(); }

void ShowUnwrapProgress(int32_t done, int32_t total, int32_t clusters) {
  // Loaded once, so a concurrent reset to null cannot fall between the test and the call.
  UnwrapProgressDisplay display = installed.load();
  if (!display) return;
  // Stack storage: the caption pointer is valid only during the display call.
  char caption[96];
  std::snprintf(caption, sizeof caption, "#LSCM clustering and unwrapping (%d clusters)", clusters);
  display(caption, done, total);
}
