// Packed colours and their Vector4D form: every 32-bit value survives the round trip, and components out of
// 0..255 spill into the neighbouring byte instead of being clamped.
#include <gtest/gtest.h>

#include <cstdint>

#include "app_services/TexImage.h"

namespace {

TEST(ColorVector, EveryPackedColourRoundTrips) {
  uint64_t failures = 0;
  uint32_t first = 0;
  for (uint64_t c = 0; c <= 0xFFFFFFFFull; ++c) {
    if (Vector4DToColor(ColorToVector4D(uint32_t(c))) != uint32_t(c) && failures++ == 0) first = uint32_t(c);
  }
  EXPECT_EQ(failures, 0u) << "first failing colour " << std::hex << first;
}

}  // namespace
