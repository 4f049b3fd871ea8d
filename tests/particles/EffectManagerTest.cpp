// The effect manager's pools, instances and frame: handles and keys, the full table and pool, freeing by
// context, the diagnostic dump, the measured step, timeouts, lifetimes, kills that take children, the
// auto-update fade, loops and the spread of a moving world-space emitter.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <vector>

#include "ParticleTestSupport.h"
#include "engine_base/kLog.h"
#include "platform/win/Path.h"
#include "platform/win/Time.h"
#include "support/TestSupport.h"

using particle_test::ClockMicros;
using particle_test::ManagerScope;

namespace {

// The log keeps growing across tests, so callers compare counts taken before and after instead of
// absolute ones.
std::string LogText() { return testing_support::ReadWholeFile(platform::ResolvePath(Logger::GetPath())); }

// The search moves on by one character after a match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The slash stays with the directory, so "a/b.log" gives "a/" plus the name; a log path without a
// slash gives the bare name.
std::string BesideLog(const char* name) {
  std::string path = platform::ResolvePath(Logger::GetPath());
  const size_t slash = path.find_last_of('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

}  // namespace

TEST(EffectManagerInstances, OnePathOneInstanceAndTheFirstHandleCarriesSerialOne) {
  ManagerScope s;
  PConstEmitter emitter;
  const int32_t a = s.SpawnUnder(7, &emitter);
  // A handle holds the slot in its low 16 bits and a serial above them: 0x10000 is slot 0 with
  // serial 1, and 0x20001 below is slot 1 with serial 2.
  EXPECT_EQ(a, 0x10000);
  EXPECT_EQ(s.SpawnUnder(7, &emitter), a) << "same path: same instance";
  EXPECT_EQ(s.manager->GetNumEmitterInstances(), 1);
  const int32_t b = s.SpawnUnder(8, &emitter);
  EXPECT_EQ(b, 0x20001) << "a second owner: slot 1, serial 2";
  EXPECT_EQ(s.manager->GetNumEmitterInstances(), 2);
  EXPECT_EQ(s.manager->Spawn(nullptr, -1, -1, false, -1, nullptr), -1);

  // FindByPath takes no argument: it looks under the ids pushed at that moment. The stack is
  // shared state, so a push left without its pop would change the path of later spawns and
  // lookups.
  PushInstanceID(7);
  EXPECT_EQ(s.manager->FindByPath(), a);
  PopInstanceID();
  EXPECT_EQ(s.manager->FindByPath(), -1) << "nothing under the empty path";
}

TEST(EffectManagerInstances, FullTableRefusesWithOneWarningAndOneListing) {
  ManagerScope s;
  platform::AdvanceTestClock(5000);
  std::remove(BesideLog("emiters.log").c_str());
  PConstEmitter emitter;
  const std::string warning = "too much of them already";
  const int before = Occurrences(LogText(), warning);
  // Each owner id makes a path of its own. A repeated id would return the existing instance and
  // the table would not fill.
  for (int32_t i = 0; i < PEffectManager::kMaxInstances; ++i) ASSERT_NE(s.SpawnUnder(1000 + i, &emitter), -1) << i;
  EXPECT_EQ(s.SpawnUnder(99999, &emitter), -1);
  EXPECT_EQ(Occurrences(LogText(), warning), before + 1);
  const std::string listing = testing_support::ReadWholeFile(BesideLog("emiters.log"));
  EXPECT_EQ(Occurrences(listing, "\n"), PEffectManager::kMaxInstances) << "one line per slot";

  std::remove(BesideLog("emiters.log").c_str());
  EXPECT_EQ(s.SpawnUnder(99998, &emitter), -1);
  EXPECT_EQ(Occurrences(LogText(), warning), before + 1) << "later failures are silent";
  EXPECT_TRUE(testing_support::ReadWholeFile(BesideLog("emiters.log")).empty());
  platform::ResetTestClock();
}

TEST(EffectManagerInstances, StaleHandlesFailAfterFreeingAndReuse) {
  ManagerScope s;
  PConstEmitter emitter;
  const int32_t h = s.SpawnUnder(1, &emitter);
  ASSERT_TRUE(s.manager->IsValid(h));
  // Kill marks the instance and the next Step frees it. Until then the handle still works, so a
  // true IsValid does not rule out a pending kill.
  s.manager->Kill(h);
  EXPECT_TRUE(s.manager->IsValid(h)) << "freed by the next update only";
  s.Step(0.1f);
  EXPECT_FALSE(s.manager->IsValid(h));
  EXPECT_EQ(s.manager->GetAge(h), 0.0f);
  const int32_t again = s.SpawnUnder(1, &emitter);
  EXPECT_EQ(again & 0xFFFF, h & 0xFFFF) << "the slot is reused";
  EXPECT_NE(again, h);
  EXPECT_FALSE(s.manager->IsValid(h));
  EXPECT_FALSE(s.manager->IsValid(-1));
}

TEST(EffectManagerInstances, DumpListsCountsAndInstances) {
  ManagerScope s;
  PBurstEmitter three, none;
  three.Number = 3;
  none.Number = 0;
  s.SpawnUnder(1, &three);
  s.SpawnUnder(2, &none);
  s.Step(0.1f);
  testing_support::ScratchDir dir;
  ASSERT_TRUE(s.manager->Dump((dir / "effmgr.txt").c_str()));
  // The cursor starts at 0 and moves on before it takes a slot, so three particles occupy slots 1
  // to 3 and leave LastFreed at 3.
  EXPECT_EQ(dir.Read("effmgr.txt"),
            "Effect manager dump.\nNEmitters=2\nNParticles=3\nLastFreed=3\nem:0\t\t\nem:1\t\t\n");
  EXPECT_FALSE(s.manager->Dump((dir / "missing/effmgr.txt").c_str()));
}

TEST(EffectManagerInstances, FullPoolStopsEmissionAndTheCursorWraps) {
  ManagerScope s;
  PBurstEmitter big;
  big.Number = 2000000000;  // a burst larger than the pool stops at the first refusal
  const int32_t h = s.SpawnUnder(1, &big);
  s.Step(0.1f);
  EXPECT_EQ(s.manager->GetNumParticles(), PEffectManager::kPoolSize);
  EXPECT_EQ(s.manager->LastFreed, 0) << "slots 1..16383, then 0";
  PBurstEmitter more;
  more.Number = 5;
  const int32_t h2 = s.SpawnUnder(2, &more);
  // This burst finds no free slot and is not put off: the emitter counts it as done, so the room
  // made below brings h2 no particles.
  s.Step(0.1f);
  EXPECT_EQ(s.CountParticles(h2), 0);
  s.manager->Kill(h);
  s.Step(0.1f);
  EXPECT_EQ(s.manager->GetNumParticles(), 0);
  EXPECT_EQ(s.CountParticles(h2), 0) << "its burst was spent while the pool was full";
  PBurstEmitter third;
  third.Number = 2;
  const int32_t h3 = s.SpawnUnder(3, &third);
  s.Step(0.1f);
  EXPECT_EQ(s.CountParticles(h3), 2);
  // Filling the pool left the cursor at 0, so these two particles take slots 1 and 2.
  EXPECT_EQ(s.manager->LastFreed, 2) << "from the last allocated slot on";
}

TEST(EffectManagerInstances, ImpossibleLoopIsLoggedAndTakesNoSlot) {
  ManagerScope s;
  PConstEmitter emitter;
  const int32_t h = s.SpawnUnder(1, &emitter);
  EmitterInstance* e = s.manager->Instance(h);
  ASSERT_TRUE(e);
  // The cursor is at 0, so slot 1 would be taken next. With 1 already the list head, the new
  // particle would link to itself and a walk over the list would not end. EmitParticle has to
  // refuse and leave the slot free, hence the zero count and state below.
  e->Particles = 1;  // a list head that is the next free slot
  const int before = Occurrences(LogText(), "Impossible loop in the particle system.");
  EXPECT_FALSE(s.manager->EmitParticle(*e, Vector3D()));
  EXPECT_EQ(Occurrences(LogText(), "Impossible loop in the particle system."), before + 1);
  EXPECT_EQ(s.manager->GetNumParticles(), 0);
  EXPECT_EQ(s.manager->ParticleState(1), 0);
}

TEST(EffectManagerInstances, ReleasedSlotsReturnOnlyInContextZero) {
  ManagerScope s;
  // Outside context 0 a dead particle leaves its instance's list, but its slot does not go back to
  // the pool. For that time the two counts differ: 0 in the instance, 1 in the pool.
  s.manager->SetContext(1);
  PStaticEmitter emitter;
  emitter.TimeToLive = 0.1f;
  const int32_t h = s.SpawnUnder(1, &emitter);
  s.Step(0.1f);  // born and dead
  s.Step(0.1f);  // unlinked, slot released
  EXPECT_EQ(s.CountParticles(h), 0);
  EXPECT_EQ(s.manager->GetNumParticles(), 1) << "still counted while the context is not 0";
  s.manager->SetContext(0);
  s.Step(0.1f);
  EXPECT_EQ(s.manager->GetNumParticles(), 0);
}

TEST(EffectManagerInstances, ClearEmptiesBothPools) {
  ManagerScope s;
  PBurstEmitter emitter;
  emitter.Number = 4;
  const int32_t h = s.SpawnUnder(1, &emitter);
  s.Step(0.1f);
  s.manager->SetPaused(true);
  s.manager->SetTimeScale(3.0f);
  s.manager->Clear();
  EXPECT_EQ(s.manager->GetNumParticles(), 0);
  EXPECT_EQ(s.manager->GetNumEmitterInstances(), 0);
  EXPECT_FALSE(s.manager->IsValid(h));
  EXPECT_FALSE(s.manager->IsPaused());
  EXPECT_EQ(s.manager->GetTimeScale(), 1.0f);
}

// The run walk follows the pool's compact copy of the links; the records' own Next links are what the rest
// reads. Through emission, deaths in the middle of runs (released while the next run is already gathered),
// a killed instance and a Clear, both walks give the same particles in the same order.
TEST(EffectManagerInstances, RunWalkAndRecordLinksAgreeThroughBirthsDeathsAndFrees) {
  ManagerScope s;
  PConstEmitter emitter;
  emitter.Rate = 3000.0f;  // several runs of particles per instance
  emitter.TimeToLive = 0.2f;
  emitter.TimeToLiveDelta = 0.15f;  // deaths scattered through each list
  std::vector<int32_t> handles;
  for (int32_t owner = 1; owner <= 5; ++owner) handles.push_back(s.SpawnUnder(owner, &emitter, &Matrix4D::identity));
  // Pointers are compared, not values, so both walks must visit the same slots in the same order.
  // A failed ASSERT returns from the lambda alone, so the frame loop goes on and later frames can
  // report as well.
  auto expectSameWalks = [&](int frame) {
    for (const int32_t h : handles) {
      EmitterInstance* e = s.manager->Instance(h);
      if (!e) continue;
      std::vector<const Particle*> byRecords, byRuns;
      s.manager->ForEachParticle(*e, [&](Particle& p) { byRecords.push_back(&p); });
      s.manager->ForEachRun(*e, [&](Particle* const* run, int32_t n) { byRuns.insert(byRuns.end(), run, run + n); });
      ASSERT_EQ(byRuns, byRecords) << "frame " << frame << ", instance " << h;
    }
  };
  size_t longest = 0;
  for (int frame = 0; frame < 40; ++frame) {
    // Without this touch the instances would die at the 17th frame, well before the 40 frames are
    // over.
    for (const int32_t h : handles) s.manager->SetTransform(h, &Matrix4D::identity);
    s.Step(1.0f / 60.0f);
    expectSameWalks(frame);
    longest = std::max(longest, size_t(s.CountParticles(handles[0])));
    // The kill follows the walks of frame 25, so the Step of frame 26 frees a whole list while the
    // other four instances go on.
    if (frame == 25) s.manager->Kill(handles[2]);
  }
  EXPECT_GT(longest, size_t(2 * PEffectManager::kRunLength)) << "the lists span several runs";
  s.manager->Clear();
  // The new instance reuses the emptied pool, so links left over in the compact copy would show up
  // as a difference. Five frames are few enough to need no touch.
  handles = {s.SpawnUnder(9, &emitter, &Matrix4D::identity)};
  for (int frame = 0; frame < 5; ++frame) {
    s.Step(1.0f / 60.0f);
    expectSameWalks(100 + frame);
  }
  // Two empty walks would agree as well; this makes sure there was something to compare.
  EXPECT_GT(s.CountParticles(handles[0]), 0);
}

// ---- Step ----

TEST(EffectManagerStep, MeasuredStepIsDoubledClampedAndScaled) {
  struct Case {
    int64_t micros;
    float timeScale;
    bool paused;
    float expected;
  } cases[] = {
      {10000, 1.0f, false, 0.02f},   {100, 1.0f, false, 0.0005f},  {300000, 1.0f, false, 0.4f},
      {10000, 2.0f, false, 0.04f},   {10000, 1.0f, true, 0.0f},
  };
  // 10000 us is 0.01 s, doubled to 0.02. 100 us would give 0.0002 and comes out as 0.0005; 300000
  // us would give 0.6 and comes out as 0.4. A time scale of 2 turns 0.02 into 0.04, and pausing
  // gives 0.
  for (const Case& c : cases) {
    ManagerScope s;
    s.manager->SetTimeScale(c.timeScale);
    s.manager->SetPaused(c.paused);
    // An argument of 0 has Update measure the time itself. This first call sets the starting
    // point; the clock then moves and the second call sees the difference.
    s.manager->Update(0.0f);
    ClockMicros() += c.micros;
    s.manager->Update(0.0f);
    EXPECT_FLOAT_EQ(s.manager->TimeDelta, c.expected) << c.micros << " us, scale " << c.timeScale;
  }
}

TEST(EffectManagerStep, PausedEmissionRulesRunButNothingMoves) {
  ManagerScope s;
  s.manager->SetPaused(true);
  PBurstEmitter emitter;
  emitter.Number = 2;
  const int32_t h = s.SpawnUnder(1, &emitter);
  s.Step(0.1f);
  EXPECT_EQ(s.CountParticles(h), 2);
  EXPECT_EQ(s.manager->GetAge(h), 0.0f);
  s.manager->ForEachParticle(*s.manager->Instance(h), [](Particle& p) { EXPECT_EQ(p.Age, 0.0f); });
}

TEST(EffectManagerStep, UntouchedInstanceLivesSixteenFramesAndDiesAtTheSeventeenth) {
  ManagerScope s;
  PConstEmitter emitter;
  const int32_t h = s.SpawnUnder(1, &emitter);
  for (int frame = 1; frame <= 16; ++frame) {
    s.Step(0.01f);
    ASSERT_TRUE(s.manager->IsValid(h)) << "frame " << frame;
  }
  s.Step(0.01f);
  EXPECT_FALSE(s.manager->IsValid(h));

  // A touch every frame keeps it.
  const int32_t kept = s.SpawnUnder(2, &emitter);
  // SetTransform counts as a touch and restarts the idle count, so the instance outlives the 17
  // frames that ended the first one.
  for (int frame = 0; frame < 40; ++frame) {
    s.manager->SetTransform(kept, &Matrix4D::identity);
    s.Step(0.01f);
  }
  EXPECT_TRUE(s.manager->IsValid(kept));
}

TEST(EffectManagerStep, LifetimeZeroNeverDiesLifetimeOneDiesAtAgeOne) {
  ManagerScope s;
  PStaticEmitter mortal, immortal;
  mortal.TimeToLive = 1.0f;
  immortal.TimeToLive = 0.0f;
  mortal.SetEmitterFlag(EMITTER_PLAY_FOREVER, true);
  immortal.SetEmitterFlag(EMITTER_PLAY_FOREVER, true);
  const int32_t hm = s.SpawnUnder(1, &mortal);
  const int32_t hi = s.SpawnUnder(2, &immortal);
  uint32_t flags[6] = {};
  // Quarter steps add up exactly in floating point, so the fourth step lands on age 1.0 itself and
  // shows that a particle dies at equality. The flags are stored per step and judged after the
  // loop, with 0xFFFF standing for an empty list.
  for (int step = 0; step < 6; ++step) {
    s.manager->SetTransform(hm, &Matrix4D::identity);
    s.manager->SetTransform(hi, &Matrix4D::identity);
    s.Step(0.25f);
    const EmitterInstance* e = s.manager->Instance(hm);
    ASSERT_TRUE(e);
    flags[step] = e->Particles >= 0 ? s.manager->ParticleAt(e->Particles).Flags : 0xFFFF;
  }
  EXPECT_FALSE(flags[2] & PARTICLE_DEAD) << "age 0.75";
  EXPECT_TRUE(flags[3] & PARTICLE_DEAD) << "age 1.0";
  EXPECT_EQ(flags[4], 0xFFFFu) << "removed in the next step";
  EXPECT_EQ(s.CountParticles(hi), 1);
  const EmitterInstance* ei = s.manager->Instance(hi);
  EXPECT_TRUE(s.manager->ParticleAt(ei->Particles).Flags & PARTICLE_IMMORTAL);
}

TEST(EffectManagerStep, KillingAParentTakesItsChildrenUnlessTheyAutoUpdate) {
  ManagerScope s;
  PConstEmitter emitter, autoEmitter;
  autoEmitter.SetEmitterFlag(EMITTER_AUTO_UPDATE, true);
  const int32_t parent = s.SpawnUnder(1, &emitter);
  // Spawn takes the parent as a slot number, not as a handle, so the serial is masked off.
  const int32_t parentSlot = parent & 0xFFFF;
  PushInstanceID(2);
  const int32_t child = s.manager->Spawn(&emitter, -1, parentSlot, false, -1, nullptr);
  PopInstanceID();
  PushInstanceID(3);
  const int32_t grandchild = s.manager->Spawn(&emitter, -1, child & 0xFFFF, false, -1, nullptr);
  PopInstanceID();
  PushInstanceID(4);
  const int32_t survivor = s.manager->Spawn(&autoEmitter, -1, parentSlot, false, -1, nullptr);
  PopInstanceID();
  s.manager->Kill(parent);
  s.Step(0.1f);
  EXPECT_FALSE(s.manager->IsValid(parent));
  EXPECT_FALSE(s.manager->IsValid(child));
  EXPECT_FALSE(s.manager->IsValid(grandchild));
  ASSERT_TRUE(s.manager->IsValid(survivor));
  // The link to the dead parent is cut, since that slot can go to another instance. With an
  // emission scale of 0 the survivor gets no new particles.
  EXPECT_EQ(s.manager->Instance(survivor)->Parent, -1);
  EXPECT_EQ(s.manager->Instance(survivor)->EmissionScale, 0.0f);
}

TEST(EffectManagerStep, KillsWaitForAnUpdateInContextZero) {
  ManagerScope s;
  PConstEmitter emitter;
  s.manager->SetContext(2);
  const int32_t h = s.SpawnUnder(1, &emitter);
  s.manager->Kill(h);
  // In context 2 the kill is kept, not dropped: the first Step in context 0 carries it out without
  // a second Kill.
  s.Step(0.1f);
  EXPECT_TRUE(s.manager->IsValid(h));
  s.manager->SetContext(0);
  s.Step(0.1f);
  EXPECT_FALSE(s.manager->IsValid(h));
}

TEST(EffectManagerStep, AutoUpdatedInstanceFadesOutAndDies) {
  ManagerScope s;
  PConstEmitter emitter;
  emitter.SetEmitterFlag(EMITTER_AUTO_UPDATE, true);
  const int32_t h = s.SpawnUnder(1, &emitter);
  // Keep-alive 2 s falling by 0.25 a step; below the 1 s fade time the alpha is its square.
  const float expectedAlpha[] = {1, 1, 1, 1, 1, 0.5625f, 0.25f};
  // Alpha comes from the keep-alive as it was before the step's own fall. Step 5 still sees 2 - 4
  // * 0.25 = 1; step 6 sees 0.75, squared 0.5625; step 7 sees 0.5, squared 0.25. The eighth step
  // below brings the keep-alive to 0.
  for (float alpha : expectedAlpha) {
    s.Step(0.25f);
    ASSERT_TRUE(s.manager->IsValid(h));
    EXPECT_FLOAT_EQ(s.manager->Instance(h)->Alpha, alpha);
  }
  EXPECT_EQ(s.manager->Instance(h)->EmissionScale, 0.0f) << "no emission while fading";
  s.Step(0.25f);
  EXPECT_FALSE(s.manager->IsValid(h)) << "killed when its keep-alive ran out";
}

TEST(EffectManagerStep, LoopedBurstRestartsAtItsStartTime) {
  // A burst at start 0 repeats after a restart (Emitted returns to 0); a later start leaves Emitted at the
  // start time, so it does not.
  struct Case {
    float start;
    int loops;
    int afterRestart;
  } cases[] = {{0.0f, 1, 6}, {0.25f, 2, 3}};
  // A restart goes back to the start time, so a later start makes the repeats shorter. In five
  // steps of 0.25 s the time passes 0.5 once when it restarts from 0, but twice, at steps three
  // and five, when it restarts from 0.25. The particles are 3 + 3 = 6 against a single burst of 3.
  for (const Case& c : cases) {
    ManagerScope s;
    PBurstEmitter emitter;
    emitter.Number = 3;
    emitter.StartTime = c.start;
    emitter.TotalTime = 0.5f;
    emitter.SetEmitterFlag(EMITTER_LOOPED, true);
    const int32_t h = s.SpawnUnder(1, &emitter);
    for (int step = 0; step < 5; ++step) {
      s.manager->SetTransform(h, &Matrix4D::identity);
      s.Step(0.25f);
    }
    ASSERT_TRUE(s.manager->IsValid(h));
    EXPECT_EQ(s.manager->Instance(h)->LoopCount, c.loops);
    EXPECT_EQ(s.CountParticles(h), c.afterRestart) << "start " << c.start;
  }
}

TEST(EffectManagerStep, MovedWorldSpaceEmitterSpreadsItsParticlesBack) {
  ManagerScope s;
  PBurstEmitter emitter;
  emitter.Number = 4;
  // The burst waits for the second step, so that the emitter has an earlier position to spread
  // from.
  emitter.StartTime = 0.25f;
  const int32_t h = s.SpawnUnder(1, &emitter, &Matrix4D::identity);
  s.Step(0.25f);
  Matrix4D moved = Matrix4D::identity;
  moved.setTranslation(Vector3D(8, 0, 0));
  s.manager->SetTransform(h, &moved);
  s.Step(0.25f);
  std::vector<float> xs;
  s.manager->ForEachParticle(*s.manager->Instance(h), [&](Particle& p) { xs.push_back(p.Position.x); });
  std::sort(xs.begin(), xs.end());
  // The move of 8 is shared out over 4 particles: 8 * 1/4 = 2, then 4, 6 and 8, the last at the
  // new place. These values are exact in floating point, so plain equality works.
  EXPECT_EQ(xs, (std::vector<float>{2, 4, 6, 8}));
}

TEST(EffectManagerStep, ParticleMatrixFollowsTheVelocity) {
  ManagerScope s;
  PStaticEmitter local;  // not world space: the owner's World applies
  const int32_t h = s.SpawnUnder(1, &local);
  s.Step(0.1f);
  EmitterInstance* e = s.manager->Instance(h);
  ASSERT_TRUE(e);
  Particle& p = s.manager->ParticleAt(e->Particles);
  struct Case {
    Vector3D velocity, z;
  } cases[] = {{{0, 0, 5}, {0, 0, 1}}, {{0, 3, 0}, {0, 1, 0}}, {{4, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 0, 1}}};
  // The z axis is the velocity at unit length, so (4, 0, 0) gives (1, 0, 0); a zero velocity has
  // no direction and falls back to (0, 0, 1). Since p refers into the pool, these writes change
  // the live particle.
  for (const Case& c : cases) {
    p.Velocity = c.velocity;
    p.Position = Vector3D(1, 2, 3);
    Matrix4D m;
    s.manager->ParticleMatrix(m, p);
    EXPECT_TRUE(m.GetZRow().isEqual(c.z, 1e-6f));
    EXPECT_NEAR(m.GetYRow().norm(), 1.0f, 1e-5f) << "a y axis even along x";
    EXPECT_NEAR(m.GetXRow().dot(m.GetYRow()), 0.0f, 1e-5f);
    EXPECT_TRUE(m.getTranslation().isEqual(Vector3D(1, 2, 3), 1e-6f));
  }
  Matrix4D shifted = Matrix4D::identity;
  shifted.setTranslation(Vector3D(10, 0, 0));
  // World is set directly with no Step in between, so the position is still (1, 2, 3) from the
  // last case and x becomes 10 + 1 = 11.
  e->World = shifted;
  Matrix4D m;
  s.manager->ParticleMatrix(m, p);
  EXPECT_TRUE(m.getTranslation().isEqual(Vector3D(11, 2, 3), 1e-6f)) << "local particles through World";
}
