/*
 * Moves an instance's particles geometrically, once per step. The orbit and revolve operators
 * build one rotation from the step length and apply it to every particle, while the lightning
 * operator pins the ends of the particle list and fills in the points between by recursion. The
 * target operators carry settings and leave particles alone. Each Unserialize reads into locals
 * and assigns its own fields only after the whole record has arrived, so a short record leaves
 * them as they were.
 */
#include "particles/POrbit.h"

#include <cmath>

#include "engine_base/kStream.h"
#include "math/Matrix3D.h"
#include "math/Quaternion.h"
#include "particles/OperatorSupport.h"
#include "particles/ParticleMembers.h"
#include "particles/ParticleRecord.h"

using namespace particle_ops;

// ---- POrbit, PRevolve ----

void PAxisTurn::ExposeTurn(PropertyMap* map, const char* className) {
  if (!map) return;
  ExposeBase<POperator>(map, className, this);
  map->AddFloatField("CenterX", &Center.x);
  map->AddFloatField("CenterY", &Center.y);
  map->AddFloatField("CenterZ", &Center.z);
  map->AddFloatField("Velocity", &Velocity);
  map->AddFloatField("AxisX", &Axis.x);
  map->AddFloatField("AxisY", &Axis.y);
  map->AddFloatField("AxisZ", &Axis.z);
}

void PAxisTurn::Serialize(OutStream& s) {
  SNode::Serialize(s);
  // The record holds Center, Axis, Velocity, which is not the order of the properties above;
  // Unserialize relies on this order.
  s << Center.x << Center.y << Center.z << Axis.x << Axis.y << Axis.z << Velocity;
}

bool PAxisTurn::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float v[7] = {};
  RecordReader r(s);
  for (float& f : v) r >> f;
  if (!r.ok()) return false;
  Center = Vector3D(v[0], v[1], v[2]);
  Axis = Vector3D(v[3], v[4], v[5]);
  Velocity = v[6];
  return true;
}

// Folds a turn about an off-origin line into one matrix: rotate, then shift by c minus its rotated
// image, so that c maps to itself. For c = (10, 0, 0) and a half turn about z, the image is (-10,
// 0, 0) and the shift (20, 0, 0), which takes a particle at (12, 0, 0) to (8, 0, 0). World carries
// Center alone; Axis is used as stored.
void POrbit::Process(EmitterInstance& I) {
  Matrix4D R;
  R.rotation(Axis, Step(I) * Velocity);
  Vector3D c = Center;
  if (InWorldSpace(I)) I.World.transformPt(c);
  Vector3D turned = c;
  R.transformPt(turned);
  // Set only after c has been turned, since the shift would otherwise be part of that turn.
  R.setTranslation(c - turned);
  ForEach(I, [&](Particle& p) { R.transformPt(p.Position); });
}

void PRevolve::Process(EmitterInstance& I) {
  Quaternion q;
  q.FromAxisAngle(Axis, Step(I) * Velocity);
  Matrix3D R;
  R.rotation(q);
  ForEach(I, [&](Particle& p) {
    // The product goes into a separate matrix because p.Orientation is one of its inputs.
    Matrix3D o;
    o.mul(p.Orientation, R);
    p.Orientation = o;
  });
}

// ---- PTarget, PHoming, PRetarget ----

void PTarget::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PTarget", this);
  map->Add(new Field<PTargetSource>("TargetSource", nullptr, this, &TargetSource, false));
  map->AddFloatField("TargetX", &Target.x);
  map->AddFloatField("TargetY", &Target.y);
  map->AddFloatField("TargetZ", &Target.z);
}

void PHoming::Expose(PropertyMap* map) {
  if (!map) return;
  PTarget::Expose(map);
  // Comes after the base call, which has just registered the class as PTarget.
  map->SetClass("PHoming", this);
}

void PTarget::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << uint8_t(int32_t(TargetSource) & 0xFF) << Target.x << Target.y << Target.z << Second.x << Second.y << Second.z;
}

bool PTarget::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  uint8_t source = 0;
  float v[6] = {};
  RecordReader r(s);
  r >> source;
  for (float& f : v) r >> f;
  if (!r.ok()) return false;
  // The record holds only the low byte, so the upper 24 bits of the current value are kept: byte 2
  // over FixedTarget (1) gives 2, RootTarget.
  TargetSource = PTargetSource((int32_t(TargetSource) & ~0xFF) | source);
  Target = Vector3D(v[0], v[1], v[2]);
  Second = Vector3D(v[3], v[4], v[5]);
  return true;
}

