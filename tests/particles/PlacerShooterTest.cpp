// Placers and shooters as they start the newborn particles of one instance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "OperatorTestSupport.h"
#include "engine/IMediaManager.h"
#include "math/Random.h"
#include "particles/PPlacers.h"
#include "particles/PShooters.h"
#include "scene/Geometry.h"
#include "scene/Model.h"

using particle_test::InstanceFixture;

namespace {

constexpr float kPi = 3.14159265f;

// Newborn particles at the origin, then the operator once.
template <class Op>
std::vector<Particle*> Newborns(InstanceFixture& f, Op& op, int n) {
  // The returned list is whatever the fixture holds after the run, so callers pass a fixture
  // without particles; otherwise older ones would be processed and checked again.
  for (int i = 0; i < n; ++i) f.Add();
  op.Process(f.I());
  return f.Particles();
}

}  // namespace

// ---- Placers ----

TEST(Placers, PointPlacerTurnsItsOffsetWithTheEmitter) {
  InstanceFixture f;
  // A quarter turn about z takes the offset (10, 0, 0) to y = 10 or -10, and fabs accepts either
  // sense of rotation. The translation of 1000 is there to show up in x if the placer applied the
  // whole matrix instead of its rotation.
  f.I().World.rotation(Vector3D(0, 0, 1), kPi / 2);
  f.I().World.setTranslation(Vector3D(1000, 0, 0));
  PPointPlacer placer;
  placer.Pos = Vector3D(10, 0, 0);
  for (Particle* p : Newborns(f, placer, 3)) {
    EXPECT_NEAR(p->Position.x, 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(p->Position.y), 10.0f, 1e-4f) << "turned a quarter, no translation";
  }
}

TEST(Placers, ShapesKeepTheirPointsInside) {
  // The fixed seed makes the random points repeat from run to run, so a point outside its shape
  // can be reproduced.
  SetRandomSeed(5);
  {
    InstanceFixture f;
    PBoxPlacer box;
    // A planar box keeps x and y spread over -50..50 but puts z at exactly 50, hence the
    // comparison without tolerance.
    box.Planar = true;
    for (Particle* p : Newborns(f, box, 200)) {
      EXPECT_EQ(p->Position.z, 50.0f);
      EXPECT_LE(std::fabs(p->Position.x), 50.0f);
      EXPECT_LE(std::fabs(p->Position.y), 50.0f);
    }
  }
  {
    InstanceFixture f;
    PSpherePlacer sphere;
    // On the surface the distance from the centre is the radius of 100 itself, give or take
    // rounding. Without the flag, as in the next block, points may lie at any depth and just the
    // upper bound holds.
    sphere.OnSurface = true;
    for (Particle* p : Newborns(f, sphere, 200)) EXPECT_NEAR(p->Position.norm(), 100.0f, 1e-2f);
  }
  {
    InstanceFixture f;
    PSpherePlacer ball;
    for (Particle* p : Newborns(f, ball, 200)) EXPECT_LE(p->Position.norm(), 100.0f + 1e-3f);
  }
  {
    InstanceFixture f;
    PCylinderPlacer cylinder;
    // For the cylinder the surface means the side wall: a point inside an end cap would have a
    // distance below 20 from the axis. The height runs from 0 to 100, so the shape stands on the
    // origin instead of being centred on it.
    cylinder.OnSurface = true;
    for (Particle* p : Newborns(f, cylinder, 200)) {
      EXPECT_NEAR(std::hypot(p->Position.x, p->Position.y), 20.0f, 1e-3f);
      EXPECT_GE(p->Position.z, 0.0f);
      EXPECT_LE(p->Position.z, 100.0f);
    }
  }
}

TEST(Placers, LineWithItsEndAtPosAddsPos) {
  InstanceFixture f;
  PLinePlacer line;
  // With both ends equal the line has no length and each random position along it is the same
  // point. Particles start at the origin, so adding Pos gives Pos.
  line.Pos = line.End = Vector3D(3, 4, 5);
  for (Particle* p : Newborns(f, line, 4)) EXPECT_TRUE(p->Position.isEqual(Vector3D(3, 4, 5), 1e-6f));
}

TEST(Placers, CircleTurnsOnceEveryTwoPiOverItsVelocity) {
  // The expected points follow from an angular velocity of 5 and a radius of 100: at age 2 pi / 5
  // / 4 the angle is pi / 2, which gives (0, 100, 0), and at 2 pi / 5 the circle is closed.
  struct Case {
    float age;
    Vector3D at;
  } cases[] = {{0.0f, {100, 0, 0}}, {2 * kPi / 5 / 4, {0, 100, 0}}, {2 * kPi / 5, {100, 0, 0}}};
  for (const Case& c : cases) {
    InstanceFixture f;
    // The angle comes from the age of the instance, so both particles of a case land on the same
    // point.
    f.I().Age = c.age;
    PCirclePlacer circle;
    for (Particle* p : Newborns(f, circle, 2)) EXPECT_TRUE(p->Position.isEqual(c.at, 1e-3f)) << c.age;
  }
}

