// PhysicsObject: the head of a physical arrangement (a ragdoll, a vehicle, a pile of boxes). It simulates
// nothing itself: "Init" lays out the standard groups ("Bodies" Group, "Joints" JointCluster, "Collidable"
// CollideHashSpace), "Show…" switch the gizmos of the parts below it, and "Reset" restarts the simulation
// from the stored pose (transforms back to their stored matrices, then bodies, joints and shapes release
// their ODE objects; they are made again on the next render).
//
// The record is the plain SNode record; the three flags are not stored.
// User-interface thread only.
#pragma once
#include "engine/SNode.h"

class PhysicsObject : public SNode {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PhysicsObject"; }
  uint32_t GetClassID() const override { return MakeClassTag("ARTJ"); }

  void Init();
  void Reset();
  void SetShowBodies(bool on);
  void SetShowJoints(bool on);
  void SetShowGeoms(bool on);

  bool showJoints = false;
  bool showBodies = false;
  bool showGeoms = false;
};

// Creators of the physics classes under a parent: a new object of the class, named when a name is given,
// linked under the parent; null when the class could not be made.
SNode* AddBody(SNode* parent, const char* name);
SNode* AddCollideSphere(SNode* parent, const char* name);
SNode* AddCollideHashSpace(SNode* parent, const char* name);
