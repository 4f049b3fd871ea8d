// Reading FBX files: the hand-written text fixtures through the registry, and scenes built directly in the kit's
// model for the mapping modes a file can use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comms/cFile.h"
#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "comms/cMeshFbx.h"
#include "comms/CommsLog.h"
#include "comms/cMessage.h"
#include "support/TestSupport.h"

using namespace comms;

namespace {

using comms_test::LogMark;
using comms_test::LogSince;

// The path has no trailing slash, so each user adds "/" and a file name.
const std::string kFixtures = (std::filesystem::path(MORVANE_TESTS_DIR) / "data/mesh").string();

// Takes ownership of the mesh that LoadMesh returns, so a test frees it on leaving. A refused file
// comes back as an empty pointer, which is why the tests assert on the result before they
// dereference it.
std::unique_ptr<cMesh> Load(const char* name) {
  return std::unique_ptr<cMesh>(cIO::LoadMesh((kFixtures + "/" + name).c_str()));
}


// Compares axis by axis rather than by distance, with a difference strictly below 1e-5. A NaN in
// either vector makes the result false, so it can't pass as a match.
bool Near(const cVec3& a, const cVec3& b) {
  return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

// Searches the whole list, so callers don't depend on the order in which the positions were
// stored. It says nothing about duplicates; the tests check the count for that.
bool HasPosition(const cMesh& m, const cVec3& p) {
  return std::any_of(m.Positions.begin(), m.Positions.end(), [&](const cVec3& q) { return Near(p, q); });
}

// Visits every corner: (header index, corner record).
template <class F>
void ForCorners(const cMesh& m, F f) {
  // Polygons is one flat array: a header with its Degree, then that many corner records. The next
  // header is therefore Degree + 1 further on, so a triangle at 0 puts it at 4 and a quad at 5.
  for (int h = 0; h < m.Polygons.count; h += m.Polygons[h].Degree + 1)
    for (int c = 1; c <= m.Polygons[h].Degree; ++c) f(h, m.Polygons[h + c]);
}

// The ring at z = -1 comes first, then the same ring at z = 1, so corner i + 4 lies straight above
// corner i.
const cVec3 kCube[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                        {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

// A scene built in the kit's own model, as an importer would build it.
struct KitScene {
  // Must stay declared before root: members are initialised in declaration order, and root is
  // created through the manager.
  KFbxSdkManager* manager = KFbxSdkManager::Create();
  KFbxNode* root = manager->CreateNode("Root");
  // This is the only cleanup of the scene, so pointers to its nodes, meshes and materials must not
  // be used after the KitScene is gone.
  ~KitScene() { manager->Destroy(); }

  // Hangs the node directly under the root and creates layer 0 at once, because the tests fetch
  // GetLayer(0) to add normals, materials and textures. The mesh is returned, not the node; a test
  // that needs the node gets it back through root->GetChild.
  KFbxMesh* AddMeshNode(const char* name, std::initializer_list<cVec3> points) {
    KFbxNode* node = manager->CreateNode(name);
    root->AddChild(node);
    KFbxMesh* mesh = manager->CreateMesh(name);
    node->SetMesh(mesh);
    mesh->CreateLayer();
    for (const cVec3& p : points) {
      KFbxVector4 v;
      v[0] = p.x;
      v[1] = p.y;
      v[2] = p.z;
      mesh->AddControlPoint(v);
    }
    return mesh;
  }
  // Pairs texture indexes with corners in order and passes -1 once they run out, so leaving out
  // uvs gives every corner -1. Neither kind of index is checked here, which lets a test build
  // corners that point at nothing.
  static void Polygon(KFbxMesh* mesh, std::initializer_list<int> points, std::initializer_list<int> uvs = {}) {
    mesh->BeginPolygon();
    auto uv = uvs.begin();
    for (int p : points) mesh->AddPolygonCorner(p, uv != uvs.end() ? *uv++ : -1);
  }
};

// Builds a direction for the normal arrays. The fourth component is 0 because, in homogeneous
// coordinates, that marks a vector a translation doesn't move.
KFbxVector4 V(double x, double y, double z) {
  KFbxVector4 v;
  v[0] = x;
  v[1] = y;
  v[2] = z;
  v[3] = 0;
  return v;
}

}  // namespace

TEST(FbxRead, FlatCubeKeepsOneNormalPerPositionAndFace) {
  std::unique_ptr<cMesh> m = Load("fbx_cube_flat.fbx");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->Positions.count, 8);
  for (const cVec3& p : kCube) EXPECT_TRUE(HasPosition(*m, cVec3(p.x + 10, p.y, p.z))) << p.x << p.y << p.z;
  // Three faces with different normals meet at each of the 8 positions, and a normal is kept per
  // position and direction: 8 x 3 = 24. Merging by direction alone would leave 6.
  EXPECT_EQ(m->Normals.count, 24);
  ASSERT_EQ(m->Nodes.count, 1);
  EXPECT_STREQ(m->Nodes[0].Name.c_str(), "Cube");
  // The node's shift of 10 along x is already applied to the positions above, so its matrix must
  // be the identity. Keeping the shift here as well would count it twice.
  EXPECT_EQ(m->Nodes[0].Matrix, cMat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
  ASSERT_EQ(m->Materials.count, 1);
  EXPECT_STREQ(m->Materials[0].Name.c_str(), "Wood");
  EXPECT_STREQ(m->Materials[0].Textures[0].Name.c_str(), "textures/wood.png");
  EXPECT_EQ(m->GetPolygonCount(), 6);
  // The 24 corners share four texture coordinates, which gives the index range checked for each
  // corner below.
  EXPECT_EQ(m->TexCoords.count, 4);
  ForCorners(*m, [&](int h, const cPolyRecord& c) {
    EXPECT_EQ(m->Polygons[h].Degree, 4);
    EXPECT_EQ(m->Polygons[h].Node, 0);
    EXPECT_EQ(m->Polygons[h].Material, 0);
    ASSERT_GE(c.TexCoord, 0);
    ASSERT_LT(c.TexCoord, 4);
    ASSERT_GE(c.Normal, 0);
    // A flat normal is a unit axis, unmoved by the translation, pointing away from the cube's centre at (10, 0, 0).
    const cVec3 n = m->Normals[c.Normal];
    const cVec3 p = m->Positions[c.Position];
    // Among unit vectors only the axes have absolute components that add up to 1. A normal
    // averaged along the cube's diagonal would give 3 x 0.577 = 1.73.
    EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, 1e-6f);
    EXPECT_GT(n.x * (p.x - 10) + n.y * p.y + n.z * p.z, 0.0f);
  });
}

TEST(FbxRead, SmoothCubeNormalsTurnAndScaleWithTheNode) {
  std::unique_ptr<cMesh> m = Load("fbx_cube_smooth.fbx");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->Positions.count, 8);
  // All three faces at a position carry the same normal here, so they collapse to one per
  // position, where the flat cube keeps three.
  EXPECT_EQ(m->Normals.count, 8);
  // The node turns 90 degrees about z and scales by 2: (x, y, z) becomes (-2y, 2x, 2z); normals are not
  // renormalised.
  for (const cVec3& p : kCube) EXPECT_TRUE(HasPosition(*m, cVec3(-2 * p.y, 2 * p.x, 2 * p.z)));
  // In the file's space each normal component is 1/sqrt(3) in size, and the scale of 2 makes it
  // 2/sqrt(3) = 1.1547. The converted positions have components of 2 or -2, so p / 2 supplies just
  // the sign and s the size.
  const float s = 2.0f / std::sqrt(3.0f);
  ForCorners(*m, [&](int, const cPolyRecord& c) {
    const cVec3 p = m->Positions[c.Position];
    EXPECT_TRUE(Near(m->Normals[c.Normal], cVec3(p.x / 2 * s, p.y / 2 * s, p.z / 2 * s)));
  });
  EXPECT_STREQ(m->Materials[0].Name.c_str(), "Clay");
}

TEST(FbxRead, DirectChildrenOnlyAndMaterialsByName) {
  std::unique_ptr<cMesh> m = Load("fbx_two_nodes.fbx");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->Nodes.count, 2);
  EXPECT_STREQ(m->Nodes[0].Name.c_str(), "Tri");
  EXPECT_STREQ(m->Nodes[1].Name.c_str(), "Pent");
  ASSERT_EQ(m->Materials.count, 1);
  EXPECT_STREQ(m->Materials[0].Name.c_str(), "Shared");
  // 3 positions for the triangle and 5 for the pentagon.
  EXPECT_EQ(m->Positions.count, 8);
  EXPECT_TRUE(HasPosition(*m, cVec3(1, 0, 5)));
  // The triangle fills records 0 to 3, one header and three corners, so the pentagon's header is
  // record 4. Its five corners end the list at 10 records.
  const std::vector<cPolyRecord> headers = {m->Polygons[0], m->Polygons[4]};
  // The last argument is the node, 0 for Tri and 1 for Pent. The middle one is the material, equal
  // in both headers because the nodes share it by name.
  EXPECT_EQ(headers[0], cPolyRecord(3, 0, 0));
  EXPECT_EQ(headers[1], cPolyRecord(5, 0, 1));  // the pentagon keeps its five corners
  EXPECT_EQ(m->Polygons.count, 10);
  ForCorners(*m, [](int, const cPolyRecord& c) {
    // An index of -1 means that the corner has no such attribute; these meshes have neither
    // normals nor texture coordinates.
    EXPECT_EQ(c.Normal, -1);
    EXPECT_EQ(c.TexCoord, -1);
  });
}

