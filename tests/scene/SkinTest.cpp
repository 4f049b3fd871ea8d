// Skinned and morphed geometry: blending by named bones of the enclosing model, reading and checking of
// stored skins, the packed layout of GPU skins and the conversion of a subtree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "scene/CallLogRenderSystem.h"
#include "SceneLibraryScopes.h"
#include "SceneTestSupport.h"
#include "scene/BasicNodes.h"
#include "scene/Model.h"
#include "scene/Shader.h"
#include "scene/Skin.h"
#include "scene/SkinningKernels.h"
#include "scene/TransformNode.h"

using scene_test::ClassPayload;
using scene_test::RecordOf;

namespace {

// Weighted vertices of the kernels' layouts (formats 16..19).
struct WVertex {
  float pos[3];
  float nrm[3];
  int32_t bones[4];
  float weights[3];
  float u, v;
};

// The indices default to 0, 1, 2 ... one per vertex.
void AddWeighted(Primitive& mesh, int n, const std::vector<WVertex>& verts, std::vector<uint16_t> idx = {}) {
  const VertexFormat f = static_cast<VertexFormat>(int(VertexFormat::VertexB1) + n - 1);
  if (idx.empty())
    for (size_t i = 0; i < verts.size(); ++i) idx.push_back(uint16_t(i));
  mesh.create(int(verts.size()), int(idx.size()), f, PrimitiveType::TriangleList);
  mesh.setNVert(int(verts.size()));
  unsigned char* d = static_cast<unsigned char*>(mesh.getVertexData());
  const int stride = GetVertexStride(f);
  for (size_t i = 0; i < verts.size(); ++i) {
    unsigned char* p = d + i * size_t(stride);
    std::memcpy(p, verts[i].pos, 12);
    std::memcpy(p + 12, verts[i].nrm, 12);
    std::memcpy(p + 24, verts[i].bones, size_t(4 * n));
    std::memcpy(p + 24 + 4 * n, verts[i].weights, size_t(4 * (n - 1)));
    const float uv[2] = {verts[i].u, verts[i].v};
    std::memcpy(p + 24 + 4 * n + 4 * (n - 1), uv, 8);
  }
  mesh.setIndices(idx.data(), int(idx.size()));
}

Matrix4D Translation(float x, float y, float z) {
  Matrix4D m = Matrix4D::identity;
  m.setTranslation(Vector3D(x, y, z));
  return m;
}

Vector3D DrawnPosition(const Skin& s, int i) {
  Vector3D p;
  std::memcpy(&p, static_cast<const unsigned char*>(s.Mesh.getVertexData()) + 32 * i, 12);
  return p;
}

// A model with three bones "a", "b", "c" placed at x = 10, y = 10, z = 10 (their world matrices as a
// render leaves them) and a skin under it.
struct Rig {
  Rig() {
    scene_test::RegisterClassesOnce();
    const char* names[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
      bones[i] = new TransformNode;
      bones[i]->SetName(names[i]);
      bones[i]->WorldTM = Translation(i == 0 ? 10.0f : 0, i == 1 ? 10.0f : 0, i == 2 ? 10.0f : 0);
      model.LinkChild(bones[i]);
    }
    skin = new Skin;
    model.LinkChild(skin);
  }
  Model model;
  TransformNode* bones[3];
  Skin* skin;
};

}  // namespace

