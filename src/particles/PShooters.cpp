#include "particles/PShooters.h"

#include <algorithm>
#include <cmath>

#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/Gizmo.h"
#include "math/rsDraw.h"
#include "particles/OperatorSupport.h"
#include "particles/ParticleMembers.h"
#include "particles/ParticleRecord.h"
#include "scene/TransformNode.h"

using namespace particle_ops;

// ---- PShooter ----

void PShooter::ExposeShooter(PropertyMap* map, const char* className) {
  if (!map) return;
  ExposeBase<POperator>(map, className, this);
  map->AddFloatField("Velocity", &Velocity);
  map->AddFloatField("+/- Velocity", &VelocityDelta);
  map->AddFloatField("AngVelocity", &AngVelocity.x);
  map->AddFloatField("+/- AngVelocity", &AngVelocityDelta.x);
  map->AddBoolField("AffectRotation", &AffectRotation);
}

void PShooter::Expose(PropertyMap* map) { ExposeShooter(map, "PShooter"); }

void PShooter::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Velocity << VelocityDelta << AngVelocity.x << AngVelocity.y << AngVelocity.z << AngVelocityDelta.x
    << AngVelocityDelta.y << AngVelocityDelta.z << uint8_t(AffectRotation ? 1 : 0);
}

bool PShooter::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float v[8] = {};
  uint8_t affect = 0;
  RecordReader r(s);
  for (float& f : v) r >> f;
  r >> affect;
  if (!r.ok()) return false;
  Velocity = v[0];
  VelocityDelta = v[1];
  AngVelocity = Vector3D(v[2], v[3], v[4]);
  AngVelocityDelta = Vector3D(v[5], v[6], v[7]);
  AffectRotation = affect != 0;
  return true;
}

Vector3D PShooter::ShapePoint(const Particle&) { return Vector3D(0.0f, 0.0f, 0.0f); }

void AlignAngleToVelocity(Particle& p) {
  const Vector3D projected(p.Velocity.x, p.Velocity.y, 0.0f);
  if (projected.norm2() == 0.0f) return;
  p.Angle = projected.Angle(Vector3D(1.0f, 0.0f, 0.0f), Vector3D(0.0f, 0.0f, 1.0f));
}

void PShooter::Process(EmitterInstance& I) {
  const float k = SizeScale(I);
  ForEachNewborn(I, [&](Particle& p) {
    const float speed = RandomRange(Velocity - VelocityDelta, Velocity + VelocityDelta);
    Vector3D d = TurnByWorld(I, ShapePoint(p));
    d.normalize();
    p.Velocity += d * (speed * k);
    p.Spin.x = RandomRange(AngVelocity.x - AngVelocityDelta.x, AngVelocity.x + AngVelocityDelta.x);
    p.Spin.y = RandomRange(AngVelocity.y - AngVelocityDelta.y, AngVelocity.y + AngVelocityDelta.y);
    p.Spin.z = RandomRange(AngVelocity.z - AngVelocityDelta.z, AngVelocity.z + AngVelocityDelta.z);
    if (AffectRotation) AlignAngleToVelocity(p);
  });
}

// ---- PConeShooter ----

void PConeShooter::Expose(PropertyMap* map) {
  ExposeShooter(map, "PConeShooter");
  if (!map) return;
  map->AddFloatField("ConeAngle", &ConeAngle);
  map->AddBoolField("Planar", &Planar);
  map->AddBoolField("OnSurface", &OnSurface);
}

void PConeShooter::Serialize(OutStream& s) {
  PShooter::Serialize(s);
  s << ConeAngle << uint8_t((Planar ? CONE_PLANAR : 0) | (OnSurface ? CONE_ON_SURFACE : 0));
}

bool PConeShooter::Unserialize(InStream& s) {
  if (!PShooter::Unserialize(s)) return false;
  float angle = 0;
  uint8_t flags = 0;
  RecordReader r(s);
  r >> angle >> flags;
  if (!r.ok()) return false;
  ConeAngle = angle;
  Planar = (flags & CONE_PLANAR) != 0;
  OnSurface = (flags & CONE_ON_SURFACE) != 0;
  return true;
}

namespace {

// The angle held to 0..180 degrees (NaN to 0).
float HeldConeAngle(float a) { return a >= 0.0f ? std::min(a, 180.0f) : 0.0f; }

}  // namespace

Vector3D PConeShooter::ShapePoint(const Particle&) {
  ConeAngle = HeldConeAngle(ConeAngle);
  const float C = ConeAngle * kPi / 180.0f;
  if (Planar && OnSurface) {
    const float a = RandomInt() % 2 == 0 ? C : -C;
    return Vector3D(std::sin(a), 0.0f, std::cos(a));
  }
  if (Planar) {
    const float a = RandomRange(-ConeAngle, ConeAngle) * kPi / 180.0f;
    return Vector3D(std::sin(a), 0.0f, std::cos(a));
  }
  if (OnSurface) {
    const float phi = RandomRange(0.0f, kTwoPi);
    return Vector3D(std::cos(phi) * std::sin(C), std::sin(phi) * std::sin(C), std::cos(C));
  }
  const float u1 = RandomUnit();
  const float u2 = RandomUnit();
  const float z = 1.0f - (1.0f - std::cos(C)) * u2;
  const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  const float phi = kTwoPi * u1;
  return Vector3D(r * std::cos(phi), r * std::sin(phi), z);
}

