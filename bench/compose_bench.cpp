// Composing faces from their layers: 10,000 faces of 16 x 16 samples, every face holding texels in 1, 4 and
// 16 visible layers (standard blend, with a Modulate and an Add layer among them from 4 layers up). The
// faces are made directly (no mesh), so only the composition is timed. Prints, per layer count, the time of
// one pass over all faces (texels read from memory: 24 bytes per texel and layer) and of passes over 64 faces
// whose texels are in the cache, as after a stroke step wrote them, each with the time per sample and layer;
// and how many 16 x 16 faces with 4 layers fit in 2 ms (a quarter of an 8 ms frame). No device is needed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "model/PolyMesh.h"
#include "platform/win/LargeMemory.h"

namespace {

constexpr int32_t kFaces = 10000;
constexpr int32_t kSide = 16;

void BuildFaces(PolyMesh& m, int32_t layers) {
  m.Clear(true);
  for (int32_t l = 0; l < layers; ++l) m.NewLayer(false);
  if (layers >= 4) {
    m.Layers.Values[1]->ColorOp = 1;
    m.Layers.Values[2]->ColorOp = 3;
  }
  for (int32_t f = 0; f < kFaces; ++f) {
    FaceRecord r;
    r.GridW = r.GridH = kSide;
    r.Samples = new SurfaceSample[kSide * kSide];
    Vector3D* base = SplitBaseNormals(r);
    for (int32_t i = 0; i < kSide * kSide; ++i) base[i] = Vector3D(0, 0, 1);
    m.FaceRecords.Add(r);
  }
  for (int32_t f = 0; f < kFaces; ++f)
    for (int32_t l = 0; l < layers; ++l) {
      FaceLayerRecord* rec = m.GetFaceLayerData(f, l, true);
      for (int32_t i = 0; i < kSide * kSide; ++i) {
        rec->Texels[i].Color = 0x40000000u | uint32_t((f * 31 + i * 7 + l * 13) & 0xFFFFFF);
        rec->Texels[i].Weight = float((i + l) % 5) / 4;
      }
    }
}

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  using Clock = std::chrono::steady_clock;
  PolyMesh m;
  double nsFour = 0;
  for (int32_t layers : {1, 4, 16}) {
    BuildFaces(m, layers);
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
      const auto t0 = Clock::now();
      for (int32_t f = 0; f < kFaces; ++f) m.ComposeFaceLayers(f);
      best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    const double ns = best * 1e6 / (double(kFaces) * kSide * kSide * layers);
    std::printf("%2d layers: %8.2f ms per pass over %d faces, %6.2f ns per sample and layer\n", layers, best, kFaces,
                ns);
    constexpr int32_t kHot = 64, kRepeats = 50;
    double hotBest = 1e30, hotCpu = 1e30;
    for (int run = 0; run < 5; ++run) {
      const auto t0 = Clock::now();
      const std::clock_t c0 = std::clock();
      for (int rep = 0; rep < kRepeats; ++rep)
        for (int32_t f = 0; f < kHot; ++f) m.ComposeFaceLayers(f);
      hotCpu = std::min(hotCpu, double(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC);
      hotBest = std::min(hotBest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    const double per = 1e6 / (double(kHot) * kRepeats * kSide * kSide * layers);
    if (layers == 4) nsFour = hotBest * per;
    // Processor time beside wall time: on a busy machine the wall time includes waiting for a core.
    std::printf("%2d layers, %d faces in cache: %6.2f ns per sample and layer (processor time %6.2f ns)\n", layers,
                kHot, hotBest * per, hotCpu * per);
  }
  std::printf("faces of %d x %d samples with 4 layers (in cache) composed in 2 ms: %.0f\n", kSide, kSide,
              2e6 / (nsFour * kSide * kSide * 4));
  m.Clear(true);
  return 0;
}
