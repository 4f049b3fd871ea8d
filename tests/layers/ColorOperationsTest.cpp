// The nine colour operations, the RGB <-> HSV conversions (hue measured from blue, x first) and the clamps.
#include <gtest/gtest.h>

#include <cmath>

#include "math/IRenderSystem.h"
#include "layers/ColorOperations.h"
#include "math/IRenderSystem.h"
#include "layers/LayerFixtures.h"

using namespace layers_test;

namespace {

constexpr float kTol = 1e-3f;

void ExpectColour(const Vector4D& c, float x, float y, float z, float w) {
  EXPECT_NEAR(c.x, x, kTol);
  EXPECT_NEAR(c.y, y, kTol);
  EXPECT_NEAR(c.z, z, kTol);
  EXPECT_NEAR(c.w, w, kTol);
}

// Installs pen hooks for the life of the object; the opacity starts as given and records every write.
struct ScopedPenHooks {
  static inline float opacity = 1.0f;
  static inline int writes = 0;
  static inline bool hasStroke = false;
  static inline Vector4D stroke{0, 0, 0, 0};
  explicit ScopedPenHooks(float startOpacity, bool withStroke = false, Vector4D strokeColour = {0, 0, 0, 0}) {
    opacity = startOpacity;
    writes = 0;
    hasStroke = withStroke;
    stroke = strokeColour;
    ColorShaderPenHooks h;
    h.StrokeColor = [](Vector4D& c) {
      if (hasStroke) c = stroke;
      return hasStroke;
    };
    h.GetPenOpacity = [] { return opacity; };
    h.SetPenOpacity = [](float o) {
      opacity = o;
      ++writes;
    };
    SetColorShaderPenHooks(h);
  }
  ~ScopedPenHooks() { SetColorShaderPenHooks(ColorShaderPenHooks()); }
};

Vector4D Applied(ColorShader& op, Vector4D c, bool alternate = false) {
  op.Apply(c, alternate);
  return c;
}

TEST(ColorShaderList, NineOperationsInToolOrder) {
  InitColorShaderList();
  InitColorShaderList();
  ASSERT_EQ(ColorShaderList.GetAmount(), 9);
  struct Row {
    const char* name;
    const char* hint;
    int icon;
  } rows[] = {{"COLOROP_DEFAULT", "COLOROP_DEFAULT_HINT", 30},       {"COLOROP_DESATURATE", "COLOROP_DESATURATE_HINT", 31},
              {"COLOROP_COLORIZE", "COLOROP_COLORIZE_HINT", 32},     {"COLOROP_DARKEN", "COLOROP_DARKEN_HINT", 33},
              {"COLOROP_LIGHTEN", "COLOROP_LIGHTEN_HINT", 34},       {"COLOROP_SHARPEN", "COLOROP_SHARPEN_HINT", 30},
              {"COLOROP_SMOOTH", "COLOROP_SMOOTH_HINT", 30},         {"COLOROP_INC_HUE", "COLOROP_INC_HUE_HINT", 30},
              {"COLOROP_DEC_HUE", "COLOROP_DEC_HUE_HINT", 30}};
  // The render system's object may be linked into this program (the picker draws): none is started here.
  IRenderSystem* const started = IRS;
  IRS = nullptr;
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    ColorShader* op = ColorShaderList[i];
    EXPECT_STREQ(op->GetNameKey(), rows[i].name);
    EXPECT_STREQ(op->GetHintKey(), rows[i].hint);
    EXPECT_EQ(op->GetIcon(), rows[i].icon);
    // The layer tests link the render system (the undo records draw the model), which registers itself at
    // start-up without a device; only without one is there no sheet to name.
    if (!IRS) EXPECT_EQ(op->GetIconTexture(), -1) << "no render system in this test";
  }
  IRS = started;
  EXPECT_NE(dynamic_cast<ColorShaderSmooth*>(ColorShaderList[6]), nullptr);
  EXPECT_NE(dynamic_cast<ColorShaderDecHue*>(ColorShaderList[8]), nullptr);
}

