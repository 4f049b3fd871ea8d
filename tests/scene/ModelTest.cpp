// Model nodes and instances: the record, the fix-up of freshly read trees (editor groups, skin bones,
// shared nodes, billboard merging, re-saving of older files), occupancy boxes, reloading, and the posing of
// instances with blends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "SceneLibraryScopes.h"
#include "SceneTestSupport.h"
#include "scene/BasicNodes.h"
#include "engine/NodeStream.h"
#include "platform/win/File.h"
#include "platform/win/Time.h"
#include "scene/Animation.h"
#include "scene/AttachedEffect.h"
#include "scene/Geometry.h"
#include "scene/Model.h"
#include "scene/Skin.h"
#include "scene/Texture.h"
#include "scene/TransformNode.h"
#include "platform/win/ReplacementFile.h"
#include "support/TemporaryFiles.h"

using scene_test::ClassPayload;
using scene_test::RecordOf;

namespace {

bool Near(const Vector3D& a, const Vector3D& b) { return (a - b).norm() < 1e-5f; }

class ModelTest : public ::testing::Test {
 protected:
  // The clock moves only by the tests' advances: the blends are measured in time, whatever the machine's load.
  void SetUp() override {
    scene_test::RegisterClassesOnce();
    platform::ResetTestClock();
    platform::FreezeTestClock();
  }
  void TearDown() override { platform::ResetTestClock(); }
};

// A billboard mesh of n quads (4 vertices, 6 indices each) in format Vertex2t, coloured `color`.
Geometry* Billboard(const char* name, int quads, uint32_t color) {
  auto* g = new Geometry;
  g->SetName(name);
  g->Create(quads * 4, quads * 6, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
  unsigned char* d = static_cast<unsigned char*>(g->Mesh.getVertexData());
  std::vector<uint16_t> idx;
  for (int q = 0; q < quads; ++q) {
    for (int k = 0; k < 4; ++k) {
      const float pos[3] = {float(k & 1), float(k >> 1), 0}, uv[2] = {float(k & 1), float(k >> 1)};
      unsigned char* v = d + (q * 4 + k) * 32;
      std::memcpy(v, pos, 12);
      std::memcpy(v + 12, &color, 4);
      std::memcpy(v + 16, uv, 8);
    }
    for (int k : {0, 1, 2, 2, 1, 3}) idx.push_back(uint16_t(q * 4 + k));
  }
  g->Mesh.setNVert(quads * 4);
  g->Mesh.setIndices(idx.data(), int(idx.size()));
  return g;
}

Texture* TextureNamed(const char* name, uint16_t stage) {
  auto* t = new Texture;
  t->SetName(name);
  t->Stage = stage;
  return t;
}

// A transform holding one billboard mesh, with the texture set before it.
void AddBillboard(SNode* root, Texture* texture, Geometry* g) {
  if (texture) root->LinkChild(texture);
  auto* holder = new TransformNode;
  holder->LinkChild(g);
  root->LinkChild(holder);
}

Geometry* FindMerged(SNode* root, const char* name) {
  SNode* group = root->FindGroup("Billboards");
  return group ? dynamic_cast<Geometry*>(group->FindGeometry(name)) : nullptr;
}

}  // namespace

TEST_F(ModelTest, RecordIsWordAndBox) {
  Model m;
  m.Word = 0x01020304;
  m.BoundingBox = AABoundBox(-1, -2, -3, 1, 2, 3);
  m.Loaded = true;
  const std::vector<unsigned char> bytes = ClassPayload(&m);
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(bytes[0], 0x04);
  float box[6];
  std::memcpy(box, bytes.data() + 4, 24);
  const float want[6] = {-1, -2, -3, 1, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], want[i]);
  Model back;
  const std::vector<unsigned char> record = RecordOf(bytes);
  MemInStream in(record.data(), int32_t(record.size()));
  ASSERT_TRUE(back.Unserialize(in));
  EXPECT_EQ(back.Word, m.Word);
  EXPECT_EQ(back.BoundingBox.maxv.z, 3.0f);
  EXPECT_FALSE(back.Loaded);
  MemInStream cut(record.data(), int32_t(record.size()) - 1);
  EXPECT_FALSE(Model().Unserialize(cut));
}

TEST_F(ModelTest, FixupLeavesASwitchAsItIs) {
  Switch root;
  AddBillboard(&root, nullptr, Billboard("#billboard1", 1, 0));
  auto* lights = new Group;
  lights->SetName("Lights");
  root.LinkChild(lights);
  EXPECT_EQ(FixupLoadedModel(&root, ""), &root);
  EXPECT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.FindGroup("Billboards"), nullptr);
}

