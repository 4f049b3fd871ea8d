// CPU cost of the particle system's frame: 100,000 live particles spread over seven effect managers (each
// with its pool of 16,384), in instances of about 1,000 particles each (constant emitters of 1,000
// particles per second living one second, with colour and size initialisers), stepped by 1/60 s.
//   BM_UpdateSevenManagers    only the update. Target: within 2 ms on one core.
//   BM_UpdateWithOperators    the same particles with a force, a drag, a colour ramp, a flip-book and a
//                             camera-facing billboard renderer under the emitter. Target: within 4 ms.
//   BM_DrawBatches            both drawing passes of that scene into a null render system: the billboards'
//                             quads written and flushed in batches of 255. Target: within 4 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/Camera.h"
#include "engine/InstancePath.h"
#include "math/rsDraw.h"
#include "particles/PEffectManager.h"
#include "particles/PEmitter.h"
#include "particles/PForces.h"
#include "particles/PInitializers.h"
#include "particles/PRamps.h"
#include "particles/PRenderers.h"
#include "support/NullRenderSystem.h"

namespace {

constexpr int kManagers = 7;
constexpr int kInstances = 100;
constexpr float kStep = 1.0f / 60.0f;

struct Scene {
  PConstEmitter emitter;
  std::vector<std::unique_ptr<PEffectManager>> managers;
  std::vector<int32_t> handles;

  explicit Scene(bool operators = false) {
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
    if (operators) {
      emitter.LinkChild(new PForce);
      emitter.LinkChild(new PDrag);
      emitter.LinkChild(new PColorRamp);
      emitter.LinkChild(new PFrame);
      emitter.LinkChild(new PBillboardRenderer);
    }
    for (int m = 0; m < kManagers; ++m) managers.push_back(std::make_unique<PEffectManager>());
    for (int i = 0; i < kInstances; ++i) {
      PushInstanceID(1000 + i);
      handles.push_back(managers[size_t(i % kManagers)]->Spawn(&emitter, -1, -1, false, -1, &Matrix4D::identity));
      PopInstanceID();
    }
    // Two seconds to reach the steady count.
    for (int f = 0; f < 120; ++f) Step();
  }
  void Step() {
    for (auto& m : managers) m->Update(kStep);
  }
  // Both drawing passes of every manager, its instances given their transform first (as owners do).
  void Draw() {
    for (int i = 0; i < kInstances; ++i) managers[size_t(i % kManagers)]->SetTransform(handles[size_t(i)], &Matrix4D::identity);
    for (auto& m : managers) {
      IEffectManager& face = *m;
      face.RenderNullLayer();
      face.Render();
      m->EndFrame();
    }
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