TEST(DefaultOperation, StrokeColourWhenTheColourSourceIsSetElseWhite) {
  ColorShader op;
  {
    ScopedPenHooks hooks(1.0f, true, Vector4D(0.5f, 0.25f, 1.0f, 0.2f));
    ExpectColour(Applied(op, Vector4D(1, 2, 3, 4)), 127.5f, 63.75f, 255, 51);
    ExpectColour(Applied(op, Vector4D(1, 2, 3, 4), true), 127.5f, 63.75f, 255, 51);
  }
  {
    ScopedPenHooks hooks(1.0f, false);
    ExpectColour(Applied(op, Vector4D(1, 2, 3, 4)), 255, 255, 255, 255);
  }
  ExpectColour(Applied(op, Vector4D(1, 2, 3, 4)), 255, 255, 255, 255);  // no pen engine installed
}

TEST(Desaturate, GreyWeightsThreeFiveTwo) {
  ColorShaderDesaturate op;
  struct Case {
    Vector4D in;
    float grey;
  } cases[] = {{{255, 0, 0, 9}, 76.5f}, {{0, 255, 0, 9}, 127.5f}, {{0, 0, 255, 9}, 51}, {{10, 20, 30, 9}, 19}};
  for (const Case& c : cases) ExpectColour(Applied(op, c.in), c.grey, c.grey, c.grey, 9);
  // Alternate: full saturation at the same hue and value.
  ExpectColour(Applied(op, Vector4D(100, 50, 50, 9), true), 100, 0, 0, 9);
}

TEST(Colorize, GreyBecomesPureBlueOfItsValue) {
  ColorShaderColorize op;
  for (float g : {0.0f, 1.0f, 100.0f, 255.0f}) {
    SCOPED_TRACE(g);
    ExpectColour(Applied(op, Vector4D(g, g, g, 7)), g, 0, 0, 7);
  }
  // Alternate: grey (4x + 5y + 3z) / 12.
  ExpectColour(Applied(op, Vector4D(12, 24, 36, 7), true), 23, 23, 23, 7);
}

TEST(DarkenLighten, ValueToBlackOrBrightest) {
  ColorShaderDarken darken;
  ColorShaderLighten lighten;
  for (Vector4D c : {Vector4D(50, 100, 25, 3), Vector4D(255, 0, 0, 3), Vector4D(90, 90, 90, 3)}) {
    ExpectColour(Applied(darken, c), 0, 0, 0, 3);
    ExpectColour(Applied(lighten, c, true), 0, 0, 0, 3);
  }
  // The brightest colour of the same hue and saturation: scaled so that its largest channel is 255.
  ExpectColour(Applied(darken, Vector4D(50, 100, 25, 3), true), 127.5f, 255, 63.75f, 3);
  ExpectColour(Applied(lighten, Vector4D(50, 100, 25, 3)), 127.5f, 255, 63.75f, 3);
  // Darkened grey has lost its hue and saturation: lightening it gives white.
  ExpectColour(Applied(lighten, Applied(darken, Vector4D(128, 128, 128, 3))), 255, 255, 255, 3);
}

TEST(HueTurn, OpacityTimesSixtyFourDegreesThenOpacityOne) {
  struct Case {
    bool inc, alternate;
    float opacity, hueAfter;
  } cases[] = {
      {true, false, 1.0f, 306},   // 10 - 64, wrapped
      {true, true, 1.0f, 74},     // 10 + 64
      {false, false, 1.0f, 74},   //
      {false, true, 1.0f, 306},   //
      {false, false, 0.5f, 42},   // a half turn of 32 degrees
      {true, false, 0.25f, 354},  // 10 - 16
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inc << c.alternate << c.opacity);
    ScopedPenHooks hooks(c.opacity);
    ColorShaderIncHue inc;
    ColorShaderDecHue dec;
    const Vector3D start = HsvToRgb(10, 0.8f, 200);
    Vector4D colour(start.x, start.y, start.z, 5);
    (c.inc ? static_cast<ColorShader&>(inc) : dec).Apply(colour, c.alternate);
    const Vector3D hsv = RgbToHsv(colour.x, colour.y, colour.z);
    EXPECT_NEAR(hsv.x, c.hueAfter, 0.01f);
    EXPECT_NEAR(hsv.y, 0.8f, 1e-4f);
    EXPECT_NEAR(hsv.z, 200, 1e-3f);
    EXPECT_EQ(colour.w, 5.0f);
    EXPECT_EQ(hooks.opacity, 1.0f);
    EXPECT_EQ(hooks.writes, 1);
  }
}

