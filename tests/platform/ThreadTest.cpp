// Worker threads of the Win32 layer: start, join with the start routine's result, a deep stack, and the
// processor count a test sets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/win/Thread.h"

namespace {

// Recursion with about 1 KB of frame per level: 700 levels need most of a 1,000,000-byte stack.
int Deep(int level) {
  volatile char frame[1000];
  std::memset(const_cast<char*>(frame), level & 0xFF, sizeof frame);
  return level == 0 ? frame[0] : Deep(level - 1) + (frame[999] & 1);
}

TEST(ThreadTest, TheStartRoutinesResultComesBackAtTheJoin) {
  std::atomic<int> ran{0};
  auto start = [](void* p) -> DWORD {
    static_cast<std::atomic<int>*>(p)->fetch_add(1);
    return 42;
  };
  platform::ThreadHandle t[8];
  for (auto& h : t) {
    h = platform::CreateThread(1000000, start, &ran);
    ASSERT_NE(h, nullptr);
  }
  for (auto& h : t) EXPECT_EQ(platform::WaitForThread(h), 42u);
  EXPECT_EQ(ran.load(), 8);
  EXPECT_EQ(platform::WaitForThread(nullptr), 0u);
  EXPECT_EQ(platform::CreateThread(1000000, nullptr, nullptr), nullptr);
}

TEST(ThreadTest, AMillionByteStackHoldsADeepRecursion) {
  auto start = [](void*) -> DWORD { return DWORD(Deep(700) >= 0); };
  platform::ThreadHandle t = platform::CreateThread(1000000, start, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(platform::WaitForThread(t), 1u);
}

TEST(ThreadTest, ThreadCpuTimeCountsOnlyTheCallingThreadsWork) {
  // A worker that spins for a while and one that waits at once: the spinning one reports the time.
  auto spin = [](void* p) -> DWORD {
    const double start = platform::GetThreadCpuSeconds();
    volatile uint64_t x = 0;
    while (platform::GetThreadCpuSeconds() - start < 0.05) x = x + 1;
    *static_cast<double*>(p) = platform::GetThreadCpuSeconds() - start;
    return 0;
  };
  auto idle = [](void* p) -> DWORD {
    *static_cast<double*>(p) = platform::GetThreadCpuSeconds();
    return 0;
  };
  double busy = 0, fresh = 1;
  platform::ThreadHandle a = platform::CreateThread(1000000, spin, &busy);
  platform::ThreadHandle b = platform::CreateThread(1000000, idle, &fresh);
  platform::WaitForThread(a);
  platform::WaitForThread(b);
  EXPECT_GE(busy, 0.05);
  EXPECT_LT(fresh, 0.05);  // a new thread starts near zero, whatever the process has spent
}

TEST(ThreadTest, TestsSetTheProcessorCount) {
  const int32_t real = platform::GetProcessorCount();
  EXPECT_GE(real, 1);
  platform::SetProcessorCountForTests(16);
  EXPECT_EQ(platform::GetProcessorCount(), 16);
  platform::SetProcessorCountForTests(0);
  EXPECT_EQ(platform::GetProcessorCount(), real);
}

}  // namespace
