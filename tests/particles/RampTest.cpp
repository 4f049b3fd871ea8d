// Ramp and appearance operators as they change the particles of one instance, and the colour products.
#include <gtest/gtest.h>

#include "OperatorTestSupport.h"
#include "math/ScalarColor.h"
#include "particles/PRamps.h"

using particle_test::InstanceFixture;

TEST(Ramps, AlphaFadeHalfwayClampedAndCompounding) {
  // Halfway from 1 to 0 is 127.5, which is cut to 127. In the last case the factor halfway from 1
  // to 0.5 is 0.75, and 200 x 0.75 = 150.
  struct Case {
    float age;
    bool absolute;
    float end;
    uint32_t alphaBefore;
    uint32_t alphaAfter;
  } cases[] = {
      {5.0f, true, 0.0f, 255, 127},   // halfway through a life of 10
      {0.0f, true, 0.0f, 200, 255},   // absolute: from StartAlpha, not the particle's
      {20.0f, true, 0.0f, 255, 0},    // past the life: clamped
      {5.0f, false, 1.0f, 200, 200},  // relative 1 .. 1 keeps the alpha
      {5.0f, false, 0.5f, 200, 150},  // relative: 0.75 of what it has
  };
  for (const Case& c : cases) {
    InstanceFixture f;
    Particle& p = f.Add();
    p.Lifetime = 10.0f;
    p.Age = c.age;
    // The low 24 bits carry a pattern that the fade must hand back untouched.
    p.Color = c.alphaBefore << 24 | 0x123456;
    PAlphaFade fade;
    fade.Absolute = c.absolute;
    fade.End = c.end;
    fade.Process(f.I());
    EXPECT_EQ(p.Color >> 24, c.alphaAfter) << c.age << " " << c.absolute << " " << c.end;
    EXPECT_EQ(p.Color & 0xFFFFFF, 0x123456u);
  }
  // Relative fades compound: each update multiplies again.
  InstanceFixture f;
  // Age stays at 5 for both calls, so the second drop comes from multiplying by the same factor
  // again and not from a later phase.
  Particle& p = f.Add();
  p.Lifetime = 10.0f;
  p.Age = 5.0f;
  PAlphaFade fade;
  fade.Absolute = false;
  fade.End = 0.5f;
  fade.Process(f.I());
  const uint32_t once = p.Color >> 24;
  fade.Process(f.I());
  EXPECT_LT(p.Color >> 24, once);
}

TEST(Ramps, ImmortalParticlesSitAtPhaseZero) {
  InstanceFixture f;
  Particle& p = f.Add();
  // A lifetime of zero cannot divide the age; the phase is taken as 0 and the fade gives its
  // starting alpha of 255 at any age.
  p.Lifetime = 0.0f;
  p.Age = 3.0f;
  PAlphaFade fade;
  fade.Process(f.I());
  EXPECT_EQ(p.Color >> 24, 255u);
  EXPECT_EQ(LifePhase(3.0f, 0.0f, 1), 0.0f);
  // 0.75 of the life times 2 repeats is 1.5, of which the fraction 0.5 is the phase.
  EXPECT_EQ(LifePhase(7.5f, 10.0f, 2), 0.5f) << "Repeat 2 at 75 % samples phase 0.5";
}

TEST(Ramps, SizeFadeAbsoluteAndGrowing) {
  InstanceFixture f;
  Particle& p = f.Add();
  p.Lifetime = 2.0f;
  p.Age = 1.0f;
  p.Size = Vector3D(10, 20, 30);
  // In absolute mode, the default, the size at half life is 150 on each axis whatever it was
  // before.
  PSizeFade fade;
  fade.Process(f.I());
  EXPECT_TRUE(p.Size.isEqual(Vector3D(150, 150, 150), 1e-4f));
  // In relative mode the fade builds on the size left by the first call: a step of 0.1 takes 150
  // to 155.
  fade.Absolute = false;
  f.SetStep(0.1f);
  fade.Process(f.I());
  EXPECT_TRUE(p.Size.isEqual(Vector3D(155, 155, 155), 1e-3f));
}

TEST(Ramps, ColourRampKeepsAlphaAndSizeRampItsAxis) {
  InstanceFixture f;
  Particle& p = f.Add();
  p.Lifetime = 1.0f;
  p.Age = 0.0f;
  p.Color = 0x40000000;
  PColorRamp colours;
  // Setting the count to 0 drops the default keys. Both new keys have the same colour, so the
  // phase does not matter, and their alpha of 0x10 must not replace the particle's 0x40.
  colours.Ramp.Count = 0;
  colours.Ramp.AddKeyARGB(0.0f, 0x10FF8000);
  colours.Ramp.AddKeyARGB(1.0f, 0x10FF8000);
  colours.Process(f.I());
  EXPECT_EQ(p.Color, 0x40FF8000u);

  p.Size = Vector3D(1, 2, 3);
  PSizeRamp sizes;
  // With the axis set to Z, x and y keep their 1 and 2.
  sizes.Axis = InfluenceAxis::Z;
  sizes.Process(f.I());  // the default ramp is 1 at phase 0: MaxSize
  EXPECT_TRUE(p.Size.isEqual(Vector3D(1, 2, 100), 1e-4f));
}

