// Joints: attaching to bodies and the static world, re-making without a second constraint, names from the
// bodies, the stop-motor record order, parameters as ODE reads them back, geometry from the bodies, and the
// record of every joint class.
#include <ode/ode.h>

#include <string>

#include "PhysicsTestSupport.h"

using namespace physics_test;

namespace {

using JointTest = PhysicsTest;

// Builds bodies and joints in a fresh physics object, lets a render turn them into ODE handles,
// then asks ODE or the serialised bytes what came out. AddJoint lists the bodies under the joint
// through LinkTo, so their group keeps owning them, and the first one linked becomes body 1. A
// joint has no handle until the object has rendered or InitJoint has run, so the handle is
// asserted before ODE is asked about it. The record tests at the end need no scene and serialise
// bare joints on the stack.
template <class J>
J* AddJoint(PhysicsObject* o, Body* a, Body* b, const char* name = "J") {
  auto* j = Add<J>(Joints(o), name);
  if (a) LinkTo(j, a);
  if (b) LinkTo(j, b);
  return j;
}

TEST_F(JointTest, OneBodyHingeIsTiedToTheWorld) {
  PhysicsObject* o = Layout();
  Body* a = AddBodyAt(o, Vector3D(0, 0, 0), "A");
  auto* hinge = AddJoint<HingeJoint>(o, a, nullptr);
  o->Render();
  ASSERT_TRUE(hinge->IsValid());
  EXPECT_EQ(dJointGetBody(hinge->joint, 0), a->GetODEBody());
  // ODE reports a null body for the side of a joint that is attached to the static world.
  EXPECT_EQ(dJointGetBody(hinge->joint, 1), nullptr);
}

// The first handle is queried again after the joint has been re-made, so re-making must detach and
// disable the old constraint while its memory stays readable. A count of 1 on the body shows that
// the old one no longer acts beside the new one.
TEST_F(JointTest, InitJointTwiceLeavesOneActingConstraint) {
  PhysicsObject* o = Layout();
  Body* a = AddBodyAt(o, Vector3D(0, 0, 0), "A");
  Body* b = AddBodyAt(o, Vector3D(100, 0, 0), "B");
  o->Render();
  auto* ball = AddJoint<BallSocketJoint>(o, a, b);
  o->Render();
  dJointID first = ball->joint;
  ASSERT_TRUE(first);
  PropertyMap map;
  ball->Expose(&map);
  // InitJoint is exposed as an action among the properties, so setting it with a null value runs
  // it.
  ASSERT_TRUE(map.FindMember("InitJoint")->SetValue(ball, nullptr));
  ASSERT_TRUE(ball->joint);
  EXPECT_NE(ball->joint, first);
  EXPECT_EQ(dBodyGetNumJoints(a->GetODEBody()), 1);
  EXPECT_FALSE(dJointIsEnabled(first));
  ball->Release();
  EXPECT_EQ(dBodyGetNumJoints(a->GetODEBody()), 0);
  // A body node that goes leaves no dangling reference.
  Body* lost = AddBodyAt(o, Vector3D(0, 50, 0), "Lost");
  auto* j = AddJoint<HingeJoint>(o, lost, nullptr, "J2");
  o->Render();
  // The body is listed twice, by its owning group and by the joint, and both entries must go
  // before the delete or one would point at freed memory.
  lost->parent->RemoveChild(lost);
  j->RemoveChild(lost);
  delete lost;
  EXPECT_EQ(j->GetBody1(), nullptr);
  // With neither body left, making the joint again must still succeed.
  j->InitJoint();
  EXPECT_TRUE(j->IsValid());
}

TEST_F(JointTest, ClusterGroupGoneJointsForgetHandles) {
  PhysicsObject* o = Layout();
  Body* a = AddBodyAt(o, Vector3D(0, 0, 0), "A");
  o->Render();
  auto* j = AddJoint<HingeJoint>(o, a, nullptr);
  o->Render();
  ASSERT_TRUE(j->IsValid());
  JointCluster* cluster = Joints(o);
  o->RemoveChild(cluster);
  // Emptying the list first keeps the joint out of the cluster's destruction, so the test can
  // still ask it about its handle afterwards.
  cluster->children.clear();
  delete cluster;
  EXPECT_FALSE(j->IsValid());
  // The joint is no longer reachable from the object, so the clean-up in TearDown would not find
  // it.
  Destroy(j);
}

TEST_F(JointTest, RenameJointsFromBodyNames) {
  PhysicsObject* o = Layout();
  Body* a = AddBodyAt(o, Vector3D(0, 0, 0), "A");
  Body* b = AddBodyAt(o, Vector3D(0, 0, 0), "B");
  auto* both = AddJoint<HingeJoint>(o, a, b, "x");
  auto* one = AddJoint<BallSocketJoint>(o, a, nullptr, "y");
  Body* longer = AddBodyAt(o, Vector3D(0, 0, 0), std::string(300, 'L').c_str());
  auto* named = AddJoint<HingeJoint>(o, longer, b, "z");
  Joints(o)->RenameJoints();
  EXPECT_EQ(both->name, "A.B");
  // The dot stays when the second body is missing, so a joint tied to the world reads "A." and not
  // "A".
  EXPECT_EQ(one->name, "A.");
  EXPECT_EQ(named->name, std::string(300, 'L') + ".B") << "no fixed-size buffer cuts it";
}

// Each member is numbered by its place in the class, so the expected list shows the shuffle
// directly: the stop ERP and CFM (3 and 4) come third and fourth in memory but last in the record.
TEST_F(JointTest, StopMotorRecordOrder) {
  StopMotorJoint j;
  j.loStop = 1;
  j.hiStop = 2;
  j.stopERP = 3;
  j.stopCFM = 4;
  j.motorVel = 5;
  j.motorFMax = 6;
  j.fudgeFactor = 7;
  j.bounce = 8;
  j.cfm = 9;
  EXPECT_EQ(ClassPayload(&j), Floats({1, 2, 5, 6, 7, 8, 9, 3, 4}));
}

TEST_F(JointTest, ParametersReachODEByName) {
  PhysicsObject* o = Layout();
  Body* a = AddBodyAt(o, Vector3D(0, 0, 0), "A");
  Body* b = AddBodyAt(o, Vector3D(0, 0, 100), "B");
  o->Render();
  auto* hinge = AddJoint<HingeJoint>(o, a, b, "H");
  auto* hinge2 = AddJoint<Hinge2Joint>(o, a, b, "H2");
  // values[i] and params[i] name the same parameter, and both follow the member order from loStop
  // on, because the copy below fills the nine members in one run. Reordering any of the three
  // breaks the match.
  const float values[9] = {-0.5f, 0.5f, 0.7f, 0.002f, 1.5f, 3.0f, 0.25f, 0.1f, 0.003f};
  const int params[9] = {dParamLoStop, dParamHiStop, dParamStopERP, dParamStopCFM, dParamVel,
                         dParamFMax,   dParamFudgeFactor, dParamBounce, dParamCFM};
  for (StopMotorJoint* j : {static_cast<StopMotorJoint*>(hinge), static_cast<StopMotorJoint*>(hinge2)})
    std::copy(values, values + 9, &j->loStop);
  hinge2->motorVel2 = 2;
  hinge2->fMax2 = 5;
  o->Render();
  ASSERT_TRUE(hinge->IsValid());
  ASSERT_TRUE(hinge2->IsValid());
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(dJointGetHingeParam(hinge->joint, params[i]), values[i], 1e-6);
    EXPECT_NEAR(dJointGetHinge2Param(hinge2->joint, params[i]), values[i], 1e-6);
  }
  EXPECT_NEAR(dJointGetHinge2Param(hinge2->joint, dParamVel2), 2.0, 1e-6);
  EXPECT_NEAR(dJointGetHinge2Param(hinge2->joint, dParamFMax2), 5.0, 1e-6);
  // The test sets neither suspension value, so 0.4 and 0.8 are what the joint hands to ODE by
  // itself.
  EXPECT_NEAR(dJointGetHinge2Param(hinge2->joint, dParamSuspensionERP), 0.4, 1e-6);
  EXPECT_NEAR(dJointGetHinge2Param(hinge2->joint, dParamSuspensionCFM), 0.8, 1e-6);
}

