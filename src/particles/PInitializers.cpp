/*
 * Gives a particle its colour, size or atlas frame by drawing random numbers around the values an
 * operator holds. InitParticle writes straight into the particle and changes nothing in the
 * operator, so the settings stay the same from one particle to the next. Those settings come in
 * through the property map or from a stream. A packed colour goes through SetColor on both ways,
 * because InitParticle works from the separated channels. Each Unserialize has to read its fields
 * in the order in which Serialize writes them, after the scene node's part.
 */
#include "particles/PInitializers.h"

#include <algorithm>

#include "engine_base/kStream.h"
#include "math/Random.h"
#include "particles/PEffectManager.h"
#include "particles/ParticleMembers.h"
#include "particles/ParticleRecord.h"

namespace {

// v + a deviation in -d .. d - 1 (none for d 0), held to 0..255. Deviations are read as magnitudes, so a
// negative one from a file draws like its positive.
int32_t DeviateChannel(int32_t v, int32_t d) {
  // The magnitude is 64 bits wide so that the most negative int32 can be negated and 2 * m formed
  // without overflow. With d = 10 the remainder is 0..19 and r is -10..9; v = 250 with r = 9 makes
  // 259, which is held to 255. A zero d must skip the remainder, which would divide by zero.
  int64_t r = 0;
  if (d != 0) {
    const int64_t m = d < 0 ? -int64_t(d) : int64_t(d);
    r = int64_t(RandomInt()) % (2 * m) - m;
  }
  return int32_t(std::clamp<int64_t>(int64_t(v) + r, 0, 255));
}

}  // namespace

// ---- PColorInit ----

void PColorInit::SetColor(uint32_t argb) {
  // Serialize writes Color while InitParticle reads the four channels, so both have to change
  // together. For example, 0x80FF4000 gives alpha 128, red 255, green 64 and blue 0.
  Color = argb;
  AlphaValue = int32_t(argb >> 24 & 0xFF);
  Red = int32_t(argb >> 16 & 0xFF);
  Green = int32_t(argb >> 8 & 0xFF);
  Blue = int32_t(argb & 0xFF);
}

void PColorInit::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PColorInit", this);
  AddProperty<PColorInit, uint32_t>(
      map, "Color", [](PColorInit& c) { return c.Color; }, [](PColorInit& c, uint32_t v) { c.SetColor(v); },
      "color");
  map->AddIntField("dRed", &dRed);
  map->AddIntField("dGreen", &dGreen);
  map->AddIntField("dBlue", &dBlue);
  map->AddIntField("dAlpha", &dAlpha);
}

void PColorInit::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Color << dRed << dGreen << dBlue << dAlpha;
}

bool PColorInit::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  // The fields go into locals first, so a record that ends early leaves the colour and the
  // deviations as they were.
  uint32_t color = 0;
  int32_t d[4] = {};
  RecordReader r(s);
  r >> color >> d[0] >> d[1] >> d[2] >> d[3];
  if (!r.ok()) return false;
  dRed = d[0];
  dGreen = d[1];
  dBlue = d[2];
  dAlpha = d[3];
  SetColor(color);
  return true;
}

void PColorInit::InitParticle(Particle& p) {
  const int32_t r = DeviateChannel(Red, dRed);
  const int32_t g = DeviateChannel(Green, dGreen);
  const int32_t b = DeviateChannel(Blue, dBlue);
  const int32_t a = DeviateChannel(AlphaValue, dAlpha);
  // DeviateChannel has held each channel to 0..255, so no shifted value can spill into its
  // neighbour.
  p.Color = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// ---- PColorRampInit ----

void PColorRampInit::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PColorRampInit", this);
  AddProperty<PColorRampInit, int32_t>(map, "NumKeys", [](PColorRampInit& c) { return c.Ramp.Count; });
  AddProperty<PColorRampInit, ColorRamp>(
      map, "Ramp", [](PColorRampInit& c) { return c.Ramp; }, [](PColorRampInit& c, ColorRamp r) { c.Ramp = r; });
}

