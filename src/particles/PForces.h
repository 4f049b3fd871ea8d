// Force operators: per-update changes of the particles' motion, children of an emitter. Each takes the
// instance's previous step dt (0 in its first update); PFollow and PTurbulence act per update whatever the
// step. PForce, PWind and PTorque turn their vectors by the instance's World (no translation).
//
//   PForce        "2FOR"  Velocity += Force x dt
//   PWind         "2WIN"  Velocity += Mag x dt x a gust from ValueNoise2D over the instance's age
//   PTorque       "2TOR"  Spin += Torque x dt
//   PDrag         "2DRA"  linear and quadratic drag (step capped at 0.05 s); never reverses the motion
//   PVortex       "2VOR"  turns the particles about the z axis and pulls them towards it
//   PAttract      "2ATT"  pulls towards Pos (world-space emitters: Pos + the emitter's position) within Radius
//   PTurbulence   "2TUR"  a constant noise field over position
//   PFluctuate    "2FLU"  Dir plus a uniform random deviation of Variation per axis
//   PFollow       "2FOL"  towards the older (or younger) neighbour in the instance's list
//   PCoastBreak   "2CPP"  slows particles over ground above WaterLevel (needs a terrain)
//   PClampVelocity "2CLV" changes nothing
//
// Records after the scene node's part: PForce, PTorque (and the placers) the vector as three f32; PWind
// MagX..Z, Frequency, Shift (20 bytes); PDrag FluidDensity, FluidViscosity, u8 OverrideRadius,
// ParticleRadius (13); PVortex Intensity, CenterAttraction (8); PAttract PosX..Z, Magnitude, Radius,
// u8 FadeMode (21); PFluctuate DirX..Z, Variation (16); PFollow Magnitude, u8 FollowOlder (5); PCoastBreak
// Magnitude, WaterLevel (8); PTurbulence Magnitude, Frequency, PhaseX..Z (20; a record without them reads
// the defaults); PClampVelocity nothing.
// User-interface thread only.
#pragma once
#include <cstdint>

#include "engine/kTypeTraits.h"
#include "math/Vector3D.h"
#include "particles/POperator.h"

// The scene node's record followed by a vector: the record of PForce, PTorque and the placers.
void SerializeVectorRecord(SNode& node, OutStream& s, const Vector3D& v);
bool UnserializeVectorRecord(SNode& node, InStream& s, Vector3D& v);

class PForce : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PForce"; }
  uint32_t GetClassID() const override { return MakeClassTag("2FOR"); }
  void Serialize(OutStream& s) override { SerializeVectorRecord(*this, s, Force); }
  bool Unserialize(InStream& s) override { return UnserializeVectorRecord(*this, s, Force); }
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;

  Vector3D Force{0.0f, 0.0f, -50.0f};

 private:
  // Fixed by BeginRuns for the step's runs.
  Vector3D stepForce_;
};

class PWind : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PWind"; }
  uint32_t GetClassID() const override { return MakeClassTag("2WIN"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;

  Vector3D Mag{50.0f, 0.0f, 0.0f};
  float Frequency = 1.0f;
  float Shift = 0.0f;

 private:
  // Fixed by BeginRuns for the step's runs.
  Vector3D gust_;
};

class PTorque : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PTorque"; }
  uint32_t GetClassID() const override { return MakeClassTag("2TOR"); }
  void Serialize(OutStream& s) override { SerializeVectorRecord(*this, s, Torque); }
  bool Unserialize(InStream& s) override { return UnserializeVectorRecord(*this, s, Torque); }
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;

  Vector3D Torque{0.0f, 0.0f, 1.0f};

 private:
  // Fixed by BeginRuns for the step's runs.
  Vector3D stepTorque_;
};

class PDrag : public POperator {
 public:
  static constexpr float kMaxStep = 0.05f;

  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PDrag"; }
  uint32_t GetClassID() const override { return MakeClassTag("2DRA"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;

  // Each stores the value and recomputes its coefficient.
  void SetFluidDensity(float v);
  void SetFluidViscosity(float v);
  void SetToAir();
  void SetToWater();
  float GetFluidDensity() const { return FluidDensity; }
  float GetFluidViscosity() const { return FluidViscosity; }
  float GetLinear() const { return Linear; }
  float GetQuadratic() const { return Quadratic; }

  bool OverrideRadius = true;
  float ParticleRadius = 1.0f;

 private:
  float Linear = 0.000018f * 18.849556f;
  float Quadratic = 0.001f * 0.62831856f;
  float FluidDensity = 0.001f;
  float FluidViscosity = 0.000018f;
  // Fixed by BeginRuns for the step's runs.
  float dragStep_ = 0.0f;
};

class PVortex : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PVortex"; }
  uint32_t GetClassID() const override { return MakeClassTag("2VOR"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;

  float Intensity = 100.0f;
  float CenterAttraction = 100.0f;

 private:
  // Fixed by BeginRuns for the step's runs.
  float turn_ = 0.0f;
  float pull_ = 0.0f;
};

enum class AttractFadeMode : int32_t { Constant = 0, Linear = 1, Quadratic = 2 };
template <>
struct EnumTraits<AttractFadeMode> {
  static const char* DisplayName() { return "AttractFadeMode"; }
  static void Fill(EnumValueTable& t) {
    t.Add(0, "Constant");
    t.Add(1, "Linear");
    t.Add(2, "Quadratic");
  }
};

class PAttract : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PAttract"; }
  uint32_t GetClassID() const override { return MakeClassTag("2ATT"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;
  // The gizmo: a star at Pos and the sphere of Radius, with DrawGizmo on.
  void Render() override;

  Vector3D Pos{0.0f, 0.0f, 0.0f};
  float Magnitude = 1.0f;
  float Radius = 20.0f;
  AttractFadeMode FadeMode = AttractFadeMode::Linear;

 private:
  // Fixed by BeginRuns for the step's runs.
  Vector3D centre_;
  float attractStep_ = 0.0f;
};

class PTurbulence : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PTurbulence"; }
  uint32_t GetClassID() const override { return MakeClassTag("2TUR"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;

  float Frequency = 1.0f;
  float PhaseX = -1.0f;
  float PhaseY = 0.0f;
  float PhaseZ = 1.0f;
  float Magnitude = 1.0f;
};

class PFluctuate : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PFluctuate"; }
  uint32_t GetClassID() const override { return MakeClassTag("2FLU"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;

  Vector3D Dir{1.0f, 0.0f, 0.0f};
  float Variation = 5.0f;

 private:
  // Fixed by BeginRuns for the step's runs.
  float fluctuateStep_ = 0.0f;
};

class PFollow : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PFollow"; }
  uint32_t GetClassID() const override { return MakeClassTag("2FOL"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void Process(EmitterInstance& instance) override;

  float Magnitude = 10.0f;
  bool FollowOlder = true;
};

class PCoastBreak : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PCoastBreak"; }
  uint32_t GetClassID() const override { return MakeClassTag("2CPP"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void Process(EmitterInstance& instance) override;
  // Called for each particle braked; nothing here.
  virtual void OnBreak(EmitterInstance& /*instance*/, Particle& /*p*/) {}

  float WaterLevel = 50.0f;
  float Magnitude = 0.1f;
};

class PClampVelocity : public POperator {
 public:
  const char* GetClassName() const override { return "PClampVelocity"; }
  uint32_t GetClassID() const override { return MakeClassTag("2CLV"); }
  void Process(EmitterInstance& instance) override;
};
