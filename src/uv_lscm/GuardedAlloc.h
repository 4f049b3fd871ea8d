// Guarded allocator of the conformal unwrapper: every block of the unwrapper's memory carries a caller's
// label, guard words before and after the user area and membership in one list of live blocks, so that
// double frees, overwritten headers and overrun ends are found when the block is freed.
//
// Block layout (one heap allocation): head tag "MEMO", rounded length, next and previous block, label, next
// label, second tag "RYBL", the user area (length a multiple of 8, starting 16-byte aligned), tail tag "OCK!".
// A freed block's three tags read "FREE". Labels are not copied: pass string literals.
//
// The list is guarded by one mutex, so the unwrap worker and the user-interface thread may both allocate.
// Frees are judged against the set of live blocks kept beside the list: an address that is not ours is
// refused without reading memory that is not ours, and a second free of a block is named as such.
// Diagnostics go to the error stream, which is unset (silent) until `GuardedSetErrorStream`.
#pragma once
#include <cstdint>
#include <cstdio>

void* GuardedAlloc(int32_t length, const char* label);
void* GuardedCalloc(int32_t length, const char* label);
// A copy of a block in a new block labelled "dupli_alloc"; null for null or a block of length 0.
void* MEM_dupallocN(const void* block);
// 0 freed; -1 refused (null, not ours, freed before, damaged header); 2 tail overwritten (the block leaves
// the list but its memory is kept).
int16_t GuardedFree(void* block);
// The block's rounded length, 0 for null.
int32_t GuardedLength(const void* block);
// Prints every live block as "%s len: %d %p\n" to the error stream.
void GuardedPrintBlocks();
// Checks the whole list: null when intact, else a message text.
const char* GuardedCheckLast();
// Walks and repairs the list around a damaged block; a label, a message text or null.
const char* GuardedCheckBlock(void* block);
void GuardedSetErrorStream(FILE* stream);

// Live blocks and the user bytes they hold.
int32_t GuardedBlocksInUse();
int32_t GuardedBytesInUse();