// Lowering the hue of the operations (blue at 0) raises the usual hue: red turns towards yellow.
TEST(HueTurn, IncHueTurnsRedTowardsYellow) {
  ScopedPenHooks hooks(0.5f);
  ColorShaderIncHue inc;
  const Vector4D c = Applied(inc, Vector4D(0, 0, 255, 0));
  EXPECT_NEAR(c.z, 255, kTol);  // red stays the largest channel
  EXPECT_GT(c.y, 100.0f);       // green rises
  EXPECT_NEAR(c.x, 0, kTol);    // blue stays 0
}

TEST(RgbToHsv, HueMeasuredFromTheFirstComponent) {
  struct Case {
    float a, b, c, h, s, v;
  } cases[] = {
      {255, 0, 0, 0, 1, 255},   {0, 255, 0, 120, 1, 255},  {0, 0, 255, 240, 1, 255}, {255, 255, 0, 60, 1, 255},
      {0, 255, 255, 180, 1, 255}, {255, 0, 255, 300, 1, 255}, {80, 80, 80, 0, 0, 80},  {0, 0, 0, 0, 0, 0},
      {100, 50, 0, 30, 1, 100},  {100, 50, 50, 0, 0.5f, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "," << c.b << "," << c.c);
    const Vector3D hsv = RgbToHsv(c.a, c.b, c.c);
    EXPECT_NEAR(hsv.x, c.h, kTol);
    EXPECT_NEAR(hsv.y, c.s, 1e-6f);
    EXPECT_NEAR(hsv.z, c.v, kTol);
    const Vector3D back = HsvToRgb(hsv.x, hsv.y, hsv.z);
    EXPECT_NEAR(back.x, c.a, kTol);
    EXPECT_NEAR(back.y, c.b, kTol);
    EXPECT_NEAR(back.z, c.c, kTol);
  }
}

TEST(HsvToRgb, HueWrapsIntoOneTurn) {
  const Vector3D at0 = HsvToRgb(0, 0.6f, 200);
  for (float h : {720.0f, -360.0f, 360.0f, -720.0f}) {
    SCOPED_TRACE(h);
    const Vector3D c = HsvToRgb(h, 0.6f, 200);
    EXPECT_EQ(c.x, at0.x);
    EXPECT_EQ(c.y, at0.y);
    EXPECT_EQ(c.z, at0.z);
  }
  const Vector3D a = HsvToRgb(-30, 1, 255), b = HsvToRgb(330, 1, 255);
  EXPECT_NEAR(a.x, b.x, kTol);
  EXPECT_NEAR(a.z, b.z, kTol);
  const Vector3D grey = HsvToRgb(123, 0, 77);
  EXPECT_EQ(grey.x, 77.0f);
  EXPECT_EQ(grey.z, 77.0f);
}

// A hue so large that a step of 360 no longer changes the float still gives a colour (no endless wrap).
TEST(HsvToRgb, HugeOrNonFiniteHueEndsWithAColour) {
  for (float h : {1e30f, -1e30f, INFINITY, NAN}) {
    const Vector3D c = HsvToRgb(h, 1, 255);
    EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
    EXPECT_GE(std::fmax(c.x, std::fmax(c.y, c.z)), 254.999f);
  }
}

TEST(Clamps, ColourChannelsOnly) {
  Vector4D c(-5, 300, 128, 999);
  ClampColor255(c);
  ExpectColour(c, 0, 255, 128, 999);
  Vector3D v(256, -0.5f, 3);
  ClampVec3To255(v);
  EXPECT_EQ(v.x, 255.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 3.0f);
}

// The neighbour operations on the painted model: the current layer's stroke backups of the 2 x 2 sheet.
class NeighbourOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildLayerSheet(m());
    m().CurrentLayerID = 1;
  }
  void TearDown() override { m().Clear(false); }
  static PolyMesh& m() { return GetPolyMesh(); }
  // Face f's current-layer texels set to one colour and weight, then backed up for the stroke.
  void Backup(int32_t f, uint32_t colour, float weight) {
    FillLayer(m(), f, 1, colour, weight);
    m().TouchFaceLayer(f);
    ASSERT_NE(m().FindFaceLayer(f), nullptr);
  }
  Vector4D Run(ColorShader& op, int32_t face, int32_t u, int32_t v, Vector4D c, bool alternate = false) {
    TexelLocator at{u, v, face};
    op.Locator = &at;
    op.Apply(c, alternate);
    op.Locator = nullptr;
    return c;
  }
};