TEST_F(JointTest, HingePositionFromBodies) {
  PhysicsObject* o = Layout();
  Body* a = AddBodyAt(o, Vector3D(0, -10, 0), "A");
  Body* b = AddBodyAt(o, Vector3D(0, 10, 0), "B");
  auto* hinge = AddJoint<HingeJoint>(o, a, b);
  hinge->Render();  // outside a rendered cluster: looks the bodies up, makes nothing yet
  hinge->body1.Set(a);
  hinge->body2.Set(b);
  hinge->PositionFromBodies();
  // The anchor is relative to body 1: (0, 10, 0) from A at y = -10 is the world's origin, midway
  // between the bodies.
  EXPECT_NEAR(hinge->anchor.x, 0.0f, 1e-5);
  EXPECT_NEAR(hinge->anchor.y, 10.0f, 1e-5);
  EXPECT_NEAR(hinge->anchor.z, 0.0f, 1e-5);
  // The bodies lie apart along y and the axis must come out across that line, along z. Its sign is
  // left open, hence the fabs.
  EXPECT_NEAR(std::fabs(hinge->axis.z), 1.0f, 1e-5);
  EXPECT_NEAR(hinge->axis.x, 0.0f, 1e-5);
}

TEST_F(JointTest, SliderAxisComesFromTheAnchorTransform) {
  PhysicsObject* o = Layout();
  Body* a = AddBodyAt(o, Vector3D(0, 0, 0), "A");
  o->Render();
  auto* slider = AddJoint<SliderJoint>(o, a, nullptr);
  // This axis is there to be overwritten: making the joint replaces it, and afterwards both the
  // member and ODE hold z = 1.
  slider->axis = Vector3D(1, 0, 0);
  o->Render();
  ASSERT_TRUE(slider->IsValid());
  EXPECT_EQ(slider->axis.z, 1.0f);
  dVector3 axis;
  dJointGetSliderAxis(slider->joint, axis);
  EXPECT_NEAR(axis[2], 1.0, 1e-9);
}