TEST(FbxRead, AMeshBelowAnotherNodeIsNotRead) {
  std::unique_ptr<cMesh> m = Load("fbx_grandchild.fbx");
  ASSERT_TRUE(m);
  // Nothing to read directly under the root isn't a failure: the result is an empty mesh with one
  // unnamed material, whereas a refused file gives a null pointer.
  EXPECT_EQ(m->Positions.count, 0);
  EXPECT_EQ(m->Polygons.count, 0);
  ASSERT_EQ(m->Materials.count, 1);
  EXPECT_TRUE(m->Materials[0].Name.IsEmpty());
}

TEST(FbxRead, MaterialsPerPolygonAndTheirTextures) {
  std::unique_ptr<cMesh> m = Load("fbx_per_polygon.fbx");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->Materials.count, 2);
  // The order of the two materials is left open, so the index is looked up by name and 1 - painted
  // is the other one. If the first isn't "Painted", the next check requires the second to be.
  const int painted = cStrEqual(m->Materials[0].Name.c_str(), "Painted") ? 0 : 1;
  EXPECT_STREQ(m->Materials[painted].Name.c_str(), "Painted");
  EXPECT_STREQ(m->Materials[1 - painted].Name.c_str(), "Plain");
  EXPECT_STREQ(m->Materials[painted].Textures[0].Name.c_str(), "paint.png");
  EXPECT_TRUE(m->Materials[1 - painted].Textures[0].Name.IsEmpty());
  EXPECT_EQ(m->Positions.count, 6);
  int paintedQuads = 0, paintedTriangles = 0, plainQuads = 0;
  for (int h = 0; h < m->Polygons.count; h += m->Polygons[h].Degree + 1) {
    const cPolyRecord& p = m->Polygons[h];
    if (p.Material == painted)
      (p.Degree == 4 ? paintedQuads : paintedTriangles)++;
    else if (p.Degree == 4)
      ++plainQuads;
  }
  EXPECT_EQ(paintedQuads, 1);
  EXPECT_EQ(paintedTriangles, 1);
  EXPECT_EQ(plainQuads, 1);
  ForCorners(*m, [&](int, const cPolyRecord& c) {
    ASSERT_GE(c.TexCoord, 0);
    ASSERT_LT(c.TexCoord, m->TexCoords.count);
  });
}

