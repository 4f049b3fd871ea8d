// Collision geometries: a box, sphere, capsule, ray, plane or triangle mesh handed to ODE inside the nearest
// collision space above the node. A shape either moves with a body (and then gives the body its mass
// distribution: total mass = the body's "Mass") or stands at the pose of a placement node. The ODE shape is
// made on the first render inside a space that has its ODE space, and not touched per frame afterwards.
//
// Sizes are engine units: ODE gets them × GetWorldScale() × the placement matrix's scale (box per axis, the
// others by its X scale; a ray is never scaled). A size that is not finite and positive is logged and the
// shape is not made. An offset (not the identity) places the shape relative to its body through ODE's
// geometry offset; a static shape with an offset stands at offset × placement. A shape bound to a body that
// has no ODE body yet waits for it.
//
// Records after the SNode part: CollideGeom offset (12 f32); then CollideBox ext (3 f32); CollideSphere
// radius; CollideCylinder and CollideCapsule radius, height; CollideRay length; CollidePlane nx, ny, nz, d;
// CollideTriMesh nothing more. Body and placement node are not stored.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "math/Plane.h"
#include "physics/Body.h"
#include "physics/PhysicsChecks.h"

class CollideSpace;
class Geometry;

class CollideGeom : public SNode, public PhysicsResourceHolder {
 public:
  CollideGeom() = default;
  ~CollideGeom() override;

  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "CollideGeom"; }
  uint32_t GetClassID() const override { return MakeClassTag("CLPR"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void DropODEObjects(int32_t phase) override;

  // Destroys the shape.
  virtual void Release();
  // The ODE shape in the space (null for none); null when the class makes none or a size is refused.
  virtual dGeomID CreateShape(dSpaceID space);
  virtual void OnShapeMade(dGeomID) {}
  virtual bool IsPlaceable() const { return true; }
  // The mass distribution this shape gives a body of the total mass; false for none.
  virtual bool ShapeMass(float total, dMass& m) const;
  virtual void DrawGizmo() {}

  void SetOffsetTM(const Matrix4D& m);
  // Places an ODE geometry at the matrix (translation × GetWorldScale()); false when refused.
  bool SetGeomTM(dGeomID g, const Matrix4D& m);
  Matrix4D GetPlacementTM() const;
  CollideSpace* FindSpace() const;
  bool IsValid() const { return geom != nullptr; }
  void SetBody(Body* b) { body.Set(b); }
  void SetPlacementNode(SNode* n) { placementNode.Set(n); }
  // The scale of the placement matrix per axis (1 without a placement node).
  Vector3D PlacementScale() const;

  dGeomID geom = nullptr;
  // Kept for the record layout: offsets go through ODE's geometry offsets, so no geometry transform is made.
  dGeomID transformGeom = nullptr;
  bool hasOffset = false;
  Matrix4D offset = Matrix4D::identity;
  physics::NodeRef<Body> body;
  physics::NodeRef<SNode> placementNode;

 protected:
  void BeginGizmo(const Matrix4D& world);
  void EndGizmo();
};

class CollideBox : public CollideGeom {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "CollideBox"; }
  uint32_t GetClassID() const override { return MakeClassTag("COLB"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  dGeomID CreateShape(dSpaceID space) override;
  bool ShapeMass(float total, dMass& m) const override;
  void DrawGizmo() override;

  Vector3D ext{100, 100, 100};

 private:
  bool Lengths(dReal out[3]) const;
};

class CollideSphere : public CollideGeom {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "CollideSphere"; }
  uint32_t GetClassID() const override { return MakeClassTag("COLS"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  dGeomID CreateShape(dSpaceID space) override;
  bool ShapeMass(float total, dMass& m) const override;
  void DrawGizmo() override;

  float radius = 100.0f;
};

// Stores its sizes; makes no collision shape.
class CollideCylinder : public CollideGeom {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "CollideCylinder"; }
  uint32_t GetClassID() const override { return MakeClassTag("COLC"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  float height = 200.0f;
  float radius = 50.0f;
};

class CollideCapsule : public CollideGeom {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "CollideCapsule"; }
  uint32_t GetClassID() const override { return MakeClassTag("CLCC"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  dGeomID CreateShape(dSpaceID space) override;
  bool ShapeMass(float total, dMass& m) const override;
  void DrawGizmo() override;

  float height = 60.0f;
  float radius = 20.0f;
};

class CollideRay : public CollideGeom {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "CollideRay"; }
  uint32_t GetClassID() const override { return MakeClassTag("CLRA"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  dGeomID CreateShape(dSpaceID space) override;
  void DrawGizmo() override;

  float length = 1000.0f;
};

class CollidePlane : public CollideGeom {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "CollidePlane"; }
  uint32_t GetClassID() const override { return MakeClassTag("CLPL"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  dGeomID CreateShape(dSpaceID space) override;
  bool IsPlaceable() const override { return false; }
  void DrawGizmo() override;

  Plane plane = Plane::xOy;
};

// A triangle mesh baked in world coordinates from the first Geometry below the node. ODE reads the vertex
// and index arrays in place, so they are kept, unmoved, for as long as the tri-mesh data lives.
class CollideTriMesh : public CollideGeom {
 public:
  ~CollideTriMesh() override;
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "CollideTriMesh"; }
  uint32_t GetClassID() const override { return MakeClassTag("CLTR"); }
  void Render() override;
  void Release() override;
  dGeomID CreateShape(dSpaceID space) override;
  void DropODEObjects(int32_t phase) override;
  void DrawGizmo() override;
  virtual bool IsMeshValid() const { return data != nullptr; }

  // Bakes the primitive's vertices under the matrix and the world scale; false when there is no data or
  // the mesh is refused (not finite, an index out of range).
  bool SetMesh(const Primitive& primitive, const Matrix4D& tm);
  int32_t GetNTriangles() const { return int32_t(indices.size() / 3); }

  dTriMeshDataID data = nullptr;
  physics::NodeRef<Geometry> meshNode;
  Matrix4D meshTM = Matrix4D::identity;
  std::vector<float> vertices;
  std::vector<uint32_t> indices;

 private:
  void DestroyData();
  int wireShader_ = -2;
};