TEST_F(JointTest, AMotorNeedsBothBodiesAndFixedKeepsPose) {
  PhysicsObject* o = Layout();
  Body* a = AddBodyAt(o, Vector3D(0, 0, 500), "A");
  Body* b = AddBodyAt(o, Vector3D(100, 0, 500), "B");
  o->Render();
  auto* lone = AddJoint<AMotorJoint>(o, a, nullptr, "M1");
  auto* pair = AddJoint<AMotorJoint>(o, a, b, "M2");
  auto* fixed = AddJoint<FixedJoint>(o, a, b, "F");
  auto* skeletal = AddJoint<SkeletalJoint>(o, a, b, "S");
  auto* contact = AddJoint<ContactJoint>(o, a, b, "C");
  o->Render();
  EXPECT_FALSE(lone->IsValid());
  EXPECT_TRUE(pair->IsValid());
  EXPECT_TRUE(fixed->IsValid());
  EXPECT_FALSE(skeletal->IsValid());
  EXPECT_TRUE(contact->IsValid()) << "made from a zeroed contact record, which holds nothing";
  // The motor is released before the frames run, and as the contact holds nothing, the fixed joint
  // is what keeps the distance. Both bodies fall freely, so the gap in x is measured and not a
  // position.
  pair->Release();
  Frames(o, 30);
  const float dx = b->GetNode()->LocalTM.getTranslation().x - a->GetNode()->LocalTM.getTranslation().x;
  EXPECT_NEAR(dx, 100.0f, 0.5f) << "a fixed joint keeps its bodies apart as they were";
}

TEST_F(JointTest, RecordsRoundTrip) {
  // Sizes are given as literal byte counts, because comparing the two payloads alone would miss a
  // field that both the writer and the reader leave out. The 36 in the sums below is the nine
  // floats of StopMotorJoint, and each vector adds 12.
  auto check = [](SNode& a, SNode& b, size_t payloadSize) {
    SCOPED_TRACE(a.GetClassName());
    EXPECT_EQ(ClassPayload(&a).size(), payloadSize);
    ASSERT_TRUE(RoundTrip(a, b));
    EXPECT_EQ(ClassPayload(&a), ClassPayload(&b));
  };
  BallSocketJoint ball, ball2;
  ball.anchor = Vector3D(1, 2, 3);
  check(ball, ball2, 12);
  SliderJoint slider, slider2;
  slider.axis = Vector3D(0, 1, 0);
  slider.cfm = 0.5f;
  check(slider, slider2, 36 + 12);
  HingeJoint hinge, hinge2;
  hinge.anchor = Vector3D(4, 5, 6);
  hinge.axis = Vector3D(0, 1, 0);
  check(hinge, hinge2, 36 + 24);
  const std::vector<unsigned char> hingeBytes = ClassPayload(&hinge);
  EXPECT_EQ(std::vector<unsigned char>(hingeBytes.begin() + 36, hingeBytes.begin() + 48), Floats({0, 1, 0}))
      << "axis before anchor";
  Hinge2Joint h2, h2b;
  h2.fMax2 = 5;
  h2.axis2 = Vector3D(0, 1, 0);
  check(h2, h2b, 36 + 16 + 36);
  UniversalJoint uni, uni2;
  uni.axis1 = Vector3D(1, 0, 0);
  check(uni, uni2, 36 + 36);
  AMotorJoint motor, motor2;
  motor.group3[8] = 0.75f;
  check(motor, motor2, 36 + 24 + 72);
  FixedJoint fixed, fixed2;
  check(fixed, fixed2, 0);
  JointCluster cluster, cluster2;
  cluster.maxSize = 3;
  check(cluster, cluster2, 4);
  EXPECT_EQ(cluster2.maxSize, 3);
}

TEST_F(JointTest, SkeletalJointStoresNothingAtAll) {
  SkeletalJoint j;
  MemOutStream out(64);
  j.Serialize(out);
  EXPECT_EQ(out.GetTotalBytesWritten(), 0);
  // An array needs at least one element, so the empty stream is made by passing length 0. Reading
  // it must succeed, since this class writes no bytes, not even those of its base.
  const unsigned char none[1] = {0};
  MemInStream in(none, 0);
  EXPECT_TRUE(j.Unserialize(in));
}

}  // namespace
