/*
 * Turns collision nodes into ODE shapes and draws their gizmos. CollideGeom::Render is the common
 * path: it finds the space, checks the pose, asks the class for its shape through CreateShape,
 * then either binds the shape to the body and passes on ShapeMass, or places it in the world. A
 * failed step returns with geom still null, so the next render tries again. Sizes and offset are
 * read only while the shape is being made; after a change, Release lets the next render build it
 * anew. The triangle mesh adds a baking step ahead of this path.
 */
#include "physics/CollideGeom.h"

#include <cmath>

#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/Gizmo.h"
#include "math/rsDraw.h"
#include "physics/CollideSpace.h"
#include "physics/PhysicsRecords.h"
#include "scene/Geometry.h"

namespace {
constexpr uint32_t kFill = 0x6666A8C6, kLine = 0xFF66A8C6;

// The length of a matrix row is the scale along that axis, however the matrix is turned: a row (0,
// 2, 0) gives 2. The result is never negative, so mirroring does not show in it.
float RowLength(const Matrix4D& m, int r) {
  return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// CollideGeom

CollideGeom::~CollideGeom() { Release(); }

// Shapes are destroyed in phase 1, whereas a Body drops its pointer in phase 3.
void CollideGeom::DropODEObjects(int32_t phase) {
  if (phase == 1) Release();
}

// Clearing the handles makes a second call harmless and tells Render to make the shape again.
void CollideGeom::Release() {
  if (geom) dGeomDestroy(geom);
  if (transformGeom) dGeomDestroy(transformGeom);
  geom = nullptr;
  transformGeom = nullptr;
}

// A class that does not override this, such as CollideCylinder, never gets past the null check in
// Render, so its gizmo is not drawn either.
dGeomID CollideGeom::CreateShape(dSpaceID) { return nullptr; }

// False leaves the body with the mass distribution it already has; rays and triangle meshes rely
// on this.
bool CollideGeom::ShapeMass(float, dMass&) const { return false; }

// The comparison is exact: one element off the identity counts as an offset. Render looks at
// hasOffset and ignores the matrix without it, so the offset should be changed through here.
void CollideGeom::SetOffsetTM(const Matrix4D& m) {
  offset = m;
  hasOffset = false;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m.m[r][c] != Matrix4D::identity.m[r][c]) hasOffset = true;
}

// The scale in the pose is not passed on, as ODE geometries have none; the shapes put it into
// their sizes instead. All checks come before the first write, so a refused matrix leaves the
// geometry where it was.
bool CollideGeom::SetGeomTM(dGeomID g, const Matrix4D& m) {
  physics::Pose pose;
  if (!g || !physics::FactorizePose(this, m, pose)) return false;
  const double s = GetWorldScale();
  const double x = pose.translation.x * s, y = pose.translation.y * s, z = pose.translation.z * s;
  if (!physics::CheckPoint(this, "position", x, y, z)) return false;
  dGeomSetPosition(g, x, y, z);
  dQuaternion q;
  physics::ToODE(pose.rotation, q);
  dGeomSetQuaternion(g, q);
  return true;
}

// The identity stands in when the node is unset or is no TransformNode, which puts the shape at
// the world origin with scale 1.
Matrix4D CollideGeom::GetPlacementTM() const {
  SNode* n = placementNode.Get();
  auto* t = n ? dynamic_cast<TransformNode*>(n) : nullptr;
  return t ? t->GetWorldTM() : Matrix4D::identity;
}

Vector3D CollideGeom::PlacementScale() const {
  const Matrix4D m = GetPlacementTM();
  return Vector3D(RowLength(m, 0), RowLength(m, 1), RowLength(m, 2));
}

// The search starts at the parent and the nearest space wins. The guard ends the walk after 4096
// steps, so a parent chain that loops cannot hang the render.
CollideSpace* CollideGeom::FindSpace() const {
  int32_t guard = 0;
  for (SNode* p = parent; p && guard < 4096; p = p->parent, ++guard)
    if (auto* space = dynamic_cast<CollideSpace*>(p)) return space;
  return nullptr;
}

void CollideGeom::Render() {
  if (!geom) {
    CollideSpace* space = FindSpace();
    if (!space || !space->GetODESpace()) return;
    // A shape that is not placeable, the plane, ignores its body and goes into the space on its
    // own.
    Body* b = IsPlaceable() ? body.Get() : nullptr;
    dBodyID odeBody = b ? b->GetODEBody() : nullptr;
    // A shape of a body moves with it: wait until the body has its ODE body.
    if (b && !odeBody) return;
    // The pose is checked before anything is made.
    physics::Pose check;
    const Matrix4D placed = hasOffset ? physics::Mul(offset, GetPlacementTM()) : GetPlacementTM();
    // For a body's shape the offset alone is the pose, because ODE adds the body's own. A static
    // shape needs the full product of offset and placement. The result is kept in check and used
    // again below for the ODE offset.
    if (IsPlaceable() && !physics::FactorizePose(this, odeBody ? offset : placed, check)) return;
    const double ws = GetWorldScale();
    if (IsPlaceable() && !physics::CheckPoint(this, "position", check.translation.x * ws,
                                              check.translation.y * ws, check.translation.z * ws))
      return;
    geom = CreateShape(space->GetODESpace());
    if (!geom) return;
    dGeomEnable(geom);
    if (odeBody) {
      // The body must be set first: ODE accepts an offset only for a geometry that has a body.
      dGeomSetBody(geom, odeBody);
      if (hasOffset) {
        const double s = GetWorldScale();
        // Engine units become ODE units here as well: an offset of 50 at world scale 0.01 is 0.5.
        dGeomSetOffsetPosition(geom, check.translation.x * s, check.translation.y * s, check.translation.z * s);
        dQuaternion q;
        physics::ToODE(check.rotation, q);
        dGeomSetOffsetQuaternion(geom, q);
      }
      dMass m;
      dMassSetZero(&m);
      // This replaces the body's whole mass record. When several shapes share a body, the one made
      // last decides the distribution.
      if (ShapeMass(b->mass, m)) b->SetODEMass(m);
    } else if (IsPlaceable()) {
      SetGeomTM(geom, placed);
    }
    // The hook runs last, so an override sees the shape with its body, offset and pose already
    // applied.
    OnShapeMade(geom);
  }
  // Reached only with a shape in place, since the failing paths above return early.
  if (GetFlag(NODE_DRAW_GIZMO)) DrawGizmo();
}

void CollideGeom::BeginGizmo(const Matrix4D& world) {
  if (IRS) IRS->SetWorldTM(world);
  rsEnableZ(false);
}

// Flushes what was drawn since BeginGizmo, before another gizmo sets a world matrix of its own.
void CollideGeom::EndGizmo() { rsFlush(true); }

void CollideGeom::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("CollideGeom", this);
  map->Add(new Property<CollideGeom, bool>("Valid", nullptr, [](CollideGeom& g) { return g.IsValid(); }));
}

