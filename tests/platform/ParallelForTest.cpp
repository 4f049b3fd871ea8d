// Work spread over the cores: every index done once in chunks of the asked size, worker indices for
// per-thread scratch, the worker count from the processors, runs with nothing or one item, exceptions
// carried back to the caller, nested and concurrent runs, and the background form polled from its caller.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <ctime>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/ParallelFor.h"
#include "platform/win/Thread.h"

namespace {

class ParallelForTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetProcessorCountForTests(0); }
};

struct WorkerCountCase {
  int32_t items, least, most, processors, workers;
};

TEST_F(ParallelForTest, WorkerCountFollowsProcessorsItemsAndLimit) {
  const WorkerCountCase cases[] = {
      {0, 1024, 8, 8, 1},        // nothing to do: still one
      {5, 1024, 8, 8, 1},        // too few to share
      {4096, 1024, 8, 8, 4},     // as many as are worth it
      {100000, 1024, 8, 3, 3},   // one per processor
      {100000, 1024, 8, 64, 8},  // never past the caller's most
      {100000, 1, 64, 64, platform::kMostParallelWorkers},  // nor past the pool's
      {10007, 1, 8, 1, 1},       // one processor: one worker
      {10007, 0, 8, 6, 6},       // no least: every item may have one
  };
  for (const WorkerCountCase& c : cases) {
    platform::SetProcessorCountForTests(c.processors);
    EXPECT_EQ(platform::ParallelWorkerCount(c.items, c.least, c.most), c.workers)
        << c.items << " items, least " << c.least << ", most " << c.most << ", " << c.processors << " processors";
  }
}

// Chunks by owner, taken one worker at a time: a worker's own chunks come first in their order (its block in
// order; the chunks it was given as owner, the last first), then it helps the next workers from the far end
// of what they have left; whoever takes them, and whichever workers never come, every chunk is taken once.
TEST_F(ParallelForTest, OwnedChunksComeToTheirOwnerFirstAndEachIsTakenOnce) {
  platform::OwnedChunks blocks;
  blocks.Blocks(10, 3);  // blocks 0-2, 3-5, 6-9
  EXPECT_EQ(blocks.Take(1), 3);
  EXPECT_EQ(blocks.Take(1), 4);
  EXPECT_EQ(blocks.Take(1), 5);
  EXPECT_EQ(blocks.Take(1), 9) << "worker 1's block done: worker 2's last";
  EXPECT_EQ(blocks.Take(2), 6);
  EXPECT_EQ(blocks.Take(1), 8);
  EXPECT_EQ(blocks.Take(2), 7);
  EXPECT_EQ(blocks.Take(2), 2) << "worker 2's block done: worker 0's last";
  EXPECT_EQ(blocks.Take(0), 0);

  const int8_t owner[] = {2, 0, 2, 1, 0, 2, 7, -1};  // the last two own nothing: worker 0 takes them
  platform::OwnedChunks byOwner;
  byOwner.ByOwner(owner, 8, 3);
  EXPECT_EQ(byOwner.Take(2), 5);
  EXPECT_EQ(byOwner.Take(2), 2);
  EXPECT_EQ(byOwner.Take(2), 0);
  EXPECT_EQ(byOwner.Take(0), 7);
  EXPECT_EQ(byOwner.Take(0), 6);
  EXPECT_EQ(byOwner.Take(0), 4);
  EXPECT_EQ(byOwner.Take(0), 1);
  EXPECT_EQ(byOwner.Take(0), 3) << "worker 0's done: worker 1's";
  EXPECT_EQ(byOwner.Take(1), -1);

  // Only some of the workers come, and the owners are made again for another count: nothing is lost.
  for (const int32_t present : {1, 2, 5}) {
    SCOPED_TRACE(testing::Message() << present << " of 5 workers");
    std::vector<int8_t> owners(97);
    for (size_t c = 0; c < owners.size(); ++c) owners[c] = int8_t((c * 7) % 5);
    for (int pass = 0; pass < 2; ++pass) {
      platform::OwnedChunks chunks;
      if (pass == 0)
        chunks.Blocks(97, 5);
      else
        chunks.ByOwner(owners.data(), 97, 5);
      std::vector<int> taken(97, 0);
      for (int32_t k = 0;; ++k) {
        const int32_t c = chunks.Take(k % present);
        if (c < 0) break;
        ++taken[size_t(c)];
      }
      for (size_t c = 0; c < taken.size(); ++c) ASSERT_EQ(taken[c], 1) << "chunk " << c << ", pass " << pass;
    }
  }

  // A run with an item a chunk: each chunk once, on the pool's threads at once.
  platform::OwnedChunks run;
  for (const int32_t workers : {1, 3, 8}) {
    run.Blocks(1000, workers);
    std::vector<std::atomic<int>> visits(1000);
    platform::ParallelFor(1000, 1, workers, [&](int32_t worker, int32_t begin, int32_t end) {
      for (int32_t item = begin; item < end; ++item) ++visits[size_t(run.Take(worker))];
    });
    for (size_t c = 0; c < visits.size(); ++c) ASSERT_EQ(visits[c].load(), 1) << "chunk " << c << ", " << workers;
  }
}

