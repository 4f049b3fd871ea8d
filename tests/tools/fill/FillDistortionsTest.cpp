// The procedural fill distortions: their values, class-wide parameters and reflected members.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ClassEngine/ValueTypes.h"
#include "ClassEngine/XmlNode.h"
#include "math/Random.h"
#include "tool_framework/PenState.h"
#include "tools/fill/FillDistortions.h"
#include "tools/fill/FillNoise.h"

namespace {

// Checks the values of the procedural fill patterns against hand-worked points, then how their
// parameters are described, reset, saved and loaded. The parameters are static, one value per
// class, so they outlive a test: creating or resetting an object puts its class back to the
// defaults, and tests create their objects before they change a value. The fixture seeds the
// engine's random generator and sets a view direction of nearly unit length, which Wood1 projects
// points onto. The wood classes share the two parameters stored in FractalWood1, so a change
// through one shows in the others.
class FillDistortionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRandomSeed(1);
    PenViewDir = Vector3D(0.3f, -0.4f, 0.866f);
  }
  void TearDown() override { PenViewDir = Vector3D(); }
};

TEST_F(FillDistortionsTest, StepsPlateausAlongZ) {
  StepsShape steps;  // RelativeWidth 0.5
  struct Case {
    float z, value;
  } cases[] = {{0.0f, 0.0f}, {1.0f / 6.0f, 1.0f}, {1.0f / 3.0f, 0.0f}, {0.5f, 1.0f}, {-1.0f / 6.0f, 1.0f}};
  for (const Case& c : cases) EXPECT_NEAR(steps.Evaluate(0.7f, -2.0f, c.z), c.value, 1e-5f) << c.z;
  // The flank: halfway up at f = RelativeWidth / 2.
  EXPECT_NEAR(steps.Evaluate(0, 0, 0.25f / 3.0f), 0.5f, 1e-5f);
}

// With f the fraction of 3z and m = MaximumsPos, the value rises as f / m and falls as (1 - f) /
// (1 - m). At z = 0.125, f = 0.375 and 0.375 / 0.75 = 0.5. On the falling flank f = 0.875 gives
// 0.125 / 0.25 = 0.5.
TEST_F(FillDistortionsTest, SawPeaksAtItsMaximumPosition) {
  SawShape saw;  // MaximumsPos 0.75
  EXPECT_EQ(saw.Evaluate(0, 0, 0.25f), 1.0f) << "f = m";
  EXPECT_EQ(saw.Evaluate(0, 0, 0.0f), 0.0f) << "f = 0";
  EXPECT_NEAR(saw.Evaluate(0, 0, 0.125f), 0.5f, 1e-6f);
  EXPECT_NEAR(saw.Evaluate(0, 0, (0.75f + 0.125f) / 3.0f), 0.5f, 1e-5f) << "falling flank";
  SawShape::MaximumsPos = 0.0f;
  EXPECT_EQ(saw.Evaluate(0, 0, 0.0f), 1.0f) << "a peak at 0 is still 1, not 0 / 0";
  EXPECT_FALSE(std::isnan(saw.Evaluate(0, 0, 0.1f)));
  // The parameter is static and the fixture does not restore it, so the 0 set above would
  // otherwise carry over into later tests.
  saw.Reset(&saw);
  EXPECT_EQ(SawShape::MaximumsPos, 0.75f);
}

TEST_F(FillDistortionsTest, ShapesAlongZIgnoreXAndY) {
  SinualShape sinual;
  StepsShape steps;
  SawShape saw;
  BasicDistortion* shapes[] = {&sinual, &steps, &saw};
  // Exact equality is meant: x and y must not enter the calculation, not even as a rounding
  // difference.
  for (BasicDistortion* d : shapes)
    for (float z = -1; z < 1; z += 0.137f)
      EXPECT_EQ(d->Evaluate(0, 0, z), d->Evaluate(12.5f, -3.25f, z)) << d->GetClassName() << " " << z;
  EXPECT_FLOAT_EQ(sinual.Evaluate(0, 0, 0), 1.0f);
  // The wave falls from 1 at z = 0 to 0 at z = pi / 8, about 0.393.
  EXPECT_NEAR(sinual.Evaluate(0, 0, 3.14159265f / 8.0f), 0.0f, 1e-6f);
}

