// Ground patches (grid sizes, index patterns, texture rectangle, turning, heights, batching) and picking
// (slanted, vertical and horizontal rays, screen points).
#include <gtest/gtest.h>

#include <cmath>

#include "TerrainTestSupport.h"

namespace {

// Draws ground patches into the renderer's batch and reads the vertices and indices back, then
// picks the ground with rays and a screen point. The batch is reached through a static call rather
// than through the fixture's own terrain, so it is flushed before and after each test to keep
// counts from carrying over. Patches with the same texture and shader gather in it, and its vertex
// count shows when a new batch was started. PatchVertex is laid over the raw vertex data, so its
// fields must match the batch's layout in order and size.
struct PatchVertex {
  Vector3D position;
  uint32_t colour;
  float u, v, u1, v1;
};

class TerrainPatches : public ::testing::Test {
 protected:
  // The recording render system is installed before the flush, so anything the flush draws goes to
  // it.
  void SetUp() override {
    IRS = &rs;
    terrain.FlushPatches();
  }
  // Runs while rs and terrain are still alive, since the fixture's members are destroyed after
  // TearDown.
  void TearDown() override { terrain.FlushPatches(); }
  const Primitive& Batch() { return TerrainRenderer::PatchBatch(); }
  const PatchVertex& V(int i) { return *static_cast<const PatchVertex*>(Batch().getVertexData(i)); }

