// CPU cost of the particle system's frame: 100,000 live particles spread over seven effect managers (each
// with its pool of 16,384), in instances of about 1,000 particles each (constant emitters of 1,000
// particles per second living one second, with colour and size initialisers), stepped by 1/60 s. No render
// system: only the update is measured. Target: one Update of all seven managers within 2 ms on one core.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/InstancePath.h"
#include "particles/PEffectManager.h"
#include "particles/PEmitter.h"
#include "particles/PInitializers.h"

namespace {

constexpr int kManagers = 7;
constexpr int kInstances = 100;
constexpr float kStep = 1.0f / 60.0f;

struct Scene {
  PConstEmitter emitter;
  std::vector<std::unique_ptr<PEffectManager>> managers;

  Scene() {
    emitter.Rate = 1000.0f;
    emitter.TimeToLive = 1.0f;
    emitter.TotalTime = 1e9f;
    auto* colour = new PColorInit;
    colour->SetColor(0xFF8040C0);
    colour->dRed = colour->dAlpha = 16;
    if (!getenv("NO_INIT")) emitter.LinkChild(colour);
    auto* size = new PSizeInit;
    size->dSize = 5.0f;
    if (!getenv("NO_INIT")) emitter.LinkChild(size);
    for (int m = 0; m < kManagers; ++m) managers.push_back(std::make_unique<PEffectManager>());
    for (int i = 0; i < kInstances; ++i) {
      PushInstanceID(1000 + i);
      managers[size_t(i % kManagers)]->Spawn(&emitter, -1, -1, false, -1, &Matrix4D::identity);
      PopInstanceID();
    }
    // Two seconds to reach the steady count.
    for (int f = 0; f < 120; ++f) Step();
  }
  void Step() {
    for (auto& m : managers) m->Update(kStep);
  }
  int Live() const {
    int n = 0;
    for (const auto& m : managers) n += m->NumParticles;
    return n;
  }
};

void BM_UpdateSevenManagers(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.Step();
  state.counters["particles"] = double(scene.Live());
  state.counters["instances"] = kInstances;
}
BENCHMARK(BM_UpdateSevenManagers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