TEST(Placers, TargetPlacerReplacesThePosition) {
  InstanceFixture f;
  f.I().World.setTranslation(Vector3D(10, 0, 0));
  // The target is a world position while the result is relative to the emitter: (10, 20, 30) less
  // the translation (10, 0, 0) is (0, 20, 30). The starting position of 99 must leave no trace.
  f.I().TargetPoint = Vector3D(10, 20, 30);
  Particle& p = f.Add(Vector3D(99, 99, 99));
  PTargetPlacer placer;
  placer.Process(f.I());
  EXPECT_TRUE(p.Position.isEqual(Vector3D(0, 20, 30), 1e-6f));
}

namespace {

// A model cache holding one model: a box geometry of 100 units moved up by 1000.
class BoxModelCache : public IMediaManager {
 public:
  BoxModelCache() {
    geometry = new Geometry;
    geometry->Mesh.create(8, 0, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
    // The three low bits of i choose the signs of x, y and z, which yields each corner once; i = 5
    // is (50, -50, 50).
    for (int i = 0; i < 8; ++i)
      geometry->Mesh.getVertexXYZ(i) = Vector3D(i & 1 ? 50.f : -50.f, i & 2 ? 50.f : -50.f, i & 4 ? 50.f : -50.f);
    geometry->Mesh.setNVert(8);
    root.LinkChild(geometry);
  }
  // Any other name gives -1, the same value the placer holds before a model is set.
  int32_t GetModelID(const char* name) override { return std::string(name) == "box.c2m" ? 3 : -1; }
  // The root is a member, so this pointer holds only as long as the cache; the test declares the
  // cache before the placer and so destroys it after.
  SNode* GetModelRoot(int32_t id) override { return id == 3 ? &root : nullptr; }

  Model root;
  Geometry* geometry;
};

}  // namespace

TEST(Placers, ModelPlacerPutsParticlesOnTheModelsVertices) {
  BoxModelCache cache;
  // IMM is global and has to be put back before the local cache goes out of scope, or later tests
  // would follow a dangling pointer. The checks in between are EXPECT, not ASSERT, so a failed one
  // still reaches the restore.
  IMediaManager* previous = IMM;
  IMM = &cache;
  InstanceFixture f;
  PModelPlacer placer;
  EXPECT_EQ(placer.ModelHandle, -1);
  placer.Process(f.I());  // unresolved: places nothing
  placer.SetModelFile("box.c2m");
  EXPECT_EQ(placer.ModelHandle, 3);
  // The shift of 1000 in the expected z comes from Pos; the vertices themselves lie at 50 and -50.
  // Exact comparison works because particles sit on vertices, not between them.
  placer.Pos = Vector3D(0, 0, 1000);
  for (Particle* p : Newborns(f, placer, 50)) {
    EXPECT_EQ(std::fabs(p->Position.x), 50.0f);
    EXPECT_EQ(std::fabs(p->Position.y), 50.0f);
    EXPECT_EQ(std::fabs(p->Position.z - 1000.0f), 50.0f);
  }
  IMM = previous;
}

// ---- Shooters ----

TEST(Shooters, DirectShooterAddsAlongItsDirection) {
  InstanceFixture f;
  PDirectShooter shooter;
  for (Particle* p : Newborns(f, shooter, 3)) {
    EXPECT_TRUE(p->Velocity.isEqual(Vector3D(0, 0, 100), 1e-4f));
    EXPECT_TRUE(p->Spin.isEqual(Vector3D(0, 0, 0), 1e-6f));
  }
  // A world-space emitter scaled by 2 shoots twice as fast.
  InstanceFixture g;
  // The default speed of 100 passes through the scaled matrix and becomes 200.
  g.I().World.scaling(2.0f);
  for (Particle* p : Newborns(g, shooter, 2)) EXPECT_NEAR(p->Velocity.z, 200.0f, 1e-3f);
}

TEST(Shooters, SpeedStaysInItsRange) {
  SetRandomSeed(9);
  InstanceFixture f;
  PDirectShooter shooter;
  // A delta of 20 around the default 100 allows 80..120. The last two checks ask that the 500
  // samples also come within 5 of both ends, which a spread that is too narrow would miss.
  shooter.VelocityDelta = 20.0f;
  float lo = 1e9f, hi = -1e9f;
  for (Particle* p : Newborns(f, shooter, 500)) {
    lo = std::min(lo, p->Velocity.z);
    hi = std::max(hi, p->Velocity.z);
  }
  EXPECT_GE(lo, 80.0f);
  EXPECT_LE(hi, 120.0f);
  EXPECT_LT(lo, 85.0f);
  EXPECT_GT(hi, 115.0f);
}

TEST(Shooters, ConeAngleHeldAndItsEdges) {
  InstanceFixture f;
  PConeShooter wide;
  // The limit is written back to the field: after one run it reads 180 instead of 200.
  wide.ConeAngle = 200.0f;
  Newborns(f, wide, 1);
  EXPECT_EQ(wide.ConeAngle, 180.0f);

  InstanceFixture g;
  PConeShooter narrow;
  narrow.ConeAngle = 0.0f;
  narrow.Velocity = 1.0f;
  for (Particle* p : Newborns(g, narrow, 20)) EXPECT_TRUE(p->Velocity.isEqual(Vector3D(0, 0, 1), 1e-5f));

  SetRandomSeed(3);
  InstanceFixture h;
  PConeShooter edges;
  // The angle is measured from the axis to the edge, not across the whole cone: at 30 degrees and
  // speed 1, x is sin 30 = 0.5 to either side and z is cos 30. Planar with OnSurface leaves just
  // these two directions, both of which must occur.
  edges.ConeAngle = 30.0f;
  edges.Planar = edges.OnSurface = true;
  edges.Velocity = 1.0f;
  int left = 0, right = 0;
  for (Particle* p : Newborns(h, edges, 100)) {
    EXPECT_NEAR(p->Velocity.y, 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(p->Velocity.x), 0.5f, 1e-5f);
    EXPECT_NEAR(p->Velocity.z, std::cos(kPi / 6), 1e-5f);
    (p->Velocity.x < 0 ? left : right)++;
  }
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
}

TEST(Shooters, RadialFromTheCentroid) {
  InstanceFixture f;
  PRadialShooter shooter;
  shooter.BindToCentroid = true;
  shooter.Velocity = 1.0f;
  // This reference is used after the next Add, so the test relies on particles staying in place
  // when the instance grows.
  Particle& away = f.Add(Vector3D(3, 4, 0));
  // A particle at the origin has no direction to normalise, so its velocity is checked by length
  // alone; (3, 4, 0) has length 5 and gives (0.6, 0.8, 0).
  Particle& centre = f.Add(Vector3D(0, 0, 0));
  shooter.Process(f.I());
  EXPECT_TRUE(away.Velocity.isEqual(Vector3D(0.6f, 0.8f, 0), 1e-5f));
  EXPECT_NEAR(centre.Velocity.norm(), 1.0f, 1e-4f) << "a random direction";
}

TEST(Shooters, RampShooterFollowsTheInstancesTime) {
  // The phase is age over total time: 5 of 10 gives speed 0.5. A total time of zero or less counts
  // as phase 0, with speed 1.
  struct Case {
    float age, totalTime, speed;
  } cases[] = {{0.0f, 10.0f, 1.0f}, {5.0f, 10.0f, 0.5f}, {5.0f, 0.0f, 1.0f}, {5.0f, -2.0f, 1.0f}};
  for (const Case& c : cases) {
    InstanceFixture f;
    f.I().Age = c.age;
    f.I().TotalTime = c.totalTime;
    Particle& p = f.Add();
    // The speed of 7 matches no expected value, so it shows that the ramp replaces the speed and
    // keeps the direction.
    p.Velocity = Vector3D(0, 7, 0);
    PRampShooter shooter;
    shooter.Process(f.I());
    EXPECT_TRUE(p.Velocity.isEqual(Vector3D(0, c.speed, 0), 1e-5f)) << c.age << " " << c.totalTime;
  }
}

TEST(Shooters, AffectRotationTurnsTheAngleInTheGroundPlane) {
  struct Case {
    Vector3D v;
    float angle;
  } cases[] = {{{1, 0, 0}, 0.0f}, {{0, 1, 0}, kPi / 2}, {{-1, 0, 5}, kPi}, {{0, -1, 0}, 3 * kPi / 2}};
  for (const Case& c : cases) {
    Particle p{};
    p.Velocity = c.v;
    AlignAngleToVelocity(p);
    // Adding a full turn before fmod lets the angle come back negative: -pi / 2 and 3 pi / 2 are
    // both accepted for a velocity along -y.
    EXPECT_NEAR(std::fmod(p.Angle + 2 * kPi, 2 * kPi), c.angle, 1e-4f) << c.v.x << " " << c.v.y;
  }
  // A velocity straight up has no direction in the ground plane, so the old angle must survive
  // unchanged.
  Particle up{};
  up.Angle = 0.7f;
  up.Velocity = Vector3D(0, 0, 3);
  AlignAngleToVelocity(up);
  EXPECT_EQ(up.Angle, 0.7f);
}
