// The benchmarks' mesh: a Wavefront OBJ of about a million triangles (a 708 x 708 grid of quads, each split
// in two, with texture coordinates and normals, as modelling packages write them), written once per run to
// the temporary folder. Each process writes a file of its own (named after the process) and removes it at
// exit: a benchmark started meanwhile would otherwise rewrite the file while this one reads it.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace bench_support {

constexpr int kGrid = 708;  // 708 * 708 * 2 = 1,002,528 triangles

// A file in the temporary folder whose name holds the process id, removed when the process ends.
struct ProcessTempFile {
  explicit ProcessTempFile(const std::string& stem, const std::string& extension)
      : path((std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + extension))
                 .string()) {}
  ~ProcessTempFile() { std::remove(path.c_str()); }
  std::string path;
};

inline const std::string& GridObjPath() {
  static const ProcessTempFile file("mesh_bench_1m", ".obj");
  static const bool written = [] {
    std::FILE* f = std::fopen(file.path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "# generated grid\ng grid\n");
    const int n = kGrid + 1;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        std::fprintf(f, "v %f %f %f\n", x * 0.01f, y * 0.01f, 0.05f * ((x * 7 + y * 13) % 11));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) std::fprintf(f, "vt %f %f\n", x / float(kGrid), y / float(kGrid));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) std::fprintf(f, "vn %f %f %f\n", 0.0f, 0.0f, 1.0f);
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x) {
        const int a = y * n + x + 1, b = a + 1, c = a + n + 1, d = a + n;
        std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
        std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, d, d, d);
      }
    std::fclose(f);
    return true;
  }();
  (void)written;
  return file.path;
}

}  // namespace bench_support
