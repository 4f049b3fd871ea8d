/*
 * Changes the motion of particles by adding to or scaling their Velocity, or their Spin in the
 * case of torque; positions are moved later by the manager's integration. Most of the work is
 * split in two: BeginRuns works out what is the same for the whole instance in this step, and
 * ProcessRun applies it to one run of particles after another. The prepared values are stored in
 * the operator node, which all instances of the emitter share, so BeginRuns must come before the
 * runs of each instance. Operators that look at neighbours or at the terrain walk the whole list
 * in Process instead.
 */
#include "particles/PForces.h"

#include <cmath>

#include "scene/BasicNodes.h"
#include "engine_base/kStream.h"
#include "math/Gizmo.h"
#include "math/Sphere.h"
#include "math/ValueNoise.h"
#include "particles/OperatorSupport.h"
#include "particles/ParticleMembers.h"
#include "particles/ParticleRecord.h"

using namespace particle_ops;

void SerializeVectorRecord(SNode& node, OutStream& s, const Vector3D& v) {
  // The qualified call skips virtual dispatch, so a class whose own Serialize calls this helper
  // does not end up calling itself.
  node.SNode::Serialize(s);
  s << v.x << v.y << v.z;
}

bool UnserializeVectorRecord(SNode& node, InStream& s, Vector3D& v) {
  if (!node.SNode::Unserialize(s)) return false;
  float x = 0, y = 0, z = 0;
  RecordReader r(s);
  r >> x >> y >> z;
  // The vector is assigned only after all three floats were read; a short record leaves it
  // unchanged.
  if (!r.ok()) return false;
  v = Vector3D(x, y, z);
  return true;
}

// ---- PForce, PWind, PTorque ----

void PForce::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PForce", this);
  map->AddFloatField("ForceX", &Force.x);
  map->AddFloatField("ForceY", &Force.y);
  map->AddFloatField("ForceZ", &Force.z);
}

POperator::RunStep PForce::BeginRuns(EmitterInstance& I) {
  // There is no mass: a turned Force of (0, 0, -10) and a Step of 0.1 add (0, 0, -1) to every
  // particle's velocity.
  stepForce_ = TurnByWorld(I, Force) * Step(I);
  return RunStep::Runs;
}

void PForce::ProcessRun(Particle* const* run, int32_t n) {
  for (int32_t k = 0; k < n; ++k) run[k]->Velocity += stepForce_;
}

void PWind::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PWind", this);
  map->AddFloatField("MagX", &Mag.x);
  map->AddFloatField("MagY", &Mag.y);
  map->AddFloatField("MagZ", &Mag.z);
  map->AddFloatField("Frequency", &Frequency);
  map->AddFloatField("Shift", &Shift);
}

void PWind::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Mag.x << Mag.y << Mag.z << Frequency << Shift;
}

bool PWind::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float v[5] = {};
  RecordReader r(s);
  r >> v[0] >> v[1] >> v[2] >> v[3] >> v[4];
  if (!r.ok()) return false;
  Mag = Vector3D(v[0], v[1], v[2]);
  Frequency = v[3];
  Shift = v[4];
  return true;
}

POperator::RunStep PWind::BeginRuns(EmitterInstance& I) {
  // One noise sample serves the whole instance, so its particles feel the same gust. Shift selects
  // another line through the noise, which lets two winds differ. Time counts from StartTime, so a
  // restarted instance repeats its gusts; with Frequency 0 the sample does not change.
  const float n = ValueNoise2D(Shift * Frequency, (I.Age - I.StartTime) * Frequency);
  gust_ = TurnByWorld(I, Mag) * (Step(I) * n);
  return RunStep::Runs;
}

void PWind::ProcessRun(Particle* const* run, int32_t n) {
  for (int32_t k = 0; k < n; ++k) run[k]->Velocity += gust_;
}

void PTorque::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PTorque", this);
  map->AddFloatField("TorqueX", &Torque.x);
  map->AddFloatField("TorqueY", &Torque.y);
  map->AddFloatField("TorqueZ", &Torque.z);
}

POperator::RunStep PTorque::BeginRuns(EmitterInstance& I) {
  // The result goes into Spin, of which the integration uses only x, to turn the particle's Angle.
  stepTorque_ = TurnByWorld(I, Torque) * Step(I);
  return RunStep::Runs;
}

void PTorque::ProcessRun(Particle* const* run, int32_t n) {
  for (int32_t k = 0; k < n; ++k) run[k]->Spin += stepTorque_;
}

// ---- PDrag ----

