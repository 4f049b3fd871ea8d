// The counting heap: every allocation of the program goes through CountingNew and CountingDelete (the global
// allocation operators forward to them). They keep the number of live blocks, which the crash report and the
// statistics line show as "pointers".
#pragma once
#include <cstddef>
#include <cstdint>

// Allocates `size` bytes from the C heap and counts one live block; null when the heap is exhausted.
void* CountingNew(size_t size);
// Releases a block from CountingNew; null does nothing.
void CountingDelete(void* block);

// Number of live blocks (allocations minus releases of non-null blocks). Updated atomically: worker threads
// of baking and unwrapping allocate too.
int32_t GetLiveAllocationCount();
// Bytes held by guarded blocks; only the guard-word mode changes it.
int32_t GetAllocatedBytes();

// ---------------------------------------------------------------------------------------------------------
// Guard-word mode. Built with MORVANE_GUARDED_HEAP, CountingNew and CountingDelete take this path; the
// functions are always there so that tests and debugging sessions can call them directly.
//
// A guarded block holds, in this order: the guard word 0xFFAACCDD, the requested size (32 bits), the caller's
// bytes, the trailer word 0xFEDADAEF. The caller's bytes keep the alignment of an ordinary allocation (the
// two header words sit right before them, padding before the header). A released block gets the freed value
// 0xAABBCCDD in its guard word. Broken guard or trailer words go to the assertion report.

constexpr uint32_t kGuardWord = 0xFFAACCDD;
constexpr uint32_t kTrailerWord = 0xFEDADAEF;
constexpr uint32_t kFreedGuardWord = 0xAABBCCDD;
constexpr uint32_t kMovedGuardWord = 0xABCDEF01;

// Writes the leak report first when one was requested, counts the block, allocates it with guard, size and
// trailer, tracks it and adds size + 12 to the allocated bytes. Null when the heap is exhausted or the size
// does not fit the 32-bit size word (nothing is counted then).
void* GuardedNew(size_t size);
// Releases a guarded block (null does nothing): see ReleaseGuardedBlock, then frees it.
void GuardedDelete(void* block);
// The checking half of GuardedDelete: checks the guard word ("p[-2]==0xFFAACCDD"); a block whose guard is not
// intact (released before, or never guarded) is reported and left alone, and the result is null. Otherwise
// counts the block down, subtracts size + 12, checks the trailer (reported when overwritten), writes the freed
// value over the guard word, records the release in the tracking table and returns the underlying block for
// the caller to free.
void* ReleaseGuardedBlock(void* block);

// Tracking table: the first 20 guarded allocations with their call stacks. It never wraps: once 20 entries
// are filled nothing more is tracked and releases are no longer recorded.
constexpr int kTrackedAllocations = 20;
constexpr int kTrackedStackDepth = 20;
struct TrackedAllocation {
  void* Address;  // null once released
  int32_t Size;   // negated once released
  void* Stack[kTrackedStackDepth];
};
void TrackAllocation(void* address, int32_t size);
void UntrackAllocation(void* address);
// Entries filled so far, and one entry (a copy).
int32_t GetTrackedCount();
TrackedAllocation GetTrackedAllocation(int32_t index);
// Empties the table (for a fresh measurement).
void ResetAllocationTracking();

// Replaces "leaks.txt" in the current directory with the blocks of the table still live: for each,
// "-----------\n%d bytes\n" and one line per stored return address. Allocations made while the report is
// written are not tracked.
void WriteLeaksReport();
// Asks the next guarded allocation to write the leak report first.
void RequestLeaksReport();

// Resizable block with one guard word 0xFFAACCDD right before the caller's bytes. Null gives a new block;
// otherwise checks the guard ("p[-1]==0xFFAACCDD"), marks it moved (0xABCDEF01) and resizes. A block whose
// guard is not intact is reported and left alone (null result); when the heap is exhausted the old block
// stays valid and the result is null. A new block counts as one live block.
void* CheckedRealloc(void* block, size_t size);
// Releases a block from CheckedRealloc (null does nothing; a block with a broken guard is reported and kept).
void CheckedFree(void* block);
