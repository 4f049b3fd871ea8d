// Triggers: operators that react to an event in a particle's life with one of six actions (EffectTrigger),
// one of which starts the trigger's one child emitter at the particle.
//
//   PTrigger      "2TRI"  the base: Act on nothing by itself
//   POnBirth      "2ONB"  particles whose Age is 0
//   POnDeath      "2OND"  dead particles (each seen once, in the step after it died)
//   POnTimer      "2ONT"  particles whose Age crosses Time in this step
//   POnHitGround  "2OHG"  particles that crossed the ground (ActiveTerrain; none: never)
//   POnHitWater   "2OHW"  particles that crossed the water level z = 0 where the ground lies below 0
//
// Act does nothing while the particle is younger than Timeout. Damping is a speed decrement for the ground's
// Deflect and a fraction for the water's.
//
// A trigger accepts one child, and only an emitter.
//
// Records after the SNode part: u8 Action (low byte), f32 Damping, f32 Timeout (9 bytes); POnDeath then u8
// InheritPosition; POnTimer then f32 Time.
// User-interface thread only.
#pragma once
#include <cstdint>

#include "engine/kTypeTraits.h"
#include "particles/POperator.h"

enum class EffectTrigger : int32_t {
  CreateEffect = 1,
  Death = 2,
  Deflect = 3,
  ResetAge = 4,
  Stop = 5,
  StopRotation = 6,
};

template <>
struct EnumTraits<EffectTrigger> {
  static const char* DisplayName() { return "EffectTrigger"; }
  static void Fill(EnumValueTable& t) {
    t.Add(1, "CreateEffect");
    t.Add(2, "Death");
    t.Add(3, "Deflect");
    t.Add(4, "ResetAge");
    t.Add(5, "Stop");
    t.Add(6, "StopRotation");
  }
};

class PEmitter;

class PTrigger : public POperator {
 public:
  // The operator's members, then "Action", "Damping", "Timeout".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PTrigger"; }
  uint32_t GetClassID() const override { return MakeClassTag("2TRI"); }
  uint32_t GetColor() const override { return kTriggerNodeColor; }
  int32_t GetIconIndex() const override { return kTriggerIcon; }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  // Only an emitter, and only while the trigger has no child.
  bool AddChild(IReflected* child) override;

  virtual void Act(EmitterInstance& instance, Particle& p);
  virtual void Deflect(Particle& /*p*/) {}

  // The emitter CreateEffect starts; null when there is none.
  PEmitter* ChildEmitter() const;

  float Timeout = 0.0f;
  EffectTrigger Action = EffectTrigger::CreateEffect;
  float Damping = 0.0f;
};

class POnBirth : public PTrigger {
 public:
  const char* GetClassName() const override { return "POnBirth"; }
  uint32_t GetClassID() const override { return MakeClassTag("2ONB"); }
  void Process(EmitterInstance& instance) override;
};

class POnDeath : public PTrigger {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "POnDeath"; }
  uint32_t GetClassID() const override { return MakeClassTag("2OND"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void Process(EmitterInstance& instance) override;

  bool InheritPosition = true;
};

class POnTimer : public PTrigger {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "POnTimer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2ONT"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void Process(EmitterInstance& instance) override;
  // Turns the particle back.
  void Deflect(Particle& p) override;

  float Time = 5.0f;
};

class POnHitGround : public PTrigger {
 public:
  const char* GetClassName() const override { return "POnHitGround"; }
  uint32_t GetClassID() const override { return MakeClassTag("2OHG"); }
  void Process(EmitterInstance& instance) override;
  // Mirrors the velocity at the ground and takes Damping off the speed (stopping when it is not more).
  void Deflect(Particle& p) override;
};

class POnHitWater : public PTrigger {
 public:
  const char* GetClassName() const override { return "POnHitWater"; }
  uint32_t GetClassID() const override { return MakeClassTag("2OHW"); }
  void Process(EmitterInstance& instance) override;
  // Turns the vertical velocity and keeps 1 - Damping of velocity and spin.
  void Deflect(Particle& p) override;
};
