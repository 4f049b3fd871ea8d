// The fill modulator: its modulations, the fill space, the freeze texel function and how it binds its
// distortion.
#include <gtest/gtest.h>

#include <cmath>

#include "model/ModelRecords.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tools/StandardPenSettings.h"
#include "tools/StandardPenStroke.h"
#include "tools/fill/FillModulator.h"
#include "tools/fill/FillPatternList.h"
#include "tools/fill/FillSettings.h"

namespace {

// A distortion of a fixed result that counts its destructions.
class FixedDistortion : public BasicDistortion {
 public:
  // The w component of the result is the pattern value, 0 by default. The counter is borrowed, not
  // owned: it must outlive the object, because the destructor writes to it.
  explicit FixedDistortion(Vector4D r = Vector4D(1, 1, 1, 0), int* deaths = nullptr) : result(r), deaths_(deaths) {}
  ~FixedDistortion() override {
    if (deaths_) ++*deaths_;
  }
  Vector4D& EvaluateColor(Vector4D& out, const Vector3D& point, const Vector3D&) override {
    // Keeps the point as it arrives here, after the modulator has taken it into pattern space, so
    // tests can check that transformation.
    last = point;
    out = result;
    return out;
  }
  Vector4D result;
  Vector3D last;

 private:
  int* deaths_;
};

// The modulator, the fill settings and the fill space are globals, so they are cleared on both
// sides of a test: before it against leftovers of other tests, after it so nothing stays bound.
class FillModulatorTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    ResetFillSettings();
    ResetPenTexelSettings();
    DetachCurrentDistortion();
    // Follows the detach because a detached distortion is kept alive while the modulator is bound
    // to it; unbinding then lets it go.
    TheFillModificator.Bind(nullptr);
    FillMatrix = Matrix3D::identity;
    FillBend = 0.0f;
    FillLineStart = FillLineEnd = Vector3D(0, 0, 0);
    FillStartRadius = FillEndRadius = 0.0f;
  }
  // Binds `d` and evaluates at the origin.
  static void EvaluateWith(FixedDistortion& d) {
    // Evaluate stores the pattern's result in the modulator, and the Modulate calls that follow
    // work from that stored result. Tests that call Prepare do so before this, because Prepare
    // binds the current distortion and would replace `d`.
    TheFillModificator.Bind(&d);
    const Vector3D n(0, 0, 1);
    TheFillModificator.Evaluate(Vector3D(0, 0, 0), &n);
  }
};

TEST_F(FillModulatorTest, SwitchesOffPassValuesThrough) {
  FixedDistortion d(Vector4D(0.5f, 2.0f, 0.25f, 0.8f));
  COLOR1 = 0xFF102030;
  COLOR2 = 0xFF405060;
  Opacity1 = 0.1f;
  Opacity2 = 0.3f;
  TheFillModificator.Prepare();
  // The switches are read when a Modulate call is made: further down two of them are turned on and
  // take effect without another Evaluate.
  DistortDepth = DistortColor = DistortSpecular = false;
  EvaluateWith(d);
  float depth = 0.7f, opacity = 0.6f, specular = 99.0f, specOpacity = 0.4f;
  Vector4D colour(10, 20, 30, 40);
  EXPECT_FALSE(TheFillModificator.ModulateDepth(&depth));
  TheFillModificator.ModulateColor(&colour, &opacity);
  EXPECT_FALSE(TheFillModificator.ModulateSpecular(&specular, &specOpacity));
  EXPECT_EQ(depth, 0.7f);
  EXPECT_EQ(opacity, 0.6f);
  EXPECT_EQ(specular, 99.0f);
  EXPECT_EQ(specOpacity, 0.4f);
  EXPECT_EQ(colour.x, 10);
  EXPECT_EQ(colour.y, 20);
  EXPECT_EQ(colour.z, 30);
  EXPECT_EQ(colour.w, 40);

  // Switched on: depth (2v + extrude - 1) x amplitude x depth, specular mixed by v, opacity kept.
  DistortDepth = DistortSpecular = true;
  Amplitude = 0.5f;
  ExtrudeValue = 0.2f;
  Specular1 = 0.5f;
  Specular2 = 1.5f;
  EXPECT_TRUE(TheFillModificator.ModulateDepth(&depth));
  // With v = 0.8 the bracket is 0.8, and 0.8 x 0.5 x 0.7 = 0.28. A negative bracket would turn the
  // displacement round, so a pattern both raises and lowers the surface.
  EXPECT_NEAR(depth, (1.6f + 0.2f - 1.0f) * 0.5f * 0.7f, 1e-6f);
  EXPECT_TRUE(TheFillModificator.ModulateSpecular(&specular, &specOpacity));
  // The factor runs from Specular1 at v = 0 to Specular2 at v = 1: 0.5 + 0.8 x (1.5 - 0.5) = 1.3,
  // so 99 becomes 128.7. The 250 tried next would become 325 and is cut to 255.
  EXPECT_NEAR(specular, (1.0f * 0.8f + 0.5f) * 99.0f, 1e-3f);
  EXPECT_EQ(specOpacity, 0.4f);
  specular = 250.0f;
  TheFillModificator.ModulateSpecular(&specular, &specOpacity);
  EXPECT_EQ(specular, 255.0f) << "clamped";
}