// Format 18: three bones per vertex, the third weight one minus the two stored ones; the bones are found
// by name in the enclosing model, whatever the letter case.
TEST(SkinTest, ThreeInfluencesBlendNamedBonesOfTheModel) {
  ForceSkinningKernels(0);
  Rig rig;
  for (const char* n : {"A", "b", "C"}) rig.skin->AddBoneName(n);
  rig.skin->SetBindMatrices({Matrix4D::identity, Matrix4D::identity, Matrix4D::identity});
  AddWeighted(rig.skin->Base, 3, {{{0, 0, 0}, {0, 0, 1}, {0, 1, 2, 0}, {0.5f, 0.3f, 0}, 0, 0},
                                  {{1, 1, 1}, {0, 0, 1}, {2, 2, 2, 0}, {0.2f, 0.2f, 0}, 0, 0},
                                  {{0, 0, 0}, {0, 0, 1}, {1, 0, 0, 0}, {1, 0, 0}, 0, 0}});
  rig.skin->Influences = 3;
  // Through its record, as a model file gives it.
  const std::vector<unsigned char> record = RecordOf(ClassPayload(rig.skin));
  auto* read = new Skin;
  MemInStream in(record.data(), int32_t(record.size()));
  ASSERT_TRUE(read->Unserialize(in));
  rig.model.LinkChild(read);
  EXPECT_EQ(read->Influences, 3);
  EXPECT_EQ(read->Base.getVertexFormat(), VertexFormat::VertexB3);
  read->UpdateMesh();
  EXPECT_TRUE(read->Resolved);
  ASSERT_EQ(read->BoneNodes.size(), 3u);
  EXPECT_EQ(read->BoneNodes[0], rig.bones[0]);
  EXPECT_EQ(read->BoneNodes[2], rig.bones[2]);
  const Vector3D p0 = DrawnPosition(*read, 0), p1 = DrawnPosition(*read, 1), p2 = DrawnPosition(*read, 2);
  EXPECT_NEAR(p0.x, 5.0f, 1e-5f);
  EXPECT_NEAR(p0.y, 3.0f, 1e-5f);
  EXPECT_NEAR(p0.z, 2.0f, 1e-5f);
  EXPECT_NEAR(p1.z, 11.0f, 1e-5f) << "all three weights on bone c";
  EXPECT_NEAR(p2.y, 10.0f, 1e-5f) << "weight 1 on bone b";
}

// The weighted formats of older files are turned into the kernels' layouts, and bone indices beyond the
// bind matrices are replaced by bone 0.
TEST(SkinTest, OlderWeightedFormatsAreConvertedAndBoneIndicesChecked) {
  Primitive mesh;
  mesh.create(2, 0, VertexFormat::VertexW3, PrimitiveType::TriangleList);
  mesh.setNVert(2);
  const VertexFormat f = VertexFormat::VertexW3;
  unsigned char* d = static_cast<unsigned char*>(mesh.getVertexData());
  const int stride = GetVertexStride(f);
  for (int v = 0; v < 2; ++v) {
    unsigned char* p = d + v * stride;
    const float pos[3] = {1.0f + v, 2, 3}, nrm[3] = {0, 1, 0}, w[2] = {0.25f, 0.5f}, uv[2] = {0.5f, 0.125f};
    const unsigned char bones[4] = {1, uint8_t(v == 0 ? 2 : 9), 0, 0};
    std::memcpy(p + GetVertexComponentOffset(f, VertexComponent::Position), pos, 12);
    std::memcpy(p + GetVertexComponentOffset(f, VertexComponent::Normal), nrm, 12);
    std::memcpy(p + GetVertexComponentOffset(f, VertexComponent::Weight0), w, 8);
    std::memcpy(p + GetVertexComponentOffset(f, VertexComponent::BlendIndices), bones, 4);
    std::memcpy(p + GetVertexComponentOffset(f, VertexComponent::Tex0), uv, 8);
  }
  ASSERT_TRUE(Skin::PrepareWeightedMesh(mesh, 3, "t"));
  ASSERT_EQ(mesh.getVertexFormat(), VertexFormat::VertexB3);
  const unsigned char* b = static_cast<const unsigned char*>(mesh.getVertexData());
  struct Want {
    int vertex;
    int offset;
    float f;
  } floats[] = {{0, 0, 1}, {1, 0, 2}, {0, 16, 1}, {0, 36, 0.25f}, {0, 40, 0.5f}, {0, 44, 0.5f}, {0, 48, 0.125f}};
  for (const Want& w : floats) {
    float got;
    std::memcpy(&got, b + w.vertex * 52 + w.offset, 4);
    EXPECT_EQ(got, w.f) << w.vertex << " @" << w.offset;
  }
  int32_t bones[2][3];
  std::memcpy(bones[0], b + 24, 12);
  std::memcpy(bones[1], b + 52 + 24, 12);
  EXPECT_EQ(bones[0][0], 1);
  EXPECT_EQ(bones[0][1], 2);
  EXPECT_EQ(bones[1][1], 0) << "index 9 of three bones";

  Primitive plain;
  plain.create(1, 0, VertexFormat::VertexN, PrimitiveType::TriangleList);
  EXPECT_FALSE(Skin::PrepareWeightedMesh(plain, 3, "t"));
}

