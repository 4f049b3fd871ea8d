/*
 * Keeps one ODE rigid body and one scene node in step, in both directions. Create and PlaceBody
 * carry the node's pose into ODE, multiplying positions by the world scale; Render divides by it
 * again and writes the simulated pose back to the node. Both paths share the offset and the scale
 * saved by PlaceBody, since ODE is given neither. Mass and offset edits go into the fields first
 * and reach ODE only if the body exists, so a body made later starts from them.
 */
#include "physics/Body.h"

#include <algorithm>
#include <cmath>

#include "engine_base/kLog.h"
#include "engine_base/kStream.h"
#include "physics/PhysicsRecords.h"
#include "scene/Texture.h"

namespace {
constexpr float kPi = 3.1415927f;
}

Body::~Body() { Release(); }

// Only the pointer is dropped, without dBodyDestroy: Release then finds null and cannot free the
// body a second time.
void Body::DropODEObjects(int32_t phase) {
  // The world frees its bodies.
  if (phase == 3) body = nullptr;
}

void Body::Release() {
  if (body) dBodyDestroy(body);
  body = nullptr;
}

// Row-vector order: the offset acts first, then the node's world matrix. Render undoes exactly
// this product.
Matrix4D Body::GetTargetTM() const {
  TransformNode* n = node.Get();
  if (!n) return Matrix4D::identity;
  Matrix4D m = offset;
  m *= n->GetWorldTM();
  return m;
}

// Expects no body yet, as in Render, because the handle is overwritten. The pose is tried before
// dBodyCreate so that a refused one leaves no body behind; PlaceBody then works it out again.
void Body::Create() {
  if (!node) return;
  PhysicsWorldHandle world = GetPhysicsWorld();
  if (!world) return;
  physics::Pose pose;
  if (!physics::FactorizePose(this, GetTargetTM(), pose)) return;
  const double s = GetWorldScale();
  if (!physics::CheckPoint(this, "position", pose.translation.x * s, pose.translation.y * s,
                           pose.translation.z * s))
    return;
  body = dBodyCreate(world);
  if (!body) return;
  PlaceBody();
  SetMass(mass);
}

void Body::PlaceBody() {
  if (!node || !body) return;
  physics::Pose pose;
  if (!physics::FactorizePose(this, GetTargetTM(), pose)) return;
  const double s = GetWorldScale();
  if (!physics::CheckPositive(this, "world scale", s)) return;
  const double x = pose.translation.x * s, y = pose.translation.y * s, z = pose.translation.z * s;
  if (!physics::CheckPoint(this, "position", x, y, z)) return;
  // An ODE body has no scale, so it is kept here for Render to put back. At world scale 0.01 a
  // target at x = 250 gives an ODE x of 2.5.
  scale = pose.scale;
  dBodySetPosition(body, x, y, z);
  dQuaternion q;
  physics::ToODE(pose.rotation, q);
  dBodySetQuaternion(body, q);
}

void Body::SetMass(float m) {
  // Stored before the checks, so a mass set while there is no body is the one Create hands over
  // later.
  mass = m;
  if (!body) return;
  if (!physics::CheckPositive(this, "mass", m)) return;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (!physics::CheckFinite(this, "inertia", inertia.m[i][j])) return;
  dMass record;
  dMassSetZero(&record);
  record.mass = m;
  for (int i = 0; i < 3; ++i) {
    // ODE's matrix has four numbers a row, the last one padding, and is filled transposed:
    // inertia.m[0][1] lands in I[4].
    for (int j = 0; j < 3; ++j) record.I[i * 4 + j] = inertia.m[j][i];
    record.I[i * 4 + 3] = 0;
  }
  SetODEMass(record);
}

void Body::SetODEMass(const dMass& m) {
  if (!body) return;
  if (!physics::CheckMass(this, m)) return;
  dBodySetMass(body, &m);
}

void Body::KeepStateSound() {
  if (!body) return;
  auto sound = [](const dReal* v, int n, double limit) {
    // A NaN is not greater than any limit, so the comparison alone would let it pass.
    for (int i = 0; i < n; ++i)
      if (!std::isfinite(v[i]) || std::fabs(v[i]) > limit) return false;
    return true;
  };
  // The parts of a unit quaternion stay within 1, so the limit of 2.0 leaves room only for drift.
  if (sound(dBodyGetPosition(body), 3, 1e7) && sound(dBodyGetQuaternion(body), 4, 2.0) &&
      sound(dBodyGetLinearVel(body), 3, 1e6) && sound(dBodyGetAngularVel(body), 3, 1e6))
    return;
  Logger::Warning("Physics: body \"%s\" left the simulation (its state ran out of bounds) and is stopped",
                  name.c_str());
  dBodySetPosition(body, 0, 0, 0);
  const dQuaternion identity = {1, 0, 0, 0};
  dBodySetQuaternion(body, identity);
  dBodySetLinearVel(body, 0, 0, 0);
  dBodySetAngularVel(body, 0, 0, 0);
  // Force and torque gathered so far are cleared too, or they would act once the body is enabled
  // again.
  dBodySetForce(body, 0, 0, 0);
  dBodySetTorque(body, 0, 0, 0);
  dBodyDisable(body);
}

