// Shooters: initialisers that give each newborn particle (Age 0) its start velocity and spin. PShooter draws
// a speed in Velocity +/- VelocityDelta and adds it along the direction of its ShapePoint, turned by the
// instance's World and normalised (world-space emitters scale the speed by the World's scale); it replaces
// the spin by a draw in AngVelocity +/- AngVelocityDelta per axis.
//
//   PShooter        "2SHO"  direction (0, 0, 0): only the spin changes
//   PConeShooter    "2PCS"  within (or on the rim of) a cone of ConeAngle degrees around z; Planar: in the
//                           xz plane
//   PRadialShooter  "2PRS"  any direction (Planar: in the xy plane), or away from the instance's origin
//   PDirectShooter  "2PDS"  along Dir
//   PRampShooter    "2SHR"  the speed from a ramp over the instance's total time, along the particle's
//                           own direction of motion (a random one when it is at rest)
//
// AffectRotation turns a billboard particle along its motion: the new Velocity is projected onto the xy
// plane and Angle becomes the angle from +x to the projection, measured around +z (0 .. 2 pi). A particle
// moving along z alone keeps its Angle.
//
// Records after the scene node's part: PShooter Velocity, VelocityDelta, AngVelocity (3 f32),
// AngVelocityDelta (3 f32), u8 AffectRotation (33 bytes); then PConeShooter f32 ConeAngle, u8 flags (0x01
// Planar, 0x02 OnSurface); PRadialShooter u8 BindToCentroid, u8 Planar; PDirectShooter Dir (3 f32);
// PRampShooter the ramp record, i32 Repeats, f32 Variation.
// User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Vector3D.h"
#include "particles/POperator.h"
#include "scene/Ramp.h"

class PShooter : public PInitializer {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PShooter"; }
  uint32_t GetClassID() const override { return MakeClassTag("2SHO"); }
  uint32_t GetColor() const override { return kShooterNodeColor; }
  int32_t GetIconIndex() const override { return kShooterIcon; }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void Process(EmitterInstance& instance) override;

  // A direction in the shooter's own frame (z the main axis).
  virtual Vector3D ShapePoint(const Particle& p);

  float Velocity = 100.0f;
  float VelocityDelta = 0.0f;
  Vector3D AngVelocity{0.0f, 0.0f, 0.0f};
  Vector3D AngVelocityDelta{0.0f, 0.0f, 0.0f};
  bool AffectRotation = false;

 protected:
  void ExposeShooter(PropertyMap* map, const char* className);
};

// The Angle AffectRotation gives a particle moving along v (the angle stays when v has no xy part).
void AlignAngleToVelocity(Particle& p);

// Bits of PConeShooter's flag byte.
enum : uint8_t { CONE_PLANAR = 0x01, CONE_ON_SURFACE = 0x02 };

class PConeShooter : public PShooter {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PConeShooter"; }
  uint32_t GetClassID() const override { return MakeClassTag("2PCS"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  // Holds ConeAngle to 0..180 first.
  Vector3D ShapePoint(const Particle& p) override;
  void Render() override;

  float ConeAngle = 10.0f;
  bool Planar = false;
  bool OnSurface = false;
};

class PRadialShooter : public PShooter {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PRadialShooter"; }
  uint32_t GetClassID() const override { return MakeClassTag("2PRS"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  Vector3D ShapePoint(const Particle& p) override;

  bool BindToCentroid = false;
  bool Planar = false;
};

class PDirectShooter : public PShooter {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PDirectShooter"; }
  uint32_t GetClassID() const override { return MakeClassTag("2PDS"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  Vector3D ShapePoint(const Particle&) override { return Dir; }
  void Render() override;

  Vector3D Dir{0.0f, 0.0f, 1.0f};
};

class PRampShooter : public PShooter {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PRampShooter"; }
  uint32_t GetClassID() const override { return MakeClassTag("2SHR"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  // A TotalTime of 0 or less (or a phase that is not finite) samples the ramp at phase 0.
  void Process(EmitterInstance& instance) override;

  AlphaRamp Ramp;
  float Variation = 0.0f;
  int32_t Repeats = 1;
};
