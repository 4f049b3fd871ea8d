// Work over an index range spread on the machine's cores: one pool of worker threads kept for the whole
// process, chunks of the range handed out from one shared counter.
//
// ParallelFor(count, chunk, workers, work) calls work(worker, begin, end) for the chunks [0, chunk),
// [chunk, 2 chunk), ... of [0, count) (the last one shorter) and returns when every chunk is done. Each
// chunk is done exactly once, by one of `workers` threads: worker 0 is the calling thread, 1 .. workers - 1
// are pool threads. A worker takes the next chunk when it is done with its last, so the chunks a worker gets
// depend on timing: the work of one item must write only what that item owns (and per-thread scratch
// indexed by `worker`, which is below `workers`), so the result is the same for any split and any count.
//
// ParallelTask does the same with the calling thread taking no part: Start hands the chunks to pool threads
// (workers 0 .. workers - 1) and returns at once; Done answers whether all of them are finished, Wait blocks
// until they are. For a caller that must keep its own loop alive (progress, input) while the work runs.
//
// The pool runs one run at a time. A run asked for while the pool is busy with another caller's run, or from
// inside a run's work, is done on the asking thread alone, in chunk order as worker 0: the same result,
// never a deadlock. A pool thread that cannot be started leaves its share to the others. Pool threads take
// the starting thread's floating-point environment (rounding, denormals) before they work.
//
// An exception thrown by the work stops the run from handing out further chunks; once every worker has
// stopped, the first exception caught is thrown again on the calling thread (by ParallelFor or Wait).
//
// ParallelWorkerCount(count, leastPerWorker, most) is the number of workers worth using for `count` items:
// the processors the process may use (GetProcessorCount, which tests set with SetProcessorCountForTests),
// at most `most` and kMostParallelWorkers, at most count / leastPerWorker, and at least 1.
#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform {

constexpr int32_t kMostParallelWorkers = 16;

int32_t ParallelWorkerCount(int32_t count, int32_t leastPerWorker = 1, int32_t most = kMostParallelWorkers);

// The work of a run as a plain call: work(context, worker, begin, end).
struct ParallelWork {
  void (*call)(void* context, int32_t worker, int32_t begin, int32_t end) = nullptr;
  void* context = nullptr;

  template <class F>
  static ParallelWork Of(F& f) {
    return ParallelWork{[](void* c, int32_t worker, int32_t begin, int32_t end) {
                          (*static_cast<F*>(c))(worker, begin, end);
                        },
                        const_cast<void*>(static_cast<const void*>(&f))};
  }
};

struct ParallelRun;

void ParallelForWork(int32_t count, int32_t chunk, int32_t workers, ParallelWork work);

template <class Work>
void ParallelFor(int32_t count, int32_t chunk, int32_t workers, Work&& work) {
  ParallelForWork(count, chunk, workers, ParallelWork::Of(work));
}

class ParallelTask {
 public:
  ParallelTask() = default;
  ParallelTask(const ParallelTask&) = delete;
  ParallelTask& operator=(const ParallelTask&) = delete;
  // Waits for a run still going (an exception it threw is dropped: Wait is where it is reported).
  ~ParallelTask();

  // The work must outlive the run (until Done answers true or Wait returns).
  template <class Work>
  void Start(int32_t count, int32_t chunk, int32_t workers, Work& work) {
    StartWork(count, chunk, workers, ParallelWork::Of(work));
  }
  void StartWork(int32_t count, int32_t chunk, int32_t workers, ParallelWork work);
  // True when no run was started or the last one is finished.
  bool Done() const;
  // Returns when the run is finished; throws again the first exception its work threw.
  void Wait();

 private:
  ParallelRun* run_ = nullptr;
  std::exception_ptr inlineError_;  // a run done on the starting thread alone
};

// Chunks handed out by owner: worker w first takes the chunks it owns, in the order given, then helps the
// other workers (w + 1, w + 2, ... in turn) from the far end of what they have left, which they would come to
// last. Every chunk is taken exactly once whoever takes it, and a worker that never comes leaves its chunks
// to the others. For runs whose chunks read what an earlier run's same chunks left in a processor's caches:
// a worker given its chunks again finds them there, where the run's shared counter spreads a chunk's runs
// over every processor. Used with ParallelFor(chunks, 1, workers, ...), each item taking one chunk: Take
// answers -1 only once every chunk is taken, which that count of items rules out.
class OwnedChunks {
 public:
  // Worker w owns the block of chunks [chunks * w / workers, chunks * (w + 1) / workers), in order.
  void Blocks(int32_t chunks, int32_t workers);
  // Worker w owns the chunks c whose owner[c] is w, the last first (the most likely still in its caches);
  // owners outside 0 .. workers - 1 own nothing, and their chunks go to worker 0.
  void ByOwner(const int8_t* owner, int32_t chunks, int32_t workers);
  // The next chunk for `worker` (0 .. workers - 1); -1 when every chunk is taken.
  int32_t Take(int32_t worker) {
    for (int32_t k = 0; k < workers_; ++k) {
      std::atomic<uint64_t>& left = cursors_[size_t((worker + k) % workers_)].left;
      // The owner takes the first of what is left, a helper the last.
      for (uint64_t v = left.load(std::memory_order_relaxed);;) {
        const uint32_t first = uint32_t(v), end = uint32_t(v >> 32);
        if (first >= end) break;
        const uint64_t rest = k == 0 ? v + 1 : uint64_t(end - 1) << 32 | first;
        if (left.compare_exchange_weak(v, rest, std::memory_order_relaxed))
          return order_[size_t(k == 0 ? first : end - 1)];
      }
    }
    return -1;
  }

 private:
  // What is left of each worker's chunks, [first, end) of order_ packed in one word (low half first), on a
  // cache line of its own: the owner takes from it at every chunk.
  struct alignas(64) Cursor {
    std::atomic<uint64_t> left{0};
  };
  static uint64_t Range(int32_t first, int32_t end) { return uint64_t(uint32_t(end)) << 32 | uint32_t(first); }
  void Size(int32_t chunks, int32_t workers);
  std::vector<int32_t> order_;
  std::vector<Cursor> cursors_;
  std::vector<int32_t> next_;  // ByOwner's placing of each worker's chunks
  int32_t workers_ = 0;
};

// One step of a short wait of a run's worker for another: spinning, then giving the processor up once the
// wait grows long (on a machine with fewer processors than threads, the thread waited for may need this one).
inline void WaitStep(int32_t& spins) {
  if (++spins < 4096) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  } else {
    std::this_thread::yield();
  }
}

}  // namespace platform