void Body::Rename() {
  // With no linked child, or one that is no TransformNode, the node reference is cleared and
  // Render falls back to the parent.
  SNode* linked = GetLinkedChild(this, 0);
  TransformNode* n = linked ? dynamic_cast<TransformNode*>(linked) : nullptr;
  node.Set(n);
  if (linked) SetName(linked->GetName());
}

bool Body::IsEnabled() const { return body && dBodyIsEnabled(body) == 1; }

void Body::SetEnabled(bool on) {
  if (!body) return;
  if (on) dBodyEnable(body);
  else dBodyDisable(body);
}

float Body::GetRot(int axis) const {
  const Vector3D e = Matrix3D(offset).EulerXYZ();
  // The axis must be 0, 1 or 2: it indexes x, y and z as consecutive floats.
  return (&e.x)[axis] * 180.0f / kPi;
}

void Body::SetRot(int axis, float degrees) {
  if (!std::isfinite(degrees)) return;
  // Clamped, not wrapped: 270 becomes 180, not -90.
  degrees = std::clamp(degrees, -180.0f, 180.0f);
  // The row lengths are the offset's scale. They are measured before the rotation is replaced and
  // multiplied back in afterwards.
  float lengths[3];
  for (int r = 0; r < 3; ++r) lengths[r] = std::sqrt(offset.m[r][0] * offset.m[r][0] + offset.m[r][1] * offset.m[r][1] +
                                                      offset.m[r][2] * offset.m[r][2]);
  float angles[3] = {GetRot(0), GetRot(1), GetRot(2)};
  angles[axis] = degrees;
  Matrix3D r;
  r.rotation(angles[0] * kPi / 180.0f, angles[1] * kPi / 180.0f, angles[2] * kPi / 180.0f);
  offset.setRotation(r);
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) offset.m[row][c] *= lengths[row];
  PlaceBody();
}

void Body::SetOffsetTranslation(int axis, float value) {
  offset.m[3][axis] = value;
  PlaceBody();
}

void Body::Render() {
  if (!body) Create();
  if (!node && parent && parent->isTransformNode) node.Set(dynamic_cast<TransformNode*>(parent));
  TransformNode* n = node.Get();
  if (!body || !n) return;
  const double s = GetWorldScale();
  if (!(s > 0.0) || !std::isfinite(s)) return;
  const dReal* p = dBodyGetPosition(body);
  const Vector3D position(float(p[0] / s), float(p[1] / s), float(p[2] / s));
  Quaternion q = physics::FromODE(dBodyGetQuaternion(body));
  const Matrix4D simulated(scale, Matrix3D(q), position);
  Matrix4D inverseOffset = Matrix4D::identity;
  inverseOffset.inverse(offset);
  Matrix4D inverseParent = Matrix4D::identity;
  inverseParent.inverse(GetParentTM(n));
  // Solves offset × local × parent = simulated for local. Without rotation or scale: simulated x
  // 110, offset 10 and parent 30 give a local x of 70.
  Matrix4D local = inverseOffset;
  local *= simulated;
  local *= inverseParent;
  n->SetTransform(local);
}

void Body::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("Body", this);
  map->AddMethod<Body>("Rename", &Body::Rename);
  map->Add(new Property<Body, bool>("Valid", nullptr, [](Body& b) { return b.IsValid(); }));
  map->Add(new Property<Body, bool>(
      "Enabled", nullptr, [](Body& b) { return b.IsEnabled(); }, [](Body& b, bool on) { b.SetEnabled(on); }));
  map->Add(new Property<Body, float>(
      "Mass", nullptr, [](Body& b) { return b.mass; }, [](Body& b, float m) { b.SetMass(m); }));
  const char* moves[3] = {"DX", "DY", "DZ"};
  // The index is captured by value, since the accessors run after the loop has ended.
  for (int i = 0; i < 3; ++i)
    map->Add(new Property<Body, float>(
        moves[i], nullptr, [i](Body& b) { return b.offset.m[3][i]; },
        [i](Body& b, float v) { b.SetOffsetTranslation(i, v); }));
  const char* turns[3] = {"RotX", "RotY", "RotZ"};
  for (int i = 0; i < 3; ++i)
    map->Add(new Property<Body, float>(
        turns[i], nullptr, [i](Body& b) { return b.GetRot(i); }, [i](Body& b, float v) { b.SetRot(i, v); }));
  map->AddFloatField("VelocityX", &linearVel.x, nullptr, true);
  map->AddFloatField("VelocityY", &linearVel.y, nullptr, true);
  map->AddFloatField("VelocityZ", &linearVel.z, nullptr, true);
  map->AddFloatField("AngVelocityX", &angularVel.x, nullptr, true);
  map->AddFloatField("AngVelocityY", &angularVel.y, nullptr, true);
  map->AddFloatField("AngVelocityZ", &angularVel.z, nullptr, true);
}

void Body::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << mass;
  WriteVector3D(s, linearVel);
  WriteVector3D(s, angularVel);
  WriteMatrix3D(s, inertia);
  WriteMatrix4D(s, offset);
  s << nodeName.c_str();
}

bool Body::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  physics::RecordReader r(s);
  // The same order as in Serialize. An existing ODE body is not touched here.
  r(mass)(linearVel)(angularVel)(inertia)(offset)(nodeName);
  return true;
}
