// The physics object's layout and reset, and rigid bodies: creation from the driven node, units, write-back
// with offset and scale, the rotation members, and the body record.
#include <ode/ode.h>

#include <fstream>
#include <iterator>

#include "PhysicsTestSupport.h"
#include "engine_base/kLog.h"
#include "platform/win/Path.h"

using namespace physics_test;

namespace {

using BodyTest = PhysicsTest;

// Init drops what the object held before, here an extra group and a body, and ends with the three
// children in a fixed order: bodies, joints, collision space.
TEST_F(BodyTest, InitLeavesOnlyTheThreeGroups) {
  PhysicsObject* o = Layout();
  Add<Group>(o, "Former");
  AddBodyAt(o, Vector3D(0, 0, 0), "Box");
  o->Init();
  ASSERT_EQ(o->children.size(), 3u);
  EXPECT_EQ(o->children[0]->name, "Bodies");
  EXPECT_STREQ(o->children[0]->GetClassName(), "Group");
  EXPECT_STREQ(o->children[1]->GetClassName(), "JointCluster");
  EXPECT_EQ(o->children[1]->name, "Joints");
  EXPECT_STREQ(o->children[2]->GetClassName(), "CollideHashSpace");
  EXPECT_EQ(o->children[2]->name, "Collidable");
}

// One ODE unit is 100 scene units: x = 100 becomes 1.0 on the way in, and 1.5 and -2 come back as
// 150 and -200.
TEST_F(BodyTest, PositionGoesToODEScaledAndComesBackDivided) {
  PhysicsObject* o = Layout();
  Body* body = AddBodyAt(o, Vector3D(100, 0, 0), "Box");
  o->Render();
  ASSERT_TRUE(body->IsValid());
  const dReal* p = dBodyGetPosition(body->GetODEBody());
  EXPECT_NEAR(p[0], 1.0, 1e-6);
  EXPECT_NEAR(p[2], 0.0, 1e-6);
  // Moves the body behind the node's back; the next Render has to carry the new position over to
  // the node.
  dBodySetPosition(body->GetODEBody(), 1.5, 0, -2);
  o->Render();
  const Vector3D t = body->GetNode()->LocalTM.getTranslation();
  EXPECT_NEAR(t.x, 150.0f, 1e-3);
  EXPECT_NEAR(t.z, -200.0f, 1e-3);
}

// A body finds its node in one step and makes its ODE body in another. Placed under a transform it
// needs two renders, one for each step; with its node already known, as AddBodyAt leaves it, a
// single render is enough.
TEST_F(BodyTest, MadeOnSecondRenderUnderParentFirstAfterRename) {
  PhysicsObject* o = Layout();
  TransformNode* t = AddTransform(o, Vector3D(0, 0, 10), "Holder");
  auto* underParent = Add<Body>(t, "Child");
  // Renders the body by itself, not through the physics object, so that each of the two steps can
  // be seen separately.
  underParent->Render();
  EXPECT_FALSE(underParent->IsValid()) << "the first render finds the node";
  EXPECT_EQ(underParent->GetNode(), t);
  underParent->Render();
  EXPECT_TRUE(underParent->IsValid());

  Body* renamed = AddBodyAt(o, Vector3D(0, 0, 0), "Named");
  EXPECT_EQ(renamed->name, "Named");
  renamed->Render();
  EXPECT_TRUE(renamed->IsValid());

  // "Rename" without a linked child clears the node and keeps the name.
  auto* lone = Add<Body>(Bodies(o), "Lone");
  lone->Rename();
  EXPECT_EQ(lone->GetNode(), nullptr);
  EXPECT_EQ(lone->name, "Lone");
}

TEST_F(BodyTest, WriteBackKeepsNodeScaleAndOffset) {
  PhysicsObject* o = Layout();
  TransformNode* t = AddTransform(nullptr, Vector3D(0, 0, 0), "Scaled", Vector3D(2, 1, 3));
  auto* body = Add<Body>(Bodies(o), "B");
  // Linking has to come before Rename, because Rename takes the body's node from its linked child.
  // The transform is linked to the physics object as well.
  body->LinkChild(t);
  o->LinkChild(t);
  body->Rename();
  PropertyMap map;
  body->Expose(&map);
  // DX is measured in the node's own space: 10 times the X scale of 2 is 20 scene units, or 0.2 in
  // ODE.
  ASSERT_TRUE(map.FindMember("DX")->FromString(body, "10"));
  o->Render();
  const dReal* p = dBodyGetPosition(body->GetODEBody());
  EXPECT_NEAR(p[0], 0.2, 1e-6) << "the offset is taken along the node's scaled X axis";
  dBodySetPosition(body->GetODEBody(), 1.0, 0.5, 0.0);
  o->Render();
  const Matrix4D& m = t->LocalTM;
  // An ODE pose holds only rotation and position, so the write-back must put the node's scale into
  // the matrix again. The row lengths show it: 2 for X and 3 for Z.
  EXPECT_NEAR(m.GetXRow().norm(), 2.0f, 1e-4);
  EXPECT_NEAR(m.GetZRow().norm(), 3.0f, 1e-4);
  // The body sits at the offset from the node: node = body position minus the offset in node space.
  EXPECT_NEAR(m.getTranslation().x, 100.0f - 20.0f, 1e-3);
  EXPECT_NEAR(m.getTranslation().y, 50.0f, 1e-3);
}

// Angles are held to the range -180 to 180, so 270 becomes 180 and -400 becomes -180. The body has
// no physics object here; the members work on its offset matrix alone.
TEST_F(BodyTest, RotationMembersClampAndKeepScale) {
  struct Case {
    const char* member;
    const char* value;
    int axis;
    float want;
  } cases[] = {{"RotX", "270", 0, 180.0f}, {"RotY", "45", 1, 45.0f}, {"RotZ", "-400", 2, -180.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    Body body;
    PropertyMap map;
    body.Expose(&map);
    ASSERT_TRUE(map.FindMember(c.member)->FromString(&body, c.value));
    // Absolute values are compared because 180 and -180 degrees are the same rotation, and the
    // sign read back from a matrix may be either one.
    EXPECT_NEAR(std::fabs(body.GetRot(c.axis)), std::fabs(c.want), 1e-3);
    // The per-axis scale of the offset survives a rotation.
    Body scaled;
    scaled.offset.m[0][0] = 2.0f;
    scaled.SetRot(c.axis, 30.0f);
    // Only the X row was stretched, so its length must still be 2 and the Y row's still 1,
    // whichever axis was turned.
    EXPECT_NEAR(scaled.offset.GetXRow().norm(), 2.0f, 1e-4);
    EXPECT_NEAR(scaled.offset.GetYRow().norm(), 1.0f, 1e-4);
  }
}

TEST_F(BodyTest, BadMassIsRefusedAndEnabledNeedsTheBody) {
  PhysicsObject* o = Layout();
  Body* body = AddBodyAt(o, Vector3D(0, 0, 0), "B", 3.0f);
  PropertyMap map;
  body->Expose(&map);
  char text[16];
  // Before the first render there is no ODE body, so the member reads "false". Setting it to
  // "true" is still accepted and does no harm.
  ASSERT_TRUE(map.FindMember("Enabled")->ToString(body, text, sizeof text));
  EXPECT_STREQ(text, "false");
  EXPECT_TRUE(map.FindMember("Enabled")->FromString(body, "true"));
  o->Render();
  dMass m;
  dBodyGetMass(body->GetODEBody(), &m);
  EXPECT_NEAR(m.mass, 3.0, 1e-9);
  for (const char* bad : {"0", "-1", "nan", "inf"}) {
    SCOPED_TRACE(bad);
    // FromString reports success even for these values. The refusal shows only in the mass that
    // ODE goes on using, which stays at 3.
    ASSERT_TRUE(map.FindMember("Mass")->FromString(body, bad));
    dBodyGetMass(body->GetODEBody(), &m);
    EXPECT_NEAR(m.mass, 3.0, 1e-9) << "the previous distribution stays";
  }
  ASSERT_TRUE(map.FindMember("Enabled")->FromString(body, "false"));
  EXPECT_FALSE(body->IsEnabled());
}

TEST_F(BodyTest, ResetAfterFallRestoresStoredPoseWithZeroVelocity) {
  PhysicsObject* o = Layout();
  Body* body = AddBodyAt(o, Vector3D(0, 0, 500), "Box");
  Frames(o, 40);
  ASSERT_LT(body->GetNode()->LocalTM.getTranslation().z, 490.0f);
  // Reset removes the ODE body and puts the node back at its stored height at once; the body
  // itself is made anew by the next Render.
  o->Reset();
  EXPECT_FALSE(body->IsValid());
  EXPECT_NEAR(body->GetNode()->LocalTM.getTranslation().z, 500.0f, 1e-3);
  o->Render();
  ASSERT_TRUE(body->IsValid());
  const dReal* v = dBodyGetLinearVel(body->GetODEBody());
  // Compared exactly: neither the speed of the earlier fall nor a first step of gravity may be on
  // the body after the render that remakes it. Its height is 500 / 100 = 5.
  EXPECT_EQ(v[2], 0.0);
  EXPECT_NEAR(dBodyGetPosition(body->GetODEBody())[2], 5.0, 1e-6);
}

TEST_F(BodyTest, RecordRoundTripAndDamagedRecord) {
  Body a;
  a.mass = 2.5f;
  a.linearVel = Vector3D(1, 2, 3);
  a.angularVel = Vector3D(4, 5, 6);
  a.inertia.m[0][1] = 0.5f;
  a.offset.setTranslation(Vector3D(7, 8, 9));
  a.nodeName = "Hull";
  const std::vector<unsigned char> payload = ClassPayload(&a);
  // In total 120 bytes: the mass, two velocity vectors of 12, the 3 x 3 inertia of 36, the offset
  // as 4 rows of 3 floats, and 8 for the node name "Hull".
  ASSERT_EQ(payload.size(), 4u + 12 + 12 + 36 + 48 + 4 + 4);
  EXPECT_EQ(std::vector<unsigned char>(payload.begin(), payload.begin() + 4), Floats({2.5f}));
  Body b;
  ASSERT_TRUE(RoundTrip(a, b));
  EXPECT_EQ(b.mass, 2.5f);
  EXPECT_EQ(b.angularVel.z, 6.0f);
  EXPECT_EQ(b.inertia.m[0][1], 0.5f);
  EXPECT_EQ(b.offset.getTranslation().y, 8.0f);
  EXPECT_EQ(b.nodeName, "Hull");

  // A record cut after the mass reads what it holds.
  SNode* group = Root<Group>("G");
  auto* body = Add<Body>(group, "B");
  body->mass = 4.0f;
  std::vector<unsigned char> bytes = WriteStream(group);
  // Start of the body's record in the stream, 27 bytes in. The sum holds only for one-letter names
  // such as "G" and "B"; a longer name shifts everything after it.
  const size_t groupRecord = 8 + 4 + 1 + 2 + 4 + 4 + 4;
  const size_t cut = groupRecord + 8 + 4 + 1 + 2 + 4 + 4 + 4;
  // The stored size leaves out the 8 bytes of the record header: 54 - 27 - 8 = 19.
  uint32_t shortSize = uint32_t(cut - groupRecord - 8);
  // The size field sits 4 bytes into the record. It is patched to match the cut, so the record is
  // consistent but short and does not claim bytes beyond the end of the stream.
  std::memcpy(&bytes[groupRecord + 4], &shortSize, 4);
  bytes.resize(cut);
  SNode* back = ReadStream(bytes);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->children.size(), 1u);
  auto* read = dynamic_cast<Body*>(back->children[0]);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->mass, 4.0f);
  // The name lies behind the cut, so it stays empty while the mass in front of it is read.
  EXPECT_EQ(read->nodeName, "");
  Destroy(back);
}

