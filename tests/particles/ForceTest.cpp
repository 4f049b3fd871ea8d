// Force operators as they change the particles of one instance.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "OperatorTestSupport.h"
#include "math/Random.h"
#include "particles/OperatorSupport.h"
#include "particles/PForces.h"

using particle_test::InstanceFixture;

namespace {

// One row of the table below: make returns a new operator that the caller must own, and
// actsWithoutStep says whether a step of zero length may still change a particle.
struct NamedOperator {
  const char* name;
  std::function<POperator*()> make;
  bool actsWithoutStep;
};

}  // namespace

TEST(Forces, InTheFirstUpdateOnlyFollowAndTurbulenceAct) {
  const NamedOperator ops[] = {
      {"PForce", [] { return new PForce; }, false},         {"PWind", [] { return new PWind; }, false},
      {"PTorque", [] { return new PTorque; }, false},       {"PDrag", [] { return new PDrag; }, false},
      {"PVortex", [] { return new PVortex; }, false},       {"PAttract", [] { return new PAttract; }, false},
      {"PFluctuate", [] { return new PFluctuate; }, false}, {"PFollow", [] { return new PFollow; }, true},
      {"PTurbulence", [] { return new PTurbulence; }, true},
  };
  for (const NamedOperator& op : ops) {
    InstanceFixture f;
    // Age and PrevAge both become 0. The age has to be passed, because SetStep would otherwise put
    // the instance at age 1.
    f.SetStep(0.0f, 0.0f);
    // Inside the attractor's radius, above the vortex's floor, apart from each other, moving.
    Particle& a = f.Add(Vector3D(3.3f, 1.7f, 2.1f));
    a.Velocity = Vector3D(5, 6, 7);
    // Two particles are needed because PFollow acts only on one that has an older neighbour. The
    // reference a stays in use after this second Add.
    Particle& b = f.Add(Vector3D(-2.2f, 4.4f, 1.3f));
    b.Velocity = Vector3D(-1, 2, -3);
    const Vector3D va = a.Velocity, vb = b.Velocity, sa = a.Spin;
    std::unique_ptr<POperator> node(op.make());
    node->Process(f.I());
    const bool changed = !a.Velocity.isEqual(va, 1e-6f) || !b.Velocity.isEqual(vb, 1e-6f) || !a.Spin.isEqual(sa, 1e-6f);
    EXPECT_EQ(changed, op.actsWithoutStep) << op.name;
  }
}

TEST(Forces, ForceAndTorqueTurnWithTheEmitter) {
  InstanceFixture f;
  f.SetStep(0.5f);
  // Only the sense of the quarter turn is left open, so the velocity is checked by its size: 50
  // times the 0.5 s step gives 25.
  f.I().World.rotation(Vector3D(1, 0, 0), 3.14159265f / 2);
  Particle& p = f.Add();
  PForce force;
  force.Process(f.I());
  // (0, 0, -50) turned a quarter about x lies along y, times the step.
  EXPECT_NEAR(std::fabs(p.Velocity.y), 25.0f, 1e-3f);
  EXPECT_NEAR(p.Velocity.x, 0.0f, 1e-4f);
  EXPECT_NEAR(p.Velocity.z, 0.0f, 1e-4f);
  PTorque torque;
  // Spin gains 1 times 0.5 along y, with the sign opposite to the velocity's. The product is
  // therefore -12.5 whichever way the rotation turns.
  torque.Process(f.I());
  // (0, 0, 1) turns the other way along y than (0, 0, -50).
  EXPECT_NEAR(p.Spin.y * p.Velocity.y, -0.5f * 25.0f, 1e-3f);
  EXPECT_NEAR(p.Spin.z, 0.0f, 1e-5f);
}

TEST(Forces, DragCapsItsStepAndStopsWithoutReversing) {
  InstanceFixture f;
  PDrag drag;
  EXPECT_FLOAT_EQ(drag.GetLinear(), 0.000018f * 18.849556f);
  EXPECT_FLOAT_EQ(drag.GetQuadratic(), 0.001f * 0.62831856f);
  Particle& moving = f.Add();
  moving.Velocity = Vector3D(10, 0, 0);
  Particle& resting = f.Add();
  drag.ParticleRadius = 10.0f;
  f.SetStep(0.2f);
  drag.Process(f.I());
  // The linear term grows with the radius and the quadratic one with its square. Here F is about
  // 0.034 + 6.283 = 6.317, so the capped step leaves about 9.684, where the full 0.2 s would leave
  // about 8.737.
  const float v = 10.0f, F = drag.GetLinear() * 10 * v + drag.GetQuadratic() * 100 * v * v;
  EXPECT_NEAR(moving.Velocity.x, 10.0f - F * 0.05f, 1e-5f) << "the 0.2 s step counts as 0.05";
  // A particle at rest has no direction to brake along. A NaN from dividing by its zero speed
  // would fail this comparison.
  EXPECT_EQ(resting.Velocity.norm(), 0.0f);
  // A loss beyond the speed stops the particle exactly.
  drag.SetToWater();
  drag.ParticleRadius = 1000.0f;
  drag.Process(f.I());
  EXPECT_NEAR(moving.Velocity.norm(), 0.0f, 1e-5f);
}