struct RangeCase {
  int32_t count, chunk, workers;
};

TEST_F(ParallelForTest, EveryIndexOnceInAlignedChunksWithWorkersInRange) {
  const RangeCase cases[] = {{0, 4, 4},     {-3, 4, 4},    {1, 4, 4},        {4, 4, 4},     {5, 4, 4},
                             {10000, 7, 8}, {10000, 2048, 16}, {9, 0, 3},    {10000, 7, 1}, {10000, 1, 40},
                             {37, 100, 8}};
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " items, chunk " << c.chunk << ", " << c.workers << " workers");
    std::vector<std::atomic<int>> visits(size_t(std::max(c.count, 0)));
    std::atomic<int> calls{0}, badWorker{0}, badChunk{0};
    const int32_t chunk = std::max(c.chunk, 1);
    platform::ParallelFor(c.count, c.chunk, c.workers, [&](int32_t worker, int32_t begin, int32_t end) {
      ++calls;
      if (worker < 0 || worker >= std::max(c.workers, 1)) ++badWorker;
      if (begin % chunk != 0 || end - begin > chunk || end <= begin || (end - begin < chunk && end != c.count))
        ++badChunk;
      for (int32_t i = begin; i < end; ++i) ++visits[size_t(i)];
    });
    for (int32_t i = 0; i < c.count; ++i) ASSERT_EQ(visits[size_t(i)].load(), 1) << "index " << i;
    EXPECT_EQ(calls.load(), c.count > 0 ? (c.count - 1) / chunk + 1 : 0);
    EXPECT_EQ(badWorker.load(), 0);
    EXPECT_EQ(badChunk.load(), 0);
  }
}

TEST_F(ParallelForTest, OneItemOrOneWorkerRunsOnTheCallingThreadInOrder) {
  const std::thread::id caller = std::this_thread::get_id();
  for (const RangeCase c : {RangeCase{1, 64, 8}, RangeCase{1000, 16, 1}}) {
    std::vector<int32_t> begins;
    bool elsewhere = false;
    platform::ParallelFor(c.count, c.chunk, c.workers, [&](int32_t worker, int32_t begin, int32_t) {
      elsewhere = elsewhere || worker != 0 || std::this_thread::get_id() != caller;
      begins.push_back(begin);
    });
    EXPECT_FALSE(elsewhere);
    ASSERT_EQ(int32_t(begins.size()), (c.count - 1) / c.chunk + 1);
    for (size_t k = 0; k < begins.size(); ++k) EXPECT_EQ(begins[k], int32_t(k) * c.chunk);
  }
}