// Editor groups go with their children; skins take their bone children as names; a node linked under two
// parents becomes two nodes.
TEST_F(ModelTest, FixupDropsEditorGroupsNamesBonesAndCopiesSharedNodes) {
  Model root;
  for (const char* name : {"LIGHTS", "cameras", "Textures", "DeviceStates", "kept"}) {
    auto* g = new Group;
    g->SetName(name);
    g->LinkChild(new TransformNode);
    root.LinkChild(g);
  }
  auto* skin = new Skin;
  for (const char* b : {"hip", "knee"}) {
    auto* bone = new TransformNode;
    bone->SetName(b);
    skin->LinkChild(bone);
  }
  skin->LinkChild(new Group);  // not a bone
  root.LinkChild(skin);
  auto* shared = new TransformNode;
  shared->SetName("shared");
  auto* a = new Group;
  auto* b = new Group;
  a->LinkChild(shared);
  b->LinkChild(shared);  // b owns it now; a reaches it through a foreign link
  root.LinkChild(a);
  root.LinkChild(b);

  EXPECT_EQ(FixupLoadedModel(&root, ""), &root);
  EXPECT_EQ(root.FindGroup("Lights"), nullptr);
  EXPECT_EQ(root.FindGroup("cameras"), nullptr);
  EXPECT_EQ(root.FindGroup("textures"), nullptr);
  EXPECT_EQ(root.FindGroup("devicestates"), nullptr);
  EXPECT_NE(root.FindGroup("kept"), nullptr);
  EXPECT_EQ(skin->BoneNames, (std::vector<std::string>{"hip", "knee"}));
  EXPECT_TRUE(skin->children.empty());
  ASSERT_EQ(a->children.size(), 1u);
  ASSERT_EQ(b->children.size(), 1u);
  EXPECT_NE(a->children[0], b->children[0]);
  EXPECT_EQ(a->children[0]->parent, a);
  EXPECT_EQ(b->children[0], shared);
  EXPECT_EQ(a->children[0]->name, "shared");
}

// Billboards with textures of one name and stage share a mesh; another texture makes a second mesh; the
// sources and their holders leave the tree.
TEST_F(ModelTest, FixupMergesBillboardsByTexture) {
  Model root;
  AddBillboard(&root, TextureNamed("leaf.dds", 0), Billboard("#billboard_a", 1, 0));
  AddBillboard(&root, TextureNamed("LEAF.dds", 0), Billboard("#BILLBOARD_b", 2, 0xFF102030));
  AddBillboard(&root, TextureNamed("bark.dds", 0), Billboard("#billbX", 1, 0));
  root.LinkChild(Billboard("solid", 1, 0));
  ASSERT_EQ(FixupLoadedModel(&root, ""), &root);
  SNode* group = root.FindGroup("Billboards");
  ASSERT_NE(group, nullptr);
  EXPECT_NE(group->FindNodeByName("leafs_impostor"), nullptr);
  Geometry* first = FindMerged(&root, "Billboards0");
  Geometry* second = FindMerged(&root, "Billboards1");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Sorted by texture name: "bark" first.
  EXPECT_EQ(first->Mesh.getNVert(), 4);
  EXPECT_EQ(second->Mesh.getNVert(), 12);
  EXPECT_EQ(second->Mesh.getNInd(), 18);
  EXPECT_EQ(second->Mesh.getNPri(), 6);
  EXPECT_EQ(second->Mesh.getVertexFormat(), VertexFormat::Vertex2t);
  EXPECT_EQ(second->Mesh.getIndices()[6], 4) << "the second source's indices follow the first's vertices";
  uint32_t c0, c1;
  std::memcpy(&c0, static_cast<unsigned char*>(second->Mesh.getVertexData()) + 12, 4);
  std::memcpy(&c1, static_cast<unsigned char*>(second->Mesh.getVertexData()) + 4 * 32 + 12, 4);
  EXPECT_EQ(c0, 0xFFFFFFFFu) << "no colour becomes white";
  EXPECT_EQ(c1, 0xFF102030u);
  float spread[2];
  std::memcpy(spread, static_cast<unsigned char*>(second->Mesh.getVertexData()) + 3 * 32 + 24, 8);
  EXPECT_EQ(spread[0], 1.0f);
  EXPECT_EQ(spread[1], 0.0f);
  // Sources gone, with their holders; the plain mesh stays.
  EXPECT_EQ(root.FindNodeByName("#billboard_a"), nullptr);
  EXPECT_NE(root.FindNodeByName("solid"), nullptr);
  int textures = 0;
  for (SNode* c : group->children) textures += dynamic_cast<Texture*>(c) != nullptr;
  EXPECT_EQ(textures, 2);
}

