// Material previews on the real render system: drawn from the image into a 64 x 64 target, cached on disk
// beside the image, read back from the cache, and drawn again when the image is newer than its cache.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "math/IRenderSystem.h"
#include "tool_framework/PenImages.h"
#include "support/GlRenderFixture.h"

namespace {

namespace fs = std::filesystem;

// An uncompressed 24-bit TGA of one colour, rows from the top.
std::string SolidTga(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::string s(18, '\0');
  s[2] = 2;
  s[12] = char(w & 0xFF);
  s[13] = char(w >> 8);
  s[14] = char(h & 0xFF);
  s[15] = char(h >> 8);
  s[16] = 24;
  s[17] = 0x20;
  for (int i = 0; i < w * h; ++i) {
    s.push_back(char(b));
    s.push_back(char(g));
    s.push_back(char(r));
  }
  return s;
}

struct TgaPixel {
  int width = 0, height = 0;
  uint32_t rgb = 0;  // 0xRRGGBB of the centre pixel
};

// Width, height and centre pixel of an uncompressed 24- or 32-bit TGA.
TgaPixel ReadCentre(const std::string& bytes) {
  TgaPixel p;
  if (bytes.size() < 18 || bytes[2] != 2) return p;
  p.width = uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8;
  p.height = uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8;
  const int bpp = uint8_t(bytes[16]) / 8;
  const size_t at = 18 + uint8_t(bytes[0]) + (size_t(p.height / 2) * size_t(p.width) + size_t(p.width / 2)) * size_t(bpp);
  if (bpp < 3 || at + 3 > bytes.size()) return p;
  p.rgb = uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint8_t(bytes[at]);
  return p;
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d > 2 || d < -2) return false;
  }
  return true;
}

// One data folder for the process: the render system finds files through the resource manager it
// started with.
render_test::ScratchData& Data() {
  static render_test::ScratchData data;
  return data;
}

class MaterialPreviewGl : public ::testing::Test {
 protected:
  void SetUp() override { render_test::StartedRenderSystem(); }
  render_test::ScratchData& data = Data();
  std::string Read(const char* path) { return data.root.Read(path); }
};

TEST_F(MaterialPreviewGl, PreviewIsDrawnCachedAndReadBackFromTheCache) {
  data.root.Write("patterns/stone.tga", SolidTga(8, 8, 0x20, 0x80, 0xC0));
  {
    MtlImages material;
    material.imageNames[0] = "patterns\\missing.tga";
    material.imageNames[1] = "patterns\\stone.tga";
    material.MakePreview();
    ASSERT_NE(material.preview, -1);
    EXPECT_EQ(std::string(IRS->GetTextureName(material.preview)).rfind("prv", 0), 0u);
    EXPECT_EQ(IRS->GetTextureWidth(material.preview), 64);
  }
  const TgaPixel cached = ReadCentre(Read("patterns/stone_preview.tga"));
  EXPECT_EQ(cached.width, 64);
  EXPECT_EQ(cached.height, 64);
  EXPECT_TRUE(Near(cached.rgb, 0x2080C0)) << std::hex << cached.rgb;

  // Next time the cache file is the preview: no new texture is drawn.
  MtlImages again;
  again.imageNames[1] = "patterns\\stone.tga";
  again.MakePreview();
  ASSERT_NE(again.preview, -1);
  EXPECT_STRCASEEQ(IRS->GetTextureName(again.preview), "patterns\\stone_preview.tga");
  EXPECT_EQ(IRS->GetTextureWidth(again.preview), 64);
}

TEST_F(MaterialPreviewGl, ACacheOlderThanItsImageIsDrawnAgain) {
  struct Case {
    const char* name;
    bool imageNewer;
    uint32_t expected;
  };
  const Case cases[] = {{"a", false, 0x102030}, {"b", true, 0xF0A050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = std::string("patterns/") + c.name + ".tga";
    const std::string cache = std::string("patterns/") + c.name + "_preview.tga";
    data.root.Write(image, SolidTga(4, 4, 0xF0, 0xA0, 0x50));
    data.root.Write(cache, SolidTga(64, 64, 0x10, 0x20, 0x30));
    const auto now = fs::last_write_time(data.root / cache);
    fs::last_write_time(data.root / image, c.imageNewer ? now + std::chrono::seconds(5) : now - std::chrono::seconds(5));
    MtlImages material;
    material.imageNames[3] = (std::string("patterns\\") + c.name + ".tga").c_str();
    material.MakePreview();
    ASSERT_NE(material.preview, -1);
    EXPECT_EQ(std::string(IRS->GetTextureName(material.preview)).rfind("prv", 0) == 0, c.imageNewer);
    EXPECT_TRUE(Near(ReadCentre(Read(cache.c_str())).rgb, c.expected)) << std::hex << ReadCentre(Read(cache.c_str())).rgb;
  }
}

TEST_F(MaterialPreviewGl, NoImageThatLoadsGivesNoPreview) {
  data.root.Write("patterns/broken.tga", "not an image");
  MtlImages material;
  material.imageNames[1] = "patterns\\broken.tga";
  material.imageNames[0] = "patterns\\absent.tga";
  material.MakePreview();
  EXPECT_EQ(material.preview, -1);
  EXPECT_FALSE(fs::exists(data.root / "patterns/broken_preview.tga"));
}

}  // namespace