// Bones that are missing, and skins outside any model, blend with the top of the transform stack.
TEST(SkinTest, UnresolvedBonesUseTheFallbackMatrix) {
  ForceSkinningKernels(0);
  Rig rig;
  rig.skin->AddBoneName("a");
  rig.skin->AddBoneName("nobody");
  rig.skin->SetBindMatrices({Matrix4D::identity, Matrix4D::identity});
  AddWeighted(rig.skin->Base, 1, {{{1, 2, 3}, {0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0}, 0, 0}});
  rig.skin->Influences = 1;
  Skin::PrepareWeightedMesh(rig.skin->Base, 2, "");
  rig.skin->Mesh.create(3, 1, VertexFormat::VertexN, PrimitiveType::TriangleList);
  rig.skin->Mesh.setNVert(1);
  const uint16_t zero = 0;
  rig.skin->Mesh.setIndices(&zero, 1);
  ResetWorldTMStack(nullptr);
  WorldTMStack.Push(Translation(0, 0, 100), true);
  EXPECT_FALSE(rig.skin->ResolveBones());
  rig.skin->UpdateMesh();
  EXPECT_NEAR(DrawnPosition(*rig.skin, 0).z, 103.0f, 1e-5f);

  Skin unhosted;
  unhosted.AddBoneName("a");
  EXPECT_FALSE(unhosted.ResolveBones());
  ResetWorldTMStack(nullptr);
}

// Packing a four-influence vertex keeps the three largest weights, renormalised; a two-influence vertex
// packs its weight and the implicit one as bytes.
TEST(SkinTest, PackedWeightsAndIndices) {
  struct Case {
    int n;
    WVertex v;
    uint8_t byte3First, bones[3], byte3Index;
  } cases[] = {
      {4, {{0, 0, 0}, {0, 0, 1}, {5, 6, 7, 8}, {0.1f, 0.2f, 0.3f}, 0, 0}, 113, {24, 21, 18}, 85},
      {2, {{0, 0, 0}, {0, 0, 1}, {4, 2, 0, 0}, {0.75f, 0, 0}, 0, 0}, 191, {12, 6, 0}, 63},
      {1, {{0, 0, 0}, {0, 0, 1}, {3, 0, 0, 0}, {0, 0, 0}, 0, 0}, 255, {9, 0, 0}, 0},
      {3, {{0, 0, 0}, {0, 0, 1}, {1, 2, 3, 0}, {0.5f, 0.25f, 0}, 0, 0}, 127, {3, 6, 9}, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Primitive base, packed;
    AddWeighted(base, c.n, {c.v});
    PackSkinMesh(base, c.n, packed);
    ASSERT_EQ(packed.getVertexFormat(), VertexFormat::VertexUV3C);
    const unsigned char* p = static_cast<const unsigned char*>(packed.getVertexData());
    EXPECT_EQ(p[15], c.byte3First);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p[20 + k], c.bones[k]) << k;
    EXPECT_EQ(p[23], c.byte3Index);
  }
  EXPECT_EQ(WeightByte(4.0f / 9.0f), 113);
  EXPECT_EQ(WeightByte(-0.5f), 0);
  EXPECT_EQ(WeightByte(2.0f), 255);
}

// The tangent frame of a flat quad in the x-y plane with u along x and v along y: tangent +x, normal +z.
TEST(SkinTest, PackedTangentFrameOfAFlatQuad) {
  Primitive base, packed;
  const float n[3] = {0, 0, 1};
  std::vector<WVertex> v;
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (auto& c : corners) v.push_back({{c[0], c[1], 0}, {n[0], n[1], n[2]}, {0, 0, 0, 0}, {0, 0, 0}, c[0], c[1]});
  AddWeighted(base, 1, v, {0, 1, 2, 0, 2, 3});
  PackSkinMesh(base, 1, packed);
  const unsigned char* p = static_cast<const unsigned char*>(packed.getVertexData());
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const unsigned char* q = p + 32 * i;
    EXPECT_EQ(q[12], 128);  // tangent z
    EXPECT_EQ(q[14], 255);  // tangent x
    EXPECT_EQ(q[16], 255);  // normal z
    EXPECT_EQ(q[18], 128);  // normal x
    EXPECT_EQ(q[15], 255) << "weight byte kept";
  }
}

