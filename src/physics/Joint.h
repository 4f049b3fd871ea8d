// Joints: the base that finds a joint's bodies and cluster, makes the ODE joint in the cluster's joint group,
// attaches it and hands it its parameters; the stop and motor parameters shared by the hinge-like joints; and
// the joint cluster, the group node that owns the ODE joint group.
//
// A joint connects the bodies that are its linked children 0 and 1 (looked up once, then held by node-pool
// handle, so a body node that goes is a missing body, never a dangling one) and lives in the nearest
// JointCluster above it. A missing body, or one without ODE body, ties that side to the static world.
//
// ODE does not destroy a joint that belongs to a group, so releasing or re-making a joint detaches and
// disables the former ODE joint (it stays in the group, acting on nothing, until the group is emptied);
// a cluster that destroys its group makes the joints in it forget their handles.
//
// Records after the SNode part: Joint nothing more; StopMotorJoint f32 loStop, hiStop, motorVel, motorFMax,
// fudgeFactor, bounce, cfm, stopERP, stopCFM; JointCluster i32 maxSize.
// User-interface thread only.
#pragma once
#include <string>

#include "scene/BasicNodes.h"
#include "physics/Body.h"
#include "physics/PhysicsChecks.h"

class JointCluster;

class Joint : public SNode, public PhysicsResourceHolder {
 public:
  Joint() = default;
  ~Joint() override;

  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Joint"; }
  uint32_t GetClassID() const override { return MakeClassTag("PHYJ"); }
  // Makes the ODE joint when there is none; children are not rendered.
  void Render() override;
  void DropODEObjects(int32_t phase) override;

  virtual void Release();
  // The ODE joint of the class in GetPhysicsWorld() inside the group; none here.
  virtual dJointID CreateJoint(dJointGroupID group);
  virtual void ApplyParams() {}
  virtual void ReadBackFromODE() {}
  // World matrix of the first child that is a TransformNode; identity without one.
  virtual Matrix4D GetAnchorTM() const;
  virtual void PositionFromBodies() {}

  void InitJoint();
  JointCluster* FindJointCluster() const;
  void GetBodyPositions(Vector3D& mid, Vector3D& d1, Vector3D& d2) const;
  Vector3D DirToBody1(const Vector3D& point) const;
  Vector3D DirToBody2(const Vector3D& point) const;
  Body* GetBody1() const { return body1.Get(); }
  Body* GetBody2() const { return body2.Get(); }
  // Body1's target matrix (the frame anchors and axes are kept in); identity without body1.
  Matrix4D GetBody1TM() const;
  bool IsValid() const { return joint != nullptr; }
  // The cluster's group went: forget a joint made in it.
  void ForgetGroup(dJointGroupID group);

  dJointID joint = nullptr;
  physics::NodeRef<Body> body1;
  physics::NodeRef<Body> body2;

 protected:
  // Detaches and disables the ODE joint (it may belong to a group) and forgets it.
  void DropJoint();
  // Refuses (logged) a non-finite parameter; true when all are finite.
  bool CheckParams(const float* values, int32_t n) const;

  dJointGroupID group_ = nullptr;
  bool looked_up_ = false;
};

class StopMotorJoint : public Joint {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "StopMotorJoint"; }
  uint32_t GetClassID() const override { return MakeClassTag("SMJO"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  // The nine parameters through a joint type's setter, in the order loStop, hiStop, stopERP, stopCFM,
  // motorVel, motorFMax, fudgeFactor, bounce, cfm; `base` selects ODE's parameter group.
  void ApplyStopMotor(void (*setter)(dJointID, int, dReal), int base, const float* group) const;
  // The first group in field order.
  const float* Params() const { return &loStop; }

  float loStop = -0.75f;
  float hiStop = 0.75f;
  float stopERP = 0.9f;
  float stopCFM = 0.001f;
  float motorVel = 0.0f;
  float motorFMax = 0.1f;
  float fudgeFactor = 0.5f;
  float bounce = 0.001f;
  float cfm = 0.001f;
};

class JointCluster : public Group, public PhysicsResourceHolder {
 public:
  JointCluster() = default;
  ~JointCluster() override;

  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "JointCluster"; }
  uint32_t GetClassID() const override { return MakeClassTag("PHJC"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void DropODEObjects(int32_t phase) override;

  void RenameJoints();
  bool IsValid() const { return group != nullptr; }

  dJointGroupID group = nullptr;
  int32_t maxSize = 8;

 private:
  void DestroyGroup();
};

