// The fill's work spread over the processors: a range of [0, n) items cut into equal runs, one run per
// thread, the calling thread taking the first. Each run's work must touch only what its own items own, so
// the result is the same as one thread walking [0, n) in order.
//
// In: the item count, the least worth a thread of its own, the work per run. The thread count is the
// processors the process may use (platform::GetProcessorCount), at most kMostFillWorkers, and never more than
// n / least. A thread that cannot be started has its run done on the calling thread. Returns when every run
// is done. Called from the user-interface thread; the work itself must not show anything.
#pragma once
#include <cstdint>
#include <functional>

constexpr int32_t kMostFillWorkers = 8;

// The number of runs RunFillWork would use for n items (1: the calling thread alone).
int32_t FillWorkRuns(int32_t n, int32_t leastPerRun);

// work(run, begin, end) for each run; run 0 is done on the calling thread.
void RunFillWork(int32_t n, int32_t leastPerRun, const std::function<void(int32_t, int32_t, int32_t)>& work);
