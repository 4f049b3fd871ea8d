// Work over every face spread on the machine's cores.
//
// `ForFaceChunks` (count, chunk, work, onChunk) runs work(begin, end) over 0 .. count - 1 in chunks of
// `chunk` faces, taken in turn by the calling thread and the worker pool's threads (platform::ParallelFor).
// It returns when every chunk is done. onChunk(begin) runs on the calling thread only, before each chunk
// that thread takes (progress display belongs to the user-interface thread).
//
// Assumed: the work of one face writes only that face's own records and buffers and reads nothing another
// chunk writes, so the result is the same whichever thread does a chunk and in whatever order; memory may be
// allocated freely inside the work. A model of a single chunk runs on the calling thread alone.
//
// The threads taking part, the calling one included, are at most platform::GetProcessorCount (tests set it
// to 1 for the one-thread reference a spread run must equal) and at most 16.
#pragma once
#include <cstdint>

#include "platform/ParallelFor.h"

template <class Work, class OnChunk>
void ForFaceChunks(int32_t count, int32_t chunk, Work&& work, OnChunk&& onChunk) {
  platform::ParallelFor(count, chunk, platform::ParallelWorkerCount(count, 1, 16),
                        [&](int32_t worker, int32_t begin, int32_t end) {
                          if (worker == 0) onChunk(begin);
                          work(begin, end);
                        });
}
