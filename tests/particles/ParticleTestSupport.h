// Shared set-up of the particle tests: a fresh effect manager made the active one (and IEM) for one test, a
// render system that answers a frame count the test sets and records the draw-state calls renderers make,
// a counter clock the test moves by hand, the particle classes registered once, and small effect builders.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/InstancePath.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kTimer.h"
#include "particles/PEffect.h"
#include "particles/PEffectManager.h"
#include "particles/PEmitter.h"
#include "particles/PRenderer.h"
#include "particles/ParticleLibrary.h"
#include "scene/SceneClassList.h"
#include "engine_root/SceneLibrary.h"
#include "scene/TransformNode.h"
#include "scene/CallLogRenderSystem.h"

namespace particle_test {

// The scene tests' recording render system, answering a frame count the test sets and shader ids: 100 + the
// position of the name in ShaderNames (every name asked gets one); it also records the depth, dither,
// filtering and commit calls renderers make.
class FrameRenderSystem : public CallLogRenderSystem {
 public:
  int Frame = 0;
  std::vector<std::string> ShaderNames;

  int ShaderId(const std::string& name) const {
    for (size_t i = 0; i < ShaderNames.size(); ++i)
      if (ShaderNames[i] == name) return 100 + int(i);
    return -1;
  }

  int GetFrameCount() override { return Frame; }
  int GetShaderID(const char* name) override {
    const std::string n = name ? name : "";
    if (ShaderId(n) < 0) ShaderNames.push_back(n);
    return ShaderId(n);
  }
  void EnableZ(bool on) override { Record("EnableZ %d", on); }
  void EnableZWrite(bool on) override { Record("EnableZWrite %d", on); }
  void EnableDither(bool on) override { Record("EnableDither %d", on); }
  void EnableTextureFiltering(bool on) override { Record("EnableTextureFiltering %d", on); }
  void CommitShaderParams(bool) override { Record("CommitShaderParams"); }
};

// The counter the timers read, in microseconds.
inline int64_t& ClockMicros() {
  static int64_t now = 1000000;
  return now;
}
inline bool FakeCounter(int64_t* v) {
  *v = ClockMicros();
  return true;
}
inline bool FakeFrequency(int64_t* v) {
  *v = 1000000;
  return true;
}

inline void RegisterParticleClassesOnce() {
  static const bool done = [] {
    InstallSceneLibrary();
    OfferSceneClass("Overlay", &CreateSClass<Overlay>);
    ForceLinkSceneClasses();
    RegisterParticleClasses();
    return true;
  }();
  (void)done;
}

// A manager of its own for one test, with the frame render system and the hand-moved clock.
class ManagerScope {
 public:
  ManagerScope() : manager(std::make_unique<PEffectManager>()) {
    RegisterParticleClassesOnce();
    previousManager_ = ActiveEffectManager();
    previousIRS_ = IRS;
    IRS = &rs;
    SetActiveEffectManager(manager.get());
    ResetRendererLookups();
    ResetHighlightShader();
    ClearInstancePath();
    Timer::SetCounterSource(&FakeCounter, &FakeFrequency);
  }
  ~ManagerScope() {
    Timer::SetCounterSource(nullptr, nullptr);
    ClearInstancePath();
    SetActiveEffectManager(previousManager_);
    IRS = previousIRS_;
    ResetRendererLookups();
    ResetHighlightShader();
  }
  ManagerScope(const ManagerScope&) = delete;
  ManagerScope& operator=(const ManagerScope&) = delete;

  // One frame: the frame count moves on and the manager steps by `dt` seconds.
  void Step(float dt, bool endFrame = true) {
    ++rs.Frame;
    manager->Update(dt);
    if (endFrame) manager->EndFrame();
  }
  // Spawns the emitter under the given owner id (pushed around the spawn).
  int32_t SpawnUnder(int32_t owner, PEmitter* emitter, const Matrix4D* m = nullptr) {
    PushInstanceID(owner);
    const int32_t h = manager->Spawn(emitter, -1, -1, false, -1, m);
    PopInstanceID();
    return h;
  }
  int CountParticles(int32_t handle) {
    EmitterInstance* e = manager->Instance(handle);
    int n = 0;
    if (e) manager->ForEachParticle(*e, [&](Particle&) { ++n; });
    return n;
  }

  FrameRenderSystem rs;
  std::unique_ptr<PEffectManager> manager;

 private:
  PEffectManager* previousManager_ = nullptr;
  IRenderSystem* previousIRS_ = nullptr;
};

// A renderer that records its calls and writes one quad per particle of its instance (half-extents Size.x
// across x and Size.y up z around the particle, facing y), drawn by Flush through the base's draw state.
class QuadRenderer : public PRenderer {
 public:
  bool Render(EmitterInstance& instance) override {
    Log.push_back("Render");
    PEffectManager* m = ActiveEffectManager();
    if (!m) return true;
    m->ForEachParticle(instance, [&](Particle& p) {
      Vector3D c = p.Position;
      if (instance.Emitter && !instance.Emitter->WorldSpace) c.mulPt(p.Position, instance.World);
      const float w = p.Size.x, h = p.Size.y;
      AddQuad(c + Vector3D(-w, 0, h), c + Vector3D(w, 0, h), c + Vector3D(-w, 0, -h), c + Vector3D(w, 0, -h), p.UV,
              p.UV2, ScaleAlpha(p.Color, instance.Alpha));
    });
    return true;
  }
  void Flush(EmitterInstance& instance) override {
    Log.push_back("Flush");
    if (Mesh.getNVert() == 0) return;
    PrepareDrawState(instance);
    DrawMesh(instance, false);
    ClearMesh();
  }
  std::vector<std::string> Log;
};

template <class T>
T* Child(SNode* parent) {
  auto* c = new T;
  parent->LinkChild(c);
  return c;
}

}  // namespace particle_test
