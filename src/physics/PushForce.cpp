/*
 * Pushes a body with a force of random direction and point of attack. Render finds the body among
 * the node's children; Apply, which does nothing until then, draws point and direction and adds
 * the force to the ODE body.
 */
#include "physics/PushForce.h"

#include <cmath>

#include "engine_base/kStream.h"
#include "math/Random.h"
#include "math/Sphere.h"
#include "physics/PhysicsRecords.h"
#include "scene/Texture.h"

Vector3D RandomConeDirection(float cone) {
  const float a = RandomUnit();
  const float b = RandomUnit();
  // A height drawn evenly between cos(cone) and 1 covers the cap evenly, because slices of equal
  // height have equal area on a sphere. For a cone of 90 degrees, b = 0.5 gives z = 0.5 and r =
  // 0.866.
  const float z = 1.0f - (1.0f - std::cos(cone)) * b;
  const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  const float phi = 6.2831855f * a;
  return Vector3D(std::cos(phi) * r, std::sin(phi) * r, z);
}

void PushForce::Render() {
  if (!target) target.Set(dynamic_cast<Body*>(GetLinkedChild(this, 0)));
}

void PushForce::Apply() {
  Body* b = target.Get();
  if (!b || !b->GetODEBody()) return;
  if (!physics::CheckFinite(this, "radius", radius) || !physics::CheckFinite(this, "cone", cone) ||
      !physics::CheckFinite(this, "amount", amount))
    return;
  const Vector3D point = Sphere(Vector3D(0, 0, 0), radius).RandomPoint() * GetWorldScale();
  Vector3D dir = RandomConeDirection(cone);
  LocalTM.transformVec(dir);
  dir = dir * amount;
  // Checked again because finite inputs can still overflow when multiplied, or meet a matrix that
  // is not finite.
  if (!physics::CheckFiniteVector(this, "force", dir) || !physics::CheckFiniteVector(this, "point", point)) return;
  if (bodyRelative)
    dBodyAddRelForceAtRelPos(b->GetODEBody(), dir.x, dir.y, dir.z, point.x, point.y, point.z);
  else
    dBodyAddForceAtRelPos(b->GetODEBody(), dir.x, dir.y, dir.z, point.x, point.y, point.z);
}

void PushForce::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetTransformNodeClass("PushForce", this);
  map->AddFloatField("Amount", &amount);
  map->AddFloatField("Cone", &cone);
  map->AddFloatField("Radius", &radius);
  map->AddBoolField("BodyRelative", &bodyRelative);
  map->AddMethod<PushForce>("Apply", &PushForce::Apply);
}

void PushForce::Serialize(OutStream& s) {
  TransformNode::Serialize(s);
  s << amount << cone << radius;
}

bool PushForce::Unserialize(InStream& s) {
  if (!TransformNode::Unserialize(s)) return false;
  physics::RecordReader{s}(amount)(cone)(radius);
  return true;
}
