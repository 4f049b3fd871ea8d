// Whole scenes under a fixed-step system: things fall and rest, pendulums keep their anchors, hinges and
// sliders move only as their axes allow, stops hold against motors, and a run repeats bit for bit.
#include <ode/ode.h>

#include <cstring>

#include "PhysicsTestSupport.h"

using namespace physics_test;

namespace {

class SceneTest : public PhysicsTest {
 protected:
  // A body with a shape of class G under the standard layout, over the plane z = 0.
  template <class G>
  Body* Dropped(PhysicsObject* o, const Vector3D& from) {
    auto* plane = Add<CollidePlane>(Collidable(o), "Ground");
    (void)plane;
    Body* b = AddBodyAt(o, from, "Falling");
    Add<G>(Collidable(o), "Shape")->SetBody(b);
    return b;
  }
  static float Speed(Body* b) {
    const dReal* v = dBodyGetLinearVel(b->GetODEBody());
    return float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) / GetWorldScale());
  }
  template <class J>
  J* Tie(PhysicsObject* o, Body* b) {
    auto* j = Add<J>(Joints(o), "Tie");
    LinkTo(j, b);
    return j;
  }
};

TEST_F(SceneTest, DroppedShapesComeToRestOnTheGround) {
  struct Case {
    const char* what;
    bool box;
    float rest;
  } cases[] = {{"a 100-unit box", true, 50.0f}, {"a radius-100 sphere", false, 100.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhysicsObject* o = Layout();
    Body* b = c.box ? Dropped<CollideBox>(o, Vector3D(0, 0, 500)) : Dropped<CollideSphere>(o, Vector3D(0, 0, 500));
    Frames(o, 600);
    const Matrix4D& m = b->GetNode()->LocalTM;
    EXPECT_NEAR(m.getTranslation().z, c.rest, 2.0f);
    EXPECT_LT(Speed(b), 1.0f);
    if (c.box) EXPECT_GT(m.GetZRow().z, 0.999f) << "upright";
  }
}

TEST_F(SceneTest, PendulumKeepsItsAnchor) {
  PhysicsObject* o = Layout();
  Body* b = AddBodyAt(o, Vector3D(100, 0, 0), "Bob");
  auto* ball = Tie<BallSocketJoint>(o, b);
  ball->anchor = Vector3D(-100, 0, 0);  // the world origin in the bob's frame
  float lowest = 0;
  for (int frame = 0; frame < 500; ++frame) {
    Frames(o, 1);
    ASSERT_TRUE(ball->IsValid());
    dVector3 a1, a2;
    dJointGetBallAnchor(ball->joint, a1);
    dJointGetBallAnchor2(ball->joint, a2);
    const double gap = std::sqrt((a1[0] - a2[0]) * (a1[0] - a2[0]) + (a1[1] - a2[1]) * (a1[1] - a2[1]) +
                                 (a1[2] - a2[2]) * (a1[2] - a2[2])) / GetWorldScale();
    ASSERT_LT(gap, 0.5) << "frame " << frame;
    lowest = std::min(lowest, b->GetNode()->LocalTM.getTranslation().z);
  }
  EXPECT_LT(lowest, -90.0f) << "it swings";
}

TEST_F(SceneTest, HingeAndSliderMoveOnlyAsTheirAxesAllow) {
  PhysicsObject* o = Layout();
  Body* swinging = AddBodyAt(o, Vector3D(100, 0, 0), "Swing");
  auto* hinge = Tie<HingeJoint>(o, swinging);
  hinge->anchor = Vector3D(-100, 0, 0);
  hinge->axis = Vector3D(0, 1, 0);
  Body* sliding = AddBodyAt(o, Vector3D(0, 300, 0), "Slide");
  auto* slider = Tie<SliderJoint>(o, sliding);  // no anchor transform: slides along Z
  // Free to move: no stops, and no motor holding still (its default force would hold against gravity).
  for (StopMotorJoint* j : {static_cast<StopMotorJoint*>(hinge), static_cast<StopMotorJoint*>(slider)}) {
    j->loStop = -dInfinity;
    j->hiStop = dInfinity;
    j->motorFMax = 0;
  }
  Frames(o, 1);
  dBodySetLinearVel(sliding->GetODEBody(), 0.5, 0.5, 0);
  dBodySetAngularVel(swinging->GetODEBody(), 0.3, 0, 0.3);
  float lowest = 0;
  for (int frame = 0; frame < 200; ++frame) {
    Frames(o, 1);
    const Vector3D s = swinging->GetNode()->LocalTM.getTranslation();
    ASSERT_NEAR(s.y, 0.0f, 0.5f);
    ASSERT_NEAR(std::sqrt(s.x * s.x + s.z * s.z), 100.0f, 0.5f);
    lowest = std::min(lowest, s.z);
  }
  EXPECT_LT(lowest, -90.0f);
  const dReal* w = dBodyGetAngularVel(swinging->GetODEBody());
  EXPECT_NEAR(w[0], 0.0, 1e-3);
  EXPECT_NEAR(w[2], 0.0, 1e-3);
  const Vector3D p = sliding->GetNode()->LocalTM.getTranslation();
  EXPECT_NEAR(p.x, 0.0f, 0.5f);
  EXPECT_NEAR(p.y, 300.0f, 0.5f);
  EXPECT_LT(p.z, -10.0f);
}

TEST_F(SceneTest, StopsHoldAgainstAMotor) {
  PhysicsObject* o = Layout();
  Body* b = AddBodyAt(o, Vector3D(0, 0, 0), "Rotor");
  auto* hinge = Tie<HingeJoint>(o, b);
  hinge->axis = Vector3D(0, 0, 1);
  hinge->loStop = -0.5f;
  hinge->hiStop = 0.5f;
  hinge->motorVel = 5.0f;
  hinge->motorFMax = 10.0f;
  float highest = 0;
  for (int frame = 0; frame < 200; ++frame) {
    Frames(o, 1);
    highest = std::max(highest, float(dJointGetHingeAngle(hinge->joint)));
  }
  EXPECT_GT(highest, 0.4f) << "the motor turns it";
  EXPECT_LT(highest, 0.6f) << "the stop holds";
}

TEST_F(SceneTest, TwoRunsAreBitIdentical) {
  auto run = [this] {
    system_.lastTick = 0;
    PhysicsObject* o = Layout();
    Body* a = Dropped<CollideBox>(o, Vector3D(0, 0, 300));
    Body* b = AddBodyAt(o, Vector3D(30, 10, 450), "Second");
    Add<CollideBox>(Collidable(o), "Shape2")->SetBody(b);
    Frames(o, 150);
    Matrix4D result[2] = {a->GetNode()->LocalTM, b->GetNode()->LocalTM};
    std::vector<unsigned char> bytes(sizeof result);
    std::memcpy(bytes.data(), result, sizeof result);
    return bytes;
  };
  const std::vector<unsigned char> first = run();
  const std::vector<unsigned char> second = run();
  EXPECT_EQ(first, second);
}

}  // namespace

