// The FBX reader process's reply: a scene written and read back whole, the real reader's replies for the
// fixtures, and the decoder refusing replies that are cut short, count more than they hold or do not form a
// scene, before it allocates for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fbx/FbxHelper.h"
#include "platform/fbx/FbxKit.h"
#include "platform/fbx/FbxReply.h"

namespace {

using platform::fbx::DecodeReply;
using platform::fbx::EncodeSceneReply;

// Scenes travel in a circle here: built by hand or read by the helper, encoded, decoded by Decoded
// into a manager of its own, then encoded again, where equal bytes show that the decoder kept what
// the encoder writes. Damaged replies start from Parts instead, which Reply lays out in wire order
// through Bytes. That layout is written out separately from the encoder, so a change of format has
// to be made in both. A refusal shows as a null root with the reason in error.
const std::string kFixtures = (std::filesystem::path(MORVANE_TESTS_DIR) / "data/mesh").string();

// Bytes of a reply written by hand.
struct Bytes {
  std::string s;
  // The writers return the object itself, so a chain of calls reads in the order of the bytes.
  Bytes& U8(uint8_t v) {
    s.push_back(char(v));
    return *this;
  }
  Bytes& U32(uint32_t v) {
    // Lowest byte first whatever the machine's own order: 3 becomes 03 00 00 00.
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return *this;
  }
  // The conversion wraps, so -1, used for "none", is written as four FF bytes.
  Bytes& I32(int32_t v) { return U32(uint32_t(v)); }
  Bytes& F64(double v) {
    uint64_t b;
    // Copies the bit pattern, so the value arrives without rounding; reading it through a cast
    // pointer would be undefined.
    std::memcpy(&b, &v, 8);
    for (int i = 0; i < 8; ++i) s.push_back(char((b >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& Str(const std::string& t) {
    // The length counts bytes and no terminator follows: "Clay" takes 4 + 4 bytes.
    U32(uint32_t(t.size()));
    s += t;
    return *this;
  }
  Bytes& Header(uint8_t status) {
    // Eight letters, a 4-byte version and the status make 13 bytes, the length of the hand-written
    // headers in the refusal cases. Status 0 announces a scene.
    s += "FBXREPLY";
    return U32(1).U8(status);
  }
};

// The parts of a small scene reply: a root and one mesh node with a triangle, one material and a material
// element; each test case changes one part.
struct Parts {
  // The counts are what the reply claims, not what it holds: Reply writes two nodes, three points
  // and three corners whatever they say. The one exception is the material, which is left out
  // unless its count is 1.
  uint32_t materials = 1;
  uint8_t materialKind = 1;
  uint32_t nodes = 2;
  // Nodes are numbered in the order written, the root being 0 and the mesh node 1, and name their
  // parent by that number. The root has -1.
  int32_t rootParent = -1;
  int32_t meshParent = 0;
  uint32_t points = 3;
  // Must add up to the corner count below: with one polygon, both have to be 3.
  uint32_t polygonSize = 3;
  uint32_t corners = 3;
  int32_t lastCorner = 2;
  int32_t uv = -1;
  uint8_t mapping = KFbxLayerElement::eALL_SAME;
  // Names an entry in the reply's list of materials, while the index after it picks one of the
  // element's own items. Each list has one entry, so 0 is valid in both and 1 is already outside.
  int32_t materialRef = 0;
  int32_t materialIndex = 0;
  std::string tail;
};

std::string Reply(const Parts& p) {
  Bytes b;
  b.Header(0).U32(p.materials);
  if (p.materials == 1) b.U8(p.materialKind).Str("Clay");
  b.U32(0).U32(p.nodes);
  b.I32(p.rootParent).Str("Root");
  // The numbers 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so this is the identity; the
  // mesh node gets 2 on its diagonal.
  for (int i = 0; i < 16; ++i) b.F64(i % 5 == 0 ? 1 : 0);
  // A node ends with a flag: 0 for no mesh, or 1 with the mesh following, as for the second node.
  b.U8(0);
  b.I32(p.meshParent).Str("Tri");
  for (int i = 0; i < 16; ++i) b.F64(i % 5 == 0 ? 2 : 0);
  b.U8(1).Str("TriMesh").U32(p.points);
  for (int i = 0; i < 3; ++i) b.F64(i == 0).F64(i == 1).F64(0).F64(1);
  b.U32(1).U32(p.corners).U32(p.polygonSize);
  // Corners are pairs of a control point and a texture coordinate, with -1 for none. As no
  // coordinates follow, any uv from 0 up names one that does not exist.
  b.I32(0).I32(p.uv).I32(1).I32(-1).I32(p.lastCorner).I32(-1);
  b.U32(0);                          // texture coordinates
  b.U32(1).U8(2);                    // one layer with a material element
  // One item and one index: the triangle's index picks the item, and the item names the material.
  b.U8(p.mapping).U8(KFbxLayerElement::eINDEX_TO_DIRECT).U32(1).I32(p.materialRef);
  b.U32(1).I32(p.materialIndex);
  return b.s + p.tail;
}

struct Decoded {
  KFbxSdkManager* manager = KFbxSdkManager::Create();
  KFbxNode* root = nullptr;
  std::string error;
  // The call belongs in the body: error is declared after root, so it would not be constructed yet
  // if root's own initialiser passed it on.
  explicit Decoded(const std::string& bytes) { root = DecodeReply(bytes.data(), bytes.size(), *manager, error); }
  ~Decoded() { manager->Destroy(); }
};

}  // namespace

TEST(FbxReply, ASceneIsReadBackWhole) {
  KFbxSdkManager* manager = KFbxSdkManager::Create();
  KFbxNode* root = manager->CreateNode("Root");
  KFbxNode* group = manager->CreateNode("Group");
  KFbxNode* model = manager->CreateNode("Model");
  root->AddChild(group);
  root->AddChild(manager->CreateNode("Empty"));
  group->AddChild(model);
  KFbxXMatrix m;
  // These values and the halves and quarters below are exact in binary, so the checks can compare
  // for equality without a tolerance.
  m.Set(3, 0, 5.5);
  m.Set(0, 1, -0.25);
  model->SetGlobal(m);
  KFbxMesh* mesh = manager->CreateMesh("Quad");
  for (int i = 0; i < 5; ++i) {
    KFbxVector4 p;
    p[0] = i;
    p[1] = -i * 0.5;
    // Far beyond what a float can hold, so a coordinate narrowed on its way would show.
    p[2] = 1e300;
    mesh->AddControlPoint(p);
  }
  KFbxVector2 uv;
  uv[0] = 0.25;
  uv[1] = 0.75;
  mesh->AddTextureUV(uv);
  mesh->BeginPolygon();
  // Only the third corner gets a texture coordinate, so the reader must keep corners with and
  // without one apart inside the same polygon.
  for (int c = 0; c < 4; ++c) mesh->AddPolygonCorner(c, c == 2 ? 0 : -1);
  mesh->BeginPolygon();
  for (int c : {0, 3, 4}) mesh->AddPolygonCorner(c, -1);
  KFbxLayer* layer = mesh->CreateLayer();
  KFbxLayerElementNormal* normals = layer->CreateNormals();
  normals->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
  KFbxVector4 n;
  n[2] = 1;
  normals->GetDirectArray().Add(n);
  normals->GetDirectArray().Add(n);
  KFbxLayerElementMaterial* materials = layer->CreateMaterials();
  materials->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
  materials->SetReferenceMode(KFbxLayerElement::eINDEX_TO_DIRECT);
  KFbxSurfaceMaterial* phong = manager->CreateMaterial("Shiny", true);
  materials->GetDirectArray().Add(phong);
  materials->GetDirectArray().Add(manager->CreateMaterial("Matte", false));
  // Polygon 0 takes "Matte" and polygon 1 "Shiny". The reversed order shows that the indexes are
  // really carried over and not replaced by polygon numbers.
  materials->GetIndexArray().items = {1, 0};
  KFbxLayerElementTexture* textures = layer->CreateTextures(KFbxLayerElement::eDIFFUSE_TEXTURES);
  textures->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
  textures->GetDirectArray().Add(manager->CreateTexture("Paint", "C:\\maps\\paint.png"));
  textures->GetIndexArray().items = {-1, 0};
  mesh->CreateLayer();  // a second, empty layer
  model->SetMesh(mesh);
  // A second node sharing the material: one material object after reading too.
  KFbxMesh* other = manager->CreateMesh("Other");
  // This mesh has no points and no polygons, so an empty one has to survive the trip as well.
  other->CreateLayer()->CreateMaterials()->GetDirectArray().Add(phong);
  group->SetMesh(other);

  const std::string bytes = EncodeSceneReply(root);
  // The source scene is gone before decoding starts, so the decoded one cannot lean on any of its
  // objects.
  manager->Destroy();

  Decoded d(bytes);
  ASSERT_NE(d.root, nullptr) << d.error;
  EXPECT_STREQ(d.root->GetName(), "Root");
  ASSERT_EQ(d.root->GetChildCount(), 2);
  EXPECT_EQ(d.root->GetChildCount(true), 3);
  EXPECT_STREQ(d.root->GetChild(1)->GetName(), "Empty");
  KFbxNode* g = d.root->GetChild(0);
  ASSERT_EQ(g->GetChildCount(), 1);
  KFbxNode* mo = g->GetChild(0);
  EXPECT_EQ(mo->GetParent(), g);
  EXPECT_EQ(mo->GetGlobalFromDefaultTake().Get(3, 0), 5.5);
  EXPECT_EQ(mo->GetGlobalFromDefaultTake().Get(0, 1), -0.25);
  KFbxMesh* q = mo->GetMesh();
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q->GetName(), "Quad");
  ASSERT_EQ(q->GetControlPointsCount(), 5);
  // Point 4 was given -4 * 0.5, so a row lost or shifted would change this value.
  EXPECT_EQ(q->GetControlPoints()[4][1], -2.0);
  EXPECT_EQ(q->GetControlPoints()[4][2], 1e300);
  ASSERT_EQ(q->GetPolygonCount(), 2);
  EXPECT_EQ(q->GetPolygonSize(0), 4);
  EXPECT_EQ(q->GetPolygonVertex(1, 2), 4);
  EXPECT_EQ(q->GetTextureUVIndex(0, 2), 0);
  EXPECT_EQ(q->GetTextureUVIndex(0, 1), -1);
  KFbxVector2* uvs = nullptr;
  ASSERT_EQ(q->GetTextureUV(&uvs), 1);
  EXPECT_EQ(uvs[0][1], 0.75);
  ASSERT_EQ(q->GetLayerCount(), 2);
  KFbxLayer* l = q->GetLayer(0);
  ASSERT_NE(l->GetNormals(), nullptr);
  EXPECT_EQ(l->GetNormals()->GetMappingMode(), KFbxLayerElement::eBY_POLYGON);
  EXPECT_EQ(l->GetNormals()->GetDirectArray().GetAt(1)[2], 1.0);
  KFbxLayerElementMaterial* mats = l->GetMaterials();
  ASSERT_NE(mats, nullptr);
  EXPECT_EQ(mats->GetReferenceMode(), KFbxLayerElement::eINDEX_TO_DIRECT);
  ASSERT_EQ(mats->GetDirectArray().GetCount(), 2);
  EXPECT_STREQ(mats->GetDirectArray().GetAt(0)->GetName(), "Shiny");
  EXPECT_NE(dynamic_cast<KFbxSurfacePhong*>(mats->GetDirectArray().GetAt(0)), nullptr);
  EXPECT_EQ(dynamic_cast<KFbxSurfacePhong*>(mats->GetDirectArray().GetAt(1)), nullptr);
  EXPECT_NE(dynamic_cast<KFbxSurfaceLambert*>(mats->GetDirectArray().GetAt(1)), nullptr);
  EXPECT_EQ(mats->GetIndexArray().items, (std::vector<int>{1, 0}));
  KFbxLayerElementTexture* texs = l->GetTextures(KFbxLayerElement::eDIFFUSE_TEXTURES);
  ASSERT_NE(texs, nullptr);
  EXPECT_STREQ(texs->GetDirectArray().GetAt(0)->GetFileName(), "C:\\maps\\paint.png");
  EXPECT_EQ(texs->GetIndexArray().items, (std::vector<int>{-1, 0}));
  EXPECT_EQ(q->GetLayer(1)->GetNormals(), nullptr);
  // Compares addresses, not names: two equal copies of "Shiny" would fail here.
  EXPECT_EQ(g->GetMesh()->GetLayer(0)->GetMaterials()->GetDirectArray().GetAt(0), mats->GetDirectArray().GetAt(0));
  // Written again, the scene gives the same bytes.
  EXPECT_EQ(EncodeSceneReply(d.root), bytes);
}

TEST(FbxReply, TheReadersRepliesForTheFixturesReadBack) {
  for (const char* name : {"fbx_cube_flat.fbx", "fbx_cube_smooth.fbx", "fbx_grandchild.fbx", "fbx_per_polygon.fbx",
                           "fbx_two_nodes.fbx"}) {
    const std::string path = kFixtures + "/" + name;
    std::string reply, error;
    // The helper is given the file's size and the format, 1 for text, and fills either reply or
    // error.
    ASSERT_TRUE(platform::fbx::RunHelper(path, std::filesystem::file_size(path), 1, reply, error)) << error;
    Decoded d(reply);
    ASSERT_NE(d.root, nullptr) << name << ": " << d.error;
    // Equal bytes also require that decoding keeps the order in which the helper listed the
    // objects.
    EXPECT_EQ(EncodeSceneReply(d.root), reply) << name;
  }
}

TEST(FbxReply, ARefusalCarriesTheReadersReason) {
  Decoded d(platform::fbx::EncodeRefusalReply("the file nests its blocks too deeply"));
  EXPECT_EQ(d.root, nullptr);
  // The reason comes through as it was sent, without the "malformed" prefix, so a reader that says
  // no can be told from a broken reply.
  EXPECT_EQ(d.error, "the file nests its blocks too deeply");
}

TEST(FbxReply, EveryShorterReplyIsRefused) {
  const std::string whole = Reply(Parts());
  {
    // The uncut reply has to decode first. Otherwise the cuts below, and the one-part changes in
    // the next test, could be refused for some unrelated reason.
    Decoded d(whole);
    ASSERT_NE(d.root, nullptr) << d.error;
    ASSERT_NE(d.root->GetChild(0)->GetMesh(), nullptr);
    EXPECT_EQ(d.root->GetChild(0)->GetMesh()->GetPolygonVertex(0, 2), 2);
  }
  // Tries each length from empty to one byte short, so the end of input falls inside each field in
  // turn.
  for (size_t n = 0; n < whole.size(); ++n) {
    Decoded d(whole.substr(0, n));
    EXPECT_EQ(d.root, nullptr) << n;
    // Only the prefix is compared, since the check that notices the missing bytes depends on where
    // the cut falls.
    EXPECT_EQ(d.error.rfind("the FBX reader's reply is malformed: ", 0), 0u) << n << ": " << d.error;
  }
}

TEST(FbxReply, RepliesThatDoNotHoldWhatTheySayAreRefused) {
  const struct {
    const char* what;
    std::function<void(Parts&)> change;
    // Literals with zero bytes inside need their length of 13 spelled out, or the string would
    // stop at the first zero.
    std::string bytes;  // when not empty, the whole reply
    const char* error;
  } cases[] = {
      {"no reply at all", nullptr, "FBXREPLX\1\0\0\0\0", "it is no reply"},
      {"another version", nullptr, std::string("FBXREPLY\2\0\0\0\0", 13), "it has an unknown version"},
      {"an unknown status", nullptr, std::string("FBXREPLY\1\0\0\0\7", 13), "it has an unknown status"},
      {"four billion materials", [](Parts& p) { p.materials = 0xFFFFFFFFu; }, "",
       "it counts more materials than it holds"},
      {"a material of no kind", [](Parts& p) { p.materialKind = 9; }, "", "a material has an unknown kind"},
      {"four billion nodes", [](Parts& p) { p.nodes = 0xFFFFFFFFu; }, "", "it counts more nodes than it holds"},
      {"four billion control points", [](Parts& p) { p.points = 0xFFFFFFFFu; }, "",
       "it counts more control points than it holds"},
      {"four billion corners", [](Parts& p) { p.corners = 0x7FFFFFFFu; }, "", "it counts more corners than it holds"},
      {"a root with a parent", [](Parts& p) { p.rootParent = 0; }, "", "its nodes form no tree"},
      {"a node its own parent", [](Parts& p) { p.meshParent = 1; }, "", "its nodes form no tree"},
      {"a second root", [](Parts& p) { p.meshParent = -1; }, "", "its nodes form no tree"},
      {"a two-corner polygon", [](Parts& p) { p.polygonSize = 2; }, "", "a polygon has fewer than three corners"},
      {"sizes and corners disagreeing", [](Parts& p) { p.polygonSize = 4; }, "",
       "the polygons' sizes do not add up to the corners"},
      {"a corner past the control points", [](Parts& p) { p.lastCorner = 3; }, "",
       "a corner names a control point that is not there"},
      {"a negative corner", [](Parts& p) { p.lastCorner = -1; }, "",
       "a corner names a control point that is not there"},
      {"a texture coordinate that is not there", [](Parts& p) { p.uv = 0; }, "",
       "a corner names a texture coordinate that is not there"},
      {"an unknown mapping", [](Parts& p) { p.mapping = 6; }, "",
       "a layer element has an unknown mapping or reference"},
      {"a material that is not there", [](Parts& p) { p.materialRef = 1; }, "",
       "a layer element names an object that is not there"},
      {"an index past the items", [](Parts& p) { p.materialIndex = 1; }, "",
       "a layer element's index is outside its items"},
      {"bytes after the end", [](Parts& p) { p.tail = "x"; }, "", "bytes follow its end"},
  };
  for (const auto& c : cases) {
    std::string bytes = c.bytes;
    // An empty function tests as false, and the case's own bytes are then the reply. Otherwise a
    // fresh set of parts is changed, so no case inherits another's damage.
    if (c.change) {
      Parts p;
      c.change(p);
      bytes = Reply(p);
    }
    Decoded d(bytes);
    EXPECT_EQ(d.root, nullptr) << c.what;
    // The full message is compared, so a case caught by a different check than the one it is meant
    // for fails too.
    EXPECT_EQ(d.error, std::string("the FBX reader's reply is malformed: ") + c.error) << c.what;
  }
}