TEST(FbxRead, UnreadableFilesAreRefusedWithAWarning) {
  testing_support::ScratchDir dir;
  // The cases are plain text of no scene format, a binary file that stops right after its header,
  // and a text file whose braces never close. The binary header holds zero bytes, at which a C
  // string would end, so its length of 27 is given: 20 characters of text and 7 bytes after it.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"garbage.fbx", "this is not a scene"},
      {"cut.fbx", std::string("Kaydara FBX Binary  \0\x1a\0\xe8\x1c\0\0", 27)},
      {"broken.fbx", "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\nObjects:  {\n"},
  };
  for (const auto& c : cases) {
    dir.Write(c.name, c.bytes);
    // Marked anew for each case, so that a warning left by an earlier case can't satisfy the
    // search below.
    const size_t mark = LogMark();
    std::unique_ptr<cMesh> m(cIO::LoadMesh((dir / c.name).c_str()));
    EXPECT_FALSE(m) << c.name;
    // The text after the last colon is the reason, which may differ from case to case, so the
    // match stops before it.
    EXPECT_NE(LogSince(mark).find("cMeshFbx::Decode(): Can't read file \"" + (dir / c.name) + "\": "),
              std::string::npos)
        << c.name << ": " << LogSince(mark);
  }
}

TEST(FbxRead, AFileWhoseConnectionsLoopIsRefused) {
  // Found by fuzzing: a model connected to itself sent the parser into endless recursion.
  const std::string path = kFixtures + "/fuzz_fbx_connection_loop.fbx";
  const size_t mark = LogMark();
  std::unique_ptr<cMesh> m(cIO::LoadMesh(path.c_str()));
  EXPECT_FALSE(m);
  // A null mesh alone could come from any read failure; the reason in the log shows that the loop
  // itself was detected.
  EXPECT_NE(LogSince(mark).find("\": the file's object connections form a loop."), std::string::npos);
}

