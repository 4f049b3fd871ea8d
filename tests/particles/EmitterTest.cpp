// Emitters, triggers and initialisers as they act in the manager's steps.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "ParticleTestSupport.h"
#include "scene/BasicNodes.h"
#include "engine_base/kStream.h"
#include "math/Random.h"
#include "particles/PInitializers.h"
#include "particles/PTrigger.h"

using particle_test::Child;
using particle_test::ManagerScope;

namespace {

// Flat ground at a fixed height.
class FlatGround : public ITerrain {
 public:
  explicit FlatGround(float h) : height(h) {}
  float GetHeight(float, float) override { return height; }
  Vector3D& GetNormal(Vector3D& out, float, float) override {
    out = Vector3D(0, 0, 1);
    return out;
  }
  float height;
};

// Swaps the global terrain for one scope; null stands for no terrain. Declared after the ground it
// points at, it restores the old pointer before that ground is destroyed.
class TerrainScope {
 public:
  explicit TerrainScope(ITerrain* t) : previous_(ActiveTerrain) { ActiveTerrain = t; }
  ~TerrainScope() { ActiveTerrain = previous_; }

 private:
  ITerrain* previous_;
};

// Steps an instance touched every frame and answers the particles created in each step.
std::vector<int> CreatedPerStep(ManagerScope& s, int32_t h, int steps, float dt) {
  std::vector<int> created;
  int before = 0;
  for (int i = 0; i < steps; ++i) {
    s.manager->SetTransform(h, &Matrix4D::identity);
    s.Step(dt);
    int now = 0;
    // Dead particles can still be in the list, so they are left out. The difference from the step
    // before is the number created as long as none die; a death would lower it, so callers need
    // lifetimes longer than the steps they ask for.
    s.manager->ForEachParticle(*s.manager->Instance(h), [&](Particle& p) { now += (p.Flags & PARTICLE_DEAD) ? 0 : 1; });
    created.push_back(now - before);
    before = now;
  }
  return created;
}

}  // namespace

// ---- Emitters ----

TEST(Emitters, ConstantRateTenAtStepsOfThreeTenthsMakesThreeEach) {
  ManagerScope s;
  PConstEmitter e;
  e.Rate = 10.0f;
  const int32_t h = s.SpawnUnder(1, &e);
  s.Step(0.3f);  // age 0: nothing yet
  EXPECT_EQ(CreatedPerStep(s, h, 4, 0.3f), (std::vector<int>{3, 3, 3, 3}));
}

TEST(Emitters, ConstantRateWaitsForStartTimeAndStopsAfterTotalTime) {
  ManagerScope s;
  PConstEmitter e;
  e.Rate = 2.0f;
  e.StartTime = 2.0f;
  e.TotalTime = 3.0f;
  e.TimeToLive = 100.0f;
  e.SetEmitterFlag(EMITTER_PLAY_FOREVER, true);
  const int32_t h = s.SpawnUnder(1, &e);
  // Ages 0, 0.25 ... 3.25: one particle per half second of age from 2 on, none after 3.
  const std::vector<int> made = CreatedPerStep(s, h, 14, 0.25f);
  // Entry k is the step at age 0.25 k. At age 2 no time has passed since the start; at 2.5 it is
  // 0.5 s x 2 = 1 particle and at 3 a second one, so entries 10 and 12 are 1.
  EXPECT_EQ(made, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}));
  PConstEmitter zero;
  zero.Rate = 0.0f;
  const int32_t hz = s.SpawnUnder(2, &zero);
  EXPECT_EQ(CreatedPerStep(s, hz, 3, 0.25f), (std::vector<int>{0, 0, 0}));
}

TEST(Emitters, BurstOnceAtItsStartTime) {
  ManagerScope s;
  PBurstEmitter e;
  e.Number = 10;
  e.StartTime = 0.5f;
  const int32_t h = s.SpawnUnder(1, &e);
  // The steps run at ages 0, 0.25, 0.5 and 0.75: the third reaches the start time and makes all
  // ten at once, and the fourth does not repeat them.
  EXPECT_EQ(CreatedPerStep(s, h, 4, 0.25f), (std::vector<int>{0, 0, 10, 0}));
}