void PConeShooter::Render() {
  if (!GetFlag(NODE_DRAW_GIZMO)) return;
  ConeAngle = HeldConeAngle(ConeAngle);
  const float C = ConeAngle * kPi / 180.0f;
  Cone cone;
  cone.top = Vector3D(0.0f, 0.0f, 0.0f);
  cone.base = Vector3D(0.0f, 0.0f, 100.0f * std::cos(C));
  WorldTMStack.Top().transformPt(cone.top);
  WorldTMStack.Top().transformPt(cone.base);
  cone.angle = C;
  if (Planar) {
    if (IRS) {
      Matrix4D flat = Matrix4D::identity;
      flat.m[1][1] = 0.0f;
      IRS->SetWorldTM(flat);
    }
    DrawCone(cone, 0x33FF0000, 0x77FF0000, 2);
  } else {
    DrawCone(cone, 0x33FF0000, 0x77FF0000, 16);
  }
  rsFlushLines3D(true);
  rsFlushPoly3D(true);
}

// ---- PRadialShooter ----

void PRadialShooter::Expose(PropertyMap* map) {
  ExposeShooter(map, "PRadialShooter");
  if (!map) return;
  map->AddBoolField("BindToCentroid", &BindToCentroid);
  map->AddBoolField("Planar", &Planar);
}

void PRadialShooter::Serialize(OutStream& s) {
  PShooter::Serialize(s);
  s << uint8_t(BindToCentroid ? 1 : 0) << uint8_t(Planar ? 1 : 0);
}

bool PRadialShooter::Unserialize(InStream& s) {
  if (!PShooter::Unserialize(s)) return false;
  uint8_t bind = 0, planar = 0;
  RecordReader r(s);
  r >> bind >> planar;
  if (!r.ok()) return false;
  BindToCentroid = bind != 0;
  Planar = planar != 0;
  return true;
}

Vector3D PRadialShooter::ShapePoint(const Particle& p) {
  if (BindToCentroid && p.Position.norm() > 1e-11f) {
    Vector3D d = p.Position;
    d.normalize();
    return d;
  }
  if (Planar) {
    const float phi = RandomRange(0.0f, kTwoPi);
    return Vector3D(std::cos(phi), std::sin(phi), 0.0f);
  }
  return Vector3D::GetRandomDir();
}

// ---- PDirectShooter ----

void PDirectShooter::Expose(PropertyMap* map) {
  ExposeShooter(map, "PDirectShooter");
  if (!map) return;
  map->AddFloatField("DirX", &Dir.x);
  map->AddFloatField("DirY", &Dir.y);
  map->AddFloatField("DirZ", &Dir.z);
}

void PDirectShooter::Serialize(OutStream& s) {
  PShooter::Serialize(s);
  s << Dir.x << Dir.y << Dir.z;
}

bool PDirectShooter::Unserialize(InStream& s) {
  if (!PShooter::Unserialize(s)) return false;
  float v[3] = {};
  RecordReader r(s);
  r >> v[0] >> v[1] >> v[2];
  if (!r.ok()) return false;
  Dir = Vector3D(v[0], v[1], v[2]);
  return true;
}

void PDirectShooter::Render() {
  SNode::Render();
  if (!GetFlag(NODE_DRAW_GIZMO)) return;
  DrawArrow(Vector3D(0.0f, 0.0f, 0.0f), Dir, 0xFF22AA22, 100.0f, 0.1f, 0.05f);
}

// ---- PRampShooter ----

void PRampShooter::Expose(PropertyMap* map) {
  ExposeShooter(map, "PRampShooter");
  if (!map) return;
  map->AddFloatField("Variation", &Variation);
  map->AddIntField("Repeats", &Repeats);
  AddProperty<PRampShooter, int32_t>(map, "NumKeys&", [](PRampShooter& s) { return int32_t(s.Ramp.Count); });
  AddProperty<PRampShooter, AlphaRamp>(
      map, "Ramp", [](PRampShooter& s) { return s.Ramp; }, [](PRampShooter& s, AlphaRamp r) { s.Ramp = r; });
}

void PRampShooter::Serialize(OutStream& s) {
  PShooter::Serialize(s);
  Ramp.Serialize(s);
  s << Repeats << Variation;
}

bool PRampShooter::Unserialize(InStream& s) {
  if (!PShooter::Unserialize(s)) return false;
  AlphaRamp ramp;
  if (!ramp.Unserialize(s)) return false;
  int32_t repeats = 0;
  float variation = 0;
  RecordReader r(s);
  r >> repeats >> variation;
  if (!r.ok()) return false;
  Ramp = ramp;
  Repeats = repeats;
  Variation = variation;
  return true;
}

void PRampShooter::Process(EmitterInstance& I) {
  float phase = 0.0f;
  if (I.TotalTime > 0.0f) {
    phase = float(Repeats) * (I.Age - I.StartTime) / I.TotalTime;
    phase = std::isfinite(phase) ? phase - std::floor(phase) : 0.0f;
  }
  ForEachNewborn(I, [&](Particle& p) {
    Vector3D d = p.Velocity;
    if (d.normalize() <= 1e-11f) d = Vector3D::GetRandomDir();
    const float speed = Ramp.GetValue(phase) + RandomRange(-Variation, Variation);
    p.Velocity = d * speed;
  });
}
