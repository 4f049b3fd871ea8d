#include "particles/PTrigger.h"

#include "scene/BasicNodes.h"
#include "engine/InstancePath.h"
#include "engine_base/kStream.h"
#include "math/Plane.h"
#include "particles/PEffectManager.h"
#include "particles/PEmitter.h"
#include "particles/ParticleMembers.h"
#include "particles/ParticleRecord.h"

// ---- PTrigger ----

void PTrigger::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PTrigger", this);
  map->Add(new Field<EffectTrigger>("Action", nullptr, this, &Action, false));
  map->AddFloatField("Damping", &Damping);
  map->AddFloatField("Timeout", &Timeout);
}

void PTrigger::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << uint8_t(int32_t(Action) & 0xFF) << Damping << Timeout;
}

bool PTrigger::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  uint8_t action = 0;
  float damping = 0, timeout = 0;
  RecordReader r(s);
  r >> action >> damping >> timeout;
  if (!r.ok()) return false;
  Action = EffectTrigger(action);
  Damping = damping;
  Timeout = timeout;
  return true;
}

bool PTrigger::AddChild(IReflected* child) {
  if (!children.empty() || !dynamic_cast<PEmitter*>(child)) return false;
  return SNode::AddChild(child);
}

PEmitter* PTrigger::ChildEmitter() const {
  return children.empty() ? nullptr : dynamic_cast<PEmitter*>(children.front());
}

void PTrigger::Act(EmitterInstance& I, Particle& p) {
  if (Timeout > p.Age) return;
  switch (Action) {
    case EffectTrigger::CreateEffect: {
      PEffectManager* m = ActiveEffectManager();
      if (!m) return;
      PushInstanceID(p.Index);
      m->Spawn(ChildEmitter(), p.Index, I.Slot, false, -1, nullptr);
      Matrix4D at = Matrix4D::identity;
      at.setTranslation(p.Position);
      m->SetTransformByPath(&at);
      PopInstanceID();
      break;
    }
    case EffectTrigger::Death:
      p.Age = p.Lifetime;
      p.Flags |= PARTICLE_DEAD;
      break;
    case EffectTrigger::Deflect:
      Deflect(p);
      break;
    case EffectTrigger::ResetAge:
      p.Age = 0.0f;
      PEffectManager::MarkAgesAtZero(I);
      break;
    case EffectTrigger::Stop:
      p.Velocity = Vector3D(0.0f, 0.0f, 0.0f);
      break;
    case EffectTrigger::StopRotation:
      p.Spin = Vector3D(0.0f, 0.0f, 0.0f);
      break;
  }
}

// ---- POnBirth ----

void POnBirth::Process(EmitterInstance& I) {
  if (PEffectManager* m = ActiveEffectManager())
    m->ForEachParticle(I, [&](Particle& p) {
      if (p.Age == 0.0f) Act(I, p);
    });
}

// ---- POnDeath ----

void POnDeath::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<PTrigger>(map, "POnDeath", this);
  map->AddBoolField("InheritPosition", &InheritPosition);
}

void POnDeath::Serialize(OutStream& s) {
  PTrigger::Serialize(s);
  s << uint8_t(InheritPosition ? 1 : 0);
}

bool POnDeath::Unserialize(InStream& s) {
  uint8_t inherit = 0;
  if (!PTrigger::Unserialize(s) || !ReadField(s, inherit)) return false;
  InheritPosition = inherit != 0;
  return true;
}

void POnDeath::Process(EmitterInstance& I) {
  PEffectManager* m = ActiveEffectManager();
  if (!m) return;
  PEmitter* child = ChildEmitter();
  if (Action == EffectTrigger::CreateEffect && !child) return;
  m->ForEachParticle(I, [&](Particle& p) {
    if (!(p.Flags & PARTICLE_DEAD)) return;
    if (Action != EffectTrigger::CreateEffect) {
      Act(I, p);
      return;
    }
    PushInstanceID(p.Index);
    m->Spawn(child, -1, I.Slot, false, -1, nullptr);
    if (InheritPosition && I.Has(INSTANCE_TRANSFORMED)) {
      Matrix4D at;
      m->ParticleMatrix(at, p);
      m->SetTransformByPath(&at);
    }
    PopInstanceID();
  });
}

// ---- POnTimer ----

void POnTimer::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<PTrigger>(map, "POnTimer", this);
  map->AddFloatField("Time", &Time);
}

void POnTimer::Serialize(OutStream& s) {
  PTrigger::Serialize(s);
  s << Time;
}

bool POnTimer::Unserialize(InStream& s) {
  return PTrigger::Unserialize(s) && ReadField(s, Time);
}

void POnTimer::Process(EmitterInstance& I) {
  PEffectManager* m = ActiveEffectManager();
  if (!m) return;
  const float dt = I.Age - I.PrevAge;
  m->ForEachParticle(I, [&](Particle& p) {
    if (Time > p.Age && Time <= p.Age + dt) Act(I, p);
  });
}

void POnTimer::Deflect(Particle& p) { p.Velocity.reverse(); }

// ---- POnHitGround ----

void POnHitGround::Process(EmitterInstance& I) {
  PEffectManager* m = ActiveEffectManager();
  ITerrain* ground = ActiveTerrain;
  // Without a terrain there is no ground to hit.
  if (!m || !ground) return;
  m->ForEachParticle(I, [&](Particle& p) {
    if (!(p.Age > 0.0f)) return;
    const float h = ground->GetHeight(p.Position.x, p.Position.y);
    if ((p.Position.z - h) * (p.PrevPosition.z - h) < 0.0f) Act(I, p);
  });
}

void POnHitGround::Deflect(Particle& p) {
  ITerrain* ground = ActiveTerrain;
  if (!ground) return;
  Vector3D n(0.0f, 0.0f, 1.0f);
  ground->GetNormal(n, p.Position.x, p.Position.y);
  Vector3D normalPart, tangentPart;
  Plane(p.Position, n).Decompose(p.Velocity, normalPart, tangentPart);
  normalPart.reverse();
  if (!(normalPart.dot(p.Velocity) < 0.0f)) return;
  Vector3D v = normalPart + tangentPart;
  const float speed = v.norm();
  if (speed > Damping) {
    Vector3D dir = v;
    dir.normalize();
    p.Velocity = v - dir * Damping;
  } else {
    p.Velocity = Vector3D(0.0f, 0.0f, 0.0f);
  }
}

// ---- POnHitWater ----

void POnHitWater::Process(EmitterInstance& I) {
  PEffectManager* m = ActiveEffectManager();
  ITerrain* ground = ActiveTerrain;
  if (!m || !ground) return;
  m->ForEachParticle(I, [&](Particle& p) {
    if (!(p.Age > 0.0f)) return;
    const float h = ground->GetHeight(p.Position.x, p.Position.y);
    if (p.Position.z * p.PrevPosition.z <= 0.0f && h < 0.0f) Act(I, p);
  });
}

void POnHitWater::Deflect(Particle& p) {
  p.Velocity.z = -p.Velocity.z;
  p.Velocity *= 1.0f - Damping;
  p.Spin *= 1.0f - Damping;
}
