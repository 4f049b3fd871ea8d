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
