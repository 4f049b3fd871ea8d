// A small fixture for operators acting on one emitter instance: a manager of its own, an emitter that
// emits nothing (its operators are called by hand), its instance and particles added at chosen places; and
// fake terrains.
#pragma once
#include <vector>

#include "ParticleTestSupport.h"
#include "scene/BasicNodes.h"

namespace particle_test {

class InstanceFixture {
 public:
  explicit InstanceFixture(bool worldSpace = true) {
    emitter.WorldSpace = worldSpace;
    emitter.TimeToLive = 10.0f;
    handle = scope.SpawnUnder(7, &emitter);
  }
  EmitterInstance& I() { return *scope.manager->Instance(handle); }
  // A particle at the position, its Age 0 and newborn flag as the manager gives them.
  Particle& Add(const Vector3D& at = Vector3D(0, 0, 0)) {
    scope.manager->EmitParticle(I(), at);
    return scope.manager->ParticleAt(I().Particles);
  }
  // Makes the instance's previous step dt (Age - PrevAge).
  void SetStep(float dt, float age = 1.0f) {
    I().PrevAge = age - dt;
    I().Age = age;
  }
  std::vector<Particle*> Particles() {
    std::vector<Particle*> out;
    scope.manager->ForEachParticle(I(), [&](Particle& p) { out.push_back(&p); });
    return out;
  }

  ManagerScope scope;
  PEmitter emitter;
  int32_t handle = -1;
};

// Ground whose height rises along x with the given slope; the normal follows.
class SlopedGround : public ITerrain {
 public:
  SlopedGround(float base, float slope) : base_(base), slope_(slope) {}
  float GetHeight(float x, float) override { return base_ + slope_ * x; }
  Vector3D& GetNormal(Vector3D& out, float, float) override {
    out = Vector3D(-slope_, 0, 1);
    out.normalize();
    return out;
  }

 private:
  float base_, slope_;
};

class TerrainInstalled {
 public:
  explicit TerrainInstalled(ITerrain* t) : previous_(ActiveTerrain) { ActiveTerrain = t; }
  ~TerrainInstalled() { ActiveTerrain = previous_; }
  TerrainInstalled(const TerrainInstalled&) = delete;
  TerrainInstalled& operator=(const TerrainInstalled&) = delete;

 private:
  ITerrain* previous_;
};

}  // namespace particle_test