void PDrag::SetFluidDensity(float v) {
  FluidDensity = v;
  // This is the constant part of the drag of a sphere, half the density times drag coefficient
  // times pi, with a coefficient of 0.4. Assigning FluidDensity directly would leave Quadratic at
  // its old value.
  Quadratic = v * float(0.2f * kPi);
}

void PDrag::SetFluidViscosity(float v) {
  FluidViscosity = v;
  // The constant part of Stokes' law, 6 * pi * viscosity; ProcessRun multiplies it by radius and
  // speed.
  Linear = v * (6.0f * kPi);
}

void PDrag::SetToAir() {
  SetFluidViscosity(0.000018f);
  SetFluidDensity(1.2929f);
}

void PDrag::SetToWater() {
  SetFluidViscosity(0.001002f);
  SetFluidDensity(1.0f);
}

void PDrag::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PDrag", this);
  AddProperty<PDrag, float>(
      map, "FluidDensity", [](PDrag& d) { return d.FluidDensity; }, [](PDrag& d, float v) { d.SetFluidDensity(v); });
  AddProperty<PDrag, float>(
      map, "FluidViscosity", [](PDrag& d) { return d.FluidViscosity; },
      [](PDrag& d, float v) { d.SetFluidViscosity(v); });
  map->AddBoolField("OverrideRadius", &OverrideRadius);
  map->AddFloatField("ParticleRadius", &ParticleRadius);
  map->AddMethod<PDrag>("SetToAir", &PDrag::SetToAir);
  map->AddMethod<PDrag>("SetToWater", &PDrag::SetToWater);
}

void PDrag::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << FluidDensity << FluidViscosity << uint8_t(OverrideRadius ? 1 : 0) << ParticleRadius;
}

bool PDrag::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float density = 0, viscosity = 0, radius = 0;
  uint8_t override = 0;
  RecordReader r(s);
  r >> density >> viscosity >> override >> radius;
  if (!r.ok()) return false;
  OverrideRadius = override != 0;
  ParticleRadius = radius;
  // Linear and Quadratic are not in the record, so the setters have to derive them again.
  SetFluidDensity(density);
  SetFluidViscosity(viscosity);
  return true;
}

POperator::RunStep PDrag::BeginRuns(EmitterInstance& I) {
  dragStep_ = Step(I);
  // Limits the drag that one long step can apply.
  if (dragStep_ > kMaxStep) dragStep_ = kMaxStep;
  return RunStep::Runs;
}

void PDrag::ProcessRun(Particle* const* run, int32_t n) {
  const float dt = dragStep_;
  for (int32_t k = 0; k < n; ++k) {
    Particle& p = *run[k];
    Vector3D u = p.Velocity;
    // normalize returns the former length, so v is the speed and u the direction. A particle at
    // rest has v = 0 and therefore no drag.
    const float v = u.normalize();
    // Without the override the radius is the length of the Size vector: a Size of (1, 2, 2) counts
    // as 3.
    const float r = OverrideRadius ? ParticleRadius : p.Size.norm();
    const float F = Linear * r * v + Quadratic * r * r * v * v;
    float d = F * dt;
    if (d < 0.0f) d = 0.0f;
    // Drag may stop a particle but not turn it back: at speed 3, a computed loss of 5 is cut to 3.
    if (d > v) d = v;
    p.Velocity += u * (-d);
  }
}

// ---- PVortex ----

void PVortex::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PVortex", this);
  map->AddFloatField("Intensity", &Intensity);
  map->AddFloatField("CenterAttraction", &CenterAttraction);
}

void PVortex::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Intensity << CenterAttraction;
}

bool PVortex::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float a = 0, b = 0;
  RecordReader r(s);
  r >> a >> b;
  if (!r.ok()) return false;
  Intensity = a;
  CenterAttraction = b;
  return true;
}

POperator::RunStep PVortex::BeginRuns(EmitterInstance& I) {
  const float dt = Step(I);
  turn_ = Intensity * dt;
  pull_ = CenterAttraction * dt;
  return RunStep::Runs;
}

void PVortex::ProcessRun(Particle* const* run, int32_t n) {
  const float a = turn_, b = pull_;
  for (int32_t k = 0; k < n; ++k) {
    Particle& p = *run[k];
    const float x = p.Position.x, y = p.Position.y;
    // Particles at a height of 0.1 or less, or within 0.1 of the z axis, are left alone. The
    // negated tests also skip NaN positions.
    if (!(p.Position.z > 0.1f) || !(x * x + y * y > 0.01f)) continue;
    // Adds a turn around the z axis and a pull toward it, both growing with the distance. At (2,
    // 0) with a = 0.5 and b = 0.1 the velocity changes by (-0.2, -1.0), which is clockwise seen
    // from above.
    p.Velocity.x += a * y - b * x;
    p.Velocity.y += -a * x - b * y;
  }
}

