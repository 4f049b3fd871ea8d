// The model benchmark's mesh: the benchmarks' million-triangle grid (BenchGridObj.h) by default, or the same
// grid at another size for a quick run, written into the temporary folder.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchGridObj.h"

inline constexpr int kGrid = 708;  // 708 * 708 * 2 = 1,002,528 triangles

// A grid of `grid` x `grid` quads (two triangles each); the default is the million-triangle mesh.
inline std::string BenchObjPath(int grid = kGrid) {
  if (grid == bench_support::kGrid) return bench_support::GridObjPath();
  {
    const std::string name =
        grid == 708 ? std::string("mesh_bench_1m.obj") : "mesh_bench_" + std::to_string(grid) + ".obj";
    const std::string p = (std::filesystem::temp_directory_path() / name).string();
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return p;
    std::fprintf(f, "# generated grid\ng grid\n");
    const int n = grid + 1;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        std::fprintf(f, "v %f %f %f\n", x * 0.01f, y * 0.01f, 0.05f * ((x * 7 + y * 13) % 11));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) std::fprintf(f, "vt %f %f\n", x / float(grid), y / float(grid));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) std::fprintf(f, "vn %f %f %f\n", 0.0f, 0.0f, 1.0f);
    for (int y = 0; y < grid; ++y)
      for (int x = 0; x < grid; ++x) {
        const int a = y * n + x + 1, b = a + 1, c = a + n + 1, d = a + n;
        std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
        std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, d, d, d);
      }
    std::fclose(f);
    return p;
  }
}

