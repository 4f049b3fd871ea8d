/*
 * Changes how live particles look and move as they age. Each operator works in two stages:
 * BeginRuns says whether the step has work and stores values shared by the step, then ProcessRun
 * applies them to a batch of particle pointers, so BeginRuns has to come first. The fades take
 * their position in life from LifeFraction and the ramps take theirs from LifePhase, which wraps.
 * Results go straight into the particle's Color, Size, Spin, Velocity or texture rectangles, so
 * operators that touch the same field depend on their order. Record readers fill locals first and
 * assign the operator's own members only after the whole read succeeds.
 */
#include "particles/PRamps.h"

#include <cmath>

#include "engine_base/kStream.h"
#include "math/ScalarColor.h"
#include "particles/OperatorSupport.h"
#include "particles/ParticleMembers.h"
#include "particles/ParticleRecord.h"

using namespace particle_ops;

// The result is not clamped: an age past the lifetime gives more than 1, so callers that need a
// bounded value must limit it themselves.
float LifeFraction(float age, float lifetime) {
  if (lifetime == 0.0f) return 0.0f;
  const float f = age / lifetime;
  return std::isfinite(f) ? f : 0.0f;
}

// With age 3, lifetime 4 and repeat 2, t is 1.5 and the phase is 0.5. A whole number wraps to 0,
// so at repeat 1 a particle whose age equals its lifetime reads the start of the ramp, not its
// end.
float LifePhase(float age, float lifetime, int32_t repeat) {
  if (lifetime == 0.0f) return 0.0f;
  const float t = float(repeat) * age / lifetime;
  if (!std::isfinite(t)) return 0.0f;
  // Below 2^23 a non-negative float truncates to its floor exactly, and far cheaper than floor() does.
  if (t >= 0.0f && t < 8388608.0f) return t - float(int32_t(t));
  // Negative values, such as those from a negative repeat, also wrap upward here: -0.25 becomes
  // 0.75. Truncation would have left them negative.
  return t - std::floor(t);
}

namespace {

uint32_t WithAlpha(uint32_t color, uint32_t alpha) { return (alpha & 0xFFu) << 24 | (color & 0x00FFFFFFu); }

// The ramp members the ramp operators list: "NumKeys" (read only) and "Ramp" (the whole ramp).
template <class C, class R>
void ExposeRamp(PropertyMap* map) {
  AddProperty<C, int32_t>(map, "NumKeys", [](C& c) { return int32_t(c.Ramp.Count); });
  // The getter hands out a copy, so editing a key means setting the whole ramp back through this
  // property.
  AddProperty<C, R>(map, "Ramp", [](C& c) { return c.Ramp; }, [](C& c, R r) { c.Ramp = r; });
}

// Reads a ramp record into a copy, so a damaged one leaves the member as it was.
template <class R>
bool ReadRamp(InStream& s, R& out) {
  R r;
  if (!r.Unserialize(s)) return false;
  out = r;
  return true;
}

// The scene node's record, the ramp's and the repeat count: the record of the alpha and colour ramps.
template <class R>
void WriteRampRecord(SNode& node, OutStream& s, const R& ramp, int32_t repeat) {
  // The qualified call bypasses virtual dispatch. A plain node.Serialize would re-enter the ramp
  // operator's own Serialize, which calls this function again without end.
  node.SNode::Serialize(s);
  ramp.Serialize(s);
  s << repeat;
}

template <class R>
bool ReadRampRecord(SNode& node, InStream& s, R& ramp, int32_t& repeat) {
  if (!node.SNode::Unserialize(s)) return false;
  R read;
  int32_t count = 0;
  // Both parts must be read before either is stored. The scene node's part has already been
  // applied by then, so a failure here protects only the ramp and the repeat count.
  if (!ReadRamp(s, read) || !ReadField(s, count)) return false;
  ramp = read;
  repeat = count;
  return true;
}

}  // namespace

// ---- Fades ----

void PFade::ExposeFade(PropertyMap* map, const char* className, const char* startName, const char* endName) {
  if (!map) return;
  ExposeBase<POperator>(map, className, this);
  map->AddFloatField(startName, &Start);
  map->AddFloatField(endName, &End);
  map->AddBoolField("Absolute", &Absolute);
}

void PFade::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Start << End << uint8_t(Absolute ? 1 : 0);
}

bool PFade::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float a = 0, b = 0;
  uint8_t absolute = 0;
  RecordReader r(s);
  r >> a >> b >> absolute;
  if (!r.ok()) return false;
  Start = a;
  End = b;
  Absolute = absolute != 0;
  return true;
}

POperator::RunStep PAlphaFade::BeginRuns(EmitterInstance&) { return RunStep::Runs; }