  terrain_test::Scope scope;
  terrain_test::RecordingRS rs;
  TerrainRenderer terrain;
  const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

TEST_F(TerrainPatches, GridSizeFollowsThePatchSizeUpToThirtyTwoCells) {
  // The counts fit one cell for each whole 32 units, with at least 1 and at most 32 per side. 100
  // x 40 gives 3 x 1 cells, so 4 x 2 = 8 vertices and 18 indices; 5000 x 10 stops at 32 x 1 cells,
  // so 33 x 2 = 66 vertices and 192 indices.
  struct Case {
    float sx, sy;
    int vertices, indices;
  } cases[] = {{20, 20, 4, 6}, {100, 40, 8, 18}, {5000, 10, 66, 192}, {64, 64, 9, 24}};
  for (const Case& c : cases) {
    terrain.FlushPatches();
    terrain.DrawPatch(0, 0, c.sx, c.sy, 0, uv, 0.5f, 0.5f, 3, 0xFFFFFFFF, false);
    EXPECT_EQ(Batch().getNVert(), c.vertices) << c.sx << " x " << c.sy;
    EXPECT_EQ(Batch().getNInd(), c.indices);
    EXPECT_EQ(Batch().getNPri(), c.indices / 3);
    EXPECT_TRUE(Batch().CheckSanity());
  }
  // One cell after another patch: b, b+1, b+2, b+1, b+2, b+3 with b the vertices already there.
  terrain.FlushPatches();
  terrain.DrawPatch(0, 0, 100, 40, 0, uv, 0.5f, 0.5f, 3, 0xFFFFFFFF, false);
  terrain.DrawPatch(0, 0, 20, 20, 0, uv, 0.5f, 0.5f, 3, 0xFFFFFFFF, false);
  // The first patch took 18 indices and 8 vertices, so the second one's indices start at 18 and
  // count from b = 8.
  const uint16_t* idx = Batch().getIndices() + 18;
  EXPECT_EQ((std::vector<int>{idx[0], idx[1], idx[2], idx[3], idx[4], idx[5]}), (std::vector<int>{8, 9, 10, 9, 10, 11}));
  // Three columns: even and odd columns split their cells differently.
  idx = Batch().getIndices();
  // A row has four vertices, so 4 lies below vertex 0. Column 0 is split along 0-5 and column 1
  // along 2-5.
  EXPECT_EQ((std::vector<int>{idx[0], idx[1], idx[2], idx[3], idx[4], idx[5]}), (std::vector<int>{0, 1, 5, 0, 5, 4}));
  EXPECT_EQ((std::vector<int>{idx[6], idx[7], idx[8], idx[9], idx[10], idx[11]}), (std::vector<int>{1, 2, 5, 5, 2, 6}));
}

TEST_F(TerrainPatches, CentredPatchSpansItsTextureAndLiesOnTheGround) {
  auto ridge = terrain_test::MakeField(129, &terrain_test::Ridge);
  terrain.SetCore(ridge.get());
  // The anchor 0.5, 0.5 puts (1000, 200) in the middle, so x runs from 968 to 1032 and y from 184
  // to 216. With 2 x 1 cells there are six vertices, 0 and 5 being opposite corners.
  terrain.DrawPatch(1000, 200, 64, 32, 0, uv, 0.5f, 0.5f, 3, 0x80FF0000, true);
  ASSERT_EQ(Batch().getNVert(), 6);
  EXPECT_EQ(V(0).position.x, 968.0f);
  EXPECT_EQ(V(0).position.y, 184.0f);
  EXPECT_EQ(V(0).u, 0.0f);
  EXPECT_EQ(V(0).v, 0.0f);
  EXPECT_EQ(V(5).position.x, 1032.0f);
  EXPECT_EQ(V(5).position.y, 216.0f);
  EXPECT_EQ(V(5).u, 1.0f);
  EXPECT_EQ(V(5).v, 1.0f);
  for (int i = 0; i < 6; ++i) {
    // Each vertex takes the ground height at its own position, so the patch follows the ridge.
    EXPECT_NEAR(V(i).position.z, terrain.GetHeight(V(i).position.x, V(i).position.y), 1e-3f);
    EXPECT_EQ(V(i).colour, 0x80FF0000u);
  }
  // The last argument of DrawPatch, true here, selects the additive shader.
  EXPECT_EQ(Batch().getShader(), rs.GetShaderID("terrain_patch_add"));
  // The ridge is destroyed when this test ends, but terrain lives on into TearDown, so the default
  // core is put back first.
  terrain.SetCore(&TheDefaultTerrainCore());
}

TEST_F(TerrainPatches, AnyNonZeroAngleTurnsThePatchAboutItsCentre) {
  for (float angle : {30.0f, -30.0f}) {
    terrain.FlushPatches();
    terrain.DrawPatch(500, 500, 20, 20, angle, uv, 0.5f, 0.5f, 3, 0xFFFFFFFF, false);
    // Corner (10, 10) from the centre, turned by the angle.
    const float a = angle * 3.1415927f / 180.0f;
    // A 20 x 20 patch is a single cell, and its vertex 3 is the corner at (10, 10) from the
    // centre.
    const Vector3D& p = V(3).position;
    Vector3D expected(10, 10, 0);
    expected *= Matrix4D(Vector3D(1, 1, 1), Vector3D::oZ, a, Vector3D(500, 500, 0));
    EXPECT_NEAR(p.x, expected.x, 1e-3f) << angle;
    EXPECT_NEAR(p.y, expected.y, 1e-3f) << angle;
    // Turning must keep the corner's distance from the centre, sqrt(10 * 10 + 10 * 10), about
    // 14.14.
    EXPECT_NEAR(std::hypot(p.x - 500, p.y - 500), std::sqrt(200.0f), 1e-3f);
    // Unturned, the corner would be at x = 510. A turn of 30 degrees moves it to about 503.66 or
    // 513.66, depending on the direction.
    EXPECT_GT(std::fabs(p.x - 510.0f), 1.0f);  // turned, whichever the sign
  }
}

TEST_F(TerrainPatches, ChangingTextureOrShaderOrFillingTheBatchStartsANewOne) {
  terrain.DrawPatch(0, 0, 20, 20, 0, uv, 0.5f, 0.5f, 3, 0xFFFFFFFF, false);
  terrain.DrawPatch(0, 0, 20, 20, 0, uv, 0.5f, 0.5f, 3, 0xFFFFFFFF, false);
  EXPECT_EQ(Batch().getNVert(), 8);
  terrain.DrawPatch(0, 0, 20, 20, 0, uv, 0.5f, 0.5f, 4, 0xFFFFFFFF, false);
  // Only the four new vertices remain, because the change of texture from 3 to 4 closed the batch
  // of eight.
  EXPECT_EQ(Batch().getNVert(), 4);
  EXPECT_EQ(Batch().getTexture(0), 4);
  // The texture stays the same here; the additive flag alone changes the shader and starts a new
  // batch.
  terrain.DrawPatch(0, 0, 20, 20, 0, uv, 0.5f, 0.5f, 4, 0xFFFFFFFF, true);
  EXPECT_EQ(Batch().getNVert(), 4);
  // A 33 x 33 patch fills the empty batch; the next one starts a new batch.
  terrain.DrawPatch(0, 0, 2000, 2000, 0, uv, 0.5f, 0.5f, 4, 0xFFFFFFFF, true);
  // The large patch has the same texture and shader as the four vertices already there, so it
  // joins them. Another 1089 would make 2182 vertices, and the batch starts again instead.
  EXPECT_EQ(Batch().getNVert(), 4 + 1089);
  terrain.DrawPatch(0, 0, 2000, 2000, 0, uv, 0.5f, 0.5f, 4, 0xFFFFFFFF, true);
  EXPECT_EQ(Batch().getNVert(), 1089);
  terrain.FlushPatches();
  EXPECT_EQ(Batch().getNVert(), 0);
  EXPECT_EQ(Batch().getNInd(), 0);
}

TEST_F(TerrainPatches, RaysFindTheGroundOrReportNone) {
  terrain.ResetBounds(nullptr);
  struct Case {
    Vector3D origin, dir;
    bool hit;
    Vector3D at;
  } cases[] = {
      {{0, 0, 100}, {1, 0, -1}, true, {100, 0, 0}},
      {{0, 0, 100}, {0, 0, -1}, true, {0, 0, 0}},        // straight down
      {{50, -20, 50}, {0, 0, -0.001f}, true, {50, -20, 0}},   // short direction, vertical
      {{0, 0, 100}, {1, 0, 0}, false, {}},               // horizontal, above
      {{0, 0, -100}, {1, 0, 0}, false, {}},              // horizontal, below
      {{0, 0, 100}, {0, 0, 1}, false, {}},               // away from the ground
  };
  for (const Case& c : cases) {
    // A marker value: a miss must leave the output point as it was.
    Vector3D out(7, 7, 7);
    EXPECT_EQ(terrain.PickRay(c.origin, c.dir, out), c.hit) << c.origin.z << " along " << c.dir.x << "," << c.dir.z;
    if (!c.hit) {
      EXPECT_TRUE(out.isEqual(Vector3D(7, 7, 7), 1e-6f));
      continue;
    }
    EXPECT_NEAR(out.z, 0.0f, 2e-6f);
    EXPECT_GE(out.z, 0.0f);  // the last point above the ground
    // The first ray falls 100 units while moving 100 along x, so it lands at (100, 0, 0).
    EXPECT_NEAR(out.x, c.at.x, 1e-4f);
    EXPECT_NEAR(out.y, c.at.y, 1e-4f);
  }
  Vector3D out;
  // A height that is not a number and a direction of zero length both count as misses.
  EXPECT_FALSE(terrain.PickRay(Vector3D(0, 0, NAN), Vector3D(0, 0, -1), out));
  EXPECT_FALSE(terrain.PickRay(Vector3D(0, 0, 100), Vector3D(0, 0, 0), out));
}

TEST_F(TerrainPatches, ScreenPickGoesThroughTheCurrentCamera) {
  terrain.ResetBounds(nullptr);
  Vector3D out;
  // Without a current camera there is no ray to cast, so the pick fails.
  SetCurrentCamera(nullptr);
  EXPECT_FALSE(terrain.PickScreen(64, 64, out));
  PerspCamera camera;
  // The target is 0.01 off in y, which keeps the view from being exactly vertical.
  terrain_test::Aim(camera, Vector3D(300, 200, 1000), Vector3D(300, 200.01f, 0));
  ASSERT_TRUE(terrain.PickScreen(64, 64, out));
  EXPECT_NEAR(out.x, 300.0f, 10.0f);
  EXPECT_NEAR(out.y, 200.0f, 10.0f);
  EXPECT_NEAR(out.z, 0.0f, 1e-5f);
}

TEST_F(TerrainPatches, PicksOnARidgeLandOnItsSlope) {
  auto ridge = terrain_test::MakeField(129, &terrain_test::Ridge);
  terrain.SetCore(ridge.get());
  terrain.ResetBounds(nullptr);
  Vector3D out;
  // On flat ground at height zero this ray would land at y = 0, having dropped 2000 over 4000
  // units. On the ridge the hit is compared with the ground height at the point found.
  ASSERT_TRUE(terrain.PickRay(Vector3D(0, -4000, 2000), Vector3D(0, 1, -0.5f), out));
  EXPECT_NEAR(out.z, terrain.GetHeight(out.x, out.y), 1e-3f);
  // As above, the core is replaced before the ridge is destroyed.
  terrain.SetCore(&TheDefaultTerrainCore());
}

}  // namespace
