/*
 * Ties two body nodes together with an ODE joint that lives in a joint group owned by a cluster
 * node. The cluster's Render makes the group before its children render; a joint node without an
 * ODE joint then runs InitJoint, which finds the cluster and bodies, calls the derived
 * CreateJoint, attaches the bodies and applies the parameters. The group is shared state: its
 * joints must forget their handles before it is destroyed.
 */
#include "physics/Joint.h"

#include <cmath>

#include "engine_base/kLog.h"
#include "engine_base/kStream.h"
#include "physics/PhysicsRecords.h"
#include "scene/Texture.h"

// ---------------------------------------------------------------------------------------------------------
// Joint

Joint::~Joint() { DropJoint(); }

void Joint::DropODEObjects(int32_t phase) {
  // Only clears the handles and makes no ODE call, so it does not matter whether the ODE joint
  // still exists.
  if (phase == 3) {
    joint = nullptr;
    group_ = nullptr;
  }
}

void Joint::DropJoint() {
  if (!joint) return;
  // A joint in a group is only freed with its group: keep it from acting until then.
  dJointAttach(joint, nullptr, nullptr);
  dJointDisable(joint);
  joint = nullptr;
  group_ = nullptr;
}

void Joint::ForgetGroup(dJointGroupID group) {
  if (group_ && group_ == group) {
    joint = nullptr;
    group_ = nullptr;
  }
}

void Joint::Release() { DropJoint(); }

dJointID Joint::CreateJoint(dJointGroupID) { return nullptr; }

Matrix4D Joint::GetAnchorTM() const {
  // Only a child whose parent is this joint counts; a node listed here but parented elsewhere is
  // passed over.
  for (SNode* child : children)
    if (child && child->parent == this && child->isTransformNode)
      if (auto* t = dynamic_cast<TransformNode*>(child)) return t->GetWorldTM();
  return Matrix4D::identity;
}

JointCluster* Joint::FindJointCluster() const {
  int32_t guard = 0;
  for (SNode* p = parent; p && guard < 4096; p = p->parent, ++guard)
    if (auto* cluster = dynamic_cast<JointCluster*>(p)) return cluster;
  return nullptr;
}

void Joint::InitJoint() {
  // The old joint goes first, so each early return below leaves this node without a joint, and
  // Render tries again next time.
  DropJoint();
  JointCluster* cluster = FindJointCluster();
  if (!cluster) return;
  if (!body1) body1.Set(dynamic_cast<Body*>(GetLinkedChild(this, 0)));
  if (!body2) body2.Set(dynamic_cast<Body*>(GetLinkedChild(this, 1)));
  Body* n1 = body1.Get();
  Body* n2 = body2.Get();
  dBodyID b1 = n1 ? n1->GetODEBody() : nullptr;
  dBodyID b2 = n2 ? n2->GetODEBody() : nullptr;
  // Two missing bodies do not count as the same body: with b1 null the joint is still made, with
  // that side attached to nothing.
  if (b1 && b1 == b2) {
    physics::Refuse(this, "the same body on both sides, bodies", 2);
    return;
  }
  if (!cluster->group) return;
  joint = CreateJoint(cluster->group);
  if (!joint) return;
  group_ = cluster->group;
  // Attach before ApplyParams: ODE converts anchors and axes to the attached bodies' frames at the
  // moment they are set.
  dJointAttach(joint, b1, b2);
  ApplyParams();
}

void Joint::Render() {
  if (!joint) InitJoint();
}

Matrix4D Joint::GetBody1TM() const {
  Body* b = body1.Get();
  return b ? b->GetTargetTM() : Matrix4D::identity;
}

void Joint::GetBodyPositions(Vector3D& mid, Vector3D& d1, Vector3D& d2) const {
  Body* b1 = body1.Get();
  Body* b2 = body2.Get();
  const Vector3D p1 = b1 ? b1->GetTargetTM().getTranslation() : Vector3D(0, 0, 0);
  const Vector3D p2 = b2 ? b2->GetTargetTM().getTranslation() : Vector3D(0, 0, 0);
  // Taking the midpoint makes d1 = -d2: for p1 = (0, 0, 0) and p2 = (4, 0, 0), mid = (2, 0, 0), d1
  // = (-2, 0, 0) and d2 = (2, 0, 0). A missing body counts as the origin.
  mid = (p1 + p2) * 0.5f;
  d1 = p1 - mid;
  d2 = p2 - mid;
}

Vector3D Joint::DirToBody1(const Vector3D& point) const {
  Body* b = body1.Get();
  if (!b) return Vector3D(1, 0, 0);
  Vector3D d = b->GetTargetTM().getTranslation() - point;
  d.normalize();
  return d;
}

Vector3D Joint::DirToBody2(const Vector3D& point) const {
  Body* b = body2.Get();
  if (!b) return Vector3D(-1, 0, 0);
  Vector3D d = b->GetTargetTM().getTranslation() - point;
  d.normalize();
  return d;
}