void CollideGeom::Serialize(OutStream& s) {
  SNode::Serialize(s);
  WriteMatrix4D(s, offset);
}

bool CollideGeom::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  // Read into a local and passed through SetOffsetTM so that hasOffset follows the loaded matrix.
  Matrix4D m = Matrix4D::identity;
  physics::RecordReader{s}(m);
  SetOffsetTM(m);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// CollideBox

void CollideBox::Expose(PropertyMap* map) {
  if (!map) return;
  // The base goes first because it sets its own class name; in the other order "CollideGeom" would
  // be set last.
  CollideGeom::Expose(map);
  map->SetClass("CollideBox", this);
  map->AddFloatField("ExtX", &ext.x);
  map->AddFloatField("ExtY", &ext.y);
  map->AddFloatField("ExtZ", &ext.z);
}

void CollideBox::Serialize(OutStream& s) {
  CollideGeom::Serialize(s);
  WriteVector3D(s, ext);
}

bool CollideBox::Unserialize(InStream& s) {
  if (!CollideGeom::Unserialize(s)) return false;
  physics::RecordReader{s}(ext);
  return true;
}

bool CollideBox::Lengths(dReal out[3]) const {
  const Vector3D sc = PlacementScale();
  const double w = GetWorldScale();
  out[0] = ext.x * w * sc.x;
  out[1] = ext.y * w * sc.y;
  out[2] = ext.z * w * sc.z;
  return physics::CheckSize(this, "box length", out[0]) && physics::CheckSize(this, "box length", out[1]) &&
         physics::CheckSize(this, "box length", out[2]);
}

dGeomID CollideBox::CreateShape(dSpaceID space) {
  dReal l[3];
  if (!Lengths(l)) return nullptr;
  return dCreateBox(space, l[0], l[1], l[2]);
}

bool CollideBox::ShapeMass(float total, dMass& m) const {
  dReal l[3];
  if (!Lengths(l) || !physics::CheckPositive(this, "mass", total)) return false;
  // The Total variant takes the mass itself, where dMassSetBox would take a density.
  dMassSetBoxTotal(&m, total, l[0], l[1], l[2]);
  return true;
}

