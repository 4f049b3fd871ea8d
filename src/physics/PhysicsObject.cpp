/*
 * Lays out the subtree of a physics assembly, returns it to its initial state and switches its
 * gizmos. Apart from Init, the work is done by walking the subtree with ForEachBelow, which picks
 * nodes by dynamic type, so it does not matter which group a body, joint or geom hangs in.
 */
#include "physics/PhysicsObject.h"

#include "physics/CollideGeom.h"
#include "physics/CollideSpace.h"
#include "physics/Joint.h"
#include "scene/Model.h"

namespace {

// With a null parent the node comes back unlinked and without the given name; a null name keeps
// the one it has.
SNode* LinkNew(SNode* parent, SNode* node, const char* name) {
  if (!parent || !node) return node;
  if (name) node->SetName(name);
  parent->LinkChild(node);
  return node;
}

template <class T>
bool IsA(IReflected* o) {
  return dynamic_cast<T*>(o) != nullptr;
}

// Each node of the class below `top` (depth first, `top` included).
template <class T, class Fn>
void ForEachBelow(SNode* top, Fn fn) {
  SNodeIterator it;
  it.Start(top, &IsA<T>);
  for (IReflected* o = it.Current(); o; o = it.Next())
    if (auto* t = dynamic_cast<T*>(o)) fn(t);
}

}  // namespace

SNode* AddBody(SNode* parent, const char* name) { return LinkNew(parent, new Body, name); }
SNode* AddCollideSphere(SNode* parent, const char* name) { return LinkNew(parent, new CollideSphere, name); }
SNode* AddCollideHashSpace(SNode* parent, const char* name) { return LinkNew(parent, new CollideHashSpace, name); }

void PhysicsObject::Init() {
  // Old children go first, so a repeated Init does not add a second set of groups.
  ReleaseChildren();
  AddGroup("Bodies");
  AddJointCluster(this, "Joints");
  AddCollideHashSpace(this, "Collidable");
}

void PhysicsObject::Reset() {
  // Separate walks keep the order strict: the transforms are all back before the first Release,
  // then bodies go before joints and joints before geoms.
  ForEachBelow<TransformNode>(this, [](TransformNode* t) { t->SetToInitial(); });
  ForEachBelow<Body>(this, [](Body* b) { b->Release(); });
  ForEachBelow<Joint>(this, [](Joint* j) { j->Release(); });
  ForEachBelow<CollideGeom>(this, [](CollideGeom* g) { g->Release(); });
}

// Reaches the bodies present at the call; one linked later is not touched by this walk.
void PhysicsObject::SetShowBodies(bool on) {
  showBodies = on;
  ForEachBelow<Body>(this, [on](Body* b) { b->SetFlag(NODE_DRAW_GIZMO, on); });
}

void PhysicsObject::SetShowJoints(bool on) {
  showJoints = on;
  ForEachBelow<Joint>(this, [on](Joint* j) { j->SetFlag(NODE_DRAW_GIZMO, on); });
}

void PhysicsObject::SetShowGeoms(bool on) {
  showGeoms = on;
  ForEachBelow<CollideGeom>(this, [on](CollideGeom* g) { g->SetFlag(NODE_DRAW_GIZMO, on); });
}

void PhysicsObject::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("PhysicsObject", this);
  // The setters go through the SetShow methods, so an edit reaches the nodes and not just the
  // stored bool.
  map->Add(new Property<PhysicsObject, bool>(
      "ShowBodies", nullptr, [](PhysicsObject& o) { return o.showBodies; },
      [](PhysicsObject& o, bool on) { o.SetShowBodies(on); }));
  map->Add(new Property<PhysicsObject, bool>(
      "ShowJoints", nullptr, [](PhysicsObject& o) { return o.showJoints; },
      [](PhysicsObject& o, bool on) { o.SetShowJoints(on); }));
  map->Add(new Property<PhysicsObject, bool>(
      "ShowGeoms", nullptr, [](PhysicsObject& o) { return o.showGeoms; },
      [](PhysicsObject& o, bool on) { o.SetShowGeoms(on); }));
  map->AddMethod<PhysicsObject>("Reset", &PhysicsObject::Reset);
  map->AddMethod<PhysicsObject>("Init", &PhysicsObject::Init);
}
