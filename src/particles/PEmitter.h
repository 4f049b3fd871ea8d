// Emitters: the node at the top of an effect. It decides how many particles its instance creates per step
// (Emit) and how long each lives (NewLifetime); its operator children initialise, move, trigger and draw
// them. Emitter nodes are shared by every instance that plays them: all per-play state is the instance's
// (Age, PrevAge, Emitted, StartTime, TotalTime, EmissionScale).
//
//   PEmitter        "2EMI"  emits nothing
//   PConstEmitter   "2CMI"  Rate particles per second of instance age between StartTime and TotalTime
//   PStaticEmitter  "2SMI"  one particle per instance (its "TotalTime" also sets TimeToLive)
//   PBurstEmitter   "2BMI"  Number particles once, at the first step at or after StartTime
//   PRampEmitter    "2KMI"  a rate between MinRate and MaxRate following a ramp played Repeat times
//   PModularEmitter "2EFF"  as PStaticEmitter, the root of composed effects
//
// An emitter placed under another emitter is a sub-emitter: each newborn particle of the parent's first
// cycle gets an instance of it that follows the particle (Process).
//
// Record after the SNode part (22 bytes): f32 StartTime, f32 TotalTime, u8 EmitterFlags, f32 WarmupTime + 1,
// f32 TimeToLive, f32 TimeToLiveDelta, u8 WorldSpace. Then PConstEmitter f32 Rate; PBurstEmitter i32
// Number; PRampEmitter the AlphaRamp record, i32 Repeat, f32 MinRate, f32 MaxRate.
// User-interface thread only.
#pragma once
#include <cstdint>

#include "particles/POperator.h"
#include "scene/Ramp.h"

// Bits of EmitterFlags.
enum : uint8_t {
  EMITTER_LOOPED = 0x01,
  EMITTER_AUTO_UPDATE = 0x02,
  EMITTER_PLAY_FOREVER = 0x04,
  EMITTER_BY_DISTANCE = 0x08,
  EMITTER_RANDOM_WARMUP = 0x10,
};

class PEmitter : public POperator {
 public:
  PEmitter();

  // "Type" (read only), "Name", "Invisible", "StartTime", "TotalTime", "WarmupTime", "RandomWarmup",
  // "Looped", "AutoUpdate", "PlayForever", "WorldSpace", "TimeToLive", "+/- TimeToLive", "Selected".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PEmitter"; }
  uint32_t GetClassID() const override { return MakeClassTag("2EMI"); }
  uint32_t GetColor() const override { return kEmitterNodeColor; }
  int32_t GetIconIndex() const override { return kEmitterIcon; }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  // The sub-emitter rule, for an emitter child of another emitter.
  void Process(EmitterInstance& parent) override;
  // The number of particles the instance creates in this step.
  virtual int32_t Emit(EmitterInstance& /*instance*/) { return 0; }
  // Uniform in TimeToLive -/+ TimeToLiveDelta.
  virtual float NewLifetime(Particle& p);

  bool HasFlag(uint8_t bit) const { return (EmitterFlags & bit) != 0; }
  void SetEmitterFlag(uint8_t bit, bool on) { EmitterFlags = on ? uint8_t(EmitterFlags | bit) : uint8_t(EmitterFlags & ~bit); }

  float StartTime = 0.0f;
  float TotalTime = 10.0f;
  bool WorldSpace = true;
  bool Selected = false;
  uint8_t EmitterFlags = 0;
  float TimeToLive = 10.0f;
  float TimeToLiveDelta = 0.0f;
  float WarmupTime = 0.0f;

 protected:
  // The members PStaticEmitter and PModularEmitter list (no "Type", no lifetime, no "Selected").
  void ExposeStatic(PropertyMap* map, const char* className);
};

class PConstEmitter : public PEmitter {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PConstEmitter"; }
  uint32_t GetClassID() const override { return MakeClassTag("2CMI"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  int32_t Emit(EmitterInstance& instance) override;

  float Rate = 2.0f;
};

class PStaticEmitter : public PEmitter {
 public:
  PStaticEmitter() { WorldSpace = false; }
  void Expose(PropertyMap* map) override { ExposeStatic(map, "PStaticEmitter"); }
  const char* GetClassName() const override { return "PStaticEmitter"; }
  uint32_t GetClassID() const override { return MakeClassTag("2SMI"); }
  int32_t Emit(EmitterInstance& instance) override;
};

class PModularEmitter : public PStaticEmitter {
 public:
  void Expose(PropertyMap* map) override { ExposeStatic(map, "PModularEmitter"); }
  const char* GetClassName() const override { return "PModularEmitter"; }
  uint32_t GetClassID() const override { return MakeClassTag("2EFF"); }
};

class PBurstEmitter : public PEmitter {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PBurstEmitter"; }
  uint32_t GetClassID() const override { return MakeClassTag("2BMI"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  int32_t Emit(EmitterInstance& instance) override;

  int32_t Number = 1;
};

class PRampEmitter : public PEmitter {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PRampEmitter"; }
  uint32_t GetClassID() const override { return MakeClassTag("2KMI"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  int32_t Emit(EmitterInstance& instance) override;

  AlphaRamp Ramp;
  int32_t Repeat = 1;
  float MinRate = 2.0f;
  float MaxRate = 10.0f;
};

// The number of emitters constructed in this run (nothing reads it but diagnostics).
int32_t EmittersConstructed();
// A float from a file or an editor turned into a whole count: truncated toward zero, NaN gives 0, values
// beyond the int range are held at its ends.
int32_t TruncateToInt(double x);