// ---- PAttract ----

void PAttract::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PAttract", this);
  map->AddFloatField("PosX", &Pos.x);
  map->AddFloatField("PosY", &Pos.y);
  map->AddFloatField("PosZ", &Pos.z);
  map->AddFloatField("Magnitude", &Magnitude);
  map->AddFloatField("Radius", &Radius);
  map->Add(new Field<AttractFadeMode>("FadeMode", nullptr, this, &FadeMode, false));
}

void PAttract::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Pos.x << Pos.y << Pos.z << Magnitude << Radius << uint8_t(int32_t(FadeMode) & 0xFF);
}

bool PAttract::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float v[5] = {};
  uint8_t mode = 0;
  RecordReader r(s);
  r >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> mode;
  if (!r.ok()) return false;
  Pos = Vector3D(v[0], v[1], v[2]);
  Magnitude = v[3];
  Radius = v[4];
  // The record holds only the low byte of the mode; the upper bits stay as they are in memory.
  FadeMode = AttractFadeMode((int32_t(FadeMode) & ~0xFF) | mode);
  return true;
}

POperator::RunStep PAttract::BeginRuns(EmitterInstance& I) {
  // Besides saving the walk, this keeps ProcessRun from dividing by a zero Radius. NaN settings
  // count as idle too.
  if (!(std::fabs(Radius) >= 1e-11f) || !(std::fabs(Magnitude) >= 1e-11f)) return RunStep::Idle;
  centre_ = Pos;
  // World-space particles need the centre moved along with the instance. Only the translation is
  // applied, so turning the instance does not swing Pos around it.
  if (InWorldSpace(I)) centre_ += I.World.getTranslation();
  attractStep_ = Step(I);
  return RunStep::Runs;
}

void PAttract::ProcessRun(Particle* const* run, int32_t n) {
  const Vector3D c = centre_;
  const float dt = attractStep_;
  const float r2 = Radius * Radius;
  for (int32_t i = 0; i < n; ++i) {
    Particle& p = *run[i];
    Vector3D d = c - p.Position;
    const float s = d.norm2();
    // Beyond the radius there is no pull, and at the centre itself there is no direction to divide
    // out.
    if (s > r2 || s < 1e-11f) continue;
    const float L = std::sqrt(s);
    d *= 1.0f / L;
    d *= dt;
    float k = 1.0f;
    // Halfway out, with Radius 10, L 5 and Magnitude 4, Constant gives 4, Linear 2 and Quadratic 5
    // * 5 * 4 / 100 = 1. Both fading modes reach 0 at the radius.
    switch (FadeMode) {
      case AttractFadeMode::Constant: k = Magnitude; break;
      case AttractFadeMode::Linear: k = (1.0f - L / Radius) * Magnitude; break;
      case AttractFadeMode::Quadratic: k = (Radius - L) * (Radius - L) * Magnitude / r2; break;
    }
    p.Velocity += d * k;
  }
}

void PAttract::Render() {
  if (!GetFlag(NODE_DRAW_GIZMO)) return;
  DrawStar(Sphere(Pos, 5.0f), 0xFFCCFF33, 0xFFCCFF33, 8);
  DrawSphere(Sphere(Pos, Radius), 0x33CCFF33, 0x77CCFF33, 16);
}

// ---- PTurbulence ----

void PTurbulence::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PTurbulence", this);
  map->AddFloatField("Magnitude", &Magnitude);
  map->AddFloatField("Frequency", &Frequency);
  map->AddFloatField("PhaseX", &PhaseX);
  map->AddFloatField("PhaseY", &PhaseY);
  map->AddFloatField("PhaseZ", &PhaseZ);
}

void PTurbulence::Serialize(OutStream& s) {
  SNode::Serialize(s);
  // Magnitude comes last in the record although it is exposed first; Unserialize relies on this
  // order.
  s << Frequency << PhaseX << PhaseY << PhaseZ << Magnitude;
}

bool PTurbulence::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  // Records of the scene node's part alone (older files) keep the defaults.
  float v[5] = {};
  RecordReader r(s);
  r >> v[0] >> v[1] >> v[2] >> v[3] >> v[4];
  if (!r.ok()) return true;
  Frequency = v[0];
  PhaseX = v[1];
  PhaseY = v[2];
  PhaseZ = v[3];
  Magnitude = v[4];
  return true;
}

POperator::RunStep PTurbulence::BeginRuns(EmitterInstance&) { return RunStep::Runs; }

