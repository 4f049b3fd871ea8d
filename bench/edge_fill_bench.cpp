// Edge filling of a saved 4096 x 4096 map of UV islands with 64 passes (the default BorderEdgesWidth),
// against one whole-buffer scan of the kind a pass would need without a front (every empty texel looks at
// its four neighbours). Target: the 64 passes within the time of 8 such scans.
//
// Usage: edge_fill_bench [runs]; prints the best time of each and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "app_options/AppOptions.h"
#include "app_options/EdgeFill.h"
#include "platform/win/LargeMemory.h"

namespace {

constexpr int kSide = 4096;
constexpr uint32_t kKey = 0x80808080;

// Islands as a packer leaves them: rounded rectangles of many sizes on a grid of cells, gutters between.
std::vector<uint32_t> IslandMap() {
  std::vector<uint32_t> map(size_t(kSide) * kSide, kKey);
  std::mt19937 random(7);
  const int cell = 512;
  for (int cy = 0; cy < kSide / cell; ++cy)
    for (int cx = 0; cx < kSide / cell; ++cx) {
      const int margin = 8 + int(random() % 48);
      const int x0 = cx * cell + margin, y0 = cy * cell + margin;
      const int x1 = (cx + 1) * cell - margin - int(random() % 96), y1 = (cy + 1) * cell - margin - int(random() % 96);
      const int r = 20 + int(random() % 60);
      const uint32_t colour = 0xFF000000u | uint32_t(random() & 0xFFFFFF);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const int dx = std::max({x0 + r - x, x - (x1 - 1 - r), 0}), dy = std::max({y0 + r - y, y - (y1 - 1 - r), 0});
          if (dx * dx + dy * dy <= r * r) map[size_t(y) * kSide + x] = colour;
        }
    }
  return map;
}

// One pass without a front: every empty texel takes its first covered neighbour.
uint64_t WholeBufferScan(const std::vector<uint32_t>& from, std::vector<uint32_t>& to) {
  uint64_t filled = 0;
  for (int y = 1; y < kSide - 1; ++y) {
    const uint32_t* s = from.data() + size_t(y) * kSide;
    uint32_t* t = to.data() + size_t(y) * kSide;
    for (int x = 1; x < kSide - 1; ++x) {
      if (s[x] != kKey) continue;
      uint32_t v;
      if ((v = s[x - 1]) != kKey || (v = s[x + 1]) != kKey || (v = s[x - kSide]) != kKey || (v = s[x + kSide]) != kKey) {
        t[x] = v;
        ++filled;
      }
    }
  }
  return filled;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  AppOptions::FILL_BORDERS_MODE = 1;  // always, without asking
  AppOptions::BorderEdgesWidth = 64;
  const std::vector<uint32_t> islands = IslandMap();
  size_t empty = 0;
  for (uint32_t v : islands) empty += v == kKey;
  double fill = 1e30, scan = 1e30;
  size_t left = 0;
  for (int run = 0; run < runs; ++run) {
    std::vector<uint32_t> map = islands;
    auto start = std::chrono::steady_clock::now();
    FillTextureEdges(map.data(), kSide, kSide, kSide * 4, kKey, 64, 0);
    fill = std::min(fill, Seconds(std::chrono::steady_clock::now() - start));
    left = size_t(std::count(map.begin(), map.end(), kKey));
    std::vector<uint32_t> to = islands;
    start = std::chrono::steady_clock::now();
    const uint64_t filled = WholeBufferScan(islands, to);
    scan = std::min(scan, Seconds(std::chrono::steady_clock::now() - start));
    if (filled == 0) std::printf("(no texel filled by the scan)\n");
  }
  std::printf("map %dx%d, %.1f%% empty before, %.1f%% after 64 passes\n", kSide, kSide, 100.0 * empty / islands.size(),
              100.0 * left / islands.size());
  std::printf("64 passes: %.1f ms; one whole-buffer scan: %.1f ms; ratio %.2f scans (target <= 8)\n", fill * 1e3,
              scan * 1e3, fill / scan);
  return fill <= 8 * scan ? 0 : 1;
}
