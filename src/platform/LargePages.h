// Large pages for the heap.
//
// Memory new to the process costs far more on some machines than memory touched before: the first touch of
// every 4 KB page traps to the system (tens of microseconds a page where a virtual machine's host backs the
// page only then), and every page the program walks needs a translation entry of its own. Where the system
// gives 2 MB pages on request (transparent huge pages in the "madvise" mode, the usual default), the C
// library's heap asks for them when its "glibc.malloc.hugetlb" tunable is 1, and the library reads its
// tunables only as a process starts. RestartWithLargePages therefore starts the program again in place (the
// same process, arguments and environment, plus that tunable); it does nothing when the tunable is set
// already (either way: "=0" keeps the small pages), when the system offers no such pages or gives them to
// every process anyway ("always"), and returns when the restart fails.
//
// MORVANE_START_WITH_LARGE_PAGES(), at file scope in an executable's main source, restarts before the
// program's static objects are made (a log opened by one would otherwise record a session that never ends).
#pragma once
#include <string>

namespace platform {

// The GLIBC_TUNABLES value to restart with, given the system's huge-page mode (the text of
// /sys/kernel/mm/transparent_hugepage/enabled, null when there is none) and the current value (null when
// unset); empty when no restart is wanted.
std::string LargePageTunables(const char* hugePageMode, const char* tunables);

void RestartWithLargePages(char** argv);

}  // namespace platform

// The C library calls an executable's constructors with the program's arguments; priority 101 runs before
// every static object without one.
#define MORVANE_START_WITH_LARGE_PAGES()                                                               \
  __attribute__((constructor(101))) static void MorvaneStartWithLargePages(int, char** argv, char**) { \
    platform::RestartWithLargePages(argv);                                                             \
  }
