// The particle benchmarks' scene: 100,000 live particles spread over seven effect managers (each with its
// pool of 16,384), in 100 instances of about 1,000 particles each (constant emitters of 1,000 particles per
// second living one second, with colour and size initialisers), stepped by 1/60 s. With operators, the
// emitter also holds a force, a drag, a colour ramp, a flip-book and a camera-facing billboard renderer.
#pragma once
#include <memory>
#include <vector>

#include "engine/InstancePath.h"
#include "particles/PEffectManager.h"
#include "particles/PEmitter.h"
#include "particles/PForces.h"
#include "particles/PInitializers.h"
#include "particles/PRamps.h"
#include "particles/PRenderers.h"

namespace bench_support {

struct ParticleScene {
  static constexpr int kManagers = 7;
  static constexpr int kInstances = 100;
  static constexpr float kStep = 1.0f / 60.0f;

  PConstEmitter emitter;
  std::vector<std::unique_ptr<PEffectManager>> managers;
  std::vector<int32_t> handles;

  explicit ParticleScene(bool operators = false) {
    emitter.Rate = 1000.0f;
    emitter.TimeToLive = 1.0f;
    emitter.TotalTime = 1e9f;
    auto* colour = new PColorInit;
    colour->SetColor(0xFF8040C0);
    colour->dRed = colour->dAlpha = 16;
    emitter.LinkChild(colour);
    auto* size = new PSizeInit;
    size->dSize = 5.0f;
    emitter.LinkChild(size);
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
  // Every instance given its transform, as owners do each frame (an instance left alone long enough dies).
  void Touch() {
    for (int i = 0; i < kInstances; ++i)
      managers[size_t(i % kManagers)]->SetTransform(handles[size_t(i)], &Matrix4D::identity);
  }
  // Both drawing passes of every manager, its instances touched first.
  void Draw() {
    Touch();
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

}  // namespace bench_support
