// The shipped frame skins, as the drawing lays them out: the corner pieces' middles (texels 8 and 56 of the
// 64 x 64 skin) land on the widget's rectangle, so the frame's outline must run there and the outer eighth
// must stay transparent. Otherwise every frame spills over its neighbours (rows of combo boxes hid each
// other's texts, dialog frames reached over their buttons).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/d3d/Dds.h"
#include "support/TestSupport.h"

namespace {

uint8_t Alpha(const platform::d3d::CpuImage& image, int x, int y) {
  const auto& s = image.surfaces[0];
  return s.bytes[size_t(y) * s.rowPitch + size_t(x) * 4 + 3];
}

TEST(ShippedSkins, FramesStayInsideTheirRectangles) {
  for (const char* name : {"stdbutton.dds", "stdbutton2.dds"}) {
    const std::string bytes =
        testing_support::ReadWholeFile(std::filesystem::path(MORVANE_SOURCE_DIR) / "data" / "Textures" / name);
    platform::d3d::CpuImage image;
    std::string error;
    ASSERT_TRUE(platform::d3d::ReadDds(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image, &error))
        << name << ": " << error;
    ASSERT_EQ(image.format, D3DFMT_A8R8G8B8) << name;
    ASSERT_EQ(image.width, 64u) << name;
    ASSERT_EQ(image.height, 64u) << name;
    int spilled = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if ((x < 8 || x > 56 || y < 8 || y > 56) && Alpha(image, x, y) != 0) ++spilled;
    EXPECT_EQ(spilled, 0) << name << ": texels outside the rectangle's outline are drawn";
    // Just inside the outline, along each edge's middle, and in the centre the frame is drawn.
    for (auto [x, y] : {std::pair{32, 9}, {32, 55}, {9, 32}, {55, 32}, {32, 32}})
      EXPECT_EQ(Alpha(image, x, y), 255) << name << " at " << x << ", " << y;
  }
}

}  // namespace
