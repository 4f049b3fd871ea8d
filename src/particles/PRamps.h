// Ramp and appearance operators: per-update changes of how each particle looks over its life.
//
//   PAlphaFade  "2ALF"  alpha from StartAlpha to EndAlpha over the life (Absolute, or times the alpha)
//   PSizeFade   "2SIF"  size from StartSize to EndSize (Absolute), or grown by the step's share
//   PAlphaRamp  "2ALR"  alpha from a ramp over the life, Repeat times
//   PColorRamp  "2ACR"  red, green and blue from a colour ramp (alpha kept)
//   PSizeRamp   "2SIR"  the Axis components of Size between MinSize and MaxSize from a ramp
//   PAVelRamp   "2APP"  the Axis components of Spin between MinVel and MaxVel
//   PVelRamp    "2VPP"  the speed between MinVel and MaxVel (direction kept)
//   PNatcolor   "NTCL"  the colour times the instance's colour (2X: 128 keeps it)
//   PFrame      "2PFR"  flip-book frames of an NRows x NCols atlas at Rate (+/- dRate) per second
//   PUVMove     "2UVM"  scrolls the texture rectangle and sets its tiling
//
// A particle's phase over its life is Repeat x Age / Lifetime wrapped into [0, 1); a Lifetime of 0 (a particle
// that never dies of age) has phase 0, and so has any phase that is not a finite number. The fades take
// their fraction Age / Lifetime the same way.
//
// Records after the scene node's part: fades f32 Start, f32 End, u8 Absolute (9 bytes); PAlphaRamp and
// PColorRamp the ramp record, i32 Repeat; PVelRamp the ramp, f32 MinVel, f32 MaxVel, i32 Repeat; PSizeRamp
// and PAVelRamp the ramp, f32 Min, f32 Max, i32 Repeat, u8 Axis; PNatcolor u8 Modulate2X; PFrame f32 Rate,
// f32 dRate, i32 NRows, i32 NCols, u8 SecondChannel (17); PUVMove f32 UScroll, f32 VScroll, u8 SecondChannel,
// f32 UTile, f32 VTile (17).
// User-interface thread only.
#pragma once
#include <cstdint>

#include "engine/kTypeTraits.h"
#include "particles/POperator.h"
#include "scene/Ramp.h"

enum class InfluenceAxis : int32_t { X = 1, Y = 2, Z = 4, XY = 3, YZ = 6, XZ = 5, XYZ = 7 };
template <>
struct EnumTraits<InfluenceAxis> {
  static const char* DisplayName() { return "InfluenceAxis"; }
  static void Fill(EnumValueTable& t) {
    t.Add(1, "X");
    t.Add(2, "Y");
    t.Add(4, "Z");
    t.Add(3, "XY");
    t.Add(6, "YZ");
    t.Add(5, "XZ");
    t.Add(7, "XYZ");
  }
};

// Repeat x Age / Lifetime wrapped into [0, 1); 0 for a Lifetime of 0 or a value that is not finite.
float LifePhase(float age, float lifetime, int32_t repeat);
// Age / Lifetime; 0 for a Lifetime of 0 or a value that is not finite.
float LifeFraction(float age, float lifetime);

// The record and members the two fades share.
class PFade : public POperator {
 public:
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  uint32_t GetColor() const override { return kColorOperatorNodeColor; }
  int32_t GetIconIndex() const override { return kColorOperatorIcon; }

  float Start = 1.0f;
  float End = 0.0f;
  bool Absolute = true;

 protected:
  void ExposeFade(PropertyMap* map, const char* className, const char* startName, const char* endName);
};

class PAlphaFade : public PFade {
 public:
  void Expose(PropertyMap* map) override { ExposeFade(map, "PAlphaFade", "StartAlpha", "EndAlpha"); }
  const char* GetClassName() const override { return "PAlphaFade"; }
  uint32_t GetClassID() const override { return MakeClassTag("2ALF"); }
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;
};

class PSizeFade : public PFade {
 public:
  PSizeFade() {
    Start = 100.0f;
    End = 200.0f;
  }
  void Expose(PropertyMap* map) override { ExposeFade(map, "PSizeFade", "StartSize", "EndSize"); }
  const char* GetClassName() const override { return "PSizeFade"; }
  uint32_t GetClassID() const override { return MakeClassTag("2SIF"); }
  uint32_t GetColor() const override { return kSizeOperatorNodeColor; }
  int32_t GetIconIndex() const override { return kSizeOperatorIcon; }
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;

 private:
  // Fixed by BeginRuns for the step's runs.
  float fadeStep_ = 0.0f;
};