// A run returns once every chunk is done and no pool thread is still in it, even when pool threads wake
// after the caller took every chunk: thousands of short runs back to back, each chunk telling which run it
// belongs to, none working after its run returned or in another run.
TEST_F(ParallelForTest, ShortRunsBackToBackEndWithNoThreadStillInThem) {
  std::atomic<int> inside{0}, stray{0}, afterReturn{0};
  std::atomic<int> current{-1};
  for (int run = 0; run < 200; ++run) {
    current.store(run);
    std::atomic<int> visits[6] = {};
    platform::ParallelFor(run % 2 ? 6 : 3, 1, 8, [&](int32_t, int32_t begin, int32_t end) {
      ++inside;
      if (current.load() != run) ++stray;
      for (int32_t i = begin; i < end; ++i) ++visits[i];
      // Long enough for pool threads to join some runs and still be working when the caller is done.
      for (volatile int spin = 0; spin < 100000; spin = spin + 1) {
      }
      --inside;
    });
    if (inside.load() != 0) ++afterReturn;
    for (int32_t i = 0; i < (run % 2 ? 6 : 3); ++i) ASSERT_EQ(visits[i].load(), 1) << "run " << run << " index " << i;
  }
  EXPECT_EQ(stray.load(), 0);
  EXPECT_EQ(afterReturn.load(), 0);
}

// Per-worker scratch needs no lock: each worker index is one thread at a time.
TEST_F(ParallelForTest, PerWorkerScratchSumsWithoutLocks) {
  constexpr int32_t kWorkers = 6, kCount = 200000;
  struct alignas(64) Scratch {
    int64_t sum = 0;
    std::thread::id thread;
    bool sharedByThreads = false;
  };
  for (int round = 0; round < 20; ++round) {
    Scratch scratch[kWorkers];
    platform::ParallelFor(kCount, 97, kWorkers, [&](int32_t worker, int32_t begin, int32_t end) {
      Scratch& s = scratch[worker];
      if (s.thread == std::thread::id())
        s.thread = std::this_thread::get_id();
      else if (s.thread != std::this_thread::get_id())
        s.sharedByThreads = true;
      for (int32_t i = begin; i < end; ++i) s.sum += i;
    });
    int64_t total = 0;
    std::set<std::thread::id> threads;
    for (const Scratch& s : scratch) {
      total += s.sum;
      EXPECT_FALSE(s.sharedByThreads);
      if (s.thread != std::thread::id()) threads.insert(s.thread);
    }
    EXPECT_EQ(total, int64_t(kCount) * (kCount - 1) / 2);
    // Worker 0 is the caller (when the pool's threads left it a chunk at all).
    if (scratch[0].thread != std::thread::id()) EXPECT_EQ(scratch[0].thread, std::this_thread::get_id());
    EXPECT_LE(threads.size(), size_t(kWorkers));
  }
}

TEST_F(ParallelForTest, AnExceptionReachesTheCallerOnceEveryWorkerHasStopped) {
  std::atomic<int32_t> active{0}, calls{0};
  try {
    platform::ParallelFor(100000, 10, 8, [&](int32_t, int32_t begin, int32_t) {
      ++active;
      ++calls;
      if (begin == 5000) {
        --active;
        throw std::runtime_error("chunk 500");
      }
      for (volatile int spin = 0; spin < 200; spin = spin + 1) {
      }
      --active;
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "chunk 500");
  }
  // No work goes on after the call: the count stays where the call left it.
  EXPECT_EQ(active.load(), 0);
  const int32_t done = calls.load();
  EXPECT_GE(done, 501);
  // The pool is free again and a run without exceptions throws nothing.
  std::atomic<int64_t> sum{0};
  EXPECT_NO_THROW(platform::ParallelFor(1000, 10, 8, [&](int32_t, int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) sum += i;
  }));
  EXPECT_EQ(sum.load(), 999 * 1000 / 2);
  EXPECT_EQ(calls.load(), done);
  // On the calling thread alone (one worker) the chunks after the throwing one are never started.
  int32_t inlineCalls = 0;
  EXPECT_THROW(platform::ParallelFor(10, 1, 1,
                                     [&](int32_t, int32_t begin, int32_t) {
                                       ++inlineCalls;
                                       if (begin == 3) throw std::logic_error("x");
                                     }),
               std::logic_error);
  EXPECT_EQ(inlineCalls, 4);
}