void CollideBox::DrawGizmo() {
  BeginGizmo(GetPlacementTM());
  // Centred like the ODE box: an extent of 100 runs from -50 to 50. The extents stay unscaled
  // because the world matrix set above brings the placement scale.
  const Vector3D h = ext * 0.5f;
  DrawAABB(physics::Box(Vector3D(-h.x, -h.y, -h.z), h), kFill, kLine);
  EndGizmo();
}

// ---------------------------------------------------------------------------------------------------------
// CollideSphere

void CollideSphere::Expose(PropertyMap* map) {
  if (!map) return;
  CollideGeom::Expose(map);
  map->SetClass("CollideSphere", this);
  map->AddFloatField("Radius", &radius);
}

void CollideSphere::Serialize(OutStream& s) {
  CollideGeom::Serialize(s);
  s << radius;
}

bool CollideSphere::Unserialize(InStream& s) {
  if (!CollideGeom::Unserialize(s)) return false;
  physics::RecordReader{s}(radius);
  return true;
}

dGeomID CollideSphere::CreateShape(dSpaceID space) {
  // A sphere has a single radius, so only the X scale counts. ShapeMass repeats this formula, and
  // the two must change together.
  const double r = double(GetWorldScale()) * radius * PlacementScale().x;
  if (!physics::CheckSize(this, "radius", r)) return nullptr;
  return dCreateSphere(space, r);
}

bool CollideSphere::ShapeMass(float total, dMass& m) const {
  const double r = double(GetWorldScale()) * radius * PlacementScale().x;
  if (!physics::CheckSize(this, "radius", r) || !physics::CheckPositive(this, "mass", total)) return false;
  dMassSetSphereTotal(&m, total, r);
  return true;
}

void CollideSphere::DrawGizmo() {
  Matrix4D world = GetPlacementTM();
  dBodyID b = geom ? dGeomGetBody(geom) : nullptr;
  // With a body the gizmo follows the simulation: the ODE position is divided by the world scale
  // to get back to engine units. Without one it stands at the placement node.
  if (b) {
    const float s = GetWorldScale();
    const dReal* p = dBodyGetPosition(b);
    world = Matrix4D(Vector3D(1, 1, 1), Matrix3D(physics::FromODE(dBodyGetQuaternion(b))),
                     Vector3D(float(p[0] / s), float(p[1] / s), float(p[2] / s)));
  }
  BeginGizmo(physics::Mul(offset, world));
  DrawSphere(Sphere(Vector3D(0, 0, 0), radius), kFill, kLine, 32);
  EndGizmo();
}

// ---------------------------------------------------------------------------------------------------------
// CollideCylinder, CollideCapsule

void CollideCylinder::Expose(PropertyMap* map) {
  if (!map) return;
  CollideGeom::Expose(map);
  map->SetClass("CollideCylinder", this);
  map->AddFloatField("Height", &height);
  map->AddFloatField("Radius", &radius);
}

void CollideCylinder::Serialize(OutStream& s) {
  CollideGeom::Serialize(s);
  // Radius is written before height, the reverse of the property order. Both are plain floats, so
  // a reader with the order swapped would exchange them without any error.
  s << radius << height;
}

bool CollideCylinder::Unserialize(InStream& s) {
  if (!CollideGeom::Unserialize(s)) return false;
  physics::RecordReader{s}(radius)(height);
  return true;
}

void CollideCapsule::Expose(PropertyMap* map) {
  if (!map) return;
  CollideGeom::Expose(map);
  map->SetClass("CollideCapsule", this);
  map->AddFloatField("Height", &height);
  map->AddFloatField("Radius", &radius);
}

void CollideCapsule::Serialize(OutStream& s) {
  CollideGeom::Serialize(s);
  s << radius << height;
}

bool CollideCapsule::Unserialize(InStream& s) {
  if (!CollideGeom::Unserialize(s)) return false;
  physics::RecordReader{s}(radius)(height);
  return true;
}

dGeomID CollideCapsule::CreateShape(dSpaceID space) {
  // One factor for both sizes keeps the capsule's proportions under an uneven placement scale. The
  // height is the straight part without the caps: height 60 and radius 20 make a capsule 100 long.
  const double k = double(GetWorldScale()) * PlacementScale().x;
  const double r = k * radius, l = k * height;
  if (!physics::CheckSize(this, "radius", r) || !physics::CheckSize(this, "height", l)) return nullptr;
  return dCreateCapsule(space, r, l);
}

