// Texture maps and OBJ/MTL files of the painted model, on the OpenGL render system.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_options/EdgeFill.h"
#include "export/NormalMaps.h"
#include "export/ObjExport.h"
#include "export/TextureMaps.h"
#include "model/ModelFixtures.h"
#include "model/PolyMesh.h"
#include "model/SurfaceFixtures.h"
#include "platform/win/MessageBox.h"
#include "support/GlRenderFixture.h"

using namespace model_test;

namespace {
// With an empty path the Save functions leave their image in the texture kTempMapTexture, and the
// tests read it back through TempTexels. Other tests write into the scratch folder and read the
// files as text.
class ExportMaps : public ::testing::Test {
 protected:
  void SetUp() override {
    render_test::StartedRenderSystem();
    data = std::make_unique<render_test::ScratchData>();
    // Boxes recorded before this test are discarded, so a test that looks at the list sees only
    // its own.
    platform::TakeShownMessageBoxes();
  }
  void TearDown() override {
    // The texture lives in the shared render system and would outlast the test. Without this, a
    // save that made no texture could still pass on the texels of an earlier one.
    if (int id = IRS->GetTextureID(kTempMapTexture); id >= 0) IRS->DeleteTexture(id);
  }

  // A sheet of nx x 1 quads with 2 x 2 samples per face, each face painted `colour` with coverage `alpha`.
  static void MakeModel(PolyMesh& m, int nx, int tex, uint32_t colour = 0xFF3366CCu, float alpha = 1.0f) {
    Build(m, MakeSheet(nx, 1), "sheet");
    m.ComputeVertexNormals();
    for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
    m.RenderTexW = m.RenderTexH = tex;
    // The sample count grows with the sheet: 4 * nx over nx quads gives each quad its 2 x 2
    // samples, 4 for one quad and 8 for two.
    m.BuildTexelGrids(4 * nx, false);
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) Paint(m, f, colour, alpha);
  }
  static void Paint(PolyMesh& m, int32_t f, uint32_t colour, float alpha) {
    FaceRecord& r = m.FaceRecords[f];
    for (int i = 0; i < r.GridW * r.GridH; ++i) {
      r.Samples[i].Color = colour;
      r.Samples[i].Alpha = alpha;
    }
  }
  // The texels of "TempRTC" (row 0 = top of the image).
  static std::vector<uint32_t> TempTexels(int w, int h) {
    // A missing texture or a failed lock gives an empty vector, so callers assert the size before
    // they index. w and h must be the texture's real size, since they are not checked against it
    // here.
    std::vector<uint32_t> out;
    const int id = IRS->GetTextureID(kTempMapTexture);
    if (id < 0) return out;
    int pitch = 0;
    auto* bits = static_cast<const uint8_t*>(IRS->LockTexture(id, &pitch, 0));
    if (!bits) return out;
    out.resize(size_t(w) * size_t(h));
    // Rows are copied one at a time because the locked pitch is in bytes and may be wider than the
    // w * 4 bytes of texels.
    for (int y = 0; y < h; ++y) std::memcpy(&out[size_t(y) * size_t(w)], bits + size_t(y) * size_t(pitch), size_t(w) * 4);
    IRS->UnlockTexture(id, 0);
    return out;
  }
  static std::string ReadFile(const std::string& path) {
    // Binary mode keeps line ends as they were written, which the exact comparison with the golden
    // block needs. A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  static int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    // The prefix must stand at position 0, and its trailing space matters: "v " counts neither "vt
    // " nor "vn " lines.
    return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  std::unique_ptr<render_test::ScratchData> data;
};

// Compared byte for byte with the whole MTL file, so the number formats and the closing blank line
// count too. The name "head" and the map name follow from the OBJ path the test uses.
const char* kGoldenDiffuseBlock =
    "newmtl head\nNs 100.000\nd 1.00000\nillum 2\nKd 1.00000 1.00000 1.00000\nKa 1.00000 1.00000 1.00000\n"
    "Ks 1.00000 1.00000 1.00000\nKe 0.00000e+0 0.00000e+0 0.00000e+0\nmap_Kd head_diffuse.tga\n\n";
}  // namespace