// Conversion: every Skin under a parent is replaced (children not carried over), shaders without
// "BonesArray" are renamed "bump_default"; a skin with more bones than the constants hold stays; a subtree
// without skins comes back unchanged.
TEST(SkinTest, ConvertingASubtreeReplacesSkinsAndRenamesShaders) {
  scene_test::RegisterClassesOnce();
  CallLogRenderSystem rs;
  rs.ShaderLookup = 4;  // every shader loads, none has "BonesArray"
  scene_test::RenderSystemScope scope(&rs);
  Group root;
  auto* shader = new Shader;
  shader->SetName("obj");
  root.LinkChild(shader);
  Skin* skins[3];
  for (Skin*& s : skins) {
    s = new Skin;
    root.LinkChild(s);
  }
  skins[0]->SetName("first");
  skins[0]->LinkChild(new TransformNode);
  std::vector<Matrix4D> many(kMaxGPUBones + 1, Matrix4D::identity);
  skins[2]->SetBindMatrices(many);
  bool changed = false;
  EXPECT_EQ(ConvertSkinsToGPU(&root, changed), &root);
  EXPECT_TRUE(changed);
  ASSERT_EQ(root.children.size(), 4u);
  auto* gpu0 = dynamic_cast<SkinGPU*>(root.children[1]);
  ASSERT_NE(gpu0, nullptr);
  EXPECT_EQ(gpu0->name, "first");
  EXPECT_TRUE(gpu0->children.empty());
  EXPECT_EQ(gpu0->parent, &root);
  EXPECT_NE(dynamic_cast<SkinGPU*>(root.children[2]), nullptr);
  EXPECT_EQ(root.children[3], skins[2]) << "more than 85 bones stays a processor skin";
  EXPECT_EQ(shader->name, "bump_default");

  Group plain;
  auto* t = new TransformNode;
  plain.LinkChild(t);
  bool untouched = false;
  EXPECT_EQ(ConvertSkinsToGPU(&plain, untouched), &plain);
  EXPECT_FALSE(untouched);
  EXPECT_EQ(plain.children[0], t);
}

TEST(SkinTest, RecordsRoundTripAndHostileCountsFail) {
  scene_test::RegisterClassesOnce();
  Skin s;
  s.AddBoneName("hip");
  s.AddBoneName("knee");
  s.SetBindMatrices({Translation(1, 2, 3), Matrix4D::identity});
  AddWeighted(s.Base, 2, {{{0, 0, 0}, {0, 0, 1}, {0, 1, 0, 0}, {0.5f, 0, 0}, 0, 0}});
  const std::vector<unsigned char> payload = ClassPayload(&s);
  // mesh record (21 + 44 + 2), bone count, two matrices, name count, two names.
  EXPECT_EQ(payload.size(), 21u + 44u + 2u + 4u + 96u + 4u + (4u + 3u) + (4u + 4u));
  const std::vector<unsigned char> record = RecordOf(payload);
  Skin back;
  MemInStream in(record.data(), int32_t(record.size()));
  ASSERT_TRUE(back.Unserialize(in));
  EXPECT_EQ(back.BoneNames, s.BoneNames);
  ASSERT_EQ(back.BindTM.size(), 2u);
  EXPECT_EQ(back.BindTM[0].m[3][1], 2.0f);
  EXPECT_EQ(back.BindTM[0].m[0][3], 0.0f);
  EXPECT_EQ(back.Influences, 2);
  EXPECT_EQ(back.Mesh.getNVert(), 1);
  EXPECT_EQ(back.Mesh.getMaxVert(), 3);
  EXPECT_EQ(back.Mesh.getVertexFormat(), VertexFormat::VertexN);
  ASSERT_NE(back.Palette, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(back.Palette) % 32, 0u);

  // A bone count larger than the record could hold is refused before anything is allocated.
  std::vector<unsigned char> hostile = record;
  const size_t countAt = 18 + 21 + 44 + 2;
  hostile[countAt + 3] = 0x7F;
  Skin bad;
  MemInStream hin(hostile.data(), int32_t(hostile.size()));
  EXPECT_FALSE(bad.Unserialize(hin));
  // The same for the name count (a found input once asked for two gigabytes here).
  std::vector<unsigned char> names = record;
  const size_t nameCountAt = countAt + 4 + 96;
  names[nameCountAt + 3] = 0x7F;
  Skin badNames;
  MemInStream nin(names.data(), int32_t(names.size()));
  EXPECT_FALSE(badNames.Unserialize(nin));
  for (size_t cut : {size_t(20), countAt + 2, record.size() - 3}) {
    Skin partial;
    MemInStream pin(record.data(), int32_t(cut));
    EXPECT_FALSE(partial.Unserialize(pin)) << cut;
  }
}