TEST_F(FillDistortionsTest, HexIsOneOnTheLatticeAndRandSpheresWithoutShiftIsHex) {
  HexShape hex;
  RandSpheresShape spheres;
  EXPECT_EQ(hex.Evaluate(0, 0, 0), 1.0f);
  EXPECT_EQ(hex.Evaluate(1.0f / 3.0f, 0, 0), 1.0f);
  // Set after both objects exist, because creating a RandSpheresShape puts the shift back to its
  // default of 0.5.
  RandSpheresShape::SpheresRandomShift = 0.0f;
  for (float t = -1; t < 1; t += 0.0771f)
    EXPECT_EQ(spheres.Evaluate(t, 0.5f * t, 0.2f - t), hex.Evaluate(t, 0.5f * t, 0.2f - t)) << t;
  // The deepest hole of the packing lies 1/sqrt(2) from the lattice: about 0.02.
  float lowest = 1;
  // The samples run along one slanted line and need not hit the deepest hole, so the bound sits a
  // little under the 0.02 expected there.
  for (float t = 0; t < 1; t += 0.003f) lowest = std::min(lowest, hex.Evaluate(t, 0.61f * t, 0.83f * t));
  EXPECT_GT(lowest, 0.015f);
}

TEST_F(FillDistortionsTest, PatternValuesStayInTheirRanges) {
  FractalNoise4 edges;
  FractalWood1 wood1;
  FractalWood2 wood2;
  FractalWood3 wood3;
  FractalPores pores;
  FractalPimples pimples;
  float woodLow = 1, woodHigh = 0;
  for (int i = 0; i < 400; ++i) {
    // The remainders by 37 and 11 have no common factor, so a pair of y and z would repeat only
    // after 407 steps, more than the 400 taken. x runs from -2 to about 3.47, which covers
    // negative coordinates too.
    const float x = float(i) * 0.0137f - 2.0f, y = float(i % 37) * 0.051f, z = float(i % 11) * 0.093f - 0.4f;
    EXPECT_LE(edges.Evaluate(x, y, z), 1.0f) << i;
    // The casts give the list one element type; they work because Wood2 and Wood3 derive from
    // Wood1.
    for (FractalWood1* w : {&wood1, static_cast<FractalWood1*>(&wood2), static_cast<FractalWood1*>(&wood3)}) {
      const float v = w->Evaluate(x, y, z);
      // The lower bound is 0.5 rather than 0 because a ring value r between 0 and 1 is turned into
      // (r + 1) / 2.
      EXPECT_GE(v, 0.5f) << w->GetClassName() << " " << i;
      EXPECT_LE(v, 1.0f) << w->GetClassName() << " " << i;
      woodLow = std::min(woodLow, v);
      woodHigh = std::max(woodHigh, v);
    }
    const float p = pores.Evaluate(x, y, z), q = pimples.Evaluate(x, y, z);
    EXPECT_GE(p, 0.0f);
    EXPECT_LT(p, 1.0f);
    EXPECT_GT(q, 0.0f);
    EXPECT_LE(q, 1.0f);
  }
  // The extremes are pooled over the three wood classes, so this shows that the rings vary but not
  // that each class covers the range by itself.
  EXPECT_LT(woodLow, 0.6f) << "rings span the range";
  EXPECT_GT(woodHigh, 0.9f);
  // An edge thickness of 0 covers everything with 1, never a NaN.
  FractalNoise4::EdgeThickness = 0.0f;
  for (float t = 0; t < 1; t += 0.1f) EXPECT_EQ(edges.Evaluate(t, t, t), 1.0f);
  // Puts the static edge thickness back to 0.3 for the tests that follow.
  edges.Reset(&edges);
}

