// The fill preview: the picture's content without and with a distortion, and when it is recomputed.
#include <gtest/gtest.h>

#include <cstdint>

#include "pens/PenLists.h"
#include "tool_framework/PenTexels.h"
#include "support/NullRenderSystem.h"
#include "tool_framework/PenState.h"
#include "tools/fill/FillModulator.h"
#include "tools/fill/FillPreview.h"
#include "tools/fill/FillPreviewImage.h"
#include "tools/fill/FillSettings.h"

namespace {

// A modulator that answers a fixed pattern value through the freeze and colour paths.
struct FixedModulator : GlobalModificator {
  float freeze = 0.0f;
  float colourOpacity = 1.0f;
  // Counts the calls, so a test can tell how many cells a recompute passed through the modulator.
  int evaluations = 0;
  void Evaluate(Vector3D, const Vector3D*) override { ++evaluations; }
  // Overwrites the mask instead of scaling it, so the result does not depend on the value the
  // preview passes in.
  void ModulateFreeze(float* mask) override { *mask = freeze; }
  void ModulateColor(Vector4D*, float* opacity) override { *opacity = colourOpacity; }
};

// The member initialisers copy the globals when the fixture is built, which is before SetUp
// replaces IRS and the modulator. A test that changes another global needs a copy here and a line
// in TearDown, or the change leaks into later tests.
struct FillPreviewTest : ::testing::Test {
  NullRenderSystem rs;
  IRenderSystem* previousIrs = IRS;
  GlobalModificator* previousModulator = ActiveGlobalModificator;
  Vector4D primary = PrimaryColor, secondary = SecondaryColor;
  bool channels[4] = {PenChannels[0], PenChannels[1], PenChannels[2], PenChannels[3]};
  bool usePen = UsePenColor, freeze = FillWithFreeze, lines = LinesMode;
  float depth = PenDepth;

  void SetUp() override {
    IRS = &rs;
    ActiveGlobalModificator = nullptr;
  }
  void TearDown() override {
    IRS = previousIrs;
    ActiveGlobalModificator = previousModulator;
    PrimaryColor = primary;
    SecondaryColor = secondary;
    for (int k = 0; k < 4; ++k) PenChannels[k] = channels[k];
    UsePenColor = usePen;
    FillWithFreeze = freeze;
    LinesMode = lines;
    PenDepth = depth;
    TheFillPreviewImage().Free();
  }
  static FillPreviewImage& Image() { return TheFillPreviewImage(); }
  // Drops the top byte, which carries the specular value and not colour.
  static uint32_t Rgb(uint32_t c) { return c & 0x00FFFFFFu; }
};

TEST_F(FillPreviewTest, WithoutADistortionTheBallShowsThePaintColourRaisedByTheDepth) {
  // Component x lands in the lowest byte: 0.2 * 255 = 51 = 0x33, 0.4 gives 0x66 and 0.6 gives
  // 0x99, hence 0x996633.
  PrimaryColor = Vector4D(0.2f, 0.4f, 0.6f, 1.0f);  // blue, green, red
  PenChannels[1] = true;
  PenDepth = 0.5f;
  LinesMode = false;
  // Turning off either the pen colour or the colour channel falls back to the same grey, 0xDC =
  // 220 in each byte.
  struct Case { bool usePen; bool colourOn; uint32_t rgb; } cases[] = {
      {true, true, 0x996633u}, {false, true, 0xDCDCDCu}, {true, false, 0xDCDCDCu}};
  for (const Case& c : cases) {
    UsePenColor = c.usePen;
    PenChannels[1] = c.colourOn;
    RecomputeFillPreview();
    ASSERT_EQ(Image().Width, 128);
    EXPECT_EQ(Image().Scale, 40.0f);
    // Index 64 * 128 + 64 is the middle cell in row order; the ball has one flat colour, so the
    // corner must match it.
    for (int i : {0, 5000, 64 * 128 + 64}) EXPECT_EQ(Rgb(Image().Cells[i].Color), c.rgb) << c.usePen << c.colourOn;
  }
  const FillPreviewImage::Cell& centre = Image().At(64, 64);
  // The depth 0.5 becomes -3.5 units along the normal, on top of the position scaled by 40.
  const Vector3D expected = centre.Position * 40.0f + centre.Normal * (0.5f * -7.0f);
  EXPECT_FLOAT_EQ(centre.Displaced.y, expected.y);
  EXPECT_GT(centre.Displaced.y, centre.Position.y * 40.0f);  // raised: the dome normal points inwards
}

TEST_F(FillPreviewTest, FreezeModeDarkensTheBallWithThePattern) {
  FixedModulator m;
  m.freeze = 1.0f;
  ActiveGlobalModificator = &m;
  FillWithFreeze = true;
  UsePenColor = false;
  PenChannels[3] = true;
  const float specular = PenSpecular;
  RecomputeFillPreview();
  EXPECT_EQ(m.evaluations, 128 * 128);
  const uint32_t c = Image().Cells[100].Color;
  // A full pattern darkens the base grey 220 to 34 percent: 74.8 + 0.5 truncates to 75.
  const int grey = int(220 * 0.34f + 0.5f);
  EXPECT_EQ(int(c & 0xFF), grey);
  EXPECT_EQ(int((c >> 16) & 0xFF), grey);
  // The specular byte takes the factor twice, about 0.116 of its full value; the tolerance covers
  // rounding to a whole byte.
  EXPECT_NEAR(float(c >> 24), specular * 255.0f * 0.34f * 0.34f, 0.6f);
}

TEST_F(FillPreviewTest, ColourOpacityBlendsTowardsGrey) {
  FixedModulator m;
  m.colourOpacity = 0.0f;
  ActiveGlobalModificator = &m;
  FillWithFreeze = false;
  PenChannels[1] = true;
  RecomputeFillPreview();
  EXPECT_EQ(Image().Cells[7].Color, 0x00808080u);  // base only, alpha 0
}

TEST_F(FillPreviewTest, HashFollowsThePenColoursChannelsAndSettingsButNotTheCamera) {
  // The result is ignored because the hash stored so far depends on earlier tests; this call only
  // sets the baseline.
  UpdateFillPreview();
  EXPECT_FALSE(UpdateFillPreview());  // nothing changed
  rs.View = Matrix4D::identity;
  rs.View.m[3][0] = 12.0f;
  EXPECT_FALSE(UpdateFillPreview());
  // Each successful update stores the new hash, so every later true answer is due to the one
  // change just before it.
  PrimaryColor.z += 0.25f;
  EXPECT_TRUE(UpdateFillPreview());
  SecondaryColor.y += 0.25f;
  EXPECT_TRUE(UpdateFillPreview());
  PenChannels[0] = !PenChannels[0];
  EXPECT_TRUE(UpdateFillPreview());
  UsePenColor = !UsePenColor;
  EXPECT_TRUE(UpdateFillPreview());
  LinesMode = !LinesMode;  // a shown member of the tool
  EXPECT_TRUE(UpdateFillPreview());
  EXPECT_EQ(StoredFillPreviewHash(), FillPreviewHash());
}

}  // namespace
