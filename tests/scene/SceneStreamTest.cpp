// Node-stream records of the scene library's nodes: payload sizes and exact bytes, and a tree holding every
// kind read back with its values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "SceneTestSupport.h"
#include "scene/BumpMatrix.h"
#include "scene/Geometry.h"
#include "scene/LightSource.h"
#include "scene/Shader.h"
#include "scene/SurfaceMaterial.h"
#include "scene/Texture.h"
#include "scene/TransformNode.h"

using scene_test::ClassPayload;

namespace {

// One row of the size table: the name the class is registered under, its four-letter stream tag,
// and the bytes its Serialize adds for a freshly created object. A new node class is covered by
// adding a row.
struct PayloadCase {
  const char* className;
  const char* tag;
  size_t bytes;  // after the SNode part
};

// Sizes add up from the parts. A transform is 12 floats = 48 bytes, and the lights start with the
// same 48. Three colours add 12, a point light has 16 more (28), and a spot light's three cone
// values another 12 (40). A material is three colours, a float and a byte: 12 + 4 + 1 = 17. A
// shader adds nothing, as its name belongs to the SNode part.
const PayloadCase kPayloads[] = {
    {"TransformNode", "MOVB", 48},    {"SurfaceMaterial", "MATL", 17}, {"Texture", "TXRE", 30},
    {"RenderTarget", "RTAR", 5},      {"DirectionalLight", "DIRL", 48 + 12}, {"PointLight", "POIL", 48 + 28},
    {"SpotLight", "SPOL", 48 + 40},   {"LightSource", "LIHT", 48 + 12}, {"BumpMatrix", "BMTR", 40},
    {"Shader", "DSST", 0},            {"GeometryRef", "GREF", 20},
};

}  // namespace

TEST(SceneStreamTest, EveryClassWritesItsPayloadSizeUnderItsTag) {
  scene_test::RegisterClassesOnce();
  for (const PayloadCase& c : kPayloads) {
    SCOPED_TRACE(c.className);
    // Creating by name tests the registration as well: a class missing from the registry cannot
    // get past this line.
    std::unique_ptr<IReflected> object(GetClassRegistry()->CreatorByName(c.className)());
    auto* node = dynamic_cast<SNode*>(object.get());
    ASSERT_NE(node, nullptr);
    // MakeClassTag takes an array of five characters, four letters and the terminator, but the
    // table holds plain pointers. The cast gives the array type back, so a tag in the table must
    // be exactly four letters long.
    EXPECT_EQ(node->GetClassID(), MakeClassTag(*reinterpret_cast<const char(*)[5]>(c.tag)));
    EXPECT_STREQ(node->GetClassName(), c.className);
    // ClassPayload cuts off a fixed 14 bytes, which is right only while the node has no name,
    // parent or children, as here.
    EXPECT_EQ(ClassPayload(node).size(), c.bytes);
  }
}

TEST(SceneStreamTest, TransformPayloadIsTwelveFloatsWithoutTheFourthColumn) {
  TransformNode t;
  // Numbers the elements 1 to 16 row by row, so a misplaced one shows. The fourth column holds 4,
  // 8, 12 and 16, the values absent from the expected bytes.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.LocalTM.m[r][c] = float(r * 4 + c + 1);
  const std::vector<unsigned char> bytes = ClassPayload(&t);
  ASSERT_EQ(bytes.size(), 48u);
  const float expected[12] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15};
  EXPECT_EQ(std::memcmp(bytes.data(), expected, 48), 0);

  // Read back, the fourth column is (0, 0, 0, 1) and both matrices hold the stored one.
  TransformNode back;
  // The 18 bytes that precede a payload: four leading ones, then an SNode part for a node without
  // a name, with -1 in its second-to-last word.
  std::vector<unsigned char> record = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  record.insert(record.end(), bytes.begin(), bytes.end());
  MemInStream in(record.data(), int32_t(record.size()));
  ASSERT_TRUE(back.Unserialize(in));
  // Written as 4, and the 1 below as 16: the fourth column is filled in on reading, not taken from
  // the source matrix.
  EXPECT_EQ(back.LocalTM.m[0][3], 0.0f);
  EXPECT_EQ(back.LocalTM.m[3][3], 1.0f);
  EXPECT_EQ(back.LocalTM.m[3][0], 13.0f);
  EXPECT_TRUE(back.InitialTM.equal(back.LocalTM));
}

