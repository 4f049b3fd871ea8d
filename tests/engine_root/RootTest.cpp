#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/NodeTestSupport.h"
#include "engine/SceneRenderRecorder.h"
#include "scene/BasicNodes.h"
#include "engine_root/Root.h"
#include "engine/kClassRegistry.h"
#include "scene/TransformNode.h"

namespace {

using node_test::FreshNodePool;

// Stand-ins for the scene library's material and light classes, with the members the default scene sets.
class TestMaterial : public SNode {
 public:
  const char* GetClassName() const override { return "SurfaceMaterial"; }
  void Expose(PropertyMap* map) override {
    map->SetSNodeClass("SurfaceMaterial", this);
    map->AddULongField("Ambient", &ambient, "color");
    map->AddULongField("Diffuse", &diffuse, "color");
    map->AddULongField("Specular", &specular, "color");
    map->AddFloatField("Shininess", &shininess);
  }
  uint32_t ambient = 0xFFFFFFFF, diffuse = 0xFFFFFFFF, specular = 0xFFFFFFFF;
  float shininess = 0;
};

class TestLight : public TransformNode {
 public:
  const char* GetClassName() const override { return "DirectionalLight"; }
  void Expose(PropertyMap* map) override {
    map->SetSNodeClass("DirectionalLight", this);
    map->AddULongField("Ambient", &ambient, "color");
    map->AddULongField("Diffuse", &diffuse, "color");
    map->AddULongField("Specular", &specular, "color");
  }
  uint32_t ambient = 0xFF000000, diffuse = 0, specular = 0;
};

class TestPhysics : public SNode {
 public:
  const char* GetClassName() const override { return "Physics"; }
  void Expose(PropertyMap* map) override { map->SetSNodeClass("Physics", this); }
};

// A member of a node read through its registered class's member list. The process's registry keeps the
// class registered first: the scene library's own one when a test that installs it ran earlier in this
// process, else the stand-in above; the values set by name are the same either way.
template <class T>
T MemberOf(SNode* node, const char* className, const char* member) {
  T value{};
  PropertyMap* map = GetClassRegistry()->GetPropertyMap(className);
  ClassMember* m = map ? map->FindMember(member) : nullptr;
  EXPECT_NE(m, nullptr) << className << "." << member;
  if (m) m->GetValue(node, &value);
  return value;
}

std::vector<std::string> ChildNames(const SNode* n) {
  std::vector<std::string> names;
  for (const SNode* c : n->children) names.push_back(c->name);
  return names;
}

class RootTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterEngineCoreNodeClasses();
    RegisterSClass<TestMaterial>("SurfaceMaterial");
    RegisterSClass<TestLight>("DirectionalLight");
  }
  // The groups are freed here; the shared texture manager lives on.
  static void FreeScene(Root& root) {
    for (SNode* group : root.children) {
      for (SNode* c : group->children)
        if (c != GetTextureManager()) delete c;
      group->children.clear();
      delete group;
    }
    root.children.clear();
  }
  FreshNodePool pool_;
};

TEST_F(RootTest, TheRootIsNamedPersistentAndSelfReferenced) {
  Root root;
  EXPECT_EQ(root.name, "Root");
  EXPECT_TRUE(root.GetFlag(NODE_PERSISTENT));
  EXPECT_EQ(root.refCount, 1);
  EXPECT_EQ(root.GetClassID(), MakeClassTag("ROOT"));
  EXPECT_EQ(GetRoot(), GetRoot());
  EXPECT_EQ(GetTextureManager()->name, "TextureManager");
  EXPECT_EQ(GetTextureManager()->GetClassID(), MakeClassTag("TMGR"));

  root.CreateDefaultScene();
  EXPECT_EQ(root.Release(), 0);
  NodePool::Release(&root);
  EXPECT_EQ(GetNodePool()->Get(root.id), &root);
  EXPECT_EQ(root.GetNChildren(), 3);
  FreeScene(root);
}

TEST_F(RootTest, ARootMadeByNameIsFreedWithItsHolder) {
  SNode* holder = MakeRegisteredNode("Root", "Holder");
  SNode* made = MakeRegisteredNode("Root", "Inner");
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->refCount, 0);
  EXPECT_FALSE(made->GetFlag(NODE_PERSISTENT));
  ++holder->refCount;  // the reference of whoever read it
  holder->LinkChild(made);
  const uint32_t holderId = holder->id, madeId = made->id;
  EXPECT_EQ(holder->Release(), 0);
  EXPECT_EQ(GetNodePool()->Get(holderId), nullptr);
  EXPECT_EQ(GetNodePool()->Get(madeId), nullptr);
  EXPECT_TRUE(GetRoot()->GetFlag(NODE_PERSISTENT));  // the scene's own root keeps its protection
}