bool Joint::CheckParams(const float* values, int32_t n) const {
  for (int32_t i = 0; i < n; ++i)
    if (!physics::CheckFinite(this, "joint parameter", values[i])) return false;
  return true;
}

void Joint::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("Joint", this);
  map->Add(new Property<Joint, bool>("Valid", nullptr, [](Joint& j) { return j.IsValid(); }));
  map->AddMethod<Joint>("InitJoint", &Joint::InitJoint);
  map->AddMethod<Joint>("PositionFromBodies", &Joint::PositionFromBodies);
}

// ---------------------------------------------------------------------------------------------------------
// StopMotorJoint

void StopMotorJoint::ApplyStopMotor(void (*setter)(dJointID, int, dReal), int base, const float* g) const {
  if (!joint) return;
  // The stops may be infinite (no stop, ODE's own default); nothing else may be.
  for (int i = 0; i < 2; ++i)
    if (std::isnan(g[i])) {
      physics::Refuse(this, "stop", g[i]);
      return;
    }
  // Covers g[2] to g[8]. One bad value holds back all nine, and ODE keeps what it had.
  if (!CheckParams(g + 2, 7)) return;
  // Same order as the fields from loStop on, which Params hands over as one array; moving a field
  // or an entry here would send values to the wrong parameter.
  static const int kParams[9] = {dParamLoStop, dParamHiStop, dParamStopERP, dParamStopCFM, dParamVel,
                                 dParamFMax,   dParamFudgeFactor, dParamBounce, dParamCFM};
  for (int i = 0; i < 9; ++i) setter(joint, base + kParams[i], g[i]);
}

void StopMotorJoint::Expose(PropertyMap* map) {
  if (!map) return;
  Joint::Expose(map);
  map->SetClass("StopMotorJoint", this);
  map->AddFloatField("LoStop", &loStop);
  map->AddFloatField("HiStop", &hiStop);
  map->AddFloatField("StopERP", &stopERP);
  map->AddFloatField("StopCFM", &stopCFM);
  map->AddFloatField("MotorVel", &motorVel);
  map->AddFloatField("MotorFMax", &motorFMax);
  map->AddFloatField("Bounce", &bounce);
  map->AddFloatField("CFM", &cfm);
  map->AddFloatField("FudgeFactor", &fudgeFactor);
}

void StopMotorJoint::Serialize(OutStream& s) {
  Joint::Serialize(s);
  // The record order differs from the field order: stopERP and stopCFM come last.
  s << loStop << hiStop << motorVel << motorFMax << fudgeFactor << bounce << cfm << stopERP << stopCFM;
}

bool StopMotorJoint::Unserialize(InStream& s) {
  if (!Joint::Unserialize(s)) return false;
  physics::RecordReader r(s);
  r(loStop)(hiStop)(motorVel)(motorFMax)(fudgeFactor)(bounce)(cfm)(stopERP)(stopCFM);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// JointCluster

JointCluster::~JointCluster() { DestroyGroup(); }

void JointCluster::DestroyGroup() {
  if (!group) return;
  dJointGroupID g = group;
  // Joints can sit at any depth below the cluster, so the search goes through the resource holders
  // and not the children. Handles must be cleared before the group is destroyed, or DropJoint
  // would later call ODE on a freed joint.
  PhysicsResourceHolder::ForEach([g](PhysicsResourceHolder* h) {
    if (auto* j = dynamic_cast<Joint*>(h)) j->ForgetGroup(g);
  });
  dJointGroupDestroy(g);
  group = nullptr;
}

void JointCluster::DropODEObjects(int32_t phase) {
  if (phase == 0) DestroyGroup();
}

void JointCluster::Render() {
  if (!group && GetPhysicsWorld()) group = dJointGroupCreate(0);
  Group::Render();
}

void JointCluster::RenameJoints() {
  for (SNode* child : children) {
    auto* j = dynamic_cast<Joint*>(child);
    if (!j) continue;
    SNode* a = GetLinkedChild(j, 0);
    SNode* b = GetLinkedChild(j, 1);
    // Links named Frame and Wheel give "Frame.Wheel"; with the second missing the name is
    // "Frame.", with both missing ".".
    std::string text = a ? a->name : std::string();
    text += '.';
    if (b) text += b->name;
    j->name = text;
  }
}

void JointCluster::Expose(PropertyMap* map) {
  if (!map) return;
  Group::Expose(map);
  map->SetClass("JointCluster", this);
  map->Add(new Property<JointCluster, bool>("Valid", nullptr, [](JointCluster& c) { return c.IsValid(); }));
  map->AddIntField("MaxSize", &maxSize);
  map->AddMethod<JointCluster>("RenameJoints", &JointCluster::RenameJoints);
}

void JointCluster::Serialize(OutStream& s) {
  Group::Serialize(s);
  s << maxSize;
}

bool JointCluster::Unserialize(InStream& s) {
  if (!Group::Unserialize(s)) return false;
  physics::RecordReader r(s);
  r(maxSize);
  return true;
}