bool CollideCapsule::ShapeMass(float total, dMass& m) const {
  const double k = double(GetWorldScale()) * PlacementScale().x;
  const double r = k * radius, l = k * height;
  if (!physics::CheckSize(this, "radius", r) || !physics::CheckSize(this, "height", l) ||
      !physics::CheckPositive(this, "mass", total))
    return false;
  // Direction 3 is the Z axis, along which ODE lays its capsules.
  dMassSetCapsuleTotal(&m, total, 3, r, l);
  return true;
}

void CollideCapsule::DrawGizmo() {
  BeginGizmo(GetPlacementTM());
  DrawCapsule(Capsule(Vector3D(0, 0, 0), Vector3D(0, 0, height), radius), kFill, kLine, 16);
  EndGizmo();
}

// ---------------------------------------------------------------------------------------------------------
// CollideRay, CollidePlane

void CollideRay::Expose(PropertyMap* map) {
  if (!map) return;
  CollideGeom::Expose(map);
  map->SetClass("CollideRay", this);
  map->AddFloatField("Length", &length);
}

void CollideRay::Serialize(OutStream& s) {
  CollideGeom::Serialize(s);
  s << length;
}

bool CollideRay::Unserialize(InStream& s) {
  if (!CollideGeom::Unserialize(s)) return false;
  physics::RecordReader{s}(length);
  return true;
}

dGeomID CollideRay::CreateShape(dSpaceID space) {
  // Takes the world scale only, so scaling the placement node does not lengthen the ray.
  const double l = double(length) * GetWorldScale();
  if (!physics::CheckSize(this, "length", l)) return nullptr;
  return dCreateRay(space, l);
}

void CollideRay::DrawGizmo() {
  const Matrix4D m = GetPlacementTM();
  // The ray's origin and direction are already world values; the placement matrix here would apply
  // them twice.
  BeginGizmo(Matrix4D::identity);
  DrawRay(Line3D(m.getTranslation(), m.GetZRow()), kLine, length, 5.0f);
  EndGizmo();
}

void CollidePlane::Expose(PropertyMap* map) {
  if (!map) return;
  CollideGeom::Expose(map);
  map->SetClass("CollidePlane", this);
  map->AddFloatField("nx", &plane.a);
  map->AddFloatField("ny", &plane.b);
  map->AddFloatField("nz", &plane.c);
  map->AddFloatField("d", &plane.d);
}

void CollidePlane::Serialize(OutStream& s) {
  CollideGeom::Serialize(s);
  s << plane.a << plane.b << plane.c << plane.d;
}

bool CollidePlane::Unserialize(InStream& s) {
  if (!CollideGeom::Unserialize(s)) return false;
  physics::RecordReader{s}(plane.a)(plane.b)(plane.c)(plane.d);
  return true;
}

dGeomID CollidePlane::CreateShape(dSpaceID space) {
  const Vector3D n(plane.a, plane.b, plane.c);
  // ODE writes a plane as ax + by + cz = d, while here d stands on the left side with the sum
  // equal to 0, hence the minus. The plane z = 50 has d = -50 and at world scale 0.01 becomes
  // +0.5.
  const double d = -double(GetWorldScale()) * plane.d;
  // CheckPoint serves here for a single number; the two zeros just fill the other coordinates.
  if (!physics::CheckDirection(this, "plane normal", n) || !physics::CheckPoint(this, "plane distance", d, 0, 0))
    return nullptr;
  return dCreatePlane(space, n.x, n.y, n.z, d);
}

void CollidePlane::DrawGizmo() {
  BeginGizmo(Matrix4D::identity);
  const Vector3D origin(0, 0, 0);
  DrawPlane(plane, kFill, kLine, &origin, 1000.0f, 8.0f);
  EndGizmo();
}

// ---------------------------------------------------------------------------------------------------------
// CollideTriMesh

CollideTriMesh::~CollideTriMesh() { CollideTriMesh::Release(); }

void CollideTriMesh::DestroyData() {
  if (data) dGeomTriMeshDataDestroy(data);
  data = nullptr;
}

// The order follows who points at whom: the shape uses the data, and the data points into the
// arrays. Freeing the arrays first would leave ODE with dangling pointers. Clearing meshNode makes
// the next Render look for a mesh and bake it again.
void CollideTriMesh::Release() {
  CollideGeom::Release();
  DestroyData();
  meshNode.Clear();
  vertices.clear();
  indices.clear();
}