// Merged meshes keep to 16-bit indices: sources that would pass 65535 vertices start the next mesh.
TEST_F(ModelTest, FixupSplitsBillboardMeshesBeforeTheyOverflow) {
  Model root;
  Texture* t = TextureNamed("leaf.dds", 0);
  root.LinkChild(t);
  for (int i = 0; i < 3; ++i) {
    auto* holder = new TransformNode;
    holder->LinkChild(Billboard("#billboard", 6000, 0));  // 24000 vertices each
    root.LinkChild(holder);
  }
  FixupLoadedModel(&root, "");
  Geometry* first = FindMerged(&root, "Billboards0");
  Geometry* second = FindMerged(&root, "Billboards1");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->Mesh.getNVert(), 48000);
  EXPECT_EQ(second->Mesh.getNVert(), 24000);
  EXPECT_EQ(second->Mesh.getIndices()[second->Mesh.getNInd() - 1], 23999);
}

// An older file (its root is not a model) is wrapped and saved again, the old one kept as "_old"; when the
// new file cannot be written, the original stays as it was and no backup is made.
TEST_F(ModelTest, FixupResavesOlderFilesSafely) {
  scene_test::ScratchResources res;
  auto older = [] {
    auto* root = new TransformNode;
    root->SetName("tree");
    root->LinkChild(Billboard("trunk", 1, 0));
    return root;
  };
  const std::vector<unsigned char> bytes = scene_test::WriteStream(older());
  res.dir().Write("tree.c2m", std::string(bytes.begin(), bytes.end()));
  const std::string path = res.dir() / "tree.c2m";
  SNode* fixed = FixupLoadedModel(older(), path.c_str());
  auto* model = dynamic_cast<Model*>(fixed);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->children.size(), 1u);
  EXPECT_EQ(model->children[0]->name, "tree");
  EXPECT_EQ(res.dir().Read("tree_old.c2m"), std::string(bytes.begin(), bytes.end()));
  SNode* again = LoadNodeFile(path.c_str());
  ASSERT_NE(dynamic_cast<Model*>(again), nullptr);
  EXPECT_TRUE(testing_support::TemporaryFilesIn(res.dir().path()).empty());

  // The temporary file cannot be made.
  res.dir().Write("bush.c2m", std::string(bytes.begin(), bytes.end()));
  const std::string bush = res.dir() / "bush.c2m";
  platform::FailReplacementsForTests("bush.c2m");
  ASSERT_NE(dynamic_cast<Model*>(FixupLoadedModel(older(), bush.c_str())), nullptr);
  platform::FailReplacementsForTests(nullptr);
  EXPECT_EQ(res.dir().Read("bush.c2m"), std::string(bytes.begin(), bytes.end()));
  EXPECT_FALSE(std::filesystem::exists(res.dir() / "bush_old.c2m"));
  EXPECT_EQ(ModelBackupPath("Models\\a.b\\tree.c2m"), "Models\\a.b\\tree_old.c2m");
}

TEST_F(ModelTest, CellBoxesCoverTheMeshAndSkipSkinnedOrFlatModels) {
  // Small slanted triangles scattered through a 6 x 4 x 6 box: every cell holds some.
  Model cube;
  auto* g = new Geometry;
  g->Create(6 * 4 * 6 * 3, 6 * 4 * 6 * 3, VertexFormat::VertexN, PrimitiveType::TriangleList);
  std::vector<uint16_t> idx;
  unsigned char* d = static_cast<unsigned char*>(g->Mesh.getVertexData());
  int v = 0;
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 4; ++y)
      for (int z = 0; z < 6; ++z) {
        const Vector3D p(x + 0.2f, y + 0.2f, z + 0.2f);
        for (const Vector3D& c : {p, p + Vector3D(0.5f, 0.5f, 0), p + Vector3D(0, 0.5f, 0.5f)}) {
          std::memcpy(d + 32 * v, &c, 12);
          idx.push_back(uint16_t(v++));
        }
      }
  g->Mesh.setNVert(v);
  g->Mesh.setIndices(idx.data(), int(idx.size()));
  cube.LinkChild(g);
  cube.BoundingBox = AABoundBox(0, 0, 0, 6, 4, 6);
  cube.BuildCellBoxes();
  EXPECT_EQ(cube.CellBoxes.size(), 18u);
  for (const AABoundBox& b : cube.CellBoxes) {
    EXPECT_GE(b.minv.x, cube.BoundingBox.minv.x - 1e-5f);
    EXPECT_LE(b.maxv.z, cube.BoundingBox.maxv.z + 1e-5f);
  }

  cube.LinkChild(new Skin);
  cube.BuildCellBoxes();
  EXPECT_TRUE(cube.CellBoxes.empty());

  Model flat;
  auto* quad = new Geometry;
  quad->Mesh.createQuad(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(1, 0, 1), Vector3D(0, 0, 1));
  flat.LinkChild(quad);
  flat.BoundingBox = AABoundBox(0, 0, 0, 1, 0, 1);
  flat.BuildCellBoxes();
  EXPECT_TRUE(flat.CellBoxes.empty());
}