TEST(Forces, VortexTurnsAboveItsFloorOnly) {
  struct Case {
    Vector3D at;
    Vector3D gain;
  } cases[] = {
      {{3, 0, 1}, {0, -3, 0}},
      {{3, 0, 0.05f}, {0, 0, 0}},
      {{0.05f, 0.05f, 1}, {0, 0, 0}},
  };
  // The first case gains speed 3 at distance 3, at right angles to the radius. The second lies too
  // low and the third too near the axis, though high enough.
  for (const Case& c : cases) {
    InstanceFixture f;
    f.SetStep(1.0f);
    Particle& p = f.Add(c.at);
    PVortex v;
    v.Intensity = 1.0f;
    v.CenterAttraction = 0.0f;
    v.Process(f.I());
    EXPECT_TRUE(p.Velocity.isEqual(c.gain, 1e-5f)) << c.at.z;
  }
}

TEST(Forces, AttractFallsOffLinearlyInsideItsRadius) {
  struct Case {
    Vector3D at;
    float gainTowards;
  } cases[] = {{{10, 0, 0}, 0.5f}, {{25, 0, 0}, 0.0f}, {{0, 0, 0}, 0.0f}};
  for (const Case& c : cases) {
    InstanceFixture f;
    f.SetStep(1.0f);
    Particle& p = f.Add(c.at);
    PAttract a;
    a.Process(f.I());
    // The sign is flipped so that a pull towards the centre counts as positive. Distance 10 gives
    // half a unit, 25 is out of reach, and at the centre itself there is no direction to pull in.
    EXPECT_NEAR(-p.Velocity.x, c.gainTowards, 1e-5f) << c.at.x;
  }
  // World-space emitters carry the centre with their position (no rotation).
  InstanceFixture f;
  f.SetStep(1.0f);
  // The particle is again 10 from the centre, so the gain is 0.5 as before. Had the centre stayed
  // at the origin, the distance of 110 would give none.
  f.I().World.setTranslation(Vector3D(100, 0, 0));
  Particle& p = f.Add(Vector3D(110, 0, 0));
  PAttract a;
  a.Process(f.I());
  EXPECT_NEAR(p.Velocity.x, -0.5f, 1e-5f);
}

TEST(Forces, CoastBreakSlowsOverLandOnlyWithATerrain) {
  InstanceFixture f;
  f.SetStep(0.1f);
  Particle& p = f.Add(Vector3D(0, 0, 0));
  p.Velocity = Vector3D(10, 0, 0);
  PCoastBreak c;
  c.Process(f.I());
  EXPECT_EQ(p.Velocity.x, 10.0f) << "no terrain: nothing";
  particle_test::SlopedGround ground(60.0f, 0.0f);
  // Declared after its terrain, so it is destroyed first and ActiveTerrain never points to a dead
  // object. The same order holds for the sea below.
  particle_test::TerrainInstalled installed(&ground);
  c.Process(f.I());
  EXPECT_FLOAT_EQ(p.Velocity.x, 1.0f);
  EXPECT_EQ(p.Frame, 1);
  // The factor applies once per call: 10 becomes 1, then 0.1. Ground at 60 slows the particle and
  // ground at 40 does not, so the default water level lies between them.
  c.Process(f.I());
  EXPECT_FLOAT_EQ(p.Velocity.x, 0.1f);
  particle_test::SlopedGround sea(40.0f, 0.0f);
  particle_test::TerrainInstalled low(&sea);
  c.Process(f.I());
  EXPECT_FLOAT_EQ(p.Velocity.x, 0.1f);
}

TEST(Forces, FollowPullsTowardsTheOlderNeighbour) {
  InstanceFixture f;
  Particle& older = f.Add(Vector3D(0, 0, 0));
  Particle& newer = f.Add(Vector3D(0, 3, 4));
  PFollow follow;
  follow.Process(f.I());
  // The way to the older particle is (0, -3, -4), of length 5, and the velocity gained points
  // along it with length 10. No step is set, since PFollow acts without one.
  EXPECT_TRUE(newer.Velocity.isEqual(Vector3D(0, -6, -8), 1e-5f));
  EXPECT_EQ(older.Velocity.norm(), 0.0f) << "the oldest has no older neighbour";
}

