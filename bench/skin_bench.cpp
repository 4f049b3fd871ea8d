// The processor skinning of one frame: 20,000 vertices of four influences over a palette of 60 bones,
// blended by the plain kernel, the SSE kernel, and the kernel the start-up choice selects. The target is at
// most 1 ms per frame for the selected kernel, with the SSE kernel no slower than the plain one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "math/VertexFormat.h"
#include "scene/SkinningKernels.h"

namespace {

constexpr int kVertices = 20000;
constexpr int kBones = 60;

struct Frame {
  Frame() : palette(AlignedAlloc(kBones, 32)), out(AlignedMalloc(kVertices * 32u, 32)) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f), w(0.0f, 1.0f);
    for (int b = 0; b < kBones; ++b) {
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) palette[b].m[r][c] = c == 3 ? (r == 3 ? 1.0f : 0.0f) : d(rng);
    }
    const int stride = SkinSourceStride(4);
    source.resize(size_t(kVertices) * size_t(stride));
    for (int v = 0; v < kVertices; ++v) {
      unsigned char* p = source.data() + size_t(v) * size_t(stride);
      float f[6] = {d(rng) * 50, d(rng) * 50, d(rng) * 50, d(rng), d(rng), d(rng)};
      std::memcpy(p, f, 24);
      int32_t bones[4];
      for (int32_t& b : bones) b = int32_t(rng() % kBones);
      std::memcpy(p + 24, bones, 16);
      float weights[3] = {w(rng) * 0.5f, w(rng) * 0.25f, w(rng) * 0.125f};
      std::memcpy(p + 40, weights, 12);
      float uv[2] = {w(rng), w(rng)};
      std::memcpy(p + 52, uv, 8);
    }
  }
  ~Frame() {
    AlignedFree(palette);
    AlignedFree(out);
  }
  Matrix4D* palette;
  void* out;
  std::vector<unsigned char> source;
};

void Run(benchmark::State& state, SkinningKernel kernel) {
  if (!kernel) {
    state.SkipWithError("kernel not in this build");
    return;
  }
  Frame f;
  for (auto _ : state) {
    kernel(f.source.data(), f.out, kVertices, f.palette);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_SkinPlain(benchmark::State& state) { Run(state, GetScalarSkinningKernel(4)); }
void BM_SkinSSE(benchmark::State& state) { Run(state, GetSSESkinningKernel(4)); }
void BM_SkinSelected(benchmark::State& state) {
  SelectSkinningKernels();
  state.SetLabel(GetSkinningMode() == 1 ? "SSE" : "plain");
  Run(state, GetSkinningKernel(4));
}

}  // namespace

BENCHMARK(BM_SkinPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinSSE)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinSelected)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
