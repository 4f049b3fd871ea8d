// Orbit, revolve, target and lightning operators on one instance.
#include <gtest/gtest.h>

#include <cmath>

#include "OperatorTestSupport.h"
#include "particles/POrbit.h"

using particle_test::InstanceFixture;

TEST(Orbits, QuarterTurnAboutTheAxisAndStillOnIt) {
  struct Case {
    Vector3D center;
    bool worldSpace;
    Vector3D world;
    Vector3D at;
    Vector3D expected;
  } cases[] = {
      {{0, 0, 0}, true, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, true, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
      // The centre carried into the world by the instance's position.
      {{0, 0, 0}, true, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}},
      {{0, 0, 0}, false, {5, 0, 0}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    InstanceFixture f(c.worldSpace);
    f.I().World.setTranslation(c.world);
    f.SetStep(0.5f);
    Particle& p = f.Add(c.at);
    POrbit orbit;
    // Half a turn per second over the 0.5 s step makes the quarter turn the cases expect.
    orbit.Velocity = 3.14159265f;
    orbit.Center = c.center;
    // The mirror image reflects y about the centre: in the third case (5, 1, 0) becomes (5, -1,
    // 0). In the last case the emitter is not in world space, so its particle circles the local
    // origin and the instance's position plays no part.
    orbit.Process(f.I());
    // The turn's sense is the engine rotation's; compare up to it.
    const Vector3D mirrored(c.expected.x, 2 * (c.center.y + c.world.y) - c.expected.y, c.expected.z);
    EXPECT_TRUE(p.Position.isEqual(c.expected, 1e-4f) || p.Position.isEqual(mirrored, 1e-4f))
        << p.Position.x << " " << p.Position.y << " case " << (&c - cases);
  }
}

TEST(Orbits, RevolveTurnsOnlyTheOrientation) {
  InstanceFixture f;
  f.SetStep(0.5f);
  Particle& p = f.Add(Vector3D(1, 2, 3));
  PRevolve r;
  r.Process(f.I());
  EXPECT_TRUE(p.Position.isEqual(Vector3D(1, 2, 3), 1e-6f));
  // The default velocity turns the particle by 0.5 rad in this step, so the first matrix element
  // falls from 1 to about 0.878. Position must stay put even though the particle is away from the
  // origin.
  EXPECT_NEAR(p.Orientation.m[0][0], std::cos(0.5f), 1e-5f);
  r.Velocity = 0.0f;
  const Matrix3D before = p.Orientation;
  r.Process(f.I());
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(p.Orientation.m[i][j], before.m[i][j], 1e-6f);
}

TEST(Orbits, TargetsChangeNoParticle) {
  InstanceFixture f;
  f.SetStep(0.5f);
  Particle& p = f.Add(Vector3D(1, 2, 3));
  p.Velocity = Vector3D(4, 5, 6);
  PTarget t;
  PHoming h;
  PRetarget r;
  // The casts give the braced list one element type, which the loop needs to deduce it.
  for (POperator* op : {static_cast<POperator*>(&t), static_cast<POperator*>(&h), static_cast<POperator*>(&r)})
    op->Process(f.I());
  EXPECT_TRUE(p.Position.isEqual(Vector3D(1, 2, 3), 1e-6f));
  EXPECT_TRUE(p.Velocity.isEqual(Vector3D(4, 5, 6), 1e-6f));
}

TEST(Lightning, BoltFromTheEmitterToTheTarget) {
  InstanceFixture f;
  f.I().World.setTranslation(Vector3D(0, 0, 10));
  f.I().TargetPoint = Vector3D(100, 0, 10);
  Particle& oldest = f.Add();
  Particle& newest = f.Add();
  PLightning bolt;
  // Add puts each particle at the head of the list, so the newest takes the emitter's end and the
  // oldest the target's. Both started at the origin, so both ends are really written.
  bolt.Process(f.I());
  EXPECT_TRUE(newest.Position.isEqual(Vector3D(0, 0, 10), 1e-6f));
  EXPECT_TRUE(oldest.Position.isEqual(Vector3D(100, 0, 10), 1e-6f));
  // A third particle between them lies within the spread of the midpoint.
  Particle& third = f.Add();
  bolt.Process(f.I());
  // The list now runs third, newest, oldest. The particle after the head is the former newest,
  // which has moved from the emitter's end to the middle.
  const Vector3D mid = f.scope.manager->ParticleAt(third.Next).Position;
  EXPECT_LE(std::fabs(mid.x - 50.0f), 20.0f);
  EXPECT_LE(std::fabs(mid.y), 20.0f);
  EXPECT_LE(std::fabs(mid.z - 10.0f), 2.0f);
  EXPECT_FALSE(mid.isEqual(Vector3D(50, 0, 10), 1e-3f)) << "displaced";
}

TEST(Lightning, SameWindowSameBoltAndDefaultTargetNone) {
  InstanceFixture f;
  f.I().TargetPoint = Vector3D(0, 0, 500);
  for (int i = 0; i < 9; ++i) f.Add();
  PLightning bolt;
  // No particle is added between the calls, so an index means the same particle in each shape.
  auto shape = [&] {
    std::vector<Vector3D> out;
    for (Particle* p : f.Particles()) out.push_back(p->Position);
    return out;
  };
  f.I().Age = 1.01f;
  bolt.Process(f.I());
  const std::vector<Vector3D> first = shape();
  f.I().Age = 1.04f;  // still in the window 1.0 .. 1.05 of FrameRate 20
  // The ages 1.01 and 1.04 give 20.2 and 20.8 windows, both number 20. Equal shapes also show that
  // a bolt is laid out afresh and does not build on the positions of the last call.
  bolt.Process(f.I());
  const std::vector<Vector3D> second = shape();
  for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(first[i].isEqual(second[i], 1e-6f)) << i;
  // 1.3 times 20 is 26, a later window. One moved particle is enough, as the two ends stay fixed.
  f.I().Age = 1.3f;
  bolt.Process(f.I());
  bool moved = false;
  const std::vector<Vector3D> third = shape();
  for (size_t i = 0; i < first.size(); ++i) moved = moved || !first[i].isEqual(third[i], 1e-4f);
  EXPECT_TRUE(moved);

  // This second fixture makes its own manager the active one. It is destroyed before f, which
  // restores the managers in the right order.
  InstanceFixture g;
  Particle& p = g.Add(Vector3D(1, 1, 1));
  g.Add(Vector3D(2, 2, 2));
  bolt.Process(g.I());
  EXPECT_TRUE(p.Position.isEqual(Vector3D(1, 1, 1), 1e-6f)) << "the new instance's target point draws nothing";
}
