// User fill patterns: the box projection with its edge blend, the defaults without images, the shared image
// copies and the file form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../pens/PenTestSupport.h"
#include "app_services/TexImage.h"
#include "render_dx9/d3dtexture.h"
#include "support/TestSupport.h"
#include "tools/fill/FillCustomPattern.h"

namespace {

// Two texels side by side, 0xAARRGGBB each.
std::vector<uint8_t> Pixels(uint32_t left, uint32_t right) {
  std::vector<uint8_t> bytes(8);
  std::memcpy(&bytes[0], &left, 4);
  std::memcpy(&bytes[4], &right, 4);
  return bytes;
}

class CustomPatternTest : public ::testing::Test {
 protected:
  pen_test::MemoryTextureSystem renderSystem;
  IRenderSystem* previous = IRS;
  int bump = -1, colour = -1;

  void SetUp() override {
    IRS = &renderSystem;
    renderSystem.GetTextureID("first.png");  // id 0, which patterns read as no image
    // Bump: green 0 on the left texel, 200 on the right one. Colour: the left texel mid-grey, the right one
    // red 0x40, green 0x80, blue 0xC0.
    bump = renderSystem.AddImage("bump.png", 2, 1, CF_ARGB8888, 4, Pixels(0xFF000000, 0xFF00C800));
    colour = renderSystem.AddImage("colour.png", 2, 1, CF_ARGB8888, 4, Pixels(0xFF808080, 0xFF4080C0));
  }
  void TearDown() override {
    PatternColorCache().Free();
    PatternBumpCache().Free();
    IRS = previous;
  }
};

// Texel centres lie at u = 0.25 (left) and 0.75 (right); the one row repeats along v.
TEST_F(CustomPatternTest, BoxProjectionAndEdgeBlend) {
  CustomPattern p;
  p.BumpTexture = bump;
  struct Case {
    Vector3D point, normal;
    float value;
  } cases[] = {
      // Along Z at (x, y): left texel.
      {Vector3D(0.25f, 0.75f, 0.0f), Vector3D(0, 0, 1), 0.0f},
      // No strictly largest component: along Z, no blend (along X it would read the right texel).
      {Vector3D(0.25f, 0.75f, 0.0f), Vector3D(1, 1, 0), 0.0f},
      // Along X at (y, z): right texel.
      {Vector3D(0.0f, 0.75f, 0.3f), Vector3D(-1, 0, 0), 200.0f / 128.0f},
      // Along X (left) blended with Y at (-x, z) (right), weight (0.8 - 0.75) / 2 / 0.25 = 0.1.
      {Vector3D(-0.75f, 0.25f, 0.0f), Vector3D(1, 0.8f, 0), 0.1f * 200.0f / 128.0f},
      // Under the edge contrast: no blend.
      {Vector3D(-0.75f, 0.25f, 0.0f), Vector3D(1, 0.7f, 0), 0.0f},
  };
  for (const Case& c : cases) {
    Vector4D out;
    p.EvaluateColor(out, c.point, c.normal);
    EXPECT_NEAR(out.w, c.value, 1e-3f) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    EXPECT_EQ(out.x, 1.0f) << "no colour image: factor 1";
  }
  // With EdgeContrast 1 the ratio never exceeds it: no blending even at 45 degrees.
  p.EdgeContrast = 1.0f;
  Vector4D out;
  p.EvaluateColor(out, Vector3D(-0.75f, 0.25f, 0.0f), Vector3D(1, 0.999f, 0));
  EXPECT_NEAR(out.w, 0.0f, 1e-6f);
}

TEST_F(CustomPatternTest, ColourFactorsComeFromTheColourImageByteOrder) {
  CustomPattern p;
  p.ColorTexture = colour;
  Vector4D out;
  p.EvaluateColor(out, Vector3D(0.75f, 0.5f, 0), Vector3D(0, 0, 1));
  EXPECT_FLOAT_EQ(out.x, 0xC0 / 128.0f) << "byte 0 first";
  EXPECT_FLOAT_EQ(out.y, 0x80 / 128.0f);
  EXPECT_FLOAT_EQ(out.z, 0x40 / 128.0f);
  EXPECT_FLOAT_EQ(out.w, 1.0f) << "no bump image: value 1";
  p.EvaluateColor(out, Vector3D(0.25f, 0.5f, 0), Vector3D(0, 0, 1));
  EXPECT_FLOAT_EQ(out.x, 1.0f) << "mid-grey leaves the colour";
}

TEST_F(CustomPatternTest, NoImagesGiveOnesAndIdZeroIsNone) {
  for (int id : {-1, 0}) {
    CustomPattern p;
    p.ColorTexture = p.BumpTexture = id;
    Vector4D out;
    p.EvaluateColor(out, Vector3D(0.3f, 0.2f, 0.1f), Vector3D(0, 1, 0));
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 1.0f);
    EXPECT_EQ(out.z, 1.0f);
    EXPECT_EQ(out.w, 1.0f);
  }
}

TEST_F(CustomPatternTest, PatternsEvaluatedInTurnReloadTheSharedCopies) {
  CustomPattern a, b;
  a.BumpTexture = bump;
  b.BumpTexture = colour;  // green 0x80 on the right
  Vector4D out;
  const Vector3D right(0.75f, 0.5f, 0), up(0, 0, 1);
  for (int round = 0; round < 2; ++round) {
    a.EvaluateColor(out, right, up);
    EXPECT_NEAR(out.w, 200.0f / 128.0f, 1e-4f);
    EXPECT_EQ(PatternBumpCache().GetTextureID(), bump);
    b.EvaluateColor(out, right, up);
    EXPECT_NEAR(out.w, 1.0f, 1e-4f);
    EXPECT_EQ(PatternBumpCache().GetTextureID(), colour);
  }
}

TEST_F(CustomPatternTest, FileKeepsTheImagesByName) {
  testing_support::ScratchDir dir;
  CustomPattern p;
  p.Name = "Bark";
  p.ColorTexture = colour;
  p.BumpTexture = bump;
  p.EdgeContrast = 0.4f;
  ASSERT_TRUE(p.WriteToFile((dir / "0016.xml").c_str()));
  const std::string text = dir.Read("0016.xml");
  EXPECT_NE(text.find("<CustomPattern>"), std::string::npos) << text;
  EXPECT_NE(text.find("colour.png"), std::string::npos) << text;

  CustomPattern q;
  ASSERT_TRUE(q.ReadFromFile((dir / "0016.xml").c_str()));
  EXPECT_STREQ(q.Name.buf, "Bark");
  EXPECT_EQ(q.ColorTexture, colour);
  EXPECT_EQ(q.BumpTexture, bump);
  EXPECT_FLOAT_EQ(q.EdgeContrast, 0.4f);

  // An image that no longer exists reads as no image.
  dir.Write("lost.xml", "<CustomPattern><ColorTexture></ColorTexture><EdgeContrast>0.5</EdgeContrast></CustomPattern>");
  CustomPattern r;
  r.ReadFromFile((dir / "lost.xml").c_str());
  EXPECT_EQ(r.ColorTexture, -1);
  r.Reset(&r);
  EXPECT_FLOAT_EQ(r.EdgeContrast, 0.75f);
}

}  // namespace
