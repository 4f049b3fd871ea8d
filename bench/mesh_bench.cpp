// Time to read a Wavefront OBJ of about a million triangles (BenchGridObj.h): our reader through cIO::LoadMesh,
// beside assimp's OBJ importer (no post-processing) on the same file. Both times include reading the file.
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "3dlib/kestrune/comms/cIO.h"
#include "3dlib/kestrune/comms/cMesh.h"
#include "BenchGridObj.h"

namespace {

void BM_ReadObj(benchmark::State& state) {
  const std::string& path = bench_support::GridObjPath();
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
  const std::string& path = bench_support::GridObjPath();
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