TEST_F(ExportMaps, ModelWithoutFacesKeepsEveryTexelEmpty) {
  PolyMesh m;
  m.RenderTexW = m.RenderTexH = 8;
  ASSERT_TRUE(SaveColorTexture(m, "", false));
  const auto t = TempTexels(8, 8);
  ASSERT_EQ(t.size(), 64u);
  for (uint32_t w : t) EXPECT_EQ(w, kEmptyTexel);
}

TEST_F(ExportMaps, ColourRowsAreStoredBottomFirstAndSpecularIsOpaque) {
  PolyMesh m;
  // The top byte 0x5A is the specular value, not opacity. The colour texture takes its alpha from
  // the coverage, so 0x5A112233 with coverage 1.0 comes out as 0xFF112233.
  MakeModel(m, 1, 8, 0x5A112233u, 1.0f);
  ASSERT_TRUE(SaveColorTexture(m, "", false));
  auto t = TempTexels(8, 8);
  ASSERT_EQ(t.size(), 64u);
  for (uint32_t w : t) EXPECT_EQ(w, 0xFF112233u);
  ASSERT_TRUE(SaveSpecularTexture(m, "", false));
  t = TempTexels(8, 8);
  for (uint32_t w : t) EXPECT_EQ(w, 0xFF5A5A5Au);  // specular byte in blue, green, red; alpha 255
}

TEST_F(ExportMaps, PaintedTexelsEqualToTheEmptyWordAreKept) {
  // Face 0 (left half) is painted exactly the empty word, face 1 (right half) red; growing the painted area
  // must not take the left half for empty and spread red into it.
  // Texels 2..5 of a 16-wide texture lie between the left face's own sample centres (u 0.125, 0.375).
  PolyMesh m;
  MakeModel(m, 2, 16);
  // The test does not rely on the order of the faces: the quads span x 0 to 1 and 1 to 2, so a
  // first sample below 1 marks the left one.
  int32_t left = m.FaceRecords[0].Samples[0].Pos.x < 1 ? 0 : 1;
  // Coverage 128/255 becomes alpha byte 0x80, which over colour 0x808080 makes the texel
  // 0x80808080, the same word that marks an empty texel.
  Paint(m, left, 0x00808080u, 128.0f / 255.0f);
  Paint(m, 1 - left, 0x00FF0000u, 1.0f);
  ASSERT_TRUE(SaveColorTexture(m, "", false));
  const auto t = TempTexels(16, 16);
  ASSERT_EQ(t.size(), 256u);
  // The first and last three rows are left out, and columns 10 to 13 are columns 2 to 5 moved by
  // half the width of 16, so both faces are checked at the same places.
  for (int y = 3; y < 13; ++y) {
    for (int x = 2; x <= 5; ++x) EXPECT_EQ(t[size_t(x + y * 16)], kEmptyTexel) << x << "," << y;
    for (int x = 10; x <= 13; ++x) EXPECT_EQ(t[size_t(x + y * 16)], 0xFFFF0000u) << x << "," << y;
  }
}

