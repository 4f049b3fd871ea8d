// The baked images written through the OpenGL render system and read back by ImageMagick, an independent
// reader: a painted sheet of one colour baked onto a larger plane, so that the middle of every image is a hit
// and its corner a miss. (Named to run after the other render tests of this program: a test that starts
// the render system in a data folder of its own must come first, see CurvePreview_gl.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/SurfaceFixtures.h"
#include "platform/win/MessageBox.h"
#include "support/GlRenderFixture.h"
#include "tools/BakeParams.h"
#include "tools/BakePipeline.h"
#include "support/TestSupport.h"

using namespace model_test;

namespace {

using testing_support::HaveTool;
using testing_support::RunTool;

// "RRGGBB" of the pixel at (x, y), row 0 at the top.
std::string PixelHex(const std::string& file, int x, int y) {
  return RunTool("convert '" + file + "' -auto-orient -format '%[hex:p{" + std::to_string(x) + "," +
                 std::to_string(y) + "}]' info:")
      .substr(0, 6);
}

TEST(BakeMaps, EveryImageReadsBackWithItsHitAndMissValues) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  // The render system keeps the data folder it started in: that folder lives as long as the process.
  static render_test::ScratchData data;
  render_test::StartedRenderSystem();
  platform::TakeShownMessageBoxes();
  PolyMesh& m = GetPolyMesh();
  m.Clear(true);
  BuildPaintedSheet(m, 2, 2, 500);
  m.ViewScale = 1;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = m.FaceRecords[f];
    for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
      r.Samples[i].Color = 0x40336699u;  // specular 0x40
      r.Samples[i].Alpha = 1;
    }
  }
  BakeParams p;
  p.TexSizeX = p.TexSizeY = 0;
  p.InScanDepth = p.OutScanDepth = 0.5f;
  p.CreatePadding = false;
  p.StoreSpecularToTSNM = true;
  BakeRequest r;
  r.params = &p;
  testing_support::ScratchDir out;
  const std::string dir = out.path() + "/";
  const std::string names[5] = {dir + "c.tga", dir + "s.png", dir + "t.tga", dir + "w.bmp", dir + "d.png"};
  for (int k = 0; k < 5; ++k) r.names[k] = names[k];
  p.DisplcementMap = names[4].c_str();
  r.threads = 4;
  comms::cMesh* mesh = MakeMesh({{-2, -2, 0}, {4, -2, 0}, {4, 4, 0}, {-2, 4, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                {Poly({0, 1, 2, 3}, {0, 1, 2, 3})});
  r.mesh = mesh;
  const BakeReport report = RunTextureBake(r);
  // Again with no specular file: the specular value still goes into the tangent-space map's alpha.
  BakeRequest again = r;
  again.names[0] = again.names[3] = again.names[4] = "";
  again.names[1] = "";
  again.names[2] = dir + "t2.tga";
  const BakeReport second = RunTextureBake(again);
  delete mesh;
  m.Clear(true);
  ASSERT_EQ(report.outcome, BakeOutcome::Baked);
  EXPECT_TRUE(report.failed.empty());
  ASSERT_EQ(report.written.size(), 5u);

  const struct {
    int k;
    const char* hit;
    const char* miss;
  } cases[] = {
      {0, "336699", "070881"},  // colour
      {1, "404040", "070881"},  // specular grey
      {2, "8080FF", "808080"},  // tangent space: straight up
      {3, "018080", "808080"},  // world space: the sheet's front faces -z
      {4, "808080", "000080"},  // zero displacement, nothing there
  };
  for (auto c : cases) {
    EXPECT_EQ(RunTool("identify -format '%w %h' '" + names[c.k] + "'"), "512 512") << names[c.k];
    EXPECT_EQ(PixelHex(names[c.k], 256, 256), c.hit) << names[c.k];
    EXPECT_EQ(PixelHex(names[c.k], 10, 10), c.miss) << names[c.k];
  }
  // The specular value went into the tangent-space map's alpha.
  EXPECT_EQ(RunTool("convert '" + names[2] + "' -format '%[fx:int(255*p{256,256}.a+0.5)]' info:"), "64");
  EXPECT_EQ(second.written, std::vector<std::string>{dir + "t2.tga"});
  EXPECT_EQ(RunTool("convert '" + dir + "t2.tga' -format '%[fx:int(255*p{256,256}.a+0.5)]' info:"), "64");
}

}  // namespace
