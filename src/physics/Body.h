// Body: the scene node of one rigid body. It drives one TransformNode: when the ODE body is made it takes its
// pose from that node (the target matrix: offset × the node's world matrix), and every render writes the
// simulated pose back into the node's local matrix, keeping the node's scale and the offset.
//
// The driven node is the body's linked child 0 once "Rename" chose it, else its parent when that is a
// TransformNode (found on the first render; the ODE body follows on the next). The ODE body is made lazily
// in GetPhysicsWorld(); a mass that is not finite and positive, or an inertia ODE refuses, is logged and the
// previous mass distribution stays.
//
// Record payload after the SNode part: f32 mass, linearVel (3 f32), angularVel (3 f32), inertia (9 f32),
// offset (12 f32), nodeName (u32 length + bytes). The ODE body, the node and the scale are not stored.
// User-interface thread only.
#pragma once
#include <string>

#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "physics/PhysicsChecks.h"
#include "physics/PhysicsSystem.h"
#include "scene/Animation.h"
#include "scene/TransformNode.h"

class Body : public Controller, public PhysicsResourceHolder {
 public:
  Body() = default;
  ~Body() override;

  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Body"; }
  uint32_t GetClassID() const override { return MakeClassTag("RIGB"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void DropODEObjects(int32_t phase) override;

  virtual void Release();

  void Create();
  void PlaceBody();
  void SetMass(float m);
  // A complete mass record from a shape; nothing without the ODE body or for a record ODE would refuse.
  void SetODEMass(const dMass& m);
  void Rename();
  // A body whose simulated state is no longer finite, or has run far out (beyond 1e7 simulation units or
  // 1e6 units per second), would end the process inside the next step: it is logged, put back at the origin
  // at rest and disabled. Run by the physics system before each step.
  void KeepStateSound();
  Matrix4D GetTargetTM() const;
  TransformNode* GetNode() const { return node.Get(); }
  void SetNode(TransformNode* n) { node.Set(n); }
  dBodyID GetODEBody() const { return body; }

  bool IsValid() const { return body != nullptr; }
  bool IsEnabled() const;
  void SetEnabled(bool on);
  float GetRot(int axis) const;
  void SetRot(int axis, float degrees);
  void SetOffsetTranslation(int axis, float value);

  dBodyID body = nullptr;
  Vector3D linearVel;
  Vector3D angularVel;
  float mass = 1.0f;
  Matrix3D inertia = Matrix3D::identity;
  std::string nodeName;
  physics::NodeRef<TransformNode> node;
  Vector3D scale{1, 1, 1};
  Matrix4D offset = Matrix4D::identity;
};