// A value of 0 picks COLOR1 and Opacity1, a value of 1 the second pair. The lowest byte of a
// colour goes to x, so 0xFF804020 reads as x = 0x20, y = 0x40, z = 0x80.
TEST_F(FillModulatorTest, PatternValueMixesTheTwoColoursAndOpacities) {
  COLOR1 = 0xFF804020;  // bytes 0x20, 0x40, 0x80
  COLOR2 = 0xFF102040;
  Opacity1 = 0.25f;
  Opacity2 = 0.75f;
  struct Case {
    float v;
    bool usePenColor;
    Vector4D mix;
    float opacity;
  } cases[] = {
      {0.0f, true, Vector4D(0x20, 0x40, 0x80, 0), 0.25f},
      {1.0f, true, Vector4D(0x40, 0x20, 0x10, 0), 0.75f},
      {0.0f, false, Vector4D(0x20, 0x40, 0x80, 0), 0.25f},
  };
  for (const Case& c : cases) {
    UsePenColor = c.usePenColor;
    // Called after the settings are in place and before the distortion is bound, since it binds
    // the current one, which is none here.
    TheFillModificator.Prepare();
    FixedDistortion d(Vector4D(1, 1, 1, c.v));
    EvaluateWith(d);
    Vector4D colour(100, 100, 100, 77);
    float opacity = 1.0f;
    TheFillModificator.ModulateColor(&colour, &opacity);
    // With UsePenColor a byte of 128 leaves the channel as it is and larger bytes brighten it;
    // without it 255 is neutral and the tint can only darken. For the byte 0x20, 100 becomes 25 in
    // the first case and about 12.5 in the second.
    const float k = c.usePenColor ? 128.0f : 255.0f;
    EXPECT_NEAR(colour.x, c.mix.x / k * 100.0f, 1e-3f) << c.v;
    EXPECT_NEAR(colour.y, c.mix.y / k * 100.0f, 1e-3f) << c.v;
    EXPECT_NEAR(colour.z, c.mix.z / k * 100.0f, 1e-3f) << c.v;
    EXPECT_EQ(colour.w, 77.0f) << "the fourth channel is not tinted";
    EXPECT_FLOAT_EQ(opacity, c.opacity) << c.v;
    // Unbound while `d` still exists, as it goes out of scope at the end of this pass.
    TheFillModificator.Bind(nullptr);
  }
  // Colour factors of the pattern multiply in, and the result is clamped to 255.
  FixedDistortion bright(Vector4D(8, 1, 1, 0));  // 8 x 0x20 / 128 = 2
  // The last table row left this switch off; the factor of 2 worked out above needs the divisor
  // 128.
  UsePenColor = true;
  TheFillModificator.Prepare();
  EvaluateWith(bright);
  Vector4D colour(200, 200, 200, 0);
  float opacity = 1.0f;
  TheFillModificator.ModulateColor(&colour, &opacity);
  EXPECT_EQ(colour.x, 255.0f);
}

