// The scene and particle classes the effect editor's tests read and write, registered once per process.
#pragma once
#include "particles/ParticleLibrary.h"
#include "engine_root/SceneLibrary.h"

inline void RegisterEffectClassesOnce() {
  static const bool done = [] {
    InstallSceneLibrary();
    RegisterSceneClasses();
    RegisterParticleClasses();
    return true;
  }();
  (void)done;
}
