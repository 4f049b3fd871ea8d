// Orbit, target and lightning operators: per-update operators that move particles geometrically.
//
//   POrbit     "2RTR"  turns positions about the line through Center along Axis (world-space emitters:
//                      Center carried by the instance's World), Velocity radians per second
//   PRevolve   "2RVO"  turns orientations about Axis
//   PTarget    "2TGT"  carries a target description; changes no particle
//   PHoming    "2HOM"  a PTarget of its own identity; changes no particle
//   PRetarget  "2RTG"  changes no particle
//   PLightning "2LIG"  lays the instance's particles out as a jagged bolt from the emitter to the target
//                      point, a new shape FrameRate times per second
//
// Records after the scene node's part: POrbit and PRevolve CenterX..Z, AxisX..Z, Velocity (28 bytes);
// PTarget and PHoming u8 TargetSource, TargetX..Z, the second vector (25); PLightning Spread, FrameRate,
// Wildness (12); PRetarget nothing.
// User-interface thread only.
#pragma once
#include <cstdint>

#include "engine/kTypeTraits.h"
#include "math/Vector3D.h"
#include "particles/POperator.h"

class PAxisTurn : public POperator {
 public:
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  float Velocity = 1.0f;
  Vector3D Center{0.0f, 0.0f, 0.0f};
  Vector3D Axis{0.0f, 0.0f, 1.0f};

 protected:
  void ExposeTurn(PropertyMap* map, const char* className);
};

class POrbit : public PAxisTurn {
 public:
  void Expose(PropertyMap* map) override { ExposeTurn(map, "POrbit"); }
  const char* GetClassName() const override { return "POrbit"; }
  uint32_t GetClassID() const override { return MakeClassTag("2RTR"); }
  void Process(EmitterInstance& instance) override;
};

class PRevolve : public PAxisTurn {
 public:
  void Expose(PropertyMap* map) override { ExposeTurn(map, "PRevolve"); }
  const char* GetClassName() const override { return "PRevolve"; }
  uint32_t GetClassID() const override { return MakeClassTag("2RVO"); }
  void Process(EmitterInstance& instance) override;
};

enum class PTargetSource : int32_t { FixedTarget = 1, RootTarget = 2 };
template <>
struct EnumTraits<PTargetSource> {
  static const char* DisplayName() { return "PTargetSource"; }
  static void Fill(EnumValueTable& t) {
    t.Add(1, "FixedTarget");
    t.Add(2, "RootTarget");
  }
};

class PTarget : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PTarget"; }
  uint32_t GetClassID() const override { return MakeClassTag("2TGT"); }
  uint32_t GetColor() const override { return kTargetNodeColor; }
  int32_t GetIconIndex() const override { return kTargetIcon; }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void Process(EmitterInstance&) override {}

  Vector3D Target{0.0f, 0.0f, 200.0f};
  Vector3D Second{0.0f, 0.0f, -1.0f};
  PTargetSource TargetSource = PTargetSource::FixedTarget;
};

class PHoming : public PTarget {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PHoming"; }
  uint32_t GetClassID() const override { return MakeClassTag("2HOM"); }
  uint32_t GetColor() const override { return kHomingNodeColor; }
  void Process(EmitterInstance& instance) override;
};

class PRetarget : public POperator {
 public:
  const char* GetClassName() const override { return "PRetarget"; }
  uint32_t GetClassID() const override { return MakeClassTag("2RTG"); }
  void Process(EmitterInstance& instance) override;
};

class PLightning : public POperator {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PLightning"; }
  uint32_t GetClassID() const override { return MakeClassTag("2LIG"); }
  int32_t GetIconIndex() const override { return kTargetIcon; }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void Process(EmitterInstance& instance) override;

  float Spread = 20.0f;
  float FrameRate = 20.0f;
  float Wildness = 2.0f;

 private:
  // Places the particles strictly between a and b (k steps apart along Next) by midpoint displacement.
  void Subdivide(int32_t a, int32_t b, int32_t k);
  int32_t count_ = 0;
};