void PAlphaFade::ProcessRun(Particle* const* run, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    Particle& p = *run[k];
    float a = Start + (End - Start) * LifeFraction(p.Age, p.Lifetime);
    // Written as a negated test so that NaN also becomes 0. Both limits matter because converting
    // a float outside the integer's range is undefined.
    if (!(a >= 0.0f)) a = 0.0f;
    if (a > 1.0f) a = 1.0f;
    a *= Absolute ? 255.0f : float(p.Color >> 24);
    p.Color = WithAlpha(p.Color, uint32_t(a));
  }
}

// The step length is the same for the whole update, so it is read once here; ProcessRun has no
// access to the instance.
POperator::RunStep PSizeFade::BeginRuns(EmitterInstance& I) {
  fadeStep_ = Step(I);
  return RunStep::Runs;
}

void PSizeFade::ProcessRun(Particle* const* run, int32_t n) {
  const float dt = fadeStep_;
  for (int32_t k = 0; k < n; ++k) {
    Particle& p = *run[k];
    if (Absolute) {
      const float s = Start + (End - Start) * LifeFraction(p.Age, p.Lifetime);
      p.Size = Vector3D(s, s, s);
    } else {
      // The growth is the step's share of the life. From 100 to 200 over a lifetime of 2, a step
      // of 0.02 adds 1, so a full life adds 100 to whatever size the particle started with. A
      // lifetime of 0 adds nothing.
      const float g = (End - Start) * LifeFraction(dt, p.Lifetime);
      p.Size += Vector3D(g, g, g);
    }
  }
}

// ---- PAlphaRamp, PColorRamp ----

void PAlphaRamp::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PAlphaRamp", this);
  map->AddIntField("Repeat", &Repeat);
  ExposeRamp<PAlphaRamp, AlphaRamp>(map);
}

void PAlphaRamp::Serialize(OutStream& s) { WriteRampRecord(*this, s, Ramp, Repeat); }
bool PAlphaRamp::Unserialize(InStream& s) { return ReadRampRecord(*this, s, Ramp, Repeat); }

POperator::RunStep PAlphaRamp::BeginRuns(EmitterInstance&) { return RunStep::Runs; }

void PAlphaRamp::ProcessRun(Particle* const* run, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    Particle& p = *run[k];
    // The ramp's value is scaled to a byte and truncated, so 0.5 gives 127.
    const float v = Ramp.GetValue(LifePhase(p.Age, p.Lifetime, Repeat)) * 255.0f;
    p.Color = WithAlpha(p.Color, uint32_t(TruncateToInt(v)));
  }
}

void PColorRamp::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PColorRamp", this);
  map->AddIntField("Repeat", &Repeat);
  ExposeRamp<PColorRamp, ColorRamp>(map);
}

void PColorRamp::Serialize(OutStream& s) { WriteRampRecord(*this, s, Ramp, Repeat); }
bool PColorRamp::Unserialize(InStream& s) { return ReadRampRecord(*this, s, Ramp, Repeat); }

POperator::RunStep PColorRamp::BeginRuns(EmitterInstance&) { return RunStep::Runs; }

void PColorRamp::ProcessRun(Particle* const* run, int32_t n) {
  // Particles born in the same step with the same lifetime lie next to each other in the list and share
  // their colour: it is evaluated again only when the age or the lifetime changes.
  float age = 0.0f, lifetime = 0.0f;
  uint32_t c = 0;
  // Needed because a first particle with age 0 and lifetime 0 would match the initial values above
  // and take colour 0 without the ramp being read.
  bool known = false;
  for (int32_t k = 0; k < n; ++k) {
    Particle& p = *run[k];
    if (!known || p.Age != age || p.Lifetime != lifetime) {
      age = p.Age;
      lifetime = p.Lifetime;
      c = Ramp.GetColorARGB(LifePhase(age, lifetime, Repeat));
      known = true;
    }
    // Only the colour channels are shared between neighbours; each particle keeps its own alpha.
    p.Color = (p.Color & 0xFF000000u) | (c & 0x00FFFFFFu);
  }
}

// ---- Range ramps ----

void PRangeRamp::ExposeRange(PropertyMap* map, const char* className, const char* minName, const char* maxName) {
  if (!map) return;
  ExposeBase<POperator>(map, className, this);
  map->AddFloatField(minName, &Min);
  map->AddFloatField(maxName, &Max);
  // Axis is listed only for the subclasses that use it; the same flag decides whether the record
  // holds an axis byte.
  if (hasAxis_) map->Add(new Field<InfluenceAxis>("Axis", nullptr, this, &Axis, false));
  map->AddIntField("Repeat", &Repeat);
  ExposeRamp<PRangeRamp, AlphaRamp>(map);
}