// Reloading: a missing, empty or unreadable file fails and keeps the children; Unload clears Loaded, so
// the model loads again on its next use.
TEST_F(ModelTest, ReloadAndUnload) {
  scene_test::ScratchResources res;
  res.dir().Write("empty.c2m", "");
  res.dir().Write("junk.c2m", "junk bytes");
  Model stored;
  auto* t = new TransformNode;
  t->SetName("body");
  stored.LinkChild(t);
  const std::vector<unsigned char> bytes = scene_test::WriteStream(&stored);
  res.dir().Write("man.c2m", std::string(bytes.begin(), bytes.end()));

  Model m;
  auto* keep = new Group;
  m.LinkChild(keep);
  for (const char* bad : {"empty.c2m", "junk.c2m", "missing.c2m"}) {
    m.FileName = bad;
    EXPECT_FALSE(m.Reload()) << bad;
    ASSERT_EQ(m.children.size(), 1u);
    EXPECT_EQ(m.children[0], keep);
  }
  m.FileName = "man.c2m";
  ASSERT_TRUE(m.EnsureLoaded());
  ASSERT_EQ(m.children.size(), 1u);
  EXPECT_EQ(m.children[0]->name, "body");
  EXPECT_EQ(m.children[0]->refCount, 1);
  EXPECT_TRUE(m.Loaded);
  EXPECT_TRUE(m.Unload());
  EXPECT_FALSE(m.Loaded);
  EXPECT_FALSE(m.Unload());
  ASSERT_TRUE(m.EnsureLoaded());
  EXPECT_EQ(m.children.size(), 1u) << "loaded again after Unload";
}

namespace {

// A model with one bone and two animations (blocks holding a PRS animation of the bone) that place it at
// x = 0 and at x = `far` turned by one radian.
struct Posed {
  explicit Posed(float far) {
    bone = new TransformNode;
    bone->SetName("bone");
    model.LinkChild(bone);
    for (int i = 0; i < 2; ++i) {
      anim[i] = new AnimationBlock;
      auto* prs = new PRSAnimation;
      prs->SetName("bone");
      prs->ScaleX.Default = prs->ScaleY.Default = prs->ScaleZ.Default = 1;
      prs->PosX.Default = i == 0 ? 0.0f : far;
      prs->Rotation.Default.FromAxisAngle(Vector3D(0, 0, 1), i == 0 ? 0.0f : 1.0f);
      anim[i]->LinkChild(prs);
      anim[i]->Bind(&model);
      holder.LinkChild(anim[i]);
    }
    instance.Build(&model, Matrix4D::identity);
  }
  Model model;
  Group holder;
  TransformNode* bone;
  AnimationBlock* anim[2];
  ModelInstance instance;
};

}  // namespace