TEST_F(ExportMaps, SourceUvDrawsOnlyTheCurrentMaterial) {
  PolyMesh m;
  MakeModel(m, 2, 32);
  m.Corners.DropOrigs();  // the imported layout is the painting one
  int32_t left = m.FaceRecords[0].Samples[0].Pos.x < 1 ? 0 : 1;
  m.FaceRecords[left].Material = 0;
  m.FaceRecords[1 - left].Material = 1;
  m.CurrentMaterial = 1;
  // The preset answer replaces the edge-fill question, and false declines the fill, which could
  // otherwise put colour into the region that must stay empty.
  ReuseEdgeFillAnswer = true;
  EdgeFillAnswer = false;
  ASSERT_TRUE(SaveColorTexture(m, "", true));
  // The flag is global and outlives the test, so it is switched back as soon as the map is made.
  ReuseEdgeFillAnswer = false;
  // The middle of the left face's region (away from the right face's border ring, which wraps past u = 1,
  // and from the grown edge) stays empty.
  const auto t = TempTexels(32, 32);
  ASSERT_EQ(t.size(), 1024u);
  for (int y = 0; y < 32; ++y) {
    for (int x = 7; x <= 8; ++x) EXPECT_EQ(t[size_t(x + y * 32)], kEmptyTexel) << x << "," << y;
    // The right face covers columns 16 to 31, so column 24 lies in its middle, as 7 and 8 do in
    // the left face.
    EXPECT_EQ(t[size_t(24 + y * 32)], 0xFF3366CCu) << y;
  }
}

// A bumpy model whose imported coordinates differ from its painting ones (a transposed, squeezed layout):
// the colour texture and the tangent-space normal map drawn along the imported coordinates keep the texels
// they have always had (64-bit FNV-1a hashes from the time each corner held its imported pair in its own
// record).
TEST_F(ExportMaps, MapsAlongImportedCoordinatesThatDifferKeepTheirTexels) {
  // Over the texels' bytes, lowest first.
  auto hash = [](const uint32_t* p, size_t n) { return Fnv1a64(p, n * sizeof *p); };
  PolyMesh m;
  Build(m, MakeBumpySheet(2, 1, 0.7f, 0.4f, 0.5f, 2.0f, 0.0f), "sheet");
  m.ComputeVertexNormals();
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
  m.RenderTexW = m.RenderTexH = 32;
  m.BuildTexelGrids(200, true);
  // The faces get different colours so that swapping them would change the hash.
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) Paint(m, f, f == 0 ? 0xFF2040C0u : 0xFF3366CCu, 1.0f);
  for (int32_t c = 0; c < m.Corners.GetAmount(); ++c) {
    const CornerRecord r = m.Corners[c];
    // The axes are swapped and squeezed: painting coordinates from 0 to 1 land in 0.25 to 0.75
    // across and 0 to 0.75 down the other axis. The corner (1, 0), for example, goes to (0.25,
    // 0.75).
    m.Corners.SetOrig(c, CornerUV{r.V * 0.5f + 0.25f, r.U * 0.75f});
  }
  ReuseEdgeFillAnswer = true;
  EdgeFillAnswer = false;
  ASSERT_TRUE(SaveColorTexture(m, "", true));
  ReuseEdgeFillAnswer = false;
  const auto t = TempTexels(32, 32);
  ASSERT_EQ(t.size(), 1024u);
  // On a mismatch the message prints the new hash in hexadecimal, ready to compare with the
  // constant.
  EXPECT_EQ(hash(t.data(), t.size()), 0x35fe85b430cf3dd3ull) << std::hex << hash(t.data(), t.size());

  std::vector<std::vector<int32_t>> faces(size_t(m.FaceRecords.GetAmount()));
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    for (int k = 0; k < 4; ++k) faces[size_t(f)].push_back(m.FaceEntry(f, k));
  // The caller owns the returned array and frees it with delete[]. It holds RenderTexW *
  // RenderTexH words, here 32 * 32.
  uint32_t* normals = MakeNormalMapImage(m, faces, true);
  ASSERT_NE(normals, nullptr);
  EXPECT_EQ(hash(normals, 32 * 32), 0xf188d6e8676a9014ull) << std::hex << hash(normals, 32 * 32);
  delete[] normals;
}