void CollideTriMesh::DropODEObjects(int32_t phase) {
  if (phase == 1) Release();
}

void CollideTriMesh::Expose(PropertyMap* map) {
  if (!map) return;
  CollideGeom::Expose(map);
  map->SetClass("CollideTriMesh", this);
  map->Add(new Property<CollideTriMesh, bool>("MeshValid", nullptr,
                                              [](CollideTriMesh& t) { return t.IsMeshValid(); }));
}

// Everything is checked and baked into local arrays first. A refused mesh thus leaves the arrays
// that ODE may be reading unchanged.
bool CollideTriMesh::SetMesh(const Primitive& primitive, const Matrix4D& tm) {
  meshTM = tm;
  if (!data) data = dGeomTriMeshDataCreate();
  if (!data) return false;
  const int32_t nVert = primitive.getNVert();
  const int32_t nInd = primitive.getNInd();
  const uint16_t* source = primitive.getIndices();
  // The position is read as three floats at the start of each vertex, so a stride below 12 bytes
  // cannot hold it.
  if (primitive.getPriType() != PrimitiveType::TriangleList || nVert <= 0 || !source || nInd < 3 ||
      !primitive.getVertexData() || primitive.getVertexStride() < 12) {
    physics::Refuse(this, "mesh that is no indexed triangle list, vertices", nVert);
    return false;
  }
  const float s = GetWorldScale();
  std::vector<float> baked(size_t(nVert) * 3);
  for (int32_t i = 0; i < nVert; ++i) {
    Vector3D p;
    std::memcpy(&p.x, primitive.getVertexData(i), 12);
    tm.transformPt(p);
    p = p * s;
    if (!physics::CheckPoint(this, "vertex", p.x, p.y, p.z)) return false;
    baked[size_t(i) * 3] = p.x;
    baked[size_t(i) * 3 + 1] = p.y;
    baked[size_t(i) * 3 + 2] = p.z;
  }
  // Indices that do not complete a triangle are dropped: 100 indices give 99, or 33 triangles.
  // They are widened to 32 bits for ODE.
  std::vector<uint32_t> wide(size_t(nInd - nInd % 3));
  for (size_t i = 0; i < wide.size(); ++i) {
    // An index at or past the vertex count would make ODE read beyond the vertex array.
    if (source[i] >= nVert) {
      physics::Refuse(this, "index", source[i]);
      return false;
    }
    wide[i] = source[i];
  }
  // ODE reads these arrays in place: they are replaced only while no tri-mesh geometry uses the data.
  if (geom) return false;
  vertices = std::move(baked);
  indices = std::move(wide);
  // The pointers are taken from the members after the move, not from the locals. Both strides are
  // 12 bytes: three floats a vertex, three indices a triangle.
  dGeomTriMeshDataBuildSingle(data, vertices.data(), 3 * sizeof(float), nVert, indices.data(),
                              int(indices.size()), 3 * sizeof(uint32_t));
  return true;
}

dGeomID CollideTriMesh::CreateShape(dSpaceID space) {
  // A tri-mesh without triangles would collide through empty arrays: it waits for its mesh.
  if (!data || indices.empty()) return nullptr;
  return dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
}

void CollideTriMesh::Render() {
  // The mesh is baked before the shape is made, so the shape never sees empty data.
  if (!geom && !meshNode) {
    SNodeIterator it;
    it.Start(this, [](IReflected* o) { return dynamic_cast<Geometry*>(o) != nullptr; });
    for (IReflected* o = it.Current(); o; o = it.Next()) {
      auto* g = dynamic_cast<Geometry*>(o);
      if (!g) continue;
      // Set before baking, so a refused mesh is not baked and logged again on each frame. Only the
      // first Geometry found is used.
      meshNode.Set(g);
      SetMesh(g->Mesh, GetWorldTM(g));
      break;
    }
  }
  CollideGeom::Render();
}

void CollideTriMesh::DrawGizmo() {
  Geometry* g = meshNode.Get();
  if (!g || !IRS) return;
  // -2 means the shader was not looked up yet. Another negative answer is kept, so a missing
  // shader is not searched for on each frame.
  if (wireShader_ == -2) wireShader_ = IRS->GetShaderID("wire");
  if (wireShader_ < 0) return;
  // Draws the source mesh, not the baked arrays, so it needs the matrix that SetMesh baked with.
  IRS->SetWorldTM(meshTM);
  IRS->SetShader(wireShader_, 0);
  DrawPrimBM(g->Mesh);
}
