/*
 * Checks the live allocation count behind CountingNew and CountingDelete, and behind the global
 * new and delete used from several threads. Each test compares against a count read at its own
 * start, because blocks from elsewhere may already be live.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app_base/Utils.h"

TEST(CountingHeap, NullReleaseIsIgnoredAndZeroBytesCount) {
  int32_t start = GetLiveAllocationCount();
  CountingDelete(nullptr);
  EXPECT_EQ(GetLiveAllocationCount(), start);
  void* p = CountingNew(0);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(GetLiveAllocationCount(), start + 1);
  CountingDelete(p);
  EXPECT_EQ(GetLiveAllocationCount(), start);
}

TEST(CountingHeap, GlobalOperatorsCountAcrossThreads) {
  std::vector<int*> kept(4000);
  // Read after the vector has its buffer, so the later differences come from the ints alone.
  int32_t start = GetLiveAllocationCount();
  {
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
      workers.emplace_back([&kept, t] {
        for (int i = 0; i < 1000; ++i) kept[t * 1000 + i] = new int(i);
      });
    for (auto& w : workers) w.join();
  }
  // The thread objects themselves are gone again; only the 4000 ints remain.
  EXPECT_EQ(GetLiveAllocationCount(), start + 4000);
  {
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
      workers.emplace_back([&kept, t] {
        for (int i = 0; i < 1000; ++i) delete kept[t * 1000 + i];
      });
    for (auto& w : workers) w.join();
  }
  EXPECT_EQ(GetLiveAllocationCount(), start);
}