void PHoming::Process(EmitterInstance& I) {
  ForEach(I, [](Particle&) {});
}

void PRetarget::Process(EmitterInstance& I) {
  ForEach(I, [](Particle&) {});
}

// ---- PLightning ----

void PLightning::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PLightning", this);
  map->AddFloatField("Spread", &Spread);
  map->AddFloatField("FrameRate", &FrameRate);
  map->AddFloatField("Wildness", &Wildness);
}

void PLightning::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Spread << FrameRate << Wildness;
}

bool PLightning::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float a = 0, b = 0, c = 0;
  RecordReader r(s);
  r >> a >> b >> c;
  if (!r.ok()) return false;
  Spread = a;
  FrameRate = b;
  Wildness = c;
  return true;
}

void PLightning::Process(EmitterInstance& I) {
  PEffectManager* m = ActiveEffectManager();
  if (!m) return;
  const Vector3D start = I.World.getTranslation();
  const Vector3D end = I.TargetPoint;
  // A target point of exactly (0, 0, 300) leaves the particles where they are, unless the manager
  // highlights the selection.
  if (end.x == 0.0f && end.y == 0.0f && end.z == 300.0f && !m->GetHighlightSelected()) return;
  int32_t n = 0, last = -1;
  ForEach(I, [&](Particle& p) {
    ++n;
    last = p.Index;
  });
  if (n == 0) return;
  // The instance's handle keeps the shape per instance; the window index changes FrameRate times a second.
  const double seed = double(uint32_t(I.Handle)) + double(I.Age - I.StartTime) * double(FrameRate);
  // Truncation holds the seed, and so the shape, for one window: handle 7 at FrameRate 20 gives 31
  // at elapsed time 1.23 (31.6) and 32 at 1.26 (32.2). Wrapping into 0 to 2^32 - 1 keeps the
  // conversion to uint32_t defined.
  double whole = std::trunc(seed);
  if (!std::isfinite(whole)) whole = 0.0;
  whole = std::fmod(whole, 4294967296.0);
  if (whole < 0.0) whole += 4294967296.0;
  SetRandomSeed(int32_t(uint32_t(whole)));
  Particle& first = m->ParticleAt(I.Particles);
  first.Position = start;
  // With a single particle, first and last are the same one, and this later write leaves it at the
  // target.
  m->ParticleAt(last).Position = end;
  // Must be set before the recursion, which divides by it.
  count_ = n;
  Subdivide(I.Particles, last, n);
}

// Puts the particle h links after a near the middle of a and b, then treats both halves alike. The
// first call passes the particle count, one more than the links, and that surplus stays with the
// right-hand part. Five particles split at index 2, then at 1 and 3; the last pair arrives with k
// = 2 and ends on A.Next == b.
void PLightning::Subdivide(int32_t a, int32_t b, int32_t k) {
  PEffectManager* m = ActiveEffectManager();
  Particle& A = m->ParticleAt(a);
  if (A.Next == b || a == b || k <= 1) return;
  const int32_t h = k / 2;
  int32_t mid = a;
  for (int32_t i = 0; i < h && mid >= 0; ++i) mid = m->ParticleAt(mid).Next;
  if (mid < 0 || mid == a) return;
  Particle& B = m->ParticleAt(b);
  Particle& M = m->ParticleAt(mid);
  // Shorter spans stray less: of five particles, the first midpoint has f = 1, the next ones 0.4
  // and 0.6. A draw of 0 shifts x by -Spread * f, one of 32767 by +Spread * f.
  const float f = float(k) / float(count_);
  // Separate declarators fix the order of the draws, so one seed gives one shape.
  const float r1 = float(RandomInt()), r2 = float(RandomInt()), r3 = float(RandomInt());
  M.Position.z = (A.Position.z + B.Position.z) / 2.0f + (-Wildness + 2.0f * Wildness * r1 / 32767.0f) * f;
  M.Position.x = (A.Position.x + B.Position.x) / 2.0f + (-Spread + 2.0f * Spread * r2 / 32767.0f) * f;
  M.Position.y = (A.Position.y + B.Position.y) / 2.0f + (-Spread + 2.0f * Spread * r3 / 32767.0f) * f;
  Subdivide(a, mid, h);
  Subdivide(mid, b, k - h);
}
