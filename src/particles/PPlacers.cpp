/*
 * Gives newborn particles their starting positions on or in a point, line, sphere, box, cylinder,
 * circle or mesh. By default, Process asks ShapePoint for an offset, adds Pos, passes the sum
 * through TurnByWorld and adds the result to the particle's position; the line, circle and model
 * placers compute their own offset in Process instead. Because these add, several placers on one
 * emitter accumulate, whereas the target placer overwrites. A derived record follows the base one,
 * so the base part must be written and read first. The Render methods draw gizmos and return at
 * once when GizmoOn is false.
 */
#include "particles/PPlacers.h"

#include <cmath>

#include "engine/IMediaManager.h"
#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/AABoundBox.h"
#include "math/Cylinder.h"
#include "math/Gizmo.h"
#include "math/Sphere.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "particles/OperatorSupport.h"
#include "particles/PForces.h"
#include "particles/ParticleMembers.h"
#include "particles/ParticleRecord.h"
#include "scene/Geometry.h"
#include "scene/TransformNode.h"

using namespace particle_ops;

namespace {

constexpr uint32_t kGizmoLine = 0xFF0000AA;
constexpr uint32_t kGizmoFill = 0x660000AA;

}  // namespace

// ---- PPlacer ----

void PPlacer::ExposePlacer(PropertyMap* map, const char* className) {
  if (!map) return;
  ExposeBase<POperator>(map, className, this);
  map->AddFloatField("PosX", &Pos.x);
  map->AddFloatField("PosY", &Pos.y);
  map->AddFloatField("PosZ", &Pos.z);
}

void PPlacer::Expose(PropertyMap* map) { ExposePlacer(map, "PPlacer"); }
void PPlacer::Serialize(OutStream& s) { SerializeVectorRecord(*this, s, Pos); }
bool PPlacer::Unserialize(InStream& s) { return UnserializeVectorRecord(*this, s, Pos); }

Vector3D PPlacer::ShapePoint(const Particle&) { return Vector3D(0.0f, 0.0f, 0.0f); }

void PPlacer::Process(EmitterInstance& I) {
  // Pos is added before TurnByWorld, so the shape and its offset are treated as one.
  ForEachNewborn(I, [&](Particle& p) { p.Position += TurnByWorld(I, ShapePoint(p) + Pos); });
}

void PPlacer::Render() {
  if (!GizmoOn()) return;
  DrawPoint(Pos, GetColor(), 5.0f);
  // The name goes in as an argument, not as the format, so a percent sign in it is harmless.
  DrawTextA(Pos, GetColor(), "%s", GetName());
  FlushText();
  rsFlushLines3D(true);
}

// Centres the shape on the target, measured from the emitter: an emitter at (100, 0, 0) and a
// target at (100, 50, 0) give (0, 50, 0). Plain assignment discards what earlier placers added, so
// order among placers matters here.
void PTargetPlacer::Process(EmitterInstance& I) {
  const Vector3D relative = I.TargetPoint - I.World.getTranslation();
  ForEachNewborn(I, [&](Particle& p) { p.Position = ShapePoint(p) + relative; });
}

// ---- PLinePlacer ----

void PLinePlacer::Expose(PropertyMap* map) {
  // ExposePlacer tests map for itself; the check after it guards the fields added here.
  ExposePlacer(map, "PLinePlacer");
  if (!map) return;
  map->AddFloatField("EndX", &End.x);
  map->AddFloatField("EndY", &End.y);
  map->AddFloatField("EndZ", &End.z);
}

void PLinePlacer::Serialize(OutStream& s) {
  PPlacer::Serialize(s);
  s << End.x << End.y << End.z;
}

bool PLinePlacer::Unserialize(InStream& s) {
  if (!PPlacer::Unserialize(s)) return false;
  float v[3] = {};
  RecordReader r(s);
  r >> v[0] >> v[1] >> v[2];
  // The own fields change only when the whole tail was read, as in the other placers below.
  if (!r.ok()) return false;
  End = Vector3D(v[0], v[1], v[2]);
  return true;
}

