/*
 * Decides how many particles an instance creates in a step and how long they live, and saves,
 * loads and exposes the settings behind that. The effect manager calls Emit before the operators
 * run, and the count it returns is the number of particles it then tries to create. What is left
 * over between steps is kept in the instance's Emitted, whose meaning depends on the emitter:
 * seconds, a fraction of a particle, or a mark that the emission is done. An emitter nested under
 * another acts as an operator and spawns instances of itself for newborn particles.
 */
#include "particles/PEmitter.h"

#include <cmath>
#include <limits>

#include "engine/InstancePath.h"
#include "engine_base/kStream.h"
#include "math/Random.h"
#include "particles/PEffectManager.h"
#include "particles/ParticleMembers.h"
#include "particles/ParticleRecord.h"

namespace {

int32_t g_Constructed = 0;

constexpr float kMinRate = 1e-6f;

float UnitRandom() { return float(RandomInt()) / 32767.0f; }

}  // namespace

int32_t EmittersConstructed() { return g_Constructed; }

int32_t TruncateToInt(double x) {
  if (std::isnan(x)) return 0;
  // Converting a double outside the int range is undefined in C++, so both ends are tested before
  // the cast.
  if (x >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (x <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(x);
}

// ---- PEmitter ----

PEmitter::PEmitter() { ++g_Constructed; }

void PEmitter::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetClass("PEmitter", this);
  AddProperty<PEmitter, const char*>(map, "Type", [](PEmitter& e) { return e.GetClassName(); });
  AddNodeName(map);
  AddNodeFlag(map, "Invisible", NODE_INVISIBLE);
  map->AddFloatField("StartTime", &StartTime);
  map->AddFloatField("TotalTime", &TotalTime);
  map->AddFloatField("WarmupTime", &WarmupTime);
  AddByteFlag<PEmitter>(map, "RandomWarmup", &PEmitter::EmitterFlags, EMITTER_RANDOM_WARMUP);
  AddByteFlag<PEmitter>(map, "Looped", &PEmitter::EmitterFlags, EMITTER_LOOPED);
  AddByteFlag<PEmitter>(map, "AutoUpdate", &PEmitter::EmitterFlags, EMITTER_AUTO_UPDATE);
  AddByteFlag<PEmitter>(map, "PlayForever", &PEmitter::EmitterFlags, EMITTER_PLAY_FOREVER);
  map->AddBoolField("WorldSpace", &WorldSpace);
  map->AddFloatField("TimeToLive", &TimeToLive);
  map->AddFloatField("+/- TimeToLive", &TimeToLiveDelta);
  map->AddBoolField("Selected", &Selected);
}

void PEmitter::ExposeStatic(PropertyMap* map, const char* className) {
  if (!map) return;
  map->SetClass(className, this);
  AddNodeName(map);
  AddNodeFlag(map, "Invisible", NODE_INVISIBLE);
  map->AddFloatField("StartTime", &StartTime);
  // The one particle lives as long as the emitter.
  AddProperty<PEmitter, float>(
      map, "TotalTime", [](PEmitter& e) { return e.TotalTime; },
      [](PEmitter& e, float t) {
        e.TotalTime = t;
        e.TimeToLive = t;
      });
  map->AddFloatField("WarmupTime", &WarmupTime);
  AddByteFlag<PEmitter>(map, "RandomWarmup", &PEmitter::EmitterFlags, EMITTER_RANDOM_WARMUP);
  AddByteFlag<PEmitter>(map, "Looped", &PEmitter::EmitterFlags, EMITTER_LOOPED);
  AddByteFlag<PEmitter>(map, "AutoUpdate", &PEmitter::EmitterFlags, EMITTER_AUTO_UPDATE);
  AddByteFlag<PEmitter>(map, "PlayForever", &PEmitter::EmitterFlags, EMITTER_PLAY_FOREVER);
  map->AddBoolField("WorldSpace", &WorldSpace);
}

void PEmitter::Serialize(OutStream& s) {
  SNode::Serialize(s);
  // The warm-up is stored raised by one second.
  s << StartTime << TotalTime << EmitterFlags << (WarmupTime + 1.0f) << TimeToLive << TimeToLiveDelta
    << uint8_t(WorldSpace ? 1 : 0);
}

bool PEmitter::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float start = 0, total = 0, warmup = 0, ttl = 0, ttlDelta = 0;
  uint8_t flags = 0, worldSpace = 0;
  RecordReader r(s);
  r >> start >> total >> flags >> warmup >> ttl >> ttlDelta >> worldSpace;
  // The values are held in locals until the whole record has been read, so a short one leaves the
  // emitter's own fields as they were.
  if (!r.ok()) return false;
  StartTime = start;
  TotalTime = total;
  EmitterFlags = flags;
  WarmupTime = warmup - 1.0f;
  TimeToLive = ttl;
  TimeToLiveDelta = ttlDelta;
  WorldSpace = worldSpace != 0;
  return true;
}