TEST(SkinTest, MorphedGeometryDrawsTheMeshItRead) {
  scene_test::RegisterClassesOnce();
  Geometry g;
  g.Mesh.createUnitCube(1);
  const std::vector<unsigned char> record = RecordOf(ClassPayload(&g));
  MorphedGeometry m;
  MemInStream in(record.data(), int32_t(record.size()));
  ASSERT_TRUE(m.Unserialize(in));
  EXPECT_EQ(m.Base.getNVert(), g.Mesh.getNVert());
  EXPECT_EQ(m.Mesh.getNVert(), g.Mesh.getNVert());
  EXPECT_EQ(std::memcmp(m.Base.getVertexData(), g.Mesh.getVertexData(), size_t(g.Mesh.getVBufSizeBytes())), 0);
}

// A model is measured without drawing: nothing reaches the render system; a skin's box is its base mesh posed
// by its bones' world matrices as their local matrices give them now (not the matrices a last draw left),
// and its drawn mesh stays as it was; a plain mesh is moved by its transform node.
TEST(SkinTest, MeasuringAModelDrawsNothingAndPosesSkinsByTheirBones) {
  ForceSkinningKernels(0);
  CallLogRenderSystem rs;
  IRenderSystem* previous = IRS;
  IRS = &rs;
  Rig rig;
  rig.bones[0]->LocalTM = Translation(100, 0, 0);
  rig.skin->AddBoneName("a");
  rig.skin->SetBindMatrices({Matrix4D::identity});
  AddWeighted(rig.skin->Base, 1,
              {{{0, 0, 0}, {0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0}, 0, 0},
               {{1, 2, 3}, {0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0}, 0, 0}});
  rig.skin->Influences = 1;
  rig.skin->Mesh.create(4, 2, VertexFormat::VertexN, PrimitiveType::TriangleList);
  rig.skin->Mesh.setNVert(2);
  const uint16_t indices[2] = {0, 1};
  rig.skin->Mesh.setIndices(indices, 2);
  const std::vector<unsigned char> drawnBefore(static_cast<const unsigned char*>(rig.skin->Mesh.getVertexData()),
                                               static_cast<const unsigned char*>(rig.skin->Mesh.getVertexData()) + 64);
  auto* place = new TransformNode;
  place->LocalTM = Translation(0, 0, -50);
  auto* cube = new Geometry;
  cube->Mesh.createUnitCube(1);
  place->LinkChild(cube);
  rig.model.LinkChild(place);

  const AABoundBox box = CalcSubtreeAABB(&rig.model);
  IRS = previous;

  EXPECT_TRUE(rs.Calls.empty()) << rs.Calls.front();
  EXPECT_TRUE(rig.skin->AABB.minv.isEqual(Vector3D(100, 0, 0), 1e-5f));
  EXPECT_TRUE(rig.skin->AABB.maxv.isEqual(Vector3D(101, 2, 3), 1e-5f));
  const AABoundBox unit = cube->Mesh.GetAABB();
  EXPECT_TRUE(cube->AABB.minv.isEqual(unit.minv + Vector3D(0, 0, -50), 1e-5f));
  EXPECT_TRUE(box.minv.isEqual(Vector3D(unit.minv.x, unit.minv.y, unit.minv.z - 50), 1e-5f));
  EXPECT_TRUE(box.maxv.isEqual(Vector3D(101, 2, 3), 1e-5f));
  EXPECT_EQ(std::memcmp(drawnBefore.data(), rig.skin->Mesh.getVertexData(), 64), 0) << "the drawn mesh is kept";
}