// A ring is 6 units wide. It climbs to 1 at 5.1, so 2.55 gives 0.5, and drops back to 0 over the
// last 0.9: at 5.55, (6 - 5.55) / 0.9 = 0.5. An input of 7 lies in the second ring and reads like
// 1.
TEST_F(FillDistortionsTest, WoodRingRisesOverItsFirstEightyFivePercent) {
  EXPECT_EQ(WoodRing(0.0f), 0.0f);
  EXPECT_NEAR(WoodRing(6.0f * 0.85f), 1.0f, 1e-5f);
  EXPECT_NEAR(WoodRing(6.0f * 0.425f), 0.5f, 1e-5f);
  EXPECT_NEAR(WoodRing(6.0f * 0.925f), 0.5f, 1e-4f);
  EXPECT_NEAR(WoodRing(6.0f + 1.0f), WoodRing(1.0f), 1e-5f);
}

TEST_F(FillDistortionsTest, NoiseFamiliesFollowTheVolume) {
  FractalNoise n1;
  FractalNoise2 n2;
  FractalNoise3 n3;
  for (float t = 0; t < 1; t += 0.113f) {
    const float n = FractalOctaves(t, 1 - t, 0.5f * t);
    EXPECT_EQ(n1.Evaluate(t, 1 - t, 0.5f * t), n);
    // The second family folds the noise about its middle, so n = 0.2 and n = 0.8 both give 0.6.
    EXPECT_FLOAT_EQ(n2.Evaluate(t, 1 - t, 0.5f * t), std::fabs(n - 0.5f) * 2.0f);
    // The third family steepens the contrast around 0.5: n = 0.6 gives atan(1) / 3.1415 + 0.5,
    // about 0.75. The rounded 3.1415 has to match the pattern's own constant, since the full pi
    // would miss the tight float comparison for n well away from 0.5.
    EXPECT_FLOAT_EQ(n3.Evaluate(t, 1 - t, 0.5f * t), std::atan((n - 0.5f) * 10.0f) / 3.1415f + 0.5f);
  }
}

TEST_F(FillDistortionsTest, RandomNoisesDrawFromTheEngineGenerator) {
  SimpleNoise simple;
  GaussianNoise gauss;
  SetRandomSeed(1);
  EXPECT_EQ(simple.Evaluate(5, 5, 5), 41.0f / 32768.0f);  // the first draw after seed 1 is 41
  // Seeded again because the draw for the simple noise has moved the generator on; the expected
  // value needs the first draw, 41, once more.
  SetRandomSeed(1);
  const float r = 41.0f / 32768.0f - 0.5f;
  // For the draw 41, r is about -0.4987 and the result about 0.0037. The cube pushes most draws
  // towards 0.5.
  EXPECT_FLOAT_EQ(gauss.Evaluate(0, 0, 0), 4.0f * r * r * r + 0.5f);
  for (int i = 0; i < 1000; ++i) {
    const float g = gauss.Evaluate(0, 0, 0);
    // Draws from 0 to 32767 put r in -0.5 up to just under 0.5, so 4r³ + 0.5 can reach 0 but stays
    // below 1.
    EXPECT_GE(g, 0.0f);
    EXPECT_LT(g, 1.0f);
  }
}

TEST_F(FillDistortionsTest, ProceduralColourFactorsAreOne) {
  const Vector3D p(0.2f, 0.4f, 0.1f), n(0, 0, 1);
  // SimpleNoise and GaussianNoise are left out because each evaluation draws a new number, so the
  // comparison of out.w with a second Evaluate would not hold.
  std::unique_ptr<BasicDistortion> all[] = {
      std::make_unique<FractalNoise>(), std::make_unique<FractalNoise4>(), std::make_unique<SinualShape>(),
      std::make_unique<StepsShape>(),   std::make_unique<HexShape>(),      std::make_unique<FractalPores>(),
      std::make_unique<FractalWood3>()};
  for (auto& d : all) {
    // The nines make a component that EvaluateColor leaves unwritten show up as a failure.
    Vector4D out(9, 9, 9, 9);
    Vector4D& back = d->EvaluateColor(out, p, n);
    EXPECT_EQ(&back, &out);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 1.0f);
    EXPECT_EQ(out.z, 1.0f);
    EXPECT_EQ(out.w, d->Evaluate(p.x, p.y, p.z)) << d->GetClassName();
  }
  // The base class has no pattern of its own and yields the value 0.
  BasicDistortion none;
  Vector4D out;
  none.EvaluateColor(out, p, n);
  EXPECT_EQ(out.w, 0.0f);
}