TEST_F(ParallelForTest, NestedAndConcurrentRunsFinishWithEveryIndexOnce) {
  // A run inside a run's work is done inline by the thread that asks.
  std::vector<std::atomic<int>> visits(64 * 100);
  platform::ParallelFor(64, 1, 8, [&](int32_t, int32_t outer, int32_t) {
    const std::thread::id self = std::this_thread::get_id();
    platform::ParallelFor(100, 3, 8, [&](int32_t worker, int32_t begin, int32_t end) {
      EXPECT_EQ(worker, 0);
      EXPECT_EQ(std::this_thread::get_id(), self);
      for (int32_t i = begin; i < end; ++i) ++visits[size_t(outer * 100 + i)];
    });
  });
  for (size_t i = 0; i < visits.size(); ++i) ASSERT_EQ(visits[i].load(), 1) << i;
  // Four threads asking at once: one gets the pool, the others run alone; all finish.
  std::vector<int64_t> sums(4, 0);
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&sums, t] {
      for (int round = 0; round < 50; ++round) {
        std::atomic<int64_t> sum{0};
        platform::ParallelFor(5000, 50, 4, [&](int32_t, int32_t begin, int32_t end) {
          for (int32_t i = begin; i < end; ++i) sum += i;
        });
        sums[size_t(t)] += sum.load();
      }
    });
  for (std::thread& c : callers) c.join();
  for (int64_t s : sums) EXPECT_EQ(s, int64_t(50) * 4999 * 5000 / 2);
}

// Runs that follow at once (pool threads perhaps still leaving the last one), after a pause (threads asleep)
// and with fewer or more workers than the run before (threads not asked stay out) each do every index once, an exception in one leaves the next whole,
// and a task started between them runs on the pool threads alone.
struct FollowingRunCase {
  int32_t workers;
  int32_t pauseUs;  // before the run
  bool throws;
};

TEST_F(ParallelForTest, RunsFollowingOneAnotherAtAnyPaceDoEveryIndexOnce) {
  const FollowingRunCase cases[] = {{8, 0, false},    {8, 0, true},     {3, 0, false},     {8, 0, false},
                                    {2, 3000, false}, {8, 50, false},   {8, 20000, true},  {5, 0, false},
                                    {8, 200, false},  {16, 0, false},   {4, 1000, false},  {8, 0, false}};
  constexpr int32_t kCount = 20000, kChunk = 16;
  for (int round = 0; round < 5; ++round)
    for (const FollowingRunCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << c.workers << " workers after " << c.pauseUs
                                      << " us" << (c.throws ? ", throwing" : ""));
      if (c.pauseUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(c.pauseUs));
      std::vector<std::atomic<int>> visits(kCount);
      std::atomic<int> badWorker{0};
      auto work = [&](int32_t worker, int32_t begin, int32_t end) {
        if (worker < 0 || worker >= c.workers) ++badWorker;
        if (c.throws && begin == kCount / 2) throw std::runtime_error("half");
        for (int32_t i = begin; i < end; ++i) ++visits[size_t(i)];
      };
      if (c.throws) {
        EXPECT_THROW(platform::ParallelFor(kCount, kChunk, c.workers, work), std::runtime_error);
      } else {
        platform::ParallelFor(kCount, kChunk, c.workers, work);
        for (int32_t i = 0; i < kCount; ++i) ASSERT_EQ(visits[size_t(i)].load(), 1) << "index " << i;
      }
      EXPECT_EQ(badWorker.load(), 0);
      if (c.throws) {
        // Nothing goes on in the run that threw once it has returned.
        const std::vector<int> after = [&] {
          std::vector<int> v(kCount);
          for (int32_t i = 0; i < kCount; ++i) v[size_t(i)] = visits[size_t(i)].load();
          return v;
        }();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        for (int32_t i = 0; i < kCount; ++i) ASSERT_EQ(visits[size_t(i)].load(), after[size_t(i)]) << "index " << i;
      }
      // A task straight after the run: all on pool threads.
      const std::thread::id caller = std::this_thread::get_id();
      std::vector<std::atomic<int>> taskVisits(3000);
      std::atomic<int> onCaller{0};
      auto task = [&](int32_t, int32_t begin, int32_t end) {
        if (std::this_thread::get_id() == caller) ++onCaller;
        for (int32_t i = begin; i < end; ++i) ++taskVisits[size_t(i)];
      };
      platform::ParallelTask t;
      t.Start(3000, 7, c.workers, task);
      while (!t.Done()) std::this_thread::yield();
      t.Wait();
      for (size_t i = 0; i < taskVisits.size(); ++i) ASSERT_EQ(taskVisits[i].load(), 1) << "task index " << i;
      EXPECT_EQ(onCaller.load(), 0);
    }
}