void PLinePlacer::Process(EmitterInstance& I) {
  ForEachNewborn(I, [&](Particle& p) {
    // End is a point in the same space as Pos, not an offset from it. normalize leaves a unit
    // direction and returns the former length, so t is a distance: from (0, 0, 0) to (0, 0, 200),
    // t = 50 gives (0, 0, 50).
    Vector3D d = End - Pos;
    const float len = d.normalize();
    const float t = RandomRange(0.0f, len);
    p.Position += Pos + d * t;
  });
}

void PLinePlacer::Render() {
  if (!GizmoOn()) return;
  PPlacer::Render();
  rsLine(Pos, End, kGizmoLine, kGizmoLine);
  // The base Render has already flushed its lines, so the one added since needs its own flush.
  rsFlushLines3D(true);
}

// ---- PSpherePlacer ----

void PSpherePlacer::Expose(PropertyMap* map) {
  ExposePlacer(map, "PSpherePlacer");
  if (!map) return;
  map->AddFloatField("Radius", &Radius);
  map->AddBoolField("OnSurface", &OnSurface);
  map->AddBoolField("Planar", &Planar);
}

void PSpherePlacer::Serialize(OutStream& s) {
  PPlacer::Serialize(s);
  s << Radius << uint8_t(OnSurface ? 1 : 0) << uint8_t(Planar ? 1 : 0);
}

bool PSpherePlacer::Unserialize(InStream& s) {
  if (!PPlacer::Unserialize(s)) return false;
  float radius = 0;
  uint8_t surface = 0, planar = 0;
  RecordReader r(s);
  r >> radius >> surface >> planar;
  if (!r.ok()) return false;
  Radius = radius;
  // Any nonzero byte reads as true, though Serialize writes just 0 or 1.
  OnSurface = surface != 0;
  Planar = planar != 0;
  return true;
}

// Picks among circle, disc, sphere surface and solid ball, each with its own sampling so that
// points spread evenly instead of crowding.
Vector3D PSpherePlacer::ShapePoint(const Particle&) {
  const float R = Radius;
  if (Planar && OnSurface) {
    const float phi = RandomRange(0.0f, kTwoPi);
    return Vector3D(R * std::cos(phi), R * std::sin(phi), 0.0f);
  }
  if (Planar) {
    // The square root evens out the density, because area grows with the square of the radius: a
    // draw of 0.25 gives half the radius, and the disc inside that holds a quarter of the area.
    const float r = R * std::sqrt(RandomUnit());
    const float phi = RandomRange(0.0f, kTwoPi);
    return Vector3D(r * std::cos(phi), r * std::sin(phi), 0.0f);
  }
  if (OnSurface) {
    // Equal slices of height cover equal areas of a sphere, so a uniform z gives an even surface.
    // With R = 10 and z = 6, q is 0.64 and rho is 8.
    const float z = RandomRange(-R, R);
    const float phi = RandomRange(0.0f, kTwoPi);
    const float q = 1.0f - z * z / R / R;
    // Rounding near the poles can push q just below zero, where the root would be NaN. At radius
    // 0, q itself is NaN, fails the comparison and gives 0 too.
    const float rho = R * std::sqrt(q > 0.0f ? q : 0.0f);
    return Vector3D(rho * std::cos(phi), rho * std::sin(phi), z);
  }
  // Rejection sampling of the unit ball: each try succeeds with probability pi / 6.
  for (;;) {
    const float x = RandomRange(-1.0f, 1.0f);
    const float y = RandomRange(-1.0f, 1.0f);
    const float z = RandomRange(-1.0f, 1.0f);
    // The test runs on the unit ball and the radius is applied afterwards, so the loop ends for a
    // zero radius as well. The number of random draws varies from particle to particle.
    if (x * x + y * y + z * z <= 1.0f) return Vector3D(x, y, z) * R;
  }
}

void PSpherePlacer::Render() {
  if (!GizmoOn()) return;
  PPlacer::Render();
  const uint32_t fill = OnSurface ? 0 : kGizmoFill;
  if (Planar)
    DrawCircle(Pos, Vector3D(0.0f, 0.0f, 1.0f), Radius, fill, kGizmoLine, 16);
  else
    DrawSphere(Sphere(Pos, Radius), fill, kGizmoLine, 16);
}

// ---- PBoxPlacer ----

void PBoxPlacer::Expose(PropertyMap* map) {
  ExposePlacer(map, "PBoxPlacer");
  if (!map) return;
  map->AddFloatField("DX", &DX);
  map->AddFloatField("DY", &DY);
  map->AddFloatField("DZ", &DZ);
  map->AddBoolField("Planar", &Planar);
}

