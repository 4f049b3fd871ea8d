// The sky renderer: the sky box is looked up once and drawn with the identity and its own id as the
// instance key, every time it is asked; with the real model cache, a missing or damaged
// "models\sky\skybox.c2m" is named in the log and the sky is left out (nothing drawn, no crash), and the
// shipped file loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <memory>

#include "engine_root/MediaManager.h"
#include "engine/NodeTestSupport.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kResourceManager.h"
#include "scene/Geometry.h"
#include "engine_root/SceneLibrary.h"
#include "support/TestSupport.h"
#include "world/SkyRenderer.h"
#include "world/WorldTestSupport.h"

namespace {

TEST(SkyRendererTest, LooksTheBoxUpOnceAndDrawsItEachTime) {
  world_test::RecordingRenderSystem rs;
  world_test::UseRenderSystem use(&rs);
  world_test::RecordingModelCache cache;
  world_test::UseModelCache useCache(&cache);
  SkyRenderer sky;
  sky.Render();
  sky.Render();
  EXPECT_EQ(cache.Lookups, (std::vector<std::string>{"models\\sky\\skybox.c2m"}));
  ASSERT_EQ(cache.Starts.size(), 2u);
  EXPECT_EQ(cache.Draws, 2);
  EXPECT_EQ(rs.Flushes, 2) << "the sky's queued draws reach the screen before the rest of the view";
  for (const auto& s : cache.Starts) {
    EXPECT_EQ(s.id, 4);
    EXPECT_EQ(s.instance, 4) << "the model id is its own instance key";
    EXPECT_EQ(std::memcmp(&s.world, &Matrix4D::identity, sizeof(Matrix4D)), 0);
  }
  // No model: nothing drawn, and the cache is not asked again.
  world_test::RecordingModelCache none;
  none.MissingModels = true;
  world_test::UseModelCache useNone(&none);
  SkyRenderer missing;
  missing.Render();
  missing.Render();
  EXPECT_EQ(none.Lookups.size(), 1u);
  EXPECT_TRUE(none.Starts.empty());
}

TEST(SkyRendererTest, ActiveSkyRendererIsTheStaticOne) {
  EXPECT_EQ(ActiveSkyRenderer, static_cast<ISkyRenderer*>(&TheSkyRenderer()));
}

class SkyBoxFile : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      InstallSceneLibrary();
      ForceLinkSceneClasses();
      return true;
    }();
    (void)registered;
    cwd_ = std::make_unique<testing_support::ChangeDir>(dir.path());
    rm_ = std::make_unique<ResourceManager>();
    rm_->RegisterPath("Models", "Models", 1);
    previousRm_ = IRM;
    IRM = rm_.get();
    previousMm_ = IMM;
    FreshCache();
  }
  // A model cache that has seen no file yet (a failed load is remembered by the one that tried).
  void FreshCache() {
    mm_ = std::make_unique<MediaManager>();
    IMM = mm_.get();
  }
  void TearDown() override {
    IMM = previousMm_;
    IRM = previousRm_;
    mm_.reset();
    rm_.reset();
    cwd_.reset();
  }
  void WriteSkyBox(const std::string& bytes) {
    std::filesystem::create_directories(dir.path() + "/Models/sky");
    std::ofstream(dir.path() + "/Models/sky/skybox.c2m", std::ios::binary) << bytes;
  }
  std::string Shipped() const {
    std::ifstream in(std::string(MORVANE_SOURCE_DIR) + "/data/Models/sky/skybox.c2m", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  testing_support::ScratchDir dir;
  world_test::RecordingRenderSystem rs;
  world_test::UseRenderSystem use{&rs};

 private:
  std::unique_ptr<testing_support::ChangeDir> cwd_;
  std::unique_ptr<ResourceManager> rm_;
  std::unique_ptr<MediaManager> mm_;
  IResourceManager* previousRm_ = nullptr;
  IMediaManager* previousMm_ = nullptr;
};

TEST_F(SkyBoxFile, MissingOrDamagedSkyBoxIsNamedInTheLogAndLeftOut) {
  const std::string shipped = Shipped();
  ASSERT_GT(shipped.size(), 16u);
  struct Case {
    const char* what;
    bool write;
    std::string bytes;
  };
  const Case cases[] = {
      {"missing", false, ""},
      {"cut short", true, shipped.substr(0, shipped.size() / 2)},
      {"not a node stream", true, std::string(64, '\x7F')},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir.path() + "/Models");
    if (c.write) WriteSkyBox(c.bytes);
    node_test::CapturedLog log;
    SkyRenderer sky;
    sky.Render();
    EXPECT_TRUE(log.Has("Could not load model <models\\sky\\skybox.c2m>")) << c.what;
    sky.Render();  // the failure is not retried or drawn
    EXPECT_TRUE(rs.Flushed.empty()) << c.what;
    FreshCache();
  }
}

TEST_F(SkyBoxFile, ShippedSkyBoxLoadsAsAnInwardCubeUnderItsShader) {
  WriteSkyBox(Shipped());
  node_test::CapturedLog log;
  SkyRenderer sky;
  sky.Render();
  ASSERT_GE(sky.ModelId(), 0);
  SNode* root = IMM->GetModelRoot(sky.ModelId());
  ASSERT_NE(root, nullptr);
  bool shader = false, texture = false, cube = false;
  for (SNode* n : node_test::NodesOf(root)) {
    shader |= std::strcmp(n->GetClassName(), "Shader") == 0 && std::strcmp(n->GetName(), "skybox") == 0;
    texture |= std::strcmp(n->GetClassName(), "Texture") == 0 && std::strcmp(n->GetName(), "skygradient.dds") == 0;
    if (auto* g = dynamic_cast<Geometry*>(n)) cube = g->Mesh.getNVert() == 24 && g->Mesh.getNInd() == 36;
  }
  EXPECT_TRUE(shader);
  EXPECT_TRUE(texture);
  EXPECT_TRUE(cube) << "six faces of four corners, two triangles each";
  EXPECT_FALSE(log.Has("Could not load model"));
}

}  // namespace
