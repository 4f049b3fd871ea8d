// The test clock: an offset on the running clock, and a frozen clock that only the test moves.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/win/Time.h"

namespace {

int64_t Counter() {
  int64_t count = 0;
  EXPECT_TRUE(platform::QueryPerformanceCounter(&count));
  return count;
}

// Waits until the steady clock has moved by at least a millisecond: the frozen clock must not see it.
void LetRealTimePass() {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2)) {
  }
}

class TestClock : public ::testing::Test {
 protected:
  void TearDown() override { platform::ResetTestClock(); }
};

TEST_F(TestClock, FrozenClockMovesOnlyByWhatTheTestAdvances) {
  platform::FreezeTestClock();
  const DWORD tick = platform::GetTickCount();
  const int64_t count = Counter();
  LetRealTimePass();
  EXPECT_EQ(platform::GetTickCount(), tick);
  EXPECT_EQ(Counter(), count);

  platform::AdvanceTestClock(250);
  EXPECT_EQ(platform::GetTickCount(), tick + 250);
  EXPECT_EQ(Counter(), count + 250'000'000);
}

TEST_F(TestClock, ResetRunsTheClockAgainWithoutTheOffset) {
  const int64_t running = Counter();
  platform::FreezeTestClock();
  platform::AdvanceTestClock(3'600'000);
  EXPECT_GE(Counter(), running + 3'600'000'000'000);
  platform::ResetTestClock();
  const int64_t after = Counter();
  EXPECT_LT(after, running + 3'600'000'000'000) << "the hour advanced is gone";
  LetRealTimePass();
  EXPECT_GT(Counter(), after) << "real time moves the clock again";
}

TEST_F(TestClock, AnOffsetOnTheRunningClockKeepsItRunning) {
  const int64_t before = Counter();
  platform::AdvanceTestClock(1000);
  const int64_t advanced = Counter();
  EXPECT_GE(advanced, before + 1'000'000'000);
  LetRealTimePass();
  EXPECT_GT(Counter(), advanced);
}

}  // namespace
