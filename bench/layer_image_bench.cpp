// Time of the texture-space layer images on generated painted models: a layer drawn into an exchange
// image (`RenderLayerColor`) and an edited image read back into the texels (`LoadLayerColor`, every pixel
// changed), at 100k and 1M triangles by default on a 4096 x 4096 texture. Prints one line per stage with
// its wall time and the ratio of each 1M figure to its 100k figure (linear scaling gives 10).
// LAYER_BENCH_TRIANGLES=a,b picks the sizes, LAYER_BENCH_MAP the texture side.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comms/cMesh.h"
#include "BenchPaintedModel.h"
#include "export/LayerImages.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "platform/win/LargeMemory.h"

namespace {
using Clock = std::chrono::steady_clock;

// A painted n x n grid of quads over the texture with layer 1 covering it (as the export benchmark's).
void MakeModel(PolyMesh& m, int n, int mapSide) {
  bench_support::ImportBenchMesh(m, bench_support::UnitGridMesh(n));
  m.RenderTexW = m.RenderTexH = mapSide;
  m.BuildTexelGrids(8 * n * n, false);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = m.FaceRecords[f];
    FaceLayerRef* L = m.GetFaceLayerData(f, 1, true);
    for (int i = 0; i < r.GridW * r.GridH; ++i) {
      L->Texels[i].Color = 0x40000000u | uint32_t(f * 2654435761u) >> 8;
      L->Texels[i].Weight = 0.75f;
    }
  }
}

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }
}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  SuppressProgress(true);
  std::vector<int> triangles = {100000, 1000000};
  if (const char* t = std::getenv("LAYER_BENCH_TRIANGLES")) {
    triangles.clear();
    std::stringstream s(t);
    for (std::string item; std::getline(s, item, ',');) triangles.push_back(std::atoi(item.c_str()));
  }
  const int side = std::getenv("LAYER_BENCH_MAP") ? std::atoi(std::getenv("LAYER_BENCH_MAP")) : 4096;
  std::map<std::string, std::vector<double>> figures;
  for (int tri : triangles) {
    const int n = int(std::lround(std::sqrt(tri / 2.0)));
    PolyMesh m;
    MakeModel(m, n, side);
    std::printf("%d triangles (%d faces), %d x %d texture\n", 2 * n * n, m.FaceRecords.GetAmount(), side, side);
    // The best of three runs of each stage (the machine may be busy with other work).
    double render = 1e30, load = 1e30;
    std::unique_ptr<uint32_t[]> image;
    for (int run = 0; run < 3; ++run) {
      Clock::time_point t0 = Clock::now();
      image.reset(RenderLayerColor(m, 1, false));
      render = std::min(render, Ms(t0));
    }
    std::printf("  %-30s %10.1f ms\n", "RenderLayerColor", render);
    for (size_t i = 0; i < size_t(side) * size_t(side); ++i) image[i] ^= 0x00102030u;
    for (int run = 0; run < 3; ++run) {
      Clock::time_point t0 = Clock::now();
      LoadLayerColor(m, 1, false, image.get(), side, side, nullptr);
      load = std::min(load, Ms(t0));
    }
    std::printf("  %-30s %10.1f ms\n", "LoadLayerColor", load);
    figures["RenderLayerColor"].push_back(render);
    figures["LoadLayerColor"].push_back(load);
  }
  if (triangles.size() == 2)
    for (auto& [stage, v] : figures) std::printf("%-30s ratio %.2f\n", stage.c_str(), v[1] / v[0]);
  return 0;
}
