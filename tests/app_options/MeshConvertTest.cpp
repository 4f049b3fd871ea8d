// Mesh to engine model conversion: vertices per distinct corner triple, the change of axes and scale, the
// texture names from the material library, the refusal of materials too large for 16-bit indices, and the
// written ".c2m" read back by the node-stream reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app_options/MeshConvert.h"
#include "engine/NodeStream.h"
#include "engine/SNode.h"
#include "scene/Geometry.h"
#include "engine_root/SceneLibrary.h"
#include "scene/Texture.h"
#include "support/TestSupport.h"

namespace {

// Each test writes its mesh into a scratch directory, converts it there by relative file name and
// reads the resulting model back, so the checks cover the written file as well as the conversion.
class MeshConvert : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  // Built from dir.path(), so it must stay declared after dir.
  testing_support::ChangeDir into{dir.path()};
  static void SetUpTestSuite() {
    InstallSceneLibrary();
    RegisterSceneClasses();
  }
  // The written model's node of the class with the name under the root.
  SNode* Model(const char* file) {
    // Holds one model at a time: a second call in the same test would drop the first pointer
    // without releasing it.
    model_ = LoadNodeFile(file);
    return model_;
  }
  void TearDown() override {
    // Still null when a test stops before loading or never calls Model.
    if (model_) model_->Release();
  }
  SNode* model_ = nullptr;
};

// Eight positions are shared by six quads, but each quad has its own normal, so no
// position/texture/normal triple repeats between faces.
const char* kCube =
    "mtllib cube.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\n"
    "usemtl wall\n"
    "f 1/1/1 4/4/1 3/3/1 2/2/1\n"
    "f 5/1/2 6/2/2 7/3/2 8/4/2\n"
    "f 1/1/3 2/2/3 6/3/3 5/4/3\n"
    "f 4/1/4 8/2/4 7/3/4 3/4/4\n"
    "f 1/1/5 5/2/5 8/3/5 4/4/5\n"
    "f 2/1/6 3/2/6 7/3/6 6/4/6\n";

TEST_F(MeshConvert, CubeBecomesOneTexturedGeometry) {
  dir.Write("cube.obj", kCube);
  // The CRLF line ends matter: the texture is looked up below as "wall.tga", so a carriage return
  // left on the name would fail the test.
  dir.Write("cube.mtl", "newmtl wall\r\nKd 1 1 1\r\nmap_Kd wall.tga\r\n");
  ASSERT_TRUE(ConvertMeshToEngineModel("cube.obj"));
  SNode* root = Model("cube.c2m");
  ASSERT_NE(root, nullptr);
  SNode* wall = root->FindNodeByName("wall");
  ASSERT_NE(wall, nullptr);
  auto* geometry = dynamic_cast<Geometry*>(root->FindGeometry("Geom"));
  ASSERT_NE(geometry, nullptr);
  // 6 faces of 4 distinct triples give 24 vertices; each quad splits into 2 triangles, giving 12
  // primitives and 36 indices.
  EXPECT_EQ(geometry->Mesh.getNVert(), 24);
  EXPECT_EQ(geometry->Mesh.getNInd(), 36);
  EXPECT_EQ(geometry->Mesh.getNPri(), 12);
  EXPECT_EQ(geometry->Mesh.getVertexFormat(), VertexFormat::VertexUV3C);
  auto* diffuse = dynamic_cast<Texture*>(root->FindTexture("wall.tga"));
  auto* bump = dynamic_cast<Texture*>(root->FindTexture("wall_bump.dds"));
  ASSERT_NE(diffuse, nullptr);
  ASSERT_NE(bump, nullptr);
  EXPECT_EQ(diffuse->Stage, 0);
  EXPECT_EQ(bump->Stage, 1);
  EXPECT_NE(root->FindNodeByName("building"), nullptr);
}

// Overlays the raw vertex data, so field order and the 32-byte size must match the geometry's
// vertex layout.
struct Vertex {
  float x, y, z;
  uint32_t normal, tangent, binormal;
  float u, v;
};

