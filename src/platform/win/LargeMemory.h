// Large buffers (images of tens of megabytes) that their user fills itself.
//
// The first write to a fresh page is costly on the machines this runs on (about 9 ms per megabyte with
// ordinary pages), so these buffers are not cleared here and are asked for in large pages where the system
// offers them: the first fill then costs a fraction. AllocateLargeBuffer answers null when there is no
// memory (or for 0 bytes); its content is unspecified. FreeLargeBuffer takes the same size back.
#pragma once
#include <cstddef>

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

}  // namespace platform
