// Packed colours and their Vector4D form: every 32-bit value survives the round trip, and components out of
// 0..255 spill into the neighbouring byte instead of being clamped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "app_services/TexImage.h"

namespace {

struct Walk {
  uint64_t failures = 0;
  uint32_t first = 0;
};

// The colours [begin, end) through the round trip.
Walk RoundTrip(uint64_t begin, uint64_t end) {
  Walk w;
  for (uint64_t c = begin; c < end; ++c)
    if (Vector4DToColor(ColorToVector4D(uint32_t(c))) != uint32_t(c) && w.failures++ == 0) w.first = uint32_t(c);
  return w;
}

TEST(ColorVector, EveryPackedColourRoundTrips) {
  // The 2^32 colours in slices walked side by side: one walk alone takes about a minute in an optimised build
  // and many times that in the sanitizer build.
  const unsigned slices = std::max(1u, std::thread::hardware_concurrency());
  std::vector<Walk> walks(slices);
  std::vector<std::thread> threads;
  for (unsigned s = 0; s < slices; ++s)
    threads.emplace_back([&walks, s, slices] {
      walks[s] = RoundTrip((uint64_t(1) << 32) * s / slices, (uint64_t(1) << 32) * (s + 1) / slices);
    });
  for (std::thread& t : threads) t.join();
  uint64_t failures = 0;
  uint32_t first = 0;
  for (const Walk& w : walks) {
    if (w.failures && !failures) first = w.first;
    failures += w.failures;
  }
  EXPECT_EQ(failures, 0u) << "first failing colour " << std::hex << first;
}

}  // namespace