// Just the two random noises answer false for scale parameters: their value comes from the draw
// and not from the point, so scaling the pattern space would change nothing.
TEST_F(FillDistortionsTest, ClassAnswersTable) {
  struct Case {
    BaseClass* prototype;
    const char* name;
    bool scale;
  } cases[] = {
      {GetPrototype<SimpleNoise>(), "SimpleNoise", false},     {GetPrototype<GaussianNoise>(), "GaussianNoise", false},
      {GetPrototype<FractalNoise>(), "FractalNoise", true},    {GetPrototype<FractalNoise2>(), "FractalNoise2", true},
      {GetPrototype<FractalNoise3>(), "FractalNoise3", true},  {GetPrototype<FractalNoise4>(), "FractalNoise4", true},
      {GetPrototype<SinualShape>(), "SinualShape", true},      {GetPrototype<StepsShape>(), "StepsShape", true},
      {GetPrototype<SawShape>(), "SawShape", true},            {GetPrototype<HexShape>(), "HexShape", true},
      {GetPrototype<RandSpheresShape>(), "RandSpheresShape", true}, {GetPrototype<FractalPores>(), "FractalPores", true},
      {GetPrototype<FractalPimples>(), "FractalPimples", true}, {GetPrototype<FractalWood1>(), "FractalWood1", true},
      {GetPrototype<FractalWood2>(), "FractalWood2", true},    {GetPrototype<FractalWood3>(), "FractalWood3", true},
  };
  for (const Case& c : cases) {
    auto* d = dynamic_cast<BasicDistortion*>(c.prototype);
    // An assertion rather than an expectation, since the lines below dereference the pointer.
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_STREQ(d->GetClassName(), c.name);
    EXPECT_EQ(d->HasScaleParams(), c.scale) << c.name;
    EXPECT_TRUE(d->IsReflected()) << c.name;
    EXPECT_FALSE(d->IsCustomPattern()) << c.name;
    // New hands over a raw pointer, which the unique_ptr owns and deletes at the end of the pass.
    std::unique_ptr<BaseClass> made(d->New());
    EXPECT_STREQ(made->GetClassName(), c.name) << "the factory makes its own class";
  }
  BasicDistortion base;
  EXPECT_FALSE(base.IsReflected());
  EXPECT_FALSE(base.HasScaleParams());
}

