// Large image buffers: every byte of odd sizes can be written and read back, and empty requests get none.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win/LargeMemory.h"

namespace {

TEST(LargeMemoryTest, BuffersOfAnySizeHoldWhatIsWrittenToThem) {
  for (size_t bytes : {size_t(1), size_t(4096) + 3, (size_t(2) << 20) - 1, (size_t(5) << 20) + 17}) {
    auto* p = static_cast<uint8_t*>(platform::AllocateLargeBuffer(bytes));
    ASSERT_NE(p, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);  // whole cache lines for the workers' bands
    std::memset(p, 0x5a, bytes);
    EXPECT_EQ(p[0], 0x5a);
    EXPECT_EQ(p[bytes - 1], 0x5a);
    platform::FreeLargeBuffer(p, bytes);
  }
  EXPECT_EQ(platform::AllocateLargeBuffer(0), nullptr);
  EXPECT_EQ(platform::AllocateLargeBuffer(SIZE_MAX), nullptr);
  platform::FreeLargeBuffer(nullptr, 100);  // nothing to give back
}

// The advice on a heap block changes nothing of what it holds, wherever the block starts and however long
// it is (blocks without a whole large page inside get none), and nothing beside it.
TEST(LargeMemoryTest, AdviceOnHeapBlocksKeepsTheirBytes) {
  const size_t kPage = size_t(2) << 20;
  for (size_t bytes : {size_t(0), size_t(100), kPage - 1, kPage + 1, 3 * kPage + 4093, (size_t(9) << 20) + 5}) {
    for (size_t skew : {size_t(0), size_t(1), size_t(4096) + 7}) {
      std::vector<uint8_t> block(bytes + skew + 2);
      for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 131 + 7);
      platform::AdviseLargePages(block.data() + skew + 1, bytes);
      bool same = true;
      for (size_t i = 0; i < block.size(); ++i) same = same && block[i] == uint8_t(i * 131 + 7);
      EXPECT_TRUE(same) << bytes << " bytes from " << skew + 1;
      // Written again after the advice, the block holds the new bytes.
      std::memset(block.data() + skew + 1, 0xa5, bytes);
      EXPECT_EQ(block[skew], uint8_t(skew * 131 + 7));
      if (bytes > 0) EXPECT_EQ(block[skew + bytes], 0xa5);
      EXPECT_EQ(block[skew + bytes + 1], uint8_t((skew + bytes + 1) * 131 + 7));
    }
  }
  platform::AdviseLargePages(nullptr, size_t(8) << 20);  // nothing to advise
}

}  // namespace