// With TimeToLive 10 and a delta of 2, a draw of 0.25 gives 8 + 4 * 0.25 = 9. A delta larger than
// TimeToLive can give a negative lifetime, and such a particle is flagged dead at its first
// integration.
float PEmitter::NewLifetime(Particle&) {
  const float lo = TimeToLive - TimeToLiveDelta;
  const float hi = TimeToLive + TimeToLiveDelta;
  return lo + (hi - lo) * UnitRandom();
}

void PEmitter::Process(EmitterInstance& parent) {
  PEffectManager* m = ActiveEffectManager();
  if (!m || parent.LoopCount != 0) return;
  m->ForEachParticle(parent, [&](Particle& p) {
    // The flag is cleared by the integration after the operators, so a particle gets its
    // sub-instance in its first step only.
    if (!(p.Flags & PARTICLE_NEWBORN)) return;
    // The node id and the particle index are on the stack only during Spawn; each push needs its
    // pop.
    PushInstanceID(int32_t(id));
    PushInstanceID(p.Index);
    m->Spawn(this, p.Index, parent.Slot, true, -1, nullptr);
    PopInstanceID();
    PopInstanceID();
  });
}

// ---- PConstEmitter ----

void PConstEmitter::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<PEmitter>(map, "PConstEmitter", this);
  map->AddFloatField("Rate", &Rate);
}

void PConstEmitter::Serialize(OutStream& s) {
  PEmitter::Serialize(s);
  s << Rate;
}

bool PConstEmitter::Unserialize(InStream& s) {
  // The base record comes first, and Rate is not read if that fails.
  return PEmitter::Unserialize(s) && ReadField(s, Rate);
}

int32_t PConstEmitter::Emit(EmitterInstance& I) {
  // Also false for NaN rates and times.
  if (!(StartTime <= I.Age) || !(TotalTime >= I.Age) || !(Rate >= kMinRate)) return 0;
  const float m = Rate * I.EmissionScale;
  // With an EmissionScale of 0 this leaves before the divisions by m.
  if (!(m > 0.0f)) return 0;
  double x;
  if (HasFlag(EMITTER_BY_DISTANCE)) {
    // 0.01 particles per squared unit moved; the fraction waits in Emitted as seconds, like time mode.
    const float d2 = I.World.getTranslation().distance2(I.PrevWorld.getTranslation());
    // Rate 2 and a move of 10 units give 0.01 * 100 * 2 = 2 particles. A move of 5 gives 0.5: none
    // now, and 0.25 is left in Emitted, which adds 0.5 again next time.
    x = 0.01 * double(d2) * double(m) + double(I.Emitted) * double(m);
    const double n = std::floor(x);
    I.Emitted = float((x - n) / double(m));
    return TruncateToInt(x);
  }
  // Emitted is the time already paid for in particles. With Rate 2 and StartTime 0, Age 0.8 gives
  // x = 1.6, so one particle and Emitted 0.5; at Age 1.1 x is 1.2, so one more and Emitted 1.0.
  x = (double(I.Age) - double(StartTime) - double(I.Emitted)) * double(m);
  const double n = std::floor(x);
  I.Emitted += float(n / double(m));
  return TruncateToInt(x);
}