// Each lower level halves the node spacing on the single quad: 3 x 3 nodes and 2 x 2 faces at
// level 2, 5 x 5 and 4 x 4 at level 1, 9 x 9 and 8 x 8 at level 0.
TEST_F(ExportMaps, HiPolyObjCountsAndFaceLines) {
  struct Case {
    int level;
    int nodes, faces;
  } cases[] = {{2, 9, 4}, {1, 4 + 9 + 12, 16}, {0, 81, 64}};
  for (const Case& c : cases) {
    PolyMesh m;
    MakeModel(m, 1, 8);
    const std::string path = data->root / "hi.obj";
    ExportObj(m, path.c_str(), c.level, false);
    const auto lines = Lines(ReadFile(path));
    EXPECT_EQ(CountPrefix(lines, "v "), c.nodes) << c.level;
    EXPECT_EQ(CountPrefix(lines, "vt "), c.nodes) << c.level;
    EXPECT_EQ(CountPrefix(lines, "vn "), c.nodes) << c.level;
    EXPECT_EQ(CountPrefix(lines, "f "), c.faces) << c.level;
    EXPECT_EQ(CountPrefix(lines, "usemtl "), 1);
    EXPECT_EQ(CountPrefix(lines, "g "), 0);
    // Face lines of ExportObj end in a space, while those of WriteObj do not; each form is pinned
    // by its own test.
    for (const std::string& l : lines)
      if (l.rfind("f ", 0) == 0) EXPECT_EQ(l.back(), ' ') << l;
  }
}

TEST_F(ExportMaps, SharedEdgeNodesAreWrittenOnce) {
  PolyMesh m;
  MakeModel(m, 2, 8);
  const std::string path = data->root / "two.obj";
  ExportObj(m, path.c_str(), 2, false);
  const auto lines = Lines(ReadFile(path));
  // 6 vertices, 2 interior nodes, 7 edges with one node each (the middle edge once).
  EXPECT_EQ(CountPrefix(lines, "v "), 6 + 2 + 7);
  EXPECT_EQ(CountPrefix(lines, "vn "), 6 + 2 + 7);
  // Every index a face line names exists.
  for (const std::string& l : lines) {
    if (l.rfind("f ", 0) != 0) continue;
    std::istringstream in(l.substr(2));
    for (std::string node; in >> node;) {
      int p = 0, t = 0, n = 0;
      ASSERT_EQ(std::sscanf(node.c_str(), "%d/%d/%d", &p, &t, &n), 3);
      EXPECT_LE(p, 15);
      // Positions and normals share one numbering, so their indices must match. Texture
      // coordinates are only required to count from 1.
      EXPECT_EQ(p, n);
      EXPECT_GE(t, 1);
    }
  }
}

TEST_F(ExportMaps, MtlBlockAndObjFaceLinesOfThePlainWriter) {
  PolyMesh m;
  MakeModel(m, 1, 8);
  const std::string path = data->root / "head.obj";
  ASSERT_TRUE(WriteObj(m, path.c_str(), false, false));
  EXPECT_EQ(ReadFile(data->root / "head.mtl"), kGoldenDiffuseBlock);
  EXPECT_TRUE(std::filesystem::exists(data->root / "head_diffuse.tga"));
  const auto lines = Lines(ReadFile(path));
  EXPECT_EQ(lines[0], "# 4 position verts, 4 normal verts, 4 uv-verts 1 faces");
  EXPECT_EQ(lines[1], "mtllib head.mtl");
  EXPECT_EQ(lines[2], "usemtl head");
  ASSERT_EQ(CountPrefix(lines, "f "), 1);
  const std::string f = *std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("f ", 0) == 0; });
  EXPECT_NE(f.back(), ' ');
  int p[4], t[4], n[4];
  // Twelve numbers read means that all four corners carry a position, a texture coordinate and a
  // normal.
  ASSERT_EQ(std::sscanf(f.c_str(), "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d", &p[0], &t[0], &n[0], &p[1], &t[1],
                        &n[1], &p[2], &t[2], &n[2], &p[3], &t[3], &n[3]),
            12);
}

