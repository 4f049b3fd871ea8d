// The water on a recording render system and an in-memory ground: depth colours, the mirror plane it sets,
// the visible cells (the margin, the last column kept in its row, the whole-ground fallback), patches
// appended once and drawn from their stamps until the ring drops them, dry cells, failed appends, the
// shaders and what a missing reflection or shadow map binds.
#include <gtest/gtest.h>

#include <cstring>

#include "engine_root/Camera.h"
#include "engine/IShadowManager.h"
#include "math/rsDraw.h"
#include "world/ReflectionMap.h"
#include "world/Waterscape.h"
#include "world/WorldPasses.h"
#include "world/WorldTestSupport.h"

namespace {

using world_test::RecordingRenderSystem;

// A camera straight above (x, y) looking down from `height`, made current.
struct TopCamera {
  PerspCamera camera;
  ICamera* previous = GetCurrentCamera();
  TopCamera(float x, float y, float height) {
    camera.SetPerspective(1.0f, 1.0f, 20000.0f, 1.0f);
    camera.SetAxes(Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, -1));
    camera.SetPos(Vector3D(x, y, height));
    SetCurrentCamera(&camera);
  }
  ~TopCamera() { SetCurrentCamera(previous); }
};

class WaterscapeTest : public ::testing::Test {
 protected:
  RecordingRenderSystem rs;
  world_test::UseRenderSystem use{&rs};
  world_test::HeightField ground = world_test::Flat(-10.0f);
  world_test::UseTerrain useGround{&ground};
  IReflectionMap* reflection = IRMap;
  IShadowManager* shadows = ActiveShadowManager;
  Waterscape water;

  void SetUp() override {
    IRMap = nullptr;
    ActiveShadowManager = nullptr;
  }
  void TearDown() override {
    IRMap = reflection;
    ActiveShadowManager = shadows;
  }
};

TEST(WaterDepthColorTest, AlphaIsTwiceTheDepthBelowTheLevelClamped) {
  struct Case {
    float level, height;
    uint32_t alpha;
  };
  const Case cases[] = {{0, -10, 20}, {0, 0, 0}, {0, 30, 0}, {0, -200, 255}, {0, -127.2f, 254}, {5, 0, 10}, {5, 7, 0}};
  for (const Case& c : cases) {
    auto ground = world_test::Flat(c.height);
    world_test::UseTerrain use(&ground);
    const float kept = TheWaterscape().GetWaterLevel();
    TheWaterscape().SetWaterLevel(c.level);
    const uint32_t colour = WaterDepthColor(12.0f, 34.0f);
    TheWaterscape().SetWaterLevel(kept);
    EXPECT_EQ(colour >> 24, c.alpha) << "level " << c.level << " height " << c.height;
    EXPECT_EQ(colour & 0xFFFFFFu, 0x2233BBu);
  }
}

TEST_F(WaterscapeTest, TemplatePatchIsAnEightByEightGridWithAlternatingDiagonals) {
  ASSERT_EQ(water.TemplateVertices().size(), 64u);
  ASSERT_EQ(water.TemplateIndices().size(), 294u);
  EXPECT_FLOAT_EQ(water.TemplateVertices()[63].u0, 1.0f);
  EXPECT_FLOAT_EQ(water.TemplateVertices()[63].v0, 1.0f);
  // Neighbouring quads split along different diagonals: the first triangle of quad 0 holds corner 9
  // (bottom right), that of quad 1 does not hold corner 10 but corner 9 (its bottom left).
  const auto& idx = water.TemplateIndices();
  EXPECT_EQ(idx[2], 9);
  EXPECT_EQ(idx[6 + 2], 9);
  for (uint16_t i : idx) EXPECT_LT(i, 64);
}

