// The worker pool behind ParallelFor and ParallelTask (see ParallelFor.h).
//
// The pool's threads are started on first need, up to the most any run has asked for. Each pool thread has
// a word of its own on a cache line of its own: the owner of the pool asks thread i into a run by writing
// the run's number there. A thread done with a run watches its word for up to kSpinMicroseconds (a frame's
// phases come as runs a few microseconds apart, and waking a sleeping thread takes a system call and an
// interrupt to its processor, slow on a virtual machine), then sleeps on it (a futex) until the owner writes it again; the owner wakes only the
// threads it asks that are asleep. An idle program's pool threads are all asleep: a thread spins only right
// after a run it took part in, at most kSpinMicroseconds (the bound's cost, each time the runs stop, is that
// much processor time per thread of the last run).
//
// Which threads are in the run is one word (`state_`): the run's number, a closed bit and the count of pool
// threads in it. A thread joins only an open run of the number it was asked for, so a thread that wakes
// late never touches a run that is over (its memory may be gone). The run is closed once every chunk is
// handed out (a thread leaves a run only then, or when it is stopped), and is over when it is closed with
// no thread in it; the last thread out bumps the owner's word and wakes the owner if it sleeps. Which
// caller owns the pool is one atomic flag, so the owner may start a run on one call and end it on another
// (ParallelTask).
#include "platform/ParallelFor.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <climits>
#include <mutex>
#include <vector>

#include "platform/crash/CrashSignals.h"
#include "platform/win/Thread.h"