TEST_F(FillDistortionsTest, ParametersAreClassWideSlidersWithTheirDefaults) {
  struct Case {
    BaseClass* prototype;
    // The Wood2 and Wood3 rows name the member through their own class but point at FractalWood1's
    // storage. The column third is the slider's middle value; MaximumsPos is the one row where it
    // differs from the default, 0.5 against 0.75, so it shows that the two are kept apart.
    const char* member;
    float* value;
    float fallback, third;
  } cases[] = {
      {GetPrototype<FractalNoise4>(), "EdgeThickness", &FractalNoise4::EdgeThickness, 0.3f, 0.3f},
      {GetPrototype<StepsShape>(), "RelativeWidth", &StepsShape::RelativeWidth, 0.5f, 0.5f},
      {GetPrototype<SawShape>(), "MaximumsPos", &SawShape::MaximumsPos, 0.75f, 0.5f},
      {GetPrototype<RandSpheresShape>(), "SpheresRandomShift", &RandSpheresShape::SpheresRandomShift, 0.5f, 0.5f},
      {GetPrototype<FractalPores>(), "PoresSize", &FractalPores::PoresSize, 0.5f, 0.5f},
      {GetPrototype<FractalPimples>(), "PimplesSize", &FractalPimples::PimplesSize, 0.5f, 0.5f},
      {GetPrototype<FractalWood1>(), "DistortionDegree", &FractalWood1::DistortionDegree, 0.25f, 0.25f},
      {GetPrototype<FractalWood1>(), "DistortionScale", &FractalWood1::DistortionScale, 0.5f, 0.5f},
      {GetPrototype<FractalWood2>(), "DistortionScale", &FractalWood1::DistortionScale, 0.5f, 0.5f},
      {GetPrototype<FractalWood3>(), "DistortionDegree", &FractalWood1::DistortionDegree, 0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prototype->GetClassName()) + "." + c.member);
    MemberDescriptor* r = c.prototype->GetMemberByName(c.member);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsStatic);
    // A static member needs no object, so its address can be asked for with a null one.
    EXPECT_EQ(r->AddressIn(nullptr), c.value) << "bound to the class-wide value";
    EXPECT_STREQ(r->Type->GetClassName(), "CtrlFSlider");
    // The cast is unchecked: it relies on the member being a float slider, which the type name
    // compared just above stands for.
    auto* range = static_cast<SliderRange<float>*>(r->Extra);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->Lower, 0.0f);
    EXPECT_EQ(range->Upper, 1.0f);
    EXPECT_EQ(range->Middle, c.third);
    // A reset through any object of the class restores the default.
    *c.value = 0.9f;
    // The value was moved to 0.9 first; without that, a creation that resets nothing would pass
    // too.
    std::unique_ptr<BaseClass> other(c.prototype->New());
    EXPECT_EQ(*c.value, c.fallback) << "creating an object resets the class";
    *c.value = 0.9f;
    c.prototype->Reset(c.prototype);
    EXPECT_EQ(*c.value, c.fallback) << "reset";
  }
  for (BaseClass* plain : {GetPrototype<SimpleNoise>(), GetPrototype<GaussianNoise>(), GetPrototype<HexShape>(),
                           GetPrototype<SinualShape>(), GetPrototype<FractalNoise>(), GetPrototype<FractalNoise3>()})
    EXPECT_EQ(plain->GetAmountOfElements(), 0) << plain->GetClassName();
}

TEST_F(FillDistortionsTest, CreatingAnObjectResetsItsClassOnly) {
  StepsShape::RelativeWidth = 0.8f;
  SawShape::MaximumsPos = 0.3f;
  StepsShape fresh;
  EXPECT_EQ(StepsShape::RelativeWidth, 0.5f);
  EXPECT_EQ(SawShape::MaximumsPos, 0.3f) << "another class keeps its value";
  // Restored by hand, because no SawShape is created or reset in this test.
  SawShape::MaximumsPos = 0.75f;
}