TEST_F(WaterscapeTest, SetWaterLevelMovesTheMirrorPlane) {
  ReflectionMap map;
  IRMap = &map;
  water.SetWaterLevel(5.0f);
  Plane p;
  map.GetPlane(p);
  EXPECT_FLOAT_EQ(p.a, 0);
  EXPECT_FLOAT_EQ(p.b, 0);
  EXPECT_FLOAT_EQ(p.c, 1);
  EXPECT_FLOAT_EQ(p.d, -5);
  EXPECT_FLOAT_EQ(water.GetWaterLevel(), 5.0f);
  IRMap = nullptr;
  water.SetWaterLevel(2.0f);  // no reflection map: only the level changes
  EXPECT_FLOAT_EQ(water.GetWaterLevel(), 2.0f);
}

TEST_F(WaterscapeTest, DrawnCellsKeepAMarginAndStayInsideTheGrid) {
  const Rct ground(0, 0, 6400, 12800);  // cells 100 x 100
  struct Case {
    Rct visible;
    Waterscape::CellRange expected;
  };
  const Case cases[] = {
      {Rct(1000, 1000, 500, 500), {5, 5, 20, 22}},
      {Rct(6000, 12000, 5000, 5000), {55, 115, 63, 127}},  // the last column stays 63 (64 is the next row)
      {Rct(-500, -500, 100, 100), {0, 0, 5, 7}},  // outside: the first cells with the margin
  };
  for (const Case& c : cases) {
    const Waterscape::CellRange r = Waterscape::DrawnCells(c.visible, ground);
    EXPECT_EQ(r.c0, c.expected.c0);
    EXPECT_EQ(r.r0, c.expected.r0);
    EXPECT_EQ(r.c1, c.expected.c1);
    EXPECT_EQ(r.r1, c.expected.r1);
  }
}

TEST_F(WaterscapeTest, VisibleRectIsTheCameraFootprintOrTheWholeGround) {
  SetCurrentCamera(nullptr);
  const Rct none = water.GetVisibleRect();
  EXPECT_EQ(none.w, 0.0f);
  {
    TopCamera camera(100, 200, 1000);
    const Rct r = water.GetVisibleRect();
    EXPECT_NEAR(r.x + r.w / 2, 100.0f, 1.0f);
    EXPECT_NEAR(r.y + r.h / 2, 200.0f, 1.0f);
    EXPECT_GT(r.w, 500.0f);
    EXPECT_LT(r.w, 2000.0f);
  }
  {
    // Looking along the water: the upper edges never reach it.
    PerspCamera camera;
    camera.SetPos(Vector3D(0, 0, 50));
    SetCurrentCamera(&camera);
    const Rct r = water.GetVisibleRect();
    const Rct g = GroundExtents();
    EXPECT_EQ(r.x, g.x);
    EXPECT_EQ(r.w, g.w);
    SetCurrentCamera(nullptr);
  }
}

TEST_F(WaterscapeTest, CellsAreAppendedOnceAndDrawnFromTheirStampsUntilTheRingDropsThem) {
  TopCamera camera(0, 0, 1500);
  water.Render();
  const size_t drawn = rs.Flushed.size();
  ASSERT_GT(drawn, 0u);
  const int appends = rs.AppendsVB;
  EXPECT_EQ(appends, int(drawn));
  EXPECT_EQ(rs.AppendsIB, int(drawn));
  const DrawCall& call = rs.Flushed[0];
  EXPECT_STREQ(rs.GetShaderName(call.shader), "ocean") << "high quality until a shader is chosen";
  EXPECT_STREQ(rs.GetTextureName(call.textures[0]), "simplenoise3d.dds");
  EXPECT_STREQ(rs.GetTextureName(call.textures[1]), "WaterNoMap");
  EXPECT_EQ(call.textures[2], call.textures[1]);
  EXPECT_EQ(call.vertexCount, 64);
  EXPECT_EQ(call.indexCount, 294);
  EXPECT_STREQ(call.label, "Water");
  // The vertices carry the depth colour and the water level.
  WaterVertex v;
  std::memcpy(&v, rs.VBData.data() + size_t(call.firstVertex) * sizeof(WaterVertex), sizeof v);
  EXPECT_EQ(v.diffuse, 0x142233BBu);
  EXPECT_FLOAT_EQ(v.z, 0.0f);
  // No reflection and no shadow map: the water's own draws read a transparent texel on their stages, and
  // nothing is forced onto those stages for the draws after it.
  EXPECT_TRUE(rs.TransparentStages.empty());

  water.Render();
  EXPECT_EQ(rs.AppendsVB, appends) << "valid stamps upload nothing";
  EXPECT_EQ(rs.Flushed.size(), 2 * drawn);
  rs.DiscardBuffers();
  water.Render();
  EXPECT_EQ(rs.AppendsVB, 2 * appends);
}