namespace platform {

struct ParallelRun {
  ParallelWork work;
  int32_t count = 0, chunk = 1, chunks = 0;
  int32_t firstPoolWorker = 0;  // the worker index of pool thread 0 (1 when the caller takes part)
  alignas(64) std::atomic<int32_t> next{0};
  std::atomic<bool> stop{false};
  alignas(64) std::mutex errorLock;
  std::exception_ptr error;
  std::fenv_t env;
  // Every chunk is handed out (or the run stopped): no thread that joins from now on has work.
  bool AllTaken() const {
    return next.load(std::memory_order_acquire) >= chunks || stop.load(std::memory_order_acquire);
  }
};

namespace {

// Pool threads only wait and hand out chunks; the work itself is a few calls deep at most, but a bake's
// scan or a fill pattern may recurse: the usual main-thread size.
constexpr uint32_t kPoolThreadStack = 8u << 20;

// How long a thread watches its word before it sleeps: longer than the gaps between a frame's runs (a few
// microseconds to a few tens), far shorter than the gaps between frames (milliseconds).
constexpr int64_t kSpinMicroseconds = 100;

// Set while a thread does a run's work (pool threads always): a run asked for there is done inline.
thread_local bool tInsideRun = false;

void FutexWait(std::atomic<uint32_t>& word, uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
void FutexWake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// A word another thread writes to tell this one something, and whether this one sleeps on it.
struct alignas(64) Signal {
  std::atomic<uint32_t> word{0};
  std::atomic<uint32_t> sleeping{0};

  // Returns the word once it differs from `seen`: watched for kSpinMicroseconds, then slept on.
  uint32_t AwaitChange(uint32_t seen) {
    uint32_t now = word.load(std::memory_order_acquire);
    if (now != seen) return now;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
    for (int32_t k = 1;; ++k) {
      SpinPause();
      now = word.load(std::memory_order_acquire);
      if (now != seen) return now;
      if (k % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
    }
    for (;;) {
      // Either the writer sees the flag (and wakes this thread) or this thread sees the new word.
      sleeping.store(1, std::memory_order_seq_cst);
      if (word.load(std::memory_order_seq_cst) == seen) FutexWait(word, seen);
      sleeping.store(0, std::memory_order_relaxed);
      now = word.load(std::memory_order_acquire);
      if (now != seen) return now;
    }
  }
  // Tells the thread watching the word: the word changed, the thread woken when it sleeps.
  void Bump() {
    word.fetch_add(1, std::memory_order_seq_cst);
    if (sleeping.load(std::memory_order_seq_cst)) FutexWake(word);
  }
};

// Takes chunks until none is left or the run is stopped; the first exception of the work stops the run.
void TakeChunks(ParallelRun& run, int32_t worker) {
  while (!run.stop.load(std::memory_order_relaxed)) {
    const int32_t k = run.next.fetch_add(1, std::memory_order_relaxed);
    if (k >= run.chunks) return;
    const int64_t begin = int64_t(k) * run.chunk;
    const int64_t end = std::min<int64_t>(run.count, begin + run.chunk);
    try {
      run.work.call(run.work.context, worker, int32_t(begin), int32_t(end));
    } catch (...) {
      std::lock_guard<std::mutex> hold(run.errorLock);
      if (!run.error) run.error = std::current_exception();
      run.stop.store(true, std::memory_order_relaxed);
      return;
    }
  }
}

// Every chunk on the calling thread, in order, as worker 0; exceptions go straight to the caller.
void RunInline(int32_t count, int32_t chunk, const ParallelWork& work) {
  for (int64_t begin = 0; begin < count; begin += chunk)
    work.call(work.context, 0, int32_t(begin), int32_t(std::min<int64_t>(count, begin + chunk)));
}

class WorkerPool {
 public:
  static WorkerPool& Get() {
    static WorkerPool pool;
    return pool;
  }

  bool TryOwn() {
    bool expected = false;
    return owned_.compare_exchange_strong(expected, true, std::memory_order_acquire);
  }
  void Release() { owned_.store(false, std::memory_order_release); }

  // Starts pool threads until there are `wanted` (or one fails to start); the number available, at most
  // `wanted`. Owner only.
  int32_t Grow(int32_t wanted) {
    wanted = std::min(wanted, kMostParallelWorkers);
    while (int32_t(handles_.size()) < wanted) {
      const int32_t index = int32_t(handles_.size());
      auto* start = new Start{this, index, threads_[index].word.load(std::memory_order_relaxed)};
      ThreadHandle t = CreateThread(kPoolThreadStack, &WorkerPool::ThreadMain, start);
      if (!t) {
        delete start;
        break;
      }
      handles_.push_back(t);
    }
    return std::min<int32_t>(wanted, int32_t(handles_.size()));
  }

  // Hands the run to pool threads 0 .. helpers - 1 (helpers no more than Grow answered). Owner only.
  void Launch(ParallelRun& run, int32_t helpers) {
    std::fegetenv(&run.env);
    run_.store(&run, std::memory_order_relaxed);
    ++number_;
    state_.store(uint64_t(number_) << 32, std::memory_order_seq_cst);
    for (int32_t i = 0; i < helpers; ++i) threads_[i].word.store(number_, std::memory_order_seq_cst);
    for (int32_t i = 0; i < helpers; ++i)
      if (threads_[i].sleeping.load(std::memory_order_seq_cst)) FutexWake(threads_[i].word);
  }

  // True when the run is over: every chunk handed out and no pool thread still in it (it is closed then).
  bool Over(const ParallelRun& run) {
    if (!run.AllTaken()) return false;
    return (state_.fetch_or(kClosed, std::memory_order_seq_cst) & kInside) == 0;
  }

  // Returns when the run is over (Over). Owner only.
  void WaitFor(const ParallelRun& run) {
    for (;;) {
      const uint32_t seen = owner_.word.load(std::memory_order_seq_cst);
      if (Over(run)) return;
      // A thread that leaves the run with none left in it bumps the word.
      owner_.AwaitChange(seen);
    }
  }

  ~WorkerPool() {
    stopping_.store(true, std::memory_order_seq_cst);
    for (size_t i = 0; i < handles_.size(); ++i) threads_[i].Bump();
    for (ThreadHandle t : handles_) WaitForThread(t);
  }

 private:
  // state_: the run's number in the high half, then the closed bit and the count of pool threads inside.
  static constexpr uint64_t kClosed = uint64_t(1) << 31, kInside = kClosed - 1;

  struct Start {
    WorkerPool* pool;
    int32_t index;
    uint32_t seen;  // the thread's word when it was made: it takes part in the runs after it
  };

  static DWORD ThreadMain(void* argument) {
    const Start start = *static_cast<Start*>(argument);
    delete static_cast<Start*>(argument);
    start.pool->Serve(start.index, start.seen);
    return 0;
  }

  // The run numbered `number` when it is still open, this thread counted in it; null otherwise.
  ParallelRun* Join(uint32_t number) {
    uint64_t s = state_.load(std::memory_order_acquire);
    for (;;) {
      if (uint32_t(s >> 32) != number || (s & kClosed)) return nullptr;
      if (state_.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel, std::memory_order_acquire)) break;
    }
    return run_.load(std::memory_order_relaxed);
  }

  void Leave() {
    if ((state_.fetch_sub(1, std::memory_order_seq_cst) & kInside) == 1) owner_.Bump();
  }

  void Serve(int32_t index, uint32_t seen) {
    tInsideRun = true;
    // A fault in the work (a stack overflow too) is reported as one on the main thread would be.
    ThreadCrashStack crashStack;
    Signal& signal = threads_[index];
    for (;;) {
      seen = signal.AwaitChange(seen);
      if (stopping_.load(std::memory_order_acquire)) return;
      ParallelRun* run = Join(seen);
      if (!run) continue;
      std::fesetenv(&run->env);
      TakeChunks(*run, run->firstPoolWorker + index);
      Leave();
    }
  }

  std::atomic<bool> owned_{false};
  std::vector<ThreadHandle> handles_;
  uint32_t number_ = 0;  // the last run's number (owner only)
  std::atomic<ParallelRun*> run_{nullptr};
  std::atomic<bool> stopping_{false};
  alignas(64) std::atomic<uint64_t> state_{0};
  Signal owner_;
  Signal threads_[kMostParallelWorkers];
};

int32_t ChunkCount(int32_t count, int32_t chunk) { return int32_t((int64_t(count) - 1) / chunk + 1); }

}  // namespace

int32_t ParallelWorkerCount(int32_t count, int32_t leastPerWorker, int32_t most) {
  const int32_t processors = std::clamp(GetProcessorCount(), 1, std::clamp(most, 1, kMostParallelWorkers));
  const int32_t worth = leastPerWorker > 0 ? count / leastPerWorker : count;
  return std::max(1, std::min(processors, worth));
}

void ParallelForWork(int32_t count, int32_t chunk, int32_t workers, ParallelWork work) {
  if (count <= 0) return;
  chunk = std::max(chunk, 1);
  const int32_t chunks = ChunkCount(count, chunk);
  workers = std::clamp(workers, 1, std::min(chunks, kMostParallelWorkers));
  WorkerPool& pool = WorkerPool::Get();
  if (workers == 1 || tInsideRun || !pool.TryOwn()) {
    RunInline(count, chunk, work);
    return;
  }
  const int32_t helpers = pool.Grow(workers - 1);
  if (helpers == 0) {
    pool.Release();
    RunInline(count, chunk, work);
    return;
  }
  ParallelRun run;
  run.work = work;
  run.count = count;
  run.chunk = chunk;
  run.chunks = chunks;
  run.firstPoolWorker = 1;
  pool.Launch(run, helpers);
  tInsideRun = true;
  TakeChunks(run, 0);
  tInsideRun = false;
  // Every chunk is taken (or the run stopped): the pool threads not in the run yet are not waited for.
  pool.WaitFor(run);
  pool.Release();
  if (run.error) std::rethrow_exception(run.error);
}

ParallelTask::~ParallelTask() {
  if (!run_) return;
  WorkerPool& pool = WorkerPool::Get();
  pool.WaitFor(*run_);
  pool.Release();
  delete run_;
}

void ParallelTask::StartWork(int32_t count, int32_t chunk, int32_t workers, ParallelWork work) {
  if (run_) {
    WorkerPool::Get().WaitFor(*run_);
    WorkerPool::Get().Release();
    delete run_;
    run_ = nullptr;
  }
  inlineError_ = nullptr;
  if (count <= 0) return;
  chunk = std::max(chunk, 1);
  const int32_t chunks = ChunkCount(count, chunk);
  workers = std::clamp(workers, 1, std::min(chunks, kMostParallelWorkers));
  WorkerPool& pool = WorkerPool::Get();
  if (!tInsideRun && pool.TryOwn()) {
    const int32_t helpers = pool.Grow(workers);
    if (helpers > 0) {
      run_ = new ParallelRun;
      run_->work = work;
      run_->count = count;
      run_->chunk = chunk;
      run_->chunks = chunks;
      run_->firstPoolWorker = 0;
      pool.Launch(*run_, helpers);
      return;
    }
    pool.Release();
  }
  try {
    RunInline(count, chunk, work);
  } catch (...) {
    inlineError_ = std::current_exception();
  }
}

bool ParallelTask::Done() const { return !run_ || WorkerPool::Get().Over(*run_); }

void ParallelTask::Wait() {
  std::exception_ptr error = inlineError_;
  inlineError_ = nullptr;
  if (run_) {
    WorkerPool& pool = WorkerPool::Get();
    pool.WaitFor(*run_);
    pool.Release();
    error = run_->error;
    delete run_;
    run_ = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace platform