namespace {

// From a damaged file: a body offset whose rotation rows hold text read as floats carries the hinge anchor
// (kept in the body's frame) far out. The anchor is refused, and a body the solver throws out of bounds is
// stopped before ODE collides or integrates it: nothing aborts, every pose stays finite.
TEST_F(SceneTest, DamagedOffsetNeitherAbortsNorLeavesNonFinitePoses) {
  PhysicsObject* o = Layout();
  Add<CollidePlane>(Collidable(o), "Ground");
  Body* a = AddBodyAt(o, Vector3D(0, 0, 300), "A");
  Body* b = AddBodyAt(o, Vector3D(0, 0, 300), "B");
  const float text[8] = {2.1e21f, 4.6e-10f, 7.3e28f, 1.9e-19f, 3.0e33f, 6.2e-31f, 1.1e24f, 8.8e-17f};
  std::memcpy(&a->offset.m[0][0], text, 3 * sizeof(float));
  std::memcpy(&a->offset.m[1][0], text + 3, 3 * sizeof(float));
  auto* shape = Add<CollideBox>(Add<CollideSimpleSpace>(Collidable(o), "Inner"), "B");
  shape->SetBody(b);
  auto* hinge = Tie<HingeJoint>(o, a);
  LinkTo(hinge, b);
  hinge->anchor = Vector3D(75, 0, 0);
  Frames(o, 30);
  for (Body* body : {a, b}) {
    const Matrix4D& m = body->GetNode()->LocalTM;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(m.m[r][c])) << body->name;
    if (body->IsValid()) {
      const dReal* p = dBodyGetPosition(body->GetODEBody());
      EXPECT_LE(std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]), 3e6);
    }
  }
}

}  // namespace

namespace {

// From a damaged file: a denormal body mass (2e-44) would make the solver's accelerations overflow; masses
// and inertias outside their bounds are refused and the body keeps a sound distribution.
TEST_F(SceneTest, DenormalMassIsRefusedAndTheSceneSteps) {
  struct Case {
    const char* what;
    float mass;
    float inertia;
  } cases[] = {{"denormal mass", 2.1e-44f, 1.0f}, {"huge mass", 1e20f, 1.0f}, {"denormal inertia", 1.0f, 1e-40f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhysicsObject* o = Layout();
    Add<CollidePlane>(Collidable(o), "Ground");
    Body* b = AddBodyAt(o, Vector3D(0, 0, 300), "B", c.mass);
    b->inertia = Matrix3D::identity;
    b->inertia.m[0][0] = c.inertia;
    Add<CollideBox>(Collidable(o), "B")->SetBody(b);
    auto* hinge = Tie<HingeJoint>(o, b);
    hinge->anchor = Vector3D(75, 0, 0);
    Frames(o, 20);
    dMass m;
    dBodyGetMass(b->GetODEBody(), &m);
    EXPECT_GE(m.mass, 1e-6);
    EXPECT_LE(m.mass, 1e9);
    EXPECT_TRUE(std::isfinite(dBodyGetPosition(b->GetODEBody())[2]));
  }
}

}  // namespace