TEST_F(WaterscapeTest, DryCellsAreSkippedUntilCleared) {
  auto high = world_test::Flat(10.0f);
  world_test::UseTerrain useHigh(&high);
  TopCamera camera(0, 0, 1500);
  water.Render();
  EXPECT_TRUE(rs.Flushed.empty());
  const int tried = rs.AppendsVB;
  EXPECT_EQ(tried, 0) << "a dry patch is never appended";
  water.Render();
  EXPECT_TRUE(rs.Flushed.empty());
  // The ground drops: cleared cells are built again.
  ActiveTerrain = &ground;
  water.Render();
  EXPECT_TRUE(rs.Flushed.empty()) << "still flagged dry";
  // A small area near one corner of the view clears the cells around it (one cell of slack each way).
  water.ClearCellsInRect(Rct(-800, -800, 10, 10));
  water.Render();
  const size_t some = rs.Flushed.size();
  EXPECT_GT(some, 0u);
  water.ClearCells();
  water.Render();
  EXPECT_GT(rs.Flushed.size() - some, some) << "every visible cell comes back";
}

TEST_F(WaterscapeTest, AFailedAppendDrawsNothingForTheCell) {
  TopCamera camera(0, 0, 1500);
  rs.RefuseAppend = true;
  water.Render();
  EXPECT_TRUE(rs.Flushed.empty());
  rs.RefuseAppend = false;
  water.Render();
  EXPECT_FALSE(rs.Flushed.empty());
}

TEST_F(WaterscapeTest, ShadersAndMapsFollowTheSettings) {
  TopCamera camera(0, 0, 1500);
  ReflectionMap map;
  IRMap = &map;
  map.CreateTargets();
  water.SetBoilingCoef(0.25f);
  water.SetWaterLevel(-1.0f);
  water.SelectShader(false);
  EXPECT_STREQ(rs.GetShaderName(water.ShaderId()), "low\\ocean");
  // "Waterline" and "BoilingCoef" on both shaders.
  EXPECT_EQ(rs.ShaderFloats.size(), 4u);
  for (const auto& [shader, value] : rs.ShaderFloats) EXPECT_TRUE(value == -1.0f || value == 0.25f) << shader;
  water.EnableOrthoShader();
  water.Render();
  ASSERT_FALSE(rs.Flushed.empty());
  EXPECT_STREQ(rs.GetShaderName(rs.Flushed[0].shader), "ocean_ortho");
  EXPECT_EQ(rs.Flushed[0].textures[1], map.GetTexture());
  EXPECT_STREQ(rs.GetTextureName(rs.Flushed[0].textures[2]), "WaterNoMap");
  EXPECT_TRUE(rs.TransparentStages.empty());
  Matrix4D tm;
  map.GetTextureTM(tm);
  EXPECT_EQ(std::memcmp(&rs.TextureTM[1], &tm, sizeof(Matrix4D)), 0);
  water.DisableOrthoShader();
  rs.Flushed.clear();
  water.Render();
  EXPECT_STREQ(rs.GetShaderName(rs.Flushed[0].shader), "low\\ocean");
}

}  // namespace
