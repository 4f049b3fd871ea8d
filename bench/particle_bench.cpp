// CPU cost of the particle system's frame on the scene of BenchParticleScene.h (100,000 live particles):
//   BM_UpdateSevenManagers    only the update. Target: within 2 ms on one core.
//   BM_UpdateWithOperators    the same particles with a force, a drag, a colour ramp, a flip-book and a
//                             camera-facing billboard renderer under the emitter. Target: within 4 ms.
//   BM_DrawBatches            both drawing passes of that scene into a null render system: the billboards'
//                             quads written and flushed in batches of 255. Target: within 4 ms.
// particle_device_bench measures the same scene's whole frame on the OpenGL device.
#include <benchmark/benchmark.h>

#include "BenchParticleScene.h"
#include "engine_root/Camera.h"
#include "math/rsDraw.h"
#include "support/NullRenderSystem.h"

namespace {

using Scene = bench_support::ParticleScene;
constexpr int kInstances = Scene::kInstances;

void BM_UpdateSevenManagers(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.Step();
  state.counters["particles"] = double(scene.Live());
  state.counters["instances"] = kInstances;
}
BENCHMARK(BM_UpdateSevenManagers)->Unit(benchmark::kMicrosecond);

// A null render system and a camera for the scenes that draw.
struct DrawingSetUp {
  NullRenderSystem rs;
  PerspCamera camera;
  DrawingSetUp() {
    IRS = &rs;
    camera.SetPos(Vector3D(0, -500, 0));
    SetCurrentCamera(&camera);
  }
  ~DrawingSetUp() {
    SetCurrentCamera(nullptr);
    IRS = nullptr;
  }
};

void BM_UpdateWithOperators(benchmark::State& state) {
  DrawingSetUp drawing;
  Scene scene(true);
  for (auto _ : state) scene.Step();
  state.counters["particles"] = double(scene.Live());
}
BENCHMARK(BM_UpdateWithOperators)->Unit(benchmark::kMicrosecond);

void BM_DrawBatches(benchmark::State& state) {
  DrawingSetUp drawing;
  Scene scene(true);
  for (auto _ : state) scene.Draw();
  state.counters["particles"] = double(scene.Live());
}
BENCHMARK(BM_DrawBatches)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