class PAlphaRamp : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PAlphaRamp"; }
  uint32_t GetClassID() const override { return MakeClassTag("2ALR"); }
  uint32_t GetColor() const override { return kColorOperatorNodeColor; }
  int32_t GetIconIndex() const override { return kColorOperatorIcon; }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;

  AlphaRamp Ramp;
  int32_t Repeat = 1;
};

class PColorRamp : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PColorRamp"; }
  uint32_t GetClassID() const override { return MakeClassTag("2ACR"); }
  uint32_t GetColor() const override { return kColorOperatorNodeColor; }
  int32_t GetIconIndex() const override { return kColorOperatorIcon; }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;

  ColorRamp Ramp;
  int32_t Repeat = 1;
};

// The ramp, range, repeat and optional axis the size, spin and speed ramps share.
class PRangeRamp : public POperator {
 public:
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  AlphaRamp Ramp;
  float Min = -2.0f;
  float Max = 2.0f;
  int32_t Repeat = 1;
  InfluenceAxis Axis = InfluenceAxis::XYZ;

 protected:
  explicit PRangeRamp(bool hasAxis) : hasAxis_(hasAxis) {}
  void ExposeRange(PropertyMap* map, const char* className, const char* minName, const char* maxName);
  // Min + the ramp at the particle's phase x (Max - Min).
  float ValueAt(const Particle& p) const;

 private:
  bool hasAxis_;
};

class PSizeRamp : public PRangeRamp {
 public:
  PSizeRamp() : PRangeRamp(true) {
    Min = 0.0f;
    Max = 100.0f;
  }
  void Expose(PropertyMap* map) override { ExposeRange(map, "PSizeRamp", "MinSize", "MaxSize"); }
  const char* GetClassName() const override { return "PSizeRamp"; }
  uint32_t GetClassID() const override { return MakeClassTag("2SIR"); }
  uint32_t GetColor() const override { return kSizeOperatorNodeColor; }
  int32_t GetIconIndex() const override { return kSizeOperatorIcon; }
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;
};

class PAVelRamp : public PRangeRamp {
 public:
  PAVelRamp() : PRangeRamp(true) {}
  void Expose(PropertyMap* map) override { ExposeRange(map, "PAVelRamp", "MinVel", "MaxVel"); }
  const char* GetClassName() const override { return "PAVelRamp"; }
  uint32_t GetClassID() const override { return MakeClassTag("2APP"); }
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;
};

class PVelRamp : public PRangeRamp {
 public:
  PVelRamp() : PRangeRamp(false) {}
  void Expose(PropertyMap* map) override { ExposeRange(map, "PVelRamp", "MinVel", "MaxVel"); }
  const char* GetClassName() const override { return "PVelRamp"; }
  uint32_t GetClassID() const override { return MakeClassTag("2VPP"); }
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;
};

class PNatcolor : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PNatcolor"; }
  uint32_t GetClassID() const override { return MakeClassTag("NTCL"); }
  int32_t GetIconIndex() const override { return kColorOperatorIcon; }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;

  bool Modulate2X = true;

 private:
  // Fixed by BeginRuns for the step's runs.
  uint32_t instanceColor_ = 0;
};

class PFrame : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PFrame"; }
  uint32_t GetClassID() const override { return MakeClassTag("2PFR"); }
  uint32_t GetColor() const override { return kTextureOperatorNodeColor; }
  int32_t GetIconIndex() const override { return kTextureOperatorIcon; }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  // Leaves the particles' frames unchanged while NRows or NCols is below 1.
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;

  float Rate = 10.0f;
  float dRate = 0.0f;
  int32_t NRows = 4;
  int32_t NCols = 4;
  bool SecondChannel = false;

 private:
  // Fixed by BeginRuns for the step's runs.
  float frameStep_ = 0.0f;
  uint64_t frames_ = 0;
};

class PUVMove : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PUVMove"; }
  uint32_t GetClassID() const override { return MakeClassTag("2UVM"); }
  uint32_t GetColor() const override { return kTextureOperatorNodeColor; }
  int32_t GetIconIndex() const override { return kTextureOperatorIcon; }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  RunStep BeginRuns(EmitterInstance& instance) override;
  void ProcessRun(Particle* const* run, int32_t n) override;

  float UScroll = 10.0f;
  float VScroll = 0.0f;
  float UTile = 1.0f;
  float VTile = 1.0f;
  bool SecondChannel = false;

 private:
  // Fixed by BeginRuns for the step's runs.
  float du_ = 0.0f;
  float dv_ = 0.0f;
};