TEST(FbxRead, FbxIsNeverWritten) {
  testing_support::ScratchDir dir;
  cMeshFbx codec;
  EXPECT_FALSE(codec.CanEncode());
  EXPECT_TRUE(codec.CanDecode());
  cMesh m;
  cFile out("x.fbx");
  EXPECT_FALSE(codec.Encode(&m, &out));
  // A refused write must leave its target untouched: nothing goes into the buffer here, and the
  // save through cIO below must not leave even an empty file on disk.
  EXPECT_EQ(out.data.count, 0);
  EXPECT_FALSE(cIO::SaveMesh(&m, (dir / "x.fbx").c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir / "x.fbx"));
}

TEST(FbxConvert, NormalsByControlPointOnlyWhenTheElementSaysSo) {
  // A lone triangle has as many corners as control points: its per-corner normals must stay per corner.
  KitScene s;
  KFbxMesh* mesh = s.AddMeshNode("T", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // Starting at control point 2 makes the two mappings disagree on the first corner: by corner it
  // takes entry 0, (1, 0, 0), and by control point entry 2, (0, 0, 1). With the order 0, 1, 2 both
  // would give the same answer.
  KitScene::Polygon(mesh, {2, 0, 1});
  KFbxLayerElementNormal* normals = mesh->GetLayer(0)->CreateNormals();
  normals->SetMappingMode(KFbxLayerElement::eBY_POLYGON_VERTEX);
  normals->GetDirectArray().Add(V(1, 0, 0));  // corner 0, on control point 2
  normals->GetDirectArray().Add(V(0, 1, 0));
  normals->GetDirectArray().Add(V(0, 0, 1));
  cMesh m;
  cMeshFbx::ConvertScene(s.root, m);
  ASSERT_EQ(m.Polygons.count, 4);
  EXPECT_EQ(m.Polygons[1].Position, 2);
  EXPECT_EQ(m.Normals[m.Polygons[1].Normal], cVec3(1, 0, 0));
  EXPECT_EQ(m.Normals[m.Polygons[3].Normal], cVec3(0, 0, 1));

  // Only the mode changes; the normals and the polygon stay the same, so a different result can
  // come only from the mapping.
  normals->SetMappingMode(KFbxLayerElement::eBY_CONTROL_POINT);
  cMesh byPoint;
  cMeshFbx::ConvertScene(s.root, byPoint);
  EXPECT_EQ(byPoint.Normals[byPoint.Polygons[1].Normal], cVec3(0, 0, 1));  // control point 2's normal
}

TEST(FbxConvert, CornerNormalsMergeWithinATolerancePerPosition) {
  KitScene s;
  KFbxMesh* mesh = s.AddMeshNode("T", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  // A fan of three triangles around position 0. Each begins there, so entries 0, 3 and 6 of the
  // nine normals below belong to that position.
  KitScene::Polygon(mesh, {0, 1, 2});
  KitScene::Polygon(mesh, {0, 2, 3});
  KitScene::Polygon(mesh, {0, 3, 1});
  KFbxLayerElementNormal* normals = mesh->GetLayer(0)->CreateNormals();
  normals->SetMappingMode(KFbxLayerElement::eBY_POLYGON_VERTEX);
  // Position 0 takes (0, 0, 1), then one within 0.001 (merged), then one 0.002 away (kept).
  for (const KFbxVector4& n : {V(0, 0, 1), V(0, 0, 1), V(0, 0, 1), V(0.0005, 0, 1), V(0, 0, 1), V(0, 0, 1),
                               V(0.002, 0, 1), V(0, 0, 1), V(0, 0, 1)})
    normals->GetDirectArray().Add(n);
  cMesh m;
  cMeshFbx::ConvertScene(s.root, m);
  // The headers are records 0, 4 and 8, so records 1, 5 and 9 are the three corners on position 0.
  EXPECT_EQ(m.Polygons[5].Normal, m.Polygons[1].Normal);
  EXPECT_NE(m.Polygons[9].Normal, m.Polygons[1].Normal);
  EXPECT_EQ(m.Normals.count, 5);  // positions 1, 2, 3 once each, position 0 twice
}

TEST(FbxConvert, MaterialAndTextureMappingModes) {
  KitScene s;
  KFbxSurfaceMaterial* a = s.manager->CreateMaterial("A", true);
  KFbxSurfaceMaterial* b = s.manager->CreateMaterial("B", false);
  KFbxTexture* wood = s.manager->CreateTexture("Wood", "wood.png");
  KFbxTexture* rock = s.manager->CreateTexture("Rock", "rock.png");
  KFbxMesh* mesh = s.AddMeshNode("M", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // Four equal triangles, told apart only by their index in the arrays below; their headers are
  // records 0, 4, 8 and 12.
  for (int i = 0; i < 4; ++i) KitScene::Polygon(mesh, {0, 1, 2});
  KFbxLayerElementMaterial* materials = mesh->GetLayer(0)->CreateMaterials();
  materials->GetDirectArray().Add(a);
  materials->GetDirectArray().Add(b);
  materials->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
  materials->GetIndexArray().items = {1, 0, 7, -1};  // indexes outside the list give material 0
  KFbxLayerElementTexture* textures = mesh->GetLayer(0)->CreateTextures(KFbxLayerElement::eDIFFUSE_TEXTURES);
  textures->GetDirectArray().Add(wood);
  textures->GetDirectArray().Add(rock);
  textures->SetMappingMode(KFbxLayerElement::eBY_POLYGON);
  // Polygon 0 has material 1 and no texture, so B stays bare. Polygon 1 gives material 0 the rock
  // texture; polygon 2 offers wood to the same material too late, and polygon 3's index 5 names no
  // texture.
  textures->GetIndexArray().items = {-1, 1, 0, 5};  // the first textured polygon of a material decides
  cMesh m;
  cMeshFbx::ConvertScene(s.root, m);
  ASSERT_EQ(m.Materials.count, 2);
  EXPECT_EQ(m.Polygons[0].Material, 1);
  EXPECT_EQ(m.Polygons[4].Material, 0);
  EXPECT_EQ(m.Polygons[8].Material, 0);
  EXPECT_EQ(m.Polygons[12].Material, 0);
  EXPECT_STREQ(m.Materials[0].Textures[0].Name.c_str(), "rock.png");
  EXPECT_TRUE(m.Materials[1].Textures[0].Name.IsEmpty());

  // One material and one texture for every polygon.
  materials->SetMappingMode(KFbxLayerElement::eALL_SAME);
  // Entry 0 now serves all four polygons, so they all use material 1 and wood.png lands on B,
  // which had no texture before.
  materials->GetIndexArray().items = {1};
  textures->SetMappingMode(KFbxLayerElement::eALL_SAME);
  textures->GetIndexArray().items = {0};
  cMesh same;
  cMeshFbx::ConvertScene(s.root, same);
  for (int h = 0; h < same.Polygons.count; h += 4) EXPECT_EQ(same.Polygons[h].Material, 1);
  EXPECT_STREQ(same.Materials[1].Textures[0].Name.c_str(), "wood.png");
}

TEST(FbxConvert, BadCornersAndShortPolygonsAreLeftOut) {
  KitScene s;
  KFbxMesh* mesh = s.AddMeshNode("M", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  KFbxVector2 uv;
  // The only texture coordinate, so 0 is the only valid index for the corners below.
  mesh->AddTextureUV(uv);
  KitScene::Polygon(mesh, {0, 1});     // a line
  // Control point 9 doesn't exist, which leaves two usable corners, too few for a polygon. It
  // disappears like the line above, and only the last triangle's four records remain.
  KitScene::Polygon(mesh, {0, 1, 9});  // a corner on no control point
  KitScene::Polygon(mesh, {0, 1, 2}, {0, 3, -1});
  cMesh m;
  cMeshFbx::ConvertScene(s.root, m);
  ASSERT_EQ(m.Polygons.count, 4);
  EXPECT_EQ(m.Polygons[1].TexCoord, 0);
  EXPECT_EQ(m.Polygons[2].TexCoord, -1);  // outside the node's coordinates
  EXPECT_EQ(m.Polygons[3].TexCoord, -1);
  EXPECT_EQ(m.Polygons[1].Normal, -1);  // no normal element
}

TEST(FbxConvert, PositionsMergeWithinANodeOnly) {
  KitScene s;
  // Point 2 has -0.0 for x, which compares equal to 0 although its bits differ, so it must merge
  // with point 0. It is the quad's last corner, record 4, and the quad keeps four corners on three
  // positions.
  KitScene::Polygon(s.AddMeshNode("A", {{0, 0, 0}, {1, 0, 0}, {-0.0f, 0, 0}, {0, 1, 0}}), {0, 1, 3, 2});
  KitScene::Polygon(s.AddMeshNode("B", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), {0, 1, 2});
  KFbxNode* moved = s.root->GetChild(1);
  KFbxXMatrix m;
  // Row 3 holds the translation, so node B moves by 10 along x and its first point (0, 0, 0) lands
  // on (10, 0, 0).
  m.Set(3, 0, 10);
  moved->SetGlobal(m);
  cMesh mesh;
  cMeshFbx::ConvertScene(s.root, mesh);
  ASSERT_EQ(mesh.Positions.count, 6);  // 3 of node A, 3 of node B
  EXPECT_EQ(mesh.Polygons[1].Position, mesh.Polygons[4].Position);
  EXPECT_EQ(mesh.Positions[3], cVec3(10, 0, 0));
  // Node A's quad takes five records, so node B's header is record 5.
  EXPECT_EQ(mesh.Polygons[5], cPolyRecord(3, 0, 1));
}

TEST(FbxConvert, MatrixElementsKeepTheirRowsAndColumns) {
  KFbxXMatrix x;
  // Each element gets its own value, so a transposed copy would show: (0, 1) holds 1.5 and (1, 0)
  // holds 4.5. Halves this small are exact in a float, which allows the exact comparison.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) x.Set(i, j, i * 4 + j + 0.5);
  cMat4 m;
  FbxMatrixToFloats(x, m);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], float(i * 4 + j + 0.5));

  KitScene s;
  // A mesh without control points still makes its node a mesh node; the node "Empty" has no mesh
  // and is passed over.
  s.AddMeshNode("A", {});
  s.root->AddChild(s.manager->CreateNode("Empty"));
  std::vector<FbxMeshNode> nodes;
  FbxCollectMeshNodes(s.root, nodes);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_STREQ(nodes[0].Node->GetName(), "A");
}
