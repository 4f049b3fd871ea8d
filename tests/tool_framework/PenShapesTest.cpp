/*
 * Checks the pen shapes from their height formula up to the textures drawn from it. One
 * parameterised test compares every shape with a table of heights by radius, and the tests after
 * it cover focal shift, clipping, texels, normals, registered settings, XML and preview textures.
 * Most run in PenFixture, which supplies the focalShift and renderSystem they read and change. The
 * PenStateLink tests instead write the global pen state and put it back by hand, since CurrentPen
 * is pointed at a pen that lives on the test's stack.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>

#include "ClassEngine/ValueTypes.h"
#include "pens/PenTestSupport.h"
#include "tool_framework/PenShapes.h"
#include "support/TestSupport.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"

namespace {

using pen_test::PenFixture;

// make returns a new pen that the caller must delete. The floats are the expected heights at
// radius 0, 0.5, 0.875, 1 and 1.5.
struct ShapeCase {
  const char* name;
  std::function<BasicPenShape*()> make;
  float at0, atHalf, at0875, at1, at15;
};

// The rows agree with closed forms of the radius r: Cone 1 - r, Simple (1 - r²)², Sharp (1 - r)²,
// Sphere sqrt(1 - r²). For Simple at 0.875, 1 - 0.765625 = 0.234375, squared 0.0549316. Volcano
// peaks at r = 0.5 instead of the centre, and Radial does not fall off even beyond the rim.
const ShapeCase kShapes[] = {
    {"Radial", [] { return new RadialPenShape; }, 1, 1, 1, 1, 1},
    {"Cone", [] { return new ConePen; }, 1, 0.5f, 0.125f, 0, 0},
    {"Simple", [] { return new SimplePen; }, 1, 0.5625f, 0.0549316f, 0, 0},
    {"Sharp", [] { return new SharpPen; }, 1, 0.25f, 0.015625f, 0, 0},
    {"Sphere", [] { return new SpherePen; }, 1, 0.8660254f, 0.4841229f, 0, 0},
    {"Volcano", [] { return new VolcanoPen; }, 0, 1, 0.1914063f, 0, 0},
    {"Plane", [] { return new PlanePen; }, 1, 1, 0.5625f, 0, 0},
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its name
// instead of as raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ShapeTable : public PenFixture, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeTable, HeightFollowsTheRadiusAndVanishesAtTheRim) {
  const ShapeCase& c = GetParam();
  std::unique_ptr<BasicPenShape> pen(c.make());
  EXPECT_NEAR(pen->GetHeight(0, 0), c.at0, 1e-6f);
  EXPECT_NEAR(pen->GetHeight(0.5f, 0), c.atHalf, 1e-6f);
  EXPECT_NEAR(pen->GetHeight(0, -0.5f), c.atHalf, 1e-6f);  // radial: the direction does not matter
  // (0.6, 0.8) has length 1, so this point lies at radius 0.875 off both axes.
  EXPECT_NEAR(pen->GetHeight(0.875f * 0.6f, 0.875f * 0.8f), c.at0875, 1e-5f);
  EXPECT_NEAR(pen->GetHeight(1, 0), c.at1, 1e-6f);
  // sqrt(1.44 + 0.81) = 1.5, a point well outside the rim.
  EXPECT_NEAR(pen->GetHeight(-1.2f, 0.9f), c.at15, 1e-6f);
}

// The names become part of the test names, so each must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(Pens, ShapeTable, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PenFixture, PlanePenIsFlatOutToThreeQuarters) {
  PlanePen pen;
  for (float r : {0.0f, 0.3f, 0.6f, 0.75f}) EXPECT_FLOAT_EQ(pen.GetHeight(r, 0), 1) << r;
  EXPECT_LT(pen.GetHeight(0.8f, 0), 1);
}

TEST_F(PenFixture, FocalShiftWarpsTheRadius) {
  ConePen cone;
  // With a shift of 0.5 the radius is raised to the power 1.5: 0.25 becomes 0.125, and the cone's
  // height there is 1 - 0.125 = 0.875.
  focalShift = 0.5f;
  EXPECT_NEAR(cone.GetHeight(0.25f, 0), 0.875f, 1e-6f);
  float u = 0.6f, v = 0.8f;  // r = 1 stays 1
  ApplyFocalShift(u, v);
  EXPECT_NEAR(u, 0.6f, 1e-6f);
  EXPECT_NEAR(v, 0.8f, 1e-6f);
  u = 0.3f, v = 0.4f;  // r = 0.5 moves to 0.5^1.5
  ApplyFocalShift(u, v);
  EXPECT_NEAR(std::sqrt(u * u + v * v), std::pow(0.5f, 1.5f), 1e-6f);
  // The ratio 0.3 / 0.4 survives, so only the length changes and the direction stays.
  EXPECT_NEAR(u / v, 0.75f, 1e-6f);
  // At the centre there is no direction to scale along, and the result must be exactly zero, not
  // NaN.
  u = 0, v = 0;
  ApplyFocalShift(u, v);
  EXPECT_EQ(u, 0);
  EXPECT_EQ(v, 0);
}

TEST(PenStateLink, PensFollowThePenStatesFocalShiftAndCurrentPen) {
  ConePen cone;
  FocalShift = 0.5f;
  EXPECT_NEAR(cone.GetHeight(0.25f, 0), 0.875f, 1e-6f);
  FocalShift = 0;
  EXPECT_NEAR(cone.GetHeight(0.25f, 0), 0.75f, 1e-6f);
  // The cone dies with this test, so the old pointer has to return before the end or CurrentPen
  // would dangle.
  BasicPenShape* const before = CurrentPen;
  CurrentPen = &cone;
  EXPECT_EQ(GetBoundCurrentPen(), &cone);
  CurrentPen = before;
}

TEST(PenStateLink, ThePenEngineReadsTheCurrentPensStrokeSettings) {
  ConePen cone;
  cone.Jitter = 0.25f;
  cone.RandomFlipY = true;
  cone.UseSpacing = true;
  cone.Spacing = 3;
  BasicPenShape* const before = CurrentPen;
  CurrentPen = &cone;
  // The settings are held by value, which lets CurrentPen be restored before the checks run.
  const PenStrokeSettings s = CurrentPenSettings();
  CurrentPen = before;
  EXPECT_FLOAT_EQ(s.Jitter, 0.25f);
  EXPECT_TRUE(s.RandomFlipY);
  EXPECT_FALSE(s.RandomFlipX);
  EXPECT_TRUE(s.UseSpacing);
  EXPECT_FLOAT_EQ(s.Spacing, 3);
}

TEST_F(PenFixture, BasePenAnswersOneInsideItsSquare) {
  BasicPenShape pen;
  // This point is at radius 1.27, outside the disc but inside the square: clipping tests u and v
  // separately.
  EXPECT_EQ(pen.GetHeightClipped(0.9f, 0.9f), 1);
  EXPECT_EQ(pen.GetHeightClipped(1.01f, 0), 0);
  EXPECT_EQ(pen.GetHeightClipped(0, -1.01f), 0);
  Vector4D c;
  // Outside the square only w drops to 0; x stays 1.
  pen.GetMaskColor(c, 1.5f, 0);
  EXPECT_EQ(c.x, 1);
  EXPECT_EQ(c.w, 0);
  pen.GetMaskColor(c, 0.5f, 0);
  EXPECT_EQ(c.w, 1);
}

TEST_F(PenFixture, TexelCarriesHeightAsOpacityAndDepth) {
  ConePen cone;
  Vector4D colour, extra;
  cone.GetTexel(0.5f, 0, colour, extra);
  EXPECT_FLOAT_EQ(colour.x, 1);
  EXPECT_FLOAT_EQ(colour.y, 1);
  EXPECT_FLOAT_EQ(colour.z, 1);
  EXPECT_FLOAT_EQ(colour.w, 0.5f);
  EXPECT_FLOAT_EQ(extra.x, 0.5f);
  EXPECT_FLOAT_EQ(extra.y, 1);
  EXPECT_FLOAT_EQ(extra.z, 0);
  EXPECT_FLOAT_EQ(extra.w, 0);
  Vector4D& same = cone.GetColor(colour, 0, 0);
  EXPECT_EQ(&same, &colour);
  EXPECT_FLOAT_EQ(colour.w, 1);
}

TEST_F(PenFixture, ShapeNormalLeansAwayFromTheSlope) {
  ConePen cone;
  const Vector3D n = GetShapeNormal(&cone, 0.5f, 0);
  // The cone falls with slope -1 here. The expected vector is (2 × slope, 0, 1) divided by its
  // length sqrt(5), so x takes the sign of the slope.
  EXPECT_NEAR(n.x, -2 / std::sqrt(5.0f), 1e-4f);
  EXPECT_NEAR(n.y, 0, 1e-6f);
  EXPECT_NEAR(n.z, 1 / std::sqrt(5.0f), 1e-4f);
}

// --- Class identity and settings ---

TEST_F(PenFixture, EveryPenIsABasicPenShapeToTheClassEngine) {
  ConePen cone;
  VolcanoPen volcano;
  BasicPenShape base;
  EXPECT_STREQ(cone.GetClassName(), "BasicPenShape");
  EXPECT_STREQ(volcano.GetClassName(), "BasicPenShape");
  EXPECT_EQ(cone.GetClassDescriptor(), base.GetClassDescriptor());
  // New on a derived pen yields a plain BasicPenShape, because the derived classes share the
  // base's descriptor.
  std::unique_ptr<BaseClass> made(cone.New());
  EXPECT_EQ(typeid(*made), typeid(BasicPenShape));
}

TEST_F(PenFixture, TwelveSettingsAreRegisteredInOrderWithTheirRanges) {
  SharpPen pen;
  const char* names[] = {"RotationAmplitude", "DepthModulator", "RadiusVariation", "DepthVariation",
                         "Jitter", "JitterDependsOnPressure", "RandomFlipX", "RandomFlipY",
                         "DrawBySpots", "RotateAlongMotion", "UseSpacing", "Spacing"};
  // Stops the test on a wrong count, so that the lookups below do not use an index that is not
  // registered.
  ASSERT_EQ(pen.GetAmountOfElements(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_STREQ(pen.GetElementName(i), names[i]) << i;
  struct Range {
    int index;
    float lower, upper, middle;
  } ranges[] = {{0, 0, 360, 0}, {1, 0, 2, 1}, {2, 0, 100, 0}, {3, 0, 100, 0}, {4, 0, 2, 0}, {11, 0, 20, 1}};
  for (const Range& r : ranges) {
    EXPECT_STREQ(pen.GetElementType(r.index)->GetClassName(), "CtrlFSlider") << r.index;
    // The extra data is cast without a runtime check; the CtrlFSlider type name is what tells that
    // it is a slider range.
    auto* range = static_cast<SliderRange<float>*>(pen.GetElementExtra(r.index));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->Lower, r.lower);
    EXPECT_EQ(range->Upper, r.upper);
    EXPECT_EQ(range->Middle, r.middle);
  }
  EXPECT_STREQ(pen.GetElementType(5)->GetClassName(), "_bool");
}

TEST_F(PenFixture, SettingsTravelThroughXmlBetweenPenClasses) {
  testing_support::ScratchDir dir;
  ConePen cone;
  cone.Spacing = 7.5f;
  cone.RandomFlipY = true;
  cone.DepthModulator = 0.25f;
  ASSERT_TRUE(cone.WriteToFile((dir / "cone.xml").c_str()));
  SpherePen sphere;
  ASSERT_TRUE(sphere.LoadFromFile((dir / "cone.xml").c_str()));
  EXPECT_EQ(sphere.Spacing, 7.5f);
  EXPECT_TRUE(sphere.RandomFlipY);
  EXPECT_EQ(sphere.DepthModulator, 0.25f);
  EXPECT_FALSE(sphere.RandomFlipX);
  // The pen is passed as its own target, and its settings go back to their defaults, Spacing to 1.
  sphere.Reset(&sphere);
  EXPECT_EQ(sphere.Spacing, 1);
  EXPECT_FALSE(sphere.RandomFlipY);
}

// --- Previews ---

TEST_F(PenFixture, PensOfOneClassShareOnePreviewAndClassesDiffer) {
  ConePen a, b;
  SharpPen c;
  const int first = a.GetReliefPreview();
  ASSERT_NE(first, -1);
  EXPECT_EQ(renderSystem.Creations, 1);
  EXPECT_EQ(b.GetReliefPreview(), first);  // found by name, not drawn again
  EXPECT_EQ(renderSystem.Creations, 1);
  EXPECT_EQ(a.GetReliefPreview(), first);
  const int other = c.GetReliefPreview();
  EXPECT_NE(other, first);
  EXPECT_EQ(renderSystem.Creations, 2);
  const int colour = a.GetColorPreview();
  // Relief and colour previews of one class are stored under different names, so neither is found
  // in place of the other.
  EXPECT_NE(colour, first);
  EXPECT_NE(std::string(renderSystem.GetTextureName(colour)), renderSystem.GetTextureName(first));
  EXPECT_EQ(b.GetColorPreview(), colour);
}

TEST_F(PenFixture, MakingAPreviewLeavesTheFocalShiftAsItWas) {
  // A non-zero value is needed here: a preview that left the shift at 0 would otherwise go
  // unnoticed.
  focalShift = -0.4f;
  SpherePen pen;
  ASSERT_NE(pen.GetReliefPreview(), -1);
  ASSERT_NE(pen.GetColorPreview(), -1);
  EXPECT_EQ(focalShift, -0.4f);
}

TEST_F(PenFixture, ReliefPreviewShadesTheShapeRowByPitch) {
  focalShift = 0.7f;  // previews show the unshifted shape
  ConePen cone;
  const int id = cone.GetReliefPreview();
  ASSERT_NE(id, -1);
  EXPECT_EQ(renderSystem.Store[id].width, 64);
  EXPECT_EQ(renderSystem.Store[id].format, 3);
  // Flat top at the centre: grey 127; the right flank of the cone at u = 0.515625 faces the light: 180.
  EXPECT_EQ(renderSystem.Pixel(id, 32, 32), 0xFF7F7F7Fu);
  // Pixel takes the row before the column. Column 47 maps to u = -1.1 + 47 × 2.2 / 64 = 0.515625.
  EXPECT_EQ(renderSystem.Pixel(id, 32, 47), 0xFFB4B4B4u);
  // Outside the pen's square the surface is flat again.
  EXPECT_EQ(renderSystem.Pixel(id, 0, 0), 0xFF7F7F7Fu);
  EXPECT_TRUE(renderSystem.PaddingUntouched(id));
}

TEST_F(PenFixture, ColorPreviewIsTransparentGreyBesideThePen) {
  ConePen cone;
  const int id = cone.GetColorPreview();
  ASSERT_NE(id, -1);
  EXPECT_EQ(renderSystem.Pixel(id, 32, 32), 0xFFFFFFFFu);  // white, opacity = height 1
  EXPECT_EQ(renderSystem.Pixel(id, 32, 0), 0x00808080u);   // u = -1.1
  // Only u is tested: above the pen (v < -1) the cone's colour is white with opacity 0.
  EXPECT_EQ(renderSystem.Pixel(id, 0, 32), 0x00FFFFFFu);
  EXPECT_TRUE(renderSystem.PaddingUntouched(id));
}

TEST(PenColorPacking, RoundsAndClampsEachComponent) {
  // x is the lowest byte and w the highest. 0.5 × 255 = 127.5 rounds up to 0x80.
  EXPECT_EQ(PackPenColor(Vector4D(0, 0.5f, 1, 1)), 0xFFFF8000u);
  // -0.5 and 2 clamp to 0x00 and 0xFF, and 0.1 × 255 = 25.5 becomes 0x1A.
  EXPECT_EQ(PackPenColor(Vector4D(-0.5f, 2, 0.1f, 0)), 0x001AFF00u);
}

}  // namespace
