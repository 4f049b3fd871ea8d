/*
 * Drives Timer from a counter moved by hand, so elapsed times are exact and no test has to sleep.
 * The fixture installs the two counter functions before each test and passes null for both
 * afterwards. A test builds its timer, steps g_ticks with Wait, then compares Seconds(), which
 * wraps at the period, with Seconds(true), which does not.
 */
#include <gtest/gtest.h>

#include "engine_base/kTimer.h"

namespace {

// A counter the test moves by hand, at 1000 ticks per second.
int64_t g_ticks = 0;
bool Counter(int64_t* v) {
  *v = g_ticks;
  return true;
}
bool Frequency(int64_t* v) {
  *v = 1000;
  return true;
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ticks = 1'000'000;
    Timer::SetCounterSource(&Counter, &Frequency);
  }
  void TearDown() override { Timer::SetCounterSource(nullptr, nullptr); }
  static void Wait(int64_t ms) { g_ticks += ms; }
};

TEST_F(TimerTest, RunsFromConstruction) {
  Timer t;
  EXPECT_EQ(t.Seconds(), 0.0);
  Wait(1500);
  EXPECT_DOUBLE_EQ(t.Seconds(), 1.5);
  EXPECT_DOUBLE_EQ(t.Seconds(true), 1.5);
}

TEST_F(TimerTest, PeriodWrapsAllButRawReadings) {
  Timer t;
  Wait(700);
  t.Reset(2.0f);
  Wait(2500);
  // 2.5 s at a period of 2 s leaves 0.5; the 700 ms before Reset no longer count.
  EXPECT_NEAR(t.Seconds(), 0.5, 1e-6);
  EXPECT_DOUBLE_EQ(t.Seconds(true), 2.5);
  t.Reset(0.0f);
  Wait(2500);
  EXPECT_DOUBLE_EQ(t.Seconds(), 2.5);
}

TEST_F(TimerTest, PauseHoldsTheReadingAndResumeGoesOnFromIt) {
  Timer t;
  Wait(1000);
  t.Pause();
  EXPECT_TRUE(t.paused);
  Wait(5000);
  EXPECT_DOUBLE_EQ(t.Seconds(), 1.0);
  EXPECT_DOUBLE_EQ(t.Seconds(true), 1.0);
  t.Resume();
  Wait(250);
  EXPECT_DOUBLE_EQ(t.Seconds(), 1.25);
}

TEST_F(TimerTest, PausingTwiceAddsTheRunningTimeTwice) {
  Timer t;
  Wait(1000);
  t.Pause();
  t.Pause();
  EXPECT_DOUBLE_EQ(t.Seconds(), 2.0);
}

TEST_F(TimerTest, PausedWrappedTimerReadsItsUnwrappedBase) {
  Timer t;
  t.Reset(1.0f);
  Wait(3250);
  EXPECT_NEAR(t.Seconds(), 0.25, 1e-6);
  t.Pause();
  EXPECT_DOUBLE_EQ(t.Seconds(), 3.25);
}

TEST_F(TimerTest, WrappingIsSinglePrecision) {
  Timer t;
  t.Reset(1.0f);
  Wait(10'000'000'250);  // 10^7 s and a quarter: a float keeps no fraction there
  EXPECT_DOUBLE_EQ(t.Seconds(true), 10'000'000.25);
  // Floats of this size are 1 apart, so the quarter second is rounded away and a whole number of
  // periods remains.
  EXPECT_EQ(t.Seconds(), 0.0);
}

TEST_F(TimerTest, ACounterThatRunsBackReadsNegative) {
  Timer t;
  Wait(-500);
  EXPECT_DOUBLE_EQ(t.Seconds(), -0.5);
}

TEST(Timer, PlatformCounterDoesNotRunBackwards) {
  Timer t;
  double a = t.Seconds();
  double b = t.Seconds();
  EXPECT_GE(a, 0.0);
  EXPECT_GE(b, a);
}

}  // namespace
