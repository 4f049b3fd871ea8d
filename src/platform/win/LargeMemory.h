// Large pages: for large buffers (images of tens of megabytes) that their user fills itself, for large heap
// blocks, and for the whole heap from a program's start.
//
// The first write to a fresh page is costly on the machines this runs on (about 9 ms per megabyte with
// ordinary pages), so these buffers are not cleared here and are asked for in large pages where the system
// offers them: the first fill then costs a fraction. AllocateLargeBuffer answers null when there is no
// memory (or for 0 bytes); its content is unspecified. FreeLargeBuffer takes the same size back.
#pragma once
#include <cstddef>
#include <string>

namespace platform {

void* AllocateLargeBuffer(size_t bytes);
void FreeLargeBuffer(void* buffer, size_t bytes);

// The smallest block that gets the advice below: smaller blocks would mostly pay for a large page they
// only partly use.
constexpr size_t kLargePageAdviceBytes = size_t(4) << 20;
// Asks for large pages under the whole large pages that lie inside a block of `bytes` bytes the caller
// already holds (a heap block); nothing for a block under kLargePageAdviceBytes. Advice only: the block's
// content and its use stay the same, a fresh page is only cheaper to touch the first time.
void AdviseLargePages(void* block, size_t bytes);

// Gives the system back the pages of freed heap memory that no block holds any longer, in every thread's
// heap (the heap keeps them otherwise, and they count in the process's memory until it reuses them). For
// the end of a phase that freed large temporaries the next phase will not need again; the heap's blocks
// and their contents stay as they are.
void ReturnFreeHeapPages();

// Puts in order the freed blocks the parallel workers' heaps hold, on the workers themselves: after a phase
// frees hundreds of thousands of small blocks the workers made (a held stroke's backups, freed as its undo
// record is written), the C library leaves them loose in each worker's heap and sorts and merges them at that
// worker's next larger request, which is then the next stroke's first frame (tens of milliseconds at a
// million triangles). A few larger requests made and given back at once here do that work at the end of the
// phase instead. Contents and sizes of every block stay as they are; nothing is given back to the system.
void SettleWorkerHeaps();

// The whole heap in large pages. The advice above reaches blocks of kLargePageAdviceBytes and more; a held
// stroke or an open also makes thousands of small blocks (slots, lists, per-face arrays), and every fresh
// 4 KB page of those traps to the system on its first touch (tens of microseconds a page where a virtual
// machine's host backs the page only then), besides needing a translation entry of its own. Where the system
// gives large pages on request (transparent huge pages in the "madvise" mode, the usual default), the C
// library's heap asks for them for all its memory when its "glibc.malloc.hugetlb" tunable is 1, and the
// library reads its tunables only as a process starts. RestartWithLargePages therefore starts the program
// again in place (the same process, arguments and environment, plus that tunable); it does nothing when the
// tunable is set already (either way: "=0" keeps the small pages), when the system offers no such pages or
// gives them to every process anyway ("always"), and returns when the restart fails.
//
// MORVANE_START_WITH_LARGE_PAGES(), at file scope in an executable's main source, restarts before the
// program's static objects are made (a log opened by one would otherwise record a session that never ends).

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
