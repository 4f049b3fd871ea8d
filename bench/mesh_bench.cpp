// Time to read a Wavefront OBJ of about a million triangles (a 708 x 708 grid of quads, each split in two,
// with texture coordinates and normals, as modelling packages write them): our reader through cIO::LoadMesh,
// beside assimp's OBJ importer (no post-processing) on the same file. Both times include reading the file.
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "3dlib/kestrune/comms/cIO.h"
#include "3dlib/kestrune/comms/cMesh.h"

namespace {

constexpr int kGrid = 708;  // 708 * 708 * 2 = 1,002,528 triangles

const std::string& ObjPath() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "mesh_bench_1m.obj").string();
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return p;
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
    return p;
  }();
  return path;
}

void BM_ReadObj(benchmark::State& state) {
  const std::string& path = ObjPath();
  int64_t triangles = 0;
  for (auto _ : state) {
    comms::cMesh* mesh = comms::cIO::LoadMesh(path.c_str());
    if (!mesh) {
      state.SkipWithError("the OBJ did not load");
      return;
    }
    triangles = mesh->GetPolygonCount();
    delete mesh;
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_ReadObjAssimp(benchmark::State& state) {
  const std::string& path = ObjPath();
  int64_t triangles = 0;
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene) {
      state.SkipWithError("assimp did not load the OBJ");
      return;
    }
    triangles = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) triangles += scene->mMeshes[i]->mNumFaces;
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}

}  // namespace

BENCHMARK(BM_ReadObj)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadObjAssimp)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