TEST_F(RootTest, DefaultSceneWithARenderSystemHasTheFourGroups) {
  SceneRenderRecorder rs;
  Root root;
  root.CreateDefaultScene();
  const std::vector<std::string> groups = {"Services", "GameSetup", "Frame", "Editors"};
  ASSERT_EQ(ChildNames(&root), groups);
  const bool invisible[] = {true, true, false, false};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(root.children[i]->GetFlag(NODE_INVISIBLE), invisible[i]) << groups[i];
    EXPECT_STREQ(root.children[i]->GetClassName(), "Group");
  }
  EXPECT_EQ(root.children[0]->children, std::vector<SNode*>{GetTextureManager()});

  SNode* gameSetup = root.children[1];
  ASSERT_EQ(ChildNames(gameSetup), (std::vector<std::string>{"GameViewport", "GameMaterial", "GameLight"}));
  auto* viewport = dynamic_cast<Background*>(gameSetup->children[0]);
  ASSERT_NE(viewport, nullptr);
  EXPECT_EQ(viewport->clearFlags, 0x8u);
  EXPECT_EQ(viewport->backColor, 0u);
  EXPECT_EQ(viewport->rect.w, 1024.0f);

  SNode* material = gameSetup->children[1];
  EXPECT_STREQ(material->GetClassName(), "SurfaceMaterial");
  EXPECT_EQ(MemberOf<uint32_t>(material, "SurfaceMaterial", "Ambient"), 0xFF454545u);
  EXPECT_EQ(MemberOf<uint32_t>(material, "SurfaceMaterial", "Diffuse"), 0xFFFFFFFFu);
  EXPECT_EQ(MemberOf<uint32_t>(material, "SurfaceMaterial", "Specular"), 0xFFE5E5E5u);
  EXPECT_EQ(MemberOf<float>(material, "SurfaceMaterial", "Shininess"), 70.0f);

  // Found by name although its group is invisible.
  auto* light = dynamic_cast<TransformNode*>(root.FindNodeByName("GameLight"));
  ASSERT_NE(light, nullptr);
  EXPECT_STREQ(light->GetClassName(), "DirectionalLight");
  for (const char* member : {"Ambient", "Diffuse", "Specular"})
    EXPECT_EQ(MemberOf<uint32_t>(light, "DirectionalLight", member), 0xFFFFFFFFu) << member;
  Vector3D dir(-10, -5, -5);
  dir.normalize();
  EXPECT_NEAR(light->LocalTM.m[2][0], dir.x, 1e-6f);
  EXPECT_NEAR(light->LocalTM.m[2][1], dir.y, 1e-6f);
  EXPECT_NEAR(light->LocalTM.m[2][2], dir.z, 1e-6f);
  EXPECT_EQ(light->LocalTM.m[3][0], -170.0f);
  EXPECT_EQ(light->LocalTM.m[3][1], 95.0f);
  EXPECT_EQ(light->LocalTM.m[3][2], 120.0f);

  EXPECT_EQ(ChildNames(root.children[3]), std::vector<std::string>{"EditorsViewPort"});
  EXPECT_EQ(root.FindNodeByName("EditorSetup"), nullptr);
  FreeScene(root);
}

TEST_F(RootTest, WithoutARenderSystemThereIsNoGameSetup) {
  IRenderSystem* previous = IRS;
  IRS = nullptr;
  Root root;
  root.CreateDefaultScene();
  EXPECT_EQ(ChildNames(&root), (std::vector<std::string>{"Services", "Frame", "Editors"}));
  EXPECT_EQ(root.FindNodeByName("GameViewport"), nullptr);
  root.Render();  // renders without a render system
  FreeScene(root);
  IRS = previous;
}

TEST_F(RootTest, FrameHoldsThePhysicsWorldOnceItsClassIsRegistered) {
  SceneRenderRecorder rs;
  // The registry is the process's and keeps a class for good: the frame can be seen without the physics
  // world only before the first registration (a repeated run of the tests comes here registered).
  if (!GetClassRegistry()->CreatorByName("Physics")) {
    Root before;
    before.CreateDefaultScene();
    EXPECT_TRUE(before.children[2]->children.empty());
    FreeScene(before);
    RegisterSClass<TestPhysics>("Physics");
  }
  Root after;
  after.CreateDefaultScene();
  SNode* frame = after.children[2];
  ASSERT_EQ(ChildNames(frame), std::vector<std::string>{"Physics"});
  EXPECT_STREQ(frame->children[0]->GetClassName(), "Physics");
  FreeScene(after);
}

TEST_F(RootTest, RenderBuildsTheSceneFirstAndSkipsInvisibleGroups) {
  SceneRenderRecorder rs;
  rs.Viewport = Rct(0, 0, 2048, 1536);
  Root root;
  root.Render();
  ASSERT_EQ(root.GetNChildren(), 4);
  const std::vector<std::string> calls = {"ResetLights", "ResetWorldTM", "SetViewport"};
  EXPECT_EQ(rs.Calls, calls);
  // Only "EditorsViewPort" rendered, scaled to the current viewport; "GameViewport" is in an invisible group.
  ASSERT_EQ(rs.Viewports.size(), 1u);
  EXPECT_EQ(rs.Viewports[0].rect.w, 2048.0f);
  EXPECT_EQ(rs.Viewports[0].rect.h, 1536.0f);

  // A second frame reuses the scene.
  root.Render();
  EXPECT_EQ(root.GetNChildren(), 4);
  FreeScene(root);
}

}  // namespace
