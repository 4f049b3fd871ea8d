// The fill's work spread over the processors (see FillWorkers.h).
#include "tools/fill/FillWorkers.h"

#include <algorithm>

#include "platform/win/Thread.h"

namespace {

// The work of a run is a few frames deep (a texel function and a pattern evaluation).
constexpr uint32_t kWorkerStack = 512 * 1024;

struct Run {
  const std::function<void(int32_t, int32_t, int32_t)>* Work;
  int32_t Index, Begin, End;
};

DWORD RunStart(void* argument) {
  const Run& r = *static_cast<const Run*>(argument);
  (*r.Work)(r.Index, r.Begin, r.End);
  return 0;
}

}  // namespace

int32_t FillWorkRuns(int32_t n, int32_t leastPerRun) {
  const int32_t processors = std::clamp(platform::GetProcessorCount(), 1, kMostFillWorkers);
  const int32_t worth = leastPerRun > 0 ? n / leastPerRun : n;
  return std::max(1, std::min(processors, worth));
}

void RunFillWork(int32_t n, int32_t leastPerRun, const std::function<void(int32_t, int32_t, int32_t)>& work) {
  if (n <= 0) return;
  const int32_t runs = FillWorkRuns(n, leastPerRun);
  Run r[kMostFillWorkers];
  for (int32_t i = 0; i < runs; ++i)
    r[i] = Run{&work, i, int32_t(int64_t(n) * i / runs), int32_t(int64_t(n) * (i + 1) / runs)};
  platform::ThreadHandle threads[kMostFillWorkers] = {};
  for (int32_t i = 1; i < runs; ++i) threads[i] = platform::CreateThread(kWorkerStack, RunStart, &r[i]);
  RunStart(&r[0]);
  for (int32_t i = 1; i < runs; ++i) {
    if (threads[i])
      platform::WaitForThread(threads[i]);
    else
      RunStart(&r[i]);
  }
}