// Neighbours in the list born together share their colour; one with another age or lifetime gets its own.
TEST(Ramps, ColourRampFollowsEachParticlesOwnAgeAndLifetime) {
  struct Case {
    float age, lifetime;
    uint32_t rgb;  // the default ramp: white at 0 to black at 1
  };
  // Products are cut, not rounded: phase 0.5 gives 127.5 and 0x7F, phase 0.25 gives 191.25 and
  // 0xBF. The second case has the age of its neighbours but another lifetime, so a colour reused
  // on age alone would be wrong there. A lifetime of 0 reads the start of the ramp.
  const Case cases[] = {{0.5f, 1.0f, 0x7F7F7F}, {0.5f, 2.0f, 0xBFBFBF}, {0.5f, 1.0f, 0x7F7F7F},
                        {0.25f, 1.0f, 0xBFBFBF}, {0.25f, 1.0f, 0xBFBFBF}, {0.0f, 0.0f, 0xFFFFFF},
                        {0.75f, 1.0f, 0x3F3F3F}};
  InstanceFixture f;
  // Keeping the pointers ties each particle to its case without depending on the order of the
  // instance's list.
  std::vector<Particle*> added;
  for (const Case& c : cases) {
    Particle& p = f.Add();
    p.Age = c.age;
    p.Lifetime = c.lifetime;
    p.Color = 0x80000000;
    added.push_back(&p);
  }
  PColorRamp colours;
  colours.Process(f.I());
  for (size_t i = 0; i < added.size(); ++i)
    EXPECT_EQ(added[i]->Color, 0x80000000u | cases[i].rgb) << "particle " << i;
}

TEST(Ramps, VelocityRampKeepsTheDirection) {
  InstanceFixture f;
  Particle& p = f.Add();
  p.Lifetime = 2.0f;
  p.Velocity = Vector3D(7, 0, 0);
  PVelRamp ramp;
  ramp.Process(f.I());
  EXPECT_TRUE(p.Velocity.isEqual(Vector3D(2, 0, 0), 1e-5f)) << "start of life: MaxVel";
  p.Age = 1.0f;
  ramp.Process(f.I());
  EXPECT_NEAR(p.Velocity.norm(), 0.0f, 1e-5f) << "halfway: the middle of -2 .. 2";
  // The first particle has just been brought to rest and has no direction left, so a moving one is
  // needed here. Its speed stays 3 instead of becoming 5.
  Particle& q = f.Add();
  q.Velocity = Vector3D(0, 3, 0);
  ramp.Min = ramp.Max = 5.0f;
  ramp.Process(f.I());
  EXPECT_TRUE(q.Velocity.isEqual(Vector3D(0, 3, 0), 1e-6f)) << "an empty range changes nothing";
}

TEST(Ramps, NatcolorAndTheColourProducts) {
  // In the doubling product 0x80 is neutral. The plain product divides by 256: 255 x 128 gives
  // 0x7F and 255 x 255 gives 0xFE, so even white darkens a colour by one step.
  EXPECT_EQ(ModulateColor2X(0xFF123456, 0xFF808080), 0xFF123456u);
  EXPECT_EQ(ModulateColor(0xFFFFFFFF, 0xFF808080), 0xFF7F7F7Fu);
  EXPECT_EQ(ModulateColor(0x80FFFFFF, 0x00FFFFFF), 0x80FEFEFEu) << "alpha is the first colour's";
  EXPECT_EQ(ModulateColor2X(0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFFu) << "held to 255";
  InstanceFixture f;
  Particle& p = f.Add();
  p.Color = 0xFFFFFFFF;
  f.I().Color = 0xFF808080;
  PNatcolor n;
  n.Modulate2X = false;
  n.Process(f.I());
  EXPECT_EQ(p.Color, 0xFF7F7F7Fu);
}

TEST(Ramps, FrameStepsThroughTheAtlas) {
  InstanceFixture f;
  Particle& p = f.Add();
  p.Frame = 4;
  // A frame time of 0 makes the step due, and the step sets it to 0.1 again. In the default atlas
  // of 4 by 4, frame 5 is row 1, column 1, so its corner is at 0.25, 0.25; frame 15 is the last
  // and wraps to 0.
  p.FrameTime = 0.0f;
  PFrame frame;
  frame.Process(f.I());
  EXPECT_EQ(p.Frame, 5);
  EXPECT_FLOAT_EQ(p.UV.x, 0.25f);
  EXPECT_FLOAT_EQ(p.UV.y, 0.25f);
  EXPECT_FLOAT_EQ(p.UV.w, 0.25f);
  EXPECT_FLOAT_EQ(p.UV.h, 0.25f);
  EXPECT_FLOAT_EQ(p.FrameTime, 0.1f);
  p.Frame = 15;
  p.FrameTime = 0.0f;
  frame.Process(f.I());
  EXPECT_EQ(p.Frame, 0);
  // An atlas without frames leaves the particle alone.
  for (int32_t bad : {0, -3}) {
    PFrame none;
    // Zero or negative rows leave no frame count to wrap around, so Frame must stay as it was even
    // though a step is due.
    none.NRows = bad;
    p.Frame = 7;
    p.FrameTime = 0.0f;
    none.Process(f.I());
    EXPECT_EQ(p.Frame, 7);
  }
}

TEST(Ramps, UVMoveScrollsInHundredthsPerSecond) {
  InstanceFixture f;
  Particle& p = f.Add();
  f.SetStep(1.0f);
  PUVMove move;
  // The flag directs the move to UV2 and leaves UV alone. The default speed of 10 hundredths over
  // a step of 1 shifts x by 0.1, and a tiling of 2 gives a width of 0.5.
  move.SecondChannel = true;
  move.UTile = 2.0f;
  move.Process(f.I());
  EXPECT_NEAR(p.UV2.x, 0.1f, 1e-6f);
  EXPECT_FLOAT_EQ(p.UV2.w, 0.5f);
  EXPECT_FLOAT_EQ(p.UV.x, 0.0f);
}
