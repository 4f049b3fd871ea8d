// The worker pool behind ParallelFor and ParallelTask (see ParallelFor.h).
//
// The pool's threads are started on first need, up to the most any run has asked for, and wait on one
// condition between runs. A run is published under the pool's lock with a new generation number and the
// number of pool threads it wants; pool thread i takes part when i is below that number. The run counts its
// pool threads down as they finish; the last one wakes the owner. A run the caller takes part in counts the
// pool threads as they join it, and is closed to the rest once the caller finds no chunk left, so the caller
// waits only for threads still working. Which caller owns the pool is one atomic flag, so the owner may
// start a run on one call and end it on another (ParallelTask).
//
// Waking a sleeping thread costs the starting thread a system call and the woken one a long start (on these
// machines about a tenth of a millisecond for each run), and a held stroke starts several runs a frame. So
// a pool thread that finishes a run watches for the next one for a while (kWatch) before it sleeps, and a
// run is announced with a wake only when a thread sleeps; the owner likewise watches for its run's end
// before it sleeps. The lock is held for a few instructions only, by threads that mostly run: a spin lock.
#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/crash/CrashSignals.h"
#include "platform/win/Thread.h"

namespace platform {

struct ParallelRun {
  ParallelWork work;
  int32_t count = 0, chunk = 1, chunks = 0;
  int32_t firstPoolWorker = 0;  // the worker index of pool thread 0 (1 when the caller takes part)
  std::atomic<int32_t> next{0};
  std::atomic<bool> stop{false};
  // Pool threads of the run not yet finished. A run its caller takes part in (`closeable`) counts only the
  // pool threads that joined it: once the caller has run out of chunks it closes the run to threads not
  // started yet and waits for those that joined (a pool thread woken late on a busy machine would otherwise
  // hold the caller for a run whose every chunk is done).
  std::atomic<int32_t> running{0};
  bool closeable = false;
  std::mutex errorLock;
  std::exception_ptr error;
  std::fenv_t env;
};

namespace {

// Pool threads only wait and hand out chunks; the work itself is a few calls deep at most, but a bake's
// scan or a fill pattern may recurse: the usual main-thread size.
constexpr uint32_t kPoolThreadStack = 8u << 20;

// Set while a thread does a run's work (pool threads always): a run asked for there is done inline.
thread_local bool tInsideRun = false;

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

// The pool's lock: held for a few instructions at a time.
class SpinLock {
 public:
  void lock() {
    for (int32_t spins = 0; held_.exchange(true, std::memory_order_acquire);)
      while (held_.load(std::memory_order_relaxed)) WaitStep(spins);
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

// How long an idle pool thread, or an owner waiting for its run, watches before it sleeps: longer than the
// gaps between the runs of one frame of a held stroke.
constexpr std::chrono::microseconds kWatch{1500};

// Waits until done() answers true or kWatch has passed; answers done().
template <class Done>
bool Watch(Done&& done) {
  if (done()) return true;
  const auto until = std::chrono::steady_clock::now() + kWatch;
  for (int32_t spins = 0;;) {
    for (int32_t k = 0; k < 64; ++k) {
      if (done()) return true;
      WaitStep(spins);
    }
    if (std::chrono::steady_clock::now() >= until) return done();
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
    std::lock_guard<SpinLock> hold(lock_);
    while (int32_t(threads_.size()) < wanted) {
      auto* start = new Start{this, int32_t(threads_.size()), generation_.load(std::memory_order_relaxed)};
      ThreadHandle t = CreateThread(kPoolThreadStack, &WorkerPool::ThreadMain, start);
      if (!t) {
        delete start;
        break;
      }
      threads_.push_back(t);
    }
    return std::min<int32_t>(wanted, int32_t(threads_.size()));
  }

  // Hands the run to pool threads 0 .. helpers - 1 (helpers no more than Grow answered). Owner only.
  void Launch(ParallelRun& run, int32_t helpers) {
    std::fegetenv(&run.env);
    run.running.store(run.closeable ? 0 : helpers, std::memory_order_relaxed);
    bool sleeping;
    {
      std::lock_guard<SpinLock> hold(lock_);
      run_ = &run;
      runHelpers_ = helpers;
      generation_.store(generation_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
      sleeping = sleepers_ > 0;
    }
    if (sleeping) wake_.notify_all();
  }

  // A closeable run: no pool thread joins it from here on (those that did are waited for by WaitFor).
  void Close(ParallelRun& run) {
    std::lock_guard<SpinLock> hold(lock_);
    if (run_ != &run) return;
    run_ = nullptr;
    runHelpers_ = 0;
  }

  void WaitFor(ParallelRun& run) {
    const auto finished = [&] { return run.running.load(std::memory_order_acquire) == 0; };
    if (Watch(finished)) return;
    std::unique_lock<SpinLock> hold(lock_);
    finished_.wait(hold, finished);
  }

  ~WorkerPool() {
    {
      std::lock_guard<SpinLock> hold(lock_);
      stopping_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
    for (ThreadHandle t : threads_) WaitForThread(t);
  }

 private:
  struct Start {
    WorkerPool* pool;
    int32_t index;
    uint64_t seen;  // the generation when the thread was made: it takes part in the runs after it
  };

  static DWORD ThreadMain(void* argument) {
    const Start start = *static_cast<Start*>(argument);
    delete static_cast<Start*>(argument);
    start.pool->Serve(start.index, start.seen);
    return 0;
  }

  void Serve(int32_t index, uint64_t seen) {
    tInsideRun = true;
    // A fault in the work (a stack overflow too) is reported as one on the main thread would be.
    ThreadCrashStack crashStack;
    const auto announced = [&] {
      return stopping_.load(std::memory_order_acquire) || generation_.load(std::memory_order_acquire) != seen;
    };
    std::unique_lock<SpinLock> hold(lock_);
    for (;;) {
      if (!announced()) {
        hold.unlock();
        Watch(announced);
        hold.lock();
        ++sleepers_;
        wake_.wait(hold, announced);
        --sleepers_;
      }
      if (stopping_.load(std::memory_order_relaxed)) return;
      seen = generation_.load(std::memory_order_relaxed);
      // A thread not asked for this run never touches it (it may be over and gone by now).
      if (index >= runHelpers_) continue;
      ParallelRun& run = *run_;
      // Joined under the lock, so a run closed after this is waited for until this thread is done.
      if (run.closeable) run.running.fetch_add(1, std::memory_order_relaxed);
      hold.unlock();
      std::fesetenv(&run.env);
      TakeChunks(run, run.firstPoolWorker + index);
      const bool last = run.running.fetch_sub(1, std::memory_order_acq_rel) == 1;
      hold.lock();
      if (last) finished_.notify_all();
    }
  }

  std::atomic<bool> owned_{false};
  SpinLock lock_;
  std::condition_variable_any wake_, finished_;
  std::vector<ThreadHandle> threads_;
  ParallelRun* run_ = nullptr;
  int32_t runHelpers_ = 0;
  int32_t sleepers_ = 0;  // pool threads asleep on wake_
  std::atomic<uint64_t> generation_{0};
  std::atomic<bool> stopping_{false};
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
  run.closeable = true;
  pool.Launch(run, helpers);
  tInsideRun = true;
  TakeChunks(run, 0);
  tInsideRun = false;
  // Every chunk is taken (or the run stopped): the pool threads not started yet are not needed.
  pool.Close(run);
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

bool ParallelTask::Done() const { return !run_ || run_->running.load(std::memory_order_acquire) == 0; }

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

void OwnedChunks::Size(int32_t chunks, int32_t workers) {
  workers_ = std::max(workers, 1);
  order_.resize(size_t(std::max(chunks, 0)));
  if (cursors_.size() < size_t(workers_)) cursors_ = std::vector<Cursor>(size_t(workers_));
}

void OwnedChunks::Blocks(int32_t chunks, int32_t workers) {
  Size(chunks, workers);
  const int64_t n = int64_t(order_.size());
  for (int32_t c = 0; c < int32_t(n); ++c) order_[size_t(c)] = c;
  for (int32_t w = 0; w < workers_; ++w)
    cursors_[size_t(w)].left.store(Range(int32_t(n * w / workers_), int32_t(n * (w + 1) / workers_)),
                                   std::memory_order_relaxed);
}

void OwnedChunks::ByOwner(const int8_t* owner, int32_t chunks, int32_t workers) {
  Size(chunks, workers);
  const auto ownerOf = [&](int32_t c) { return owner[c] >= 0 && owner[c] < workers_ ? int32_t(owner[c]) : 0; };
  // Each worker's chunks counted, its range placed after the ranges before it, then filled from the last
  // chunk back, so its range begins with its last chunk (next_ is kept from call to call: this runs every
  // frame of a held stroke).
  next_.assign(size_t(workers_), 0);
  for (int32_t c = 0; c < int32_t(order_.size()); ++c) ++next_[size_t(ownerOf(c))];
  for (int32_t w = 0, start = 0; w < workers_; ++w) {
    const int32_t count = next_[size_t(w)];
    next_[size_t(w)] = start;
    start += count;
  }
  for (int32_t c = int32_t(order_.size()) - 1; c >= 0; --c) order_[size_t(next_[size_t(ownerOf(c))]++)] = c;
  for (int32_t w = 0; w < workers_; ++w)
    cursors_[size_t(w)].left.store(Range(w == 0 ? 0 : next_[size_t(w - 1)], next_[size_t(w)]),
                                   std::memory_order_relaxed);
}

}  // namespace platform