void PTurbulence::ProcessRun(Particle* const* run, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    Particle& p = *run[k];
    const Vector3D s = p.Position * Frequency;
    // Two 2D lookups stand in for 3D noise: the value at x and y becomes the first coordinate of a
    // second lookup with z. Equal phases give three equal components, so the push would then lie
    // along the diagonal.
    auto g = [&](float phase) { return ValueNoise2D(ValueNoise2D(s.x + phase, s.y + phase), s.z + phase); };
    p.Velocity += Vector3D(g(PhaseX), g(PhaseY), g(PhaseZ)) * Magnitude;
  }
}

// ---- PFluctuate ----

void PFluctuate::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PFluctuate", this);
  map->AddFloatField("DirX", &Dir.x);
  map->AddFloatField("DirY", &Dir.y);
  map->AddFloatField("DirZ", &Dir.z);
  map->AddFloatField("Variation", &Variation);
}

void PFluctuate::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Dir.x << Dir.y << Dir.z << Variation;
}

bool PFluctuate::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float v[4] = {};
  RecordReader r(s);
  r >> v[0] >> v[1] >> v[2] >> v[3];
  if (!r.ok()) return false;
  Dir = Vector3D(v[0], v[1], v[2]);
  Variation = v[3];
  return true;
}

POperator::RunStep PFluctuate::BeginRuns(EmitterInstance& I) {
  fluctuateStep_ = Step(I);
  // Tells ProcessInstance not to put this operator in one row with another that draws random
  // numbers.
  return RunStep::RunsDrawingRandom;
}

void PFluctuate::ProcessRun(Particle* const* run, int32_t n) {
  const float dt = fluctuateStep_;
  const float dir[3] = {Dir.x, Dir.y, Dir.z};
  for (int32_t k = 0; k < n; ++k) {
    float e[3];
    // Each component is drawn evenly around Dir: 1 with a Variation of 0.5 ranges from 0.5 to 1.5.
    // The loop fixes the order of the draws as x, y, z, which calls written as constructor
    // arguments would not guarantee.
    for (int i = 0; i < 3; ++i) e[i] = dir[i] + (-Variation + 2.0f * Variation * float(RandomInt()) / 32767.0f);
    run[k]->Velocity += Vector3D(e[0], e[1], e[2]) * dt;
  }
}

// ---- PFollow ----

void PFollow::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PFollow", this);
  map->AddFloatField("Magnitude", &Magnitude);
  map->AddBoolField("FollowOlder", &FollowOlder);
}

void PFollow::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Magnitude << uint8_t(FollowOlder ? 1 : 0);
}

bool PFollow::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float m = 0;
  uint8_t older = 0;
  RecordReader r(s);
  r >> m >> older;
  if (!r.ok()) return false;
  Magnitude = m;
  FollowOlder = older != 0;
  return true;
}

void PFollow::Process(EmitterInstance& I) {
  PEffectManager* m = ActiveEffectManager();
  if (!m) return;
  ForEach(I, [&](Particle& p) {
    // The particle at the end of the list has no neighbour on that side and keeps its velocity.
    // Only velocities are written here while positions are read, so the order of the walk does not
    // affect the result.
    const Particle* q = m->ParticleOrNull(FollowOlder ? p.Next : p.Prev);
    if (!q) return;
    Vector3D d = q->Position - p.Position;
    d.normalize();
    p.Velocity += d * Magnitude;
  });
}

// ---- PCoastBreak ----

void PCoastBreak::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PCoastBreak", this);
  map->AddFloatField("Magnitude", &Magnitude);
  map->AddFloatField("WaterLevel", &WaterLevel);
}

void PCoastBreak::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Magnitude << WaterLevel;
}

bool PCoastBreak::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float m = 0, w = 0;
  RecordReader r(s);
  r >> m >> w;
  if (!r.ok()) return false;
  Magnitude = m;
  WaterLevel = w;
  return true;
}

void PCoastBreak::Process(EmitterInstance& I) {
  ITerrain* terrain = ActiveTerrain;
  if (!terrain) return;
  ForEach(I, [&](Particle& p) {
    // Acts where the ground under the particle rises above WaterLevel; the particle's own height
    // plays no part.
    if (!(WaterLevel < terrain->GetHeight(p.Position.x, p.Position.y))) return;
    // This repeats in every step spent over such ground: a Magnitude of 0.5 leaves an eighth of
    // the speed after three steps, if nothing else changes it. OnBreak is called each time as
    // well.
    p.Velocity *= Magnitude;
    p.Frame = 1;
    OnBreak(I, p);
  });
}

// ---- PClampVelocity ----

void PClampVelocity::Process(EmitterInstance& I) {
  ForEach(I, [](Particle&) {});
}
