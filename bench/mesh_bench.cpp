// Time to read a Wavefront OBJ of about a million triangles (BenchGridObj.h): our reader through cIO::LoadMesh,
// beside assimp's OBJ importer (no post-processing) on the same file. Both times include reading the file.
// BM_ReadLwo reads the same mesh as an LWO2 file written by our own writer from the OBJ.
//
// Peak memory of one reader: /usr/bin/time -f %M mesh_bench --benchmark_filter='BM_ReadObj/' (the OBJ is
// written by the process first, which takes little memory).
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "BenchGridObj.h"

namespace {

// The generated OBJ read once and written as LWO2 by our writer.
const std::string& LwoPath() {
  static const bench_support::ProcessTempFile file("mesh_bench_1m", ".lwo");
  static const bool written = [] {
    comms::cMesh* mesh = comms::cIO::LoadMesh(bench_support::GridObjPath().c_str());
    const bool saved = mesh && comms::cIO::SaveMesh(mesh, file.path.c_str());
    delete mesh;
    return saved;
  }();
  (void)written;
  return file.path;
}

void BM_ReadObj(benchmark::State& state) {
  const std::string& path = bench_support::GridObjPath();
  int64_t triangles = 0;
  for (auto _ : state) {
    comms::cMesh* mesh = comms::cIO::LoadMesh(path.c_str());
    if (!mesh) {
      state.SkipWithError("the OBJ did not load");
      return;
    }
    // Counting is no part of reading.
    state.PauseTiming();
    triangles = mesh->GetPolygonCount();
    state.ResumeTiming();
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

void BM_ReadLwo(benchmark::State& state) {
  const std::string& path = LwoPath();
  int64_t triangles = 0;
  for (auto _ : state) {
    comms::cMesh* mesh = comms::cIO::LoadMesh(path.c_str());
    if (!mesh) {
      state.SkipWithError("the LWO did not load");
      return;
    }
    state.PauseTiming();
    triangles = mesh->GetPolygonCount();
    state.ResumeTiming();
    delete mesh;
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}

}  // namespace

BENCHMARK(BM_ReadObj)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadObjAssimp)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadLwo)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