TEST_F(MeshConvert, AxesScaleAndCornerOrder) {
  dir.Write("tri.obj",
            "v 1 2 3\nv 2 2 3\nv 1 2 4\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 1 0\nusemtl m\nf 1/1/1 2/2/1 3/3/1\n");
  ASSERT_TRUE(ConvertMeshToEngineModel("tri.obj"));
  SNode* root = Model("tri.c2m");
  ASSERT_NE(root, nullptr);
  auto* g = dynamic_cast<Geometry*>(root->FindGeometry("Geom"));
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->Mesh.getNVert(), 3);
  const auto* v = static_cast<const Vertex*>(g->Mesh.getVertexData());
  // The third corner comes first.
  EXPECT_FLOAT_EQ(v[2].x, 100);
  // File point (1, 2, 3) becomes (100, 300, 200): scaled by 100 with y and z swapped. The swap
  // mirrors the mesh, and reversing the corners keeps the faces turned the same way.
  EXPECT_FLOAT_EQ(v[2].y, 300);
  EXPECT_FLOAT_EQ(v[2].z, 200);
  EXPECT_FLOAT_EQ(v[0].z, 200);
  EXPECT_FLOAT_EQ(v[0].y, 400);
  // Normal (0, 1, 0) becomes (0, 0, 1): bytes 128, 128, 255.
  EXPECT_EQ(v[0].normal, 0xFF8080u);
  // Only the first emitted corner carries a tangent frame.
  EXPECT_NE(v[0].tangent, 0x808080u);
  // 0x808080 is the packed zero vector, 128 in each of the three bytes.
  EXPECT_EQ(v[1].tangent, 0x808080u);
  EXPECT_FALSE(std::filesystem::exists("tri.mtl"));
  EXPECT_NE(root->FindTexture("m"), nullptr) << "no library: the material's name";
  EXPECT_NE(root->FindTexture("m_bump.dds"), nullptr);
}

// The first row guards against matching "stone2" for "stone" and shows the bump stem ending at the
// first dot. In the second, the search must stop at the next newmtl, so the material's own name is
// used.
TEST_F(MeshConvert, TextureNamesFromTheMaterialsOwnBlock) {
  struct Case {
    const char* mtl;
    const char* diffuse;
    const char* bump;
  } cases[] = {
      {"newmtl stone2\nmap_Kd s2.tga\nnewmtl stone\nmap_Kd rock.a.tga\n", "rock.a.tga", "rock_bump.dds"},
      {"newmtl stone\nKd 1 1 1\nnewmtl other\nmap_Kd o.tga\n", "stone", "stone_bump.dds"},
      {"newmtl stone\nmap_Kd plain.png\n", "plain.png", "plain_bump.dds"},
      {"", "stone", "stone_bump.dds"},
  };
  for (const Case& c : cases) {
    dir.Write("s.obj", "mtllib s.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl stone\nf 1 2 3\n");
    dir.Write("s.mtl", c.mtl);
    ASSERT_TRUE(ConvertMeshToEngineModel("s.obj"));
    // Loaded directly and released in each round, since TearDown releases only the single model
    // held in model_.
    SNode* root = LoadNodeFile("s.c2m");
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->FindTexture(c.diffuse), nullptr) << c.mtl;
    EXPECT_NE(root->FindTexture(c.bump), nullptr) << c.mtl;
    root->Release();
  }
}

TEST_F(MeshConvert, DegenerateTrianglesAndEmptyMaterials) {
  // Collinear corners give no tangent frame; the second material has no triangle and no node.
  dir.Write("d.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nusemtl flat\nf 1 2 3\nusemtl unused\n");
  ASSERT_TRUE(ConvertMeshToEngineModel("d.obj"));
  SNode* root = Model("d.c2m");
  ASSERT_NE(root, nullptr);
  auto* g = dynamic_cast<Geometry*>(root->FindGeometry("Geom"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(static_cast<const Vertex*>(g->Mesh.getVertexData())[0].tangent, 0x808080u);
  EXPECT_EQ(root->FindNodeByName("unused"), nullptr);
}

TEST_F(MeshConvert, RefusesWhatSixteenBitIndicesCannotHold) {
  // Every corner its own texture coordinate: three vertices per triangle.
  auto write = [this](int triangles) {
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // Only three positions exist, so the distinct u values are what keep corners from merging.
    for (int i = 0; i < triangles * 3; ++i) obj += "vt " + std::to_string(i) + " 0\n";
    obj += "usemtl big\n";
    for (int i = 0; i < triangles; ++i)
      obj += "f 1/" + std::to_string(3 * i + 1) + " 2/" + std::to_string(3 * i + 2) + " 3/" +
             std::to_string(3 * i + 3) + "\n";
    dir.Write("big.obj", obj);
  };
  // 21845 * 3 = 65535, while one more triangle needs 65538 vertices.
  write(21845);  // 65535 vertices: the most a geometry holds
  EXPECT_TRUE(ConvertMeshToEngineModel("big.obj"));
  // Removed so that the later check proves the refused conversion wrote no file, rather than
  // finding this one.
  std::filesystem::remove("big.c2m");
  write(21846);
  EXPECT_FALSE(ConvertMeshToEngineModel("big.obj"));
  EXPECT_FALSE(std::filesystem::exists("big.c2m"));
  EXPECT_FALSE(ConvertMeshToEngineModel("missing.obj"));
  EXPECT_FALSE(std::filesystem::exists("missing.c2m"));
}

}  // namespace