TEST(Emitters, StaticEmitterMakesOneParticleLivingItsTotalTime) {
  ManagerScope s;
  PStaticEmitter e;
  PropertyMap map;
  e.Expose(&map);
  // Setting TotalTime through its member also sets TimeToLive, so the particle lasts as long as
  // the emitter. A plain assignment to the field skips that; tests below that assign it set both.
  ASSERT_TRUE(map.FindMember("TotalTime")->FromString(&e, "3"));
  EXPECT_EQ(e.TimeToLive, 3.0f);
  const int32_t h = s.SpawnUnder(1, &e);
  EXPECT_EQ(CreatedPerStep(s, h, 3, 0.5f), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(s.manager->ParticleAt(s.manager->Instance(h)->Particles).Lifetime, 3.0f);
}

TEST(Emitters, RampAtFourPerSecondEmitsEveryTwoOrThreeSteps) {
  ManagerScope s;
  PRampEmitter e;
  // Equal limits make the rate 4 whatever the ramp gives, so a particle is due each 0.25 s, or 2.5
  // steps of 0.1 s: the gaps must be 2 or 3.
  e.MinRate = e.MaxRate = 4.0f;
  e.TotalTime = 100.0f;
  const int32_t h = s.SpawnUnder(1, &e);
  const std::vector<int> made = CreatedPerStep(s, h, 51, 0.1f);
  int total = 0, gap = 0;
  for (size_t i = 1; i < made.size(); ++i) {
    total += made[i];
    EXPECT_LE(made[i], 1);
    if (made[i]) {
      // gap counts the steps since the last particle and is 0 until the first one, which has
      // nothing to be measured from.
      if (gap) EXPECT_TRUE(gap == 2 || gap == 3) << gap;
      gap = 1;
    } else if (gap) {
      ++gap;
    }
  }
  EXPECT_NEAR(total, 20, 1) << "4 per second over 5 s";
}

TEST(Emitters, RampWithoutTotalTimeStaysAtPhaseZero) {
  ManagerScope s;
  PRampEmitter e;
  e.TotalTime = 0.0f;
  e.MinRate = 0.0f;
  e.MaxRate = 10.0f;  // the default ramp starts at 1: rate 10
  e.SetEmitterFlag(EMITTER_PLAY_FOREVER, true);
  EmitterInstance i;
  // A total time of 0 leaves no length to divide the age by, so the phase is held at 0, where the
  // ramp is 1. That gives rate 10, and the 0.5 s from PrevAge to Age yields 5.
  i.TotalTime = 0.0f;
  i.Age = 1.0f;
  i.PrevAge = 0.5f;
  EXPECT_EQ(e.Emit(i), 5);
}

TEST(Emitters, LifetimeIsTimeToLiveWithoutDelta) {
  PEmitter e;
  e.TimeToLive = 4.0f;
  Particle p{};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(e.NewLifetime(p), 4.0f);
  e.TimeToLiveDelta = 1.0f;
  for (int i = 0; i < 50; ++i) {
    const float t = e.NewLifetime(p);
    EXPECT_GE(t, 3.0f);
    EXPECT_LE(t, 5.0f);
  }
}

TEST(Emitters, SubEmitterFollowsEveryNewbornOfTheFirstCycleOnly) {
  ManagerScope s;
  PBurstEmitter parent;
  parent.Number = 3;
  parent.TotalTime = 0.5f;
  parent.SetEmitterFlag(EMITTER_LOOPED, true);
  auto* sub = Child<PConstEmitter>(&parent);
  sub->Rate = 0.0f;
  const int32_t h = s.SpawnUnder(1, &parent);
  s.manager->SetTransform(h, &Matrix4D::identity);
  s.Step(0.25f);
  // The burst at age 0 makes 3 newborns, hence 3 sub-emitter instances plus the parent.
  EXPECT_EQ(s.manager->GetNumEmitterInstances(), 4) << "one instance per newborn particle";
  for (int i = 0; i < 4; ++i) {
    s.manager->SetTransform(h, &Matrix4D::identity);
    s.Step(0.25f);
  }
  // After the loop the next burst has added 3 particles to the 3 alive. The instance count stays
  // at 4, since newborns of the second cycle start no sub-emitters.
  EXPECT_EQ(s.manager->Instance(h)->LoopCount, 1);
  EXPECT_EQ(s.CountParticles(h), 6) << "the second cycle burst again";
  EXPECT_EQ(s.manager->GetNumEmitterInstances(), 4) << "but spawned no sub-emitters";
}

TEST(Emitters, NestingBeyondTheInstancePathIsRefused) {
  ManagerScope s;
  PConstEmitter e;
  for (int i = 0; i < 8; ++i) PushInstanceID(100 + i);
  EXPECT_NE(s.manager->Spawn(&e, -1, -1, false, -1, nullptr), -1) << "eight ids fit";
  PushInstanceID(200);
  // An instance is keyed by at most eight ids. Spawn refuses a longer path with -1, because
  // cutting the key short would let different owners share one instance.
  EXPECT_EQ(s.manager->Spawn(&e, -1, -1, false, -1, nullptr), -1) << "a ninth would share the key";
  for (int i = 0; i < 9; ++i) PopInstanceID();
}

TEST(Emitters, WarmupOfZeroIsStoredAsOne) {
  PEmitter e;
  MemOutStream out(1 << 12);
  e.Serialize(out);
  float stored = 0;
  // 14 bytes of node part and 9 of the emitter's own record precede the value. At offset 23 it is
  // not aligned for a float, so it is copied with memcpy.
  std::memcpy(&stored, MemOutStream::s_pBuf + 14 + 9, 4);
  EXPECT_EQ(stored, 1.0f);
}

// ---- Triggers ----

TEST(Triggers, TimeoutIgnoresYoungParticles) {
  ManagerScope s;
  PTrigger t;
  t.Action = EffectTrigger::Stop;
  t.Timeout = 1.0f;
  EmitterInstance i;
  Particle p{};
  p.Velocity = Vector3D(1, 0, 0);
  p.Age = 0.5f;
  t.Act(i, p);
  EXPECT_EQ(p.Velocity.x, 1.0f);
  // An age equal to the timeout already counts as old enough.
  p.Age = 1.0f;
  t.Act(i, p);
  EXPECT_EQ(p.Velocity.x, 0.0f);
}

TEST(Triggers, ActionsOnTheParticle) {
  // The particle starts with age 1, speed 2 and spin 3, so each row shows what its action changes
  // and that the rest stays. Death moves the age to the lifetime, 4, besides setting the flag.
  // Value 9 is no listed action and must do nothing.
  struct Case {
    EffectTrigger action;
    bool dead;
    float age, vx, spin;
  } cases[] = {
      {EffectTrigger::Death, true, 4.0f, 2.0f, 3.0f},   {EffectTrigger::ResetAge, false, 0.0f, 2.0f, 3.0f},
      {EffectTrigger::Stop, false, 1.0f, 0.0f, 3.0f},   {EffectTrigger::StopRotation, false, 1.0f, 2.0f, 0.0f},
      {EffectTrigger(9), false, 1.0f, 2.0f, 3.0f},
  };
  for (const Case& c : cases) {
    PTrigger t;
    t.Action = c.action;
    EmitterInstance i;
    Particle p{};
    p.Age = 1.0f;
    p.Lifetime = 4.0f;
    p.Velocity = Vector3D(2, 0, 0);
    p.Spin = Vector3D(3, 0, 0);
    t.Act(i, p);
    EXPECT_EQ((p.Flags & PARTICLE_DEAD) != 0, c.dead) << int(c.action);
    EXPECT_EQ(p.Age, c.age) << int(c.action);
    EXPECT_EQ(p.Velocity.x, c.vx) << int(c.action);
    EXPECT_EQ(p.Spin.x, c.spin) << int(c.action);
  }
}

TEST(Triggers, OnTimerFiresOnceAsTheAgeCrossesItsTime) {
  ManagerScope s;
  PStaticEmitter e;
  e.TotalTime = e.TimeToLive = 100.0f;
  auto* timer = Child<POnTimer>(&e);
  // Deflection reverses the velocity, so counting sign changes of z counts how often the timer
  // fired. The loop runs about 2 s past the timer's time to show that it does not fire again.
  timer->Action = EffectTrigger::Deflect;
  timer->Time = 1.0f;
  auto* shooter = Child<POnBirth>(&e);
  shooter->Action = EffectTrigger::StopRotation;
  const int32_t h = s.SpawnUnder(1, &e);
  s.manager->SetTransform(h, &Matrix4D::identity);
  s.Step(0.25f);
  Particle& p = s.manager->ParticleAt(s.manager->Instance(h)->Particles);
  p.Velocity = Vector3D(0, 0, 1);
  int flips = 0;
  float last = 1.0f;
  for (int i = 0; i < 12; ++i) {
    s.manager->SetTransform(h, &Matrix4D::identity);
    s.Step(0.25f);
    if (p.Velocity.z != last) ++flips;
    last = p.Velocity.z;
  }
  EXPECT_EQ(flips, 1);
}

TEST(Triggers, OnDeathStartsItsEmitterAndInheritsThePositionOnlyWhenTransformed) {
  for (bool transformed : {true, false}) {
    ManagerScope s;
    PStaticEmitter e;
    // The first step creates the particle and the second brings it to the end of this lifetime, so
    // both are needed for the death trigger to run.
    e.TimeToLive = 0.25f;
    e.WorldSpace = true;
    auto* death = Child<POnDeath>(&e);
    auto* spark = new PConstEmitter;
    spark->Rate = 0.0f;
    ASSERT_TRUE(death->AddChild(spark));
    Matrix4D at = Matrix4D::identity;
    at.setTranslation(Vector3D(5, 0, 0));
    // (An owner id apart from the particles' indices, which key the started instances.)
    const int32_t h = s.SpawnUnder(1000, &e, &at);
    for (int i = 0; i < 2; ++i) {
      // The matrix given at the spawn is not enough: without a transform in the frame, the started
      // emitter lands at x 0 instead of 5.
      if (transformed) s.manager->SetTransform(h, &at);
      s.Step(0.25f);
    }
    ASSERT_EQ(s.manager->GetNumEmitterInstances(), 2) << transformed;
    EmitterInstance* child = nullptr;
    for (int32_t slot = 0; slot < 4; ++slot)
      if (EmitterInstance* i = s.manager->InstanceAtSlot(slot); i && i->Emitter == spark) child = i;
    ASSERT_TRUE(child);
    // Parent holds the low 16 bits of the parent's handle, not the whole handle.
    EXPECT_EQ(child->Parent, h & 0xFFFF);
    EXPECT_EQ(child->World.getTranslation().x, transformed ? 5.0f : 0.0f) << transformed;
  }
}

TEST(Triggers, CreateEffectStartsAChildInstanceAtTheParticle) {
  ManagerScope s;
  PTrigger t;
  auto* spark = new PConstEmitter;
  ASSERT_TRUE(t.AddChild(spark));
  PConstEmitter owner;
  const int32_t h = s.SpawnUnder(1, &owner);
  EmitterInstance* i = s.manager->Instance(h);
  Particle p{};
  p.Index = 42;
  p.Position = Vector3D(1, 2, 3);
  // Act keys the child below the current path, adding the particle's index. Owner 1 is pushed for
  // the owner's own level, and pushing 42 after the call rebuilds the key 1, 42 for the lookup.
  // Action is left at its default, CreateEffect.
  PushInstanceID(1);
  t.Act(*i, p);
  PushInstanceID(42);
  const int32_t child = s.manager->FindByPath();
  PopInstanceID();
  PopInstanceID();
  ASSERT_NE(child, -1);
  EXPECT_EQ(s.manager->Instance(child)->Parent, h & 0xFFFF);
  EXPECT_TRUE(s.manager->Instance(child)->World.getTranslation().isEqual(Vector3D(1, 2, 3), 1e-6f));
  EXPECT_EQ(GetInstancePath()->count, 0);
}

TEST(Triggers, GroundDeflectionMirrorsAndDamps) {
  FlatGround ground(0.0f);
  TerrainScope scope(&ground);
  struct Case {
    float damping, out;
  } cases[] = {{3.0f, 7.0f}, {12.0f, 0.0f}, {0.0f, 10.0f}};
  // The fall of -10 is mirrored to 10 and the damping then taken off: 10 - 3 = 7. With 12 it stops
  // at 0 instead of turning downwards again.
  for (const Case& c : cases) {
    POnHitGround t;
    t.Damping = c.damping;
    Particle p{};
    p.Velocity = Vector3D(0, 0, -10);
    t.Deflect(p);
    EXPECT_TRUE(p.Velocity.isEqual(Vector3D(0, 0, c.out), 1e-5f)) << c.damping;
  }
}

TEST(Triggers, HitsNeedAGroundAndTheWaterNeedsGroundBelowIt) {
  ManagerScope s;
  struct Case {
    bool terrain;
    float groundHeight;
    bool groundHit, waterHit;
  } cases[] = {{false, 0, false, false}, {true, -5, false, true}, {true, 2, true, false}};
  for (const Case& c : cases) {
    FlatGround ground(c.groundHeight);
    TerrainScope scope(c.terrain ? &ground : nullptr);
    PStaticEmitter e;
    auto* onGround = Child<POnHitGround>(&e);
    auto* onWater = Child<POnHitWater>(&e);
    // Two different actions on one particle tell which trigger fired: the dead flag belongs to the
    // ground, the cleared spin to the water.
    onGround->Action = EffectTrigger::Death;
    onWater->Action = EffectTrigger::StopRotation;
    const int32_t h = s.SpawnUnder(int32_t(1000 + c.groundHeight), &e);
    s.manager->SetTransform(h, &Matrix4D::identity);
    s.Step(0.1f);
    Particle& p = s.manager->ParticleAt(s.manager->Instance(h)->Particles);
    p.PrevPosition = Vector3D(0, 0, 3);  // from above both the water and the ground at 2
    // From z 3 to -4 the particle passes through the water. Ground at -5 is not reached and lies
    // under the water, so the water is hit; ground at 2 is crossed and rises above the water, so
    // the ground is. Process is called directly, with no step in between that could replace these
    // positions.
    p.Position = Vector3D(0, 0, -4);
    p.Spin = Vector3D(1, 0, 0);
    onGround->Process(*s.manager->Instance(h));
    onWater->Process(*s.manager->Instance(h));
    EXPECT_EQ((p.Flags & PARTICLE_DEAD) != 0, c.groundHit) << c.terrain << " " << c.groundHeight;
    EXPECT_EQ(p.Spin.x == 0.0f, c.waterHit) << c.terrain << " " << c.groundHeight;
    s.manager->Kill(h);
  }
}

TEST(Triggers, AcceptOneEmitterChildOnly) {
  PTrigger t;
  auto* first = new PBurstEmitter;
  auto* second = new PBurstEmitter;
  auto* op = new POperator;
  EXPECT_FALSE(t.AddChild(op)) << "not an emitter";
  EXPECT_TRUE(t.AddChild(first));
  EXPECT_FALSE(t.AddChild(second)) << "a second child";
  EXPECT_EQ(t.GetNChildren(), 1);
  EXPECT_EQ(t.ChildEmitter(), first);
  PConstEmitter e;
  EXPECT_TRUE(e.AddChild(op)) << "other operators take any child";
  // A refused child stays with the caller, so second is deleted here; first went to t and op to e.
  delete second;
}

TEST(Triggers, ActionStepsThroughItsTableAndStopsAtTheEnds) {
  PTrigger t;
  PropertyMap map;
  t.Expose(&map);
  ClassMember* action = map.FindMember("Action");
  ASSERT_TRUE(action);
  EXPECT_STREQ(action->typeName.c_str(), "enum_EffectTrigger");
  // Stepping follows the table's order and does not wrap: CreateEffect is the first entry and
  // StopRotation the last. The result tells whether the value moved.
  EXPECT_FALSE(action->Decrement(&t)) << "stays at CreateEffect";
  EXPECT_TRUE(action->Increment(&t));
  EXPECT_EQ(t.Action, EffectTrigger::Death);
  ASSERT_TRUE(action->FromString(&t, "StopRotation"));
  EXPECT_FALSE(action->Increment(&t));
  t.Action = EffectTrigger(9);
  EXPECT_FALSE(action->Increment(&t)) << "a value outside the table does not step";
}

// ---- Initialisers ----

TEST(Initializers, ColourDeviationStaysInItsRangeAndIsClamped) {
  PColorInit c;
  c.SetColor(0xFA102030);
  Particle p{};
  c.InitParticle(p);
  EXPECT_EQ(p.Color, 0xFA102030u) << "no deviation: exactly the colour";
  // Alpha 0xFA is 250 and the deviation runs from -10 to 9, so the sums run from 240 to 259 and
  // those above 255 are held there. 400 draws make both ends practically sure to turn up.
  c.dAlpha = 10;
  std::set<uint32_t> alphas;
  for (int i = 0; i < 400; ++i) {
    c.InitParticle(p);
    const uint32_t a = p.Color >> 24;
    EXPECT_GE(a, 240u);
    EXPECT_LE(a, 255u);
    alphas.insert(a);
    EXPECT_EQ(p.Color & 0xFFFFFF, 0x102030u);
  }
  EXPECT_TRUE(alphas.count(255)) << "250 + 5..9 is held at 255";
  EXPECT_TRUE(alphas.count(240));
}

TEST(Initializers, OneKeyRampGivesThatColour) {
  PColorRampInit c;
  c.Ramp.Count = 1;
  c.Ramp.Times[0] = 0.0f;
  // Channels are stored alpha, red, green, blue: 1, 1, 0, 0 is opaque red, 0xFFFF0000. With a
  // single key there is no second colour to blend with.
  c.Ramp.Colors[0][0] = 1.0f;
  c.Ramp.Colors[0][1] = 1.0f;
  c.Ramp.Colors[0][2] = 0.0f;
  c.Ramp.Colors[0][3] = 0.0f;
  Particle p{};
  for (int i = 0; i < 20; ++i) {
    c.InitParticle(p);
    EXPECT_EQ(p.Color, 0xFFFF0000u);
  }
}

TEST(Initializers, SizeDeviationIsSharedByTheThreeAxes) {
  PSizeInit sz;
  Particle p{};
  sz.InitParticle(p);
  EXPECT_TRUE(p.Size.isEqual(Vector3D(100, 100, 100), 1e-6f));
  sz.SizeY = 50;
  // One random offset is added to all three sizes, so x - y stays at 100 - 50 = 50 whatever is
  // drawn. An offset below -50 makes y negative, and it is left so.
  sz.dSize = 200;
  bool negative = false;
  for (int i = 0; i < 200; ++i) {
    sz.InitParticle(p);
    EXPECT_FLOAT_EQ(p.Size.x - p.Size.y, 50.0f);
    EXPECT_FLOAT_EQ(p.Size.z, p.Size.x);
    negative |= p.Size.y < 0;
  }
  EXPECT_TRUE(negative) << "no clamping";
}

TEST(Initializers, FrameFromTheAtlasNeverTheLastAtRandom) {
  PFrameInit f;
  f.Rows = f.Columns = 2;
  std::set<int32_t> frames;
  Particle p{};
  for (int i = 0; i < 300; ++i) {
    f.InitParticle(p);
    frames.insert(p.Frame);
    // The cell is column Frame % 2 and row Frame / 2, each half a texture in size: frame 2 starts
    // at (0, 0.5).
    EXPECT_FLOAT_EQ(p.UV.x, float(p.Frame % 2) * 0.5f);
    EXPECT_FLOAT_EQ(p.UV.y, float(p.Frame / 2) * 0.5f);
    EXPECT_FLOAT_EQ(p.UV.w, 0.5f);
  }
  EXPECT_EQ(frames, (std::set<int32_t>{0, 1, 2}));

  f.Rows = f.Columns = 1;
  p.UV2 = Rct(0.5f, 0.5f, 0.1f, 0.1f);
  // Sends the rectangle to UV2 instead of UV. A single cell is frame 0 and covers the whole
  // texture, from 0 with size 1.
  f.FrameFlags = FRAME_SECOND_CHANNEL;
  f.InitParticle(p);
  EXPECT_EQ(p.Frame, 0);
  EXPECT_EQ(p.UV2.x, 0.0f);
  EXPECT_EQ(p.UV2.w, 1.0f);

  f.Rows = 0;
  p.Frame = 7;
  p.UV = Rct(0.25f, 0.25f, 0.5f, 0.5f);
  f.FrameFlags = 0;
  f.InitParticle(p);
  EXPECT_EQ(p.Frame, 7) << "no atlas: unchanged";
  EXPECT_EQ(p.UV.x, 0.25f);
}

TEST(Initializers, LaterInitialiserOverridesAndOnlyNewbornsAreInitialised) {
  ManagerScope s;
  PConstEmitter e;
  e.Rate = 10.0f;
  auto* ramp = Child<PColorRampInit>(&e);
  ramp->Ramp.AddKeyARGB(0.5f, 0xFF00FF00);
  // Children run in order: the ramp writes first, then this one replaces its colour. Swapping the
  // two would leave the ramp's.
  auto* colour = Child<PColorInit>(&e);
  colour->SetColor(0x80123456);
  const int32_t h = s.SpawnUnder(1, &e);
  for (int i = 0; i < 3; ++i) {
    s.manager->SetTransform(h, &Matrix4D::identity);
    s.Step(0.3f);
  }
  int n = 0;
  s.manager->ForEachParticle(*s.manager->Instance(h), [&](Particle& p) {
    EXPECT_EQ(p.Color, 0x80123456u);
    ++n;
  });
  // The step at age 0 makes none and the two after it make 3 each.
  EXPECT_EQ(n, 6);
  colour->SetColor(0xFF000000);
  s.manager->SetTransform(h, &Matrix4D::identity);
  s.Step(0.3f);
  int old = 0;
  s.manager->ForEachParticle(*s.manager->Instance(h), [&](Particle& p) { old += p.Color == 0x80123456u; });
  EXPECT_EQ(old, 6) << "grown particles keep their colour";
}

TEST(Initializers, ActAgainOnAgesResetByATriggerOrHeldByAPause) {
  ManagerScope s;
  PStaticEmitter e;
  e.TotalTime = e.TimeToLive = 100.0f;
  auto* reset = Child<POnTimer>(&e);
  reset->Action = EffectTrigger::ResetAge;
  reset->Time = 0.3f;
  auto* colour = Child<PColorInit>(&e);
  colour->SetColor(0xFF112233);
  const int32_t h = s.SpawnUnder(1, &e);
  s.Step(0.25f);
  Particle& p = s.manager->ParticleAt(s.manager->Instance(h)->Particles);
  EXPECT_EQ(p.Color, 0xFF112233u);
  // Zero is a colour the initialiser does not write here, so finding it replaced after a step
  // shows that the initialiser ran again.
  p.Color = 0;
  s.Step(0.25f);  // the timer fires (age 0.25 crosses 0.3 in this step), before the initialiser
  EXPECT_EQ(p.Color, 0xFF112233u) << "initialised again after its age was reset";
  p.Color = 0;
  reset->SetFlag(NODE_INVISIBLE, true);  // (it would reset the age again as it crosses 0.3 once more)
  s.Step(0.25f);
  EXPECT_EQ(p.Color, 0u) << "no longer at age 0";

  PStaticEmitter held;
  auto* again = Child<PColorInit>(&held);
  again->SetColor(0xFF445566);
  // Paused before the spawn. The first step still creates the particle, but its age does not
  // advance, so the next step finds it at age 0 and initialises it again.
  s.manager->SetPaused(true);
  const int32_t hp = s.SpawnUnder(2, &held);
  s.Step(0.25f);
  Particle& q = s.manager->ParticleAt(s.manager->Instance(hp)->Particles);
  q.Color = 0;
  s.Step(0.25f);
  EXPECT_EQ(q.Color, 0xFF445566u) << "paused: still at age 0, initialised again";
}