TEST_F(ModelTest, InstanceBlendsOnlyWhenTheAnimationChanges) {
  Posed p(10);
  p.model.Loaded = true;
  ASSERT_EQ(p.instance.Nodes.size(), 1u);
  p.instance.Animate(p.anim[0], Matrix4D::identity, 0.5f);
  EXPECT_FALSE(p.instance.Blending) << "the first animation is taken at once";
  p.instance.Animate(p.anim[0], Matrix4D::identity, 0.5f);
  EXPECT_FALSE(p.instance.Blending) << "the same animation again";
  p.instance.Animate(p.anim[1], Matrix4D::identity, 0.0f);
  EXPECT_FALSE(p.instance.Blending) << "no blend time";
  EXPECT_NEAR(p.instance.Nodes[0].second.m[3][0], 10.0f, 1e-5f);
  p.instance.Animate(p.anim[0], Matrix4D::identity, 0.5f);
  EXPECT_TRUE(p.instance.Blending);
  // At the start of the blend the pose is still the previous one.
  EXPECT_NEAR(p.instance.Nodes[0].second.m[3][0], 10.0f, 1e-3f);
  platform::AdvanceTestClock(250);
  p.instance.Animate(p.anim[0], Matrix4D::identity, 0.5f);
  EXPECT_GT(p.instance.Nodes[0].second.m[3][0], 0.5f);
  EXPECT_LT(p.instance.Nodes[0].second.m[3][0], 9.5f);
  platform::AdvanceTestClock(300);
  p.instance.Animate(p.anim[0], Matrix4D::identity, 0.5f);
  EXPECT_FALSE(p.instance.Blending);
  EXPECT_NEAR(p.instance.Nodes[0].second.m[3][0], 0.0f, 1e-5f);
}

// A bone that jumps more than 200 units is shown at its new place at once; its rotation still blends.
TEST_F(ModelTest, InstanceBlendJumpsFarBonesAtOnce) {
  Posed p(500);
  p.model.Loaded = true;
  p.instance.Animate(p.anim[1], Matrix4D::identity, 0.5f);
  p.instance.Animate(p.anim[0], Matrix4D::identity, 0.5f);
  ASSERT_TRUE(p.instance.Blending);
  platform::AdvanceTestClock(250);
  p.instance.Animate(p.anim[0], Matrix4D::identity, 0.5f);
  const Matrix4D& m = p.instance.Nodes[0].second;
  EXPECT_NEAR(m.m[3][0], 0.0f, 1e-3f) << "translation taken at once";
  const float angle = std::fabs(std::atan2(m.m[0][1], m.m[0][0]));
  EXPECT_GT(angle, 0.1f) << "rotation still between the poses";
  EXPECT_LT(angle, 0.9f);
}

TEST_F(ModelTest, InstanceMatricesAndNodeLookup) {
  Model model;
  model.Loaded = true;
  auto* a = new TransformNode;
  a->SetName("a");
  a->LocalTM.setTranslation(Vector3D(1, 0, 0));
  auto* b = new TransformNode;
  b->SetName("b");
  b->LocalTM.setTranslation(Vector3D(0, 2, 0));
  a->LinkChild(b);
  model.LinkChild(a);
  Matrix4D place = Matrix4D::identity;
  place.setTranslation(Vector3D(0, 0, 5));
  ModelInstance inst;
  inst.Build(&model, place);
  ASSERT_EQ(inst.Nodes.size(), 2u);
  EXPECT_TRUE(Near(inst.Nodes[1].second.getTranslation(), Vector3D(1, 2, 5)));
  inst.Animate(nullptr, place, 0);
  EXPECT_TRUE(Near(b->WorldTM.getTranslation(), Vector3D(1, 2, 0))) << "model space";
  EXPECT_TRUE(Near(inst.Nodes[1].second.getTranslation(), Vector3D(1, 2, 5)));
  TransformNode probe;
  probe.SetName("b");
  EXPECT_TRUE(Near(inst.GetNodeTM(&probe).getTranslation(), Vector3D(1, 2, 0)));
  probe.SetName("B");
  EXPECT_TRUE(inst.GetNodeTM(&probe).equal(Matrix4D::identity)) << "names compare with case";
  EXPECT_TRUE(inst.GetNodeTM(nullptr).equal(Matrix4D::identity));
}

