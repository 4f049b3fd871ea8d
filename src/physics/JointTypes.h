// The joint classes. Each makes its ODE joint, keeps its anchor and axes in the frame of its first body
// (body1's target matrix, or the world without body1), hands them to ODE in the world frame (anchors as
// points × GetWorldScale(), axes as directions), can place itself from its bodies ("PositionFromBodies") and
// draws a gizmo while its DrawGizmo flag is set (after which it hands its parameters over again, so the ODE
// joint follows the stored values while the gizmo is shown).
//
// Values that ODE would refuse (non-finite numbers, zero axes) are logged and not handed over. Parameters go
// by ODE's own names (dParamLoStop ... dParamCFM, dParamSuspensionERP, dParamVel2 ...).
//
// Records after the SNode part (vectors are 3 f32):
//   BallSocketJoint  anchor              SliderJoint  StopMotor; axis       HingeJoint  StopMotor; axis; anchor
//   Hinge2Joint      StopMotor; f32 suspensionERP, suspensionCFM, motorVel2, fMax2; anchor; axis1; axis2
//   UniversalJoint   StopMotor; axis1; axis2; anchor              FixedJoint, ContactJoint  nothing more
//   AMotorJoint      StopMotor; axis1; axis2; groups 2 and 3 as f32 loStop, hiStop, motorVel, motorFMax,
//                    fudgeFactor, bounce, cfm, stopERP, stopCFM
//   SkeletalJoint    an empty payload (not even the SNode part)
// User-interface thread only.
#pragma once
#include "physics/Joint.h"

class BallSocketJoint : public Joint {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "BallSocketJoint"; }
  uint32_t GetClassID() const override { return MakeClassTag("JBSO"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  dJointID CreateJoint(dJointGroupID group) override;
  void ApplyParams() override;
  void PositionFromBodies() override;

  Vector3D anchor;
};

class SliderJoint : public StopMotorJoint {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "SliderJoint"; }
  uint32_t GetClassID() const override { return MakeClassTag("JSLI"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  dJointID CreateJoint(dJointGroupID group) override;
  void ApplyParams() override;
  void PositionFromBodies() override;
  float GetPosition() const;
  float GetPositionRate() const;

  Vector3D axis{1, 0, 0};
};

class HingeJoint : public StopMotorJoint {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "HingeJoint"; }
  uint32_t GetClassID() const override { return MakeClassTag("JHIN"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  dJointID CreateJoint(dJointGroupID group) override;
  void ApplyParams() override;
  void PositionFromBodies() override;

  Vector3D anchor;
  Vector3D axis{0, 0, 1};
};

class Hinge2Joint : public StopMotorJoint {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Hinge2Joint"; }
  uint32_t GetClassID() const override { return MakeClassTag("JHI2"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  dJointID CreateJoint(dJointGroupID group) override;
  void ApplyParams() override;
  void ReadBackFromODE() override;
  void PositionFromBodies() override;
  float GetAngle1() const;
  float GetAngle1Rate() const;
  float GetAngle2Rate() const;

  float suspensionERP = 0.4f;
  float suspensionCFM = 0.8f;
  float motorVel2 = 0.0f;
  float fMax2 = 0.0f;
  Vector3D anchor;
  Vector3D axis1{1, 0, 0};
  Vector3D axis2{0, 0, 1};
};

class UniversalJoint : public StopMotorJoint {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "UniversalJoint"; }
  uint32_t GetClassID() const override { return MakeClassTag("JUNI"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  dJointID CreateJoint(dJointGroupID group) override;
  void ApplyParams() override;
  void PositionFromBodies() override;

  Vector3D anchor;
  Vector3D axis1;
  Vector3D axis2;
};

// Holds its two bodies in the relative pose they have when it is attached.
class FixedJoint : public Joint {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "FixedJoint"; }
  uint32_t GetClassID() const override { return MakeClassTag("JFIX"); }
  dJointID CreateJoint(dJointGroupID group) override;
  void ApplyParams() override;
};

// A stand-alone contact: made from a zeroed contact record (no depth, no surface), so it constrains nothing
// until code that owns it fills one in.
class ContactJoint : public Joint {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "ContactJoint"; }
  uint32_t GetClassID() const override { return MakeClassTag("JCON"); }
  dJointID CreateJoint(dJointGroupID group) override;
};

// An Euler angular motor: its second axis is relative to body 2, so it is made only with both bodies.
class AMotorJoint : public StopMotorJoint {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "AMotorJoint"; }
  uint32_t GetClassID() const override { return MakeClassTag("JAMO"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  dJointID CreateJoint(dJointGroupID group) override;
  void ApplyParams() override;
  void PositionFromBodies() override;

  Vector3D axis1{1, 0, 0};
  Vector3D axis2{0, 1, 0};
  // Groups 2 and 3 in field order: loStop, hiStop, stopERP, stopCFM, motorVel, motorFMax, fudgeFactor,
  // bounce, cfm.
  float group2[9] = {-0.75f, 0.75f, 0.9f, 0.001f, 0.0f, 0.1f, 0.5f, 0.001f, 0.001f};
  float group3[9] = {-0.75f, 0.75f, 0.9f, 0.001f, 0.0f, 0.1f, 0.5f, 0.001f, 0.001f};
};

// Makes no ODE joint and stores nothing at all.
class SkeletalJoint : public StopMotorJoint {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "SkeletalJoint"; }
  uint32_t GetClassID() const override { return MakeClassTag("SKEJ"); }
  void Render() override {}
  void Serialize(OutStream&) override {}
  bool Unserialize(InStream&) override { return true; }
};