void PBoxPlacer::Serialize(OutStream& s) {
  PPlacer::Serialize(s);
  s << DX << DY << DZ << uint8_t(Planar ? 1 : 0);
}

bool PBoxPlacer::Unserialize(InStream& s) {
  if (!PPlacer::Unserialize(s)) return false;
  float v[3] = {};
  uint8_t planar = 0;
  RecordReader r(s);
  r >> v[0] >> v[1] >> v[2] >> planar;
  if (!r.ok()) return false;
  DX = v[0];
  DY = v[1];
  DZ = v[2];
  Planar = planar != 0;
  return true;
}

// The box is centred on Pos: DX = 40 gives x from -20 to 20. When Planar is set, z is fixed at the
// upper face, so DZ = 10 puts every point at 5 rather than at the middle.
Vector3D PBoxPlacer::ShapePoint(const Particle&) {
  const float x = RandomRange(0.0f, DX) - DX / 2.0f;
  const float y = RandomRange(0.0f, DY) - DY / 2.0f;
  const float z = Planar ? DZ / 2.0f : RandomRange(0.0f, DZ) - DZ / 2.0f;
  return Vector3D(x, y, z);
}

void PBoxPlacer::Render() {
  if (!GizmoOn()) return;
  PPlacer::Render();
  // A planar box shows just the base gizmo, its point and name.
  if (Planar) return;
  AABoundBox box;
  box.minv = Pos - Vector3D(DX / 2.0f, DY / 2.0f, DZ / 2.0f);
  box.maxv = Pos + Vector3D(DX / 2.0f, DY / 2.0f, DZ / 2.0f);
  DrawAABB(box, kGizmoFill, kGizmoLine);
}

// ---- PCylinderPlacer ----

void PCylinderPlacer::Expose(PropertyMap* map) {
  ExposePlacer(map, "PCylinderPlacer");
  if (!map) return;
  map->AddFloatField("Radius", &Radius);
  map->AddFloatField("Height", &Height);
  map->AddBoolField("OnSurface", &OnSurface);
}

void PCylinderPlacer::Serialize(OutStream& s) {
  PPlacer::Serialize(s);
  s << Radius << Height << Flags[0] << Flags[1] << Flags[2] << uint8_t(OnSurface ? 1 : 0);
}

bool PCylinderPlacer::Unserialize(InStream& s) {
  if (!PPlacer::Unserialize(s)) return false;
  float radius = 0, height = 0;
  uint8_t f[3] = {}, surface = 0;
  RecordReader r(s);
  r >> radius >> height >> f[0] >> f[1] >> f[2] >> surface;
  if (!r.ok()) return false;
  Radius = radius;
  Height = height;
  // ShapePoint and Render don't read these three bytes; they are carried so that a loaded record
  // is written back unchanged.
  for (int i = 0; i < 3; ++i) Flags[i] = f[i];
  OnSurface = surface != 0;
  return true;
}

// The shape rises from Pos up to Height, unlike the box, which is centred. OnSurface covers the
// side wall alone, without end caps; otherwise the square root spreads points evenly over each
// cross-section.
Vector3D PCylinderPlacer::ShapePoint(const Particle&) {
  const float z = RandomRange(0.0f, Height);
  const float r = OnSurface ? Radius : Radius * std::sqrt(RandomUnit());
  const float phi = RandomRange(0.0f, kTwoPi);
  return Vector3D(r * std::cos(phi), r * std::sin(phi), z);
}

void PCylinderPlacer::Render() {
  if (!GizmoOn()) return;
  PPlacer::Render();
  const Cylinder cylinder(Line3D(Pos, Vector3D(0.0f, 0.0f, Height)), Radius);
  if (OnSurface)
    DrawCylinder(cylinder, 0, kGizmoLine, false, 16);
  else
    DrawCylinder(cylinder, kGizmoFill, kGizmoLine, true, 16);
}

// ---- PCirclePlacer ----

void PCirclePlacer::Expose(PropertyMap* map) {
  ExposePlacer(map, "PCirclePlacer");
  if (!map) return;
  map->AddFloatField("Radius", &Radius);
  map->AddFloatField("Velocity", &Velocity);
}

