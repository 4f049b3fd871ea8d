// Shared by the fuzz targets: a reader of outside data must never trip an assertion report, so a report
// ends the run (the fuzzer keeps the input that caused it); message boxes never wait for a person.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "platform/win/Assert.h"

namespace fuzz_support {

inline platform::AssertAnswer AbortOnReport(const char* expression, const char* file, int line) {
  std::fprintf(stderr, "assertion report: %s (%s:%d)\n", expression, file, line);
  std::abort();
}

inline void Setup() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  platform::SetAssertHandler(&AbortOnReport);
}

// Ends the run when an invariant of the reader does not hold.
inline void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace fuzz_support