// The new mask is the larger of the old one and v x degree, here 0.5 x 0.8 = 0.4, so 0.3 rises to
// 0.4 and 0.6 stays. The upper limit of 1 is the one thing that brings a mask down, as with 1.5.
TEST_F(FillModulatorTest, FreezeNeverLowersTheMask) {
  FixedDistortion d(Vector4D(1, 1, 1, 0.5f));
  EvaluateWith(d);
  FreezeDegree = 0.8f;
  struct Case {
    float before, after;
  } cases[] = {{0.0f, 0.4f}, {0.3f, 0.4f}, {0.6f, 0.6f}, {1.0f, 1.0f}, {1.5f, 1.0f}};
  for (const Case& c : cases) {
    float mask = c.before;
    TheFillModificator.ModulateFreeze(&mask);
    EXPECT_FLOAT_EQ(mask, c.after) << c.before;
  }
}

// The step per model unit is 0.02 / Scale, so a scale of 2 gives 0.01 and a pattern twice as
// large. The line start is subtracted first: (101 - 1) x 0.01 = 1 and (51 - 1) x 0.01 = 0.5.
TEST_F(FillModulatorTest, PlainFillSpaceScalesByTheScaleSetting) {
  Scale = 2.0f;
  SetUpFillSpace(false, false);
  EXPECT_EQ(FillBend, 0.0f);
  FixedDistortion d;
  FillLineStart = Vector3D(1, 1, 1);  // the origin of pattern space, kept from an earlier line
  EvaluateWith(d);
  const Vector3D n(0, 0, 1);
  TheFillModificator.Evaluate(Vector3D(101, 51, 1), &n);
  EXPECT_NEAR(d.last.x, 100 * 0.01f, 1e-5f);
  EXPECT_NEAR(d.last.y, 50 * 0.01f, 1e-5f);
  EXPECT_NEAR(d.last.z, 0.0f, 1e-6f);
}

// In line mode the fill space is built from the pen's previous and current point and radius. It
// bends only if the line has a length and the two radii are both non-zero and different; the table
// breaks one of these conditions at a time.
TEST_F(FillModulatorTest, LineFrameAndBend) {
  struct Case {
    Vector3D start, end;
    float r0, r1;
    bool bends;
  } cases[] = {
      {Vector3D(0, 0, 0), Vector3D(0, 0, 10), 5, 5, false},    // equal radii
      {Vector3D(0, 0, 0), Vector3D(10, 0, 0), 5, 10, true},    // along X: the frame comes from Y
      {Vector3D(1, 2, 3), Vector3D(1, 2, 3), 5, 10, false},    // no length
      {Vector3D(0, 0, 0), Vector3D(0, 10, 0), 0, 10, false},   // start radius 0
      {Vector3D(0, 0, 0), Vector3D(0, 10, 0), 10, 0, false},   // end radius 0
  };
  for (const Case& c : cases) {
    PenPrevPoint = c.start;
    PenPoint = c.end;
    PenPrevRadius = c.r0;
    PenCurRadius = c.r1;
    SetUpFillSpace(true, true);
    EXPECT_EQ(FillLineStart.x, c.start.x);
    EXPECT_EQ(FillEndRadius, c.r1);
    EXPECT_EQ(FillBend != 0.0f, c.bends) << c.end.x << " " << c.r0;
    // A line without length has no direction to normalise, so its frame is where a division by
    // zero would show up as NaN.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_FALSE(std::isnan(FillMatrix.m[i][j])) << i << j;
    FixedDistortion d;
    EvaluateWith(d);
    const Vector3D n(0, 0, 1);
    // The point lies past the end of the line, so the bend has to stay finite beyond the stretch
    // it was worked out for.
    TheFillModificator.Evaluate(c.end + Vector3D(0.5f, 0.5f, 0.5f), &n);
    EXPECT_FALSE(std::isnan(d.last.x) || std::isnan(d.last.y) || std::isnan(d.last.z));
  }
  // The line along X: d = X, t = Y x X = -Z, u = t x d = -Y; third column along the line.
  PenPrevPoint = Vector3D(0, 0, 0);
  PenPoint = Vector3D(10, 0, 0);
  PenPrevRadius = PenCurRadius = 5;
  Scale = 1.0f;
  SetUpFillSpace(true, true);
  const float s = 0.02f;
  // The first index is the model axis, the second the pattern axis. A step along X, the line's
  // direction, moves the third pattern coordinate, so the point (10, 0, 0) lands at 0.2 there; Z
  // feeds the second coordinate and Y the first, both negated.
  EXPECT_NEAR(FillMatrix.m[0][2], s, 1e-7f);
  EXPECT_NEAR(FillMatrix.m[2][1], -s, 1e-7f);
  EXPECT_NEAR(FillMatrix.m[1][0], -s, 1e-7f);
  // The bend: at the far end g = start radius / end radius.
  PenPrevRadius = 5;
  PenCurRadius = 10;
  SetUpFillSpace(true, true);
  const float qz = 10 * s;
  // The line's end lies at qz = 10 x 0.02 = 0.2, and the radii 5 and 10 call for a factor of 0.5
  // there, which makes FillBend ln 2 / 0.2, about 3.47.
  EXPECT_NEAR(std::exp(-qz * FillBend), 0.5f, 1e-4f);
}