// Between runs the pool threads sleep: an idle program uses no processor.
TEST_F(ParallelForTest, PoolThreadsSleepOnceRunsStop) {
  for (int run = 0; run < 50; ++run) {
    std::atomic<int64_t> sum{0};
    platform::ParallelFor(8000, 10, 8, [&](int32_t, int32_t begin, int32_t end) {
      for (int32_t i = begin; i < end; ++i) sum += i;
    });
    ASSERT_EQ(sum.load(), int64_t(7999) * 8000 / 2);
  }
  auto processSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  // Once the runs have stopped the process (this thread asleep too) should use next to nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double before = processSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Seven threads busy waiting all along would use 1.4 s.
  EXPECT_LT(processSeconds() - before, 0.05);
}

TEST_F(ParallelForTest, PoolThreadsComputeUnderTheCallersRounding) {
  const int saved = std::fegetround();
  for (int mode : {FE_DOWNWARD, FE_UPWARD, FE_TONEAREST}) {
    std::fesetround(mode);
    volatile float three = 3.0f;
    const float expected = 1.0f / three;
    std::atomic<int> differing{0};
    platform::ParallelFor(4000, 1, 8, [&](int32_t, int32_t, int32_t) {
      volatile float d = three;
      if (1.0f / d != expected) ++differing;
    });
    EXPECT_EQ(differing.load(), 0) << "rounding mode " << mode;
  }
  std::fesetround(saved);
}

TEST_F(ParallelForTest, TaskRunsOnPoolThreadsWhileTheCallerPolls) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::atomic<int>> visits(3000);
  std::atomic<int> onCaller{0}, badWorker{0};
  auto work = [&](int32_t worker, int32_t begin, int32_t end) {
    if (std::this_thread::get_id() == caller) ++onCaller;
    if (worker < 0 || worker >= 3) ++badWorker;
    for (int32_t i = begin; i < end; ++i) ++visits[size_t(i)];
  };
  platform::ParallelTask task;
  EXPECT_TRUE(task.Done());
  task.Start(3000, 1, 3, work);
  // While the task holds the pool, a run asked for here is done inline on this thread.
  std::atomic<int> inlineCalls{0};
  platform::ParallelFor(100, 1, 8, [&](int32_t worker, int32_t, int32_t) {
    if (worker == 0 && std::this_thread::get_id() == caller) ++inlineCalls;
  });
  while (!task.Done()) std::this_thread::yield();
  task.Wait();
  for (size_t i = 0; i < visits.size(); ++i) ASSERT_EQ(visits[i].load(), 1) << i;
  EXPECT_EQ(onCaller.load(), 0);
  EXPECT_EQ(badWorker.load(), 0);
  EXPECT_EQ(inlineCalls.load(), 100);
  // An exception of the task's work comes back from Wait; an empty task is done at once.
  auto failing = [](int32_t, int32_t begin, int32_t) {
    if (begin == 7) throw std::out_of_range("7");
  };
  task.Start(50, 1, 2, failing);
  EXPECT_THROW(task.Wait(), std::out_of_range);
  auto nothing = [](int32_t, int32_t, int32_t) { ADD_FAILURE() << "work for no items"; };
  task.Start(0, 1, 4, nothing);
  EXPECT_TRUE(task.Done());
  EXPECT_NO_THROW(task.Wait());
}

}  // namespace

// A process narrowed to fewer processors (a launcher's affinity) counts only those it may run on.
TEST(ProcessorCount, FollowsTheProcessorsTheProcessMayUse) {
  cpu_set_t before;
  CPU_ZERO(&before);
  ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
  EXPECT_EQ(platform::GetProcessorCount(), CPU_COUNT(&before));
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(platform::GetProcessorCount(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);
}