// A model file holding every class of models, skins, animations and effects: read back with its values,
// and written again to the same bytes.
TEST_F(ModelTest, TreeOfEveryModelSkinAnimationAndEffectClassRoundTrips) {
  auto* model = new Model;
  model->SetName("man");
  model->BoundingBox = AABoundBox(-1, 0, -1, 1, 2, 1);
  auto* hip = new TransformNode;
  hip->SetName("hip");
  model->LinkChild(hip);
  auto* skin = new Skin;
  skin->SetName("body");
  skin->AddBoneName("hip");
  skin->SetBindMatrices({Matrix4D::identity});
  skin->Base.create(1, 0, VertexFormat::VertexB1, PrimitiveType::TriangleList);
  skin->Base.setNVert(1);
  std::memset(skin->Base.getVertexData(), 0, 36);
  model->LinkChild(skin);
  auto* morph = new MorphedGeometry;
  morph->Mesh.createUnitCube(1);
  model->LinkChild(morph);
  auto* field = new VectorField;
  model->LinkChild(field);
  auto* effect = new AttachedEffect;
  effect->Effect = "Effects\\fire.c2m";
  effect->EffectScale = 3;
  hip->LinkChild(effect);
  auto* block = new AnimationBlock;
  block->SetName("walk");
  block->TotalTime = 9;
  auto* prs = new PRSAnimation;
  prs->SetName("hip");
  prs->PosZ.AddKey(4, 1);
  prs->BaseAnimationName = "idle";
  prs->TotalTime = 4;  // what reading gives it
  block->LinkChild(prs);
  auto* uv = new UVAnimation;
  uv->PosU.AddKey(1, 0.5f);
  block->LinkChild(uv);
  block->LinkChild(new Controller);
  block->LinkChild(new Animation);
  model->LinkChild(block);

  const std::vector<unsigned char> first = scene_test::WriteStream(model);
  SNode* back = scene_test::ReadStream(first);
  ASSERT_NE(back, nullptr);
  auto* m = dynamic_cast<Model*>(back);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->BoundingBox.maxv.y, 2.0f);
  auto* s = dynamic_cast<Skin*>(m->FindNodeByName("body"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->BoneNames, std::vector<std::string>{"hip"});
  EXPECT_EQ(s->Influences, 1);
  auto* e = dynamic_cast<AttachedEffect*>(m->FindNodeByName("hip")->children[0]);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->EffectScale, 3.0f);
  auto* b = dynamic_cast<AnimationBlock*>(m->FindNodeByName("walk"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->TotalTime, 9.0f);
  ASSERT_EQ(b->children.size(), 4u);
  auto* p = dynamic_cast<PRSAnimation*>(b->children[0]);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->BaseAnimationName, "idle");
  EXPECT_EQ(p->TotalTime, 4.0f);
  EXPECT_NE(dynamic_cast<UVAnimation*>(b->children[1]), nullptr);
  EXPECT_EQ(b->children[2]->GetClassID(), MakeClassTag("CLER"));
  EXPECT_NE(dynamic_cast<VectorField*>(m->children[3]), nullptr);
  EXPECT_NE(dynamic_cast<MorphedGeometry*>(m->children[2]), nullptr);
  EXPECT_EQ(scene_test::WriteStream(back), first);
}

namespace {

// Records, when rendered, the composing switch and the top of the transform stack.
class Probe : public SNode {
 public:
  void Render() override {
    compose = ComposeWorldTM;
    top = WorldTMStack.Top();
    ++renders;
  }
  bool compose = true;
  Matrix4D top = Matrix4D::identity;
  int renders = 0;
};

}  // namespace

// Drawing writes the instance's matrices into the transform nodes and renders the model with composing
// off (switched on again after); a model without transform nodes renders under the instance matrix.
TEST_F(ModelTest, InstanceDrawUsesItsOwnMatrices) {
  Model model;
  model.Loaded = true;
  auto* t = new TransformNode;
  t->SetName("t");
  t->LocalTM.setTranslation(Vector3D(1, 0, 0));
  model.LinkChild(t);
  auto* probe = new Probe;
  t->LinkChild(probe);
  Matrix4D place = Matrix4D::identity;
  place.setTranslation(Vector3D(0, 10, 0));
  ModelInstance inst;
  inst.Build(&model, place);
  ComposeWorldTM = true;
  ResetWorldTMStack(nullptr);
  inst.Draw();
  EXPECT_EQ(probe->renders, 1);
  EXPECT_FALSE(probe->compose);
  EXPECT_TRUE(ComposeWorldTM);
  EXPECT_TRUE(Near(t->WorldTM.getTranslation(), Vector3D(1, 10, 0)));
  EXPECT_TRUE(Near(probe->top.getTranslation(), Vector3D(1, 10, 0)));

  Group plain;
  auto* lone = new Probe;
  plain.LinkChild(lone);
  ModelInstance flat;
  flat.Build(&plain, place);
  EXPECT_TRUE(flat.Nodes.empty());
  flat.Draw();
  EXPECT_EQ(lone->renders, 1);
  EXPECT_TRUE(Near(lone->top.getTranslation(), Vector3D(0, 10, 0)));
  ModelInstance none;
  none.Draw();  // no model: nothing
  ComposeWorldTM = false;
}
