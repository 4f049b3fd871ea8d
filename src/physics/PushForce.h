// PushForce: a transform node that gives a body a random push when "Apply" runs: a force of "Amount" in a
// random direction of the cone of half-angle "Cone" (radians) around the node's local +Z, at a random point
// of the sphere of "Radius" engine units around the body (the point is not rotated by the node's matrix).
// The pushed body is the node's linked child 0, looked up by the render. The force acts on the next world
// step only.
//
// Record after the TransformNode part: f32 amount, cone, radius. BodyRelative and the target are not stored.
// User-interface thread only.
#pragma once
#include "physics/Body.h"
#include "physics/PhysicsChecks.h"
#include "scene/TransformNode.h"

// A unit direction uniformly distributed over the spherical cap of half-angle `cone` around +Z.
Vector3D RandomConeDirection(float cone);

class PushForce : public TransformNode {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PushForce"; }
  uint32_t GetClassID() const override { return MakeClassTag("PUFO"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  void Apply();
  Body* GetTarget() const { return target.Get(); }

  float amount = 1.0f;
  float cone = 0.1f;
  float radius = 10.0f;
  physics::NodeRef<Body> target;
  bool bodyRelative = false;
};
