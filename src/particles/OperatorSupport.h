// What the per-frame operators, placers, shooters and renderers share: the step of an instance, the walk
// over its particles, the emitter's frame and scale, and the engine generator's range draw.
// User-interface thread only.
#pragma once
#include <cmath>

#include "math/Matrix4D.h"
#include "math/Random.h"
#include "particles/PEffectManager.h"
#include "particles/PEmitter.h"

namespace particle_ops {

// The instance's previous step (Age - PrevAge): 0 in its first update.
inline float Step(const EmitterInstance& I) { return I.Age - I.PrevAge; }

inline bool InWorldSpace(const EmitterInstance& I) { return I.Emitter && I.Emitter->WorldSpace; }

// The length of the World matrix's first row taken as four components.
inline float RowScale(const EmitterInstance& I) {
  const float* r = I.World.m[0];
  return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
}
// RowScale in world space, 1 otherwise: how much sizes and speeds grow with the emitter.
inline float SizeScale(const EmitterInstance& I) { return InWorldSpace(I) ? RowScale(I) : 1.0f; }

// The identity scaled uniformly by RowScale and moved to World's translation: how a local-space emitter's
// particles reach the world without its rotation.
inline Matrix4D ScaleMoveMatrix(const EmitterInstance& I) {
  const float s = RowScale(I);
  Matrix4D m = Matrix4D::identity;
  m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
  m.setTranslation(I.World.getTranslation());
  return m;
}

// v turned and scaled by the instance's World (no translation).
inline Vector3D TurnByWorld(const EmitterInstance& I, Vector3D v) {
  I.World.transformVec(v);
  return v;
}

// Calls f(particle) for every particle of the instance, newest first (dead and newborn ones included).
// Walks in the manager's runs, whose records are fetched ahead: f may kill but not unlink.
template <class F>
void ForEach(EmitterInstance& I, F f) {
  if (PEffectManager* m = ActiveEffectManager())
    m->ForEachRun(I, [&f](Particle* const* run, int32_t n) {
      for (int32_t k = 0; k < n; ++k) f(*run[k]);
    });
}
// Calls f(particle) for the particles whose Age is 0.
template <class F>
void ForEachNewborn(EmitterInstance& I, F f) {
  if (PEffectManager* m = ActiveEffectManager()) m->ForEachParticleAtAgeZero(I, f);
}

// lo + (hi - lo) x a unit draw, in single precision (both ends reachable).
inline float RandomRange(float lo, float hi) { return lo + (hi - lo) * RandomUnit(); }

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

}  // namespace particle_ops
