// The fill's work spread over the processors: how many runs a count of items gets, and that the runs
// together cover every item exactly once, in order within each run.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/win/Thread.h"
#include "tools/fill/FillWorkers.h"

namespace {

struct RunsCase {
  int32_t items, least, processors, runs;
};

class FillWorkersTest : public ::testing::TestWithParam<RunsCase> {
 protected:
  void TearDown() override { platform::SetProcessorCountForTests(0); }
};

TEST_P(FillWorkersTest, RunsCoverEveryItemOnce) {
  const RunsCase c = GetParam();
  platform::SetProcessorCountForTests(c.processors);
  EXPECT_EQ(FillWorkRuns(c.items, c.least), c.runs);
  std::vector<std::atomic<int>> seen(size_t(c.items > 0 ? c.items : 0));
  std::vector<int32_t> runBegin(size_t(kMostFillWorkers), -1), runEnd(size_t(kMostFillWorkers), -1);
  std::atomic<int> calls{0};
  RunFillWork(c.items, c.least, [&](int32_t run, int32_t begin, int32_t end) {
    ++calls;
    runBegin[size_t(run)] = begin;
    runEnd[size_t(run)] = end;
    for (int32_t i = begin; i < end; ++i) ++seen[size_t(i)];
  });
  EXPECT_EQ(calls.load(), c.items > 0 ? c.runs : 0);
  for (int32_t i = 0; i < c.items; ++i) EXPECT_EQ(seen[size_t(i)].load(), 1) << "item " << i;
  // Run r follows run r - 1 without a gap, so each run's items are a piece of the one-thread order.
  for (int32_t r = 1; r < (c.items > 0 ? c.runs : 0); ++r) EXPECT_EQ(runBegin[size_t(r)], runEnd[size_t(r - 1)]);
}

INSTANTIATE_TEST_SUITE_P(Counts, FillWorkersTest,
                         ::testing::Values(RunsCase{0, 1024, 8, 1},         // nothing to do: no call
                                           RunsCase{5, 1024, 8, 1},         // too few to share
                                           RunsCase{4096, 1024, 8, 4},      // as many runs as are worth it
                                           RunsCase{100000, 1024, 3, 3},    // one per processor
                                           RunsCase{100000, 1024, 64, 8},   // never past the most
                                           RunsCase{10007, 1, 1, 1},        // one processor: one run
                                           RunsCase{10007, 1000, 8, 8}));   // uneven split

}  // namespace
