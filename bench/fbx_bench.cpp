// Time to read FBX files through cIO::LoadMesh (which parses them in the FBX reader process): each of the
// test fixtures (a few hundred bytes to 2 KB, where starting the reader dominates), and a generated text FBX
// of a 300 x 300 grid of quads with normals and texture coordinates (a modest real model, where the parse
// dominates). Both times include reading the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "platform/fbx/FbxHelper.h"
#include "platform/win/LargeMemory.h"

namespace {

constexpr int kGrid = 300;  // 90,000 quads

// Writes the grid file on the first call and returns the same path afterwards, so the file is
// generated once per process. If the file can't be opened, the path is still returned and Load
// reports the failed read.
const std::string& GridPath() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "fbx_bench_grid.fbx").string();
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return p;
    // A row of 300 quads needs 301 vertices, so the grid has 301 x 301 = 90,601 vertices and the
    // vertex array declares 271,803 numbers.
    const int n = kGrid + 1;
    std::fprintf(f,
                 "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
                 "Objects:  {\n\tGeometry: 1000, \"Geometry::Grid\", \"Mesh\" {\n\t\tVertices: *%d {\n\t\t\ta: ",
                 n * n * 3);
    // Vertex i sits at column i % n and row i / n. The comma goes before every vertex but the
    // first, so the list has no trailing separator.
    for (int i = 0; i < n * n; ++i)
      std::fprintf(f, "%s%g,%g,%g", i ? "," : "", (i % n) * 0.01, (i / n) * 0.01, 0.05 * ((i * 7) % 11));
    std::fprintf(f, "\n\t\t}\n\t\tPolygonVertexIndex: *%d {\n\t\t\ta: ", kGrid * kGrid * 4);
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x) {
        const int a = y * n + x;
        // FBX marks the last corner of a polygon by storing it as -index - 1. The first quad has
        // corners 0, 1, 302 and 301, and is written as 0,1,302,-302.
        std::fprintf(f, "%s%d,%d,%d,%d", y || x ? "," : "", a, a + 1, a + n + 1, -(a + n) - 1);
      }
    std::fprintf(f,
                 "\n\t\t}\n\t\tGeometryVersion: 124\n\t\tLayerElementNormal: 0 {\n\t\t\tVersion: 101\n"
                 "\t\t\tMappingInformationType: \"ByVertice\"\n\t\t\tReferenceInformationType: \"Direct\"\n"
                 "\t\t\tNormals: *%d {\n\t\t\t\ta: ",
                 n * n * 3);
    for (int i = 0; i < n * n; ++i) std::fprintf(f, "%s0,0,1", i ? "," : "");
    std::fprintf(f,
                 "\n\t\t\t}\n\t\t}\n\t\tLayerElementUV: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"map1\"\n"
                 "\t\t\tMappingInformationType: \"ByVertice\"\n\t\t\tReferenceInformationType: \"Direct\"\n"
                 "\t\t\tUV: *%d {\n\t\t\t\ta: ",
                 n * n * 2);
    // Dividing by kGrid rather than n makes the last column and row land exactly on 1.
    for (int i = 0; i < n * n; ++i)
      std::fprintf(f, "%s%g,%g", i ? "," : "", (i % n) / double(kGrid), (i / n) / double(kGrid));
    // The layer refers to the normal and UV elements by type and index 0, matching the numbers
    // they were declared with. The connections then attach geometry 1000 and material 3000 to
    // model 2000, and the model to the scene root, 0.
    std::fprintf(f,
                 "\n\t\t\t}\n\t\t}\n\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
                 "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
                 "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
                 "\t\t}\n\t}\n"
                 "\tModel: 2000, \"Model::Grid\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
                 "\tMaterial: 3000, \"Material::Clay\", \"\" {\n\t\tVersion: 102\n"
                 "\t\tShadingModel: \"lambert\"\n\t}\n}\n"
                 "Connections:  {\n\tC: \"OO\",2000,0\n\tC: \"OO\",1000,2000\n\tC: \"OO\",3000,2000\n}\n");
    // Closing flushes the buffered text, which has to be on disk before another process reads the
    // file.
    std::fclose(f);
    return p;
  }();
  return path;
}

// Each iteration loads the file anew and deletes the mesh, so freeing it is part of the measured
// time.
void Load(benchmark::State& state, const std::string& path) {
  int64_t polygons = 0;
  for (auto _ : state) {
    comms::cMesh* mesh = comms::cIO::LoadMesh(path.c_str());
    if (!mesh) {
      state.SkipWithError(("the FBX did not load: " + path).c_str());
      return;
    }
    // Taken before the mesh is deleted; the counter reports the value from the last iteration.
    polygons = mesh->GetPolygonCount();
    delete mesh;
  }
  state.counters["polygons"] = static_cast<double>(polygons);
}

void BM_ReadFbxFixture(benchmark::State& state, const char* name) {
  Load(state, std::string(MORVANE_TESTS_DATA) + "/mesh/" + name);
}

// GridPath runs as an argument, before Load enters its timed loop, so generating the file isn't
// measured.
void BM_ReadFbxGrid(benchmark::State& state) { Load(state, GridPath()); }

}  // namespace

BENCHMARK_CAPTURE(BM_ReadFbxFixture, cube_flat, "fbx_cube_flat.fbx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFbxFixture, cube_smooth, "fbx_cube_smooth.fbx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFbxFixture, grandchild, "fbx_grandchild.fbx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFbxFixture, per_polygon, "fbx_per_polygon.fbx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFbxFixture, two_nodes, "fbx_two_nodes.fbx")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFbxGrid)->Unit(benchmark::kMillisecond)->Iterations(5);

MORVANE_START_WITH_LARGE_PAGES()

int main(int argc, char** argv) {
  // Must come before the benchmarks run, since their loads start the reader process.
  platform::fbx::SetHelperPath(MORVANE_FBX_HELPER);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
