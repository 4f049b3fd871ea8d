// The effects' light lookup that the scene library installs: it finds a light source by name in the node
// pool, passing over other nodes of that name, reads the light's colours, and lets go of a light that has
// left the pool. Each test works in a fresh node pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "SceneTestSupport.h"
#include "engine/NodePool.h"
#include "render_dx9/d3dShaderFX.h"
#include "scene/LightSource.h"
#include "scene/TransformNode.h"

namespace {

class SceneLightLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_test::RegisterClassesOnce();
    // The lookup that the installation put in place (put back at once).
    lookup = SetSceneLightLookup(nullptr);
    SetSceneLightLookup(lookup);
    ASSERT_NE(lookup, nullptr);
    previousPool = SetNodePool(&pool);
  }
  void TearDown() override { SetNodePool(previousPool); }

  struct Colors {
    uint32_t ambient = 0, diffuse = 0, specular = 0;
  };
  bool Read(int32_t handle, Colors* c) {
    return lookup->GetLightColors(handle, &c->ambient, &c->diffuse, &c->specular);
  }

  ISceneLightLookup* lookup = nullptr;
  NodePool pool;
  NodePool* previousPool = nullptr;
};

TEST_F(SceneLightLookupTest, FindsTheFirstLightOfTheNameAndReadsItsColours) {
  EXPECT_EQ(lookup->FindNode("GameLight"), -1);
  EXPECT_EQ(lookup->FindNode(nullptr), -1);

  TransformNode notALight;
  notALight.SetName("GameLight");
  EXPECT_EQ(lookup->FindNode("GameLight"), -1);

  DirectionalLight other, light, later;
  other.SetName("Sun");
  light.SetName("GameLight");
  later.SetName("GameLight");
  ILight& part = light;
  part.SetAmbient(0xFF102030u);
  part.SetDiffuse(0x80FF8000u);
  part.SetSpecular(0x11223344u);

  const int32_t handle = lookup->FindNode("GameLight");
  ASSERT_GE(handle, 0);
  Colors c;
  ASSERT_TRUE(Read(handle, &c));
  EXPECT_EQ(c.ambient, 0xFF102030u);
  EXPECT_EQ(c.diffuse, 0x80FF8000u);
  EXPECT_EQ(c.specular, 0x11223344u);

  // Colours are read at each use, not copied when the light was found.
  part.SetDiffuse(0xFF0000FFu);
  ASSERT_TRUE(Read(handle, &c));
  EXPECT_EQ(c.diffuse, 0xFF0000FFu);

  // Letter case counts; any other answer than the one handed out names nothing.
  EXPECT_EQ(lookup->FindNode("gamelight"), -1);
  EXPECT_FALSE(Read(handle, &c));
  EXPECT_FALSE(Read(-1, &c));
}

TEST_F(SceneLightLookupTest, ALightThatLeftThePoolIsNoLongerRead) {
  auto light = std::make_unique<PointLight>();
  light->SetName("GameLight");
  const int32_t handle = lookup->FindNode("GameLight");
  ASSERT_GE(handle, 0);
  Colors c;
  ASSERT_TRUE(Read(handle, &c));

  light.reset();
  EXPECT_FALSE(Read(handle, &c));
  // Another light in the same slot does not answer for the old handle.
  SpotLight next;
  next.SetName("GameLight");
  EXPECT_FALSE(Read(handle, &c));
  const int32_t again = lookup->FindNode("GameLight");
  ASSERT_GE(again, 0);
  EXPECT_NE(again, handle);
  EXPECT_TRUE(Read(again, &c));
}

TEST_F(SceneLightLookupTest, AHandleWithItsTopBitSetIsStillAnsweredAsANode) {
  DirectionalLight light;
  light.SetName("GameLight");
  light.SetDiffuse(0xFF336699u);
  // Move the light through the pool's serials until its handle reads negative as a signed word.
  while (!(light.id & 0x80000000u)) {
    pool.Forget(&light);
    pool.Register(&light);
  }
  const int32_t handle = lookup->FindNode("GameLight");
  ASSERT_GE(handle, 0);
  Colors c;
  ASSERT_TRUE(Read(handle, &c));
  EXPECT_EQ(c.diffuse, 0xFF336699u);
}

}  // namespace
