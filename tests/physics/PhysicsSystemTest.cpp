// The physics system: its clock and step policy (through a recorded stepper), gravity handed to the shared
// world in simulation units, its record, registration, and the stream record of class id 0.
#include <ode/ode.h>

#include "PhysicsTestSupport.h"

using namespace physics_test;

namespace {

// Renders PhysicsSystem nodes under a frozen clock and checks which steps they ask for, as caught
// by a recorder that stores mode, length and iteration count. The usual pattern is a first render
// that starts the clock, an AdvanceTestClock call, and a second render that may step. Most tests
// use a local system, so its lastTick starts at 0 and its settings do not leak into the next case.
// The later tests leave the stepping and look at gravity in the shared world, the property map,
// the record bytes and the class registry.
struct Recorded {
  StepMode mode;
  double step;
  int32_t iterations;
};

class PhysicsSystemTest : public PhysicsTest {
 protected:
  // The base SetUp must run first because it clears the recorder and turns fixedStep on. The
  // recorder captures this fixture, and the base TearDown drops it again before the fixture goes.
  void SetUp() override {
    PhysicsTest::SetUp();
    // Step lengths are read from the time between two renders: only the test moves it.
    platform::FreezeTestClock();
    SetStepRecorder([this](StepMode m, double step, int32_t it) { steps.push_back({m, step, it}); });
    system_.fixedStep = false;
  }
  std::vector<Recorded> steps;
};

// The variable step is elapsed seconds times stepScale: 20 ms at scale 5 gives 0.1, while 200 ms
// would give 1.0 and is cut to 0.25. In fixed mode the frame time does not matter, so 200 ms and 1
// ms both give 0.05.
TEST_F(PhysicsSystemTest, StepLengthFollowsClockScaleAndPolicy) {
  struct Case {
    const char* what;
    bool fixed;
    float stepScale;
    uint32_t frameMs;
    double want;  // < 0: nothing stepped
  } cases[] = {
      {"200 ms frame capped at MaxTimeStep", false, 5.0f, 200, 0.25},
      {"short frame", false, 5.0f, 20, 0.1},
      {"fixed step whatever the frame", true, 5.0f, 200, 0.05},
      {"fixed step on a quick frame", true, 5.0f, 1, 0.05},
      {"StepScale 0 steps nothing", false, 0.0f, 200, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhysicsSystem system;
    system.fixedStep = c.fixed;
    system.stepScale = c.stepScale;
    steps.clear();
    system.Render();
    EXPECT_TRUE(steps.empty()) << "the first render only starts the clock";
    // A lastTick of 0 means that the clock has not been started.
    EXPECT_NE(system.lastTick, 0u);
    const uint32_t started = system.lastTick;
    platform::AdvanceTestClock(c.frameMs);
    system.Render();
    if (c.want < 0) {
      EXPECT_TRUE(steps.empty());
      EXPECT_EQ(system.lastTick, started) << "a refused step keeps the clock";
    } else {
      ASSERT_EQ(steps.size(), 1u);
      EXPECT_NEAR(steps[0].step, c.want, 1e-6);
      EXPECT_EQ(system.lastTick, started + c.frameMs);
    }
  }
}

// While the scale is 0 the refused steps leave lastTick alone, so the whole 5000 ms is still
// pending when the scale returns. Unlimited, that would be a step of 25, and the cap holds it to
// 0.25.
TEST_F(PhysicsSystemTest, StepScaleBackOnStepsAtMostTheCap) {
  PhysicsSystem system;
  system.stepScale = 0;
  system.Render();
  platform::AdvanceTestClock(5000);
  system.Render();
  EXPECT_TRUE(steps.empty());
  system.stepScale = 5;
  system.Render();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_NEAR(steps[0].step, 0.25, 1e-6);
}

TEST_F(PhysicsSystemTest, TickWrapGivesSmallElapsedTime) {
  PhysicsSystem system;
  // Puts the tick count 20 below its largest value. Advancing by 40 then wraps it to 19, and the
  // unsigned difference is still 40 ms, which at the default scale of 5 is a step of 0.2.
  platform::AdvanceTestClock(0xFFFFFFFFu - platform::GetTickCount() - 20);
  system.Render();
  ASSERT_GT(system.lastTick, 0xFFFFFF00u);
  platform::AdvanceTestClock(40);
  system.Render();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_NEAR(steps[0].step, 5 * 0.04, 1e-6);
  EXPECT_LT(system.lastTick, 100u);
}

TEST_F(PhysicsSystemTest, StepperAndIterationsByMode) {
  struct Case {
    int32_t storedMode;
    int32_t stepFastIter;
    bool steps;
    int32_t iterations;
  } cases[] = {
      {0, 10, true, 0}, {1, 7, true, 7}, {1, 0, true, 1}, {1, -3, true, 1}, {2, 7, true, 20}, {3, 10, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storedMode);
    PhysicsSystem system;
    system.stepMode = static_cast<StepMode>(c.storedMode);
    system.maxStepFastIter = c.stepFastIter;
    steps.clear();
    system.Render();
    platform::AdvanceTestClock(10);
    system.Render();
    ASSERT_EQ(steps.size(), c.steps ? 1u : 0u);
    if (c.steps) {
      EXPECT_EQ(int32_t(steps[0].mode), c.storedMode);
      EXPECT_EQ(steps[0].iterations, c.iterations);
    }
  }
}

TEST_F(PhysicsSystemTest, DisabledNodeDoesNotStep) {
  PhysicsSystem system;
  system.SetFlag(NODE_DISABLED, true);
  system.Render();
  platform::AdvanceTestClock(10);
  system.Render();
  EXPECT_TRUE(steps.empty());
  // The disabled node returns before it touches the clock, so the time spent disabled is not
  // counted up for a later step.
  EXPECT_EQ(system.lastTick, 0u);
}

TEST_F(PhysicsSystemTest, GravityReachesTheSharedWorldScaled) {
  // A scene's node hands its setters to the one world.
  PhysicsSystem system;
  PropertyMap map;
  system.Expose(&map);
  ASSERT_TRUE(map.FindMember("GravityZ")->FromString(&system, "-9.81"));
  ASSERT_TRUE(map.FindMember("GravityX")->FromString(&system, "2"));
  dVector3 g;
  dWorldGetGravity(GetPhysicsWorld(), g);
  // SetUp gives the world a scale of 0.01, so 2 arrives as 0.02 and -9.81 as -0.0981.
  EXPECT_NEAR(g[0], 0.02, 1e-6);
  EXPECT_NEAR(g[1], 0.0, 1e-9);
  EXPECT_NEAR(g[2], -0.0981, 1e-6);
  char text[32];
  ASSERT_TRUE(map.FindMember("Valid")->ToString(&system, text, sizeof text));
  EXPECT_STREQ(text, "true");
  // A value that ODE would refuse is stored but not handed over.
  ASSERT_TRUE(map.FindMember("GravityY")->FromString(&system, "nan"));
  dWorldGetGravity(GetPhysicsWorld(), g);
  // Z is read again to show that the vector handed over earlier still stands.
  EXPECT_NEAR(g[2], -0.0981, 1e-6);
}

TEST_F(PhysicsSystemTest, StepModeMemberNamesAndStops) {
  PhysicsSystem system;
  PropertyMap map;
  system.Expose(&map);
  ClassMember* mode = map.FindMember("StepMode");
  ASSERT_TRUE(mode);
  EXPECT_STREQ(mode->typeName.c_str(), "enum_StepMode");
  ASSERT_TRUE(mode->FromString(&system, "QuickStep"));
  EXPECT_EQ(system.stepMode, StepMode::QuickStep);
  // QuickStep is the last value and Normal the first. Stepping past either end reports false and
  // does not wrap round.
  EXPECT_FALSE(mode->Increment(&system));
  ASSERT_TRUE(mode->FromString(&system, "Normal"));
  EXPECT_FALSE(mode->Decrement(&system));
  ASSERT_TRUE(mode->Increment(&system));
  EXPECT_EQ(system.stepMode, StepMode::StepFast);
}

TEST_F(PhysicsSystemTest, RecordBytesAndRoundTrip) {
  PhysicsSystem a;
  a.erp = 0.5f;
  a.cfm = 0.25f;
  a.gravity = Vector3D(1, 2, 3);
  a.stepScale = 2;
  a.worldScale = 0.5f;
  a.maxTimeStep = 0.125f;
  a.stepMode = StepMode::QuickStep;
  a.maxStepFastIter = 9;
  a.fixedStep = true;
  // The record is 37 bytes: eight floats, one byte for the step mode, then the iteration count as
  // four bytes, lowest first.
  std::vector<unsigned char> want = Floats({0.5f, 0.25f, 1, 2, 3, 2, 0.5f, 0.125f});
  want.push_back(2);
  for (unsigned char b : {9, 0, 0, 0}) want.push_back(b);
  EXPECT_EQ(ClassPayload(&a), want);

  PhysicsSystem b;
  ASSERT_TRUE(RoundTrip(a, b));
  EXPECT_EQ(b.erp, 0.5f);
  EXPECT_EQ(b.gravity.z, 3.0f);
  EXPECT_EQ(b.worldScale, 0.5f);
  EXPECT_EQ(b.stepMode, StepMode::QuickStep);
  EXPECT_EQ(b.maxStepFastIter, 9);
  EXPECT_FALSE(b.fixedStep) << "not stored";
}

// A PhysicsSystem record carries tag 0: the reader makes no node of it, whatever class registered first
// with that id, and a stream that starts with it reads as nothing.
TEST_F(PhysicsSystemTest, WrittenSystemRecordMakesNoNode) {
  SNode* group = Root<Group>("Holder");
  auto* system = Add<PhysicsSystem>(group, "Sim");
  // This sibling is written after the system on purpose: it reads back intact only if the reader
  // skips exactly the bytes of the record it drops.
  Add<Group>(group, "After");
  (void)system;
  SNode* back = ReadStream(WriteStream(group));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->children.size(), 1u);
  EXPECT_EQ(back->children[0]->name, "After");
  Destroy(back);

  PhysicsSystem alone;
  EXPECT_EQ(ReadStream(WriteStream(&alone)), nullptr);
}

TEST_F(PhysicsSystemTest, ClassesRegisteredOnceInOrder) {
  const char* names[] = {"PhysicsSystem",  "PhysicsObject",  "Body",           "Joint",
                         "StopMotorJoint", "JointCluster",   "BallSocketJoint", "SliderJoint",
                         "HingeJoint",     "Hinge2Joint",    "UniversalJoint", "FixedJoint",
                         "ContactJoint",   "AMotorJoint",    "SkeletalJoint",  "CollideGeom",
                         "CollideBox",     "CollideSphere",  "CollideCylinder", "CollideCapsule",
                         "CollidePlane",   "CollideRay",     "CollideTriMesh", "CollideSpace",
                         "CollideSimpleSpace", "CollideHashSpace", "CollideQuadSpace", "PushForce"};
  SClassRegistry* registry = GetClassRegistry();
  // SetUp has already registered the classes, so this count is complete and any growth by the end
  // means a class was added twice.
  const int32_t before = registry->GetNClasses();
  for (const char* n : names) {
    SCOPED_TRACE(n);
    IReflected* prototype = registry->PrototypeByName(n);
    ASSERT_TRUE(prototype);
    // Comparing the prototype's own name catches a class registered under another one's name.
    EXPECT_STREQ(prototype->GetClassName(), n);
  }
  // A node's first render and the installer again add nothing.
  PhysicsSystem system;
  system.Render();
  InstallPhysicsLibrary();
  EXPECT_EQ(registry->GetNClasses(), before);
  EXPECT_TRUE(system.classesRegistered);
}

}  // namespace
