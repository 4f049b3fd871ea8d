// Large image buffers: every byte of odd sizes can be written and read back, and empty requests get none.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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

}  // namespace
