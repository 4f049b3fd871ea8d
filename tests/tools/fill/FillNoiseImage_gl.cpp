// The fractal map's image on the OpenGL device: written to the scratch folder "Temp", never over a file of
// the working folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "math/Random.h"
#include "support/GlRenderFixture.h"
#include "tools/fill/FillNoise.h"

namespace {

TEST(FillNoiseImage, MapImageLandsInTempAndLeavesTheWorkingFolderAlone) {
  render_test::ScratchData data({{"fr.bmp", "a file of the user's"}});  // no "Temp" folder yet
  render_test::StartedRenderSystem();
  SetRandomSeed(3);
  FractalMap::Build(4);
  EXPECT_EQ(data.root.Read("fr.bmp"), "a file of the user's");
  const std::string image = data.root / "Temp/fr.bmp";
  ASSERT_TRUE(std::filesystem::exists(image));
  const std::string bytes = data.root.Read("Temp/fr.bmp");
  ASSERT_GT(bytes.size(), 54u + 512u * 512u * 3u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  ForgetFillNoiseTables();
}

}  // namespace