TEST_F(NeighbourOperations, SmoothWithoutPaintedNeighboursLeavesTheTexel) {
  ColorShaderSmooth smooth;
  // No face has a backup of the current layer.
  ExpectColour(Run(smooth, 0, 1, 1, Vector4D(10, 20, 30, 40)), 10, 20, 30, 40);
  // Backups whose texels all have weight 0.
  for (int32_t f = 0; f < 4; ++f) Backup(f, 0x00FFFFFF, 0);
  ExpectColour(Run(smooth, 0, 1, 1, Vector4D(10, 20, 30, 40)), 10, 20, 30, 40);
  ExpectColour(Run(smooth, 0, 0, 0, Vector4D(10, 20, 30, 40)), 10, 20, 30, 40);
  // No locator: nothing to look at.
  smooth.Locator = nullptr;
  ExpectColour(Applied(smooth, Vector4D(10, 20, 30, 40)), 10, 20, 30, 40);
}

TEST_F(NeighbourOperations, SharpenOfAUniformAreaLeavesIt) {
  for (int32_t f = 0; f < 4; ++f) Backup(f, 0x80406080, 1);
  ColorShaderSharpen sharpen;
  for (bool alternate : {false, true})
    for (int32_t u : {0, 1, 3}) ExpectColour(Run(sharpen, 0, u, 2, Vector4D(128, 96, 64, 9), alternate), 128, 96, 64, 9);
}

TEST_F(NeighbourOperations, SmoothTakesTheWeightedAverageAndKeepsSpecular) {
  for (int32_t f = 0; f < 4; ++f) Backup(f, 0xFF646464, 0.5f);
  ColorShaderSmooth smooth;
  ColorShaderSharpen sharpen;
  // k = 1: the average itself; the specular stays.
  ExpectColour(Run(smooth, 0, 1, 1, Vector4D(0, 200, 250, 9)), 100, 100, 100, 9);
  // k = -0.5: half as far again away from the average, then clamped.
  ExpectColour(Run(sharpen, 0, 1, 1, Vector4D(0, 200, 250, 9)), 0, 250, 255, 9);
  // The alternates swap the two.
  ExpectColour(Run(smooth, 0, 1, 1, Vector4D(0, 200, 250, 9), true), 0, 250, 255, 9);
  ExpectColour(Run(sharpen, 0, 1, 1, Vector4D(0, 200, 250, 9), true), 100, 100, 100, 9);
}

// At a face's side the neighbour is read from the face across it.
TEST_F(NeighbourOperations, NeighboursAcrossTheFaceSide) {
  Backup(0, 0x00000000, 0);
  const SampleRef across = m().GetCellSamples(0, 4, 1);
  ASSERT_NE(across.Face, 0) << "the sheet has a face beside face 0";
  Backup(across.Face, 0x00C8C8C8, 1);
  ColorShaderSmooth smooth;
  ExpectColour(Run(smooth, 0, 3, 1, Vector4D(0, 0, 0, 1)), 200, 200, 200, 1);
  // An inner texel two steps from the side sees only face 0's weight-0 texels.
  ExpectColour(Run(smooth, 0, 1, 1, Vector4D(0, 0, 0, 1)), 0, 0, 0, 1);
}

// A border side has no neighbour: the texel's own sample is not counted in its place.
TEST_F(NeighbourOperations, BorderSideIsSkipped) {
  Backup(0, 0x00000000, 0);
  const SampleRef beyond = m().GetCellSamples(0, -1, 1);
  if (beyond.Face != 0) GTEST_SKIP() << "face 0 has a neighbour on its u = 0 side";
  // Only the texel itself carries weight: at the border it must not stand in for the missing neighbour.
  LayerTexel* t = m().FindFaceLayer(0);
  t[1 * 4 + 0].Color = 0x00FFFFFF;
  t[1 * 4 + 0].Weight = 1;
  ColorShaderSmooth smooth;
  ExpectColour(Run(smooth, 0, 0, 1, Vector4D(5, 5, 5, 1)), 5, 5, 5, 1);
  EXPECT_FALSE(StrictSampling) << "the sampling setting is restored";
}

}  // namespace
