// Work over every face spread on the machine's cores.
//
// `ForFaceChunks` (count, chunk, work, onChunk) runs work(begin, end) over 0 .. count - 1 in chunks of
// `chunk` faces, taken in turn by the calling thread and up to one helper thread per further core. It
// returns when every chunk is done. onChunk(begin) runs on the calling thread only, before each chunk that
// thread takes (progress display belongs to the user-interface thread).
//
// Assumed: the work of one face writes only that face's own records and buffers and reads nothing another
// chunk writes, so the result is the same whichever thread does a chunk and in whatever order; memory may be
// allocated freely inside the work. A model of a single chunk runs on the calling thread alone. Helper
// threads take the calling thread's floating-point environment first.
//
// The threads taking part, the calling one included, are at most platform::GetProcessorCount (tests set it
// to 1 for the one-thread reference a spread run must equal) and at most 16.
#pragma once
#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/win/Thread.h"

template <class Work, class OnChunk>
void ForFaceChunks(int32_t count, int32_t chunk, Work&& work, OnChunk&& onChunk) {
  if (count <= 0) return;
  chunk = std::max<int32_t>(chunk, 1);
  const int32_t chunks = (count - 1) / chunk + 1;
  const int32_t cores = std::clamp(platform::GetProcessorCount(), 1, 16);
  const int32_t helpers = std::min<int32_t>(cores - 1, chunks - 1);
  std::atomic<int32_t> next{0};
  // Helpers compute under the caller's floating-point environment (rounding, denormals), as the caller would.
  std::fenv_t env;
  std::fegetenv(&env);
  auto take = [&](bool caller) {
    if (!caller) std::fesetenv(&env);
    for (int32_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
      const int32_t begin = k * chunk;
      if (caller) onChunk(begin);
      work(begin, std::min(count, begin + chunk));
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(size_t(std::max(helpers, 0)));
  for (int32_t i = 0; i < helpers; ++i) threads.emplace_back(take, false);
  take(true);
  for (std::thread& t : threads) t.join();
}