// ---- PStaticEmitter ----

int32_t PStaticEmitter::Emit(EmitterInstance& I) {
  if (StartTime > I.Age) return 0;
  if (I.Emitted > 0.0f) return 0;
  I.Emitted += 1.0f;
  return 1;
}

// ---- PBurstEmitter ----

void PBurstEmitter::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<PEmitter>(map, "PBurstEmitter", this);
  map->AddIntField("Number", &Number);
}

void PBurstEmitter::Serialize(OutStream& s) {
  PEmitter::Serialize(s);
  s << Number;
}

bool PBurstEmitter::Unserialize(InStream& s) {
  return PEmitter::Unserialize(s) && ReadField(s, Number);
}

int32_t PBurstEmitter::Emit(EmitterInstance& I) {
  if (StartTime > I.Age || I.Emitted > 0.0f) return 0;
  // Number 5 at a scale of 0.5 gives 2. If the result is 0, Emitted stays 0 and the burst is tried
  // again in the next step.
  const int32_t n = TruncateToInt(double(Number) * double(I.EmissionScale));
  I.Emitted = float(n);
  return n;
}

// ---- PRampEmitter ----

void PRampEmitter::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<PEmitter>(map, "PRampEmitter", this);
  map->AddFloatField("MinRate", &MinRate);
  map->AddFloatField("MaxRate", &MaxRate);
  map->AddIntField("Repeat", &Repeat);
  AddProperty<PRampEmitter, int32_t>(map, "NumKeys", [](PRampEmitter& e) { return e.Ramp.Count; });
  AddProperty<PRampEmitter, AlphaRamp>(
      map, "Ramp", [](PRampEmitter& e) { return e.Ramp; }, [](PRampEmitter& e, AlphaRamp r) { e.Ramp = r; });
}

void PRampEmitter::Serialize(OutStream& s) {
  PEmitter::Serialize(s);
  Ramp.Serialize(s);
  s << Repeat << MinRate << MaxRate;
}

bool PRampEmitter::Unserialize(InStream& s) {
  if (!PEmitter::Unserialize(s)) return false;
  AlphaRamp ramp;
  if (!ramp.Unserialize(s)) return false;
  int32_t repeat = 0;
  float minRate = 0, maxRate = 0;
  RecordReader r(s);
  r >> repeat >> minRate >> maxRate;
  if (!r.ok()) return false;
  Ramp = ramp;
  Repeat = repeat;
  MinRate = minRate;
  MaxRate = maxRate;
  return true;
}

int32_t PRampEmitter::Emit(EmitterInstance& I) {
  // An instance without a total time has no phase: the ramp stays at its start.
  double phase = 0.0;
  if (I.TotalTime > 0.0f) {
    // Only the fraction counts: Repeat 2 at Age 3 of 4 gives 1.5, so the ramp is read at 0.5.
    phase = double(Repeat) * double(I.Age) / double(I.TotalTime);
    phase -= std::floor(phase);
    if (!std::isfinite(phase)) phase = 0.0;
  }
  const float v = Ramp.GetValue(float(phase));
  const double rate = double(MinRate) + double(v) * (double(MaxRate) - double(MinRate));
  // Emitted is a fraction of a particle here, not seconds. A ramp value of 0.5 between rates 2 and
  // 10 gives 6; a step of 0.1 with 0.5 carried over makes 1.1, so one particle is created and 0.1
  // is kept.
  const double x = (double(I.Age) - double(I.PrevAge)) * rate + double(I.Emitted);
  const int32_t n = TruncateToInt(x);
  I.Emitted = std::isfinite(x) ? float(x - double(n)) : 0.0f;
  return n;
}
