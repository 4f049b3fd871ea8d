// Pens on the real render system: an image file loaded by the device becomes a pen, and previews are drawn
// into device textures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "tool_framework/PenImage.h"
#include "support/GlRenderFixture.h"
#include "support/TestSupport.h"

namespace {

// An uncompressed 24-bit TGA, rows from the top: w x h pixels of grey values.
std::string GreyTga(int w, int h, std::initializer_list<int> greys) {
  std::string s(18, '\0');
  s[2] = 2;
  s[12] = char(w);
  s[14] = char(h);
  s[16] = 24;
  s[17] = 0x20;  // top-left origin
  for (int g : greys) s.append(3, char(g));
  return s;
}

class PenImageGl : public ::testing::Test {
 protected:
  void SetUp() override { render_test::StartedRenderSystem(); }
  testing_support::ScratchDir dir;
};

TEST_F(PenImageGl, BlackAndWhiteTgaBecomesAPenBesideIt) {
  testing_support::ChangeDir into(dir.path());
  dir.Write("Rock.tga", GreyTga(2, 2, {0, 255, 0x40, 0}));
  PenImage image;
  image.Load("rock.TGA");  // names resolve ignoring letter case
  ASSERT_NE(image.Texels, nullptr);
  ASSERT_EQ(image.Width, 2);
  ASSERT_EQ(image.Height, 2);
  EXPECT_EQ(image.Texels[0].Color >> 24, 0u);  // the corner is the background: transparent
  EXPECT_EQ(image.Texels[0].Height, 0);
  EXPECT_EQ(image.Texels[1].Color, 0xFFFFFFFFu);  // white on black: opaque white
  EXPECT_FLOAT_EQ(image.Texels[1].Height, 1);
  EXPECT_EQ(image.Texels[2].Color >> 24, 0x40u);
  EXPECT_STREQ(image.FileName.buf, "rock.mclp");
  EXPECT_TRUE(std::filesystem::exists(dir / "rock.mclp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Rock.tga"));
  PenImage back;
  back.Load("rock.mclp");
  ASSERT_NE(back.Texels, nullptr);
  EXPECT_FLOAT_EQ(back.Texels[1].Height, 1);
}

TEST_F(PenImageGl, MissingImageMakesNoPenAndDeletesNothing) {
  testing_support::ChangeDir into(dir.path());
  PenImage image;
  EXPECT_FALSE(image.LoadFile("nothing here.tga"));
  EXPECT_EQ(image.Texels, nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(PenImageGl, ReliefPreviewIsDrawnIntoADeviceTexture) {
  BindPenShapeState(nullptr, nullptr, nullptr);
  SpherePen a, b;
  const int id = a.GetReliefPreview();
  ASSERT_NE(id, -1);
  EXPECT_EQ(b.GetReliefPreview(), id);
  EXPECT_EQ(IRS->GetTextureWidth(id), 64);
  int pitch = 0;
  auto* bits = static_cast<const uint8_t*>(IRS->LockTexture(id, &pitch, 0));
  ASSERT_NE(bits, nullptr);
  uint32_t centre;
  std::memcpy(&centre, bits + 32 * pitch + 32 * 4, 4);
  IRS->UnlockTexture(id, 0);
  EXPECT_EQ(centre, 0xFF7F7F7Fu);  // the flat top of the sphere
}

}  // namespace