TEST_F(FillModulatorTest, FreezeTexelActsOnlyInsideTheFootprint) {
  SurfaceSample sample;
  float freeze = 0.2f;  // the sample's freeze value
  StrokeTarget target;
  // The target holds pointers to these locals, and the freeze value is changed through its own
  // pointer, so `freeze` can be read directly after each call.
  target.Sample = &sample;
  target.Freeze = &freeze;
  FreezeDegree = 0.9f;
  target.PenU = 1.0f;
  // At PenU = 1 the sample counts as outside: the function returns 0 and leaves the mask alone.
  EXPECT_EQ(FreezeFillTexel(1.0f, &target, 2.0f, 2.0f), 0.0f);
  EXPECT_EQ(freeze, 0.2f);
  target.PenU = 0.5f;
  EXPECT_FLOAT_EQ(FreezeFillTexel(1.0f, &target, 2.0f, 1.0f), 0.25f);
  // The mask gets the full degree even though the function returned 0.25, so the returned weight
  // does not scale what is written.
  EXPECT_FLOAT_EQ(freeze, 0.9f) << "no modulator: the freeze degree";
  FixedDistortion d(Vector4D(1, 1, 1, 0.5f));
  EvaluateWith(d);
  ActiveGlobalModificator = &TheFillModificator;
  // Set back because the mask is never lowered: the 0.9 from the previous call would hide the 0.5
  // x 0.9 = 0.45 expected now.
  freeze = 0.2f;
  FreezeFillTexel(1.0f, &target, 2.0f, 1.0f);
  EXPECT_FLOAT_EQ(freeze, 0.45f);
}

TEST_F(FillModulatorTest, AnUnboundModulatorIsInactive) {
  // Made active by the standard pen's switch while no distortion is chosen.
  UseInOtherTools = true;
  DistortionType = 0;
  // Activation follows the UseInOtherTools switch alone, so the modulator can be active with
  // nothing bound. The calls below must then cope with a null distortion and leave their values as
  // they are.
  SyncActiveModificator();
  ASSERT_EQ(ActiveGlobalModificator, &TheFillModificator);
  EXPECT_EQ(TheFillModificator.Distortion, nullptr);
  const Vector3D n(0, 0, 1);
  ActiveGlobalModificator->Evaluate(Vector3D(1, 2, 3), &n);
  float depth = 0.5f, mask = 0.3f, opacity = 1.0f;
  Vector4D colour(1, 2, 3, 4);
  EXPECT_FALSE(ActiveGlobalModificator->ModulateDepth(&depth));
  ActiveGlobalModificator->ModulateColor(&colour, &opacity);
  ActiveGlobalModificator->ModulateFreeze(&mask);
  EXPECT_EQ(depth, 0.5f);
  EXPECT_EQ(colour.x, 1);
  EXPECT_EQ(mask, 0.3f);
  UseInOtherTools = false;
  SyncActiveModificator();
  EXPECT_EQ(ActiveGlobalModificator, nullptr);
}

