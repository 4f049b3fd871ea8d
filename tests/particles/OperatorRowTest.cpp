// Consecutive per-particle operators share one walk of an instance's list with the integration. Each chain
// below is played twice from the same seeds: as it stands, and with every operator wrapped in a node that
// calls its Process (a walk of its own, never part of a row). The particles must come out byte for byte the
// same: same values, same random draws in the same order, same deaths.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "OperatorTestSupport.h"
#include "math/Random.h"
#include "particles/PForces.h"
#include "particles/PInitializers.h"
#include "particles/PRamps.h"
#include "particles/PShooters.h"

using namespace particle_test;

namespace {

// Runs an operator through its own Process.
class OwnWalk : public POperator {
 public:
  explicit OwnWalk(POperator* op) : op_(op) {}
  void Process(EmitterInstance& instance) override { op_->Process(instance); }

 private:
  std::unique_ptr<POperator> op_;
};

struct Chain {
  const char* name;
  std::function<std::vector<POperator*>()> make;
};

std::vector<POperator*> MovingAndLooking() {
  auto* drag = new PDrag;
  drag->OverrideRadius = false;
  drag->SetToWater();
  auto* ramp = new PColorRamp;
  ramp->Ramp.AddKeyARGB(0.3f, 0xFF20E040);
  ramp->Repeat = 2;
  auto* frame = new PFrame;
  frame->Rate = 25.0f;
  frame->dRate = 10.0f;
  return {new PForce, drag, ramp, frame};
}

// Two operators drawing random numbers next to each other: their draws must not interleave.
std::vector<POperator*> TwoRandomDrawers() {
  auto* fluctuate = new PFluctuate;
  auto* frame = new PFrame;
  frame->Rate = 40.0f;
  frame->dRate = 30.0f;
  auto* second = new PFluctuate;
  second->Dir = Vector3D(0, 3, -1);
  return {fluctuate, frame, new PTorque, second};
}

// Whole-walk operators between per-particle ones: PFollow reads its neighbours, PCoastBreak scales the
// speed over the test's ground.
std::vector<POperator*> WholeWalkBetween() {
  auto* attract = new PAttract;
  attract->Radius = 500.0f;
  attract->Magnitude = 40.0f;
  auto* coast = new PCoastBreak;
  coast->WaterLevel = -1000.0f;
  coast->Magnitude = 0.9f;
  return {new PVortex, attract, new PFollow, new PTurbulence, coast, new PWind};
}

std::vector<POperator*> Appearance() {
  auto* sizeFade = new PSizeFade;
  sizeFade->Start = 5.0f;
  sizeFade->End = 30.0f;
  auto* alphaFade = new PAlphaFade;
  alphaFade->Absolute = false;
  auto* velRamp = new PVelRamp;
  velRamp->Min = 10.0f;
  velRamp->Max = 80.0f;
  auto* sizeRamp = new PSizeRamp;
  sizeRamp->Axis = InfluenceAxis::XZ;
  auto* uv = new PUVMove;
  uv->VScroll = 7.0f;
  uv->UTile = 3.0f;
  return {sizeFade, alphaFade, new PAlphaRamp, velRamp, sizeRamp, new PAVelRamp, uv, new PNatcolor};
}

// More operators than one row holds.
std::vector<POperator*> LongRow() {
  std::vector<POperator*> ops;
  for (int i = 0; i < 21; ++i) {
    auto* f = new PForce;
    f->Force = Vector3D(float(i), float(-i), 3.0f);
    ops.push_back(f);
    if (i % 5 == 0) ops.push_back(new PDrag);
  }
  return ops;
}

// An emitter of about 900 particles a second living 0.2 to 0.6 s, shot in random directions with random
// colours: several runs of the walk, and deaths spread through the list.
void BuildEmitter(PConstEmitter& emitter, const std::vector<POperator*>& ops, bool ownWalks) {
  emitter.Rate = 900.0f;
  emitter.TimeToLive = 0.4f;
  emitter.TimeToLiveDelta = 0.2f;
  emitter.TotalTime = 100.0f;
  auto* colour = new PColorInit;
  colour->SetColor(0xC0806040);
  colour->dRed = colour->dGreen = colour->dAlpha = 40;
  emitter.LinkChild(colour);
  auto* shooter = new PConeShooter;
  shooter->ConeAngle = 60.0f;
  shooter->VelocityDelta = 30.0f;
  shooter->AngVelocityDelta = Vector3D(2, 0, 0);
  emitter.LinkChild(shooter);
  for (POperator* op : ops) emitter.LinkChild(ownWalks ? new OwnWalk(op) : op);
}

class OperatorRows : public ::testing::TestWithParam<Chain> {};

TEST_P(OperatorRows, PlayAsWholeWalksOneAfterTheOther) {
  SlopedGround ground(0.0f, 0.5f);
  const TerrainInstalled installed(&ground);
  ManagerScope joined, separate;
  PConstEmitter joinedEmitter, separateEmitter;
  BuildEmitter(joinedEmitter, GetParam().make(), false);
  BuildEmitter(separateEmitter, GetParam().make(), true);
  const int32_t a = joined.SpawnUnder(5, &joinedEmitter);
  const int32_t b = separate.SpawnUnder(5, &separateEmitter);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);

  size_t most = 0;
  for (int frame = 0; frame < 45; ++frame) {
    const float dt = frame == 0 ? 0.0f : 1.0f / 30.0f;
    for (auto [scope, handle] : {std::pair{&joined, a}, std::pair{&separate, b}}) {
      SetRandomSeed(1234 + frame);
      const SteppingEffectManager stepping(scope->manager.get());
      scope->manager->ProcessInstance(*scope->manager->Instance(handle), dt);
    }
    std::vector<const Particle*> left, right;
    joined.manager->ForEachParticle(*joined.manager->Instance(a), [&](Particle& p) { left.push_back(&p); });
    separate.manager->ForEachParticle(*separate.manager->Instance(b), [&](Particle& p) { right.push_back(&p); });
    ASSERT_EQ(left.size(), right.size()) << "frame " << frame;
    for (size_t i = 0; i < left.size(); ++i)
      ASSERT_EQ(0, std::memcmp(left[i], right[i], sizeof(Particle))) << "frame " << frame << ", particle " << i;
    most = std::max(most, left.size());
  }
  // The lists outgrew one run of the walk.
  EXPECT_GT(most, size_t(PEffectManager::kRunLength) * 2);
}

INSTANTIATE_TEST_SUITE_P(Chains, OperatorRows,
                         ::testing::Values(Chain{"MovingAndLooking", MovingAndLooking},
                                           Chain{"TwoRandomDrawers", TwoRandomDrawers},
                                           Chain{"WholeWalkBetween", WholeWalkBetween},
                                           Chain{"Appearance", Appearance}, Chain{"LongRow", LongRow}),
                         [](const ::testing::TestParamInfo<Chain>& info) { return info.param.name; });

}  // namespace