void PRangeRamp::Serialize(OutStream& s) {
  SNode::Serialize(s);
  Ramp.Serialize(s);
  s << Min << Max << Repeat;
  // The byte's presence is not marked in the record. Unserialize relies on hasAxis_ having the
  // same value, so changing it for a class breaks its stored records.
  if (hasAxis_) s << uint8_t(int32_t(Axis) & 0xFF);
}

bool PRangeRamp::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  AlphaRamp ramp;
  if (!ReadRamp(s, ramp)) return false;
  float lo = 0, hi = 0;
  int32_t repeat = 0;
  uint8_t axis = 0;
  RecordReader r(s);
  r >> lo >> hi >> repeat;
  if (hasAxis_) r >> axis;
  if (!r.ok()) return false;
  Ramp = ramp;
  Min = lo;
  Max = hi;
  Repeat = repeat;
  // Only the low byte is stored, so the upper bits of the present value are kept.
  if (hasAxis_) Axis = InfluenceAxis((int32_t(Axis) & ~0xFF) | axis);
  return true;
}

// With Min -2, Max 2 and a ramp value of 0.75 the result is 1. Min may exceed Max, which simply
// reverses the ramp.
float PRangeRamp::ValueAt(const Particle& p) const {
  return Min + Ramp.GetValue(LifePhase(p.Age, p.Lifetime, Repeat)) * (Max - Min);
}

namespace {

// The axis is a bit mask: XZ is 5, so x and z are set and y keeps its value. A value with none of
// the three low bits set changes nothing.
void SetByAxis(Vector3D& v, InfluenceAxis axis, float value) {
  const int32_t bits = int32_t(axis);
  if (bits & 1) v.x = value;
  if (bits & 2) v.y = value;
  if (bits & 4) v.z = value;
}

}  // namespace

POperator::RunStep PSizeRamp::BeginRuns(EmitterInstance&) { return RunStep::Runs; }

void PSizeRamp::ProcessRun(Particle* const* run, int32_t n) {
  for (int32_t k = 0; k < n; ++k) SetByAxis(run[k]->Size, Axis, ValueAt(*run[k]));
}

POperator::RunStep PAVelRamp::BeginRuns(EmitterInstance&) { return RunStep::Runs; }

void PAVelRamp::ProcessRun(Particle* const* run, int32_t n) {
  for (int32_t k = 0; k < n; ++k) SetByAxis(run[k]->Spin, Axis, ValueAt(*run[k]));
}

// A range narrower than 1e-6 turns the operator off, so velocities stay as they are instead of
// being set to Min.
POperator::RunStep PVelRamp::BeginRuns(EmitterInstance&) {
  return std::fabs(Max - Min) >= 1e-6f ? RunStep::Runs : RunStep::Idle;
}

void PVelRamp::ProcessRun(Particle* const* run, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    Particle& p = *run[k];
    Vector3D d = p.Velocity;
    d.normalize();
    // The ramp replaces the old speed instead of scaling it. A negative value reverses the motion:
    // -1 turns (3, 4, 0) into (-0.6, -0.8, 0).
    p.Velocity = d * ValueAt(p);
  }
}

// ---- PNatcolor ----

void PNatcolor::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PNatcolor", this);
  map->AddBoolField("Modulate2X", &Modulate2X);
}

void PNatcolor::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << uint8_t(Modulate2X ? 1 : 0);
}

bool PNatcolor::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  uint8_t b = 0;
  if (!ReadField(s, b)) return false;
  Modulate2X = b != 0;
  return true;
}

// The colour is captured once so that every run of the step uses the same one.
POperator::RunStep PNatcolor::BeginRuns(EmitterInstance& I) {
  instanceColor_ = I.Color;
  return RunStep::Runs;
}

void PNatcolor::ProcessRun(Particle* const* run, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    Particle& p = *run[k];
    p.Color = Modulate2X ? ModulateColor2X(p.Color, instanceColor_) : ModulateColor(p.Color, instanceColor_);
  }
}

// ---- PFrame ----

void PFrame::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PFrame", this);
  map->AddBoolField("SecondChannel", &SecondChannel);
  map->AddIntField("NCols", &NCols);
  map->AddIntField("NRows", &NRows);
  map->AddFloatField("Rate", &Rate);
  map->AddFloatField("dRate", &dRate);
}

void PFrame::Serialize(OutStream& s) {
  SNode::Serialize(s);
  // Rows are stored before columns, the opposite of the order in Expose; Unserialize depends on
  // this order.
  s << Rate << dRate << NRows << NCols << uint8_t(SecondChannel ? 1 : 0);
}

