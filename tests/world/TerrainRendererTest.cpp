// The terrain's frame pass on a recording render system: caches on first use, draw calls, building and
// uploading once, re-uploading after the ring is discarded, the surface cache, a full geometry cache and a
// restored device.
#include <gtest/gtest.h>

#include <set>

#include "TerrainTestSupport.h"
#include "engine/IShadowManager.h"

namespace {

using terrain_test::Aim;

class TerrainRendererPass : public ::testing::Test {
 protected:
  void SetUp() override {
    IRS = &rs;
    Aim(camera, Vector3D(0, -3000, 1500), Vector3D(0, 0, 0));
  }
  terrain_test::Scope scope;
  terrain_test::RecordingRS rs;
  TerrainRenderer terrain;
  PerspCamera camera;

  void Frame() {
    rs.calls.clear();
    terrain.Render();
    ++rs.frame;
  }
};

TEST_F(TerrainRendererPass, FirstPassMakesTheCacheAndDrawsEveryNodeWithItsPatchShader) {
  Frame();
  EXPECT_EQ(terrain.GetGeometryCacheSize(), 2000);
  EXPECT_EQ(terrain.GetTextureCacheSize(), 0);  // the flat core keeps no surfaces
  ASSERT_GT(terrain.QuadsDrawn(), 0);
  EXPECT_EQ(terrain.GeomCreated, terrain.QuadsDrawn());
  ASSERT_EQ(rs.calls.size(), size_t(terrain.QuadsDrawn()));
  EXPECT_EQ(rs.flushes, 1);
  const int shader = rs.GetShaderID("terra_shadowed_hq");
  const int ground = rs.GetTextureID("defground.bmp");
  std::set<int> stage1;
  for (const DrawCall& c : rs.calls) {
    EXPECT_EQ(c.shader, shader);
    EXPECT_EQ(c.textures[0], ground);
    EXPECT_EQ(c.indexCount, 600);
    EXPECT_EQ(c.vertexCount, 121);
    EXPECT_EQ(c.vertexFormat, 2);
    EXPECT_EQ(c.primitiveType, 4);
    EXPECT_STREQ(c.label, "Terrain");
    for (int s = 3; s < 8; ++s) EXPECT_EQ(c.textures[s], -1);
    stage1.insert(c.textures[1]);
  }
  // Without a shadow map every draw samples the black texel on stage 1.
  ASSERT_EQ(stage1.size(), 1u);
  EXPECT_STREQ(rs.GetTextureName(*stage1.begin()), "TerrainNoShadow");
  // Nodes took the z range of their patch: the skirt goes below the flat ground.
  const TerrainQuad& node = *terrain.Visible()[0];
  EXPECT_LT(node.box.minv.z, 0.0f);
  EXPECT_EQ(node.box.maxv.z, 0.0f);
  // The shader override replaces every patch's own.
  terrain.SetShader(7);
  Frame();
  for (const DrawCall& c : rs.calls) EXPECT_EQ(c.shader, 7);
}

TEST_F(TerrainRendererPass, UnchangedViewBuildsAndUploadsOnceAndADiscardedRingUploadsAgain) {
  Frame();
  const int first = terrain.QuadsDrawn();
  ASSERT_GT(first, 0);
  EXPECT_EQ(rs.indexAppends, first);
  EXPECT_EQ(rs.vertexAppends, first);
  // The boxes now hold their patches' heights: the selection settles on the second frame.
  Frame();
  const int drawn = terrain.QuadsDrawn();
  const int appends = rs.indexAppends;
  Frame();
  EXPECT_EQ(terrain.GeomCreated, 0);
  EXPECT_EQ(rs.indexAppends, appends);
  EXPECT_EQ(rs.vertexAppends, appends);
  EXPECT_EQ(rs.calls.size(), size_t(drawn));
  rs.DiscardRing();
  Frame();
  EXPECT_EQ(terrain.GeomCreated, 0);
  EXPECT_EQ(rs.indexAppends, appends + drawn);
  EXPECT_EQ(rs.vertexAppends, appends + drawn);
  // Reset: every visible node is built again.
  terrain.Reset();
  Frame();
  EXPECT_EQ(terrain.GeomCreated, drawn);
}

// The renderer is built before the render system registers its formats in order: it registers its own
// declaration only in a pass, on a running device.
TEST_F(TerrainRendererPass, DeclarationIsRegisteredByThePassNotByConstruction) {
  TerrainRenderer early;
  early.SetCore(&TheDefaultTerrainCore());
  EXPECT_EQ(rs.registrations, 0);
  early.Render();
  EXPECT_EQ(rs.registrations, 1);
  early.Render();
  EXPECT_EQ(rs.registrations, 1);
}

TEST_F(TerrainRendererPass, TextureCacheSizeNamesItsSurfaces) {
  terrain.SetTextureCacheSize(10);
  ASSERT_EQ(terrain.GetTextureCacheSize(), 10);
  ASSERT_EQ(rs.created.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Surface%02d", i);
    EXPECT_EQ(rs.created[size_t(i)], name);
    EXPECT_EQ(terrain.SurfaceEntry(i).owner, -1);
    EXPECT_EQ(terrain.SurfaceEntry(i).texture, rs.GetTextureID(name));
  }
  PropertyMap map;
  terrain.Expose(&map);
  ClassMember* member = map.FindMember("TextureCacheSize");
  ASSERT_NE(member, nullptr);
  char text[32];
  ASSERT_TRUE(member->ToString(&terrain, text, sizeof text));
  EXPECT_STREQ(text, "10");
  ClassMember* quads = map.FindMember("QuadsDrawn");
  ASSERT_NE(quads, nullptr);
  EXPECT_FALSE(quads->FromString(&terrain, "5"));
  ClassMember* tiles = map.FindMember("TilesPerSide");
  ASSERT_NE(tiles, nullptr);
  EXPECT_EQ(tiles->typeName, "enum_PowerOfTwo");
}

TEST_F(TerrainRendererPass, NodesBeyondAFullGeometryCacheAreRetriedNextFrame) {
  terrain.SetGeometryCacheSize(5);
  terrain.ResetBounds(nullptr);
  Frame();
  const int drawn = terrain.QuadsDrawn();
  ASSERT_GT(drawn, 5);
  int invalid = 0;
  for (int i = 0; i < drawn; ++i) invalid += terrain.Visible()[i]->invalid;
  EXPECT_EQ(invalid, drawn - 5);
  EXPECT_EQ(rs.calls.size(), 5u);
  EXPECT_EQ(terrain.GeomCreated, drawn);
  // Next frame the entries of nodes not served this frame are reused: still five drawn, the others retried.
  Frame();
  EXPECT_EQ(rs.calls.size(), 5u);
  EXPECT_EQ(terrain.GeomCreated, drawn - 5);
}

TEST_F(TerrainRendererPass, RestoredDeviceRebuildsEveryNode) {
  Frame();
  Frame();
  ASSERT_EQ(rs.clients.size(), 1u);
  EXPECT_EQ(rs.clients[0], static_cast<IDeviceClient*>(&terrain));
  const int drawn = terrain.QuadsDrawn();
  const int appends = rs.indexAppends;
  rs.DiscardRing();
  rs.clients[0]->DeviceRestored();
  Frame();
  EXPECT_EQ(terrain.GeomCreated, drawn);
  EXPECT_EQ(rs.indexAppends, appends + drawn);
  Frame();
  EXPECT_EQ(rs.clients.size(), 1u);  // registered once
}

// A shadow manager that only answers a map and its matrix.
class MapOnlyShadows : public IShadowManager {
 public:
  void Init() override {}
  void Render() override {}
  void DrawDebug() override {}
  bool AddCaster(int32_t, const Matrix4D&) override { return false; }
  void AddBlob(float, float, float, float, float, float, float, float, int32_t, bool, uint32_t) override {}
  void AddCustomCaster(ShadowCasterCallback) override {}
  void SetShadowColor(uint32_t) override {}
  uint32_t GetShadowColor() override { return 0; }
  void SetLightDir(const Vector3D&) override {}
  int32_t GetShadowMap() override { return 42; }
  Matrix4D* GetShadowTextureTM() override { return &tm; }
  void SetEnabled(bool) override {}
  void SetMapSize(int32_t, int32_t) override {}
  void SetQuality(int32_t) override {}
  int32_t GetQuality() override { return 0; }
  void SetTrapezoidTM(const Matrix4D&) override {}
  void SetClipBias(float) override {}
  void AddPoint(float, float, float) override {}
  void AddBox(const AABoundBox&) override {}
  Matrix4D tm = Matrix4D::identity;
};

TEST_F(TerrainRendererPass, ShadowMapIsSampledOnStageOne) {
  MapOnlyShadows shadows;
  IShadowManager* previous = ActiveShadowManager;
  ActiveShadowManager = &shadows;
  Frame();
  ActiveShadowManager = previous;
  ASSERT_FALSE(rs.calls.empty());
  for (const DrawCall& c : rs.calls) EXPECT_EQ(c.textures[1], 42);
}

TEST_F(TerrainRendererPass, HeightFieldCoreGivesNodesTheirHeights) {
  auto bowl = terrain_test::MakeField(257, &terrain_test::Bowl);
  terrain.SetCore(bowl.get());
  EXPECT_NEAR(terrain.GetHeight(10000, 0), 1000.0f, 1.0f);
  Vector3D n;
  terrain.GetNormal(n, 10000, 0);
  EXPECT_LT(n.x, 0.0f);  // the bowl rises outward
  Frame();
  ASSERT_GT(terrain.QuadsDrawn(), 0);
  for (int i = 0; i < terrain.QuadsDrawn(); ++i) {
    const TerrainQuad& node = *terrain.Visible()[i];
    if (node.invalid) continue;
    const Vector3D c = node.box.GetCenter();
    EXPECT_GE(terrain.GetHeight(c.x, c.y), node.box.minv.z);
  }
  terrain.SetCore(&TheDefaultTerrainCore());
}

}  // namespace
