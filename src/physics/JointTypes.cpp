/*
 * Implements the concrete joint kinds on ODE, from ball and hinge to angular motor. CreateJoint
 * makes the ODE joint; ApplyParams, which the base calls once the bodies are attached, checks the
 * stored values and sends them. Apart from the slider's world axis, ApplyParams takes anchors and
 * axes as lying in body 1's frame in scene units, turns them to world space and multiplies points
 * by the world scale. While a gizmo is shown, Render applies the parameters again after drawing,
 * so edited fields reach ODE then.
 */
#include "physics/JointTypes.h"

#include <cmath>
#include <cstring>

#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/Gizmo.h"
#include "math/rsDraw.h"
#include "physics/PhysicsRecords.h"

namespace {

// Gizmo size and colours: rod A towards body 1 or along the first axis, rod B towards body 2 or along the
// second, the centre between.
constexpr float S = 10.0f;
constexpr uint32_t kFillA = 0x556666CC, kLineA = 0xFF6666CC;
constexpr uint32_t kFillB = 0x5566CC66, kLineB = 0xFF66CC66;
constexpr uint32_t kFillC = 0x55CCCC66, kLineC = 0xFFCCCC66;

// A vector read from ODE, divided by `div` (the world scale for points).
Vector3D FromODEVector(const dReal* v, float div) {
  // For a point, simulation units over the scale give scene units: 2 / 0.01 = 200. Directions are
  // passed with div = 1.
  return Vector3D(static_cast<float>(v[0] / div), static_cast<float>(v[1] / div), static_cast<float>(v[2] / div));
}

void BeginGizmo() {
  // Gizmo points are already in world space, so the world matrix must be identity. Depth testing
  // is off so that the bodies do not hide the gizmo.
  if (IRS) IRS->SetWorldTM(Matrix4D::identity);
  rsEnableZ(false);
}
void EndGizmo() { rsFlush(true); }

void Rod(const Vector3D& from, const Vector3D& to, float radius, uint32_t fill, uint32_t line) {
  // Line3D takes a start and a direction, hence to - from.
  DrawCylinder(Cylinder(Line3D(from, to - from), radius), fill, line, true, 8);
}

// A point of the body-1 frame in the world, in simulation units.
Vector3D AnchorToODE(const Joint& j, const Vector3D& anchor) {
  Vector3D p = anchor;
  // The body matrix is in scene units, so scaling comes last: a world coordinate of 200 at a scale
  // of 0.01 becomes 2.
  j.GetBody1TM().transformPt(p);
  return p * GetWorldScale();
}

// A direction of the body-1 frame in the world.
Vector3D AxisToWorld(const Joint& j, const Vector3D& axis, bool normalise) {
  Vector3D v = axis;
  // A direction has no unit and is not multiplied by the world scale. With normalise false its
  // length is left for ODE to deal with.
  j.GetBody1TM().transformVec(v);
  if (normalise) v.normalize();
  return v;
}

// Moves a world point or direction into body1's frame (nothing without body1).
Vector3D PointToBody1(const Joint& j, const Vector3D& p) {
  // GetBody1TM is identity without a body, so p returned unchanged is already in the frame that
  // ApplyParams will assume.
  if (!j.GetBody1()) return p;
  Matrix4D inv = Matrix4D::identity;
  inv.inverse(j.GetBody1TM());
  Vector3D r = p;
  inv.transformPt(r);
  return r;
}
Vector3D DirToBody1Frame(const Joint& j, const Vector3D& d) {
  if (!j.GetBody1()) return d;
  Matrix4D inv = Matrix4D::identity;
  inv.inverse(j.GetBody1TM());
  Vector3D r = d;
  inv.transformVec(r);
  return r;
}

// The hinge rule: anchor := mid; axis := the normalised u1 × u2, with u1 := (1, 0, 0) when that cross
// product is (nearly) zero, which it practically always is since d1 and d2 point opposite ways.
void HingeFromBodies(const Joint& j, Vector3D& anchor, Vector3D& axis, Vector3D& u1) {
  Vector3D mid, d1, d2;
  j.GetBodyPositions(mid, d1, d2);
  anchor = mid;
  u1 = d1;
  u1.normalize();
  Vector3D u2 = d2;
  u2.normalize();
  axis.cross(u1, u2);
  // Bodies at (0, 0, 0) and (0, 4, 0) give u1 = (0, -1, 0) and u2 = (0, 1, 0), whose cross product
  // is zero. Then u1 becomes (1, 0, 0) and the axis is (1, 0, 0) × (0, 1, 0) = (0, 0, 1), at right
  // angles to the line between the bodies.
  if (axis.normalize() < 1e-6f) {
    u1 = Vector3D(1, 0, 0);
    axis.cross(u1, u2);
    axis.normalize();
  }
}

// The two-axis rule (hinge-2, universal, angular motor): anchor and first axis as for the hinge, the second
// axis := normalised (u1 × first axis); all moved into body1's frame.
void PairFromBodies(const Joint& j, Vector3D& anchor, Vector3D& axis1, Vector3D& axis2) {
  Vector3D a, x, u1;
  HingeFromBodies(j, a, x, u1);
  Vector3D second;
  // Continuing the example with u1 = (1, 0, 0) and x = (0, 0, 1), the second axis is (0, -1, 0),
  // perpendicular to the first and so far from the parallel case that NotParallel refuses.
  second.cross(u1, x);
  second.normalize();
  anchor = PointToBody1(j, a);
  axis1 = DirToBody1Frame(j, x);
  axis2 = DirToBody1Frame(j, second);
}

bool NotParallel(const Joint* j, const Vector3D& a, const Vector3D& b) {
  Vector3D ua = a, ub = b;
  ua.normalize();
  ub.normalize();
  const float c = std::fabs(ua.dot(ub));
  // 0.9999 is the cosine of about 0.8 degrees. fabs makes opposite axes count as parallel too: (1,
  // 0, 0) and (-1, 0.01, 0) give about 0.99995 and are refused.
  if (c < 0.9999f) return true;
  physics::Refuse(j, "parallel axes, cosine", c);
  return false;
}

// ApplyStopMotor takes a plain function pointer; these wrappers give each joint type's ODE setter
// that one signature.
void SetHingeParam(dJointID j, int p, dReal v) { dJointSetHingeParam(j, p, v); }
void SetSliderParam(dJointID j, int p, dReal v) { dJointSetSliderParam(j, p, v); }
void SetHinge2Param(dJointID j, int p, dReal v) { dJointSetHinge2Param(j, p, v); }
void SetUniversalParam(dJointID j, int p, dReal v) { dJointSetUniversalParam(j, p, v); }
void SetAMotorParam(dJointID j, int p, dReal v) { dJointSetAMotorParam(j, p, v); }

void ExposeVector(PropertyMap* map, const char* x, const char* y, const char* z, Vector3D& v) {
  // The map receives the addresses of the components, so v must be a field of the node and not a
  // temporary.
  map->AddFloatField(x, &v.x);
  map->AddFloatField(y, &v.y);
  map->AddFloatField(z, &v.z);
}

// The ball and universal gizmo rods, towards each body from the anchor.
void RodsToBodies(const Joint& j, const Vector3D& a) {
  const Vector3D d1 = j.DirToBody1(a), d2 = j.DirToBody2(a);
  // With S = 10 each rod runs from 3 to 6 units away from the anchor with radius 1, which leaves
  // room for the centre shape. With both bodies missing the rods point along +X and -X.
  Rod(a + d1 * (0.3f * S), a + d1 * (0.6f * S), 0.1f * S, kFillA, kLineA);
  Rod(a + d2 * (0.3f * S), a + d2 * (0.6f * S), 0.1f * S, kFillB, kLineB);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// BallSocketJoint

void BallSocketJoint::Expose(PropertyMap* map) {
  if (!map) return;
  Joint::Expose(map);
  map->SetClass("BallSocketJoint", this);
  ExposeVector(map, "AnchorX", "AnchorY", "AnchorZ", anchor);
}

void BallSocketJoint::Serialize(OutStream& s) {
  Joint::Serialize(s);
  WriteVector3D(s, anchor);
}

bool BallSocketJoint::Unserialize(InStream& s) {
  if (!Joint::Unserialize(s)) return false;
  physics::RecordReader{s}(anchor);
  return true;
}

dJointID BallSocketJoint::CreateJoint(dJointGroupID group) {
  return dJointCreateBall(GetPhysicsWorld(), group);
}

void BallSocketJoint::ApplyParams() {
  if (!joint) return;
  const Vector3D a = AnchorToODE(*this, anchor);
  // ODE stores the point relative to both bodies at their present poses, so each call settles the
  // anchor anew. A refused point leaves ODE's anchor as it was.
  if (physics::CheckPoint(this, "anchor", a.x, a.y, a.z)) dJointSetBallAnchor(joint, a.x, a.y, a.z);
}

void BallSocketJoint::PositionFromBodies() {
  Vector3D mid, d1, d2;
  GetBodyPositions(mid, d1, d2);
  // Changes only the field; ODE learns of it at the next ApplyParams.
  anchor = PointToBody1(*this, mid);
}

void BallSocketJoint::Render() {
  Joint::Render();
  // Joint::Render may just have made the joint, so the test has to come after it.
  if (!GetFlag(NODE_DRAW_GIZMO) || !joint) return;
  BeginGizmo();
  dVector3 r;
  dJointGetBallAnchor(joint, r);
  const float s = GetWorldScale();
  const Vector3D a = FromODEVector(r, s);
  DrawSphere(Sphere(a, 0.3f * S), 0, kLineC, 20);
  RodsToBodies(*this, a);
  EndGizmo();
  // Runs after the drawing, so the gizmo shows what ODE held before the present field values were
  // sent.
  ApplyParams();
}

// ---------------------------------------------------------------------------------------------------------
// SliderJoint

void SliderJoint::Expose(PropertyMap* map) {
  if (!map) return;
  StopMotorJoint::Expose(map);
  map->SetClass("SliderJoint", this);
  map->Add(new Property<SliderJoint, float>("SliderPosition", nullptr,
                                            [](SliderJoint& j) { return j.GetPosition(); }));
  map->Add(new Property<SliderJoint, float>("SliderPositionRate", nullptr,
                                            [](SliderJoint& j) { return j.GetPositionRate(); }));
  ExposeVector(map, "AxisX", "AxisY", "AxisZ", axis);
}

// The position is ODE's raw value in simulation units, not divided by the world scale; without a
// joint it is 0.
float SliderJoint::GetPosition() const { return joint ? float(dJointGetSliderPosition(joint)) : 0.0f; }
float SliderJoint::GetPositionRate() const { return joint ? float(dJointGetSliderPositionRate(joint)) : 0.0f; }

void SliderJoint::Serialize(OutStream& s) {
  StopMotorJoint::Serialize(s);
  WriteVector3D(s, axis);
}

bool SliderJoint::Unserialize(InStream& s) {
  if (!StopMotorJoint::Unserialize(s)) return false;
  physics::RecordReader{s}(axis);
  return true;
}

dJointID SliderJoint::CreateJoint(dJointGroupID group) { return dJointCreateSlider(GetPhysicsWorld(), group); }

// The axis field is overwritten here from the anchor transform, so a loaded or edited value, or
// one from PositionFromBodies, holds only until this runs. Without a transform child the base
// GetAnchorTM gives identity and the axis becomes (0, 0, 1).
void SliderJoint::ApplyParams() {
  if (!joint) return;
  ApplyStopMotor(&SetSliderParam, 0, Params());
  // The slide direction is the Z axis of the anchor transform (a world direction).
  axis = GetAnchorTM().GetZRow();
  if (physics::CheckDirection(this, "axis", axis)) dJointSetSliderAxis(joint, axis.x, axis.y, axis.z);
}

void SliderJoint::PositionFromBodies() {
  Vector3D mid, d1, d2;
  GetBodyPositions(mid, d1, d2);
  // This is the full step from body 1 to body 2: d1 = (-2, 0, 0) and d2 = (2, 0, 0) give (4, 0,
  // 0), normalised to (1, 0, 0). It stays a world direction and is not moved into body 1's frame.
  axis = d2 - d1;
  axis.normalize();
}

void SliderJoint::Render() {
  Joint::Render();
  if (!GetFlag(NODE_DRAW_GIZMO) || !joint) return;
  BeginGizmo();
  const Vector3D o(0, 0, 0);
  // A slider has no anchor, so the gizmo sits at the world origin: a thick rod 15 long along the
  // axis and a thinner one from +10 to -10 on it.
  Rod(o, o + axis * (1.5f * S), 0.4f * S, kFillA, kLineA);
  Rod(axis * S, axis * S - axis * (2.0f * S), 0.3f * S, kFillB, kLineB);
  EndGizmo();
  ApplyParams();
}

// ---------------------------------------------------------------------------------------------------------
// HingeJoint

void HingeJoint::Expose(PropertyMap* map) {
  if (!map) return;
  StopMotorJoint::Expose(map);
  map->SetClass("HingeJoint", this);
  ExposeVector(map, "AnchorX", "AnchorY", "AnchorZ", anchor);
  ExposeVector(map, "AxisX", "AxisY", "AxisZ", axis);
}

void HingeJoint::Serialize(OutStream& s) {
  StopMotorJoint::Serialize(s);
  // Axis before anchor, as Unserialize reads them; Hinge2Joint stores its anchor first, so the
  // order cannot be carried over from one kind to another.
  WriteVector3D(s, axis);
  WriteVector3D(s, anchor);
}

bool HingeJoint::Unserialize(InStream& s) {
  if (!StopMotorJoint::Unserialize(s)) return false;
  physics::RecordReader{s}(axis)(anchor);
  return true;
}

dJointID HingeJoint::CreateJoint(dJointGroupID group) { return dJointCreateHinge(GetPhysicsWorld(), group); }

void HingeJoint::ApplyParams() {
  if (!joint) return;
  ApplyStopMotor(&SetHingeParam, 0, Params());
  const Vector3D a = AnchorToODE(*this, anchor);
  if (physics::CheckPoint(this, "anchor", a.x, a.y, a.z)) dJointSetHingeAnchor(joint, a.x, a.y, a.z);
  // The length is left alone because ODE normalises a hinge axis itself. An axis that fails the
  // check is not sent, and ODE keeps the one it has.
  const Vector3D x = AxisToWorld(*this, axis, false);
  if (physics::CheckDirection(this, "axis", x)) dJointSetHingeAxis(joint, x.x, x.y, x.z);
}

void HingeJoint::PositionFromBodies() {
  Vector3D a, x, u1;
  HingeFromBodies(*this, a, x, u1);
  anchor = PointToBody1(*this, a);
  axis = DirToBody1Frame(*this, x);
}

void HingeJoint::Render() {
  Joint::Render();
  if (!GetFlag(NODE_DRAW_GIZMO) || !joint) return;
  BeginGizmo();
  dVector3 r, ax;
  dJointGetHingeAnchor(joint, r);
  dJointGetHingeAxis(joint, ax);
  const float s = GetWorldScale();
  const Vector3D a = FromODEVector(r, s);
  const Vector3D x = FromODEVector(ax, 1.0f);
  const Vector3D w = x * (0.3f * S);
  const Vector3D toward[2] = {DirToBody1(a) * (0.3f * S), DirToBody2(a) * (0.3f * S)};
  const uint32_t fills[2] = {kFillA, kFillB};
  for (int leaf = 0; leaf < 2; ++leaf) {
    // Each leaf is a strip 3 wide, 1.5 to either side of the anchor along the hinge axis, and
    // reaches 3 towards its body.
    const Vector3D p0 = a - w * 0.5f, p1 = a + w * 0.5f;
    const Vector3D p2 = p1 + toward[leaf], p3 = p0 + toward[leaf];
    rsQuad(p0, p1, p2, p3, fills[leaf]);
    // The same corners in reverse order, so that the leaf also shows from behind when back faces
    // are culled.
    rsQuad(p3, p2, p1, p0, fills[leaf]);
  }
  // Runs 3 to each side of the anchor, so the pin sticks out 1.5 beyond the leaves at both ends.
  Rod(a - w, a + w, 0.05f * S, kFillC, kLineC);
  EndGizmo();
  ApplyParams();
}

// ---------------------------------------------------------------------------------------------------------
// Hinge2Joint

void Hinge2Joint::Expose(PropertyMap* map) {
  if (!map) return;
  StopMotorJoint::Expose(map);
  map->SetClass("Hinge2Joint", this);
  map->AddFloatField("SuspensionERP", &suspensionERP);
  map->AddFloatField("SuspensionCFM", &suspensionCFM);
  map->AddFloatField("MotorVel2", &motorVel2);
  map->AddFloatField("FMax2", &fMax2);
  map->Add(new Property<Hinge2Joint, float>("Angle1", nullptr, [](Hinge2Joint& j) { return j.GetAngle1(); }));
  map->Add(new Property<Hinge2Joint, float>("Angle1Rate", nullptr,
                                            [](Hinge2Joint& j) { return j.GetAngle1Rate(); }));
  map->Add(new Property<Hinge2Joint, float>("Angle2Rate", nullptr,
                                            [](Hinge2Joint& j) { return j.GetAngle2Rate(); }));
  ExposeVector(map, "AnchorX", "AnchorY", "AnchorZ", anchor);
  ExposeVector(map, "Axis1X", "Axis1Y", "Axis1Z", axis1);
  ExposeVector(map, "Axis2X", "Axis2Y", "Axis2Z", axis2);
}

// ODE gives angles in radians. Without a joint the three getters return 0 and do not call ODE.
float Hinge2Joint::GetAngle1() const { return joint ? float(dJointGetHinge2Angle1(joint)) : 0.0f; }
float Hinge2Joint::GetAngle1Rate() const { return joint ? float(dJointGetHinge2Angle1Rate(joint)) : 0.0f; }
float Hinge2Joint::GetAngle2Rate() const { return joint ? float(dJointGetHinge2Angle2Rate(joint)) : 0.0f; }

void Hinge2Joint::Serialize(OutStream& s) {
  StopMotorJoint::Serialize(s);
  s << suspensionERP << suspensionCFM << motorVel2 << fMax2;
  WriteVector3D(s, anchor);
  WriteVector3D(s, axis1);
  WriteVector3D(s, axis2);
}

bool Hinge2Joint::Unserialize(InStream& s) {
  if (!StopMotorJoint::Unserialize(s)) return false;
  physics::RecordReader{s}(suspensionERP)(suspensionCFM)(motorVel2)(fMax2)(anchor)(axis1)(axis2);
  return true;
}

dJointID Hinge2Joint::CreateJoint(dJointGroupID group) { return dJointCreateHinge2(GetPhysicsWorld(), group); }

void Hinge2Joint::ApplyParams() {
  if (!joint) return;
  const float own[4] = {suspensionERP, suspensionCFM, motorVel2, fMax2};
  // One non-finite value among these four holds back all four; the nine shared parameters are
  // judged separately in ApplyStopMotor.
  if (CheckParams(own, 4)) {
    dJointSetHinge2Param(joint, dParamSuspensionERP, suspensionERP);
    dJointSetHinge2Param(joint, dParamSuspensionCFM, suspensionCFM);
  }
  ApplyStopMotor(&SetHinge2Param, 0, Params());
  if (CheckParams(own, 4)) {
    // The shared parameters reach only the first axis here (base 0), so the second axis's motor
    // needs its own two calls.
    dJointSetHinge2Param(joint, dParamVel2, motorVel2);
    dJointSetHinge2Param(joint, dParamFMax2, fMax2);
  }
  const Vector3D a = AnchorToODE(*this, anchor);
  if (physics::CheckPoint(this, "anchor", a.x, a.y, a.z)) dJointSetHinge2Anchor(joint, a.x, a.y, a.z);
  const Vector3D x1 = AxisToWorld(*this, axis1, true), x2 = AxisToWorld(*this, axis2, true);
  if (physics::CheckDirection(this, "axis 1", x1) && physics::CheckDirection(this, "axis 2", x2) &&
      NotParallel(this, x1, x2)) {
    // ODE takes both axes in one call, so if either is refused, or they are parallel, both keep
    // their former values.
    const dReal a1[3] = {x1.x, x1.y, x1.z}, a2[3] = {x2.x, x2.y, x2.z};
    dJointSetHinge2Axes(joint, a1, a2);
  }
}

void Hinge2Joint::ReadBackFromODE() {
  if (!joint) return;
  dVector3 r, a1, a2;
  dJointGetHinge2Anchor(joint, r);
  dJointGetHinge2Axis1(joint, a1);
  dJointGetHinge2Axis2(joint, a2);
  const float s = GetWorldScale();
  anchor = FromODEVector(r, s);
  axis1 = FromODEVector(a1, 1.0f);
  axis2 = FromODEVector(a2, 1.0f);
}

void Hinge2Joint::PositionFromBodies() { PairFromBodies(*this, anchor, axis1, axis2); }

void Hinge2Joint::Render() {
  Joint::Render();
  if (!GetFlag(NODE_DRAW_GIZMO) || !joint) return;
  BeginGizmo();
  dVector3 r, a1, a2;
  dJointGetHinge2Anchor(joint, r);
  dJointGetHinge2Axis1(joint, a1);
  dJointGetHinge2Axis2(joint, a2);
  const float s = GetWorldScale();
  const Vector3D a = FromODEVector(r, s);
  const Vector3D x1 = FromODEVector(a1, 1.0f), x2 = FromODEVector(a2, 1.0f);
  // The centre is a disc 5 thick with radius 5 around axis 1; the rods, each 10 long from the
  // anchor, show the two axes as ODE holds them.
  Rod(a - x1 * (0.25f * S), a + x1 * (0.25f * S), 0.5f * S, kFillC, kLineC);
  Rod(a, a + x1 * S, 0.2f * S, kFillA, kLineA);
  Rod(a, a + x2 * S, 0.2f * S, kFillB, kLineB);
  EndGizmo();
  ApplyParams();
}

// ---------------------------------------------------------------------------------------------------------
// UniversalJoint

void UniversalJoint::Expose(PropertyMap* map) {
  if (!map) return;
  StopMotorJoint::Expose(map);
  map->SetClass("UniversalJoint", this);
  ExposeVector(map, "AnchorX", "AnchorY", "AnchorZ", anchor);
  ExposeVector(map, "Axis1X", "Axis1Y", "Axis1Z", axis1);
  ExposeVector(map, "Axis2X", "Axis2Y", "Axis2Z", axis2);
}

void UniversalJoint::Serialize(OutStream& s) {
  StopMotorJoint::Serialize(s);
  // Axes first and anchor last, the other way round from Hinge2Joint.
  WriteVector3D(s, axis1);
  WriteVector3D(s, axis2);
  WriteVector3D(s, anchor);
}

bool UniversalJoint::Unserialize(InStream& s) {
  if (!StopMotorJoint::Unserialize(s)) return false;
  physics::RecordReader{s}(axis1)(axis2)(anchor);
  return true;
}

dJointID UniversalJoint::CreateJoint(dJointGroupID group) {
  return dJointCreateUniversal(GetPhysicsWorld(), group);
}

void UniversalJoint::ApplyParams() {
  if (!joint) return;
  ApplyStopMotor(&SetUniversalParam, 0, Params());
  const Vector3D a = AnchorToODE(*this, anchor);
  if (physics::CheckPoint(this, "anchor", a.x, a.y, a.z)) dJointSetUniversalAnchor(joint, a.x, a.y, a.z);
  // ODE normalises the axes itself and cannot take a zero one (the stored default): such an axis stays
  // ODE's own.
  const Vector3D x1 = AxisToWorld(*this, axis1, false), x2 = AxisToWorld(*this, axis2, false);
  // Each axis is checked and sent on its own, unlike the hinge-2 pair, so one refused axis does
  // not hold back the other.
  if (physics::CheckDirection(this, "axis 1", x1)) dJointSetUniversalAxis1(joint, x1.x, x1.y, x1.z);
  if (physics::CheckDirection(this, "axis 2", x2)) dJointSetUniversalAxis2(joint, x2.x, x2.y, x2.z);
}

void UniversalJoint::PositionFromBodies() { PairFromBodies(*this, anchor, axis1, axis2); }

void UniversalJoint::Render() {
  Joint::Render();
  if (!GetFlag(NODE_DRAW_GIZMO) || !joint) return;
  BeginGizmo();
  dVector3 r;
  dJointGetUniversalAnchor(joint, r);
  const float s = GetWorldScale();
  const Vector3D a = FromODEVector(r, s);
  // Half the box's size: a cube 3 wide around the anchor, aligned with the world axes and not with
  // the joint's.
  const Vector3D h(0.15f * S, 0.15f * S, 0.15f * S);
  DrawAABB(physics::Box(a - h, a + h), kFillC, kLineC);
  RodsToBodies(*this, a);
  EndGizmo();
  ApplyParams();
}

// ---------------------------------------------------------------------------------------------------------
// FixedJoint, ContactJoint

void FixedJoint::Expose(PropertyMap* map) {
  if (!map) return;
  Joint::Expose(map);
  map->SetClass("FixedJoint", this);
}

dJointID FixedJoint::CreateJoint(dJointGroupID group) { return dJointCreateFixed(GetPhysicsWorld(), group); }

// ODE keeps no relative pose on attaching: fix the one the bodies have now.
void FixedJoint::ApplyParams() {
  // Relies on InitJoint having attached the bodies first. A later call fixes whatever relative
  // pose they have by then.
  if (joint) dJointSetFixed(joint);
}

void ContactJoint::Expose(PropertyMap* map) {
  if (!map) return;
  Joint::Expose(map);
  map->SetClass("ContactJoint", this);
}

dJointID ContactJoint::CreateJoint(dJointGroupID group) {
  dContact contact;
  // A local dContact starts with undefined contents; clearing it gives no mode bits, no friction
  // and no depth. The joint keeps its own copy, so the local may go out of scope.
  std::memset(&contact, 0, sizeof contact);
  return dJointCreateContact(GetPhysicsWorld(), group, &contact);
}

// ---------------------------------------------------------------------------------------------------------
// AMotorJoint

void AMotorJoint::Expose(PropertyMap* map) {
  if (!map) return;
  StopMotorJoint::Expose(map);
  map->SetClass("AMotorJoint", this);
  // Each name stands at the index of its value in group2 or group3: names[0][6], FudgeFactor2,
  // belongs to group2[6].
  const char* names[2][9] = {
      {"LoStop2", "HiStop2", "StopERP2", "StopCFM2", "MotorVel2", "MotorFMax2", "FudgeFactor2", "Bounce2", "CFM2"},
      {"LoStop3", "HiStop3", "StopERP3", "StopCFM3", "MotorVel3", "MotorFMax3", "FudgeFactor3", "Bounce3", "CFM3"}};
  // Listed as LoStop, HiStop, StopERP, StopCFM, MotorVel, MotorFMax, Bounce, CFM, FudgeFactor.
  static const int kListed[9] = {0, 1, 2, 3, 4, 5, 7, 8, 6};
  for (int g = 0; g < 2; ++g) {
    float* values = g == 0 ? group2 : group3;
    // Produces the same listing order that StopMotorJoint::Expose uses for the first group.
    for (int i : kListed) map->AddFloatField(names[g][i], &values[i]);
  }
  ExposeVector(map, "Axis1.x", "Axis1.y", "Axis1.z", axis1);
  ExposeVector(map, "Axis2.x", "Axis2.y", "Axis2.z", axis2);
}

void AMotorJoint::Serialize(OutStream& s) {
  StopMotorJoint::Serialize(s);
  WriteVector3D(s, axis1);
  WriteVector3D(s, axis2);
  // Same record order as the first group's in StopMotorJoint: indices 0, 1 and 4 to 8, then 2 and
  // 3, so the stop ERP and CFM come last.
  for (const float* g : {group2, group3})
    s << g[0] << g[1] << g[4] << g[5] << g[6] << g[7] << g[8] << g[2] << g[3];
}

bool AMotorJoint::Unserialize(InStream& s) {
  if (!StopMotorJoint::Unserialize(s)) return false;
  physics::RecordReader r(s);
  r(axis1)(axis2);
  for (float* g : {group2, group3}) r(g[0])(g[1])(g[4])(g[5])(g[6])(g[7])(g[8])(g[2])(g[3]);
  return true;
}

dJointID AMotorJoint::CreateJoint(dJointGroupID group) {
  // Euler mode takes its third axis relative to body 2: without both ODE bodies it is not made.
  Body* b1 = GetBody1();
  Body* b2 = GetBody2();
  // Returning null leaves the node without a joint, so Render runs InitJoint again each time and
  // the motor is made once both ODE bodies exist.
  if (!b1 || !b2 || !b1->GetODEBody() || !b2->GetODEBody()) return nullptr;
  // ODE derives the middle axis from the cross product of the other two at every step: they must be valid.
  const Vector3D x1 = AxisToWorld(*this, axis1, true), x2 = AxisToWorld(*this, axis2, true);
  if (!physics::CheckDirection(this, "axis 1", x1) || !physics::CheckDirection(this, "axis 2", x2) ||
      !NotParallel(this, x1, x2))
    return nullptr;
  return dJointCreateAMotor(GetPhysicsWorld(), group);
}

void AMotorJoint::ApplyParams() {
  if (!joint) return;
  ApplyStopMotor(&SetAMotorParam, 0, Params());
  // The offset moves each parameter number into ODE's second group, so dParamVel becomes
  // dParamVel2; the third group works the same way.
  ApplyStopMotor(&SetAMotorParam, dParamGroup2 - dParamGroup1, group2);
  ApplyStopMotor(&SetAMotorParam, dParamGroup3 - dParamGroup1, group3);
  dJointSetAMotorNumAxes(joint, 3);
  dJointSetAMotorMode(joint, dAMotorEuler);
  const Vector3D x1 = AxisToWorld(*this, axis1, true), x2 = AxisToWorld(*this, axis2, true);
  // CreateJoint made the same checks, but the fields may have changed since. On refusal the
  // parameters above have already been sent, and only the axes stay as they were.
  if (!physics::CheckDirection(this, "axis 1", x1) || !physics::CheckDirection(this, "axis 2", x2) ||
      !NotParallel(this, x1, x2))
    return;
  // In Euler mode axis 0 must be tied to body 1 and axis 2 to body 2, which the third argument
  // says; ODE works out axis 1 itself. Both vectors are handed over in world space, although both
  // fields are read in body 1's frame.
  dJointSetAMotorAxis(joint, 0, 1, x1.x, x1.y, x1.z);
  dJointSetAMotorAxis(joint, 2, 2, x2.x, x2.y, x2.z);
}

// The anchor is worked out but not kept.
void AMotorJoint::PositionFromBodies() {
  Vector3D anchor;
  PairFromBodies(*this, anchor, axis1, axis2);
}

// Draws no gizmo and so does not repeat ApplyParams; edited fields reach ODE at the next InitJoint
// or direct call.
void AMotorJoint::Render() { Joint::Render(); }

void SkeletalJoint::Expose(PropertyMap* map) {
  if (!map) return;
  StopMotorJoint::Expose(map);
  map->SetClass("SkeletalJoint", this);
}
