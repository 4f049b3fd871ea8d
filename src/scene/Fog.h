// Fog: a node that carries fog parameters for the inspector, the node stream and whoever reads them. It
// sets no render state itself; rendering it renders its children. The mode "Exp2" has a value of its
// own (3) so that it reads back as itself.
//
// Record after the SNode part: u32 Color, f32 Start, f32 End, f32 Density, u8 Type, u8 Mode, u8 RangeBased
// (19 bytes). Enabled is not stored: a loaded fog node is enabled.
#pragma once
#include <cstdint>

#include "engine/SNode.h"

class Fog : public SNode {
 public:
  enum FogType : int32_t { TypeUnknown = 0, TypeVertex = 1, TypePixel = 2 };
  enum FogMode : int32_t { ModeUnknown = 0, ModeLinear = 1, ModeExp = 2, ModeExp2 = 3 };

  // "Color", "Start", "End", "Density", "Type", "Mode", "Range Based", "Enabled".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Fog"; }
  uint32_t GetClassID() const override { return MakeClassTag("FOGN"); }
  uint32_t GetColor() const override { return Color; }
  void Serialize(OutStream& s) override;
  // False (values unchanged) when the record is cut short.
  bool Unserialize(InStream& s) override;

  uint32_t Color = 0xFFFFFFFF;
  float Start = 1.0f, End = 100.0f, Density = 0.5f;
  FogType Type = TypeVertex;
  FogMode Mode = ModeLinear;
  bool RangeBased = false;
  bool Enabled = true;
};

template <>
struct EnumTraits<Fog::FogType> {
  static const char* DisplayName() { return "Type"; }
  static void Fill(EnumValueTable& table);
};
template <>
struct EnumTraits<Fog::FogMode> {
  static const char* DisplayName() { return "Mode"; }
  static void Fill(EnumValueTable& table);
};