bool PFrame::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float rate = 0, d = 0;
  int32_t rows = 0, cols = 0;
  uint8_t second = 0;
  RecordReader r(s);
  r >> rate >> d >> rows >> cols >> second;
  if (!r.ok()) return false;
  Rate = rate;
  dRate = d;
  NRows = rows;
  NCols = cols;
  SecondChannel = second != 0;
  return true;
}

POperator::RunStep PFrame::BeginRuns(EmitterInstance& I) {
  // Also protects ProcessRun, which divides by NCols and NRows and takes a remainder by NCols.
  if (NRows < 1 || NCols < 1) return RunStep::Idle;
  frameStep_ = Step(I);
  // The product in 64 bits: counts from a file may be large.
  frames_ = uint64_t(NRows) * uint64_t(NCols);
  // Announces that ProcessRun draws from the random generator, which the plain Runs answer of the
  // other operators does not.
  return RunStep::RunsDrawingRandom;
}

void PFrame::ProcessRun(Particle* const* run, int32_t count) {
  const float dt = frameStep_;
  const uint64_t n = frames_;
  for (int32_t k = 0; k < count; ++k) {
    Particle& p = *run[k];
    // FrameTime counts down to the next frame change. A particle advances by at most one frame per
    // step, however long the step is.
    p.FrameTime -= dt;
    if (!(p.FrameTime <= 0.0f)) continue;
    // A draw of 0 gives Rate - dRate and a draw of 32767 gives Rate + dRate. One number is drawn
    // per frame change, not per particle and step.
    float rate = (Rate - dRate) + 2.0f * dRate * float(RandomInt()) / 32767.0f;
    // Keeps the interval below finite and positive when the rate is zero, negative or NaN.
    if (!(rate >= 1e-6f)) rate = 1e-6f;
    // Added, not assigned, so the overshoot carries over: at rate 10, a FrameTime of -0.02 becomes
    // 0.08 and the average rate holds.
    p.FrameTime += 1.0f / rate;
    // Widened before adding 1 so the sum cannot overflow. A Frame of -1 becomes 4294967296 here,
    // which the next test resets to 0 for any smaller atlas.
    uint64_t frame = uint64_t(uint32_t(p.Frame)) + 1;
    if (frame >= n) frame = 0;
    p.Frame = int32_t(frame);
    // Frames run along a row first. In a 4 x 4 atlas frame 6 is column 2, row 1, giving the
    // rectangle (0.5, 0.25, 0.25, 0.25).
    const uint64_t col = frame % uint64_t(NCols), row = frame / uint64_t(NCols);
    const Rct r(float(col) / float(NCols), float(row) / float(NRows), 1.0f / float(NCols), 1.0f / float(NRows));
    (SecondChannel ? p.UV2 : p.UV) = r;
  }
}

// ---- PUVMove ----

void PUVMove::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PUVMove", this);
  map->AddBoolField("SecondChannel", &SecondChannel);
  map->AddFloatField("UScroll", &UScroll);
  map->AddFloatField("VScroll", &VScroll);
  map->AddFloatField("UTile", &UTile);
  map->AddFloatField("VTile", &VTile);
}

void PUVMove::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << UScroll << VScroll << uint8_t(SecondChannel ? 1 : 0) << UTile << VTile;
}

bool PUVMove::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float u = 0, v = 0, ut = 0, vt = 0;
  uint8_t second = 0;
  RecordReader r(s);
  r >> u >> v >> second >> ut >> vt;
  if (!r.ok()) return false;
  UScroll = u;
  VScroll = v;
  SecondChannel = second != 0;
  UTile = ut;
  VTile = vt;
  return true;
}

POperator::RunStep PUVMove::BeginRuns(EmitterInstance& I) {
  const float dt = Step(I);
  // The scroll is in hundredths of the texture per unit of time: a UScroll of 10 moves the
  // rectangle by 0.1.
  du_ = UScroll * dt * 0.01f;
  dv_ = VScroll * dt * 0.01f;
  return RunStep::Runs;
}

void PUVMove::ProcessRun(Particle* const* run, int32_t n) {
  const float du = du_, dv = dv_;
  for (int32_t k = 0; k < n; ++k) {
    Particle& p = *run[k];
    Rct& r = SecondChannel ? p.UV2 : p.UV;
    // The origin accumulates from step to step without wrapping, while the size is rewritten each
    // time. A PFrame on the same channel replaces the whole rectangle at a frame change, which
    // discards the scroll so far.
    r.x += du;
    r.y += dv;
    r.w = 1.0f / UTile;
    r.h = 1.0f / VTile;
  }
}
