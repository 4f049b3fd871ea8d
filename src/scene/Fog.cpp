// Fog of Fog.h.
#include "scene/Fog.h"

#include "engine_base/kStream.h"

// Pairs each value with its display text. Serialize writes the number, not the text, so changing a
// value changes what stored records mean.
void EnumTraits<Fog::FogType>::Fill(EnumValueTable& t) {
  t.Add(Fog::TypeUnknown, "Unknown");
  t.Add(Fog::TypeVertex, "Vertex");
  t.Add(Fog::TypePixel, "Pixel");
}

void EnumTraits<Fog::FogMode>::Fill(EnumValueTable& t) {
  t.Add(Fog::ModeUnknown, "Unknown");
  t.Add(Fog::ModeLinear, "Linear");
  t.Add(Fog::ModeExp, "Exp");
  t.Add(Fog::ModeExp2, "Exp2");
}

void Fog::Expose(PropertyMap* map) {
  map->SetSNodeClass("Fog", this);
  map->AddULongField("Color", &Color, "color");
  map->AddFloatField("Start", &Start, "float");
  map->AddFloatField("End", &End, "float");
  map->AddFloatField("Density", &Density, "float");
  map->Add(new Field<FogType>("Type", nullptr, this, &Type, false));
  map->Add(new Field<FogMode>("Mode", nullptr, this, &Mode, false));
  map->AddBoolField("Range Based", &RangeBased, "bool");
  map->AddBoolField("Enabled", &Enabled, "bool");
}

void Fog::Serialize(OutStream& s) {
  SNode::Serialize(s);
  // The enums are 32 bits wide in memory; the casts make each take one byte in the record, so
  // ModeExp2 is written as the byte 3.
  s << Color << Start << End << Density << static_cast<unsigned char>(Type) << static_cast<unsigned char>(Mode)
    << static_cast<unsigned char>(RangeBased ? 1 : 0);
}

bool Fog::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  uint32_t color = 0;
  float f[3];
  unsigned char b[3];
  // Everything goes into locals first, 4 + 12 + 3 = 19 bytes, and the fields are assigned only
  // once all three reads are complete.
  if (s.Read(&color, 4) != 4 || s.Read(f, sizeof f) != sizeof f || s.Read(b, 3) != 3) return false;
  Color = color;
  Start = f[0];
  End = f[1];
  Density = f[2];
  Type = static_cast<FogType>(b[0]);
  Mode = static_cast<FogMode>(b[1]);
  RangeBased = b[2] != 0;
  // Set explicitly because loading into an existing node may find it disabled.
  Enabled = true;
  return true;
}