void PColorRampInit::Serialize(OutStream& s) {
  SNode::Serialize(s);
  Ramp.Serialize(s);
}

bool PColorRampInit::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  return Ramp.Unserialize(s);
}

void PColorRampInit::InitParticle(Particle& p) {
  // Dividing the draw by 32767 turns it into a place along the ramp; a draw of 16384 lands at
  // about 0.5.
  const float at = float(RandomInt()) / 32767.0f;
  // A ramp of one key is that key's colour everywhere.
  p.Color = Ramp.Count == 1 ? Ramp.GetKeyARGB(0) : Ramp.GetColorARGB(at);
}

// ---- PSizeInit ----

void PSizeInit::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PSizeInit", this);
  map->AddFloatField("SizeX", &SizeX);
  map->AddFloatField("SizeY", &SizeY);
  map->AddFloatField("SizeZ", &SizeZ);
  map->AddFloatField("dSize", &dSize);
}

void PSizeInit::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << SizeX << SizeY << SizeZ << dSize;
}

bool PSizeInit::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float v[4] = {};
  RecordReader r(s);
  r >> v[0] >> v[1] >> v[2] >> v[3];
  if (!r.ok()) return false;
  SizeX = v[0];
  SizeY = v[1];
  SizeZ = v[2];
  dSize = v[3];
  return true;
}

void PSizeInit::InitParticle(Particle& p) {
  // One draw serves all three axes, so they grow or shrink by the same amount, not in proportion.
  // With dSize 10 and SizeX 100, a draw of 0 gives 90 and one of 32767 gives 110.
  const float c = -dSize + 2.0f * dSize * float(RandomInt()) / 32767.0f;
  p.Size = Vector3D(SizeX + c, SizeY + c, SizeZ + c);
}

// ---- PFrameInit ----

void PFrameInit::Expose(PropertyMap* map) {
  if (!map) return;
  ExposeBase<POperator>(map, "PFrameInit", this);
  map->AddIntField("Columns", &Columns);
  map->AddIntField("Rows", &Rows);
  AddByteFlag<PFrameInit>(map, "SecondChannel", &PFrameInit::FrameFlags, FRAME_SECOND_CHANNEL);
  AddByteFlag<PFrameInit>(map, "SequentialInit", &PFrameInit::FrameFlags, FRAME_SEQUENTIAL_INIT);
}

void PFrameInit::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Columns << Rows << FrameFlags;
}

bool PFrameInit::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  int32_t columns = 0, rows = 0;
  uint8_t flags = 0;
  RecordReader r(s);
  r >> columns >> rows >> flags;
  if (!r.ok()) return false;
  Columns = columns;
  Rows = rows;
  FrameFlags = flags;
  return true;
}

void PFrameInit::InitParticle(Particle& p) {
  if (Rows < 1 || Columns < 1) return;
  // The product in 64 bits: counts from a file may be large.
  const int64_t frames = int64_t(Rows) * int64_t(Columns);
  // Frame 0 stands for sequential starts and for an atlas of one frame, where the remainder by
  // frames - 1 would divide by zero. A 4 x 4 atlas draws from 0..14.
  int64_t frame = 0;
  if (!(FrameFlags & FRAME_SEQUENTIAL_INIT) && frames != 1) frame = int64_t(RandomInt()) % (frames - 1);
  p.Frame = int32_t(frame);
  const float du = 1.0f / float(Columns);
  const float dv = 1.0f / float(Rows);
  // Frames are numbered along the rows: in a 4 x 4 atlas frame 6 is column 2 of row 1, so its
  // rectangle starts at u 0.5, v 0.25 and du and dv are 0.25.
  const Rct r(float(frame % Columns) * du, float(frame / Columns) * dv, du, dv);
  if (FrameFlags & FRAME_SECOND_CHANNEL)
    p.UV2 = r;
  else
    p.UV = r;
}