TEST(SceneStreamTest, GoldenPayloadsOfMaterialTextureTargetAndLight) {
  SurfaceMaterial m;
  m.Ambient = 0x11223344;
  m.Diffuse = 0x55667788;
  m.Specular = 0x99AABBCC;
  m.Shininess = 2.0f;  // 0x40000000
  m.Transparency = 0x7F;
  // Words are stored lowest byte first, so 0x11223344 becomes 44 33 22 11. The order is ambient,
  // diffuse, specular, shininess, and a single byte of transparency.
  const std::vector<unsigned char> material = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC,
                                               0xBB, 0xAA, 0x99, 0x00, 0x00, 0x00, 0x40, 0x7F};
  EXPECT_EQ(ClassPayload(&m), material);

  Texture t;
  // Two different bytes, so that a swapped byte order would be noticed. The other 28 bytes are
  // zero for a texture with nothing else set.
  t.Stage = 0x0102;
  std::vector<unsigned char> texture(30, 0);
  texture[0] = 0x02;
  texture[1] = 0x01;
  EXPECT_EQ(ClassPayload(&t), texture);

  RenderTarget r;
  r.ClearColor = 0xFF00FF01;
  r.Clear = true;
  const std::vector<unsigned char> target = {0x01, 0xFF, 0x00, 0xFF, 0x01};
  EXPECT_EQ(ClassPayload(&r), target);

  DirectionalLight l;
  l.Ambient = 0xFF010203;
  const std::vector<unsigned char> light = ClassPayload(&l);
  ASSERT_EQ(light.size(), 60u);
  const std::vector<unsigned char> colours = {0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Skips the 48 bytes of the matrix. Ambient comes first; the other two colours were not touched
  // and hold their default, opaque white.
  EXPECT_EQ(std::vector<unsigned char>(light.begin() + 48, light.end()), colours);
}

