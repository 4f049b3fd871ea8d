// The record of the unwrap preview's worker: which cluster it flattens and two flags shared between the
// user-interface thread and the worker. `Keep` is cleared by every read or write of a marks record, so that a
// result still being computed is thrown away instead of stored over marks that have changed.
#pragma once
#include <atomic>
#include <cstdint>

struct UnwrapJob {
  std::atomic<int32_t> Cluster{0};   // 1-based id of the cluster being flattened
  std::atomic<bool> Busy{false};     // a worker runs
  std::atomic<bool> Keep{true};      // its result is wanted
};