TEST_F(FillModulatorTest, ACurrentDistortionDeletedByALoadUnbindsItself) {
  int deaths = 0;
  DistortionType = 1;
  // Set takes ownership of the new object and destroys the one it held, even while the modulator
  // is bound to it; that is why the distortion has to unbind itself.
  DistortionPtr.Set(new FixedDistortion(Vector4D(1, 1, 1, 1), &deaths));
  TheFillModificator.Prepare();
  ASSERT_EQ(TheFillModificator.Distortion, CurrentDistortion());
  // A load of the settings replaces the pointer's object: the old one is destroyed.
  DistortionPtr.Set(new FixedDistortion(Vector4D(1, 1, 1, 0), &deaths));
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(TheFillModificator.Distortion, nullptr) << "unbound, not dangling";
  float depth = 1.0f;
  EXPECT_FALSE(TheFillModificator.ModulateDepth(&depth));
  TheFillModificator.Prepare();
  EXPECT_EQ(TheFillModificator.Distortion, CurrentDistortion()) << "bound anew at the next prepare";
  // Destroys the second object inside the test. Left to the fixture's clean-up, its destructor
  // would write to `deaths` after that local is gone.
  DistortionPtr.Set(nullptr);
  EXPECT_EQ(deaths, 2);
}

TEST_F(FillModulatorTest, ADetachedDistortionLivesWhileBoundAndIsFreedAfter) {
  int deaths = 0;
  DistortionType = 1;
  DistortionPtr.Set(new FixedDistortion(Vector4D(1, 1, 1, 1), &deaths));
  TheFillModificator.Prepare();
  BasicDistortion* bound = TheFillModificator.Distortion;
  // Unlike replacing the pointer's object, detaching empties the slot at once but puts off the
  // deletion while the modulator is bound to the object.
  DetachCurrentDistortion();
  EXPECT_EQ(CurrentDistortion(), nullptr);
  EXPECT_EQ(deaths, 0) << "the modulator still points at it";
  EXPECT_EQ(TheFillModificator.Distortion, bound);
  const Vector3D n(0, 0, 1);
  TheFillModificator.Evaluate(Vector3D(0, 0, 0), &n);  // still a live object
  DistortionType = 0;
  // With the type at 0 there is nothing to bind, so Prepare lets go of the detached object and it
  // can be freed.
  TheFillModificator.Prepare();
  EXPECT_EQ(deaths, 1) << "freed once nothing points at it";
  EXPECT_EQ(TheFillModificator.Distortion, nullptr);

  // Detached while not bound: freed at once.
  DistortionPtr.Set(new FixedDistortion(Vector4D(1, 1, 1, 1), &deaths));
  DetachCurrentDistortion();
  EXPECT_EQ(deaths, 2);
}

TEST_F(FillModulatorTest, TheStandardPensStrokeTakesTheModulatorOnlyWithUseFillParams) {
  DistortionType = 1;
  // Passes no death counter, because this object lives on until the fixture's clean-up, after the
  // test's locals are gone.
  DistortionPtr.Set(new FixedDistortion(Vector4D(1, 1, 1, 0.5f)));
  for (bool use : {true, false}) {
    UseInOtherTools = use;
    // Cleared in each pass so that the pointer found afterwards was set by the frame and not by
    // the pass before.
    ActiveGlobalModificator = nullptr;
    StandardPenFrame(StdPenTool::Instance);  // beside the model: no paint, but the switch is synced
    EXPECT_EQ(ActiveGlobalModificator, use ? &TheFillModificator : nullptr) << use;
    if (use) EXPECT_EQ(TheFillModificator.Distortion, CurrentDistortion()) << "prepared with what the fill holds";
  }
  // The pen's own switch is the same setting.
  BaseClass* type = nullptr;
  void* address = nullptr;
  void* extra = nullptr;
  // The members are registered before the lookup by name, which has to find one of them.
  StdPenTool::Instance.RegisterMembers();
  ASSERT_TRUE(StdPenTool::Instance.FindMember("UseFillParams", &type, &address, &extra, &StdPenTool::Instance));
  // Equal addresses mean that the pen keeps no copy of its own, so a change in either place is
  // seen in both.
  EXPECT_EQ(address, static_cast<void*>(&UseInOtherTools));
}

}  // namespace