void PCirclePlacer::Serialize(OutStream& s) {
  PPlacer::Serialize(s);
  s << Radius << Velocity;
}

bool PCirclePlacer::Unserialize(InStream& s) {
  if (!PPlacer::Unserialize(s)) return false;
  float radius = 0, velocity = 0;
  RecordReader r(s);
  r >> radius >> velocity;
  if (!r.ok()) return false;
  Radius = radius;
  Velocity = velocity;
  return true;
}

// The angle comes from the instance's elapsed time and is computed once per call, so all particles
// born in one step get the same offset and successive steps trace the circle. Velocity is in
// radians per unit of Age: at Velocity 2, an elapsed time of about 1.571 gives half a turn, an
// offset of (-Radius, 0).
void PCirclePlacer::Process(EmitterInstance& I) {
  const float a = (I.Age - I.StartTime) * Velocity;
  const float dx = Radius * std::cos(a), dy = Radius * std::sin(a);
  ForEachNewborn(I, [&](Particle& p) {
    p.Position.x += dx;
    p.Position.y += dy;
  });
}

// ---- PModelPlacer ----

void PModelPlacer::SetModelFile(const char* name) {
  // A null name is stored as an empty one. The handle is resolved at once, and without a media
  // manager it becomes -1, which FindGeometry takes as no model.
  ModelFile = name ? name : "";
  ModelHandle = IMM ? IMM->GetModelID(ModelFile.c_str()) : -1;
}

void PModelPlacer::Expose(PropertyMap* map) {
  ExposePlacer(map, "PModelPlacer");
  if (!map) return;
  AddProperty<PModelPlacer, const char*>(
      map, "ModelFile", [](PModelPlacer& m) { return m.ModelFile.c_str(); },
      [](PModelPlacer& m, const char* name) { m.SetModelFile(name); }, "#model");
}

void PModelPlacer::Serialize(OutStream& s) {
  PPlacer::Serialize(s);
  s << ModelFile.c_str() << ModelScale;
}

bool PModelPlacer::Unserialize(InStream& s) {
  if (!PPlacer::Unserialize(s)) return false;
  std::string file;
  float scale = 0;
  RecordReader r(s);
  r >> file >> scale;
  if (!r.ok()) return false;
  ModelScale = scale;
  // Goes through the setter so that the handle is resolved along with the name.
  SetModelFile(file.c_str());
  return true;
}

namespace {

bool IsGeometryObject(IReflected* object) { return dynamic_cast<Geometry*>(object) != nullptr; }

}  // namespace

// Returns the first Geometry met in the walk from the model's root, or null. world is written only
// on success, so callers must test the result before using the matrix.
Geometry* PModelPlacer::FindGeometry(Matrix4D& world) const {
  if (ModelHandle == -1 || !IMM) return nullptr;
  SNode* root = IMM->GetModelRoot(ModelHandle);
  if (!root) return nullptr;
  SNodeIterator it;
  it.Start(root, &IsGeometryObject);
  Geometry* g = dynamic_cast<Geometry*>(it.CurrentNode());
  if (g) world = GetWorldTM(g);
  return g;
}

void PModelPlacer::Process(EmitterInstance& I) {
  Matrix4D G;
  Geometry* g = FindGeometry(G);
  if (!g) return;
  // The steps don't commute: the mesh point goes through the geometry's world matrix first, and
  // the scale then also multiplies any translation in it. A point (1, 0, 0) moved by (10, 0, 0) at
  // scale 2 ends at (22, 0, 0), not (12, 0, 0). Pos is added last, unscaled.
  ForEachNewborn(I, [&](Particle& p) {
    Vector3D v = RandomMeshPoint(g->Mesh, 1);
    v *= G;
    v *= ModelScale;
    p.Position += v;
    p.Position += Pos;
  });
}

void PModelPlacer::Render() {
  if (!GizmoOn()) return;
  PPlacer::Render();
  Matrix4D G;
  Geometry* g = FindGeometry(G);
  // IRS has to be tested before the static below, whose one-time lookup goes through it; the id
  // then serves all later draws.
  if (!g || !IRS) return;
  static int32_t shader = IRS->GetShaderID("wireShaded");
  IRS->SetWorldTM(G);
  IRS->SetShader(shader, 0);
  IRS->CommitShaderParams(true);
  DrawPrimBM(g->Mesh);
}