// The checks after reading find nodes by position, so the order of the LinkChild calls on root
// fixes the indices used below. A kind added in the middle shifts the ones after it.
TEST(SceneStreamTest, TreeWithEveryNodeKindRoundTrips) {
  scene_test::RegisterClassesOnce();
  auto* root = new TransformNode;
  root->SetName("root");
  root->LocalTM.setTranslation(Vector3D(1, 2, 3));

  auto* geometry = new Geometry;
  geometry->SetName("box");
  geometry->Mesh.createUnitCube(2.0f);
  root->LinkChild(geometry);

  auto* material = new SurfaceMaterial;
  material->Diffuse = 0xFF336699;
  material->Shininess = 12.5f;
  material->Transparency = 0x40;
  root->LinkChild(material);

  auto* bump = new BumpMatrix;
  bump->Stage = 2;
  bump->Matrix.m[2][1] = 0.25f;
  root->LinkChild(bump);

  auto* shader = new Shader;
  shader->SetName("diffuse");
  root->LinkChild(shader);

  auto* texture = new Texture;
  texture->SetName("Textures\\rock.dds");
  texture->Stage = 3;
  auto* target = new RenderTarget;
  target->ClearColor = 0xFF102030;
  target->Clear = true;
  target->LinkChild(texture);
  root->LinkChild(target);

  auto* ref = new GeometryRef;
  ref->Words[2] = 0xDEADBEEF;
  // Set to show that the pointer does not travel: the node read back has a null Target, while its
  // Words keep their values.
  ref->Target = geometry;
  root->LinkChild(ref);

  auto* sun = new DirectionalLight;
  sun->SetName("GameLight");
  sun->Ambient = 0xFF202020;
  // A light's payload is only a matrix and three colours, so the direction has to survive inside
  // the matrix. That is why it is compared with a tolerance later.
  sun->SetDirection(Vector3D(0, 0, -1));
  root->LinkChild(sun);
  auto* lamp = new PointLight;
  lamp->Range = 500;
  lamp->AttenuationC = 0.5f;
  root->LinkChild(lamp);
  auto* spot = new SpotLight;
  spot->InnerCone = 0.3f;
  spot->OuterCone = 0.6f;
  spot->ConeFalloff = 2;
  spot->Specular = 0xFF00FF00;
  root->LinkChild(spot);
  auto* plain = new LightSource;
  plain->Diffuse = 0xFF808080;
  root->LinkChild(plain);

  SNode* read = scene_test::ReadStream(scene_test::WriteStream(root));
  ASSERT_NE(read, nullptr);
  auto* r = dynamic_cast<TransformNode*>(read);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name, "root");
  EXPECT_EQ(r->LocalTM.getTranslation().x, 1.0f);
  EXPECT_EQ(r->InitialTM.getTranslation().z, 3.0f);
  // The texture hangs under the render target, so it is not among root's ten direct children.
  ASSERT_EQ(r->GetNChildren(), 10);

  auto* g = dynamic_cast<Geometry*>(r->children[0]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Mesh.getNVert(), geometry->Mesh.getNVert());
  EXPECT_EQ(g->Mesh.getNInd(), geometry->Mesh.getNInd());
  EXPECT_EQ(g->Mesh.getNPri(), geometry->Mesh.getNPri());
  EXPECT_EQ(g->Mesh.getVertexFormat(), geometry->Mesh.getVertexFormat());
  EXPECT_EQ(std::memcmp(g->Mesh.getVertexData(), geometry->Mesh.getVertexData(),
                        size_t(g->Mesh.getVBufSizeBytes())), 0);
  // The box is the mesh's model-space box.
  EXPECT_TRUE(g->AABB.minv.isEqual(geometry->Mesh.GetAABB().minv, 1e-6f));
  EXPECT_TRUE(g->AABB.maxv.isEqual(geometry->Mesh.GetAABB().maxv, 1e-6f));

  auto* m = dynamic_cast<SurfaceMaterial*>(r->children[1]);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->IsSame(material));
  auto* b = dynamic_cast<BumpMatrix*>(r->children[2]);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Stage, 2);
  EXPECT_EQ(b->Matrix.m[2][1], 0.25f);
  EXPECT_EQ(b->Matrix.m[0][0], 1.0f);
  auto* s = dynamic_cast<Shader*>(r->children[3]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name, "diffuse");
  // Only the name is stored. An id of -1 means not looked up yet, and the same holds for the
  // texture's TexID below.
  EXPECT_EQ(s->ShaderID, -1);
  auto* rt = dynamic_cast<RenderTarget*>(r->children[4]);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->ClearColor, 0xFF102030u);
  EXPECT_TRUE(rt->Clear);
  ASSERT_EQ(rt->GetNChildren(), 1);
  auto* tx = dynamic_cast<Texture*>(rt->children[0]);
  ASSERT_NE(tx, nullptr);
  EXPECT_TRUE(tx->IsSame(texture));
  EXPECT_EQ(tx->TexID, -1);
  auto* gr = dynamic_cast<GeometryRef*>(r->children[5]);
  ASSERT_NE(gr, nullptr);
  EXPECT_EQ(gr->Words[2], 0xDEADBEEFu);
  EXPECT_EQ(gr->Target, nullptr);
  auto* d = dynamic_cast<DirectionalLight*>(r->children[6]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Ambient, 0xFF202020u);
  EXPECT_TRUE(d->GetDirection().isEqual(Vector3D(0, 0, -1), 1e-6f));
  auto* p = dynamic_cast<PointLight*>(r->children[7]);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Range, 500.0f);
  // Never set on the lamp, so this is the default making the trip unchanged.
  EXPECT_EQ(p->AttenuationA, 1.0f);
  EXPECT_EQ(p->AttenuationC, 0.5f);
  auto* sp = dynamic_cast<SpotLight*>(r->children[8]);
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->InnerCone, 0.3f);
  EXPECT_EQ(sp->OuterCone, 0.6f);
  EXPECT_EQ(sp->ConeFalloff, 2.0f);
  EXPECT_EQ(sp->Specular, 0xFF00FF00u);
  auto* ls = dynamic_cast<LightSource*>(r->children[9]);
  ASSERT_NE(ls, nullptr);
  EXPECT_STREQ(ls->GetClassName(), "LightSource");
  EXPECT_EQ(ls->Diffuse, 0xFF808080u);

  // Children are released before their root is deleted, for both trees. The written tree has to
  // live until here because the checks above compare against its nodes.
  read->ReleaseChildren();
  delete read;
  root->ReleaseChildren();
  delete root;
}

TEST(SceneStreamTest, RecordCutShortFailsTheWholeStream) {
  scene_test::RegisterClassesOnce();
  // A spot light whose record lacks its last cone value.
  SpotLight spot;
  std::vector<unsigned char> bytes = scene_test::WriteStream(&spot);
  ASSERT_GT(bytes.size(), 8u);
  // A record's length stands at offset 4 and leaves out the 8 bytes in front of the record. Taking
  // off another 4 drops one float.
  const uint32_t shorter = uint32_t(bytes.size() - 8 - 4);
  // The stored length is lowered together with the data, so the header agrees with the bytes
  // present and the failure has to come from the light's own reading. The result is null, not a
  // half-filled node.
  std::memcpy(bytes.data() + 4, &shorter, 4);
  bytes.resize(bytes.size() - 4);
  EXPECT_EQ(scene_test::ReadStream(bytes), nullptr);
}