TEST_F(ExportMaps, PerMaterialMtlNamesOnlyTexturedMaterialsWithSafeNames) {
  PolyMesh m;
  MakeModel(m, 2, 8);
  // The list is emptied first so that the face indices 0 and 1 below refer to "skin" and the
  // unsafe name.
  m.Materials.DeleteElements();
  const char* names[3] = {"skin", "../x/evil\x01", "cloth"};
  // A size of 0 means no texture, so "cloth" gets no newmtl block and only two are expected.
  const int sizes[3] = {8, 8, 0};
  for (int i = 0; i < 3; ++i) {
    auto* mat = new OneMaterial;
    mat->Name = names[i];
    mat->rtSizeX = mat->rtSizeY = sizes[i];
    m.Materials.Add(mat);
  }
  m.FaceRecords[0].Material = 0;
  m.FaceRecords[1].Material = 1;
  const std::string path = data->root / "out.obj";
  WriteObj(m, path.c_str(), true, false);
  const std::string mtl = ReadFile(data->root / "out.mtl");
  const auto lines = Lines(mtl);
  EXPECT_EQ(CountPrefix(lines, "newmtl "), 2);
  EXPECT_NE(mtl.find("newmtl skin\n"), std::string::npos);
  EXPECT_NE(mtl.find("map_Kd out_skin.tga\n"), std::string::npos);
  // Both dots, both slashes and the control character each become one underscore. The map name
  // adds the "out_" prefix, hence four underscores in a row there.
  EXPECT_NE(mtl.find("newmtl ___x_evil_\n"), std::string::npos);
  EXPECT_NE(mtl.find("map_Kd out____x_evil_.tga\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(data->root / "out_skin.tga"));
  EXPECT_TRUE(std::filesystem::exists(data->root / "out____x_evil_.tga"));
  EXPECT_FALSE(std::filesystem::exists(data->root.path() + "/../x"));
  const std::string obj = ReadFile(path);
  EXPECT_NE(obj.find("usemtl skin\n"), std::string::npos);
  EXPECT_NE(obj.find("usemtl ___x_evil_\n"), std::string::npos);
  EXPECT_NE(obj.find("\ng "), std::string::npos);
}

TEST_F(ExportMaps, UnwritableObjIsReportedAndWritesNothing) {
  PolyMesh m;
  MakeModel(m, 1, 8);
  // The folders are not created beforehand, so the file cannot be opened. The export must return
  // false and show a box, not make the folders itself.
  const std::string path = data->root / "missing/dir/hi.obj";
  EXPECT_FALSE(ExportObj(m, path.c_str(), 2, false));
  const auto boxes = platform::TakeShownMessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(FlipImageRowsTest, SwapsRowsAroundTheMiddle) {
  std::vector<uint32_t> rows = {0, 1, 2, 3, 4};
  // The arguments are the row count and the stride in bytes. With an odd count the middle row,
  // here 2, stays where it is.
  FlipImageRows(rows.data(), 5, 4);
  EXPECT_EQ(rows, (std::vector<uint32_t>{4, 3, 2, 1, 0}));
  std::vector<uint32_t> two = {7, 8, 9, 10};  // stride of 2 words, 2 rows
  FlipImageRows(two.data(), 2, 8);
  EXPECT_EQ(two, (std::vector<uint32_t>{9, 10, 7, 8}));
}

// Replacement is one character for one, so lengths stay the same. The pair ".." is replaced, while
// the single dot in "a.b" is kept, and an empty name stays empty.
TEST(SafeExportNameTest, ReplacesSeparatorsDotsAndControls) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"skin", "skin"}, {"a/b\\c:d", "a_b_c_d"}, {"..", "__"}, {"x\ty\n", "x_y_"}, {"", ""}, {"a.b", "a.b"}};
  for (const Case& c : cases) EXPECT_EQ(SafeExportName(c.in), c.out) << c.in;
}