TEST_F(BodyTest, ShowFlagsReachNestedParts) {
  PhysicsObject* o = Layout();
  // The body hangs one level below the bodies group, so the flag has to travel down the whole
  // subtree and not just to direct children.
  SNode* nested = Add<Group>(Bodies(o), "Nested");
  auto* body = Add<Body>(nested, "Deep");
  auto* joint = Add<HingeJoint>(Joints(o), "J");
  auto* geom = Add<CollideSphere>(Collidable(o), "S");
  PropertyMap map;
  o->Expose(&map);
  for (const char* name : {"ShowBodies", "ShowJoints", "ShowGeoms"}) ASSERT_TRUE(map.FindMember(name)->FromString(o, "true"));
  EXPECT_TRUE(body->GetFlag(NODE_DRAW_GIZMO));
  EXPECT_TRUE(joint->GetFlag(NODE_DRAW_GIZMO));
  EXPECT_TRUE(geom->GetFlag(NODE_DRAW_GIZMO));
  ASSERT_TRUE(map.FindMember("ShowJoints")->FromString(o, "false"));
  EXPECT_FALSE(joint->GetFlag(NODE_DRAW_GIZMO));
  // Switching the joints off must leave the other two switches as they were.
  EXPECT_TRUE(o->showBodies);
}

}  // namespace

namespace {

// ODE's own reports reach the engine log (a mass distribution ODE refuses is reported by ODE, then by us).
TEST_F(BodyTest, ODEReportsGoToTheEngineLog) {
  PhysicsObject* o = Layout();
  Body* body = AddBodyAt(o, Vector3D(0, 0, 0), "Skewed");
  body->inertia.m[0][1] = body->inertia.m[1][0] = 5.0f;  // symmetric, but not positive definite
  o->Render();
  // A refused mass distribution does not prevent the body from being made.
  ASSERT_TRUE(body->IsValid());
  // The log is read while the program is still running, so both messages must have reached the
  // file by the time Render returns.
  std::ifstream in(platform::ResolvePath(Logger::GetPath()));
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("ODE message"), std::string::npos);
  EXPECT_NE(log.find("Physics: Body \"Skewed\" refused"), std::string::npos);
}

}  // namespace
