// Initialisers of a new particle's appearance (children of an emitter; each acts once on a particle, in the
// step of its birth, in child order):
//
//   PColorInit      "2CLI"  Color with a random deviation per channel (dRed .. dAlpha), clamped to 0..255
//   PColorRampInit  "2CRI"  a uniformly random point of a colour ramp
//   PSizeInit       "2SZI"  SizeX/Y/Z plus one random deviation in -dSize..dSize shared by the three axes
//   PFrameInit      "2FZI"  a frame of a Rows x Columns atlas (random, never the last; or 0 when
//                           SequentialInit) and its texture rectangle, on UV or (SecondChannel) UV2
//
// Records after the SNode part: PColorInit u32 Color, i32 dRed, dGreen, dBlue, dAlpha (20 bytes);
// PColorRampInit the ColorRamp record; PSizeInit f32 SizeX, SizeY, SizeZ, dSize (16); PFrameInit i32 Columns,
// i32 Rows, u8 FrameFlags (9).
// User-interface thread only.
#pragma once
#include <cstdint>

#include "particles/POperator.h"
#include "scene/Ramp.h"

class PColorInit : public PInitializer {
 public:
  // "Color" (hint "color"), "dRed", "dGreen", "dBlue", "dAlpha" after the operator's members.
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PColorInit"; }
  uint32_t GetClassID() const override { return MakeClassTag("2CLI"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void InitParticle(Particle& p) override;

  // Stores the colour and refreshes the cached channels.
  void SetColor(uint32_t argb);
  uint32_t GetColorValue() const { return Color; }

  int32_t Red = 255, Green = 255, Blue = 255, AlphaValue = 255;
  int32_t dRed = 0, dGreen = 0, dBlue = 0, dAlpha = 0;

 private:
  uint32_t Color = 0xFFFFFFFF;
};

class PColorRampInit : public PInitializer {
 public:
  // "NumKeys" (read only), "Ramp".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PColorRampInit"; }
  uint32_t GetClassID() const override { return MakeClassTag("2CRI"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void InitParticle(Particle& p) override;

  ColorRamp Ramp;
};

class PSizeInit : public PInitializer {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PSizeInit"; }
  uint32_t GetClassID() const override { return MakeClassTag("2SZI"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void InitParticle(Particle& p) override;

  float SizeX = 100.0f, SizeY = 100.0f, SizeZ = 100.0f;
  float dSize = 0.0f;
};

// Bits of FrameFlags.
enum : uint8_t {
  FRAME_SECOND_CHANNEL = 0x1,
  FRAME_SEQUENTIAL_INIT = 0x2,
};

class PFrameInit : public PInitializer {
 public:
  // "Columns", "Rows", "SecondChannel", "SequentialInit".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PFrameInit"; }
  uint32_t GetClassID() const override { return MakeClassTag("2FZI"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  // Leaves the particle unchanged while Rows or Columns is below 1 (the atlas has no frames).
  void InitParticle(Particle& p) override;

  int32_t Rows = 4;
  int32_t Columns = 4;
  uint8_t FrameFlags = 0;
};