TEST_F(FillDistortionsTest, WoodClassesShareOneSetOfParameters) {
  // Fetched before any value is changed, since making prototypes resets the class values.
  BaseClass* wood2 = GetPrototype<FractalWood2>();
  FractalWood1 wood1;
  FractalWood3 wood3;
  // Editing Wood2's member through the class engine changes the value all three read.
  BaseClass* type = nullptr;
  void* address = nullptr;
  void* extra = nullptr;
  ASSERT_TRUE(wood2->FindMember("DistortionDegree", &type, &address, &extra, wood2));
  *static_cast<float*>(address) = 0.6f;
  EXPECT_EQ(FractalWood1::DistortionDegree, 0.6f);
  const Vector3D p(0.3f, 0.1f, 0.2f);
  // Evaluated with the degree at 0.6, so the same point can be compared once the degree is 0.
  const float bent = wood3.Evaluate(p.x, p.y, p.z);
  FractalWood1::DistortionDegree = 0.0f;
  EXPECT_NE(wood3.Evaluate(p.x, p.y, p.z), bent) << "Wood3 reads the shared degree";
  // With no displacement the rings are those of the plain point.
  const float c = std::sqrt(p.x * p.x + p.y * p.y);
  // Wood2's rings are cylinders around Z. Here c is about 0.316, times 160 is 50.6, which is 2.6
  // into a ring; that is close to the halfway point 2.55, so the result is about 0.75.
  EXPECT_FLOAT_EQ(static_cast<FractalWood2*>(wood2)->Evaluate(p.x, p.y, p.z),
                  (WoodRing(c * 4.0f * 40.0f) + 1.0f) / 2.0f);
  // Wood1's rings are flat layers across the view direction. The dot product is 0.09 - 0.04 +
  // 0.1732 = 0.2232, times 160 is 35.7, or 5.71 into a ring on its falling side, which gives about
  // 0.66.
  EXPECT_FLOAT_EQ(wood1.Evaluate(p.x, p.y, p.z), (WoodRing(p.dot(PenViewDir) * 160.0f) + 1.0f) / 2.0f);
  // Creating any wood object restores the defaults of all three.
  FractalWood1::DistortionScale = 0.9f;
  // The new object is a Wood2, yet it resets the storage in Wood1 that the other two read.
  FractalWood2 fresh;
  EXPECT_EQ(FractalWood1::DistortionDegree, 0.25f);
  EXPECT_EQ(FractalWood1::DistortionScale, 0.5f);
  // Wood2 lists exactly Wood1's two members.
  EXPECT_EQ(wood2->GetAmountOfElements(), 2);
  EXPECT_STREQ(wood2->GetElementName(0), "DistortionDegree");
  EXPECT_STREQ(wood2->GetElementName(1), "DistortionScale");
}

TEST_F(FillDistortionsTest, ParametersTravelThroughTheXmlForm) {
  GetPrototype<FractalWood3>();  // registering makes prototypes, which resets the class: done at start-up
  FractalWood3 wood;
  FractalWood1::DistortionDegree = 0.7f;
  FractalWood1::DistortionScale = 0.1f;
  XmlNode node;
  wood.Save(&node, &wood, nullptr);
  DString text;
  node.Write(text, 0);
  // Prints the XML beside a failure; the buffer is tested for null before it is streamed.
  SCOPED_TRACE(text.buf ? text.buf : "");
  ASSERT_NE(node.FindSubNode("DistortionDegree"), nullptr);
  ASSERT_NE(node.FindSubNode("DistortionScale"), nullptr);
  FractalWood3 loaded;  // creating it restores the defaults ...
  // Without this check the loaded values could simply be those left in the static members since
  // the save.
  EXPECT_EQ(FractalWood1::DistortionDegree, 0.25f);
  EXPECT_TRUE(loaded.Load(&node, &loaded, nullptr, nullptr));  // ... and the load brings the saved ones back
  EXPECT_FLOAT_EQ(FractalWood1::DistortionDegree, 0.7f);
  EXPECT_FLOAT_EQ(FractalWood1::DistortionScale, 0.1f);
  loaded.Reset(&loaded);
}

TEST_F(FillDistortionsTest, WritingADistortionToAFileKeepsItsClassValues) {
  // Done before the width is changed, because registering the class creates a prototype and so
  // resets the width to 0.5.
  GetPrototype<StepsShape>();
  StepsShape steps;
  StepsShape::RelativeWidth = 0.7f;
  ASSERT_TRUE(steps.WriteToFile("steps.xml"));
  EXPECT_FLOAT_EQ(StepsShape::RelativeWidth, 0.7f) << "saving does not reset the class";
  // Wipes the 0.7 from the class, so that the value after the load can only have come from the
  // file.
  StepsShape other;  // back to 0.5
  ASSERT_TRUE(other.LoadFromFile("steps.xml"));
  EXPECT_FLOAT_EQ(StepsShape::RelativeWidth, 0.7f);
  other.Reset(&other);
}

}  // namespace
