// Collision spaces: a node that owns an ODE space, collects the geometries below it and, once per render,
// turns the touching pairs into this frame's contact joints with the surface parameters set on the node.
//
// Contact pass (each render, after the children made their shapes): the contact group is emptied, then every
// pair ODE reports is collided: two static shapes, or two bodies that a joint connects, make nothing; a pair
// that touches counts in "NCollided" and contributes at most "MaxPerBodyContacts" joints, and the frame makes
// at most `capacity` (128) joints in all. A nested space is a geometry of its parent: its own geometries
// are collided by its own render, and against the parent's geometries by the parent's pass.
// Contact records are dContact, zeroed before use; with "FDir1" the first friction direction is a unit
// vector normal to the contact normal.
//
// The ODE space and the contact group are made on the first render and destroyed with the node (the space
// without cleanup: its shapes stay their nodes'). A space whose contact buffer could not be made collides
// nothing.
//
// Record after the SNode part (all kinds): f32 mu, mu2, u8 fDir1, f32 bounce, bounceVel, softERP, softCFM,
// motion1, motion2, slip1, slip2, u8 approx1, u8 approx2. The quadtree parameters are not stored.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "physics/PhysicsChecks.h"
#include "physics/PhysicsSystem.h"

class CollideSpace : public SNode, public PhysicsResourceHolder {
 public:
  CollideSpace() = default;
  ~CollideSpace() override;

  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "CollideSpace"; }
  uint32_t GetClassID() const override { return MakeClassTag("CLSP"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void DropODEObjects(int32_t phase) override;

  // The ODE space of the kind inside the parent (top level for null); none here.
  virtual dSpaceID CreateSpace(dSpaceID parentSpace);

  CollideSpace* FindParentSpace() const;
  void RenameGeoms();
  void NearCallback(dGeomID o1, dGeomID o2);
  bool IsValid() const { return space != nullptr; }
  dSpaceID GetODESpace() const { return space; }
  // The surface mode bits of this node's contacts.
  int GetSurfaceMode() const;

  dSpaceID space = nullptr;
  dJointGroupID contactGroup = nullptr;
  std::unique_ptr<dContact[]> contacts;
  int32_t capacity = 128;
  bool drawContacts = false;
  int32_t nContacts = 0;
  int32_t nCollided = 0;
  int32_t maxPerBodyContacts = 5;
  float mu = 0.2f;
  float mu2 = 0.2f;
  float bounce = 0.3f;
  float bounceVel = 0.0f;
  float softERP = 0.1f;
  float softCFM = 0.001f;
  float motion1 = 0.0f;
  float motion2 = 0.0f;
  float slip1 = 0.01f;
  float slip2 = 0.01f;
  bool fDir1 = false;
  bool approx1 = true;
  bool approx2 = true;

 private:
  void DestroySpace();
  bool SurfaceIsFinite() const;
};

class CollideSimpleSpace : public CollideSpace {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "CollideSimpleSpace"; }
  uint32_t GetClassID() const override { return MakeClassTag("CLSS"); }
  dSpaceID CreateSpace(dSpaceID parentSpace) override;
};

class CollideHashSpace : public CollideSpace {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "CollideHashSpace"; }
  uint32_t GetClassID() const override { return MakeClassTag("CLSH"); }
  dSpaceID CreateSpace(dSpaceID parentSpace) override;
};

// Centre and extents are handed over unscaled; a depth outside 1..8 or extents that are not finite and
// positive are refused (the tree has 4^depth cells).
class CollideQuadSpace : public CollideSpace {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "CollideQuadSpace"; }
  uint32_t GetClassID() const override { return MakeClassTag("CLSQ"); }
  dSpaceID CreateSpace(dSpaceID parentSpace) override;

  Vector3D center;
  Vector3D extents{5000, 5000, 5000};
  int32_t depth = 4;
};
